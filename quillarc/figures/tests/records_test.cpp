/*
 * Tests the binary block a figure list is stored in, for the three file versions, together with
 * the text font table inside it. One list holding each stored type is written, compared with bytes
 * laid out by hand, read back, and then damaged at known offsets to see what the reader refuses
 * and which figures it keeps. Text figures refer to fonts by index into a program-wide table, so
 * the fixture replaces that table around each of its tests. The string literals have to compile to
 * a two-byte Japanese encoding, since lengths and offsets count bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "figures/factory.h"
#include "figures/figfill.h"
#include "figures/figgroup.h"
#include "figures/figure_bytes.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "qbase/binio.h"

using namespace quillarc;
using quillarc::testing::BlockOf;
using quillarc::testing::Bytes;
using quillarc::testing::RecordOf;

namespace {

// Copies at most one byte less than the name array holds, leaving the last one for the terminator.
TextFontEntry Font(const char* face, int weight) {
  TextFontEntry e;
  e.weight = weight;
  e.charSet = 1;
  std::strncpy(e.faceName, face, sizeof e.faceName - 1);
  return e;
}

// One figure of every stored type, each with a layer, a colour and attribute bits.
void FillEveryType(CFigGroup& list) {
  // The order of creation matters: the first six are the types all three versions store, so a
  // figure has the same index in the list and in each file. The damage tests also hard-code
  // offsets and figure numbers that follow from this order and from the text, vertex and point
  // counts used here.
  auto* line = new CFigLine;
  line->m_lineType = 1;
  line->m_widthIndex = 2;
  line->m_start = {1, 2};
  line->m_end = {3, 4};
  line->m_recWidth = 0.25;
  auto* arc = new CFigArc;
  arc->m_centre = {10, 10};
  arc->m_radius = 5;
  arc->m_start = {15, 10};
  arc->m_end = {10, 5};
  arc->m_recWidth = 0.5;
  auto* circle = new CFigCirc;
  circle->m_centre = {20, 20};
  circle->m_radius = 2;
  auto* arrow = new CFigArrow;
  arrow->m_p[0] = {1, 1};
  arrow->m_p[1] = {2, 2};
  arrow->m_p[2] = {3, 1};
  auto* text = new CFigText;
  // Index 0 is the one font the fixture puts in the table; without it the text would refer to
  // nothing.
  text->m_fontIndex = 0;
  text->m_width = 12;
  text->m_height = 3;
  text->m_position = {5, 50};
  text->m_text = "図面";
  auto* poly = new CFigPoly;
  poly->AddVertex(0, 0, 0);
  poly->AddVertex(5, 5, 0);
  poly->SetOpen(0);
  poly->m_height = 12.5;
  poly->m_heightFlag = 1;
  auto* oval = new CFigOval;
  oval->m_centre = {40, 40};
  oval->m_a = 6;
  oval->m_b = 3;
  oval->m_rotation = 0.25;
  auto* earc = new CFigEArc;
  earc->m_centre = {60, 40};
  earc->m_a = 6;
  earc->m_b = 3;
  earc->m_start = earc->PointAt(0.5);
  earc->m_end = earc->PointAt(-1.0);
  auto* fill = new CFigFill;
  CFillLoop region;
  region.m_pattern.Set(3);
  // Four points, the last repeating the first; the fill's record size counts all four.
  for (CDPoint p : {CDPoint(0, 0), CDPoint(4, 0), CDPoint(0, 4), CDPoint(0, 0)}) region.AddPoint(p);
  fill->AddRegion(region);
  auto* guide = new CFigGuide({0, 7}, {9, 7});
  CFigure* all[] = {line, arc, circle, arrow, text, poly, oval, earc, fill, guide};
  int i = 0;
  for (CFigure* f : all) {
    f->SetLayer(i % 4);
    f->SetColour(i + 2);
    // The line becomes a group head and the arc a selected member, so attribute words other than
    // zero reach the block: 0x8000 and 0x14000 in the golden bytes.
    f->SetAttr(i == 0 ? kAttrGroupHead : (i == 1 ? kAttrGroupMember | kAttrSelected : 0));
    list.AddFigure(f);
    ++i;
  }
}

// TextFontTable() is shared by the whole program. SetUp replaces it with a single entry and
// TearDown empties it, so indices start from a known state and no fonts pass on to later tests.
class FigureBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    TextFontTable() = CTextFontTable();
    TextFontEntry mincho = Font("ＭＳ 明朝", 700);
    mincho.charSet = kShiftJisCharset;
    TextFontTable().FindOrAdd(mincho);
  }
  void TearDown() override { TextFontTable() = CTextFontTable(); }
};

}  // namespace

// The block laid out field by field from the record tables, for a list of one figure
// of each type: a change of any record's layout fails here.
TEST_F(FigureBlock, GoldenBytesOfEveryRecordInEveryVersion) {
  CFigGroup list;
  FillEveryType(list);
  for (FigureFileVersion v : {FigureFileVersion::kRvx, FigureFileVersion::kRvz, FigureFileVersion::kRvd}) {
    SCOPED_TRACE(static_cast<int>(v));
    const bool rvx = v == FigureFileVersion::kRvx, styled = v != FigureFileVersion::kRvd;
    // The expected bytes are built field by field with the plain writer, not with the figures' own
    // code, so an error there can't cancel itself out.
    qbase::ByteWriter g;
    g.U32(0);
    // The oldest layout has no such words, which makes its header 40 bytes instead of 48.
    if (styled) {
      g.I32(0);
      g.I32(0);
    }
    // The box of all figures of the list, written or not.
    CBBox box;
    // The extent is refreshed before it is read, so that the box covers the figures added since.
    list.UpdateBBox();
    list.GetExtent(&box);
    for (double d : {box.minx, box.miny, box.maxx, box.maxy}) g.F64(d);
    // The count covers just the entries this version stores, while the box above still includes
    // the four it leaves out.
    g.I32(rvx ? 10 : 6);
    g.I32(1);  // font table: one entry, 48 bytes
    g.I32(0);
    g.I32(700);
    // The fourth byte is the character set, 128 for Shift-JIS.
    for (std::uint8_t b : {0, 0, 0, 128, 0, 0, 0, 0}) g.U8(b);
    g.FixedString("ＭＳ 明朝", 32);
    // Each entry starts with its type; the styled versions add layer and colour, 12 bytes against
    // 4. The two formulas mirror those in FillEveryType.
    auto entry = [&](int type, int index) {
      g.I32(type);
      if (styled) {
        g.I32(index % 4);
        g.I32(index + 2);
      }
    };
    entry(1, 0);
    g.U32(0x8000);
    g.I32(1);
    g.I32(2);
    for (double d : {1.0, 2.0, 3.0, 4.0, 0.25}) g.F64(d);
    entry(2, 1);
    g.U32(0x14000);
    g.I32(0);
    g.I32(0);
    for (double d : {10.0, 10.0, 5.0, 15.0, 10.0, 10.0, 5.0, 0.5}) g.F64(d);
    entry(3, 2);
    g.U32(0);
    g.I32(0);
    g.I32(0);
    // The last value is the recognised width, which the circle never had set.
    for (double d : {20.0, 20.0, 2.0, 0.0}) g.F64(d);
    entry(4, 3);
    g.U32(0);
    g.I32(0);
    g.I32(0);
    for (double d : {1.0, 1.0, 2.0, 2.0, 3.0, 1.0}) g.F64(d);
    entry(5, 4);
    g.U32(0);
    g.I32(0);
    // The last two doubles are the direction, left at its default (1, 0).
    for (double d : {12.0, 3.0, 5.0, 50.0, 1.0, 0.0}) g.F64(d);
    // The length counts bytes: two characters of two bytes each.
    g.I32(4);
    g.Bytes("図面");
    entry(6, 5);
    g.U32(0);
    g.I32(0);
    g.I32(0);
    // The vertex count stands well before the vertices, with the fixed fields in between.
    g.I32(2);
    g.I32(0);
    g.F64(0.0);
    g.I32(0);
    g.F64(12.5);
    g.I32(1);
    for (double d : {0.0, 0.0, 5.0, 5.0}) g.F64(d);
    if (rvx) {
      // The end points were computed with PointAt, so they are taken from the figure; retyped
      // decimals could differ in the last bit.
      const auto* earc = static_cast<const CFigEArc*>(list.GetAt(7));
      entry(7, 6);
      g.U32(0);
      g.I32(0);
      g.I32(0);
      for (double d : {40.0, 40.0, 0.0, 6.0, 3.0, 0.25}) g.F64(d);
      entry(8, 7);
      g.U32(0);
      g.I32(0);
      g.I32(0);
      for (double d : {60.0, 40.0, 0.0, earc->m_start.x, earc->m_start.y, earc->m_end.x, earc->m_end.y, 6.0, 3.0, 0.0})
        g.F64(d);
      entry(9, 8);
      g.U32(0);
      // The address words must be written as zero: a real pointer would make the block differ from
      // run to run.
      for (int i : {0, 0, 0, 0, 1, 0}) g.I32(i);  // style, reserved, R, address
      for (int i : {3, 0, 4, 0}) g.I32(i);        // pattern, address, K, address
      for (double d : {0.0, 0.0, 4.0, 0.0, 0.0, 4.0, 0.0, 0.0}) g.F64(d);
      // Pattern 3 has three parameters; these are the ones Set(3) filled in.
      for (double d : {45.0, 10.0, 3.0}) g.F64(d);
      entry(101, 9);
      g.U32(0);
      for (double d : {0.0, 7.0, 9.0, 7.0}) g.F64(d);
    }
    // The end mark is the same number as the type of a nested list, which is why that type can't
    // appear as an entry.
    g.I32(199604);
    EXPECT_EQ(BlockOf(list, v), g.data());
  }
}

TEST_F(FigureBlock, EveryVersionReadsBackWhatItWrote) {
  CFigGroup list;
  FillEveryType(list);
  for (FigureFileVersion v : {FigureFileVersion::kRvx, FigureFileVersion::kRvz, FigureFileVersion::kRvd}) {
    SCOPED_TRACE(static_cast<int>(v));
    const Bytes block = BlockOf(list, v);
    CFigGroup back;
    qbase::ByteReader r(block);
    ASSERT_EQ(back.ReadBlock(r, v), kBlockOk);
    // Nothing may be left over, so the reader must have consumed the end mark too.
    EXPECT_EQ(r.remaining(), 0u);
    const int expected = v == FigureFileVersion::kRvx ? 10 : 6;
    ASSERT_EQ(back.GetCount(), expected);
    EXPECT_EQ(back.GetGuideLineCount(), v == FigureFileVersion::kRvx ? 1 : 0);
    for (int i = 0; i < expected; ++i) {
      EXPECT_EQ(back.GetAt(i)->GetType(), list.GetAt(i)->GetType());
      // Comparing records covers the stored fields of each type without naming them; layer and
      // colour belong to the entry, not the record, and are checked separately below.
      EXPECT_EQ(RecordOf(*back.GetAt(i)), RecordOf(*list.GetAt(i))) << i;
      // Serials are not stored; reading numbers the figures from 1 in file order.
      EXPECT_EQ(back.GetAt(i)->GetSerial(), i + 1);
      const bool styled = v != FigureFileVersion::kRvd;
      // The oldest version stores neither value, so both come back as 0.
      EXPECT_EQ(back.GetAt(i)->GetLayer(), styled ? list.GetAt(i)->GetLayer() : 0);
      EXPECT_EQ(back.GetAt(i)->GetColour(), styled ? list.GetAt(i)->GetColour() : 0);
    }
    EXPECT_EQ(back.GetAt(0)->IsGroupHead(), 1);
    EXPECT_EQ(back.GetAt(1)->IsGroupMember(), 1);
    // The virtual slots of the list pick the same versions.
    qbase::ByteWriter w;
    // Save stands for .rvx, SaveBasic for .rvz and Write for .rvd; mixing them up would produce a
    // file its reader can't parse.
    if (v == FigureFileVersion::kRvx) list.Save(w);
    if (v == FigureFileVersion::kRvz) list.SaveBasic(w);
    if (v == FigureFileVersion::kRvd) list.Write(w);
    EXPECT_EQ(w.data(), block);
  }
}

TEST_F(FigureBlock, OvalOnlyDrawingHasNoEntriesBeforeTheNewestVersion) {
  CFigGroup list;
  auto* oval = new CFigOval;
  oval->m_a = 2;
  oval->m_b = 1;
  list.AddFigure(oval);
  const Bytes rvz = BlockOf(list, FigureFileVersion::kRvz);
  // Offset 44 is the entry count: 4 bytes, two words of 4 and a box of 32 come before it.
  EXPECT_EQ(qbase::LoadU32(rvz.data() + 44), 0u);
  EXPECT_EQ(rvz.size(), 48u + 4 + 4);  // header, empty font table, end mark
  const Bytes rvx = BlockOf(list, FigureFileVersion::kRvx);
  EXPECT_EQ(qbase::LoadU32(rvx.data() + 44), 1u);
}

TEST_F(FigureBlock, ArcsWithDirectionFlagOneReadBackAsTheSameCurve) {
  // The direction flag comes back as 0, so the end points themselves have to carry the direction.
  // Comparing extents shows whether they do.
  for (int type : {kFigArc, kFigEArc}) {
    CFigGroup list;
    CFigure* fig = CreateFigure(type);
    CBBox before, after;
    if (type == kFigArc) {
      auto* arc = static_cast<CFigArc*>(fig);
      arc->m_centre = {0, 0};
      arc->m_radius = 10;
      arc->m_start = {10, 0};
      arc->m_end = {0, -10};
      // From (10, 0) to (0, -10) the flag 0 gives the quarter with the box 0..10 by -10..0, the
      // flag 1 the remainder with the box -10..10 both ways. A flag dropped without adjusting the
      // ends would therefore show in the extent.
      arc->m_direction = 1;  // three quarters
    } else {
      auto* e = static_cast<CFigEArc*>(fig);
      e->m_a = 8;
      e->m_b = 4;
      e->m_start = e->PointAt(0.3);
      e->m_end = e->PointAt(-0.3);
      e->m_direction = 1;
    }
    fig->GetExtent(&before);
    list.AddFigure(fig);
    const Bytes block = BlockOf(list, FigureFileVersion::kRvx);
    CFigGroup back;
    qbase::ByteReader r(block);
    ASSERT_EQ(back.ReadBlock(r, FigureFileVersion::kRvx), kBlockOk);
    back.GetAt(0)->GetExtent(&after);
    EXPECT_NEAR(after.minx, before.minx, 1e-9) << type;
    EXPECT_NEAR(after.miny, before.miny, 1e-9) << type;
    EXPECT_NEAR(after.maxx, before.maxx, 1e-9) << type;
    EXPECT_NEAR(after.maxy, before.maxy, 1e-9) << type;
    const int flag = type == kFigArc ? static_cast<CFigArc*>(back.GetAt(0))->m_direction
                                     : static_cast<CFigEArc*>(back.GetAt(0))->m_direction;
    EXPECT_EQ(flag, 0);
  }
}

TEST_F(FigureBlock, FontTableIsCompactedOnWritingAndMergedOnReading) {
  // Drops the fixture's font so that the six added next get the indices 0 to 5, with weights 100
  // to 600.
  TextFontTable() = CTextFontTable();
  for (int i = 0; i < 6; ++i) TextFontTable().FindOrAdd(Font("Arial", 100 * (i + 1)));
  CFigGroup list;
  // Three texts use two of the six fonts, one of them twice, so the written table should hold two
  // entries in order of first use: index 5 (weight 600) becomes 0 and index 2 (weight 300) becomes
  // 1.
  for (int font : {5, 2, 5}) {
    auto* t = new CFigText;
    t->m_fontIndex = font;
    t->m_text = "x";
    list.AddFigure(t);
  }
  const Bytes block = BlockOf(list, FigureFileVersion::kRvx);
  qbase::ByteReader r(block);
  // The font table follows directly after the 48 byte header.
  r.Seek(48);
  CTextFontTable written;
  ASSERT_TRUE(written.Read(r));
  ASSERT_EQ(written.GetCount(), 2);
  EXPECT_EQ(written.GetAt(0).weight, 600);
  EXPECT_EQ(written.GetAt(1).weight, 300);
  for (int want : {0, 1, 0}) {
    r.Skip(12 + 4);  // type, layer, colour, attribute
    EXPECT_EQ(r.I32(), want);
    // Steps over six doubles, the length word and the single character to the next entry.
    r.Skip(48 + 4 + 1);
  }
  EXPECT_EQ(static_cast<CFigText*>(list.GetAt(0))->m_fontIndex, 5);  // the list keeps its own

  // A program that knows only another font appends the file's fonts.
  TextFontTable() = CTextFontTable();
  // The table already has an entry at 0, so the stored indices can't be used as they are; the
  // reader has to translate them to where the fonts ended up.
  TextFontTable().FindOrAdd(Font("Other", 400));
  CFigGroup back;
  qbase::ByteReader in(block);
  ASSERT_EQ(back.ReadBlock(in, FigureFileVersion::kRvx), kBlockOk);
  EXPECT_EQ(TextFontTable().GetCount(), 3);
  const int first = static_cast<CFigText*>(back.GetAt(0))->m_fontIndex;
  EXPECT_EQ(TextFontTable().GetAt(first).weight, 600);
  // Both texts that shared a font must still share one entry, otherwise the table would grow with
  // each text.
  EXPECT_EQ(static_cast<CFigText*>(back.GetAt(2))->m_fontIndex, first);
  EXPECT_EQ(TextFontTable().GetAt(static_cast<CFigText*>(back.GetAt(1))->m_fontIndex).weight, 300);
}

TEST(FontTable, AppendedJapaneseAndVerticalFacesGetTheShiftJisSet) {
  CTextFontTable source, target;
  source.FindOrAdd(Font("ＭＳ 明朝", 400));
  source.FindOrAdd(Font("@Vertical", 400));
  source.FindOrAdd(Font("Arial", 400));
  // The sources carry character set 1. Appending changes it to Shift-JIS for the Japanese face and
  // for the one starting with @, the Windows mark of a vertical font, and leaves Arial alone. The
  // target starts empty, so the returned index equals i.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(target.FindOrAddFrom(i, source), i);
  EXPECT_EQ(target.GetAt(0).charSet, kShiftJisCharset);
  EXPECT_EQ(target.GetAt(1).charSet, kShiftJisCharset);
  EXPECT_EQ(target.GetAt(2).charSet, 1);
}

TEST(FontTable, FindOrAddIgnoresSizeAndReadClearsUnderlines) {
  CTextFontTable table;
  TextFontEntry a = Font("ＭＳ ゴシック", 400);
  EXPECT_EQ(table.FindOrAdd(a), 0);
  EXPECT_EQ(table.FindOrAdd(a), 0);
  a.italic = 1;
  // Italic is part of what makes an entry distinct, so the same face gets a second one.
  EXPECT_EQ(table.FindOrAdd(a), 1);
  a.underline = 1;
  a.strikeOut = 1;
  // Added with the underline and strike-out set, giving the third entry; the flags are lost only
  // when the table is read back.
  table.FindOrAdd(a);
  qbase::ByteWriter w;
  table.Write(w);
  EXPECT_EQ(w.size(), 4u + 3 * 48);
  CTextFontTable back;
  qbase::ByteReader r(w.data());
  ASSERT_TRUE(back.Read(r));
  ASSERT_EQ(back.GetCount(), 3);
  EXPECT_EQ(back.GetAt(2).underline, 0);
  EXPECT_EQ(back.GetAt(2).strikeOut, 0);
  EXPECT_EQ(back.GetAt(2).italic, 1);
}

TEST(FontTable, FaceNamesWithoutTerminatorAreCutOnACharacterBoundary) {
  qbase::ByteWriter w;
  w.I32(1);
  // Fills the fields in front of the name, so the face starts at byte 16 of the 48 byte entry.
  w.Zeros(16);
  std::string face;
  face += 'A';
  for (int i = 0; i < 15; ++i) face += "字";  // 31 bytes, then a lead byte at offset 31
  // The 32nd byte is the first half of a two-byte character, so the field is full and has no
  // terminator. Making room for one has to drop this half and keep the 31 bytes before it.
  face += '\x82';
  w.Bytes(face);
  // Also guards the literal's encoding: with three bytes per character the entry would be too long
  // and the test would stop here.
  ASSERT_EQ(w.size(), 4u + 48);
  CTextFontTable t;
  qbase::ByteReader r(w.data());
  ASSERT_TRUE(t.Read(r));
  const std::string got(t.GetAt(0).faceName);
  EXPECT_EQ(got.size(), 31u);
  EXPECT_EQ(got, face.substr(0, 31));
  EXPECT_EQ(t.GetAt(0).faceName[31], '\0');
}

namespace {

// A small valid block to damage.
Bytes SmallBlock(FigureFileVersion v) {
  CFigGroup list;
  FillEveryType(list);
  return BlockOf(list, v);
}

// The list is passed in and not returned, so a test can look at the figures that were read before
// a failure.
FigureBlockStatus ReadBytes(const Bytes& b, FigureFileVersion v, CFigGroup* out) {
  qbase::ByteReader r(b);
  return out->ReadBlock(r, v);
}

// Entry offsets in the .rvx block of FillEveryType: header 48, font table 4 + 48, then
// per entry 12 bytes of type, layer and colour before the record.
constexpr std::size_t kFonts = 48, kFirst = 48 + 52;
// Each offset is the previous one plus 12 and the size of that record, for example kArc = 100 + 12
// + 52 = 164 and kCircle = 164 + 12 + 76 = 252. They point at the start of the entry, so a field's
// offset includes those 12 bytes: the attribute word is at +12, the first field after it at +16. A
// change to FillEveryType or to a record layout must be carried over here.
constexpr std::size_t kArc = kFirst + 12 + 52, kCircle = kArc + 12 + 76, kArrow = kCircle + 12 + 44;
constexpr std::size_t kText = kArrow + 12 + 60, kPoly = kText + 12 + 64, kOval = kPoly + 12 + 44 + 32;
constexpr std::size_t kEArc = kOval + 12 + 60, kFill = kEArc + 12 + 92, kGuide = kFill + 12 + 28 + 16 + 64 + 24;

// Stores the low half first, the byte order of the file; memcpy gets at the bits without breaking
// the aliasing rules.
void StoreF64(Bytes& b, std::size_t offset, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  qbase::StoreU32(b.data() + offset, static_cast<std::uint32_t>(bits));
  qbase::StoreU32(b.data() + offset + 4, static_cast<std::uint32_t>(bits >> 32));
}

}  // namespace

TEST_F(FigureBlock, EveryTruncationIsRefusedWithoutACrash) {
  for (FigureFileVersion v : {FigureFileVersion::kRvx, FigureFileVersion::kRvz, FigureFileVersion::kRvd}) {
    const Bytes block = SmallBlock(v);
    // Runs up to one byte short of the whole block, so even a cut inside the end mark has to be
    // refused.
    for (std::size_t n = 0; n < block.size(); ++n) {
      CFigGroup back;
      // A copy of exactly n bytes, so that the reader's limit is also the end of the memory.
      const Bytes cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_NE(ReadBytes(cut, v, &back), kBlockOk) << n;
    }
  }
}

TEST_F(FigureBlock, DamagedCountsIndicesAndTypesAreRefused) {
  const Bytes block = SmallBlock(FigureFileVersion::kRvx);
  const std::size_t fonts = kFonts, first = kFirst, text = kText, poly = kPoly, fill = kFill;
  // Each case overwrites one 32-bit word. Offsets add up the fields before it: the text length is
  // at 12 + 4 + 4 + 48 = 68 from its entry, written as 16 + 52. Font index 1 is already out of
  // range, as the table holds a single entry. The huge counts must be refused by comparison with
  // the data present, before memory is reserved for them.
  const struct {
    const char* what;
    std::size_t offset;
    std::int32_t value;
    FigureBlockStatus want;
  } cases[] = {
      {"N too large", 44, 0x7FFFFFFF, kBlockBadData},
      {"N negative", 44, -1, kBlockBadData},
      {"font count too large", fonts, 100000, kBlockBadData},
      {"font count negative", fonts, -3, kBlockBadData},
      {"unknown type", first, 12, kBlockBadData},
      {"measure type", first, 17, kBlockBadData},
      {"nested list", first, 199604, kBlockBadData},
      {"font index beyond the table", text + 16, 1, kBlockBadData},
      {"text length too large", text + 16 + 52, 1 << 30, kBlockBadData},
      {"text length negative", text + 16 + 52, -4, kBlockBadData},
      {"vertex count too large", poly + 24, 0x10000000, kBlockBadData},
      {"vertex count negative", poly + 24, -2, kBlockBadData},
      {"region count too large", fill + 32, 1 << 28, kBlockBadData},
      {"point count too large", fill + 40 + 8, 1 << 28, kBlockBadData},
      {"end mark", block.size() - 4, 199605, kBlockBadEndMark},
  };
  for (const auto& c : cases) {
    Bytes damaged = block;
    ASSERT_LE(c.offset + 4, damaged.size()) << c.what;
    // The cast keeps the bits, so -1 is stored as 0xFFFFFFFF and must be seen as negative again by
    // the reader.
    qbase::StoreU32(damaged.data() + c.offset, static_cast<std::uint32_t>(c.value));
    CFigGroup back;
    EXPECT_EQ(ReadBytes(damaged, FigureFileVersion::kRvx, &back), c.want) << c.what;
  }
  // The offsets above point where they should: the unchanged block reads.
  CFigGroup back;
  EXPECT_EQ(ReadBytes(block, FigureFileVersion::kRvx, &back), kBlockOk);
}

// Layer, colour, line type and width index are range-checked where they are used
// (an unknown colour draws in the fallback colour), so the reader keeps them as stored
// and reads on.
TEST_F(FigureBlock, OutOfRangeStyleIndicesAreKeptAsRead) {
  const Bytes block = SmallBlock(FigureFileVersion::kRvx);
  // These lambdas capture nothing, which lets them convert to the plain function pointer in the
  // table below.
  auto layer = [](const CFigure* f) { return f->GetLayer(); };
  auto colour = [](const CFigure* f) { return f->GetColour(); };
  auto lineType = [](const CFigure* f) {
    int type = 0, width = 0;
    f->GetLineStyle(&type, &width);
    return type;
  };
  auto widthIndex = [](const CFigure* f) {
    int type = 0, width = 0;
    f->GetLineStyle(&type, &width);
    return width;
  };
  // In the entry, layer is at +4 and colour at +8; line type and width index follow the attribute
  // word at +16 and +20.
  const struct {
    const char* what;
    std::size_t offset;
    std::int32_t value;
    int figure;
    int (*get)(const CFigure*);
  } cases[] = {
      {"colour 17", kFirst + 8, 17, 0, colour},
      {"colour -1", kArc + 8, -1, 1, colour},
      {"layer 64", kFirst + 4, 64, 0, layer},
      {"layer -1", kGuide + 4, -1, 9, layer},
      {"line type 5", kFirst + 16, 5, 0, lineType},
      {"width index 16", kFirst + 20, 16, 0, widthIndex},
      {"width index -1", kCircle + 20, -1, 2, widthIndex},
      {"oval line type 9", kOval + 16, 9, 6, lineType},
      {"elliptic arc width 99", kEArc + 20, 99, 7, widthIndex},
      {"fill line type -7", kFill + 16, -7, 8, lineType},
  };
  for (const auto& c : cases) {
    Bytes damaged = block;
    qbase::StoreU32(damaged.data() + c.offset, static_cast<std::uint32_t>(c.value));
    CFigGroup back;
    EXPECT_EQ(ReadBytes(damaged, FigureFileVersion::kRvx, &back), kBlockOk) << c.what;
    // A full count shows that the reader carried on past the odd value instead of stopping at that
    // figure.
    ASSERT_EQ(back.GetCount(), 10) << c.what;
    EXPECT_EQ(c.get(back.GetAt(c.figure)), c.value) << c.what;
  }
}

TEST_F(FigureBlock, NonFiniteGeometryIsRefusedKeepingTheFiguresBefore) {
  const Bytes block = SmallBlock(FigureFileVersion::kRvx);
  // The figure number doubles as the expected count: the damaged figure is dropped and those
  // before it stay, so a bad arc radius (figure 1) leaves just the line. The offset comes from the
  // record layout, for example 12 bytes of entry, 12 of attribute and style and 16 of centre put
  // the radius at +40.
  const struct {
    const char* what;
    std::size_t offset;
    int figure;
  } cases[] = {
      {"line start x", kFirst + 24, 0},
      {"arc radius", kArc + 40, 1},
      {"arc end y", kArc + 72, 1},
      {"circle centre y", kCircle + 32, 2},
      {"circle radius", kCircle + 40, 2},
      {"arrow tip", kArrow + 56, 3},
      {"text height", kText + 28, 4},
      {"text position x", kText + 36, 4},
      {"text direction y", kText + 60, 4},
      {"polyline vertex", kPoly + 56 + 24, 5},
      {"oval semi-axis a", kOval + 48, 6},
      {"oval rotation", kOval + 64, 6},
      {"elliptic arc start", kEArc + 48, 7},
      {"elliptic arc semi-axis b", kEArc + 88, 7},
      {"elliptic arc rotation", kEArc + 96, 7},
      {"fill point", kFill + 56 + 8, 8},
      {"fill hatch angle", kFill + 120, 8},
      {"guide end x", kGuide + 32, 9},
  };
  for (const auto& c : cases) {
    // Both infinities are tried besides NaN, as a check that only tests for NaN would let them
    // through.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
      Bytes damaged = block;
      StoreF64(damaged, c.offset, bad);
      CFigGroup back;
      EXPECT_EQ(ReadBytes(damaged, FigureFileVersion::kRvx, &back), kBlockBadData) << c.what << " " << bad;
      EXPECT_EQ(back.GetCount(), c.figure) << c.what << " " << bad;
    }
  }
  // The recognised widths carry no geometry and the polyline's height word is stored
  // over reserved fields that older files fill freely: neither is checked.
  for (std::size_t offset : {kFirst + 56, kPoly + 44}) {
    Bytes damaged = block;
    StoreF64(damaged, offset, std::nan(""));
    CFigGroup back;
    EXPECT_EQ(ReadBytes(damaged, FigureFileVersion::kRvx, &back), kBlockOk) << offset;
  }
}

// An empty fill is the smallest entry: 40 bytes in .rvx and .rvz, 32 in .rvd.
TEST_F(FigureBlock, EntriesAsSmallAsEmptyFillsPassTheCountCheck) {
  for (FigureFileVersion v : {FigureFileVersion::kRvx, FigureFileVersion::kRvz, FigureFileVersion::kRvd}) {
    const bool styled = v != FigureFileVersion::kRvd;
    // Built by hand with two empty fills, so the entries are as short as they can be. A reader
    // that judges the count by the bytes left and assumes a larger minimum would refuse this valid
    // block.
    qbase::ByteWriter w;
    w.U32(0);
    if (styled) w.Zeros(8);
    w.Zeros(32);
    w.I32(2);
    w.I32(0);  // no fonts
    for (int i = 0; i < 2; ++i) {
      w.I32(kFigFill);
      if (styled) w.Zeros(8);
      w.U32(0);     // attribute word
      w.Zeros(24);  // style, reserved words, no regions, buffer address
    }
    w.I32(kFigureBlockEndMark);
    // With layer and colour that is 48 + 4 + 80 + 4 = 136 bytes, without them 40 + 4 + 64 + 4 =
    // 112.
    EXPECT_EQ(w.size(), (styled ? 48u : 40u) + 4 + 2 * (styled ? 40 : 32) + 4);
    CFigGroup back;
    EXPECT_EQ(ReadBytes(w.take(), v, &back), kBlockOk) << static_cast<int>(v);
    EXPECT_EQ(back.GetCount(), 2);
  }
}

TEST_F(FigureBlock, FiguresReadBeforeAFailureStayInTheList) {
  Bytes block = SmallBlock(FigureFileVersion::kRvz);
  const std::size_t first = 48 + 52;
  // That is 252, the start of the circle's entry, whose first word is the type.
  const std::size_t third = first + 12 + 52 + 12 + 76;  // after the line and the arc
  qbase::StoreU32(block.data() + third, 55);
  CFigGroup back;
  EXPECT_EQ(ReadBytes(block, FigureFileVersion::kRvz, &back), kBlockBadData);
  EXPECT_EQ(back.GetCount(), 2);
  Bytes wrongEnd = SmallBlock(FigureFileVersion::kRvz);
  qbase::StoreU32(wrongEnd.data() + wrongEnd.size() - 4, 0);
  // Reads into the list that still holds two figures from the failed attempt.
  EXPECT_EQ(ReadBytes(wrongEnd, FigureFileVersion::kRvz, &back), kBlockBadEndMark);
  // Six and not eight: reading empties the list first. The wrong end mark is noticed only after
  // the entries, so all of them stay.
  EXPECT_EQ(back.GetCount(), 6);
}

TEST_F(FigureBlock, RandomDamageNeverCrashes) {
  const Bytes block = SmallBlock(FigureFileVersion::kRvx);
  // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<std::size_t> at(0, block.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    Bytes damaged = block;
    // One to four bytes are overwritten per round.
    const int hits = 1 + round % 4;
    for (int i = 0; i < hits; ++i) damaged[at(rng)] = static_cast<std::uint8_t>(byte(rng));
    CFigGroup back;
    // The status is not checked, because a changed coordinate or colour can still leave a valid
    // block; what counts is that the call returns.
    ReadBytes(damaged, FigureFileVersion::kRvx, &back);
    CBBox box;
    // Uses the list after the read, whether it succeeded or stopped halfway.
    back.GetExtent(&box);
  }
}
