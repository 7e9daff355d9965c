// Placement contexts of references: matrices, scale classes and the layer,
// colour and linetype that nested contents take.
#include "convert/placement.h"

#include "convert/plane_geometry.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

// Layer L has colour 5 and linetype DASHED, layer BARE neither.
class Placement : public RepairTest {
 protected:
  // The drawing gives one INSERT with every value spelled out, one with only name and position, a
  // DIMENSION and a LINE, at indexes 0 to 3. Layer BARE has neither group 62 nor group 6, and
  // block B has its base point at (5, 5).
  void SetUp() override {
    RepairTest::SetUp();
    std::string tables = dxfText({"0|TABLE|2|LAYER|70|3", "0|LAYER|2|0|70|0|62|7|6|CONTINUOUS",
                                  "0|LAYER|2|L|70|0|62|5|6|DASHED", "0|LAYER|2|BARE|70|0", "0|ENDTAB"});
    std::string blocks = dxfText({"0|BLOCK|8|0|2|B|70|2|10|5|20|5|30|0|0|ENDBLK|8|0"});
    std::string entities = dxfText({
        "0|INSERT|8|L|62|1|6|HIDDEN|67|1|2|B|10|10|20|20|30|4|41|2|42|3|43|5|50|90|70|3|71|2|44|10|45|5|66|1",
        "0|INSERT|2|B|10|0|20|0",
        "0|DIMENSION|8|0|2|B|10|1|20|1|12|7|22|8|32|9|70|0",
        "0|LINE|8|0|10|0|20|0|11|1|21|0",
    });
    load(drawing("AC1009", tables, blocks, entities));
    dbRestore(DB_CNV, DB_ORG);
  }
  static PlacementContext of(const Dat& dat, int kind) {
    PlacementContext c;
    // Filling the context with a visible byte pattern first shows which fields
    // initPlacementContext leaves untouched. Zeroed memory would hide them behind plausible
    // defaults.
    std::memset(&c, 0x5a, sizeof c);
    initPlacementContext(c, dat, kind);
    return c;
  }
  static Point3D place(Point3D p, const PlacementContext& c) { return transformPoint(p, c.matrix); }
  // Layers and linetypes are held as string ids of the DB_CNV slot, so expected names have to be
  // registered there too.
  static int32_t id(const char* text) { return dbStrRegister(DB_CNV, text); }
};

void expectPoint(Point3D p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

TEST_F(Placement, ContextsTakeTheirReferencesValuesAndDefaults) {
  PlacementContext insert = of(entity(DB_CNV, 0), PLACE_INSERT);
  EXPECT_EQ(insert.columns, 3);
  EXPECT_EQ(insert.rows, 2);
  EXPECT_EQ(insert.columnSpacing, 10);
  EXPECT_EQ(insert.rowSpacing, 5);
  EXPECT_EQ(insert.attributesFollow, 1);
  EXPECT_EQ(insert.paperSpace, 1);
  EXPECT_EQ(insert.mirrorSign, 1.0);
  EXPECT_EQ(strText(insert.layer), std::string("L"));
  EXPECT_EQ(insert.colour, 1);
  // At this point layerColour repeats the reference's own colour 1, although layer L has colour 5.
  EXPECT_EQ(insert.layerColour, 1);
  EXPECT_EQ(strText(insert.linetype), std::string("HIDDEN"));
  EXPECT_EQ(insert.sourceKind, PLACE_INSERT);
  // Scaled (2, 3, 5), turned a quarter, moved to (10, 20); the insertion z is not applied.
  expectPoint(place({1, 1, 1}, insert), 7, 22, 5);

  PlacementContext plain = of(entity(DB_CNV, 1), PLACE_INSERT);
  // A missing layer is marked by -1 here, while the dimension below falls back to layer "0".
  // Colour 256 stands for BYLAYER.
  EXPECT_EQ(plain.layer, -1);
  EXPECT_EQ(plain.colour, 256);
  EXPECT_EQ(plain.linetype, SID_BYLAYER);
  EXPECT_EQ(plain.paperSpace, 0);
  EXPECT_EQ(plain.columns, 1);
  expectPoint(place({1, 2, 3}, plain), 1, 2, 3);

  PlacementContext dimension = of(entity(DB_CNV, 2), PLACE_DIMENSION);
  // The shift comes from group 12, which is (7, 8, 9), and not from group 10. x and y become 8 and
  // 9, and z stays 1 because the shift's z is not used.
  expectPoint(place({1, 1, 1}, dimension), 8, 9, 1);
  EXPECT_EQ(strText(dimension.layer), std::string("0"));

  const Dat& header = list(DB_CNV, LK_BLOCK).records[0].dats[0];
  PlacementContext block = of(header, PLACE_BLOCK);
  EXPECT_EQ(block.layer, -1);
  EXPECT_EQ(block.attributesFollow, 1);
  EXPECT_EQ(block.paperSpace, 0x5a5a5a5a) << "left as it was";
  // A block context takes the base point off: (6, 5) minus (5, 5) is (1, 0).
  expectPoint(place({6, 5, 0}, block), 1, 0, 0);

  PlacementContext other = of(entity(DB_CNV, 3), PLACE_OTHER);
  expectPoint(place({3, 4, 5}, other), 3, 4, 5);

  // Resetting restores the identity matrix and the single column, but leaves colour and similar
  // attributes alone.
  resetPlacementContext(insert);
  expectPoint(place({3, 4, 5}, insert), 3, 4, 5);
  EXPECT_EQ(insert.columns, 1);
  EXPECT_EQ(insert.colour, 1) << "the attributes stay";
}

TEST_F(Placement, ScaleClassesIgnoreZ) {
  // Equality of the sizes of x and y has a tolerance: a difference of 0.0000005 still passes,
  // while 0.000002 counts as distorted. Two negative factors amount to a half turn and are not a
  // mirroring.
  struct Case {
    double x, y, z;
    int expected;
  } cases[] = {{2, 1, 1, SCALE_DISTORTED},       {-1, 1, 1, SCALE_MIRRORED}, {1, 1, 5, SCALE_GENERAL},
               {-2, -2, 1, SCALE_GENERAL},       {0, 0, 1, SCALE_GENERAL},   {-1, 1.0000005, 1, SCALE_MIRRORED},
               {1, 1.000002, 1, SCALE_DISTORTED}};
  for (const Case& c : cases) {
    PlacementContext p{};
    p.scale = {c.x, c.y, c.z};
    EXPECT_EQ(classifyInsertScale(p), c.expected) << c.x << ", " << c.y << ", " << c.z;
  }
}

TEST_F(Placement, ABlocksBasePointIsTakenOffBeforeTheReferencePlacesIt) {
  PlacementContext insert = of(entity(DB_CNV, 1), PLACE_INSERT);
  PlacementContext combined;
  // The block header is the child and the INSERT its parent, so the base point (5, 5) ends up
  // exactly at the insertion point (0, 0).
  combinePlacementContexts(combined, of(list(DB_CNV, LK_BLOCK).records[0].dats[0], PLACE_BLOCK), insert, 1);
  expectPoint(place({5, 5, 0}, combined), 0, 0, 0);
  expectPoint(place({6, 5, 0}, combined), 1, 0, 0);

  // The child's matrix applies first: scale (2, 3) turned a quarter, then the block shift.
  PlacementContext scaled = of(entity(DB_CNV, 0), PLACE_INSERT);
  // The result is written over the parent that is also being read, so combinePlacementContexts has
  // to tolerate that overlap.
  combinePlacementContexts(scaled, of(list(DB_CNV, LK_BLOCK).records[0].dats[0], PLACE_BLOCK), scaled, 0);
  // The base point comes off first: (6, 5) becomes (1, 0), scaled (2, 0), turned (0, 2) and moved
  // to (10, 22). In the other order the result would differ.
  expectPoint(place({6, 5, 0}, scaled), 10, 22, 0);
  EXPECT_EQ(scaled.rotation, 90);
}

// Goes through the layer, colour and linetype rules with identity matrices on both sides, so only
// the attributes matter.
TEST_F(Placement, NestedContentsResolveByLayerAndByBlock) {
  // The parent: an INSERT on layer L, colour 1, linetype HIDDEN; its layer values 5 and DASHED.
  PlacementContext parent{};
  parent.layer = id("L");
  parent.colour = 1;
  parent.linetype = id("HIDDEN");
  parent.layerColour = 5;
  parent.layerLinetype = id("DASHED");
  parent.mirrorSign = -1;
  parent.attributesFollow = 1;
  for (int i = 0; i < 4; ++i) parent.matrix.m[i][i] = 1;
  struct Case {
    const char* layer;  // nullptr: not known
    int colour;
    const char* linetype;
    // With rule 1 contents on layer "0" take over the parent's layer, and with rule 0 they stay on
    // "0". The colours resolve the same way for both.
    int rule;
    const char* wantLayer;
    int wantColour, wantLayerColour;
    const char* wantLinetype;
  } cases[] = {
      {"0", 0, "BYBLOCK", 0, "0", 1, 5, "HIDDEN"},    // BYBLOCK takes the reference's own values
      {"0", 256, "BYLAYER", 0, "0", 5, 5, "DASHED"},  // BYLAYER on layer 0: the reference's layer values
      {"0", 256, "BYLAYER", 1, "L", 5, 5, "DASHED"},
      {"0", 3, "CENTER", 1, "L", 3, 5, "CENTER"},
      {"L", 256, "BYLAYER", 0, "L", 5, 5, "DASHED"},  // its own layer record
      {"L", 0, "BYBLOCK", 0, "L", 1, 5, "HIDDEN"},
      {"BARE", 256, "BYLAYER", 0, "BARE", 1, 1, "HIDDEN"},  // a layer without values: the parent's
      {"MISSING", 256, "", 0, "MISSING", 1, 1, "HIDDEN"},
      {nullptr, 0, "CENTER", 0, "L", 1, 5, "HIDDEN"},  // unknown layer: the parent's layer, colour, linetype
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.layer ? c.layer : "?") << " " << c.colour << " " << c.linetype);
    PlacementContext child{};
    for (int i = 0; i < 4; ++i) child.matrix.m[i][i] = 1;
    // An id of -1 marks a layer that is not known, the same mark that an INSERT without group 8
    // receives.
    child.layer = c.layer ? id(c.layer) : -1;
    child.colour = c.colour;
    child.linetype = id(c.linetype);
    child.mirrorSign = -1;
    PlacementContext out;
    combinePlacementContexts(out, child, parent, c.rule);
    EXPECT_EQ(strText(out.layer), std::string(c.wantLayer));
    EXPECT_EQ(out.colour, c.wantColour);
    // For BARE and MISSING the layer values fall back to the parent's own colour 1, and not to its
    // layer colour 5.
    EXPECT_EQ(out.layerColour, c.wantLayerColour);
    EXPECT_EQ(strText(out.linetype), std::string(c.wantLinetype));
    // The signs multiply, so a mirrored child in a mirrored parent is upright again: -1 * -1 = 1.
    EXPECT_EQ(out.mirrorSign, 1.0);
    EXPECT_EQ(out.attributesFollow, 1);
  }
}

}  // namespace
}  // namespace tessaly::testing
