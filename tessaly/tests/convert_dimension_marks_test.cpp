// Which blocks belong to dimensions, and the small lookups by dictionary handle
// and by layer.
#include "convert/dimension_marks.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

std::string marksBlock(const char* name, const std::string& contents = "") {
  return dxfText({"0|BLOCK|8|0|2"}) + name + "\n" + dxfText({"70|0|10|0|20|0|30|0"}) + contents +
         dxfText({"0|ENDBLK|8|0"});
}
std::string marksInsert(const char* name) { return dxfText({"0|INSERT|8|0|2"}) + name + "\n" + dxfText({"10|0|20|0"}); }
std::string dimension(const char* name) {
  return dxfText({"0|DIMENSION|8|0|2"}) + name + "\n" + dxfText({"10|0|20|0|70|0"});
}

class DimensionMarks : public RepairTest {
 protected:
  std::vector<std::string> marked() {
    std::vector<std::string> out;
    DbListEntry& l = list(DB_ORG, LK_BLOCK);
    for (int r = 0; r < l.count; ++r)
      if (l.records[r].dimBlockMark == 1) out.push_back(strText(l.records[r].nameId));
    return out;
  }
};

TEST_F(DimensionMarks, MarksDimensionBlocksAndWhatTheyInsertThroughCycles) {
  // *d5 is used by nothing; X is named by a DIMENSION in ENTITIES and inserts
  // Y, which inserts Z, which inserts Y again; W is named by a DIMENSION inside
  // block Q; P and the unmarked Q stay unmarked; *D7 inserts P2.
  std::string blocks = marksBlock("*d5") + marksBlock("X", marksInsert("Y")) + marksBlock("Y", marksInsert("Z")) + marksBlock("Z", marksInsert("y")) +
                       marksBlock("P") + marksBlock("Q", dimension("W")) + marksBlock("W") + marksBlock("*D7", marksInsert("P2")) + marksBlock("P2");
  load(drawing("AC1009", "", blocks, dimension("X") + marksInsert("P")));
  list(DB_ORG, LK_BLOCK).records[4].dimBlockMark = 1;  // a stale mark is reset
  markDimensionBlocks(DB_ORG);
  EXPECT_EQ(marked(), (std::vector<std::string>{"*d5", "X", "Y", "Z", "W", "*D7", "P2"}));

  for (int r = 0; r < list(DB_ORG, LK_BLOCK).count; ++r) list(DB_ORG, LK_BLOCK).records[r].dimBlockMark = 0;
  markNestedBlocks(DB_ORG, entity(DB_ORG, 1));
  EXPECT_EQ(marked(), (std::vector<std::string>{"P"}));
  markNestedBlocks(DB_ORG, list(DB_ORG, LK_BLOCK).records[2].dats[1]);  // Y's INSERT of Z
  EXPECT_EQ(marked(), (std::vector<std::string>{"Y", "Z", "P"}));
}

TEST_F(DimensionMarks, DictionaryEntryNamesAndLayerValues) {
  std::string tables =
      dxfText({"0|TABLE|2|LAYER|70|2", "0|LAYER|2|RED|70|0|62|1|6|DASHED", "0|LAYER|2|PLAIN|70|0", "0|ENDTAB"});
  std::string objects = dxfText({"0|SECTION|2|OBJECTS", "0|DICTIONARY|5|C|3|ACAD_GROUP|350|D|3|ACAD_MLINESTYLE|350|1a",
                                 "0|DICTIONARY|5|D|3|G1|350|4F", "0|ENDSEC"});
  std::string text = drawing("AC1012", tables, "", "");
  text.insert(text.rfind("  0\nEOF"), objects);
  load(text);
  struct Case {
    uint32_t handle;
    const char* name;
  } cases[] = {{0xD, "ACAD_GROUP"}, {0x1A, "ACAD_MLINESTYLE"}, {0x4F, "G1"}, {0x4E, ""}};
  for (const Case& c : cases) EXPECT_EQ(dictionaryEntryName(DB_ORG, c.handle, 0), c.name) << std::hex << c.handle;

  EXPECT_EQ(layerColourOf(DB_ORG, dbStrRegister(DB_ORG, "red"), 9999), 1);
  EXPECT_STREQ(strText(layerLinetypeOf(DB_ORG, dbStrRegister(DB_ORG, "RED"), 0)), "DASHED");
  EXPECT_EQ(layerColourOf(DB_ORG, dbStrRegister(DB_ORG, "NONE"), 9999), 9999);
  EXPECT_EQ(layerLinetypeOf(DB_ORG, dbStrRegister(DB_ORG, "NONE"), -5), -5);
}

}  // namespace
}  // namespace tessaly::testing
