// The single-arrow dimension: a length dimension drawn on one side, its one extension line
// and mark at point 4 and its dimension line running on past the virtual far end.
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

// The pairing of fields and m_ds slots here must match ckPutCMxDimExAttr exactly; otherwise a get
// followed by a put would move values between fields.
void CMxDims::ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const {
  CMxDim::ckGetCMxDimExAttr(db, x);
  x->m_termSize = m_ds[3], x->m_outsideArrow = m_ds[5], x->m_d1 = m_ds[0], x->m_tierOffset = m_ds[1];
  x->m_d4 = m_ds[2], x->m_breakLength = m_ds[4];
}

void CMxDims::ckPutCMxDimExAttr(const CMxDimExAttr* x) {
  CMxDim::ckPutCMxDimExAttr(x);
  PutKindBytes(x);
  m_dimAttr.m_separator = x->m_separator;
  m_ds[3] = x->m_termSize, m_ds[5] = x->m_outsideArrow, m_ds[0] = x->m_d1, m_ds[1] = x->m_tierOffset;
  m_ds[2] = x->m_d4, m_ds[4] = x->m_breakLength;
}

// The span goes into m_ds[1], the slot the attribute methods expose as m_tierOffset.
void CMxDims::_ckRePutCMxDimAttr(int index, int, double span) {
  m_ds[1] = span;
  m_dimAttr.m_levels = static_cast<std::uint8_t>(index);
  m_dimAttr.m_sequence = index == 1 ? 2 : 1;
}

int CMxDims::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) std::copy(m_vts, m_vts + 9, out);
  return 9;
}

// Point 7 is left out of both forms, and the brief form also drops point 5: it gives points 0 to
// 4, 6 and 8, the full form 0 to 6 and 8. A null out still yields the count.
int CMxDims::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) {
  const bool brief = option & 1;
  if (out) {
    const int n = brief ? 5 : 7;
    std::copy(m_vts, m_vts + n, out);
    if (brief) out[5] = m_vts[6];
    out[brief ? 6 : 7] = m_vts[8];
  }
  if (count) *count = brief ? 7 : 8;
  return 1;
}

// Returns the object's own array rather than a copy, so writes through it change the dimension.
// The count of 7 leaves out points 7 and 8.
tagDVT2D* CMxDims::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = 7;
  if (closed) *closed = 0;
  return m_vts;
}

int CMxDims::ckChxEntPnt(CMxBase* db, tagDVT2D* given, int whole, const tagDVT2D*) {
  tagDVT2D* p = m_vts;
  const tagDVT2D* n = given ? given : p;
  if (!given) whole = 1;
  // Both directions are read before the copy below overwrites p.
  const tagDVT2D newDir = Sub(n[3], n[2]), ownDir = Sub(p[3], p[2]);
  tagDVT2D d = ownDir;
  bool refresh = false;
  // A partial change keeps the old direction unless the old points 0 to 3 form a parallelogram and
  // the new direction is not parallel to the old one. The cross product decides: (10,0) against
  // (0,5) gives 50, so the new direction is used.
  if (whole) {
    d = newDir, refresh = true;
  } else if (Same(Sub(p[2], p[0]), Sub(p[3], p[1])) &&
             std::fabs(newDir.x * ownDir.y - newDir.y * ownDir.x) >= kDimTol) {
    d = newDir, refresh = true;
  }
  if (n != p) {
    std::copy(n, n + 6, p);
    // Point 6 is not taken from the caller's array.
    p[7] = n[7], p[8] = n[8];
  }
  CMxDiml::s_ckCalDimlBasePoint(p, d, p[2]);
  CMxDiml::s_ckCalDimlSpanPoint(db, 5, p, p[7], &m_ds[1], nullptr);
  ckCalDimLnVts(db, p);
  if (refresh) ckCalDimTextAngle(db, p[2], p[3], nullptr);
  ckMakeDimText(db);
  return 1;
}

void CMxDims::ckMakeDimText(CMxBase* db) {
  if (!db) return;
  tyTEXTVOL vol;
  ckGetDimTextVol(db, &vol, 0, nullptr);
  std::uint8_t& mode = m_dimAttr.m_leaderMode;
  const std::uint8_t saved = mode;
  const double x = m_text.m_hExtra, y = m_text.m_vExtra;
  // Mode 1 is switched to 0 only for the offset calculation. The saved mode and both extras are
  // then put back, so that calculation cannot displace them.
  if (saved == 1) mode = 0;
  ckCalDimLnTextRefOffset(db, m_vts, vol.width, nullptr, nullptr);
  if (saved == 1) mode = saved, m_text.m_hExtra = x, m_text.m_vExtra = y;
  ckSetTextDir(db, m_vts);
}

void CMxDims::ckGetDimentionVt(const CMxBase*, int mode, const tagDVT2D* tp, double charGap, double w, double h,
                               double s, tagDVT2D* out) const {
  if (m_dimAttr.kmDimA_dir() && mode == 0) {
    out[0] = out[1] = m_vts[4];
    return;
  }
  _ckGetLineBreaks(m_vts, 5, mode, tp, charGap, w, h, s, m_ds[5], out);
}

CMxSubGrp* CMxDims::ckCalcDrawFig(CMxBase* db, CKDC* dc) {
  const tagDVT2D* p = m_vts;
  _CMxFont scaled = m_text;
  const double r = db ? db->ckScaleFont(&scaled) : 1.0;
  const double s = r > 0 ? r : 1.0;
  tyTEXTVOL vol;
  if (db) ckGetDimTextVol(db, &vol, 0, dc);
  const double w = vol.width, h = vol.height;
  const int mode = !db ? 0 : m_dimAttr.kmIsRunDim() ? db->m_env.kGetEnvDimMode_srun() : db->m_env.kGetEnvDimMode_sstd();
  const tagDVT2D d = Sub(p[2], p[3]);
  const tagDVT2D a = Add(p[4], d);
  tagDVT2D out[2] = {p[4], p[4]};
  ckGetDimentionVt(db, mode, &a, scaled.m_width, w, h, s, out);
  const double c = Len(d);
  const double q = w / 2 + scaled.m_charGap + scaled.m_width;
  // Runs the line on past point 8, away from point 4. With p[4] at (0,0), p[8] at (40,0), c = 40
  // and q = 10, e is (50,0). A near-zero c would make the division blow up, so e then stays at
  // p[8].
  const tagDVT2D e = c < kDimTol ? p[8] : Add(p[8], Mul(Sub(p[8], p[4]), q / c));
  const bool horizontal = std::fabs(d.y) < kDimTol;
  const bool noBreak = mode == 0 || (mode == 3 && horizontal);
  const bool inside = m_dimAttr.kmDimA_dir();

  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(6));
  std::uint16_t n = 0;
  auto line = [&](tagDVT2D from, tagDVT2D to) {
    // n is both the next slot and the count, so it advances only when a piece was really stacked.
    if (fig->ckStackLine(n, from, to)) ++n;
  };
  if (m_dimAttr.kmDimA_sw1()) line(p[5], p[6]);
  if (noBreak) {
    line(out[1], e);
  } else {
    line(out[0], e);
    line(out[1], p[4]);
    if (!inside) {
      tagDVT2D in[2] = {p[4], p[4]};
      // The flag is flipped on the member itself to get the breaks for the inside direction. It
      // must be set back before leaving; this branch runs only when it was outside.
      m_dimAttr.kmDimA_SetInsideDir();
      ckGetDimentionVt(db, mode, &a, scaled.m_width, w, h, s, in);
      m_dimAttr.kmDimA_SetOutsideDir();
      line(in[1], p[4]);
    }
    if (c < q && (mode == 1 || ((mode == 2 || mode == 3) && horizontal))) line(out[1], e);
  }
  // For an outside arrow the reference point is a mirrored through point 4: p[4] = (10,0) and a =
  // (30,0) give (-10,0).
  const tagDVT2D from = inside ? a : Sub(Mul(p[4], 2), a);
  if (m_dimAttr.m_term1 && fig->ckStackTermMark(n, m_dimAttr.m_term1, p[4], from, s * m_ds[3])) ++n;
  // Callers must accept null when nothing was stacked; otherwise they own the returned figure.
  if (n == 0) return nullptr;
  fig->ckSetSizeEx(n);
  return fig.release();
}

void CMxDims::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  if (!db) return;
  const int sstd = db->m_env.kGetEnvDimMode_sstd();
  if (!m_dimAttr.kmIsRunDim() && (sstd == 2 || sstd == 3)) m_text.m_dir = {1, 0};
  if (!RebuildFigure(dc, db, &m_vts[8])) return;
  // The figure has no line ending at points 0 and 1, so they are added to the box separately,
  // after the rebuild.
  m_reg.kExpand(m_vts[0]);
  m_reg.kExpand(m_vts[1]);
}

void CMxDims::ckScale(tagDVT2D centre, double factor, CMxBase* db) {
  _kScaleVt2Ds(9, m_vts, centre, factor);
  if (db) ckCalReg2DckDC(nullptr, db);
}

void CMxDims::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase*) {
  // The extras are an offset, not a position, so they turn about (0,0) while the points turn about
  // centre.
  if (m_dimAttr.m_leaderMode != 0) {
    tagDVT2D o{m_text.m_hExtra, m_text.m_vExtra};
    _kRotateVt2D(o, &o, {0, 0}, sine, cosine);
    m_text.m_hExtra = o.x, m_text.m_vExtra = o.y;
  }
  _kRotateVt2Ds(9, m_vts, centre, sine, cosine);
}

void CMxDims::ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase*) {
  if (m_dimAttr.m_leaderMode == 1) _ckMirrorDimFontLfText(sine, cosine);
  _kMirrorVT2Ds(9, m_vts, centre, sine, cosine);
}

void CMxDims::_ckMirror(double h) { _kMirrorVt2Ds(9, m_vts, h); }

}  // namespace ombrel
