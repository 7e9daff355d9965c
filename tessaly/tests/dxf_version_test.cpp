// DXF version detection: $ACADVER, other signs, the settings, and $ACADVER written.
#include "tests/dxf/dxf_support.h"

namespace tessaly::testing {
namespace {

// Builds a drawing from a few header variables and entity types, lets the engine decide its
// version and checks the outcome. That outcome has several parts: the detected version in
// versionIndex, the version the drawing is treated as in the settings, the $ACADVER value left in
// the database and the notes in the log. Detected and treated-as versions can differ, so the tests
// look at them separately. A version already in ORG_VER counts as the user's choice, so cases that
// share a test call allInit between them.
class DxfVersionDetection : public DxfTest {
 protected:
  // Reads a drawing made of header variables (name, group code, value) and
  // entities, builds it and decides its version; the log of the decision.
  std::vector<std::string> decide(std::initializer_list<std::vector<std::string>> header,
                                  std::initializer_list<const char*> entityTypes = {}) {
    std::string text = "0\nSECTION\n2\nHEADER\n";
    // Each header entry needs exactly these three strings, because they are taken by index without
    // a check.
    for (const auto& h : header) text += "9\n" + h[0] + "\n" + h[1] + "\n" + h[2] + "\n";
    text += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (const char* type : entityTypes) text += std::string("0\n") + type + "\n8\n0\n";
    text += "0\nENDSEC\n0\nEOF\n";
    EXPECT_EQ(dxfRead(writeFile("in.dxf", text).c_str(), 0), 1);
    createComponentsOfSlot(DB_ORG);
    // Throws away what reading and building logged, so that the returned lines come from the
    // decision alone and a silent decision gives an empty log.
    takeLog();
    decideDxfVersion(DB_ORG);
    return takeLog();
  }
  static std::string acadver() {
    const Grp* g = dbGetHeaderVarValue(DB_ORG, "$ACADVER", 1);
    // A missing variable gives "", which differs from every version value expected here.
    return g ? strText(g->value.i) : "";
  }
};

struct VersionCase {
  const char* acadver;
  const char* extra;  // a header variable that is a sign, or ""
  int detected;
  int treatedAs;
  const char* logLine;  // "" when the decision is silent
};

TEST_F(DxfVersionDetection, EachVersionIsDecidedWithItsLogLine) {
  // AC1009 alone means GX5, and $DWGCODEPAGE beside it turns that into R12J. EX2 is detected as
  // such but handled as GX3. The lower-case ac1009 is not recognised, so the comparison is case
  // sensitive.
  const VersionCase cases[] = {
      {"AC1003", "", DXF_EX2, DXF_GX3, "： DXFバージョンは EX2 ですが、GX3 と見なします。"},
      {"AC1006", "", DXF_GX3, DXF_GX3, ""},
      {"AC1009", "", DXF_GX5, DXF_GX5, ""},
      {"AC1009", "$DWGCODEPAGE", DXF_R12J, DXF_R12J, ""},
      {"AC1012", "$CMLSTYLE", DXF_R13J, DXF_R13J, ""},
      {"AC1014", "$PROXYGRAPHICS", DXF_R14, DXF_R14, ""},
      // A plain read and write keeps an AutoCAD2000 drawing's version and all it holds.
      {"AC1015", "$INSUNITS", DXF_ACAD2000, DXF_ACAD2000, ""},
      {"ac1009", "", DXF_UNKNOWN, DXF_GX3, "： 未知のDXFバージョンですが、GX3 と見なします。"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(std::string(c.acadver) + " " + c.extra);
    // The case before has left its version in ORG_VER, which would otherwise be taken for the
    // user's instruction.
    ASSERT_EQ(allInit(), 1);
    startLog();
    std::vector<std::string> log = *c.extra ? decide({{"$ACADVER", "1", c.acadver}, {c.extra, "70", "1"}})
                                            : decide({{"$ACADVER", "1", c.acadver}});
    EXPECT_EQ(db().versionIndex.load(), c.detected);
    EXPECT_EQ(currentSettings().ORG_VER, c.treatedAs);
    EXPECT_EQ(currentSettings().CNV_VER, c.treatedAs);
    // $ACADVER is compared with the treated-as version, not the detected one: for AC1003 that is
    // the value of GX3.
    EXPECT_EQ(acadver(), acadVerValue(c.treatedAs));
    if (*c.logLine) {
      EXPECT_TRUE(logHas(log, c.logLine));
    } else {
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // log.
      EXPECT_TRUE(log.empty()) << qbase::ToUtf8(log.front());
    }
  }
}

TEST_F(DxfVersionDetection, ContentThatContradictsAcadverWins) {
  std::vector<std::string> log = decide({{"$ACADVER", "1", "AC1009"}}, {"LWPOLYLINE"});
  // LWPOLYLINE cannot be in a GX-5 drawing, so the entity outweighs AC1009, and $ACADVER is
  // rewritten to AC1014 to match.
  EXPECT_TRUE(logHas(
      log, "＊ ヘッダー変数 $ACADVER によるバージョンは GX-5 でしたが、他の情報から R14 であると判断しました。"));
  EXPECT_EQ(db().versionIndex.load(), DXF_R14);
  EXPECT_EQ(acadver(), "AC1014");

  ASSERT_EQ(allInit(), 1);
  startLog();
  log = decide({{"$ACADVER", "1", "AC1009"}, {"$TREEDEPTH", "70", "3020"}}, {"WIPEOUT"});
  // With $TREEDEPTH in the header the note starts from R12J, where AC1009 on its own gave GX-5.
  EXPECT_TRUE(logHas(
      log,
      "＊ ヘッダー変数 $ACADVER によるバージョンは R12J でしたが、他の情報から AutoCAD2000 であると判断しました。"));
  EXPECT_EQ(db().versionIndex.load(), DXF_ACAD2000);
}

TEST_F(DxfVersionDetection, AnEntityTypeIsASignOfTheVersionThatIntroducedIt) {
  const struct {
    const char* type;
    int version;  // DXF_GX5: no sign
    const char* name;
  } cases[] = {{"LINE", DXF_GX5, ""},
               {"MTEXT", DXF_R13J, "R13J"},
               {"XLINE", DXF_R13J, "R13J"},
               {"HATCH", DXF_R14, "R14"},
               {"RTEXT", DXF_ACAD2000, "AutoCAD2000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(allInit(), 1);
    startLog();
    std::vector<std::string> log = decide({{"$ACADVER", "1", "AC1009"}}, {c.type});
    EXPECT_EQ(db().versionIndex.load(), c.version);
    // For LINE, which is no sign, only the version is checked.
    if (*c.name) {
      EXPECT_TRUE(logHas(log, std::string("＊ ヘッダー変数 $ACADVER によるバージョンは GX-5 でしたが、他の情報から ") +
                                  c.name + " であると判断しました。"));
    }
  }
}

TEST_F(DxfVersionDetection, ADrawingWithoutAcadverIsR12JAndGetsIt) {
  std::vector<std::string> log = decide({{"$INSBASE", "10", "0.0"}});
  EXPECT_TRUE(logHas(log, "＊ ヘッダー変数 $ACADVER がありませんので、他の情報からDXFバージョンを決定します。"));
  EXPECT_TRUE(logHas(log, "＊ ヘッダー変数 $ACADVER がありませんでしたので、AC1009 として追加しました。"));
  EXPECT_EQ(currentSettings().ORG_VER, DXF_R12J);
  // The detected version stays undefined although the drawing is treated as R12J; only the
  // settings and $ACADVER get the fallback.
  EXPECT_EQ(db().versionIndex.load(), DXF_UNDEFINED);
  // The added variable goes to the front of the header list, ahead of the $INSBASE that was read
  // from the file.
  EXPECT_STREQ(strText(list(DB_ORG, LK_HEADER).records[0].nameId), "$ACADVER");
  EXPECT_EQ(acadver(), "AC1009");
}

TEST_F(DxfVersionDetection, TheUsersVersionStandsWithANote) {
  // Has to be set before decide(), which takes a version found here as the user's instruction.
  currentSettings().ORG_VER = DXF_R12J;
  std::vector<std::string> log = decide({{"$ACADVER", "1", "AC1014"}, {"$MEASUREMENT", "70", "1"}});
  EXPECT_TRUE(logHas(log, "： 入力DXFファイルのバージョンは R14 でしたが、ユーザー指示により R12J とみなします。"));
  EXPECT_EQ(currentSettings().ORG_VER, DXF_R12J);
  EXPECT_EQ(acadver(), "AC1009");
  // Decided once: a second decision keeps the version without the note.
  decideDxfVersion(DB_ORG);
  for (const std::string& l : takeLog()) EXPECT_EQ(l.find("ユーザー指示"), std::string::npos);
  EXPECT_EQ(currentSettings().ORG_VER, DXF_R12J);
}

TEST_F(DxfVersionDetection, VersionsHaveAnOrder) {
  EXPECT_EQ(isOlderVersion(DXF_R12J, DXF_R14), 1);
  // The comparison is strict, so equal versions give 0. An unknown version has no place in the
  // order and does not count as older.
  EXPECT_EQ(isOlderVersion(DXF_R14, DXF_R14), 0);
  EXPECT_EQ(isOlderVersion(DXF_UNKNOWN, DXF_R14), 0);
  EXPECT_EQ(determineDxfVersion(DB_ORG, 1), DXF_UNDEFINED);  // nothing read yet
}

}  // namespace
}  // namespace tessaly::testing
