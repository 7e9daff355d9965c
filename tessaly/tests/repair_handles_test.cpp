// The handle web of a converted drawing made consistent.
#include "repair/handles.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// Runs repairHandlesAndDictionaries on small R14 drawings whose handles are missing, repeated or
// point nowhere, and checks that dictionaries, styles, reactors and annotations agree afterwards.
// loadR14 builds the DXF text, reads it into slot DB_ORG and copies that to DB_CNV, where the
// repair works, so a test has to load before it adds records or repairs. The checks read DB_CNV
// back through dictionary and entries or by entity index; an index counts the entities left after
// the repair.
class HandleWeb : public RepairTest {
 protected:
  // An R14 drawing with the given tables, blocks, entities and objects.
  void loadR14(const std::string& tables, const std::string& blocks, const std::string& entities,
               const std::string& objects) {
    // drawing() closes its text with the EOF pair, and the OBJECTS section has to stand before
    // that. So the length of exactly that pair is cut off, and the pair is written again behind
    // the section.
    std::string text = drawing("AC1014", tables, blocks, entities);
    text.resize(text.size() - dxfText({"0|EOF"}).size());
    load(text + dxfText({"0|SECTION|2|OBJECTS"}) + objects + dxfText({"0|ENDSEC|0|EOF"}));
    dbRestore(DB_CNV, DB_ORG);
    currentSettings().CNV_VER = DXF_R14;
  }
  // The dictionary must exist, as the result of the search is dereferenced at once.
  static Dat& dictionary(const char* name) { return dbSearchCtsByName(DB_CNV, LK_DICTIONARY, name)->dats[0]; }
  static Strings entries(const Dat& dict) {
    Strings out;
    // The names of a dictionary stand in groups of code 3, and groups of other codes are passed
    // over: 3|ACAD_GROUP|350|D gives just ACAD_GROUP.
    for (int i = 0; i < dict.grpCount; ++i)
      if (Grp g = dict.grps[i]; g.code == 3) out.push_back(strText(g.value.i));
    return out;
  }
};

TEST_F(HandleWeb, MissingDictionariesAndBlockRecordsAreMade) {
  // GONE has a record but no block, KEPT a block but no record, and there is no dictionary at all,
  // so the repair has to both delete and create.
  loadR14(dxfText({"0|TABLE|2|BLOCK_RECORD|70|1|0|BLOCK_RECORD|5|1F|2|GONE|0|ENDTAB"}),
          dxfText({"0|BLOCK|5|20|8|0|2|KEPT|70|0|10|0|20|0|3|KEPT|0|ENDBLK|5|21|8|0"}), "", "");
  addMlineStyleRecord(DB_CNV, -1, -1, 0, nullptr);
  repairHandlesAndDictionaries(DB_CNV, DXF_R14, 1);
  EXPECT_EQ(names(DB_CNV, LK_DICTIONARY), (Strings{"DICT_ROOT", "DICT_GROUP", "DICT_MLINESTYLE"}));
  EXPECT_EQ(entries(dictionary("DICT_ROOT")), (Strings{"ACAD_GROUP", "ACAD_MLINESTYLE"}));
  EXPECT_EQ(entries(dictionary("DICT_MLINESTYLE")), Strings{"STANDARD"});
  EXPECT_EQ(names(DB_CNV, LK_BLOCK_RECORD), Strings{"KEPT"});
}

TEST_F(HandleWeb, DanglingReferencesAreRemovedAndTheirEntitiesWhereNeeded) {
  // The HATCH names two boundaries, 10 being the layer record and 31 a LINE. Handle 31 stands on
  // two LINEs, while FFF and EEE belong to nothing.
  loadR14(dxfText({"0|TABLE|2|LAYER|70|1|0|LAYER|5|10|2|0|70|0|62|7|6|CONTINUOUS|0|ENDTAB"}), "",
          dxfText({"0|HATCH|5|30|8|0|2|SOLID|70|1|71|1|91|1|92|1|93|0|97|2|330|10|330|31",
                   "0|LINE|5|31|8|0|10|0|20|0|11|1|21|1", "0|IMAGE|5|32|8|0|340|FFF|10|0|20|0",
                   "0|LINE|5|31|8|0|10|0|20|0|11|1|21|1|102|{ACAD_REACTORS|330|EEE|102|}"}),
          "");
  repairHandlesAndDictionaries(DB_CNV, DXF_R14, 1);
  // Four entities are read. With the IMAGE gone the HATCH is 0 and the LINEs are 1 and 2, which
  // the indexes below rely on.
  ASSERT_EQ(entityCount(DB_CNV), 3) << "the IMAGE without its definition goes";
  Dat& hatch = entity(DB_CNV, 0);
  // Group 97 counts the boundary handles that follow it, so dropping one of them must also bring
  // it from 2 to 1.
  Grp* count = dbSearchGrpByCode(&hatch, 97);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(int(count->value.i), 1) << "the boundary naming a layer record is dropped";
  EXPECT_NE(entity(DB_CNV, 1).handleLow, entity(DB_CNV, 2).handleLow) << "a repeated handle is replaced";
  EXPECT_EQ(entity(DB_CNV, 2).struc102.count, 0) << "the reactor to nowhere and then its empty structure go";
  EXPECT_GT(entity(DB_CNV, 1).struc102.count, 0) << "the hatch is a reactor of its boundary";
}

TEST_F(HandleWeb, StylesAreFoundAgainOrReplacedByStandard) {
  // The style of the MLINE can be found neither by its name GONE nor by its handle FFF. Dictionary
  // E lists OLDSTYLE under 77, a handle no object here has.
  loadR14("", "", dxfText({"0|MLINE|5|40|8|0|2|GONE|340|FFF|40|1|70|0|71|1|72|0|73|0|10|0|20|0"}),
          dxfText({"0|DICTIONARY|5|C|100|AcDbDictionary|3|ACAD_GROUP|350|D|3|ACAD_MLINESTYLE|350|E",
                   "0|DICTIONARY|5|D|102|{ACAD_REACTORS|330|C|102|}|330|C|100|AcDbDictionary",
                   "0|DICTIONARY|5|E|102|{ACAD_REACTORS|330|C|102|}|330|C|100|AcDbDictionary|3|OLDSTYLE|350|77"}));
  addMlineStyleRecord(DB_CNV, -1, -1, 0, nullptr);
  repairHandlesAndDictionaries(DB_CNV, DXF_R14, 1);
  Dat& mline = entity(DB_CNV, 0);
  EXPECT_EQ(text(mline, 2), "STANDARD");
  Dat& standard = dbSearchCtsByName(DB_CNV, LK_MLINESTYLE, "STANDARD")->dats[0];
  // The 340 is a handle written as text, while a Dat keeps its handle in two halves, so both are
  // brought to one 64-bit number.
  EXPECT_EQ(handleStr2Val(text(mline, 340).c_str()), (uint64_t(standard.handleHigh) << 32) | standard.handleLow);
  EXPECT_EQ(entries(dictionary("DICT_MLINESTYLE")), Strings{"STANDARD"}) << "the entry of a missing style goes";
  const Dat& groups = dictionary("DICT_GROUP");
  // Ends the test here if there are fewer than two groups, before grps[1] is read.
  ASSERT_GE(groups.grpCount, 2);
  int first = groups.grps[0].code, second = groups.grps[1].code;
  EXPECT_EQ(first, 330) << "the owner stays before the subclass marker, where readers look for it";
  EXPECT_EQ(second, 100);
  EXPECT_EQ(names(DB_CNV, LK_DICTIONARY), (Strings{"DICT_ROOT", "DICT_GROUP", "DICT_MLINESTYLE"}));
}

// A LEADER and its annotation name each other: the annotation's reactor and the
// LEADER's 340 are mended towards each other, and a reactor from anything else
// to a LEADER goes. Before R14 a LEADER without an annotation keeps none.
TEST_F(HandleWeb, LeadersAndTheirAnnotationsComeToNameEachOther) {
  const std::string leader = "|8|0|3|STANDARD|71|1|73|3|76|2|10|0|20|0|10|5|20|5";
  const std::string text = "|8|0|10|5|20|5|40|1|41|9|71|1|72|5|1|Note";
  auto reactorTo = [](const char* owner) { return std::string("|102|{ACAD_REACTORS|330|") + owner + "|102|}"; };
  // The entities form four pairs, a LEADER at each even index and its partner at the next odd one;
  // the checks below rely on this order. The temporary strings live until the full expression
  // ends, so their c_str() pointers hold during the call.
  const std::string entities = dxfText({
      ("0|LEADER|5|300|340|999" + leader).c_str(),  // names nothing
      ("0|MTEXT|5|301" + reactorTo("300") + text).c_str(),
      ("0|LEADER|5|302" + leader).c_str(),  // no annotation
      ("0|MTEXT|5|303" + reactorTo("302") + text).c_str(),
      ("0|LEADER|5|304|340|305" + leader).c_str(),  // names a LINE
      ("0|LINE|5|305" + reactorTo("304") + "|8|0|10|0|20|0|11|1|21|1").c_str(),
      ("0|LEADER|5|306|340|307" + leader).c_str(),  // its annotation has no reactor back
      ("0|MTEXT|5|307" + text).c_str(),
  });
  auto reactors = [](const Dat& d) {
    std::vector<uint64_t> out;
    for (int i = 0; i < d.struc102.count; ++i)
      if (d.struc102.grps[i].code == 330) out.push_back(handleStr2Val(strText(d.struc102.grps[i].value.i)));
    return out;
  };
  auto annotation = [](const Dat& d) {
    // An absent and an empty 340 both give 0, which no entity here has as its handle.
    const char* f = componentField(d, 340);
    return f && fieldPresent(f) ? handleStr2Val(strText(fieldInt(f))) : uint64_t{0};
  };
  for (int version : {DXF_R14, DXF_R13J}) {
    SCOPED_TRACE(version);
    // Loaded anew for each version, since the repair changes DB_CNV and the second round would
    // otherwise begin with links already mended.
    loadR14("", "", entities, "");
    repairHandlesAndDictionaries(DB_CNV, version, 1);
    ASSERT_EQ(entityCount(DB_CNV), 8);
    EXPECT_EQ(annotation(entity(DB_CNV, 0)), 0x301u) << "a 340 to nothing takes the text naming the LEADER";
    EXPECT_EQ(reactors(entity(DB_CNV, 1)), std::vector<uint64_t>{0x300});
    // LEADER 302 has no 340 though MTEXT 303 names it. R14 completes the link from the side of the
    // text, R13J cuts the reactor instead. LEADER 300 gets its text in both versions, as it had a
    // 340 to begin with.
    if (version == DXF_R14) {
      EXPECT_EQ(annotation(entity(DB_CNV, 2)), 0x303u);
      EXPECT_EQ(reactors(entity(DB_CNV, 3)), std::vector<uint64_t>{0x302});
    } else {
      EXPECT_EQ(annotation(entity(DB_CNV, 2)), 0u);
      EXPECT_TRUE(reactors(entity(DB_CNV, 3)).empty());
    }
    // The 340 and the reactor on the LINE have to go together, or a link in one direction would be
    // left.
    EXPECT_EQ(annotation(entity(DB_CNV, 4)), 0u) << "a LINE is no annotation";
    EXPECT_TRUE(reactors(entity(DB_CNV, 5)).empty());
    EXPECT_EQ(reactors(entity(DB_CNV, 7)), std::vector<uint64_t>{0x306}) << "the annotation gets its reactor";
  }
}

}  // namespace
}  // namespace tessaly::testing
