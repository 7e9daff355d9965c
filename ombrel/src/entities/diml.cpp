// The length dimension: its exchange, series set-up, base-line and span rules, point
// edits, transforms, the text builder, the figure with the dimension line broken around
// the text, and the refresh of figure, text box and region.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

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

// The readable text direction along a leader direction.

}  // namespace

// ckCalDimLnVts multiplies these three lengths by the paper scale before laying out the points.
// Slot 1 is the signed span from the base line to the dimension line: s_ckCalDimlSpanPoint keeps
// its sign up to date, and that sign tells on which side the line lies.
CMxDim::DimLineLengths CMxDiml::ckGetDimLineLengths() const { return {m_ds[0], m_ds[1], m_ds[2]}; }

CMxDim::TermSizes CMxDiml::ckGetTermSizes() const { return {m_dimAttr.m_term1, m_dimAttr.m_term2, m_ds[3], m_ds[4]}; }

void CMxDiml::ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const {
  CMxDim::ckGetCMxDimExAttr(db, x);
  x->m_d1 = m_ds[0], x->m_tierOffset = m_ds[1], x->m_d4 = m_ds[2], x->m_termSize = m_ds[3], x->m_d9 = m_ds[5];
  x->m_angle = m_ds[6], x->m_breakLength = m_ds[7], x->m_outsideArrow = m_ds[8];
}

// The exchange record carries one mark size and one outside length, so each of them fills two
// slots here, while the getter above reads back the first slot of each pair.
void CMxDiml::ckPutCMxDimExAttr(const CMxDimExAttr* x) {
  CMxDim::ckPutCMxDimExAttr(x);
  m_ds[0] = x->m_d1, m_ds[1] = x->m_tierOffset, m_ds[2] = x->m_d4, m_ds[3] = m_ds[4] = x->m_termSize;
  m_ds[5] = x->m_d9, m_ds[6] = x->m_angle, m_ds[7] = x->m_breakLength, m_ds[8] = m_ds[9] = x->m_outsideArrow;
}

// Projects q on the dimension line and hangs the text on the nearer end: point 5 for mode 4, point
// 4 for mode 5. The offset pair is kept in paper units. With the line from (0,0) to (100,0), q at
// (80,5), scale 2, mark size 3 and text offset 1, the end is (100,0), out becomes (106,0) and the
// stored offset is (3,1).
void CMxDiml::ckCalRefOffset_LlinParl(const CMxBase* db, tagDVT2D q, tagDVT2D* out) {
  const double s = PaperScale(db), t = db ? db->m_env.m_textOffset : 0.0;
  tagDVT2D foot, dir;
  std::uint8_t mode = 4;
  const int onLine = s_ckCalLlinParlVt(m_vts[4], m_vts[5], q, &foot, &dir, &mode);
  const tagDVT2D end = mode == 5 ? m_vts[4] : m_vts[5];
  tagDVT2D g;
  // A foot between the two ends would put the leader on the dimension line itself, so the text
  // starts one mark length beyond the nearer end instead. A foot already outside is used as it is.
  if (onLine) {
    m_vts[12] = end;
    g = Mul(dir, m_ds[3] * s);
    *out = Add(end, g);
  } else {
    m_vts[12] = foot, *out = foot;
    g = Sub(foot, end);
  }
  const tagDVT2D n = UpNormal(dir);
  // UpNormal flips the normal of a direction that points left or straight down. A flipped normal
  // means the text lies on the left of its anchor, hence the other placement code.
  const bool reversed = std::fabs(n.x - -dir.y) > kDimTol || std::fabs(n.y - dir.x) > kDimTol;
  m_text.m_placement = reversed ? 7 : 1;
  m_dimAttr.m_leaderMode = mode;
  m_text.m_hExtra = g.x / s + t * n.x, m_text.m_vExtra = g.y / s + t * n.y;
}

// Sets the series role of the dimension. A continuing one turns its first extension line off, as
// ckCalcDrawFig draws points 6 to 8 on that switch, while a starting one leaves the switch alone.
// The slant in m_ds[6] has a meaning for kind 6 and is cleared for the others.
void CMxDiml::_ckRePutCMxDimAttr(int index, int continuation, double span) {
  CMxDimAttr& a = m_dimAttr;
  if (a.m_kind != 6) m_ds[6] = 0.0;
  m_ds[1] = span;
  switch (a.m_kind) {
    case 1:
    case 6:
      a.m_sequence = continuation ? 1 : 2;
      if (continuation) a.ckSetDimA_sw1(0);
      break;
    case 2:
      if (continuation) {
        a.m_sequence = 1, a.m_levels = static_cast<std::uint8_t>(index);
        a.ckSetDimA_sw1(0);
      } else {
        // A first dimension above level 1 gets sequence 3, the value that makes ckChxEntPnt call
        // JoinLowerLevel. An index of 0 or less is stored as level 1.
        a.m_sequence = index > 1 ? 3 : 2;
        a.m_levels = static_cast<std::uint8_t>(index > 1 ? index : 1);
      }
      break;
    case 3:
    case 4:
      // Kinds 3 and 4 are two roles of one running series: the starting dimension is kind 3 with
      // its own first mark, the following ones are kind 4 without it. The kind is therefore
      // rewritten here, whichever of the two came in.
      a.kmDimA_SetInsideDir();
      if (continuation) {
        a.m_kind = 4, a.m_term1 = 0, a.m_sequence = 1;
        a.ckSetDimA_sw1(0);
      } else {
        a.m_kind = 3, a.m_term1 = 3, a.m_sequence = 2;
      }
      break;
    default: break;
  }
}

// A null out asks for the count alone; otherwise it must have room for 12 points. Outside running
// dimensions the last slot holds the leader point 12 in place of point 11, so the result can't be
// copied back to m_vts index by index.
int CMxDiml::ckGetFeatureVts(tagDVT2D* out) const {
  if (!out) return 12;
  if (m_dimAttr.kmIsRunDim()) {
    std::copy(m_vts, m_vts + 12, out);
  } else {
    std::copy(m_vts, m_vts + 10, out);
    out[10] = m_vts[10], out[11] = m_vts[12];
  }
  return 12;
}

// Hands out the dimension's own array and not a copy, so a write through the pointer changes the
// entity without any recomputation of the dependent points.
tagDVT2D* CMxDiml::ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) {
  static const unsigned char kFlags[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0};
  if (count) *count = m_dimAttr.kmIsRunDim() ? 12 : 10;
  if (kinds) *kinds = kFlags;
  if (closed) *closed = 0;
  return m_vts;
}

int CMxDiml::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) {
  if (!(option & 1)) {
    if (out) ckGetFeatureVts(out);
    if (count) *count = 12;
    return 1;
  }
  // The short form leaves out points 6 and 7, the starts of the extension lines, and has 10
  // points: 0 to 5, then 8 to 11 for a running dimension or 8, 9, 10 and 12 for the others.
  if (out) {
    std::copy(m_vts, m_vts + 6, out);
    if (m_dimAttr.kmIsRunDim()) {
      std::copy(m_vts + 8, m_vts + 12, out + 6);
    } else {
      out[6] = m_vts[8], out[7] = m_vts[9], out[8] = m_vts[10], out[9] = m_vts[12];
    }
  }
  if (count) *count = 10;
  return 1;
}

// Base line, span and oblique points.

void CMxDiml::s_ckCalDimlBasePoint(tagDVT2D* p, tagDVT2D d, tagDVT2D b) {
  // Lays points 2 and 3, opposite points 0 and 1, on the base line through b along d. With points
  // (0,0) and (10,5), b = (3,20) and a level d they become (0,20) and (10,20). ckChxEntPnt passes
  // p[2] itself as b, which works because b is taken by value before p[2] is overwritten. A zero d
  // counts as vertical.
  if (std::fabs(d.x) < kDimTol) {
    p[2] = {b.x, p[0].y}, p[3] = {b.x, p[1].y};
  } else if (std::fabs(d.y) < kDimTol) {
    p[2] = {p[0].x, b.y}, p[3] = {p[1].x, b.y};
  } else {
    const tagDVT2D b2 = Add(b, d);
    _kGetPrjVt_Line(&p[0], &b, &b2, &p[2]);
    _kGetPrjVt_Line(&p[1], &b, &b2, &p[3]);
  }
}

// Gives the span the sign of the side on which the reference r lies and keeps its size. Axis 0
// compares x for a vertical base line, axis 1 compares y for a level one, and 2 stands for a
// slanted line, the one case that fills sine and cosine.
void CMxDiml::s_ckCalDimlSpan(int kind, int axis, const tagDVT2D* p, tagDVT2D r, double* span, double* sine,
                              double* cosine, const double* previous) {
  const bool signedKind = kind == 2 || kind == 5 || kind == 7;
  if (axis == 0 || axis == 1) {
    const double rv = axis == 0 ? r.x : r.y, bv = axis == 0 ? p[2].x : p[2].y, ov = axis == 0 ? p[0].x : p[0].y;
    if (!previous) {
      // A reference on the negative side makes the span negative; negating a span already
      // laid there would flip the dimension line at every recomputation.
      if (rv < bv) {
        *span = -std::fabs(*span);
      } else if (!signedKind) {
        *span = std::fabs(*span);
      }
    } else {
      // With a previous offset the span is flipped when the reference has changed sides: a
      // previous 4 and a reference 3 below the line give -12, so the sign turns. For a previous 0
      // the base line's place against point 0 decides.
      const double h = *previous;
      if ((rv - bv) * h < 0) {
        *span = -*span;
      } else if (h == 0 && *span != 0 && bv < ov) {
        *span = -*span;
      }
    }
    return;
  }
  // The caller has sent vertical base lines to axis 0, so the divisor isn't zero here. atan keeps
  // the angle between -90 and 90 degrees, which makes the cosine positive and the normal (-sine,
  // cosine) point upward for a positive span.
  const double k = (p[3].y - p[2].y) / (p[3].x - p[2].x);
  const double a = std::atan(k);
  const bool below = p[2].y + k * (r.x - p[2].x) <= r.y;  // the line at or below the reference
  if (!previous) {
    *span = below ? std::fabs(*span) : -std::fabs(*span);
  } else if ((below && *previous < 0) || (!below && *previous > 0)) {
    *span = -*span;
  }
  if (sine) *sine = std::sin(a);
  if (cosine) *cosine = std::cos(a);
}

void CMxDiml::s_ckCalDimlSpanPoint(const CMxBase* db, int kind, tagDVT2D* p, tagDVT2D r, double* span,
                                   const double* previous) {
  if (kind > 6) return;
  const double s = PaperScale(db);
  if (kind == 5) {
    p[4] = p[3];
  } else {
    // Both ends restart from the base line at each call, so repeated calls don't add up the span.
    // Kind 5 has a single end, point 4, and its point 5 is left for ckCalDimLnVts to set.
    p[4] = p[2], p[5] = p[3];
  }
  if (std::fabs(*span * s) < kDimTol) return;
  tagDVT2D v;
  if (std::fabs(p[3].x - p[2].x) < kDimTol) {
    s_ckCalDimlSpan(kind, 0, p, r, span, nullptr, nullptr, previous);
    v = {*span * s, 0};
  } else if (std::fabs(p[3].y - p[2].y) < kDimTol) {
    s_ckCalDimlSpan(kind, 1, p, r, span, nullptr, nullptr, previous);
    v = {0, *span * s};
  } else {
    double sine = 0, cosine = 1;
    s_ckCalDimlSpan(kind, 2, p, r, span, &sine, &cosine, previous);
    v = {-sine * *span * s, cosine * *span * s};
  }
  p[4] = Add(p[4], v);
  if (kind != 5) p[5] = Add(p[5], v);
}

// Slants the extension lines by turning the even points about point 0 and the odd ones about point
// 1 by the same angle. The text point 10 isn't turned but taken again as the middle of the new
// dimension line. Calling it with the negative angle undoes the slant.
void CMxDiml::s_ckCalSsltPnts(tagDVT2D* p, double angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  for (int i : {2, 4, 6, 8}) _kRotateVt2D(p[i], &p[i], p[0], s, c);
  for (int i : {3, 5, 7, 9}) _kRotateVt2D(p[i], &p[i], p[1], s, c);
  p[10] = Mid(p[4], p[5]);
}

int CMxDiml::s_ckIsSameDist_Mr_It(const tagDVT2D* p) { return Same(Sub(p[2], p[0]), Sub(p[3], p[1])) ? 1 : 0; }

// The sign of the cross product tells the side: with point 0 at (0,0), point 1 at (10,0) and point
// 8 at (0,5) it is 50, so the result is 1. Points on the line itself give 0.
int CMxDiml::s_ckGetDstSsltDirFg(const tagDVT2D* p) {
  const tagDVT2D d = Sub(p[1], p[0]), e = Sub(p[8], p[0]);
  return d.x * e.y - d.y * e.x >= 1e-200 ? 1 : 0;
}

void CMxDiml::s_ckGetDstSsltPnts(tagDVT2D* p, int left) {
  const tagDVT2D d = Sub(p[1], p[0]);
  const tagDVT2D q = Add(p[0], left ? tagDVT2D{-d.y, d.x} : tagDVT2D{d.y, -d.x});
  // q is a point on the normal of the measured line through point 0, on the side asked for, and a
  // is the turn that brings the extension line onto it. A turn of 170 degrees is folded to -10
  // below, which keeps the line on its own side.
  double a = _kGet2dAngleOf3P(&p[0], &p[4], &q);
  // Lines pointing away from that normal turn to its opposite, the perpendicular on their
  // own side (a turn by pi - a would double their slant instead).
  if (a > M_PI / 2 && a < 3 * M_PI / 2) a -= M_PI;
  s_ckCalSsltPnts(p, a);
}

void CMxDiml::s_reSetDimnDistBasePoint(int kind, tagDVT2D* a, tagDVT2D* b) {
  const bool same = Same(a[0], b[0]);
  const double angle = same ? _kGet2dAngleOf3P(&a[0], &a[1], &b[1]) : _kGet2dAngleOf3P(&a[1], &a[0], &b[0]);
  const double s = std::sin(angle), c = std::cos(angle);
  _kRotateVt2D(a[2], &a[2], a[0], s, c);
  _kRotateVt2D(a[3], &a[3], a[1], s, c);
  // b[2] and b[3] come in as offsets and become positions here. This has to happen before
  // turnAbout, which writes a new a[0].
  b[2] = Add(b[2], same ? b[0] : a[0]);
  b[3] = Add(b[3], same ? a[1] : b[1]);
  const tagDVT2D* pivot = same ? a : b;
  // The point of the series the turn hangs on: point 11 for parallel, point 7 for half
  // and single-arrow dimensions.
  auto turnAbout = [&](int k) {
    tagDVT2D t;
    _kRotateVt2D(Sub(a[k], b[k]), &t, {0, 0}, s, c);
    a[0] = Add(b[k], t);
    b[k] = Add(b[k], pivot[0]);
  };
  if (kind == 2) {
    turnAbout(11);
  } else if (kind == 3 || kind == 4) {
    b[11] = Add(b[11], Sub(b[3], Add(a[3], b[0])));
  } else if (kind == 5 || kind == 7) {
    turnAbout(7);
  }
}

// Point edits and the text.

int CMxDiml::ckChxEntPnt(CMxBase* db, tagDVT2D* given, int whole, const tagDVT2D* appended) {
  // Every point edit and every recomputation passes through here. A null given means that n is the
  // entity's own array, so values read through n below already show the changes made to p.
  tagDVT2D* p = m_vts;
  const tagDVT2D* n = given ? given : p;
  if (!given) whole = 1;
  const int kind = m_dimAttr.m_kind;
  // The ends are saved before any point moves, since TurnLeaderOffset needs the old and the new
  // line to find the angle of the turn.
  const tagDVT2D keptEnds[2] = {p[4], p[5]};

  tagDVT2D d;
  bool refresh = false;
  const tagDVT2D newDir = Sub(n[3], n[2]), ownDir = Sub(p[3], p[2]);
  // Chooses the base line's direction. A partial edit keeps the present direction, unless points 2
  // and 3 were equally far from their measured points and the given pair is no longer parallel to
  // the old one. Just the changed direction asks for a new text angle.
  if (whole || kind == 6) {
    d = newDir, refresh = true;
  } else if (Same(Sub(p[2], p[0]), Sub(p[3], p[1]))) {
    if (std::fabs(newDir.x * ownDir.y - newDir.y * ownDir.x) < kDimTol) {
      d = ownDir;
    } else {
      d = newDir, refresh = true;
    }
  } else {
    d = ownDir;
  }
  // The base-line and span rules work on upright extension lines, so the slant of kind 6 is taken
  // out first and put back after the dependent points are laid out.
  if (kind == 6) s_ckCalSsltPnts(p, -m_ds[6]);
  if (n != p) std::copy(n, n + 4, p);

  tagDVT2D r;
  if (whole) {
    r = n[kind == 2 ? 11 : 5];
  } else {
    r = n[5];
    // The end that differs from the stored one is the one that was moved, and it becomes the
    // reference for the span's side. Each comparison must come before its overwrite. If both ends
    // moved, point 5 wins, and for kind 2 point 11 overrides both.
    if (!Same(p[4], n[4])) r = n[4];
    p[4] = n[4];
    if (!Same(p[5], n[5])) r = n[5];
    p[5] = n[5];
    if (m_dimAttr.kmIsRunDim() && !Same(p[11], n[11])) p[11] = n[11];
    if (kind == 2) p[11] = n[11], r = n[11];
  }
  if (whole && n != p) p[11] = n[11];

  // The order is fixed: the span is laid off from points 2 and 3, and ckCalDimLnVts derives the
  // extension lines and the text point from the ends 4 and 5.
  s_ckCalDimlBasePoint(p, d, p[2]);
  s_ckCalDimlSpanPoint(db, kind, p, r, &m_ds[1], m_savedOffset.get());
  ckCalDimLnVts(db, p);
  if (kind == 6) {
    s_ckCalSsltPnts(p, m_ds[6]);
    ckCalDimTextAngle(db, p[2], p[3], nullptr);
  } else if (refresh) {
    ckCalDimTextAngle(db, p[2], p[3], nullptr);
  }
  const int mode = m_dimAttr.m_leaderMode;
  if (given && (mode == 4 || mode == 5)) {
    TurnLeaderOffset(keptEnds);
  }
  ckMakeDimText(db);
  if (kind == 2 && m_dimAttr.m_sequence == 3 && db) JoinLowerLevel(db, appended != nullptr);
  return 1;
}

void CMxDiml::JoinLowerLevel(CMxBase* db, bool last) {
  // A dimension being appended counts as the last record, so the search starts just before it.
  // Otherwise the own index is looked up, and an entity not found in the base leaves -1, which
  // skips the search.
  int at = last ? db->ckGetEntCn() - 1 : -1;
  for (int i = 0; !last && i < db->ckGetEntCn(); ++i) {
    if (db->ckGetEntPtr(i) == this) at = i;
  }
  for (int i = at - 1; i >= 0; --i) {
    CMxEnt* e = db->ckGetEntPtr(i);
    if (e->ckType() != kTypeDiml) continue;
    auto* below = static_cast<CMxDiml*>(e);
    const CMxDimAttr& a = below->m_dimAttr;
    if ((a.m_sequence != 2 && a.m_sequence != 3) || a.m_levels + 1 != m_dimAttr.m_levels) continue;
    // The nearest earlier dimension one level lower settles the matter: if it hangs on another
    // series point, the search ends without a change.
    if (!Same(below->m_vts[11], m_vts[11])) return;
    const tagDVT2D d1 = Unit(Sub(below->m_vts[4], below->m_vts[8]), {1, 0});
    const tagDVT2D d2 = Unit(Sub(below->m_vts[4], m_vts[4]), {1, 0});
    // The extension line starts where the lower one ends. With the lower points 4 and 8 at (0,10)
    // and (0,12) and this line's end at (0,20), both directions are (0,-1) and point 6 becomes
    // (0,12). If this line lies the other way, the start is laid off on the opposite side of the
    // lower line.
    m_vts[6] = Len(Sub(d1, d2)) > kDimTol ? Add(below->m_vts[4], Mul(d1, m_ds[2])) : below->m_vts[8];
    return;
  }
}

void CMxDiml::ckMakeDimText(CMxBase* db) {
  if (!db) return;
  tyTEXTVOL vol;
  ckGetDimTextVol(db, &vol, 0, nullptr);
  std::uint8_t& mode = m_dimAttr.m_leaderMode;
  if (mode <= 1) {
    const std::uint8_t saved = mode;
    const double x = m_text.m_hExtra, y = m_text.m_vExtra;
    // The automatic offset is computed for leader mode 0 alone, so the mode is set to 0 for the
    // call. For mode 1 the user's own offset is then put back, and what remains of the computation
    // is the placement code.
    mode = 0;
    ckCalDimLnTextRefOffset(db, m_vts, vol.width, nullptr, nullptr);
    mode = saved;
    if (saved == 1) m_text.m_hExtra = x, m_text.m_vExtra = y;
  }
  ckGetDimnLlin(db, m_vts, &m_vts[12], &mode, m_ds[3]);
  ckSetTextDir(db, m_vts);
}

// Transforms.

void CMxDiml::ckScale(tagDVT2D centre, double factor, CMxBase* db) {
  // Points 0 to 12 are positions. Entry 13 is the leader's direction, which a scaling leaves as it
  // is.
  _kScaleVt2Ds(13, m_vts, centre, factor);
  if (db) ckCalReg2DckDC(nullptr, db);
}

// Runs a transform with the text offset taken out of both the environment and the stored offset
// pair, then adds it again along the text's new direction. With an offset of 1 and level text, 1
// leaves the vertical part; after a quarter turn it comes back in the horizontal part. The
// environment value has to be restored before the function ends, as other entities read it too.
void CMxDiml::TransformFrame(CMxBase* db, const std::function<void()>& transform) {
  double t = 0.0;
  if (db) {
    t = db->m_env.m_textOffset;
    db->m_env.m_textOffset = 0.0;
    db->ckUpdateEntBegin();
  }
  ckOnEnvTextOffsetChx(t, 0.0);
  transform();
  if (db) {
    ckCalReg2D(nullptr, db);
    db->m_env.m_textOffset = t;
  }
  ckOnEnvTextOffsetChx(0.0, t);
  if (db) db->ckUpdateEntEnd(0);
}

void CMxDiml::LeaderFromPoints(const CMxBase* db, tagDVT2D leaderTip) {
  // A leader too short to give a direction keeps the former one.
  m_vts[13] = Unit(Sub(leaderTip, m_vts[12]), m_vts[13]);
  m_text.m_dir = ReadableDir(m_vts[13]);
  const double s = PaperScale(db);
  m_text.m_hExtra = (m_vts[12].x - m_vts[10].x) / s, m_text.m_vExtra = (m_vts[12].y - m_vts[10].y) / s;
}

void CMxDiml::TurnLeaderOffset(const tagDVT2D* before) {
  const tagDVT2D after[2] = {m_vts[4], m_vts[5]};
  s_ckCalDimnLlinOffset(m_dimAttr.m_kind, &m_text.m_hExtra, &m_text.m_vExtra, &m_text.m_placement, before, after, 0);
}

void CMxDiml::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  TransformFrame(db, [&] {
    const int mode = m_dimAttr.m_leaderMode;
    const tagDVT2D before[2] = {m_vts[4], m_vts[5]};
    // The direction in entry 13 is turned into a point, so that the same transform as for the
    // positions can be applied to it. It must be taken before the points move.
    tagDVT2D tip = Add(m_vts[12], m_vts[13]);
    _kRotateVt2Ds(13, m_vts, centre, sine, cosine);
    if (mode == 0) return;
    if (mode == 1) {
      tagDVT2D o{m_text.m_hExtra, m_text.m_vExtra};
      _kRotateVt2D(o, &o, {0, 0}, sine, cosine);
      m_text.m_hExtra = o.x, m_text.m_vExtra = o.y;
    } else if (mode == 4 || mode == 5) {
      // This call is kept for the placement code it sets; the offset pair it turns is replaced
      // just below by the distance from the nearer end to point 12.
      TurnLeaderOffset(before);
      const double d4 = Len(Sub(m_vts[12], m_vts[4])), d5 = Len(Sub(m_vts[12], m_vts[5]));
      const tagDVT2D nearer = d4 < d5 ? m_vts[4] : m_vts[5];
      const double s = PaperScale(db);
      m_text.m_hExtra = (m_vts[12].x - nearer.x) / s, m_text.m_vExtra = (m_vts[12].y - nearer.y) / s;
    } else {
      _kRotateVt2D(tip, &tip, centre, sine, cosine);
      LeaderFromPoints(db, tip);
    }
  });
}

void CMxDiml::ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  TransformFrame(db, [&] {
    const int mode = m_dimAttr.m_leaderMode;
    const tagDVT2D before[2] = {m_vts[4], m_vts[5]};
    tagDVT2D tip = Add(m_vts[12], m_vts[13]);
    _kMirrorVT2Ds(13, m_vts, centre, sine, cosine);
    // A reflection reverses the sense of angles, so the slant changes its sign with the points.
    if (m_dimAttr.m_kind == 6) m_ds[6] = -m_ds[6];
    if (mode == 1) {
      _ckMirrorDimFontLfText(sine, cosine);
    } else if (mode == 4 || mode == 5) {
      TurnLeaderOffset(before);
    } else if (mode != 0) {
      _kMirrorVT2Ds(1, &tip, centre, sine, cosine);
      _ckMirrorDimFontLfText(sine, cosine);
      _ckMirrorDimFontLfFree(sine, cosine);
      LeaderFromPoints(db, tip);
    }
  });
}

void CMxDiml::_ckMirror(double h) {
  const int mode = m_dimAttr.m_leaderMode;
  const tagDVT2D before[2] = {m_vts[4], m_vts[5]};
  tagDVT2D tip = Add(m_vts[12], m_vts[13]);
  _kMirrorVt2Ds(13, m_vts, h);
  if (mode == 4 || mode == 5) {
    TurnLeaderOffset(before);
  } else if (mode != 0) {
    // Reflection in the level line y = h: with h = 10 a tip at y = 14 goes to 6.
    tip.y = 2 * h - tip.y;
    m_vts[13] = Unit(Sub(tip, m_vts[12]), m_vts[13]);
    m_text.m_dir = ReadableDir(m_vts[13]);
    m_text.m_vExtra = -m_text.m_vExtra;
    SwapPlacementColumns();
    if (mode == 2 || mode == 3) m_dimAttr.m_leaderMode = mode == 2 ? 3 : 2;
  }
}

// The figure.

void CMxDiml::ckGetDimentionVt(const CMxBase*, int mode, const tagDVT2D* tp, double charGap, double w, double h,
                               double s, tagDVT2D* out) const {
  _ckGetLineBreaks(m_vts, m_dimAttr.m_kind, mode, tp, charGap, w, h, s, m_ds[8], out);
}

// Besides giving the mode it writes to the dimension: kind 44 becomes kind 0, and text without a
// leader is made level in modes 2 and 3.
int CMxDiml::ModeInForce(const CMxBase* db) {
  if (m_dimAttr.m_kind == 44) {
    m_dimAttr.m_kind = 0;
    return 0;
  }
  if (!db) return 0;
  if (m_dimAttr.kmIsRunDim()) return db->m_env.kGetEnvDimMode_srun();
  const int m = db->m_env.kGetEnvDimMode_sstd();
  if ((m == 2 || m == 3) && m_dimAttr.m_leaderMode <= 1) m_text.m_dir = {1, 0};
  return m;
}

CMxSubGrp* CMxDiml::ckCalcDrawFig(CMxBase* db, CKDC* dc) {
  const tagDVT2D* p = m_vts;
  const double s = PaperScale(db);
  const int modeInForce = ModeInForce(db);
  const bool running = m_dimAttr.kmIsRunDim();
  const int srun = db ? db->m_env.kGetEnvDimMode_srun() : 0;
  const int leader = m_dimAttr.m_leaderMode;
  const bool inside = m_dimAttr.kmDimA_dir();
  // The caller owns the returned group, and gets null when no piece was accepted. The counter n
  // moves on just for accepted pieces, so a refused line leaves no hole. The pieces below stay
  // under the 16 the group is made with; keep that in mind when adding one.
  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(16));
  std::uint16_t n = 0;
  auto line = [&](tagDVT2D a, tagDVT2D b) {
    if (fig->ckStackLine(n, a, b)) ++n;
  };
  auto mark = [&](int kind, tagDVT2D tip, tagDVT2D from, double size) {
    if (kind && fig->ckStackTermMark(n, kind, tip, from, size)) ++n;
  };

  if (m_dimAttr.kmDimA_sw1() && !(running && srun == 0)) line(p[6], p[8]);
  tyTEXTVOL vol;
  if (db) ckGetDimTextVol(db, &vol, 0, dc);
  const double w = vol.width, h = vol.height;
  const tagDVT2D tp = Mid(p[4], p[5]);
  const double g = s * m_text.m_width;
  // Two equal break points mean an unbroken line. Starting both at the middle gives that result
  // wherever ckGetDimentionVt sets nothing.
  tagDVT2D out[2] = {tp, tp};
  ckGetDimentionVt(db, modeInForce, &tp, g, w, h, s, out);

  if (running) {
    if (modeInForce == 0) {
      line(out[0], p[5]);
    } else {
      line(p[4], p[5]);
    }
  } else if (std::fabs(out[0].x - out[1].x) >= kDimTol || std::fabs(out[0].y - out[1].y) >= kDimTol) {
    if (leader > 1) line(p[4], p[5]);
    if (leader != 5) line(p[4], out[0]);
    if (leader != 4) line(out[1], p[5]);
    if (!inside && leader != 5) {
      tagDVT2D in[2] = {tp, tp};
      // With the marks outside, out describes the tails beyond the ends. The part between the ends
      // needs the breaks of the inside case, so the flag is switched for one call and set back at
      // once.
      m_dimAttr.kmDimA_SetInsideDir();
      ckGetDimentionVt(db, modeInForce, &tp, g, w, h, s, in);
      m_dimAttr.kmDimA_SetOutsideDir();
      line(p[4], in[0]);
      line(in[1], p[5]);
    }
  } else {
    line(p[4], p[5]);
  }
  if (m_dimAttr.kmDimA_sw2()) line(p[7], p[9]);
  const bool horizontal = std::fabs(p[3].y - p[2].y) < kDimTol;
  if ((!inside && modeInForce == 0 && leader < 2) || (modeInForce == 3 && horizontal)) line(p[4], p[5]);
  // Text wider than the base line is moved off the line by _ckCalDimLnStdTextRefOffset in these
  // modes, so the line is drawn through without a break.
  if (!running && leader < 2 && w > Len(Sub(p[3], p[2])) &&
      (modeInForce == 1 || ((modeInForce == 2 || modeInForce == 3) && horizontal))) {
    line(p[4], p[5]);
  }

  if (leader == 2 || leader == 3) {
    const tagDVT2D q = Add(p[12], Mul(Unit(p[13], {1, 0}), w));
    line(p[10], p[12]);
    line(p[12], q);
    mark(m_dimAttr.m_termLeader, p[10], p[12], s * m_ds[5]);
  } else if (leader == 4 || leader == 5) {
    const tagDVT2D end = p[leader == 4 ? 5 : 4];
    const tagDVT2D e = Sub(p[12], end);
    // When point 12 lies on the line's end, the stretch under the text must also cover the mark:
    // with scale 1, mark size 3 and text width 20 it is 23 long, otherwise 20.
    const double l = Dot(e, e) < 1e-12 ? s * m_ds[3] + w : w;
    const tagDVT2D d = Sub(p[12], p[10]);
    const tagDVT2D u = Len(d) < 1e-200 ? tagDVT2D{1, 0} : Mul(d, 1 / Len(d));
    line(end, Add(p[12], Mul(u, l)));
  }

  const tagDVT2D m = Mid(p[4], p[5]);
  const bool outside = !inside && !running;
  // A mark points away from its second point. For outside marks the middle is reflected through
  // the end, so with the end at (0,0) and the middle at (10,0) the mark is drawn from (-10,0).
  const tagDVT2D from1 = outside ? Sub(Mul(p[4], 2), m) : m, from2 = outside ? Sub(Mul(p[5], 2), m) : m;
  if (!(running && srun == 0)) mark(m_dimAttr.m_term1, p[4], from1, s * m_ds[3]);
  mark(m_dimAttr.m_term2, p[5], from2, s * m_ds[4]);

  if (n == 0) return nullptr;
  fig->ckSetSizeEx(n);
  return fig.release();
}

void CMxDiml::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  if (!db) return;
  const int leader = m_dimAttr.m_leaderMode;
  const int sstd = db->m_env.kGetEnvDimMode_sstd();
  if (!m_dimAttr.kmIsRunDim() && (sstd == 2 || sstd == 3) && leader <= 1) m_text.m_dir = {1, 0};
  // Mode, placement and text direction have to follow the leader before the figure is built, since
  // ckCalcDrawFig reads the mode and the text box uses the other two.
  if (leader == 2 || leader == 3) FollowLeaderDirection(m_vts[13]);
  // Without a figure the region is the text box alone and the measured points aren't added.
  if (!RebuildFigure(dc, db, ckGetVtVal())) return;
  m_reg.kExpand(m_vts[0]);
  m_reg.kExpand(m_vts[1]);
  if (m_dimAttr.kmIsRunDim()) m_reg.kExpand(m_vts[11]);
}

}  // namespace ombrel
