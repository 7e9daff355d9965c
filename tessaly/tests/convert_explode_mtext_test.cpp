// MTEXT explosion: formatting codes, line breaking, layout and TEXT output.
#include <cmath>
#include <cstdio>

#include "convert/downgrade.h"
#include "convert/explode_mtext.h"
#include "dimension/text_width.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// The tests look at two stages: pieces() calls the cutting of the text directly, while exploded()
// runs the whole explosion and reads the entities it leaves.
class MtextExplosion : public ConversionTest {
 protected:
  // The text is appended as a raw group 1 after dxfText has done its work, so that it reaches the
  // reader as it stands. The entity has height 1 and its insertion point at 100,50, the origin of
  // the expected coordinates.
  static std::string mtext(const std::string& text, const char* extra = "") {
    std::string head = std::string("0|MTEXT|5|70|8|0|10|100|20|50|30|0|40|1") + (*extra ? "|" : "") + extra;
    return dxfText({head.c_str()}) + "  1\n" + text + "\n";
  }
  // Pieces as "line:text" with "(h)" when the height is not 1 and "/" marking a stacked piece.
  Strings pieces(const std::string& text, double width = 0) {
    // The entity is prepared only to give DB_CNV a drawing; the text, the starting format and the
    // width are handed to cutMtextPieces directly. A width of 0 means no wrapping.
    prepare(mtext(text));
    MtextFormat f;
    f.height = 1;
    f.style = strRegister("STANDARD");
    Strings out;
    for (const MtextPiece& p : cutMtextPieces(DB_CNV, text, f, width, false)) {
      std::string s = std::to_string(p.line) + ":" + p.text;
      // The first three characters of the height are kept: 2.000000 becomes "(2.0)".
      if (p.format.height != 1) s += "(" + std::to_string(p.format.height).substr(0, 3) + ")";
      // A stacked piece carries both halves of its fraction in one text, joined by a slash or a
      // caret, and shows twice the height of the text around it.
      if (p.format.stacked) s += " stacked";
      out.push_back(s);
    }
    return out;
  }
  // The TEXTs and LINEs the MTEXT became in place: "TEXT text x,y hj vj h" rounded to 1e-4.
  Strings exploded(const std::string& entity, const std::string& settingsText = "") {
    prepare(entity);
    settings(settingsText);
    // The log is emptied before the explosion, so that a test calling takeLog afterwards counts
    // only the notes of this run.
    takeLog();
    explodeMtext(DB_CNV, LK_ENTITIES, 0, 0, 0);
    Strings out;
    auto r = [](double v) { return std::round(v * 1e4) / 1e4 + 0.0; };
    for (int i = 0; i < entityCount(DB_CNV); ++i) {
      const Dat& d = at(i);
      char buf[200];
      if (d.type == DT_TEXT) {
        // A TEXT without an alignment point is printed with its insertion point twice, and missing
        // justifications below count as 0, so plain left-aligned text has the same form as the
        // rest.
        Point3D p = point(d, 10), q = present(d, 11) ? point(d, 11) : p;
        int hj = present(d, 72) ? fieldInt(componentField(d, 72)) : 0;
        int vj = present(d, 73) ? fieldInt(componentField(d, 73)) : 0;
        std::snprintf(buf, sizeof buf, "TEXT %s %g,%g %g,%g %d %d h%g", text(d, 1).c_str(), r(p.x), r(p.y), r(q.x),
                      r(q.y), hj, vj, r(real(d, 40)));
      } else {
        // Whatever is not a TEXT is read as having two points, which fits the LINE that serves as
        // a fraction bar.
        Point3D p = point(d, 10), q = point(d, 11);
        std::snprintf(buf, sizeof buf, "%s %g,%g %g,%g", datTypeName(d.type), r(p.x), r(p.y), r(q.x), r(q.y));
      }
      out.push_back(buf);
    }
    return out;
  }
};

TEST_F(MtextExplosion, CodesCutTheTextIntoPieces) {
  struct Case {
    const char* name;
    std::string text;
    // Heights with an x multiply the current one and the others replace it. Starting from 1,
    // "1e0x" leaves 1, ".5x" makes 0.5, "+3" sets 3 and "2." sets 2. A closing brace restores the
    // format from before its opening brace, so "small" is back at height 1.
    Strings expected;
    double width = 0;
  } cases[] = {
      {"line breaks", "ab\\Pcd", {"0:ab", "1:cd"}},
      {"two breaks: an empty line between", "ab\\P\\Pcd", {"0:ab", "1:", "2:cd"}},
      {"a column break ends the line", "ab\\Ncd", {"0:ab", "1:cd"}},
      {"a brace keeps its height to itself", "{\\H2x;big}small", {"0:big(2.0)", "0:small"}},
      {"a height of 0 keeps the one before", "\\H0;a\\H-1;b", {"0:a", "0:b"}},
      {"a slash fraction", "x\\S1/2;y", {"0:x", "0:1/2(2.0) stacked", "0:y"}},
      {"a caret fraction, trimmed", "\\S 1 ^ 2;", {"0:1^ 2(2.0) stacked"}},
      {"no separator: all numerator", "\\S1#2;", {"0:1#2^ (2.0) stacked"}},
      {"percent signs that start no code stay", "a%%", {"0:a%%"}},
      {"a percent code stays whole", "%%d%%q", {"0:%%d%%q"}},
      {"escapes stay, unknown codes are text", "\\U+3042\\Xz\\~\\\\\\{", {"0:\\U+3042\\Xz \\{"}},
      {"a code without its ; takes no value", "\\Habc", {"0:abc"}},
      {"heights as numbers: plain digits, exponents and signs",
       "\\H1e0x;a\\H.5x;b\\H+3;c\\H2.;d",
       {"0:a", "0:b(0.5)", "0:c(3.0)", "0:d(2.0)"}},
      {"colour, overline and underline end pieces", "a\\C1;b\\Oc\\od", {"0:a", "0:b", "0:c", "0:d"}},
      {"wrapping at blanks, never inside a word", "aaaa bbbb cccc", {"0:aaaa bbbb ", "1:cccc"}, 10},
      {"a word wider than the width stays whole", "aaaaaaaaaaaaaaa b", {"0:aaaaaaaaaaaaaaa ", "1:b"}, 5},
      {"a line may break where single bytes meet double bytes", "xxx\x82\xa0\x82\xa0",
       {"0:xxx", "1:\x82\xa0\x82\xa0"},
       3.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pieces(c.text, c.width), c.expected);
  }
  // 600 bytes without codes: pieces of at most 250 bytes.
  Strings long600 = pieces(std::string(600, 'x'));
  // At most 250 bytes per piece means that 600 bytes need at least three.
  ASSERT_GE(long600.size(), 3u);
  for (const std::string& p : long600) EXPECT_LE(p.size() - 2, 250u);
}

TEST_F(MtextExplosion, HostileCodesEndQuickly) {
  // A font name far beyond any buffer, deep braces and surplus closing braces.
  std::string text = "\\F" + std::string(5000, 'f') + ".shx;" + std::string(200, '{') + "x" + std::string(300, '}') +
                     "\\S" + std::string(1000, '1') + "/2;";
  // The font name and the braces give no text of their own, and the 100 surplus closing braces
  // must not upset the format; only the x and the fraction remain.
  Strings got = pieces(text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "0:x");
  // The sum allows for the line prefix, 250 bytes of text, the height in brackets and the word "
  // stacked". The numerator of 1000 digits must therefore have been cut.
  EXPECT_LE(got[1].size(), 2 + 250 + 6 + 8u);
}

// The two names that are no shx files share one note, and the text they apply to is still written,
// one TEXT per line.
TEST_F(MtextExplosion, AFontThatIsNoShxFileIsIgnoredWithOneNote) {
  Strings got = exploded(mtext("\\Farial.ttf;a\\Pb\\Ftimes.ttf;c"));
  EXPECT_EQ(got.size(), 3u);
  Strings log = takeLog();
  EXPECT_EQ(std::count_if(
                log.begin(), log.end(),
                [](const std::string& l) { return l.find("shx形式ではないフォントファイル") != std::string::npos; }),
            1);
}

// Lines are 1.65 heights apart, so two lines are 1 + 1.65 = 2.65 high. Centred on y 50 (attachment
// 5) their top is at 51.325, the first baseline one height lower at 50.325 and the second at
// 48.675. With attachment 9 the last baseline is on 50 itself and the first at 51.65.
TEST_F(MtextExplosion, PiecesAreLaidOutByTheAttachmentPoint) {
  struct Case {
    const char* name;
    std::string entity;
    // Each TEXT shows its start, its alignment point, both justifications and its height. With
    // rotation 90 an offset (0,-1) from the point turns into (1,0), hence 101,50; the second line,
    // 2.65 down, lands at 102.65,50. Justification 5 is fitted text, stretched between its two
    // points.
    Strings expected;
    const char* settings = "";
  } cases[] = {
      // Widths by the built-in character widths: "ab" is 2 wide at height 1. A
      // stacked piece is laid out at twice its height: its line is 2 high.
      {"attachment 1: left, the baseline one height down", mtext("ab", "71|1"), {"TEXT ab 100,49 100,49 0 0 h1"}},
      {"attachment 5, two lines: 0.325 up, then 1.65 lower, centred",
       mtext("ab\\Pcd", "71|5"),
       {"TEXT ab 99,50.325 100,50.325 1 0 h1", "TEXT cd 99,48.675 100,48.675 1 0 h1"}},
      {"attachment 9: the last baseline on the point, lines ending there",
       mtext("ab\\Pcd", "71|9"),
       {"TEXT ab 98,51.65 100,51.65 2 0 h1", "TEXT cd 98,50 100,50 2 0 h1"}},
      {"rotation 90 turns the layout about the point",
       mtext("ab\\Pcd", "71|1|50|90"),
       {"TEXT ab 101,50 101,50 0 0 h1", "TEXT cd 102.65,50 102.65,50 0 0 h1"}},
      {"a slash fraction: two TEXTs and a bar",
       mtext("\\S1/2;", "71|1"),
       {"LINE 100,49.167 101,49.167", "TEXT 1 100,49.334 100.5,49.334 1 0 h1", "TEXT 2 100,48 100.5,48 1 0 h1"}},
      {"a caret fraction: two TEXTs, no bar",
       mtext("\\S1^ 2;", "71|1"),
       {"TEXT 1 100,49.334 100,49.334 0 0 h1", "TEXT 2 100,48 100,48 0 0 h1"}},
      // Vertical writing: a column 1 wide at a pitch of 1.65; "ab" runs 2 × 1.3 down.
      {"vertical, attachment 1: columns rightwards from the point",
       mtext("ab\\Pcd", "71|1|72|3"),
       {"TEXT ab 100.5,50 100.5,50 0 0 h1", "TEXT cd 102.15,50 102.15,50 0 0 h1"}},
      {"vertical, attachment 9: the last column ends at the point, the columns end on it",
       mtext("ab\\Pcd", "71|9|72|3"),
       {"TEXT ab 97.85,52.6 97.85,50 2 0 h1", "TEXT cd 99.5,52.6 99.5,50 2 0 h1"}},
      {"only codes: nothing", mtext("\\H2;{\\C1;}", "71|1"), {}},
      {"OEMSPEC 2: a line of equal pieces is one fitted TEXT",
       mtext("ab{cd}ef", "71|1"),
       {"TEXT abcdef 100,49 105.667,49 5 0 h1"},
       "OEMSPEC\n2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exploded(c.entity, c.settings), c.expected);
  }
}

// An underline or overline code stays in force across pieces, but each TEXT stands alone, so every
// piece must repeat the prefixes active in it: "cd" gets both, "ef" after the end of the overline
// only %%u.
TEST_F(MtextExplosion, CodesAndGroupsReachTheTextsProperties) {
  // Each TEXT as "text w<width factor> c<colour> r<rotation>".
  auto props = [&](const std::string& entity, const std::string& settingsText) {
    prepare(entity);
    settings(settingsText);
    explodeMtext(DB_CNV, LK_ENTITIES, 0, 0, 0);
    Strings out;
    for (int i = 0; i < entityCount(DB_CNV); ++i) {
      const Dat& d = at(i);
      // Only the TEXTs have the properties compared here.
      if (d.type != DT_TEXT) continue;
      char buf[120];
      // Absent fields are printed as their defaults: width factor 1, colour 256 (BYLAYER) and
      // rotation 0.
      std::snprintf(buf, sizeof buf, "%s w%g c%d r%g", text(d, 1).c_str(), present(d, 41) ? real(d, 41) : 1.0,
                    fieldPresent(&d.attr.color) ? fieldInt(&d.attr.color) : 256,
                    present(d, 50) ? std::round(real(d, 50) * 1e4) / 1e4 : 0.0);
      out.push_back(buf);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string entity;
    const char* settings;
    // In the colour cases "a" keeps the entity's colour 2, and only "b", coloured by a code, goes
    // through the table. The table's entry is found although it is written "mtext" in small
    // letters. The direction (0,-2) gives 270 degrees and overrides the 45 of group 50.
    Strings expected;
  } cases[] = {
      {"tracking doubles the width factor under OEMSPEC -2", mtext("\\T2;ab"), "OEMSPEC\n-2\n", {"ab w2 c256 r0"}},
      {"tracking is skipped otherwise", mtext("\\T2;ab"), "", {"ab w1 c256 r0"}},
      {"a colour code takes the MTEXT entry of the colour table", mtext("a\\C1;b", "62|2"),
       "COL_CNV\n1\nCOL_CNV_TRGT\n1\nCNV_ENTI_COL\nLINE\n3\nCNV_ENTI_COL\nmtext\n4\n", {"a w1 c2 r0", "b w1 c4 r0"}},
      {"without the target bit the code's own colour stays", mtext("a\\C1;b", "62|2"),
       "COL_CNV\n1\nCOL_CNV_TRGT\n2\nCNV_ENTI_COL\nMTEXT\n4\n", {"a w1 c2 r0", "b w1 c1 r0"}},
      {"overline and underline become prefixes", mtext("\\Oab\\Lcd\\oef"), "",
       {"%%oab w1 c256 r0", "%%o%%ucd w1 c256 r0", "%%uef w1 c256 r0"}},
      {"an x-axis direction replaces the rotation", mtext("ab", "50|45|11|0|21|-2|31|0"), "", {"ab w1 c256 r270"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(props(c.entity, c.settings), c.expected);
  }
}

TEST_F(MtextExplosion, BlockModeMakesABlockOrOneEmptyText) {
  prepare(mtext("ab", "71|1"));
  // The counter is set so that the first block is named MTEXT_0 whatever ran before.
  blockNameCounters().mtext = 0;
  explodeMtext(DB_CNV, LK_ENTITIES, 0, 0, 1);
  ASSERT_EQ(types(), Strings{"INSERT"});
  EXPECT_EQ(text(at(0), 2), "MTEXT_0");
  EXPECT_EQ(at(0).handleLow, 0x70u);
  // BLOCK, the one TEXT and ENDBLK.
  EXPECT_EQ(block("MTEXT_0")->datCount, 3);

  // In place, a text of codes alone leaves nothing; in block mode it leaves an empty TEXT that
  // keeps the handle, and no INSERT.
  prepare(mtext("\\H2;", "71|1"));
  explodeMtext(DB_CNV, LK_ENTITIES, 0, 0, 1);
  ASSERT_EQ(types(), Strings{"TEXT"});
  EXPECT_EQ(text(at(0), 1), "");
  EXPECT_EQ(at(0).handleLow, 0x70u);

  // Inside a dimension's block the texts replace the MTEXT in place, block mode or not.
  const std::string inBlock = "0|MTEXT|8|0|10|0|20|0|30|0|40|1|71|1|1|ab\\Pcd";
  prepare("", dxfText({"0|BLOCK|8|0|2|*D1|70|1|10|0|20|0|30|0|3|*D1", inBlock.c_str(), "0|ENDBLK|8|0"}));
  Cts* dimension = block("*D1");
  ASSERT_NE(dimension, nullptr);
  // This mark makes the block count as a dimension's, which has to win over the block mode asked
  // for in the call below.
  dimension->dimBlockMark = 1;
  // The explosion is addressed by the record's index, not by its name. The MTEXT is data set 1,
  // since the BLOCK entity itself is data set 0.
  const int record = dbSearchCtsIDByName(DB_CNV, LK_BLOCK, "*D1");
  explodeMtext(DB_CNV, LK_BLOCK, record, 1, 1);
  // The block is looked up again because the explosion has changed its data sets.
  dimension = block("*D1");
  Strings inside;
  for (int d = 0; d < dimension->datCount; ++d) inside.push_back(datTypeName(dimension->dats[d].type));
  EXPECT_EQ(inside, (Strings{"BLOCK", "TEXT", "TEXT", "ENDBLK"}));
  // MTEXT_1 would be the next name after MTEXT_0, so its absence shows that no further block was
  // made.
  EXPECT_EQ(block("MTEXT_1"), nullptr);
}

TEST_F(MtextExplosion, MeasuresAreThoseOfTheWidthFiles) {
  // A piece's width is its proportional length times height and width factor
  // (1.3 heights written in columns), with the slant's overhang: for plain text
  // and for text getTextLen rewrites, without a big font (the blank of its own
  // record) and with one, the last character by its width or by its feed.
  prepare(mtext("x"));
  const double zen[2] = {1.0, 1.0}, han[2] = {0.5, 0.5};
  // The literal "\x82\xa0" "a" is split because a hexadecimal escape takes every hex digit that
  // follows; written in one piece, the a would become part of the escape.
  const char* texts[] = {"", "a", "ab c ", " ", "  x  ", "W.i!", "%%d1", "x\\U+3042", "\x82\xa0" "a", "~{|}\x7f"};
  for (const char* bigFont : {"", "big.shx"})
    for (const char* font : {"", "txt.shx"})
      for (const char* text : texts)
        for (int lastByFeed : {0, 1})
          for (bool vertical : {false, true}) {
            SCOPED_TRACE(std::string("[") + text + "] " + font + "," + bigFont + " last " +
                         std::to_string(lastByFeed) + (vertical ? " vertical" : ""));
            MtextFormat f;
            // With these values one unit of length is 2.5 * 0.8 = 2 wide in a line and 2.5 * 1.3 =
            // 3.25 long in a column, so mixing up the two directions cannot go unnoticed.
            f.height = 2.5;
            f.widthFactor = 0.8;
            f.oblique = 15;
            f.font = font;
            f.bigFont = bigFont;
            // An empty font name is measured with the default font of the settings.
            const char* measuredFont = *font ? font : currentSettings().ACADFONT_DEF;
            const double base = vertical ? f.height * 1.3 : f.height * f.widthFactor;
            double expected = getTextLen(text, 1, measuredFont, bigFont, zen, han, lastByFeed).proportional * base;
            // The overhang is added once per piece and not per character: sin 15° * 2.5, about
            // 0.647. Columns get none.
            if (!vertical) expected += std::fabs(std::sin(f.oblique * kDegToRad)) * f.height;
            // The doubles are compared exactly, so even a different order of the multiplications
            // in measurePiece may fail here.
            EXPECT_EQ(measurePiece(text, f, vertical, lastByFeed), expected);
          }
}

TEST_F(MtextExplosion, EveryLineButTheLastIsAsFullAsTheWidthAllows) {
  // Words of many widths, one blank apart: a line ends before the word that
  // would make it (without its trailing blank) reach the width, and only there.
  const std::vector<std::string> words = {"MM", "iii", "word", "a", "longerword", "x.", "W", "mid", "(x)", "Wide",
                                          "i",  "tail", "MWM",  "b", "ok",         "end"};
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  prepare(mtext(text));
  MtextFormat f;
  f.height = 1;
  f.style = strRegister("STANDARD");
  for (double width : {3.0, 5.5, 8.0, 13.0}) {
    SCOPED_TRACE(width);
    std::vector<std::string> lines;
    // A line can consist of several pieces, so their texts are joined by line number before the
    // words are compared.
    for (const MtextPiece& p : cutMtextPieces(DB_CNV, text, f, width, false)) {
      if (static_cast<std::size_t>(p.line) >= lines.size()) lines.resize(p.line + 1);
      lines[p.line] += p.text;
    }
    // Each width must really cause a wrap, or the checks of the full lines below would prove
    // nothing.
    ASSERT_GT(lines.size(), 1u);
    std::size_t next = 0;  // the first word of the line
    for (std::size_t l = 0; l < lines.size(); ++l) {
      // The blank at which a line was broken stays at its end and does not count towards the
      // width.
      const std::string line = lines[l].substr(0, lines[l].find_last_not_of(' ') + 1);
      std::string expected;
      std::size_t end = next;
      // Whole words are added until the line's length is reached. A line broken inside a word
      // gives a longer string here and fails the comparison.
      for (; end < words.size() && expected.size() < line.size(); ++end)
        expected += (expected.empty() ? "" : " ") + words[end];
      ASSERT_EQ(line, expected) << "line " << l;
      // A line of one word is exempt, since a word wider than the width is kept whole.
      if (end - next > 1) {
        EXPECT_LT(measurePiece(line, f, false, 0), width) << line;
      }
      if (end < words.size()) {
        // Reaching the width exactly is already too much, hence at least the width here and
        // strictly less above.
        EXPECT_GE(measurePiece(line + " " + words[end], f, false, 0), width) << line;
      }
      next = end;
    }
    // Every word has been placed on some line, none lost at the end.
    EXPECT_EQ(next, words.size());
  }
}

}  // namespace
}  // namespace tessaly::testing
