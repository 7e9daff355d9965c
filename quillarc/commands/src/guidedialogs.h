// The spacing dialog of the guide lines (334: a spacing in the display unit at real
// size, handed back in mm on the drawing) and the fixed-angle dialog (333: the shared
// fixed angle, -360 to 360 degrees).
#pragma once

#include <string>

#include "qui/dialog.h"

namespace quillarc {

inline constexpr unsigned kSpacingDialog = 334;
inline constexpr unsigned kFixedAngleDialog = 333;
inline constexpr unsigned kCtrlSpacing = 3253;
inline constexpr unsigned kCtrlFixedAngle = 3254;

class CDlgSpacing : public qui::CDialog {
 public:
  CDlgSpacing();
  bool OnInitDialog() override;
  void OnOK() override;

  double m_typed;   // display unit at real size
  double m_result;  // mm on the drawing
};

class CDlgFixedRotate : public qui::CDialog {
 public:
  CDlgFixedRotate() : qui::CDialog(kFixedAngleDialog) {}
  bool OnInitDialog() override;
  // The angle goes into the shared fixed angle.
  void OnOK() override;

  std::string m_caption;  // CP932; the template's when empty
};

}  // namespace quillarc
