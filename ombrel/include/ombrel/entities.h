// The geometric entities and their geometry records: line, point, circle, hole, arc,
// ellipse, elliptic arc and spline. Arcs, elliptic arcs and splines cache their region;
// every transform marks it stale and the next ckGetReg2D recomputes it, so a region read
// after a transform is the current one.
#pragma once

#include <cstdint>

#include "ombrel/containers.h"
#include "ombrel/object.h"
#include "ombrel/records.h"

namespace ombrel {

// A line record: start and end point.
struct _CMxLine {
  tagDVT2D m_start, m_end;

  tagDVT2D* ckGetTermVt() { return &m_start; }
  void ckCalReg2D(CKDReg2D* region) const;
  int ckGetFeatureVts(tagDVT2D* out) const;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) const;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed);
  int ckGetMiddleVts(tagDVT2D* out) const;
  int _ckGetSegMiddleVt(tagDVT2D* out) const { return ckGetMiddleVts(out); }
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const;
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const;
  void ckMove(double dx, double dy);
  void ckScale(tagDVT2D centre, double factor);
  void ckRotate(tagDVT2D centre, double sine, double cosine);
  void _ckMirror(double h);
  int ckChxTermVt(int index, tagDVT2D p);
  void ckReverseDir();
  double ckGetT(tagDVT2D p) const;
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const;
  void _ckGetSegEnt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                    _CMxLine* out) const;
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) const;
  int czGetAlignXVts(tagDVT2D* out) const;
  int ckGetDda(tagDVT2D* out, const CKDC* dc) const;
  int ckOffset(int side, double distance);
  int ckIsClone(const _CMxLine* other) const;
  int ckDraw(CKDC* dc) const;
  _CMxLine* ckGet_CMxLine() { return this; }
};

class CMxLine : public CMxEnt, public _CMxLine {
 public:
  using CMxEnt::ckGetTermVt;
  int ckType() const override { return kTypeLine; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override;
  int ckGetReg2D(CKDReg2D* region) override;
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) override;
  int ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                       tagDVT2D* out) override;
  double ckGetT(tagDVT2D p) const override { return _CMxLine::ckGetT(p); }
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const override {
    return _CMxLine::ckGetDT(dir, t0, p);
  }
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const override { return _CMxLine::ckGetNearPrjVt(p, out); }
  int ckGetFeatureVts(tagDVT2D* out) const override { return _CMxLine::ckGetFeatureVts(out); }
  int czGetAlignXVts(tagDVT2D* out) const override { return _CMxLine::czGetAlignXVts(out); }
  int czGetAlignYVts(tagDVT2D* out) const override { return _CMxLine::czGetAlignXVts(out); }
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override {
    return _CMxLine::ckGetPaFeatureVts(count, kinds, closed);
  }
  int ckGetMiddleVts(tagDVT2D* out) const override { return _CMxLine::ckGetMiddleVts(out); }
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const override { return _CMxLine::ckGetTangentDir(p, dir); }
  void ckMove(double dx, double dy) override { _CMxLine::ckMove(dx, dy); }
  void ckScale(tagDVT2D c, double f, CMxBase*) override { _CMxLine::ckScale(c, f); }
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override { _CMxLine::ckRotate(c, s, cs); }
  void _ckMirror(double h) override { _CMxLine::_ckMirror(h); }
  int ckDraw(CKDC* dc) override { return _CMxLine::ckDraw(dc); }
  tagDVT2D* ckGetKnotVt(int* count) override;
  tagDVT2D* ckGetMovKnots(int* count) override { return ckGetKnotVt(count); }
  tagDVT2D* _ckGetAnyVt(unsigned char* out) override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char flags) override {
    return _CMxLine::ckGetDrawExVts(out, count, flags);
  }
};

class CMxSubLine : public CMxSubEnt, public _CMxLine {
 public:
  CMxSubLine() = default;
  CMxSubLine(tagDVT2D start, tagDVT2D end) : _CMxLine{start, end} {}
  CMxSubLine(double x0, double y0, double x1, double y1) : _CMxLine{{x0, y0}, {x1, y1}} {}

  int ckType() const override { return kTypeSubLine; }
  CKObjMix* ckDup() override { return new CMxSubLine(*this); }
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override;
  tagDVT2D* ckGetTermVt() override { return &m_start; }
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const override { return _CMxLine::ckGetNearPrjVt(p, out); }
  int ckGetFeatureVts(tagDVT2D* out) const override { return _CMxLine::ckGetFeatureVts(out); }
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override {
    return _CMxLine::ckGetPaFeatureVts(count, kinds, closed);
  }
  int ckGetMiddleVts(tagDVT2D* out) const override { return _CMxLine::ckGetMiddleVts(out); }
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const override { return _CMxLine::ckGetTangentDir(p, dir); }
  void ckMove(double dx, double dy) override { _CMxLine::ckMove(dx, dy); }
  void ckScale(tagDVT2D c, double f, CMxBase*) override { _CMxLine::ckScale(c, f); }
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override { _CMxLine::ckRotate(c, s, cs); }
  void _ckMirror(double h) override { _CMxLine::_ckMirror(h); }
  int ckDraw(CKDC* dc) override { return _CMxLine::ckDraw(dc); }
  CMxEnt* ckCreateCMxEnt() const override;
  void ckReverseDir() override { _CMxLine::ckReverseDir(); }
  int ckChxTermVt(int index, tagDVT2D p) override { return _CMxLine::ckChxTermVt(index, p); }
  int ckOffset(int side, double distance) override { return _CMxLine::ckOffset(side, distance); }
  int ckGetDda(tagDVT2D* out, CKDC* dc) const override { return _CMxLine::ckGetDda(out, dc); }
};

// A circle record: centre and radius.
struct _CMxCirc {
  tagDVT2D m_centre;
  double m_radius = 0.0;

  void ckMove(double dx, double dy) { m_centre.x += dx, m_centre.y += dy; }
  void ckScale(tagDVT2D p, double factor);
  void ckRotate(tagDVT2D p, double sine, double cosine);
  void _ckMirror(double h) { m_centre.y = 2 * h - m_centre.y; }
  void ckCalReg2D(CKDReg2D* region) const;
  int ckGetFeatureVts(tagDVT2D* out) const;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) const;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) const;
  // The four axis points (cx + r, cy), (cx, cy + r), (cx - r, cy), (cx, cy - r); answers 4.
  int ckGetMiddleVts(tagDVT2D* out) const;
  int _ckGetSegMiddleVt(tagDVT2D* out) const { return ckGetMiddleVts(out); }
  int czGetAlignXVts(tagDVT2D* out) const;
  int czGetAlignYVts(tagDVT2D* out) const;
  int ckIsInSide(tagDVT2D p, double tolerance) const;
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const;
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const;
  double ckGetT(tagDVT2D p) const;
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const;
  void _ckGetSegEnt(unsigned char reverse, unsigned char, tagDVT2D first, unsigned char, tagDVT2D second,
                    tagMxARC* out) const;
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) const;
  int ckGetDda(tagDVT2D* out, const CKDC* dc) const;
  int ckOffset(int side, double distance);
  // 1 when centre and radius are equal bit for bit (0.0 and -0.0 differ, a NaN equals its own bits).
  int ckIsClone(const _CMxCirc* other) const;
  int ckDraw(CKDC* dc) const;
  _CMxCirc* ckGet_CMxCirc() { return this; }
};

class CMxCirc : public CMxEnt, public _CMxCirc {
 public:
  int ckType() const override { return kTypeCirc; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckMove(double dx, double dy) override { _CMxCirc::ckMove(dx, dy); }
  void ckScale(tagDVT2D c, double f, CMxBase*) override { _CMxCirc::ckScale(c, f); }
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override { _CMxCirc::ckRotate(c, s, cs); }
  void _ckMirror(double h) override { _CMxCirc::_ckMirror(h); }
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override;
  int ckGetReg2D(CKDReg2D* region) override;
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) override {
    _CMxCirc::ckGetSegReg2D(reverse, use1, p1, use2, p2, region);
  }
  int ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                       tagDVT2D* out) override;
  double ckGetT(tagDVT2D p) const override { return _CMxCirc::ckGetT(p); }
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const override {
    return _CMxCirc::ckGetDT(dir, t0, p);
  }
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const override { return _CMxCirc::ckGetNearPrjVt(p, out); }
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const override { return _CMxCirc::ckGetTangentDir(p, dir); }
  int ckGetMiddleVts(tagDVT2D* out) const override { return _CMxCirc::ckGetMiddleVts(out); }
  int ckGetFeatureVts(tagDVT2D* out) const override { return _CMxCirc::ckGetFeatureVts(out); }
  int czGetAlignXVts(tagDVT2D* out) const override { return _CMxCirc::czGetAlignXVts(out); }
  int czGetAlignYVts(tagDVT2D* out) const override { return _CMxCirc::czGetAlignYVts(out); }
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char f) override {
    return _CMxCirc::ckGetDrawExVts(out, count, f);
  }
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override {
    return _CMxCirc::ckGetPaFeatureVts(count, kinds, closed);
  }
  tagDVT2D* _ckGetAnyVt(unsigned char* out) override;
  int ckDraw(CKDC* dc) override { return _CMxCirc::ckDraw(dc); }
};

// A circle with a centre cross whose first arm points at the cross angle.
// Derived from the circle, not the bare entity, so that tracing finds the circle's parameters on its ring.
class CMxHole : public CMxCirc {
 public:
  int ckType() const override { return kTypeHole; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckScale(tagDVT2D c, double f, CMxBase*) override { _CMxCirc::ckScale(c, f); }
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override;
  void _ckMirror(double h) override;
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override;
  int ckGetReg2D(CKDReg2D* region) override;
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const override { return _CMxCirc::ckGetNearPrjVt(p, out); }
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int czGetAlignXVts(tagDVT2D* out) const override;
  int czGetAlignYVts(tagDVT2D* out) const override { return czGetAlignXVts(out); }
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  // The circle passes the device's drawing filter by colour, pen and line type (0 always passes); the answer is
  // kept in the figure switch.
  int ckIsDrawAttr1(CKDC* dc);
  // The cross passes by the second colour, the second pen and line type 4.
  int ckIsDrawAttr2(CKDC* dc) const;
  // The circle and the cross, each when it passes the filter; the cross in line type 4 with the second pen.
  int ckDraw(CKDC* dc) override;
  void ckLoadDefAttr(CMxBase* db, std::uint16_t mode) override;
  void ckSaveDefAttr(CMxBase* db) override;
  void ckLoadDef(CMxBase* db, int) override { ckLoadDefAttr(db, 0xFFFF); }
  void ckSaveDef(CMxBase* db, int) override { ckSaveDefAttr(db); }

  double m_angle = 0.0;
};

class CMxPoint : public CMxEnt {
 public:
  int ckType() const override { return kTypePoint; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckLoadDef(CMxBase* db, int part) override;
  void ckSaveDef(CMxBase* db, int part) override;
  void ckMove(double dx, double dy) override { m_pos.x += dx, m_pos.y += dy; }
  void ckScale(tagDVT2D c, double f, CMxBase*) override;
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override;
  void _ckMirror(double h) override { m_pos.y = 2 * h - m_pos.y; }
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override;
  // The position widened by two device pixels of the current device, if one is set.
  int ckGetReg2D(CKDReg2D* region) override;
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  tagDVT2D* ckGetMovKnots(int* count) override;
  int ckDraw(CKDC* dc) override;

  tagDVT2D m_pos;
  std::uint8_t m_mark = 0;  // 1 dot, 2 square, 3 cross
};

// The arc record's operations.
struct _CMxArc : tagMxARC {
  void ckMove(double dx, double dy);
  void ckScale(tagDVT2D p, double factor);
  void ckRotate(tagDVT2D p, double sine, double cosine);
  void _ckMirror(double h);
  void ckReverseDir();
  int ckChxTermVt(int which, tagDVT2D p);
  // The counter-clockwise angle range a0 <= a1; with the close test 1 when the arc is closed.
  int _ckGetTermAngle(double& a0, double& a1, int closeTest) const;
  int ckIsInSide(tagDVT2D p, double tolerance) const;
  int _ckIsInArc(tagDVT2D p) const;
  void ckCalReg2D(CKDReg2D* region) const;
  int ckGetFeatureVts(tagDVT2D* out) const;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) const;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed);
  int _ckGetSegMiddleVt(tagDVT2D* out) const;
  int ckGetMiddleVts(tagDVT2D* out) const;
  int czGetAlignXVts(tagDVT2D* out) const { return ckGetFeatureVts(out); }
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const;
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const;
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const;
  void _ckGetSegEnt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                    _CMxArc* out) const;
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) const;
  int ckGetDda(tagDVT2D* out, const CKDC* dc) const;
  int ckOffset(int side, double distance);
  tagDVT2D* ckGetTermVt() { return &start; }
  // 1 when centre, end points, radius and direction are equal bit for bit.
  int ckIsClone(const _CMxArc* other) const;
  int ckDraw(CKDC* dc) const;
  _CMxArc* ckGet_CMxArc() { return this; }
};

class CMxArc : public CMxEnt, public _CMxArc {
 public:
  using CMxEnt::ckGetTermVt;
  int ckType() const override { return kTypeArc; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckMove(double dx, double dy) override;
  void ckScale(tagDVT2D c, double f, CMxBase*) override;
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override;
  void _ckMirror(double h) override;
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override;
  int ckGetReg2D(CKDReg2D* region) override;
  int ckGetReg2D(CKDReg2D* region, int withCentre);
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) override;
  int ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                       tagDVT2D* out) override;
  double ckGetT(tagDVT2D p) const override;
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const override {
    return _CMxArc::ckGetDT(dir, t0, p);
  }
  int ckGetFeatureVts(tagDVT2D* out) const override { return _CMxArc::ckGetFeatureVts(out); }
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char f) override {
    return _CMxArc::ckGetDrawExVts(out, count, f);
  }
  int czGetAlignXVts(tagDVT2D* out) const override { return _CMxArc::czGetAlignXVts(out); }
  int czGetAlignYVts(tagDVT2D* out) const override { return _CMxArc::czGetAlignXVts(out); }
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override {
    return _CMxArc::ckGetPaFeatureVts(count, kinds, closed);
  }
  int ckGetMiddleVts(tagDVT2D* out) const override { return _CMxArc::ckGetMiddleVts(out); }
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const override { return _CMxArc::ckGetTangentDir(p, dir); }
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const override { return _CMxArc::ckGetNearPrjVt(p, out); }
  tagDVT2D* ckGetKnotVt(int* count) override;
  tagDVT2D* _ckGetAnyVt(unsigned char* out) override;
  int ckDraw(CKDC* dc) override { return _CMxArc::ckDraw(dc); }

  CKDReg2D m_reg;
  bool m_regStale = false;  // set by the transforms; the next ckGetReg2D recomputes
};

struct _CMxEarc;

// The ellipse record's operations. A point at parameter t is c + a cos t u + b sin t v.
struct _CMxOval : tagMxOVAL {
  void ckMove(double dx, double dy) { centre.x += dx, centre.y += dy; }
  void ckScale(tagDVT2D p, double factor);
  void ckRotate(tagDVT2D p, double sine, double cosine);
  void _ckMirror(double h);
  int ckGetFeatureVts(tagDVT2D* out) const;
  int _ckGetSegMiddleVt(tagDVT2D* out) const;
  void ckCalReg2D(CKDReg2D* region) const;
  int ckIsInSide(tagDVT2D p, double tolerance) const;
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const;
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const;
  double ckGetT(tagDVT2D p) const;
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const;
  // The elliptic arc from first to second, counter-clockwise unless reversed.
  void _ckGetSegEnt(unsigned char reverse, unsigned char, tagDVT2D first, unsigned char, tagDVT2D second,
                    _CMxEarc* out) const;
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) const;
  int ckGetDda(tagDVT2D* out, const CKDC* dc) const;
  // 1 when centre, both semi-axes and the angle are equal bit for bit.
  int ckIsClone(const _CMxOval* other) const;
  int ckDraw(CKDC* dc) const;
  _CMxOval* ckGet_CMxOval() { return this; }
};

struct _CMxEarc : tagMxEARC {
  void ckMove(double dx, double dy);
  void ckScale(tagDVT2D p, double factor);
  void ckRotate(tagDVT2D p, double sine, double cosine);
  void _ckMirror(double h);
  void ckReverseDir();
  int ckChxTermVt(int which, tagDVT2D p);
  int ckGetFeatureVts(tagDVT2D* out) const;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed);
  // The parameter range taken counter-clockwise: from start to end, or end to start for a clockwise arc.
  void ParamRange(double& t0, double& t1) const;
  int _ckGetSegMiddleVt(tagDVT2D* out) const;
  void ckCalReg2D(CKDReg2D* region) const;
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const;
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const;
  double ckGetT(tagDVT2D p) const;
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const;
  void _ckGetSegEnt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                    _CMxEarc* out) const;
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) const;
  int ckGetDda(tagDVT2D* out, const CKDC* dc) const;
  // 1 when the whole record (centre, end points, semi-axes, angle, direction) is equal bit for bit.
  int ckIsClone(const _CMxEarc* other) const;
  int ckDraw(CKDC* dc) const;
  _CMxEarc* ckGet_CMxEarc() { return this; }
};

class CMxOval : public CMxEnt, public _CMxOval {
 public:
  int ckType() const override { return kTypeOval; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckMove(double dx, double dy) override;
  void ckScale(tagDVT2D c, double f, CMxBase*) override;
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override;
  void _ckMirror(double h) override;
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override;
  int ckGetReg2D(CKDReg2D* region) override;
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) override {
    _CMxOval::ckGetSegReg2D(reverse, use1, p1, use2, p2, region);
  }
  int ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                       tagDVT2D* out) override;
  double ckGetT(tagDVT2D p) const override { return _CMxOval::ckGetT(p); }
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const override {
    return _CMxOval::ckGetDT(dir, t0, p);
  }
  int ckGetFeatureVts(tagDVT2D* out) const override { return _CMxOval::ckGetFeatureVts(out); }
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  int czGetAlignXVts(tagDVT2D* out) const override;
  int czGetAlignYVts(tagDVT2D* out) const override { return czGetAlignXVts(out); }
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const override { return _CMxOval::ckGetTangentDir(p, dir); }
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const override { return _CMxOval::ckGetNearPrjVt(p, out); }
  tagDVT2D* _ckGetAnyVt(unsigned char* out) override;
  int ckDraw(CKDC* dc) override { return _CMxOval::ckDraw(dc); }

  CKDReg2D m_reg;
};

class CMxEarc : public CMxEnt, public _CMxEarc {
 public:
  int ckType() const override { return kTypeEarc; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckMove(double dx, double dy) override;
  void ckScale(tagDVT2D c, double f, CMxBase*) override;
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override;
  void _ckMirror(double h) override;
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override;
  int ckGetReg2D(CKDReg2D* region) override;
  int ckGetReg2D(CKDReg2D* region, int withCentre);
  void ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                     CKDReg2D* region) override;
  int ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                       tagDVT2D* out) override;
  double ckGetT(tagDVT2D p) const override { return _CMxEarc::ckGetT(p); }
  double ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const override {
    return _CMxEarc::ckGetDT(dir, t0, p);
  }
  int ckGetFeatureVts(tagDVT2D* out) const override { return _CMxEarc::ckGetFeatureVts(out); }
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  int czGetAlignXVts(tagDVT2D* out) const override { return _CMxEarc::ckGetFeatureVts(out); }
  int czGetAlignYVts(tagDVT2D* out) const override { return _CMxEarc::ckGetFeatureVts(out); }
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override {
    return _CMxEarc::ckGetPaFeatureVts(count, kinds, closed);
  }
  int ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const override { return _CMxEarc::ckGetTangentDir(p, dir); }
  int ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const override { return _CMxEarc::ckGetNearPrjVt(p, out); }
  tagDVT2D* ckGetKnotVt(int* count) override;
  tagDVT2D* _ckGetAnyVt(unsigned char* out) override;
  int ckDraw(CKDC* dc) override { return _CMxEarc::ckDraw(dc); }

  CKDReg2D m_reg;
  bool m_regStale = false;  // set by the transforms; the next ckGetReg2D recomputes
};

// A smooth curve through its knots: one cubic Hermite piece between each two neighbouring
// knots, with the tangent (next - previous) / 2 at inner knots; form 0 is open (zero end
// tangents), 1 closed, any other value takes the end tangents across the ends without
// the closing piece. The entity owns its knots and its cached curve points; copies are deep.
class CMxSpline : public CMxEnt {
 public:
  CMxSpline() = default;
  CMxSpline(const CMxSpline& other);
  CMxSpline& operator=(const CMxSpline& other);
  ~CMxSpline() override;

  int ckType() const override { return kTypeSpline; }
  CKObjMix* ckDup() override;
  void ckInvalidTmp() override { ckInvalidDda(); }
  void ckInvalidDda();
  int ckGetReg2D(CKDReg2D* region) override;
  // The box of the curve (of the knots for fewer than three), cached.
  void ckCalReg2D(CKDReg2D* region, CMxBase*) override;
  void ckMove(double dx, double dy) override;
  void ckScale(tagDVT2D c, double f, CMxBase*) override;
  void ckRotate(tagDVT2D c, double s, double cs, CMxBase*) override;
  void _ckMirror(double h) override;
  tagDVT2D* ckGetKnotVt(int* count) override;
  tagDVT2D* ckGetMovKnots(int* count) override { return ckGetKnotVt(count); }
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int czGetAlignXVts(tagDVT2D* out) const override { return ckGetFeatureVts(out); }
  int czGetAlignYVts(tagDVT2D* out) const override { return ckGetFeatureVts(out); }
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  int ckDraw(CKDC* dc) override;
  // Replaces the knots by a copy of the given points and drops the caches.
  void ckSetKnots(int n, const tagDVT2D* pts);
  // Samples the Catmull-Rom curve at the step the device asks for (without a device, an
  // eighth of the mean knot distance), segment by segment, each flushed to the device;
  // the region becomes the box of the knots and the samples.
  void ckCalDda(CKDC* dc, CKVt2Ds* unused);
  void _ckCalDda(CKDC* dc);
  void _ckCalDdaSeg(tagDVT2D p1, tagDVT2D p2, tagDVT2D t1, tagDVT2D t2, CKDC* dc);
  void _ckDraw(CKDC* dc);

  std::uint8_t m_form = 0;
  std::uint8_t m_byte2 = 0;
  std::uint16_t m_nKnots = 0;
  tagDVT2D* m_pKnots = nullptr;
  CKDReg2D m_reg;
  bool m_regStale = false;  // set by the transforms; the next ckGetReg2D recomputes
  double m_ddaStep = 0.0;
  std::int32_t m_drawStep = 1;
  // The working list, present only while a computation runs.
  CKVt2Ds* m_pDda = nullptr;
  // Every point the last drawing sampled.
  CKVt2Ds* m_pCollect = nullptr;

 private:
  void Refresh();
  double StepFor(const CKDC* dc) const;
  int m_listCapacity = 0, m_listGrowth = 256;
};

}  // namespace ombrel
