// The radius dimension and the operations the radius family shares: the point edit, the
// text builder and the text offset, the dimension line from the centre or the arc point,
// the mark standing inside or outside the arc, and the refresh of figure and region.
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
    if (!ckGetDimnLlin(db, p, &p[kind == 14 ? 4 : 3], &mode, markSize)) return;
  }
  if (mode <= 1) {
    double x = 0, y = 0;
    m_text.m_placement = static_cast<std::uint8_t>(_ckCalDimrStdTextRefOffset(db, &x, &y, p));
    if (mode == 0 || kind == 16) m_text.m_hExtra = x, m_text.m_vExtra = y;
  }
  ckSetTextDir(db, p);
}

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
    case 14: {
      const tagDVT2D d = Sub(p[3], p[2]);
      tagDVT2D n = Unit({-d.y, d.x}, {0, 1});
      if (!PointsRight(d)) n = Mul(n, -1);
      off = Mul(n, t);
      code = PointsRight(d) ? 1 : 7;
      break;
    }
    case 16: {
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

void CMxDimr::ckGetDimentionVt(double a, double s, tagDVT2D* out) const {
  const tagDVT2D* p = m_vts;
  const bool fromCentre = m_dimAttr.m_kind == 10;
  const double d = Len(Sub(p[1], p[0]));
  const double e = Len(Sub(p[2], fromCentre ? p[0] : p[1]));
  out[0] = fromCentre ? p[0] : p[1];
  if (m_dimAttr.m_leaderMode >= 2) {
    out[1] = fromCentre ? p[1] : p[0];
  } else if (!m_dimAttr.kmDimA_dir() && d > e) {
    out[1] = d < kDimTol ? p[0] : Add(p[1], Mul(Sub(p[1], p[0]), s * m_ds[1] / d));
  } else if (d > e) {
    out[1] = fromCentre ? p[1] : p[0];
  } else if (fromCentre) {
    out[1] = e < kDimTol ? p[0] : Add(p[2], Mul(Sub(p[2], p[0]), a / e));
  } else {
    out[1] = e < kDimTol ? p[1] : Add(p[2], Mul(Sub(p[2], p[1]), a / 2 / e));
  }
}

void CMxDimr::ckGetDimTermVt(int opposite, tagDVT2D* out) const {
  const tagDVT2D tip = opposite ? Sub(Mul(m_vts[0], 2), m_vts[1]) : m_vts[1];
  out[0] = tip;
  out[1] = m_dimAttr.kmDimA_dir() ? m_vts[0] : Sub(Mul(tip, 2), m_vts[0]);
}

CMxSubGrp* CMxDimr::ckCalcDrawFig(CMxBase* db, CKDC* dc) {
  if (m_dimAttr.m_kind == 45) m_dimAttr.m_kind = 10;
  const double s = PaperScale(db);
  tyTEXTVOL vol;
  if (db) ckGetDimTextVol(db, &vol, 0, dc);
  const double a = vol.width;
  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(3));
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
  if ((std::fabs(d.x) > 1e-15 || std::fabs(d.y) > 1e-15) && m_dimAttr.m_leaderMode >= 2) FollowLeaderDirection(d);
  RebuildFigure(dc, db, &m_vts[2]);
}

void CMxDimr::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  const int mode = m_dimAttr.m_leaderMode;
  tagDVT2D tip = Add(m_vts[3], m_vts[4]);
  _kRotateVt2Ds(4, m_vts, centre, sine, cosine);
  if (mode == 1) {
    tagDVT2D o{m_text.m_hExtra, m_text.m_vExtra};
    _kRotateVt2D(o, &o, {0, 0}, sine, cosine);
    m_text.m_hExtra = o.x, m_text.m_vExtra = o.y;
  } else if (mode == 2 || mode == 3) {
    _kRotateVt2D(tip, &tip, centre, sine, cosine);
    m_vts[4] = Unit(Sub(tip, m_vts[3]), m_vts[4]);
    const tagDVT2D r = ReadableDir(m_vts[4]);
    m_text.m_dir = r;
    const double s = PaperScale(db), t = db ? db->m_env.m_textOffset : 0.0;
    m_text.m_hExtra = (m_vts[3].x - m_vts[2].x) / s - t * r.y;
    m_text.m_vExtra = (m_vts[3].y - m_vts[2].y) / s + t * std::fabs(r.x);
  }
}

int CMxDimr::ckChxEntPnt(CMxBase* db, tagDVT2D* given, int, const tagDVT2D*) {
  return _ckChxEntPntDimbdr(db, given, 0, m_vts);
}

}  // namespace ombrel
