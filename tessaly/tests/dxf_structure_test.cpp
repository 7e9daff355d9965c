// Section structure tracking while reading, and block reference marks.
#include "tests/dxf/dxf_support.h"

#include "dxf/structure.h"

namespace tessaly::testing {
namespace {

// Writes small DXF drawings to a file, reads them and checks the notes in the log and the lists in
// the database; a second fixture builds block records by hand and checks their reference marks.
// The drawings are given as alternating group code and value, one string per line, so a line
// number in an expected note can be counted off the string list. A structure fault is expected to
// leave a note while the read still succeeds and the data lands in its list. The mark tests read
// no file: they add blocks, append references to them and then run the marking once.
class DxfStructure : public DxfTest {
 protected:
  std::vector<std::string> read(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    // The result must be 1 for the malformed drawings too: these tests expect structure faults in
    // the log, not as a failed read.
    EXPECT_EQ(dxfRead(writeFile("in.dxf", text).c_str(), 0), 1);
    return takeLog();
  }
  // Builds one table of 6 opening lines, 6 lines per record and 2 closing lines. Group 70 carries
  // the record count. With one record that makes 14 lines, which the line numbers expected in the
  // notes depend on.
  static std::vector<std::string> table(const char* name, std::initializer_list<const char*> records) {
    std::vector<std::string> lines = {"0", "TABLE", "2", name, "70", std::to_string(records.size())};
    for (const char* r : records)
      for (const char* l : {"0", name, "2", r, "70", "0"}) lines.push_back(l);
    lines.push_back("0");
    lines.push_back("ENDTAB");
    return lines;
  }
  static std::vector<std::string> tables(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> lines = {"0", "SECTION", "2", "TABLES"};
    for (const auto& p : parts) lines.insert(lines.end(), p.begin(), p.end());
    for (const char* l : {"0", "ENDSEC", "0", "EOF"}) lines.push_back(l);
    return lines;
  }
};

TEST_F(DxfStructure, AWellFormedDrawingGivesNoNotes) {
  std::vector<std::string> lines = tables({table("LTYPE", {"CONTINUOUS"}), table("LAYER", {"0", "A"})});
  // Drops the closing ENDSEC and EOF pairs that tables() added, so that BLOCKS and ENTITIES can
  // follow before the file ends.
  lines.erase(lines.end() - 4, lines.end());
  for (const char* l :
       {"0",        "ENDSEC", "0",      "SECTION", "2",   "BLOCKS", "0",   "BLOCK",  "8",      "0",       "2",
        "B",        "70",     "0",      "10",      "0.0", "20",     "0.0", "0",      "LINE",   "8",       "0",
        "10",       "0.0",    "0",      "ENDBLK",  "8",   "0",      "0",   "ENDSEC", "0",      "SECTION", "2",
        "ENTITIES", "0",      "INSERT", "8",       "A",   "2",      "B",   "0",      "ENDSEC", "0",       "EOF"})
    lines.push_back(l);
  std::vector<std::string> log = read(lines);
  // Notes about a bad structure start with this mark. Other log lines are allowed, so only the
  // start of each line is checked.
  for (const std::string& l : log) EXPECT_EQ(l.rfind("＊", 0), std::string::npos) << qbase::ToUtf8(l);
  EXPECT_EQ(list(DB_ORG, LK_LAYER).count, 2);
  EXPECT_EQ(list(DB_ORG, LK_BLOCK).count, 1);
  EXPECT_EQ(list(DB_ORG, LK_BLOCK).records[0].datCount, 3);  // BLOCK, LINE, ENDBLK
  EXPECT_STREQ(strText(list(DB_ORG, LK_BLOCK).records[0].nameId), "B");
}

TEST_F(DxfStructure, LayerBeforeLinetypeAndSplitTablesAreNotedAndJoined) {
  std::vector<std::string> log =
      read(tables({table("LAYER", {"0"}), table("LTYPE", {"CONTINUOUS"}), table("LAYER", {"A", "B"})}));
  // The LAYER table is split around LTYPE, which breaks two rules at once: LTYPE has to come
  // first, and a table has to be in one piece. Each gets its own note.
  EXPECT_TRUE(logHas(log, "＊ LAYERﾃｰﾌﾞﾙがLTYPEﾃｰﾌﾞﾙより先にあり不正ですので修復します。"));
  EXPECT_TRUE(logHas(log, "＊ LAYERが飛び地ですので修復します。"));
  // The sequence check names the second LAYER table by its line (the group 2 after TABLE).
  EXPECT_TRUE(logHas(log, "＊ TABLESセクション 35 行目のﾃｰﾌﾞﾙ種類 LAYER 定義は、飛び地です。"));
  EXPECT_FALSE(logHasPrefix(log, "＊ TABLESセクション 7 行目のﾃｰﾌﾞﾙ種類"));
  const DbListEntry& layers = list(DB_ORG, LK_LAYER);
  // Layer 0 from the first table and A and B from the second end up in one list in file order, so
  // B is at index 2.
  ASSERT_EQ(layers.count, 3);
  EXPECT_STREQ(strText(layers.records[2].nameId), "B");
}

TEST_F(DxfStructure, CommentsGoToTheirListsByPlace) {
  read({"999", "first",    "0", "SECTION", "999", "after section", "2", "HEADER", "999", "after name",
        "9",   "$ACADVER", "1", "AC1009",  "999", "inside",        "0", "ENDSEC", "0",   "EOF"});
  // Text of the first comment in a list. An empty list gives "", so a lost comment shows up as a
  // failed comparison instead of an access to a record that is not there.
  auto comment = [&](int kind) -> std::string {
    const DbListEntry& l = list(DB_ORG, kind);
    if (l.count == 0) return "";
    return strText(l.records[0].dats[0].grps[0].value.i);
  };
  EXPECT_EQ(comment(LK_LEADING_COMMENTS), "first");
  EXPECT_EQ(comment(LK_COMMENTS_AFTER_SECTION), "after section");
  EXPECT_EQ(comment(LK_COMMENTS_AFTER_NAME), "after name");
  EXPECT_TRUE(readInfo().comments);
  // A comment inside a section whose previous group was no comment is dropped.
  const Dat& acadver = list(DB_ORG, LK_HEADER).records[0].dats[0];
  EXPECT_EQ(dbSearchGrpByCode(&acadver, 999), nullptr);
}

TEST_F(DxfStructure, EntitiesWithoutALayerOrWithSeveralAreNotedOnce) {
  std::vector<std::string> log =
      read({"0",   "SECTION", "2",   "ENTITIES", "0", "LINE", "10", "0.0", "0",      "CIRCLE", "10",
            "0.0", "0",       "ARC", "8",        "A", "8",    "B",  "0",   "ENDSEC", "0",      "EOF"});
  EXPECT_TRUE(logHas(
      log, "＊ 画層を持つべきなのに持っていない要素があります。（ENTITIESセクション 5行目からの LINE要素など）"));
  EXPECT_TRUE(logHas(
      log, "＊ 画層を過剰に（複数）持っている要素があります。（ENTITIESセクション 13行目からの ARC要素が 2個、など）"));
  int notes = 0;
  for (const std::string& l : log) notes += l.find("持っていない") != std::string::npos;
  EXPECT_EQ(notes, 1);
}

TEST_F(DxfStructure, SectionsOutOfOrderAreTakenWithANote) {
  std::vector<std::string> log = read({"0", "SECTION", "2", "ENTITIES", "0", "LINE",     "8", "0",      "0", "ENDSEC",
                                       "0", "SECTION", "2", "HEADER",   "9", "$ACADVER", "1", "AC1009", "0", "ENDSEC",
                                       "0", "SECTION", "2", "NONSENSE", "0", "ENDSEC",   "0", "EOF"});
  EXPECT_TRUE(logHas(log, "＊ 13行目の HEADER セクションは、位置が不正ですが、修復して扱います。"));
  EXPECT_TRUE(logHas(log, "＊ 23行目のセクション名「NONSENSE」は不正です。"));
  // The misplaced HEADER still reaches its list, and the LINE read before it stays in ENTITIES.
  EXPECT_EQ(list(DB_ORG, LK_HEADER).count, 1);
  EXPECT_EQ(list(DB_ORG, LK_ENTITIES).records[0].datCount, 1);
}

TEST_F(DxfStructure, BadSequencesAreNoted) {
  std::vector<std::string> log = read({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "0", "SECTION", "2",
                                       "BLOCKS", "0", "ENDSEC", "0", "EOF"});
  EXPECT_TRUE(logHas(log, "＊ 9 行目の「0,SECTION」の前の記述が不正です。"));
}

// ------------------------------------------------------ block reference marks

class BlockMarks : public DxfTest {
 protected:
  void SetUp() override {
    DxfTest::SetUp();
    createRoot();
  }
  // A group 1 with a drawing path is all that sets an external reference block apart from a plain
  // one here.
  Cts* block(const char* name, bool xref = false) {
    std::vector<Grp> groups;
    if (xref) groups.push_back(textGroup(1, "c:/x.dwg"));
    return addRecord(DB_ORG, LK_BLOCK, name, DT_BLOCK, 0, groups);
  }
  // Appends an entity with the block name in group 2 to the end of the record, so calls on one
  // record keep their order. It returns void because ASSERT_EQ needs that.
  static void reference(Cts* record, int type, const char* name) {
    Grp g = textGroup(2, name);
    Dat dat;
    std::memset(&dat, 0, sizeof dat);
    lgcSetDatCont(&dat, 0, 0, 0, static_cast<int16_t>(type), nullptr, nullptr, 1, &g, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(dbInsert(DB_ORG, 3, record, record->datCount, &dat, 1), 1);
  }
};

TEST_F(BlockMarks, TheLastReferenceDecidesTheMark) {
  block("PLAIN");
  block("*X1");
  block("XREF", true);
  block("DIM");
  Cts* entities = addRecord(DB_ORG, LK_ENTITIES, nullptr, DT_LINE, 0);
  // The references reach the blocks by name and ignore case: "*x1" has to mark "*X1".
  reference(entities, DT_INSERT, "PLAIN");
  reference(entities, DT_INSERT, "*x1");
  reference(entities, DT_INSERT, "XREF");
  reference(entities, DT_DIMENSION, "DIM");
  // Blocks are walked after the entities: DIM's reference from inside XREF wins.
  reference(&list(DB_ORG, LK_BLOCK).records[2], DT_DIMENSION, "DIM");
  // A name without a block has to leave a log line and no mark on any of the four blocks.
  reference(&list(DB_ORG, LK_BLOCK).records[3], DT_INSERT, "MISSING");
  markBlockReferences(DB_ORG);
  const DbListEntry& blocks = list(DB_ORG, LK_BLOCK);
  EXPECT_EQ(blocks.records[0].blockRefMarks, BRM_INSERT | BRM_FROM_ENTITIES);
  EXPECT_EQ(blocks.records[1].blockRefMarks, BRM_INSERT_ANONYMOUS | BRM_FROM_ENTITIES);
  EXPECT_EQ(blocks.records[2].blockRefMarks, BRM_INSERT_XREF | BRM_FROM_ENTITIES);
  // The later mark replaces the earlier one instead of being added to it, so BRM_FROM_ENTITIES
  // from DIM's first reference is gone.
  EXPECT_EQ(blocks.records[3].blockRefMarks, BRM_DIMENSION | BRM_IN_XREF_BLOCK);
  EXPECT_TRUE(logHas(takeLog(), "??? Engine inner error : chkOwner ブロック名「MISSING」が検索で発見できず。"));
}

}  // namespace
}  // namespace tessaly::testing
