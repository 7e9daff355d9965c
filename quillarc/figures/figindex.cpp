/*
 * Narrows point and box queries on a figure list to the few figures that could answer, using a
 * uniform grid of cells that hold list indices. Each figure gets a key box, which decides its
 * cells; figures without a usable key, or with too large a one, go to a list that is offered to
 * every query. Sync must run after the list changes and before the next query, since it refreshes
 * the keys and sizes the stamps that keep a figure from being offered twice. Results are
 * candidates only: the caller still asks the figure itself.
 */
#include "figures/figindex.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "figures/figfill.h"
#include "figures/figgroup.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"

namespace quillarc {

namespace {

// Bounds the grid at 2048 by 2048 cells, however many figures there are.
constexpr int kMaxGridSide = 2048;
// Shared by every index; when set, queries offer each list position in order and leave the grid
// alone.
bool scanOnly = false;
constexpr long kMaxCellsPerFigure = 256;  // larger figures are offered to every query

bool Finite(const CBBox& b) {
  return std::isfinite(b.minx) && std::isfinite(b.miny) && std::isfinite(b.maxx) && std::isfinite(b.maxy);
}

// Grows a box from points and boxes. The first finite point starts it, so no made-up origin gets
// in; points that are not finite and inverted boxes are passed over.
struct BoxBuilder {
  CBBox box;
  bool any = false;
  void Add(CDPoint p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    if (!any) {
      box = CBBox(p.x, p.y, p.x, p.y);
      any = true;
      return;
    }
    box.minx = std::min(box.minx, p.x);
    box.miny = std::min(box.miny, p.y);
    box.maxx = std::max(box.maxx, p.x);
    box.maxy = std::max(box.maxy, p.y);
  }
  void Add(const CBBox& b) {
    if (!Finite(b) || b.minx > b.maxx || b.miny > b.maxy) return;
    Add(CDPoint(b.minx, b.miny));
    Add(CDPoint(b.maxx, b.maxy));
  }
  void AddCircle(CDPoint c, double rx, double ry) { Add(CBBox(c.x - rx, c.y - ry, c.x + rx, c.y + ry)); }
};

// The squared distance from p to the box (0 inside).
double BoxDistance2(CDPoint p, const CBBox& b) {
  const double dx = p.x < b.minx ? b.minx - p.x : (p.x > b.maxx ? p.x - b.maxx : 0.0);
  const double dy = p.y < b.miny ? b.miny - p.y : (p.y > b.maxy ? p.y - b.maxy : 0.0);
  return dx * dx + dy * dy;
}

// Touching edges count as meeting, so a figure exactly on the border of a query stays a candidate.
bool Meets(const CBBox& a, const CBBox& b) {
  return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}

}  // namespace

bool CFigIndex::KeyBox(const CFigure& fig, CBBox* out) {
  // Only the program's own classes: their answers are known to stay in the box. Any
  // other class (a subclass included) is offered to every query.
  const std::type_info& cls = typeid(fig);
  if (cls != typeid(CFigLine) && cls != typeid(CFigArc) && cls != typeid(CFigCirc) && cls != typeid(CFigArrow) &&
      cls != typeid(CFigText) && cls != typeid(CFigPoly) && cls != typeid(CFigOval) && cls != typeid(CFigEArc) &&
      cls != typeid(CFigFill) && cls != typeid(CFigGuide)) {
    return false;
  }
  // The key has to cover every place an answer may come from, so the extent is joined with the key
  // points, the vertices and, for curved figures, the full circle or ellipse.
  const int type = fig.GetType();
  BoxBuilder b;
  CBBox extent;
  fig.GetExtent(&extent);
  b.Add(extent);
  // The first call, with null, only asks for the count; the second fills a buffer of that size.
  if (const int n = fig.GetKeyPoints(nullptr); n > 0) {
    std::vector<CDPoint> keys(static_cast<std::size_t>(n));
    fig.GetKeyPoints(keys.data());
    for (const CDPoint& k : keys) b.Add(k);
  }
  int count = 0;
  if (const CDPoint* vertices = const_cast<CFigure&>(fig).GetVertices(&count)) {
    for (int i = 0; i < count; ++i) b.Add(vertices[i]);
  }
  if (type == kFigArc) {
    const auto& arc = static_cast<const CFigArc&>(fig);
    b.AddCircle(arc.m_centre, std::abs(arc.m_radius), std::abs(arc.m_radius));
  } else if (type == kFigCircle) {
    const auto& circle = static_cast<const CFigCirc&>(fig);
    b.AddCircle(circle.m_centre, std::abs(circle.m_radius), std::abs(circle.m_radius));
  } else if (type == kFigOval || type == kFigEArc) {
    // An elliptic arc's nearest point may lie anywhere on its whole ellipse.
    const auto& e = static_cast<const CEllipticFigure&>(fig);
    const double c = std::cos(e.m_rotation), s = std::sin(e.m_rotation);
    // These are the half sides of the upright box around the turned ellipse. With half axes 2 and
    // 1, no rotation gives 2 by 1 and a quarter turn gives 1 by 2.
    b.AddCircle(e.m_centre, std::hypot(e.m_a * c, e.m_b * s), std::hypot(e.m_a * s, e.m_b * c));
  }
  if (!b.any || !Finite(b.box)) return false;
  // Rounding slack: answers computed from the figure may stray by a few ulps.
  const double scale =
      std::max({std::abs(b.box.minx), std::abs(b.box.miny), std::abs(b.box.maxx), std::abs(b.box.maxy)});
  // The slack grows with the coordinates: at 1e6 it is 1e-7 + 1e-6, about 1.1e-6.
  b.box.Inflate(1e-7 + scale * 1e-12);
  *out = b.box;
  return true;
}

void CFigIndex::SetScanOnly(bool scan) { scanOnly = scan; }

// Only records the edit; the work waits for the next Sync. A negative index means that the
// position is not known, and forces a full rebuild.
void CFigIndex::NoteEdited(int index) {
  if (index < 0) {
    m_rebuild = true;
    return;
  }
  m_edited.push_back(index);
}

// Coordinates off the grid go to the edge cells. With origin 10, cell 5 and 4 columns, 22 falls in
// column 2 and 100 in column 3. The limits are compared as doubles before the cast, because a huge
// value would not fit an int, and the negated test also sends NaN to column 0.
int CFigIndex::CellX(double x) const {
  const double f = std::floor((x - m_originX) / m_cell);
  if (!(f > 0)) return 0;
  return f >= m_nx - 1 ? m_nx - 1 : static_cast<int>(f);
}

int CFigIndex::CellY(double y) const {
  const double f = std::floor((y - m_originY) / m_cell);
  if (!(f > 0)) return 0;
  return f >= m_ny - 1 ? m_ny - 1 : static_cast<int>(f);
}

void CFigIndex::CellRange(const CBBox& box, int* x0, int* y0, int* x1, int* y1) const {
  *x0 = CellX(box.minx);
  *y0 = CellY(box.miny);
  *x1 = CellX(box.maxx);
  *y1 = CellY(box.maxy);
}

// Files one position under its current key. Entries from an earlier key are not searched out: they
// stay in their cells and are counted as stale. Queries remain right because they test the current
// key and take an index once.
void CFigIndex::Insert(int index, const CFigure* fig) {
  const auto at = static_cast<std::size_t>(index);
  if (m_keys.size() <= at) {
    m_keys.resize(at + 1);
    m_cellsOf.resize(at + 1, 0);
  }
  m_stale += static_cast<std::size_t>(m_cellsOf[at]);
  m_cellsOf[at] = 0;
  CBBox key;
  if (!fig || !KeyBox(*fig, &key)) {
    // No finite key: offered to every query (a null slot answers nothing).
    m_keys[at] = CBBox(-kFarDistance, -kFarDistance, kFarDistance, kFarDistance);
    if (fig) m_always.push_back(index);
    return;
  }
  m_keys[at] = key;
  int x0, y0, x1, y1;
  CellRange(key, &x0, &y0, &x1, &y1);
  // A 16 by 16 block, 256 cells, is still filed in the grid; 17 by 16 makes 272 and goes to the
  // common list, which keeps one large figure from filling thousands of cells.
  if (static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerFigure) {
    m_always.push_back(index);
    return;
  }
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) m_cells[static_cast<std::size_t>(y) * m_nx + x].push_back(index);
  }
  m_cellsOf[at] = (x1 - x0 + 1) * (y1 - y0 + 1);
  m_entries += static_cast<std::size_t>(m_cellsOf[at]);
}

// Measures the joined key boxes first, because the cell size and origin must be fixed before
// Insert can place anything. Without a usable key the grid is a single cell.
void CFigIndex::Rebuild(const CFigGroup& list) {
  const int n = list.GetCount();
  BoxBuilder all;
  for (int i = 0; i < n; ++i) {
    CBBox key;
    if (const CFigure* fig = list.GetAt(i); fig && KeyBox(*fig, &key)) all.Add(key);
  }
  m_originX = m_originY = 0.0;
  m_cell = 1.0;
  m_nx = m_ny = 1;
  if (all.any) {
    const double w = all.box.Width(), h = all.box.Height();
    // About two figures per cell side for evenly spread figures.
    double cell = std::sqrt(std::max(w * h, 1e-12) / std::max(n, 1)) * 2;
    // For 100 figures on 100 by 100 the cell is 20, giving 5 by 5 cells. A flat drawing has almost
    // no area and would get a tiny cell, so the side limits take over: width 100 and height 0 give
    // at least 100 / 2048.
    cell = std::max({cell, w / kMaxGridSide, h / kMaxGridSide, 1e-9});
    m_originX = all.box.minx;
    m_originY = all.box.miny;
    m_cell = cell;
    // A zero width rounds up to 0 columns, hence the lower limit of 1.
    m_nx = std::clamp(static_cast<int>(std::ceil(w / cell)), 1, kMaxGridSide);
    m_ny = std::clamp(static_cast<int>(std::ceil(h / cell)), 1, kMaxGridSide);
  }
  m_cells.assign(static_cast<std::size_t>(m_nx) * m_ny, {});
  m_always.clear();
  m_keys.assign(static_cast<std::size_t>(n), CBBox());
  m_cellsOf.assign(static_cast<std::size_t>(n), 0);
  m_entries = m_stale = 0;
  for (int i = 0; i < n; ++i) Insert(i, list.GetAt(i));
  m_indexed = n;
  m_edited.clear();
  m_rebuild = false;
}

// Does nothing while the change count stands still. Otherwise it refiles the reported positions
// and adds the new tail, or rebuilds when the list shrank, grew far past the grid's design size
// (from 1000 indexed figures, beyond 3024) or has more edits than figures. On the cheap path, a
// position that was not reported keeps its old key.
void CFigIndex::Sync(const CFigGroup& list) {
  if (m_syncedAt == list.GetChangeCount()) return;
  const int n = list.GetCount();
  if (m_rebuild || n < m_indexed || n > 2 * m_indexed + 1024 || m_edited.size() > static_cast<std::size_t>(n)) {
    Rebuild(list);
  } else {
    for (int i : m_edited) {
      // Edited positions past the indexed part are left to the next loop, which files them anyway.
      if (i < m_indexed) Insert(i, list.GetAt(i));
    }
    for (int i = m_indexed; i < n; ++i) Insert(i, list.GetAt(i));
    m_indexed = n;
    m_edited.clear();
    // Stale entries cost time in each query, so once they exceed half of the entries plus 4096 the
    // grid is made anew.
    if (m_stale > m_entries / 2 + 4096) Rebuild(list);
  }
  // Stamps follow the list length, and 0 means not yet offered; the first query after this gets
  // number 1.
  m_stamps.assign(static_cast<std::size_t>(n), 0);
  m_query = 0;
  m_syncedAt = list.GetChangeCount();
}

void CFigIndex::NextQuery() {
  // A counter that has come round could match old stamps and hide figures, so they are cleared and
  // 0 is skipped.
  if (++m_query == 0) {
    std::fill(m_stamps.begin(), m_stamps.end(), 0);
    m_query = 1;
  }
}

// True the first time an index turns up in the current query. A figure spanning six cells is thus
// offered once, and positions beyond the synced list are refused.
bool CFigIndex::Take(int index) {
  const auto at = static_cast<std::size_t>(index);
  if (at >= m_stamps.size() || m_stamps[at] == m_query) return false;
  m_stamps[at] = m_query;
  return true;
}

void CFigIndex::Overlapping(const CBBox& box, std::vector<int>* out) {
  out->clear();
  if (scanOnly) {
    for (int i = 0; i < static_cast<int>(m_stamps.size()); ++i) out->push_back(i);
    return;
  }
  NextQuery();
  for (int i : m_always) {
    if (Take(i) && Meets(m_keys[static_cast<std::size_t>(i)], box)) out->push_back(i);
  }
  int x0, y0, x1, y1;
  // Clamping keeps the order of coordinates, so a key and a box that meet share at least one cell,
  // even outside the grid.
  CellRange(box, &x0, &y0, &x1, &y1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      for (int i : m_cells[static_cast<std::size_t>(y) * m_nx + x]) {
        if (Take(i) && Meets(m_keys[static_cast<std::size_t>(i)], box)) out->push_back(i);
      }
    }
  }
  // Cells yield indices in grid order; sorting restores list order, on which callers rely to
  // settle ties.
  std::sort(out->begin(), out->end());
}

void CFigIndex::Near(CDPoint p, double radius, std::vector<int>* out) {
  // The figures test their tolerance boxes inclusively; a little slack keeps rounding
  // from losing one on the edge.
  const double r = std::abs(radius) * (1 + 1e-9) + 1e-9;
  Overlapping(CBBox(p.x - r, p.y - r, p.x + r, p.y + r), out);
}

// Visits candidates in growing square rings around the cell of p and stops when no cell left can
// beat best(), which must be a squared distance. Figures on the common list come first, and may
// already lower it.
void CFigIndex::VisitByDistance(CDPoint p, const std::function<void(int)>& visit, const std::function<double()>& best) {
  if (scanOnly) {
    for (int i = 0; i < static_cast<int>(m_stamps.size()); ++i) visit(i);
    return;
  }
  NextQuery();
  for (int i : m_always) {
    if (Take(i)) visit(i);
  }
  const int cx = CellX(p.x), cy = CellY(p.y);
  for (int r = 0;; ++r) {
    if (r > 0) {
      // Every cell left lies outside the square of rings 0..r-1: no nearer than its sides.
      const int lx = cx - (r - 1), hx = cx + (r - 1), ly = cy - (r - 1), hy = cy + (r - 1);
      double bound = kFarDistance;
      bool more = false;
      if (lx > 0) bound = std::min(bound, p.x - (m_originX + lx * m_cell)), more = true;
      if (hx < m_nx - 1) bound = std::min(bound, m_originX + (hx + 1) * m_cell - p.x), more = true;
      if (ly > 0) bound = std::min(bound, p.y - (m_originY + ly * m_cell)), more = true;
      if (hy < m_ny - 1) bound = std::min(bound, m_originY + (hy + 1) * m_cell - p.y), more = true;
      if (!more) break;
      // With cells of 10 from origin 0 and p at (25, 25), ring 2 starts with a bound of 15, so the
      // walk ends if best() is below 225. An equal distance goes on, so that the caller can settle
      // ties by list order.
      if (bound > 0 && bound * bound > best()) break;
    }
    auto cell = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= m_nx || y >= m_ny) return;
      for (int i : m_cells[static_cast<std::size_t>(y) * m_nx + x]) {
        if (m_stamps[static_cast<std::size_t>(i)] == m_query) continue;
        // The distance to the key box is a lower limit for the figure's own distance. A figure
        // skipped here stays unstamped.
        if (BoxDistance2(p, m_keys[static_cast<std::size_t>(i)]) > best()) continue;
        m_stamps[static_cast<std::size_t>(i)] = m_query;
        visit(i);
      }
    };
    if (r == 0) {
      cell(cx, cy);
      continue;
    }
    // The rows take the corners and the columns below leave them out, so ring 1 reads 3 + 3 + 1 +
    // 1 = 8 cells, each once.
    for (int x = cx - r; x <= cx + r; ++x) {
      cell(x, cy - r);
      cell(x, cy + r);
    }
    for (int y = cy - r + 1; y <= cy + r - 1; ++y) {
      cell(cx - r, y);
      cell(cx + r, y);
    }
  }
}

}  // namespace quillarc
