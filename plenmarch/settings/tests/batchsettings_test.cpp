/*
 * Checks the batch record, its unit ranges and the input list from the outside: through Validate
 * with its message and detail, through files written and read back, and through the notes with
 * their line numbers. The validation tests start from FullyChecked and change a few fields per
 * case, so a failure points at one rule. The file tests share the BatchFiles fixture, whose Put
 * writes a file into a test folder and returns its path; qbase::IniDocument then shows what a
 * write left in the file.
 */
#include "plenmarch/batchsettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/profile.h"
#include "qbase/test_home.h"

using namespace plenmarch;

namespace {

class BatchFiles : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = home_.Folder("data"); }
  std::string Put(const char* name, const std::string& text) {
    std::string path = folder_ + name;
    EXPECT_TRUE(qbase::WriteFileSafely(path, text));
    return path;
  }
  qbase::testing::ScopedHome home_;
  std::string folder_;
};

// A record that passes every check and reaches every one of them.
CBatchSettings FullyChecked() {
  CBatchSettings s;
  s.FILTER = s.ROTATE = s.DPI = s.VECT = 1;
  s.CNVMODE = 1;  // MAP: its checks are reached
  // 3 is a type under which the layer widths and colours are checked; with 2 the same kind of bad
  // values pass, as ChecksOnlyWhatTheSwitchesUse shows.
  s.CNVTYPE = 3;
  s.POLYCUT = 1;
  return s;
}

TEST(BatchSettingsValidate, StartValuesAreValidWithEveryCheckReached) {
  CBatchSettings s = FullyChecked();
  EXPECT_TRUE(s.Validate()) << s.GetMessage() << " " << s.GetDetail();
  EXPECT_EQ(s.GetMessage(), "No Error.");
  EXPECT_EQ(s.GetDetail(), "");
}

TEST(BatchSettingsValidate, ReportsTheFirstFaultWithItsKey) {
  const std::string mm = "0.127から126999.995";
  struct Case {
    std::function<void(CBatchSettings&)> spoil;
    std::string message;
    std::string detail;
  };
  // Array positions count from 0 and keys from 1, so LAYERWIDTH[5] is reported as LAYERWIDTH6. Its
  // 19 lies within the range and fails because the width before it is larger. The two CADHORIVERT
  // cases switch to CNVMODE 0 first, since FullyChecked sets MAP, where that correction is not
  // checked.
  const Case cases[] = {
      {[](auto& s) { s.FILTERW = 0.1269; }, "ゴミ取り幅は、" + mm + "を設定してください。",
       "[RAST_EDIT]\nFILTERW=0.1269"},
      {[](auto& s) { s.FILTERH = 126999.996; }, "ゴミ取り高さは、" + mm + "を設定してください。",
       "[RAST_EDIT]\nFILTERH=126999.996"},
      {[](auto& s) { s.ROTATEANG = 360.5; }, "回転角度は、0°から360°を設定してください。",
       "[RAST_EDIT]\nROTATEANG=360.5"},
      {[](auto& s) { s.DPIVAL = 29.9; }, "解像度は、30から2000を設定してください。", "[RAST_EDIT]\nDPIVAL=29.9"},
      {[](auto& s) { s.OUTTYPE = 5; },
       "出力ファイル形式は、\n0:R14 DXF/1:R14 DWG/2:R12J DXF/3:R12J DWG/4:PIW\nのいずれかを設定してください。",
       "[VECT_EDIT]\nOUTTYPE=5"},
      {[](auto& s) { s.CNVUNIT = 2; }, "変換単位系は、\n0:ミリ/1:インチ\nのいずれかを設定してください。",
       "[VECT_EDIT]\nCNVUNIT=2"},
      {[](auto& s) { s.CNVTYPE = -1; },
       "レイヤ分割は、\n0:単一レイヤ/1:レイヤ分割/2:要素分割/3:線幅分割\nのいずれかを設定してください。",
       "[VECT_EDIT]\nCNVTYPE=-1"},
      {[](auto& s) { s.CNVMODE = 2; }, "変換モードは、\n0:CAD/1:MAP\nのいずれかを設定してください。",
       "[VECT_EDIT]\nCNVMODE=2"},
      {[](auto& s) { s.CNVMODE = 0, s.CADHORIVERT = 1, s.CADHORIVERTANG = 45.5; },
       "水平垂直補正の傾きは、0から45を設定してください。", "[VECT_EDIT]\nCADHORIVERTANG=45.5"},
      {[](auto& s) { s.CNVMODE = 0, s.CADHORIVERT = 1, s.CADHORIVERTLEN = 0.1; },
       "水平垂直補正の長さは、" + mm + "を設定してください。", "[VECT_EDIT]\nCADHORIVERTLEN=0.1"},
      {[](auto& s) { s.CNVSMOOTH = 10; }, "変換精度は、1(低)から9(高)を設定してください。",
       "[VECT_EDIT]\nCNVSMOOTH=10"},
      {[](auto& s) { s.MAXLINEWIDTH = 0; }, "線幅最大値は、" + mm + "を設定してください。",
       "[VECT_EDIT]\nMAXLINEWIDTH=0"},
      {[](auto& s) { s.POLYCUTNUM = 1; }, "ポリライン頂点数制限値は、2から2147483647を設定してください。",
       "[VECT_EDIT]\nPOLYCUTNUM=1"},
      {[](auto& s) { s.LAYERWIDTH[5] = 19.0; },
       "線幅設定値は、\n0.127より大きく1つ前の線幅より大きい値で、かつ126999.995より小さい値\nを設定してください。",
       "[LAYER_LINE_WIDTH]\nLAYERWIDTH6=19"},
      {[](auto& s) { s.LAYERWIDTH[0] = 0.1; },
       "線幅設定値は、\n0.127より大きく1つ前の線幅より大きい値で、かつ126999.995より小さい値\nを設定してください。",
       "[LAYER_LINE_WIDTH]\nLAYERWIDTH1=0.1"},
      {[](auto& s) { s.LAYERCOL[15] = 7; }, "レイヤ色は、0から6を設定してください。",
       "[LAYER_LINE_WIDTH]\nLAYERCOL16=7"},
      // Two faults: the earlier check wins.
      {[](auto& s) { s.ROTATEANG = -1, s.LAYERCOL[0] = -1; }, "回転角度は、0°から360°を設定してください。",
       "[RAST_EDIT]\nROTATEANG=-1"},
      // Not a number fails its range.
      {[](auto& s) { s.DPIVAL = std::numeric_limits<double>::quiet_NaN(); }, "解像度は、30から2000を設定してください。",
       "[RAST_EDIT]\nDPIVAL=nan"},
  };
  for (const Case& c : cases) {
    CBatchSettings s = FullyChecked();
    c.spoil(s);
    EXPECT_FALSE(s.Validate()) << c.detail;
    EXPECT_EQ(s.GetMessage(), c.message) << c.detail;
    EXPECT_EQ(s.GetDetail(), c.detail);
    // The next validation starts afresh.
    s = FullyChecked();
    s.Validate();
    EXPECT_EQ(s.GetDetail(), "");
  }
}

TEST(BatchSettingsValidate, OutputTypesTheCallerCannotWriteAreRefusedWithTheWritableOnesListed) {
  const OutputTypeFilter dxfOnly = [](int type) { return type == kOutR14Dxf || type == kOutR12jDxf; };
  // Two real types the filter refuses and one number that is no type at all: the message is the
  // same and lists just 0 and 2, the types the filter lets through.
  for (int type : {int(kOutR14Dwg), int(kOutCadFormat), 7}) {
    CBatchSettings s = FullyChecked();
    s.OUTTYPE = type;
    EXPECT_FALSE(s.Validate(dxfOnly)) << type;
    EXPECT_EQ(s.GetMessage(), "出力ファイル形式は、\n0:R14 DXF/2:R12J DXF\nのいずれかを設定してください。");
    EXPECT_EQ(s.GetDetail(), "[VECT_EDIT]\nOUTTYPE=" + std::to_string(type));
  }
  CBatchSettings s = FullyChecked();
  s.OUTTYPE = kOutR12jDxf;
  EXPECT_TRUE(s.Validate(dxfOnly));
}

TEST(BatchSettingsValidate, ChecksOnlyWhatTheSwitchesUse) {
  // A change here either puts a value out of range where nothing checks it or stays just within a
  // rule. CNVMODE 0 leaves out CNVSMOOTH and MAXLINEWIDTH; MAP leaves out the CADHORIVERT values
  // even with their switch on; VECT 0 leaves out OUTTYPE and the layer widths.
  const std::function<void(CBatchSettings&)> passing[] = {
      [](auto& s) { s.FILTERW = 0.127, s.FILTERH = 126999.995; },  // both range limits
      [](auto& s) { s.FILTER = 0, s.FILTERW = -1; },
      [](auto& s) { s.ROTATE = 0, s.ROTATEANG = 400; },
      [](auto& s) { s.DPI = 0, s.DPIVAL = 1; },
      [](auto& s) { s.VECT = 0, s.OUTTYPE = 9, s.LAYERWIDTH[3] = 1; },
      [](auto& s) { s.CNVMODE = 0, s.CNVSMOOTH = 0, s.MAXLINEWIDTH = -1; },
      [](auto& s) { s.CADHORIVERT = 1, s.CADHORIVERTANG = 90, s.CADHORIVERTLEN = 0; },  // MAP mode
      [](auto& s) { s.POLYCUT = 0, s.POLYCUTNUM = 0; },
      [](auto& s) { s.CNVTYPE = 2, s.LAYERWIDTH[3] = 1, s.LAYERCOL[3] = 9; },
      [](auto& s) {
        for (double& w : s.LAYERWIDTH) w = 4.0;  // equal widths pass
      },
      [](auto& s) { s.CNVUNIT = 1, s.MAXLINEWIDTH = 0.005, s.LAYERWIDTH[15] = 5000; },  // the inch range
  };
  for (const auto& change : passing) {
    CBatchSettings s = FullyChecked();
    change(s);
    EXPECT_TRUE(s.Validate()) << s.GetDetail();
  }
  CBatchSettings s = FullyChecked();
  s.CNVUNIT = 1;
  // 5000.5 is far inside the millimetre range, so it fails only if CNVUNIT 1 selects the inch
  // range for the layer widths too.
  s.LAYERWIDTH[15] = 5000.5;
  EXPECT_FALSE(s.Validate());
  EXPECT_EQ(s.GetDetail(), "[LAYER_LINE_WIDTH]\nLAYERWIDTH16=5000.5");
  EXPECT_NE(s.GetMessage().find("0.005より"), std::string::npos);
}

TEST(UnitRange, OnePixelToAMillionAt200Dpi) {
  // One pixel at 200 dpi is 25.4 / 200 = 0.127 mm or 1 / 200 = 0.005 inch, and a million pixels
  // are 1000000 / 200 = 5000 inches; unit 4 gives the million itself.
  EXPECT_DOUBLE_EQ(GetUnitRange(0).min, 0.127);
  EXPECT_DOUBLE_EQ(GetUnitRange(0).max, 126999.995);
  EXPECT_DOUBLE_EQ(GetUnitRange(3).min, 0.005);
  EXPECT_DOUBLE_EQ(GetUnitRange(3).max, 5000);
  EXPECT_DOUBLE_EQ(GetUnitRange(4).max, 1000000);
}

TEST_F(BatchFiles, MissingKeysGiveTheReadDefaultsNotTheStartValues) {
  CBatchSettings s;
  // No file of this name was written. The record still takes the path, and its fields get what a
  // missing key means, not what the constructor set: LAYERWIDTH16 is 0 here, while a fresh record
  // writes it as 64.
  s.ReadParamFile(folder_ + "none.ini");
  EXPECT_EQ(s.path, folder_ + "none.ini");
  EXPECT_EQ(s.FILTER, 0);
  EXPECT_EQ(s.FILTERW, 0.5);
  EXPECT_EQ(s.FILTERH, 0.5);
  EXPECT_EQ(s.HORIVERT, 1);
  EXPECT_EQ(s.DPIVAL, 400.0);
  EXPECT_EQ(s.OUTRASTER, 1);
  EXPECT_EQ(s.CNVMODE, 0);
  EXPECT_EQ(s.CNVSMOOTH, 0);
  EXPECT_EQ(s.CADHORIVERTLEN, 10.0);
  EXPECT_EQ(s.MAXLINEWIDTH, 10.0);
  EXPECT_EQ(s.POLYCUTNUM, 0);
  EXPECT_EQ(s.OUTBLOCK, 0);
  for (int i = 0; i < kWidthClassCount; ++i) {
    EXPECT_EQ(s.LAYERWIDTH[i], 0.0);
    EXPECT_EQ(s.LAYERCOL[i], 0);
  }
}

TEST_F(BatchFiles, ValuesAreReadAsTheirKind) {
  struct Case {
    const char* line;  // in [VECT_EDIT]
    std::function<double(const CBatchSettings&)> field;
    double expected;
  };
  const std::string zeros(28, '0');
  // The 8-bit fields wrap: 257 - 256 = 1 and -255 + 256 = 1. An empty OUTRASTER reads 0 although a
  // missing one reads 1. A number counts up to the first character that does not fit it, as in
  // -2.5e1mm. GAP=1 reads as off, since a switch is turned on by the word ON.
  const Case cases[] = {
      {"GAP=on", [](auto& s) { return s.GAP; }, 1},
      {"GAP=On", [](auto& s) { return s.GAP; }, 1},
      {"GAP= ON ", [](auto& s) { return s.GAP; }, 1},
      {"GAP=1", [](auto& s) { return s.GAP; }, 0},
      {"GAP=ONE", [](auto& s) { return s.GAP; }, 0},
      {"OUTRASTER=", [](auto& s) { return s.OUTRASTER; }, 0},
      {"MAXLINEWIDTH=  -2.5e1mm", [](auto& s) { return s.MAXLINEWIDTH; }, -25},
      {"MAXLINEWIDTH=wide", [](auto& s) { return s.MAXLINEWIDTH; }, 0},
      {"CNVSMOOTH=7.9", [](auto& s) { return s.CNVSMOOTH; }, 7},
      {"CNVUNIT=257", [](auto& s) { return s.CNVUNIT; }, 1},  // kept in 8 bits
      {"CNVMODE=-255", [](auto& s) { return s.CNVMODE; }, 1},
      {"OUTTYPE=99999999999", [](auto& s) { return s.OUTTYPE; }, 2147483647},
      // A comment after a blank is no part of the value, however long it is.
      {"GAP=ON        ; gaps; and more", [](auto& s) { return s.GAP; }, 1},
      {"CNVSMOOTH=7\t; precision, a comment longer than the 29 characters of a value",
       [](auto& s) { return s.CNVSMOOTH; }, 7},
      {"MAXLINEWIDTH=;", [](auto& s) { return s.MAXLINEWIDTH; }, 0},
  };
  for (const Case& c : cases) {
    CBatchSettings s;
    s.ReadParamFile(Put("p.ini", std::string("[VECT_EDIT]\r\n") + c.line + "\r\n"));
    EXPECT_DOUBLE_EQ(c.field(s), c.expected) << c.line;
  }
  CBatchSettings s;
  // 28 zeros and "12" make 30 characters, of which 29 are kept, so the 2 is lost and 1 is read.
  // With "3" the text has exactly 29 and stays whole.
  s.ReadParamFile(Put("p.ini", "[RAST_EDIT]\r\nDPIVAL=" + zeros + "12\r\nFILTERW=" + zeros + "3\r\n"));
  EXPECT_EQ(s.DPIVAL, 1.0) << "the 30th character is dropped";
  EXPECT_EQ(s.FILTERW, 3.0);
}

// VECT=1 would read as off and convert without vectors: a switch takes ON or OFF only,
// and the first other value fails the validation with its section and key.
TEST_F(BatchFiles, SwitchValuesOtherThanOnOrOffAreRefusedByName) {
  struct Case {
    const char* text;
    const char* detail;  // "" when the file is valid
  };
  // The third file has two wrong switches, and the detail names GAP alone. CNVMODE=0 in the last
  // one is a number, not a switch, and passes.
  const Case cases[] = {
      {"[RAST_EDIT]\r\nVECT=1\r\n", "[RAST_EDIT]\nVECT=1"},
      {"[RAST_EDIT]\r\nFILTER=\r\n", "[RAST_EDIT]\nFILTER="},
      {"[VECT_EDIT]\r\nGAP=yes\r\nOUTBLOCK=2\r\n", "[VECT_EDIT]\nGAP=yes"},
      {"[RAST_EDIT]\r\nHORIVERT=off\r\nVECT=On\r\n[VECT_EDIT]\r\nCNVMODE=0\r\nOUTBLOCK=ON\r\n", ""},
  };
  for (const Case& c : cases) {
    CBatchSettings s;
    s.ReadParamFile(Put("p.ini", c.text));
    EXPECT_EQ(s.Validate(), *c.detail == 0) << c.text;
    EXPECT_EQ(s.GetDetail(), c.detail);
    EXPECT_EQ(s.GetMessage(), *c.detail ? "スイッチの値は、ON か OFF を設定してください。" : "No Error.");
  }
  // A record read from a valid file afterwards starts clean.
  CBatchSettings s;
  s.ReadParamFile(Put("p.ini", "[RAST_EDIT]\r\nVECT=2\r\n"));
  // The same record reads a second file: the refused VECT=2 must be forgotten, or Validate would
  // still fail.
  s.ReadParamFile(Put("p.ini", "[RAST_EDIT]\r\nVECT=OFF\r\n"));
  EXPECT_TRUE(s.Validate()) << s.GetDetail();
}

TEST_F(BatchFiles, WritesWhatIsNeededAndKeepsTheRest) {
  CBatchSettings s;
  s.FILTER = 1;
  s.FILTERW = 5;
  s.VECT = 0;
  const std::string path = Put("w.ini", "[VECT_EDIT]\r\nGAP=ON\r\n[Other]\r\nA = b \r\n");
  // With true as second argument and VECT off, the raster section alone is written, 9 keys. The
  // GAP=ON already in the file is left, so reading back gives 1 though s has it off.
  ASSERT_TRUE(s.WriteParamFile(path, true));
  qbase::IniDocument doc = qbase::IniDocument::Load(path);
  EXPECT_EQ(doc.Get("RAST_EDIT", "FILTER"), "ON");
  EXPECT_EQ(doc.Get("RAST_EDIT", "FILTERW"), "5.000000");
  EXPECT_EQ(doc.Get("RAST_EDIT", "VECT"), "OFF");
  EXPECT_EQ(doc.Keys("RAST_EDIT").size(), 9u);
  EXPECT_EQ(doc.Keys("VECT_EDIT").size(), 1u);
  EXPECT_FALSE(doc.HasSection("LAYER_LINE_WIDTH"));
  EXPECT_NE(qbase::ReadWholeFile(path)->find("[Other]\r\nA = b \r\n"), std::string::npos);
  CBatchSettings back;
  back.ReadParamFile(path);
  EXPECT_EQ(back.GAP, 1) << "a key already in the file stays";
  EXPECT_EQ(back.CNVSMOOTH, 0) << "a key never written reads its default";

  s.VECT = 1;
  s.CNVTYPE = 2;
  // With VECT on, 13 VECT_EDIT keys are written and GAP is overwritten with OFF. OUTBLOCK and the
  // layer table are still left out with these values.
  ASSERT_TRUE(s.WriteParamFile(path, true));
  doc = qbase::IniDocument::Load(path);
  EXPECT_EQ(doc.Keys("VECT_EDIT").size(), 13u);
  EXPECT_FALSE(doc.Get("VECT_EDIT", "OUTBLOCK"));
  EXPECT_FALSE(doc.HasSection("LAYER_LINE_WIDTH"));
  EXPECT_EQ(doc.Get("VECT_EDIT", "GAP"), "OFF");

  s.VECT = 0;
  // False also writes the parts that true left out: 16 widths and 16 colours make 32 keys, and
  // OUTBLOCK appears though VECT is off.
  ASSERT_TRUE(s.WriteParamFile(path, false));
  doc = qbase::IniDocument::Load(path);
  EXPECT_EQ(doc.Keys("LAYER_LINE_WIDTH").size(), 32u);
  EXPECT_EQ(doc.Get("LAYER_LINE_WIDTH", "LAYERWIDTH16"), "64.000000");
  EXPECT_EQ(doc.Get("VECT_EDIT", "OUTBLOCK"), "ON");
}

TEST_F(BatchFiles, AWrittenRecordReadsBackWhole) {
  CBatchSettings s;
  s.FILTER = 1, s.FILTERW = 0.25, s.FILTERH = 1234.5, s.HORIVERT = 0, s.ROTATE = 1, s.ROTATEANG = 270;
  s.DPI = 1, s.DPIVAL = 300, s.VECT = 1, s.OUTTYPE = 2, s.CNVUNIT = 1, s.CNVTYPE = 3, s.CNVMODE = 0;
  s.CADHORIVERT = 1, s.CADHORIVERTANG = 2.5, s.CADHORIVERTLEN = 0.75, s.GAP = 1, s.CNVSMOOTH = 9;
  s.MAXLINEWIDTH = 0.5, s.ENABLELAYER = 1, s.POLYCUT = 1, s.POLYCUTNUM = 40, s.OUTBLOCK = 0;
  // The widths are multiples of 0.125 up to 2 and so survive six decimals unchanged. The colours
  // run from 6 down to 0 and start again at 6, which keeps them within 0 to 6.
  for (int i = 0; i < kWidthClassCount; ++i) s.LAYERWIDTH[i] = 0.125 * (i + 1), s.LAYERCOL[i] = 6 - i % 7;
  s.OUTRASTER = 1;  // never written; its read default is on
  const std::string path = folder_ + "all.ini";
  ASSERT_TRUE(s.WriteParamFile(path, false));
  CBatchSettings back;
  back.path.clear();
  back.ReadParamFile(path);
  EXPECT_EQ(back.path, path);
  // Compare field by field through a second write: the texts must agree.
  const std::string again = folder_ + "again.ini";
  ASSERT_TRUE(back.WriteParamFile(again, false));
  EXPECT_EQ(qbase::ReadWholeFile(path), qbase::ReadWholeFile(again));
  EXPECT_EQ(back.CNVUNIT, 1);
  EXPECT_EQ(back.LAYERCOL[1], 5);
  EXPECT_EQ(back.POLYCUTNUM, 40);

  // An empty path reads and writes the record's own.
  back.FILTERH = 7;
  // The write to again made that the record's path, so the empty path goes there. Had it stayed on
  // the first file, own would read the old 1234.5 instead of 7.
  ASSERT_TRUE(back.WriteParamFile("", true));
  CBatchSettings own;
  own.path = again;
  own.ReadParamFile();
  EXPECT_EQ(own.FILTERH, 7.0);
}

TEST_F(BatchFiles, AnUnwritableParamFileIsReported) {
  CBatchSettings s;
  EXPECT_FALSE(s.WriteParamFile(folder_ + "missing/folder/p.ini", false));
}

// Every FILEn is read whatever its numbering, in the file's order; a gap and an empty
// entry are named with their lines, and so is what the list holds beside its sections.
TEST_F(BatchFiles, AListReadsEveryEntryInFileOrderAndNamesItsGaps) {
  const std::string path =
      Put("l.lst",
          "\xEF\xBB\xBF[INPUTFILES]\r\nFILE0=/scans/a.tif\r\nFILE3=/scans/d.tif\r\nFile1=/scans/b.tif\r\n"
          "FILE7=\r\nPATH=/x\r\n[OUTPUTPATH]\r\nOUTPATH=/out\r\n");
  CInputListFile list;
  ASSERT_EQ(list.Read(path), 3);
  EXPECT_STREQ(list.GetItem(0), "/scans/a.tif");
  EXPECT_STREQ(list.GetItem(1), "/scans/d.tif");
  EXPECT_STREQ(list.GetItem(2), "/scans/b.tif");
  EXPECT_EQ(list.GetItem(3), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.GetOutputFolder(), "/out");
  EXPECT_TRUE(list.HasKnownSection());
  std::vector<std::string> notes;
  for (const SettingsNote& n : list.GetNotes()) notes.push_back(std::to_string(n.line) + " " + n.text);
  // The jump is reported at FILE3 with the number just before it, and File1 further down gives no
  // note, as key names ignore case. FILE7 gets the note on its empty entry alone, without a second
  // one on the numbering.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "3 the numbering jumps to FILE3: no FILE2 (every entry is read, in the file's order)",
                       "5 FILE7 names no file (skipped)", "6 unknown key PATH in [INPUTFILES] (not read)"}));

  // Read again into the same object, so the entries and the known section of the first read must
  // be gone. The blank in the header makes it a different name.
  Put("l.lst", "; comment only\n[INPUT FILES]\nFILE0=/a.tif\n");
  EXPECT_EQ(list.Read(path), 0);
  EXPECT_FALSE(list.HasKnownSection());
  EXPECT_EQ(list.Read(folder_ + "none.lst"), 0);
}

// What the reader does not take is named by line: a section or key it does not know, a
// header without "]", keys before any section, lines without "="; a byte order mark is
// no part of the first header, and a value out of range is echoed as the file writes it.
TEST_F(BatchFiles, AParamFileNamesWhatItDoesNotRead) {
  CBatchSettings s;
  s.ReadParamFile(Put("p.ini",
                      "\xEF\xBB\xBFVECT=ON\r\n[RAST_EDIT]\r\nHORIVRT=OFF\r\nROTATE=ON\r\n"
                      "ROTATEANG=1e308 ; far\r\n[RAST_EDT]\r\nVECT=ON\r\n[VECT_EDIT\r\nrubbish\r\n"));
  EXPECT_EQ(s.KnownSectionCount(), 1);
  std::vector<std::string> notes;
  for (const SettingsNote& n : s.GetNotes()) notes.push_back(std::to_string(n.line) + " " + n.text);
  EXPECT_EQ(notes,
            (std::vector<std::string>{"1 VECT= stands before any section (not read)",
                                      "3 unknown key HORIVRT in [RAST_EDIT] (not read)",
                                      "6 unknown section [RAST_EDT] (its keys are not read)",
                                      "8 section header without \"]\": [VECT_EDIT (the keys after it are not read)",
                                      "9 not a KEY=VALUE line (not read)"}));
  EXPECT_FALSE(s.Validate());
  // ROTATE=ON in the file brings the angle into the check. The echo is the file's text up to the
  // comment; printed with "%f", the number would have 309 digits before the point.
  EXPECT_EQ(s.GetDetail(), "[RAST_EDIT]\nROTATEANG=1e308");

  // The same record again: notes of the earlier read must not remain, and plain LF line ends must
  // do as well as CR LF.
  s.ReadParamFile(Put("p.ini", "\xEF\xBB\xBF[RAST_EDIT]\nVECT=ON\n"));
  EXPECT_EQ(s.KnownSectionCount(), 1);
  EXPECT_EQ(s.VECT, 1);
  EXPECT_TRUE(s.GetNotes().empty());
}

// The same list written on Windows (CP932) and on Linux (UTF-8) names the same files.
TEST_F(BatchFiles, AListReadsInCp932OrUtf8AsTheFilesAreNamed) {
  const std::string folder = folder_ + "図面";  // CP932 in the program
  ASSERT_TRUE(qbase::CreateFolder(folder));
  const std::string scan = folder + "/平面図.tif";
  ASSERT_TRUE(qbase::WriteFileSafely(scan, "x"));
  const std::string gone = folder + "/立面図.tif";
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "CP932");
    // The program's strings are CP932, so converting them or leaving them alone gives the two
    // forms of one list. The expected values are the same in both rounds.
    auto as = [utf8](const std::string& text) { return utf8 ? qbase::ToUtf8(text) : text; };
    const std::string path =
        Put("l.lst", "[INPUTFILES]\r\nFILE0=" + as(scan) + "\r\nFILE1=" + as(gone) +
                         "\r\nFILE2=/scans/plain.tif\r\n[OUTPUTPATH]\r\nOUTPATH=" + as(folder) + "\r\n");
    CInputListFile list;
    ASSERT_EQ(list.Read(path), 3);
    EXPECT_EQ(list.GetItem(0), scan);
    EXPECT_EQ(list.GetItem(1), gone) << "a missing file is named readably";
    EXPECT_STREQ(list.GetItem(2), "/scans/plain.tif");
    EXPECT_EQ(list.GetOutputFolder(), folder);
  }
}

TEST_F(BatchFiles, AWrittenListReplacesTheOldEntries) {
  const std::string path = Put("l.lst", "[INPUTFILES]\r\nFILE0=x\r\nFILE1=y\r\nFILE2=z\r\n[Keep]\r\nk=v\r\n");
  const std::string longName = "/scans/" + std::string(300, 'n') + " 図面.tif";
  // The old list holds three entries and two are written; the count of 2 below shows that FILE2
  // was removed, not left behind.
  ASSERT_TRUE(CInputListFile::Write(path, {"/scans/a b.tif", longName}, "/out put"));
  CInputListFile list;
  ASSERT_EQ(list.Read(path), 2);
  EXPECT_STREQ(list.GetItem(0), "/scans/a b.tif");
  EXPECT_EQ(list.GetItem(1), longName) << "long paths are kept whole";
  EXPECT_EQ(list.GetOutputFolder(), "/out put");
  EXPECT_EQ(qbase::IniDocument::Load(path).Get("Keep", "k"), "v");
  // A line break inside a name would spill the entry onto a second line of the list, so the write
  // must be refused. The count stays 2, where this one entry would have given 1.
  EXPECT_FALSE(CInputListFile::Write(path, {"two\nlines"}, "/out"));
  EXPECT_EQ(list.Read(path), 2) << "a refused write leaves the file";
}

}  // namespace
