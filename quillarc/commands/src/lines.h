// The line commands: a single line (33521) or a chain of lines (33522) from typed or
// clicked points, with the Ctrl angle step.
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

// Commands whose step machine reads one typed point per step the way a click does.
// Answers the typed point's status; on an error the bar shows it.
int EnterTypedPoint(VCKOperate* command);

// Rubber bands draw only on a raster display.
bool OnRasterDisplay(const CDrawContext* context);

// Moves the mouse pointer onto the world point of the command's view.
void PutCursorOn(const VCKOperate& command, CDPoint point);

// The world point in the middle of the view, where a band shows before the mouse moved.
CDPoint ViewMiddle(CImgPView* view);

// Points are refused only when exactly equal.
inline bool SamePoint(CDPoint a, CDPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace quillarc
