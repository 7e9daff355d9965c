// Two lines or open polylines joined end to end into one figure (33761): two lines give
// one line in the CAD conversion mode, anything else a polyline through all vertices.
// The command stays on the joined figure, so further pieces attach to it.
#pragma once

#include <cstdint>

#include "app/operate.h"

namespace quillarc {

// An end of a line (0 first, 1 second end point) or polyline (0 first vertex, count - 1
// last); (0, 0) for other figures.
CDPoint GetEndPoint(const CFigure* figure, int end);
// The end nearer to p (farther with the flag): a line's second end on ties (the first
// with the flag), a polyline's last vertex unless the first is strictly nearer; -1 for
// a closed polyline and other figures.
int NearestEndIndex(CDPoint p, const CFigure* figure, bool farther = false);

class COpJoin : public VCKOperate {
 public:
  ~COpJoin() override;
  std::string GetName() const override { return "連結"; }
  std::string GetShortPrompt() const override { return m_nStep == 1 ? "連結先点を指定" : "連結元点を指定"; }
  std::string GetPrompt() const override {
    return m_nStep == 1 ? "連結先点を指定してください。" : "連結元点を指定してください。";
  }
  int End() override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint) override { return 1; }
  int OnEnterInput() override;
  void OnFiguresChanged() override;

 private:
  int PickFirst(CDPoint p);
  int JoinSecond(CDPoint p);
  // Undo and redo are off while a first end is held (the indices must stay valid);
  // they come back as they were when the command steps back or ends without a join.
  void HoldUndo();
  void ReleaseUndo();

  int m_nFirst = 0;
  int m_nFirstEnd = 0;
  bool m_undoHeld = false;
  std::uint64_t m_heldRecord = 0;
  std::int32_t m_heldFlags[4] = {};
};

}  // namespace quillarc
