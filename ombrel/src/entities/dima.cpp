// Angle and arc-length dimensions: the dimension arc between the rays of the angle (or over
// the measured arc), its extension lines, the text at the arc's middle following its
// tangent, the arc broken around the text, outside tails and terminal marks, and mirrors
// that exchange the two sides.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/dim.h"
#include "ombrel/geometry.h"
#include "ombrel/textgeom.h"
#include "ombrel/transform.h"
#include "common.h"
#include "dimgeom.h"

namespace ombrel {

using namespace dimgeom;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The counter-clockwise angle at c from a to b, in [0, 2 pi).
double Sweep(tagDVT2D c, tagDVT2D a, tagDVT2D b) {
  double s = std::atan2(b.y - c.y, b.x - c.x) - std::atan2(a.y - c.y, a.x - c.x);
  while (s < 0) s += kTwoPi;
  while (s >= kTwoPi) s -= kTwoPi;
  return s;
}

tagDVT2D Turn(tagDVT2D p, tagDVT2D c, double angle) {
  tagDVT2D out;
  _kRotateVt2D(p, &out, c, std::sin(angle), std::cos(angle));
  return out;
}

// The point on the ray from c through toward at distance r (c when toward lies on c).
tagDVT2D OnRay(tagDVT2D c, tagDVT2D toward, double r) {
  const double l = Len(Sub(toward, c));
  return l < kDimTol ? c : Add(c, Mul(Sub(toward, c), r / l));
}

// The nearer crossing with the circle about c of radius r of the line from a along d; false when it misses.
bool CrossCircle(tagDVT2D a, tagDVT2D d, tagDVT2D c, double r, tagDVT2D near, tagDVT2D* out) {
  const tagDVT2D u = Unit(d, {1, 0}), f = Sub(a, c);
  const double b = Dot(f, u), q = Dot(f, f) - r * r, disc = b * b - q;
  if (disc < 0) return false;
  const double s = std::sqrt(disc);
  const tagDVT2D p1 = Add(a, Mul(u, -b - s)), p2 = Add(a, Mul(u, -b + s));
  *out = Len(Sub(p1, near)) <= Len(Sub(p2, near)) ? p1 : p2;
  return true;
}

// An arc about c from a, counter-clockwise by sweep, as a polyline of steps of at most 5 degrees.
std::vector<tagDVT2D> ArcPoints(tagDVT2D c, tagDVT2D a, double sweep) {
  const int n = std::max(2, static_cast<int>(std::ceil(sweep / (kTwoPi / 72))));
  std::vector<tagDVT2D> pts;
  for (int i = 0; i <= n; ++i) pts.push_back(Turn(a, c, sweep * i / n));
  return pts;
}

}  // namespace

template <int Type>
int CMxDimAngle<Type>::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) std::copy(this->m_vts, this->m_vts + 11, out);
  return 11;
}

template <int Type>
int CMxDimAngle<Type>::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) {
  const tagDVT2D* p = this->m_vts;
  if (!(option & 1)) {
    if (out) std::copy(p, p + 11, out);
    if (count) *count = 11;
    return 1;
  }
  if (out) {
    std::copy(p, p + 5, out);
    out[5] = p[7], out[6] = p[8], out[7] = p[9], out[8] = p[10];
  }
  if (count) *count = 9;
  return 1;
}

template <int Type>
void CMxDimAngle<Type>::s_ckDimaBasePoint(tagDVT2D* p, tagDVT2D pick) {
  const double r = Len(Sub(pick, p[0]));
  p[3] = Same(p[1], p[0]) ? p[0] : OnRay(p[0], p[1], r);
  p[4] = Same(p[2], p[0]) ? p[0] : OnRay(p[0], p[2], r);
}

template <int Type>
int CMxDimAngle<Type>::s_ckDimkBasePoint(unsigned char radial, tagDVT2D* p, tagDVT2D pick) {
  s_ckDimaBasePoint(p, pick);
  if (radial) return 1;
  const double r = Len(Sub(pick, p[0]));
  const double a = Sweep(p[0], p[1], p[2]);
  const tagDVT2D w = Sub(Turn(p[3], p[0], a / 2), p[0]);
  for (int i = 0; i < 2; ++i) {
    const tagDVT2D start = p[1 + i];
    const tagDVT2D near = a - M_PI <= 1e-12 ? Add(start, w) : start;
    if (!CrossCircle(start, w, p[0], r, near, &p[3 + i])) return 0;
  }
  return 1;
}

// The anchor at the arc's middle; the leader end shifted as the anchor moved.
static void PlaceAnchor(tagDVT2D* p, int mode) {
  const tagDVT2D old = p[9];
  const double a = Sweep(p[0], p[3], p[4]);
  p[9] = Same(p[3], p[4]) && Len(Sub(p[3], p[0])) >= kDimTol ? Sub(Mul(p[0], 2), p[3]) : Turn(p[3], p[0], a / 2);
  if (std::fabs(p[9].y - p[0].y) < kDimTol) p[9].y = p[0].y;
  if (mode <= 1) {
    p[10] = p[9];
  } else if (mode <= 3) {
    p[10] = Add(p[10], Sub(old, p[9]));
  }
}

template <int Type>
void CMxDimAngle<Type>::ckCalDimaVts(CMxBase* db, tagDVT2D* p, const tagDVT2D* refs) {
  const double s = PaperScale(db), e1 = s * this->m_ds[0], e2 = s * this->m_ds[2];
  for (int i = 0; i < 2; ++i) {
    if (refs) FitOriginToReference(p, i, refs + 2 * i);
    const tagDVT2D origin = p[1 + i], end = p[3 + i];
    const double r1 = Len(Sub(origin, p[0])), r3 = Len(Sub(end, p[0]));
    const bool arcInside = r3 < r1;
    const tagDVT2D toward = r1 >= kDimTol ? origin : end;
    if (std::fabs(r1 - r3) < kDimTol || e1 < kDimTol) {
      p[5 + i] = origin;
    } else if (e1 <= std::fabs(r1 - r3)) {
      const double r = arcInside ? r1 - e1 : r1 + e1;
      p[5 + i] = r1 < kDimTol ? p[0] : OnRay(p[0], origin, r);
    } else {
      p[5 + i] = end;
    }
    p[7 + i] = e2 >= kDimTol ? OnRay(p[0], toward, arcInside ? r3 - e2 : r3 + e2) : end;
  }
  PlaceAnchor(p, this->m_dimAttr.m_leaderMode);
}

template <int Type>
void CMxDimAngle<Type>::FitOriginToReference(tagDVT2D* p, int side, const tagDVT2D* ref) {
  const double ra = Len(Sub(ref[0], p[0])), rb = Len(Sub(ref[1], p[0]));
  const tagDVT2D far = ra >= rb ? ref[0] : ref[1];
  const double rf = std::max(ra, rb), rn = std::min(ra, rb);
  if (rf < kDimTol) return;
  const double r3 = Len(Sub(p[3 + side], p[0]));
  const tagDVT2D unit = Mul(Sub(far, p[0]), 1 / rf);
  if (r3 >= rn && r3 <= rf) {
    // The arc ends on the segment itself: no extension line on that side.
    if (side == 0) {
      this->m_dimAttr.ckSetDimA_sw1(0);
    } else {
      this->m_dimAttr.ckSetDimA_sw2(0);
    }
  } else {
    p[1 + side] = Add(r3 > rf ? far : p[0], unit);
  }
}

template <int Type>
void CMxDimAngle<Type>::ckCalDimkVts(CMxBase* db, tagDVT2D* p) {
  const double s = PaperScale(db), e1 = s * this->m_ds[0], e2 = s * this->m_ds[2];
  for (int i = 0; i < 2; ++i) {
    const tagDVT2D origin = p[1 + i], end = p[3 + i];
    const double d = Len(Sub(end, origin));
    if (d < kDimTol || e1 < kDimTol) {
      p[5 + i] = origin;
    } else if (d < e1) {
      p[5 + i] = end;
    } else {
      p[5 + i] = Add(origin, Mul(Sub(end, origin), e1 / d));
    }
    p[7 + i] = e2 >= kDimTol && d >= kDimTol ? Add(end, Mul(Sub(end, origin), e2 / d)) : end;
  }
  PlaceAnchor(p, this->m_dimAttr.m_leaderMode);
}

template <int Type>
int CMxDimAngle<Type>::ckChxEntPnt(CMxBase* db, tagDVT2D* given, int flag, const tagDVT2D* pick) {
  tagDVT2D* p = this->m_vts;
  if (given && given != p) std::copy(given, given + 5, p);
  if constexpr (Type == kTypeDimk) {
    if (pick) {
      const tagDVT2D m = Sub(Mid(p[3], p[4]), p[0]);
      const double r = Len(Sub(p[3], p[0]));
      const tagDVT2D at = Len(m) < kDimTol ? Turn(p[3], p[0], M_PI / 2) : Add(p[0], Mul(m, r / Len(m)));
      s_ckDimkBasePoint(static_cast<unsigned char>(this->m_dimAttr.kmDimA_atype()), p, at);
    }
    ckCalDimkVts(db, p);
  } else {
    ckCalDimaVts(db, p, pick);
    if (this->m_dimAttr.m_leaderMode == 0 || flag || !given) {
      if (Same(p[3], p[4])) {
        this->ckCalDimTextAngle(db, p[0], Turn(p[1], p[0], M_PI / 2), nullptr);
      } else {
        this->ckCalDimTextAngle(db, p[3], p[4], nullptr);
      }
    }
  }
  ckMakeDimText(db);
  return 1;
}

template <int Type>
int CMxDimAngle<Type>::_ckCalDimaStdTextRefOffset(const CMxBase* db, double* x, double* y, const tagDVT2D* p) const {
  const double g = db ? db->m_env.m_textOffset : 0.0;
  const int m = db ? db->m_env.kGetEnvDimMode_sstd() : 0;
  const bool inside = this->m_dimAttr.kmDimA_dir();
  tagDVT2D u = Unit(Sub(p[9], p[0]), {0, 1});
  int code;
  if (m == 0 && inside) {
    code = 4;
    const bool flat = std::fabs(u.y) < std::sin(0.1 * M_PI / 180);
    if (flat ? p[9].x > p[0].x : u.y < 0) u = Mul(u, -1);
  } else if (m <= 1 && !inside) {
    double deg = std::atan2(u.y, u.x) * 180 / M_PI;
    if (deg < 0) deg += 360;
    code = deg > 1e-6 && deg < 180 + 1e-6 ? 4 : 6;
  } else {
    code = 5, u = {0, 0};
  }
  *x = u.x * g, *y = u.y * g;
  return code;
}

template <int Type>
void CMxDimAngle<Type>::_ckSetDimaTextDir(const CMxBase* db, const tagDVT2D* p) {
  const double s = PaperScale(db);
  const tagDVT2D v = Sub(Add(p[9], Mul({this->m_text.m_hExtra, this->m_text.m_vExtra}, s)), p[0]);
  if (Len(v) <= kDimTol) return;
  tagDVT2D n = Unit({-v.y, v.x}, {1, 0});
  if (n.x < 0 || (std::fabs(n.x) < kDimTol && n.y < 0)) n = Mul(n, -1);
  this->m_text.m_dir = n;
}

template <int Type>
void CMxDimAngle<Type>::ckMakeDimText(CMxBase* db) {
  if (!db) return;
  RememberLayout(db);
  tagDVT2D* p = this->m_vts;
  tyTEXTVOL vol;
  this->ckGetDimTextVol(db, &vol, 0, nullptr);
  std::uint8_t& mode = this->m_dimAttr.m_leaderMode;
  double x = 0, y = 0;
  if (mode <= 1) this->m_text.m_placement = static_cast<std::uint8_t>(_ckCalDimaStdTextRefOffset(db, &x, &y, p));
  if (!this->ckGetDimnLlin(db, p, &p[10], &mode, this->m_ds[3])) return;
  if (mode == 0) this->m_text.m_hExtra = x, this->m_text.m_vExtra = y;
  const int sstd = db->m_env.kGetEnvDimMode_sstd();
  if ((mode >= 2 && mode <= 5) || sstd == 2 || sstd == 3) {
    this->ckSetTextDir(db, p);
  } else {
    _ckSetDimaTextDir(db, p);
  }
}

template <int Type>
void CMxDimAngle<Type>::ckGetDimentionVt(int mode, double w, double h, double g, tagDVT2D* gap, tagDVT2D* term) const {
  const tagDVT2D* p = this->m_vts;
  const bool inside = this->m_dimAttr.kmDimA_dir();
  gap[0] = gap[1] = p[9];
  if (w >= kDimTol && mode != 0) {
    const double r = Len(Sub(p[9], p[0]));
    const double half = mode == 1 ? w / 2 + g : std::hypot(w, h) / 2 + g;
    const double span = r < kDimTol ? kTwoPi : 2 * std::atan2(half, r);
    if (span < Sweep(p[0], p[3], p[4]) && inside) {
      gap[0] = Turn(p[9], p[0], -span / 2), gap[1] = Turn(p[9], p[0], span / 2);
    } else {
      gap[0] = p[3], gap[1] = p[4];
    }
  }
  for (int i = 0; i < 2; ++i) {
    const tagDVT2D v = Sub(p[3 + i], p[0]);
    // Toward the other end: counter-clockwise from P3, clockwise from P4.
    const bool ccw = (i == 0) == inside;
    term[i] = Add(p[3 + i], ccw ? tagDVT2D{-v.y, v.x} : tagDVT2D{v.y, -v.x});
  }
}

template <int Type>
CMxSubGrp* CMxDimAngle<Type>::ckCalcDrawFig(CMxBase* db, CKDC* dc) {
  const tagDVT2D* p = this->m_vts;
  const double s = PaperScale(db);
  const CMxDimAttr& a = this->m_dimAttr;
  tyTEXTVOL vol;
  if (db) this->ckGetDimTextVol(db, &vol, 0, dc);
  const int mode = db ? db->m_env.kGetEnvDimMode_sstd() : 0;
  tagDVT2D gap[2], term[2];
  ckGetDimentionVt(mode, vol.width, vol.height, s * this->m_text.m_charGap, gap, term);

  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(12));
  std::uint16_t n = 0;
  auto line = [&](tagDVT2D from, tagDVT2D to) {
    if (fig->ckStackLine(n, from, to)) ++n;
  };
  auto arc = [&](tagDVT2D from, double sweep) {
    std::vector<tagDVT2D> pts = ArcPoints(p[0], from, sweep);
    if (fig->ckStackPolyline(n, static_cast<int>(pts.size()), pts.data(), 1)) ++n;
  };
  if (a.kmDimA_sw1()) line(p[5], p[7]);
  const double whole = Same(p[3], p[4]) ? kTwoPi : Sweep(p[0], p[3], p[4]);
  if (mode == 0 || a.m_leaderMode >= 2) {
    arc(p[3], whole);
  } else {
    const tagDVT2D d0 = Sub(gap[0], p[3]), d1 = Sub(p[4], gap[1]);
    if (Dot(d0, d0) > 1e-12) arc(p[3], Sweep(p[0], p[3], gap[0]));
    if (Dot(d1, d1) > 1e-12) arc(gap[1], Sweep(p[0], gap[1], p[4]));
  }
  if (a.kmDimA_sw2()) line(p[6], p[8]);
  if (!a.kmDimA_dir()) {
    line(p[3], Add(p[3], Mul(Unit(Sub(term[0], p[3]), {1, 0}), s * this->m_ds[6])));
    line(p[4], Add(p[4], Mul(Unit(Sub(term[1], p[4]), {1, 0}), s * this->m_ds[7])));
  }
  auto mark = [&](int kind, tagDVT2D tip, tagDVT2D from, double size) {
    if (kind && fig->ckStackTermMark(n, kind, tip, from, size)) ++n;
  };
  if (a.m_leaderMode == 2 || a.m_leaderMode == 3) {
    line(p[9], p[10]);
    line(p[10], Add(p[10], Mul(Unit(p[11], {1, 0}), vol.width)));
    mark(a.m_termLeader, p[9], p[10], s * this->m_ds[5]);
  }
  mark(a.m_term1, p[3], term[0], s * this->m_ds[3]);
  mark(a.m_term2, p[4], term[1], s * this->m_ds[4]);
  if (n == 0) return nullptr;
  fig->ckSetSizeEx(n);
  return fig.release();
}

template <int Type>
void CMxDimAngle<Type>::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  if (!db) return;
  RememberLayout(db);
  const int sstd = db->m_env.kGetEnvDimMode_sstd();
  const int mode = this->m_dimAttr.m_leaderMode;
  if ((sstd == 2 || sstd == 3) && mode <= 1) this->m_text.m_dir = {1, 0};
  if (mode == 2 || mode == 3) this->FollowLeaderDirection(this->m_vts[11]);
  this->RebuildFigure(dc, db, &this->m_vts[9]);
}

template <int Type>
void CMxDimAngle<Type>::ckScale(tagDVT2D centre, double factor, CMxBase* db) {
  _kScaleVt2Ds(11, this->m_vts, centre, factor);
  if (db) ckCalReg2DckDC(nullptr, db);
}

template <int Type>
void CMxDimAngle<Type>::RememberLayout(const CMxBase* db) {
  if (!db) return;
  layoutScale_ = PaperScale(db);
  layoutGap_ = db->m_env.m_textOffset;
}

template <int Type>
void CMxDimAngle<Type>::LeaderFromTip(const CMxBase* db, tagDVT2D tip) {
  tagDVT2D* p = this->m_vts;
  p[11] = Unit(Sub(tip, p[10]), p[11]);
  const tagDVT2D d = ReadableDir(p[11]);
  this->m_text.m_dir = d;
  RememberLayout(db);
  const double s = layoutScale_, g = layoutGap_;
  this->m_text.m_hExtra = (p[10].x - p[9].x) / s - g * d.y;
  this->m_text.m_vExtra = (p[10].y - p[9].y) / s + g * d.x;
}

template <int Type>
void CMxDimAngle<Type>::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  tagDVT2D* p = this->m_vts;
  const int mode = this->m_dimAttr.m_leaderMode;
  tagDVT2D tip = Add(p[10], p[11]);
  _kRotateVt2Ds(11, p, centre, sine, cosine);
  if (mode == 2 || mode == 3) {
    _kRotateVt2D(tip, &tip, centre, sine, cosine);
    LeaderFromTip(db, tip);
  } else {
    tagDVT2D o{this->m_text.m_hExtra, this->m_text.m_vExtra};
    _kRotateVt2D(o, &o, {0, 0}, sine, cosine);
    this->m_text.m_hExtra = o.x, this->m_text.m_vExtra = o.y;
  }
}

template <int Type>
void CMxDimAngle<Type>::SwapSides() {
  tagDVT2D* p = this->m_vts;
  double* d = this->m_ds;
  CMxDimAttr& a = this->m_dimAttr;
  for (int i : {1, 3, 5, 7}) std::swap(p[i], p[i + 1]);
  std::swap(d[3], d[4]);
  std::swap(d[6], d[7]);
  std::swap(a.m_term1, a.m_term2);
  const int sw1 = a.kmDimA_sw1();
  a.ckSetDimA_sw1(a.kmDimA_sw2());
  a.ckSetDimA_sw2(sw1);
}

template <int Type>
void CMxDimAngle<Type>::ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  tagDVT2D* p = this->m_vts;
  const int mode = this->m_dimAttr.m_leaderMode;
  tagDVT2D tip = Add(p[10], p[11]);
  _kMirrorVT2Ds(11, p, centre, sine, cosine);
  if (mode == 1) {
    this->_ckMirrorDimFontLfText(sine, cosine);
  } else if (mode == 2 || mode == 3) {
    this->_ckMirrorDimFontLfText(sine, cosine);
    this->_ckMirrorDimFontLfFree(sine, cosine);
    _kMirrorVT2Ds(1, &tip, centre, sine, cosine);
    LeaderFromTip(db, tip);
  }
  SwapSides();
}

template <int Type>
void CMxDimAngle<Type>::_ckMirror(double h) {
  tagDVT2D* p = this->m_vts;
  const int mode = this->m_dimAttr.m_leaderMode;
  tagDVT2D tip = Add(p[10], p[11]);
  _kMirrorVt2Ds(11, p, h);
  if (mode == 2 || mode == 3) {
    tip.y = 2 * h - tip.y;
    LeaderFromTip(nullptr, tip);
  }
  SwapSides();
}

template class CMxDimAngle<kTypeDima>;
template class CMxDimAngle<kTypeDimk>;

}  // namespace ombrel
