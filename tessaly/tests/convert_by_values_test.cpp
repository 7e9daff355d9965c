// BYLAYER and BYBLOCK colours and linetypes replaced by direct values: block
// copies per inherited set of values, names, layers and the header.
#include "convert/by_values.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

class ByValues : public ConversionTest {
 protected:
  static std::string layers(std::initializer_list<const char*> items) {
    std::string out = dxfText({"0|TABLE|2|LAYER"});
    for (const char* item : items) out += dxfText({item});
    return out + dxfText({"0|ENDTAB"});
  }
  // The block names of the INSERTs of ENTITIES, in order.
  static Strings insertedNames() {
    Strings out;
    DbListEntry& l = list(DB_CNV, LK_ENTITIES);
    for (int r = 0; r < l.count; ++r)
      for (int d = 0; d < l.records[r].datCount; ++d)
        if (l.records[r].dats[d].type == DT_INSERT) out.push_back(text(l.records[r].dats[d], 2));
    return out;
  }
  // "colour linetype" of each data set of a block between BLOCK and ENDBLK.
  static Strings contents(const char* name) {
    Strings out;
    Cts* rec = dbSearchCtsByName(DB_CNV, LK_BLOCK, name);
    for (int d = 1; rec && d + 1 < rec->datCount; ++d)
      out.push_back(std::to_string(fieldInt(&rec->dats[d].attr.color)) + " " + str(&rec->dats[d].attr.linetype));
    return out;
  }
};

const char* kLayerFive = "0|LAYER|2|5|70|0|62|5|6|DASHED";
const char* kLayerRed = "0|LAYER|2|RED|70|0|62|1|6|CENTER";

TEST_F(ByValues, ABlockIsCopiedOncePerDistinctInheritedValue) {
  prepare(dxfText({"0|INSERT|8|0|62|1|2|B|10|0|20|0|30|0", "0|INSERT|8|0|62|3|2|B|10|5|20|0|30|0",
                   "0|INSERT|8|0|62|1|2|B|10|9|20|0|30|0"}),
          dxfText({"0|BLOCK|8|0|2|B|70|0|10|0|20|0|30|0|3|B", "0|LINE|8|0|62|0|10|0|20|0|30|0|11|1|21|0|31|0",
                   "0|LINE|8|5|10|0|20|1|30|0|11|1|21|1|31|0", "0|ENDBLK|8|0"}),
          layers({kLayerFive}));
  convertByToDirect(BY_COLOURS | BY_LINETYPES);
  EXPECT_EQ(insertedNames(), (Strings{"B_1", "B_2", "B_1"}));
  // The BYBLOCK line takes each reference's colour; the BYLAYER line on layer 5
  // takes its layer's values in every copy, and in the original it is no reason to copy.
  EXPECT_EQ(contents("B_1"), (Strings{"1 CONTINUOUS", "5 DASHED"}));
  EXPECT_EQ(contents("B_2"), (Strings{"3 CONTINUOUS", "5 DASHED"}));
  // What is left in the original holds direct values too.
  EXPECT_EQ(contents("B"), (Strings{"7 CONTINUOUS", "5 DASHED"}));
}

TEST_F(ByValues, ValuesResolveByTheSelectorAndTheLayers) {
  struct Case {
    const char* name;
    const char* entity;
    int selector;
    const char* expected;  // colour and linetype of the entity afterwards
  } cases[] = {
      {"absent values take the layer's", "0|LINE|8|RED|10|0|20|0|30|0|11|1|21|0|31|0", 3, "1 CENTER"},
      {"BYLAYER takes the layer's", "0|LINE|8|RED|62|256|6|BYLAYER|10|0|20|0|30|0|11|1|21|0|31|0", 3, "1 CENTER"},
      {"BYBLOCK at the top level is 7 and CONTINUOUS", "0|LINE|8|RED|62|0|6|BYBLOCK|10|0|20|0|30|0|11|1|21|0|31|0",
       3, "7 CONTINUOUS"},
      {"colours only: linetypes stay", "0|LINE|8|RED|62|256|6|BYLAYER|10|0|20|0|30|0|11|1|21|0|31|0", 1,
       "1 BYLAYER"},
      {"linetypes only: colours stay", "0|LINE|8|RED|62|0|6|BYLAYER|10|0|20|0|30|0|11|1|21|0|31|0", 2, "0 CENTER"},
      {"a layer that is off gives its negative colour", "0|LINE|8|OFF|10|0|20|0|30|0|11|1|21|0|31|0", 1, "-2 BYLAYER"},
      {"an unknown layer gives 7 and CONTINUOUS", "0|LINE|8|NOWHERE|62|256|10|0|20|0|30|0|11|1|21|0|31|0", 3,
       "7 CONTINUOUS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(dxfText({c.entity}), "", layers({kLayerRed, "0|LAYER|2|OFF|70|0|62|-2|6|CONTINUOUS"}));
    // NOWHERE stays unknown: the read made its record, which the step must not find.
    dbDeleteCts(DB_CNV, LK_LAYER, "NOWHERE");
    convertByToDirect(c.selector);
    const Dat& line = at(0);
    EXPECT_EQ(std::to_string(fieldInt(&line.attr.color)) + " " + str(&line.attr.linetype), c.expected);
  }
}

TEST_F(ByValues, LayersOffAndHeaderValuesBecomeSignedSevenAndContinuous) {
  prepare(dxfText({"0|LINE|8|0|10|0|20|0|30|0|11|1|21|0|31|0"}), "",
          layers({"0|LAYER|2|DARK|70|0|62|-256|6|BYLAYER"}));
  dbAddHeaderVariable(DB_CNV, "$CECOLOR", std::vector<Grp>{intGroup(62, 0)}.data(), 1);
  convertByToDirect(BY_COLOURS | BY_LINETYPES);
  const Dat& dark = dbSearchCtsByName(DB_CNV, LK_LAYER, "DARK")->dats[0];
  EXPECT_EQ(fieldInt(componentField(dark, 62)), -7);
  EXPECT_EQ(str(componentField(dark, 6)), "CONTINUOUS");
  EXPECT_EQ(dbGetHeaderVarValue(DB_CNV, "$CECOLOR", 62)->value.i, 7);
  ASSERT_NE(dbGetHeaderVarValue(DB_CNV, "$DIMCLRT", 70), nullptr);  // added as 7
  EXPECT_EQ(dbGetHeaderVarValue(DB_CNV, "$DIMCLRT", 70)->value.i, 7);
}

TEST_F(ByValues, NestedBlocksAreCopiedThroughEveryLevelAndCyclesEnd) {
  // OUTER holds an INSERT of INNER on layer "0" with BYBLOCK colour, and an
  // INSERT of itself; INNER's line takes the colour of the top-level reference.
  prepare(dxfText({"0|INSERT|8|RED|62|2|2|OUTER|10|0|20|0|30|0", "0|INSERT|8|RED|62|4|2|OUTER|10|9|20|0|30|0"}),
          dxfText({"0|BLOCK|8|0|2|INNER|70|0|10|0|20|0|30|0|3|INNER",
                   "0|LINE|8|0|62|0|10|0|20|0|30|0|11|1|21|0|31|0", "0|ENDBLK|8|0",
                   "0|BLOCK|8|0|2|OUTER|70|0|10|0|20|0|30|0|3|OUTER", "0|INSERT|8|0|62|0|2|INNER|10|0|20|0|30|0",
                   "0|INSERT|8|0|2|OUTER|10|5|20|0|30|0", "0|ENDBLK|8|0"}),
          layers({kLayerRed}));
  convertByToDirect(BY_COLOURS | BY_LINETYPES);
  EXPECT_EQ(insertedNames(), (Strings{"OUTER_1", "OUTER_2"}));
  // Layer "0" inside takes the reference's layer RED: colour 1, linetype CENTER.
  EXPECT_EQ(contents("OUTER_1"), (Strings{"2 CENTER", "1 CENTER"}));
  Cts* outer = dbSearchCtsByName(DB_CNV, LK_BLOCK, "OUTER_2");
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(text(outer->dats[1], 2), "INNER_2");
  EXPECT_EQ(text(outer->dats[2], 2), "OUTER");  // the cycle is not entered again
  EXPECT_EQ(contents("INNER_1"), (Strings{"2 CENTER"}));
  EXPECT_EQ(contents("INNER_2"), (Strings{"4 CENTER"}));
}

TEST_F(ByValues, DimensionStylesAreCopiedPerInheritedColour) {
  // S colours its dimension lines BYLAYER and its extension lines BYBLOCK.
  prepare(dxfText({"0|DIMENSION|8|RED|62|2|3|S|10|0|20|0|30|0|70|0", "0|DIMENSION|8|GREEN|62|2|3|S|10|5|20|0|30|0|70|0",
                   "0|DIMENSION|8|RED|62|2|3|S|10|9|20|0|30|0|70|0", "0|DIMENSION|8|RED|62|4|3|S|10|9|20|0|30|0|70|0"}),
          "",
          layers({kLayerRed, "0|LAYER|2|GREEN|70|0|62|3|6|CONTINUOUS"}) +
              dxfText({"0|TABLE|2|DIMSTYLE|0|DIMSTYLE|2|S|70|0|176|256|177|0|178|5|0|ENDTAB"}));
  convertByToDirect(BY_COLOURS);
  Strings styles;
  for (int n = 0; n < 4; ++n) styles.push_back(text(at(n), 3));
  EXPECT_EQ(styles, (Strings{"S_1", "S_2", "S_1", "S_3"}));
  // The copies: DIMCLRD the layer's colour, DIMCLRE the dimension's, DIMCLRT as it was.
  Strings colours;
  for (const char* name : {"S_1", "S_2", "S_3"}) {
    const Dat& style = dbSearchCtsByName(DB_CNV, LK_DIMSTYLE, name)->dats[0];
    colours.push_back(std::to_string(fieldInt(componentField(style, 176))) + " " +
                      std::to_string(fieldInt(componentField(style, 177))) + " " +
                      std::to_string(fieldInt(componentField(style, 178))));
  }
  EXPECT_EQ(colours, (Strings{"1 2 5", "3 2 5", "1 4 5"}));
}

TEST_F(ByValues, ADimensionInsideACopiedBlockNamesTheStyleOfItsCopysColour) {
  // B holds a BYBLOCK DIMENSION of style S, whose dimension lines are BYBLOCK:
  // each copy of B needs the style copy of its own reference's colour.
  prepare(dxfText({"0|INSERT|8|0|62|1|2|B|10|0|20|0|30|0", "0|INSERT|8|0|62|3|2|B|10|5|20|0|30|0"}),
          dxfText({"0|BLOCK|8|0|2|B|70|0|10|0|20|0|30|0|3|B", "0|DIMENSION|8|0|62|0|3|S|10|0|20|0|30|0|70|0",
                   "0|ENDBLK|8|0"}),
          dxfText({"0|TABLE|2|DIMSTYLE|0|DIMSTYLE|2|S|70|0|176|0|177|0|178|0|0|ENDTAB"}));
  convertByToDirect(BY_COLOURS);
  EXPECT_EQ(insertedNames(), (Strings{"B_1", "B_2"}));
  Strings seen;
  for (const char* block : {"B_1", "B_2"}) {
    Cts* copy = dbSearchCtsByName(DB_CNV, LK_BLOCK, block);
    ASSERT_NE(copy, nullptr);
    const std::string style = text(copy->dats[1], 3);
    const Dat& record = dbSearchCtsByName(DB_CNV, LK_DIMSTYLE, style.c_str())->dats[0];
    seen.push_back(std::to_string(fieldInt(&copy->dats[1].attr.color)) + " " +
                   std::to_string(fieldInt(componentField(record, 176))));
  }
  EXPECT_EQ(seen, (Strings{"1 1", "3 3"}));
}

TEST_F(ByValues, MlineStyleCopiesAreToldApartByTheLinetypesTheyResolveWithColoursOnly) {
  // M's element is BYBLOCK in linetype only. A copy resolves it in every mode, so
  // two MLINEs of one colour but two linetypes need two copies.
  auto mline = [](const char* linetype) {
    return "0|MLINE|8|0|62|1|6|" + std::string(linetype) +
           "|2|M|40|1|70|0|71|0|72|2|73|1|10|0|20|0|30|0|11|0|21|0|31|0|12|1|22|0|32|0|13|0|23|1|33|0|74|2|41|0|41|0|"
           "75|0|11|1|21|0|31|0|12|1|22|0|32|0|13|0|23|1|33|0|74|2|41|0|41|0|75|0";
  };
  prepareWithObjects(dxfText({mline("DASHED").c_str(), mline("CENTER").c_str()}),
                     dxfText({"0|MLINESTYLE|2|M|70|0|3||62|2|51|90|52|90|71|1|49|0|62|5|6|BYBLOCK"}));
  convertByToDirect(BY_COLOURS);
  Strings seen;
  for (int n = 0; n < 2; ++n) {
    const std::string style = text(at(n), 2);
    const Dat& record = dbSearchCtsByName(DB_CNV, LK_MLINESTYLE, style.c_str())->dats[0];
    const char* element = componentPointer<char>(record.component, MLINESTYLE_ELEMENTS);
    ASSERT_NE(element, nullptr);
    seen.push_back(style + " " + strText(lgcGetStrID(element + 16, SID_BYLAYER)));
  }
  EXPECT_EQ(seen, (Strings{"M_1 DASHED", "M_2 CENTER"}));
}

TEST_F(ByValues, ADerivedNameTooLongForTheTargetIsCutAndMadeUnique) {
  const std::string name(31, 'L');
  const std::string insert = "0|INSERT|8|0|62|1|2|" + name + "|10|0|20|0|30|0";
  const std::string block = "0|BLOCK|8|0|2|" + name + "|70|0|10|0|20|0|30|0|3|" + name;
  prepare(dxfText({insert.c_str()}),
          dxfText({block.c_str(), "0|LINE|8|0|62|0|10|0|20|0|30|0|11|1|21|0|31|0", "0|ENDBLK|8|0"}));
  db().nameLengthLimit = 31;
  convertByToDirect(BY_COLOURS);
  const Strings names = insertedNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_LE(names[0].size(), 31u);
  EXPECT_NE(names[0], name);
  Cts* copy = dbSearchCtsByName(DB_CNV, LK_BLOCK, names[0].c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(fieldInt(&copy->dats[1].attr.color), 1);
}

}  // namespace
}  // namespace tessaly::testing
