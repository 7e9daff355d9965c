// The DXF writer and entity writer: formatting, version rules and the file.
#include "qbase/cp932_assert.h"
#include <algorithm>
#include <sstream>

#include "qbase/cp932.h"
#include "tests/dxf/dxf_support.h"

#include "base/status.h"
#include "dxf/version.h"

namespace tessaly::testing {
namespace {

// Sends drawings and single numbers through the DXF writer and compares the text that comes out.
// Most tests give roundTrip a list of alternating group code and value lines; it saves them as
// in.dxf, reads that into the engine, builds the components of DB_ORG, writes out.dxf and returns
// its content to be searched. The number tests skip the files and call DxfOutput directly.
// Settings, database and status belong to one shared engine, so a test that makes a second round
// trip calls allInit and startLog before it.
class DxfWriter : public DxfTest {
 protected:
  // Reads a drawing given as lines, builds it and writes it as a version; the
  // file written.
  std::string roundTrip(const std::vector<std::string>& lines, int version, const char* end = "\n") {
    // The last line gets the line end too. The caller picks it because the writer takes its own
    // line ends from the file read.
    std::string text;
    for (const std::string& l : lines) text += l + end;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function must return a string.
    EXPECT_EQ(dxfRead(writeFile("in.dxf", text).c_str(), 0), 1);
    createComponentsOfSlot(DB_ORG);
    std::string out = path("out.dxf");
    EXPECT_EQ(writeSlot0(out, version), 1);
    // A file that is missing becomes an empty string; the failed write has already been recorded
    // by the check above.
    return qbase::ReadWholeFile(out).value_or("");
  }
  static std::vector<std::string> drawing(std::initializer_list<std::string> entities,
                                          std::initializer_list<std::string> header = {}) {
    // These eight lines and the ENDSEC pair after the extra header lines are a fixed layout. With
    // no extra header, ten lines precede the ENTITIES section, an offset at which the Gx3 test
    // inserts its table.
    std::vector<std::string> lines = {"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009"};
    lines.insert(lines.end(), header.begin(), header.end());
    for (const char* l : {"0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"}) lines.push_back(l);
    lines.insert(lines.end(), entities.begin(), entities.end());
    // Exactly four closing lines: the MTEXT chunk test finds the end of the entities by stepping
    // back four from the end.
    for (const char* l : {"0", "ENDSEC", "0", "EOF"}) lines.push_back(l);
    return lines;
  }
  static bool has(const std::string& file, const std::string& part) { return file.find(part) != std::string::npos; }
};

// ------------------------------------------------------------------ values

TEST_F(DxfWriter, RealsAreFormattedByTheirDecimals) {
  // Six fixed decimals decide the small values: 1.5e-5 still shows as 0.000015, while 1e-7 rounds
  // to nothing and becomes 0.0. Trailing zeros are cut, but one digit stays after the point, so
  // 2.0 does not become "2." or "2".
  currentSettings().DECIMAL_NUM = 6;
  DxfOutput out(DB_ORG, DXF_R12J);
  struct Case {
    double value;
    // With 0 the call leaves the form to the writer, and 1e20 comes out with an exponent; with 6
    // the same value is written out in full.
    int decimals;
    const char* text;
  } cases[] = {
      {1e20, 0, "1.000000E+20"},
      {-1e20, 0, "-1.000000E+20"},
      {1234.5, 0, "1234.5"},
      {1e-7, 0, "0.0"},
      {1e20, 6, "100000000000000000000.0"},
      {10.0, 6, "10.0"},
      {0.125, 6, "0.125"},
      {2.0, 6, "2.0"},
      {1.25, 6, "1.25"},
      {1.5e-5, 0, "0.000015"},
      {1200000.0, 0, "1200000.0"},
      {0.0, 0, "0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(out.formatReal(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

// A value is written as the correctly rounded decimal of the decimals asked
// for, or without fixed decimals of its shortest form: halfway cases of the
// binary value, values of 15 and 16 digits, negative zero.
TEST_F(DxfWriter, RealsAreRoundedAsWrittenDecimalsRoundThem) {
  // With fixed decimals the exact binary value is rounded. 0.125 is an exact tie and goes to the
  // even digit, 0.12. 2.675 is stored slightly below itself, so it gives 2.67, and 1.005 likewise
  // gives 1.00, cut to 1.0. Doubles near 999999999999999.9 lie 0.125 apart, so the stored value is
  // really .875.
  const struct {
    int fixedDecimals;  // DECIMAL_NUM: 0 widens to the shortest form
    double value;
    // Without fixed decimals this count does not limit the digits. 0.125 asked for with 2 stays
    // 0.125, since 0.12 would read back as another number. 999999999999999.9 asked for with 2
    // gives .88, which still reads back as the stored .875.
    int decimals;
    const char* text;
  } cases[] = {{6, 0.125, 2, "0.12"},
               {6, 0.045, 2, "0.04"},
               {6, 2.675, 2, "2.67"},
               {6, 1.005, 2, "1.0"},
               {6, 999999999999999.9, 0, "999999999999999.875"},
               {6, 1e-15, 0, "0.0"},
               {0, 0.125, 2, "0.125"},
               {0, 2.675, 0, "2.675"},
               {0, 999999999999999.9, 0, "999999999999999.9"},
               {0, 999999999999999.9, 2, "999999999999999.88"},
               {0, 1e-15, 0, "0.000000000000001"},
               {0, 123456789.123456, 0, "123456789.123456"},
               {0, 99999.99999, 0, "99999.99999"},
               {0, -20.819838876931, 0, "-20.819838876931"},
               {0, 0.000123456789012345, 0, "0.000123456789012345"},
               {0, 1e-22, 0, "0.0000000000000000000001"},
               {0, 1.5e-23, 0, "0.000000000000000000000015"},
               {0, 1.5e-23, 30, "0.000000000000000000000015"},
               {0, -0.0, 0, "-0.0"}};
  for (const auto& c : cases) {
    currentSettings().DECIMAL_NUM = c.fixedDecimals;
    db().defaultDecimals = 1;
    // Made anew for each case, after both settings are in place, so that no case works with the
    // decimals of the one before.
    DxfOutput out(DB_ORG, DXF_R12J);
    EXPECT_EQ(out.formatReal(c.value, c.decimals), c.text) << c.fixedDecimals << " " << c.value << " " << c.decimals;
  }
}

// Without fixed decimals a value takes the exponent form only where that is
// shorter: whole numbers from four trailing zeros on, never a value with digits
// after its point.
TEST_F(DxfWriter, RealsTakeTheExponentFormOnlyWhereItIsShorter) {
  // Lengths decide for whole numbers: "10000.0" has seven characters against six in "1.0E+4", so
  // the exponent wins, while "1000.0" and "1.0E+3" are equally long and the plain form stays. 1e-5
  // keeps its plain form although "1.0E-5" would be shorter, because it has digits after its
  // point.
  currentSettings().DECIMAL_NUM = 0;
  db().defaultDecimals = 1;
  DxfOutput out(DB_ORG, DXF_R12J);
  const struct {
    double value;
    const char* text;
  } cases[] = {{100.0, "100.0"},
               {1000.0, "1000.0"},
               {10000.0, "1.0E+4"},
               {-10000.0, "-1.0E+4"},
               {1000000.0, "1.0E+6"},
               {1e15, "1.0E+15"},
               {1000.5, "1000.5"},
               {-84.321234567, "-84.321234567"},
               {0.1 + 0.2, "0.30000000000000004"},
               {1e-5, "0.00001"}};
  for (const auto& c : cases) EXPECT_EQ(out.formatReal(c.value, 0), c.text) << c.value;
}

TEST_F(DxfWriter, IntegersAndCodesAreRightAlignedAsPrintfWouldAlignThem) {
  // Even values go under a two-digit code and odd ones under a four-digit code, so both code
  // widths are covered. A negative odd value has remainder -1, not 1, hence the comparison with 0.
  auto code = [](int value) { return value % 2 == 0 ? 70 : 1071; };
  // 1234567 is wider than the six places of a short integer and must spill over uncut. The
  // smallest int is written as a subtraction because 2147483648 does not fit an int, and the list
  // needs one common type.
  for (int value : {0, 7, -7, 256, -256, 999999, -99999, 1234567, 2147483647, -2147483647 - 1}) {
    for (int type : {GVT_INT16, GVT_LONG}) {
      currentSettings().CNV_VER = DXF_R12J;
      DxfOutput out(DB_ORG, DXF_R12J);
      out.writeInt(code(value), value, type);
      char expected[64];
      std::snprintf(expected, sizeof expected, code(value) >= 1000 ? "%4d" : "%3d", code(value));
      std::string want = expected;
      // The value 7 as GVT_INT16 is expected as "1071" and then five blanks and the 7; 256 as
      // GVT_LONG as " 70" and then eight blanks and 256.
      std::snprintf(expected, sizeof expected, type == GVT_LONG ? "%11d" : "%6d", value);
      want = want + "\n" + expected + "\n";
      std::string got(out.text());
      // Line ends are not compared here, so carriage returns are dropped and the check holds for
      // either kind.
      got.erase(std::remove(got.begin(), got.end(), '\r'), got.end());
      EXPECT_EQ(got, want) << value;
    }
  }
}

TEST_F(DxfWriter, WithoutFixedDecimalsNoValueLosesDigits) {
  currentSettings().DECIMAL_NUM = 0;
  db().defaultDecimals = 1;  // as after a read
  DxfOutput out(DB_ORG, DXF_R12J);
  for (double v : {0.1, 1.234567891, -2.5e-9, 123456.789012, 1.0 / 3.0, 1e20, 7.0}) {
    std::string text = out.formatReal(v, 0);
    // Compared exactly on purpose: the text must read back as the very same double, and a
    // tolerance would hide a lost last digit.
    EXPECT_EQ(std::stod(text), v) << text;
  }
  // Six requested decimals are no upper limit here: 1.234568 would lose digits, so all nine are
  // written.
  EXPECT_EQ(out.formatReal(1.234567891, 6), "1.234567891");
  EXPECT_EQ(out.formatReal(7.0, 0), "7.0");
}

TEST_F(DxfWriter, GroupCodesAndLineEndsFollowTheInput) {
  // The input has bare line feeds, and the output must hold no carriage return at all. The code 8
  // is padded to three places, the text value after it is not.
  std::string unix = roundTrip(drawing({"0", "LINE", "8", "0", "1040", "1.0"}), DXF_R12J);
  EXPECT_TRUE(has(unix, "  8\n0\n"));
  EXPECT_EQ(unix.find('\r'), std::string::npos);
  EXPECT_EQ(unix.substr(unix.size() - 8), "  0\nEOF\n");

  ASSERT_EQ(allInit(), 1);
  startLog();
  // This flag overrides the line ends of the input, which again has bare line feeds. The file then
  // also closes with the byte 0x1A, which is why eleven characters are compared instead of eight.
  engine().crlfOutput = 1;
  std::string dos = roundTrip(drawing({"0", "LINE", "8", "0"}), DXF_R12J);
  // Set back before the checks, so that the flag covers this one write and not the carriage return
  // drawing below.
  engine().crlfOutput = 0;
  EXPECT_EQ(dos.substr(dos.size() - 11), std::string("  0\r\nEOF\r\n\x1a"));

  ASSERT_EQ(allInit(), 1);
  startLog();
  std::string mac = roundTrip(drawing({"0", "LINE", "8", "0"}), DXF_R12J, "\r");
  EXPECT_TRUE(has(mac, "  8\r0\r"));
}

TEST_F(DxfWriter, ExtendedDataCodesArePrintedWithFourPlaces) {
  // 1001 and 1040 fill their four places, so no blank stands before them as it does before shorter
  // codes.
  std::string file = roundTrip(drawing({"0", "LINE", "8", "0", "1001", "APP", "1040", "2.5"}), DXF_R12J);
  EXPECT_TRUE(has(file, "1001\nAPP\n1040\n2.5\n"));
}

// ------------------------------------------------------------- versions

TEST_F(DxfWriter, AnR12JFileHasNoClassesObjectsOrMarkersButItsCodePage) {
  std::string file = roundTrip(drawing({"0", "POLYLINE", "8",  "0",   "66", "1",   "70", "0",      "0", "VERTEX",
                                        "8", "0",        "10", "1.0", "20", "2.0", "0",  "SEQEND", "8", "0"},
                                       {"9", "$DWGCODEPAGE", "3", "ANSI_932"}),
                               DXF_R12J);
  EXPECT_FALSE(has(file, "CLASSES"));
  EXPECT_FALSE(has(file, "OBJECTS"));
  // The line feeds on both sides make this match a whole line, so that a 100 inside a longer
  // number does not count.
  EXPECT_FALSE(has(file, "\n100\n"));
  EXPECT_TRUE(has(file, "$DWGCODEPAGE\n  3\nANSI_932\n"));
  // The input has no TABLES section, so these tables are supplied by the writer itself.
  EXPECT_TRUE(has(file, "\nAPPID\n"));
  EXPECT_TRUE(has(file, "\nDIMSTYLE\n"));

  ASSERT_EQ(allInit(), 1);
  startLog();
  // The same kind of polyline without markers in the input: for R14 the writer has to add them,
  // AcDbEntity before the layer and AcDb2dPolyline after it.
  file = roundTrip(drawing({"0", "POLYLINE", "8", "0", "66", "1", "70", "0", "0", "SEQEND", "8", "0"}), DXF_R14);
  EXPECT_TRUE(has(file, "POLYLINE\n100\nAcDbEntity\n  8\n0\n100\nAcDb2dPolyline\n"));
  EXPECT_TRUE(has(file, "CLASSES"));
  EXPECT_TRUE(has(file, "BLOCK_RECORD"));
}

TEST_F(DxfWriter, AHeaderVariableWithNothingLeftToWriteIsLeftOut) {
  // Group 280 is the sole value of $ENDCAPS here. Once the version drops it, the name must go as
  // well, or the header would hold a variable without a value.
  std::string file = roundTrip(drawing({"0", "LINE", "8", "0"}, {"9", "$ENDCAPS", "280", "1"}), DXF_R12J);
  EXPECT_FALSE(has(file, "$ENDCAPS")) << "group 280 is not written before R13J";
  // Shows that the header was written, so the check above does not pass merely because the section
  // is absent.
  EXPECT_TRUE(has(file, "$ACADVER"));
}

TEST_F(DxfWriter, BlockRecordsKeepTheirAutoCad2000Groups) {
  // Spelled out in full because drawing() declares AC1009 and has no place for a TABLES section.
  std::vector<std::string> lines = {"0",   "SECTION",
                                    "2",   "HEADER",
                                    "9",   "$ACADVER",
                                    "1",   "AC1015",
                                    "0",   "ENDSEC",
                                    "0",   "SECTION",
                                    "2",   "TABLES",
                                    "0",   "TABLE",
                                    "2",   "BLOCK_RECORD",
                                    "70",  "1",
                                    "0",   "BLOCK_RECORD",
                                    "5",   "1F",
                                    "2",   "*Model_Space",
                                    "70",  "4",
                                    "280", "1",
                                    "281", "0",
                                    "0",   "ENDTAB",
                                    "0",   "ENDSEC",
                                    "0",   "EOF"};
  std::string file = roundTrip(lines, DXF_ACAD2000);
  EXPECT_TRUE(has(file, "*Model_Space\n 70\n     4\n280\n     1\n281\n     0\n")) << file;
}

TEST_F(DxfWriter, AGx3FileDropsLaterCodesAndHasADrawingManagerTable) {
  std::vector<std::string> lines =
      drawing({"0", "LINE", "8", "0", "1001", "APP", "1000", "x", "0", "INSERT", "8", "0", "2", "B", "44", "1.0"});
  std::vector<std::string> manager = {"0", "SECTION", "2", "TABLES", "0",  "TABLE", "2", "DWGMGR", "70", "1",
                                      "0", "DWGMGR",  "2", "SHEET1", "70", "0",     "0", "ENDTAB", "0",  "ENDSEC"};
  // Ten lines in is just behind the ENDSEC of the header, so the table section lands between
  // HEADER and ENTITIES.
  lines.insert(lines.begin() + 10, manager.begin(), manager.end());
  std::string file = roundTrip(lines, DXF_GX3);
  EXPECT_FALSE(has(file, "1001"));
  EXPECT_TRUE(has(file, "TABLE\n  2\nDWGMGR\n 70\n     1\n  0\nDWGMGR\n  2\nSHEET1\n 70\n     0\n  0\nENDTAB\n"));
  EXPECT_FALSE(has(file, "APPID"));
  // The input declares AC1009; the version written follows the target and not the drawing read.
  EXPECT_TRUE(has(file, "$ACADVER\n  1\nAC1006\n"));
}

TEST_F(DxfWriter, DimensionStyleOverridesKeepOnlyWhatTheVersionKnows) {
  // In a DSTYLE list the groups go in pairs: a 1070 holds the group code of a dimension variable
  // and the next group its value. Here 341 goes with the handle 1F and 40 with the real 2.0.
  std::vector<std::string> lines =
      drawing({"0",    "DIMENSION", "8",    "0",   "2",    "*D1", "70",   "32", "1001", "ACAD", "1000", "DSTYLE",
               "1002", "{",         "1070", "341", "1005", "1F",  "1070", "40", "1040", "2.0",  "1002", "}"});
  std::string r14 = roundTrip(lines, DXF_R14);
  // The 1070 that names code 341 must go for R14, while the pair for 40 beside it has to stay
  // intact.
  EXPECT_FALSE(has(r14, "1070\n   341\n"));
  EXPECT_TRUE(has(r14, "1070\n    40\n1040\n2.0\n"));
  ASSERT_EQ(allInit(), 1);
  startLog();
  std::string acad2000 = roundTrip(lines, DXF_ACAD2000);
  EXPECT_TRUE(has(acad2000, "1070\n   341\n1005\n1F\n"));
}

// ------------------------------------------------------------- entities

TEST_F(DxfWriter, DimensionsAndLongMtextAreWrittenInTheirParts) {
  // A different letter in each part shows both a wrong cut and a wrong order.
  std::string text600 = std::string(250, 'a') + std::string(250, 'b') + std::string(100, 'c');
  std::string file = roundTrip(drawing({"0",  "DIMENSION",
                                        "8",  "0",
                                        "2",  "*D1",
                                        "70", "32",
                                        "52", "0.0",
                                        "13", "1.0",
                                        "14", "2.0",
                                        "50", "30.0",
                                        "0",  "MTEXT",
                                        "8",  "0",
                                        "3",  text600.substr(0, 250),
                                        "3",  text600.substr(250, 250),
                                        "1",  text600.substr(500)}),
                               DXF_R14);
  // A zero angle that was present in the input is written and not dropped as a default.
  EXPECT_TRUE(has(file, " 52\n0.0\n"));
  // The order matters: points 13 and 14 and the angle 50 belong under the aligned marker, and the
  // rotated marker follows them without groups of its own.
  EXPECT_TRUE(has(file, "100\nAcDbAlignedDimension\n 13\n1.0\n 14\n2.0\n 50\n30.0\n100\nAcDbRotatedDimension\n"))
      << file;
  EXPECT_TRUE(has(file, "  3\n" + text600.substr(0, 250) + "\n  3\n" + text600.substr(250, 250) + "\n  1\n" +
                            text600.substr(500) + "\n"));
}

// Other writers chunk MTEXT text by characters, so a chunk of kanji may hold
// 500 bytes: the text is kept whole as read and written in chunks of at most
// 250 bytes, each ending at a character boundary.
TEST_F(DxfWriter, MtextChunksAreCutOnlyAtCharacterBoundaries) {
  std::string kanji = "\x88\x9f";  // 亜
  // Without a lead each kanji starts at an even byte, so a cut at 250 falls between two of them.
  // With the "a" in front they start at odd bytes, the one at byte 249 would be split by a cut at
  // 250, and the chunk has to end at 249.
  for (const std::string& lead : {std::string(), std::string("a")}) {
    SCOPED_TRACE("lead bytes " + std::to_string(lead.size()));
    ASSERT_EQ(allInit(), 1);
    startLog();
    // The lead and 600 kanji in chunks of 250 characters (up to 500 bytes).
    std::vector<std::string> characters(600, kanji);
    // The lead counts as one character, so the input chunks hold 250, 250 and 101 characters, or
    // 499, 500 and 202 bytes; without it they hold 500, 500 and 200 bytes.
    if (!lead.empty()) characters.insert(characters.begin(), lead);
    std::vector<std::string> chunks;
    for (std::size_t i = 0; i < characters.size(); ++i) {
      if (i % 250 == 0) chunks.emplace_back();
      chunks.back() += characters[i];
    }
    std::string text;
    std::vector<std::string> lines = drawing({"0", "MTEXT", "8", "0"});
    // Just before the closing ENDSEC and EOF pairs, that is at the end of the MTEXT groups.
    auto at = lines.end() - 4;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      // Inserting may move the vector's storage, so the position is taken anew from the result.
      // Two further on is past the pair just added, which keeps the chunks in order. The last
      // chunk gets code 1, those before it code 3.
      at = lines.insert(at, {i + 1 < chunks.size() ? "3" : "1", chunks[i]}) + 2;
      text += chunks[i];
    }
    std::string file = roundTrip(lines, DXF_ACAD2000);
    std::vector<std::string> written;
    // The text starts at the line feed before MTEXT, so the first pair read is an empty code with
    // the value MTEXT. From there on codes and values stay in step until the next code 0 ends the
    // entity.
    std::istringstream in(file.substr(file.find("\nMTEXT\n")));
    for (std::string code, value; std::getline(in, code) && std::getline(in, value) && code != "  0";)
      if (code == "  3" || code == "  1") written.push_back(value);
    ASSERT_GT(written.size(), 1u);
    std::string joined;
    for (const std::string& chunk : written) {
      EXPECT_LE(chunk.size(), 250u);
      // Cutting at the full length shortens a chunk whose last character is incomplete, so an
      // equal size means it ends on a whole one.
      EXPECT_EQ(qbase::CutAtCharBoundary(chunk, chunk.size()).size(), chunk.size()) << "a character is split";
      joined += chunk;
    }
    EXPECT_EQ(joined, text);
  }
}

TEST_F(DxfWriter, ViewerOutputWritesDirectLinetypeAndColour) {
  engine().viewerOutput = 1;
  // A line directly in ENTITIES has no block to inherit from, so ByBlock turns into CONTINUOUS and
  // colour 0 into 7.
  std::string file = roundTrip(drawing({"0", "LINE", "8", "0", "6", "ByBlock", "62", "0"}), DXF_R12J);
  engine().viewerOutput = 0;
  EXPECT_TRUE(has(file, "  6\nCONTINUOUS\n 62\n     7\n"));
  EXPECT_FALSE(has(file, "$ACADVER"));  // viewer output has no header variables
}

TEST_F(DxfWriter, TypesWithoutAWriterBecomeAComment) {
  std::string file =
      roundTrip(drawing({"0", "LINE", "8", "0", "0", "ARCALIGNEDTEXT", "8", "0", "1", "x"}), DXF_ACAD2000);
  // Group 999 is a DXF comment, which readers skip, so the file stays readable where the entity is
  // left out.
  EXPECT_TRUE(has(file, "999\n##### Unknown DAT type 40 in data set L"));
}

TEST_F(DxfWriter, TypesWithoutAComponentAreWrittenFromTheirGroups) {
  std::string file = roundTrip(drawing({"0", "SPLINE", "8", "0", "100", "AcDbEntity", "100", "AcDbSpline", "70", "8",
                                        "40", "0.123456789012345"}),
                               DXF_ACAD2000);
  // The groups return in their input order with the integer aligned anew, and the real keeps its
  // fifteen decimals.
  EXPECT_TRUE(has(file, "SPLINE\n100\nAcDbEntity\n  8\n0\n100\nAcDbSpline\n 70\n     8\n 40\n0.123456789012345\n"));
}

// Groups AutoCAD2000 knows come back when a drawing is written in its own version.
TEST_F(DxfWriter, ImageClassVersionsAndFrozenLayersSurviveAutoCad2000) {
  std::string file = roundTrip(drawing({"0",   "IMAGE",
                                        "5",   "A1",
                                        "8",   "0",
                                        "100", "AcDbRasterImage",
                                        "90",  "0",
                                        "10",  "1.0",
                                        "0",   "WIPEOUT",
                                        "5",   "A2",
                                        "8",   "0",
                                        "100", "AcDbWipeout",
                                        "90",  "0",
                                        "0",   "VIEWPORT",
                                        "5",   "A3",
                                        "8",   "0",
                                        "100", "AcDbViewport",
                                        "10",  "0",
                                        "20",  "0",
                                        "40",  "1",
                                        "41",  "1",
                                        "68",  "1",
                                        "69",  "2",
                                        "331", "1F"}),
                               DXF_ACAD2000);
  // The class version 90 has to come directly after the subclass marker, ahead of the insertion
  // point 10.
  EXPECT_TRUE(has(file, "100\nAcDbRasterImage\n 90\n"));
  EXPECT_TRUE(has(file, "100\nAcDbWipeout\n 90\n"));
  EXPECT_TRUE(has(file, "331\n1F\n"));
}

// ------------------------------------------------------------------ file

TEST_F(DxfWriter, ALineLongerThanTheBufferStepIsWrittenWhole) {
  // Serves to load a drawing with one TEXT; the file it writes is not looked at.
  roundTrip(drawing({"0", "TEXT", "8", "0", "1", "short"}), DXF_R12J);
  const Dat& text = list(DB_ORG, LK_ENTITIES).records[0].dats[0];
  std::string huge(300000, 'x');
  // The component holds a string id at the offset for group 1, not the characters. Changing the
  // string behind that id gives the writer a line of 300000 characters without passing it through
  // the reader.
  dbStrChange(DB_ORG, fieldInt(static_cast<const char*>(text.component) + componentFieldOffset(DT_TEXT, 1)),
              huge.c_str());
  std::string out = path("huge.dxf");
  ASSERT_EQ(writeSlot0(out, DXF_R12J), 1);
  EXPECT_TRUE(has(qbase::ReadWholeFile(out).value_or(""), "  1\n" + huge + "\n"));
}

TEST_F(DxfWriter, ADrawingTheCallerBuiltOwesNothingToTheLastRead) {
  // A UNIX file with subclass markers read before allInit leaves no trace.
  roundTrip(drawing({"0", "LINE", "100", "AcDbEntity", "8", "0"}), DXF_R12J);
  ASSERT_EQ(allInit(), 1);
  startLog();
  createRoot();
  // No roundTrip sets a version here, so the test picks it before calling dxfWriteFile directly.
  currentSettings().CNV_VER = DXF_R12J;
  std::string out = path("empty.dxf");
  ASSERT_EQ(dxfWriteFile(DB_CNV, out.c_str(), 0), 1);
  EXPECT_EQ(status().progress(), 100);
  std::string file = qbase::ReadWholeFile(out).value_or("");
  // With no input to copy line ends from, the writer uses CRLF. Bare line feeds here would mean
  // that the file read earlier still had an effect.
  EXPECT_TRUE(has(file, "SECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n"));
  EXPECT_FALSE(has(file, "AcDb"));
}

TEST_F(DxfWriter, AFileThatCannotBeCreatedIsReportedAndNothingIsLeft) {
  createRoot();
  // The parent folders do not exist, so creating the file fails.
  std::string out = path("no/such/folder/out.dxf");
  EXPECT_EQ(dxfWriteFile(DB_CNV, out.c_str(), 0), 0);
  EngineStat s{};
  getEngineStat(&s);
  EXPECT_EQ(s.outputError, 4);
  // rfind from position 0 tests for a prefix; what follows the bracket is left out of the
  // comparison.
  EXPECT_EQ(std::string(s.message).rfind("？ 出力DXFファイルを作れません。(", 0), 0u);
  EXPECT_FALSE(qbase::PathExists(out));
}

// A stop asked for while the file is built is reported as the user's stop, not as
// a shortage of memory, and leaves no file.
TEST_F(DxfWriter, AStopWhileWritingIsReportedAsTheUsersStop) {
  std::string text;
  // Read by hand, because roundTrip would record the refused write as a failure.
  for (const std::string& l : drawing({"0", "LINE", "8", "0"})) text += l + "\n";
  ASSERT_EQ(dxfRead(writeFile("in.dxf", text).c_str(), 0), 1);
  createComponentsOfSlot(DB_ORG);
  std::string out = path("stopped.dxf");
  // Asked for before the write starts, so the request is already pending when the writer runs. It
  // is cleared straight afterwards, ahead of the checks.
  status().requestStop();
  const int result = writeSlot0(out, DXF_R12J);
  status().setStopRequest(0);
  EXPECT_EQ(result, 0);
  EngineStat s{};
  getEngineStat(&s);
  EXPECT_EQ(s.outputError, 5);
  EXPECT_CP932_EQ(s.message, "出力の中止 ： ユーザー命令");
  EXPECT_FALSE(qbase::PathExists(out));
}

TEST_F(DxfWriter, ACommentFileGoesFirstAndAMissingOneIsOnlyNoted) {
  // The closing 0x1A must not be copied: the drawing follows the comment, and the byte would end
  // up in the middle of the file. The expected start has SECTION right after the comment lines.
  std::string comment = writeFile("comment.txt", "999\nmade by hand\n\x1a");
  std::snprintf(currentSettings().ADD_COMMENT, sizeof currentSettings().ADD_COMMENT, "%s", comment.c_str());
  std::string file = roundTrip(drawing({"0", "LINE", "8", "0"}), DXF_R12J);
  EXPECT_EQ(file.rfind("999\nmade by hand\n  0\nSECTION\n", 0), 0u);

  ASSERT_EQ(allInit(), 1);
  startLog();
  std::string missing = path("none.txt");
  std::snprintf(currentSettings().ADD_COMMENT, sizeof currentSettings().ADD_COMMENT, "%s", missing.c_str());
  // roundTrip itself checks that the write returned 1, so a missing comment file must not make it
  // fail.
  roundTrip(drawing({"0", "LINE", "8", "0"}), DXF_R12J);
  EXPECT_TRUE(logHas(takeLog(), "： コメントファイル「" + missing + "」を開くことができませんので、結合しません。"));
}

TEST_F(DxfWriter, EucDrawingsAreWrittenInEucUnlessShiftJisIsAskedFor) {
  std::string euc = "\xB4\xC1\xBB\xFA";  // 漢字 in EUC
  std::string file =
      roundTrip(drawing({"0", "TEXT", "8", "0", "1", euc}, {"9", "$DWGCODEPAGE", "3", "ANSI_932"}), DXF_R12J);
  EXPECT_EQ(db().kanjiCode, 2);
  EXPECT_TRUE(has(file, "  1\n漢字\n"));  // KANJI_CNV 1: Shift-JIS
  EXPECT_TRUE(has(file, "$DWGCODEPAGE\n"));
  // The same drawing is written a second time from the database, now without conversion to
  // Shift-JIS.
  currentSettings().KANJI_CNV = 0;
  std::string out = path("euc.dxf");
  ASSERT_EQ(writeSlot0(out), 1);
  std::string written = qbase::ReadWholeFile(out).value_or("");
  EXPECT_TRUE(has(written, "  1\n" + euc + "\n"));
  EXPECT_FALSE(has(written, "$DWGCODEPAGE\n"));  // no code page 932 to declare
  // The stored text is still Shift-JIS after the EUC write: the encoding changes on the way out
  // and the database stays as it was.
  const Dat& text = list(DB_ORG, LK_ENTITIES).records[0].dats[0];
  EXPECT_CP932_EQ(strText(fieldInt(static_cast<const char*>(text.component) + componentFieldOffset(DT_TEXT, 1))),
                  "漢字");
}

TEST_F(DxfWriter, TheCodePageVariableIsSetAndMovedToSecondPlace) {
  roundTrip(drawing({}, {"9", "$INSBASE", "10", "0.0", "9", "$DWGCODEPAGE", "3", "ANSI_1252"}), DXF_R14);
  // The variable is third in the input, behind $ACADVER and $INSBASE; afterwards it must be at
  // index 1.
  setDwgCodePage(DB_ORG, DXF_R14, 0);
  const DbListEntry& header = list(DB_ORG, LK_HEADER);
  EXPECT_STREQ(strText(header.records[1].nameId), "$DWGCODEPAGE");
  EXPECT_STREQ(strText(dbGetHeaderVarValue(DB_ORG, "$DWGCODEPAGE", 3)->value.i), "ANSI_932");
  EXPECT_TRUE(logHas(takeLog(), "＊ ヘッダー変数 $DWGCODEPAGE の値が ANSI_1252 でしたが、ANSI_932 に修正しました。"));
  // The word "(delete)" in place of a code page removes the variable, and the flag below marks the
  // setting as given.
  std::snprintf(currentSettings().DWGCDPG_R14, sizeof currentSettings().DWGCDPG_R14, "(delete)");
  currentSettings().has_DWGCDPG_R14 = 1;
  setDwgCodePage(DB_ORG, DXF_R14, 0);
  EXPECT_EQ(dbSearchCtsByName(DB_ORG, LK_HEADER, "$DWGCODEPAGE"), nullptr);
  EXPECT_TRUE(logHas(takeLog(), "： ユーザー指定により、ヘッダー変数 $DWGCODEPAGE を除去しました。"));
}

}  // namespace
}  // namespace tessaly::testing
