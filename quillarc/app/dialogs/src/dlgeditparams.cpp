/*
 * These are the workings of two parameter dialogs. The array copy dialog keeps its spacing in
 * millimetres and converts it to the chosen unit for display and back on OK, with one resolution
 * per axis. The smoothing dialog has a mode choice that enables the precision field, and on OK it
 * passes the precision on through a value shared by the whole process. Both read their number
 * fields first and store the results only when the input was accepted.
 */
#include "app/editparams.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

#include "app/appcommands.h"
#include "qui/text.h"
#include "shell/units.h"

namespace quillarc {
namespace {

// Millimetres per unit of the unit (pixels at the resolution).
double MmPerUnit(int unit, double dpi) {
  // A pixel's size depends on dpi, which must not be zero: at 254 dpi one pixel is 0.1 mm. Units
  // not listed count as millimetres.
  switch (unit) {
    case kUnitCm: return 10.0;
    case kUnitMetre: return 1000.0;
    case kUnitInch: return kMmPerInch;
    case kUnitPixel: return kMmPerInch / dpi;
    default: return 1.0;
  }
}

// The active drawing's scale as a ratio (1 without a drawing).
double DrawingScale() {
  int n = 1, d = 1;
  GetDocumentScale(&n, &d);
  return static_cast<double>(n) / d;
}

void SetLabel(const qui::CWnd* dialog, unsigned id, const char* cp932) {
  if (auto* label = qobject_cast<QLabel*>(dialog->GetDlgItem(id))) label->setText(qui::ToQt(cp932));
}

}  // namespace

// ---- array copy ----

double CDlgArrayCopy::ToShown(double mm, double dpi) const {
  // Pixels skip the drawing scale, while the other units are divided by it: 50 mm in centimetres
  // at scale 1:2 is 5 / 0.5 = 10.
  const double v = mm / MmPerUnit(m_unit, dpi);
  return m_unit == kUnitPixel ? v : v / DrawingScale();
}

// Exact inverse of ToShown, so the two must change together: 10 cm at 1:2 gives 100 * 0.5 = 50 mm.
double CDlgArrayCopy::ToMm(double shown, double dpi) const {
  const double v = shown * MmPerUnit(m_unit, dpi);
  return m_unit == kUnitPixel ? v : v * DrawingScale();
}

bool CDlgArrayCopy::OnInitDialog() {
  m_spacingX = ToShown(m_spacingXmm, m_dpiX);
  m_spacingY = ToShown(m_spacingYmm, m_dpiY);
  qui::SetNumberField(this, kCtrlArraySpacingX, m_spacingX);
  qui::SetNumberField(this, kCtrlArraySpacingY, m_spacingY);
  qui::SetNumberField(this, kCtrlArrayCountX, m_countX);
  qui::SetNumberField(this, kCtrlArrayCountY, m_countY);
  SetLabel(this, kCtrlArrayUnitX, GetUnitName(m_unit));
  SetLabel(this, kCtrlArrayUnitY, GetUnitName(m_unit));
  return true;
}

void CDlgArrayCopy::OnOK() {
  double lo = 0, hi = 0, dpi = 0;
  GetDocumentDpi(&dpi);
  GetLengthInputRange(&lo, &hi, dpi);
  // The upper limit goes through ToShown too, so it is compared in the same unit as the typed
  // number. Its negative is the lower limit, which lets the copies run the other way.
  const double maxX = ToShown(hi, m_dpiX), maxY = ToShown(hi, m_dpiY);
  double sx = 0, sy = 0, nx = 0, ny = 0;
  // Stops at the first field refused, before a member has changed.
  if (!qui::ReadNumberField(this, kCtrlArraySpacingX, -maxX, maxX, false, &sx) ||
      !qui::ReadNumberField(this, kCtrlArraySpacingY, -maxY, maxY, false, &sy) ||
      !qui::ReadNumberField(this, kCtrlArrayCountX, 1, 10000, true, &nx) ||
      !qui::ReadNumberField(this, kCtrlArrayCountY, 1, 10000, true, &ny))
    return;
  m_spacingX = sx, m_spacingY = sy;
  m_countX = static_cast<int>(nx), m_countY = static_cast<int>(ny);
  m_spacingXmm = ToMm(sx, m_dpiX);
  m_spacingYmm = ToMm(sy, m_dpiY);
  qui::CDialog::OnOK();
}

// ---- smoothing ----

int& SmoothingPrecision() {
  static int precision = 1;
  return precision;
}

bool CDlgSmoothing::OnInitDialog() {
  auto* drawing = qobject_cast<QRadioButton*>(GetDlgItem(kCtrlSmoothDrawing));
  auto* map = qobject_cast<QRadioButton*>(GetDlgItem(kCtrlSmoothMap));
  if (!drawing || !map) return false;
  auto* modes = new QButtonGroup(GetWidget());
  modes->addButton(drawing, 0);
  modes->addButton(map, 1);
  (m_mode == 1 ? map : drawing)->setChecked(true);
  qui::SetNumberField(this, kCtrlSmoothPrecision, m_precision);
  QObject::connect(modes, &QButtonGroup::idClicked, [this](int id) {
    m_mode = id;
    ShowMode();
  });
  // idClicked reports clicks and not setChecked, so the initial state needs this call.
  ShowMode();
  return true;
}

void CDlgSmoothing::ShowMode() {
  for (unsigned id : {kCtrlSmoothPrecision, kCtrlSmoothPrecisionLabel})
    if (QWidget* w = GetDlgItem(id)) w->setEnabled(m_mode == 1);
}

void CDlgSmoothing::OnOK() {
  double precision = m_precision;
  if (!qui::ReadNumberField(this, kCtrlSmoothPrecision, 1, 9, true, &precision)) return;
  m_precision = static_cast<int>(precision);
  SmoothingPrecision() = m_precision;
  qui::CDialog::OnOK();
}

}  // namespace quillarc
