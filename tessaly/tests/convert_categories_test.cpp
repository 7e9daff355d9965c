// Entity categories, and layers and colours given by category or mapped
// from colour to colour.
#include "convert/categories.h"
#include "tests/convert_tables_support.h"

namespace tessaly::testing {
namespace {

using Ints = std::vector<int>;

// Every entity made here has layer 0 and colour 1, the baseline by which the tests tell an
// untouched entity from a recoloured one. An empty rest adds nothing, which SEQEND relies on.
std::string item(const char* type, const char* rest) {
  return dxfText({"0"}) + type + "\n" + dxfText({"8|0|62|1"}) + (*rest ? dxfText({rest}) : "");
}
// Like item, but on a layer the caller picks; rest is appended without the check for an empty one.
std::string onLayer(const char* type, const char* layer, const char* rest) {
  return dxfText({"0"}) + type + "\n" + dxfText({"8"}) + layer + "\n" + dxfText({"62|1"}) + dxfText({rest});
}
const char* kLine = "10|0|20|0|11|1|21|1";
const char* kText = "10|0|20|0|40|1|1|t";
// The closing 2 is the group code whose value is the name, so the name must come last.
std::string insert(const char* name) { return item("INSERT", "10|0|20|0|2") + name + "\n"; }
// BLOCK and ENDBLK get no colour, so colours() shows 256 for them. A null path leaves group 1 out,
// while an empty string writes group 1 with an empty value, as XREF0 needs. In flags, 1 marks an
// anonymous block and 4 an external reference.
std::string block(const char* name, const std::string& contents, const char* flags = "0", const char* path = nullptr) {
  std::string b = dxfText({"0|BLOCK|8|0|2"}) + name + "\n" + dxfText({"70"}) + flags + "\n" + dxfText({"10|0|20|0"});
  if (path) b += dxfText({"1"}) + path + "\n";
  return b + contents + dxfText({"0|ENDBLK|8|0"});
}

// The dimension block *D1 holds a line, a text, a point on DEFPOINTS, a point
// on 0 and an INSERT of ARROW; *X1 is a hatch block, XREF an external
// reference, XREF0 one without a path; P and Q insert each other.
const std::string kDrawing = [] {
  // The tests address *D1 by position: 0 BLOCK, 1 LINE, 2 TEXT, 3 the POINT on DEFPOINTS, 4 the
  // POINT on 0, 5 the INSERT of ARROW, 6 ENDBLK. A new entity in between shifts the expected
  // lists.
  std::string blocks = block("*D1",
                             item("LINE", kLine) + item("TEXT", kText) + onLayer("POINT", "DEFPOINTS", "10|0|20|0") +
                                 item("POINT", "10|1|20|1") + insert("ARROW"),
                             "1") +
                       block("ARROW", item("SOLID", "10|0|20|0|11|1|21|0|12|0|22|1|13|0|23|1")) +
                       block("*X1", item("LINE", kLine), "1") + block("XREF", "", "4", "c:/x.dwg") +
                       block("XREF0", "", "4", "") + block("*x2", item("LINE", kLine), "1") +
                       block("P", item("TEXT", kText) + insert("Q")) + block("Q", item("LINE", kLine) + insert("P"));
  // Positions used below: 0 DIMENSION, 1 *X1, 2 XREF, 3 XREF0, 4 *x2, 5 P, 6 TEXT, 7 LINE, 8 to 11
  // the POLYLINE up to its SEQEND, 12 the INSERT of P with attributes, 13 ATTRIB, 14 its SEQEND.
  // SetUp also counts on *x2 being number 4.
  std::string entities = item("DIMENSION", "2|*D1|10|0|20|0|11|0|21|0|70|0") + insert("*X1") + insert("XREF") +
                         insert("XREF0") + insert("*x2") + insert("P") + item("TEXT", kText) + item("LINE", kLine) +
                         item("POLYLINE", "66|1|10|0|20|0|30|0|70|0") + item("VERTEX", "10|0|20|0") +
                         item("VERTEX", "10|1|20|1") + item("SEQEND", "") + item("INSERT", "66|1|2|P|10|0|20|0") +
                         item("ATTRIB", "10|0|20|0|40|1|1|v|2|TAG|70|0") + item("SEQEND", "");
  return drawing("AC1009", "", blocks, entities);
}();

class Categories : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    prepare(kDrawing);
    // The first pass writes block names in capitals; the hatch rule compares "*X" with case.
    lgcChgDXFVAL_STR(componentField(entities().dats[4], 2), dbStrRegister(DB_CNV, "*x2"), 0);
  }
  // Gives the first record only, so the positions hold only while all entities lie in one record;
  // the first test asserts that.
  static Cts& entities() { return list(DB_CNV, LK_ENTITIES).records[0]; }
  // With textCheck 1 a TEXT in a block used by a DIMENSION counts as CAT_DIMTEXT, with 0 as plain
  // CAT_TEXT.
  static Ints categories(const Cts& rec, int textCheck) {
    Ints out;
    for (int i = 0; i < rec.datCount; ++i) out.push_back(entityCategoryOf(DB_CNV, rec, i, textCheck));
    return out;
  }
  // A field of the common attributes of every data set of a record (layers by name).
  static Ints colours(const Cts& rec) {
    Ints out;
    for (int i = 0; i < rec.datCount; ++i) out.push_back(rec.dats[i].attr.color.value);
    return out;
  }
  static std::vector<std::string> layers(const Cts& rec) {
    std::vector<std::string> out;
    for (int i = 0; i < rec.datCount; ++i) out.push_back(layerOf(rec.dats[i]));
    return out;
  }
};

TEST_F(Categories, EveryDataSetFallsInOneCategory) {
  ASSERT_EQ(list(DB_CNV, LK_ENTITIES).count, 1) << "the fixture expects one record of entities";
  // A SEQEND has the category of the sequence it closes: number 11 is CAT_POLYLINE, number 14
  // CAT_ATTRIBUTE. XREF0 falls back to CAT_BLOCK for want of a path, and *x2 does so because of
  // its small x.
  EXPECT_EQ(categories(entities(), 1),
            (Ints{CAT_DIMENSION, CAT_HATCH, CAT_ATTACH, CAT_BLOCK, CAT_BLOCK, CAT_BLOCK, CAT_TEXT, 1, CAT_POLYLINE,
                  CAT_POLYLINE, CAT_POLYLINE, CAT_POLYLINE, CAT_BLOCK, CAT_ATTRIBUTE, CAT_ATTRIBUTE}));
  Cts& dimBlock = record(LK_BLOCK, "*D1");
  // The layer plays no part in the category: both POINTs give 0, also the one on DEFPOINTS.
  EXPECT_EQ(categories(dimBlock, 1), (Ints{CAT_OTHERS, 1, CAT_DIMTEXT, 0, 0, CAT_BLOCK, CAT_OTHERS}));
  EXPECT_EQ(categories(dimBlock, 0)[2], CAT_TEXT) << "without the text check";
  EXPECT_EQ(categories(record(LK_BLOCK, "P"), 1)[1], CAT_TEXT) << "no DIMENSION uses P";
  // One classifier serves the whole loop, so anything it keeps between calls must not change its
  // answers from those of the single function.
  EntityClassifier classifier(DB_CNV);
  for (int i = 0; i < entities().datCount; ++i)
    EXPECT_EQ(classifier.categoryOf(entities(), i, 1), entityCategoryOf(DB_CNV, entities(), i, 1)) << i;
  // Category names are found without regard to case; an unknown name gives a false result.
  EXPECT_TRUE(findEntityCategory("dimtext"));
  EXPECT_FALSE(findEntityCategory("CIRCLES"));
}

TEST_F(Categories, DimensionTextsTakeTheirValueAndAreDoneForLaterEntries) {
  // An entry takes three lines: keyword, category, value. DIMTEXT stands before text on purpose:
  // the TEXT of *D1 becomes 3 and the later entry must not turn it into 5.
  settings("CNV_ENTI_COL\nDIMTEXT\n3\nCNV_ENTI_COL\ntext\n5\nCNV_ENTI_COL\nCIRCLES\n4\n");
  assignColourByCategory();
  EXPECT_EQ(colours(record(LK_BLOCK, "*D1")), (Ints{256, 1, 3, 1, 1, 1, 256}))
      << "only the text of the dimension block";
  EXPECT_EQ(colours(record(LK_BLOCK, "ARROW"))[1], 1);
  EXPECT_EQ(colours(entities())[0], 1) << "the DIMENSION keeps its colour";
  EXPECT_EQ(colours(entities())[6], 5) << "a TEXT of the drawing";
  EXPECT_EQ(colours(record(LK_BLOCK, "P"))[1], 5) << "a TEXT of a block no DIMENSION uses";
  // The unknown category is reported by its name and skipped, and the entries before it have still
  // taken effect.
  EXPECT_TRUE(logHas(
      takeLog(),
      "＊ 設定ファイルの「DXF要素ごとの色割付」指示に、未知の要素種類「CIRCLES」が書かれていますが無視します。"));
}

TEST_F(Categories, ADimensionEntryMovesTheDimensionBlockButItsDefinitionPoints) {
  settings("CNV_ENTI_LAY\nDIMENSION\nDIM\n");
  assignLayerByCategory();
  // The two POINTs differ only in layer and place: the one on 0 moves to DIM, the one on DEFPOINTS
  // stays. The TEXT stays on 0 although no DIMTEXT entry claims it.
  EXPECT_EQ(layers(record(LK_BLOCK, "*D1")),
            (std::vector<std::string>{"0", "DIM", "0", "DEFPOINTS", "DIM", "DIM", "0"}))
      << "BLOCK and ENDBLK, the text and the definition point keep their layers";
  EXPECT_EQ(layers(record(LK_BLOCK, "ARROW"))[1], "DIM") << "a block nested in the dimension block";
  EXPECT_EQ(layerOf(entities().dats[0]), "DIM");
  EXPECT_EQ(record(LK_LAYER, "DIM").inUse, 1) << "the missing target layer is made";
}

TEST_F(Categories, ReferenceEntriesReachTheirBlocksAndEndOnCycles) {
  // BLOCK is listed twice with different colours, so that 6 in the results proves the later entry
  // won over 4.
  settings("CNV_ENTI_COL\nHATCH\n2\nCNV_ENTI_COL\nATTACH\n3\nCNV_ENTI_COL\nBLOCK\n4\nCNV_ENTI_COL\nBLOCK\n6\n");
  assignColourByCategory();
  EXPECT_EQ(colours(entities()), (Ints{1, 2, 3, 6, 6, 6, 1, 1, 1, 1, 1, 1, 6, 1, 1}))
      << "the last BLOCK entry counts; an ATTRIB is no BLOCK";
  EXPECT_EQ(colours(record(LK_BLOCK, "*X1"))[1], 2);
  EXPECT_EQ(colours(record(LK_BLOCK, "*x2"))[1], 6) << "an INSERT of *x2 is a BLOCK";
  // This is a TEXT, and no entry names TEXT: it gets 6 only because the BLOCK entry reaches into
  // the contents of P.
  EXPECT_EQ(colours(record(LK_BLOCK, "P"))[1], 6);
  EXPECT_EQ(colours(record(LK_BLOCK, "Q"))[1], 6) << "the walk P -> Q -> P ends";
  EXPECT_EQ(colours(record(LK_BLOCK, "*D1"))[1], 1) << "no DIMENSION entry";
}

TEST_F(Categories, ColoursMapByMagnitudeAndKeepTheSignOfSwitchedOffLayers) {
  // Each entry is a colour followed by its replacement. The entry from -1 comes first, so a lookup
  // with the sign kept would find it and give 5.
  settings("CNV_COL_COL\n-1\n5\nCNV_COL_COL\n1\n2\nCNV_COL_COL\n7\n8\n");
  Dat& layer0 = record(LK_LAYER, "0").dats[0];
  // A negative layer colour means the layer is off. The expected result is magnitude 1 mapped to 2
  // with the sign put back, hence -2.
  setFieldInt(componentField(layer0, 62), -1);
  // Dimension colour variables keep their colour in group 70, not 62. The temporary vector lives
  // until the end of this statement, so its pointer is good for this call only.
  dbAddHeaderVariable(DB_CNV, "$DIMCLRD", std::vector<Grp>{intGroup(70, 7)}.data(), 1);
  // Only colour to colour entries are set, so this step must leave the 1s alone; otherwise the
  // results of the next step would differ.
  assignColourByCategory();  // nothing listed: no change
  reassignColours();
  EXPECT_EQ(fieldInt(componentField(layer0, 62)), -2) << "looked up as 1; the entry from -1 before it matches nothing";
  EXPECT_EQ(colours(entities())[0], 2);
  EXPECT_EQ(colours(record(LK_BLOCK, "Q"))[1], 2);
  EXPECT_EQ(dbGetHeaderVarValue(DB_CNV, "$DIMCLRD", 70)->value.i, 8);
}

}  // namespace
}  // namespace tessaly::testing
