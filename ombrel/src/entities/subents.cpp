#include "ombrel/subents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "ombrel/device.h"
#include "ombrel/geometry.h"
#include "ombrel/transform.h"

namespace ombrel {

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

CKMxSubTerm* CKMxSubTerm::_ckCreate(int kind, tagDVT2D tip, tagDVT2D ref, double size) {
  if (kind < 1 || kind > 4) return nullptr;
  tagDVT2D u;
  if (!_kGet2dDirOf2P(&tip, &ref, &u) || !(kDistance2D(&tip, &ref) >= 1e-6)) return nullptr;
  auto turn = [](tagDVT2D v, double s, double c) { return tagDVT2D{c * v.x - s * v.y, s * v.x + c * v.y}; };
  switch (kind) {
    case 1: {
      const double s10 = _CKMVar::sm_sin10, c10 = _CKMVar::sm_cos10;
      const tagDVT2D a = turn(u, s10, c10), b = turn(u, -s10, c10);
      return new (std::nothrow)
          CKMxSubTerm(1, tip, {tip.x - size * a.x, tip.y - size * a.y}, {tip.x - size * b.x, tip.y - size * b.y});
    }
    case 2: {
      if (u.x < 0 || (u.x == 0 && u.y < 0)) u = {-u.x, -u.y};
      const double s45 = _CKMVar::sm_sin45;
      const tagDVT2D a = turn(u, s45, s45);
      return new (std::nothrow)
          CKMxSubTerm(2, {tip.x + size * a.x, tip.y + size * a.y}, {tip.x - size * a.x, tip.y - size * a.y});
    }
    default: return new (std::nothrow) CKMxSubTerm(kind, tip, size * 0.16666666666666666);
  }
}

void CKMxSubTerm::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) {
  const int n = m_kind == 1 ? 3 : m_kind == 2 ? 2 : (m_kind == 3 || m_kind == 4) ? 1 : 0;
  _kRotateVt2Ds(n, m_pts, c, s, cs);
}

void _CKMxPoly::ckCalReg2D(CKDReg2D* region) const { CKDReg2D::kGetPolyReg2D(m_nCount, m_pVts, region); }

int _CKMxPoly::ckDraw(CKDC* dc) const {
  dc->ckDrawPolyline(m_nCount, m_pVts);
  return 1;
}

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
  CKMxSubPoly copy(other);
  CMxSubEnt::operator=(other);
  std::swap(m_nCount, copy.m_nCount);
  std::swap(m_pVts, copy.m_pVts);
  return *this;
}

void CKMxSubPoly::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) { _kRotateVt2Ds(m_nCount, m_pVts, c, s, cs); }

int CKMxSubTemp::ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const {
  if (!m_pObj) return CKObjMix::ckGetTangentDir(p, dir);
  return m_pObj->ckGetTangentDir(p, dir);
}

CMxSubGrp::CMxSubGrp(const CKDReg2D* r) {
  ckInit(4);
  const tagDVT2D a{r->xmin, r->ymin}, b{r->xmax, r->ymin}, c{r->xmax, r->ymax}, d{r->xmin, r->ymax};
  ckStackLine(0, a, b);
  ckStackLine(1, b, c);
  ckStackLine(2, c, d);
  ckStackLine(3, d, a);
}

void CMxSubGrp::ckEmpty() {
  for (int i = 0; i < m_nCount; ++i) delete m_ppObjs[i];
  std::free(m_ppObjs);
  m_ppObjs = nullptr;
  m_nCount = 0;
}

int CMxSubGrp::ckInit(int n) {
  if (m_ppObjs) ckEmpty();
  if (n <= 0 || n > 0xFFFF) return n == 0;
  m_ppObjs = static_cast<CMxSubEnt**>(std::calloc(static_cast<std::size_t>(n), sizeof(CMxSubEnt*)));
  if (!m_ppObjs) return 0;
  m_nCount = static_cast<std::uint16_t>(n);
  return 1;
}

int CMxSubGrp::ckSet(std::uint16_t index, CMxSubEnt* element) {
  m_ppObjs[index] = element;
  return 1;
}

int CMxSubGrp::ckSetEx(std::uint16_t index, CMxSubEnt* element) {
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

int CMxSubGrp::ckStackPolyline(std::uint16_t index, int count, tagDVT2D* pts, int copy) {
  auto* poly = new CKMxSubPoly(count, pts, copy);
  if (ckSetEx(index, poly)) return 1;
  if (!copy) poly->m_pVts = nullptr;  // the caller keeps its array when nothing was stored
  delete poly;
  return 0;
}

int CMxSubGrp::ckStackTermMark(std::uint16_t index, int kind, tagDVT2D at, tagDVT2D toward, double size) {
  CKMxSubTerm* mark = CKMxSubTerm::_ckCreate(kind, at, toward, size);
  if (!mark) return 0;
  if (ckSetEx(index, mark)) return 1;
  delete mark;
  return 0;
}

int CMxSubGrp::ckSetSizeEx(std::uint16_t size) {
  for (int i = size; i < m_nCount; ++i) delete m_ppObjs[i];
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

int _CKyTbl::s_ckSetReg(_CKyTbl* table, const CKDReg2D* r, int owner) {
  table[0] = {owner, 3, 2, r->ymax};
  table[1] = {owner, 4, 1, r->ymin};
  return 2;
}

void _CKyTbl::s_ckSort(int n, _CKyTbl* table) {
  if (n > 1) std::sort(table, table + n, [](const _CKyTbl& a, const _CKyTbl& b) { return a.y > b.y; });
}

void _CKdyTbl::s_ckSort(int n, _CKdyTbl* table) {
  if (n > 1) std::sort(table, table + n, [](const _CKdyTbl& a, const _CKdyTbl& b) { return a.top > b.top; });
}

int _CKdyTbl::s_ckSortGetCrossIndex01(double y, int n, _CKdyTbl* table, int& first, int& last) {
  for (int i = first; i < n; ++i) {
    if (table[i].bottom > y) {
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
