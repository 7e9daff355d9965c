/*
 * Two modal dialogs, each filled in OnInitDialog and read back in OnOK; input that cannot be read
 * keeps the dialog open, because the base OnOK is then not reached.
 */
#include "guidedialogs.h"

#include "qui/text.h"
#include "shapedialogs.h"
#include "shell/units.h"
#include "transform.h"

namespace quillarc {

namespace {
bool PixelUnit() { return GetDisplayUnit() == kUnitPixel; }
}  // namespace

// Outside pixel units the preset is one unit on the drawing: at a ratio of 0.01 it shows 100,
// which OnOK multiplies back to 1.
CDlgSpacing::CDlgSpacing() : qui::CDialog(kSpacingDialog) {
  m_typed = m_result = PixelUnit() ? 1.0 : 1.0 / DrawingScaleRatio();
}

bool CDlgSpacing::OnInitDialog() {
  SetDialogNumber(this, kCtrlSpacing, m_typed);
  SetDialogLabel(this, kCtrlUnit1, GetDisplayUnitName());
  return true;
}

void CDlgSpacing::OnOK() {
  double typed = 0;
  if (!ReadDialogNumber(this, kCtrlSpacing, -3.4e38, 3.4e38, false, &typed)) return;
  m_typed = typed;
  m_result = DialogUnitToMm(PixelUnit() ? typed : typed * DrawingScaleRatio());
  qui::CDialog::OnOK();
}

bool CDlgFixedRotate::OnInitDialog() {
  if (!m_caption.empty()) SetWindowText(m_caption);
  SetDialogNumber(this, kCtrlFixedAngle, LastFixedAngle());
  return true;
}

void CDlgFixedRotate::OnOK() {
  double angle = 0;
  if (!ReadDialogNumber(this, kCtrlFixedAngle, -360, 360, false, &angle)) return;
  LastFixedAngle() = angle;
  qui::CDialog::OnOK();
}

}  // namespace quillarc
