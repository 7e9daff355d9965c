// Dimension value texts: units, decimals and trailing zeros, separators (the sign kept in
// front), prefixes, degrees and degrees-minutes-seconds, templates, broken lengths, full
// width, and the text a dimension stores.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ombrel/base.h"
#include "ombrel/dim.h"

namespace ombrel {
namespace {

// Checks the text that dimension values turn into, comparing exact bytes. Most checks go through a
// helper that builds a fresh database and dimension from a small set of style numbers, runs one
// conversion and returns the string, so no state passes from one case to the next. The last test
// instead lets dimensions compute their own text from their points, and also checks what they keep
// stored.
struct DimStyle {
  // Designated initializers must name fields in declaration order, so reordering these breaks
  // table rows. Rows that leave out decimals get two, hence "-0.00" for -0.0004.
  int kind = 0, decimals = 2, zomit = 0, separator = 0, unit = 0, dms = 0, fullWidth = 0, brk = 0, textFlag = 0;
  double breakLength = 0;
};

std::string Text(double value, const DimStyle& st, std::string tmpl = "") {
  CMxBase db;
  db.m_env.kSetUnitLenth(st.unit);
  db.m_env.kSetUnitAngle(st.dms);
  db.m_env.kSetEnvAntDosCv(st.fullWidth);
  CMxDiml d;
  d.m_dimAttr.m_kind = static_cast<std::uint8_t>(st.kind);
  CMxDimExAttr x;
  x.m_decimals = static_cast<std::uint8_t>(st.decimals), x.m_zomit = static_cast<std::uint8_t>(st.zomit);
  x.m_separator = static_cast<std::uint8_t>(st.separator), x.m_break = static_cast<std::uint8_t>(st.brk);
  x.m_breakLength = st.breakLength, x.m_textFlag = static_cast<std::uint8_t>(st.textFlag);
  std::string text = tmpl;
  // The string works both ways: it carries the template in and the finished text out.
  const int n = d.ckDimValueToText(&db, value, text, &x, 1.0);
  // The count is in bytes, so a double-byte character adds two.
  EXPECT_EQ(n, static_cast<int>(text.size()));
  return text;
}

TEST(DimensionText, Values) {
  // Some expected strings are split after a hex escape because the escape would otherwise swallow
  // following hex digits, as in "\xD3" "20.0". In the broken rows, 50 with a break length of 100
  // gives 150, while kind 5 turns 100 into 300, the break length counted twice.
  struct Case {
    const char* what;
    double value;
    DimStyle style;
    std::string expected;
  } cases[] = {
      {"trailing zeros", 12.5, {.zomit = 1}, "12.5"},
      {"a whole number", 12.0, {.zomit = 1}, "12"},
      {"below 1e-6", 0.0000004, {.zomit = 1}, "0"},
      {"a small negative keeps its sign", -0.0004, {}, "-0.00"},
      {"metres, the half rounded up", 1234.5, {.decimals = 3, .unit = 1}, "1.235"},
      {"inches", 25.4, {.decimals = 1, .unit = 3}, "1.0"},
      {"commas", 1234567, {.decimals = 0, .separator = 1}, "1,234,567"},
      {"blanks", 1234567, {.decimals = 0, .separator = 2}, "1 234 567"},
      {"short integer part", 123.45, {.separator = 1}, "123.45"},
      {"the sign before the groups", -1234, {.decimals = 0, .separator = 1}, "-1,234"},
      {"a short negative", -123, {.decimals = 0, .separator = 1}, "-123"},
      {"diameter sign", 20, {.kind = 16, .decimals = 1}, "\x83\xD3" "20.0"},
      {"radius", 5, {.kind = 10, .decimals = 0}, "R5"},
      {"degrees, minutes, seconds", 30.5, {.kind = 8, .dms = 1}, "30\x81\x8B" "30\x81\x8C" "0\x81\x8D"},
      {"seconds trimmed", 30.5, {.kind = 8, .zomit = 1, .dms = 1}, "30\x81\x8B" "30\x81\x8C"},
      {"carried up", 44.9999999, {.kind = 9, .dms = 1}, "45\x81\x8B" "0\x81\x8C" "0\x81\x8D"},
      {"decimal degrees", 30.5, {.kind = 8, .decimals = 1}, "30.5\x81\x8B"},
      {"broken length", 50, {.decimals = 0, .brk = 1, .breakLength = 100}, "150"},
      {"broken single arrow", 100, {.kind = 5, .decimals = 0, .brk = 1, .breakLength = 100}, "300"},
      {"broken ordinate at 0", 0, {.kind = 7, .decimals = 0, .brk = 1, .breakLength = 100}, "0"},
      {"not finite", NAN, {.decimals = 1}, "0.0"},
      {"full width", 12.5, {.decimals = 1, .fullWidth = 1}, "\x82\x50\x82\x51\x1Cs\x81\x44\x82\x54\x1Ct"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.value, c.style), c.expected) << c.what;
}

TEST(DimensionText, Templates) {
  const DimStyle st{.decimals = 1, .textFlag = 1};
  EXPECT_EQ(Text(12.5, st, "L=\x1Cv" "mm"), "L=12.5mm");
  EXPECT_EQ(Text(12.5, st, "no value"), "no value");
  // A long template stops at 254 bytes, before a piece that would pass them.
  EXPECT_EQ(Text(12.5, st, std::string(250, 'x') + "\x1Cv"), std::string(250, 'x') + "12.5");
  // 251 bytes plus the four of "12.5" make 255, so the value is dropped whole rather than cut;
  // with 250 it fits exactly.
  EXPECT_EQ(Text(12.5, st, std::string(251, 'x') + "\x1Cv"), std::string(251, 'x'));
  DimStyle wide = st;
  wide.fullWidth = 1;
  EXPECT_EQ(Text(3, wide, "\x1Cv"), "\x82\x52\x1Cs\x81\x44\x82\x4F\x1Ct");
}

TEST(DimensionText, TheDimensionsOwnText) {
  CMxBase db;
  CMxDimc c;  // a chamfer line of 2 times root 2: C2
  c.m_dimAttr.m_kind = 14;
  c.m_vts[1] = {2, 2};
  // Set before ckLoadDef, which fills the attributes from these defaults.
  db.m_def.m_dim.decimals = 0;
  CMxDimExAttr x;
  x.ckLoadDef(14, &db);
  c.ckPutCMxDimExAttr(&x);
  std::string text;
  EXPECT_EQ(c.ckCalDimnValueStr(&db, text), 2);
  EXPECT_EQ(text, "C2");
  EXPECT_STREQ(c.m_text.ckGetData(), "C2");

  db.m_valueScale = 2;  // the drawing's scale divides lengths
  CMxDiml l;
  l.m_dimAttr.m_kind = 0;
  l.m_dimAttr.m_decimals = 0;
  l.m_vts[3] = {10, 0};
  // The string still holds "C2" from the chamfer, and none of it may survive in the result.
  l.ckCalDimnValueStr(&db, text);
  EXPECT_EQ(text, "5");
  l.m_dimAttr.ckSetDimA_textFlag(1);  // a template stays stored
  l.m_text.ckSetStr("\x1Cv" "!");
  l.ckCalDimnValueStr(&db, text);
  EXPECT_EQ(text, "5!");
  // The marker stays unexpanded in storage, whereas the chamfer stored its finished text.
  EXPECT_STREQ(l.m_text.ckGetData(), "\x1Cv!");
}

}  // namespace
}  // namespace ombrel
