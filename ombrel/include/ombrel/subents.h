// Sub-entities (terminal marks, polyline pieces, wrappers), the sub-entity group that
// owns them, and the record types of the scan-line method over a group's elements.
#pragma once

#include <cstdint>

#include "ombrel/entities.h"
#include "ombrel/object.h"

namespace ombrel {

// Kind 1 open arrowhead (tip, two barb ends), 2 oblique tick (two ends), 3 circle and
// 4 dot (centre; the radius in place of the second point).
struct _CKMxTerm {
  std::int32_t m_kind = 0;
  tagDVT2D m_pts[3];

  double Radius() const { return m_pts[1].x; }
  void ckCalReg2D(CKDReg2D* region) const;
  int ckDraw(CKDC* dc) const;
};

class CKMxSubTerm : public CMxSubEnt, public _CKMxTerm {
 public:
  CKMxSubTerm() = default;
  CKMxSubTerm(int kind, tagDVT2D a, tagDVT2D b, tagDVT2D c) : _CKMxTerm{kind, {a, b, c}} {}
  CKMxSubTerm(int kind, tagDVT2D a, tagDVT2D b) : _CKMxTerm{kind, {a, b, {}}} {}
  CKMxSubTerm(int kind, tagDVT2D centre, double radius) : _CKMxTerm{kind, {centre, {radius, 0.0}, {}}} {}
  // The mark of the kind at the tip, pointing away from the reference; null for a kind
  // outside 1..4 or points closer than 1e-6.
  static CKMxSubTerm* _ckCreate(int kind, tagDVT2D tip, tagDVT2D reference, double size);

  int ckType() const override { return kTypeSubTerm; }
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override {
    if (region) _CKMxTerm::ckCalReg2D(region);
  }
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override;
  int ckDraw(CKDC* dc) override { return _CKMxTerm::ckDraw(dc); }
};

struct _CKMxPoly {
  std::int32_t m_nCount = 0;
  tagDVT2D* m_pVts = nullptr;

  void ckCalReg2D(CKDReg2D* region) const;
  int ckDraw(CKDC* dc) const;
};

// Owns its points: copies are deep.
class CKMxSubPoly : public CMxSubEnt, public _CKMxPoly {
 public:
  CKMxSubPoly() = default;
  // With copy set, a copy of the points; else it takes the caller's array (made with new[]).
  CKMxSubPoly(int count, tagDVT2D* pts, int copy);
  CKMxSubPoly(const CKMxSubPoly& other);
  CKMxSubPoly& operator=(const CKMxSubPoly& other);
  ~CKMxSubPoly() override { delete[] m_pVts; }

  int ckType() const override { return kTypeSubPoly; }
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override {
    if (region) _CKMxPoly::ckCalReg2D(region);
  }
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override;
  int ckDraw(CKDC* dc) override { return _CKMxPoly::ckDraw(dc); }
};

// Stands for another object inside a group and forwards its queries to it; does not own it.
class CKMxSubTemp : public CMxSubEnt {
 public:
  CKMxSubTemp() = default;
  CKMxSubTemp(CKObjMix* object, int flags) : m_nFlags(flags), m_pObj(object) {}

  int ckType() const override { return kTypeSubTemp; }
  CKObjMix* ckDup() override { return new CKMxSubTemp(*this); }
  void ckReverseDir() override { m_nFlags ^= 1; }
  int ckGetFeatureVts(tagDVT2D* out) const override { return m_pObj ? m_pObj->ckGetFeatureVts(out) : 0; }
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const override;
  int ckDraw(CKDC* dc) override { return m_pObj ? m_pObj->ckDraw(dc) : 1; }
  tagDVT2D* ckGetTermVt() override { return m_pObj ? m_pObj->ckGetTermVt() : nullptr; }
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const override { return m_pObj ? m_pObj->ckGetNearPrjVt(p, out) : 0; }

  std::int32_t m_nFlags = 0;  // bit 0 reversed
  CKObjMix* m_pObj = nullptr;
};

struct _CKdyTbl;

// An owning array of sub-entities (null entries are empty slots). Not copyable.
class CMxSubGrp : public CKObjMix {
 public:
  CMxSubGrp() = default;
  explicit CMxSubGrp(std::uint16_t n) { ckInit(n); }
  // The rectangle as four lines counter-clockwise: bottom, right, top, left.
  explicit CMxSubGrp(const CKDReg2D* region);
  CMxSubGrp(const CMxSubGrp&) = delete;
  CMxSubGrp& operator=(const CMxSubGrp&) = delete;
  ~CMxSubGrp() override { ckEmpty(); }

  int ckType() const override { return 0; }
  void ckEmpty();
  int ckInit(int n);
  CMxSubEnt* ckGetObj(int index) const { return m_ppObjs[index]; }
  // Stores the element (the group owns it; a previous one is not deleted); 1.
  int ckSet(std::uint16_t index, CMxSubEnt* element);
  // Stores at the index, growing the array when the index is beyond the count.
  int ckSetEx(std::uint16_t index, CMxSubEnt* element);
  int ckStackLine(std::uint16_t index, tagDVT2D start, tagDVT2D end);
  // A polyline piece of the points (copied with copy set, else taking the caller's new[] array).
  int ckStackPolyline(std::uint16_t index, int count, tagDVT2D* pts, int copy);
  // A terminal mark (CKMxSubTerm::_ckCreate); 0 when none is made.
  int ckStackTermMark(std::uint16_t index, int kind, tagDVT2D at, tagDVT2D toward, double size);
  // Store nothing; 1.
  int ckStackCircle(std::uint16_t, tagDVT2D, double) { return 1; }
  int ckStackArc(std::uint16_t, tagDVT2D, tagDVT2D, tagDVT2D, double) { return 1; }
  // Exactly `size` slots: elements beyond are deleted, new slots are empty.
  int ckSetSizeEx(std::uint16_t size);
  int ckGetReg2D(CKDReg2D* region) override;
  // The union of the elements' regions (empty slots skipped).
  void ckCalReg2D(CKDReg2D* region, CMxBase* db) override;
  int ckDraw(CKDC* dc) override;

  // A new group of duplicates of every piece; _ckDup fills a target so (0 when it cannot).
  CKObjMix* ckDup() override;
  int _ckDup(CMxSubGrp* target) const;
  void ckMove(double dx, double dy) override;
  void ckScale(tagDVT2D base, double s, CMxBase* db) override;
  void ckRotate(tagDVT2D base, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
  // The feature points of all pieces one after the other (counted only, for a null out).
  int ckGetFeatureVts(tagDVT2D* out) const override;

  // Chains the pieces into closed loops (tolerance 0.001), reversing pieces as needed: the
  // loop count and, when asked, a malloc'ed array of loop sizes; -1 for an empty group,
  // -2 for a chain that breaks or stays open.
  int ckCheckChain(int** loopSizes);
  // Points along the pieces, each piece's first point written over the previous piece's
  // last; the vertex count (counted only, for a null out).
  int _ckGetPolygon(CKDC* dc, int n, CMxSubEnt* const* pieces, tagDVT2D* out) const;
  int _ckGetPolyPolygon(CKDC* dc, int nLoops, const int* loopSizes, int* vertexCounts, tagDVT2D* out) const;
  // Y-span tables: per piece, and joints where consecutive pieces change y (counted only, for a null out).
  int _ckGet_CKdyTblYs(int nLoops, const int* loopSizes, _CKdyTbl* out, CKDReg2D* reg) const;
  int _ckGet_CKdyTblYsLoop(int loop, int first, int n, _CKdyTbl* out, CKDReg2D* reg) const;
  int _ckGet_CKdyTblYsV4(_CKdyTbl* out, CKDReg2D* reg) const;
  // The piece's own test for a group of one piece; 0 for none or several.
  int _ckIsInSide(const tagDVT2D* p, int = 0, int* = nullptr, int = 0) const;
  int _ckIsInSide(int n, const tagDVT2D* pts, int = 0, int* = nullptr, int = 0) const;
  int _ckIsInSideV4(const tagDVT2D* p) const;

  std::uint16_t m_nCount = 0;
  std::uint16_t m_nFlag = 0;
  CMxSubEnt** m_ppObjs = nullptr;
};

// A crossing of a scan line: x, a second value, a value, and its direction (1 or more one
// way, below 0 the other, 0 neither).
struct tagDVT2DMN {
  double x = 0.0, v = 0.0;
  std::int32_t value = 0;
  std::int32_t dir = 0;
};
struct tagDVT2DMNK : tagDVT2DMN {
  std::int32_t extra = 0;
};

// Merges m crossings sorted by x into the n sorted ones (room for m more); answers m.
int _zovSortIncVtmnX(int n, tagDVT2DMN* list, int m, const tagDVT2DMN* add);
int _zovExSortIncVtmnX(int n, tagDVT2DMNK* list, int m, const tagDVT2DMNK* add);
// Drops pairs of opposite crossings closer than 1e-6 and the first of two alike; the new
// count, 0 when fewer than two remain.
int _zovFiltVtmnX(int n, tagDVT2DMN* list);
int _zovExFiltVtmnX(int n, tagDVT2DMNK* list);

// One y value of the crossing list.
struct _CKyTbl {
  std::int32_t owner = 0;
  std::uint8_t kind = 0;  // 0 first end, 1 second end, 2 crossing, 3 region top, 4 region bottom
  std::uint8_t pos = 0;   // 2 top of the element's extent, 1 bottom, 0 between
  double y = 0.0;

  // Slot i receives point i unless it equals a point of either pair (1e-8); answers the number written.
  static int s_ckSetCrossVt(_CKyTbl* table, int n, const tagDVT2D* pts, const tagDVT2D* pair1, const tagDVT2D* pair2,
                            int owner);
  static int s_ckSetTerm(_CKyTbl* table, const tagDVT2D* ends, const CKDReg2D* region, int owner);
  static int s_ckSetReg(_CKyTbl* table, const CKDReg2D* region, int owner);
  // By y, descending.
  static void s_ckSort(int n, _CKyTbl* table);
};

// The vertical extent of one element.
struct _CKdyTbl {
  std::int32_t chain = 0;
  std::int32_t element = 0;
  double top = 0.0;
  double bottom = 0.0;

  void ckSet(int c, int e, double t, double b) { chain = c, element = e, top = t, bottom = b; }
  // By top, descending.
  static void s_ckSort(int n, _CKdyTbl* table);
  // One step of a downward sweep at y; records first..last-1 straddle the line. 0 when all lie above.
  static int s_ckSortGetCrossIndex01(double y, int n, _CKdyTbl* table, int& first, int& last);
};

}  // namespace ombrel
