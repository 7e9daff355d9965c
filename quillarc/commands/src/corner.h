// The corner where two lines share an end point rounded by an arc or cut off by a chamfer
// line (33755), with the kind and size from a dialog that keeps them for the next corner.
#pragma once

#include "app/operate.h"
#include "shapedialogs.h"

namespace quillarc {

inline constexpr unsigned kCornerDialog = 304;
inline constexpr unsigned kCtrlRounding = 3092;
inline constexpr unsigned kCtrlChamfer = 3093;
inline constexpr unsigned kCtrlCornerSize = 3094;

// The last corner kind (0 rounding, 1 chamfer) and size in mm, kept for the program's run.
int& CornerMode();
double& CornerSize();

// The kind and the radius or depth, shown in the display unit at real size.
class CDlgCorner : public qui::CDialog {
 public:
  CDlgCorner();
  bool OnInitDialog() override;
  void OnOK() override;

  int m_mode;
  double m_size;  // display unit at drawing size
};

class CFigLine;

class COpCorner : public VCKOperate {
 public:
  std::string GetName() const override { return "角処理"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnRButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int GetPointKind() override { return m_nStep <= 1 ? 2 : 0; }
  int OnKeyEnter(CImgPView* view) override;
  void OnFiguresChanged() override;

  // Each cuts both lines back at their shared end and closes the gap by an arc of the
  // radius or a line at the depth, as one undo step; 0 with message 50025 when the
  // geometry does not allow it (nothing changed).
  int Fillet(double radius);
  int Chamfer(double depth);

 private:
  // Moves each line's end at the corner onto the cut point on that line.
  void CutBack(CDPoint corner, const CDPoint cut[2]);

  int m_nFirstLine = 0;
  int m_nSecondLine = 0;
};

}  // namespace quillarc
