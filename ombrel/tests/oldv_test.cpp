// The "V3.0/Win" export read back by a decoder of its own, written from the older format's
// byte layouts: container, thumbnail runs, head, environment and defaults blocks, entity
// records with the settings' code maps, text conversion, the history and result logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/dim.h"
#include "ombrel/display.h"
#include "ombrel/drawdecoder.h"
#include "ombrel/entities.h"
#include "ombrel/image.h"
#include "ombrel/leader.h"
#include "ombrel/oldv.h"
#include "ombrel/pointer.h"
#include "qbase/test_home.h"
#include "testutil.h"

namespace ombrel {
namespace {

using drawdecoder::Reader;
namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string and no failure, since the stream buffer ends
// at once. The reading is binary so that bytes of the older format and double-byte text arrive
// unchanged.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The directories come first because an output stream does not make them. The stream is a
// temporary, closed at the end of its statement, so the text is on disk when the function returns.
// A second call replaces the earlier settings whole.
void WriteSettings(const qbase::testing::ScopedHome& home, const std::string& text) {
  fs::create_directories(home.config() / "Style");
  std::ofstream(home.config() / "Style" / "MixOvfS.ini") << text;
}

// One record of the older format: its header fields, property bytes, length word and body.
struct OldRecord {
  unsigned type = 0, head = 0, attr = 0, colour = 0, ltype = 0, pen = 0, spare = 0, layer = 0, length = 0;
  std::string props;
  // Both positions come from walking the layout of the record's type, not from the length word:
  // for symbols and dimensions that word counts less than the bytes that follow. They are offsets
  // into the whole file, so a test can open a Reader on one body.
  std::size_t bodyAt = 0, bodyEnd = 0;
};

struct OldFile {
  unsigned thumbWidth = 0, thumbHeight = 0;
  std::vector<unsigned> pixels;
  unsigned protect = 0, mask = 0;
  // Four slots, one for each of the mask bits 1, 2, 4 and 8; a text whose bit is clear stays as an
  // empty slot, so index 1 is the text of bit 2 whatever else is present.
  std::vector<std::string> texts;
  std::map<unsigned, std::string> layerNames;
  std::uint32_t count = 0;
  std::string textSpan;
  std::vector<std::pair<std::string, std::string>> props;
  std::string scaleA, scaleB, defScaleA, defScaleB;
  std::vector<OldRecord> records;
};

// Property names and values end in a NUL, unlike the texts elsewhere that carry a length word in
// front. When the bytes run out first, the failure is recorded and the part read so far is
// returned.
std::string CString(Reader& r) {
  std::string s;
  while (r.Has(1)) {
    const char c = static_cast<char>(r.U8());
    if (!c) return s;
    s += c;
  }
  ADD_FAILURE() << "a text without its NUL";
  return s;
}

// Goes through the bytes once, front to back, each read moving the position. The checks are
// EXPECTs because a function that returns a value cannot use ASSERT; decoding therefore goes on
// after a mismatch, and the first failure reported is the one to look at, as later ones may only
// follow from a shifted position.
OldFile DecodeOld(const std::vector<unsigned char>& bytes) {
  OldFile f;
  Reader r(bytes, 0, bytes.size());
  EXPECT_EQ(r.U16(), 8u);
  EXPECT_EQ(r.Str(8), "V3.0/Win");
  f.thumbWidth = r.U16(), f.thumbHeight = r.U16();
  const std::uint32_t packed = r.U32();
  if (packed) {
    EXPECT_EQ(r.Str(2), "BM");
    // 118 is the bitmap's 14-byte file header, its 40-byte info header and a palette of 16 colours
    // at 4 bytes each. The same number returns below as the offset of the pixel data.
    EXPECT_EQ(r.U32(), packed + 118);
    r.U32();
    EXPECT_EQ(r.U32(), 118u);
    EXPECT_EQ(r.U32(), 40u);
    EXPECT_EQ(r.U32(), f.thumbWidth);
    EXPECT_EQ(r.U32(), f.thumbHeight);
    // Size, width and height have already taken 12 of the info header's 40 bytes; the remaining 28
    // and the 64 of the palette are passed over to reach the runs.
    r.at += 40 - 12 + 64;
    // A second reader bounded to the packed bytes, so that a run cannot take the place of what
    // follows. It works on its own position, which is why the outer one is moved by the packed
    // size afterwards.
    Reader p(bytes, r.at, r.at + packed);
    while (p.at < p.end) {
      const unsigned b = p.U8();
      // A high half other than 0 is a colour, with the run length in the low half: 0x9F is fifteen
      // pixels of colour 9. A high half of 0 starts a two-byte run of colour 0, with a length of
      // twelve bits: 0x0F 0xFF is 4095 pixels.
      if (b >> 4) {
        f.pixels.insert(f.pixels.end(), b & 15, b >> 4);
      } else {
        f.pixels.insert(f.pixels.end(), b * 256 + p.U8(), 0u);
      }
    }
    r.at += packed;
  }
  f.protect = r.U8();
  EXPECT_EQ(r.U8(), 2u);
  f.mask = r.U16();
  EXPECT_EQ(r.U16(), 3u);
  // A text takes space in the file only when its bit is set, so the mask must be read before this
  // loop; a clear bit must not consume a length word.
  for (unsigned bit = 1; bit <= 8; bit <<= 1) f.texts.push_back(f.mask & bit ? r.Str(r.U16()) : std::string());
  // The two numbers likewise take 4 bytes each only when their bits are set. Skipping one that is
  // not there would shift everything after it.
  if (f.mask & 0x10) r.U32();
  if (f.mask & 0x20) r.U32();
  EXPECT_EQ(f.mask & 0x1BC0, 0x1BC0u);
  EXPECT_EQ(r.U16(), 1u);
  EXPECT_EQ(r.U8(), 1u);
  const unsigned window[] = {40, 40, 9951, 6479};
  for (unsigned v : window) EXPECT_EQ(r.U16(), v);
  const double view[] = {0.0, 0.0, 1000.0, 630.0};
  for (double v : view) EXPECT_EQ(r.F64(), v);
  r.at += 48;  // reference frame
  EXPECT_EQ(r.U16(), 32u);
  r.at += 32;
  for (unsigned n = r.U16(); n; --n) {
    const unsigned index = r.U16();
    f.layerNames[index] = r.Str(r.U16());
  }
  EXPECT_EQ(r.U16(), 0u);
  EXPECT_EQ(r.U8(), 0u);
  r.at += 8 + 64 + 16;  // title information
  // Kept for comparison and not used to end the record loop, so a test can hold the written count
  // against the number of records actually found.
  f.count = r.U32();
  EXPECT_EQ(r.Str(r.U16()), "12");
  EXPECT_EQ(r.Str(r.U16()), "12");
  EXPECT_EQ(r.Str(r.U16()), "DTextSpan");
  f.textSpan = r.Str(r.U16());
  for (unsigned n = r.U8(); n; --n) {
    std::string name = CString(r);
    f.props.emplace_back(name, CString(r));
  }
  // Environment.
  EXPECT_EQ(r.U8(), 1u);
  r.U16();
  r.at += 32 + 1;
  EXPECT_EQ(r.F64(), 1.0);
  EXPECT_EQ(r.U8(), 6u);
  r.F64();
  // 98 bytes in all, left as separate field sizes. The scale texts follow directly, so a wrong sum
  // shows up as a nonsense length there.
  r.at += 5 + 16 + 1 + 16 + 8 + 8 + 2 + 16 + 4 + 10 + 8 + 4;
  f.scaleA = r.Str(r.U16()), f.scaleB = r.Str(r.U16());
  // Defaults.
  EXPECT_EQ(r.U8(), 1u);
  r.U16();
  r.at += 32 + 16 + 4 + 1 + 40 + 8 + 2 + 16 + 1 + 16 + 24;
  f.defScaleA = r.Str(r.U16()), f.defScaleB = r.Str(r.U16());
  r.at += 4 + 8 + 2 + 2 + 32 + 1 + 32 + 16;
  const std::string tail = r.Str(5);
  // The length 5 is given because the constant holds NULs; as a plain C string it would be empty.
  // Five known bytes right before the records also show that the long skips above ended in the
  // right place.
  EXPECT_EQ(tail, std::string("\0\0\x0B\0\0", 5));
  // Records up to the closing 0xFF.
  while (r.Has(1) && bytes[r.at] != 0xFF) {
    OldRecord rec;
    // The comma operator evaluates from left to right, which is what keeps these reads in file
    // order; as arguments of one call they would have no such order.
    rec.type = r.U8(), rec.head = r.U8(), rec.attr = r.U16(), rec.colour = r.U16(), rec.ltype = r.U16();
    rec.pen = r.U16(), rec.spare = r.U16(), rec.layer = r.U16();
    rec.props = r.Str(r.U16());
    rec.length = r.U16();
    rec.bodyAt = r.at;
    // Relies on the C++17 rule that the right side of an assignment is evaluated first: reading
    // the length word moves the position by 2, and the length is then added to the moved position.
    // The point counts below depend on the same rule.
    auto text = [&] { r.at += r.U16(); };
    auto font = [&] { r.at += 73; };
    switch (rec.type) {
      case 0: r.at += 32; break;
      case 1: r.at += 16; break;
      case 2: r.at += 24; break;
      case 3: r.at += 57; break;
      case 4: r.at += 40; break;
      case 5: r.at += 73; break;
      case 6: r.at += 32; break;
      case 8: {
        r.U8();
        r.at += 16 * r.U16();
        break;
      }
      case 9:
      case 10: r.at += 16, font(), text(); break;
      case 20: {
        r.at += 16 * r.U16() + 9;
        break;
      }
      case 21: r.at += 48 + 9, font(), text(); break;
      case 22: r.at += 32 + 17, font(), text(); break;
      case 23: r.at += 24, font(), text(); break;
      case 11: r.at += 285, font(), text(); break;  // length dimension
      case 12: r.at += 235, font(), text(); break;  // angle dimension
      case 14: r.at += 102, font(), text(); break;  // radius dimension
      case 25: {
        text();
        r.at += 32;
        const unsigned n = r.U16();
        // The count takes in the closing byte. A sub-line is one byte and four doubles, 33 bytes,
        // so a count of 2 means 33 + 1 = 34 bytes. With a count of 0 nothing follows, and the test
        // for it keeps the unsigned n - 1 from wrapping round.
        if (n) r.at += 33 * (n - 1) + 1;
        break;
      }
      // Without a layout there is no way to find the next record, so decoding stops here with the
      // records gathered so far.
      default: ADD_FAILURE() << "record of old type " << rec.type; return f;
    }
    rec.bodyEnd = r.at;
    f.records.push_back(rec);
  }
  EXPECT_EQ(r.U8(), 0xFFu);
  // Compared after the mark has been consumed, so it holds only when nothing follows the mark and
  // every step above added up to the exact size.
  EXPECT_EQ(r.at, bytes.size()) << "0xFF closes the file";
  return f;
}

// Exports into memory; the name given is the one the conversion history reports as the output
// file. A failed export is recorded with its reason, and the bytes written until then are still
// returned, so the decoder may add failures of its own.
std::vector<unsigned char> WrittenOld(CMxBase& db, const char* name = "plan.piw") {
  kMixLoadEnv(nullptr, 0);
  CKMemFile file;
  EXPECT_EQ(db.ckWriteOldV(&file, name), 1) << db.ckGetWriteError();
  return file.Bytes();
}

TEST(OldVersion, SettingsComeFromTheFileOrTheirDefaults) {
  qbase::testing::ScopedHome home;
  MxOvfSaveStatus s;
  ASSERT_EQ(_kGetOvfSaveStatus(&s, 0), 1);
  const struct {
    int byte;
    unsigned value;
  } defaults[] = {{0, 0},  {5, 0},  {12, 7}, {50, 6}, {51, 0}, {57, 7}, {58, 0}, {65, 7},
                  {67, 0}, {68, 2}, {75, 0}, {82, 7}, {84, 0}, {91, 5}, {93, 0}};
  for (const auto& d : defaults) EXPECT_EQ(s.bytes[d.byte], d.value) << "byte " << d.byte;
  // Real takes a byte offset, not an index: 18, 26 and 34 lie eight apart, one double after
  // another.
  EXPECT_EQ(s.Real(18), 45.0);
  EXPECT_EQ(s.Real(26), -45.0);
  EXPECT_EQ(s.Real(34), 10.0);
  EXPECT_EQ(_kGetOvfSaveStatus(nullptr, 0), 0);

  WriteSettings(home,
                "[PROTECT]\nAttr1=1\nAttr6=1\nAttr2=2\n[COLOR]\nColor0=5\n[LINE]\nUserLine7=1\n"
                "[PAINT]\nAngle1=30.5\n[ConvHist]\nconvHistoryFlag=2\n");
  MxOvfSaveStatus t;
  _kGetOvfSaveStatus(&t, 0);
  EXPECT_EQ(t.bytes[0], 0x21u) << "Attr1 and Attr6; only the value 1 sets a bit";
  // The keys in the file count from 0 and the drawing's colours from 1, so Color0 answers for
  // colour 1.
  EXPECT_EQ(t.ColorCode(1), 5u);
  EXPECT_EQ(t.ColorCode(2), 0u);
  EXPECT_EQ(t.LineTypeCode(16), 1u);
  EXPECT_EQ(t.ClineColorCode(24), 5u);
  EXPECT_EQ(t.ColorCode(17), 0u) << "outside the map";
  EXPECT_EQ(t.Real(18), 30.5);
  EXPECT_EQ(t.bytes[93], 2u);

  // A settings "file" that cannot be read: the defaults, and no message of any kind.
  fs::remove(home.config() / "Style" / "MixOvfS.ini");
  // A directory of the same name stands in the file's place: the path exists, yet nothing can be
  // read from it.
  fs::create_directories(home.config() / "Style" / "MixOvfS.ini");
  MxOvfSaveStatus u;
  _kGetOvfSaveStatus(&u, 0);
  EXPECT_EQ(std::memcmp(u.bytes, s.bytes, sizeof u.bytes), 0);
}

TEST(OldVersion, TextsBecomeFullWidthWithinTheOlderCharacterSet) {
  struct Case {
    std::string source, converted;
    // In these rows 2 marks a half-width character made full-width, 1 a 0x1C code written out as a
    // backslash and its letter, and 0 a text with neither, even when characters were replaced or
    // dropped.
    int flags;
  } cases[] = {
      {"A1", "\x82\x60\x82\x50", 2},
      {"\x1Cn\x1Cs", "\\n\\s", 1},
      {"\x88\x9F\xEA\xA4\xEA\x9E", "\x88\x9F\x81\x40\xEA\x9E", 0},  // past the older set: full-width space
      {"\x88", "", 0},                                              // a lead byte without its trail byte
      {"\xB1\x01", "\x83\x41", 2},                                  // half-width katakana; a control byte dropped
      {std::string(200, 'x'), std::string(), 2},                    // 400 bytes cut to 254
  };
  cases[5].converted.clear();
  // 254 bytes hold 127 whole pairs, so the cut never splits a character. The pair for x is 0x82
  // and 0x81 + 23 = 0x98, x being 23 letters after a.
  for (int i = 0; i < 127; ++i) cases[5].converted += "\x82\x98";
  for (const Case& c : cases) {
    char out[260];
    EXPECT_EQ(_kCvOvfStrCharToSjis(c.source.c_str(), out), c.flags) << c.source;
    EXPECT_EQ(std::string(out), c.converted) << c.source;
  }
}

TEST(OldVersion, PrintScaleTextsAndThumbnailRuns) {
  struct Case {
    double s;
    const char *a, *b;
  } cases[] = {{0.02, "50", "1"}, {2.0, "1", "2"}, {1.0, "1", "1"}, {0.4, "2.5", "1"}, {0.0, "1", "1"}};
  for (const Case& c : cases) {
    std::string a, b;
    kOvfPrintScaleText(c.s, &a, &b);
    EXPECT_EQ(a, c.a) << c.s;
    EXPECT_EQ(b, c.b) << c.s;
  }
  std::vector<std::uint8_t> px(5000, 0);
  px.insert(px.end(), 20, 9);
  // 5000 pixels of colour 0 exceed one run: 4095 go as 0F FF, and the 905 left are 3 * 256 + 137,
  // or 03 89. The twenty of colour 9 split into 15 and 5, as 9F and 95.
  EXPECT_EQ(kOvfPackThumbnail(px.data(), px.size()), (std::vector<std::uint8_t>{0x0F, 0xFF, 0x03, 0x89, 0x9F, 0x95}));
}

// The attributes differ from one another so that exchanged fields would show. Under the default
// settings the tests expect colour 3, line type 2, layer 4 and pen 2 to be written as 1, 2, 3 and
// 1.
CMxLine* OldvLine(double x0, double y0, double x1, double y1) {
  auto* l = new CMxLine();
  l->m_start = {x0, y0}, l->m_end = {x1, y1};
  l->m_attr.m_color = 3, l->m_attr.m_ltype = 2, l->m_attr.m_layer = 4, l->m_attr.m_pen = 2;
  return l;
}

// The entity list writes its records alone exactly as the whole file holds them: the
// bytes before the closing 0xFF.
TEST(OldVersion, TheEntityListWritesTheFilesRecords) {
  qbase::testing::ScopedHome home;
  CMxBase db;
  db.ckInc(OldvLine(0, 0, 100, 50), 1, 0, nullptr);
  auto* text = new CMxAText();
  text->m_pos = {9, 9}, text->m_text.ckSetStr("AB");
  db.ckInc(text, 1, 0, nullptr);
  const std::vector<unsigned char> whole = WrittenOld(db);
  MxOvfSaveStatus settings;
  _kGetOvfSaveStatus(&settings, 0);
  CKMemFile records;
  // The qualified name picks the entity list's own writer; the drawing has a method of the same
  // name that writes the whole file. The settings must be the ones the whole export used, or the
  // mapped codes would differ.
  ASSERT_EQ(db.CMxEntGrp::ckWriteOldV(&records, settings), 1);
  const std::vector<unsigned char>& got = records.Bytes();
  ASSERT_FALSE(got.empty());
  ASSERT_LT(got.size(), whole.size());
  EXPECT_EQ(whole.back(), 0xFF);
  // Steps back from the end over the 0xFF and then over the list's length, comparing from there.
  // The size check above keeps that start inside the whole file.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.end() - 1 - got.size()));
  // A list that is not part of a drawing is refused, with 0 and a reason.
  CMxEntGrp loose;
  std::string error;
  EXPECT_EQ(loose.ckWriteOldV(&records, settings, &error), 0);
  EXPECT_FALSE(error.empty());
}

TEST(OldVersion, TheFileHoldsTheHeadAndOneRecordPerEntity) {
  qbase::testing::ScopedHome home;
  CMxBase db;
  std::strcpy(db.m_picInfo.m_layers[1].m_name, "walls");
  // Twenty properties go in and fifteen are expected in the file, so the list is cut at that
  // limit; the first one decoded is still key0.
  for (int i = 0; i < 20; ++i) db.m_prop.ckAddItem(("key" + std::to_string(i)).c_str(), "v");
  db.m_env.m_printScale = 1.0;
  db.m_env.ckSetPScaleEx(0.02);
  CMxLine* line = OldvLine(0, 0, 100, 50);
  line->m_pProp = new CMxProp();
  line->m_pProp->ckAddItem("~note", "x");
  line->m_pProp->ckAddItem("_~a", "y");
  line->m_pProp->ckAddItem("_b", "z");
  db.ckInc(line, 1, 0, nullptr);
  auto* arc = new CMxArc();
  arc->centre = {1, 1}, arc->start = {2, 1}, arc->end = {1, 2}, arc->radius = 1, arc->dir = 1;
  db.ckInc(arc, 1, 0, nullptr);
  auto* text = new CMxAText();
  text->m_pos = {9, 9}, text->m_text.ckSetStr("AB");
  db.ckInc(text, 1, 0, nullptr);
  auto* spline = new CMxSpline();
  std::vector<tagDVT2D> knots;
  for (int i = 0; i < 250; ++i) knots.push_back({double(i), 0.0});
  spline->ckSetKnots(250, knots.data());
  db.ckInc(spline, 1, 0, nullptr);
  auto* leader = new CMxLlin();
  leader->m_pts = {{0, 0}, {1, 0}, {1, 1}}, leader->m_termSize = 2.5, leader->m_termKind = 7;
  db.ckInc(leader, 1, 0, nullptr);
  auto* marker = new CMxMarker();
  marker->m_centre = {3, 3}, marker->m_diameter = 4, marker->m_text.ckSetStr("1");
  db.ckInc(marker, 1, 0, nullptr);
  auto* symb = new CMxSymb();
  symb->m_origin = {5, 6}, symb->m_name.ckSetStr("bolt");
  symb->m_geometry.ckInit(1);
  symb->m_geometry.ckStackLine(0, {0, 0}, {1, 1});
  db.ckInc(symb, 1, 0, nullptr);
  db.ckInc(new CMxImgEnt(), 1, 0, nullptr);  // no record in the older format

  const std::vector<unsigned char> bytes = WrittenOld(db);
  const OldFile f = DecodeOld(bytes);
  EXPECT_EQ(f.thumbWidth, 148u);
  EXPECT_EQ(f.thumbHeight, 103u);
  EXPECT_EQ(f.pixels.size(), 148u * 103u);
  for (unsigned p : f.pixels) ASSERT_LE(p, 15u);
  EXPECT_EQ(f.mask, 0x1BC0u) << "no names, comment or numbers";
  EXPECT_EQ(f.layerNames.at(1), "\x82\x97\x82\x81\x82\x8C\x82\x8C\x82\x93") << "full-width";
  EXPECT_EQ(f.textSpan, "0              \n");
  EXPECT_EQ(f.props.size(), 15u);
  EXPECT_EQ(f.props[0].first, "\x82\x8B\x82\x85\x82\x99\x82\x4F");
  EXPECT_EQ(f.scaleA, "50");
  EXPECT_EQ(f.scaleB, "1");
  EXPECT_EQ(f.defScaleA, "1");
  EXPECT_EQ(f.defScaleB, "1");

  // Eight entities give nine records: the spline of 250 knots becomes three of type 8, and the
  // image none. The stored count must follow the records and not the entities.
  const std::vector<unsigned> types = {0, 3, 9, 8, 8, 8, 20, 23, 25};
  ASSERT_EQ(f.records.size(), types.size());
  for (std::size_t k = 0; k < types.size(); ++k) EXPECT_EQ(f.records[k].type, types[k]) << k;
  EXPECT_EQ(f.count, types.size()) << "the count is of the records that follow";
  const OldRecord& l = f.records[0];
  EXPECT_EQ(l.colour, 1u) << "colour 3 through the default map";
  EXPECT_EQ(l.ltype, 2u) << "line type 2 through the default map";
  EXPECT_EQ(l.pen, 1u);
  EXPECT_EQ(l.layer, 3u);
  // The explicit 24 keeps the NULs inside the constant: 9 bytes for note with its NUL and 3 for
  // each of the other five one-letter texts.
  EXPECT_EQ(l.props,
            std::string("\x82\x8E\x82\x8F\x82\x94\x82\x85\0\x82\x98\0\x82\x81\0\x82\x99\0\x82\x82\0\x82\x9A\0", 24))
      << "names lose a leading tilde, underscore and tilde, or underscore";
  // The length word covers the property bytes and the body, here 24 + 32 = 56, but not the word in
  // front of the properties.
  EXPECT_EQ(l.length, l.props.size() + 32);
  Reader body(bytes, l.bodyAt, l.bodyEnd);
  EXPECT_PT_NEAR(body.Pt(), 0, 0, 0);
  EXPECT_PT_NEAR(body.Pt(), 100, 50, 0);
  EXPECT_EQ(f.records[1].length, 57u);
  EXPECT_EQ(bytes[f.records[1].bodyEnd - 1], 1u) << "the arc's direction byte";
  const OldRecord& t = f.records[2];
  EXPECT_EQ(t.ltype, 0u) << "texts carry no line type";
  // 95 is the position of 16 bytes, the font block of 73, the text's length word of 2 and its 4
  // bytes. The text is the last thing in the body, so it can be read back from the end.
  EXPECT_EQ(t.length, 5u + 90u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + t.bodyEnd - 4), 4), "\x82\x60\x82\x61");
  // Neighbouring pieces share a knot so that the curve stays joined: 100 + 100 + 52 is 252, two
  // more than the 250 knots given.
  const unsigned pieces[] = {100, 100, 52};
  for (int k = 0; k < 3; ++k) {
    Reader p(bytes, f.records[3 + k].bodyAt, f.records[3 + k].bodyEnd);
    p.U8();
    EXPECT_EQ(p.U16(), pieces[k]);
    EXPECT_EQ(f.records[3 + k].length, 16 * pieces[k] + 3);
  }
  Reader lead(bytes, f.records[6].bodyAt, f.records[6].bodyEnd);
  EXPECT_EQ(lead.U16(), 3u);
  lead.at += 48;
  EXPECT_EQ(lead.U8(), 3u) << "terminal kind limited to 3";
  EXPECT_EQ(lead.F64(), 2.5);
  Reader sym(bytes, f.records[8].bodyAt, f.records[8].bodyEnd);
  // The symbol's name is written in capitals at one byte per character, without the full-width
  // conversion that layer names and texts go through.
  EXPECT_EQ(sym.Str(sym.U16()), "BOLT");
  sym.at += 32;
  EXPECT_EQ(sym.U16(), 2u) << "one sub-line, counted with the closing byte";
  EXPECT_EQ(sym.U8(), 0u);
  sym.at += 32;
  EXPECT_EQ(sym.U8(), 30u);
  // The word says 56, while the layout walked by the decoder takes 74: 6 for the name, 32, 2 for
  // the count and 34 for the sub-line with its closing byte. Stepping by the word would land
  // inside the record.
  EXPECT_EQ(f.records[8].length, 16u + 5u + 35u);
  EXPECT_EQ(db.m_revision, 8);
}

// A leader text's text point: the base moved along the underline by the first line's width,
// or by 1 when there is nothing to measure.
TEST(OldVersion, ALeaderTextStandsAtTheEndOfItsFirstLine) {
  qbase::testing::ScopedHome home;
  CMxBase db;
  const struct {
    tagDVT2D base, ulEnd;
    const char* text;
  } cases[] = {{{10, 10}, {10, 20}, "AB"},
               {{10, 10}, {10, 20}, "AB\x1CnCDEFGH"},
               {{5, 5}, {5, 5}, ""},
               {{5, 5}, {-5, 5}, ""}};
  for (const auto& c : cases) {
    auto* l = new CMxLtext();
    l->m_tip = {0, 0}, l->m_base = c.base, l->m_ulEnd = c.ulEnd;
    l->m_text.m_height = l->m_text.m_width = 3.0;
    l->m_text.ckSetStr(c.text);
    db.ckInc(l, 0, 0, nullptr);
  }
  const std::vector<unsigned char> bytes = WrittenOld(db);
  const OldFile f = DecodeOld(bytes);
  ASSERT_EQ(f.records.size(), 4u);
  tagDVT2D points[4];
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(f.records[k].type, 21u);
    // The text point is the third of the three points that open the body, hence the 32 bytes
    // passed over.
    Reader r(bytes, f.records[k].bodyAt + 32, f.records[k].bodyEnd);
    points[k] = r.Pt();
  }
  EXPECT_NEAR(points[0].x, 10, 1e-9) << "along the underline, which runs upwards";
  // Only a lower bound, since the distance is the measured width of the text; it also tells the
  // measured case from a point left at the base.
  EXPECT_GT(points[0].y, 10.5);
  EXPECT_NEAR(points[1].x, points[0].x, 1e-9) << "only the first line is measured";
  EXPECT_NEAR(points[1].y, points[0].y, 1e-9);
  // With base and underline end both at (5, 5) there is no direction to follow, so +x is taken and
  // 5 + 1 = 6. The next case has the end at x = -5, giving 5 - 1 = 4.
  EXPECT_PT_NEAR(points[2], 6, 5, 1e-9) << "an underline end on the base is taken 1 further in x";
  EXPECT_PT_NEAR(points[3], 4, 5, 1e-9);
}

TEST(OldVersion, TheSettingsMapCodesAndTheHistoryLogsConversions) {
  qbase::testing::ScopedHome home;
  // Both keys count from 0, so Color2 and Line1 are the entries for the colour 3 and line type 2
  // that OldvLine sets.
  WriteSettings(home, "[COLOR]\nColor2=4\n[LINE]\nLine1=5\n[ConvHist]\nconvHistoryFlag=1\n");
  CMxBase db;
  db.ckInc(OldvLine(0, 0, 1, 1), 1, 0, nullptr);
  auto* text = new CMxAText();
  text->m_text.ckSetStr("AB");
  db.ckInc(text, 1, 0, nullptr);
  const OldFile f = DecodeOld(WrittenOld(db, "out.piw"));
  ASSERT_EQ(f.records.size(), 2u);
  EXPECT_EQ(f.records[0].colour, 4u);
  EXPECT_EQ(f.records[0].ltype, 5u);
  const std::string log = Slurp(kMixGetOvfLogPath());
  EXPECT_NE(log.find("出力ファイル名：  out.piw\n"), std::string::npos) << log;
  EXPECT_NE(log.find("文字              Source String = AB\n                    Dist   String = \x82\x60\x82\x61\n"),
            std::string::npos)
      << log;
  // History switch 1 outside convert mode starts the log afresh; 2 appends.
  WrittenOld(db, "again.piw");
  EXPECT_EQ(Slurp(kMixGetOvfLogPath()).find("out.piw"), std::string::npos);
  WriteSettings(home, "[ConvHist]\nconvHistoryFlag=2\n");
  WrittenOld(db, "third.piw");
  // The second export's name must still be there after the third, which shows that switch 2 kept
  // the earlier contents.
  EXPECT_NE(Slurp(kMixGetOvfLogPath()).find("again.piw"), std::string::npos);

  // A log that cannot be opened: the export goes on.
  fs::remove(kMixGetOvfLogPath());
  fs::create_directories(kMixGetOvfLogPath());
  const OldFile g = DecodeOld(WrittenOld(db, "fourth.piw"));
  EXPECT_EQ(g.records.size(), 2u);
}

TEST(OldVersion, ConvertModeEmptiesNamesTheOlderFormatRefusesAndLogsWhy) {
  qbase::testing::ScopedHome home;
  CMxBase db(1);
  std::strcpy(db.m_fileAtt.m_project, "\x90\x7D");  // a double-byte character
  std::strcpy(db.m_fileAtt.m_drawing, "A-1");
  std::strcpy(db.m_fileAtt.m_comment, "abc");
  db.m_fileAtt.m_number1 = 20240101;
  db.m_cnvLogPath = (home.root() / "result.log").string();
  db.m_cnvSource = "in.piw";
  db.m_cnvLogSwitch = 1;
  const OldFile f = DecodeOld(WrittenOld(db));
  // The two name rules are opposite: the project is refused for a full-width character and the
  // comment for half-width ones. Both lose their bits and leave the drawing's 0x02 and the first
  // number's 0x10.
  EXPECT_EQ(f.mask, 0x1BC0u | 0x02 | 0x10);
  EXPECT_EQ(f.texts[1], "A-1");
  EXPECT_EQ(Slurp(home.root() / "result.log"),
            "in.piw : プロジェクト名に全角文字が使用されています。\n"
            "in.piw : コメントに半角文字が使用されています。\n");
  EXPECT_STREQ(db.m_fileAtt.m_project, "\x90\x7D") << "the drawing keeps its names";

  // With the switch off the export logs nothing, while a caller's own result line is written.
  db.m_cnvLogSwitch = 0;
  // The log of the first export has to go first, or its presence would say nothing about the
  // second.
  fs::remove(home.root() / "result.log");
  DecodeOld(WrittenOld(db));
  EXPECT_FALSE(fs::exists(home.root() / "result.log"));
  EXPECT_EQ(db.ckWriteCnvLogFile(1), 1);
  // Code 8 is accepted with 1 but adds no line: the comparison below is with the whole file, which
  // holds the line of code 1 alone.
  EXPECT_EQ(db.ckWriteCnvLogFile(8), 1);
  EXPECT_EQ(Slurp(home.root() / "result.log"), "in.piw : 変換は正常終了しました。\n");
  db.m_cnvLogSwitch = 1;

  // A write that cannot be made leaves nothing at the path and says why.
  const std::string path = (home.root() / "none" / "plan.piw").string();
  EXPECT_EQ(db.ckWriteOldVFile(path.c_str()), 0);
  EXPECT_NE(db.ckGetWriteError().find(path), std::string::npos);
  EXPECT_FALSE(fs::exists(path));
  const std::string good = (home.root() / "plan.piw").string();
  ASSERT_EQ(db.ckWriteOldVFile(good.c_str()), 1) << db.ckGetWriteError();
  const std::string written = Slurp(good);
  EXPECT_EQ(DecodeOld(std::vector<unsigned char>(written.begin(), written.end())).texts[1], "A-1");
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(OldVersion, DimensionsCarryTheirMeasuredValueOrTheirOwnText) {
  qbase::testing::ScopedHome home;
  // The history has to be switched on for the check of the radius dimension's logged text further
  // down.
  WriteSettings(home, "[ConvHist]\nconvHistoryFlag=1\n");
  CMxBase db;
  auto* length = new CMxDiml();
  length->m_flags = 3;
  // The two marks measured are a 3-4-5 triangle's ends, 50 apart, which gives both the value
  // 50.000000 and an exact direction of (0.6, 0.8).
  length->m_vts[2] = {0, 0}, length->m_vts[3] = {30, 40}, length->m_vts[5] = {7, 8};
  length->m_text.m_fontId = 0, length->m_text.m_width = 3.0, length->m_text.m_hExtra = 9.0;
  length->m_dimAttr.m_kind = 0, length->m_dimAttr.m_leaderMode = 0, length->m_dimAttr.m_term2 = 6;
  db.ckInc(length, 0, 0, nullptr);
  auto* unmeasured = new CMxDiml();  // a kind without a value and no text of its own: left out
  unmeasured->m_dimAttr.m_kind = 7;
  db.ckInc(unmeasured, 0, 0, nullptr);
  auto* angle = new CMxDima();
  angle->m_vts[3] = {1, 0}, angle->m_vts[4] = {0, 1};
  angle->m_dimAttr.m_kind = 8;
  angle->m_text.m_fontId = 2, angle->m_text.m_height = 2.5;
  db.ckInc(angle, 0, 0, nullptr);
  auto* radius = new CMxDimr();
  radius->m_vts[0] = {0, 0}, radius->m_vts[1] = {0, 2};
  radius->m_dimAttr.m_kind = 10;
  // With this flag the dimension's own text R2 is written in place of the measured value.
  radius->m_dimAttr.ckSetDimA_textFlag(1);
  radius->m_text.ckSetStr("R2");
  db.ckInc(radius, 0, 0, nullptr);

  const std::vector<unsigned char> bytes = WrittenOld(db);
  const OldFile f = DecodeOld(bytes);
  ASSERT_EQ(f.records.size(), 3u);
  EXPECT_EQ(f.count, 3u);
  const struct {
    unsigned type, length;
    std::string text;
  } expected[] = {{11, 285 + 10, "50.000000"}, {12, 234 + 10, "90.000000"}, {14, 101 + 5, "\x82\x71\x82\x51"}};
  for (std::size_t k = 0; k < 3; ++k) {
    const OldRecord& rec = f.records[k];
    EXPECT_EQ(rec.type, expected[k].type);
    EXPECT_EQ(rec.length, expected[k].length) << "P + T + K";
    EXPECT_EQ(rec.ltype, 0u);
    const std::size_t n = expected[k].text.size();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + rec.bodyEnd - n), n), expected[k].text);
  }
  // The length dimension: the text point is V-5 in mode 0; the second mark kind limited to 3;
  // the font block's direction along V-3 - V-2, its width halved for the half-width value,
  // and no text offset in mode 0.
  Reader l(bytes, f.records[0].bodyAt, f.records[0].bodyEnd);
  // Twelve points of 16 bytes stand before the text point.
  l.at += 12 * 16;
  EXPECT_PT_NEAR(l.Pt(), 7, 8, 0);
  l.at += 1 + 16 + 4 + 16 + 3 + 1;
  EXPECT_EQ(l.U8(), 3u);
  // Set from the start of the body again, so that the font checks do not depend on the skips just
  // made: the fixed part is 285 bytes and the font block follows it.
  l.at = f.records[0].bodyAt + 285;
  EXPECT_PT_NEAR(l.Pt(), 0.6, 0.8, 1e-12);
  l.F64();
  EXPECT_EQ(l.F64(), 1.5);
  l.at += 8 + 8 + 8;
  EXPECT_EQ(l.F64(), 0.0) << "offset y";
  EXPECT_EQ(l.F64(), 0.0) << "offset x";
  // A stroke font writes its height as its width and stands upright.
  Reader a(bytes, f.records[1].bodyAt + 235 + 16, f.records[1].bodyEnd);
  EXPECT_EQ(a.F64(), 2.5);
  EXPECT_EQ(a.F64(), 2.5);
  a.at += 16;
  EXPECT_EQ(a.F64(), 90.0);
  EXPECT_NE(Slurp(kMixGetOvfLogPath()).find("半径寸法線        Source String = R2\n"), std::string::npos);
  EXPECT_EQ(length->m_text.m_hExtra, 9.0) << "the dimension keeps its own offset";
  // In mode 1 the offset written is the held one less the standard placement's, and the
  // dimension is left as it was.
  length->m_dimAttr.m_leaderMode = 1;
  const std::vector<unsigned char> moved = WrittenOld(db);
  const OldFile g = DecodeOld(moved);
  // Within the font block 16 bytes of direction and five doubles come before the offsets; y is
  // stored ahead of x, so one more read is needed to reach x.
  Reader m(moved, g.records[0].bodyAt + 285 + 16 + 8 * 5, g.records[0].bodyEnd);
  m.F64();
  EXPECT_NE(m.F64(), 0.0) << "offset x";
  EXPECT_EQ(length->m_text.m_hExtra, 9.0);
  EXPECT_EQ(length->m_dimAttr.m_leaderMode, 1u);
  EXPECT_EQ(length->m_flags, 3u) << "the flag byte is not touched by the export";
}

}  // namespace
}  // namespace ombrel
