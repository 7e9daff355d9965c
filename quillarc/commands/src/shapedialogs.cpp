/*
 * Value dialogs for shape commands, built on a base that reopens each one at its stored position.
 * A caller hands lengths in as millimetres, which are turned into the display unit; opening the
 * polygon or parallel-line dialog keeps a copy, divides the lengths by the drawing scale and fills
 * the fields. OK reads every field into locals first and multiplies the scale back in, while
 * Cancel puts the copies back. The rectangle dialog skips both the scale and the conversion. Each
 * dialog finishes its own work before it calls the base, which places or closes the window.
 */
#include "shapedialogs.h"

#include <QGuiApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/document.h"
#include "app/mainframe.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc {

namespace {

bool PixelUnit() { return GetDisplayUnit() == kUnitPixel; }

}  // namespace

double DrawingScaleRatio() {
  const CImgPDoc* doc = GetActiveDrawing();
  return doc ? doc->GetScaleRatio() : 1.0;
}

void SetDialogNumber(const qui::CWnd* dialog, unsigned id, double value) { qui::SetNumberField(dialog, id, value); }

// The text goes through the Qt property, so labels and buttons are served alike; an id without a
// control is skipped.
void SetDialogLabel(const qui::CWnd* dialog, unsigned id, const char* cp932) {
  if (QWidget* label = dialog->GetDlgItem(id)) label->setProperty("text", qui::ToQt(cp932));
}

bool ReadDialogNumber(const qui::CWnd* dialog, unsigned id, double lo, double hi, bool integer, double* out) {
  return qui::ReadNumberField(dialog, id, lo, hi, integer, out);
}

namespace {

// The limits depend on the display unit and, for pixels, on the document's resolution, so they are
// asked for again at each OK.
void LengthRange(double* lo, double* hi) {
  double dpi = 0;
  GetDocumentDpi(&dpi);
  GetLengthInputRange(lo, hi, dpi);
}

}  // namespace

double DialogUnitFromMm(double mm) {
  double dpi = 0;
  switch (GetDisplayUnit()) {
    case kUnitCm: return ConvertToCm(kUnitMm, mm, 1.0);
    case kUnitMetre: return ConvertToMetre(kUnitMm, mm, 1.0);
    case kUnitInch: return ConvertToInch(kUnitMm, mm, 1.0);
    case kUnitPixel: GetDocumentDpi(&dpi); return ConvertToPixel(kUnitMm, mm, dpi);
    default: return mm;
  }
}

double DialogUnitToMm(double value) {
  if (!PixelUnit()) return DisplayUnitToMm(value);
  double dpi = 0;
  GetDocumentDpi(&dpi);
  return ConvertToMm(kUnitPixel, value, dpi);
}

// ---- position ----

bool CDlgRestorePos::OnInitDialog() {
  // Without a widget or a stored position the dialog stays where it was created.
  WindowPoint saved;
  QWidget* widget = GetWidget();
  if (!widget || !ReadDialogPos(static_cast<int>(TemplateId()), &saved)) return true;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  int x = std::max(saved.x, 0), y = std::max(saved.y, 0);
  // QRect::right() is the last column inside the screen, hence the + 1. On a screen 1920 wide
  // starting at 0, a dialog 400 wide stored at x = 1700 would end at 2100, so it moves to 1520.
  if (x + widget->width() > screen.right() + 1) x = screen.right() + 1 - widget->width();
  if (y + widget->height() > screen.bottom() + 1) y = screen.bottom() + 1 - widget->height();
  widget->move(x, y);
  return true;
}

void CDlgRestorePos::OnDestroy() {
  // x() and y() are the frame's corner, the same point move() sets, so opening and closing again
  // does not shift the dialog.
  if (const QWidget* widget = GetWidget()) WriteDialogPos(static_cast<int>(TemplateId()), widget->x(), widget->y());
}

// ---- polygon ----

CDlgPolygon::CDlgPolygon() : CDlgRestorePos(kPolygonDialog), m_radius(DialogUnitFromMm(100.0)) {}

// To be called before the dialog opens: OnInitDialog takes its copies and fills the fields from
// these members.
void CDlgPolygon::SetValues(double radius, int corners, double angle, int circumscribed) {
  m_radius = DialogUnitFromMm(radius);
  m_corners = corners;
  m_angle = angle;
  m_circumscribed = circumscribed ? 1 : 0;
}

bool CDlgPolygon::OnInitDialog() {
  // The copies are taken before the scale is divided out, so Cancel gives back drawing-size values
  // and not the real-size ones shown.
  m_savedRadius = m_radius;
  m_savedCorners = m_corners;
  m_savedAngle = m_angle;
  m_savedCircumscribed = m_circumscribed;
  // At a scale of 1/50 in centimetres, 100 mm on the drawing is 10 and shows as 10 / 0.02 = 500;
  // OK turns 500 back into 10. Pixels are shown unscaled.
  if (!PixelUnit()) m_radius /= DrawingScaleRatio();
  SetDialogNumber(this, kCtrlRadius, m_radius);
  SetDialogNumber(this, kCtrlCorners, m_corners);
  SetDialogNumber(this, kCtrlAngle, m_angle);
  SetDialogLabel(this, kCtrlUnit1, GetDisplayUnitName());
  if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(m_circumscribed ? kCtrlCircumscribed : kCtrlInscribed)))
    radio->setChecked(true);
  return CDlgRestorePos::OnInitDialog();
}

void CDlgPolygon::OnOK() {
  double lo = 0, hi = 0, radius = 0, corners = 0, angle = 0;
  LengthRange(&lo, &hi);
  // The checks stop at the first bad field, so one message appears at a time, and since the values
  // are still locals a refused OK changes no member.
  if (!ReadDialogNumber(this, kCtrlRadius, lo, hi, false, &radius) ||
      !ReadDialogNumber(this, kCtrlCorners, 3, 360, true, &corners) || !ReadDialogNumber(this, kCtrlAngle, -360, 360, false, &angle))
    return;
  m_radius = PixelUnit() ? radius : radius * DrawingScaleRatio();
  m_corners = static_cast<int>(corners);
  m_angle = angle;
  const auto* inscribed = qobject_cast<QRadioButton*>(GetDlgItem(kCtrlInscribed));
  // Anything but a checked inscribed button counts as circumscribed.
  m_circumscribed = inscribed && inscribed->isChecked() ? 0 : 1;
  CDlgRestorePos::OnOK();
}

void CDlgPolygon::OnCancel() {
  // Every value comes back as it was handed in.
  m_radius = m_savedRadius;
  m_corners = m_savedCorners;
  m_angle = m_savedAngle;
  m_circumscribed = m_savedCircumscribed;
  CDlgRestorePos::OnCancel();
}

// ---- parallel lines ----

CDlgParallelLine::CDlgParallelLine()
    : CDlgRestorePos(kParallelLineDialog), m_fullWidth(DialogUnitFromMm(10.0)), m_lineWidth(DialogUnitFromMm(5.0)) {}

void CDlgParallelLine::SetValues(double fullWidth, double lineWidth) {
  m_fullWidth = DialogUnitFromMm(fullWidth);
  m_lineWidth = DialogUnitFromMm(lineWidth);
}

bool CDlgParallelLine::OnInitDialog() {
  // From here until OK or Cancel the members hold real-size values; the copies keep the
  // drawing-size ones.
  m_savedFull = m_fullWidth;
  m_savedLine = m_lineWidth;
  if (!PixelUnit()) {
    m_fullWidth /= DrawingScaleRatio();
    m_lineWidth /= DrawingScaleRatio();
  }
  SetDialogNumber(this, kCtrlFullWidth, m_fullWidth);
  SetDialogNumber(this, kCtrlLineWidth, m_lineWidth);
  SetDialogLabel(this, kCtrlUnit1, GetDisplayUnitName());
  SetDialogLabel(this, kCtrlUnit2, GetDisplayUnitName());
  return CDlgRestorePos::OnInitDialog();
}

void CDlgParallelLine::OnOK() {
  double lo = 0, hi = 0, full = 0, line = 0;
  LengthRange(&lo, &hi);
  if (!ReadDialogNumber(this, kCtrlFullWidth, lo, hi, false, &full) || !ReadDialogNumber(this, kCtrlLineWidth, lo, hi, false, &line))
    return;
  // Both widths take the same factor, the inverse of the division in OnInitDialog; it is 1 for
  // pixels, which were not divided.
  const double ratio = PixelUnit() ? 1.0 : DrawingScaleRatio();
  m_fullWidth = full * ratio;
  m_lineWidth = line * ratio;
  CDlgRestorePos::OnOK();
}

void CDlgParallelLine::OnCancel() {
  m_fullWidth = m_savedFull;
  m_lineWidth = m_savedLine;
  CDlgRestorePos::OnCancel();
}

// ---- rectangle by two sides ----

bool CDlgRect::OnInitDialog() {
  // The members go into the fields as they are: neither the drawing scale nor a unit conversion is
  // applied, and OnOK stores them the same way.
  SetDialogNumber(this, kCtrlRectWidth, m_width);
  SetDialogNumber(this, kCtrlRectHeight, m_height);
  SetDialogNumber(this, kCtrlRectAngle, m_angle);
  SetDialogLabel(this, kCtrlUnit1, GetDisplayUnitName());
  SetDialogLabel(this, kCtrlUnit2, GetDisplayUnitName());
  if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kCtrlRectLowerLeft))) check->setChecked(m_lowerLeft != 0);
  return CDlgRestorePos::OnInitDialog();
}

void CDlgRect::OnOK() {
  // Wide enough to let any ordinary number through, so the sizes are limited by the test below and
  // not by the field's range.
  constexpr double kAny = 1e300;
  double width = 0, height = 0, angle = 0;
  if (!ReadDialogNumber(this, kCtrlRectWidth, -kAny, kAny, false, &width) ||
      !ReadDialogNumber(this, kCtrlRectHeight, -kAny, kAny, false, &height) ||
      !ReadDialogNumber(this, kCtrlRectAngle, -360, 360, false, &angle))
    return;
  // Zero and negative sizes pass the range above and stop here; the dialog stays open with its
  // members unchanged.
  if (width < 1e-6 || height < 1e-6) return;
  m_width = width;
  m_height = height;
  m_angle = angle;
  const auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kCtrlRectLowerLeft));
  m_lowerLeft = check && check->isChecked() ? 1 : 0;
  CDlgRestorePos::OnOK();
}

}  // namespace quillarc
