// The drawing scale from two lengths: the rule that turns a pair of numbers into a
// whole-number ratio, the dialog that asks for the real length of a measured distance
// (300), and the command that measures two points on the drawing for it (33813).
#pragma once

#include "app/operate.h"
#include "qui/dialog.h"

namespace quillarc {

inline constexpr unsigned kScale2PtDialog = 300;
inline constexpr unsigned kScaleMeasureCommand = 33813;

// The scale of a length a on the drawing that stands for b: the larger side over the
// smaller times 10, rounded, over 10, then reduced once by the largest of 10 .. 2 that
// divides both (1 and 100 give 1/100, 2 and 3 give 2/3, 3 and 4 give 10/13).
void ScaleFromTwoNumbers(double a, double b, int* numerator, int* denominator);

class CDlgScale2Pt : public qui::CDialog {
 public:
  CDlgScale2Pt() : qui::CDialog(kScale2PtDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;

  double m_measured = 0;  // mm on the drawing when opened; the display unit after
  double m_real = 0;      // the display unit
};

class COpScaleMeasure : public VCKOperate {
 public:
  std::string GetName() const override { return "測定"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  void OnFiguresChanged() override {}

 private:
  // The measuring ends: the default selection command runs once control is back in the loop.
  void PostEnd();
  CDPoint m_pt1, m_pt2;
};

}  // namespace quillarc
