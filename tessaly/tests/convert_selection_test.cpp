// Figure selection and property conversion: data sets chosen by their
// effective layer, linetype and colour (through blocks) and by category.
#include "convert/selection.h"

#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

// Layers A (CONTINUOUS, 7) and B (DASHED, 2). Block K holds lines drawn on
// layer "0" BYLAYER (B0), in colour 1 (B1), on layer B (B2) and BYBLOCK (B3);
// selectionBlock U holds one line (C0); P and Q insert each other.
const std::string kTables =
    dxfText({"0|TABLE|2|LAYER|70|3", "0|LAYER|2|0|70|0|62|7|6|CONTINUOUS", "0|LAYER|2|A|70|0|62|7|6|CONTINUOUS",
             "0|LAYER|2|B|70|0|62|2|6|DASHED", "0|ENDTAB"});

std::string selectionBlock(const char* name, const std::string& contents) {
  return dxfText({"0|BLOCK|8|0|2"}) + name + "\n" + dxfText({"70|0|10|0|20|0|30|0"}) + contents +
         dxfText({"0|ENDBLK|8|0"});
}

const std::string kBlocks =
    selectionBlock("K", dxfText({"0|LINE|5|B0|8|0|10|0|20|0|11|1|21|0", "0|LINE|5|B1|8|0|62|1|10|0|20|0|11|1|21|0",
                        "0|LINE|5|B2|8|B|10|0|20|0|11|1|21|0", "0|LINE|5|B3|8|0|62|0|6|BYBLOCK|10|0|20|0|11|1|21|0"})) +
    selectionBlock("U", dxfText({"0|LINE|5|C0|8|B|10|0|20|0|11|1|21|0"})) +
    selectionBlock("P", dxfText({"0|INSERT|5|D0|8|0|2|Q|10|0|20|0"})) +
    selectionBlock("Q", dxfText({"0|INSERT|5|D1|8|0|2|P|10|0|20|0"})) +
    selectionBlock("T", dxfText({"0|ATTDEF|8|0|10|0|20|0|40|1|1|v|2|G|70|0"}));

// A1 line on A, A2 line on B, A3 INSERT of K on A, A4 INSERT of U on B, A5 line
// on A in colour -1, A6 circle on A in colour 3, A7 INSERT of P on A, A8 INSERT
// of T on B with an ATTRIB and SEQEND, AB an INSERT of a missing selectionBlock on A,
// AC a second INSERT of K, in colour 1.
const std::string kEntities = dxfText(
    {"0|LINE|5|A1|8|A|10|0|20|0|11|1|21|0", "0|LINE|5|A2|8|B|10|0|20|0|11|1|21|0", "0|INSERT|5|A3|8|A|2|K|10|0|20|0",
     "0|INSERT|5|A4|8|B|2|U|10|0|20|0", "0|LINE|5|A5|8|A|62|-1|10|0|20|0|11|1|21|0",
     "0|CIRCLE|5|A6|8|A|62|3|10|0|20|0|40|1", "0|INSERT|5|A7|8|A|2|P|10|0|20|0", "0|INSERT|5|A8|8|B|66|1|2|T|10|0|20|0",
     "0|ATTRIB|5|A9|8|B|10|0|20|0|40|1|1|v|2|G|70|0", "0|SEQEND|5|AA|8|B", "0|INSERT|5|AB|8|A|2|MISSING|10|0|20|0",
     "0|INSERT|5|AC|8|A|62|1|2|K|10|0|20|0"});

class Selection : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    prepare(kEntities, kBlocks, kTables);
  }
  static Dat& byHandle(uint32_t handle) {
    Dat* dat = dbSearchDatByHandle(DB_CNV, handle, 0);
    if (!dat) throw std::out_of_range("no data set of that handle");
    return *dat;
  }
  // The handles of data sets with a delete mark, among the given ones.
  static std::vector<uint32_t> marked(std::initializer_list<uint32_t> handles) {
    std::vector<uint32_t> out;
    for (uint32_t h : handles)
      if (byHandle(h).deleteMark) out.push_back(h);
    return out;
  }
};

using Handles = std::vector<uint32_t>;
const std::initializer_list<uint32_t> kAll = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA,
                                              0xAB, 0xAC, 0xB0, 0xB1, 0xB2, 0xB3, 0xC0, 0xD0, 0xD1};

TEST_F(Selection, KeepPolicyKeepsWhatMatchesEverySelectionListInsideBlocksToo) {
  settings("ATR_SEL_CNV\n1\nFILTER_POLICY\n0\nSEL_LAY\na\nSEL_LTYPE\ncontinuous\nSEL_COL\n7\n");
  selectFigures();
  // On layer A with CONTINUOUS and 7 from the layer: kept. Inside K the layer is
  // not tested: B0 and B3 take the INSERT's values, B1 (colour 1) and B2 (DASHED,
  // 2 from layer B) go. U is used by no kept entity and stays whole; the
  // attributes of the removed A8 go with it.
  EXPECT_EQ(marked(kAll), (Handles{0xA2, 0xA4, 0xA5 /* colour -1 */, 0xA6, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xB1, 0xB2}));
  EXPECT_EQ(block("K")->dats[0].deleteMark, 0) << "BLOCK and ENDBLK stay";
}

TEST_F(Selection, RemovePolicyRemovesWhatMatchesAnyList) {
  settings("ATR_SEL_CNV\n1\nFILTER_POLICY\n1\nSEL_COL\n1\n");
  selectFigures();
  // Colour 1 and -1 go (B1 inside K by its own colour). B0 and B3 take the
  // colour of the removed AC as drawn, but K stays in use through A3, which
  // draws them in 7: inside blocks the inherited values count for nothing here.
  EXPECT_EQ(marked(kAll), (Handles{0xA5, 0xAB, 0xAC, 0xB1}));
}

TEST_F(Selection, CategoriesFilterByPolicy) {
  settings("ENTI_SEL_CNV\n1\nFILTER_POLICY\n0\nSEL_ENTI\nLINE\nSEL_ENTI\nBLOCK\n");
  selectFigures();
  // Kept: lines, INSERTs (BLOCK) with their contents; the CIRCLE and the
  // ATTRIB go. Blocks of removed INSERTs stay whole.
  EXPECT_EQ(marked(kAll), (Handles{0xA6, 0xA9, 0xAA})) << "a SEQEND belongs to the attributes it ends";
  prepare(kEntities, kBlocks, kTables);
  settings("ENTI_SEL_CNV\n1\nFILTER_POLICY\n1\nSEL_ENTI\nCIRCLE\nSEL_ENTI\nATTRIBUTE\n");
  selectFigures();
  EXPECT_EQ(marked(kAll), (Handles{0xA6, 0xA9, 0xAA})) << "the SEQEND ends the attributes";
}

TEST_F(Selection, PropertyConversionChangesTheChosenAndRemovesNothing) {
  settings(
      "ATR_SEL_CNV\n1\nSEL_LAY\nA\nSEL_LTYPE\nCONTINUOUS\nSEL_COL\n7\nATR_CHG_LAY\nNEW\nATR_CHG_COL\n256\n"
      "COL_DECL_BYLY\n0\nATR_CHG_LTYPE\nDASHDOT\n",
      "CMD_PART");
  convertProperties();
  EXPECT_EQ(marked(kAll), Handles{});
  for (uint32_t h : {0xA1u, 0xA3u, 0xB0u, 0xB3u}) {
    SCOPED_TRACE(h);
    const Dat& dat = byHandle(h);
    EXPECT_EQ(str(&dat.attr.layer), "NEW");
    EXPECT_FALSE(fieldPresent(&dat.attr.color)) << "256 with COL_DECL_BYLY 0 is BYLAYER, absent";
    EXPECT_EQ(str(&dat.attr.linetype), "DASHDOT");
    EXPECT_TRUE(fieldPresent(&dat.attr.linetype));
  }
  for (uint32_t h : {0xA2u, 0xA6u, 0xB1u, 0xB2u, 0xC0u}) EXPECT_NE(str(&byHandle(h).attr.layer), "NEW") << h;

  prepare(kEntities, kBlocks, kTables);
  settings("ATR_SEL_CNV\n1\nSEL_LAY\nA\nSEL_LTYPE\nCONTINUOUS\nSEL_COL\n7\nATR_CHG_COL\n256\n", "CMD_PART");
  convertProperties();
  EXPECT_TRUE(fieldPresent(&byHandle(0xA1).attr.color));
  EXPECT_EQ(fieldInt(&byHandle(0xA1).attr.color), 256) << "COL_DECL_BYLY -1 keeps 256 written";
}

TEST_F(Selection, PropertyConversionByCategoryOnlyNarrowsTheChoice) {
  const std::string change = "ATR_CHG_LAY\nNEW\nSEL_ENTI\nLINE\n";
  settings("ENTI_SEL_CNV\n1\n" + change, "CMD_PART");
  convertProperties();
  for (uint32_t h : kAll) EXPECT_NE(str(&byHandle(h).attr.layer), "NEW") << h;

  prepare(kEntities, kBlocks, kTables);
  settings("ENTI_SEL_CNV\n1\nATR_SEL_CNV\n1\nSEL_LAY\nA\nSEL_LTYPE\nCONTINUOUS\nSEL_COL\n7\nSEL_COL\n3\n" + change,
           "CMD_PART");
  convertProperties();
  EXPECT_EQ(str(&byHandle(0xA1).attr.layer), "NEW");
  EXPECT_EQ(str(&byHandle(0xA6).attr.layer), "A") << "the CIRCLE matches the attributes but not the category";
  EXPECT_EQ(str(&byHandle(0xB0).attr.layer), "0") << "the INSERT of K is not listed, nor are its contents";
  EXPECT_EQ(marked(kAll), Handles{});
}

}  // namespace
}  // namespace tessaly::testing
