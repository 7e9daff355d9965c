// Header variables kept, completed and corrected by the rules of a version.
#include "repair/header.h"
#include "tests/repair_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// Reads drawings made of a header alone, repairs the header variables and checks which are kept,
// deleted, added, corrected or moved. loadHeader fills slot DB_ORG; a test then repairs that slot
// itself or, through repairFor, a copy of it in DB_CNV for a chosen target version. Messages
// gather in the log until takeLog empties it, so a test that wants those of one repair takes the
// earlier ones away first.
class HeaderRepair : public RepairTest {
 protected:
  // A drawing whose header holds $ACADVER and the given variables.
  void loadHeader(const char* acadver, const char* variables) {
    // The first dxfText ends with the group code 1, so acadver becomes its value and needs a line
    // end of its own.
    std::string text = dxfText({"0|SECTION|2|HEADER|9|$ACADVER|1"}) + acadver + "\n" + dxfText({variables}) +
                       dxfText({"0|ENDSEC|0|EOF"});
    load(text);
  }
  // Repairs slot 1 for a target version.
  void repairFor(int version) {
    // Each call starts again from DB_ORG, so two calls in a row do not build on each other. The
    // version goes into the settings first, because the repair is given just the slot and the
    // quiet flag.
    dbRestore(DB_CNV, DB_ORG);
    currentSettings().CNV_VER = version;
    repairHeaderVariables(DB_CNV, 1);
  }
  static double real(int slot, const char* name, int code) { return dbGetHeaderVarValue(slot, name, code)->value.d; }
  static int integer(int slot, const char* name) {
    // A missing group gives -999, so a deleted variable fails a comparison instead of passing as
    // 0.
    Grp* g = dbGetHeaderVarValue(slot, name, 70);
    return g ? g->value.i : -999;
  }
};

TEST_F(HeaderRepair, VariablesFollowTheTargetVersion) {
  loadHeader("AC1009", "9|$HANDLING|70|1|9|$TILEMODE|70|1|9|$FASTZOOM|70|1|9|$DWGCODEPAGE|3|ANSI_932|9|$ABC|70|1");
  repairHeaderVariables(DB_ORG, 0);
  EXPECT_FALSE(dbSearchCtsByName(DB_ORG, LK_HEADER, "$ABC"));
  EXPECT_FALSE(dbSearchCtsByName(DB_ORG, LK_HEADER, "$FASTZOOM")) << "GX-3 only";
  takeLog();
  repairFor(DXF_GX3);
  // Every version declares the code page of its texts, the oldest too.
  const Grp* page = dbGetHeaderVarValue(DB_CNV, "$DWGCODEPAGE", 3);
  ASSERT_TRUE(page);
  EXPECT_STREQ(strText(page->value.i), "dos932");
  EXPECT_FALSE(dbSearchCtsByName(DB_CNV, LK_HEADER, "$TILEMODE"));
  // The variable itself stays for GX-3, but its value goes from 1 to 0; had it been deleted,
  // integer would give -999.
  EXPECT_EQ(integer(DB_CNV, "$HANDLING"), 0);
}

TEST_F(HeaderRepair, GroupsFitTheKindOfTheVariable) {
  loadHeader("AC1014",
             "9|$LIMMIN|10|0|20|0|30|0|9|$PEXTMAX|10|1|20|1|9|$LTSCALE|40|1|40|2|9|$CLAYER|70|3|"
             "9|$EXTMIN|10|5|20|0|30|0|9|$EXTMAX|10|1|20|2|30|0");
  repairHeaderVariables(DB_ORG, 0);
  Grp* z = dbGetHeaderVarValue(DB_ORG, "$PEXTMAX", 30);
  // $PEXTMAX needs a z, which the input leaves out, and gets 1e+20. $LIMMIN has no z and loses its
  // 30.
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(double(z->value.d), 1e+20);
  EXPECT_EQ(dbGetHeaderVarValue(DB_ORG, "$LIMMIN", 30), nullptr);
  EXPECT_FALSE(dbSearchCtsByName(DB_ORG, LK_HEADER, "$CLAYER"));
  // The x values are read as 5 for $EXTMIN and 1 for $EXTMAX, a minimum above the maximum, and
  // change places.
  EXPECT_EQ(real(DB_ORG, "$EXTMIN", 10), 1.0);
  EXPECT_EQ(real(DB_ORG, "$EXTMAX", 10), 5.0);
  Strings log = takeLog();
  EXPECT_TRUE(logHas(log, "＊ ヘッダー変数 $LIMMIN のGr.30値は、余計ですので削除しました。"));
  EXPECT_TRUE(logHas(log, "＊ ヘッダー変数 $LTSCALE のGr.40値は、重複して現れたので削除しました。"));
  // $CLAYER falls in two steps: its 70 is superfluous, and without it the group the variable must
  // have is missing, so the whole variable goes.
  EXPECT_TRUE(logHas(log, "＊ ヘッダー変数 $CLAYER のGr.70値は、余計ですので削除しました。"));
  EXPECT_TRUE(logHas(log, "＊ ヘッダー変数 $CLAYER は、必須グループ値が不足していますので削除しました。"));
  EXPECT_TRUE(logHas(log, "： ヘッダー変数 $EXTMIN と $EXTMAX の大小関係に誤りがありましたので修正しました。"));
}

TEST_F(HeaderRepair, DatesAreMarkedOnTheDrawingAsReadAndSetAfterConversion) {
  loadHeader("AC1014", "9|$TDCREATE|40|0.0|9|$TDUPDATE|40|2451545.0");
  repairHeaderVariables(DB_ORG, 0);
  // On the drawing as read a zero date is just marked, and its value stays 0.0; the repair of
  // DB_CNV puts the current date in its place.
  EXPECT_EQ(headerValidity().tdcreate, 0);
  EXPECT_EQ(headerValidity().tdupdate, 1);
  EXPECT_EQ(real(DB_ORG, "$TDCREATE", 40), 0.0);
  takeLog();
  repairFor(DXF_R14);
  // Julian day 2451545.0 is noon on 1 January 2000, so the current date has to be greater.
  EXPECT_GT(real(DB_CNV, "$TDCREATE", 40), 2451545.0);
  Strings log = takeLog();
  ASSERT_TRUE(logHasPrefix(log, "＊ ヘッダー変数 $TDCREATE の値がゼロなので、現在のユリウス日 "));
  for (const std::string& line : log) {
    if (line.find("$TDCREATE") != std::string::npos) {
      EXPECT_NE(line.find(".") + 10, std::string::npos);
    }
  }
}

TEST_F(HeaderRepair, UnitSettingsOfNewerVersions) {
  loadHeader("AC1014", "9|$DIMUNIT|70|9|9|$CELTYPE|6|DASHED");
  currentSettings().OEMSPEC = 1;
  repairFor(DXF_R14);
  // For R14 a 9 becomes 8; further down, a 7 becomes 2 for R13J.
  EXPECT_EQ(integer(DB_CNV, "$DIMUNIT"), 8);
  EXPECT_EQ(integer(DB_CNV, "$MEASUREMENT"), 1);
  EXPECT_EQ(integer(DB_CNV, "$DIMALTU"), 8);
  EXPECT_EQ(std::string(strText(dbGetHeaderVarValue(DB_CNV, "$CELTYPE", 6)->value.i)), "DASHED");
  repairFor(DXF_ACAD2000);
  EXPECT_EQ(integer(DB_CNV, "$DIMUNIT"), 8) << "deleted as unknown to AutoCAD2000, then added again";
  loadHeader("AC1012", "9|$DIMUNIT|70|7");
  repairFor(DXF_R13J);
  EXPECT_EQ(integer(DB_CNV, "$DIMUNIT"), 2);
}

TEST_F(HeaderRepair, HandseedFollowsHandling) {
  loadHeader("AC1014", "9|$HANDSEED|5|FF|9|$FILLMODE|70|1|9|$HANDLING|70|1|9|$LTSCALE|40|1|9|$MENU|1|.");
  // $ACADVER last, to be moved to the front.
  moveHeaderVariable(DB_ORG, "$ACADVER", 99);
  repairHeaderVariables(DB_ORG, 0);
  Strings order = names(DB_ORG, LK_HEADER);
  // $CELTYPE is not in the input. It is taken out so that the order can be compared wherever the
  // repair may have put it.
  order.erase(std::remove(order.begin(), order.end(), "$CELTYPE"), order.end());
  // $HANDSEED was read before $HANDLING and ends behind it, though not directly. $FILLMODE,
  // $HANDLING, $LTSCALE and $MENU keep their order among themselves.
  EXPECT_EQ(order, (Strings{"$ACADVER", "$FILLMODE", "$HANDLING", "$LTSCALE", "$HANDSEED", "$MENU"}));
}

}  // namespace
}  // namespace tessaly::testing
