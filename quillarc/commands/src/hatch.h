// Outlines composed from the drawing's figures, the hatch over them (33611) and the
// offset of one of them (33612). An outline loop is picked by a point inside a closed loop
// of figures, traced piece by piece along figures, or given by clicked and typed points,
// with the vertices of polylines taken in; the hatch fills the loops with one of fifteen
// patterns, loops inside others leaving holes; the offset places parallels of the outline
// at a typed distance on a clicked side, again and again one distance farther.
#pragma once

#include <memory>
#include <vector>

#include "app/operate.h"
#include "figures/figfill.h"
#include "shapes.h"
#include "figures/boundary.h"
#include "figures/looptrace.h"

namespace quillarc {

inline constexpr unsigned kOptionOutlineMode = 104;
inline constexpr unsigned kOptionTraceMode = 105;
inline constexpr unsigned kOptionHatchPattern = 106;
inline constexpr unsigned kOptionPlace = 108;

// The points of a loop piece in its running order: a line's ends, the chords of arcs,
// circles and ellipses at most 5 degrees apart, a polyline's vertices, or the two points
// of a straight piece. The chord step is fixed rather than the view's, so that a fill's
// outline does not depend on the zoom at the moment its loop was picked.
std::vector<CDPoint> SegmentToPoints(const CBoundarySeg& seg, const CFigGroup& list);

class COpOutlinePick : public VCKOperate {
 public:
  std::string GetName() const override { return "選択"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int OnCmdLineOption(unsigned id) override;
  int GetPointKind() override { return m_mode <= 1 || (m_mode == 2 && m_traceStep == 1) ? 1 : 0; }
  void OnFiguresChanged() override;

  virtual int NeedsClosedOutline() const { return 1; }
  virtual void DrawCommandPreview(CDrawContext* context);
  virtual void OnOutlineChanged(int rebuild) { (void)rebuild; }

  // -1 with fewer than 3 listed points, 1 when the list or an open trace can become a
  // loop, else 0.
  int CanFinish() const;
  void ResetPick(bool clearOutline);
  const CBoundary& Outline() const { return m_outline; }

 protected:
  int GetModeFromBar() const;
  // Mode 2 takes the point snapping on: the trace runs from point to point on figures.
  void SetMode(int mode);
  int OnTraceClick(CDPoint p);
  int OnTraceBack();
  // The trace becomes a loop of the outline set, or takes an equal loop out.
  void CloseTrace();
  void DropHighlight();
  // Drops the last loop of the outline set (step 0 when none is left).
  int DropLastLoop();
  // The listed points as a loop of the outline set; false with fewer than 3.
  bool FinishPointList();
  int OnPointListClick(unsigned flags, CDPoint p);
  // The pieces of a boundary set in XOR, each as the trimmed part of its figure.
  void DrawPieces(CDrawContext* context, const CBoundary& set) const;

  int m_mode = 0;
  int m_traceStep = 0;
  CLoopTracer m_tracer;
  CBoundary m_outline;
  CBoundary m_trace;
  // Modes 3 and 4: the listed points; mode 2: the start point and the direction point.
  std::vector<CDPoint> m_points;
  int m_highlight = -1;
  CBBox m_loopExtent;
  CDPoint m_ptCurrent;
  int m_polylinePoints = 0;
};

class COpHatch : public COpOutlinePick {
 public:
  ~COpHatch() override;
  std::string GetName() const override { return "ハッチング"; }
  std::vector<unsigned> GetOptionControls() const override;
  int OnCmdLineOption(unsigned id) override;
  int OnEnterInput() override;
  void DrawCommandPreview(CDrawContext* context) override;
  void OnOutlineChanged(int rebuild) override;

 private:
  // Adds the fill of the loops in the chosen pattern as one undo step.
  void Commit();
  std::unique_ptr<CFigFill> m_preview;
};

class COpOffset : public COpOutlinePick {
 public:
  std::string GetName() const override { return "オフセット"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  std::vector<unsigned> GetOptionControls() const override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int OnCmdLineOption(unsigned id) override;
  int GetPointKind() override { return m_nStep >= 10 ? 1 : COpOutlinePick::GetPointKind(); }
  void OnFiguresChanged() override;
  int NeedsClosedOutline() const override { return 0; }

  double Accumulated() const { return m_accumulated; }

 private:
  // The outline's pieces in running order; the chain kind (0: they do not chain).
  int OrderChain(std::vector<int>* order) const;
  // Adds the parallels one distance farther out as one undo step.
  void Place();

  int m_side = 1;
  int m_chainKind = 0;
  double m_distance = 5.0;
  double m_accumulated = 0.0;
};

}  // namespace quillarc
