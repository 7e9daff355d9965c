// The conversion's copy of the read drawing shares slot 0's group arrays until
// it changes them: whatever the blocks of settings do to slot 1, slot 0 keeps
// the groups as read, and slot 1 converts as a copy of its own would.
#include "db/components.h"
#include "db/model.h"
#include "tests/written_explosions_support.h"

namespace tessaly::testing {
namespace {

// SPLINEs (one in a block), a HATCH, an entity of a type the engine does not
// know, XDATA, group-102 structures, and texts long enough for R12J to cut.
std::string sharedDrawing() {
  std::string tables = dxfText({"0|TABLE|2|APPID|70|1", "0|APPID|2|APP|70|0", "0|ENDTAB"});
  std::string spline =
      "0|SPLINE|8|S|102|{ACAD_REACTORS|330|1F|102|}|100|AcDbEntity|100|AcDbSpline|70|8|71|2|72|6|73|3|74|0|40|0|40|0|"
      "40|0|40|1|40|1|40|1|10|0|20|0|30|0|10|5|20|10|30|0|10|10|20|0|30|0|1001|APP|1000|";
  std::string longText(300, 'x');
  std::string blocks =
      dxfText({"0|BLOCK|8|0|2|PART|70|0|10|0|20|0|30|0", (spline + "in block").c_str(), "0|ENDBLK|8|0"});
  std::string entities =
      dxfText({(spline + "at top").c_str(),
               "0|HATCH|8|H|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|72|0|73|1|93|4|10|0|20|0|10|"
               "4|20|0|10|4|20|4|10|0|20|4|97|0|75|0|76|1|98|0|1001|APP|1000|hatch",
               "0|WHATSIT|8|W|10|1|20|2|30|0|1|unknown", "0|INSERT|8|0|2|PART|10|20|20|0|62|0",
               "0|LINE|8|L|62|1|10|0|20|0|11|1|21|1|1001|APP|1002|{|1000|line|1002|}"}) +
      dxfText({"0|TEXT|8|T|10|0|20|0|40|1|1"}) + longText + "\n" + dxfText({"1001|APP|1000"}) + longText + "\n";
  return drawing("AC1015", tables, blocks, entities);
}

// Every group of a slot's data sets, byte for byte, with the counts (the time
// stamps of the header aside: each conversion sets its own).
std::string groupsOf(int slot) {
  std::string out;
  auto add = [&out](const Grp* grps, int count) {
    out.append(reinterpret_cast<const char*>(&count), sizeof count);
    if (grps && count > 0) out.append(reinterpret_cast<const char*>(grps), sizeof(Grp) * count);
  };
  const DbRoot& root = rootOf(slot);
  for (int k = 0; root.lists && k < root.listCount; ++k)
    for (int r = 0; r < root.lists[k].count; ++r) {
      const std::string name = strText(root.lists[k].records[r].nameId);
      if (k == LK_HEADER && name.starts_with("$TD")) continue;
      for (int d = 0; d < root.lists[k].records[r].datCount; ++d) {
        const Dat& dat = root.lists[k].records[r].dats[d];
        out += std::to_string(k) + ":" + strText(root.lists[k].records[r].nameId) + ";";
        add(dat.grps, dat.grpCount);
        add(dat.struc102.grps, dat.struc102.count);
        add(dat.xdata.grps, dat.xdata.count);
        add(dat.unmapped.grps, dat.unmapped.count);
      }
    }
  return out;
}

// Where two snapshots part ("" when they are the same): the byte and the data set before it.
std::string difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  std::size_t set = a.rfind(';', at);
  std::size_t from = set == std::string::npos ? 0 : a.rfind(';', set - 1);
  return "byte " + std::to_string(at) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) +
         ", after " + a.substr(from == std::string::npos ? 0 : from + 1, 20);
}

class SlotCopies : public ConvertedAndWritten {
 protected:
  void SetUp() override {
    ConvertedAndWritten::SetUp();
    useDrawing(sharedDrawing());
  }
  // Reads the drawing (slot 0's groups as read), then converts it with each
  // block of settings.
  void readAndConvert(const std::string& settings) {
    ASSERT_EQ(analyzeDXF(path("read.log").c_str(), input_.c_str(), nullptr), 0);
    ASSERT_EQ(waitForJob().progress, 100);
    read_ = groupsOf(DB_ORG);
    convertAgain(settings);
  }
  // Converts what slot 0 holds again.
  void convertAgain(const std::string& settings) {
    std::string chg = writeFile("dxfcv.chg", settings);
    ASSERT_EQ(convertDXF(path("convert.log").c_str(), nullptr, chg.c_str()), 0);
    ASSERT_EQ(waitForJob().progress, 100);
  }
  std::string read_;
};

constexpr const char* kToR12 = "CMD_ALL\nVER_CNV\n1\nCNV_VER\n3\n";
constexpr const char* kToR2000 = "CMD_ALL\nVER_CNV\n1\nCNV_VER\n6\n";
constexpr const char* kProperties = "CMD_PART\nATR_SEL_CNV\n1\nSEL_LAY\nL\nATR_CHG_LAY\nNEW\n";

// Blocks that start from the read drawing leave it as read in slot 0, and a
// conversion of it again writes the same drawing: no step of the conversion,
// its repair or the writer changed a group array slot 0 still held.
TEST_F(SlotCopies, BlocksFromTheReadDrawingLeaveItAsRead) {
  struct Case {
    const char* name;
    std::string settings;
  };
  const Case cases[] = {
      {"to R12J", kToR12},
      {"to R2000", kToR2000},
      {"CMD_ALL twice", std::string(kToR2000) + kToR12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readAndConvert(c.settings);
    EXPECT_EQ(difference(groupsOf(DB_ORG), read_), "");
    const std::string first = written();
    EXPECT_EQ(difference(groupsOf(DB_ORG), read_), "") << "the writer's explosions";
    convertAgain(c.settings);
    EXPECT_EQ(difference(groupsOf(DB_ORG), read_), "");
    EXPECT_EQ(written(), first);
    EXPECT_EQ(sharedGroupsChangedInPlace(), 0);
  }
}

// The version the conversion writes into slot 1's header leaves slot 0's as
// read: the two headers hold the same text IDs after a copy.
TEST_F(SlotCopies, TheConvertedVersionLeavesTheReadOneAsItWas) {
  auto version = [](int slot) {
    Cts* rec = dbSearchCtsByName(slot, LK_HEADER, "$ACADVER");
    const Grp* g = rec && rec->datCount > 0 ? dbSearchGrpByCode(&rec->dats[0], 1) : nullptr;
    return std::string(g ? strText(g->value.i) : "");
  };
  useDrawing(drawing("AC1015", "", "", dxfText({"0|LINE|8|L|10|0|20|0|11|1|21|1"})));
  readAndConvert(kToR12);
  EXPECT_EQ(version(DB_ORG), "AC1015");
  EXPECT_EQ(version(DB_CNV), "AC1009");
  convertAgain(kToR2000);
  EXPECT_EQ(version(DB_ORG), "AC1015");
  EXPECT_EQ(version(DB_CNV), "AC1015");
  EXPECT_EQ(sharedGroupsChangedInPlace(), 0);
}

// A property block keeps the drawing before it in slot 0 (the last CMD_ALL
// block's result) whatever it then does to slot 1, and an undo brings that
// drawing back. Slot 1 converts as a conversion that takes the read drawing
// (no copy at all) does.
TEST_F(SlotCopies, APropertyBlockKeepsTheDrawingBeforeIt) {
  std::string before;  // slot 0 as the last block found it
  const auto step = jobSteps().convertDatabase;
  jobSteps().convertDatabase = [&] {
    before = groupsOf(DB_ORG);
    return step();
  };
  readAndConvert(kToR2000);
  const std::string written2000 = written();
  readAndConvert(std::string(kToR2000) + kProperties);
  EXPECT_EQ(difference(groupsOf(DB_ORG), before), "");
  EXPECT_NE(written(), written2000);
  readAndConvert(std::string(kToR2000) + kProperties + "CMD_UNDO\n");
  EXPECT_EQ(difference(groupsOf(DB_ORG), before), "");
  EXPECT_EQ(difference(groupsOf(DB_CNV), before), "");
  EXPECT_EQ(written(), written2000);
  jobSteps().convertDatabase = step;

  convert(true, kToR2000);
  EXPECT_EQ(written(), written2000);
  EXPECT_EQ(sharedGroupsChangedInPlace(), 0);
}

// Inside the conversion job slot 1 holds slot 0's arrays; a caller never sees
// one shared, and freeing the database frees each array once.
TEST_F(SlotCopies, ACallerNeverSeesASharedArray) {
  int sharedInJob = 0;
  const auto step = jobSteps().convertDatabase;
  jobSteps().convertDatabase = [&] {
    sharedInJob = static_cast<int>(sharedGroupArrays());
    return step();
  };
  readAndConvert(kToR2000);
  jobSteps().convertDatabase = step;
  EXPECT_GT(sharedInJob, 4);  // the SPLINEs' and the HATCH's groups, XDATA and structures
  DbRoot* roots = nullptr;
  getDBAddress(reinterpret_cast<void**>(&roots));
  EXPECT_EQ(sharedGroupArrays(), 0u);
  EXPECT_EQ(difference(groupsOf(DB_ORG), read_), "");
  ASSERT_EQ(dbAllFree(), 0);
  EXPECT_EQ(sharedGroupArrays(), 0u);
}

// A thumbnail's chunks go out as they were read, but one that is no hexadecimal text is not
// written out again for another reader to trip over.
TEST_F(SlotCopies, AThumbnailChunkThatIsNoHexIsNotWrittenAgain) {
  useDrawing(dxfText({"0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|0|ENDSEC|0|SECTION|2|ENTITIES|0|ENDSEC",
                      "0|SECTION|2|THUMBNAILIMAGE|90|8|310|0A0B0C0D|310|ZZ01GG02|0|ENDSEC|0|EOF"}));
  ASSERT_EQ(analyzeDXF(path("read.log").c_str(), input_.c_str(), nullptr), 0);
  ASSERT_EQ(waitForJob().progress, 100);
  const std::string out = path("out.dxf");
  ASSERT_EQ(fileoutDXF(out.c_str(), OUTPUT_DXF, 0), 0);
  ASSERT_EQ(waitForJob().progress, 100);
  const std::string text = qbase::ReadWholeFile(out).value_or("");
  EXPECT_NE(text.find("310\n0A0B0C0D\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("ZZ01GG02"), std::string::npos) << text;
}

}  // namespace
}  // namespace tessaly::testing
