// A uniform grid over the figure list that finds the figures a point query can reach
// without looking at every member. Each figure is keyed by a box holding everything
// its hit tests and nearest-point answers can return (extent, key points, vertices, an
// arc's whole circle, an elliptic arc's whole ellipse); queries only narrow the
// candidates, every candidate is still judged by its own answer, so results equal a
// scan of the whole list.
//
// The list tells the index what changed: figures appended, figures edited in place (each
// keyed again, old entries left as harmless extra candidates) or the members removed,
// reordered or replaced (a rebuild at the next query).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/points.h"

namespace quillarc {

class CFigGroup;
class CFigure;

class CFigIndex {
 public:
  // ---- change notes from the list ----
  void NoteRestructured() { m_rebuild = true; }
  void NoteEdited(int index);
  // Brings the index up to date with the list: appended and edited figures are keyed,
  // a restructured list is indexed anew.
  void Sync(const CFigGroup& list);
  std::uint64_t SyncedAt() const { return m_syncedAt; }
  // The next sync indexes the whole list anew.
  bool NeedsRebuild() const { return m_rebuild; }

  // Ascending indices of the figures whose key box meets the box (edges included).
  void Overlapping(const CBBox& box, std::vector<int>* out);
  // Ascending indices of the figures whose key box comes within radius of p.
  void Near(CDPoint p, double radius, std::vector<int>* out);
  // Offers figures to visit in rings of cells around p until no figure left can answer
  // nearer than best() (a squared distance); each figure at most once, in no set order.
  void VisitByDistance(CDPoint p, const std::function<void(int)>& visit, const std::function<double()>& best);

  // The box that holds every answer of the figure; false when it has none that is finite.
  static bool KeyBox(const CFigure& fig, CBBox* out);
  // With scan set every query offers every figure: the plain scan the index is measured
  // and checked against.
  static void SetScanOnly(bool scan);

 private:
  void Rebuild(const CFigGroup& list);
  void Insert(int index, const CFigure* fig);
  // The cell range of a box, clamped to the grid (border cells reach to infinity).
  void CellRange(const CBBox& box, int* x0, int* y0, int* x1, int* y1) const;
  int CellX(double x) const;
  int CellY(double y) const;
  // True the first time this query meets the index.
  bool Take(int index);
  void NextQuery();

  bool m_rebuild = true;
  std::uint64_t m_syncedAt = ~std::uint64_t{0};
  int m_indexed = 0;          // figures keyed so far (the list's first m_indexed)
  std::vector<int> m_edited;  // edited since the last sync
  std::size_t m_entries = 0;  // cell entries, stale ones included
  std::size_t m_stale = 0;    // entries left behind by edits

  double m_originX = 0.0, m_originY = 0.0, m_cell = 1.0;
  int m_nx = 1, m_ny = 1;
  std::vector<std::vector<int>> m_cells;
  std::vector<int> m_always;   // figures without a finite key box or spanning many cells
  std::vector<CBBox> m_keys;   // the key box of each figure (everything for the others)
  std::vector<int> m_cellsOf;  // cells each figure is entered in

  std::vector<std::uint32_t> m_stamps;
  std::uint32_t m_query = 0;
};

}  // namespace quillarc
