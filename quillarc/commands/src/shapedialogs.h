// The modal value dialogs of the polygon (338) and the parallel lines (339): lengths are
// shown in the display unit at real size (divided by the drawing scale) and handed back
// in millimetres on the drawing; out-of-range values keep the dialog open with a message.
// Both open where the last of them was closed.
#pragma once

#include "qui/dialog.h"

namespace quillarc {

inline constexpr unsigned kPolygonDialog = 338;
inline constexpr unsigned kParallelLineDialog = 339;
inline constexpr unsigned kRectDialog = 1051;

// Dialog controls.
inline constexpr unsigned kCtrlRadius = 3240;
inline constexpr unsigned kCtrlCorners = 3241;
inline constexpr unsigned kCtrlAngle = 3242;
inline constexpr unsigned kCtrlInscribed = 3243;
inline constexpr unsigned kCtrlCircumscribed = 3244;
inline constexpr unsigned kCtrlFullWidth = 3245;
inline constexpr unsigned kCtrlLineWidth = 3246;
inline constexpr unsigned kCtrlRectWidth = 3253;
inline constexpr unsigned kCtrlRectHeight = 3254;
inline constexpr unsigned kCtrlRectAngle = 3255;
inline constexpr unsigned kCtrlRectLowerLeft = 3256;
inline constexpr unsigned kCtrlUnit1 = 3095;
inline constexpr unsigned kCtrlUnit2 = 3097;

// A dialog that opens where the last such dialog was closed, kept on the screen.
class CDlgRestorePos : public qui::CDialog {
 public:
  using qui::CDialog::CDialog;
  bool OnInitDialog() override;
  void OnDestroy() override;
};

// Millimetres <-> the display unit as the length dialogs show them (cm, m and inch at
// resolution 1, pixels at the active document's resolution).
double DialogUnitFromMm(double mm);
double DialogUnitToMm(double value);

// The field's number when it reads as one within [lo, hi]; otherwise the range message,
// the focus back on the field, and false.
bool ReadDialogNumber(const qui::CWnd* dialog, unsigned id, double lo, double hi, bool integer, double* out);
void SetDialogNumber(const qui::CWnd* dialog, unsigned id, double value);
void SetDialogLabel(const qui::CWnd* dialog, unsigned id, const char* cp932);
// The active drawing's scale ratio (numerator / denominator); 1 without a drawing.
double DrawingScaleRatio();

class CDlgPolygon : public CDlgRestorePos {
 public:
  CDlgPolygon();
  // Radius in mm (shown in the display unit), corners, angle in degrees, 1 circumscribed.
  void SetValues(double radius, int corners, double angle, int circumscribed);
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  double m_radius;  // display unit at drawing size
  int m_corners = 4;
  double m_angle = 0.0;
  int m_circumscribed = 0;

 private:
  double m_savedRadius = 0, m_savedAngle = 0;
  int m_savedCorners = 0, m_savedCircumscribed = 0;
};

class CDlgParallelLine : public CDlgRestorePos {
 public:
  CDlgParallelLine();
  // Both in mm, shown in the display unit.
  void SetValues(double fullWidth, double lineWidth);
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  double m_fullWidth;  // display unit at drawing size
  double m_lineWidth;

 private:
  double m_savedFull = 0, m_savedLine = 0;
};

// The rectangle's width and height (exchanged as typed, in the display unit), rotation
// angle and the lower-left placement check. OK closes only with both sizes at least 1e-6.
class CDlgRect : public CDlgRestorePos {
 public:
  CDlgRect() : CDlgRestorePos(kRectDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;

  double m_width = 100.0;
  double m_height = 100.0;
  double m_angle = 0.0;
  int m_lowerLeft = 0;
};

}  // namespace quillarc
