// VIEWPORT settings between "MVIEW" extended data and the entity's groups.
#include "repair/viewport.h"

#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

// Holds one VIEWPORT data set as a member, outside the database lists, next to a DB_CNV with the
// layers KEEP and OLD that its frozen-layer handles can refer to.
class ViewportData : public RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    createRoot();
    // TearDown clears vp_ whether or not a test has built it, so it has to start as an empty data
    // set.
    std::memset(&vp_, 0, sizeof vp_);
    addLayerRecord(DB_CNV, dbStrRegister(DB_CNV, "KEEP"), -1, -1, 7, 1);
    addLayerRecord(DB_CNV, dbStrRegister(DB_CNV, "OLD"), -1, -1, 7, 1);
  }
  void TearDown() override {
    lgcClearDATs(&vp_, 1);
    RepairTest::TearDown();
  }
  // Gives the layer's handle as text, the form a 341 group holds. The lookup goes by name and its
  // result is used at once, so the layer must still bear that name: take the handle before a
  // rename.
  std::string handleOf(const char* layer) {
    Dat& d = dbSearchCtsByName(DB_CNV, LK_LAYER, layer)->dats[0];
    char buf[32];
    handleVal2Str(buf, sizeof buf, d.handleLow, d.handleHigh);
    return buf;
  }
  // Puts the group 0 type name in front, so callers list just the other groups. vp_ is not cleared
  // first; build it once per test.
  Dat& build(std::vector<Grp> groups) {
    groups.insert(groups.begin(), textGroup(0, "VIEWPORT"));
    lgcCreateDATByGRPs(DB_CNV, &vp_, LK_ENTITIES, DT_VIEWPORT, 3, 0, groups.data(), static_cast<int>(groups.size()));
    return vp_;
  }
  // Pairs the frozen layers' names with their handles. Names are read through
  // VIEWPORT_FROZEN_FLAGS and handles through VIEWPORT_FROZEN_LAYERS, both in entries 6 bytes
  // apart, so entry 2 starts at byte 12.
  std::vector<std::pair<std::string, std::string>> frozen() const {
    std::vector<std::pair<std::string, std::string>> out;
    int n = componentCount(vp_.component, VIEWPORT_FROZEN_COUNT);
    const char* names = componentPointer<const char>(vp_.component, VIEWPORT_FROZEN_FLAGS);
    const char* handles = componentPointer<const char>(vp_.component, VIEWPORT_FROZEN_LAYERS);
    for (int i = 0; i < n; ++i) out.emplace_back(str(names + 6 * i), str(handles + 6 * i));
    return out;
  }
  double real(int code) const { return lgcGetDVal(componentField(vp_, code), -1); }

  Dat vp_;
};

TEST_F(ViewportData, SettingsGoToMviewDataAndComeBack) {
  Dat& vp = build({realGroup(10, 1), realGroup(20, 1), realGroup(51, 90), realGroup(45, 12.5), realGroup(17, 3),
                   intGroup(90, 256 | 8192 | 16 | 0x10000, GVT_LONG), textGroup(341, handleOf("KEEP").c_str()),
                   textGroup(341, "FFFF")});
  writeViewportXData(DB_CNV, vp);
  std::vector<int> codes;
  for (int i = 0; i < vp.xdata.count; ++i) codes.push_back(Grp(vp.xdata.grps[i]).code);
  // The handle FFFF belongs to no layer, so the two 341 groups give a single 1003 group, at index
  // 34, with two groups after it. A failure has to stop the test here, as the lines below index
  // the groups by position.
  ASSERT_EQ(codes.size(), 37u) << "one frozen layer exists";
  EXPECT_EQ(codes[34], 1003);
  auto realAt = [&](int i) -> double { return vp.xdata.grps[i].value.d; };
  auto intAt = [&](int i) -> int { return vp.xdata.grps[i].value.i; };
  EXPECT_EQ(codes[10], 1040);
  EXPECT_EQ(realAt(10), 1.5707963267948966) << "twist angle in radians";
  EXPECT_EQ(realAt(4), 3.0) << "view target first";
  EXPECT_EQ(intAt(21), 1) << "snap";
  EXPECT_EQ(intAt(24), 2) << "snap isometric pair";

  // Reading back: values from the data, flag bits outside the ones the data carries kept.
  lgcSetDXFVAL_FLT(componentField(vp, 51), 0, DXFVAL_PRESENT);
  // The fields are spoilt before reading back. Bit 1 is carried by the data, where it is off, so
  // it must vanish; 0x10000 is not carried and must survive from the field; 256, 8192 and 16 must
  // return from the data.
  lgcSetDXFVAL_INT(componentField(vp, 90), 0x10000 | 1, DXFVAL_PRESENT);
  readViewportXData(DB_CNV, vp);
  EXPECT_DOUBLE_EQ(real(51), 90.0);
  EXPECT_EQ(real(45), 12.5);
  EXPECT_EQ(lgcGetIVal(componentField(vp, 90), 0), 256 | 8192 | 16 | 0x10000);
  EXPECT_EQ(frozen(), (std::vector<std::pair<std::string, std::string>>{{"KEEP", handleOf("KEEP")}}));
}

// The layer is found through its handle, so after the rename the entry shows NEW with the old
// handle. FFFF drops out and the remaining two keep their order.
TEST_F(ViewportData, FrozenLayersFollowRenamesAndDropWhatIsGone) {
  std::string old = handleOf("OLD");
  Dat& vp = build({textGroup(341, old.c_str()), textGroup(341, "FFFF"), textGroup(341, handleOf("KEEP").c_str())});
  dbStrChange(DB_CNV, dbSearchCtsByName(DB_CNV, LK_LAYER, "OLD")->nameId, "NEW");
  repairViewportFrozenLayers(DB_CNV, vp);
  EXPECT_EQ(frozen(), (std::vector<std::pair<std::string, std::string>>{{"NEW", old}, {"KEEP", handleOf("KEEP")}}));
}

}  // namespace
}  // namespace tessaly::testing
