// Stored texts and their format codes, the conversions to and from editable text, the
// product's characters, user-defined character indices, font references and font tables
// (with a font-table file in file order).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "ombrel/base.h"
#include "ombrel/geometry.h"
#include "ombrel/text.h"
#include "testutil.h"

namespace ombrel {
namespace {

const std::string kBreak = "\x1C" "n";

TEST(StoredText, SizesAndEmptiness) {
  _CMxStr s;
  s.ckSetStr("");
  EXPECT_EQ(s.m_nSize, 1);
  EXPECT_EQ(s.ckIsEmpty(), 1);
  s.ckSetStr(std::string());
  EXPECT_EQ(s.m_nSize, 0);
  EXPECT_EQ(s.m_pData, nullptr);
  s.ckSetStr("abc");
  EXPECT_EQ(s.m_nSize, 4);
  _CMxStr copy(s), assigned;
  assigned = s;  // each owns its block
  EXPECT_NE(copy.m_pData, s.m_pData);
  EXPECT_NE(assigned.m_pData, s.m_pData);
  EXPECT_STREQ(assigned.m_pData, "abc");
  CMxStrAttr a, b;
  a.ckSetStr("x");
  b = a;
  EXPECT_NE(b.m_pData, a.m_pData);

  // Too long for its 16-bit size: cut at a whole character.
  std::string huge(65533, 'a');
  huge += "\x88\x9F" "b";  // a double-byte character across the limit
  s.ckSetStr(huge);
  EXPECT_EQ(s.m_nSize, 65534);
  EXPECT_EQ(s.m_pData[65532], 'a');
}

TEST(StoredText, FormatCodes) {
  struct Case {
    std::string text;
    int content, lead, lines;
  } cases[] = {
      {"\x1C" "n" "\x1C" "u", 0, 0, 1},
      {"\x1C" "v", 1, 0, 0},
      {"\x1C" "o" "A", 1, 1, 0},
      {"\x1C" "pA" "\x1C" "nB" "\x1C" "nC", 1, 2, 2},
      {"A\x1C", 1, 0, 0},       // a lone code at the end: no line, no read past the NUL
      {"A\x88", 1, 0, 0},       // a lone lead byte at the end
  };
  for (const Case& c : cases) {
    _CMxStr s;
    s.ckSetStr(c.text.c_str());
    EXPECT_EQ(s.ckChkString(), c.content) << c.text;
    EXPECT_EQ(s.ckGetFormLeadType(), c.lead) << c.text;
    EXPECT_EQ(_CMxStr::ckGetTextLineCn(c.text.c_str()), c.lines) << c.text;
  }
  EXPECT_EQ(_CMxStr::s_ckIsThereLeadCode_v("ab\x1C" "v"), 1);

  char cleared[] = "A\nB\x1C" "uC\x1C" "vD\x88\x1C" "E";
  _CMxStr::s_ckClearCntlCode(cleared);
  EXPECT_STREQ(cleared, "AB" "C\x1C" "vD\x88\x1C" "E");  // a lead byte keeps its trail

  const char* line = "AB\x1C" "uC\x1C" "nD";
  int count = 0;
  const char* end = nullptr;
  ASSERT_EQ(_CMxStr::ckGetNextLineStr(line, &count, &end), 1);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(end, line + 5);
  char out[16] = {};
  ASSERT_EQ(_CMxStr::ckGetAndFiltNextLineStr(line, &count, out, &end), 1);
  EXPECT_EQ(std::string(out, count), "ABC");
  EXPECT_EQ(_CMxStr::ckGetNextLineStr("", &count, &end), 0);
}

TEST(StoredText, WrappingToALineLength) {
  char dst[256];
  EXPECT_EQ(_CMxStr::s_ckSetTextLengMD(dst, "ABCDE", 5, 3), 7);
  EXPECT_EQ(std::string(dst), "ABC" + kBreak + "DE");
  const std::string mixed = "A\x88\x9F\x1C" "uB";  // a double-byte character and a code count one each
  _CMxStr::s_ckSetTextLengMD(dst, mixed.c_str(), static_cast<std::uint16_t>(mixed.size()), 2);
  EXPECT_EQ(std::string(dst), "A\x88\x9F" + kBreak + "\x1C" "uB");
  _CMxStr::s_ckSetTextLengMD(dst, "AB", 2, 0);
  EXPECT_EQ(std::string(dst), kBreak + "A" + kBreak + "B");
  // Never past 254 bytes, even when each character brings a break.
  const std::string many(300, '\x88');
  const std::uint16_t n = _CMxStr::s_ckSetTextLengMD(dst, many.c_str(), 300, 1);
  EXPECT_LE(n, 254);
  EXPECT_EQ(dst[n], 0);
  CMxBase db;
  _CMxStr s;
  s.ckSetStrMD(&db, std::string(100, 'x').c_str());  // 80 characters per line in a new drawing
  EXPECT_EQ(_CMxStr::ckGetTextLineCn(s.m_pData), 1);
}

TEST(StoredText, CodeToTextAndBack) {
  struct Case {
    std::string text;
    int crlf, perLine, tabWidth;
    std::string code;
  } cases[] = {
      {"A\r\nB", 1, 0, 0, "A" + kBreak + "B"},
      {"A\n\nB", 1, 0, 0, "A" + kBreak + "B"},  // two line feeds make one break
      {"ABCDE", 0, 3, 0, "ABC" + kBreak + "DE"},
      {"A\tB", 0, 3, 4, "A  " + kBreak + "  B"},  // a tab is four spaces counting on the line
      {"AB\r\n", 1, 0, 4, "AB"},                  // block mode drops the last break
      {"A\r\n  \r\nB", 1, 0, 4, "A" + kBreak + "B"},  // and lines of blanks only
      {"X\xF0\xC5Y", 0, 0, 0, "X" + kBreak + "Y"},
      {"\xF0\x40", 0, 0, 0, "\x84\x9F"},  // user-defined character 0 is the product's 0x84 0x9F
  };
  for (const Case& c : cases) {
    std::string code;
    _CMxStr::ckTextToCode(c.text.c_str(), code, c.crlf, c.perLine, c.tabWidth);
    EXPECT_EQ(code, c.code) << c.text;
  }
  std::string text;
  ASSERT_EQ(_CMxStr::ckCodeToText(("A" + kBreak + "B\x1C" "u\x84\x9F").c_str(), text, 0), 1);
  EXPECT_EQ(text, "A\xF0\xC5" "B\xF0\xC3\xF0\x40");
  _CMxStr::ckCodeToText(("A" + kBreak + "B").c_str(), text, 1);
  EXPECT_EQ(text, "A\r\nB");
  EXPECT_EQ(_CMxStr::ckCodeToText(nullptr, text, 0), 0);
  EXPECT_EQ(text, "A\r\nB");
  EXPECT_EQ(_CMxStr::ckCodeToText("", text, 0), 0);
  EXPECT_EQ(text, "");
}

TEST(StoredText, ProductCharactersAndUserDefinedIndices) {
  struct Case {
    std::string product, text;
  } cases[] = {
      {"\x84\x9F", "\xF0\x40"},
      {"\x84\xFC", "\xF0\x9E"},  // index 93
      {"\x85\x40", "\xF0\x9F"},  // index 94
      {"\x85\x61", "\xF0\xC0"},  // index 127
      {"\x85\x63", "\xF0\xC1"},
      {"\x85\x64", "\xF0\xC2"},
  };
  for (const Case& c : cases) {
    std::string s = c.product;
    EXPECT_EQ(_kConvertStringSJisKlorn(s.data(), 1), 1);
    EXPECT_EQ(s, c.text);
    EXPECT_EQ(_kConvertStringSJisKlorn(s.data(), 0), 1);
    EXPECT_EQ(s, c.product);
  }
  std::string unchanged = "\xF0\xC3\xF1\x40" "A\x84";  // codes, a later row, a lone lead byte
  EXPECT_EQ(_kConvertStringSJisKlorn(unchanged.data(), 0), 0);
  EXPECT_EQ(_kConvertStringSJisKlorn(nullptr, 0), 0);

  char code[2];
  struct Index {
    int index;
    unsigned char lead, trail;
  } indices[] = {{0, 0xF0, 0x40}, {62, 0xF0, 0x7E}, {63, 0xF0, 0x80}, {187, 0xF0, 0xFC}, {188, 0xF1, 0x40}};
  for (const Index& i : indices) {
    ASSERT_EQ(_kGaijiIndexToCode(i.index, code), 1);
    EXPECT_EQ((unsigned char)code[0], i.lead);
    EXPECT_EQ((unsigned char)code[1], i.trail);
    EXPECT_EQ(_kGaijiCodeToIndex(code), i.index);
  }
  EXPECT_EQ(_kGaijiIndexToCode(1880, code), 0);
  EXPECT_EQ(_kGaijiCodeToIndex("\xF0\x7F"), -1);
  EXPECT_EQ(_kGaijiCodeToIndex("\xEF\x40"), -1);

  std::uint8_t a[3] = {0x41, 0x41, 0x01}, b[3] = {0x40, 0x00, 0x00};
  EXPECT_EQ(_kMergeMap(3, a, b), 1);
  EXPECT_EQ(a[0], 0x41);
  EXPECT_EQ(a[1], 0x81);
}

TEST(FontReferences, ScalingTurningAndResizing) {
  CMxBase db;
  _CMxFont f;
  EXPECT_EQ(f.m_fontId, 1);
  EXPECT_EQ(f.ckIsSlantItalic(), 0);
  f.m_slant = 1.3;
  EXPECT_EQ(f.ckIsSlantItalic(), 1);

  // Stroke text only shrinks: 10 x 10 to 20 x 5 keeps the widths and halves the heights.
  f.m_fontId = 0;
  f.m_height = 10, f.m_width = 10;
  f.ckResizeFont(&db, 10, 10, 20, 5);
  EXPECT_EQ(f.m_width, 10);
  EXPECT_EQ(f.m_height, 5);
  f.m_fontId = 1;  // an outline font keeps its proportions in height
  f.ckResizeFont(&db, 10, 10, 20, 30);
  EXPECT_EQ(f.m_width, 20);
  EXPECT_EQ(f.m_height, 10);

  struct Turn {
    double angle, x, y;
  } turns[] = {{kPi, 1, 0}, {kPi / 2, 0, 1}, {3 * kPi / 4, 0.7071067811865476, -0.7071067811865476}};
  for (const Turn& t : turns) {
    _CMxFont g;
    g.ckRotateDimFont(std::sin(t.angle), std::cos(t.angle));
    EXPECT_PT_NEAR(g.m_dir, t.x, t.y, 1e-12) << t.angle;
  }
  _CMxFont m;
  m.ckMirrorDimFont(std::sin(kPi / 4), std::cos(kPi / 4));  // about the 45 degree line: reads upwards
  EXPECT_PT_NEAR(m.m_dir, 0, 1, 1e-12);
  m.ckSetFontDirOnLn({-0.6, 0.8});
  EXPECT_PT_NEAR(m.m_dir, 0.6, -0.8, 0);
  m.ckSetFontDirOnLn({0, -1});
  EXPECT_PT_NEAR(m.m_dir, 0, 1, 0);
}

TEST(FontTables, DefaultsLookupsAndTheFile) {
  CMxFont t;
  t.ckInitMd();
  EXPECT_EQ(t.ckGetAllFontCn(), 3);
  EXPECT_STREQ(t.ckGetFontName(9), "klornwin");  // past the end: entry 0
  EXPECT_EQ(t.ckFindFont("KLORNWIN"), 0);
  EXPECT_EQ(t.ckGetFontID("Sans", 0, 1), 0);
  EXPECT_EQ(t.cxGetFontID("Sans", 0, 1), -1);
  EXPECT_EQ(t.ckGetFontID("Sans", 1, 1), 3);
  EXPECT_EQ(t.ckIsStrokeFont(0), 1);
  EXPECT_EQ(t.ckIsStrokeFont(3), 0);
  EXPECT_EQ(t.ckIsStrokeFont(40), 1);

  // Font ids go between a drawing's table and the global one by name.
  CMxBase db;
  kGlobalGetFont()->ckEmpty();
  kGlobalGetFont()->ckAddFont("stroke", 0);
  kGlobalGetFont()->ckAddFont("Sans", 1);
  _CMxFont f;
  f.m_fontId = 1;
  EXPECT_EQ(f.ckLocalizeFont(&db), 1);
  EXPECT_EQ(f.m_fontId, 3);  // added to the drawing's table
  EXPECT_EQ(f.ckGlobalizeFont(&db), 3);
  EXPECT_EQ(f.m_fontId, 1);

  // The database's own mapping: a font missing from the drawing is -1 unless added, and
  // is added as an outline font (kind 1), whatever the library's kind, unless it lies among
  // the library's leading stroke fonts; a drawing font the library lacks maps to 0.
  kGlobalGetFont()->ckAddFont("Dots", 0);
  EXPECT_EQ(db.ckFontG2L(0, 1), 0);
  EXPECT_EQ(db.ckFontG2L(2, 0), -1);
  EXPECT_EQ(db.ckFontG2L(2, 1), 4);
  ASSERT_EQ(db.m_font.m_kinds.size(), 5u);
  EXPECT_EQ(db.m_font.m_kinds[4], 1);
  EXPECT_EQ(db.m_font.ckIsStrokeFont(3), 0);
  {
    CMxBase strokeLed;
    CMxFont::sm_cnStroke = 3;  // the library's first three fonts are stroke fonts
    EXPECT_EQ(strokeLed.ckFontG2L(2, 1), 3);
    CMxFont::sm_cnStroke = 0;
    EXPECT_EQ(strokeLed.m_font.m_kinds[3], 0);
  }
  EXPECT_EQ(db.ckFontL2G(4), 2);
  EXPECT_EQ(db.ckFontL2G(1), 0);
  EXPECT_EQ(db.ckFindFont("nothing"), -1);
  EXPECT_EQ(db.ckFindFont("SANS"), 3);
  EXPECT_EQ(db.m_font.ckGetAllFontCn(), 5);

  // The file's keys in file order, CP932 names kept; a value with one number gives kind 0.
  const std::string path = ::testing::TempDir() + "fonts.ini";
  {
    std::ofstream out(path, std::ios::binary);
    out << "[FontTable]\r\nzeta=0 0\r\n\x82\x6C\x82\x72 \x96\xBE\x92\xA9=0 1\r\nalpha=5\r\n";
  }
  t.ckReadV4File(path.c_str());
  ASSERT_EQ(t.ckGetAllFontCn(), 3);
  EXPECT_STREQ(t.ckGetFontName(0), "zeta");
  EXPECT_STREQ(t.ckGetFontName(1), "\x82\x6C\x82\x72 \x96\xBE\x92\xA9");
  EXPECT_EQ(t.ckIsStrokeFont(1), 0);
  EXPECT_EQ(t.ckIsStrokeFont(2), 1);
  t.ckReadV4File((path + ".missing").c_str());
  EXPECT_EQ(t.ckGetAllFontCn(), 3);  // a missing file changes nothing
  std::remove(path.c_str());
  kGlobalGetFont()->ckEmpty();
}

TEST(FullWidth, Conversion) {
  struct Case {
    const char* what;
    std::string source, expected;
  } cases[] = {
      {"a decimal number", "12.5", "\x82\x50\x82\x51\x1Cs\x81\x44\x82\x54\x1Ct"},
      {"letters of both cases", "R5a", "\x82\x71\x82\x54\x82\x81"},
      {"a blank and a comma are small", " ,", "\x1Cs\x81\x40\x1Ct\x1Cs\x81\x43\x1Ct"},
      {"punctuation", "(%)~", "\x81\x69\x81\x93\x81\x6A\x81\x50"},
      {"voiced and semi-voiced kana joined", "\xB6\xDE\xCA\xDF", "\x83\x4B\x83\x70"},
      {"a voicing mark that joins nothing", "\xB3\xDE", "\x83\x45\x81\x4A"},
      {"a half-width full stop is katakana, not a decimal point", "\xA1", "\x81\x42"},
      {"the degree sign closes the small characters", "12.5\x81\x8B",
       "\x82\x50\x82\x51\x1Cs\x81\x44\x82\x54\x1Ct\x81\x8B"},
      {"a full-width character is copied", "\x90\x7D", "\x90\x7D"},
      {"a lone lead byte is a small blank", "\x90", "\x1Cs\x81\x40\x1Ct"},
      {"a control byte is a small blank", "\x7F", "\x1Cs\x81\x40\x1Ct"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(_NvHanCharToZenSjis(c.source.c_str(), out, sizeof out), static_cast<int>(c.expected.size())) << c.what;
    EXPECT_EQ(std::string(out), c.expected) << c.what;
  }
}

TEST(FullWidth, StopsAtAWholeCharacterWithinTheCapacity) {
  struct Case {
    std::size_t capacity;
    std::string expected;
  } cases[] = {
      {1, ""},
      {4, "\x82\x50"},                                  // "2" would leave no room for the NUL
      {7, "\x82\x50\x82\x51"},                          // the point needs its closing code too
      {11, "\x82\x50\x82\x51\x1Cs\x81\x44\x1Ct"},       // the point fits and its run is closed
      {13, "\x82\x50\x82\x51\x1Cs\x81\x44\x82\x54\x1Ct"},
  };
  for (const Case& c : cases) {
    char out[32];
    std::memset(out, 'x', sizeof out);
    const int n = _NvHanCharToZenSjis("12.5", out, c.capacity);
    EXPECT_EQ(std::string(out), c.expected) << c.capacity;
    EXPECT_LT(static_cast<std::size_t>(n), c.capacity);
    EXPECT_EQ(out[c.capacity], 'x') << c.capacity;  // nothing written past the capacity
  }
}

TEST(FontReferences, DatabaseMeasuresInThePaperScale) {
  CMxBase db;
  db.m_env.ckSetPScale(1, 2.0, "1/2");
  _CMxFont f;
  f.m_dir = {1.0, 0.0};
  f.m_height = 3.0, f.m_width = 2.0, f.m_charGap = 0.5, f.m_lineGap = 0.0, f.m_slant = 1.5707963267948966;
  f.m_placement = 1;
  tyTEXTVOL plain, scaled;
  db._ckGetTextVolume(3, "AB", &f, &plain, 0, 1);
  db.ckGetTextVolume(3, "AB", &f, &scaled, 0, 1);
  EXPECT_DOUBLE_EQ(plain.width, 2.5);  // two half-width cells of 1 and one spacing
  EXPECT_DOUBLE_EQ(plain.height, 3.0);
  EXPECT_DOUBLE_EQ(scaled.width, 5.0);
  EXPECT_DOUBLE_EQ(scaled.height, 6.0);
  EXPECT_EQ(f.m_height, 3.0);  // the caller's style is left as it was
}

}  // namespace
}  // namespace ombrel
