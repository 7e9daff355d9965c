// The ordinate dimension: a leader from the measured point out to the dimension level with
// a jog before the value text, the texts of a stack lined up on their decimal points.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/dim.h"
#include "ombrel/text.h"
#include "ombrel/textgeom.h"
#include "ombrel/transform.h"
#include "common.h"
#include "dimgeom.h"

namespace ombrel {

using namespace dimgeom;

namespace {

// Lays out and draws an ordinate dimension from the nine points in m_vts. ckChxEntPnt takes new
// points, ckCalDimoVts derives the leader points 4, 5 and 6 from them, and ckCalDimoTextPoint then
// places point 8, where the value starts. ckCalcDrawFig makes one polyline of the result. The
// lengths in m_ds that the layout uses are in paper units and are multiplied by PaperScale there.
// ckRotate and ckMirror move the points directly and then set the sign of the jog afresh.
int Sign(double v) { return v > kDimTol ? 1 : v < -kDimTol ? -1 : 0; }

}  // namespace

// The base call fills the record first, and the ordinate values then overwrite it. m_term1 is here
// the number of places before the decimal point, so it travels in m_byte51 and the record's own
// m_term1 goes out as 0.
void CMxDimo::ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const {
  CMxDim::ckGetCMxDimExAttr(db, x);
  x->m_d1 = m_ds[0], x->m_tierOffset = m_ds[1], x->m_d4 = m_ds[2], x->m_d6 = m_ds[3], x->m_d7 = m_ds[4];
  x->m_breakLength = m_ds[5];
  x->m_byte51 = m_dimAttr.m_term1;
  x->m_term1 = 0;
}

void CMxDimo::ckPutCMxDimExAttr(const CMxDimExAttr* x) {
  CMxDim::ckPutCMxDimExAttr(x);
  PutKindBytes(x);
  m_ds[0] = x->m_d1, m_ds[1] = x->m_tierOffset, m_ds[2] = x->m_d4, m_ds[3] = x->m_d6, m_ds[4] = x->m_d7;
  m_ds[5] = x->m_breakLength;
  m_dimAttr.m_term1 = x->m_byte51;
}

int CMxDimo::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) {
    // Point 7 is left out and point 8 takes its slot, so the last index differs from the one in
    // m_vts.
    std::copy(m_vts, m_vts + 7, out);
    out[7] = m_vts[8];
  }
  return 8;
}

int CMxDimo::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char option) {
  if (!(option & 1)) {
    ckGetFeatureVts(out);
    if (count) *count = 8;
    return 1;
  }
  if (out) {
    std::copy(m_vts + 1, m_vts + 5, out);
    out[4] = m_vts[6], out[5] = m_vts[8];
  }
  if (count) *count = 6;
  return 1;
}

tagDVT2D* CMxDimo::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = 7;
  if (closed) *closed = 0;
  return m_vts;
}

tagDVT2D CMxDimo::LeaderVector() const {
  const tagDVT2D* p = m_vts;
  const tagDVT2D l = Sub(p[4], p[5]);
  // When gap start and level point coincide, p[7] is dropped onto the line through p[3] square to
  // the text, and the vector from that foot stands in: text along x, p[3] = (0,0) and p[7] = (5,3)
  // give (5,0).
  if (Len(l) >= kDimTol) return l;
  const tagDVT2D n{-m_text.m_dir.y, m_text.m_dir.x};
  return Sub(p[7], Foot(p[7], p[3], Add(p[3], n)));
}

// Later points are built on earlier ones, so the order matters. With no leader direction it
// returns 0; points 4 and 5 are then already rewritten, while 6, 8 and the text offset are still
// the old ones.
int CMxDimo::ckCalDimoVts(CMxBase* db, tagDVT2D* p) {
  const double s = PaperScale(db);
  const double g = s * m_ds[0], o = s * m_ds[3], j = s * m_ds[4];
  double span = m_ds[1];
  const tagDVT2D n{-m_text.m_dir.y, m_text.m_dir.x};
  p[4] = p[3];
  if (std::fabs(span * s) > kDimTol) {
    const tagDVT2D own3 = p[3];
    if (Same(p[2], p[3])) p[3] = Add(p[2], n);
    // Laid as kind 7 from point 3, on a copy of the span.
    const int axis = std::fabs(p[3].x - p[2].x) < kDimTol ? 0 : std::fabs(p[3].y - p[2].y) < kDimTol ? 1 : 2;
    double sine = 0, cosine = 1;
    CMxDiml::s_ckCalDimlSpan(7, axis, p, p[7], &span, &sine, &cosine, nullptr);
    const double k = span * s;
    const tagDVT2D moved = axis == 0   ? tagDVT2D{p[3].x + k, p[3].y}
                           : axis == 1 ? tagDVT2D{p[3].x, p[3].y + k}
                                       : tagDVT2D{p[3].x - sine * k, p[3].y + cosine * k};
    p[3] = own3;
    p[4] = moved;
  }
  p[5] = GapStart(p[1], p[4], g);
  tagDVT2D l = Sub(p[4], p[5]);
  if (Len(l) < kDimTol) {
    const tagDVT2D foot = Foot(p[7], p[3], Add(p[3], n));
    l = Sub(p[7], foot);
    if (Len(l) < kDimTol) return 0;
  }
  const tagDVT2D u = Unit(l, {1, 0});
  p[6] = Add(p[4], Mul(u, o));
  // The sign of j picks the side. A vertical leader has its jog along x: u = (0,1), p[4] =
  // (10,20), o = 2 and j = 3 give (10,22), then (13,22).
  if (std::fabs(j) >= kDimTol) p[6] = Add(p[6], std::fabs(u.x) >= kDimTol ? Mul(UpNormal(u), j) : tagDVT2D{j, 0});
  double x = 0, y = 0;
  const int code = ckCalDimoTextPoint(db, p, u, &x, &y);
  // In other modes the stored placement and offset stay, though the call above has moved p[8].
  if (m_dimAttr.m_leaderMode == 0) {
    m_text.m_placement = static_cast<std::uint8_t>(code);
    m_text.m_hExtra = x, m_text.m_vExtra = y;
  }
  return 1;
}

// Moves the text point out so that values of different length meet at the decimal point. With
// width 4, pitch 1, three cells and ratio 100, a value with a point gets (2+1)*3 = 9; without one,
// and with code 8, it gets 9-4 = 5 and then 1+1 more, so 7.
tagDVT2D CMxDimo::s_ckCalDimoExtend(const CMxBase* db, tagDVT2D u, tagDVT2D start, int cells, double width,
                                    double pitch, int found, int code) {
  const double h = width / 2;
  double e = cells >= 1 ? (h + pitch) * cells : 0.0;
  if (code == 8 && !found) e -= 2 * pitch + h;
  const double ratio = db ? static_cast<double>(db->m_env.ckGetTextRatio() & 0xFF) / 100 : 1.0;
  e *= ratio;
  if (!found) e = h / 2 + e + pitch;
  return Add(start, Mul(u, e));
}

int CMxDimo::ckCalDimoTextPoint(CMxBase* db, tagDVT2D* p, tagDVT2D v, double* x, double* y) {
  int code = (std::fabs(v.x) >= kDimTol ? v.x >= 0 : v.y > 0) ? 2 : 8;
  const tagDVT2D u = Unit(v, {1, 0});
  std::string text;
  if (db) ckCalDimnValueStr(db, text);
  std::vector<char> plain(text.begin(), text.end());
  plain.push_back(0);
  _CMxStr::s_ckClearCntlCode(plain.data());
  const std::string value(plain.data());
  int n = static_cast<int>(value.size()), k = 0;
  bool found = false;
  // k counts characters, not bytes, up to the point. The lead ranges are those of Shift_JIS; a
  // two-byte character with trail byte 0x44 ends the count as '.' does.
  for (std::size_t i = 0; i < value.size(); ++k) {
    const auto c = static_cast<unsigned char>(value[i]);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (c == '.' || (lead && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0x44)) {
      found = true;
      break;
    }
    i += lead && i + 1 < value.size() ? 2 : 1;
  }
  const bool wide = db && db->m_env.kGetEnvAntDosCv();
  if (wide) n /= 2;
  // The places the value doesn't fill become empty cells. "12.50" has n = 5 and k = 2: m_term1 = 4
  // leaves 2 cells for code 2, and m_separator = 3 leaves 2+1+3-5 = 1 for code 8.
  const int cells = code == 2 ? m_dimAttr.m_term1 - k : k + 1 + m_dimAttr.m_separator - n;
  const double s = PaperScale(db);
  const tagDVT2D q = Add(p[6], Mul(u, s * m_ds[2]));
  const double w = s * m_text.m_width * (wide ? 2 : 1);
  p[8] = s_ckCalDimoExtend(db, u, q, cells, w, s * m_text.m_charGap, found, code);
  tagDVT2D side = u;
  // Without the ordd mode the offset is square to the leader, and both formulas give (0,1) for a
  // horizontal leader whichever way it runs. With the mode on, it runs along the leader.
  if (!db || !db->m_env.kGetEnvDimMode_ordd()) {
    code = code == 8 ? 7 : 1;
    side = code == 7 ? tagDVT2D{u.y, -u.x} : tagDVT2D{-u.y, u.x};
  }
  const double t = db ? db->m_env.m_textOffset : 0.0;
  *x = side.x * (1 + t), *y = side.y * (1 + t);
  return code;
}

void CMxDimo::ckGetDimentionVt(int mode, tagDVT2D dir, double length, tagDVT2D* out) const {
  const tagDVT2D* p = m_vts;
  if (mode) {
    *out = p[8];
    return;
  }
  tagDVT2D v = Sub(p[8], p[6]);
  if (std::fabs(v.x) < 1e-5 && std::fabs(v.y) < 1e-5) v = Sub(p[3], p[1]);
  if (std::fabs(v.x) < 1e-5 && std::fabs(v.y) < 1e-5) {
    const tagDVT2D n{-dir.y, dir.x};
    v = Sub(p[7], Foot(p[7], p[3], Add(p[3], n)));
  }
  *out = Len(v) < 1e-200 ? p[8] : Add(p[8], Mul(v, length / Len(v)));
}

CMxSubGrp* CMxDimo::ckCalcDrawFig(CMxBase* db, CKDC* dc) {
  tyTEXTVOL vol;
  if (db) ckGetDimTextVol(db, &vol, 0, dc);
  tagDVT2D pts[4] = {m_vts[5], m_vts[4], m_vts[6], {}};
  ckGetDimentionVt(db ? db->m_env.kGetEnvDimMode_ordd() : 0, m_text.m_dir, vol.width, &pts[3]);
  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(1));
  if (!fig->ckStackPolyline(0, 4, pts, 1)) return nullptr;
  return fig.release();
}

void CMxDimo::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  if (!db || !RebuildFigure(dc, db, &m_vts[8])) return;
  // Points 0 and 1 aren't on the drawn polyline, so the region is widened to hold them.
  m_reg.kExpand(m_vts[0]);
  m_reg.kExpand(m_vts[1]);
}

int CMxDimo::ckChxEntPnt(CMxBase* db, tagDVT2D* given, int whole, const tagDVT2D*) {
  tagDVT2D* p = m_vts;
  const tagDVT2D* n = given ? given : p;
  if (!given) whole = 1;
  // Taken before the copy below overwrites the old points. A baseline that changes from (2,0) to
  // (4,0) has cross product 0, so a partial edit keeps the text direction.
  const tagDVT2D newDir = Sub(n[3], n[2]), ownDir = Sub(p[3], p[2]);
  const bool refresh = whole || (Same(Sub(p[2], p[0]), Sub(p[3], p[1])) &&
                                 std::fabs(newDir.x * ownDir.y - newDir.y * ownDir.x) >= kDimTol);
  if (n != p) {
    std::copy(n, n + 6, p);
    p[7] = n[7], p[8] = n[8];
  }
  ckCalDimoVts(db, p);
  if (refresh) {
    const tagDVT2D v = Same(p[2], p[3]) ? Sub(p[3], p[1]) : tagDVT2D{-(p[3].y - p[2].y), p[3].x - p[2].x};
    if (Len(v) >= kDimTol) m_text.m_dir = ReadableDir(Unit(v, {1, 0}));
  }
  ckMakeDimText(db);
  return 1;
}

void CMxDimo::ckMakeDimText(CMxBase* db) {
  if (!db) return;
  std::string text;
  ckCalDimnValueStr(db, text);
  // Kept because ckCalDimoTextPoint overwrites p[8]. Hand-placed text then stays put: with s = 2,
  // a move from x = 10 to 14 takes 2 off m_hExtra.
  const tagDVT2D old8 = m_vts[8];
  double x = 0, y = 0;
  m_text.m_placement = static_cast<std::uint8_t>(ckCalDimoTextPoint(db, m_vts, LeaderVector(), &x, &y));
  if (m_dimAttr.m_leaderMode == 1) {
    const double s = PaperScale(db);
    m_text.m_hExtra += (old8.x - m_vts[8].x) / s, m_text.m_vExtra += (old8.y - m_vts[8].y) / s;
  } else {
    m_text.m_hExtra = x, m_text.m_vExtra = y;
  }
}

// Keeps the size of the jog and gives it the sign for the side on which p[6] now lies.
// ckCalDimoVts reads that sign, so a stale one would throw the jog to the other side at the next
// layout.
void CMxDimo::_ckMovDimoSftH() {
  const tagDVT2D* p = m_vts;
  const tagDVT2D a = Same(p[0], p[1]) ? Add(p[1], UpNormal(Sub(p[6], p[1]))) : p[0];
  const tagDVT2D b = Same(p[1], p[4]) ? Add(p[1], Sub(p[6], p[8])) : p[1];
  const tagDVT2D f = Foot(a, b, p[4]);
  const tagDVT2D w{-(f.y - a.y), f.x - a.x};
  // k/|w.x| is the leader's slope read from left to right. For w = (-2,-2) and p[3] = (0,0) it is
  // 1, so p[6] = (3,1) lies below the line and makes j negative, while (3,5) makes it positive.
  const double k = std::fabs(w.x) >= 1e-12 ? Sign(w.x) * w.y : std::fabs(w.y);
  double& j = m_ds[4];
  if (std::fabs(w.x) >= kDimTol && std::fabs(k) >= kDimTol) {
    j = p[6].y < p[3].y + (p[6].x - p[3].x) * k / std::fabs(w.x) ? -std::fabs(j) : std::fabs(j);
  } else if (std::fabs(w.x) >= kDimTol) {
    if (Sign(p[6].y - p[3].y)) j = Sign(p[6].y - p[3].y) * std::fabs(j);
  } else if (Sign(p[6].x - p[3].x)) {
    j = Sign(p[6].x - p[3].x) * std::fabs(j);
  }
}

void CMxDimo::ckScale(tagDVT2D centre, double factor, CMxBase* db) {
  _kScaleVt2Ds(9, m_vts, centre, factor);
  if (db) ckCalReg2DckDC(nullptr, db);
}

void CMxDimo::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase*) {
  m_text.ckRotateDimFont(sine, cosine);
  if (m_dimAttr.m_leaderMode == 1) TurnOffset(sine, cosine);
  _kRotateVt2Ds(9, m_vts, centre, sine, cosine);
  _ckMovDimoSftH();
}

void CMxDimo::ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase*) {
  if (m_dimAttr.m_leaderMode == 1) _ckMirrorDimFontLfText(sine, cosine);
  m_text.ckMirrorDimFont(sine, cosine);
  _kMirrorVT2Ds(9, m_vts, centre, sine, cosine);
  _ckMovDimoSftH();
}

void CMxDimo::_ckMirror(double h) { _kMirrorVt2Ds(9, m_vts, h); }

}  // namespace ombrel
