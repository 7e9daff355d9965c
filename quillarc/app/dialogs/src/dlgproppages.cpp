// The pages of the object property sheet: geometry of lines, circles, arcs, ellipses,
// elliptic arcs and guide lines; line type, width and layer; text; hatching; polyline.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <cmath>
#include <cstdio>

#include "app/document.h"
#include "app/view.h"
#include "dlgoptions.h"
#include "dlgprop.h"
#include "figures/figfill.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "figures/textlayout.h"
#include "pointlist.h"
#include "qui/dc.h"
#include "qui/text.h"
#include "shell/drawcontext.h"
#include "shell/quidevice.h"
#include "solvers/intersect.h"
#include "ui/barboxes.h"

namespace quillarc {

namespace {

// Builds the pages for a set of selected figures and moves values between the figures and the
// dialog fields. MakePropertyPages picks the pages from the figure types. On opening, a page loads
// the first figure's values into members in display units, ties the fields to their apply boxes
// and clears the boxes last. UpdateData refreshes members from the widgets, and OnApply converts
// them back and writes the ticked ones, so UpdateData has to run first. Pages without their own
// UpdateData read their widgets directly in OnApply.
constexpr double kMinLength = 1e-6, kMaxLength = 1e15;

// Page templates.
constexpr unsigned kAttrPage = 1041, kLinePage = 1042, kCircPage = 1043, kArcPage = 1044, kOvalPage = 1045,
                   kEArcPage = 1046, kCLinePage = 1047, kTextPage = 1048, kFillPage = 1049, kPolyPage = 1050;

// Controls shared by the geometry pages.
constexpr unsigned kCentreX = 4020, kCentreY = 4021, kBoxCentreX = 4022, kBoxCentreY = 4023;
// Control numbers are unique only within one page: 4016, for example, is a coordinate box on the
// line page and the size box on the text page.
constexpr unsigned kRadius = 4015, kBoxRadius = 4019;
constexpr unsigned kStartAngle = 4017, kBoxStart = 4025, kEndAngle = 4027, kBoxEnd = 4029;
constexpr unsigned kMajor = 4026, kBoxMajor = 4033, kMinor = 4028, kBoxMinor = 4030;
// The guide line page uses this pair too, for its direction angle.
constexpr unsigned kRotation = 4031, kBoxRotation = 4032;

// Degrees of the direction from c to p (display coordinates) in 0 .. 360.
double DisplayAngle(CDPoint p, CDPoint c) {
  // atan2 gives negative angles below the centre, so a point straight below it comes out as -90
  // and is returned as 270.
  double a = CDlgPropMain::NormDeg(std::atan2(p.y - c.y, p.x - c.x));
  return a < 0 ? a + 360.0 : a;
}

// Brings a sum of two angles back into one turn: 350 + 30 = 380 becomes 20. Both comparisons are
// strict, so exactly 360 stays 360.
double Wrap360(double a) {
  while (a > 360.0) a -= 360.0;
  while (a < 0.0) a += 360.0;
  return a;
}

// ---- shared: a centre with X and Y ----

class CentredPage : public CDlgPropPageBase {
 protected:
  using CDlgPropPageBase::CDlgPropPageBase;
  // Keeps the centre in display units as well as showing it, so a coordinate that is never ticked
  // still has a defined value when NewCentre converts the pair.
  void ShowCentre(CDPoint centreMm) {
    m_centre = m_sheet->ToDisplayPoint(centreMm);
    ShowNumber(kCentreX, m_centre.x);
    ShowNumber(kCentreY, m_centre.y);
  }
  bool ReadCentre() {
    // Stops at the first refused coordinate, so Y is not looked at when X is out of range.
    return ReadCoordinate(kCentreX, kBoxCentreX, &m_centre.x) && ReadCoordinate(kCentreY, kBoxCentreY, &m_centre.y);
  }
  // The centre with the ticked coordinates replaced.
  CDPoint NewCentre(CDPoint old) const {
    // The conversion takes a whole point, so both members go in and the half that is not ticked is
    // dropped. If only X is ticked and converts to 50, centres (10, 20) and (30, 40) become (50,
    // 20) and (50, 40).
    const CDPoint typed = m_sheet->FromDisplayPoint(m_centre.x, m_centre.y);
    return CDPoint(Ticked(kBoxCentreX) ? typed.x : old.x, Ticked(kBoxCentreY) ? typed.y : old.y);
  }
  // In display units, unlike the centres stored in the figures.
  CDPoint m_centre;
};

// ---- line ----

class CDlgPropLine : public CDlgPropPageBase {
 public:
  explicit CDlgPropLine(CDlgPropMain* sheet) : CDlgPropPageBase(kLinePage, sheet) {}
  bool OnInitDialog() override {
    // The type test guards the static_cast; with another type in front the members keep their
    // defaults.
    if (m_sheet->m_figures.front()->GetType() == kFigLine) {
      const auto* line = static_cast<const CFigLine*>(m_sheet->m_figures.front());
      m_start = m_sheet->ToDisplayPoint(line->m_start);
      m_end = m_sheet->ToDisplayPoint(line->m_end);
    }
    // Showing a number changes the edit, which can tick the box it has just been tied to.
    for (const auto& [edit, box, value] : Fields()) {
      TieToBox(edit, box);
      ShowNumber(edit, *value);
    }
    // Must stay after the fields are filled. A box left ticked here would make OK copy the first
    // figure's value into the other lines although nobody typed anything.
    ClearBoxes({kBoxSX, kBoxSY, kBoxEX, kBoxEY});
    return true;
  }
  bool UpdateData() override {
    // Fields() hands out pointers to the members, so each accepted value lands directly in m_start
    // or m_end. Fields ahead of a refused one may already have been stored.
    for (const auto& [edit, box, value] : Fields())
      if (!ReadCoordinate(edit, box, value)) return false;
    return true;
  }
  bool OnApply() override {
    if (!AnyTicked({kBoxSX, kBoxSY, kBoxEX, kBoxEY})) return false;
    // Both points are converted once for the whole selection; coordinates that are not ticked are
    // converted too but never written.
    const CDPoint s = m_sheet->FromDisplayPoint(m_start.x, m_start.y), e = m_sheet->FromDisplayPoint(m_end.x, m_end.y);
    for (CFigure* figure : FiguresOfType(kFigLine)) {
      auto* line = static_cast<CFigLine*>(figure);
      // The four coordinates are independent: ticking only the start X lines up the starts of
      // several lines while their other coordinates stay their own.
      if (Ticked(kBoxSX)) line->m_start.x = s.x;
      if (Ticked(kBoxSY)) line->m_start.y = s.y;
      if (Ticked(kBoxEX)) line->m_end.x = e.x;
      if (Ticked(kBoxEY)) line->m_end.y = e.y;
    }
    return true;
  }

 private:
  static constexpr unsigned kBoxSX = 4011, kBoxSY = 4016, kBoxEX = 4013, kBoxEY = 4018;
  // Ties an edit and its apply box to the member that holds the value, in display units.
  struct Field {
    unsigned edit, box;
    double* value;
  };
  // The one table behind showing, tying and validating, so an edit cannot be paired with different
  // members in those steps. The pointers refer to this page and are valid only as long as it
  // exists.
  std::array<Field, 4> Fields() {
    return {
        {{4006, kBoxSX, &m_start.x}, {3263, kBoxSY, &m_start.y}, {4007, kBoxEX, &m_end.x}, {3264, kBoxEY, &m_end.y}}};
  }
  CDPoint m_start, m_end;
};

// ---- circle ----

class CDlgPropCirc : public CentredPage {
 public:
  explicit CDlgPropCirc(CDlgPropMain* sheet) : CentredPage(kCircPage, sheet) {}
  bool OnInitDialog() override {
    // As on the other pages, the values shown come from the first figure only; the remaining
    // circles are not compared with it.
    if (m_sheet->m_figures.front()->GetType() == kFigCircle) {
      const auto* circle = static_cast<const CFigCirc*>(m_sheet->m_figures.front());
      ShowCentre(circle->m_centre);
      m_radius = m_sheet->ToDisplayLength(circle->m_radius);
    }
    TieToBox(kCentreX, kBoxCentreX);
    TieToBox(kCentreY, kBoxCentreY);
    TieToBox(kRadius, kBoxRadius);
    ShowNumber(kRadius, m_radius);
    // Clears the ticks that filling the fields may have caused, so it has to come last.
    ClearBoxes({kBoxCentreX, kBoxCentreY, kBoxRadius});
    return true;
  }
  bool UpdateData() override {
    // The limits apply to the radius as typed, in display units, before FromDisplayLength. The
    // lower one, 0.000001, refuses zero and negative radii.
    return ReadCentre() && ReadField(kRadius, kBoxRadius, kMinLength, kMaxLength, &m_radius);
  }
  bool OnApply() override {
    if (!AnyTicked({kBoxCentreX, kBoxCentreY, kBoxRadius})) return false;
    const double radius = m_sheet->FromDisplayLength(m_radius);
    for (CFigure* figure : FiguresOfType(kFigCircle)) {
      auto* circle = static_cast<CFigCirc*>(figure);
      // Needs no test of its own, because NewCentre returns the old coordinate wherever the box is
      // not ticked.
      circle->m_centre = NewCentre(circle->m_centre);
      if (Ticked(kBoxRadius)) circle->m_radius = radius;
    }
    return true;
  }

 private:
  double m_radius = 0;
};

// ---- arc ----

class CDlgPropArc : public CentredPage {
 public:
  explicit CDlgPropArc(CDlgPropMain* sheet) : CentredPage(kArcPage, sheet) {}
  bool OnInitDialog() override {
    if (m_sheet->m_figures.front()->GetType() == kFigArc) {
      const auto* arc = static_cast<const CFigArc*>(m_sheet->m_figures.front());
      ShowCentre(arc->m_centre);
      m_radius = m_sheet->ToDisplayLength(arc->m_radius);
      // The arc has no stored angles; they are worked out from its end points and centre.
      Angles(*arc, &m_startAngle, &m_endAngle);
    }
    for (auto [edit, box] : {std::pair{kCentreX, kBoxCentreX},
                             {kCentreY, kBoxCentreY},
                             {kRadius, kBoxRadius},
                             {kStartAngle, kBoxStart},
                             {kEndAngle, kBoxEnd}})
      TieToBox(edit, box);
    ShowNumber(kRadius, m_radius);
    ShowNumber(kStartAngle, m_startAngle);
    ShowNumber(kEndAngle, m_endAngle);
    // Comes after the fields are filled, for the same reason as on the line page.
    ClearBoxes({kBoxCentreX, kBoxCentreY, kBoxRadius, kBoxStart, kBoxEnd});
    return true;
  }
  // Angles may be typed as negative: -90 and 270 give the same point on the circle.
  bool UpdateData() override {
    return ReadCentre() && ReadField(kRadius, kBoxRadius, kMinLength, kMaxLength, &m_radius) &&
           ReadField(kStartAngle, kBoxStart, -360, 360, &m_startAngle) &&
           ReadField(kEndAngle, kBoxEnd, -360, 360, &m_endAngle);
  }
  bool OnApply() override {
    if (!AnyTicked({kBoxCentreX, kBoxCentreY, kBoxRadius, kBoxStart, kBoxEnd})) return false;
    const double radius = m_sheet->FromDisplayLength(m_radius);
    // A new centre or radius takes both stored ends off the circle, so both must then be placed
    // again even if no angle was ticked.
    const bool moved = AnyTicked({kBoxCentreX, kBoxCentreY, kBoxRadius});
    for (CFigure* figure : FiguresOfType(kFigArc)) {
      auto* arc = static_cast<CFigArc*>(figure);
      double as = 0, ae = 0;
      // Must run before the centre is replaced, since the angles are measured from the old centre.
      // An arc with centre (0, 0), radius 10 and start (10, 0) has start angle 0; with radius 20
      // its start becomes (20, 0).
      Angles(*arc, &as, &ae);
      arc->m_centre = NewCentre(arc->m_centre);
      if (Ticked(kBoxRadius)) arc->m_radius = radius;
      // A typed angle replaces the one measured on this arc; an angle that is not ticked stays the
      // arc's own, not that of the first figure.
      if (Ticked(kBoxStart)) as = m_startAngle;
      if (Ticked(kBoxEnd)) ae = m_endAngle;
      // Uses the centre and radius already written above. When only one angle is ticked, the other
      // end point is not recalculated and so picks up no rounding.
      if (moved || Ticked(kBoxStart)) arc->m_start = OnCircle(*arc, as);
      if (moved || Ticked(kBoxEnd)) arc->m_end = OnCircle(*arc, ae);
    }
    return true;
  }

 private:
  // Measures in display coordinates, so the results can be shown as they are and compared with
  // typed angles.
  void Angles(const CFigArc& arc, double* start, double* end) const {
    const CDPoint c = m_sheet->ToDisplayPoint(arc.m_centre);
    *start = DisplayAngle(m_sheet->ToDisplayPoint(arc.m_start), c);
    *end = DisplayAngle(m_sheet->ToDisplayPoint(arc.m_end), c);
  }
  // The sine is subtracted because stored Y runs opposite to the direction in which the shown
  // angles grow. With centre (100, 100) and radius 10, 90 degrees gives (100, 90).
  static CDPoint OnCircle(const CFigArc& arc, double degrees) {
    const double t = CDlgPropMain::DegToRad(degrees);
    return CDPoint(arc.m_centre.x + arc.m_radius * std::cos(t), arc.m_centre.y - arc.m_radius * std::sin(t));
  }
  // The radius is in display units and the angles are in degrees.
  double m_radius = 0, m_startAngle = 0, m_endAngle = 0;
};

// ---- ellipse and elliptic arc ----

class EllipticPage : public CentredPage {
 protected:
  using CentredPage::CentredPage;
  void ShowEllipse(const CEllipticFigure& e) {
    ShowCentre(e.m_centre);
    m_major = m_sheet->ToDisplayLength(e.m_a);
    m_minor = m_sheet->ToDisplayLength(e.m_b);
    // The shown rotation has the opposite sign to the stored one: a stored 30 degrees is shown as
    // 330. Subtracting from 0.0 also gives a plain zero for an unturned ellipse, where negation
    // would give -0.
    m_rotation = 0.0 - CDlgPropMain::NormDeg(e.m_rotation);
    if (m_rotation < 0) m_rotation += 360.0;
  }
  // Leaves the boxes as filling the fields made them, so the calling page has to clear them
  // afterwards.
  void TieEllipse() {
    for (auto [edit, box] : {std::pair{kCentreX, kBoxCentreX},
                             {kCentreY, kBoxCentreY},
                             {kMajor, kBoxMajor},
                             {kMinor, kBoxMinor},
                             {kRotation, kBoxRotation}})
      TieToBox(edit, box);
    ShowNumber(kMajor, m_major);
    ShowNumber(kMinor, m_minor);
    ShowNumber(kRotation, m_rotation);
  }
  // Reads the shared fields in order and stops at the first refused one. The axis limits are in
  // display units and rule out an axis of zero length.
  bool ReadEllipse() {
    return ReadCentre() && ReadField(kMajor, kBoxMajor, kMinLength, kMaxLength, &m_major) &&
           ReadField(kMinor, kBoxMinor, kMinLength, kMaxLength, &m_minor) &&
           ReadField(kRotation, kBoxRotation, -360, 360, &m_rotation);
  }
  bool EllipseTicked() const { return AnyTicked({kBoxCentreX, kBoxCentreY, kBoxMajor, kBoxMinor, kBoxRotation}); }
  // Writes straight into the figure, so a caller that needs the old shape has to read it
  // beforehand.
  void ApplyEllipse(CEllipticFigure* e) const {
    e->m_centre = NewCentre(e->m_centre);
    if (Ticked(kBoxMajor)) e->m_a = m_sheet->FromDisplayLength(m_major);
    if (Ticked(kBoxMinor)) e->m_b = m_sheet->FromDisplayLength(m_minor);
    // Undoes the sign change made in ShowEllipse. A shown 330 is stored as -330 degrees, the same
    // direction as 30.
    if (Ticked(kBoxRotation)) e->m_rotation = -CDlgPropMain::DegToRad(m_rotation);
  }
  double m_major = 0, m_minor = 0, m_rotation = 0;
};

class CDlgPropOval : public EllipticPage {
 public:
  explicit CDlgPropOval(CDlgPropMain* sheet) : EllipticPage(kOvalPage, sheet) {}
  bool OnInitDialog() override {
    if (m_sheet->m_figures.front()->GetType() == kFigOval)
      ShowEllipse(*static_cast<const CFigOval*>(m_sheet->m_figures.front()));
    TieEllipse();
    // The ticks caused by TieEllipse are removed here, so this call has to follow it.
    ClearBoxes({kBoxCentreX, kBoxCentreY, kBoxMajor, kBoxMinor, kBoxRotation});
    return true;
  }
  bool UpdateData() override { return ReadEllipse(); }
  bool OnApply() override {
    if (!EllipseTicked()) return false;
    // Only the shared ellipse fields exist here; a full ellipse has no end points to place again
    // after a change.
    for (CFigure* figure : FiguresOfType(kFigOval)) ApplyEllipse(static_cast<CFigOval*>(figure));
    return true;
  }
};

// The shown end angles include the rotation of the ellipse. The page also keeps them relative to
// the major axis, which is what lets an end follow the ellipse when only its shape or rotation is
// edited.
class CDlgPropEArc : public EllipticPage {
 public:
  explicit CDlgPropEArc(CDlgPropMain* sheet) : EllipticPage(kEArcPage, sheet) {}
  bool OnInitDialog() override {
    if (m_sheet->m_figures.front()->GetType() == kFigEArc) {
      const auto* arc = static_cast<const CFigEArc*>(m_sheet->m_figures.front());
      // Has to come before the angles below, which add the m_rotation that it sets.
      ShowEllipse(*arc);
      const double h = arc->m_rotation;
      CDPoint s = m_sheet->ToDisplayPoint(arc->m_start), e = m_sheet->ToDisplayPoint(arc->m_end);
      const CDPoint c = m_sheet->ToDisplayPoint(arc->m_centre);
      if (h != 0) {
        // Into the ellipse's own axes.
        s = RotateAboutPoint(s, c, std::cos(-h), std::sin(-h));
        e = RotateAboutPoint(e, c, std::cos(-h), std::sin(-h));
      }
      m_relStart = DisplayAngle(s, c);
      m_relEnd = DisplayAngle(e, c);
      // Relative angle plus shown rotation gives the angle on the page: 350 from the major axis on
      // an ellipse turned by 30 is shown as 20.
      m_startAngle = Wrap360(m_relStart + m_rotation);
      m_endAngle = Wrap360(m_relEnd + m_rotation);
    }
    TieEllipse();
    TieToBox(kStartAngle, kBoxStart);
    TieToBox(kEndAngle, kBoxEnd);
    ShowNumber(kStartAngle, m_startAngle);
    ShowNumber(kEndAngle, m_endAngle);
    // Seven boxes are cleared, because the two end angles were tied and filled after TieEllipse.
    ClearBoxes({kBoxCentreX, kBoxCentreY, kBoxMajor, kBoxMinor, kBoxRotation, kBoxStart, kBoxEnd});
    return true;
  }
  bool UpdateData() override {
    return ReadEllipse() && ReadField(kStartAngle, kBoxStart, -360, 360, &m_startAngle) &&
           ReadField(kEndAngle, kBoxEnd, -360, 360, &m_endAngle);
  }
  bool OnApply() override {
    const bool shape = EllipseTicked();
    if (!shape && !AnyTicked({kBoxStart, kBoxEnd})) return false;
    for (CFigure* figure : FiguresOfType(kFigEArc)) {
      auto* arc = static_cast<CFigEArc*>(figure);
      // Goes first so that the rotation read next, and the centre and axes used by PointAtAngle,
      // are the new ones.
      ApplyEllipse(arc);
      const double h = arc->m_rotation;
      // An untouched end keeps its angle to the major axis, so it turns with the ellipse.
      double ts = CDlgPropMain::DegToRad(m_relStart), te = CDlgPropMain::DegToRad(m_relEnd);
      // Makes a typed page angle relative to the axis, as h is the shown rotation with its sign
      // reversed. Typing 50 on an ellipse shown at 30 gives 50 - 30 = 20, and PointAtAngle adds
      // the 30 back, so the ray leaves at 50.
      if (Ticked(kBoxStart)) ts = CDlgPropMain::DegToRad(m_startAngle) + h;
      if (Ticked(kBoxEnd)) te = CDlgPropMain::DegToRad(m_endAngle) + h;
      CDPoint p;
      // Any change of shape or rotation moves both ends onto the new curve. If no meeting point is
      // found, the end keeps its old position.
      if ((shape || Ticked(kBoxStart)) && PointAtAngle(*arc, ts, &p)) arc->m_start = p;
      if ((shape || Ticked(kBoxEnd)) && PointAtAngle(*arc, te, &p)) arc->m_end = p;
    }
    return true;
  }

  // Where the ray from the centre at angle theta (less the rotation) meets the ellipse.
  static bool PointAtAngle(const CFigEArc& arc, double theta, CDPoint* out) {
    // Subtracting the stored rotation turns an axis-relative angle into a page angle. The sum of
    // the half axes is longer than either one, so the ray ends outside the ellipse in any
    // direction: with 30 and 10 it is 40 long.
    const double phi = theta - arc.m_rotation, reach = arc.m_a + arc.m_b;
    const CDPoint far(arc.m_centre.x + reach * std::cos(phi), arc.m_centre.y - reach * std::sin(phi));
    CFigLine ray;
    ray.m_start = arc.m_centre;
    ray.m_end = far;
    int count = 0;
    IntersectionPoints points{};
    IntersectFigures(ray, arc, &count, points, false);
    if (count == 1) {
      *out = points[0];
      return true;
    }
    // With no meeting point, out is left untouched and the caller keeps the old end.
    if (count < 2) return false;
    // Works for either order of a and b, and excludes the limits themselves.
    auto between = [](double v, double a, double b) { return (v > a && v < b) || (v < a && v > b); };
    // Of two meeting points, the wanted one lies between the centre and the far end; the other
    // belongs to the opposite side of the ellipse.
    const CDPoint first = points[0];
    // X decides unless the point, the centre and the far end share the same X. On such a vertical
    // ray nothing lies strictly between equal values, so Y is used.
    const bool onRay = first.x != far.x || first.x != arc.m_centre.x ? between(first.x, arc.m_centre.x, far.x)
                                                                     : between(first.y, arc.m_centre.y, far.y);
    *out = onRay ? first : points[1];
    return true;
  }

 private:
  // All in degrees: the first two are measured from the major axis, the last two as shown on the
  // page.
  double m_relStart = 0, m_relEnd = 0, m_startAngle = 0, m_endAngle = 0;
};

// ---- guide line ----

class CDlgPropCLine : public CDlgPropPageBase {
 public:
  explicit CDlgPropCLine(CDlgPropMain* sheet) : CDlgPropPageBase(kCLinePage, sheet) {}
  bool OnInitDialog() override {
    const CFigure* first = m_sheet->m_figures.front();
    if (first->GetType() == kFigGuide) {
      const auto* guide = static_cast<const CFigGuide*>(first);
      const CDPoint p1 = guide->m_p1, p2 = guide->m_p2;
      // Exact comparison: only a guide whose points agree to the last bit in Y or X counts as
      // horizontal or vertical, and a slightly tilted one is shown as a free direction.
      if (p1.y == p2.y) {
        m_direction = 0, m_angle = 0;
      } else if (p1.x == p2.x) {
        m_direction = 1, m_angle = 90;
      } else {
        // Stored Y runs against the shown angle, so the sign is reversed, and the added half turn
        // leaves the direction of a line the same. Points (0, 0) and (10, 10) give 180 - 45 = 135.
        m_direction = 2, m_angle = 180.0 - CDlgPropMain::NormDeg(std::atan2(p2.y - p1.y, p2.x - p1.x));
      }
    }
    QComboBox* list = List();
    auto* box = qobject_cast<QCheckBox*>(GetDlgItem(kBoxRotation));
    if (list) {
      // The order matters, because the list index is used directly as m_direction: 0 horizontal, 1
      // vertical, 2 free.
      for (const char* name : {"水平", "垂直", "任意"}) list->addItem(qui::ToQt(name));
      list->setCurrentIndex(m_direction);
      // Qt sends activated only when the user picks an entry, so the setCurrentIndex calls on this
      // page do not come back here.
      QObject::connect(list, &QComboBox::activated, list, [this, box](int index) {
        m_direction = index;
        // The two fixed directions put their own angle into the field; choosing the free one keeps
        // the current angle as a starting value.
        if (index < 2) {
          m_angle = index == 0 ? 0 : 90;
          // The flag tells the edit handler that this text change was not typed. Without it,
          // picking the vertical entry would write 90 and the list would jump at once to the free
          // direction.
          const bool setting = m_settingAngle;
          m_settingAngle = true;
          ShowNumber(kRotation, m_angle);
          m_settingAngle = setting;
        }
        if (box) box->setChecked(true);
      });
    }
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kRotation)))
      QObject::connect(edit, &QLineEdit::textChanged, edit, [this, box, list] {
        // Happens before the flag is tested, so a number set by the page ticks the box as well;
        // the opening code therefore clears the box after its own ShowNumber.
        if (box) box->setChecked(true);
        if (m_settingAngle) return;
        // A typed angle is a free direction.
        m_direction = 2;
        if (list) list->setCurrentIndex(2);
      });
    // Covers the first filling of the field, which would otherwise turn a horizontal or vertical
    // guide into a free direction on opening.
    m_settingAngle = true;
    ShowNumber(kRotation, m_angle);
    m_settingAngle = false;
    ClearBoxes({kBoxRotation});
    return true;
  }
  bool UpdateData() override {
    if (!Ticked(kBoxRotation)) return true;
    // Only the free direction takes its angle from the field; the fixed ones never use the number
    // in OnApply.
    if (m_direction == 2) return ReadField(kRotation, kBoxRotation, -360, 360, &m_angle);
    return true;
  }
  bool OnApply() override {
    // The new end points are found by clipping to the drawing area, whose size comes from the
    // document, so nothing can be done without one.
    if (!Ticked(kBoxRotation) || !m_sheet->m_doc) return false;
    CDPoint d(1, 0);
    if (m_direction == 1) d = CDPoint(0, 1);
    if (m_direction == 2) {
      // The angle is negated to go from the shown sense to stored coordinates: 135 gives about
      // (-0.71, -0.71), parallel to the line from (0, 0) to (10, 10).
      const double a = CDlgPropMain::DegToRad(-m_angle);
      d = CDPoint(std::cos(a), std::sin(a));
    }
    int w = 0, h = 0;
    m_sheet->m_doc->GetPageSize(&w, &h);
    const CBBox area(0, 0, w, h);
    bool changed = false;
    for (CFigure* figure : FiguresOfType(kFigGuide)) {
      auto* guide = static_cast<CFigGuide*>(figure);
      // The guide turns about the middle of its two stored points. Since those are moved to the
      // edges below, a later turn may use a different pivot on the same line.
      const CDPoint m((guide->m_p1.x + guide->m_p2.x) / 2, (guide->m_p1.y + guide->m_p2.y) / 2);
      CDPoint ends[4];
      int n = ClipLineToBox(m, m + d, area, ends);
      // Packs the points on the edge to the front of the same array; kept never passes i, so no
      // unread point is overwritten.
      int kept = 0;
      for (int i = 0; i < n; ++i)
        if (IsOnBoxEdge(ends[i], area)) ends[kept++] = ends[i];
      // A line through a corner can meet two edges at one point. Counted twice, that point would
      // pass the test below and leave a guide without a direction.
      kept = RemoveDuplicatePoints(kept, ends);
      // A guide whose line misses the drawing area stays as it is.
      if (kept < 2) continue;
      guide->m_p1 = ends[0];
      guide->m_p2 = ends[1];
      changed = true;
    }
    return changed;
  }

 private:
  QComboBox* List() const { return qobject_cast<QComboBox*>(GetDlgItem(kDirectionList)); }
  static constexpr unsigned kDirectionList = 4000;
  // The list index of the direction: 0, 1 or 2.
  int m_direction = 0;
  double m_angle = 0;
  // True while the page itself writes the angle field.
  bool m_settingAngle = false;
};

// ---- line type, width and layer ----

class CDlgPropAttr : public CDlgPropPageBase {
 public:
  explicit CDlgPropAttr(CDlgPropMain* sheet) : CDlgPropPageBase(kAttrPage, sheet) {}
  bool OnInitDialog() override {
    auto* types = qobject_cast<QComboBox*>(GetDlgItem(kTypeList));
    auto* widths = qobject_cast<QComboBox*>(GetDlgItem(kWidthList));
    auto* layers = qobject_cast<QComboBox*>(GetDlgItem(kLayerList));
    // All three lists are needed; without them the page opens with nothing filled, and Chosen
    // ignores a missing list.
    if (!types || !widths || !layers) return true;
    // The lists have to be filled before the selection below, which compares the values with their
    // counts.
    FillLineWidthNames(widths);
    FillLineTypeSamples(types, types->height());
    if (m_sheet->m_doc)
      for (const std::string& name : m_sheet->m_doc->LayerNames()) layers->addItem(qui::ToQt(name));
    const std::vector<CFigure*>& figures = m_sheet->m_figures;
    const CFigure* first = figures.front();
    m_layer = first->GetLayer();
    // A figure that is not styled leaves type and width at kNotShown, which disables those lists.
    // A hatching has a width but no line type.
    if (const auto* styled = dynamic_cast<const CStyledFigure*>(first)) {
      if (HasLineType(first->GetType())) m_lineType = styled->m_lineType;
      if (HasLineType(first->GetType()) || first->GetType() == kFigFill) m_width = styled->m_widthIndex;
    }
    // Starts at the second figure, as the first has already supplied the values. A later figure of
    // one of these types withdraws a value that would not fit the whole selection.
    for (std::size_t i = 1; i < figures.size(); ++i) {
      const int type = figures[i]->GetType();
      if (type == kFigText || type == kFigMeasure || type == 18 || type == kFigGuide) {
        m_lineType = m_width = kNotShown;
        break;
      }
      if (type == kFigFill) {
        m_lineType = kNotShown;
        break;
      }
    }
    for (auto [list, box, value] :
         {std::tuple{types, kBoxType, m_lineType}, {widths, kBoxWidth, m_width}, {layers, kBoxLayer, m_layer}}) {
      TieToBox(list == types ? kTypeList : list == widths ? kWidthList : kLayerList, box);
      // A value outside the list counts as not shown: the list is left blank, and both it and its
      // box are disabled so that the user cannot tick it.
      const bool shown = value != kNotShown && value >= 0 && value < list->count();
      list->setCurrentIndex(shown ? value : -1);
      list->setEnabled(shown);
      if (QWidget* check = GetDlgItem(box)) check->setEnabled(shown);
    }
    // Selecting the entries may have ticked the boxes just tied to them.
    ClearBoxes({kBoxType, kBoxWidth, kBoxLayer});
    return true;
  }
  bool OnApply() override {
    // The lists are read here directly, as a choice from a list needs no range check; -1 stands
    // for leaving the attribute alone.
    const int type = Chosen(kTypeList, kBoxType), width = Chosen(kWidthList, kBoxWidth),
              layer = Chosen(kLayerList, kBoxLayer);
    if (type < 0 && width < 0 && layer < 0) return false;
    // Goes through the whole selection instead of FiguresOfType, because a layer applies to mixed
    // figures too.
    for (CFigure* figure : m_sheet->m_figures) {
      if (layer >= 0) {
        // A figure moved to a layer also takes that layer's colour. Without a document, or when
        // the layer is not found, only the layer number changes.
        figure->SetLayer(layer);
        if (const CRasterLayer* l = m_sheet->m_doc ? m_sheet->m_doc->Layer(layer) : nullptr)
          figure->SetColour(l->m_colour);
      }
      auto* styled = dynamic_cast<CStyledFigure*>(figure);
      if (!styled) continue;
      // The type is checked for each figure, so in a mixed selection the choice skips figures it
      // does not suit; a hatching takes the width only.
      if (HasLineType(figure->GetType())) {
        if (type >= 0) styled->m_lineType = type;
        if (width >= 0) styled->m_widthIndex = width;
      } else if (figure->GetType() == kFigFill && width >= 0) {
        styled->m_widthIndex = width;
      }
    }
    return true;
  }

 private:
  static bool HasLineType(int type) {
    return type == kFigLine || type == kFigArc || type == kFigCircle || type == kFigPoly || type == kFigOval ||
           type == kFigEArc;
  }
  // Gives -1 for a missing list, an unticked box or a blank selection, so callers only have to
  // test for a negative number.
  int Chosen(unsigned list, unsigned box) const {
    const auto* combo = qobject_cast<const QComboBox*>(GetDlgItem(list));
    return combo && Ticked(box) ? combo->currentIndex() : -1;
  }
  // Lies below any list index and also differs from the -1 of a blank selection.
  static constexpr int kNotShown = -1000;
  static constexpr unsigned kTypeList = 4006, kWidthList = 4007, kLayerList = 4008;
  static constexpr unsigned kBoxType = 4010, kBoxWidth = 4012, kBoxLayer = 4014;
  int m_lineType = kNotShown, m_width = kNotShown, m_layer = kNotShown;
};

// ---- text ----

class CDlgPropText : public CDlgPropPageBase {
 public:
  explicit CDlgPropText(CDlgPropMain* sheet) : CDlgPropPageBase(kTextPage, sheet) {}
  bool OnInitDialog() override {
    if (m_sheet->m_figures.front()->GetType() == kFigText) {
      const auto* text = static_cast<const CFigText*>(m_sheet->m_figures.front());
      // The member holds the text with line breaks decoded; OnApply encodes it again before
      // storing.
      m_text = DecodeLineBreaks(text->m_text);
      m_size = text->m_height;
      // Stays 0 without a view, as there is then no scale for turning the text height into device
      // units.
      int height = 0;
      if (m_sheet->m_view) m_sheet->m_view->Context().WorldToDeviceLength(text->m_height, &height);
      TextFontTable().MakeLogFont(text->m_fontIndex, height, text->m_direction.x, text->m_direction.y, &m_font);
    }
    TieToBox(kTextEdit, kBoxText);
    TieToBox(kSize, kBoxSize);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(GetDlgItem(kTextEdit)))
      edit->setPlainText(qui::ToQt(m_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    ShowNumber(kSize, m_size);
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(kFontButton)))
      QObject::connect(button, &QPushButton::clicked, button, [this] { OnFont(); });
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(kEditButton))) {
      // The button works only when a text edit dialog has been registered.
      button->setEnabled(static_cast<bool>(GetTextEditExDialog()));
      QObject::connect(button, &QPushButton::clicked, button, [this] { OnEditText(); });
    }
    ClearBoxes({kBoxText, kBoxSize, kBoxFont});
    return true;
  }
  bool UpdateData() override {
    // Read whether or not the box is ticked, since OnEditText also needs the current text. The
    // widget breaks lines with LF and m_text with CR LF, so "A\nB" becomes "A\r\nB".
    if (const auto* edit = qobject_cast<QPlainTextEdit*>(GetDlgItem(kTextEdit)))
      m_text = qui::FromQt(edit->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    // A text of no height would vanish: the size is a length like the others.
    return ReadField(kSize, kBoxSize, kMinLength, kMaxLength, &m_size);
  }
  bool OnApply() override {
    if (!AnyTicked({kBoxText, kBoxSize, kBoxFont})) return false;
    CImgPView* view = m_sheet->m_view;
    // The font table is consulted only for a ticked font, so other edits add no entry to it; -1
    // leaves each text its own font.
    const int fontIndex = Ticked(kBoxFont) ? TextFontTable().FindOrAdd(FontEntryOf(m_font)) : -1;
    for (CFigure* figure : FiguresOfType(kFigText)) {
      auto* text = static_cast<CFigText*>(figure);
      if (Ticked(kBoxText)) text->m_text = EncodeLineBreaks(m_text);
      if (fontIndex >= 0) text->m_fontIndex = fontIndex;
      // The size is shown and written as it is, without the display conversion used for radii and
      // axes.
      if (Ticked(kBoxSize)) text->m_height = m_size;
      // Comes after text, font and height are written, because the width depends on all three.
      // Without a view the old width stays.
      if (view) Measure(view, text);
    }
    return true;
  }

 private:
  // The width the text takes in the view, in mm; a text centred on its line stays centred.
  static void Measure(CImgPView* view, CFigText* text) {
    qui::CClientDC clientDc(view);
    QuiDevice device(&clientDc);
    CDrawContext context;
    view->PrepareClientContext(&clientDc, &device, &context);
    int height = 0;
    context.WorldToDeviceLength(text->m_height, &height);
    LogFont font;
    // Built from the text's own font, height and direction, as these can differ between the texts
    // being applied.
    TextFontTable().MakeLogFont(text->m_fontIndex, height, text->m_direction.x, text->m_direction.y, &font);
    const LogFont previous = device.SelectFont(font);
    // The text's font has to be selected before this call, and the previous one is put back while
    // the device still exists.
    view->RefitEditedText(text, &context);
    device.SelectFont(previous);
  }
  // The multi-line edit with character attributes on the page's text.
  void OnEditText() {
    // Takes over what is in the edit before the dialog opens, and goes no further if the size
    // field is refused.
    if (!UpdateData() || !GetTextEditExDialog()) return;
    // The dialog works on a copy, so cancelling leaves m_text as it was.
    std::string text = m_text;
    if (!GetTextEditExDialog()(&text)) return;
    m_text = DecodeLineBreaks(text);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(GetDlgItem(kTextEdit)))
      edit->setPlainText(qui::ToQt(m_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(kBoxText))) box->setChecked(true);
  }
  void OnFont() {
    if (!UpdateData()) return;
    // The page's own size field sets the height: the dialog shows no size.
    FontChoice choice{m_font.lfFaceName, std::abs(m_font.lfHeight), m_font.lfWeight, m_font.lfItalic != 0, 0, true};
    if (!ChooseFont(GetWidget(), &choice)) return;
    // Cuts a face name that is too long for the fixed array and still ends it with a zero.
    std::snprintf(m_font.lfFaceName, sizeof m_font.lfFaceName, "%s", choice.face.c_str());
    // Only face, weight and slant are taken from the choice; the height in m_font is left alone.
    m_font.lfWeight = choice.weight;
    m_font.lfItalic = choice.italic ? 1 : 0;
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(kBoxFont))) box->setChecked(true);
  }
  static constexpr unsigned kTextEdit = 3128, kSize = 4037, kFontButton = 3031, kEditButton = 3540;
  static constexpr unsigned kBoxText = 4042, kBoxSize = 4016, kBoxFont = 4041;
  std::string m_text;
  double m_size = 0;
  // The first text's font at opening, later the chosen one; written to figures only when the font
  // box is ticked.
  LogFont m_font;
};

// ---- hatching ----

class CDlgPropFill : public CDlgPropPageBase {
 public:
  explicit CDlgPropFill(CDlgPropMain* sheet) : CDlgPropPageBase(kFillPage, sheet) {}
  bool OnInitDialog() override {
    if (m_sheet->m_figures.front()->GetType() == kFigFill) {
      const auto* fill = static_cast<const CFigFill*>(m_sheet->m_figures.front());
      // The first region stands for the whole figure; a hatching without regions gives -1 and a
      // blank list.
      m_pattern = fill->m_regions.empty() ? -1 : fill->m_regions.front().m_pattern.GetKind();
    }
    if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kList))) {
      // The list index is the pattern number passed to Set, so the order must not change: picking
      // the third name, index 2, sets pattern 2.
      for (const char* name : {"塗りつぶし", "シングル", "クロス", "ダブル", "細い砂", "粗い砂", "細いコンクリート",
                               "粗いコンクリート", "地面", "木目", "円柱", "水", "イモメジ", "ウマメジ", "トリプル"})
        list->addItem(qui::ToQt(name));
      TieToBox(kList, kBox);
      list->setCurrentIndex(m_pattern >= 0 && m_pattern < list->count() ? m_pattern : -1);
    }
    ClearBoxes({kBox});
    return true;
  }
  bool OnApply() override {
    const auto* list = qobject_cast<const QComboBox*>(GetDlgItem(kList));
    if (!Ticked(kBox) || !list || list->currentIndex() < 0) return false;
    const int pattern = list->currentIndex();
    for (CFigure* figure : FiguresOfType(kFigFill)) {
      auto* fill = static_cast<CFigFill*>(figure);
      // A hatching already showing the chosen pattern is left untouched, and the test on empty
      // protects the call to front().
      if (fill->m_regions.empty() || fill->m_regions.front().m_pattern.GetKind() == pattern) continue;
      // Each region of the figure takes the pattern, so the figure stays uniform as the opening
      // code assumes.
      for (CFillLoop& region : fill->m_regions) region.m_pattern.Set(pattern);
    }
    return true;
  }

 private:
  static constexpr unsigned kList = 4004, kBox = 4032;
  int m_pattern = -1;
};

// ---- polyline ----

class CDlgPropPoly : public CDlgPropPageBase {
 public:
  explicit CDlgPropPoly(CDlgPropMain* sheet) : CDlgPropPageBase(kPolyPage, sheet) {}
  bool OnInitDialog() override {
    // The list has to be attached to its table before points can be put into it.
    m_list.Attach(qobject_cast<QTableWidget*>(GetDlgItem(kList)));
    std::vector<CDPoint> shown;
    if (SinglePolyline()) {
      auto* poly = static_cast<CFigPoly*>(m_sheet->m_figures.front());
      for (const CDPoint& p : poly->m_vertices) shown.push_back(m_sheet->ToDisplayPoint(p));
      // Stays -1 when no single polyline is selected, and then neither radio button is checked.
      m_closed = poly->IsOpen() ? 0 : 1;
    }
    m_list.SetPoints(shown);
    ShowNumber(kCount, static_cast<double>(shown.size()));
    if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(m_closed == 1 ? kClosed : kOpen)))
      if (m_closed >= 0) radio->setChecked(true);
    // Both buttons share one box, because open and closed are two values of the same setting.
    TieToBox(kOpen, kBox);
    TieToBox(kClosed, kBox);
    ClearBoxes({kBox});
    return true;
  }
  bool OnApply() override {
    bool changed = false;
    if (SinglePolyline()) {
      auto* poly = static_cast<CFigPoly*>(m_sheet->m_figures.front());
      const std::vector<CPointListCtrl::Row> rows = m_list.GetPoints();
      for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        // A row number is also the vertex number, so rows must keep the order in which
        // OnInitDialog added them. Only checked rows are written; the other vertices are not
        // converted back and stay exact.
        if (!rows[static_cast<std::size_t>(i)].checked) continue;
        const CDPoint p = m_sheet->FromDisplayPoint(rows[static_cast<std::size_t>(i)].point.x,
                                                    rows[static_cast<std::size_t>(i)].point.y);
        poly->SetVertex(i, p.x, p.y);
        changed = true;
      }
    }
    if (Ticked(kBox)) {
      const auto* closed = qobject_cast<const QRadioButton*>(GetDlgItem(kClosed));
      // Anything but a checked closed button means open, so 0 is passed for closed and 1 for open.
      const int open = closed && closed->isChecked() ? 0 : 1;
      for (CFigure* figure : FiguresOfType(kFigPoly)) static_cast<CFigPoly*>(figure)->SetOpen(open);
      changed = true;
    }
    return changed;
  }

 private:
  // Vertices can be edited only for a single polyline, since row numbers would mean nothing across
  // several.
  bool SinglePolyline() const {
    return m_sheet->m_figures.size() == 1 && m_sheet->m_figures.front()->GetType() == kFigPoly;
  }
  static constexpr unsigned kList = 4039, kCount = 4040, kOpen = 3529, kClosed = 3530, kBox = 4032;
  CPointListCtrl m_list;
  // -1 for unknown, 0 for open, 1 for closed.
  int m_closed = -1;
};

}  // namespace

std::vector<std::unique_ptr<CDlgPropPageBase>> MakePropertyPages(CDlgPropMain* sheet) {
  std::vector<std::unique_ptr<CDlgPropPageBase>> pages;
  const std::vector<CFigure*>& figures = sheet->m_figures;
  // Returns before front() is called, which is undefined on an empty vector.
  if (figures.empty()) return pages;
  const int type = figures.front()->GetType();
  bool uniform = true;
  // One figure of a different type is enough to drop the geometry page: two circles get the circle
  // and attribute pages, a circle with a line only the attribute page.
  for (const CFigure* figure : figures) uniform = uniform && figure->GetType() == type;
  if (uniform) {
    switch (type) {
      case kFigLine: pages.push_back(std::make_unique<CDlgPropLine>(sheet)); break;
      case kFigArc: pages.push_back(std::make_unique<CDlgPropArc>(sheet)); break;
      case kFigCircle: pages.push_back(std::make_unique<CDlgPropCirc>(sheet)); break;
      case kFigText: pages.push_back(std::make_unique<CDlgPropText>(sheet)); break;
      case kFigPoly:
        // Several polylines get no geometry page, as there is no common list of vertices to show.
        if (figures.size() == 1) pages.push_back(std::make_unique<CDlgPropPoly>(sheet));
        break;
      case kFigOval: pages.push_back(std::make_unique<CDlgPropOval>(sheet)); break;
      case kFigEArc: pages.push_back(std::make_unique<CDlgPropEArc>(sheet)); break;
      case kFigFill: pages.push_back(std::make_unique<CDlgPropFill>(sheet)); break;
      case kFigGuide: pages.push_back(std::make_unique<CDlgPropCLine>(sheet)); break;
      default: break;
    }
  }
  // A selection of guides alone gets no attribute page, while guides mixed with other figures
  // still do.
  if (!(uniform && type == kFigGuide)) pages.push_back(std::make_unique<CDlgPropAttr>(sheet));
  return pages;
}

}  // namespace quillarc
