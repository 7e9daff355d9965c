#include "radiuscenter.h"

#include <cstdio>
#include <cstdlib>

#include "app/document.h"
#include "figures/rasterlayer.h"
#include "qui/text.h"
#include "shell/units.h"

namespace quillarc {

namespace {

constexpr unsigned kRadiusCenterDialog = 311;
constexpr unsigned kCtrlRadius = 3034;
constexpr unsigned kCtrlX = 3048;
constexpr unsigned kCtrlY = 3049;
constexpr unsigned kCtrlUnit = 3095;

// Millimetres per unit for the units a length converts to at resolution 1.
double MmPerUnit(int unit) {
  switch (unit) {
    case kUnitCm: return 10.0;
    case kUnitMetre: return 1000.0;
    case kUnitInch: return 25.4;
    default: return 1.0;
  }
}

// Three decimals, as the fields show them.
double Rounded(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  return std::strtod(text, nullptr);
}

}  // namespace

CDlgRadiusCenter::CDlgRadiusCenter() : qui::CDialog(kRadiusCenterDialog), m_unit(GetDisplayUnit()) {}

double CDlgRadiusCenter::ToShown(double mm, double dpi) const {
  if (m_unit == kUnitPixel) return mm * dpi / 25.4;
  return mm / MmPerUnit(m_unit) / m_scaleRatio;
}

double CDlgRadiusCenter::FromShown(double shown, double dpi) const {
  if (m_unit == kUnitPixel) return shown / (dpi / 25.4);
  return shown * MmPerUnit(m_unit) * m_scaleRatio;
}

// The maxima come already at real size: only the unit applies, and pixels count on the drawing.
double CDlgRadiusCenter::MaximumShown(double mm, double dpi) const {
  if (m_unit == kUnitPixel) return mm * dpi / 25.4 * m_scaleRatio;
  return mm / MmPerUnit(m_unit);
}

bool CDlgRadiusCenter::OnInitDialog() {
  m_shownRadius = Rounded(ToShown(m_radiusMm, m_xDpi));
  m_shownX = Rounded(ToShown(m_xMm, m_xDpi));
  m_shownY = Rounded(ToShown(m_yMm, m_yDpi));
  qui::SetNumberField(this, kCtrlRadius, m_shownRadius);
  qui::SetNumberField(this, kCtrlX, m_shownX);
  qui::SetNumberField(this, kCtrlY, m_shownY);
  if (QWidget* label = GetDlgItem(kCtrlUnit)) label->setProperty("text", qui::ToQt(GetUnitName(m_unit)));
  return true;
}

void CDlgRadiusCenter::OnOK() {
  // The length range is in millimetres at real size; it is compared in the unit shown.
  double lo = 0, hi = 0, dpi = 0;
  GetDocumentDpi(&dpi);
  GetLengthInputRange(&lo, &hi, dpi);
  double radius = 0, x = 0, y = 0;
  if (!qui::ReadNumberField(this, kCtrlRadius, MaximumShown(lo, m_xDpi), MaximumShown(hi, m_xDpi), false, &radius) ||
      !qui::ReadNumberField(this, kCtrlX, 0, MaximumShown(m_range.maxx, m_xDpi), false, &x) ||
      !qui::ReadNumberField(this, kCtrlY, 0, MaximumShown(m_range.maxy, m_yDpi), false, &y))
    return;
  // A field left as shown gives back the caller's exact millimetres, not their three-decimal display.
  if (radius != m_shownRadius) m_radiusMm = FromShown(radius, m_xDpi);
  if (x != m_shownX) m_xMm = FromShown(x, m_xDpi);
  if (y != m_shownY) m_yMm = FromShown(y, m_yDpi);
  EndDialog(1);
}

int CImgPDoc::EditRadiusAndCenter(CDPoint* centre, double* radius) {
  CDPoint page;
  GetLayerSizeMm(&page);
  CDlgRadiusCenter dialog;
  dialog.m_scaleRatio = GetScaleRatio();
  if (const CRasterLayer* layer = Layer(m_currentLayer)) layer->GetResolution(&dialog.m_xDpi, &dialog.m_yDpi);
  dialog.m_range = CBBox(0, 0, page.x / dialog.m_scaleRatio, page.y / dialog.m_scaleRatio);
  dialog.m_radiusMm = *radius;
  dialog.m_xMm = centre->x;
  dialog.m_yMm = page.y - centre->y;
  int changed = 0;
  if (dialog.DoModal(nullptr) == 1 &&
      (dialog.m_radiusMm != *radius || dialog.m_xMm != centre->x || dialog.m_yMm != page.y - centre->y)) {
    *radius = dialog.m_radiusMm;
    centre->x = dialog.m_xMm;
    centre->y = page.y - dialog.m_yMm;
    changed = 1;
  }
  ClearSelection(1);
  return changed;
}

}  // namespace quillarc
