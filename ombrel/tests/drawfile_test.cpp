// The native drawing file read back by a decoder of its own, written from the file's byte
// layouts field by field: the section directory, the head's blocks, native and mixed
// entity records, spline pieces, the revision differences and failed writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/dim.h"
#include "ombrel/entities.h"
#include "ombrel/image.h"
#include "ombrel/leader.h"
#include "ombrel/pointer.h"
#include "ombrel/drawdecoder.h"
#include "ombrel/filelimit.h"
#include "testutil.h"

namespace ombrel {
namespace {

using namespace drawdecoder;

// The drawing is written to a memory file and the bytes are returned. A failed write is reported
// but does not stop the test, so the caller goes on with whatever was stored. A complete write
// also sets m_revision to 8 and clears m_param, so a test that wants an older form must set
// m_revision again before each call.
std::vector<unsigned char> Written(CMxBase& db) {
  CKMemFile file;
  EXPECT_EQ(db.ckWrite(&file), 1) << db.ckGetWriteError();
  return file.Bytes();
}

// The result is meant for ckInc: from then on the group destroys the line, so no test deletes it.
CMxLine* Line(double x0, double y0, double x1, double y1) {
  auto* l = new CMxLine();
  l->m_start = {x0, y0}, l->m_end = {x1, y1};
  l->m_attr.m_color = 3, l->m_attr.m_ltype = 2, l->m_attr.m_layer = 4;
  return l;
}

// Revision 5 selects the native records, whose length field has 16 bits. One layer is named, one
// hidden and one property added, so that each of these optional parts of the head has a single
// known entry to look for.
TEST(DrawFile, ContainerHeadAndALineRecordAtTheirOffsets) {
  CMxBase db(1);
  db.m_revision = 5;
  std::strcpy(db.m_fileAtt.m_project, "PRJ");
  std::strcpy(db.m_picInfo.m_layers[2].m_name, "walls");
  db.m_picInfo.ckSetLayerDisp(9, 0);
  db.m_prop.ckAddItem("owner", "me");
  CMxLine* line = Line(1, 2, 3, 4);
  line->m_attr.m_attr = 0x0003;  // construction and selected: only bit 0 reaches the file
  line->m_pProp = new CMxProp();
  line->m_pProp->ckAddItem("a", "1"), line->m_pProp->ckAddItem("b", "2");
  db.ckInc(line, 1, 1, nullptr);
  const std::vector<unsigned char> bytes = Written(db);
  const DecodedFile f = Decode(bytes);

  ASSERT_EQ(f.sections.size(), 4u);
  const unsigned ids[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.sections[static_cast<std::size_t>(i)].id, ids[i]);
  EXPECT_EQ(f.revision, "K-Lorn Orlandt V5.1/W");
  // The revision text checked above has 21 characters and the picture section follows it directly,
  // so it starts at byte 83.
  EXPECT_EQ(f.sections[1].offset, 62u + 21u);
  // The bitmap has 8 bits a pixel: 40 bytes of header and 256 palette entries of 4 bytes make
  // 1064. A row of 122 pixels is padded to a multiple of four, 124 bytes, and 102 such rows make
  // 12648.
  EXPECT_EQ(f.sections[1].size, 1064u + 12648u);
  // The thumbnail's bitmap header.
  Reader t(bytes, f.sections[1].offset, bytes.size());
  const std::uint32_t header[] = {40, 122, 102};
  for (std::uint32_t v : header) EXPECT_EQ(t.U32(), v);
  EXPECT_EQ(t.U16(), 1u);
  EXPECT_EQ(t.U16(), 8u);
  EXPECT_EQ(t.U32(), 0u);
  EXPECT_EQ(t.U32(), 12648u);

  // The blocks do not follow their tag numbers: 5, 10, 18, 7 and 6 come last, so the sequence is
  // compared and not just the set. Tag 100 is absent because it appears from revision 7 on.
  const std::vector<unsigned> order = {0, 1, 2, 3, 4, 8, 9, 11, 12, 13, 14, 15, 16, 17, 19, 5, 10, 18, 7, 6};
  EXPECT_EQ(f.blockOrder, order);
  struct Fixed {
    unsigned tag;
    std::uint32_t length;
  } fixed[] = {{3, 48}, {8, 65}, {9, 29}, {11, 4},   {12, 8},  {13, 16}, {14, 4}, {15, 4},
               {16, 8}, {17, 4}, {19, 4}, {10, 149}, {18, 24}, {7, 16},  {6, 4}};
  // An entry of f.blocks is the offset and length of a block's body. Tags 0, 1, 2, 4 and 5 are
  // left out of the table; the first three are decoded below, and of 4 and 5 this test checks only
  // the place in the order.
  for (const Fixed& x : fixed) EXPECT_EQ(f.blocks.at(x.tag).second, x.length) << "tag " << x.tag;

  // File attributes: mask, kind, the project name, the two numbers.
  Reader a(bytes, f.blocks.at(0).first, f.blocks.at(0).first + f.blocks.at(0).second);
  // A field is in the block only if its bit is set: 0x01 the kind, 0x02 the project name, 0x20 and
  // 0x40 the two numbers. The comment was left empty, so it has neither bit nor bytes.
  EXPECT_EQ(a.U16(), 0x01u | 0x02 | 0x20 | 0x40);
  EXPECT_EQ(a.U8(), 0u);
  EXPECT_EQ(a.Str(a.U16()), "PRJ");
  EXPECT_EQ(a.U32(), 0u);
  EXPECT_EQ(a.U32(), 0u);
  // Ending exactly at the block's end proves that no unread field is left over; the picture block
  // is closed the same way.
  EXPECT_EQ(a.at, a.end);

  // Picture information: the fixed window of a drawing made for conversion, the layers.
  Reader p(bytes, f.blocks.at(1).first, f.blocks.at(1).first + f.blocks.at(1).second);
  EXPECT_EQ(p.U32(), 0x3Du);
  EXPECT_EQ(p.U16(), 1u);
  p.U16(), p.U16();
  EXPECT_EQ(p.U32(), 800u);
  EXPECT_EQ(p.U32(), 600u);
  p.U16();
  EXPECT_PT_NEAR(p.Pt(), 400.0, 300.0, 0.0);
  EXPECT_EQ(p.F64(), 1.0);
  const std::string bitmap = p.Str(32);
  EXPECT_EQ(static_cast<unsigned char>(bitmap[0]), 0xFFu);
  // Bits run from the high end of each byte: layer 9 is bit 9 % 8 = 1 of byte 9 / 8 = 1, mask 0x80
  // >> 1 = 0x40, and 0xFF without it is 0xBF. By the same rule the clear low bit of byte 31 is
  // layer 255.
  EXPECT_EQ(static_cast<unsigned char>(bitmap[1]), 0xBFu);   // layer 9 hidden
  EXPECT_EQ(static_cast<unsigned char>(bitmap[31]), 0xFEu);  // layers 248..254
  // Only named layers are listed: a count, then for each the layer's index and its name behind a
  // 16-bit length.
  EXPECT_EQ(p.U16(), 1u);
  EXPECT_EQ(p.U16(), 2u);
  EXPECT_EQ(p.Str(p.U16()), "walls");
  EXPECT_EQ(p.U8(), 0u);   // default layer 1, less 1
  EXPECT_EQ(p.U16(), 0u);  // groups: no 1023 below revision 8
  p.U8();
  for (int i = 0; i < 4; ++i) p.Pt();
  EXPECT_EQ(p.U32(), 1u);
  EXPECT_EQ(p.at, p.end);

  Reader pr(bytes, f.blocks.at(2).first, f.blocks.at(2).first + f.blocks.at(2).second);
  EXPECT_EQ(pr.U8(), 1u);
  EXPECT_EQ(pr.Str(pr.U16()), "owner");
  EXPECT_EQ(pr.Str(pr.U16()), "me");
  Reader param(bytes, f.blocks.at(6).first, bytes.size());
  EXPECT_EQ(param.U32(), 0u);

  // The line: 55 bytes plus the two properties; mask 0x05.
  const std::vector<Record> recs = NativeRecords(bytes, f.entStart, f.entEnd);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].type, 1u);
  // The length counts the body after the type byte and the length field. 1 + 16 + 1 + 2 + 32 = 52
  // is the plain line, which with those 3 bytes gives the 55. The properties add a count of 2
  // bytes and 82 bytes a pair, although each name and value here is a single letter.
  EXPECT_EQ(recs[0].length, 1u + 16 + 1 + 2 + 32 + 2 + 164);
  // Bit 0x04 announces the points and 0x01 the properties.
  EXPECT_EQ(recs[0].mask, 0x05u);
  EXPECT_EQ(recs[0].attr, 0x0001u);
  EXPECT_EQ(line->m_attr.m_attr, 0x0003u) << "the entity in memory stays selected";
  EXPECT_EQ(recs[0].propNames, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(recs[0].P.size(), 2u);
  EXPECT_PT_NEAR(recs[0].P[1], 3, 4, 0);
  EXPECT_EQ(db.m_revision, 8) << "a complete write leaves revision 8";
}

TEST(DrawFile, AnEmptyDrawingStillHasAnEntitySectionAndWritesTheSameBytesTwice) {
  CMxBase db;
  const std::vector<unsigned char> first = Written(db);
  const DecodedFile f = Decode(first);
  // No picture of an empty drawing: ids 0, 2, 3.
  ASSERT_EQ(f.sections.size(), 3u);
  EXPECT_EQ(f.sections[1].id, 2u);
  EXPECT_EQ(f.sections[2].id, 3u);
  // Four bytes are the entity count alone, which is zero here.
  EXPECT_EQ(f.sections[2].size, 4u);
  EXPECT_NE(f.blocks.count(100), 0u);
  // The first write leaves revision 8, which this drawing already had, so a second write starts
  // from the same state and must not differ by a single byte.
  EXPECT_EQ(Written(db), first);
}

// Each section written on its own is the bytes the whole file holds for it, in both
// forms; the font table is the one the mixed-format environment block carries.
TEST(DrawFile, SectionsWrittenOneByOneAreTheWholeFilesBytes) {
  for (const bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "archive" : "file");
    CMxBase db;
    db.ckInc(Line(0, 0, 10, 0), 1, 0, nullptr);
    db.ckInc(Line(5, 5, 5, 50), 1, 0, nullptr);
    db.m_prop.ckAddItem("owner", "me");
    CKMemFile whole;
    // The overload with a second argument writes the archive form. Whichever form wrote the whole
    // file must also write the entity section below, or the two could differ.
    ASSERT_EQ(archive ? db.ckWrite(&whole, nullptr) : db.ckWrite(&whole), 1) << db.ckGetWriteError();
    const std::vector<unsigned char>& bytes = whole.Bytes();
    const DecodedFile f = Decode(bytes);
    ASSERT_EQ(f.sections.size(), 4u);
    auto section = [&](std::size_t i) {
      return std::vector<unsigned char>(bytes.begin() + f.sections[i].offset,
                                        bytes.begin() + f.sections[i].offset + f.sections[i].size);
    };
    CKMemFile bitmap, head, entities;
    // The section writers return the number of bytes written, not a success flag, so 0 stands for
    // nothing written.
    EXPECT_EQ(db.ckWriteBitmapSect(&bitmap), static_cast<int>(f.sections[1].size));
    EXPECT_EQ(bitmap.Bytes(), section(1));
    EXPECT_EQ(db.ckWriteHeadSect(&head), static_cast<int>(f.sections[2].size));
    EXPECT_EQ(head.Bytes(), section(2));
    EXPECT_EQ(archive ? db.ckWriteEntitySect(&entities, nullptr) : db.ckWriteEntitySect(&entities),
              static_cast<int>(f.sections[3].size));
    EXPECT_EQ(entities.Bytes(), section(3));

    // The head again, record by record, each writer going on where the last stopped.
    CKMemFile records;
    // All writers append to one file, so the order of these calls is the order of the blocks in
    // the head; exchanging two of them would give the same blocks in the wrong places and fail the
    // comparison below.
    EXPECT_EQ(db.m_fileAtt.ckWrite(&records), 1);
    EXPECT_EQ(db.m_picInfo.ckWrite(&records, db.m_revision, db.ckGetConvertMode()), 1);
    EXPECT_EQ(db.m_prop.ckWriteH(&records), 1);
    EXPECT_EQ(db.m_ref.ckWrite(&records), 1);
    EXPECT_EQ(db.m_env.ckWrite(&records), 1);
    EXPECT_EQ(db.m_def.ckWrite(&records), 1);
    EXPECT_EQ(db.ckWrite_GridRef(&records), 1);
    EXPECT_EQ(db.ckWrite_Param(&records), 1);
    EXPECT_EQ(db.ckWrite_MixEnv(&records), 1);
    EXPECT_EQ(records.Bytes(), section(2));
    // The picture block's parts, and the font table inside the mixed-format environment.
    CKMemFile parts, fonts;
    EXPECT_EQ(db.m_picInfo.ckWriteWindow(&parts), 1);
    EXPECT_EQ(db.m_picInfo.ckWriteLayers(&parts), 1);
    // The groups depend on the revision and not on the picture object, hence a static call that is
    // given the revision.
    EXPECT_EQ(CMxPicInfo::ckWriteGroups(&parts, db.m_revision), 1);
    EXPECT_EQ(db.m_picInfo.m_ti.ckWrite(&parts), 1);
    const auto [picture, pictureLength] = f.blocks.at(1);
    // The block opens with a 4-byte mask and closes with a 4-byte number that none of the part
    // writers produces, so both are cut off.
    std::vector<unsigned char> pictureParts(bytes.begin() + picture + 4, bytes.begin() + picture + pictureLength - 4);
    // The offset is 40 bytes of window, 32 of layer bitmap and 2 for the count of named layers. It
    // holds only while no layer has a name; a name would push the default layer's byte further
    // back.
    pictureParts.erase(pictureParts.begin() + 40 + 32 + 2);  // the default layer's byte, after the window and layers
    EXPECT_EQ(parts.Bytes(), pictureParts);
    const auto [body, length] = f.blocks.at(100);
    ASSERT_GT(length, 4u);
    EXPECT_EQ(db.m_font.ckWrite(&fonts), 1);
    ASSERT_GT(fonts.Bytes().size(), 4u);
    // The table starts after the first 4 bytes of the block. Its length is taken from the font
    // writer itself, so anything behind the table is not compared here.
    EXPECT_EQ(fonts.Bytes(),
              std::vector<unsigned char>(bytes.begin() + body + 4, bytes.begin() + body + 4 + fonts.Bytes().size()));
  }
  CMxBase empty;
  CKMemFile none;
  EXPECT_EQ(empty.ckWriteBitmapSect(&none), 0);  // no picture of an empty drawing
  EXPECT_TRUE(none.Bytes().empty());
  EXPECT_EQ(empty.ckWriteHeadSect(nullptr), 0);
}

TEST(DrawFile, RevisionsDifferAsDocumented) {
  struct Case {
    int revision;
    const char* text;
    bool mixEnv, mixRecords;
  } cases[] = {{1, "K-Lorn Orlandt V3.0/W", false, false},
               {6, "K-Lorn Orlandt V5.2/W", false, false},
               {7, "K-Lorn Orlandt V5.2P/W", true, false},
               {8, "K-Lorn Orlandt V6.0/W", true, true}};
  for (const Case& c : cases) {
    CMxBase db;
    db.ckInc(Line(0, 0, 10, 0), 1, 0, nullptr);
    // The revision alone chooses the form. Revision 7 is the step between: it already has the
    // mixed environment block but still writes native records.
    db.m_revision = c.revision;
    const std::vector<unsigned char> bytes = Written(db);
    const DecodedFile f = Decode(bytes);
    EXPECT_EQ(f.revision, c.text);
    EXPECT_EQ(f.blocks.count(100) == 1, c.mixEnv) << c.revision;
    // A line record is 55 bytes in either form.
    EXPECT_EQ(f.entEnd - f.entStart, 4u + 55u) << c.revision;
    // The section starts with a 4-byte count and the type byte, so the length begins at offset 5,
    // low byte first. Native: 1 + 2 + 52 = 55. Mixed: 1 + 4 + 50 = 55, where the wider length
    // field makes up for the missing points' count. Reading 16 bits is enough for a value this
    // small.
    const unsigned lengthField = bytes[f.entStart + 5] | (bytes[f.entStart + 6] << 8);
    EXPECT_EQ(lengthField, c.mixRecords ? 50u : 52u) << "the body length: without or with the points' count";
  }
}

// One entity of each of nine classes is written in both forms and decoded. The order of the ckInc
// calls is the index used in the tables and checks below, so a new class belongs at the end.
TEST(DrawFile, EveryClassRoundTripsInBothForms) {
  CMxBase db;
  db.ckInc(Line(0, 0, 5, 5), 1, 0, nullptr);
  auto* pt = new CMxPoint();
  pt->m_pos = {7, 8}, pt->m_mark = 3;
  db.ckInc(pt, 1, 0, nullptr);
  auto* arc = new CMxArc();
  arc->centre = {1, 1}, arc->start = {2, 1}, arc->end = {1, 2}, arc->radius = 1, arc->dir = 0;
  db.ckInc(arc, 1, 0, nullptr);
  auto* oval = new CMxOval();
  oval->centre = {3, 3}, oval->a = 4, oval->b = 2, oval->angle = 0.5;
  db.ckInc(oval, 1, 0, nullptr);
  auto* text = new CMxAText();
  text->m_pos = {9, 9}, text->m_text.ckSetStr("AB");
  db.ckInc(text, 1, 0, nullptr);
  auto* leader = new CMxLlin();
  leader->m_pts = {{0, 0}, {1, 0}, {1, 1}}, leader->m_termSize = 2.5, leader->m_termKind = 2;
  db.ckInc(leader, 1, 0, nullptr);
  auto* balloon = new CMxBaln();
  balloon->m_pts[0] = {1, 2}, balloon->m_pts[1] = {3, 4}, balloon->m_size = 6, balloon->m_termSize = 7;
  balloon->m_termKind = 1;
  db.ckInc(balloon, 1, 0, nullptr);
  auto* symb = new CMxSymb();
  symb->m_origin = {5, 6}, symb->m_name.ckSetStr("BOLT");
  symb->m_geometry.ckInit(1);
  symb->m_geometry.ckStackLine(0, {0, 0}, {1, 1});
  db.ckInc(symb, 1, 0, nullptr);
  auto* dim = new CMxDiml();
  // Each point and number gets a value derived from its index, so a slot written in the wrong
  // place shows up as the wrong value.
  for (int i = 0; i < 14; ++i) dim->m_vts[i] = {double(i), double(10 * i)};
  for (int i = 0; i < 10; ++i) dim->m_ds[i] = 100.0 + i;
  dim->m_dimAttr.m_leaderMode = 2, dim->m_dimAttr.m_kind = 1;
  dim->m_dimAttr.ckSetDimA_textFlag(1);  // the user's own text
  dim->m_text.ckSetStr("12.5");
  db.ckInc(dim, 1, 0, nullptr);

  db.m_revision = 5;
  std::vector<unsigned char> bytes = Written(db);
  DecodedFile f = Decode(bytes);
  std::vector<Record> n = NativeRecords(bytes, f.entStart, f.entEnd);
  ASSERT_EQ(n.size(), 9u);
  // The mask follows from the contents: 0x04 points, 0x08 reals, 0x10 integers, 0x20 a string,
  // 0x40 pieces. The point, with integers but no reals, is 0x04 + 0x10 = 0x14, and the symbol has
  // all five, 0x7C. The columns p, r and i give the number of points, reals and integer bytes.
  struct Shape {
    unsigned type, mask;
    std::size_t p, r, i;
  } shapes[] = {{1, 0x04, 2, 0, 0},  {2, 0x14, 1, 0, 4},  {4, 0x1C, 3, 1, 4},
                {5, 0x0C, 1, 3, 0},  {10, 0x3C, 2, 7, 4}, {21, 0x1C, 3, 1, 4},
                {23, 0x3C, 3, 9, 8}, {27, 0x7C, 1, 2, 4}, {12, 0x3C, 14, 17, 16}};
  for (std::size_t k = 0; k < n.size(); ++k) {
    EXPECT_EQ(n[k].type, shapes[k].type) << k;
    EXPECT_EQ(n[k].mask, shapes[k].mask) << k;
    EXPECT_EQ(n[k].P.size(), shapes[k].p) << k;
    EXPECT_EQ(n[k].R.size(), shapes[k].r) << k;
    EXPECT_EQ(n[k].I.size(), shapes[k].i) << k;
  }
  EXPECT_EQ(n[1].I, (std::vector<unsigned char>{3, 0, 0, 0}));
  EXPECT_EQ(n[2].I, (std::vector<unsigned char>{0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(n[3].R[2], 0.5);
  EXPECT_EQ(n[4].S, "AB");
  EXPECT_EQ(n[4].ltype, 1u) << "text entities write line type 1";
  // The integers are 16-bit values, low byte first: 3 points, then m_termKind 2.
  EXPECT_EQ(n[5].I, (std::vector<unsigned char>{3, 0, 2, 0}));
  EXPECT_DOUBLE_EQ(n[6].R[8], 7.0);
  EXPECT_EQ(n[6].I[4], 1u);
  EXPECT_EQ(n[7].S, "BOLT");
  EXPECT_EQ(n[7].subTypes, (std::vector<unsigned>{1}));
  // The length dimension: its text point is V13 + V12 in placement mode 2, and 1, 0, 0 close its integers.
  EXPECT_PT_NEAR(n[8].P[11], 25.0, 250.0, 0);
  EXPECT_PT_NEAR(n[8].P[13], 12.0, 120.0, 0);
  // Seven reals belong to the text, as for the text entity above, so the dimension's own ten start
  // at index 7; together they make the 17 in the table.
  EXPECT_DOUBLE_EQ(n[8].R[7], 100.0);
  EXPECT_EQ(n[8].I[4], 1u) << "dimension kind in DimAttr";
  EXPECT_EQ(n[8].I[7], 2u) << "text placement mode in DimAttr";
  EXPECT_EQ(n[8].I[13], 1u);
  EXPECT_EQ(n[8].S, "12.5");

  // The mixed form: each class block as long as its table says.
  db.m_revision = 8;
  bytes = Written(db);
  f = Decode(bytes);
  const std::vector<Record> m = MixRecords(bytes, f.entStart, f.entEnd);
  ASSERT_EQ(m.size(), 9u);
  // Each sum follows the fields in their order. The arc is three points, a radius and a 4-byte
  // direction, 48 + 8 + 4 = 60. A text string is a 2-byte length and its characters with a closing
  // zero, 2 + 3 for "AB", but the balloon's empty text is the length alone. The dimension's 304 is
  // 14 points of 16 bytes and 10 reals of 8.
  const std::size_t blocks[] = {32,
                                20,
                                60,
                                40,
                                16 + 76 + 2 + 3,
                                2 + 1 + 1 + 8 + 48,
                                32 + 16 + 4 + 76 + 2,
                                16 + 16 + 4 + 2 + 5 + 2 + 1 + 32,
                                304 + 10 + 76 + 2 + 5};
  for (std::size_t k = 0; k < m.size(); ++k) EXPECT_EQ(m[k].blockEnd - m[k].blockAt, blocks[k]) << k;
  Reader d(bytes, m[8].blockAt, m[8].blockEnd);
  // Here all fourteen points are written as they stand in memory, V11 included, unlike the native
  // record checked above.
  for (int i = 0; i < 14; ++i) EXPECT_PT_NEAR(d.Pt(), i, 10 * i, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(d.F64(), 100.0 + i);
  EXPECT_EQ(d.U8(), 0x40u);
  EXPECT_EQ(d.U8(), 1u);
  Reader l(bytes, m[5].blockAt, m[5].blockEnd);
  EXPECT_EQ(l.U16(), 3u);
  EXPECT_EQ(l.U8(), 2u);
  EXPECT_EQ(l.U8(), 0u);
  EXPECT_EQ(l.F64(), 2.5);
}

// The knots lie on the x axis with x equal to their index, so a coordinate read back tells which
// knot it was.
CMxSpline* Spline(int n, std::uint8_t form) {
  auto* s = new CMxSpline();
  std::vector<tagDVT2D> pts;
  for (int i = 0; i < n; ++i) pts.push_back({double(i), 0.0});
  s->ckSetKnots(n, pts.data());
  s->m_form = form;
  return s;
}

TEST(DrawFile, LongSplinesArePiecesOfAtMostAHundredKnots) {
  struct Case {
    int n;
    std::uint8_t form;
    std::vector<std::size_t> counts;
    double lastX;
  } cases[] = {{3, 1, {3}, 2.0}, {250, 0, {100, 100, 52}, 249.0}, {250, 1, {100, 100, 53}, 0.0}};
  for (const Case& c : cases) {
    CMxBase db;
    db.ckInc(Spline(c.n, c.form), 1, 0, nullptr);
    db.m_revision = 2;
    const std::vector<unsigned char> bytes = Written(db);
    const DecodedFile f = Decode(bytes);
    const std::vector<Record> recs = NativeRecords(bytes, f.entStart, f.entEnd);
    ASSERT_EQ(recs.size(), c.counts.size()) << c.n;
    for (std::size_t k = 0; k < recs.size(); ++k) {
      EXPECT_EQ(recs[k].P.size(), c.counts[k]);
      ASSERT_EQ(recs[k].I.size(), 4u);
      EXPECT_EQ(recs[k].I[0] | (recs[k].I[1] << 8), static_cast<int>(c.counts[k]));
      if (k) {
        EXPECT_EQ(recs[k].P.front().x, recs[k - 1].P.back().x) << "pieces share their ends";
      }
    }
    EXPECT_EQ(recs.back().P.back().x, c.lastX);
    // Only a spline that fits into one record keeps its form; a piece of a longer one is written
    // with form 0, since it does not close on itself.
    EXPECT_EQ(recs.front().I[2], c.n <= 100 ? c.form : 0);
  }
}

TEST(DrawFile, RevisionThreeDropsImagesAndAnUnframableRecordFailsNamingIt) {
  CMxBase db;
  db.ckInc(new CMxImgEnt(), 1, 0, nullptr);
  db.ckInc(Line(0, 0, 1, 1), 1, 0, nullptr);
  db.m_revision = 3;
  std::vector<unsigned char> bytes = Written(db);
  DecodedFile f = Decode(bytes);
  EXPECT_EQ(NativeRecords(bytes, f.entStart, f.entEnd).size(), 1u);
  // The write before this left revision 8, so the older one has to be set again. From revision 4
  // on the image is kept.
  db.m_revision = 4;
  bytes = Written(db);
  f = Decode(bytes);
  const std::vector<Record> recs = NativeRecords(bytes, f.entStart, f.entEnd);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].length, 18u + 34u) << "header and an empty picture record";

  CMxBase big;
  auto* leader = new CMxLlin();
  // The native length field has 16 bits and ends at 65535, so a body of this size cannot be
  // framed.
  leader->m_pts.assign(5000, tagDVT2D{1, 1});  // 80,000 bytes of points
  big.ckInc(leader, 1, 0, nullptr);
  big.m_revision = 5;
  CKMemFile file;
  EXPECT_EQ(big.ckWrite(&file), 0);
  EXPECT_NE(big.ckGetWriteError().find("leader line"), std::string::npos) << big.ckGetWriteError();
  // A failed write leaves the revision alone; only a complete one moves it to 8.
  EXPECT_EQ(big.m_revision, 5);
  big.m_revision = 8;  // the mixed form has a u32 length
  EXPECT_EQ(big.ckWrite(&file), 1);

  CMxBase bad;
  bad.m_revision = 9;
  // Revision 9 is refused before the first byte goes out, so the earlier contents of the file
  // survive.
  CKMemFile untouched(std::vector<unsigned char>{1, 2, 3});
  EXPECT_EQ(bad.ckWrite(&untouched), 0);
  EXPECT_EQ(untouched.Bytes(), (std::vector<unsigned char>{1, 2, 3}));
}

TEST(DrawFile, AWriteThatFailsLeavesTheTargetAsItWas) {
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("drawfile." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string target = (dir / "plan.piw").string();
  { std::ofstream(target) << "old"; }
  // The child may write no file above 4 KiB: the drawing's thumbnail alone is larger.
  const int status = ExitStatusUnderFileLimit(4096, [&] {
    CMxBase db;
    db.ckInc(Line(0, 0, 100, 50), 1, 0, nullptr);
    const int ok = db.ckWriteFile(target.c_str());
    const bool named = db.ckGetWriteError().find(target) != std::string::npos;
    return ok ? 1 : named ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1: the write reported success; 2: the message lacks the target's name";
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old");

  CMxBase db;
  db.ckInc(Line(0, 0, 100, 50), 1, 0, nullptr);
  ASSERT_EQ(db.ckWriteFile(target.c_str()), 1) << db.ckGetWriteError();
  // The file on disk must be as long as the same drawing written to memory.
  EXPECT_EQ(std::filesystem::file_size(target), Written(db).size());
  std::filesystem::remove_all(dir);
}

TEST(DrawFile, UnframedRunsAndTheArchiveFormsFontIds) {
  CMxBase db;
  for (int i = 0; i < 3; ++i) db.ckInc(Line(i, 0, i, 1), 1, 0, nullptr);
  // Both ends of a run are included. An unframed line is its type byte, 18 bytes and two points, 1
  // + 18 + 32 = 51. The run 2..1 is empty and succeeds with no bytes, while 0..3 reaches past the
  // three lines and fails without writing the valid ones.
  struct Case {
    int first, last, result;
    std::size_t bytes;
  } cases[] = {{0, 2, 1, 3 * 51}, {1, 1, 1, 51}, {2, 1, 1, 0}, {0, 3, 0, 0}};
  for (const Case& c : cases) {
    CKMemFile f;
    EXPECT_EQ(db.ckWriteMixEnts(&f, c.first, c.last, 0), c.result) << c.first << ".." << c.last;
    EXPECT_EQ(f.Bytes().size(), c.bytes);
  }
  const int order[] = {2, 0};
  CKMemFile f;
  ASSERT_EQ(db.ckWriteMixEnts(&f, 2, order, 0), 1);
  Reader r(f.Bytes(), 0, f.Bytes().size());
  EXPECT_EQ(r.U8(), 1u);
  r.at += 18;
  EXPECT_PT_NEAR(r.Pt(), 2, 0, 0);

  // Through the archive at revision 8, a font id past the drawing's table is written as 0 and kept in memory.
  auto* text = new CMxAText();
  text->m_text.ckSetStr("X");
  db.ckInc(text, 1, 0, nullptr);
  // The id is set after ckInc, so that nothing done while adding the text can replace it.
  text->m_text.m_fontId = 200;
  CKMemFile archive;
  ASSERT_EQ(db.ckWrite(&archive, nullptr), 1) << db.ckGetWriteError();
  const DecodedFile d = Decode(archive.Bytes());
  const std::vector<Record> recs = MixRecords(archive.Bytes(), d.entStart, d.entEnd);
  ASSERT_EQ(recs.size(), 4u);
  // The text is the fourth record, after three lines. Its block starts with a 16-byte point, and
  // the id lies 72 bytes into the F76 that follows.
  EXPECT_EQ(archive.Bytes()[recs[3].blockAt + 16 + 72], 0u) << "the font id byte of F76";
  EXPECT_EQ(text->m_text.m_fontId, 200u);
}

// Writing a selection: the head's file attributes and properties are taken aside around
// the write and come back whole, with the parameter word the write clears.
TEST(DrawFile, ASelectionIsWrittenWithoutTheHeadsAttributesAndPropertiesWhichComeBack) {
  CMxBase db(1);
  std::strcpy(db.m_fileAtt.m_project, "PRJ");
  std::strcpy(db.m_fileAtt.m_comment, "note");
  db.m_fileAtt.m_kind = 2, db.m_fileAtt.m_number1 = 12;
  std::strcpy(db.m_picInfo.m_layers[2].m_name, "walls");
  db.m_prop.ckAddItem("owner", "me"), db.m_prop.ckAddItem("site", "north");
  db.ckInc(Line(0, 0, 10, 5), 1, 1, nullptr);
  const std::vector<unsigned char> whole = Written(db);
  // This is set after the first write, because a write clears the word and the value would be gone
  // before it could be taken aside.
  db.m_param = 7;

  CMxFileAtt att;
  CMxPicInfo pic;
  CMxProp prop;
  int word = 0;
  unsigned param = 0;
  // The drawing's values move into the caller's objects, which must live until _ckEndSaveSel is
  // called with the same ones.
  ASSERT_EQ(db._ckBeginSaveSel(&att, &pic, &prop, &word, &param), 1);
  EXPECT_STREQ(att.m_project, "PRJ");
  EXPECT_EQ(att.m_number1, 12);
  EXPECT_STREQ(pic.m_layers[2].m_name, "walls");
  ASSERT_EQ(prop.m_nCount, 2u);
  EXPECT_NE(prop.m_pItems, db.m_prop.m_pItems) << "a copy of the items";
  EXPECT_EQ(prop.ckGetValue("site"), std::string("north"));
  EXPECT_EQ(static_cast<std::uint32_t>(word), 0x40080000u) << "the high half of the default 3.0 in front of it";
  EXPECT_EQ(param, 7u);
  EXPECT_EQ(db.m_prop.m_nCount, 0u);

  const std::vector<unsigned char> selection = Written(db);
  const DecodedFile f = Decode(selection);
  EXPECT_EQ(f.blocks.count(2), 0u) << "no property block";
  Reader a(selection, f.blocks.at(0).first, f.blocks.at(0).first + f.blocks.at(0).second);
  // Without the project name its bit 0x02 is missing too, and the kind and numbers that were 2 and
  // 12 are back at zero.
  EXPECT_EQ(a.U16(), 0x01u | 0x20 | 0x40);
  EXPECT_EQ(a.U8(), 0u);
  EXPECT_EQ(a.U32(), 0u);
  EXPECT_EQ(a.U32(), 0u);
  EXPECT_EQ(a.at, a.end);
  Reader p(selection, f.blocks.at(1).first, f.blocks.at(1).first + f.blocks.at(1).second);
  // This skips the mask, the 40 bytes of window (2 + 38) and the layer bitmap, which leads to the
  // count of named layers.
  p.Str(4 + 2 + 38 + 32);
  EXPECT_EQ(p.U16(), 1u) << "the layer names stay";
  EXPECT_EQ(db.m_param, 0u) << "the write cleared the parameter word";

  ASSERT_EQ(db._ckEndSaveSel(&att, &pic, &prop, word, param), 1);
  EXPECT_EQ(db.m_param, 7u);
  const double third = db.m_def.m_fillTriple.v[2];
  EXPECT_EQ(third, 3.0);
  // m_param is 7 again at this point and the bytes still match, so the parameter word's value does
  // not reach the file.
  EXPECT_EQ(Written(db), whole) << "the next write carries everything again";
}

// Push saves a copy of the environment and pop puts it back: 5.0 is discarded for the saved 2.0.
// One push allows one pop, and a pop on an empty stack returns 0.
TEST(DrawFile, EnvironmentStack) {
  CMxBase db;
  EXPECT_EQ(db.ckPopEnv(), 0);
  db.m_env.m_printScale = 2.0;
  EXPECT_EQ(db.ckPushEnv(), 1);
  db.m_env.m_printScale = 5.0;
  EXPECT_EQ(db.ckPopEnv(), 1);
  EXPECT_EQ(db.m_env.m_printScale, 2.0);
  EXPECT_EQ(db.ckPopEnv(), 0);
}

}  // namespace
}  // namespace ombrel
