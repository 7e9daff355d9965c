// DIMENSIONs turned into INSERTs of their renamed blocks.
#include "convert/dimension_insert.h"
#include "db/geometry.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

// An empty block, just BLOCK and ENDBLK; flags 1 makes it anonymous.
std::string dimInsertBlock(const char* name, int flags) {
  return dxfText({"0|BLOCK|8|0|2"}) + name + "\n" + dxfText({"70"}) + std::to_string(flags) + "\n" +
         dxfText({"10|0|20|0|30|0|0|ENDBLK|8|0"});
}

// Entity 0 is a DIMENSION of *D3 on layer DIM with a handle, its definition
// point (12) at (7, 8, 9); entity 1 a DIMENSION without a block name.
class DimensionToInsert : public RepairTest {
 protected:
  // *D3 is written first and is therefore block record 0; the extra blocks follow from record 1.
  // Each call loads the drawing anew, so cases do not see each other's renames.
  void build(const std::string& extraBlocks) {
    load(drawing("AC1009", "", dimInsertBlock("*D3", 1) + extraBlocks,
                 dxfText({"0|DIMENSION|5|2A|8|DIM|62|3|2|*D3|10|1|20|2|30|0|12|7|22|8|32|9|70|4",
                          "210|0|220|0|230|1|1001|ACAD|1000|KEEP", "0|DIMENSION|8|0|10|0|20|0|70|0"})));
    dbRestore(DB_CNV, DB_ORG);
    // The repair passes leave references and the block record sharing one name string.
    lgcChgDXFVAL_STR(componentField(entity(DB_CNV, 0), 2), list(DB_CNV, LK_BLOCK).records[0].nameId, 0);
  }
  static Cts* entities() { return list(DB_CNV, LK_ENTITIES).records; }
  // Turns a position counted over all records into a record number, as the entities may be spread
  // over several. With two records of one data set each, index 1 passes record 0 (seen becomes 1)
  // and gives 1; past the end it gives -1.
  static int recordOf(int index) {
    DbListEntry& l = list(DB_CNV, LK_ENTITIES);
    int seen = 0;
    for (int r = 0; r < l.count; ++r) {
      if (index < seen + l.records[r].datCount) return r;
      seen += l.records[r].datCount;
    }
    return -1;
  }
  // The matching position inside that record. The count of the record just passed is subtracted
  // before r moves on: in the same example index 1 becomes 0 in record 1.
  static int indexIn(int index) {
    DbListEntry& l = list(DB_CNV, LK_ENTITIES);
    for (int r = 0; r < l.count; index -= l.records[r].datCount, ++r)
      if (index < l.records[r].datCount) return index;
    return -1;
  }
  static void* convert(int index) { return dimensionToInsert(entities(), recordOf(index), indexIn(index)); }
};

TEST_F(DimensionToInsert, TheBlockLosesItsStarAndItsAnonymousFlagAndTheInsertKeepsTheDimensionsAttributes) {
  // The star becomes S, and while a name is taken a counter from 0 is added. The last case has sd3
  // and SD3_0, so names collide without regard to case and the result is SD3_1.
  struct Case {
    std::string taken, expected;
  } cases[] = {{"", "SD3"}, {dimInsertBlock("SD3", 0), "SD3_0"}, {dimInsertBlock("sd3", 0) + dimInsertBlock("SD3_0", 0), "SD3_1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    build(c.taken);
    // A copy made before the conversion; only plain numbers are read from it later, not what its
    // pointers lead to.
    Dat before = entity(DB_CNV, 0);
    void* header = convert(0);
    ASSERT_NE(header, nullptr);
    const Dat& insert = entity(DB_CNV, 0);
    ASSERT_EQ(insert.type, DT_INSERT);
    EXPECT_EQ(text(insert, 2), c.expected);
    EXPECT_EQ(names(DB_CNV, LK_BLOCK)[0], c.expected) << "the block record shares the renamed string";
    EXPECT_EQ(header, list(DB_CNV, LK_BLOCK).records[0].dats[0].component);
    // The default of -1 would show a missing group 70, which a default of 0 would hide.
    EXPECT_EQ(lgcGetIVal(componentField(list(DB_CNV, LK_BLOCK).records[0].dats[0], 70), -1), 0);
    // The INSERT stands at the definition point of group 12, not at the DIMENSION's group 10 (1,
    // 2, 0).
    Point3D at = dxfValVecToPoint(componentField(insert, 10));
    EXPECT_EQ(at.x, 7);
    EXPECT_EQ(at.y, 8);
    EXPECT_EQ(at.z, 9);
    EXPECT_TRUE(fieldPresent(componentField(insert, 10)));
    EXPECT_TRUE(fieldPresent(componentField(insert, 230)));
    EXPECT_EQ(insert.handleLow, before.handleLow);
    EXPECT_EQ(insert.line, before.line);
    EXPECT_EQ(str(&insert.attr.layer), "DIM");
    EXPECT_EQ(fieldInt(&insert.attr.color), 3);
    EXPECT_EQ(insert.xdata.count, before.xdata.count) << "extended data stays";
    // The DIMENSION is replaced in its place; nothing is added or removed.
    EXPECT_EQ(entityCount(DB_CNV), 2);
  }
}

TEST_F(DimensionToInsert, ANamelessDimensionReferencesSdnonameAndPlainNamesAndOtherTypesStay) {
  build(dimInsertBlock("SDNONAME", 0));
  EXPECT_EQ(convert(1), nullptr) << "SDNONAME is taken, so the INSERT names SDNONAME_0, which does not exist";
  // A null result does not mean that nothing happened: the entity was converted, only no block was
  // found for it.
  EXPECT_EQ(entity(DB_CNV, 1).type, DT_INSERT);
  EXPECT_EQ(text(entity(DB_CNV, 1), 2), "SDNONAME_0");

  build(dimInsertBlock("PLAIN", 1));
  // Points the DIMENSION at PLAIN, record 1, by the same shared string that build uses for *D3.
  lgcChgDXFVAL_STR(componentField(entity(DB_CNV, 0), 2), list(DB_CNV, LK_BLOCK).records[1].nameId, 0);
  EXPECT_NE(convert(0), nullptr);
  EXPECT_EQ(names(DB_CNV, LK_BLOCK), (std::vector<std::string>{"*D3", "PLAIN"}));
  // The anonymous flag goes even when the name has no star and stays as it is.
  EXPECT_EQ(lgcGetIVal(componentField(list(DB_CNV, LK_BLOCK).records[1].dats[0], 70), -1), 0);

  EXPECT_EQ(convert(0), nullptr) << "no longer a DIMENSION";
  EXPECT_EQ(dimensionToInsert(nullptr, 0, 0), nullptr);
  // Index 99 lies beyond the data sets of record 0, and the entity must come through unchanged.
  EXPECT_EQ(dimensionToInsert(entities(), 0, 99), nullptr);
  EXPECT_EQ(entity(DB_CNV, 0).type, DT_INSERT);
}

// Names made from long block names stay within the version's name length
// (31 bytes before R14), the counter kept whole; a name of one character works.
TEST_F(DimensionToInsert, MadeNamesKeepWithinTheNameLengthLimit) {
  // The name has 42 bytes, and so has its form with SD in front, which must lose 11 to fit 31.
  const std::string longName = "*D" + std::string(40, 'X');
  const std::string plain = "SD" + std::string(29, 'X');  // the first candidate, cut to 31 bytes
  // When the cut name is taken, the text gives way to the counter: 2 + 27 + 2 bytes make 31 again.
  // A lone star becomes S, but with S taken the next name is SD_0, not S_0.
  struct Case {
    std::string name, taken, expected;
  } cases[] = {{longName, "", plain},
               {longName, dimInsertBlock(plain.c_str(), 0), "SD" + std::string(27, 'X') + "_0"},
               {"*", "", "S"},
               {"*", dimInsertBlock("S", 0), "SD_0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " -> " + c.expected);
    build(c.taken);
    db().nameLengthLimit = 31;
    // Changes the string behind the id, so the block and the DIMENSION, which share it since
    // build, both take the new name.
    dbStrChange(DB_CNV, list(DB_CNV, LK_BLOCK).records[0].nameId, c.name.c_str());
    convert(0);
    EXPECT_EQ(text(entity(DB_CNV, 0), 2), c.expected);
  }
}

TEST_F(DimensionToInsert, IsTheRepairPassesStep) {
  // The step must be installed before it is called through repairSteps; the result then matches
  // that of a direct call.
  installDimensionToInsert();
  build("");
  repairSteps().dimensionToInsert(entities(), recordOf(0), indexIn(0));
  EXPECT_EQ(text(entity(DB_CNV, 0), 2), "SD3");
}

}  // namespace
}  // namespace tessaly::testing
