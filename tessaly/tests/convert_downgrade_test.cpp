// Down-conversion to older versions: what each target drops, what it converts
// through the explosions (spies here, or the named failure when none is
// installed), long texts cut, and a converted drawing read back by ezdxf.
#include "convert/downgrade.h"

#include <map>

#include "base/memory.h"
#include "convert/builders.h"
#include "dxf/reader.h"
#include "dxf/writer.h"
#include "explode/steps.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

std::string objects(const std::string& body) { return dxfText({"0|SECTION|2|OBJECTS"}) + body + dxfText({"0|ENDSEC"}); }

// A drawing of the version with entities and objects; header variables go
// after $ACADVER.
std::string drawingWith(const char* acadver, const std::string& entities, const std::string& objectText = "",
                        const std::string& header = "", const std::string& blocks = "") {
  // Both insertions search the finished text. The first ENDSEC closes the HEADER section, so
  // header variables land at its end, while the search for EOF runs from the back, so the OBJECTS
  // section becomes the last one.
  std::string text = drawing(acadver, "", blocks, entities);
  if (!header.empty()) text.insert(text.find("  0\nENDSEC"), header);
  if (!objectText.empty()) text.insert(text.rfind("  0\nEOF"), objects(objectText));
  return text;
}

// The entities below carry distinct handles, so a test can tell from a handle which entity a
// converted LINE came from. This one is closed (70 is 1) and has three vertices, so as a POLYLINE
// it becomes five data sets: POLYLINE, three VERTEX and SEQEND.
const std::string kLwpolyline = dxfText({"0|LWPOLYLINE|5|20|8|0|90|3|70|1|10|0|20|0|10|10|20|0|42|1|10|10|20|10"});
const std::string kLine = dxfText({"0|LINE|5|21|8|0|10|0|20|0|11|1|21|1"});
const std::string kHatch = dxfText({"0|HATCH|5|25|8|0|10|0|20|0|2|SOLID|70|1"});
const std::string kMtext = dxfText({"0|MTEXT|5|2B|8|0|10|0|20|0|40|1|1|m"});
const std::string kRay = dxfText({"0|RAY|5|2E|8|0|10|0|20|0|11|1|21|0"});
const std::string kTolerance = dxfText({"0|TOLERANCE|5|2D|8|0|10|0|20|0|1|x"});
// Handle 40 is what the dictionary entry g in everyObject points to, and 340 names the LINE of
// handle 21, so the group's member exists wherever kLine is in the drawing.
const std::string kGroup = dxfText({"0|GROUP|5|40|300|g|70|0|71|1|340|21"});
const std::string kExtents = dxfText({"9|$EXTMIN|10|-5|20|-5|30|0|9|$EXTMAX|10|5|20|5|30|0"});
// Gives four data sets, POLYLINE, two VERTEX and SEQEND, with the flags in group 70 of the
// POLYLINE, the place where a mesh differs from a plain polyline.
std::string polyline(int flags) {
  return dxfText({"0|POLYLINE|5|30|8|0|66|1|10|0|20|0|30|0|70"}) + std::to_string(flags) + "\n" +
         dxfText({"0|VERTEX|8|0|10|0|20|0|70|0", "0|VERTEX|8|0|10|1|20|0|70|0", "0|SEQEND|8|0"});
}
// Every type the down-conversion converts or drops, between two LINEs.
std::string everyType() {
  // The order matters to the R12J test, which finds the RAY as the third entity from the end and
  // expects the explosions in the order of the entities here.
  return kLwpolyline + kLine +
         dxfText({"0|RTEXT|5|22|8|0|10|0|20|0|40|1|1|r", "0|WIPEOUT|5|23|8|0|10|0|20|0",
                  "0|ARCALIGNEDTEXT|5|24|8|0|1|arc|10|0|20|0|40|1"}) +
         kHatch +
         dxfText({"0|IMAGE|5|26|8|0|10|0|20|0", "0|ACAD_PROXY_ENTITY|5|27|8|0|90|498",
                  "0|MLINE|5|28|8|0|2|STANDARD|10|0|20|0", "0|ELLIPSE|5|29|8|0|10|0|20|0|11|1|21|0|40|0.5",
                  "0|SPLINE|5|2A|8|0|70|8|71|3"}) +
         kMtext + dxfText({"0|LEADER|5|2C|8|0|76|2|10|0|20|0|10|1|20|1"}) + kTolerance + kRay +
         dxfText({"0|XLINE|5|2F|8|0|10|0|20|0|11|0|21|1", "0|LINE|5|31|8|0|10|0|20|0|11|2|21|2"});
}
std::string everyObject() {
  return dxfText({"0|DICTIONARY|5|C|3|ACAD_GROUP|350|D", "0|DICTIONARY|5|D|3|g|350|40"}) + kGroup +
         dxfText({"0|XRECORD|5|41|1|x", "0|LAYOUT|5|42|1|Layout1", "0|THUMBNAILIMAGE|5|43|90|0"});
}

// Reads a drawing into slot 0, copies it to slot 1 and down-converts the copy, so a test can
// compare the result with an untouched source. The explosion steps are one shared table, which
// each test starts with empty.
class Downgrade : public RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    explodeSteps() = ExplodeSteps{};  // each test installs what it needs
  }
  void TearDown() override {
    // The spies capture the fixture and one test's step captures its local variables, so the table
    // is emptied before those objects end. OEMSPEC goes back to 0 because the hatch test leaves it
    // at 3.
    explodeSteps() = ExplodeSteps{};
    currentSettings().OEMSPEC = 0;
    RepairTest::TearDown();
  }

  // Every explosion replaced by a spy that records its name and puts a LINE in
  // place of the entity (of the POLYLINE with its vertices).
  void installSpies() {
    ExplodeSteps& s = explodeSteps();
    auto spy = [this](const char* name) {
      return [this, name](int slot, int kind, int r, int d, int) {
        calls.push_back(name);
        replaceByLine(slot, kind, r, d);
      };
    };
    s.explodeHatch = spy("explodeHatch");
    s.explodeMline = spy("explodeMline");
    s.explodeMtext = spy("explodeMtext");
    s.explodeTolerance = spy("explodeTolerance");
    s.convertLeader = spy("convertLeader");
    s.convertEllipseEntity = spy("convertEllipseEntity");
    s.explodeSpline = [this](int slot, int kind, int r, int d) {
      calls.push_back("explodeSpline");
      replaceByLine(slot, kind, r, d);
      return 1;
    };
    s.explodePolyline = [this](int slot, int kind, int r, int d, int versionTest, int inside) {
      // The two arguments are appended as digits, so "explodePolyline 10" stands for versionTest 1
      // and inside 0.
      calls.push_back("explodePolyline " + std::to_string(versionTest) + std::to_string(inside));
      replaceByLine(slot, kind, r, d);
      return 1;
    };
    s.convertGroupsToBlocks = [this](int) { calls.push_back("convertGroupsToBlocks"); };
    s.makeGdtSymbolBlocks = [this](int) {
      calls.push_back("makeGdtSymbolBlocks");
      return 1;
    };
    s.removeUnusedGdtSymbolBlocks = [this](int) { calls.push_back("removeUnusedGdtSymbolBlocks"); };
    s.computeDrawingExtents = [this](int, Point3D& minimum, Point3D& maximum) {
      calls.push_back("computeDrawingExtents");
      // A box of fixed size makes the clipping checkable: a RAY from the origin along +x must end
      // at x = 10.
      minimum = {-10, -10, 0};
      maximum = {10, 10, 0};
    };
  }
  // Swaps the entity at d for one LINE that keeps its attributes and handle. These are read from
  // the record before dbSwap replaces the entity there, and the work data set is cleared
  // afterwards for the next use.
  static void replaceByLine(int slot, int kind, int r, int d) {
    Cts& rec = listOf(slot, kind)->records[r];
    int n = 1;
    // Counts the run up to and including SEQEND: POLYLINE, VERTEX, VERTEX, SEQEND gives n = 4. The
    // test against datCount ends the count at the end of the record when no SEQEND follows.
    if (rec.dats[d].type == DT_POLYLINE)
      while (d + n < rec.datCount && rec.dats[d + n - 1].type != DT_SEQEND) ++n;
    addLine(0, {0, 0, 0}, {1, 0, 0}, nullptr, nullptr, &rec.dats[d].attr, rec.dats[d].handleLow, 0, nullptr);
    dbSwap(slot, 3, &rec, d, n, &workDat(0), 1);
    lgcClearDATs(&workDat(0), 1);
  }

  // Reads the drawing, marks entities of slot 0 and converts a copy in slot 1.
  void convert(const std::string& text, int target, std::initializer_list<int> deleteMarked = {}) {
    load(text);
    // The marks are set before the copy is made, so that they reach slot 1 with the data sets.
    for (int i : deleteMarked) entity(DB_ORG, i).deleteMark = 1;
    dbRestore(DB_CNV, DB_ORG);
    currentSettings().CNV_VER = target;
    downgradeDatabase(DB_CNV, target, 1);
  }
  // Lists the data sets of all records of the kind in one sequence, whereas count below gives the
  // number of records.
  static Strings types(int slot, int kind) {
    Strings out;
    DbListEntry& l = list(slot, kind);
    for (int r = 0; r < l.count; ++r)
      for (int d = 0; d < l.records[r].datCount; ++d) out.push_back(datTypeName(l.records[r].dats[d].type));
    return out;
  }
  static int count(int slot, int kind) { return list(slot, kind).count; }

  Strings calls;
};

TEST_F(Downgrade, R14DropsWhatAutoCad2000AddedAndKeepsTheRest) {
  installSpies();
  convert(drawingWith("AC1015", everyType(), everyObject()), DXF_R14);
  Strings left = types(DB_CNV, LK_ENTITIES);
  for (const char* gone : {"RTEXT", "WIPEOUT"}) EXPECT_EQ(std::count(left.begin(), left.end(), gone), 0) << gone;
  for (const char* kept : {"ARCALIGNEDTEXT", "LWPOLYLINE", "HATCH", "MTEXT", "IMAGE"})
    EXPECT_EQ(std::count(left.begin(), left.end(), kept), 1) << kept;
  EXPECT_EQ(count(DB_CNV, LK_LAYOUT), 0);
  EXPECT_EQ(count(DB_CNV, LK_THUMBNAILIMAGE), 0);
  EXPECT_EQ(count(DB_CNV, LK_XRECORD), 1);
  EXPECT_EQ(count(DB_CNV, LK_GROUP), 1);
  // With the spies installed, a step reached by mistake would show up here by name instead of
  // ending the test with a fatal exit.
  EXPECT_EQ(calls, Strings{});
  EXPECT_EQ(count(DB_ORG, LK_LAYOUT), 1) << "slot 0 is untouched";
}

TEST_F(Downgrade, DictionariesKeepTheirOwnerBelowAutoCad2000) {
  convert(drawingWith("AC1015", kLine,
                      dxfText({"0|DICTIONARY|5|C|330|0|100|AcDbDictionary|281|1|3|g|350|40|330|C"}) + kGroup),
          DXF_R14);
  // Of the groups read, 330, 100, 281, 3, 350 and 330, the assertion expects the first 330 to
  // survive and the last to go, so the two owners are told apart by their place before or after
  // the 100 marker, not by their code.
  const Dat& dictionary = list(DB_CNV, LK_DICTIONARY).records[0].dats[0];
  Strings codes;
  for (int i = 0; i < dictionary.grpCount; ++i) codes.push_back(std::to_string(dictionary.grps[i].code));
  EXPECT_EQ(codes, (Strings{"330", "100", "3", "350"})) << "281 and the 330 after the marker go, the owner stays";
}

TEST_F(Downgrade, R13JTurnsLwpolylinesIntoPolylinesInPlaceAndExplodesHatches) {
  installSpies();
  // Two LWPOLYLINEs in one record, one of them empty, with data sets between and after.
  std::string entities = kLwpolyline + kLine + dxfText({"0|LWPOLYLINE|5|50|8|0|90|0|70|0"}) + kHatch +
                         dxfText({"0|IMAGE|5|26|8|0|10|0|20|0", "0|ACAD_PROXY_ENTITY|5|27|8|0|90|498"}) + kLine;
  convert(drawingWith("AC1015", entities, everyObject()), DXF_R13J);
  // The first LWPOLYLINE fills indexes 0 to 4, the LINE follows at 5, the empty LWPOLYLINE gives a
  // POLYLINE and SEQEND without vertices at 6 and 7, and the hatch's LINE stands at 8. IMAGE and
  // the proxy leave nothing, so the last LINE is at 9. The handle checks below rely on these
  // indexes.
  EXPECT_EQ(types(DB_CNV, LK_ENTITIES), (Strings{"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND", "LINE", "POLYLINE",
                                                 "SEQEND", "LINE", "LINE"}));
  EXPECT_EQ(entity(DB_CNV, 0).handleLow, 0x20u);
  EXPECT_EQ(entity(DB_CNV, 5).handleLow, 0x21u);
  EXPECT_EQ(entity(DB_CNV, 8).handleLow, 0x25u) << "the hatch's explosion in its place";
  // The slot keeps a running total of its data sets beside the records. Counting them afresh
  // catches a conversion that inserts or removes data sets without correcting the total.
  int held = 0;
  forEachDatOfSlot(DB_CNV, [&](Cts&, Dat&) { ++held; });
  EXPECT_EQ(db().counts[DB_CNV].dats, held) << "the added data sets are counted";
  EXPECT_EQ(calls, Strings{"explodeHatch"});
  EXPECT_EQ(count(DB_CNV, LK_XRECORD), 0);
  EXPECT_EQ(count(DB_CNV, LK_DICTIONARY), 2);
  EXPECT_EQ(count(DB_CNV, LK_GROUP), 1);
}

TEST_F(Downgrade, R12JConvertsEveryNewerTypeAndRemovesTheObjectLists) {
  installSpies();
  std::string header = dxfText({"9|$HANDLING|70|1"});
  // A delete-marked MTEXT in a block is left as it is.
  std::string blocks = dxfText({"0|BLOCK|8|0|2|B|70|0|10|0|20|0|30|0"}) + kMtext + dxfText({"0|ENDBLK|8|0"});
  load(drawingWith("AC1015", everyType(), everyObject(), header, blocks));
  // Index 1 of the block's record is the MTEXT, between BLOCK and ENDBLK. The mark lies outside
  // ENTITIES, where convert() sets its marks, so the load, copy and conversion are written out
  // here.
  list(DB_ORG, LK_BLOCK).records[0].dats[1].deleteMark = 1;
  dbRestore(DB_CNV, DB_ORG);
  currentSettings().CNV_VER = DXF_R12J;
  downgradeDatabase(DB_CNV, DXF_R12J, 1);

  // The order is part of the check: the symbol blocks are made before the TOLERANCE is exploded
  // and the unused ones are removed after it. The extents are computed once for both RAY and
  // XLINE, and explodeMtext appears once because the marked MTEXT in the block is passed over.
  EXPECT_EQ(calls, (Strings{"explodeHatch", "convertGroupsToBlocks", "computeDrawingExtents", "makeGdtSymbolBlocks",
                            "explodeMline", "convertEllipseEntity", "explodeSpline", "explodeMtext", "convertLeader",
                            "explodeTolerance", "removeUnusedGdtSymbolBlocks"}));
  Strings left = types(DB_CNV, LK_ENTITIES);
  // The six others are the five data sets of the converted LWPOLYLINE and the ARCALIGNEDTEXT. An
  // IMAGE or proxy that stayed would add to the size but not to the LINEs and break the equality.
  EXPECT_EQ(std::count(left.begin(), left.end(), std::string("LINE")), static_cast<long>(left.size()) - 6)
      << "all but the POLYLINE run and the ARCALIGNEDTEXT are LINEs";
  EXPECT_EQ(types(DB_CNV, LK_BLOCK), (Strings{"BLOCK", "MTEXT", "ENDBLK"}));
  for (int kind : {LK_CLASSES, LK_BLOCK_RECORD, LK_DICTIONARY, LK_GROUP, LK_XRECORD, LK_LAYOUT, LK_THUMBNAILIMAGE})
    EXPECT_EQ(count(DB_CNV, kind), 0) << ListKindNames[kind];
  Grp* handling = dbGetHeaderVarValue(DB_CNV, "$HANDLING", 70);
  ASSERT_TRUE(handling);
  int value = handling->value.i;
  EXPECT_EQ(value, 0);
  // The RAY and XLINE became LINEs clipped to the computed extents.
  const Dat& ray = entity(DB_CNV, static_cast<int>(left.size()) - 3);
  EXPECT_EQ(ray.handleLow, 0x2Eu);
  EXPECT_DOUBLE_EQ(fieldReal(componentField(ray, 11)), 10);
}

TEST_F(Downgrade, HatchesAreDeletedOrExplodedByOemSpec) {
  installSpies();
  for (int oem : {-3, -2, -1, 0, 1, 2, 3}) {
    SCOPED_TRACE(oem);
    // The list of calls is shared by all passes of the loop, so it is emptied to hold the calls of
    // this OEMSPEC value alone.
    calls.clear();
    load(drawingWith("AC1014", kHatch + kLine));
    currentSettings().OEMSPEC = oem;
    dbRestore(DB_CNV, DB_ORG);
    downgradeDatabase(DB_CNV, DXF_R13J, 1);
    // The sign makes no difference: 2 and 3 delete the hatch in either sign, while -1, 0 and 1
    // explode it.
    bool deleted = oem == 2 || oem == -2 || oem == 3 || oem == -3;
    EXPECT_EQ(types(DB_CNV, LK_ENTITIES), deleted ? Strings{"LINE"} : (Strings{"LINE", "LINE"}));
    EXPECT_EQ(calls, deleted ? Strings{} : Strings{"explodeHatch"});
  }
}

TEST_F(Downgrade, OnlyMeshesExplodeBelowGX5) {
  installSpies();
  convert(drawingWith("AC1009", polyline(0) + polyline(1) + polyline(64) + polyline(16 + 256)), DXF_GX3);
  EXPECT_EQ(calls, (Strings{"explodePolyline 10"}));
  // Of the flags 0, 1, 64 and 272 the third alone is exploded, so its four data sets shrink to one
  // LINE and the list holds 4 + 4 + 1 + 4 = 13 entries.
  EXPECT_EQ(types(DB_CNV, LK_ENTITIES), (Strings{"POLYLINE", "VERTEX", "VERTEX", "SEQEND", "POLYLINE", "VERTEX",
                                                 "VERTEX", "SEQEND", "LINE", "POLYLINE", "VERTEX", "VERTEX", "SEQEND"}))
      << "flags 272 have a low byte of 16";
  calls.clear();
  // The same flags 64 with the target GX5 leave the POLYLINE as it is, so the target decides as
  // well as the flags.
  convert(drawingWith("AC1009", polyline(64)), DXF_GX5);
  EXPECT_EQ(calls, Strings{});
}

// Each explosion the down-conversion reaches fails by name while nobody has
// installed it; the same settings convert a drawing that does not reach it.
TEST_F(Downgrade, AnExplosionNobodyInstalledFailsByNameWhereItIsReached) {
  struct Case {
    std::string name;
    int target;
    // A case converts twice: reaching with objects must fail, notReaching must pass. The RAY case
    // uses one entity for both and differs by the extents in the header, and the GROUP case
    // differs by leaving out the objects.
    std::string reaching, notReaching, objects;
  } cases[] = {
      {"explodeHatch", DXF_R13J, kHatch, kLine, ""},
      {"explodeMline", DXF_R12J, dxfText({"0|MLINE|5|28|8|0|2|STANDARD|10|0|20|0"}), kLine, ""},
      {"convertEllipseEntity", DXF_R12J, dxfText({"0|ELLIPSE|5|29|8|0|10|0|20|0|11|1|21|0|40|0.5"}), kLine, ""},
      {"explodeSpline", DXF_R12J, dxfText({"0|SPLINE|5|2A|8|0|70|8|71|3"}), kLine, ""},
      {"explodeMtext", DXF_R12J, kMtext, kLine, ""},
      {"convertLeader", DXF_R12J, dxfText({"0|LEADER|5|2C|8|0|76|2|10|0|20|0|10|1|20|1"}), kLine, ""},
      {"makeGdtSymbolBlocks", DXF_R12J, kTolerance, kLine, ""},
      {"computeDrawingExtents", DXF_R12J, kRay, kRay, ""},
      {"convertGroupsToBlocks", DXF_R12J, kLine, kLine, kGroup},
      {"explodePolyline", DXF_GX3, polyline(64), polyline(0), ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(drawingWith("AC1015", c.reaching, c.objects));
    dbRestore(DB_CNV, DB_ORG);
    EXPECT_THROW(downgradeDatabase(DB_CNV, c.target, 1), FatalExit);
    // The log names the first missing step. For a TOLERANCE that is makeGdtSymbolBlocks, which
    // comes before explodeTolerance, so the latter has no case of its own.
    EXPECT_TRUE(logHas(takeLog(), "??? Engine inner error : " + c.name + " is not available"));

    // Not reached: the RAY with both extents, the GROUP objects gone with the
    // drawing that has none, the other entities replaced by a LINE.
    std::string header = c.name == "computeDrawingExtents" ? kExtents : "";
    std::string objectText = c.name == "convertGroupsToBlocks" ? "" : c.objects;
    load(drawingWith("AC1015", c.notReaching, objectText, header));
    dbRestore(DB_CNV, DB_ORG);
    EXPECT_NO_THROW(downgradeDatabase(DB_CNV, c.target, 1));
    for (const std::string& line : takeLog()) EXPECT_EQ(line.find("Engine inner error"), std::string::npos) << line;
  }
}

TEST_F(Downgrade, StructuresOfOtherApplicationsLeaveBelowR14) {
  load(drawingWith("AC1015", kLine));
  Dat& line = entity(DB_ORG, 0);
  // Nine groups in four parts: a closed {MYAPP structure, which goes with its content; a closed
  // {acad_reactors one, which stays although written in lower case; a plain 70, which stays; and
  // {LAST without an end, which takes everything after it along, here the 71. That leaves 102,
  // 330, 102 and 70.
  Grp groups[] = {textGroup(102, "{MYAPP"), textGroup(1, "x"),   textGroup(102, "}"), textGroup(102, "{acad_reactors"),
                  textGroup(330, "1F"),     textGroup(102, "}"), intGroup(70, 3),     textGroup(102, "{LAST"),
                  intGroup(71, 1)};
  line.unmapped.count = 9;
  line.unmapped.grps = duplicateGroups(groups, 9);
  dbRestore(DB_CNV, DB_ORG);
  downgradeDatabase(DB_CNV, DXF_R13J, 1);
  const GrpPack& left = entity(DB_CNV, 0).unmapped;
  Strings codes;
  for (int i = 0; i < left.count; ++i) codes.push_back(std::to_string(left.grps[i].code));
  EXPECT_EQ(codes, (Strings{"102", "330", "102", "70"}));
}

TEST_F(Downgrade, LongTextsAreCutAtACharacterBoundaryInSlot1Only) {
  // The "b" is a literal of its own because a hex escape takes in every hex digit that follows:
  // written together, \xa0b would be read as one escape.
  std::string pairAt256 = std::string(255, 'a') + "\x82\xa0" + "b";  // 258 bytes, a pair at bytes 256 and 257
  struct Case {
    std::string text;
    // The limit is 256 bytes. A converted text may not be cut inside a two-byte character: with
    // 255 letters before the pair, the cut at 256 would split it, so 255 bytes remain; with 254
    // letters the pair ends at byte 256 and fits. Verbatim text is cut at 256 whatever stands
    // there.
    std::size_t converted, verbatim;  // lengths kept for value types 5 and 6
  } cases[] = {
      {std::string(256, 'a'), 256, 256},
      {std::string(257, 'a'), 256, 256},
      {pairAt256, 255, 256},
      {std::string(254, 'a') + "\x82\xa0" + "bb", 256, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    load(drawingWith("AC1015", dxfText({"0|TEXT|5|60|8|0|10|0|20|0|40|1|1"}) + c.text + "\n" +
                                   dxfText({"1001|APP|1000"}) + c.text + "\n" + dxfText({"1000"}) + c.text + "\n"));
    Dat& text = entity(DB_ORG, 0);
    ASSERT_EQ(text.xdata.count, 3);
    // Groups 1 and 2 of the extended data hold the same text after the 1001 application name.
    // Changing the type of the last one alone lets one drawing show both ways of cutting.
    text.xdata.grps[2].valueType = GVT_STR_VERBATIM;
    dbRestore(DB_CNV, DB_ORG);
    downgradeDatabase(DB_CNV, DXF_R14, 1);  // AutoCAD2000 to R14 cuts texts too
    const Dat& cut = entity(DB_CNV, 0);
    EXPECT_EQ(std::strlen(strText(fieldInt(componentField(cut, 1)))), c.converted);
    EXPECT_EQ(std::strlen(strText(cut.xdata.grps[1].value.i)), c.converted);
    EXPECT_EQ(std::strlen(strText(cut.xdata.grps[2].value.i)), c.verbatim);
    EXPECT_EQ(strText(fieldInt(componentField(entity(DB_ORG, 0), 1))), c.text) << "slot 0 keeps the whole text";
  }
}

// A text made long after reading (as the read job's UTF-8 conversion changes
// texts) is cut as one read long.
TEST_F(Downgrade, ATextMadeLongAfterReadingIsCutToo) {
  load(drawingWith("AC1015", dxfText({"0|TEXT|5|60|8|0|10|0|20|0|40|1|1|short"})));
  const int id = fieldInt(componentField(entity(DB_ORG, 0), 1));
  // The string is replaced under its existing id in slot 0 before the copy. A cut that relied on
  // lengths noted while reading would miss it.
  ASSERT_EQ(dbStrChange(DB_ORG, id, std::string(300, 'a').c_str()), 1);
  dbRestore(DB_CNV, DB_ORG);
  downgradeDatabase(DB_CNV, DXF_R14, 1);
  EXPECT_EQ(std::strlen(strText(fieldInt(componentField(entity(DB_CNV, 0), 1)))), 256u);
}

TEST_F(Downgrade, ARepairPassDownConvertsThroughTheInstalledStep) {
  installDowngradeSteps();
  load(drawingWith("AC1015", dxfText({"0|RTEXT|5|22|8|0|10|0|20|0|40|1|1|r"}) + kLine));
  dbRestore(DB_CNV, DB_ORG);
  // The call goes through the table entry instead of the function itself, so it shows that
  // installDowngradeSteps filled the entry. No explosion is installed, and dropping an RTEXT needs
  // none.
  requireStep(repairSteps().downgradeDatabase, "downgradeDatabase")(DB_CNV, DXF_R14, 1);
  EXPECT_EQ(types(DB_CNV, LK_ENTITIES), Strings{"LINE"});
}

// The ENTITIES record rebuilt for the explosions: at the front of its own
// array while the result does not overtake what is still to be read, and in a
// second array from there on, the source's pages going back as they are moved
// out (the two arrays never stand side by side whole). A fatal exit on the way
// leaves the record whole and freeable, in place or not.
TEST_F(Downgrade, TheRebuiltEntitiesRecordReplacesItsSourceAsItGrows) {
  installSpies();
  constexpr int kDats = 120000;  // about 20 MB of data sets
  constexpr std::size_t kSource = kDats * sizeof(Dat);
  // A long record of LINEs (handle 21) with an MTEXT (handle 2B) every
  // thousandth data set. The m-th MTEXT (from 0) becomes lines(m) LINEs of its
  // handle; the failAt-th (from 1) ends the job, and it and those after it stay.
  struct Case {
    // There are 120 MTEXTs, m from 0 to 119. In the shrinking cases the first 50 vanish and free
    // 50 places, then each adds two data sets net, so the places are used up after 25 more, at m =
    // 74. Failing at the 70th therefore happens with places still free, and failing at the 90th
    // happens after the result has passed the unread part.
    const char* name;
    int (*lines)(int m);
    int failAt;
  } cases[] = {
      {"one for one, in place", [](int) { return 1; }, 0},
      {"one for one, failing in place", [](int) { return 1; }, 60},
      {"shrinking, then growing past the unread", [](int m) { return m < 50 ? 0 : 3; }, 0},
      {"failing in place with free slots", [](int m) { return m < 50 ? 0 : 3; }, 70},
      {"failing after the overtaking", [](int m) { return m < 50 ? 0 : 3; }, 90},
      {"growing at once", [](int) { return 3; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(drawingWith("AC1015", kLine + kMtext));
    dbRestore(DB_CNV, DB_ORG);
    Cts& rec = list(DB_CNV, LK_ENTITIES).records[0];
    ASSERT_EQ(rec.datCount, 2);
    Dat* many = memAllocArray<Dat>(kDats);
    // Every data set is a copy of its own, made before the two originals are cleared and their
    // array is freed. The new array comes from the engine's allocator because the record owns it
    // from here on and the conversion may release it.
    for (int i = 0; i < kDats; ++i) lgcCopyDATs(&many[i], &rec.dats[i % 1000 == 999 ? 1 : 0], 1);
    lgcClearDATs(rec.dats, rec.datCount);
    memFree(rec.dats);
    rec.dats = many;
    rec.datCount = kDats;
    // Two data sets were counted when the drawing was loaded, so the total grows by the
    // difference.
    db().counts[DB_CNV].dats += kDats - 2;
    int mtexts = 0;
    // Replaces the spy for this pass. It captures mtexts and the case by reference, so it is valid
    // within this turn of the loop and is set anew in the next.
    explodeSteps().explodeMtext = [&](int slot, int kind, int r, int d, int) {
      int m = mtexts++;
      // The exit comes before anything is changed, so this MTEXT and the later ones must be found
      // whole in the result.
      if (m + 1 == c.failAt) fatalError(kFatalSystem);
      Cts& at = listOf(slot, kind)->records[r];
      int n = c.lines(m);
      for (int i = 0; i < n; ++i)
        addLine(i, {0, 0, 0}, {1, 0, 0}, nullptr, nullptr, &at.dats[d].attr, at.dats[d].handleLow, 0, nullptr);
      // Without LINEs there is nothing to swap in, so the MTEXT is deleted, which is what opens
      // free places at the front of the array.
      if (n == 0) {
        dbDelete(slot, 3, &at, d, 1);
        return;
      }
      dbSwap(slot, 3, &at, d, 1, &workDat(0), n);
      lgcClearDATs(&workDat(0), n);
    };
    // Built from the case's rule alone, without looking at the database: LINEs of handle 21, with
    // each MTEXT replaced by its LINEs of handle 2B, or left as an MTEXT from the failing one on.
    std::vector<std::uint32_t> expected;  // type << 16 | handle
    for (int i = 0; i < kDats; ++i) {
      int m = i / 1000;
      if (i % 1000 != 999)
        expected.push_back(DT_LINE << 16 | 0x21);
      else if (c.failAt && m + 1 >= c.failAt)
        expected.push_back(DT_MTEXT << 16 | 0x2B);
      else
        expected.insert(expected.end(), static_cast<std::size_t>(c.lines(m)), DT_LINE << 16 | 0x2B);
    }

    const std::uint32_t before = memoryInUse();
    // The amount before already includes the source array, so the peak less that amount is what
    // the conversion needs on top. A complete second array would add the whole of kSource, and the
    // limit is half of it.
    restartMemoryPeak();
    if (c.failAt) {
      EXPECT_THROW(downgradeDatabase(DB_CNV, DXF_R12J, 1), FatalExit);
      takeLog();
    } else {
      downgradeDatabase(DB_CNV, DXF_R12J, 1);
    }
    EXPECT_LT(memoryPeak() - before, kSource / 2) << "a source of " << kSource << " bytes";
    const Cts& result = list(DB_CNV, LK_ENTITIES).records[0];
    // In the two one-for-one cases the result cannot overtake the source, so the array must be the
    // very same one, even after the fatal exit.
    if (c.lines(0) == 1) {
      EXPECT_EQ(result.dats, many) << "rebuilt in the source's own array";
    }
    std::vector<std::uint32_t> got;
    for (int i = 0; i < result.datCount; ++i)
      got.push_back(static_cast<std::uint32_t>(result.dats[i].type) << 16 | result.dats[i].handleLow);
    // Comparing inside EXPECT_TRUE keeps a failure to the two sizes instead of printing well over
    // a hundred thousand numbers.
    EXPECT_TRUE(got == expected) << got.size() << " data sets for " << expected.size();
  }
}

// A drawing read by the read job, down-converted to R12J, written by the
// output job and read back by ezdxf.
TEST_F(Downgrade, AnR12JOutputReadsBackInEzdxf) {
  std::string longText(300, 'x');
  std::string blocks =
      dxfText({"0|BLOCK|8|0|2|PART|70|0|10|0|20|0|30|0", "0|CIRCLE|8|0|10|0|20|0|40|1", "0|ENDBLK|8|0"});
  std::string entities = kLwpolyline + kLine + dxfText({"0|RTEXT|5|22|8|0|10|0|20|0|40|1|1|r"}) +
                         dxfText({"0|TEXT|5|61|8|0|10|0|20|0|40|1|1"}) + longText + "\n" +
                         dxfText({"0|INSERT|5|62|8|0|2|PART|10|5|20|5"});
  std::string input = writeFile("in.dxf", drawingWith("AC1015", entities, "", "", blocks));
  installDxfReader();
  installDxfWriter();
  installRepairPasses();
  ASSERT_EQ(analyzeDXF(path("read.log").c_str(), input.c_str(), nullptr), 0);
  // Reading and writing run as jobs: a return of 0 is not yet the end, so each is waited for
  // before its result is used.
  ASSERT_EQ(waitForJob().progress, 100);
  currentSettings().CNV_VER = DXF_R12J;
  setAcadVer(DB_CNV, DXF_R12J);
  // The read job has filled slot 1 itself, so no copy from slot 0 is made here.
  downgradeDatabase(DB_CNV, DXF_R12J, 1);
  std::string output = path("out.dxf");
  ASSERT_EQ(fileoutDXF(output.c_str(), 0, 0), 0);
  ASSERT_EQ(waitForJob().progress, 100);
  EXPECT_NE(qbase::ReadWholeFile(output).value_or("").find("$ACADVER\n  1\nAC1009"), std::string::npos);

  std::string result = path("ezdxf.txt");
  std::string script = std::string(QUILLARCH_SOURCE_DIR) + "/tessaly/tests/convert_downgrade_ezdxf.py";
  // Debian's python3, where python3-ezdxf is installed, before any other on the path.
  std::string python = qbase::IsFile("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::optional<qbase::Process> process = qbase::Process::Start({python, script, result, output}, {true, ""});
  ASSERT_TRUE(process) << "python3 does not start";
  ASSERT_TRUE(process->Wait(120000));
  // Exit code 3 is tested before the general check, so that a missing package is reported as such
  // and not as an unreadable drawing.
  ASSERT_NE(process->ExitCode(), 3) << "python3-ezdxf is not installed (scripts/setup installs it)";
  ASSERT_EQ(process->ExitCode(), 0) << "ezdxf could not read the output";
  Strings facts;
  std::istringstream in(qbase::ReadWholeFile(result).value_or(""));
  for (std::string line; std::getline(in, line);) facts.push_back(line);
  // The RTEXT is gone, the LWPOLYLINE arrives as one POLYLINE with its three vertices, and the
  // text of 300 letters has been cut to 256. The CIRCLE inside block PART does not appear among
  // the counts.
  EXPECT_EQ(facts, (Strings{"version AC1009", "audit ", "INSERT 1", "LINE 1", "POLYLINE 1", "TEXT 1", "vertices 3",
                            "text 256"}));
}

}  // namespace
}  // namespace tessaly::testing
