// Changing a measured size (33758 horizontal, 33759 vertical, 33760 along the two points):
// two points are measured like a linear dimension, windows pick the points of figures on
// the far side of the measure, and the value typed in the measure-change dialog moves
// those points so that the measure reads that value, as one undo step. The measure mark
// belongs to the command alone: it is never part of the drawing, so saving, exporting and
// undo never see it.
#pragma once

#include <memory>
#include <vector>

#include "app/operate.h"
#include "figures/figmeasure.h"
#include "qui/dialog.h"
#include "qui/msgbox.h"

namespace quillarc {

inline constexpr unsigned kMeasureChangeDialog = 352;
inline constexpr unsigned kCtrlMeasureValue = 3509;
inline constexpr int kMeasurePickPoints = 3510;
inline constexpr int kMeasureReleasePoints = 3511;

// The new measured value; OK ("実行") only while the opener enables it. The buttons that
// pick or release affected points store the value and end with their own numbers.
class CDlgMeasureChange : public qui::CDialog {
 public:
  CDlgMeasureChange() : qui::CDialog(kMeasureChangeDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;

  double m_value = 0.0;
  int m_enableOK = 0;

 private:
  void EndWith(int result);
};

// A point of a figure picked by a window: which one (line or arc end 0 or 1, polyline
// vertex, running fill vertex; 0 for circle and oval extremes and a text's position) and
// where it was.
struct AffectedPoint {
  int nWhich = 0;
  CDPoint pt;
};
struct AffectedFigure {
  int index = -1;
  CFigure* figure = nullptr;  // the drawing's
  std::vector<AffectedPoint> points;
};

class COpMeasureChange : public VCKOperate {
 public:
  ~COpMeasureChange() override = default;
  std::string GetName() const override { return "測定変更"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  void OnFiguresChanged() override;

  // Crosses at every picked point, in colour 3 on the current layer.
  void DrawAffectedMarks(CDrawContext* context) const;
  const CFigMeasure* Mark() const { return m_pMark.get(); }
  const std::vector<AffectedFigure>& Affected() const { return m_affected; }

  CDPoint m_ptWin1, m_ptWin2;
  double m_dValue = 0.0;
  CDPoint m_ptMeas1, m_ptMeas2, m_ptPlace;
  int m_bAddMode = 1;
  int m_bDialogOpen = 0;

 private:
  int Kind() const;
  // The measured component of the two points is not 0: the value can be scaled.
  bool Measurable() const;
  void MakeMark();
  void RunDialog();
  void AddPointsInWindow();
  void RemovePointsInWindow();
  void Record(int index, CFigure* fig, int which, CDPoint p);
  // An arc's two ends, only when its centre and both ends lie inside.
  template <typename Arc, typename Inside>
  void RecordWholeArc(int index, Arc& arc, Inside inside);
  void ClearMeasurement();
  void ApplyChange(double value);
  void Repaint();

  std::unique_ptr<CFigMeasure> m_pMark;
  std::vector<AffectedFigure> m_affected;
};

}  // namespace quillarc
