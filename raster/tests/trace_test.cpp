// The call trace written to the file GTXTRACE names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qbase/test_home.h"
#include "redit_fixture.h"

namespace {

// Points GTXTRACE at a file in a temporary home. The variable is set after the base SetUp and
// removed before the base TearDown, so the file holds just the calls of the test body.
class TraceTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    path = (home.root() / "trace.txt").string();
    setenv("GTXTRACE", path.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("GTXTRACE");
    ReditTest::TearDown();
  }
  // Reads the file from its start on each call, and gives no lines if it does not exist. Calls add
  // to the file, so a test that counts lines afresh removes it first.
  std::vector<std::string> Lines() {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  qbase::testing::ScopedHome home;
  std::string path;
};

}  // namespace

TEST_F(TraceTest, EveryCallWritesMemoryLinesThenItsFieldsAndTheCall) {
  reditLoad load{};
  std::strcpy(load.fn, "/nowhere/page.tif");
  load.angle = 0.5;
  // The page does not exist and the result is ignored: the trace must be written whatever becomes
  // of the command.
  RasterEdit(REDIT_LOAD, &load);
  std::vector<std::string> lines = Lines();
  // Two memory lines, five fields and the call. The memory figures vary from run to run, so only
  // the start of those two lines is compared.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].rfind("/* current memory used by gtx application = ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("/* maximum memory used by gtx application = ", 0), 0u);
  EXPECT_EQ(lines[2], "    strcpy(REDIT_LOAD_FN(&aHandleLoad), \"/nowhere/page.tif\");");
  EXPECT_EQ(lines[3], "    REDIT_LOAD_ANGLE(&aHandleLoad)  = 0.5000000000000000000000;");
  EXPECT_EQ(lines[4], "    REDIT_LOAD_FMT(&aHandleLoad)  = 0;");
  EXPECT_EQ(lines[5], "    REDIT_LOAD_COLUMN_DPI(&aHandleLoad)  = 0.000000;");
  EXPECT_EQ(lines[6], "    REDIT_LOAD_ROW_DPI(&aHandleLoad)  = 0.000000;");
  EXPECT_EQ(lines[7], "    RasterEdit(REDIT_LOAD, &aHandleLoad);");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Readable and writable by the owner alone; the mask takes off the bits for the file type.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TraceTest, PolygonsUnknownCodesBareCommandsAndNestedCalls) {
  gPoint v[] = {{1, 2}, {3, 4}, {5, 6}};
  reditPolygon polygon{};
  polygon.poly = {Window(1, 2, 5, 6), 3, 1, 0, v};
  RasterEdit(REDIT_POLYGON, &polygon);
  std::vector<std::string> lines = Lines();
  // Two memory lines, two for each of three points, the count, the list and the call. Point k has
  // its x at 2 + 2k and its y at 3 + 2k, which puts the last y at 7.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[2], "    G_XPOINT(&aPoints[0]) = 1.000000;");
  EXPECT_EQ(lines[7], "    G_YPOINT(&aPoints[2]) = 6.000000;");
  EXPECT_EQ(lines[8], "    G_PGON_VERTCNT(&REDIT_POLYGON_POLY(&aHandlePolygon))  = 3;");
  EXPECT_EQ(lines[9], "    G_PGON_VERTLST(&REDIT_POLYGON_POLY(&aHandlePolygon))  = &aPoints[0];");
  EXPECT_EQ(lines[10], "    RasterEdit(REDIT_POLYGON, &aHandlePolygon);");
  std::remove(path.c_str());

  // A call without fields takes three lines, so the three calls end at 2, 5 and 8. A code the
  // trace does not know is written as a number in place of the call.
  RasterEdit(REDIT_REDRAW_PICKED, nullptr);
  RasterEdit(1, nullptr);
  RasterEdit(REDIT_UNDO, nullptr);
  lines = Lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "    Unknown command = 104;");
  EXPECT_EQ(lines[5], "    Unknown command = 1;");
  EXPECT_EQ(lines[8], "    RasterEdit(REDIT_UNDO, NULL);");
  std::remove(path.c_str());

  reditSpeckle speckle{4, 5, 1};
  RasterEdit(REDIT_SPECKLE, &speckle);
  lines = Lines();
  // Six lines for the command itself, then three for each of the two calls it makes. The outer
  // call comes first, so it is written before its work begins.
  ASSERT_EQ(lines.size(), 6u + 3u + 3u);
  EXPECT_EQ(lines[2], "    REDIT_SPECKLE_WIDTH(&aHandleSpeckle)  = 5.000000;");
  EXPECT_EQ(lines[5], "    RasterEdit(REDIT_SPECKLE, &aHandleSpeckle);");
  EXPECT_EQ(lines[7].rfind("/* maximum", 0), 0u);
  EXPECT_EQ(lines[8], "    RasterEdit(REDIT_PICK_CUT, NULL);");
  EXPECT_EQ(lines[11], "    RasterEdit(REDIT_ADD, NULL);");
}

TEST_F(TraceTest, AMissingFolderWritesNothingAndAnUnsetVariableIsNotReadAgain) {
  std::string missing = (home.root() / "no" / "trace.txt").string();
  setenv("GTXTRACE", missing.c_str(), 1);
  RasterEdit(REDIT_UNDO, nullptr);
  EXPECT_FALSE(std::ifstream(missing).good());
  // The next call finds no variable and sets traceOff. Setting a usable path afterwards then has
  // no effect, which the absence of the file at path shows.
  unsetenv("GTXTRACE");
  RasterEdit(REDIT_UNDO, nullptr);
  EXPECT_TRUE(gRedit.traceOff);
  setenv("GTXTRACE", path.c_str(), 1);
  RasterEdit(REDIT_UNDO, nullptr);
  EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(TraceTest, ALinkInPlaceOfTheFileIsNotFollowed) {
  std::string target = (home.root() / "target.txt").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // trace runs. Neither adding to the target nor emptying it would pass.
  std::ofstream(target) << "keep\n";
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  RasterEdit(REDIT_UNDO, nullptr);
  std::ifstream in(target);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "keep\n");
}
