/*
 * Builds, measures, draws and transforms the elements that make up a figure, and the group that
 * owns them. CMxSubGrp holds an array of element pointers, in which slots may be null, and passes
 * most work on to the elements. ckCheckChain orders the pieces into closed loops, and its loop
 * sizes are the input for the polygon and y-span methods. The span tables are sorted from the top
 * down so that a falling scan line can step through them, and the templates at the end merge and
 * filter crossings along x.
 */
#include "ombrel/subents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "ombrel/device.h"
#include "ombrel/geometry.h"
#include "ombrel/transform.h"

namespace ombrel {

// Kinds 1 and 2 are bounded by their points, 3 and 4 by a circle around the first point. Another
// kind leaves r as the caller set it.
void _CKMxTerm::ckCalReg2D(CKDReg2D* r) const {
  switch (m_kind) {
    case 1: CKDReg2D::kGetPolyReg2D(3, m_pts, r); break;
    case 2: CKDReg2D::kGetPolyReg2D(2, m_pts, r); break;
    case 3:
    case 4: {
      const double rad = Radius();
      *r = CKDReg2D(m_pts[0].x - rad, m_pts[0].y - rad, m_pts[0].x + rad, m_pts[0].y + rad);
      break;
    }
    default: break;
  }
}

int _CKMxTerm::ckDraw(CKDC* dc) const {
  switch (m_kind) {
    case 1:
      dc->ckDrawLine(&m_pts[0], &m_pts[1], 0);
      dc->ckDrawLine(&m_pts[0], &m_pts[2], 0);
      break;
    case 2: dc->ckDrawLine(&m_pts[0], &m_pts[1], 0); break;
    case 3: dc->ckDrawCircle(m_pts[0], Radius()); break;
    case 4: dc->ckDrawFillCircle(m_pts[0], Radius()); break;
    default: break;
  }
  return 1;
}

// Makes a mark at tip, or returns null for an unknown kind, for points that coincide or when
// memory runs out. The caller owns the result.
CKMxSubTerm* CKMxSubTerm::_ckCreate(int kind, tagDVT2D tip, tagDVT2D ref, double size) {
  if (kind < 1 || kind > 4) return nullptr;
  tagDVT2D u;
  // Written as a negated >=, the distance test also rejects a NaN.
  if (!_kGet2dDirOf2P(&tip, &ref, &u) || !(kDistance2D(&tip, &ref) >= 1e-6)) return nullptr;
  auto turn = [](tagDVT2D v, double s, double c) { return tagDVT2D{c * v.x - s * v.y, s * v.x + c * v.y}; };
  switch (kind) {
    case 1: {
      // The two legs are turned by the same angle to either side of u. The tip must be the first
      // point, because ckDraw starts both lines there.
      const double s10 = _CKMVar::sm_sin10, c10 = _CKMVar::sm_cos10;
      const tagDVT2D a = turn(u, s10, c10), b = turn(u, -s10, c10);
      return new (std::nothrow)
          CKMxSubTerm(1, tip, {tip.x - size * a.x, tip.y - size * a.y}, {tip.x - size * b.x, tip.y - size * b.y});
    }
    case 2: {
      // Turns u to point right, or up if vertical, so the stroke leans the same way at both ends
      // of a line: (-1,0) and (1,0) give the same mark. The stroke reaches size to each side of
      // the tip, 2 * size in total.
      if (u.x < 0 || (u.x == 0 && u.y < 0)) u = {-u.x, -u.y};
      const double s45 = _CKMVar::sm_sin45;
      const tagDVT2D a = turn(u, s45, s45);
      return new (std::nothrow)
          CKMxSubTerm(2, {tip.x + size * a.x, tip.y + size * a.y}, {tip.x - size * a.x, tip.y - size * a.y});
    }
    // Passes one sixth of the size, so a size of 3 gives 0.5.
    default: return new (std::nothrow) CKMxSubTerm(kind, tip, size * 0.16666666666666666);
  }
}

void CKMxSubTerm::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) {
  // The number of points that carry the shape. A circle looks the same after a turn, so moving its
  // centre is enough.
  const int n = m_kind == 1 ? 3 : m_kind == 2 ? 2 : (m_kind == 3 || m_kind == 4) ? 1 : 0;
  _kRotateVt2Ds(n, m_pts, c, s, cs);
}

void _CKMxPoly::ckCalReg2D(CKDReg2D* region) const { CKDReg2D::kGetPolyReg2D(m_nCount, m_pVts, region); }

int _CKMxPoly::ckDraw(CKDC* dc) const {
  dc->ckDrawPolyline(m_nCount, m_pVts);
  return 1;
}

// With copy set, the points are duplicated; without it the object takes over the caller's array. A
// negative count becomes 0.
CKMxSubPoly::CKMxSubPoly(int count, tagDVT2D* pts, int copy) {
  m_nCount = std::max(count, 0);
  if (copy && m_nCount > 0) {
    m_pVts = new tagDVT2D[static_cast<std::size_t>(m_nCount)];
    std::copy(pts, pts + m_nCount, m_pVts);
  } else {
    m_pVts = pts;
  }
}

CKMxSubPoly::CKMxSubPoly(const CKMxSubPoly& other) : CMxSubEnt(other) {
  m_nCount = other.m_nCount;
  if (m_nCount > 0 && other.m_pVts) {
    m_pVts = new tagDVT2D[static_cast<std::size_t>(m_nCount)];
    std::copy(other.m_pVts, other.m_pVts + m_nCount, m_pVts);
  }
}

CKMxSubPoly& CKMxSubPoly::operator=(const CKMxSubPoly& other) {
  if (this == &other) return *this;
  // Copying first and swapping afterwards means that a failed allocation leaves this object's
  // points untouched, and the old array goes away with the temporary.
  CKMxSubPoly copy(other);
  CMxSubEnt::operator=(other);
  std::swap(m_nCount, copy.m_nCount);
  std::swap(m_pVts, copy.m_pVts);
  return *this;
}

void CKMxSubPoly::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) { _kRotateVt2Ds(m_nCount, m_pVts, c, s, cs); }

// Falls back to the base class when no object is attached.
int CKMxSubTemp::ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const {
  if (!m_pObj) return CKObjMix::ckGetTangentDir(p, dir);
  return m_pObj->ckGetTangentDir(p, dir);
}

// Makes the four sides of a rectangle, starting at (xmin, ymin) and going along ymin first. Each
// side starts where the one before ends, so the group is already a closed chain for ckCheckChain.
CMxSubGrp::CMxSubGrp(const CKDReg2D* r) {
  ckInit(4);
  const tagDVT2D a{r->xmin, r->ymin}, b{r->xmax, r->ymin}, c{r->xmax, r->ymax}, d{r->xmin, r->ymax};
  ckStackLine(0, a, b);
  ckStackLine(1, b, c);
  ckStackLine(2, c, d);
  ckStackLine(3, d, a);
}

// Elements come from new and the array from calloc or realloc, so they need delete and free
// respectively. Empty slots do no harm, since deleting null does nothing.
void CMxSubGrp::ckEmpty() {
  for (int i = 0; i < m_nCount; ++i) delete m_ppObjs[i];
  std::free(m_ppObjs);
  m_ppObjs = nullptr;
  m_nCount = 0;
}

// Drops the old elements before looking at n. Zero then succeeds with an empty group, while a
// negative n or one above 0xFFFF fails. The new slots are null.
int CMxSubGrp::ckInit(int n) {
  if (m_ppObjs) ckEmpty();
  if (n <= 0 || n > 0xFFFF) return n == 0;
  m_ppObjs = static_cast<CMxSubEnt**>(std::calloc(static_cast<std::size_t>(n), sizeof(CMxSubEnt*)));
  if (!m_ppObjs) return 0;
  m_nCount = static_cast<std::uint16_t>(n);
  return 1;
}

// The index must be below m_nCount, as there is no check here. The group deletes the element
// later, so it must come from new.
int CMxSubGrp::ckSet(std::uint16_t index, CMxSubEnt* element) {
  m_ppObjs[index] = element;
  return 1;
}

// Grows the group when the index lies beyond it: storing at 5 in a group of 3 leaves slots 3 and 4
// null. On failure the element still belongs to the caller.
int CMxSubGrp::ckSetEx(std::uint16_t index, CMxSubEnt* element) {
  if (index == 0xFFFF) return 0;  // 65536 slots would not fit the 16-bit count
  if (index >= m_nCount) {
    const std::size_t n = static_cast<std::size_t>(index) + 1;
    auto* grown = static_cast<CMxSubEnt**>(std::realloc(m_ppObjs, n * sizeof(CMxSubEnt*)));
    if (!grown) return 0;
    std::fill(grown + m_nCount, grown + n, nullptr);
    m_ppObjs = grown;
    m_nCount = static_cast<std::uint16_t>(n);
  }
  return ckSet(index, element);
}

int CMxSubGrp::ckStackLine(std::uint16_t index, tagDVT2D start, tagDVT2D end) {
  auto* line = new CMxSubLine(start, end);
  if (ckSetEx(index, line)) return 1;
  delete line;
  return 0;
}

// With copy zero, a successful call passes the array to the group, which the caller must then no
// longer free.
int CMxSubGrp::ckStackPolyline(std::uint16_t index, int count, tagDVT2D* pts, int copy) {
  auto* poly = new CKMxSubPoly(count, pts, copy);
  if (ckSetEx(index, poly)) return 1;
  if (!copy) poly->m_pVts = nullptr;  // the caller keeps its array when nothing was stored
  delete poly;
  return 0;
}

// Returns 0 as well when _ckCreate refuses the kind or finds the two points too close together.
int CMxSubGrp::ckStackTermMark(std::uint16_t index, int kind, tagDVT2D at, tagDVT2D toward, double size) {
  CKMxSubTerm* mark = CKMxSubTerm::_ckCreate(kind, at, toward, size);
  if (!mark) return 0;
  if (ckSetEx(index, mark)) return 1;
  delete mark;
  return 0;
}

int CMxSubGrp::ckSetSizeEx(std::uint16_t size) {
  for (int i = size; i < m_nCount; ++i) delete m_ppObjs[i];
  // Size 0 is handled apart because realloc with 0 bytes does not behave the same everywhere.
  if (size == 0) {
    std::free(m_ppObjs);
    m_ppObjs = nullptr;
    m_nCount = 0;
    return 1;
  }
  auto* resized = static_cast<CMxSubEnt**>(std::realloc(m_ppObjs, size * sizeof(CMxSubEnt*)));
  if (!resized) {
    m_nCount = std::min(m_nCount, size);  // the elements beyond are gone already
    return 0;
  }
  // New slots must be null, since the other methods test for null and ckEmpty deletes whatever is
  // there.
  if (size > m_nCount) std::fill(resized + m_nCount, resized + size, nullptr);
  m_ppObjs = resized;
  m_nCount = size;
  return 1;
}

int CMxSubGrp::ckGetReg2D(CKDReg2D* region) {
  ckCalReg2D(region, nullptr);
  return 1;
}

void CMxSubGrp::ckCalReg2D(CKDReg2D* region, CMxBase* db) {
  region->kPreReg();
  for (int i = 0; i < m_nCount; ++i) {
    if (!m_ppObjs[i]) continue;
    CKDReg2D r;
    r.kPreReg();
    m_ppObjs[i]->ckCalReg2D(&r, db);
    // An element that adds nothing leaves its region inverted, and expanding by that would spoil
    // the total.
    if (r.xmin <= r.xmax) region->kExpand(r);
  }
}

int CMxSubGrp::ckDraw(CKDC* dc) {
  for (int i = 0; i < m_nCount; ++i)
    if (m_ppObjs[i]) m_ppObjs[i]->ckDraw(dc);
  return 1;
}

int _CKyTbl::s_ckSetCrossVt(_CKyTbl* table, int n, const tagDVT2D* pts, const tagDVT2D* pair1, const tagDVT2D* pair2,
                            int owner) {
  int written = 0;
  for (int i = 0; i < n; ++i) {
    if (pair1 && _kCheckEqual1Px2P(&pts[i], pair1, 1e-8)) continue;
    if (pair2 && _kCheckEqual1Px2P(&pts[i], pair2, 1e-8)) continue;
    table[i] = {owner, 2, 0, pts[i].y};
    ++written;
  }
  return written;
}

// Writes two to four rows from top to bottom for a piece with two ends. The second field is 0 or 1
// for that end, 3 for the region's top and 4 for its bottom; the third is 2 on the top row, 1 on
// the bottom row and 0 between. Ends at y = 1 and 5 in a region from 0 to 5 give three rows: end 1
// at 5, end 0 at 1, bottom at 0.
int _CKyTbl::s_ckSetTerm(_CKyTbl* table, const tagDVT2D* ends, const CKDReg2D* r, int owner) {
  const int upperKind = ends[0].y < ends[1].y ? 1 : 0;
  const tagDVT2D& upper = ends[upperKind];
  const tagDVT2D& lower = ends[1 - upperKind];
  const auto uk = static_cast<std::uint8_t>(upperKind), lk = static_cast<std::uint8_t>(1 - upperKind);
  int n = 0;
  if (r->ymax != upper.y) {
    table[n++] = {owner, 3, 2, r->ymax};
    table[n++] = {owner, uk, 0, upper.y};
  } else {
    table[n++] = {owner, uk, 2, r->ymax};
  }
  if (r->ymin != lower.y) {
    table[n++] = {owner, lk, 0, lower.y};
    table[n++] = {owner, 4, 1, r->ymin};
  } else {
    table[n++] = {owner, lk, 1, r->ymin};
  }
  return n;
}

// For a piece without ends, just the top and bottom rows.
int _CKyTbl::s_ckSetReg(_CKyTbl* table, const CKDReg2D* r, int owner) {
  table[0] = {owner, 3, 2, r->ymax};
  table[1] = {owner, 4, 1, r->ymin};
  return 2;
}

// Highest y first; rows with equal y end up in no particular order.
void _CKyTbl::s_ckSort(int n, _CKyTbl* table) {
  if (n > 1) std::sort(table, table + n, [](const _CKyTbl& a, const _CKyTbl& b) { return a.y > b.y; });
}

void _CKdyTbl::s_ckSort(int n, _CKdyTbl* table) {
  if (n > 1) std::sort(table, table + n, [](const _CKdyTbl& a, const _CKdyTbl& b) { return a.top > b.top; });
}

// Moves the window [first, last) of spans that contain the scan line y. Needs a table sorted by
// falling top, and first and last starting at 0 and passed back in with falling y. For y = 5 and
// spans 10..6, 9..2 and 4..0, the first is finished and the third not reached, so the window is
// [1, 2). Returns 0 once every span lies above y.
int _CKdyTbl::s_ckSortGetCrossIndex01(double y, int n, _CKdyTbl* table, int& first, int& last) {
  for (int i = first; i < n; ++i) {
    if (table[i].bottom > y) {
      // A finished span moves in front of the window. rotate keeps the others in order of their
      // tops, which the loop that advances last relies on.
      std::rotate(table + first, table + i, table + i + 1);
      ++first;
    }
  }
  if (first >= n) return 0;
  if (last < first) last = first;
  if (last >= n) return 1;
  while (last < n && table[last].top >= y) ++last;
  return 1;
}

}  // namespace ombrel

// Duplicates, transforms, chains, polygons, y-span tables and scan-line crossings of groups.

namespace ombrel {

CKObjMix* CMxSubGrp::ckDup() {
  auto* copy = new CMxSubGrp;
  if (!_ckDup(copy)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

// Replaces the target's elements with duplicates. Empty slots stay empty, so element indices mean
// the same in both groups.
int CMxSubGrp::_ckDup(CMxSubGrp* target) const {
  if (target == this) return 1;
  target->ckEmpty();
  if (m_nCount && !target->ckInit(m_nCount)) return 0;
  for (int i = 0; i < m_nCount; ++i)
    target->m_ppObjs[i] = m_ppObjs[i] ? static_cast<CMxSubEnt*>(m_ppObjs[i]->ckDup()) : nullptr;
  target->m_nFlag = m_nFlag;
  return 1;
}

// Like the other transforms below, passes the change to the elements and skips empty slots.
void CMxSubGrp::ckMove(double dx, double dy) {
  for (int i = 0; i < m_nCount; ++i)
    if (m_ppObjs[i]) m_ppObjs[i]->ckMove(dx, dy);
}

void CMxSubGrp::ckScale(tagDVT2D base, double s, CMxBase* db) {
  for (int i = 0; i < m_nCount; ++i)
    if (m_ppObjs[i]) m_ppObjs[i]->ckScale(base, s, db);
}

void CMxSubGrp::ckRotate(tagDVT2D base, double sine, double cosine, CMxBase* db) {
  for (int i = 0; i < m_nCount; ++i)
    if (m_ppObjs[i]) m_ppObjs[i]->ckRotate(base, sine, cosine, db);
}

void CMxSubGrp::_ckMirror(double h) {
  for (int i = 0; i < m_nCount; ++i)
    if (m_ppObjs[i]) m_ppObjs[i]->_ckMirror(h);
}

// With a null out it just counts, so a caller can size the buffer before a second call.
int CMxSubGrp::ckGetFeatureVts(tagDVT2D* out) const {
  int total = 0;
  for (int i = 0; i < m_nCount; ++i)
    if (m_ppObjs[i]) total += m_ppObjs[i]->ckGetFeatureVts(out ? out + total : nullptr);
  return total;
}

// Checks that the pieces, in stored order, form closed loops, and turns pieces round so that one
// ends where the next begins. Returns the number of loops, -1 for an empty group or -2 when a
// chain breaks. Pieces turned before a break stay turned.
int CMxSubGrp::ckCheckChain(int** loopSizes) {
  const int n = m_nCount;
  if (n == 0) return -1;
  constexpr double kTol = 0.001;
  auto ends = [this](int i) { return m_ppObjs[i] ? m_ppObjs[i]->ckGetTermVt() : nullptr; };
  // Squared distance, so this is the same 0.001 as kTol.
  auto closedSelf = [](const tagDVT2D* e) { return kDistance2Dp2(&e[0], &e[1]) < 1e-6; };
  std::vector<int> sizes;
  for (int i = 0; i < n;) {
    const tagDVT2D* e = ends(i);
    if (!e) {  // a piece without end points is a loop by itself
      sizes.push_back(1), ++i;
      continue;
    }
    if (closedSelf(e)) {
      sizes.push_back(1);
      if (i == n - 2) {
        const tagDVT2D* last = ends(n - 1);
        if (!last || !closedSelf(last)) return -2;
        sizes.push_back(1);
        break;
      }
      ++i;
      continue;
    }
    const int first = i;
    int size = 1, prev = i, j = i + 1;
    bool closed = false;
    for (; j < n; ++j) {
      tagDVT2D* f = ends(j);
      if (!f) return -2;
      // The result is 0 for no contact, 1 for the next piece's start and 2 for its end. ends(prev)
      // is fetched again because prev may just have been turned. If prev ends at (1,0) and the
      // next runs (1,1) to (1,0), the result is 2 and the next is reversed.
      const int meets = _kCheckEqual1Px2P(&ends(prev)[1], f, kTol);
      if (meets == 0) {
        // Only the second piece may meet the first one's start; the first is then turned.
        const int atStart = size == 1 ? _kCheckEqual1Px2P(&ends(first)[0], f, kTol) : 0;
        if (!atStart) return -2;
        m_ppObjs[first]->ckReverseDir();
        if (atStart == 2) m_ppObjs[j]->ckReverseDir();
      } else if (meets == 2) {
        m_ppObjs[j]->ckReverseDir();
      }
      ++size, prev = j;
      // The loop is complete when this piece ends at the start of the first one; j then points to
      // the next loop.
      if (_kCheckEqual1Px1P(&ends(first)[0], &ends(j)[1], kTol)) {
        closed = true;
        ++j;
        break;
      }
    }
    if (!closed) return -2;
    sizes.push_back(size);
    i = j;
  }
  // The caller releases the array with free. If malloc fails the pointer is null, although the
  // count is still returned.
  if (loopSizes) {
    *loopSizes = static_cast<int*>(std::malloc(sizeof(int) * sizes.size()));
    if (*loopSizes) std::copy(sizes.begin(), sizes.end(), *loopSizes);
  }
  return static_cast<int>(sizes.size());
}

// Joins the points of consecutive pieces into one outline and returns their number. A null out
// counts without writing.
int CMxSubGrp::_ckGetPolygon(CKDC* dc, int n, CMxSubEnt* const* pieces, tagDVT2D* out) const {
  int at = 0;
  bool any = false;
  for (int k = 0; k < n; ++k) {
    if (!pieces[k]) continue;
    // A piece starts on the last point of the one before, so that point is overwritten instead of
    // doubled: pieces of 5 and 3 points give 7.
    const int start = any ? at - 1 : 0;
    const int m = pieces[k]->ckGetDda(out ? out + start : nullptr, dc);
    if (m <= 0) continue;
    at = start + m;
    any = true;
  }
  return at;
}

int CMxSubGrp::_ckGetPolyPolygon(CKDC* dc, int nLoops, const int* loopSizes, int* vertexCounts, tagDVT2D* out) const {
  int total = 0, first = 0;
  for (int l = 0; l < nLoops; ++l) {
    // Cuts a loop size that would run past the end of the group.
    const int size = std::min<int>(loopSizes[l], m_nCount - first);
    const int count = size > 0 ? _ckGetPolygon(dc, size, m_ppObjs + first, out ? out + total : nullptr) : 0;
    if (vertexCounts) vertexCounts[l] = count;
    total += count;
    first += std::max(size, 0);
  }
  return total;
}

// Writes one row per piece with its height range, plus a row for a jump in y between the end of
// one piece and the start of the next. Such rows carry a negative element number, ~(p - 1), so
// even the jump after piece 0 is distinct: it gets -1.
int CMxSubGrp::_ckGet_CKdyTblYsLoop(int loop, int first, int n, _CKdyTbl* out, CKDReg2D* reg) const {
  int count = 0;
  auto put = [&](int element, double a, double b) {
    if (out) out[count].ckSet(loop, element, std::max(a, b), std::min(a, b));
    ++count;
  };
  auto ends = [this](int i) { return m_ppObjs[i] ? m_ppObjs[i]->ckGetTermVt() : nullptr; };
  for (int p = first; p < first + n && p < m_nCount; ++p) {
    if (!m_ppObjs[p]) continue;
    CKDReg2D box;
    m_ppObjs[p]->ckCalReg2D(&box, nullptr);
    if (p > first && ends(p - 1) && ends(p) && ends(p - 1)[1].y != ends(p)[0].y)
      put(~(p - 1), ends(p - 1)[1].y, ends(p)[0].y);
    put(p, box.ymax, box.ymin);
    if (reg) reg->kExpand(box);
  }
  const int last = std::min(first + n, static_cast<int>(m_nCount)) - 1;
  // The jump from the last piece back to the first uses the same numbering: with first = 0 and n =
  // 4, -(0 + 4) equals ~3.
  if (last >= first && ends(last) && ends(first) && ends(last)[1].y != ends(first)[0].y)
    put(-(first + n), ends(last)[1].y, ends(first)[0].y);
  return count;
}

// Resets the region once and lets the loops widen it in turn. A null out returns the number of
// rows to allocate.
int CMxSubGrp::_ckGet_CKdyTblYs(int nLoops, const int* loopSizes, _CKdyTbl* out, CKDReg2D* reg) const {
  if (reg) reg->kPreReg();
  int total = 0, first = 0;
  for (int l = 0; l < nLoops; ++l) {
    if (loopSizes[l] == 0) continue;
    total += _ckGet_CKdyTblYsLoop(l, first, loopSizes[l], out ? out + total : nullptr, reg);
    first += loopSizes[l];
  }
  return total;
}

// One row per slot and none for jumps, so before sorting, the row index equals the element index.
// The table needs m_nCount rows.
int CMxSubGrp::_ckGet_CKdyTblYsV4(_CKdyTbl* out, CKDReg2D* reg) const {
  if (reg) reg->kPreReg();
  for (int i = 0; i < m_nCount; ++i) {
    CKDReg2D box;
    if (m_ppObjs[i]) m_ppObjs[i]->ckCalReg2D(&box, nullptr);
    if (out) out[i].ckSet(0, i, box.ymax, box.ymin);
    if (reg && m_ppObjs[i]) reg->kExpand(box);
  }
  return m_nCount;
}

// Answers for a group of exactly one element by asking that element; other groups give 0.
int CMxSubGrp::_ckIsInSide(const tagDVT2D* p, int, int*, int) const {
  if (m_nCount != 1 || !m_ppObjs[0]) return 0;
  return m_ppObjs[0]->ckIsInSide(*p, 0);
}

// True when no point falls outside, hence also for n = 0.
int CMxSubGrp::_ckIsInSide(int n, const tagDVT2D* pts, int, int*, int) const {
  for (int i = 0; i < n; ++i)
    if (!_ckIsInSide(&pts[i])) return 0;
  return 1;
}

int CMxSubGrp::_ckIsInSideV4(const tagDVT2D* p) const {
  std::vector<_CKdyTbl> table(m_nCount);
  const int n = _ckGet_CKdyTblYsV4(table.data(), nullptr);
  if (n > 1) _CKdyTbl::s_ckSort(n, table.data());
  int first = 0, last = 0;
  _CKdyTbl::s_ckSortGetCrossIndex01(p->y, n, table.data(), first, last);
  return 0;  // the sweep finds the pieces at p's height, but the answer is always outside
}

namespace {

// Merges m crossings into a list already sorted by x and returns m, not the new length. The list
// needs room for n + m entries, and add must be sorted too and hold at least one entry.
template <typename T>
int SortIncX(int n, T* list, int m, const T* add) {
  // When the new crossings start at or after the last x, they can simply be appended.
  if (n == 0 || !(list[n - 1].x > add[0].x)) {
    std::copy(add, add + m, list + n);
    return m;
  }
  int from = 0;
  for (int k = 0; k < m; ++k) {
    int at = from;
    while (at < n && !(list[at].x > add[k].x)) ++at;
    std::copy_backward(list + at, list + n, list + n + 1);
    list[at] = add[k];
    ++n;
    // The next crossing is not smaller, so the search goes on from here. Adding 3 and 7 to {1, 5}
    // places 3 at index 1, then looks from index 2 and puts 7 at the end.
    from = at + 1;
  }
  return m;
}

// Removes crossings that cancel or repeat and returns how many remain. Neighbours within 1e-6 in x
// and of opposite direction drop out as a pair; then neighbours of like direction merge into the
// later one. Crossings 1(+), 1(-), 4(+), 4(+), 9(-) leave 4(+) and 9(-). A direction of 0 is
// neither opposite nor alike, so it stays.
template <typename T>
int FiltX(int n, T* list) {
  if (n <= 1) return 0;
  auto opposite = [](int a, int b) { return (a >= 1 && b < 0) || (a < 0 && b >= 1); };
  auto alike = [](int a, int b) { return (a >= 1 && b >= 1) || (a < 0 && b < 0); };
  std::vector<T> kept;
  for (int i = 0; i < n;) {
    if (i + 1 < n && std::fabs(list[i + 1].x - list[i].x) < 1e-6 && opposite(list[i].dir, list[i + 1].dir)) {
      i += 2;
      continue;
    }
    kept.push_back(list[i++]);
  }
  std::vector<T> out;
  for (const T& c : kept) {
    if (!out.empty() && alike(out.back().dir, c.dir) && std::fabs(c.x - out.back().x) < 1e-6)
      out.back() = c;
    else
      out.push_back(c);
  }
  // A single crossing bounds no span, so the result is 0 and the list is left as it was.
  if (out.size() < 2) return 0;
  std::copy(out.begin(), out.end(), list);
  return static_cast<int>(out.size());
}

}  // namespace

int _zovSortIncVtmnX(int n, tagDVT2DMN* list, int m, const tagDVT2DMN* add) { return SortIncX(n, list, m, add); }
int _zovExSortIncVtmnX(int n, tagDVT2DMNK* list, int m, const tagDVT2DMNK* add) { return SortIncX(n, list, m, add); }
int _zovFiltVtmnX(int n, tagDVT2DMN* list) { return FiltX(n, list); }
int _zovExFiltVtmnX(int n, tagDVT2DMNK* list) { return FiltX(n, list); }

}  // namespace ombrel
