// The layout every dimension kind shares: dependent points of the dimension line and its
// extension lines, whether marks and text fit inside, terminal marks, the text's direction,
// side, offset and placement code, its leader point, its box, and the drawing of the
// figure and the text parts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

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

// The segment a-b clipped to the box by outcodes (1 left, 2 right, 4 below, 8 above),
// moving one outside end at a time to the edge of its lowest set bit.
void ClipToBox(tagDVT2D& a, tagDVT2D& b, double x0, double y0, double x1, double y1) {
  auto code = [&](tagDVT2D p) {
    int c = 0;
    if (p.x < x0) c |= 1;
    if (p.x > x1) c |= 2;
    if (p.y < y0) c |= 4;
    if (p.y > y1) c |= 8;
    return c;
  };
  // Two ends with four edges each need at most eight moves, so the bound also ends the loop if
  // rounding keeps a bit set.
  for (int guard = 0; guard < 8; ++guard) {
    const int ca = code(a), cb = code(b);
    // A segment that misses the box can come back with an end already moved. In the box from 0 to
    // 10, (-4,8) to (6,20) first becomes (0,12.8) to (6,20) and is then found wholly above.
    if (!(ca | cb) || (ca & cb)) return;  // inside, or wholly beyond one edge
    tagDVT2D& p = ca ? a : b;
    const tagDVT2D q = ca ? b : a;
    const int c = ca ? ca : cb;
    if (c & 1) {
      // The divisor can't be zero: p is beyond this edge and q isn't, or the shared bit would have
      // ended the loop. The same holds for the other three edges.
      p = {x0, p.y + (q.y - p.y) * (x0 - p.x) / (q.x - p.x)};
    } else if (c & 2) {
      p = {x1, p.y + (q.y - p.y) * (x1 - p.x) / (q.x - p.x)};
    } else if (c & 4) {
      p = {p.x + (q.x - p.x) * (y0 - p.y) / (q.y - p.y), y0};
    } else {
      p = {p.x + (q.x - p.x) * (y1 - p.y) / (q.y - p.y), y1};
    }
  }
}

// From the line end toward the clipped point, stopping 2.0 short. Closer than 2.0 (not
// only closer than 1.0) the break stays at the line end: between 1.0 and 2.0, stepping back
// 2.0 would put it behind the end, off the line, and the piece would run backwards.
tagDVT2D ShortOf(tagDVT2D end, tagDVT2D clipped) {
  const double d = Len(Sub(clipped, end));
  if (d < 2.0) return end;
  // For an end at (0,0) and a clipped point at (10,0) the factor is 0.8 and the piece ends at
  // (8,0).
  return Add(end, Mul(Sub(clipped, end), (d - 2.0) / d));
}

}  // namespace

// Terminal marks.

double CMxDim::s_ckTermMarkLen(int kind, double size) {
  // Gives the length a mark takes up along the dimension line, in the unit of size. A size of 3
  // gives about 2.95 for kind 1, 2.12 for kind 2 and 0.5 for kinds 3 and 4. Other kinds take no
  // room.
  switch (kind) {
    case 1: return size * _CKMVar::sm_cos10;
    // The slash's reach along the line from its tip, s sin 45 degrees, in every rule here
    // (the text-too-wide test included), rather than its whole extent s 1.414 across the tip.
    case 2: return size * _CKMVar::sm_sin45;
    case 3:
    case 4: return size / 6;
    default: return 0.0;
  }
}

// Drawing and region growth go through the same detail::TermMark, one with a device and one with a
// region, so the region matches the drawn mark.
void CMxDim::ckDrawTermMark(CKDC* dc, int kind, tagDVT2D tip, tagDVT2D from, double size) {
  detail::TermMark(kind, tip, from, size, dc, nullptr);
}

void CMxDim::ckExpandReg2D_TermMark(CKDReg2D* region, int kind, tagDVT2D tip, tagDVT2D from, double size) {
  detail::TermMark(kind, tip, from, size, nullptr, region);
}

// Dimension and extension lines.

void CMxDim::ckCalDimLnVts(CMxBase* db, tagDVT2D* p) {
  // Derives the dependent points from the measured points, the base line and the ends 4 and 5,
  // which must be up to date. The lengths are turned from paper to model units first.
  const double s = PaperScale(db);
  DimLineLengths l = ckGetDimLineLengths();
  const double g = l.gap * s, span = l.span * s, e = l.overshoot * s;
  const int kind = LayoutKind();
  const bool running = m_dimAttr.kmIsRunDim();
  // With no span the old point 9 is kept, as it may be the last trace of the side on which the
  // extension lines ran; runVector below reads it.
  if (std::fabs(span) > kDimTol && kind != 5) p[9] = p[5];
  // The old text point is saved because point 10 is overwritten below, and the leader point has to
  // move by the same shift.
  const tagDVT2D oldText = kind != 5 ? p[10] : tagDVT2D{};

  if (kind == 5) {
    const double d = Len(Sub(p[4], p[1]));
    if (d < kDimTol || g < kDimTol) {
      p[5] = p[1];
    } else if (d < g) {
      p[5] = p[4];
    } else {
      p[5] = Mul(Add(Mul(p[4], g), Mul(p[1], d + g)), 1 / (d + 2 * g));
    }
    if (e < kDimTol) {
      p[6] = p[4];
    } else if (d <= kDimTol) {
      // The end lies on the measured point, so there is no extension direction to prolong, and the
      // overshoot goes along the base line's upward normal.
      const tagDVT2D n = UpNormal(Sub(p[3], p[2]));
      if (Len(n) >= kDimTol) p[6] = Add(p[4], Mul(n, e / Len(n)));
    } else {
      p[6] = Add(p[4], Mul(Sub(p[4], p[1]), e / d));
    }
    p[8] = Add(p[2], Sub(p[4], p[3]));
    return;
  }

  bool noDir[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    const tagDVT2D v = Sub(p[4 + i], p[i]);
    const double d = Len(v);
    // An extension line starts at the gap from the measured point and runs past the dimension line
    // by the overshoot. If the measured point lies on the dimension line, there is no direction,
    // and the end is marked for the steps below.
    p[6 + i] = GapStart(p[i], p[4 + i], g);
    if (e < kDimTol) {
      p[8 + i] = p[4 + i];
    } else if (d <= kDimTol) {
      noDir[i] = true;
    } else {
      p[8 + i] = Add(p[4 + i], Mul(v, e / d));
    }
  }
  auto toLength = [&](tagDVT2D v) {
    const double l = Len(v);
    return l > kDimTol ? Mul(v, e / l) : v;
  };
  const tagDVT2D runVector = Sub(p[9], Foot(p[9], p[2], p[3]));
  if (noDir[0] != noDir[1]) {
    // j is the end without a direction and o the other one. Outside running dimensions the
    // overshoot is borrowed from the other end, so the two extension lines stay parallel.
    const int j = noDir[0] ? 0 : 1, o = 1 - j;
    if (running) {
      tagDVT2D v = runVector;
      if (Len(v) < kDimTol || std::fabs(e) < kDimTol) v = UpNormal(Sub(p[5], p[4]));
      v = toLength(v);
      p[6 + j] = p[4 + j];
      p[8 + j] = Add(p[4 + j], v);
    } else {
      p[8 + j] = Add(p[4 + j], Sub(p[8 + o], p[4 + o]));
    }
  } else if (noDir[0]) {
    // Neither end has a direction, so both get the same one: for a running dimension the side kept
    // in runVector if there is one, otherwise the upward normal of the base line.
    const tagDVT2D v = toLength(running && Len(runVector) > kDimTol ? runVector : UpNormal(Sub(p[3], p[2])));
    p[8] = Add(p[4], v);
    p[9] = Add(p[5], v);
  }

  const int level = m_dimAttr.m_levels;
  if (kind == 2 && level > 1) {
    const double l = Len(Sub(p[4], p[2]));
    if (std::fabs(span) < kDimTol || l < kDimTol) {
      p[6] = p[4];
    } else {
      // From the second level on, the first extension line starts near the level below instead of
      // at the measured point. For span 30, level 3, overshoot 2 and gap 1 the pitch is 15, and
      // with 40 between points 0 and 4 the line starts 13 back from point 4. JoinLowerLevel may
      // replace this start later.
      const double pitch = std::fabs(span / (level - 1));
      const double k = Len(Sub(p[4], p[0])) < span + g ? pitch - g : pitch - e;
      p[6] = Add(p[4], Mul(Sub(p[2], p[4]), k / l));
    }
  }

  // Point 10 comes first because points 11 and 12 are taken from it. A leader's point keeps its
  // distance from the text point, except in running dimensions, where point 12 is set to point 10
  // whatever the mode.
  p[10] = running ? p[5] : Mid(p[4], p[5]);
  p[12] = m_dimAttr.m_leaderMode < 2 ? p[10] : Add(p[12], Sub(p[10], oldText));
  if (kind == 0 || kind == 1 || kind == 6) p[11] = p[10];
  if (running) p[12] = p[10];
}

// Gives the room that the marks and the text need along the line, for the comparison in
// ckCalDimLnSideDir. v is the line's vector and length its length. The size of the first mark
// serves for both ends.
double CMxDim::_ckCalDimLnSideLen(CMxBase* db, double length, tagDVT2D v, double textLength, double width) {
  const double s = PaperScale(db);
  const TermSizes t = ckGetTermSizes();
  const double m = t.first * s;
  // The single-arrow dimension has one mark, counted for both ends.
  const int kind2 = ckType() == kTypeDims ? t.kind1 : t.kind2;
  const double marks = s_ckTermMarkLen(t.kind1, m) + s_ckTermMarkLen(kind2, m);
  const int mode = db ? db->m_env.kGetEnvDimMode_sstd() : 0;
  if (mode == 1) return marks + textLength + 2 * s;
  if (mode == 0 || (mode == 3 && std::fabs(v.y) < kDimTol)) return marks + textLength;
  if (length < kDimTol) return marks;
  // Level text on a sloping line needs its width in proportion to the line's level part. On a
  // vertical line the text length drops out and just the term with width is left.
  return marks + std::fabs(v.x / length) * textLength + 2 * std::fabs(v.y / length) * s * width;
}

// Decides whether marks and text fit between the ends, and stores the answer in the flag that
// _ckGetLineBreaks and the figure read. Marks of 5.9 and text of 12 need 17.9, which fits a length
// of 20; text of 15 needs 20.9 and goes outside. Without a base, or with the automatic choice off,
// the result is outside.
int CMxDim::ckCalDimLnSideDir(CMxBase* db, const tagDVT2D* p, double textLength, double width) {
  bool inside = false;
  if (db && db->m_def.ckIsDefDimDir()) {
    switch (m_dimAttr.m_kind) {
      case 0:
      case 1:
      case 2:
      case 6: {
        const double l = Len(Sub(p[5], p[4]));
        inside = _ckCalDimLnSideLen(db, l, Sub(p[5], p[4]), textLength, width) <= l;
        break;
      }
      case 5: {
        const double l = Len(Sub(p[3], p[2]));
        inside = _ckCalDimLnSideLen(db, l, Sub(p[3], p[2]), textLength, width) / 2 <= l;
        break;
      }
      default: inside = true;
    }
  }
  inside ? m_dimAttr.kmDimA_SetInsideDir() : m_dimAttr.kmDimA_SetOutsideDir();
  return inside ? 1 : 0;
}

// The two break points of the dimension line of a layout kind around a text of width w
// and height h at tp; for kind 5 the line runs from the mirror of point 4 about tp to point 4.
void CMxDim::_ckGetLineBreaks(const tagDVT2D* p, int kind, int mode, const tagDVT2D* tp, double charGap, double w,
                              double h, double s, double extension, tagDVT2D* out) const {
  const tagDVT2D A = kind == 5 ? Sub(Mul(*tp, 2), p[4]) : p[4];
  const tagDVT2D B = kind == 5 ? p[4] : p[5];
  const double K = Len(Sub(B, A));
  const double N = s * extension;
  auto along = [&](tagDVT2D from, tagDVT2D to, double q) {
    // The vector between from and to must have length K, as the step is q / K of it. For a line
    // without length the start is returned, which avoids the division.
    return K < kDimTol ? from : Add(from, Mul(Sub(to, from), q / K));
  };
  auto clip = [&] {
    if (w < kDimTol || h < kDimTol) {
      out[0] = out[1] = *tp;
      return;
    }
    tagDVT2D a = A, b = B;
    ClipToBox(a, b, tp->x - w / 2, tp->y - h / 2, tp->x + w / 2, tp->y + h / 2);
    out[0] = ShortOf(A, a);
    out[1] = ShortOf(B, b);
  };
  if (m_dimAttr.kmIsRunDim() && mode == 0) {
    const TermSizes t = ckGetTermSizes();
    const double q = s_ckTermMarkLen(t.kind2, t.second * s) + charGap + w;
    // A running dimension's text stands at the end B, so the break is measured from there back
    // toward A, and lies beyond A when the text is longer than the line. out[1] isn't set in this
    // case.
    out[0] = K < kDimTol ? A : Add(B, Mul(Sub(A, B), q / K));
    return;
  }
  if (!m_dimAttr.kmDimA_dir()) {
    const double q = 3 * s + w;
    if (kind == 5 && mode == 1) {
      out[0] = w < kDimTol ? *tp : q < K ? Add(*tp, Mul(Sub(A, *tp), q / K)) : A;
    } else if (kind == 5 && (mode == 2 || mode == 3)) {
      if (w < kDimTol) {
        out[0] = *tp;
      } else {
        clip();
      }
    } else {
      // With marks outside, the break points are the outer ends of the tails, N beyond A and B: A
      // plus (A - B) is a point at distance K on the far side.
      out[0] = along(A, Add(A, Sub(A, B)), N);
    }
    out[1] = along(B, Add(B, Sub(B, A)), N);
    return;
  }
  switch (mode) {
    case 0: out[0] = out[1] = kind == 5 ? p[4] : *tp; break;
    case 1: {
      if (w < kDimTol) {
        out[0] = out[1] = kind == 5 ? p[4] : *tp;
        break;
      }
      // The break is the text width plus 1.5 paper units on each side. With K = 40, w = 14, s = 2
      // and tp in the middle, q is 20 and the pieces end 10 from the middle, 3 clear of the text.
      // If the line is no longer than q, nothing of it remains.
      const double q = w + 3 * s;
      if (K <= q) {
        out[0] = A, out[1] = B;
      } else {
        out[0] = Add(*tp, Mul(Sub(A, *tp), q / K));
        out[1] = Add(*tp, Mul(Sub(B, *tp), q / K));
      }
      break;
    }
    case 2:
      if (w < kDimTol) {
        out[0] = out[1] = kind == 5 ? p[4] : *tp;
      } else {
        clip();
      }
      break;
    case 3:
      // In mode 3 a level line stays whole, since its text is set off the line; any other line is
      // broken around the level text box.
      if (std::fabs(B.y - A.y) >= kDimTol && w >= kDimTol) {
        clip();
      } else {
        out[0] = out[1] = kind == 5 ? p[4] : *tp;
      }
      break;
    default: break;
  }
}

// Text direction, side and offset.

int CMxDim::ckCalDimTextAngle(const CMxBase* db, tagDVT2D a, tagDVT2D b, tagDVT2D* out) {
  // Sets the text direction from a to b so that it reads to the right, or upward on a vertical
  // line: (-3,4) becomes (3,-4) before it is brought to unit length. Coincident points return 0
  // and leave the stored direction untouched.
  const tagDVT2D d = Sub(b, a);
  if (std::fabs(d.x) < kDimTol && std::fabs(d.y) < kDimTol) return 0;
  tagDVT2D v = std::fabs(d.x) >= kDimTol ? tagDVT2D{std::fabs(d.x), d.x >= 0 ? d.y : -d.y}
                                         : tagDVT2D{std::fabs(d.x), std::fabs(d.y)};
  const int sstd = db ? db->m_env.kGetEnvDimMode_sstd() : 0;
  switch (m_dimAttr.m_kind) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 6:
    case 8:
    case 9:
    case 15:
      if (sstd == 2 || sstd == 3) v = {1, 0};
      break;
    case 3:
    case 4:
      if (db && db->m_env.kGetEnvDimMode_srun() == 1) {
        // A quarter turn that keeps the x part from going negative, so the text stands across the
        // dimension line: (1,0) gives (0,1) and (0.6,0.8) gives (0.8,-0.6).
        v = std::fabs(v.y) >= kDimTol && v.y >= 0 ? tagDVT2D{std::fabs(v.y), -std::fabs(v.x)}
                                                  : tagDVT2D{std::fabs(v.y), std::fabs(v.x)};
      }
      break;
    default: break;
  }
  v = Unit(v, {1, 0});
  m_text.m_dir = v;
  if (out) *out = v;
  return 1;
}

// Finds the unit direction in which the text is moved off its point. ckCalDimLnTextRefOffset
// scales it and passes it to the two offset methods below, which put it to use.
void CMxDim::_ckCalDimLnTextDirV(const CMxBase* db, const tagDVT2D* p, double textLength, tagDVT2D* out) const {
  const int kind = LayoutKind();
  tagDVT2D r{0, 0};
  if (kind == 3 || kind == 4) {
    if (!db || db->m_env.kGetEnvDimMode_srun() == 0) {
      r = UpNormal(Unit(Sub(p[5], p[4]), {1, 0}));
    } else {
      // The candidates are tried in order, since any of the lines may have no length: first the
      // extension line from the measured point, then from the base line, then the overshoot, and
      // last the base line's normal.
      const tagDVT2D tries[] = {Sub(p[5], p[1]), Sub(p[5], p[3]), Sub(p[9], p[5]), UpNormal(Sub(p[3], p[2]))};
      r = {0, 1};
      for (const tagDVT2D& t : tries) {
        if (Len(t) >= kDimTol) {
          r = t;
          break;
        }
      }
    }
    *out = Unit(r, {0, 1});
    return;
  }
  const double l = Len(Sub(p[3], p[2]));
  const int sstd = db ? db->m_env.kGetEnvDimMode_sstd() : 0;
  // A text shorter than the base line implies that l is above zero, so the division below is sound
  // for any text width of zero or more.
  if (textLength < l) {
    *out = sstd == 2 || sstd == 3 ? tagDVT2D{0, 1} : Unit(UpNormal(Mul(Sub(p[3], p[2]), 1 / l)), {0, 1});
    return;
  }
  if (kind == 5) {
    r = Sub(p[6], p[1]);
    if (Len(r) < kDimTol) r = Sub(p[8], p[0]);
    if (Len(r) < kDimTol) r = UpNormal(Sub(p[3], p[2]));
  } else {
    const tagDVT2D m = Mid(p[8], p[9]);
    // Text that doesn't fit is pushed out past the ends of the extension lines. On a slanted
    // dimension the part along the line is removed, so that the text moves straight away from it.
    r = kind == 6 ? Sub(m, Foot(m, p[4], p[5])) : Sub(m, p[10]);
    if (Len(r) < kDimTol) {
      if (Len(Sub(p[8], p[0])) >= kDimTol || Len(Sub(p[9], p[1])) >= kDimTol) {
        // Without an overshoot, points 8 and 9 lie on the dimension line and their middle gives no
        // direction. One unit step along each extension line brings it back.
        const tagDVT2D q0 = Add(p[8], Unit(Sub(p[8], p[0]), {1, 0}));
        const tagDVT2D q1 = Add(p[9], Unit(Sub(p[9], p[1]), {1, 0}));
        r = Sub(Mid(q0, q1), p[10]);
      } else {
        r = UpNormal(Sub(p[5], p[4]));
      }
    }
  }
  *out = Unit(r, {0, 1});
}

int CMxDim::_ckCalDimLnStdTextRefOffset(const CMxBase* db, const tagDVT2D* p, double textLength, tagDVT2D v,
                                        tagDVT2D* off) const {
  *off = {0, 0};
  // Text moved by hand or on a leader has its own offset, so this returns zero for it. That is why
  // ckMakeDimText sets the mode to 0 before the call.
  if (m_dimAttr.m_leaderMode != 0) return 4;
  const double t = db ? db->m_env.m_textOffset : 0.0;
  const double l = Len(Sub(p[3], p[2]));
  const int m = db ? db->m_env.kGetEnvDimMode_sstd() : 0;
  const bool horizontal = std::fabs(p[3].y - p[2].y) < kDimTol;
  if (textLength < l) {
    if (m == 0 || (m == 3 && horizontal)) {
      *off = std::fabs(v.y) >= kDimTol ? tagDVT2D{(v.y > 0 ? v.x : -v.x) * t, std::fabs(v.y) * t}
                                       : tagDVT2D{-std::fabs(v.x) * t, 0};
      return 4;
    }
    // The line is broken around the text in this case, so the text sits centred on it without an
    // offset.
    return 5;
  }
  if (m <= 1 || horizontal) {
    // Text too wide for the base line goes to the overshoot ends and then a further text offset t.
    // Its code depends on the side: 6 when v points down, or to the right on a level v, and 4
    // otherwise.
    const tagDVT2D base = LayoutKind() == 5 ? Sub(p[6], p[4]) : Sub(Mid(p[8], p[9]), p[10]);
    *off = Add(base, Mul(v, t));
    return (std::fabs(v.y) >= kDimTol ? v.y < 0 : v.x > 0) ? 6 : 4;
  }
  return 5;
}

// Offset of a running dimension's text, measured from point 5 in model units. In mode 0 the text
// stays on the line, clear of the mark by half a character width; in the other mode it goes to the
// end of the extension line.
int CMxDim::_ckCalDimLnRunTextRefOffset(const CMxBase* db, const tagDVT2D* p, double charWidth, tagDVT2D v,
                                        tagDVT2D* off) const {
  const double s = PaperScale(db), t = db ? db->m_env.m_textOffset : 0.0;
  if (!db || db->m_env.kGetEnvDimMode_srun() == 0) {
    const TermSizes ts = ckGetTermSizes();
    const double m = s_ckTermMarkLen(ts.kind2, ts.second * s) + charWidth / 2;
    const double l = Len(Sub(p[3], p[2]));
    const tagDVT2D q = l < kDimTol ? p[4] : Add(p[5], Mul(Sub(p[4], p[5]), m / l));
    const tagDVT2D d = Sub(q, p[5]);
    *off = Add(d, Mul(v, t));
    if (std::fabs(d.x) < kDimTol) return d.y > 0 ? 1 : 7;
    return d.x >= 0 ? 1 : 7;
  }
  *off = Add(Sub(p[9], p[5]), Mul(v, t));
  return (std::fabs(v.x) >= kDimTol ? v.x >= 0 : v.y > 0) ? 2 : 8;
}

// Besides returning the code it stores the offset and the placement in m_text, even if x and y are
// null.
int CMxDim::ckCalDimLnTextRefOffset(const CMxBase* db, const tagDVT2D* p, double textLength, double* x, double* y) {
  const double s = PaperScale(db);
  const int kind = LayoutKind();
  // The single-ended kind has half the text on its side of the text point, with one character
  // height and gap added.
  if (kind == 5) textLength = (m_text.m_charGap + m_text.m_height) * s + textLength / 2;
  tagDVT2D v;
  _ckCalDimLnTextDirV(db, p, textLength, &v);
  // v is lengthened to one paper unit in model units, so that v times the text offset is a model
  // distance. The division by s below turns the sum back to paper units: at scale 5 an offset of 1
  // is 5 in the model and is stored as 1.
  v = Mul(v, s);
  tagDVT2D off{0, 0};
  int code = 4;
  if (kind == 3 || kind == 4) {
    code = _ckCalDimLnRunTextRefOffset(db, p, s * m_text.m_width, v, &off);
  } else if (kind <= 6) {
    code = _ckCalDimLnStdTextRefOffset(db, p, textLength, v, &off);
  }
  m_text.m_hExtra = off.x / s, m_text.m_vExtra = off.y / s;
  m_text.m_placement = static_cast<std::uint8_t>(code);
  if (x) *x = m_text.m_hExtra;
  if (y) *y = m_text.m_vExtra;
  return code;
}

int CMxDim::s_ckCalLlinParlVt(tagDVT2D a, tagDVT2D b, tagDVT2D p, tagDVT2D* foot, tagDVT2D* dir, std::uint8_t* mode) {
  const tagDVT2D u = Unit(Sub(b, a), {1, 0});
  *foot = Add(a, Mul(u, Dot(Sub(p, a), u)));
  const tagDVT2D toB = Sub(b, *foot), fromA = Sub(*foot, a);
  // A foot in the exact middle counts as nearer to b. For a = (0,0), b = (10,0) and p = (12,3) the
  // foot is (12,0), the mode is 4 with direction (1,0), and the product of -2 and 12 makes the
  // result 0, meaning outside the ends.
  if (Dot(toB, toB) <= Dot(fromA, fromA)) {
    *mode = 4, *dir = u;
  } else {
    *mode = 5, *dir = Mul(u, -1);
  }
  return Dot(toB, fromA) >= 0 ? 1 : 0;
}

// Derives the text settings of a free leader with direction d that ends at end. The normal (-e, c)
// belongs to the readable direction and not to d, so the text offset lifts the text to its upper
// side for leftward leaders too.
void CMxDim::s_ckCalRefOffset_LlinFree(const CMxBase* db, tagDVT2D d, tagDVT2D end, tagDVT2D textPoint, _CMxFont* font,
                                       std::uint8_t* mode) {
  const double s = PaperScale(db), t = db ? db->m_env.m_textOffset : 0.0;
  const tagDVT2D u = Unit(d, {1, 0});
  const bool right = std::fabs(u.x) >= kDimTol ? u.x >= 0 : u.y >= 0;
  *mode = right ? 2 : 3;
  font->m_placement = right ? 1 : 7;
  const double c = std::fabs(u.x);
  const double e = std::fabs(u.x) >= kDimTol ? (u.x < 0 ? -u.y : u.y) : std::fabs(u.y);
  font->m_dir = {c, e};
  font->m_hExtra = (end.x - textPoint.x) / s - e * t;
  font->m_vExtra = (end.y - textPoint.y) / s + c * t;
}

// The text's box, measure and drawing.

int CMxDim::ckGetDimTextVol(CMxBase* db, tyTEXTVOL* vol, int slant, CKDC* dc) {
  // The length includes the closing zero of the string. Without a device the base does the
  // measuring, so db must not be null then.
  std::string text;
  ckCalDimnValueStr(db, text);
  const int len = static_cast<int>(text.size()) + 1;
  if (dc) {
    dc->kGetTextVolume(len, text.c_str(), &m_text, vol, 1, 1, slant);
  } else {
    // Scaling is done on a copy, because m_text has to keep its paper sizes.
    _CMxFont scaled = m_text;
    db->ckScaleFont(&scaled);
    db->_ckGetTextVolume(len, text.c_str(), &scaled, vol, 1, slant);
  }
  return len;
}

void CMxDim::ckCalDimTextBox(CMxBase* db, const tagDVT2D* pos, CKDC* dc) {
  _CMxFont scaled = m_text;
  const double s = db->ckScaleFont(&scaled);
  double tangent = 0.0;
  const int slant = _kGetATextTanSlan(scaled.m_slant, &tangent);
  tyTEXTVOL vol;
  ckGetDimTextVol(db, &vol, slant, dc);
  // A scale of 0 or less counts as 1, as in PaperScale, so that the box and the drawn text in
  // ckDrawStr use the same offset.
  const double k = s > 0 ? s : 1.0;
  // The box starts where the text is drawn: the position moved by the text's offset pair
  // (paper units); the measured volume holds only sizes.
  const tagDVT2D origin{pos->x + m_text.m_hExtra * k, pos->y + m_text.m_vExtra * k};
  _kGetATextBox(m_box, origin, scaled.m_height, m_text.m_dir, vol.width, vol.height, m_text.m_placement, tangent,
                slant);
}

int CMxDim::ckDraw(CKDC* dc) {
  CMxBase* db = dc->m_pBase;
  // Bit 1 stands for the figure and bit 2 for the text. Both are drawn unless text clipping is on,
  // when the device's mode picks the pass.
  int mode = 3;
  if (ckIsClipText() && !dc->ckIsDrawAsNavi()) mode = dc->m_textClipMode;
  if (mode & 1) ckDrawFig(dc);
  if ((mode & 2) && ckDrawAttrA(dc, db, 2)) ckDrawStr(dc);
  return 1;
}

int CMxDim::ckDrawFig(CKDC* dc) {
  if (!ckIsDrawFig(dc)) return 1;
  ckCalReg2DckDC(dc, dc->m_pBase);
  if (m_fig) m_fig->ckDraw(dc);
  return 1;
}

int CMxDim::ckDrawStr(CKDC* dc) {
  if (!ckIsDrawStr(dc)) return 1;
  CMxBase* db = dc->m_pBase;
  // ckDrawFig refreshes the geometry when it runs. With the figure switched off the text has to do
  // it, or it would be drawn at old points.
  if (!m_figSwitch) ckCalReg2DckDC(dc, db);
  if (!m_text.ckChkString() || !db) return 1;
  std::string text;
  ckCalDimnValueStr(db, text);
  if (text.empty()) return 1;
  const tagDVT2D* at = ckGetVtVal();
  if (!at) return 1;
  const tagDVT2D pos{at->x + m_text.m_hExtra * PaperScale(db), at->y + m_text.m_vExtra * PaperScale(db)};
  dc->kDrawText(&pos, m_box, static_cast<int>(text.size()) + 1, text.c_str(), &m_text, 1, 1, 0, nullptr);
  ckCalDimTextBox(db, at, dc);
  return 1;
}

void CMxDim::czDrawAsOpTx(CKDC& dc) {
  CMxBase* db = dc.m_pBase;
  // The font is exchanged for the time of the drawing. Its former id is put back before the region
  // is computed, so the region belongs to the entity's lasting state.
  const unsigned char font = m_text.ckLocalizeFont(db);
  const int saved = dc.ckIsDrawAsOpTx();
  dc._ckSetDrawAsOpTx(1);
  dc._ckSelectDrawPen(29, 0, 0);
  ckDrawStr(&dc);
  dc._ckSetDrawAsOpTx(saved);
  m_text.m_fontId = font;
  if (db) ckCalReg2DckDC(&dc, db);
  CKDReg2D box;
  CKDReg2D::kGetPolyReg2D(4, m_box, &box);
  m_reg.kExpand(box);
  if (m_dimAttr.m_leaderMode == 2 || m_dimAttr.m_leaderMode == 3) {
    // Text on a free leader gets the upright rectangle around its box in place of the turned box.
    m_box[0] = {box.xmin, box.ymin}, m_box[1] = {box.xmax, box.ymin};
    m_box[2] = {box.xmax, box.ymax}, m_box[3] = {box.xmin, box.ymax};
  }
}

int CMxDim::ckVGetClipTextBox(CKDC* dc, tagDVT2D* out) {
  tagDVT2D dir = m_text.m_dir;
  if (dc->ckIsPrinting()) {
    double angle = 0.0;
    if (dc->m_pBase) dc->m_pBase->ckGetPrintAngle(&angle);
    const double c = std::cos(-angle), s = std::sin(-angle);
    // On a printer the text direction is turned back by the print angle, and the box from the last
    // refresh is used.
    dir = {dir.x * c - dir.y * s, dir.x * s + dir.y * c};
  } else {
    ckCalReg2DckDC(dc, dc->m_pBase);
  }
  dc->_ckGetClipBox(m_box, out, dir, m_text.m_height);
  return 1;
}

// Leaders of moved texts.

int CMxDim::ckGetDimnLlin(CMxBase* db, tagDVT2D* p, tagDVT2D* out, std::uint8_t* mode, double extra) {
  const int kind = m_dimAttr.m_kind, count = ckGetDimPointCount();
  if ((kind == 3 || kind == 4) && count > 10) return *out = p[10], 1;
  if ((kind == 5 || kind == 7) && count > 8) return *out = p[8], 1;
  if (kind > 16 || kind == 3 || kind == 4 || kind == 5 || kind == 7) return 0;
  // The place of the text point and of the leader direction in the point array differs by kind, so
  // both indexes are chosen first and then checked against the number of points.
  int anchor, dirIdx, ref1 = 4, ref2 = 5;
  if (kind <= 6) {
    anchor = 10, dirIdx = 13;
  } else if (kind == 8 || kind == 9 || kind == 15) {
    anchor = 9, dirIdx = 11;
  } else if (kind == 14) {
    anchor = 3, dirIdx = 5;
  } else {
    anchor = 2, dirIdx = 4;
  }
  if (std::max(anchor, dirIdx) >= count) return 0;  // a record of another kind's size
  const double s = PaperScale(db), g = db ? db->m_env.m_textOffset : 0.0;
  const tagDVT2D P = p[anchor], D = p[dirIdx];
  const tagDVT2D O{m_text.m_hExtra, m_text.m_vExtra};
  if (kind == 16 && (std::fabs(O.x) < kDimTol || std::fabs(O.y - 1.0) < kDimTol || Same(p[2], p[3]))) {
    *out = P;
    return 1;
  }
  tagDVT2D r;
  if (*mode < 2) {
    r = P;
  } else if (*mode == 2 || *mode == 3) {
    // The stored offset of a free leader includes the text offset along the upper normal. n is the
    // opposite of that normal in both modes, as the leader's direction is reversed in mode 3, so
    // adding it takes the offset out again.
    const tagDVT2D n = *mode == 2 ? tagDVT2D{D.y, -D.x} : tagDVT2D{-D.y, D.x};
    r = Add(Add(P, Mul(O, s)), Mul(n, s * g));
  } else if (*mode == 4 || *mode == 5) {
    if (ref2 >= ckGetDimPointCount()) return 0;  // the record has no reference points
    const tagDVT2D T = p[*mode == 4 ? ref2 : ref1];
    const tagDVT2D U = Unit(Sub(T, P), {1, 0});
    tagDVT2D N{-U.y, U.x};
    if (U.x < 0 || (std::fabs(U.x) < kDimTol && N.x > 0)) N = Mul(N, -1);
    const tagDVT2D textPoint = Sub(Add(T, Mul(O, s)), Mul(N, s * g));
    tagDVT2D foot, dir;
    std::uint8_t m;
    // A text point that falls between the ends is pushed out along the line, past the end by the
    // length extra. Outside the ends its foot on the line is the leader point.
    if (s_ckCalLlinParlVt(p[ref1], p[ref2], textPoint, &foot, &dir, &m)) {
      const double l = Len(Sub(p[ref1], P)) + s * extra;
      r = Add(P, Mul(U, l));
      const tagDVT2D o = Mul(Add(Mul(U, l), N), 1 / s);
      m_text.m_hExtra = o.x, m_text.m_vExtra = o.y;
    } else {
      r = foot;
    }
  } else {
    return 0;
  }
  // A leader of a radius kind that would run inward is cancelled.
  if (kind == 10 || kind == 16) {
    if (Dot(Sub(r, p[1]), Sub(p[0], p[1])) > kDimTol) {
      r = p[2];
      if (kind == 10) *mode = 0;
      if (kind == 16) m_text.m_hExtra = 0, m_text.m_vExtra = g;
    }
  } else if (kind == 13) {
    // M is the point opposite p[1] on the circle about p[0]. The product below is negative when r
    // lies inside that circle: with the centre (0,0), p[1] = (5,0) and r = (3,0) it is 2 times -8,
    // so the leader is dropped.
    const tagDVT2D M = Sub(Mul(p[0], 2), p[1]);
    if (Same(M, r) || Same(p[1], P)) {
      *mode = 0;
      return 1;
    }
    if (Dot(Sub(p[1], r), Sub(M, r)) < kDimTol) r = p[2], *mode = 0;
  } else if (kind == 14) {
    if (Dot(Sub(r, p[2]), Sub(p[3], p[2])) < kDimTol) r = p[3], *mode = 0;
  }
  *out = r;
  return 1;
}

int CMxDim::s_ckGetTextDirVts(int kind, const tagDVT2D* p, tagDVT2D* from, tagDVT2D* to) {
  if (kind == 7 || kind > 16 || kind < 0) return 0;
  if (kind <= 6) {
    *from = p[2], *to = p[3];
  } else if (kind == 8 || kind == 9 || kind == 15) {
    *from = p[3], *to = p[4];
  } else if (kind == 14) {
    *from = p[3], *to = p[2];
  } else {
    *from = p[1], *to = p[0];
  }
  return 1;
}

int CMxDim::ckSetTextDir(CMxBase* db, const tagDVT2D* p) {
  const int mode = m_dimAttr.m_leaderMode;
  // A free leader has already given the text its direction, which must not be replaced by that of
  // the dimension line.
  if (mode == 2 || mode == 3) return 1;
  if (mode > 5) return 0;
  tagDVT2D a, b;
  if (!s_ckGetTextDirVts(m_dimAttr.m_kind, p, &a, &b)) return 0;
  if (mode <= 1 || !db) return ckCalDimTextAngle(db, a, b, nullptr);
  const int saved = db->m_env.kGetEnvDimMode_sstd();
  // Text on a leader that prolongs the line has to lie along it, even where the mode asks for
  // level text. The mode is therefore set to 0 for the call and restored after it.
  db->m_env.kSetEnvDimMode_sstd(0);
  const int r = ckCalDimTextAngle(db, a, b, nullptr);
  db->m_env.kSetEnvDimMode_sstd(saved);
  return r;
}

// Turns the stored offset by the angle through which the line has turned, measured from its middle
// to one end. From (10,0) to (0,10) is 90 degrees, so the offset (3,1) becomes (-1,3) and the
// placement is 7. A line that was just moved or stretched leaves offset and placement as they
// were.
void CMxDim::s_ckCalDimnLlinOffset(int kind, double* x, double* y, std::uint8_t* placement, const tagDVT2D* before,
                                   const tagDVT2D* after, int) {
  const int end = kind == 5 ? 0 : 1;
  const tagDVT2D a = Sub(before[end], Mid(before[0], before[1]));
  const tagDVT2D b = Sub(after[end], Mid(after[0], after[1]));
  if (Same(a, b)) return;
  const double angle = std::atan2(a.x * b.y - a.y * b.x, Dot(a, b));
  if (std::fabs(angle) < kDimTol) return;
  const double c = std::cos(angle), s = std::sin(angle);
  const double nx = *x * c - *y * s, ny = *x * s + *y * c;
  *x = nx, *y = ny;
  const bool right = std::fabs(nx) >= kDimTol ? nx > 0 : ny >= 0;
  *placement = right ? 1 : 7;
}

// Leader modes 2 to 5 have the text offset included in the stored pair, so a change of the setting
// is added along the text's normal. For mode 0 the pair is computed anew elsewhere, and in mode 1
// it is the user's own.
int CMxDim::ckOnEnvTextOffsetChx(double before, double after) {
  const int mode = m_dimAttr.m_leaderMode;
  if (mode >= 2 && mode <= 5) {
    m_text.m_hExtra -= (after - before) * m_text.m_dir.y;
    m_text.m_vExtra += (after - before) * m_text.m_dir.x;
  }
  return 1;
}

void CMxDim::_ckMirrorDimFontLfText(double sine, double cosine) {
  // A direction mirrored about a line at angle a: turned to 2a minus its own angle.
  const double c2 = cosine * cosine - sine * sine, s2 = 2 * sine * cosine;
  // Both parts are read before either is written. A mirror line at 45 degrees swaps them, and a
  // vertical one turns (x, y) into (-x, y).
  const double x = m_text.m_hExtra, y = m_text.m_vExtra;
  m_text.m_hExtra = x * c2 + y * s2, m_text.m_vExtra = x * s2 - y * c2;
}

void CMxDim::_ckMirrorDimFontLfFree(double sine, double cosine) {
  const double c2 = cosine * cosine - sine * sine;
  if (c2 >= 0) return;  // (1, 0) mirrored keeps pointing right
  SwapPlacementColumns();
  m_dimAttr.m_leaderMode = m_dimAttr.m_leaderMode == 3 ? 2 : 3;
}

// A vertical leader pointing down counts as a left one, in keeping with ReadableDir, which makes
// the text read upward there.
void CMxDim::FollowLeaderDirection(tagDVT2D d) {
  const bool left = std::fabs(d.x) < kDimTol ? d.y < 0 : d.x < 0;
  m_dimAttr.m_leaderMode = left ? 3 : 2;
  m_text.m_placement = left ? 7 : 1;
  m_text.m_dir = ReadableDir(d);
}

// Rebuilds figure, text box and region in that order, as the region is made from the other two.
// The result is false when there is no figure and the region is the text box alone. db must not be
// null.
bool CMxDim::RebuildFigure(CKDC* dc, CMxBase* db, const tagDVT2D* textPoint) {
  m_fig.reset();
  if (db->ckIsNeedUpdateEnt()) {
    // ckChxEntPnt sets the text along the dimension line, so the direction of a free leader is
    // saved and put back.
    const tagDVT2D dir = m_text.m_dir;
    ckChxEntPnt(db, nullptr, 1, nullptr);
    if (m_dimAttr.m_leaderMode == 2 || m_dimAttr.m_leaderMode == 3) m_text.m_dir = dir;
  }
  m_fig.reset(ckCalcDrawFig(db, dc));
  ckCalDimTextBox(db, textPoint, dc);
  if (!m_fig) {
    CKDReg2D::kGetPolyReg2D(4, m_box, &m_reg);
    return false;
  }
  m_fig->ckCalReg2D(&m_reg, db);
  m_reg.kExpand(4, m_box);
  return true;
}

// Codes 1 to 3 change places with 7 to 9, so 2 becomes 8 and back; the codes 4 to 6 stay.
void CMxDim::SwapPlacementColumns() {
  std::uint8_t& a = m_text.m_placement;
  if (a >= 7 && a <= 9) {
    a = static_cast<std::uint8_t>(a - 6);
  } else if (a >= 1 && a <= 3) {
    a = static_cast<std::uint8_t>(a + 6);
  }
}

int CMxDim::s_ckIsNeedOutTerm(CMxDim* d, double scale) {
  // The test applies to automatically placed text, and the count is checked because point 8 is
  // read below.
  if (d->m_dimAttr.m_leaderMode != 0 || d->ckGetDimPointCount() < 9) return 0;
  const tagDVT2D* p = d->ckGetPaFeatureVts(nullptr, nullptr, nullptr);
  const TermSizes t = d->ckGetTermSizes();
  double space, allowance = 0.0;
  switch (d->m_dimAttr.m_kind) {
    case 0:
    case 1:
    case 2:
    case 6:
      space = Len(Sub(p[5], p[4]));
      allowance = 2 * std::max(s_ckTermMarkLen(t.kind1, t.first), s_ckTermMarkLen(t.kind2, t.second));
      break;
    case 5:
      space = Len(Sub(p[4], p[8]));
      allowance = s_ckTermMarkLen(t.kind1, t.first);
      break;
    case 8:
    case 9:
    case 15: space = Len(Sub(p[4], p[3])); break;
    default: return 0;
  }
  // The mark allowance is in paper units and is scaled before it is compared with the width of the
  // text box. A space of 30, an allowance of 5.9 and scale 2 leave 18.2, so a text 20 wide gives
  // 1.
  return space - allowance * scale < Len(Sub(d->m_box[1], d->m_box[0])) ? 1 : 0;
}

void CMxDim::ckUpdateEnt(CKDReg2D* region, CMxBase* db) {
  // RebuildFigure recomputes the points when the base reports that an update is needed, so the
  // region calculation runs between the begin and end calls.
  db->ckUpdateEntBegin();
  ckCalReg2D(region, db);
  db->ckUpdateEntEnd(0);
}

}  // namespace ombrel
