// The radius dimension and the operations the radius family shares: the point edit, the
// text builder and the text offset, the dimension line from the centre or the arc point,
// the mark standing inside or outside the arc, and the refresh of figure and region.
#include <algorithm>
#include <cmath>
#include <memory>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/dim.h"
#include "ombrel/textgeom.h"
#include "ombrel/transform.h"
#include "common.h"
#include "dimgeom.h"

namespace ombrel {

using namespace dimgeom;

namespace {

// Pointing to +x, or up when vertical.
bool PointsRight(tagDVT2D u) { return std::fabs(u.x) >= kDimTol ? u.x > 0 : u.y > 0; }

}  // namespace

// The family's shared operations.

int CMxDim::_ckChxEntPntDimbdr(CMxBase* db, const tagDVT2D* given, int, tagDVT2D* own) {
  const int kind = m_dimAttr.m_kind;
  // Kinds 14 and 16 bring four points, the large-arc type five and the others three. given may be
  // null or the entity's own array; nothing is copied then, and the text is just rebuilt.
  if (given && given != own) {
    for (int i = 0; i < 3; ++i) own[i] = given[i];
    if (kind == 14 || kind == 16) own[3] = given[3];
    if (ckType() == kTypeDimb) own[3] = given[3], own[4] = given[4];
  }
  if (kind == 14) ckCalDimTextAngle(db, own[2], own[3], nullptr);
  ckMakeDimText(db);
  return 1;
}

void CMxDim::_ckMakeDimrText(CMxBase* db, tagDVT2D* p, double markSize) {
  if (!db) return;
  std::string text;
  ckCalDimnValueStr(db, text);
  const int kind = m_dimAttr.m_kind;
  std::uint8_t& mode = m_dimAttr.m_leaderMode;
  if (kind != 11 && kind != 12) {
    // The leader goes to p[4] for kind 14 and to p[3] for the others. mode is passed by address
    // and read again below, so the call can decide which branch runs. On a zero result this method
    // leaves the text fields alone.
    if (!ckGetDimnLlin(db, p, &p[kind == 14 ? 4 : 3], &mode, markSize)) return;
  }
  if (mode <= 1) {
    double x = 0, y = 0;
    m_text.m_placement = static_cast<std::uint8_t>(_ckCalDimrStdTextRefOffset(db, &x, &y, p));
    // Mode 1 holds a hand-placed offset, so the computed one is dropped there, except for kind 16.
    if (mode == 0 || kind == 16) m_text.m_hExtra = x, m_text.m_vExtra = y;
  }
  ckSetTextDir(db, p);
}

// p[0] is the centre, p[1] the point on the arc and p[2] the text point. For kind 10 with centre
// (0,0), p[1] = (10,0) and p[2] = (-15,0), the text is outside and to the left, so the code is 7.
// The offset is still (0,t), since the direction is turned to face right before its normal is
// taken.
int CMxDim::_ckCalDimrStdTextRefOffset(const CMxBase* db, double* x, double* y, const tagDVT2D* p) const {
  const double t = db ? db->m_env.m_textOffset : 0.0;
  const int kind = m_dimAttr.m_kind;
  const tagDVT2D u = Unit(Sub(p[2], p[0]), {1, 0});
  const bool down = std::fabs(u.x) >= kDimTol ? u.x < 0 : u.y < 0;
  const tagDVT2D up = down ? Mul(u, -1) : u;
  tagDVT2D off{-up.y * t, up.x * t};
  int code = 4;
  const bool insideCircle = Len(Sub(p[2], p[0])) < Len(Sub(p[1], p[0]));
  switch (kind) {
    case 10:
    case 13: code = insideCircle ? 4 : PointsRight(u) ? 1 : 7; break;
    case 11: code = 4; break;
    case 12: code = PointsRight(u) ? 1 : 7; break;
    // Here the direction is that of the line from p[2] to p[3], not from the centre. For a line
    // running left the normal is flipped, so the offset stays on the upper side.
    case 14: {
      const tagDVT2D d = Sub(p[3], p[2]);
      tagDVT2D n = Unit({-d.y, d.x}, {0, 1});
      if (!PointsRight(d)) n = Mul(n, -1);
      off = Mul(n, t);
      code = PointsRight(d) ? 1 : 7;
      break;
    }
    case 16: {
      // p[4] holds a direction here, not a position.
      const tagDVT2D v = ReadableDir(p[4]);
      off = {-v.y * t, v.x * t};
      code = m_dimAttr.m_leaderMode == 2 ? 1 : 7;
      break;
    }
    default: off = {0, 0}, code = 4;
  }
  *x = off.x, *y = off.y;
  return code;
}

// Renews the leader direction from the knee k and a second point, tip, that were moved alike; if
// the two coincide, the old direction stays. With offset set, the text is tied to the knee in
// paper units: k = (30,10), t = (20,10), s = 2, g = 1 and a leader along +x give m_hExtra = 5 and
// m_vExtra = 1.
void CMxDim::LeaderTurned(const CMxBase* db, tagDVT2D* k, tagDVT2D* d, const tagDVT2D* t, tagDVT2D tip, bool offset) {
  *d = Unit(Sub(tip, *k), *d);
  const tagDVT2D r = ReadableDir(*d);
  m_text.m_dir = r;
  if (!offset) return;
  const double s = PaperScale(db), g = db ? db->m_env.m_textOffset : 0.0;
  m_text.m_hExtra = (k->x - t->x) / s - g * r.y;
  m_text.m_vExtra = (k->y - t->y) / s + g * r.x;
}

// The offset is a vector, so it is turned about the origin and not about the centre of the
// rotation.
void CMxDim::TurnOffset(double sine, double cosine) {
  tagDVT2D o{m_text.m_hExtra, m_text.m_vExtra};
  _kRotateVt2D(o, &o, {0, 0}, sine, cosine);
  m_text.m_hExtra = o.x, m_text.m_vExtra = o.y;
}

// Radius dimension.

int CMxDimr::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) std::copy(m_vts, m_vts + 4, out);
  return 4;
}

int CMxDimr::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  if (out) std::copy(m_vts, m_vts + 4, out);
  if (count) *count = 4;
  return 1;
}

tagDVT2D* CMxDimr::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = 3;
  if (closed) *closed = 1;
  return m_vts;
}

// a is the text width and s the paper scale. Kind 10 starts the line at the centre, the others at
// the arc point; comparing d with e tells whether the text point is nearer to that start than the
// radius.
void CMxDimr::ckGetDimentionVt(double a, double s, tagDVT2D* out) const {
  const tagDVT2D* p = m_vts;
  const bool fromCentre = m_dimAttr.m_kind == 10;
  const double d = Len(Sub(p[1], p[0]));
  const double e = Len(Sub(p[2], fromCentre ? p[0] : p[1]));
  out[0] = fromCentre ? p[0] : p[1];
  if (m_dimAttr.m_leaderMode >= 2) {
    out[1] = fromCentre ? p[1] : p[0];
  } else if (!m_dimAttr.kmDimA_dir() && d > e) {
    // The mark stands outside here, so the line runs on past the arc to carry it. With centre
    // (0,0), p[1] = (10,0), s = 1 and m_ds[1] = 3 it ends at (13,0).
    out[1] = d < kDimTol ? p[0] : Add(p[1], Mul(Sub(p[1], p[0]), s * m_ds[1] / d));
  } else if (d > e) {
    out[1] = fromCentre ? p[1] : p[0];
  } else if (fromCentre) {
    // Runs on along the full text width: centre (0,0), p[2] = (15,0) and a = 6 end the line at
    // (21,0).
    out[1] = e < kDimTol ? p[0] : Add(p[2], Mul(Sub(p[2], p[0]), a / e));
  } else {
    // Half the width is added here: from p[1] = (10,0) through p[2] = (-5,0) with a = 6, the line
    // ends at (-8,0).
    out[1] = e < kDimTol ? p[1] : Add(p[2], Mul(Sub(p[2], p[1]), a / 2 / e));
  }
}

// The second point sets the side on which the mark stands: the centre, or its mirror image beyond
// the tip. For centre (0,0) and tip (10,0) that is (0,0) or (20,0).
void CMxDimr::ckGetDimTermVt(int opposite, tagDVT2D* out) const {
  const tagDVT2D tip = opposite ? Sub(Mul(m_vts[0], 2), m_vts[1]) : m_vts[1];
  out[0] = tip;
  out[1] = m_dimAttr.kmDimA_dir() ? m_vts[0] : Sub(Mul(tip, 2), m_vts[0]);
}

CMxSubGrp* CMxDimr::ckCalcDrawFig(CMxBase* db, CKDC* dc) {
  // Changes the stored kind, so ckGetDimentionVt, which tests for 10, starts the line at the
  // centre.
  if (m_dimAttr.m_kind == 45) m_dimAttr.m_kind = 10;
  const double s = PaperScale(db);
  tyTEXTVOL vol;
  if (db) ckGetDimTextVol(db, &vol, 0, dc);
  const double a = vol.width;
  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(3));
  // n counts the accepted parts and is also the next slot, so a refused part leaves no hole. The
  // group is cut to n at the end; with no part at all the result is null. The caller owns the
  // figure.
  std::uint16_t n = 0;
  tagDVT2D line[2];
  ckGetDimentionVt(a, s, line);
  if (fig->ckStackLine(n, line[0], line[1])) ++n;
  tagDVT2D mark[2];
  ckGetDimTermVt(0, mark);
  if (m_dimAttr.m_term1 && fig->ckStackTermMark(n, m_dimAttr.m_term1, mark[0], mark[1], s * m_ds[0])) ++n;
  const int mode = m_dimAttr.m_leaderMode;
  if (mode == 2 || mode == 3) {
    tagDVT2D pts[3] = {m_vts[1], m_vts[3], Add(m_vts[3], Mul(Unit(m_vts[4], {1, 0}), a))};
    if (fig->ckStackPolyline(n, 3, pts, 1)) ++n;
  }
  if (n == 0) return nullptr;
  fig->ckSetSizeEx(n);
  return fig.release();
}

void CMxDimr::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  if (!db) return;
  const tagDVT2D d = m_vts[4];
  // The text has to take up the leader direction before RebuildFigure works with it. A zero
  // direction is skipped.
  if ((std::fabs(d.x) > 1e-15 || std::fabs(d.y) > 1e-15) && m_dimAttr.m_leaderMode >= 2) FollowLeaderDirection(d);
  RebuildFigure(dc, db, &m_vts[2]);
}

void CMxDimr::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  const int mode = m_dimAttr.m_leaderMode;
  // m_vts[4] is a direction and can't be turned like a point, so knee plus direction is turned and
  // the difference taken again. Knee (5,0) and direction (1,0) give tip (6,0); a quarter turn
  // about the origin makes them (0,5) and (0,6), so the direction is (0,1). The sum must be formed
  // before the points move.
  tagDVT2D tip = Add(m_vts[3], m_vts[4]);
  _kRotateVt2Ds(4, m_vts, centre, sine, cosine);
  if (mode == 1) {
    TurnOffset(sine, cosine);
  } else if (mode == 2 || mode == 3) {
    _kRotateVt2D(tip, &tip, centre, sine, cosine);
    LeaderTurned(db, &m_vts[3], &m_vts[4], &m_vts[2], tip, true);
  }
}

// The radius and the diameter scale and mirror alike: points 0 to 3, the leader rebuilt.
template <class D>
static void ScaleFamily(D& d, tagDVT2D centre, double factor, CMxBase* db) {
  // Point 4 is left out, as a direction has no position or size to scale.
  _kScaleVt2Ds(4, d.m_vts, centre, factor);
  if (db) d.ckCalReg2DckDC(nullptr, db);
}

// The text helpers run while the points are still unmirrored. LeaderTurned comes last, because it
// reads the mirrored knee and text point.
template <class D>
static void MirrorFamily(D& d, tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  const int mode = d.m_dimAttr.m_leaderMode;
  tagDVT2D tip = Add(d.m_vts[3], d.m_vts[4]);
  if (mode == 1) d._ckMirrorDimFontLfText(sine, cosine);
  if (mode == 2 || mode == 3) d._ckMirrorDimFontLfFree(sine, cosine);
  _kMirrorVT2Ds(4, d.m_vts, centre, sine, cosine);
  if (mode == 2 || mode == 3) {
    _kMirrorVT2Ds(1, &tip, centre, sine, cosine);
    d.LeaderTurned(db, &d.m_vts[3], &d.m_vts[4], &d.m_vts[2], tip, true);
  }
}

// Mirrors across the line y = h. There is no database to give the paper scale, so LeaderTurned
// renews the direction but not the offset. With h = 5, a tip at y = 7 goes to 3.
template <class D>
static void MirrorFamilyY(D& d, double h) {
  tagDVT2D tip = Add(d.m_vts[3], d.m_vts[4]);
  _kMirrorVt2Ds(4, d.m_vts, h);
  if (d.m_dimAttr.m_leaderMode == 2 || d.m_dimAttr.m_leaderMode == 3) {
    tip.y = 2 * h - tip.y;
    d.LeaderTurned(nullptr, &d.m_vts[3], &d.m_vts[4], &d.m_vts[2], tip, false);
  }
}

void CMxDimr::ckScale(tagDVT2D centre, double factor, CMxBase* db) { ScaleFamily(*this, centre, factor, db); }
void CMxDimr::ckMirror(tagDVT2D c, double s, double cs, CMxBase* db) { MirrorFamily(*this, c, s, cs, db); }
void CMxDimr::_ckMirror(double h) { MirrorFamilyY(*this, h); }

int CMxDimr::ckChxEntPnt(CMxBase* db, tagDVT2D* given, int, const tagDVT2D*) {
  return _ckChxEntPntDimbdr(db, given, 0, m_vts);
}

// Large-arc radius.

int CMxDimb::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) std::copy(m_vts, m_vts + 5, out);
  return 5;
}

int CMxDimb::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  if (out) std::copy(m_vts, m_vts + 5, out);
  if (count) *count = 5;
  return 1;
}

tagDVT2D* CMxDimb::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = 5;
  if (closed) *closed = 1;
  return m_vts;
}

// The line is the path through points 1 to 4 and takes no account of the text width, so a longer
// value doesn't stretch it. The mark sits on point 1 and is aimed by point 0.
CMxSubGrp* CMxDimb::ckCalcDrawFig(CMxBase* db, CKDC*) {
  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(2));
  std::uint16_t n = 0;
  tagDVT2D pts[4] = {m_vts[1], m_vts[2], m_vts[3], m_vts[4]};
  if (fig->ckStackPolyline(n, 4, pts, 1)) ++n;
  if (m_dimAttr.m_term1 && fig->ckStackTermMark(n, m_dimAttr.m_term1, m_vts[1], m_vts[0], PaperScale(db) * m_ds[0]))
    ++n;
  if (n == 0) return nullptr;
  fig->ckSetSizeEx(n);
  return fig.release();
}

void CMxDimb::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  if (db) RebuildFigure(dc, db, &m_vts[2]);
}

void CMxDimb::ckScale(tagDVT2D centre, double factor, CMxBase* db) {
  _kScaleVt2Ds(5, m_vts, centre, factor);
  if (db) ckCalReg2DckDC(nullptr, db);
}

// The five points are turned as positions, so no direction has to be carried through as a tip; a
// hand-placed offset is the one vector to turn.
void CMxDimb::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase*) {
  if (m_dimAttr.m_leaderMode == 1) TurnOffset(sine, cosine);
  _kRotateVt2Ds(5, m_vts, centre, sine, cosine);
}

void CMxDimb::ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase*) {
  if (m_dimAttr.m_leaderMode == 1) _ckMirrorDimFontLfText(sine, cosine);
  _kMirrorVT2Ds(5, m_vts, centre, sine, cosine);
}

void CMxDimb::_ckMirror(double h) { _kMirrorVt2Ds(5, m_vts, h); }

// Diameter.

int CMxDimd::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) std::copy(m_vts, m_vts + 4, out);
  return 4;
}

int CMxDimd::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  if (out) std::copy(m_vts, m_vts + 4, out);
  if (count) *count = 4;
  return 1;
}

tagDVT2D* CMxDimd::ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) {
  // Static, because the caller is given a pointer to them that must outlive the call.
  static const unsigned char kPlain[4] = {0, 0, 0, 0}, kOther[4] = {0xFF, 0, 0, 0};
  const int kind = m_dimAttr.m_kind;
  if (count) *count = kind == 13 ? 3 : 4;
  if (kinds) *kinds = kind == 13 || kind == 16 ? kPlain : kOther;
  if (closed) *closed = 1;
  return m_vts;
}

void CMxDimd::ckGetDimentionVt(double w, double s, tagDVT2D* out) const {
  const tagDVT2D* p = m_vts;
  const tagDVT2D m = Sub(Mul(p[0], 2), p[1]);
  const double r = Len(Sub(p[1], p[0])), t = Len(Sub(p[2], p[0])), l = s * m_ds[1];
  const bool inside = m_dimAttr.kmDimA_dir();
  // Moves an end away from the centre by l. With a zero radius the {0,0} fallback leaves the point
  // where it is.
  auto outward = [&](tagDVT2D e) { return Add(e, Mul(Unit(Sub(e, p[0]), {0, 0}), l)); };
  if (m_dimAttr.m_leaderMode >= 2 && m_dimAttr.m_leaderMode <= 5) {
    if (m_dimAttr.m_kind == 16) {
      out[0] = p[1], out[1] = p[3];
      return;
    }
    // Starting from the end of the diameter farther from the knee makes the line cross the whole
    // circle. With centre (0,0), p[1] = (10,0) and p[3] = (18,0) the distances are 8 and 28, so it
    // starts from (-10,0).
    const tagDVT2D far = Len(Sub(p[1], p[3])) >= Len(Sub(m, p[3])) ? p[1] : m;
    out[0] = inside ? far : outward(far), out[1] = p[3];
  } else if (r <= t) {
    out[0] = inside ? p[1] : outward(p[1]);
    // A text distance of 15 and a width of 6 give the factor 21/15, so the line reaches 21 from
    // the centre.
    out[1] = t < kDimTol ? p[0] : Add(p[0], Mul(Sub(p[2], p[0]), (t + w) / t));
  } else if (inside) {
    out[0] = p[1], out[1] = m;
  } else {
    out[0] = outward(p[1]), out[1] = outward(m);
  }
}

CMxSubGrp* CMxDimd::ckCalcDrawFig(CMxBase* db, CKDC*) {
  const double s = PaperScale(db);
  tyTEXTVOL vol;
  if (db) ckGetDimTextVol(db, &vol, 0, nullptr);
  tagDVT2D line[2];
  ckGetDimentionVt(vol.width, s, line);
  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(4));
  std::uint16_t n = 0;
  if (fig->ckStackLine(n, line[0], line[1])) ++n;
  const int kind = m_dimAttr.m_term1;
  tagDVT2D mark[2];
  // Kind 16 gets one mark; the others get one at both ends of the diameter.
  for (int opposite = 0; opposite < (m_dimAttr.m_kind == 16 ? 1 : 2); ++opposite) {
    ckGetDimTermVt(opposite, mark);
    if (kind && fig->ckStackTermMark(n, kind, mark[0], mark[1], s * m_ds[0])) ++n;
  }
  const int mode = m_dimAttr.m_leaderMode;
  if (mode == 2 || mode == 3) {
    // In modes 2 and 3 ckGetDimentionVt has already ended the line at m_vts[3], so the nearer end
    // is the knee itself.
    const tagDVT2D start = Len(Sub(line[0], m_vts[3])) <= Len(Sub(line[1], m_vts[3])) ? line[0] : line[1];
    tagDVT2D pts[3] = {start, m_vts[3], Add(m_vts[3], Mul(Unit(m_vts[4], {1, 0}), vol.width))};
    if (fig->ckStackPolyline(n, 3, pts, 1)) ++n;
  }
  if (n == 0) return nullptr;
  fig->ckSetSizeEx(n);
  return fig.release();
}

void CMxDimd::ckGetDimTermVt(int opposite, tagDVT2D* out) const {
  const tagDVT2D tip = opposite ? Sub(Mul(m_vts[0], 2), m_vts[1]) : m_vts[1];
  out[0] = tip;
  out[1] = m_dimAttr.kmDimA_dir() ? m_vts[0] : Sub(Mul(tip, 2), m_vts[0]);
}

void CMxDimd::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  if (!db) return;
  const tagDVT2D d = m_vts[4];
  if ((std::fabs(d.x) > 1e-15 || std::fabs(d.y) > 1e-15) && m_dimAttr.m_leaderMode >= 2) FollowLeaderDirection(d);
  RebuildFigure(dc, db, &m_vts[2]);
}

void CMxDimd::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  const int mode = m_dimAttr.m_leaderMode;
  if (mode == 1) TurnOffset(sine, cosine);
  if (mode != 2 && mode != 3) {
    _kRotateVt2Ds(4, m_vts, centre, sine, cosine);
    return;
  }
  double sx = 0, sy = 0;
  // The standard offset depends on the points, so it has to be worked out before they turn.
  if (m_dimAttr.m_kind == 16) _ckCalDimrStdTextRefOffset(db, &sx, &sy, m_vts);
  const tagDVT2D old{m_text.m_hExtra, m_text.m_vExtra};
  tagDVT2D tip = Add(m_vts[3], m_vts[4]);
  _kRotateVt2Ds(4, m_vts, centre, sine, cosine);
  _kRotateVt2D(tip, &tip, centre, sine, cosine);
  LeaderTurned(db, &m_vts[3], &m_vts[4], &m_vts[2], tip, true);
  // LeaderTurned has just replaced the offset. An old one that differed from the standard is
  // therefore turned as a vector and added: (3,0) becomes (0,3) in a quarter turn.
  if (m_dimAttr.m_kind == 16 && (std::fabs(old.x - sx) >= kDimTol || std::fabs(old.y - sy) >= kDimTol)) {
    tagDVT2D o = old;
    _kRotateVt2D(o, &o, {0, 0}, sine, cosine);
    m_text.m_hExtra += o.x, m_text.m_vExtra += o.y;
  }
}

void CMxDimd::ckScale(tagDVT2D centre, double factor, CMxBase* db) { ScaleFamily(*this, centre, factor, db); }
void CMxDimd::ckMirror(tagDVT2D c, double s, double cs, CMxBase* db) { MirrorFamily(*this, c, s, cs, db); }
void CMxDimd::_ckMirror(double h) { MirrorFamilyY(*this, h); }

// Chamfer.

int CMxDimc::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) std::copy(m_vts, m_vts + 5, out);
  return 5;
}

int CMxDimc::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  if (out) std::copy(m_vts, m_vts + 5, out);
  if (count) *count = 5;
  return 1;
}

tagDVT2D* CMxDimc::ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) {
  static const unsigned char kKinds[4] = {0, 0, 0xFD, 0xFD};
  if (count) *count = 4;
  if (kinds) *kinds = kKinds;
  if (closed) *closed = 1;
  return m_vts;
}

// Not const: with a leader it also normalises m_vts[5] and sets the text direction from it. out
// needs room for three points, and count tells whether two or three were written.
void CMxDimc::ckGetDimentionVt(double w, int* count, tagDVT2D* out) {
  const int mode = m_dimAttr.m_leaderMode;
  if (mode == 2 || mode == 3) {
    m_vts[5] = Unit(m_vts[5], {1, 0});
    m_text.m_dir = ReadableDir(m_vts[5]);
    out[0] = m_vts[2], out[1] = m_vts[4], out[2] = Add(m_vts[4], Mul(m_vts[5], w));
    *count = 3;
    return;
  }
  const double l = Len(Sub(m_vts[3], m_vts[2]));
  out[0] = m_vts[2];
  // With l = 10 and w = 5 the factor is 1.5, so the line runs on along the text. A line without
  // length keeps both ends on m_vts[2], which avoids dividing by zero.
  out[1] = l < kDimTol ? m_vts[2] : Add(m_vts[2], Mul(Sub(m_vts[3], m_vts[2]), (l + w) / l));
  *count = 2;
}

CMxSubGrp* CMxDimc::ckCalcDrawFig(CMxBase* db, CKDC*) {
  tyTEXTVOL vol;
  if (db) ckGetDimTextVol(db, &vol, 0, nullptr);
  tagDVT2D pts[3];
  int count = 0;
  ckGetDimentionVt(vol.width, &count, pts);
  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(2));
  std::uint16_t n = 0;
  if (fig->ckStackPolyline(n, count, pts, 1)) ++n;
  if (m_dimAttr.m_term1 && fig->ckStackTermMark(n, m_dimAttr.m_term1, m_vts[2], m_vts[3], PaperScale(db) * m_ds[0]))
    ++n;
  if (n == 0) return nullptr;
  fig->ckSetSizeEx(n);
  return fig.release();
}

void CMxDimc::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  if (!db) return;
  // The chamfer keeps its leader one slot later than the radius does: knee in m_vts[4], direction
  // in m_vts[5], text point in m_vts[3].
  const tagDVT2D d = m_vts[5];
  if ((std::fabs(d.x) > 1e-15 || std::fabs(d.y) > 1e-15) && m_dimAttr.m_leaderMode >= 2) FollowLeaderDirection(d);
  RebuildFigure(dc, db, &m_vts[3]);
}

void CMxDimc::ckScale(tagDVT2D centre, double factor, CMxBase* db) {
  _kScaleVt2Ds(5, m_vts, centre, factor);
  if (db) ckCalReg2DckDC(nullptr, db);
}

void CMxDimc::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  const int mode = m_dimAttr.m_leaderMode;
  // Formed before the rotation, so that knee and tip go through the same turn and their difference
  // gives the new direction.
  tagDVT2D tip = Add(m_vts[4], m_vts[5]);
  if (mode == 1) TurnOffset(sine, cosine);
  _kRotateVt2Ds(5, m_vts, centre, sine, cosine);
  if (mode == 2 || mode == 3) {
    _kRotateVt2D(tip, &tip, centre, sine, cosine);
    LeaderTurned(db, &m_vts[4], &m_vts[5], &m_vts[3], tip, true);
  }
}

void CMxDimc::ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  const int mode = m_dimAttr.m_leaderMode;
  tagDVT2D tip = Add(m_vts[4], m_vts[5]);
  if (mode == 1) _ckMirrorDimFontLfText(sine, cosine);
  // Has to come before the points are mirrored; LeaderTurned then sets the offset from the
  // mirrored knee.
  if (mode == 2 || mode == 3) _ckMirrorDimFontLfFree(sine, cosine);
  _kMirrorVT2Ds(5, m_vts, centre, sine, cosine);
  if (mode == 2 || mode == 3) {
    _kMirrorVT2Ds(1, &tip, centre, sine, cosine);
    LeaderTurned(db, &m_vts[4], &m_vts[5], &m_vts[3], tip, true);
  }
}

void CMxDimc::_ckMirror(double h) {
  tagDVT2D tip = Add(m_vts[4], m_vts[5]);
  _kMirrorVt2Ds(5, m_vts, h);
  if (m_dimAttr.m_leaderMode == 2 || m_dimAttr.m_leaderMode == 3) {
    tip.y = 2 * h - tip.y;
    // Without a database the offset keeps its stored value, and the leader and text directions are
    // renewed.
    LeaderTurned(nullptr, &m_vts[4], &m_vts[5], &m_vts[3], tip, false);
  }
}

}  // namespace ombrel
