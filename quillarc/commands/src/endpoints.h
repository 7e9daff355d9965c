// End points moved in place: one end of the selected lines, of an arc or a polyline
// vertex moved to a free point (33744) or onto the nearest point of another element
// (33745), and two lines or a polyline vertex brought to an axis-parallel corner (33746).
// Each move is one undo step; the command then starts over.
#pragma once

#include <memory>
#include <vector>

#include "app/operate.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"

namespace quillarc {

// a or b, whichever lies nearer to ref (farther with the flag); a on equal distances.
CDPoint PickNearerPoint(CDPoint ref, CDPoint a, CDPoint b, bool farther = false);
// Exact coordinate equality.
inline bool PointsIdentical(CDPoint a, CDPoint b) { return a.x == b.x && a.y == b.y; }
inline bool PointsDiffer(CDPoint a, CDPoint b) { return !PointsIdentical(a, b); }

// Where a point lands on a figure: the foot on a line, guide line or polyline segment
// (clamped to the segment), the circle of an arc or circle in the point's direction, the
// nearest point of an ellipse or elliptic arc; the point itself for other figures.
CDPoint ProjectOntoFigure(CFigure* figure, CDPoint p);

// The vertex of a chain nearest to p (the lowest index on ties); -1 for none.
int NearestVertex(const std::vector<CDPoint>& vertices, CDPoint p);

// The second end of every copy turned about its first end by the angle step; all take
// the candidate nearest to the first copy's unconstrained end.
void SnapCommonLineEnd(std::vector<CFigLine>& copies, double stepDegrees);

// The corner of two lines from their fixed (first) ends: (F1.x, F2.y) or (F2.x, F1.y),
// whichever lies nearer to p.
CDPoint RightAngleCornerOfLines(CDPoint f1, CDPoint f2, CDPoint p);
// The same for a polyline vertex between its neighbours.
CDPoint RightAngleCornerAtVertex(const CFigPoly& poly, int vertex, CDPoint p);

// Draws the two polyline segments that meet at vertex, with the vertex at moving.
void DrawVertexBand(const VCKOperate& command, CDC* dc, const CFigPoly& poly, int vertex, CDPoint moving);

class COpEndPointMove : public VCKOperate {
 public:
  std::string GetName() const override;
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int GetPointKind() override;
  void OnFiguresChanged() override;

 private:
  int PickEnd(CDPoint cursor);
  int MoveEnd(unsigned flags, CDPoint cursor, CDPoint dest);
  // Every copy's moving end to p, with Ctrl on the angle step.
  void MoveLineCopies(CDPoint p, bool ctrl);
  // Drops the held figures and the selection; with the box of a change, only it repaints.
  void Reset(const CBBox* changed = nullptr);

  int m_nKind = -1;
  std::vector<int> m_indices;
  std::vector<CFigLine> m_lineCopies;  // first end fixed, second end moving
  CFigArc m_arcCopy;
  CFigPoly* m_pPoly = nullptr;
  int m_nVertex = 0;
  CDPoint m_ptEnd;
  CDPoint m_ptCur;
};

class COpRightAngleEnds : public VCKOperate {
 public:
  std::string GetName() const override { return "端点移動-直角点"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int GetPointKind() override;
  void OnFiguresChanged() override;

 private:
  // Drops the held figures and the selection; with the box of a change, only it repaints.
  void Reset(const CBBox* changed = nullptr);
  void SetCorner(CDPoint p);

  int m_nKind = -1;
  std::vector<int> m_indices;
  std::vector<CFigLine> m_lineCopies;
  CFigPoly* m_pPoly = nullptr;
  int m_nVertex = 0;
  CDPoint m_ptCorner;
};

}  // namespace quillarc
