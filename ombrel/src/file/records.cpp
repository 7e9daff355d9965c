// The entity records of the native drawing file: native records (a common header and
// counted groups of points, reals, integers, text and sub-entities, framed with a u16
// length) and mixed-format records (the same header and each class's values as one
// block, framed with a u32 length). Every field is put one by one, little-endian.
#include <algorithm>
#include <string>

#include "out.h"
#include "records.h"
#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/dim.h"
#include "ombrel/entities.h"
#include "ombrel/image.h"
#include "ombrel/leader.h"
#include "ombrel/pointer.h"
#include "ombrel/subents.h"

namespace ombrel::fileio {

namespace {

// The bits tell which groups follow the header. In a native record the counted groups come in the
// order P, R, I, S, G, so the mask given to Header must agree with the groups the body then
// writes. A circle has points and reals and passes 0x04 | 0x08 = 0x0C.
constexpr unsigned kMaskProps = 0x01, kMaskP = 0x04, kMaskR = 0x08, kMaskI = 0x10, kMaskS = 0x20, kMaskG = 0x40;

// All three tests are needed: the writers read the count and the items through m_pProp as soon as
// this returns true.
bool HasProps(const CMxEnt& e) { return e.m_pProp && e.m_pProp->m_nCount > 0 && e.m_pProp->m_pItems; }

// Header byte, attribute record (flags reduced to bits 0x8001), group mask and properties.
void Header(Out& out, const CMxEnt& e, unsigned mask, bool native) {
  const _CMxEntAttr& a = e.m_attr;
  const int type = e.ckType();
  // In native records these types store 1 in place of their m_ltype; the mixed format keeps the
  // entity's own value.
  const bool ltypeOne = native && ((type >= 10 && type <= 27) || type == 46 || type == 49);
  out.U8(e.m_status);
  out.U16(a.m_attr & 0x8001u);
  out.U32(a.m_id);
  out.U8(a.m_color), out.U8(a.m_color2), out.U8(a.m_colorC);
  out.U8(ltypeOne ? 1 : a.m_ltype);
  out.U8(a.m_pen), out.U8(a.m_pen2);
  out.U16(a.m_group);
  out.U16(a.m_layer);
  // Tested once, so that the mask bit and the property block below cannot disagree.
  const bool props = HasProps(e);
  out.U8(mask | (props ? kMaskProps : 0));
  if (props) {
    // The count goes out as a u16, then the items as one run of m_nCount * kItemSize bytes, copied
    // as they stand in memory.
    out.U16(e.m_pProp->m_nCount);
    out.Bytes(e.m_pProp->m_pItems, static_cast<std::size_t>(e.m_pProp->m_nCount) * CMxProp::kItemSize);
  }
}

void Count(Out& out, std::size_t n, const char* what) {
  // Fail comes before the put: once the writer has failed, U16 does nothing, so a count cut to 16
  // bits (65536 would become 0) does not reach the file.
  if (n > 0xFFFF) out.Fail(std::string(what) + ": more than 65535 items in one group");
  out.U16(static_cast<unsigned>(n));
}

void Text(Out& out, const _CMxStr& s) {
  // A string without data is written with length 0 whatever m_nSize holds, and Bytes then returns
  // before it touches the null pointer.
  const unsigned n = s.m_pData ? s.m_nSize : 0;
  out.U16(n);
  out.Bytes(s.m_pData, n);
}

// Seven doubles, 56 bytes. The native groups count them as a literal 7 in NativeDim and
// NativeFontGroups, so a field added here must be added to both counts.
void FontReals(Out& out, const _CMxFont& f) {
  out.F64(f.m_height), out.F64(f.m_width), out.F64(f.m_lineGap), out.F64(f.m_charGap);
  out.F64(f.m_slant), out.F64(f.m_vExtra), out.F64(f.m_hExtra);
}
void FontBytes(Out& out, const _CMxFont& f) {
  out.U8(f.m_fontId), out.U8(f.m_placement), out.U8(f.m_style), out.U8(f.m_reserved);
}
// The font block of the mixed format: 16 bytes of direction, 56 of reals and 4 single bytes make
// 76, without padding.
void F76(Out& out, const _CMxFont& f) {
  out.Pt(f.m_dir);
  FontReals(out, f);
  FontBytes(out, f);
}

// Ten bytes in a fixed order. NativeDim fits them between three font bytes and three closing bytes
// to fill whole integers, so their number cannot change alone.
void DimAttr(Out& out, const CMxDimAttr& d) {
  out.U8(d.m_flags), out.U8(d.m_kind), out.U8(d.m_decimals), out.U8(d.m_levels), out.U8(d.m_leaderMode);
  out.U8(d.m_term1), out.U8(d.m_term2), out.U8(d.m_termLeader), out.U8(d.m_sequence), out.U8(d.m_separator);
}

// The native point list of a dimension kind: point indices, kTextPoint for the text point.
constexpr int kTextPoint = -1;
// The first n entries of points are written in order. sumA, sumB and single index the dimension's
// own points, not this list: for diml, slot 10 holds V[13] + V[12] in mode 2 or 3 and V[10]
// otherwise.
struct DimLayout {
  int points[13];
  int n;
  int sumA, sumB, single;  // text point = V[sumA] + V[sumB] when the mode test holds, else V[single]
  int modeTest;            // 0 never, 1 mode 2 or 3, 2 mode above 1
};

// The tables are shared constants, handed out by reference. Kinds without a case, kTypeDimo and
// kTypeDims among them, take the default: nine points in stored order and no text point.
const DimLayout& NativeDimLayout(int type) {
  static const DimLayout diml = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, kTextPoint, 11, 12}, 13, 13, 12, 10, 1};
  static const DimLayout dima = {{0, 1, 2, 3, 4, 5, 6, 7, 8, kTextPoint, 10}, 11, 11, 10, 9, 2};
  static const DimLayout dimo = {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 9, 0, 0, 0, 0};
  static const DimLayout dimr = {{0, 1, kTextPoint, 3}, 4, 4, 3, 2, 2};
  static const DimLayout dimb = {{0, 1, 2, 3, 4}, 5, 0, 0, 0, 0};
  static const DimLayout dimc = {{0, 1, 2, kTextPoint, 4}, 5, 5, 4, 3, 2};
  switch (type) {
    case kTypeDiml: return diml;
    case kTypeDima:
    case kTypeDimk: return dima;
    case kTypeDimr:
    case kTypeDimd: return dimr;
    case kTypeDimb: return dimb;
    case kTypeDimc: return dimc;
    default: return dimo;
  }
}

// Mode 4 passes test 2 but not test 1; with test 0 the answer is false for every mode.
bool ModeTest(int test, int mode) { return test == 1 ? (mode == 2 || mode == 3) : test == 2 ? mode > 1 : false; }

void NativeDim(Out& out, const CMxDim& d) {
  // The points and doubles stay in d; g merely points at them.
  const DimGeom g = DimGeomOf(d);
  const DimLayout& l = NativeDimLayout(d.ckType());
  // Decided once, because it picks the text point in the loop and is also stored as a flag byte in
  // the last integer.
  const bool summed = ModeTest(l.modeTest, d.m_dimAttr.m_leaderMode);
  Header(out, d, kMaskP | kMaskR | kMaskI | kMaskS, true);
  // One more than the layout's points, for the text direction that leads the group.
  out.U16(static_cast<unsigned>(l.n + 1));
  out.Pt(d.m_text.m_dir);
  for (int i = 0; i < l.n; ++i) {
    if (l.points[i] != kTextPoint) {
      out.Pt(g.vts[l.points[i]]);
    } else if (summed) {
      out.Pt({g.vts[l.sumA].x + g.vts[l.sumB].x, g.vts[l.sumA].y + g.vts[l.sumB].y});
    } else {
      out.Pt(g.vts[l.single]);
    }
  }
  // The seven font reals come first, then the doubles of the dimension itself.
  out.U16(static_cast<unsigned>(7 + g.nd));
  FontReals(out, d.m_text);
  for (int i = 0; i < g.nd; ++i) out.F64(g.ds[i]);
  // Four integers are 16 bytes: three font bytes, ten from DimAttr, the summed flag and two zeros.
  // m_reserved is left out here, unlike in FontBytes.
  out.U16(4);
  out.U8(d.m_text.m_fontId), out.U8(d.m_text.m_placement), out.U8(d.m_text.m_style);
  DimAttr(out, d.m_dimAttr);
  out.U8(summed ? 1 : 0), out.U8(0), out.U8(0);
  Text(out, d.m_text);
}

// A symbol's sub-group: the count, then each piece's type byte and body (a sub-line's two
// points, counted and followed by empty real and integer groups in the native form).
void SubGroup(Out& out, const CMxSubGrp& g, bool native) {
  // Null slots are left out of the count because the loop below skips them; with m_nCount = 3 and
  // one null slot, 2 is written.
  int n = 0;
  for (int i = 0; i < g.m_nCount; ++i) n += g.m_ppObjs[i] != nullptr;
  out.U16(static_cast<unsigned>(n));
  for (int i = 0; i < g.m_nCount; ++i) {
    const CMxSubEnt* s = g.m_ppObjs[i];
    if (!s) continue;
    out.U8(static_cast<unsigned>(s->ckType()) & 0xFF);
    if (s->ckType() != kTypeSubLine) continue;
    const auto* line = static_cast<const CMxSubLine*>(s);
    // With its type byte a native sub-line takes 1 + 2 + 32 + 4 = 39 bytes, and 33 in the mixed
    // format, which has none of the three counts.
    if (native) out.U16(2);
    out.Pt(line->m_start), out.Pt(line->m_end);
    if (native) out.U16(0), out.U16(0);
  }
}

// Text-bearing native bodies share: P (Fdir and points), R (Freal and reals), I, S.
void NativeFontGroups(Out& out, const CMxStrAttr& t, std::initializer_list<tagDVT2D> pts,
                      std::initializer_list<double> reals, bool secondInt, unsigned secondByte) {
  // The counts come from the lists plus the fixed parts: one direction here and seven font reals
  // below. A balloon passes two points and two reals, which gives 3 points and 9 reals.
  out.U16(static_cast<unsigned>(pts.size() + 1));
  out.Pt(t.m_dir);
  for (const tagDVT2D& p : pts) out.Pt(p);
  out.U16(static_cast<unsigned>(reals.size() + 7));
  FontReals(out, t);
  for (double r : reals) out.F64(r);
  // The font bytes are the first integer. The optional second one is a single byte filled up with
  // three zeros, so both are four bytes wide.
  out.U16(secondInt ? 2 : 1);
  FontBytes(out, t);
  if (secondInt) out.U8(secondByte), out.U8(0), out.U8(0), out.U8(0);
  Text(out, t);
}

// The cast is unchecked, so T must be the class that ckType() stands for; the switch in DimGeomOf
// makes that match. The result borrows the arrays of d and is good only while d lives.
template <class T>
DimGeom GeomOf(const CMxDim& d) {
  const T& k = static_cast<const T&>(d);
  return {k.m_vts, T::kPoints, k.m_ds, T::kDoubles};
}

}  // namespace

// A type without a case gives null pointers and zero counts, which a loop over np and nd passes
// over. NativeDim indexes the points by its layout instead, so a new kind needs its case here
// first.
DimGeom DimGeomOf(const CMxDim& d) {
  switch (d.ckType()) {
    case kTypeDiml: return GeomOf<CMxDiml>(d);
    case kTypeDima: return GeomOf<CMxDima>(d);
    case kTypeDimk: return GeomOf<CMxDimk>(d);
    case kTypeDimo: return GeomOf<CMxDimo>(d);
    case kTypeDims: return GeomOf<CMxDims>(d);
    case kTypeDimr: return GeomOf<CMxDimr>(d);
    case kTypeDimb: return GeomOf<CMxDimb>(d);
    case kTypeDimd: return GeomOf<CMxDimd>(d);
    case kTypeDimc: return GeomOf<CMxDimc>(d);
    default: return {};
  }
}

const char* EntityName(int type) {
  switch (type) {
    case kTypeLine: return "line";
    case kTypePoint: return "point";
    case kTypeCirc: return "circle";
    case kTypeArc: return "arc";
    case kTypeOval: return "ellipse";
    case kTypeEarc: return "elliptic arc";
    case kTypeHole: return "hole";
    case kTypeSpline: return "spline";
    case kTypeAText: return "text";
    case kTypeSyText: return "symbol text";
    case kTypeLlin: return "leader line";
    case kTypeLtext: return "leader text";
    case kTypeBaln: return "balloon";
    case kTypeMarker: return "marker";
    case kTypeSymb: return "symbol";
    case kTypeImgEnt: return "raster image";
    // The dimension kinds are recognised by range, which relies on their codes lying from
    // kTypeDiml to kTypeDims.
    default: return type >= kTypeDiml && type <= kTypeDims ? "dimension" : "entity";
  }
}

// Puts the header fields in the same order as Header, so a change of that layout must be made in
// both. It differs in the shortened symbol form and in writing m_ltype as it stands. Each piece
// repeats the id, the attributes and the properties of the whole spline.
void WriteSplinePiece(Out& out, const CMxSpline& s, const SplinePiece& piece, bool symbol) {
  const int n = piece.n;
  out.U8(symbol ? 0 : s.m_status);
  out.U16(symbol ? (s.m_attr.m_attr & 1u) : (s.m_attr.m_attr & 0x8001u));
  out.U32(s.m_attr.m_id);
  out.U8(s.m_attr.m_color), out.U8(s.m_attr.m_color2), out.U8(s.m_attr.m_colorC), out.U8(s.m_attr.m_ltype);
  out.U8(s.m_attr.m_pen), out.U8(s.m_attr.m_pen2), out.U16(s.m_attr.m_group), out.U16(s.m_attr.m_layer);
  const bool props = HasProps(s);
  out.U8(kMaskP | kMaskI | (props ? kMaskProps : 0));
  if (props) {
    out.U16(s.m_pProp->m_nCount);
    out.Bytes(s.m_pProp->m_pItems, static_cast<std::size_t>(s.m_pProp->m_nCount) * CMxProp::kItemSize);
  }
  out.U16(static_cast<unsigned>(n));
  // A closing piece counts knot 0 among its n points, so only n - 1 are read from its own range;
  // reading n would run past the last knot.
  const int own = piece.close ? n - 1 : n;
  for (int i = 0; i < own; ++i) out.Pt(s.m_pKnots[piece.first + i]);
  if (piece.close) out.Pt(s.m_pKnots[0]);
  out.U16(1);
  // One integer made of a u16 point count, the form byte and a zero.
  out.U16(static_cast<unsigned>(n)), out.U8(piece.whole ? s.m_form : 0), out.U8(0);
}

// An open spline of 250 knots gives 0-99, 99-198 and 198-249, that is 100, 100 and 52 points.
// Closed, the last piece has 53, the extra one being knot 0.
std::vector<SplinePiece> SplinePieces(int n, bool closed) {
  std::vector<SplinePiece> pieces;
  if (n <= 100) {
    // Up to 100 knots closed is not looked at: the piece is marked whole, and WriteSplinePiece
    // then writes m_form.
    pieces.push_back({n, 0, false, true});
    return pieces;
  }
  pieces.push_back({100, 0, false, false});
  // The points still to write: the n - 100 knots left, the shared knot 99, and knot 0 again if
  // closed. As n is at least 101 here, r starts at 2 or more.
  int r = n - 99 + (closed ? 1 : 0);
  int k = 1;
  // A full piece moves on by 99 knots, since its first repeats the last one before it. The loop
  // runs only while r is above 100, so at least 2 points remain for the last piece.
  for (; r > 100; ++k, r -= 99) pieces.push_back({100, 99 * k, false, false});
  pieces.push_back({r, 99 * k, closed, false});
  return pieces;
}

// Each case passes Header the mask of its groups and then writes them, each behind its u16 count.
// kTypeSpline has no case, as its pieces go through WriteSplinePiece.
void WriteNativeBody(Out& out, const CMxEnt& e) {
  switch (e.ckType()) {
    case kTypeLine: {
      const auto& l = static_cast<const CMxLine&>(e);
      Header(out, e, kMaskP, true);
      out.U16(2), out.Pt(l.m_start), out.Pt(l.m_end);
      break;
    }
    case kTypePoint: {
      const auto& p = static_cast<const CMxPoint&>(e);
      Header(out, e, kMaskP | kMaskI, true);
      out.U16(1), out.Pt(p.m_pos);
      out.U16(1), out.I32(p.m_mark);
      break;
    }
    case kTypeCirc: {
      const auto& c = static_cast<const CMxCirc&>(e);
      Header(out, e, kMaskP | kMaskR, true);
      out.U16(1), out.Pt(c.m_centre), out.U16(1), out.F64(c.m_radius);
      break;
    }
    case kTypeHole: {
      const auto& h = static_cast<const CMxHole&>(e);
      Header(out, e, kMaskP | kMaskR, true);
      out.U16(1), out.Pt(h.m_centre), out.U16(2), out.F64(h.m_radius), out.F64(h.m_angle);
      break;
    }
    case kTypeArc: {
      const auto& a = static_cast<const CMxArc&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI, true);
      out.U16(3), out.Pt(a.centre), out.Pt(a.start), out.Pt(a.end);
      out.U16(1), out.F64(a.radius), out.U16(1), out.I32(a.dir);
      break;
    }
    case kTypeOval: {
      const auto& o = static_cast<const CMxOval&>(e);
      Header(out, e, kMaskP | kMaskR, true);
      out.U16(1), out.Pt(o.centre), out.U16(3), out.F64(o.a), out.F64(o.b), out.F64(o.angle);
      break;
    }
    case kTypeEarc: {
      const auto& a = static_cast<const CMxEarc&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI, true);
      out.U16(3), out.Pt(a.centre), out.Pt(a.start), out.Pt(a.end);
      out.U16(3), out.F64(a.a), out.F64(a.b), out.F64(a.angle), out.U16(1), out.I32(a.dir);
      break;
    }
    case kTypeAText:
    case kTypeSyText: {
      const auto& t = static_cast<const CMxAText&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS, true);
      NativeFontGroups(out, t.m_text, {t.m_pos}, {}, false, 0);
      break;
    }
    case kTypeLlin: {
      const auto& l = static_cast<const CMxLlin&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI, true);
      // Fails the writer above 65535 points, which also covers the 16-bit cast of the same size in
      // the integer group below.
      Count(out, l.m_pts.size(), "leader line");
      for (const tagDVT2D& p : l.m_pts) out.Pt(p);
      out.U16(1), out.F64(l.m_termSize);
      out.U16(1), out.U16(static_cast<unsigned>(l.m_pts.size())), out.U8(l.m_termKind), out.U8(0);
      break;
    }
    case kTypeLtext: {
      const auto& l = static_cast<const CMxLtext&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS, true);
      // Gives 4 points, 8 reals and 2 integers, the second integer holding m_termKind.
      NativeFontGroups(out, l.m_text, {l.m_tip, l.m_base, l.m_ulEnd}, {l.m_termSize}, true, l.m_termKind);
      break;
    }
    case kTypeBaln: {
      const auto& b = static_cast<const CMxBaln&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS, true);
      NativeFontGroups(out, b.m_text, {b.m_pts[0], b.m_pts[1]}, {b.m_size, b.m_termSize}, true, b.m_termKind);
      break;
    }
    case kTypeMarker: {
      const auto& m = static_cast<const CMxMarker&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS, true);
      NativeFontGroups(out, m.m_text, {m.m_centre}, {m.m_diameter}, false, 0);
      break;
    }
    case kTypeSymb: {
      const auto& s = static_cast<const CMxSymb&>(e);
      // The pointer decides, not the count: an array with no pieces still sets the mask bit and
      // writes a group with count 0.
      const bool geometry = s.m_geometry.m_ppObjs != nullptr;
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS | (geometry ? kMaskG : 0), true);
      out.U16(1), out.Pt(s.m_origin);
      out.U16(2), out.F64(s.m_angle), out.F64(s.m_size);
      // The name's length goes out twice, here as a u32 integer and again as the u16 in front of
      // the text.
      out.U16(1), out.U32(s.m_name.m_pData ? s.m_name.m_nSize : 0);
      Text(out, s.m_name);
      if (geometry) SubGroup(out, s.m_geometry, true);
      break;
    }
    case kTypeImgEnt: {
      Header(out, e, 0, true);
      // The image writes itself straight to the file. Raw first flushes the buffered header, so
      // that it lands ahead of the image, and gives null if the writer has failed.
      CKFile* raw = out.Raw();
      if (!raw || !static_cast<const CMxImgEnt&>(e)._ckWrite(raw)) out.Fail("");
      // Without this the writer would go on from its old position and write over the image.
      out.Resync();
      break;
    }
    default:
      if (e.ckIsDimEnt())
        NativeDim(out, static_cast<const CMxDim&>(e));
      else
        out.Fail(std::string("an entity of type ") + std::to_string(e.ckType()) + " has no record");
  }
}

// The values follow the header in a fixed order for each class, with no group counts. Counts
// remain where the length varies: knots, leader points, texts and sub-groups.
void WriteMixBody(Out& out, const CMxEnt& e) {
  switch (e.ckType()) {
    case kTypeLine: {
      const auto& l = static_cast<const CMxLine&>(e);
      Header(out, e, kMaskP, false);
      out.Pt(l.m_start), out.Pt(l.m_end);
      break;
    }
    case kTypePoint: {
      const auto& p = static_cast<const CMxPoint&>(e);
      Header(out, e, kMaskP | kMaskI, false);
      out.Pt(p.m_pos), out.I32(p.m_mark);
      break;
    }
    case kTypeCirc: {
      const auto& c = static_cast<const CMxCirc&>(e);
      Header(out, e, kMaskP | kMaskR, false);
      out.Pt(c.m_centre), out.F64(c.m_radius);
      break;
    }
    case kTypeHole: {
      const auto& h = static_cast<const CMxHole&>(e);
      Header(out, e, kMaskP | kMaskR, false);
      out.Pt(h.m_centre), out.F64(h.m_radius), out.F64(h.m_angle);
      break;
    }
    case kTypeArc: {
      const auto& a = static_cast<const CMxArc&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI, false);
      out.Pt(a.centre), out.Pt(a.start), out.Pt(a.end), out.F64(a.radius), out.I32(a.dir);
      break;
    }
    case kTypeOval: {
      const auto& o = static_cast<const CMxOval&>(e);
      Header(out, e, kMaskP | kMaskR, false);
      out.Pt(o.centre), out.F64(o.a), out.F64(o.b), out.F64(o.angle);
      break;
    }
    case kTypeEarc: {
      const auto& a = static_cast<const CMxEarc&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI, false);
      out.Pt(a.centre), out.Pt(a.start), out.Pt(a.end), out.F64(a.a), out.F64(a.b), out.F64(a.angle), out.I32(a.dir);
      break;
    }
    case kTypeSpline: {
      const auto& s = static_cast<const CMxSpline&>(e);
      Header(out, e, kMaskP | kMaskI, false);
      // The whole spline goes in one record whatever its length, with the form as a u16 and no
      // repeated knot for a closed one.
      out.U16(s.m_form), out.U16(s.m_nKnots);
      for (int i = 0; i < s.m_nKnots; ++i) out.Pt(s.m_pKnots[i]);
      break;
    }
    case kTypeAText:
    case kTypeSyText: {
      const auto& t = static_cast<const CMxAText&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS, false);
      out.Pt(t.m_pos), F76(out, t.m_text), Text(out, t.m_text);
      break;
    }
    case kTypeLlin: {
      const auto& l = static_cast<const CMxLlin&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI, false);
      // Unlike in the native record, the terminator's bytes and size stand between the count and
      // the points.
      Count(out, l.m_pts.size(), "leader line");
      out.U8(l.m_termKind), out.U8(0), out.F64(l.m_termSize);
      for (const tagDVT2D& p : l.m_pts) out.Pt(p);
      break;
    }
    case kTypeLtext: {
      const auto& l = static_cast<const CMxLtext&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS, false);
      out.Pt(l.m_tip), out.Pt(l.m_base), out.Pt(l.m_ulEnd), out.F64(l.m_termSize);
      // The three zeros bring the kind byte up to four bytes.
      out.U8(l.m_termKind), out.Zeros(3);
      F76(out, l.m_text), Text(out, l.m_text);
      break;
    }
    case kTypeBaln: {
      const auto& b = static_cast<const CMxBaln&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS, false);
      out.Pt(b.m_pts[0]), out.Pt(b.m_pts[1]), out.F64(b.m_size), out.F64(b.m_termSize);
      out.U8(b.m_termKind), out.Zeros(3);
      F76(out, b.m_text), Text(out, b.m_text);
      break;
    }
    case kTypeMarker: {
      const auto& m = static_cast<const CMxMarker&>(e);
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS, false);
      out.Pt(m.m_centre), out.F64(m.m_diameter), F76(out, m.m_text), Text(out, m.m_text);
      break;
    }
    case kTypeSymb: {
      const auto& s = static_cast<const CMxSymb&>(e);
      const bool geometry = s.m_geometry.m_ppObjs != nullptr;
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS | (geometry ? kMaskG : 0), false);
      out.Pt(s.m_origin), out.F64(s.m_angle), out.F64(s.m_size);
      out.U32(s.m_name.m_pData ? s.m_name.m_nSize : 0);
      Text(out, s.m_name);
      if (geometry) SubGroup(out, s.m_geometry, false);
      break;
    }
    case kTypeImgEnt: {
      Header(out, e, 0, false);
      // The same handover as in the native body: flush, let the image write, then take up the new
      // position.
      CKFile* raw = out.Raw();
      if (!raw || !static_cast<const CMxImgEnt&>(e)._ckWrite(raw)) out.Fail("");
      out.Resync();
      break;
    }
    default: {
      if (!e.ckIsDimEnt()) {
        out.Fail(std::string("an entity of type ") + std::to_string(e.ckType()) + " has no record");
        break;
      }
      const auto& d = static_cast<const CMxDim&>(e);
      const DimGeom g = DimGeomOf(d);
      Header(out, e, kMaskP | kMaskR | kMaskI | kMaskS, false);
      // All points go out as stored, so the text point is not replaced by a sum and no summed flag
      // is written, unlike in NativeDim.
      for (int i = 0; i < g.np; ++i) out.Pt(g.vts[i]);
      for (int i = 0; i < g.nd; ++i) out.F64(g.ds[i]);
      DimAttr(out, d.m_dimAttr);
      F76(out, d.m_text), Text(out, d.m_text);
    }
  }
}

}  // namespace ombrel::fileio
