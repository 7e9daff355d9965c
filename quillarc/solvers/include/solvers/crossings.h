// Where a horizontal scan line crosses figures and closed boundary loops, with a
// direction sign per crossing, for hatching and the fill figures' point-in-region
// test.
#pragma once

#include <cstdint>
#include <vector>

#include "figures/figure.h"
#include "geometry/geometry.h"
#include "solvers/curve.h"

namespace quillarc {

// One crossing. dir +1: the boundary passes the scan line towards lower y; -1:
// towards higher y; +2 / -2: it touches the line at one point (from below / above).
// Lines run from their first to their second point, arcs and elliptic arcs with
// increasing angle when their direction word is not 0, circles and ovals with
// increasing angle.
struct CutRecord {
  double x = 0.0;
  double y = 0.0;       // the scan line's y (an arc's top or bottom when snapped to it)
  std::int32_t id = 0;  // loop index (loop crossings) or figure index (ray crossings)
  std::int32_t dir = 0;
};

// Crossings kept sorted by x; equal x keep their arrival order.
class CCutList {
 public:
  // Sets the id of the records whose dir is +1 or -1 and inserts them; the others
  // (touches) are ignored.
  void AddCuts(int id, int count, const CutRecord* records);
  int GetCount() const { return static_cast<int>(m_cuts.size()); }
  const CutRecord& operator[](int i) const { return m_cuts[i]; }
  void RemoveAll() { m_cuts.clear(); }

 private:
  std::vector<CutRecord> m_cuts;
};

// Crossings of one figure (0 to 2 records, id 0): lines, guide lines, arcs, circles,
// ovals and elliptic arcs; none for polylines and any other figure.
int FigureScanLineCrossings(const CFigure& figure, double y, CutRecord out[2]);
int FigureScanLineCrossings(const CurveData& figure, double y, CutRecord out[2]);
// 1 and the record when the segment A-B crosses the scan line (both ends count); 0
// for a horizontal segment.
int SegmentScanLineCrossing(double y, CDPoint a, CDPoint b, CutRecord* out);
// The points of the line through P along D with the ellipse (0 to 2).
inline int SolveLineDirEllipse(CDPoint p, CDPoint d, CDPoint c, double a, double b, double theta, CDPoint out[2]) {
  return IntersectLineEllipse(p, d, c, a, b, theta, out);
}

// The merged crossings of one closed loop of n figures with the joints between
// consecutive figures' end points, sorted by x with id = loop; 0 for a loop of fewer
// than two records. The records are appended to out; returns their count.
int LoopScanLineCrossings(int loop, int n, const CFigure* const* figures, double y, std::vector<CutRecord>& out);
// The crossings of every loop of a boundary (loops follow each other in the figure
// array, loopCounts[i] figures each), sorted by x; out is replaced. Returns the count.
int CollectScanLineCrossings(int figureCount, const CFigure* const* figures, int loopCount, const int* loopCounts,
                             double y, std::vector<CutRecord>& out);
// The crossings right of P (x > P.x) of the ray from P towards +x with the listed
// figures, added to the cut list with the figure's index; figures whose box does not
// straddle P.y strictly are skipped. 1 when the cut list holds a record.
int CollectRayCrossings(CDPoint p, const CFigure* const* figures, int count, const int* indices, CCutList& cuts);

// Records sorted by x: adds k new ones (sorted by x) to arr keeping the order; equal
// x after the present ones.
void AppendCrossingsSorted(std::vector<CutRecord>& arr, int k, const CutRecord* records);
// Drops touch pairs (opposite signs within 1e-6 in x) and counts a vertex on the line
// once (same signs within 1e-6); returns the count left (0 when fewer than two
// remain after the pairs).
int MergeCrossings(std::vector<CutRecord>& records);

}  // namespace quillarc
