// Polylines edited in place (33750): vertices dragged, moved, added and deleted (also by
// a double click), the polyline opened, closed or split at a vertex from its context
// menu; and polylines exploded into one line per segment (33751). Each change is one
// undo step.
#pragma once

#include <vector>

#include "app/operate.h"

namespace quillarc {

class CFigPoly;

inline constexpr unsigned kPolylineEditMenu = 109;

class COpPolylineEdit : public VCKOperate {
 public:
  std::string GetName() const override { return "ポリライン編集"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnLButtonDblClk(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnRButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int GetPointKind() override { return m_nStep == 0 ? 2 : 0; }
  void OnFiguresChanged() override;
  void SetSplitIndex(int index) override { m_nPoly = index; }
  // The sub-commands and their menu states (OnEditCommand, OnUpdateEditCommand).
  bool OnCmdMsg(unsigned id, qui::CCmdUI* ui) override;

  // The sub-commands 33370 to 33375 of the context menu, at the point of its right click.
  void OnEditCommand(unsigned id);
  // Appends the pieces 0..q and q..last (closed: back to vertex 0) as open polylines;
  // 0 with a message at the first vertex or the last of an open polyline.
  int SplitPolyline(int q);

 private:
  CFigPoly* Poly() const;
  // Opens and finishes the record of the polyline as it is, before it changes.
  void RecordPolyline();
  // The polyline nearest to p, selected (its index), or -1.
  int PickPolyline(CDPoint p);

  int m_nPoly = 0;
  int m_nVertex = 0;
  CDPoint m_pt;
  CDPoint m_ptDragStart;
  int m_bTrack = 0;
  unsigned m_pickSerial = 0;  // the pick the double-click guard belongs to
};

class COpPolylineExplode : public VCKOperate {
 public:
  std::string GetName() const override { return "ポリライン分解"; }
  std::string GetShortPrompt() const override { return "ポリラインを選択"; }
  std::string GetPrompt() const override { return "ポリラインを選択してください。"; }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int GetPointKind() override { return m_nStep == 0 ? 2 : 0; }

 private:
  int m_nPoly = 0;
};

// The nearest segment of a polyline (closed: the closing one too), the first on ties.
int NearestSegment(const CFigPoly& poly, CDPoint p);
// The X marks of the editing commands at every point, exclusive-or like the rubber band,
// so that hiding the feedback takes them away too instead of leaving them until a repaint.
void DrawPointMarks(CDrawContext* context, const std::vector<CDPoint>& points);

}  // namespace quillarc
