// The parameter dialogs of two raster editing commands: the array copy (312: counts and
// spacings of a rectangular array, the spacings shown in the display unit at the drawing
// scale) and the smoothing (353: drawing or map mode, the map mode with a precision).
#pragma once

#include "qui/dialog.h"

namespace quillarc {

inline constexpr unsigned kArrayCopyDialog = 312;
inline constexpr unsigned kSmoothingDialog = 353;
inline constexpr unsigned kCtrlArraySpacingX = 3120, kCtrlArraySpacingY = 3121;
inline constexpr unsigned kCtrlArrayUnitX = 3480, kCtrlArrayUnitY = 3481;
inline constexpr unsigned kCtrlArrayCountX = 3286, kCtrlArrayCountY = 3119;
inline constexpr unsigned kCtrlSmoothPrecision = 3257, kCtrlSmoothPrecisionLabel = 3260;
inline constexpr unsigned kCtrlSmoothDrawing = 3258, kCtrlSmoothMap = 3259;

class CDlgArrayCopy : public qui::CDialog {
 public:
  CDlgArrayCopy() : qui::CDialog(kArrayCopyDialog) {}
  // Shows the millimetre spacings in the unit (pixels at each direction's resolution),
  // divided by the active drawing's scale unless the unit is pixel.
  bool OnInitDialog() override;
  // Counts 1 to 10000, spacings within plus or minus the longest length that may be
  // typed; the spacings go back to millimetres.
  void OnOK() override;

  double m_spacingX = 0, m_spacingY = 0;  // display unit
  int m_countX = 1, m_countY = 1;
  int m_unit = 0;                                 // set by the caller
  double m_spacingXmm = 1.0, m_spacingYmm = 1.0;  // in and out
  double m_dpiX = 200, m_dpiY = 200;              // set by the caller

 private:
  double ToShown(double mm, double dpi) const;
  double ToMm(double shown, double dpi) const;
};

// The precision last chosen (1 at the start).
int& SmoothingPrecision();

class CDlgSmoothing : public qui::CDialog {
 public:
  CDlgSmoothing() : qui::CDialog(kSmoothingDialog), m_precision(SmoothingPrecision()) {}
  bool OnInitDialog() override;
  // The precision must lie from 1 to 9; OK keeps it for the next dialog.
  void OnOK() override;

  int m_precision;
  int m_mode = 0;  // 0 drawing, 1 map

 private:
  void ShowMode();
};

}  // namespace quillarc
