// The line commands: a single line (33521) or a chain of lines (33522) from typed or
// clicked points, with the Ctrl angle step; a line from a point touching an element
// (33523) and a line touching two curves (33524).
#pragma once

#include "app/operate.h"
#include "figures/linefigs.h"

namespace quillarc {

class COpLine : public VCKOperate {
 public:
  COpLine();
  std::string GetName() const override;
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  CFigLine m_line;
};

// A line from a start point to where it touches the element nearest the second pick.
class COpLinePtTan : public VCKOperate {
 public:
  COpLinePtTan();
  std::string GetName() const override { return "点と接物直線"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int GetPointKind() override { return m_nStep == 1 ? 2 : 0; }

  // Ends the line from start at the element's touching point nearest pick (at pick
  // itself when the element offers none); false when an oval or elliptic arc has no
  // touching point.
  bool ComputeTangentEnd(CDPoint start, CDPoint pick, const CFigure& element, CDPoint* end) const;

 private:
  // The line's end for the second pick p: the element picked, refusals applied.
  bool Aim(unsigned flags, CDPoint p, bool moveCursor);
  CFigure* m_tangent = nullptr;
  CFigLine m_line;
};

// A line touching two curves (not lines, polylines or guide lines), near their picks.
class COpLine2Tan : public VCKOperate {
 public:
  COpLine2Tan();
  std::string GetName() const override { return "2接物直線"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int GetPointKind() override { return 2; }

 private:
  // The curve element at p and its nearest point; null for none or a straight element.
  CFigure* CurveAt(CDPoint p, CDPoint* nearest) const;
  // The line touching the first element and the one at the second pick p.
  bool Solve(unsigned flags, CDPoint p, bool moveCursor);
  CFigure* m_tangent1 = nullptr;
  CFigure* m_tangent2 = nullptr;
  CFigLine m_line;
};

// Commands whose step machine reads one typed point per step the way a click does.
// Answers the typed point's status; on an error the bar shows it.
int EnterTypedPoint(VCKOperate* command);

// Rubber bands draw only on a raster display.
bool OnRasterDisplay(const CDrawContext* context);

// Moves the mouse pointer onto the world point of the command's view.
void PutCursorOn(const VCKOperate& command, CDPoint point);

// Fills the drag preview of the command's selection: the world point from carried onto to,
// scaled and turned about it, in exclusive-or (the view gives the device points). While
// the preview is on, the document's selection is drawn through it into the context.
void DrawDragPreview(const VCKOperate& command, CDrawContext* context, CDPoint from, CDPoint to, double scaleX,
                     double scaleY, double angle);

// The world point in the middle of the view, where a band shows before the mouse moved.
CDPoint ViewMiddle(CImgPView* view);

// Points are refused only when exactly equal.
inline bool SamePoint(CDPoint a, CDPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace quillarc
