// The CAD and MAP desegmentation entries: which passes run for which switches, the pass
// flags they leave and the lines they log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "qbase/files.h"
#include "desegment/cad_desegmentation.h"
#include "database_builder.h"
#include "desegment/locational_tree.h"
#include "vectorise/map_composition.h"
#include "desegment/map_desegmentation.h"
#include "tests/test_support.h"
#include "test_drawing.h"

namespace vrtest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the CAD and MAP entries on small hand-built drawings and checks what each leaves behind:
// the database's pass_flags, the composed records and the text of the log. cad_ and map_ are made
// anew for each test, so a switch set in one test does not reach the next. A parameter record made
// with 1 is the kind the CAD entries accept, one made with 2 the kind the MAP entries accept.
class Entries : public VrEngineTest {
 protected:
  void SetUp() override {
    VrEngineTest::SetUp();
    cad_ = vrCreateVrRecogParam(1);
    map_ = vrCreateVrRecogParam(2);
  }
  void TearDown() override {
    vrFreeVrRecogParam(cad_);
    vrFreeVrRecogParam(map_);
    VrEngineTest::TearDown();
  }
  // Three collinear pieces between nodes: one composed line after the vector passes.
  static void Pieces(DbBuilder& db) {
    V_Record* j1 = db.Node(40, 10);
    V_Record* j2 = db.Node(70, 10);
    db.Line(db.Blob(10, 10), j1, {10, 10}, {40, 10});
    db.Line(j1, j2, {40, 10}, {70, 10});
    db.Line(j2, db.Blob(100, 10), {70, 10}, {100, 10});
  }
  vrRecogParam* cad_ = nullptr;
  vrRecogParam* map_ = nullptr;
};

// With only DesegArc set the arc flag is still raised, but the three pieces stay uncomposed and a
// warning is logged; with neither switch set both flags stay 0.
TEST_F(Entries, CadTopologicalSwitchesChooseThePassesAndFlags) {
  struct Case {
    int vec, arc;
    int flag_vec, flag_arc;
    std::size_t composed;
    const char* warning;
  };
  for (const Case& c :
       {Case{1, 0, 1, 0, 1, nullptr},
        Case{0, 1, 0, 1, 0, "VR - VrCadTopoDeseg: Attempting to deseg arcs without desegmenting vectors"},
        Case{0, 0, 0, 0, 0, "VR - VrCadTopoDeseg: Neither DesegVec set nor DesegArc set"}}) {
    SCOPED_TRACE(::testing::Message() << "DesegVec " << c.vec << " DesegArc " << c.arc);
    // The pass flags live in the database, so each case gets its own; a shared one would carry
    // flags and composed lines into the next case.
    DbBuilder db;
    Pieces(db);
    cad_->DesegVec = c.vec;
    cad_->DesegArc = c.arc;
    VrCadTopoDeseg(db.db(), cad_);
    EXPECT_EQ(db.db()->pass_flags[VR_PASS_CAD_TOPO_VECTORS], c.flag_vec);
    EXPECT_EQ(db.db()->pass_flags[VR_PASS_CAD_TOPO_ARCS], c.flag_arc);
    V_Set_first_object(db.db()->objects);
    EXPECT_EQ(RecordsOfType(V_COMPOSED_LINE).size(), c.composed);
    if (c.warning != nullptr) {
      EXPECT_THAT(ReadLog(), HasSubstr(c.warning));
    }
  }
  // Has to come before the repeated run below, which puts this very text in the log.
  EXPECT_THAT(ReadLog(), Not(HasSubstr("already done")));
  DbBuilder db;
  Pieces(db);
  cad_->DesegVec = 1;
  cad_->DesegArc = 1;
  VrCadTopoDeseg(db.db(), cad_);
  VrCadTopoDeseg(db.db(), cad_);
  EXPECT_THAT(ReadLog(),
              HasSubstr("(warning level)\n     VR - VrCadTopoDeseg: DesegVec set when DesegVec already done"));
  EXPECT_THAT(ReadLog(), HasSubstr("VR - VrCadTopoDeseg: DesegArc set when DesegArc already done"));
}

TEST_F(Entries, DroppingComposedLinesFreesTheirPieces) {
  DbBuilder db;
  V_Record* a = db.Line(db.Blob(10, 10), db.Node(40, 10), {10, 10}, {40, 10});
  V_Record* b = db.Line(db.Blob(50, 50), db.Blob(90, 50), {50, 50}, {90, 50});
  V_Record* line = db.Compose(V_COMPOSED_LINE, {a});
  V_Record* arc = db.Compose(V_COMPOSED_ARC, {b});
  // b now has two owners, the arc and the line, so the drop must take out one and keep b marked as
  // owned for the other; a loses its sole owner and its mark.
  DbBuilder::AddOwner(b, line);
  vrCadDropComposedVectors();
  EXPECT_TRUE(RecordsOfType(V_COMPOSED_LINE).empty());
  EXPECT_EQ(a->u.link.owner[0], nullptr);
  EXPECT_FALSE(V_Is_owned(a));
  EXPECT_EQ(b->u.link.owner[0], arc);
  EXPECT_EQ(b->u.link.owner[1], nullptr);
  EXPECT_TRUE(V_Is_owned(b));
}

TEST_F(Entries, SpatialPassesLeaveTheObjectListAsItWasWhenTheyMakeNothing) {
  DbBuilder db;
  db.Line(db.Blob(10, 10), db.Blob(40, 10), {10, 10}, {40, 10});
  db.db()->xmax = 200;
  db.db()->ymax = 200;
  V_Record* before = db.db()->objects;
  cad_->SpatialGap = 0;
  VrCadSpatialDeseg(db.db(), cad_);
  EXPECT_EQ(db.db()->objects, before);
  EXPECT_EQ(before->next, nullptr);
  EXPECT_EQ(db.db()->pass_flags[VR_PASS_CAD_SPATIAL_VECTORS], 1);
  // The flag is set although the pass composed nothing, so a second call on the same database
  // warns.
  VrCadSpatialDeseg(db.db(), cad_);
  EXPECT_THAT(ReadLog(), HasSubstr("VR - VrCadSpatialDeseg: DesegVec set and DesegVec already done"));
  VrMapSpatialDeseg(db.db(), map_);
  EXPECT_EQ(db.db()->objects, before);
  // The TearDown of Entries does not itself release the locational state, so the tests that run
  // spatial passes do it here.
  Release_locational_state();
}

TEST_F(Entries, WrongParameterRecordsEndTheJob) {
  DbBuilder db;
  EXPECT_THROW(VrCadTopoDeseg(db.db(), map_), VrFatalError);
  EXPECT_THROW(VrCadSpatialDeseg(db.db(), map_), VrFatalError);
  EXPECT_THROW(VrMapTopoDeseg(db.db(), cad_), VrFatalError);
  EXPECT_THROW(VrMapBasic(db.db(), cad_), VrFatalError);
  EXPECT_THAT(ReadLog(), HasSubstr("VR - VrMapBasic: vrRecogParam structure not of MAP type"));
}

TEST_F(Entries, MapPolylineStepsInstallTheWidthClassesAndWarnWhenRepeated) {
  DbBuilder db;
  Pieces(db);
  db.db()->xmax = 200;
  db.db()->ymax = 200;
  // The first -1 ends the list: 3, 6 and 9 give three classes, and the 20s behind it are not
  // counted.
  const std::int16_t widths[9] = {3, 6, 9, -1, 20, 20, 20, 20, -1};
  vrSetLineWidths(map_, widths);
  VrMapBasic(db.db(), map_);
  EXPECT_EQ(VrContext().width_class_count, 3);
  EXPECT_EQ(VrContext().width_classes[2], 9);
  EXPECT_EQ(db.db()->pass_flags[VR_PASS_MAP_POLYLINE_TOPOLOGY], 1);
  VrMapBasic(db.db(), map_);
  EXPECT_THAT(ReadLog(), HasSubstr("VR - VrMapTopoDesegPolyline: Attempting to deseg polylines when already done"));
  // Cleared so that the 3 read back below comes from VrMapPolylineDeseg and not from the
  // VrMapBasic calls above.
  VrContext().width_class_count = 0;
  VrMapPolylineDeseg(db.db(), map_);
  EXPECT_EQ(VrContext().width_class_count, 3);
  for (int flag : {VR_PASS_MAP_POLYLINES, VR_PASS_MAP_SPATIAL_POLYLINES}) EXPECT_EQ(db.db()->pass_flags[flag], 1);
  V_Set_first_object(db.db()->objects);
  EXPECT_EQ(RecordsOfType(V_POLYLINE).size(), 1u);
  Release_locational_state();
}

}  // namespace
}  // namespace vrtest
