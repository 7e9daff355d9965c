/*
 * Checks how settings travel between shared objects in memory and text values in the profile. Some
 * tests store raw text, run a reader and look at the objects; others set the objects, run a writer
 * and look at the text. Many numbers are stored as whole thousandths, so 400.0 is kept as 400000.
 * Much of the rest concerns bad input: depending on the key, a reader falls back field by field,
 * replaces a whole group by defaults or leaves everything as it was.
 */
#include "qbase/cp932_assert.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "qbase/files.h"
#include "qbase/registry.h"
#include "qbase/test_home.h"
#include "shell/displaycolors.h"
#include "shell/linetables.h"
#include "shell/paths.h"
#include "shell/units.h"

using namespace quillarc;

namespace {

// The settings outlive a single test, so they are reset on both sides of it. InitProgramPaths has
// to run before Put and Get, which work on the profile in the user folder.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsToDefaults();
    InitProgramPaths();
  }
  void TearDown() override { ResetSettingsToDefaults(); }
  // Put and Get handle the stored text directly, so a test can plant values that the writers would
  // not produce and see the exact form they do produce.
  void Put(const char* key, const char* value) { WriteProfileValue(kSectionQuillarch, key, value); }
  std::string Get(const char* key) { return ReadProfileValue(kSectionQuillarch, key); }
  void ReadAll() {
    ReadAllSettings();
    ReadPointModeSettings();
  }
  qbase::testing::ScopedHome home_;
};

TEST_F(Settings, MissingProfileKeepsEveryDefault) {
  ReadAll();
  EXPECT_EQ(LineWidthTable().widths[1], 0.3);
  EXPECT_EQ(DashPatterns().rows[1][0], 5.0);  // built-in row, not the fallback row
  EXPECT_EQ(DashPatterns().rows[0][0], 1.0);
  EXPECT_EQ(DimensionStyleSetting().slashAngle, 60.0);
  EXPECT_CP932_EQ(DimensionFont().faceName, "ＭＳ ゴシック");
  EXPECT_DOUBLE_EQ(ConvertTextSetting().minCharSize, 1.016);
  EXPECT_DOUBLE_EQ(ConvertTextSetting().maxCharSize, 10.16);
  EXPECT_EQ(DisplayColors().selectedFigureIndex, 4);
  EXPECT_EQ(DisplayColors().guideLineIndex, 12);
  EXPECT_EQ(GetDefaultResolution(), 200.0);
  EXPECT_EQ(ConvertSetting().cadGap, 1);
  EXPECT_STREQ(WorkDirectory(), "\\");
  EXPECT_EQ(std::string(ParamFileName()), UserDataFolder() + "default.cnv");
  EXPECT_EQ(PointModeSetting().kinds, 15u);
  WindowPlacement wp;
  // A placement or position that was never stored is reported by 0, so the caller can keep its
  // own.
  EXPECT_EQ(ReadWindowPlacement(&wp), 0);
  WindowPoint pos;
  EXPECT_EQ(ReadDialogPos(7, &pos), 0);
  EXPECT_FALSE(qbase::PathExists(ProfilePath()));  // reading never creates the file
}

// The values chosen here differ from the defaults, and the settings are reset between writing and
// reading. A value that one side forgets therefore comes back as its default and fails its check.
TEST_F(Settings, FullWriteReadsBackTheSameValues) {
  std::strcpy(DxfFontName(), "ＭＳ 明朝");
  SetDisplayUnit(kUnitInch);
  SetDefaultResolution(400.0);
  GeneralSetting().speckleWidth = 1.25;
  GeneralSetting().lineDegree = 15.5;
  GeneralSetting().selTextMin = 20.0;
  GeneralSetting().standardPlot = 0;
  GeneralSetting().edgeConvert = 1;
  LineWidthTable().widths[3] = 0.8;
  LineWidthTable().thresholds[3] = 0.9;
  DashPatterns().rows[4][5] = 2.5;
  SetCurrentLineType(3);
  SetCurrentLineWidthIndex(7);
  ColorOptionSetting().vectorFigureColor = 1;
  DisplayColors().selectedFigureIndex = 6;
  SetDarkBackground(1);
  DimensionStyleSetting().terminatorKind = 2;
  DimensionStyleSetting().arrowAngle = 30.0;
  std::strcpy(DimensionFont().faceName, "ＭＳ 明朝");
  DimensionFont().italic = 1;
  ConvertTextSetting().confidenceThreshold = 75;
  ConvertSetting().mode = 1;
  ConvertSetting().mapMaxLineWidth = 0.3;
  std::strcpy(WorkDirectory(), "C:\\図面\\");
  PointModeSetting() = {1, 2, 31};
  WindowPlacement wp;
  wp.flags = 2;
  wp.showCmd = 3;
  wp.normalPosition = {10, 20, 800, 600};
  wp.minPosition = {-1, -1};

  WriteWindowPlacement(wp);
  WriteFontSetting(DxfFontName());
  WriteColorSettings();
  WriteGeneralSettings();
  WriteLineSettings();
  WriteDimensionStyleSettings();
  WriteConvertSettings();
  WriteConvertTextSettings();
  WritePointModeSettings();
  WriteDialogPos(3019, 120, -40);
  EXPECT_EQ(Get("DPI"), "400000");
  // In order: raster figure colour, vector figure colour, selected figure index, guide line index
  // and dark background. The 0 and the 12 were not set above and are the defaults.
  EXPECT_EQ(Get("Colors"), "0,1,6,12,1");

  ResetSettingsToDefaults();
  // The font name is cleared by hand, so that the text checked below must come from the profile.
  std::memset(DxfFontName(), 0, 64);
  ReadAll();
  EXPECT_CP932_EQ(DxfFontName(), "ＭＳ 明朝");
  EXPECT_EQ(GetDisplayUnit(), kUnitInch);
  EXPECT_EQ(GetDefaultResolution(), 400.0);
  EXPECT_EQ(GeneralSetting().speckleWidth, 1.25);
  EXPECT_EQ(GeneralSetting().lineDegree, 15.5);
  EXPECT_EQ(GeneralSetting().selTextMin, 20.0);
  EXPECT_EQ(GeneralSetting().standardPlot, 0);
  EXPECT_EQ(GeneralSetting().edgeConvert, 1);
  EXPECT_EQ(LineWidthTable().widths[3], 0.8);
  EXPECT_EQ(LineWidthTable().thresholds[3], 0.9);
  // Index 15 keeps its built-in bound of 20.0.
  EXPECT_EQ(LineWidthTable().thresholds[15], 20.0);
  EXPECT_EQ(DashPatterns().rows[4][5], 2.5);
  EXPECT_EQ(GetCurrentLineType(), 3);
  EXPECT_EQ(GetCurrentLineWidthIndex(), 7);
  EXPECT_EQ(ColorOptionSetting().vectorFigureColor, 1);
  EXPECT_EQ(DisplayColors().selectedFigureIndex, 6);
  EXPECT_EQ(GetDarkBackground(), 1);
  EXPECT_EQ(DimensionStyleSetting().terminatorKind, 2);
  EXPECT_EQ(DimensionStyleSetting().arrowAngle, 30.0);
  EXPECT_CP932_EQ(DimensionFont().faceName, "ＭＳ 明朝");
  EXPECT_EQ(DimensionFont().italic, 1);
  EXPECT_EQ(ConvertTextSetting().confidenceThreshold, 75);
  EXPECT_EQ(ConvertSetting().mode, 1);
  EXPECT_EQ(ConvertSetting().mapMaxLineWidth, 0.3);
  EXPECT_CP932_EQ(WorkDirectory(), "C:\\図面\\");
  EXPECT_EQ(PointModeSetting().on, 1);
  EXPECT_EQ(PointModeSetting().searchArea, 2);
  EXPECT_EQ(PointModeSetting().kinds, 31u);
  WindowPlacement back;
  ASSERT_EQ(ReadWindowPlacement(&back), 1);
  // The test does not set length; 44 is the size of a Windows WINDOWPLACEMENT: three 4-byte
  // fields, two 8-byte points and a 16-byte rectangle.
  EXPECT_EQ(back.length, 44u);
  EXPECT_EQ(back.flags, 2u);
  EXPECT_EQ(back.normalPosition.right, 800);
  EXPECT_EQ(back.minPosition.x, -1);
  WindowPoint pos;
  // The position was written for 3019 and is read for 1, so both numbers have to lead to the same
  // stored entry. Reader and writer must keep to the same mapping.
  ASSERT_EQ(ReadDialogPos(1, &pos), 1);
  EXPECT_EQ(pos.x, 120);
  EXPECT_EQ(pos.y, -40);
}

TEST_F(Settings, LineSettingsApplyDashRowsEvenWhenCurrentValuesAreRejected) {
  Put("LWidth", "100,200,300,400,500,600,700,800,900,1000,1100,1200,1300,1400,1500,1600");
  Put("LWidthMax", "150,250,350,450,550,650,750,850,950,1050,1150,1250,1350,1450,1550");
  Put("LPitch0", "1,2,3,4,5,6");
  Put("LPitch1", "1,2,3");  // malformed: fallback row
  Put("LType", "5,0");      // type out of range: widths and current values stay
  ReadLineSettings();
  // Dash rows are in thousandths as well: the sixth value, 6, becomes 0.006. The rows are taken
  // although LType is refused, while widths[0] stays at 0.15 instead of the stored 0.1.
  EXPECT_EQ(DashPatterns().rows[0][5], 0.006);
  EXPECT_EQ(DashPatterns().rows[1][0], 5.0);
  EXPECT_EQ(DashPatterns().rows[1][2], 0.3);
  EXPECT_EQ(DashPatterns().rows[2][0], 1.0);  // LPitch2 missing: 1.0, 1.0, 0.3 ...
  EXPECT_EQ(DashPatterns().rows[2][2], 0.3);
  EXPECT_EQ(LineWidthTable().widths[0], 0.15);
  // 4 and 15 are the highest type and width index, so this pair is accepted and the widths stored
  // above now take effect.
  Put("LType", "4,15");
  ReadLineSettings();
  EXPECT_EQ(LineWidthTable().widths[0], 0.1);
  EXPECT_EQ(LineWidthTable().thresholds[14], 1.55);
  EXPECT_EQ(GetCurrentLineType(), 4);
  EXPECT_EQ(GetCurrentLineWidthIndex(), 15);
}

// The pattern comes in thousandths, so 5000 here is the 5.0 seen in rows[1][0]. Places that a type
// does not use are filled with 300.
TEST_F(Settings, DefaultDashPatternRows) {
  int row[6];
  struct Case {
    int type;
    int want[6];
  } cases[] = {
      {0, {300, 300, 300, 300, 300, 300}},       {1, {5000, 2000, 300, 300, 300, 300}},
      {2, {1000, 1000, 300, 300, 300, 300}},     {3, {4000, 1000, 1000, 1000, 300, 300}},
      {4, {4000, 1000, 1000, 1000, 1000, 1000}},
  };
  for (const auto& c : cases) {
    GetDefaultDashPattern(c.type, row);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(row[k], c.want[k]) << c.type << ":" << k;
  }
}

TEST_F(Settings, GeneralValuesOutsideTheirRangesAreRejected) {
  // 29999 lies one below the lowest resolution accepted; 30000, used further down, is the limit
  // itself and is taken as 30.0.
  Put("DPI", "29999");
  Put("Unit", "5");
  Put("SurveyMode", "2");
  Put("LineDeg", "30000");
  Put("SelTextSize", "5000,500000");
  ReadGeneralSettings();
  EXPECT_EQ(GetDefaultResolution(), 200.0);
  EXPECT_EQ(GetDisplayUnit(), 0);
  EXPECT_EQ(GeneralSetting().surveyMode, 0);
  EXPECT_EQ(GeneralSetting().lineDegree, 45.0);  // "Speckle" missing: the rest is not read

  Put("DPI", "30000");
  // Both ends of the speckle range, 0 and 1000000, are valid. With this key present the reader
  // goes on to the later ones, so LineDeg now counts, and the SelTextSize pair, out of range,
  // gives the defaults 8 and 80.
  Put("Speckle", "0,1000000");
  Put("Edge", "2");
  Put("Plot", "x");
  ReadGeneralSettings();
  EXPECT_EQ(GetDefaultResolution(), 30.0);
  EXPECT_EQ(GeneralSetting().speckleHeight, 1000.0);
  EXPECT_EQ(GeneralSetting().lineDegree, 30.0);
  EXPECT_EQ(GeneralSetting().selTextMin, 8.0);
  EXPECT_EQ(GeneralSetting().selTextMax, 80.0);
  EXPECT_EQ(GeneralSetting().edgeConvert, 0);
  EXPECT_EQ(GeneralSetting().standardPlot, 1);

  Put("SelTextSize", "20000,90000");
  ReadGeneralSettings();
  EXPECT_EQ(GeneralSetting().selTextMin, 20.0);
  EXPECT_EQ(GeneralSetting().selTextMax, 90.0);
  Put("SelTextSize", "abc");
  GeneralSetting().selTextMin = 30.0;
  ReadGeneralSettings();
  EXPECT_EQ(GeneralSetting().selTextMin, 8.0);
  // One above the limit, so reading stops here. SelTextSize still holds the malformed text that
  // would reset selTextMin to 8; the 30.0 that survives shows that the reader did not get that
  // far.
  Put("Speckle", "1,1000001");
  GeneralSetting().selTextMin = 30.0;
  ReadGeneralSettings();
  EXPECT_EQ(GeneralSetting().selTextMin, 30.0);
}

// The flag comes from the registry and not from the profile; without the key it reads as 0.
TEST_F(Settings, SurveySupportComesFromTheMachineKey) {
  ReadGeneralSettings();
  EXPECT_EQ(GeneralSetting().surveySupport, 0);
  auto key = qbase::RegKey::Create(qbase::RegRoot::LocalMachine, "Software\\Tavin\\Quillarch\\Survey");
  ASSERT_TRUE(key);
  key->SetDword("SUPORT", 1);
  ReadGeneralSettings();
  EXPECT_EQ(GeneralSetting().surveySupport, 1);
}

TEST_F(Settings, ConvertValuesCheckedFieldByField) {
  // Each refused field falls back alone: mode 2 becomes 0, precision 0 becomes 5, width 200
  // becomes 5.0 and correction 3 becomes 0. The valid fields between them are still taken, such as
  // 10000 as a length of 10.0.
  Put("Convert", "2,0,200,1,5000,10000,3,1");
  ReadConvertSettings();
  // c refers to the shared object, so it also shows the results of the later reads.
  const ConvertSettings& c = ConvertSetting();
  EXPECT_EQ(c.mode, 0);
  EXPECT_EQ(c.mapPrecision, 5);
  EXPECT_EQ(c.mapMaxLineWidth, 5.0);
  EXPECT_EQ(c.deleteAfterConversion, 1);
  EXPECT_EQ(c.cadSlopeTolerance, 5.0);
  EXPECT_EQ(c.cadLength, 10.0);
  EXPECT_EQ(c.cadHvCorrection, 0);
  EXPECT_EQ(c.cadGap, 1);
  // 10 and 10000 are accepted as they stand, giving a precision of 10 and a width of 10.0.
  Put("Convert", "1,10,10000,0,1,2,1,0");
  ReadConvertSettings();
  EXPECT_EQ(c.mode, 1);
  EXPECT_EQ(c.mapPrecision, 10);
  EXPECT_EQ(c.mapMaxLineWidth, 10.0);
  Put("Convert", "1,2,3");  // malformed: every default
  ReadConvertSettings();
  EXPECT_EQ(c.mode, 0);
  EXPECT_EQ(c.cadGap, 1);
}

TEST_F(Settings, ColorsNeedFiveValuesWithIndicesInRange) {
  // 3 serves as a marker: an accepted value sets fallbackIndex as well, to 10 further down, so a 3
  // that is still there proves the refusal of index 15.
  DisplayColors().fallbackIndex = 3;
  Put("Colors", "0,0,15,12,1");
  ReadColorSettings();
  EXPECT_EQ(DisplayColors().selectedFigureIndex, 4);
  EXPECT_EQ(DisplayColors().fallbackIndex, 3);  // rejected: nothing changes
  Put("Colors", "1,0,8,2,1");
  ReadColorSettings();
  EXPECT_EQ(ColorOptionSetting().rasterFigureColor, 1);
  EXPECT_EQ(DisplayColors().selectedFigureIndex, 8);
  EXPECT_EQ(DisplayColors().guideLineIndex, 2);
  EXPECT_EQ(DisplayColors().fallbackIndex, 10);
  EXPECT_EQ(GetDarkBackground(), 1);

  // The background writer keeps the first four stored values.
  SetDarkBackground(0);
  // This change in memory must not reach the profile, where the stored 8 is kept.
  DisplayColors().selectedFigureIndex = 0;
  WriteBackgroundColorSetting();
  EXPECT_EQ(Get("Colors"), "1,0,8,2,0");
  Put("Colors", "1,1");
  WriteBackgroundColorSetting();
  EXPECT_EQ(Get("Colors"), "1,1,0,2,0");
}

TEST_F(Settings, DimensionFontKeepsFaceWithBlankAndResetsWhenMalformed) {
  // The face name is the last field and may hold a blank, so it has to be read to the end of the
  // text and not just to the next space.
  Put("DimnFont", "12,5,700,1,0,256,ＭＳ Ｐ明朝");
  ReadDimensionStyleSettings();
  EXPECT_EQ(DimensionFont().height, 12);
  EXPECT_EQ(DimensionFont().weight, 700);
  EXPECT_EQ(DimensionFont().strikeOut, 0);  // low byte of 256
  EXPECT_CP932_EQ(DimensionFont().faceName, "ＭＳ Ｐ明朝");
  // 20 single bytes and six two-byte characters make 32 bytes. Five whole characters fit, which
  // gives 20 + 10 = 30; half of the sixth would leave a broken name.
  Put("DimnFont", std::string("10,0,400,0,0,0," + std::string(20, 'x') + "表表表表表表").c_str());
  ReadDimensionStyleSettings();
  EXPECT_EQ(std::strlen(DimensionFont().faceName), 30u);  // cut at a character boundary
  Put("DimnFont", "10,0,400");
  Put("DimnStyle", "1,2,3");
  // 99 is no default, so the 10.0 found afterwards shows that a malformed DimnStyle resets the
  // group.
  DimensionStyleSetting().markerSize = 99;
  ReadDimensionStyleSettings();
  EXPECT_CP932_EQ(DimensionFont().faceName, "ＭＳ ゴシック");
  EXPECT_EQ(DimensionStyleSetting().markerSize, 10.0);
}

TEST_F(Settings, ThousandthsTruncateTowardZeroAndGiveBackWhatWasRead) {
  GeneralSetting().lineDegree = 1.2345;
  WritePointModeSettings();
  EXPECT_EQ(Get("LineDeg"), "1234");
  GeneralSetting().lineDegree = -0.0005;
  WritePointModeSettings();
  EXPECT_EQ(Get("LineDeg"), "0");
  // Every stored value comes back unchanged after a read (2010 read as 2.01 once
  // became 2009), so values written at each exit do not drift from start to start.
  int drifted = 0;
  // Plain truncation is not enough: 2010 / 1000.0 is slightly off in binary, and multiplied by
  // 1000 it can land just under 2010. The loop counts the misses, so a failure gives one message
  // instead of millions.
  for (int v = -2000000; v <= 2000000; ++v) drifted += Thousandths(v / 1000.0) != v;
  EXPECT_EQ(drifted, 0);
  // The allowance for binary error must not turn into rounding: -1.9999 gives -1999, not -2000.
  EXPECT_EQ(Thousandths(-1.9999), -1999);
  // Converting a double that does not fit an int is undefined in C++, so values too large are held
  // at the int limits and NaN becomes 0.
  EXPECT_EQ(Thousandths(1e300), INT_MAX);
  EXPECT_EQ(Thousandths(-1e300), INT_MIN);
  EXPECT_EQ(Thousandths(std::nan("")), 0);
  Put("LineDeg", "2010");
  ReadPointModeSettings();
  WritePointModeSettings();
  EXPECT_EQ(Get("LineDeg"), "2010");
}

TEST_F(Settings, AngleIncrementOfZeroOrLessIsRefused) {
  // LineDeg is read by both the point mode reader and the general reader, so both are run on the
  // refused text.
  for (const char* stored : {"0", "-15000"}) {
    Put("LineDeg", stored);
    ReadPointModeSettings();
    EXPECT_EQ(GeneralSetting().lineDegree, 45.0) << stored;
    ReadGeneralSettings();
    EXPECT_EQ(GeneralSetting().lineDegree, 45.0) << stored;
  }
  Put("LineDeg", "15000");
  ReadPointModeSettings();
  EXPECT_EQ(GeneralSetting().lineDegree, 15.0);
}

// The end has to be judged by characters, not bytes. A folder whose last character merely contains
// the byte 0x5C still needs its backslash, and one that already ends in a backslash must not get a
// second.
TEST_F(Settings, WorkDirectoryAlwaysEndsWithBackslash) {
  Put("WorkDirectory", "C:\\work");
  ReadWorkDirectorySetting(WorkDirectory());
  EXPECT_STREQ(WorkDirectory(), "C:\\work\\");
  Put("WorkDirectory", "D:\\ソ");  // trail byte 0x5C is not a backslash
  ReadWorkDirectorySetting(WorkDirectory());
  EXPECT_CP932_EQ(WorkDirectory(), "D:\\ソ\\");
  Put("WorkDirectory", std::string(300, 'a').c_str());
  ReadWorkDirectorySetting(WorkDirectory());
  EXPECT_EQ(std::strlen(WorkDirectory()), 255u);  // the profile read cuts at 254, then the backslash
  EXPECT_EQ(WorkDirectory()[254], '\\');
  // A lead byte without its trail byte would take the backslash as its trail byte.
  Put("WorkDirectory", "D:\\work\x83");
  ReadWorkDirectorySetting(WorkDirectory());
  EXPECT_STREQ(WorkDirectory(), "D:\\work\\");
}

TEST_F(Settings, WorkFolderSurvivesSavingTheGeneralSettings) {
  // Stored without the closing backslash, which the reader adds in memory and the writer then
  // saves. Saving without reading first would store the default folder instead.
  Put("WorkDirectory", "C:\\図面");
  ReadAll();
  WriteGeneralSettings();
  EXPECT_EQ(Get("WorkDirectory"), "C:\\図面\\");
}

TEST_F(Settings, StoredBlackBackgroundMakesTheDarkTable) {
  InitDisplayColors();
  EXPECT_EQ(DisplayColors().background, Rgb(255, 255, 255));
  // The fifth value, 1, selects the dark table. InitDisplayColors reads it from the profile
  // itself, with no other reader called before it.
  Put("Colors", "0,0,4,12,1");
  InitDisplayColors();
  EXPECT_EQ(DisplayColors().background, Rgb(0, 0, 0));
  EXPECT_EQ(DisplayColors().colors[0], Rgb(255, 255, 255));
  Put("Colors", "0,0,4,1");  // not five values: light
  InitDisplayColors();
  EXPECT_EQ(DisplayColors().background, Rgb(255, 255, 255));
}

TEST_F(Settings, TextStackSkipsEmptyItems) {
  // Items are numbered from 1, and the count of 3 includes the empty one, so the third item keeps
  // its number in the profile; the reader then leaves the gap out.
  WriteTextStack({"一", "", "三"});
  EXPECT_EQ(ReadProfileValue(kSectionTextStack, "TStackCount"), "3");
  EXPECT_EQ(ReadProfileValue(kSectionTextStack, "TStackItem2"), "");
  EXPECT_CP932_EQ(ReadProfileValue(kSectionTextStack, "TStackItem3"), "三");
  std::vector<std::string> items;
  ReadTextStack(&items);
  EXPECT_EQ(items, (std::vector<std::string>{"一", "三"}));
  WriteTextStack({"x"});
  EXPECT_EQ(ReadProfileValue(kSectionTextStack, "TStackItem3"), "");  // the section was rewritten
}

TEST_F(Settings, TextStackReadsOnlyTheItemsThereAndWithinTheCount) {
  // A huge count costs no more than the keys that are there.
  WriteProfileValue(kSectionTextStack, "TStackCount", "2000000000");
  WriteProfileValue(kSectionTextStack, "TStackItem1999999999", "far");
  // Stored after item 1999999999 but returned before it: the order follows the item numbers, not
  // the order of writing.
  WriteProfileValue(kSectionTextStack, "TStackItem2", "two");
  WriteProfileValue(kSectionTextStack, "TStackItem02", "not spelt as asked");
  std::vector<std::string> items;
  ReadTextStack(&items);
  EXPECT_EQ(items, (std::vector<std::string>{"two", "far"}));
  // Item 2 is still stored but now lies beyond the count, so it is left out.
  WriteProfileValue(kSectionTextStack, "TStackCount", "1");
  items.clear();
  ReadTextStack(&items);
  EXPECT_TRUE(items.empty());
}

TEST_F(Settings, ParamFileNameTakesTheFirstWordAndPointModeTakesWhatConverts) {
  Put("ParamFileName", "  C:\\cnv\\a.cnv trailing words");
  ReadParamFileNameSetting();
  EXPECT_STREQ(ParamFileName(), "C:\\cnv\\a.cnv");
  // Conversion stops at the x. The 7 behind it is not taken, and kinds stays at its default of 15.
  Put("PntMode", "1,x,7");
  ReadPointModeSettings();
  EXPECT_EQ(PointModeSetting().on, 1);
  EXPECT_EQ(PointModeSetting().searchArea, 1);
  EXPECT_EQ(PointModeSetting().kinds, 15u);
  Put("Font", "");
  std::strcpy(DxfFontName(), "keep");
  ReadFontSetting(DxfFontName(), 64);
  EXPECT_STREQ(DxfFontName(), "keep");
}

}  // namespace
