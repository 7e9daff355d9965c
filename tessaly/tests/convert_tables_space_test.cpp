// The layer order, the $LTSCALE override and the choice of model or paper space.
#include "convert/space_layers.h"
#include "tests/convert_tables_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// The name is appended on its own with its line end, because dxfText takes literal pieces that it
// splits at each bar.
std::string layer(const char* name) {
  return dxfText({"0|LAYER|2"}) + name + "\n" + dxfText({"70|0|62|7|6|CONTINUOUS"});
}
// An empty argument leaves group 67 out, "0" writes it as model space and "1" as paper space.
std::string line(const char* space) {
  return dxfText({"0|LINE|8|0"}) + (*space ? dxfText({"67"}) + space + "\n" : "") + dxfText({"10|0|20|0|11|1|21|1"});
}

class SpaceAndLayers : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    std::string tables =
        dxfText({"0|TABLE|2|LAYER|70|4"}) + layer("0") + layer("A") + layer("B") + layer("C") + dxfText({"0|ENDTAB"});
    // The block holds five data sets, BLOCK, the three lines and ENDBLK, so its expected marks
    // below have five places.
    std::string blocks =
        dxfText({"0|BLOCK|8|0|2|K|70|0|10|0|20|0"}) + line("") + line("0") + line("1") + dxfText({"0|ENDBLK|8|0"});
    prepare(drawing("AC1009", tables, blocks, line("") + line("0") + line("1")));
  }
  static std::vector<int> marks(int kind) {
    std::vector<int> out;
    DbListEntry& l = list(DB_CNV, kind);
    for (int r = 0; r < l.count; ++r)
      for (int d = 0; d < l.records[r].datCount; ++d) out.push_back(l.records[r].dats[d].deleteMark);
    return out;
  }
  static Grp* tilemode() { return dbGetHeaderVarValue(DB_CNV, "$TILEMODE", 70); }
  // Reads through the pointer without a check, so $LTSCALE must exist by then; tilemode() hands
  // back the pointer because its absence is itself a result.
  static double ltscale() { return dbGetHeaderVarValue(DB_CNV, "$LTSCALE", 40)->value.d; }
};

TEST_F(SpaceAndLayers, LayersNamedComeFirstAndTheOthersKeepTheirOrder) {
  // "b" finds layer B whatever its case, and NONE names no layer and is passed over without a
  // message, so only the two layers left out of the list are logged.
  settings("LAY_SORT\n1\nSORT_LAY\nb\nSORT_LAY\nNONE\nSORT_LAY\nA\n");
  sortLayers();
  EXPECT_EQ(names(DB_CNV, LK_LAYER), (Strings{"B", "A", "0", "C"}));
  std::vector<std::string> log = takeLog();
  EXPECT_TRUE(logHas(log, "： 画層順序並べ替えで指定されなかった画層「0」は、並びの3番目に移しました。"));
  EXPECT_TRUE(logHas(log, "： 画層順序並べ替えで指定されなかった画層「C」は、並びの4番目に移しました。"));
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(SpaceAndLayers, SpaceSelectionMarksTheOtherSpaceAndSetsTilemodeFromGx5On) {
  struct Case {
    int space, version;
    std::vector<int> entities, block;
    int tilemode;  // -1: untouched
  } cases[] = {
      {1, DXF_R12J, {0, 0, 1}, {0, 0, 0, 1, 0}, 1},
      {1, DXF_GX3, {0, 0, 1}, {0, 0, 0, 1, 0}, -1},
      {2, DXF_R14, {1, 1, 0}, {0, 0, 1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space * 10 + c.version);
    // A fresh copy clears the marks of the previous case. $TILEMODE then goes too, so a value
    // found afterwards was put there by selectSpace, and a null pointer proves that it added
    // nothing.
    dbRestore(DB_CNV, DB_ORG);
    dbDeleteCts(DB_CNV, LK_HEADER, "$TILEMODE");
    settings("SPACE_CNV\n" + std::to_string(c.space) + "\n", c.version);
    selectSpace();
    EXPECT_EQ(marks(LK_ENTITIES), c.entities);
    EXPECT_EQ(marks(LK_BLOCK), c.block) << "a block's data sets without 67 stay";
    if (c.tilemode < 0)
      EXPECT_EQ(tilemode(), nullptr);
    else
      EXPECT_EQ(tilemode()->value.i, c.tilemode);
  }
}

TEST_F(SpaceAndLayers, LtscaleIsOverriddenWhenGivenForTheHeaderMethod) {
  dbDeleteCts(DB_CNV, LK_HEADER, "$LTSCALE");
  // Method 1 keeps the header out of it, so the deleted variable stays missing. The next block
  // leaves the method out and the value is written, so the method does not carry over from one
  // block to the next.
  settings("LT_SCALE_METHOD\n1\nVAR_LTSCALE\n2.5\n");
  applyLtscaleOverride();
  EXPECT_EQ(dbGetHeaderVarValue(DB_CNV, "$LTSCALE", 40), nullptr);
  settings("VAR_LTSCALE\n2.5\n");
  applyLtscaleOverride();
  EXPECT_EQ(ltscale(), 2.5) << "added";
  settings("VAR_LTSCALE\n4\n");
  applyLtscaleOverride();
  EXPECT_EQ(ltscale(), 4) << "replaced";
  settings("");
  applyLtscaleOverride();
  EXPECT_EQ(ltscale(), 4) << "VAR_LTSCALE not given";
}

}  // namespace
}  // namespace tessaly::testing
