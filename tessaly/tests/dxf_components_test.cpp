// Typed components built from the groups the reader stored.
#include "base/memory.h"
#include "qbase/cp932_assert.h"
#include "tests/dxf/dxf_support.h"

namespace tessaly::testing {
namespace {

// Builds single data sets from hand-made groups and checks where each group ends up: in the common
// attributes, the typed component, the 102 pack, the extended data, the plain group list, the
// unmapped pack, or nowhere. Tests pass groups to build(), which fills the fixture's one dat_,
// then read it back by group code. Repairs show up as log lines, so several tests also compare
// takeLog(). The last two tests leave dat_ alone and run a real read followed by
// createComponentsOfSlot over slot 0.
class ComponentsFromGroups : public DxfTest {
 protected:
  void SetUp() override {
    DxfTest::SetUp();
    createRoot();
    // Zeroed here because TearDown clears dat_ even after a test that never builds into it.
    std::memset(&dat_, 0, sizeof dat_);
  }
  void TearDown() override {
    lgcClearDATs(&dat_, 1);
    DxfTest::TearDown();
  }
  static Grp at(Grp g, int line) {
    g.line = line;
    return g;
  }
  // Every call fills the same dat_, so a test that builds twice calls lgcClearDATs in between, and
  // a reference from an earlier call then shows the new content.
  Dat& build(int kind, int type, std::vector<Grp> groups) {
    lgcCreateDATByGRPs(DB_ORG, &dat_, kind, type, 7, 0, groups.data(), static_cast<int>(groups.size()));
    return dat_;
  }
  // Looks the offset up by dat_.type, so it follows the latest build. It gives nullptr for a code
  // without a field in that type; real(), present() and text() pass the result on unchecked, so
  // ask them only for codes the type has.
  const char* field(int code) const {
    int offset = componentFieldOffset(dat_.type, code);
    return offset >= 0 ? static_cast<const char*>(dat_.component) + offset : nullptr;
  }
  double real(int code) const { return fieldReal(field(code)); }
  bool present(int code) const { return fieldPresent(field(code)); }
  std::string text(int code) const { return strText(fieldInt(field(code))); }

  Dat dat_;
};

TEST_F(ComponentsFromGroups, ALineTakesItsAttributesAndCoordinates) {
  Dat& d = build(LK_ENTITIES, DT_LINE,
                 {textGroup(0, "LINE"), textGroup(5, "2f"), textGroup(8, "WALL"), intGroup(62, 3), realGroup(10, 1),
                  realGroup(20, 2), realGroup(30, 3), realGroup(11, 4), realGroup(21, 5), realGroup(31, 6),
                  textGroup(999, "note"), at(realGroup(10, 9), 40)});
  EXPECT_EQ(d.handleLow, 0x2Fu);
  EXPECT_STREQ(strText(fieldInt(&d.attr.layer)), "WALL");
  EXPECT_EQ(fieldInt(&d.attr.color), 3);
  EXPECT_DOUBLE_EQ(real(10), 1);  // the first of two groups 10 stays
  EXPECT_DOUBLE_EQ(real(31), 6);
  EXPECT_EQ(d.grpCount, 0);
  // The 999 comment group is dropped altogether: it lands neither in the plain groups nor in the
  // unmapped pack.
  EXPECT_EQ(d.unmapped.count, 0);
  EXPECT_TRUE(logHas(takeLog(), "＊ 不正に重複して現れたGr.は全て削除しました。（40行目のGr.10など）"));
}

TEST_F(ComponentsFromGroups, HandlesTakeTheFirstValidGroup) {
  Dat& d = build(LK_ENTITIES, DT_POINT, {at(textGroup(5, "A1"), 3), at(textGroup(5, "B2"), 5)});
  EXPECT_EQ(d.handleLow, 0xA1u);
  EXPECT_GE(rootOf(DB_ORG).highestHandleLow, 0xA1u);
  lgcClearDATs(&dat_, 1);
  Dat& bad = build(LK_ENTITIES, DT_POINT, {at(textGroup(5, "XYZ"), 9)});
  // An unreadable handle leaves 0 at this stage, although the message speaks of a newly assigned
  // one.
  EXPECT_EQ(bad.handleLow, 0u);
  std::vector<std::string> log = takeLog();
  EXPECT_TRUE(logHas(log, "＊ 余計に現れたハンドルGr.は削除しました。（5行目のGr.5など）"));
  EXPECT_TRUE(
      logHas(log, "＊ ハンドル値として不正なGr.値は、新たなハンドル値を割り当てて修復しました。（9行目のGr.5など）"));
}

TEST_F(ComponentsFromGroups, ReactorsGoToThe102PackAndOwnersByPlace) {
  Dat& d = build(LK_ENTITIES, DT_INSERT,
                 {textGroup(102, "{ACAD_REACTORS"), textGroup(330, "1F"), textGroup(102, "}"), textGroup(330, "AB"),
                  textGroup(100, "AcDbEntity"), textGroup(330, "CD"), textGroup(2, "B"), textGroup(1001, "APP"),
                  intGroup(1070, 5)});
  // The pack keeps its brackets: "{ACAD_REACTORS", the 330 and "}" make 3, so the reactor 1F is at
  // index 1 and is not mistaken for the owner.
  ASSERT_EQ(d.struc102.count, 3);
  // The unary plus gives gtest a promoted temporary instead of a reference to the struct member.
  EXPECT_EQ(+d.struc102.grps[1].code, 330);
  EXPECT_STREQ(strText(fieldInt(&d.attr.owner)), "AB");
  ASSERT_EQ(d.unmapped.count, 1);  // 330 after a marker is no owner and INSERT has no field for it
  EXPECT_STREQ(strText(d.unmapped.grps[0].value.i), "CD");
  EXPECT_EQ(d.xdata.count, 2);
  EXPECT_EQ(text(2), "B");
}

TEST_F(ComponentsFromGroups, MtextJoinsItsChunksAndKeepsOneDirection) {
  std::string longChunk(300, 'z');
  build(
      LK_ENTITIES, DT_MTEXT,
      {textGroup(3, "A"), textGroup(3, "B"), textGroup(1, "C"), realGroup(50, 30), realGroup(11, 1), realGroup(21, 0)});
  EXPECT_EQ(text(1), "ABC");
  // The direction given last wins: here 11/21 follow 50, so 50 loses its present flag. The third
  // build reverses the order and 11 is the one cleared.
  EXPECT_FALSE(fieldFlags(field(50)) & DXFVAL_PRESENT);
  EXPECT_TRUE(present(11));
  lgcClearDATs(&dat_, 1);
  std::vector<Grp> chunks(20000, textGroup(3, std::string(250, 'm').c_str()));
  chunks.push_back(textGroup(1, "end"));
  build(LK_ENTITIES, DT_MTEXT, chunks);
  EXPECT_EQ(text(1).size(), 20000u * 250 + 3) << "twenty thousand chunks are joined whole";
  lgcClearDATs(&dat_, 1);
  build(LK_ENTITIES, DT_MTEXT, {realGroup(11, 1), realGroup(50, 30), at(textGroup(1, longChunk.c_str()), 12)});
  EXPECT_EQ(fieldFlags(field(11)), 0);
  EXPECT_TRUE(present(50));
  EXPECT_EQ(text(1), longChunk) << "a chunk longer than 250 bytes is kept whole";
  lgcClearDATs(&dat_, 1);
  // A newer MTEXT's embedded object repeats 10/11/40 for its columns: the text keeps its own.
  build(LK_ENTITIES, DT_MTEXT,
        {realGroup(10, 5), realGroup(40, 2.5), textGroup(1, "T"), textGroup(101, "Embedded Object"), intGroup(70, 1), realGroup(10, 0), realGroup(11, 9), realGroup(21, 9),
         realGroup(40, 77), textGroup(1001, "APP"), intGroup(1070, 5)});
  EXPECT_DOUBLE_EQ(real(10), 5);
  EXPECT_FALSE(present(11)) << "no direction of its own: the text lies level";
  EXPECT_DOUBLE_EQ(real(40), 2.5);
  EXPECT_EQ(text(1), "T");
  // Extended data after the embedded object is still collected; only the object's own groups are
  // passed over.
  EXPECT_EQ(dat_.xdata.count, 2);
  // Covers all four builds: neither long chunks, a replaced direction nor the embedded object's
  // repeated groups may be logged as repairs.
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(ComponentsFromGroups, LwpolylineVerticesCollectTheirValues) {
  build(LK_ENTITIES, DT_LWPOLYLINE,
        {realGroup(42, 9), intGroup(90, 2, GVT_LONG), realGroup(10, 1), realGroup(20, 2), realGroup(42, 0.5),
         realGroup(10, 3), realGroup(20, 4)});
  // Each group 10 opens a vertex and later values go to the open one. The leading 42 (value 9)
  // comes before any vertex, so the first bulge is 0.5.
  ASSERT_EQ(componentCount(dat_.component, LWPOLYLINE_VERTEX_COUNT), 2);
  const char* v = componentPointer<const char>(dat_.component, LWPOLYLINE_VERTICES);
  EXPECT_DOUBLE_EQ(fieldReal(v + 50), 0.5);  // bulge of the first vertex
  EXPECT_TRUE(fieldPresent(v + 50));
  // A vertex takes 60 bytes in fields of 10, so v + 60 + 10 is the second vertex's group 20.
  EXPECT_DOUBLE_EQ(fieldReal(v + 60 + 10), 4);
  EXPECT_FALSE(fieldPresent(v + 60 + 50));
  EXPECT_EQ(fieldInt(field(90)), 2);  // LWPOLYLINE's 90 is its own, not the colour value
}

TEST_F(ComponentsFromGroups, ArraysOfOtherTypes) {
  build(LK_LTYPE, DT_LTYPE,
        {textGroup(2, "DASHED"), intGroup(73, 2), realGroup(49, 0.5), intGroup(74, 0), realGroup(49, -0.25),
         textGroup(330, "5")});
  // The three are 49, 74 and 49; the name and the count in 73 are not part of the array.
  EXPECT_EQ(componentCount(dat_.component, LTYPE_GROUP_COUNT), 3);
  EXPECT_EQ(dat_.unmapped.count, 0);  // the owner of a table record is dropped
  lgcClearDATs(&dat_, 1);
  build(LK_MLINESTYLE, DT_MLINESTYLE,
        {intGroup(62, 5), textGroup(6, "X"), realGroup(49, 0.5), intGroup(62, 1), textGroup(6, "DASHED")});
  // Position decides: the 62 before the first 49 is the style's own colour (5), the one after it
  // belongs to that element (1).
  EXPECT_EQ(fieldInt(field(62)), 5);
  ASSERT_EQ(componentCount(dat_.component, MLINESTYLE_ELEMENT_COUNT), 1);
  // Within an element the offset is at 0, the colour at 10 and the linetype name at 16.
  const char* e = componentPointer<const char>(dat_.component, MLINESTYLE_ELEMENTS);
  EXPECT_EQ(fieldInt(e + 10), 1);
  EXPECT_STREQ(strText(fieldInt(e + 16)), "DASHED");
  lgcClearDATs(&dat_, 1);
  build(LK_ENTITIES, DT_VIEWPORT, {textGroup(341, "1A"), textGroup(341, "1B"), intGroup(90, 7, GVT_LONG)});
  // Each 341 adds one entry, with no count group needed.
  EXPECT_EQ(componentCount(dat_.component, VIEWPORT_FROZEN_COUNT), 2);
  EXPECT_EQ(fieldInt(field(90)), 7);
}

TEST_F(ComponentsFromGroups, TypesWithoutAComponentKeepTheirGroups) {
  Dat& d = build(LK_SORTENTSTABLE, DT_SORTENTSTABLE,
                 {textGroup(0, "SORTENTSTABLE"), textGroup(5, "10"), textGroup(100, "AcDbSortentsTable"),
                  textGroup(331, "20"), textGroup(5, "21")});
  EXPECT_EQ(d.handleLow, 0x10u);
  // Left over are 100, 331 and the second 5; the type name and the first handle were taken out.
  ASSERT_EQ(d.grpCount, 3);
  EXPECT_EQ(+d.grps[2].code, 5);  // a later handle of a SORTENTSTABLE is data
  lgcClearDATs(&dat_, 1);
  Dat& seqend = build(LK_ENTITIES, DT_SEQEND, {textGroup(8, "0"), textGroup(100, "AcDbEntity"), intGroup(70, 1)});
  EXPECT_EQ(seqend.grpCount, 0);
  EXPECT_EQ(seqend.unmapped.count, 1);  // markers are dropped, the rest is kept aside
}

TEST_F(ComponentsFromGroups, EucTextBecomesShiftJis) {
  // Has to be set before build(), which converts the text: EUC B4 C1 becomes CP932 8A BF.
  db().kanjiCode = 2;
  std::string euc = "\xB4\xC1";  // 漢 in EUC
  build(LK_ENTITIES, DT_TEXT, {textGroup(1, euc.c_str()), textGroup(8, "0")});
  EXPECT_CP932_EQ(text(1), "漢");
}

TEST_F(ComponentsFromGroups, TheWholeSlotIsBuiltAfterARead) {
  QBASE_ASSERT_CORPUS();
  ASSERT_EQ(dxfRead(corpus().SystemPath("misc/screw.dxf").c_str(), 0), 1);
  createComponentsOfSlot(DB_ORG);
  const DbListEntry& layers = list(DB_ORG, LK_LAYER);
  ASSERT_GT(layers.count, 0);
  EXPECT_NE(layers.records[0].dats[0].component, nullptr);
  // The groups moved into the component, so none remain in the plain list.
  EXPECT_EQ(layers.records[0].dats[0].grpCount, 0);
}

TEST_F(ComponentsFromGroups, BuildingGivesTheReadsGroupArenaBack) {
  std::string file = writeFile("lines.dxf",
                               "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n"
                               "  0\nENDSEC\n  0\nEOF\n");
  ASSERT_EQ(dxfRead(file.c_str(), 0), 1);
  std::size_t live = 0, mapped = 0;
  arenaStats(kGroupArena, live, mapped);
  // Makes sure the read did put groups in the arena; otherwise the zeros below would prove
  // nothing.
  ASSERT_GT(live, 0u);
  createComponentsOfSlot(DB_ORG);
  live = mapped = 0;
  arenaStats(kGroupArena, live, mapped);
  EXPECT_EQ(live, 0u);
  // Having no live groups is not enough: the arena's mapped memory must be returned as well.
  EXPECT_EQ(mapped, 0u);
}

}  // namespace
}  // namespace tessaly::testing
