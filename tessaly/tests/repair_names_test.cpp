// Symbol names repaired by the rules of a list and a version.
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using SymbolNames = RepairTest;

// Checks normalizeSymbolName, which gives back a repaired name and flags telling what was done to
// it, and the functions that repair the names of whole tables. The rules depend on the slot, the
// list kind, the target version and whether double bytes are allowed. Table repair changes records
// in place and keeps the name as read beside the new one; a header variable without its dollar
// sign is deleted. The last test covers moving a record within its list.
TEST_F(SymbolNames, CharactersLengthsAndDoubleBytesFollowListAndVersion) {
  createRoot();
  // The limit counts a double-byte character as two. So 40 letters are cut to 31, but after 30
  // letters a double-byte character would need places 31 and 32; it is dropped whole and 30
  // remain.
  db().nameLengthLimit = 31;
  // Each case holds the arguments, then the expected name and flags. A replaced double-byte
  // character leaves two underscores, a half-width kana one. The escape U+0041 stands for the
  // letter A, which makes the result AA.
  struct Case {
    int slot, kind, allowDoubleByte, version;
    std::string name, repaired;
    int flags;
  } cases[] = {
      {DB_ORG, LK_LTYPE, 1, DXF_R12J, "MY LINE", "MY_LINE", NAME_CHARS_REPLACED},
      {DB_ORG, LK_LAYER, 1, DXF_R12J, "A|B", "A|B", 0},
      {DB_ORG, LK_VPORT, 1, DXF_R12J, "*ACTIVE", "*ACTIVE", 0},
      {DB_ORG, LK_LAYER, 1, DXF_R12J, "*X", "_X", NAME_CHARS_REPLACED},
      {DB_ORG, LK_BLOCK, 1, DXF_R12J, "A|B", "A_B", NAME_CHARS_REPLACED},
      {DB_ORG, LK_LAYER, 1, DXF_R12J, std::string(40, 'L'), std::string(31, 'L'), NAME_CUT},
      {DB_ORG, LK_LAYER, 1, DXF_R12J, std::string(30, 'L') + "外形", std::string(30, 'L'), NAME_CUT},
      {DB_ORG, LK_LAYER, 0, DXF_R12J, "外形", "____", NAME_CHARS_REPLACED},
      {DB_ORG, LK_LAYER, 1, DXF_R14, "①", "①", 0},  // slot 0 keeps double bytes
      {DB_CNV, LK_LAYER, 1, DXF_R14, "①", "__", NAME_CHARS_REPLACED},
      {DB_CNV, LK_LAYER, 1, DXF_ACAD2000, "①", "①", 0},
      {DB_CNV, LK_LAYER, 1, DXF_R13J, "A｜B", "A__B", NAME_CHARS_REPLACED},
      {DB_CNV, LK_STYLE, 1, DXF_R14, "A、B", "A__B", NAME_CHARS_REPLACED},
      {DB_ORG, LK_LAYER, 1, DXF_R13J, "ｱ", "ｱ", 0},
      {DB_CNV, LK_LAYER, 1, DXF_R13J, "ｱ", "_", NAME_CHARS_REPLACED},
      {DB_ORG, LK_LAYER, 1, DXF_R12J, "A\\U+0041", "AA", NAME_ESCAPE_CONVERTED},
      {DB_ORG, LK_HEADER, 1, DXF_R12J, "CLAYER", "", NAME_NO_DOLLAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + ListKindNames[c.kind]);
    std::string out;
    // The flags are compared as a whole, so a repair that was not expected fails the case too. The
    // last two arguments refuse empty names and ask for quiet.
    EXPECT_EQ(normalizeSymbolName(c.slot, out, c.name.c_str(), c.kind, c.allowDoubleByte, c.version, 0, 1), c.flags);
    EXPECT_EQ(out, c.repaired);
  }
}

TEST_F(SymbolNames, DoubleByteWarningsNameTheCharacter) {
  createRoot();
  std::string out;
  // AutoCAD2000 can take the character, so the warning is about R14 and comes although the last
  // argument asks for quiet.
  normalizeSymbolName(DB_CNV, out, "X①", LK_LAYER, 1, DXF_ACAD2000, 0, 1);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{
                           "＊ 画層名「X①」にある文字「①」は、相手が AutoCAD R14 ならエラーを引き起こします。",
                           "　　（「__」で置換するか、バージョンを R12J 以下にする事をお勧めします。）"}))
      << "logged also when quiet";
  // With R14 itself as the target the character counts as unusable, and one message says so. The
  // takeLog above emptied the log, so no older line is mixed in.
  normalizeSymbolName(DB_CNV, out, "X①", LK_LAYER, 1, DXF_R14, 0, 0);
  EXPECT_EQ(
      takeLog(),
      (std::vector<std::string>{
          "＊ 画層名「X①」にある文字「①」は、AutoCAD R14 でエラーを引き起こすので、使用不可文字として扱います。"}));
}

TEST_F(SymbolNames, EmptyNamesAreNumberedForTheEngineLifetime) {
  createRoot();
  std::string first, second;
  // Asked from the engine and not assumed, since earlier tests in the same process may have used
  // up numbers.
  unsigned start = nullNameCounter();
  EXPECT_EQ(normalizeSymbolName(DB_ORG, first, "", LK_LAYER, 1, DXF_R14, 0, 0), NAME_WAS_EMPTY);
  EXPECT_EQ(normalizeSymbolName(DB_ORG, second, "", LK_LTYPE, 1, DXF_R14, 0, 0), NAME_WAS_EMPTY);
  EXPECT_EQ(first, "NULLNAME" + std::to_string(start));
  // The layer and the linetype draw on one counter: a start of 5 would give NULLNAME5 and then
  // NULLNAME6.
  EXPECT_EQ(second, "NULLNAME" + std::to_string(start + 1));
  EXPECT_EQ(normalizeSymbolName(DB_ORG, first, "", LK_LAYER, 1, DXF_R14, 1, 0), 0) << "allowed empty";
}

TEST_F(SymbolNames, TableNamesAreRepairedInPlaceKeepingTheNameAsRead) {
  load(drawing("AC1009",
               dxfText({"0|TABLE|2|LTYPE|70|1|0|LTYPE|2|MY LINE|70|0|3||72|65|73|0|40|0.0|0|ENDTAB",
                        "0|TABLE|2|LAYER|70|3|0|LAYER|2|wall|70|0|62|7|6|CONTINUOUS",
                        "0|LAYER|2|door|70|0|62|7|6|CONTINUOUS|0|LAYER|2|LAYER1|70|0|62|7|6|CONTINUOUS|0|ENDTAB",
                        "0|TABLE|2|STYLE|70|1|0|STYLE|2|SHP|70|1|40|0|41|1|50|0|71|0|42|1|3|ltypeshp.shx|4||0|ENDTAB"}),
               "", ""));
  repairAllTableNames(DB_ORG, 1, DXF_R12J, 0);
  EXPECT_EQ(names(DB_ORG, LK_LTYPE), (std::vector<std::string>{"MY_LINE"}));
  EXPECT_EQ(strText(list(DB_ORG, LK_LTYPE).records[0].orgNameId), std::string("MY LINE"));
  EXPECT_EQ(names(DB_ORG, LK_LAYER), (std::vector<std::string>{"WALL", "DOOR", "LAYER1"}));
  EXPECT_EQ(names(DB_ORG, LK_STYLE), (std::vector<std::string>{"SHP"})) << "shape files keep their name before R13J";
  // Both wall and door are upcased, yet one line reports it with the first as its example, while
  // the replaced character in MY LINE gets a line of its own.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{
                           "＊ 線種名「MY LINE」を修復して「MY_LINE」にしました。",
                           "＊ シンボル名の英小文字は大文字に修復しました。（画層名「wall」を「WALL」へ、など）"}));
  dbRestore(DB_CNV, DB_ORG);
  // The copy still holds the style as SHP; for R13J the name of a shape file's style becomes
  // empty.
  repairTableNames(DB_CNV, LK_STYLE, 1, DXF_R13J, 0);
  EXPECT_EQ(names(DB_CNV, LK_STYLE), (std::vector<std::string>{""}));
  EXPECT_TRUE(logHasPrefix(takeLog(), "： "));
}

TEST_F(SymbolNames, HeaderVariablesWithoutDollarAreDeletedAndLowercaseUpcased) {
  createRoot();
  Grp value = textGroup(1, "x");
  dbAddHeaderVariable(DB_ORG, "CLAYER", &value, 1);
  dbAddHeaderVariable(DB_ORG, "$clayer", &value, 1);
  DbListEntry& header = list(DB_ORG, LK_HEADER);
  // These variables were not read from a file, so their name as read is filled in by hand before
  // the repair.
  for (int r = 0; r < header.count; ++r) header.records[r].orgNameId = header.records[r].nameId;
  repairAllTableNames(DB_ORG, 1, DXF_R12J, 1);
  std::vector<std::string> left = names(DB_ORG, LK_HEADER);
  // Counted instead of comparing the whole list, so that other variables in the header do not
  // matter.
  EXPECT_EQ(std::count(left.begin(), left.end(), "$CLAYER"), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), "CLAYER"), 0);
  // The upcasing of $clayer leaves no line, because this call is quiet.
  EXPECT_EQ(takeLog(),
            (std::vector<std::string>{"＊ HEADER変数名「CLAYER」は、先頭が $ でなく不正ですので削除しました。"}))
      << "deletion is logged even when quiet";
}

TEST_F(SymbolNames, MovingARecordToTheFrontShiftsTheOthers) {
  createRoot();
  for (const char* n : {"A", "B", "C", "D"}) addRecord(DB_CNV, LK_LTYPE, n, DT_LTYPE, 0);
  // The search ignores case, so c finds C at index 2. A and B move back by one, and D behind them
  // stays.
  moveRecordToFront(DB_CNV, LK_LTYPE, "c");
  EXPECT_EQ(names(DB_CNV, LK_LTYPE), (std::vector<std::string>{"C", "A", "B", "D"}));
  // A name that is not in the list leaves the order as it is.
  moveRecordToFront(DB_CNV, LK_LTYPE, "X");
  EXPECT_EQ(names(DB_CNV, LK_LTYPE), (std::vector<std::string>{"C", "A", "B", "D"}));
}

}  // namespace
}  // namespace tessaly::testing
