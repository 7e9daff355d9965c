// Lines, points, circles and holes.
#include <cmath>
#include <cstring>

#include "ombrel/base.h"
#include "ombrel/curves.h"
#include "ombrel/device.h"
#include "ombrel/entities.h"
#include "ombrel/geometry.h"
#include "ombrel/transform.h"
#include "common.h"

namespace ombrel {

using detail::IntoTurn;
using detail::PositiveAngle;

// The ends may come in either order. A level or upright line gives a region of no height or no
// width, as no pen width is added.
void _CMxLine::ckCalReg2D(CKDReg2D* r) const {
  r->xmin = std::fmin(m_start.x, m_end.x), r->xmax = std::fmax(m_start.x, m_end.x);
  r->ymin = std::fmin(m_start.y, m_end.y), r->ymax = std::fmax(m_start.y, m_end.y);
}

int _CMxLine::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) out[0] = m_start, out[1] = m_end;
  return 2;
}

int _CMxLine::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) const {
  ckGetFeatureVts(out);
  if (count) *count = 2;
  return 1;
}

tagDVT2D* _CMxLine::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = 2;
  if (closed) *closed = 0;
  // The two ends are handed out as an array, so m_end must directly follow m_start. The move,
  // scale, rotate and mirror calls below rely on the same layout.
  return &m_start;
}

int _CMxLine::ckGetMiddleVts(tagDVT2D* out) const {
  if (out) *out = {(m_start.x + m_end.x) / 2, (m_start.y + m_end.y) / 2};
  return 1;
}

// A line has one direction throughout, so the point is ignored.
int _CMxLine::ckGetTangentDir(tagDVT2D, tagDVT2D* dir) const { return _kGet2dDirOf2P(&m_end, &m_start, dir); }

int _CMxLine::ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const { return _kGetPrjVt_Line(&p, &m_start, &m_end, out); }

void _CMxLine::ckMove(double dx, double dy) { _kMoveVt2Ds(2, &m_start, dx, dy); }
void _CMxLine::ckScale(tagDVT2D c, double f) { _kScaleVt2Ds(2, &m_start, c, f); }
void _CMxLine::ckRotate(tagDVT2D c, double s, double cs) { _kRotateVt2Ds(2, &m_start, c, s, cs); }
void _CMxLine::_ckMirror(double h) { _kMirrorVt2Ds(2, &m_start, h); }

int _CMxLine::ckChxTermVt(int index, tagDVT2D p) {
  if (_kCheckEqual1Px2P(&p, &m_start, 1e-6)) return 0;
  (index ? m_end : m_start) = p;
  return 1;
}

void _CMxLine::ckReverseDir() { std::swap(m_start, m_end); }

double _CMxLine::ckGetT(tagDVT2D p) const {
  double t;
  _kProjT_Get(&m_start, &m_end, p.x, p.y, &t);
  return t;
}

double _CMxLine::ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const {
  const double t = p ? ckGetT(*p) : 1.0;
  // Direction 1 flips the sign: with t0 at 0.75 and p at 0.25 the result is 0.5, and -0.5 for
  // other directions.
  return dir == 1 ? t0 - t : t - t0;
}

// A cut point replaces an end only when its flag is set; otherwise the line's own end is used, and
// reverse decides which one. For (0,0) to (10,0) reversed, with only p2 = (4,0) in use, the piece
// runs from (10,0) to (4,0).
void _CMxLine::_ckGetSegEnt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                            _CMxLine* out) const {
  out->m_start = use1 ? p1 : (reverse ? m_end : m_start);
  out->m_end = use2 ? p2 : (reverse ? m_start : m_end);
}

void _CMxLine::ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                             CKDReg2D* region) const {
  _CMxLine seg;
  _ckGetSegEnt(reverse, use1, p1, use2, p2, &seg);
  seg.ckCalReg2D(region);
}

int _CMxLine::czGetAlignXVts(tagDVT2D* out) const {
  if (out) out[0] = m_start, out[1] = m_end, ckGetMiddleVts(&out[2]);
  return 3;
}

int _CMxLine::ckGetDda(tagDVT2D* out, const CKDC* dc) const {
  // A null out asks for the count alone.
  if (!out) return 2;
  out[0] = m_start, out[1] = m_end;
  if (dc) dc->kMMtoDC(2, out, out);
  return 2;
}

int _CMxLine::ckOffset(int side, double distance) {
  tagDVT2D u;
  if (!_kGet2dDirOf2P(&m_end, &m_start, &u)) return 0;  // a line of no length has no side
  // n is u turned by a quarter: for u = (1,0), a negative side gives (0,1) and any other side
  // gives (0,-1).
  const tagDVT2D n = side < 0 ? tagDVT2D{-u.y, u.x} : tagDVT2D{u.y, -u.x};
  ckMove(n.x * distance, n.y * distance);
  return 1;
}

// Compares bit for bit without a tolerance, so the same line with its ends swapped is not a clone,
// nor is 0.0 equal to -0.0.
int _CMxLine::ckIsClone(const _CMxLine* other) const { return std::memcmp(this, other, sizeof(_CMxLine)) == 0; }

int _CMxLine::ckDraw(CKDC* dc) const {
  dc->ckDrawLine(&m_start, &m_end, 0);
  return 1;
}

void CMxLine::ckCalReg2D(CKDReg2D* region, CMxBase*) {
  if (region) _CMxLine::ckCalReg2D(region);
}

// Worked out afresh from the ends, so it stays right after a move. Unlike ckCalReg2D, it needs a
// region to write to.
int CMxLine::ckGetReg2D(CKDReg2D* region) {
  _CMxLine::ckCalReg2D(region);
  return 1;
}

void CMxLine::ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                            CKDReg2D* region) {
  _CMxLine::ckGetSegReg2D(reverse, use1, p1, use2, p2, region);
}

int CMxLine::ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                              tagDVT2D* out) {
  _CMxLine seg;
  _ckGetSegEnt(reverse, use1, p1, use2, p2, &seg);
  return seg.ckGetMiddleVts(out);
}

tagDVT2D* CMxLine::ckGetKnotVt(int* count) {
  if (count) *count = 2;
  return &m_start;
}

tagDVT2D* CMxLine::_ckGetAnyVt(unsigned char* out) {
  if (out) *out = 0;
  return &m_start;
}

void CMxSubLine::ckCalReg2D(CKDReg2D* region, CMxBase*) {
  if (region) _CMxLine::ckCalReg2D(region);
}

// Only the ends are carried over; everything else keeps what the CMxLine constructor sets. The
// caller receives a new object to own.
CMxEnt* CMxSubLine::ckCreateCMxEnt() const {
  auto* line = new CMxLine();
  line->m_start = m_start, line->m_end = m_end;
  return line;
}

// Circle record.

void _CMxCirc::ckScale(tagDVT2D p, double f) {
  _kScaleVt2D(&m_centre, p, f);
  // The factor goes into the radius with its sign, so f has to be positive for the radius to
  // remain so.
  m_radius *= f;
}

void _CMxCirc::ckRotate(tagDVT2D p, double s, double cs) { _kRotateVt2D(m_centre, &m_centre, p, s, cs); }

void _CMxCirc::ckCalReg2D(CKDReg2D* r) const {
  *r = CKDReg2D(m_centre.x - m_radius, m_centre.y - m_radius, m_centre.x + m_radius, m_centre.y + m_radius);
}

// The centre comes first, then the four points of ckGetMiddleVts, so out needs room for five.
int _CMxCirc::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) out[0] = m_centre, ckGetMiddleVts(out + 1);
  return 5;
}

int _CMxCirc::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) const {
  ckGetFeatureVts(out);
  if (count) *count = 5;
  return 1;
}

tagDVT2D* _CMxCirc::ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) const {
  // One array serves all circles: the result holds only until the next call, and writing to it
  // does not change the circle, unlike the pointer a line gives out.
  static tagDVT2D points[5];
  static const unsigned char kKinds[5] = {0xFE, 0, 0, 0, 0};
  ckGetFeatureVts(points);
  if (count) *count = 5;
  if (closed) *closed = 1;
  if (kinds) *kinds = kKinds;
  return points;
}

int _CMxCirc::ckGetMiddleVts(tagDVT2D* out) const {
  if (out) {
    const double x = m_centre.x, y = m_centre.y, r = m_radius;
    // Right, top, left, bottom: centre (1,2) and radius 3 give (4,2), (1,5), (-2,2) and (1,-1).
    out[0] = {x + r, y}, out[1] = {x, y + r}, out[2] = {x - r, y}, out[3] = {x, y - r};
  }
  return 4;
}

int _CMxCirc::czGetAlignXVts(tagDVT2D* out) const {
  if (out)
    out[0] = m_centre, out[1] = {m_centre.x - m_radius, m_centre.y}, out[2] = {m_centre.x + m_radius, m_centre.y};
  return 3;
}

int _CMxCirc::czGetAlignYVts(tagDVT2D* out) const {
  if (out)
    out[0] = m_centre, out[1] = {m_centre.x, m_centre.y - m_radius}, out[2] = {m_centre.x, m_centre.y + m_radius};
  return 3;
}

int _CMxCirc::ckIsInSide(tagDVT2D p, double tol) const {
  // Comparing squares avoids a root: radius 5 and tolerance 1 accept squared distances up to 36,
  // the edge included. A negative tolerance must not go beyond the radius, since squaring loses
  // the sign.
  return (m_radius + tol) * (m_radius + tol) >= kDistance2Dp2(&p, &m_centre);
}

int _CMxCirc::ckGetTangentDir(tagDVT2D p, tagDVT2D* dir) const { return _kGet2dDir_Circ(&p, &m_centre, m_radius, dir); }

int _CMxCirc::ckGetNearPrjVt(tagDVT2D p, tagDVT2D* out) const { return _kGetPrjVt_Circ(&p, &m_centre, m_radius, out); }

double _CMxCirc::ckGetT(tagDVT2D p) const { return _kGetAngleLine2P(m_centre, p); }

double _CMxCirc::ckGetDT(unsigned char dir, double t0, const tagDVT2D* p) const {
  // Without a point the answer is the whole way round. Otherwise the difference of the two angles
  // goes through IntoTurn, because it can be negative when the path crosses the zero direction.
  if (!p) return k2Pi;
  const double t = ckGetT(*p);
  return IntoTurn(dir == 1 ? t0 - t : t - t0);
}

// The use flags are ignored: a circle has no ends of its own to fall back on. Callers come here
// when either flag is set, so both points must then be valid.
void _CMxCirc::_ckGetSegEnt(unsigned char reverse, unsigned char, tagDVT2D first, unsigned char, tagDVT2D second,
                            tagMxARC* out) const {
  *out = {m_centre, first, second, m_radius, reverse ? 0 : 1};
}

void _CMxCirc::ckGetSegReg2D(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                             CKDReg2D* region) const {
  if (use1 || use2) {
    _CMxArc arc;
    _ckGetSegEnt(reverse, use1, p1, use2, p2, &arc);
    arc.ckCalReg2D(region);
  } else {
    // Without cut points the region is that of the full circle.
    ckCalReg2D(region);
  }
}

// With a device the points are in device units, as a line's are.
int _CMxCirc::ckGetDda(tagDVT2D* out, const CKDC* dc) const {
  if (dc) return dc->kGetDdaCirc(m_centre, m_radius, out);
  return _kGetDdaCirc(m_centre, m_radius, out, 1.0);
}

int _CMxCirc::ckOffset(int side, double distance) {
  const double r = side < 0 ? m_radius - distance : m_radius + distance;
  // Refuses a radius that would vanish or turn negative and leaves the circle as it was: radius 5
  // moved inwards by 5 returns 0. Written as a negated test so that a NaN is refused too.
  if (!(r >= 1e-6)) return 0;
  m_radius = r;
  return 1;
}

int _CMxCirc::ckIsClone(const _CMxCirc* other) const {
  // memcmp would compare padding bytes as well, and those may differ between equal circles. The 24
  // bytes are three doubles.
  static_assert(sizeof(_CMxCirc) == 24, "centre and radius without padding");
  return std::memcmp(this, other, sizeof(_CMxCirc)) == 0;
}

int _CMxCirc::ckDraw(CKDC* dc) const {
  dc->ckDrawCircle(m_centre, m_radius);
  return 1;
}

void CMxCirc::ckCalReg2D(CKDReg2D* region, CMxBase*) {
  if (region) _CMxCirc::ckCalReg2D(region);
}

int CMxCirc::ckGetReg2D(CKDReg2D* region) {
  _CMxCirc::ckCalReg2D(region);
  return 1;
}

int CMxCirc::ckGetSegMiddleVt(unsigned char reverse, unsigned char use1, tagDVT2D p1, unsigned char use2, tagDVT2D p2,
                              tagDVT2D* out) {
  if (use1 || use2) {
    _CMxArc arc;
    _ckGetSegEnt(reverse, use1, p1, use2, p2, &arc);
    return arc._ckGetSegMiddleVt(out);
  }
  // An uncut circle has no single middle, so this writes four points and returns 4; out must have
  // room for them.
  return ckGetMiddleVts(out);
}

tagDVT2D* CMxCirc::_ckGetAnyVt(unsigned char* out) {
  // Shared by all circles and overwritten by the next call.
  static tagDVT2D any;
  if (out) *out = 1;
  any = {m_centre.x + m_radius, m_centre.y};
  return &any;
}

// Hole.

void CMxHole::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) {
  _CMxCirc::ckRotate(c, s, cs);
  // Turning the circle moves only its centre, so the direction of the cross has to be turned
  // separately.
  m_angle = PositiveAngle(m_angle + std::atan2(s, cs));
}

void CMxHole::_ckMirror(double h) {
  _CMxCirc::_ckMirror(h);
  // A reflection in a level line takes an arm at a to -a, and pi - a is the opposite arm on the
  // same line. As the arms come in opposite pairs, the cross is the same: 30 degrees becomes 150,
  // whose opposite arm lies at 330.
  m_angle = PositiveAngle(kPi - m_angle);
}

void CMxHole::ckCalReg2D(CKDReg2D* region, CMxBase*) {
  if (region) ckGetReg2D(region);
}

int CMxHole::ckGetReg2D(CKDReg2D* r) {
  // The cross reaches 1.1 radii from the centre, as ckDraw extends it, so this box covers it at
  // any angle. Radius 10 gives a half width of 11.
  const double arm = 1.1 * m_radius;
  *r = CKDReg2D(m_centre.x - arm, m_centre.y - arm, m_centre.x + arm, m_centre.y + arm);
  return 1;
}

int CMxHole::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) {
    const double c = m_radius * std::cos(m_angle), s = m_radius * std::sin(m_angle);
    const double x = m_centre.x, y = m_centre.y;
    // Centre, the arm at the angle, its opposite, then the arms a quarter turn ahead and behind.
    // ckDraw reorders them to go round the circle.
    out[0] = m_centre, out[1] = {x + c, y + s}, out[2] = {x - c, y - s}, out[3] = {x - s, y + c},
    out[4] = {x + s, y - c};
  }
  return 5;
}

int CMxHole::czGetAlignXVts(tagDVT2D* out) const {
  if (out) *out = m_centre;
  return 1;
}

int CMxHole::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) { return detail::DrawExVts(*this, out, count); }

tagDVT2D* CMxHole::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  // One buffer for all holes, so use the points before the next call.
  static tagDVT2D points[5];
  return detail::StaticFeatures(*this, points, count, closed, 0);
}

namespace {

// Whether a colour, pen and line type pass the drawing filter of the device's drawing; a line type 0 always passes.
int HolePartShown(const CKDC* dc, int color, int pen, int ltype) {
  // Without a device or a drawing there is no filter, and the part is shown.
  if (!dc || !dc->m_pBase) return 1;
  const _CMxFilterECPLLG& f = dc->m_pBase->m_filter;
  if (!f.ckIsColorPenON(color, pen)) return 0;
  // Line types count from 1 here and from 0 in the filter, so type 4 is looked up as 3. With
  // m_actLType off, the type is not tested at all.
  return ltype == 0 || !f.m_actLType || f.ckIsLtypeON(ltype - 1);
}

}  // namespace

// The answer is also kept in m_figSwitch.
int CMxHole::ckIsDrawAttr1(CKDC* dc) {
  m_figSwitch = static_cast<std::uint8_t>(HolePartShown(dc, m_attr.m_color, m_attr.m_pen, m_attr.m_ltype));
  return m_figSwitch;
}

// The cross has its own colour and pen and is tested with line type 4, the type ckDraw sets for
// it; change both together.
int CMxHole::ckIsDrawAttr2(CKDC* dc) const { return HolePartShown(dc, m_attr.m_color2, m_attr.m_pen2, 4); }

int CMxHole::ckDraw(CKDC* dc) {
  // The circle goes out with the pen already selected on the device; only the cross selects one
  // here.
  if (ckIsDrawAttr1(dc)) dc->ckDrawCircle(m_centre, m_radius);
  if (!ckIsDrawAttr2(dc)) return 1;
  // The line type is swapped for the pen selection of the cross and put back at the end. The
  // return above comes before the swap, so it has nothing to restore; a new return below would
  // have to.
  const std::uint8_t ltype = m_attr.m_ltype;
  m_attr.m_ltype = 4;
  if (ckDrawAttrA(dc, dc->m_pBase, 2)) {
    tagDVT2D arms[5];
    ckGetFeatureVts(arms);
    // Arms at theta, theta + 90, theta + 180, theta + 270 degrees.
    const tagDVT2D order[4] = {arms[1], arms[3], arms[2], arms[4]};
    for (const tagDVT2D& a : order) dc->ckDrawLine(&m_centre, &a, 1);
    // The extensions beyond the circle keep the arms' line type with the pattern centred.
    for (const tagDVT2D& a : order) {
      // For centre (0,0) and an arm ending at (10,0), the extension runs from there to (11,0).
      const tagDVT2D far{m_centre.x + 1.1 * (a.x - m_centre.x), m_centre.y + 1.1 * (a.y - m_centre.y)};
      dc->ckDrawLine(&a, &far, 0);
    }
  }
  m_attr.m_ltype = ltype;
  return 1;
}

void CMxHole::ckLoadDefAttr(CMxBase* db, std::uint16_t mode) {
  // The general defaults come first because they also set the second pen and colour, which the
  // hole's own defaults then replace.
  CMxEnt::ckLoadDefAttr(db, mode);
  m_attr.m_pen2 = db->m_def.m_hole.pen2;
  m_attr.m_color2 = db->m_def.m_hole.color2;
}

void CMxHole::ckSaveDefAttr(CMxBase* db) {
  CMxEnt::ckSaveDefAttr(db);
  db->m_def.m_hole = {m_attr.m_pen2, m_attr.m_color2};
}

// Point.

void CMxPoint::ckLoadDef(CMxBase* db, int part) {
  // Part -1 loads both the attributes and the mark, 0 only the attributes, 1 only the mark.
  if (part == -1 || part == 0) ckLoadDefAttr(db, 0xFFFF);
  if (part == -1 || part == 1) m_mark = db->m_def.m_pointMark;
}

void CMxPoint::ckSaveDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckSaveDefAttr(db);
  if (part == -1 || part == 1) db->m_def.m_pointMark = m_mark;
}

void CMxPoint::ckScale(tagDVT2D c, double f, CMxBase*) { _kScaleVt2D(&m_pos, c, f); }
void CMxPoint::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) { _kRotateVt2D(m_pos, &m_pos, c, s, cs); }

void CMxPoint::ckCalReg2D(CKDReg2D* region, CMxBase*) {
  if (region) ckGetReg2D(region);
}

int CMxPoint::ckGetReg2D(CKDReg2D* region) {
  region->kInit(&m_pos);
  const CKDC* dc = CKDC::s_ckGetRegKDC();
  // A point has no extent, so its region grows by a margin that shrinks as the device scale rises:
  // a scale of 4 gives 0.5. The scale may be negative, hence fabs; at zero or without a registered
  // device the region stays a bare point.
  if (dc && dc->m_scaleX != 0.0) region->kExpand(std::fabs(2.0 / dc->m_scaleX));
  return 1;
}

int CMxPoint::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) *out = m_pos;
  return 1;
}

int CMxPoint::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) { return detail::DrawExVts(*this, out, count); }

tagDVT2D* CMxPoint::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = 1;
  if (closed) *closed = 0;
  // The live position, not a copy: writing to it moves the point.
  return &m_pos;
}

tagDVT2D* CMxPoint::ckGetMovKnots(int* count) {
  if (count) *count = 1;
  return &m_pos;
}

int CMxPoint::ckDraw(CKDC* dc) {
  CDC* out = dc->m_pDC;
  if (!out) return 1;
  CPoint p;
  dc->kMMtoIDC(m_pos, &p);
  switch (m_mark) {
    case 1: _kDrawPointPoint(out, p); break;
    case 2: _kDrawPointRect(out, p); break;
    case 3: _kDrawPointCross(out, p); break;
    // Any other mark draws nothing, yet the call still returns 1.
    default: break;
  }
  return 1;
}

}  // namespace ombrel
