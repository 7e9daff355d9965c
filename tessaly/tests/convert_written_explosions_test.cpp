// HATCHes and MTEXTs whose block the conversion names and inserts but whose
// lines or texts it leaves for the writer to build (a target below R13J, the
// drawing to be written): what is written, what a reader of the database sees,
// and the data sets and settings for which they are built at once.
#include "dxf/entity_writer.h"
#include "tests/written_explosions_support.h"

namespace tessaly::testing {
namespace {

// A square path 0..size, then the pattern's groups (solid without them).
std::string hatch(const char* attributes, const char* size, const std::string& pattern) {
  std::string out = std::string("0|HATCH|") + attributes + "|10|0|20|0|30|0|210|0|220|0|230|1|2|P|70|" +
                    (pattern.empty() ? "1" : "0") + "|71|0|91|1|92|3|72|0|73|1|93|4|10|0|20|0|10|" + size +
                    "|20|0|10|" + size + "|20|" + size + "|10|0|20|" + size + "|97|0|75|0|76|1";
  if (!pattern.empty()) out += "|52|0|41|1|77|0|78|1" + pattern;
  return dxfText({(out + "|98|0").c_str()});
}
const char* const kDashes = "|53|0|43|0|44|0.25|45|0|46|1|79|2|49|0.5|49|-0.25";

// A drawing of four HATCHes: dashed in ENTITIES, solid in a block; one whose
// dashes are too fine (it logs as it is drawn) and one with 48, which R12J
// drops from its lines.
std::string fourHatches() {
  std::string blocks = dxfText({"0|BLOCK|8|0|2|PART|70|0|10|0|20|0|30|0"}) + hatch("5|70|8|L1|62|3", "4", "") +
                       dxfText({"0|ENDBLK|8|0"});
  std::string entities = hatch("5|60|8|0", "10", kDashes) + dxfText({"0|INSERT|5|61|8|0|2|PART|10|20|20|0"}) +
                         hatch("5|62|8|0", "1000", "|53|0|43|0|44|0|45|0|46|100|79|2|49|0.00001|49|-0.00001") +
                         hatch("5|63|8|0|48|2", "3", kDashes);
  return drawing("AC1015", "", blocks, entities);
}

class WrittenExplosions : public ConvertedAndWritten {
 protected:
  void SetUp() override {
    ConvertedAndWritten::SetUp();
    useDrawing(fourHatches());
  }

  // The data sets slot 1 holds for the writer, seen inside the engine (a
  // reader outside it would have them built first).
  static int leftForWriter() {
    int n = 0;
    const DbListEntry& blocks = rootOf(DB_CNV).lists[LK_BLOCK];
    for (int r = 0; r < blocks.count; ++r)
      for (int d = 0; d < blocks.records[r].datCount; ++d) n += explodesWhenWritten(blocks.records[r].dats[d]);
    return n;
  }
  // The data sets of a type in slot 1's BLOCK and ENTITIES lists, as a caller sees them.
  static int countOf(const DbRoot* roots, int type) {
    int n = 0;
    for (int kind : {LK_BLOCK, LK_ENTITIES}) {
      const DbListEntry& list = roots[DB_CNV].lists[kind];
      for (int r = 0; r < list.count; ++r)
        for (int d = 0; d < list.records[r].datCount; ++d) n += list.records[r].dats[d].type == type;
    }
    return n;
  }
};

TEST_F(WrittenExplosions, TheWriterDrawsWhatTheConversionWouldHaveBuiltAndAReaderSeesTheLines) {
  // The caller that reads the drawing: every HATCH exploded by the conversion.
  convert(true);
  EXPECT_EQ(leftForWriter(), 0);
  const std::string built = written();
  const std::string builtLog = conversionLog();
  ASSERT_NE(built.find("*X100000"), std::string::npos);
  EXPECT_NE(builtLog.find("破線が細かすぎます"), std::string::npos) << builtLog;

  // convertDXF leaves the dashed and the solid HATCH to the writer, not those
  // that log or lose a group: the same file and the same log.
  convert(false);
  EXPECT_EQ(leftForWriter(), 2);
  EXPECT_EQ(written(), built);
  EXPECT_EQ(conversionLog(), builtLog);
  EXPECT_EQ(leftForWriter(), 2) << "writing builds the lines only while it writes them";

  // A caller that asks for the database gets the lines, as the conversion would have built them.
  DbRoot* roots = nullptr;
  getDBAddress(reinterpret_cast<void**>(&roots));
  EXPECT_EQ(leftForWriter(), 0);
  const DbListEntry& blocks = roots[DB_CNV].lists[LK_BLOCK];
  int lines = 0;
  for (int r = 0; r < blocks.count; ++r)
    for (int d = 0; d < blocks.records[r].datCount; ++d) lines += blocks.records[r].dats[d].type == DT_LINE;
  EXPECT_GT(lines, 10);
  EXPECT_EQ(countOf(roots, DT_HATCH), 0);
  EXPECT_EQ(written(), built);
}

TEST_F(WrittenExplosions, SettingsThatLookIntoTheBlocksBuildTheLinesAtOnce) {
  expectBuiltAtOnce(
      {
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n4\n",                            // R13J: handles
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nBLKCNV_GENERAL\n1\n",         // inserts exploded
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nDEL_UNUSED_TBL\n1\n",         // usage counted
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nCOL_DECL_BYLY\n1\n",          // colours declared
          "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nCMD_PART\nATR_CHG_COL\n1\n",  // a second block of settings
      },
      leftForWriter);
}

// MTEXTs: wrapped lines with a stack, a colour and underlining; one in a block,
// rotated, with a "^" stack; one written in columns; one in a font that only
// the layout measures (the width files lack it: reported as it is first
// measured); and those whose texts the
// conversion must build at once: an oblique angle the second pass changes, a
// stack with an empty numerator (an empty TEXT it removes, with its log line),
// and an MTEXT without text (it becomes an empty TEXT, not a block).
std::string mtexts() {
  std::string blocks = dxfText({"0|BLOCK|8|0|2|PART|70|0|10|0|20|0|30|0",
                                "0|MTEXT|5|71|8|0|10|5|20|5|30|0|40|1|71|5|72|1|50|30|7|STANDARD|1|\\S3^4; "
                                "{\\H2x;big} \\Q15;slant",
                                "0|ENDBLK|8|0"});
  std::string entities = dxfText({
      "0|MTEXT|5|70|8|L1|62|3|10|0|20|0|30|0|40|2.5|41|20|71|1|1|alpha beta gamma delta epsilon\\Pzeta "
      "{\\C1;red} \\S1/2; \\Lunder\\l",
      "0|INSERT|5|80|8|0|2|PART|10|20|20|0",
      "0|MTEXT|5|72|8|0|10|0|20|0|30|0|40|1|71|1|1|upright \\Q89;oblique",
      "0|MTEXT|5|73|8|0|10|0|20|0|30|0|40|1|71|1|1|\\S/;",
      "0|MTEXT|5|74|8|0|10|0|20|0|30|0|40|1|71|1|1|",
      "0|MTEXT|5|75|8|0|10|9|20|9|30|0|40|1|71|2|72|3|1|tate {\\S1/2;} gaki\\Pnext",
      "0|MTEXT|5|76|8|0|10|0|20|30|30|0|40|1|71|1|1|\\Fromans.shx;measured by the layout alone\\P",
  });
  return drawing("AC1015", "", blocks, entities);
}

class WrittenMtexts : public WrittenExplosions {
 protected:
  void SetUp() override {
    WrittenExplosions::SetUp();
    input_ = writeFile("in.dxf", mtexts());
  }
};

TEST_F(WrittenMtexts, TheWriterMakesTheTextsTheConversionWouldHaveBuiltAndAReaderSeesThem) {
  convert(true);
  EXPECT_EQ(leftForWriter(), 0);
  const std::string built = written();
  const std::string builtLog = conversionLog();
  ASSERT_NE(built.find("MTEXT_"), std::string::npos);
  ASSERT_NE(built.find("%%uunder"), std::string::npos);
  EXPECT_NE(builtLog.find("文字を持たないTEXT"), std::string::npos) << builtLog;
  EXPECT_NE(builtLog.find("romans.shx"), std::string::npos) << builtLog;

  // Four left: the wrapped one, the one in the block, the one in columns and the one in romans.
  convert(false);
  EXPECT_EQ(leftForWriter(), 4);
  EXPECT_EQ(written(), built);
  EXPECT_EQ(conversionLog(), builtLog);
  EXPECT_EQ(written(), built) << "the pieces stay for another writing";

  DbRoot* roots = nullptr;
  getDBAddress(reinterpret_cast<void**>(&roots));
  EXPECT_EQ(leftForWriter(), 0);
  EXPECT_EQ(countOf(roots, DT_MTEXT), 0);
  EXPECT_GT(countOf(roots, DT_TEXT), 12);
  EXPECT_EQ(written(), built);
}

TEST_F(WrittenMtexts, SettingsThatChangeOrReadTheTextsBuildThemAtOnce) {
  struct Case {
    const char* settings;
    int left;
  };
  const Case cases[] = {
      {"CMD_ALL\nVER_CNV\n1\nCNV_VER\n1\n", 0},                      // GX-3 rewrites alignments
      {"CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nSTYLE_CREATE\n1\n", 0},     // styles derived per text
      {"CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nSTYLE_NECESSARY\n1\n", 1},  // only the MTEXT with a style
      {"CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nOEMSPEC\n2\n", 0},          // lines merged
      {"CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\nBLKCNV_GENERAL\n1\n", 0},   // inserts exploded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    convert(true, c.settings);
    const std::string built = written();
    const std::string builtLog = conversionLog();
    convert(false, c.settings);
    EXPECT_EQ(leftForWriter(), c.left);
    EXPECT_EQ(written(), built);
    EXPECT_EQ(conversionLog(), builtLog);
  }
}

}  // namespace
}  // namespace tessaly::testing
