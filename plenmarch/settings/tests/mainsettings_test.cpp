/*
 * Checks the two ways MainDialogValues travels: to and from the settings file, and to and from a
 * CBatchSettings record. Reading fills an existing value set, so what the file lacks or gives out
 * of range keeps its earlier value.
 */
#include "plenmarch/mainsettings.h"

#include <gtest/gtest.h>

#include "qbase/files.h"
#include "qbase/test_home.h"

using namespace plenmarch;

TEST(SettingsFile, KeepsWhatItDoesNotHold) {
  qbase::testing::ScopedHome home;
  const std::string path = home.Folder("data") + kSettingsFileName;
  MainDialogValues v;
  v.vectorise = 1;
  v.rotateIndex = 1;
  v.dpiValue = 200;
  ASSERT_TRUE(qbase::WriteFileSafely(path, "[RAST_EDIT]\r\nROTATEANG=7\r\nDPIVAL=400\r\nOUTPUTPATH=\r\n"));
  ReadSettingsFile(path, &v);
  EXPECT_EQ(v.vectorise, 1);
  EXPECT_EQ(v.rotateIndex, 1) << "an index the list does not hold";
  EXPECT_EQ(v.dpiValue, 400.0);
  EXPECT_EQ(v.outputFolder, "");

  v.rotateIndex = 2;
  v.filterWidth = 1.5;
  ASSERT_TRUE(WriteSettingsFile(path, v));
  MainDialogValues back;
  ReadSettingsFile(path, &back);
  EXPECT_EQ(back.rotateIndex, 2);
  EXPECT_EQ(back.filterWidth, 1.5);
  EXPECT_EQ(back.vectorise, 1);
  // Keys already in the file keep their place and take the new value; the others follow at the end
  // of the section.
  EXPECT_EQ(*qbase::ReadWholeFile(path),
            "[RAST_EDIT]\r\nROTATEANG=2\r\nDPIVAL=400.000000\r\nOUTPUTPATH=\r\nFILTER=0\r\nFILTERW=1.500000\r\n"
            "FILTERH=0.000000\r\nROTATE=0\r\nDPI=0\r\nHORIVERT=0\r\nVECT=1\r\n");
}

TEST(SettingsFile, RotationIndexAndDegreesAgree) {
  for (int index = 0; index < 3; ++index) {
    MainDialogValues v;
    v.rotateIndex = index;
    CBatchSettings record;
    ValuesToRecord(v, &record);
    // The record holds degrees where the dialog holds a list index: 0, 1 and 2 become 90, 180 and
    // 270.
    EXPECT_EQ(record.ROTATEANG, (index + 1) * 90.0);
    MainDialogValues back;
    RecordToValues(record, &back);
    EXPECT_EQ(back.rotateIndex, index);
  }
  CBatchSettings start;  // 0 degrees shows the list's first entry
  MainDialogValues v;
  RecordToValues(start, &v);
  EXPECT_EQ(v.rotateIndex, 0);
}
