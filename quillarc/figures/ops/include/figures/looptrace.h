// Closed-loop tracing: the smallest loop of figure pieces around a clicked point, found
// by a depth-first walk over the intersections that turns towards the point first.
// The hatch command adds the loop to its boundary, or removes it on a second click.
#pragma once

#include <cstdint>
#include <vector>

#include "figures/boundary.h"
#include "figures/indexsets.h"
#include "solvers/crossings.h"

namespace quillarc {

// A point where the walk can go on from one figure onto another.
struct CTraceNode {
  std::int32_t from = -1;     // figure the walk arrives on; -1 for the start node
  std::int32_t to = 0;        // figure the walk leaves on
  std::uint8_t inDir = 0;     // 1: arrived against the direction of from
  std::uint8_t outDir = 0;    // 1: leaves against the direction of to
  std::uint8_t interior = 0;  // 1: the point is not an end point of to
  CDPoint point;
  double param = 0.0;  // parameter of the point on to
  double ahead = 0.0;  // parameter distance along from, walking, from the previous node
  double turn = 0.0;   // signed angle from the leaving to the arriving direction
};
using CTraceNodeList = std::vector<CTraceNode>;

// Keeps the nodes turning towards the clicked point (turn < 0) first, nearest first,
// then the others farthest first; equal distances (1e-5) by turn ascending. A new node
// goes after those equal to it.
void InsertNodeSorted(CTraceNodeList& list, const CTraceNode& node);
// The visited node that is the same passage (either way round), or -1.
int FindNode(const CTraceNodeList& visited, const CTraceNode& node);
// The signed angle from the leaving tangent tout (on other) to the arriving tangent tin
// (on fig); a tangential contact compares the tangents a step further along tout.
double TurnAngle(int tangential, CDPoint x, int leaveBackwards, const CFigure& other, CDPoint tout, int arriveBackwards,
                 const CFigure& fig, CDPoint tin, double step);
// Circles and ovals: their point-in-figure test; 0 for any other type.
int ClosedFigureContains(const CFigure& fig, CDPoint p);
// 1 when the unit vectors are parallel or opposite within the tolerance.
int Parallel(CDPoint u, CDPoint v, double tol);
// The nodes where the walk on fig from node can leave onto figure j (other), inserted
// into out unless visited. ends: fig's end points in walking order, or null.
void AddIntersections(const CTraceNode& node, const CDPoint* ends, const CFigure& fig, int j, const CFigure& other,
                      CTraceNodeList* out, const CTraceNodeList& visited);
// True when the installed services report that the user asks to stop.
bool AbortRequested();

class CLoopTracer {
 public:
  // The figure at index, or null without a list or outside it.
  CFigure* GetAt(int index) const;

  // Traces the loop around p and adds it to the hatch boundary (remove 0 or toggle
  // set), or removes the equal loop already there (remove or toggle set; box gets its
  // extent). filter 0: every figure, 1: guide lines only, else all but guide lines.
  // 1 when the boundary changed; an aborted trace gives 0 and changes nothing.
  int TraceClosedLoops(int remove, CDPoint p, CBoundary* hatch, CBBox* box, int unused1, int toggle, int filter,
                       int unused2);
  // The visible figures (of indices, or of all count) that pass the filter, selected
  // ones only with includeSelected; 1 when one qualifies.
  int CollectCandidates(CFigure* const* figures, int count, const int* indices, CIndexList* out, int includeSelected,
                        int filter);
  int TryCrossings(CDPoint p, const CIndexList& candidates, const CCutList& crossings, CBoundary* boundary, CBBox* box);
  int TraceFromCrossing(CDPoint p, const CIndexList& candidates, const CutRecord& crossing, CBoundary* boundary);
  // 1 found, 0 not found, -1 the caller's level stops too. The levels of the walk are
  // kept on the heap: a long loop nests one level per piece.
  int Walk(CDPoint p, const CTraceNode& start, CTraceNodeList list, const CIndexList& candidates, CBoundary* boundary,
           CTraceNodeList* visited);
  // 1 loop closed around p, 0 go on, -1 stop this level, -2 stop scanning this list.
  int CheckNode(CDPoint p, const CTraceNode& start, const CTraceNode& node, CBoundary* boundary);
  // The nodes ahead of node on its figure; their number.
  int CollectNext(const CTraceNode& node, const CIndexList& candidates, CTraceNodeList* out,
                  const CTraceNodeList& visited);

  CFigGroup* figures = nullptr;
  std::int32_t abort = 0;

 private:
  int TryCrossingsFlagged(CDPoint p, const CIndexList& candidates, const CCutList& crossings, CBoundary* boundary,
                          CBBox* box);

  // Candidate flags per figure of the list while a trace runs (for m_flagsOf).
  std::vector<std::uint8_t> m_isCandidate;
  const CIndexList* m_flagsOf = nullptr;
  std::vector<int> m_near;
};

}  // namespace quillarc
