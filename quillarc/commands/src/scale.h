// The drawing scale: the rule that turns a pair of numbers into a whole-number ratio, the
// scale dialog (344: the ratio typed, or a request to measure it), the dialog that asks
// for the real length of a measured distance (300), and the command that measures two
// points on the drawing for it (33813).
#pragma once

#include "app/operate.h"
#include "qui/dialog.h"

namespace quillarc {

inline constexpr unsigned kScale2PtDialog = 300;
inline constexpr unsigned kScaleDialog = 344;
inline constexpr unsigned kScaleMeasureCommand = 33813;
inline constexpr unsigned kScaleMeasureCursor = 3417;
inline constexpr unsigned kCtrlScaleNumerator = 3245;
inline constexpr unsigned kCtrlScaleDenominator = 3246;
inline constexpr unsigned kCtrlScaleMeasure = 3261;

class CImgPDoc;
class COpCmdManager;

// The scale of a length a on the drawing that stands for b: the larger side over the
// smaller times 10, rounded, over 10, then reduced once by the largest of 10 .. 2 that
// divides both (1 and 100 give 1/100, 2 and 3 give 2/3, 3 and 4 give 10/13).
void ScaleFromTwoNumbers(double a, double b, int* numerator, int* denominator);

// Dialog 344: the drawing scale a / b, each from 0.1 to 32000. OK stores the scale the
// two numbers give (the rule above) in the active drawing; "測定" sets the measure flag
// and ends the dialog as Cancel does.
class CDlgScale : public qui::CDialog {
 public:
  // Starts from the active drawing's scale (1 / 1 without one).
  CDlgScale();
  bool OnInitDialog() override;
  void OnOK() override;

  double m_b;  // denominator
  double m_a;  // numerator
  int m_measure = 0;
};

// Command 33813 outside survey mode: dialog 344, then the measuring when asked for.
void RunScaleSettingFlow(COpCmdManager* manager, unsigned id);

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
  // Dialog 344 with a proposal (or the drawing's scale); true when it asked to measure.
  bool AskScale(const CDlgScale* proposal);
  CDPoint m_pt1, m_pt2;
};

}  // namespace quillarc
