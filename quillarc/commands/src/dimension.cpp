/*
 * Turns clicks in a view into dimensions, leaders, balloons, markers and chamfer notes made of
 * lines, arcs, circles and text. OnPoint stores the points in m_ptStep and moves m_nStep on; the
 * last click runs a Create method, which builds loose figures, asks for the text and passes them
 * to Commit. Commit adds them with their marks and text under one undo record and groups them, and
 * Finish reports a failure and repaints. OnDrawFeedback draws a preview from the same points. The
 * text dialogs must fill m_strText and m_lfText before a text figure is made, and m_ptAux1 changes
 * its role between steps.
 */
#include "dimension.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <utility>

#include "app/document.h"
#include "app/view.h"
#include "dimdialogs.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "qui/dc.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/drawcontext.h"
#include "shell/feedback.h"
#include "shell/quidevice.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc {

namespace {

constexpr double kPi = std::numbers::pi;

// The vector u is not normalised, so s is a distance only when u has length 1. The terminators
// pass an already scaled vector with s = 1.
CDPoint Along(CDPoint p, CDPoint u, double s) { return CDPoint(p.x + u.x * s, p.y + u.y * s); }
CDPoint Mid(CDPoint a, CDPoint b) { return CDPoint((a.x + b.x) / 2, (a.y + b.y) / 2); }

// The gap between a measured point and its extension line (never more than the whole
// millimetres between them) and the overshoot past the dimension line, signed by d.
void ExtensionOffsets(double d, double* gap, double* over) {
  // With a dimensionDistance of 5, d = 2.7 gives a gap of 2, d = -2.7 gives -2, and d = 0.8 gives
  // none. A d of exactly 0 takes the negative side, so the overshoot is then minus
  // extensionLength.
  const DimensionStyle& style = DimensionStyleSetting();
  const int g = std::min(static_cast<int>(style.dimensionDistance), std::abs(static_cast<int>(d)));
  *gap = d > 0 ? g : -g;
  *over = d > 0 ? style.extensionLength : -style.extensionLength;
}

LogFont LogFontOf(const FontRecord& r) {
  LogFont f;
  f.lfHeight = r.height, f.lfWidth = r.width, f.lfEscapement = r.escapement, f.lfOrientation = r.orientation;
  f.lfWeight = r.weight, f.lfItalic = r.italic, f.lfUnderline = r.underline, f.lfStrikeOut = r.strikeOut;
  f.lfCharSet = r.charSet, f.lfOutPrecision = r.outPrecision, f.lfClipPrecision = r.clipPrecision;
  f.lfQuality = r.quality, f.lfPitchAndFamily = r.pitchAndFamily;
  std::copy(std::begin(r.faceName), std::end(r.faceName), std::begin(f.lfFaceName));
  // A face name that fills the whole array brings no terminator of its own; the last byte is given
  // up for one.
  f.lfFaceName[sizeof f.lfFaceName - 1] = '\0';
  return f;
}

// What a view measures with: its client context on a device of its own.
struct ViewMeasure {
  // The device keeps the address of dc, so dc has to stay declared before it: members are built in
  // the order of their declaration, whatever the initialiser list says. The context is usable only
  // after PrepareClientContext has tied the three together.
  explicit ViewMeasure(CImgPView* view) : dc(view), device(&dc) { view->PrepareClientContext(&dc, &device, &context); }
  qui::CClientDC dc;
  QuiDevice device;
  CDrawContext context;
};

void ShowAddFailure() {
  qui::MessageBox("figures could not be added (out of memory)", std::string(), qui::MB_OK | qui::MB_ICONEXCLAMATION);
}

}  // namespace

// Command ids become shape kinds here. The run has a hole: 33599 is no dimension shape and gives
// -1 like an unknown id.
int DimShapeKindOf(unsigned id) {
  switch (id) {
    case 33590: return kDimHorizontal;
    case 33591: return kDimVertical;
    case 33592: return kDimAligned;
    case 33593: return kDimDiameter;
    case 33594: return kDimRadius;
    case 33595: return kDimArcLength;
    case 33596: return kDimAngle;
    case 33597: return kDimLeader;
    case 33598: return kDimBalloon;
    case 33600: return kDimMarker;
    case 33601: return kDimChamfer;
    default: return -1;
  }
}

// Page millimetres are divided by the scale ratio to get the real length, so 50 mm at a ratio of
// 0.5 reads 100.000000. Pixels are left out of that division because they count on the page
// itself. The ratio must not be 0.
std::string FormatDimensionLength(double mm, double scaleRatio, double dpi) {
  const int unit = GetDisplayUnit();
  double v = unit == kUnitPixel ? mm : mm / scaleRatio;
  char text[64];
  switch (unit) {
    case kUnitCm: v = ConvertToCm(kUnitMm, v, 1.0); break;
    case kUnitMetre: v = ConvertToMetre(kUnitMm, v, 1.0); break;
    case kUnitInch: v = ConvertToInch(kUnitMm, v, 1.0); break;
    case kUnitPixel:
      // The cast cuts the fraction off and does not round: 99.9 pixels read as 99.
      std::snprintf(text, sizeof text, "%d", static_cast<int>(ConvertToPixel(kUnitMm, v, dpi)));
      return text;
    default: break;
  }
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// ---- names and prompts ----

std::string COpDimension::GetName() const {
  // Indexed directly by the value of the kind, as are the prompt rows below. A change in the
  // numbering of the kinds has to be carried into both tables.
  static const char* const kNames[] = {"通常寸法・水平", "半径寸法",       "直径寸法",       "引き出し線",
                                       "ﾊﾞﾙｰﾝ記号",      "通常寸法・垂直", "通常寸法・任意", "角度寸法",
                                       "円弧長寸法",     "ﾏｰｶｰ記号",       "面取寸法"};
  const int kind = Kind();
  return kind >= 0 ? kNames[kind] : "寸法線";
}

std::string COpDimension::GetShortPrompt() const {
  static const std::vector<std::vector<const char*>> kPrompts = {
      {"測定点１を指定", "測定点２を指定", "寸法線位置を指定"},
      {"円/円弧を指定", "寸法線位置を指定"},
      {"円/円弧を指定", "寸法線位置を指定"},
      {"始点を指定", "通過点を指定", "配置点を指定"},
      {"始点を指定", "配置点を指定"},
      {"測定点１を指定", "測定点２を指定", "寸法線位置を指定"},
      {"測定点１を指定", "測定点２を指定", "寸法線位置を指定"},
      {"中心点を指定", "第１点を指定", "第２点を指定", "寸法線位置を指定"},
      {"円/円弧を指定", "測定点を指定", "寸法線位置を指定"},
      {"配置点を指定"},
      {"直線を指定", "配置点を指定"},
  };
  const int kind = Kind();
  if (kind < 0) return {};
  const auto& row = kPrompts[static_cast<std::size_t>(kind)];
  // A step outside the row, as with a kind that has fewer steps, falls back to the first prompt
  // instead of reading past the end.
  return row[m_nStep >= 0 && m_nStep < static_cast<int>(row.size()) ? static_cast<std::size_t>(m_nStep) : 0];
}

std::string COpDimension::GetPrompt() const {
  const std::string s = GetShortPrompt();
  // The table holds the short forms; the full prompt is the short one with the polite ending
  // added, so the table texts must read well in front of it.
  return s.empty() ? VCKOperate::GetPrompt() : s + "してください。";
}

int COpDimension::GetPointKind() {
  const int kind = Kind();
  // The first click of these three picks a figure, not a point. The arc length also picks one but
  // stays with the base class's kind, and OnPoint may use its snapped point as the first end of
  // the measured arc.
  if (m_nStep == 0 && (kind == kDimDiameter || kind == kDimRadius || kind == kDimChamfer)) return 2;
  return VCKOperate::GetPointKind();
}

void COpDimension::OnFiguresChanged() {
  // The picked figure's index may be gone.
  m_iFigure = -1;
  VCKOperate::OnFiguresChanged();
}

// Only the record of the last numbered balloon or marker moves the running number back
// and forth; undoing another annotation (a dimension, a balloon of an ended run) would
// put the next label out of step with those already placed.
void COpDimension::OnAnnotationRecordStep(std::uint64_t record, int direction) {
  // m_nNumber holds the number of the next label, so a direction of -1 with the next number at 7
  // and a step of 2 brings back 5. CreateBalloon notes the serial that is compared here.
  if (m_bSequence && record == m_sequenceRecord) m_nNumber += direction * m_nNumberStep;
}

bool COpDimension::GetPickedCircle(CDPoint* centre, double* radius) const {
  // The index is tested afresh on each call because the list may have changed since the pick. On
  // false the two outputs are left untouched.
  if (!m_pDoc || m_iFigure < 0 || m_iFigure >= m_pDoc->m_figures.GetCount()) return false;
  const CFigure* f = m_pDoc->m_figures.GetAt(m_iFigure);
  if (f->GetType() == kFigArc) {
    const auto* arc = static_cast<const CFigArc*>(f);
    *centre = arc->m_centre, *radius = arc->m_radius;
    return true;
  }
  if (f->GetType() == kFigCircle) {
    const auto* circle = static_cast<const CFigCirc*>(f);
    *centre = circle->m_centre, *radius = circle->m_radius;
    return true;
  }
  return false;
}

// ---- the step machine ----

int COpDimension::OnPoint(unsigned flags, qui::CPoint, CDPoint cursor, CDPoint snap) {
  // Each call handles one click for the current step. A click that cannot be used returns with the
  // step unchanged, so the user simply clicks again; the click that completes an annotation sets
  // the step back to 0, ready for the next one.
  const int kind = Kind();
  CDPoint* P = m_ptStep;
  if (m_nStep >= 0 && m_nStep <= 3) P[m_nStep] = snap;
  const auto differ = [](CDPoint a, CDPoint b) { return !SamePoint(a, b); };
  CBBox box;
  int result = 1;
  switch (m_nStep) {
    case 0: {
      if (kind == kDimDiameter || kind == kDimRadius || kind == kDimArcLength || kind == kDimChamfer) {
        // Picking goes by the raw cursor, so the snapped point stored above is replaced. Diameter
        // and radius then put the centre here, and the arc length a point for its first end.
        P[0] = cursor;
        int index = -1;
        double dist2 = 0;
        // The picked figure's type and index (PickFigureType).
        if (!m_pDoc->m_figures.NearestFigureIndex(&cursor, &index, &dist2)) return 1;
        // Set before the type is tested, because GetPickedCircle reads it. After a figure of the
        // wrong type the step is still 0 and the next successful pick overwrites the index.
        m_iFigure = index;
        const int type = m_pDoc->m_figures.GetAt(index)->GetType();
        if (kind == kDimChamfer) {
          if (type != kFigLine) return 1;
          const auto* line = static_cast<const CFigLine*>(m_pDoc->m_figures.GetAt(index));
          m_ptAux1 = line->m_start, m_ptAux2 = line->m_end;
        } else {
          CDPoint centre;
          double radius = 0;
          if (!GetPickedCircle(&centre, &radius)) return 1;
          if (kind == kDimArcLength) {
            m_ptAux1 = centre, m_dRadius = radius;
            // The snapped point counts only when both its coordinates differ from the cursor's.
            // Otherwise the cursor is moved along its ray from the centre onto the circle, so that
            // the end lies on the measured radius.
            if (snap.x != cursor.x && snap.y != cursor.y)
              P[0] = snap;
            else
              PointTowards(centre, cursor, radius, &P[0]);
          } else {
            P[0] = centre;
          }
        }
      }
      // A marker needs one point, so it is finished within the first click and the step stays 0:
      // each further click places another.
      if (kind == kDimMarker) {
        P[1] = P[0];
        result = CreateBalloon(kDimMarker, &box);
        Finish(result, box);
        return 1;
      }
      SetBasePoint(P[0]);
      m_nStep = 1;
      // The next point starts on top of this one, so a preview drawn before the mouse moves has a
      // defined, zero-length line.
      P[1] = P[0];
      return 1;
    }
    case 1:
      switch (kind) {
        case kDimHorizontal:
        case kDimVertical:
        case kDimAligned:
        case kDimLeader:
        case kDimAngle:
          ConstrainAngle(flags, P[0], &P[1], false);
          // Both assignments depend on the test, joined by the comma. A second click on the first
          // point leaves the step at 1, since two equal points give no direction to measure.
          if (differ(P[1], P[0])) m_nStep = 2, P[2] = P[1];
          SetBasePoint(P[1]);
          return 1;
        case kDimArcLength:
          ConstrainAngle(flags, P[0], &P[1], false);
          // The second end is brought onto the picked circle too. The arc length is later taken as
          // angle times m_dRadius, which holds only for ends on that radius.
          PointTowards(m_ptAux1, P[1], m_dRadius, &P[1]);
          if (differ(P[1], P[0])) {
            // Ends at 0 and 90 degrees sweep 90, less than 180, so they change places. From then
            // on the sweep from P[1] to P[0] is the shorter arc.
            if (SweepAngle(m_ptAux1, P[0], P[1]) < kPi) std::swap(P[0], P[1]);
            m_nStep = 2, P[2] = P[1];
          }
          SetBasePoint(P[1]);
          return 1;
        case kDimChamfer:
          // A picked line of no length has no perpendicular to place the note on, so nothing is
          // created and the step stays at 1.
          if (differ(m_ptAux1, m_ptAux2)) {
            result = CreateChamfer(&box);
            m_pDoc->SetModifiedFlag(1);
            m_nStep = 0;
            Finish(result, box);
          }
          SetBasePoint(P[1]);
          return 1;
        default:  // diameter, radius, balloon
          ConstrainAngle(flags, P[0], &P[1], false);
          // For a radius or diameter P[0] is the centre, and a click there would give no
          // direction; for a balloon there would be no leader.
          if (!differ(P[1], P[0])) return 1;
          m_pDoc->SetModifiedFlag(1);
          result = kind == kDimBalloon ? CreateBalloon(kDimBalloon, &box) : CreateRadial(&box);
          // The step is reset before Finish repaints, so that a preview call made during the
          // repaint finds step 0 and draws nothing.
          m_nStep = 0;
          Finish(result, box);
          return 1;
      }
    case 2:
      if (kind == kDimAngle) {
        ConstrainAngle(flags, P[0], &P[2], false);
        if (differ(P[2], P[1])) {
          // Legs at 0 and 90 degrees sweep 90 and change places, so that the sweep from P[2] to
          // P[1] is the smaller angle. CreateAngle and the preview build their choice of sector on
          // this order.
          if (SweepAngle(P[0], P[1], P[2]) < kPi) std::swap(P[1], P[2]);
          m_nStep = 3, P[3] = P[2];
        }
        SetBasePoint(P[2]);
        return 1;
      }
      // The dimension arc has to lie outside the measured one. A position on or inside the circle
      // is ignored and the command waits for another click.
      if (kind == kDimArcLength && Distance(m_ptAux1, P[2]) <= m_dRadius) return 1;
      if (kind == kDimLeader || kind == kDimAligned) ConstrainAngle(flags, P[1], &P[2], false);
      m_pDoc->SetModifiedFlag(1);
      result = kind == kDimArcLength ? CreateArcLength(&box)
               : kind == kDimLeader  ? CreateLeader(&box)
                                     : CreateLinear(&box);
      SetBasePoint(P[2]);
      m_nStep = 0;
      Finish(result, box);
      return 1;
    // Only the angle dimension moves on to step 3; its fourth click places the arc.
    default:
      m_pDoc->SetModifiedFlag(1);
      result = CreateAngle(&box);
      m_nStep = 0;
      Finish(result, box);
      return 1;
  }
}

void COpDimension::Finish(int result, const CBBox& box) {
  // A result of -1 means that the text dialog was cancelled and passes without a message; 0 is a
  // real failure.
  if (result == 0) ShowAddFailure();
  // An empty box (nothing added) has no device rectangle to repaint.
  if (box.IsValid()) m_pDoc->UpdateAllViews(nullptr, 49, &box);
}

int COpDimension::OnBack(unsigned, qui::CPoint) {
  // Steps are taken back one at a time first. At step 0 the call ends a numbering run instead and
  // resets number and step to 1, while digits, affixes and font are kept. A return of 0 says there
  // was nothing to take back.
  if (m_nStep > 0) {
    --m_nStep;
    return 1;
  }
  if (m_bSequence) {
    m_nNumber = 1, m_nNumberStep = 1, m_bSequence = 0;
    return 1;
  }
  return 0;
}

int COpDimension::OnHover(unsigned, qui::CPoint, CImgPView* view) {
  // A marker never leaves step 0, where OnDragPoint tracks nothing, so its point follows the mouse
  // through here.
  if (Kind() != kDimMarker || m_nStep != 0) return 0;
  m_pView = view;
  m_ptStep[0] = *GetSnapPoint();
  return 1;
}

int COpDimension::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep < 1 || m_nStep > 3) return 1;
  CDPoint p = snap;
  if (Kind() != kDimHorizontal) {
    // The angle is constrained from the point before: P[0] at step 1, P[1] at step 2, P[2] at step
    // 3.
    const CDPoint base = m_nStep == 1 ? m_ptStep[0] : m_nStep == 3 ? m_ptStep[2] : m_ptStep[1];
    ConstrainAngle(flags, base, &p, true);
  }
  m_ptStep[m_nStep] = p;
  return 1;
}

int COpDimension::OnEnterInput() { return EnterTypedPoint(this); }

// ---- rubber band ----

int COpDimension::OnDrawFeedback(CDrawContext* context) {
  // The lines are drawn in XOR, so drawing them again with the same points removes them. Whatever
  // this method computes must therefore depend on the stored points alone and leave them as they
  // were.
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  // The view is remembered because the dialogs use it as their parent and NewText measures the
  // text in it.
  m_pView = context->m_view ? context->m_view : m_pView;
  CDC* dc = context->m_dc;
  const CDPoint* P = m_ptStep;
  auto polyline = [&](std::initializer_list<CDPoint> points) {
    const CDPoint* prev = nullptr;
    for (const CDPoint& p : points) {
      if (prev) DrawXorLine(dc, *prev, p);
      prev = &p;
    }
  };
  // An arc as chords of at most 5 degrees, from angle a sweeping s (the positive sense).
  auto arc = [&](CDPoint c, double r, double a, double s) {
    // An arc of 92 degrees gives 18.4, hence 19 chords. The lower bound of 1 keeps the division by
    // n valid for a sweep of 0.
    const int n = std::max(1, static_cast<int>(std::ceil(s / (kPi / 36))));
    CDPoint prev = Along(c, RotateVector(CDPoint(1, 0), a), r);
    for (int i = 1; i <= n; ++i) {
      const CDPoint next = Along(c, RotateVector(CDPoint(1, 0), a + s * i / n), r);
      DrawXorLine(dc, prev, next);
      prev = next;
    }
  };
  CDPoint centre;
  double r = 0;
  switch (Kind()) {
    case kDimHorizontal:
      if (m_nStep == 1)
        polyline({P[0], CDPoint(P[1].x, P[0].y)});
      else
        polyline({P[0], CDPoint(P[0].x, P[2].y), CDPoint(P[1].x, P[2].y), P[1]});
      break;
    case kDimVertical:
      if (m_nStep == 1)
        polyline({P[0], CDPoint(P[0].x, P[1].y)});
      else
        polyline({P[0], CDPoint(P[2].x, P[0].y), CDPoint(P[2].x, P[1].y), P[1]});
      break;
    case kDimAligned:
      if (m_nStep == 1) {
        polyline({P[0], P[1]});
      } else {
        CDPoint foot;
        const double h = DistPointLine(P[0], P[1], P[2], &foot);
        const CDPoint u = UnitVector(foot, P[2]);
        polyline({P[0], Along(P[0], u, h), Along(P[1], u, h), P[1]});
      }
      break;
    case kDimRadius:
    case kDimDiameter:
      if (GetPickedCircle(&centre, &r)) {
        const CDPoint u = UnitVector(centre, P[1]);
        polyline({Kind() == kDimRadius ? centre : Along(centre, u, -r), Along(centre, u, r)});
      }
      break;
    case kDimLeader:
      if (m_nStep == 1)
        polyline({P[0], P[1]});
      else
        polyline({P[0], P[1], P[2]});
      break;
    case kDimBalloon: polyline({P[0], P[1]}); break;
    case kDimChamfer: {
      const CDPoint d(m_ptAux2.x - m_ptAux1.x, m_ptAux2.y - m_ptAux1.y), m = Mid(m_ptAux1, m_ptAux2);
      CDPoint foot = m;
      // Without a length there is no perpendicular, and the foot stays on the midpoint.
      if (VectorLength(d) > 1e-20) DistPointLine(m, CDPoint(m.x - d.y, m.y + d.x), P[1], &foot);
      polyline({m, foot});
      break;
    }
    case kDimAngle: {
      if (m_nStep == 1) {
        polyline({P[0], P[1]});
        break;
      }
      // At steps 2 and 3 the point being dragged sets the radius of the arc and both legs are
      // extended to it.
      const CDPoint mouse = P[m_nStep];
      const double R = Distance(P[0], mouse);
      polyline({P[1], Along(P[0], UnitVector(P[0], P[1]), R)});
      if (m_nStep == 3) polyline({P[2], Along(P[0], UnitVector(P[0], P[2]), R)});
      double a = 0, s = 0;
      if (m_nStep == 2) {
        a = LineAngle(P[0], P[1]);
        s = SweepAngle(P[0], P[1], mouse);
        // With the second leg still open the smaller sector is shown: from 0 degrees to a mouse at
        // 300 the sweep is 300, so the arc starts at 300 and runs 60.
        if (s > kPi) a = LineAngle(P[0], mouse), s = 2 * kPi - s;
      } else {
        CDPoint A = P[1], B = P[2];
        // The same choice of sector as in CreateAngle, made on copies so that the stored legs do
        // not change places while the mouse moves.
        double b = LineAngle(P[0], B) - (kPi - SweepAngle(P[0], B, A)) / 2;
        double delta = LineAngle(P[0], mouse) - b;
        if (delta < 0) delta += 2 * kPi;
        if (delta > kPi) std::swap(A, B);
        a = LineAngle(P[0], B);
        s = SweepAngle(P[0], B, A);
      }
      arc(P[0], R, a, s);
      break;
    }
    case kDimArcLength: {
      if (m_nStep == 1) {
        double s = SweepAngle(m_ptAux1, P[0], P[1]);
        double a = LineAngle(m_ptAux1, P[0]);
        if (s > kPi) a = LineAngle(m_ptAux1, P[1]), s = 2 * kPi - s;
        arc(m_ptAux1, m_dRadius, a, s);
      } else if (Distance(m_ptAux1, P[2]) > m_dRadius) {
        // The construction on copies: the command's ends stay as they are.
        const CDPoint keep0 = P[0], keep1 = P[1];
        CDPoint x0, x3;
        // The call may exchange the two ends, so the lines below start from the members as it
        // leaves them, and the saved pair goes back once the arc is drawn.
        ComputeArcLengthPoints(&x0, &x3);
        polyline({m_ptStep[0], x0});
        polyline({m_ptStep[1], x3});
        arc(m_ptAux1, Distance(m_ptAux1, P[2]), LineAngle(m_ptAux1, x0), SweepAngle(m_ptAux1, x0, x3));
        m_ptStep[0] = keep0, m_ptStep[1] = keep1;
      }
      break;
    }
    default: break;
  }
  return 1;
}

// ---- figures and the commit ----

CFigLine* COpDimension::NewLine(CDPoint a, CDPoint b) const {
  // The line belongs to the caller until Add or Commit takes it; a cancelled dialog has to delete
  // it.
  auto* line = new CFigLine;
  InitFigureAttr(line);
  line->m_start = a;
  line->m_end = b;
  return line;
}

int COpDimension::Add(CFigure* figure, CBBox* box) {
  // Add takes the figure in either case: on success the list owns it, on failure it is deleted
  // here. After a 0 the caller must not touch or delete it again.
  std::unique_ptr<CFigure> owned(figure);
  if (!m_pDoc->m_figures.AddFigure(figure)) return 0;
  owned.release();
  CBBox extent;
  if (figure->GetExtent(&extent)) box->Union(extent);
  return 1;
}

// The figures of one annotation, from first to the list's end, become one group: a click
// on any of them picks it whole, as a window around it does, so that it moves, changes
// layer and is deleted as one.
void COpDimension::GroupAnnotation(int first) {
  CFigGroup& list = m_pDoc->m_figures;
  // The figures must stand next to each other at the end of the list. A lone figure is left
  // without group marks; otherwise old group bits are cleared, the first becomes the head and the
  // rest its members.
  if (list.GetCount() - first < 2) return;
  for (int i = first; i < list.GetCount(); ++i) {
    CFigure* fig = list.GetAt(i);
    fig->AndAttr(~kAttrGroupBits);
    fig->OrAttr(i == first ? kAttrGroupHead : kAttrGroupMember);
  }
}

// Takes over all the figures passed in, whatever the outcome. It opens the undo record, adds the
// figures, lets after add marks and text, then groups everything from the old end of the list.
// Figures built inside after must go through Add to be covered by the rollback.
template <class After>
int COpDimension::Commit(int digit, std::vector<CFigure*> figures, CBBox* box, After after) {
  // The tens hold the terminator kind and the units the shape: slashes (1) on a leader (3) give
  // 13. Undo and redo get this code, so the digits passed by the Create methods must not be
  // renumbered on one side alone.
  int code = DimensionStyleSetting().terminatorKind * 10 + digit;
  const int before = m_pDoc->m_figures.GetCount();
  int result = m_pDoc->m_undo.CreateRecord(UndoAddDimension, &code, 1);
  std::size_t i = 0;
  // When a figure fails, the index has already moved past it as the loop ends. Add deleted that
  // one, so the next loop frees just those never handed over.
  for (; result && i < figures.size(); ++i) result = Add(figures[i], box);
  for (; i < figures.size(); ++i) delete figures[i];
  if (result) result = after();
  if (result) GroupAnnotation(before);
  if (!result) {
    // Nothing of a failed annotation stays: it could not be undone.
    while (m_pDoc->m_figures.GetCount() > before) {
      // The pointer has to be fetched before DropLast shortens the list, since afterwards nothing
      // else leads to the figure.
      CFigure* last = m_pDoc->m_figures.GetAt(m_pDoc->m_figures.GetCount() - 1);
      m_pDoc->m_figures.DropLast(1);
      delete last;
    }
  }
  m_pDoc->m_undo.FinishRecord(result);
  return result;
}

// Returns 0 on Cancel, leaving m_strText and m_lfText as they were. The Create methods call it
// before Commit, so a cancelled dimension leaves neither figures nor an undo record and just the
// loose figures need deleting.
int COpDimension::InputDimensionText(int kind, double value) {
  CDlgDimText dialog;
  if (kind == kDimLeader) {
    dialog.m_caption = "引き出し線入力";
    dialog.m_showUnit = 0;
  } else if (kind == kDimAngle) {
    char text[64];
    // The value comes in radians: half of pi is shown as 90.000000°.
    std::snprintf(text, sizeof text, "%.6f°", std::round(value * 180 / kPi * 1e6) / 1e6);
    dialog.m_text = text;
    dialog.m_showUnit = 0;
  } else {
    const char* prefix = kind == kDimRadius ? "R" : kind == kDimDiameter ? "φ" : kind == kDimChamfer ? "C" : "";
    dialog.m_text = prefix + FormatDimensionLength(value, m_pDoc->GetScaleRatio(), m_pDoc->m_dpiX);
  }
  if (dialog.DoModal(m_pView) != 1) return 0;
  m_strText = dialog.m_text;
  m_lfText = LogFontOf(dialog.m_font);
  // With the size fixed, NewText takes lfHeight as it stands, so it must already be the fixed size
  // in device units here. Without a view there is nothing to convert with and the height of the
  // dialog's font remains.
  if (TextSizeFixed() && m_pView) {
    ViewMeasure measure(m_pView);
    int height = 0;
    measure.context.WorldToDeviceLength(FixedTextSize(), &height);
    m_lfText.lfHeight = std::abs(height);
  }
  return 1;
}

// Gives a text the caller owns, with direction, height, font and width set but no position: the
// callers centre it by its width, which is known only after measuring.
CFigText* COpDimension::NewText(CDPoint direction) {
  auto* text = new CFigText;
  InitFigureAttr(text);
  text->m_text = m_strText;
  text->m_direction = NormalizeVector(direction);
  LogFont font = m_lfText;
  // The font's height counts in points: the text stands that high on paper (10 pt: 3.53 mm)
  // whatever the view's zoom or the page's resolution.
  text->m_height = TextSizeFixed() ? FixedTextSize() : std::abs(font.lfHeight) * 25.4 / 72;
  // Without a view nothing can be measured, so the width keeps the value the text was constructed
  // with.
  if (!m_pView) {
    text->m_fontIndex = TextFontTable().FindOrAdd(FontEntryOf(font));
    return text;
  }
  ViewMeasure measure(m_pView);
  if (!TextSizeFixed()) {
    // The paper height is turned into device units at the present zoom, at least 1, so that the
    // font is never selected with a height of 0 on a far zoomed-out view.
    int height = 0;
    measure.context.WorldToDeviceLength(text->m_height, &height);
    font.lfHeight = std::max(1, std::abs(height));
  }
  text->m_fontIndex = TextFontTable().FindOrAdd(FontEntryOf(font));
  // The font must be on the device while the extent is taken, or the width of another font would
  // come back; the earlier one is restored right after.
  const LogFont previous = measure.device.SelectFont(font);
  int width = 0, measured = 0;
  text->GetViewExtent(&measure.context, &width, &measured);
  measure.device.SelectFont(previous);
  measure.context.DeviceToWorldLength(width, &text->m_width);
  return text;
}

int COpDimension::AddDimensionText(int kind, CFigLine* line, CBBox* box) {
  if (m_strText.empty()) {
    // Tells the undo record that one figure, the text, is missing. An empty text is a success, not
    // a failure.
    m_pDoc->m_undo.SetRecordValue(1);
    return 1;
  }
  // The line runs left to right (or upwards when vertical), so the text reads so.
  bool exchanged = false;
  // References into the line itself, which is already in the list: stretching or exchanging the
  // ends below changes the drawn figure. The terminators have to be added first, since
  // AddTerminators goes by which end is the start.
  CDPoint& s = line->m_start;
  CDPoint& e = line->m_end;
  // A line without length would give the text no direction; a tiny stretch to the right makes it
  // read horizontally.
  if ((kind == kDimLeader || kind == kDimAligned) && std::abs(e.x - s.x) < 1e-5 && std::abs(e.y - s.y) < 1e-5)
    e.x = s.x + 0.01;
  if (kind == kDimVertical) {
    exchanged = s.y < e.y;
  } else if (kind == kDimHorizontal || kind == kDimRadius || kind == kDimDiameter || kind == kDimChamfer ||
             kind == kDimLeader || kind == kDimAligned) {
    exchanged = std::abs(e.x - s.x) >= 1e-5 ? s.x > e.x : s.y < e.y;
  }
  if (exchanged) std::swap(s, e);
  CFigText* text = NewText(UnitVector(s, e));
  const double length = Distance(s, e);
  // A text 20 wide on a line of 50 starts at 15. On a line of 10 it starts at -5 and overhangs
  // both ends equally.
  double t = length / 2 - text->m_width / 2;
  // The note sits at the outer end, away from the chamfer. After an exchange that end is the
  // line's end, so a text 20 wide on a line of 50 starts at 30; unexchanged, or when the text is
  // longer than the line, it begins at the start.
  if (kind == kDimChamfer) t = exchanged && length - text->m_width >= 0 ? length - text->m_width : 0;
  text->m_position = Along(s, UnitVector(s, e), t);
  m_pDoc->SetModifiedFlag(1);
  return Add(text, box);
}

int COpDimension::AddArcText(CDPoint c, CDPoint p1, CDPoint p2, double r, CBBox* box) {
  if (m_strText.empty()) {
    m_pDoc->m_undo.SetRecordValue(1);
    return 1;
  }
  // The angles are taken from the points towards the centre. For p1 at 90 and p2 at 0 degrees they
  // are 270 and 180; the second is raised to 540 and the mean, 405, is 45 degrees: the middle of
  // the arc swept from p2 to p1. Exchanging p1 and p2 would put the text on the opposite side.
  const double a1 = LineAngle(p1, c);
  double a2 = LineAngle(p2, c);
  if (a1 > a2) a2 += 2 * kPi;
  const CDPoint m = Along(c, RotateVector(CDPoint(1, 0), (a1 + a2) / 2), r);
  // The tangent at the middle of the arc, turned round if it points left so that the text is not
  // upside down.
  CDPoint direction(c.y - m.y, m.x - c.x);
  if (direction.x < 0) direction = CDPoint(-direction.x, -direction.y);
  CFigText* text = NewText(direction);
  // Moves the text back along the tangent by half its width: 20 wide at a radius of 50 gives 0.2,
  // and 0.2 times 50 is 10. The sign changes under the same condition that turned the direction
  // round, so the two tests must stay in step.
  double f = text->m_width / 2 / r;
  if (c.y - m.y < 0) f = -f;
  text->m_position = CDPoint(m.x + (m.y - c.y) * f, m.y - (m.x - c.x) * f);
  m_pDoc->SetModifiedFlag(1);
  return Add(text, box);
}

// The tip is the second point; the first serves only for the direction. Two lines of
// terminatorLength leave the tip at arrowAngle to either side, so an angle of 15 opens to 30.
int COpDimension::AddArrow(CDPoint from, CDPoint tip, CBBox* box) {
  const DimensionStyle& style = DimensionStyleSetting();
  const double alpha = style.arrowAngle * kPi / 180;
  const CDPoint u = UnitVector(tip, from);
  const CDPoint v(u.x * style.terminatorLength, u.y * style.terminatorLength);
  if (!Add(NewLine(tip, Along(tip, RotateVector(v, alpha), 1)), box)) return 0;
  return Add(NewLine(tip, Along(tip, RotateVector(v, -alpha), 1)), box);
}

// The stroke passes through the point and reaches terminatorLength to both sides, twice that
// length in all.
int COpDimension::AddSlash(CDPoint from, CDPoint point, CBBox* box) {
  const DimensionStyle& style = DimensionStyleSetting();
  const CDPoint u = UnitVector(point, from);
  const CDPoint w =
      RotateVector(CDPoint(u.x * style.terminatorLength, u.y * style.terminatorLength), -style.slashAngle * kPi / 180);
  return Add(NewLine(Along(point, w, 1), Along(point, RotateVector(w, kPi), 1)), box);
}

int COpDimension::AddDot(CDPoint point, CBBox* box) {
  auto* dot = new CFigCirc;
  InitFigureAttr(dot);
  dot->m_centre = point;
  dot->m_radius = DimensionStyleSetting().terminatorLength / 6;
  return Add(dot, box);
}

int COpDimension::AddTerminators(int kind, const CFigLine* line, CBBox* box) {
  const CDPoint s = line->m_start, e = line->m_end;
  const int mark = DimensionStyleSetting().terminatorKind;
  // The mark goes to b, coming from a: kind 0 is an arrow, 1 a slash and anything else a dot.
  auto one = [&](CDPoint a, CDPoint b, bool dotAtB) {
    if (mark == 0) return AddArrow(a, b, box);
    if (mark == 1) return AddSlash(a, b, box);
    return AddDot(dotAtB ? b : a, box);
  };
  switch (kind) {
    case kDimHorizontal:
    case kDimDiameter:
    case kDimVertical:
    case kDimAligned:
      if (mark == 2) return AddDot(s, box) && AddDot(e, box);
      return one(s, e, true) && one(e, s, true);
    case kDimRadius:
    // Radius and chamfer lines are marked at their end, the rim or the middle of the picked line.
    // Leaders and balloons below are marked at their start, the point they refer to.
    case kDimChamfer: return one(s, e, true);
    case kDimLeader:
    case kDimBalloon: return one(e, s, true);
    default: return 1;
  }
}

int COpDimension::AddArcTerminators(CBBox* box) {
  // Works on members the caller must lay out first: the centre in m_ptStep[0] and the arc's ends
  // in m_ptStep[3] and m_ptAux1.
  const CDPoint c = m_ptStep[0], a = m_ptStep[3], b = m_ptAux1;
  // Helper points on the tangents, towards the inside of the arc. With the centre at (0,0), a at
  // (0,10) and b at (10,0), both come to (10,10), so the arrows open into the arc.
  const CDPoint t1(a.x + (a.y - c.y), a.y - (a.x - c.x));
  const CDPoint t2(b.x - (b.y - c.y), b.y + (b.x - c.x));
  switch (DimensionStyleSetting().terminatorKind) {
    case 0: return AddArrow(t1, a, box) && AddArrow(t2, b, box);
    case 1: return AddSlash(t1, a, box) && AddSlash(t2, b, box);
    default: return AddDot(a, box) && AddDot(b, box);
  }
}

// ---- dimensions proper ----

int COpDimension::CreateLinear(CBBox* box) {
  const int kind = Kind();
  const CDPoint p0 = m_ptStep[0], p1 = m_ptStep[1], p2 = m_ptStep[2];
  double g0 = 0, o0 = 0, g1 = 0, o1 = 0;
  CFigLine *ext1 = nullptr, *ext2 = nullptr, *dim = nullptr;
  if (kind == kDimHorizontal) {
    // For a point at y = 0 and a dimension line at y = 20, a gap of 2 and an overshoot of 3 give
    // an extension line from 2 to 23. Each point has its own offsets, as the two may lie on
    // different sides of the dimension line.
    ExtensionOffsets(p2.y - p0.y, &g0, &o0);
    ExtensionOffsets(p2.y - p1.y, &g1, &o1);
    ext1 = NewLine(CDPoint(p0.x, p0.y + g0), CDPoint(p0.x, p2.y + o0));
    ext2 = NewLine(CDPoint(p1.x, p1.y + g1), CDPoint(p1.x, p2.y + o1));
    dim = NewLine(CDPoint(p0.x, p2.y), CDPoint(p1.x, p2.y));
  } else if (kind == kDimVertical) {
    ExtensionOffsets(p2.x - p0.x, &g0, &o0);
    ExtensionOffsets(p2.x - p1.x, &g1, &o1);
    ext1 = NewLine(CDPoint(p0.x + g0, p0.y), CDPoint(p2.x + o0, p0.y));
    ext2 = NewLine(CDPoint(p1.x + g1, p1.y), CDPoint(p2.x + o1, p1.y));
    dim = NewLine(CDPoint(p2.x, p0.y), CDPoint(p2.x, p1.y));
  } else {
    CDPoint foot;
    // Both ends are moved by the distance of the position from the measured line. For (0,0),
    // (10,0) and a position of (4,3) the foot is (4,0) and the dimension line runs from (0,3) to
    // (10,3).
    const double h = DistPointLine(p0, p1, p2, &foot);
    const CDPoint u = UnitVector(foot, p2);
    const CDPoint q0 = Along(p0, u, h), q1 = Along(p1, u, h);
    ExtensionOffsets(Distance(p0, q0), &g0, &o0);
    ExtensionOffsets(Distance(q1, p1), &g1, &o1);
    const CDPoint u0 = UnitVector(p0, q0), u1 = UnitVector(p1, q1);
    ext1 = NewLine(Along(p0, u0, g0), Along(q0, u0, o0));
    ext2 = NewLine(Along(p1, u1, g1), Along(q1, u1, o1));
    dim = NewLine(q0, q1);
  }
  if (!InputDimensionText(kind, Distance(dim->m_start, dim->m_end))) {
    delete ext1, delete ext2, delete dim;
    return -1;
  }
  return Commit(0, {ext1, ext2, dim}, box,
                [&] { return AddTerminators(kind, dim, box) && AddDimensionText(kind, dim, box); });
}

int COpDimension::CreateRadial(CBBox* box) {
  const int kind = Kind();
  CDPoint c;
  double r = 0;
  // The figure is looked up again, as it may have changed or gone since the first click.
  if (!GetPickedCircle(&c, &r)) return 0;
  // The click gives the direction alone; the length comes from the circle.
  const CDPoint u = UnitVector(c, m_ptStep[1]);
  CFigLine* dim = kind == kDimRadius ? NewLine(c, Along(c, u, r)) : NewLine(Along(c, u, -r), Along(c, u, r));
  if (!InputDimensionText(kind, kind == kDimRadius ? r : 2 * r)) {
    delete dim;
    return -1;
  }
  return Commit(kind == kDimRadius ? 1 : 2, {dim}, box,
                [&] { return AddTerminators(kind, dim, box) && AddDimensionText(kind, dim, box); });
}

int COpDimension::CreateAngle(CBBox* box) {
  const CDPoint c = m_ptStep[0], d = m_ptStep[3];
  // The sector whose bisector lies within 90 degrees of the position.
  const double b = LineAngle(c, m_ptStep[2]) - (kPi - SweepAngle(c, m_ptStep[2], m_ptStep[1])) / 2;
  double delta = LineAngle(c, d) - b;
  if (delta < 0) delta += 2 * kPi;
  if (delta > kPi || delta < 0) std::swap(m_ptStep[1], m_ptStep[2]);
  const CDPoint a = m_ptStep[1], bp = m_ptStep[2];
  const double r = Distance(c, d);
  const CDPoint uA = UnitVector(c, a), uB = UnitVector(c, bp);
  const CDPoint a2 = Along(c, uA, r), b2 = Along(c, uB, r);
  // Puts the arc's ends where AddArcTerminators reads them. The legs' own points were copied
  // before, so nothing below needs the old values.
  m_ptStep[3] = a2;
  m_ptAux1 = b2;
  double gA = 0, oA = 0, gB = 0, oB = 0;
  ExtensionOffsets(Distance(a, a2), &gA, &oA);
  ExtensionOffsets(Distance(bp, b2), &gB, &oB);
  CFigLine* ext1 = NewLine(Along(a, uA, gA), Along(a2, uA, oA));
  CFigLine* ext2 = NewLine(Along(bp, uB, gB), Along(b2, uB, oB));
  auto* arc = new CFigArc;
  InitFigureAttr(arc);
  // The measured sweep runs from m_end to m_start, matching the angle passed to the dialog below.
  // CreateArcLength stores its arc in the same sense.
  arc->m_centre = c, arc->m_radius = r, arc->m_start = a2, arc->m_end = b2;
  if (!InputDimensionText(kDimAngle, SweepAngle(c, bp, a))) {
    delete ext1, delete ext2, delete arc;
    return -1;
  }
  return Commit(0, {ext1, ext2, arc}, box, [&] { return AddArcTerminators(box) && AddArcText(c, a, bp, r, box); });
}

void COpDimension::ComputeArcLengthPoints(CDPoint* x0, CDPoint* x3) {
  // May exchange m_ptStep[0] and m_ptStep[1], so a caller has to read them after the call.
  const CDPoint o = m_ptAux1, d = m_ptStep[2];
  const double R = Distance(o, d);
  CDPoint l;
  // The centre and l span a line parallel to the chord. The side of it on which the position lies
  // decides whether the ends change places, and so whether the shorter or the longer arc is
  // measured.
  OffsetPointNormal(Mid(m_ptStep[0], m_ptStep[1]), o, 100, &l);
  if (SweepAngle(o, l, d) >= kPi) std::swap(m_ptStep[0], m_ptStep[1]);
  const CDPoint e0 = m_ptStep[0], e3 = m_ptStep[1];
  // Each extension line is perpendicular to the chord through its end.
  auto foot = [&](CDPoint end, CDPoint other, double side) {
    CDPoint through, hits[2];
    OffsetPointNormal(other, end, side, &through);
    // The perpendicular meets the dimension circle twice; the hit nearer to the end is used.
    // Without any hit the end itself is returned and the extension line has no length to cover.
    if (!IntersectLineCircle(end, through, o, R, hits)) return end;
    return Distance(end, hits[1]) < Distance(end, hits[0]) ? hits[1] : hits[0];
  };
  *x0 = foot(e0, e3, -100);
  *x3 = foot(e3, e0, 100);
}

int COpDimension::CreateArcLength(CBBox* box) {
  CDPoint x0, x3;
  ComputeArcLengthPoints(&x0, &x3);
  // Read after the construction above, which may have exchanged the ends.
  const CDPoint o = m_ptAux1, e0 = m_ptStep[0], e3 = m_ptStep[1];
  const double R = Distance(o, m_ptStep[2]);
  double g0 = 0, o0 = 0, g3 = 0, o3 = 0;
  ExtensionOffsets(Distance(e0, x0), &g0, &o0);
  ExtensionOffsets(Distance(e3, x3), &g3, &o3);
  const CDPoint u0 = UnitVector(e0, x0), u3 = UnitVector(e3, x3);
  CFigLine* ext1 = NewLine(Along(e0, u0, g0), Along(x0, u0, o0));
  CFigLine* ext2 = NewLine(Along(e3, u3, g3), Along(x3, u3, o3));
  auto* arc = new CFigArc;
  InitFigureAttr(arc);
  arc->m_centre = o, arc->m_radius = R, arc->m_start = x3, arc->m_end = x0;
  // The length is that of the measured arc, not of the drawn one: 90 degrees on a radius of 10
  // give 15.707963 however far out the dimension arc lies.
  if (!InputDimensionText(kDimArcLength, SweepAngle(o, e0, e3) * m_dRadius)) {
    delete ext1, delete ext2, delete arc;
    return -1;
  }
  return Commit(0, {ext1, ext2, arc}, box, [&] {
    // Rearranges the members into the layout AddArcTerminators expects. This overwrites the
    // measured ends and the circle's centre, so it comes last and the values used here are local
    // copies.
    m_ptStep[0] = o, m_ptStep[3] = x3, m_ptAux1 = x0;
    return AddArcTerminators(box) && AddArcText(o, x3, x0, R, box);
  });
}

// ---- leaders, balloons, markers and chamfer notes ----

int COpDimension::CreateLeader(CBBox* box) {
  // The mark goes on the first line, at the point referred to, and the text on the second.
  CFigLine* leader = NewLine(m_ptStep[0], m_ptStep[1]);
  CFigLine* shelf = NewLine(m_ptStep[1], m_ptStep[2]);
  if (!InputDimensionText(kDimLeader, 0)) {
    delete leader, delete shelf;
    return -1;
  }
  return Commit(3, {leader, shelf}, box,
                [&] { return AddTerminators(kDimLeader, leader, box) && AddDimensionText(kDimLeader, shelf, box); });
}

int COpDimension::CreateBalloon(int kind, CBBox* box) {
  const double size = DimensionStyleSetting().markerSize;
  const CDPoint a = m_ptStep[0], b = kind == kDimMarker ? m_ptStep[0] : m_ptStep[1];
  // The leader stops at the rim: points 30 apart and a size of 10 leave 25. A marker, or a balloon
  // clicked within its own radius, gets no leader.
  const double m = Distance(a, b) - size / 2;
  CFigLine* leader = m > 0 ? NewLine(a, Along(a, UnitVector(a, b), m)) : nullptr;
  auto* circle = new CFigCirc;
  InitFigureAttr(circle);
  circle->m_centre = b;
  circle->m_radius = size / 2;
  // A second pointer to the circle, because the lambda clears the first one when it hands the
  // circle to Add, and the text still needs the centre.
  const CFigCirc* added = circle;
  const bool numbered = m_bSequence != 0;
  if (!InputBalloonText(kind)) {
    delete leader, delete circle;
    return -1;
  }
  std::vector<CFigure*> figures;
  if (leader) figures.push_back(leader);
  const int result = Commit(4, figures, box, [&] {
    int ok = 1;
    if (leader)
      ok = AddTerminators(kDimBalloon, leader, box);
    else  // the record expects the figures of a leader line and its mark fewer
      m_pDoc->m_undo.SetRecordValue(DimensionStyleSetting().terminatorKind == 0 ? 3 : 2);
    return ok && Add(std::exchange(circle, nullptr), box) && AddMarkText(added, box);
  });
  // Null once Add has taken the circle. It frees the circle when the record, the leader or its
  // mark failed before that.
  delete circle;
  // Undo and redo of this record step the running number back and forth.
  if (result && (numbered || m_bSequence) && m_pDoc->m_undo.GetRecord())
    m_sequenceRecord = m_pDoc->m_undo.GetRecord()->Serial();
  return result;
}

int COpDimension::AddMarkText(const CFigCirc* circle, CBBox* box) {
  if (m_strText.empty()) {
    m_pDoc->m_undo.SetRecordValue(1);
    return 1;
  }
  CFigText* text = NewText(CDPoint(1, 0));
  const CDPoint c = circle->m_centre;
  // Centres the text on the circle from its lower left corner, with y growing downwards: a centre
  // of (50,50), width 8 and height 4 give (46,52).
  text->m_position = CDPoint(c.x - text->m_width / 2, c.y + text->m_height / 2);
  m_pDoc->SetModifiedFlag(1);
  return Add(text, box);
}

int COpDimension::CreateChamfer(CBBox* box) {
  const CDPoint l0 = m_ptAux1, l1 = m_ptAux2;
  // The point n lies on the perpendicular through the middle m. For a picked line from (0,0) to
  // (10,0) they are (5,0) and (5,10), and a click at (7,4) is dropped onto (5,4).
  const CDPoint d(l1.x - l0.x, l1.y - l0.y), m = Mid(l0, l1), n(m.x - d.y, m.y + d.x);
  if (Distance(m, n) < 1e-20) return 0;
  CDPoint x;
  DistPointLine(m, n, m_ptStep[1], &x);
  // The leg of a 45-degree chamfer: the picked line's length over the square root of 2.
  if (!InputDimensionText(kDimChamfer, Distance(m, l0) * std::sqrt(2.0))) return -1;
  // Runs from the note towards the chamfer because AddTerminators marks the end of such a line. It
  // is built after the dialog, so Cancel has nothing to free.
  CFigLine* line = NewLine(x, m);
  return Commit(1, {line}, box,
                [&] { return AddTerminators(kDimChamfer, line, box) && AddDimensionText(kDimChamfer, line, box); });
}

// ---- numbering ----

int COpDimension::InputBalloonText(int kind) {
  // During a run no dialog appears: the label is made from the waiting number, which then moves
  // on. m_nNumber thus stands for the next label, and OnAnnotationRecordStep relies on that.
  if (m_bSequence) {
    m_strText = FormatSequenceLabel(0);
    m_nNumber += m_nNumberStep;
  } else {
    CDlgTextInputSeq dialog;
    dialog.m_caption = kind == kDimMarker ? "マーカー入力" : "バルーン記号入力";
    // The dialog's fields are unsigned; a negative number would turn into a huge one.
    dialog.m_startNumber = static_cast<unsigned>(std::max(m_nNumber, 0));
    dialog.m_numberStep = static_cast<unsigned>(std::max(m_nNumberStep, 0));
    dialog.m_digits = static_cast<unsigned>(std::max(m_nDigits, 0));
    if (dialog.DoModal(m_pView) != 1) return 0;
    m_bLetters = dialog.m_type;
    m_lfText = LogFontOf(dialog.m_font);
    m_bSequence = dialog.m_mode;
    m_nNumber = static_cast<int>(dialog.m_startNumber);
    m_nNumberStep = static_cast<int>(m_bLetters ? dialog.m_letterStep : dialog.m_numberStep);
    m_nDigits = static_cast<int>(dialog.m_digits);
    m_strLetterStart = dialog.m_startLetter;
    if (m_bSequence) {
      m_bAffixes = dialog.m_affixes;
      m_strPrefix = dialog.m_prefix;
      m_strSuffix = dialog.m_suffix;
      if (m_bLetters) {
        m_strText = m_strLetterStart;
        // Replaces the start number just taken from the dialog by the letter's index, 0 for a. The
        // first label itself is the start text as typed.
        ReadLetterIndex();
      } else {
        char text[160];
        // Pads with zeros: 3 digits and number 7 give 007. A number longer than the digits is
        // shown in full.
        std::snprintf(text, sizeof text, "%0*d", m_nDigits, m_nNumber);
        m_strText = text;
      }
      if (m_bAffixes) m_strText = m_strPrefix + m_strText + m_strSuffix;
      m_nNumber += m_nNumberStep;
    } else {
      m_strText = dialog.m_text;
    }
  }
  // Repeated for every label, running numbers included, because m_lfText is kept between them
  // while the device height of the fixed size changes with the zoom.
  if (TextSizeFixed() && m_pView) {
    ViewMeasure measure(m_pView);
    int height = 0;
    measure.context.WorldToDeviceLength(FixedTextSize(), &height);
    m_lfText.lfHeight = std::abs(height);
  }
  return 1;
}

namespace {
// The full-width letters A and a. Either alphabet is 26 consecutive codes, so an index can be
// added or subtracted directly.
constexpr char16_t kFullUpperA = 0xFF21, kFullLowerA = 0xFF41;
// One byte in code page 932: ASCII and the half-width katakana.
bool SingleByte(char16_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F); }
}  // namespace

std::string COpDimension::FormatSequenceLabel(int advance) {
  // An advance of 0 formats the waiting number without moving it.
  m_nNumber += advance * m_nNumberStep;
  std::string label;
  if (m_bLetters) {
    // The remainder is taken twice because % keeps the sign: 26 becomes 0 and -1 becomes 25. The
    // wrapped index is stored back.
    m_nNumber = ((m_nNumber % 26) + 26) % 26;
    QString text = qui::ToQt(m_strLetterStart);
    const char16_t letter = static_cast<char16_t>(m_nNumber);
    if (text.isEmpty()) {
      text = QChar(u'A' + letter);
    } else {
      const char16_t last = text.back().unicode();
      // Only the last character changes, without a carry: a start of No.y with step 2 goes on with
      // No.a. Width and case follow that character, and a double-byte character that is no letter
      // stays as it is.
      char16_t replaced = last;
      if (last >= kFullLowerA && last < kFullLowerA + 26)
        replaced = kFullLowerA + letter;
      else if (last >= kFullUpperA && last < kFullUpperA + 26)
        replaced = kFullUpperA + letter;
      else if (SingleByte(last))
        replaced = (last >= u'a' && last <= u'z' ? u'a' : u'A') + letter;
      text.back() = QChar(replaced);
    }
    label = qui::FromQt(text);
  } else {
    char text[160];
    // The limit on the digits keeps the padded number within the buffer.
    std::snprintf(text, sizeof text, "%0*d", std::clamp(m_nDigits, 0, 125), m_nNumber);
    label = text;
  }
  return m_bAffixes ? m_strPrefix + label + m_strSuffix : label;
}

// The reverse of the letter part of FormatSequenceLabel: c gives 2, in half or full width. An
// empty start, or one ending in another double-byte character, gives 0.
void COpDimension::ReadLetterIndex() {
  if (!m_bLetters) return;
  m_nNumber = 0;
  const QString text = qui::ToQt(m_strLetterStart);
  if (text.isEmpty()) return;
  const char16_t last = text.back().unicode();
  if (last >= kFullLowerA && last < kFullLowerA + 26)
    m_nNumber = last - kFullLowerA;
  else if (last >= kFullUpperA && last < kFullUpperA + 26)
    m_nNumber = last - kFullUpperA;
  else if (SingleByte(last))
    m_nNumber = last >= u'a' && last <= u'z' ? last - u'a' : last - u'A';
}

}  // namespace quillarc
