/*
 * Writes small settings files and compares the blocks that readSettingsFile leaves in
 * engine().settings, the state that these tests share with the reader. A keyword line is followed
 * by its value lines, and CMD_ keywords open new blocks. A file that can't be opened leaves the
 * earlier blocks in place, whereas one that ends too early returns 0 after it has already replaced
 * them. The last test also passes values between blocks and copies one that must outlive the rest.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/settings.h"
#include "qbase/cp932_assert.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {
namespace {

class SettingsTest : public EngineTest {
 protected:
  std::string write(const std::string& content) {
    std::string path = (home.data() / "dxfcv.chg").string();
    // Binary mode keeps "\r\n" and the text bytes as given. The temporary stream is destroyed at
    // the end of the statement, so the file is closed before anyone reads it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  int read(const std::string& content) { return readSettingsFile(write(content).c_str()); }
  SettingsBlocks& blocks() { return engine().settings; }
};

TEST_F(SettingsTest, AFileWithoutBlockKeywordsIsOneAllBlockOfDefaults) {
  // The value has a leading blank, which is skipped. With no CMD_ line the entry goes into a
  // single block of kind CMD_ALL.
  ASSERT_EQ(read("ORG_VER\n 5\n"), 1);
  ASSERT_EQ(blocks().count, 1);
  const CnvSettings& b = blocks().blocks[0];
  EXPECT_EQ(b.kind, CMD_ALL);
  EXPECT_EQ(b.ORG_VER, 5);
  EXPECT_EQ(b.CNV_VER, -1);  // no drawing analysed yet
  EXPECT_EQ(b.VER_DOWN, 3);
  EXPECT_EQ(b.FILTER_POLICY, 1);
  EXPECT_EQ(b.KANJI_CNV, 1);
  EXPECT_EQ(b.ATR_CHG_COL, 9999);
  EXPECT_EQ(b.COL_DECL_BYLY, -1);
  EXPECT_DOUBLE_EQ(b.PNTCNV_R, 0.1);
  EXPECT_DOUBLE_EQ(b.SPLINE_PARA, 0.05);
  EXPECT_STREQ(b.ACADFONT_DEF, "TXT");
  EXPECT_EQ(b.has_VAR_LTSCALE, 0);
  EXPECT_EQ(b.SEL_LAY.count, 0);
  EXPECT_EQ(b.SEL_LAY.capacity, 100);
}

TEST_F(SettingsTest, BlocksKeywordsAndValueLines) {
  ASSERT_EQ(read("PRM_VER\nlost\n"
                 "cmd_all\n"
                 " ---------------\n"
                 "COMMENT\n"
                 "\tADD_COMMENT\n"
                 "  header.txt  \r\n"
                 "VAR_LTSCALE\n2.5\n"
                 "DECIMAL_NUM\nnot a number\n"
                 "LTYPE_REPAIR_ID\n99999999999\n"
                 "CMD_ALL \n"
                 "CMD_PART\n"
                 "ATR_CHG_LAY\n壁レイヤー\n"
                 "CMD_UNDO\n"),
            1);
  // "CMD_ALL " with its trailing blank opens no block, which leaves cmd_all, CMD_PART and
  // CMD_UNDO.
  ASSERT_EQ(blocks().count, 3);
  const CnvSettings& all = blocks().blocks[0];
  EXPECT_EQ(all.kind, CMD_ALL);
  // PRM_VER stood before the first block keyword, so its value "lost" belongs to no block.
  EXPECT_STREQ(all.PRM_VER, "");
  // Leading blanks and the line end, "\r" included, are cut off; trailing blanks remain part of
  // the value.
  EXPECT_STREQ(all.ADD_COMMENT, "header.txt  ");
  EXPECT_EQ(all.has_VAR_LTSCALE, 1);
  EXPECT_DOUBLE_EQ(all.VAR_LTSCALE, 2.5);
  // Text that is no number reads as 0, unlike a number out of range, which leaves the default.
  EXPECT_EQ(all.DECIMAL_NUM, 0);
  EXPECT_EQ(all.LTYPE_REPAIR_ID, 1);  // beyond int32: the default stays
  EXPECT_EQ(blocks().blocks[1].kind, CMD_PART);
  EXPECT_CP932_EQ(blocks().blocks[1].ATR_CHG_LAY, "壁レイヤー");
  EXPECT_EQ(blocks().blocks[2].kind, CMD_UNDO);
}

TEST_F(SettingsTest, ListsGrowAndDropEqualPairs) {
  std::string content = "CMD_ALL\n";
  for (int i = 0; i < 101; ++i) content += "SEL_LAY\nL" + std::to_string(i) + "\n";
  // Of the layer pairs, "0"/"0" is dropped while "0"/"A" and "a"/"A" stay, so equality here heeds
  // case. Of the colour pairs, 3/3 is dropped and 3/4 stays.
  content += "CNV_LAY\n0\n0\nCNV_LAY\n0\nA\nCNV_LAY\na\nA\nCNV_COL_COL\n3\n3\nCNV_COL_COL\n3\n4\n";
  content += "MOD_LAY\nA\nB\nC\n7\nCHG_PITCH\nDASHED\n1.5\nX\nSEL_COL\nred\n";
  ASSERT_EQ(read(content), 1);
  const CnvSettings& b = blocks().blocks[0];
  EXPECT_EQ(b.SEL_LAY.count, 101);
  // The first 100 entries fit the initial capacity; entry 101 makes it grow by half, to 150.
  EXPECT_EQ(b.SEL_LAY.capacity, 150);
  EXPECT_STREQ(b.SEL_LAY.textAt(0, 100), "L100");
  EXPECT_EQ(b.CNV_LAY.count, 2);
  EXPECT_STREQ(b.CNV_LAY.textAt(1, 0), "A");
  EXPECT_EQ(b.CNV_COL_COL.count, 1);
  EXPECT_EQ(b.CNV_COL_COL.intAt(1, 0), 4);
  EXPECT_EQ(b.MOD_LAY.intAt(3, 0), 7);
  EXPECT_DOUBLE_EQ(b.CHG_PITCH.realAt(1, 0), 1.5);
  EXPECT_EQ(b.SEL_COL.intAt(0, 0), 0);
}

TEST_F(SettingsTest, LongLinesAreReadAsSeveralLines) {
  // A 300-byte line is a 255-byte line and a 45-byte line; the second is a keyword.
  std::string line(255, 'x');
  ASSERT_EQ(read("CMD_ALL\nADD_COMMENT\n" + line + "OEMSPEC" + std::string(38, ' ') + "\n"), 1);
  EXPECT_EQ(std::string(blocks().blocks[0].ADD_COMMENT), line.substr(0, 256));
  // The 255 blanks fill the first piece, so OEMSPEC begins the second one and takes the 2 from the
  // next line.
  ASSERT_EQ(read("CMD_ALL\n" + std::string(255, ' ') + "OEMSPEC\n2\n"), 1);
  EXPECT_EQ(blocks().blocks[0].OEMSPEC, 2);
}

TEST_F(SettingsTest, FixUps) {
  setLastAnalysedVersion(DXF_R14);
  // Values out of range are put right after reading: 0 lines become 3, the negative distance 1.0
  // and the negative radius 0.1. BLOCK_CNV is stored in BLKCNV_MIRROR, and an ORG_VER of -1 takes
  // the last analysed version, as does the unset CNV_VER.
  ASSERT_EQ(read("SOLID_LNUMMIN\n0\nHATCH_LDIST\n-2.5\nPNTCNV_R\n-1\nBLOCK_CNV\n2\nORG_VER\n-1\n"), 1);
  const CnvSettings& b = blocks().blocks[0];
  EXPECT_EQ(b.SOLID_LNUMMIN, 3);
  EXPECT_DOUBLE_EQ(b.HATCH_LDIST, 1.0);
  EXPECT_DOUBLE_EQ(b.PNTCNV_R, 0.1);
  EXPECT_EQ(b.BLKCNV_MIRROR, 2);
  EXPECT_EQ(b.ORG_VER, DXF_R14);
  EXPECT_EQ(b.CNV_VER, DXF_R14);
  // This version outlives the test, and the test of the defaults expects -1.
  setLastAnalysedVersion(-1);
}

TEST_F(SettingsTest, MissingFilesAndMissingValueLines) {
  ASSERT_EQ(read("CMD_ALL\nORG_VER\n4\n"), 1);
  EXPECT_EQ(readSettingsFile((home.data() / "missing.chg").string().c_str()), 0);
  EXPECT_EQ(blocks().blocks[0].ORG_VER, 4);  // the previous blocks stay

  EXPECT_EQ(read("CMD_ALL\nORG_VER\n2\nCMD_PART\nORG_VER"), 0);
  // The cut entry makes the read return 0, but both blocks opened before it are there, with the
  // values read so far.
  ASSERT_EQ(blocks().count, 2);
  EXPECT_EQ(blocks().blocks[0].ORG_VER, 2);
  // MOD_LAY needs four value lines and gets two.
  EXPECT_EQ(read("CMD_ALL\nMOD_LAY\nA\nB\n"), 0);
  EXPECT_EQ(blocks().count, 1);
  // The next read starts afresh: nothing of the cut entry stays behind (the
  // sanitizer build finds what would).
  EXPECT_EQ(read("CMD_ALL\nORG_VER\n3\n"), 1);
  EXPECT_EQ(blocks().blocks[0].ORG_VER, 3);
}

TEST_F(SettingsTest, CarriedSettingsAndDeepCopies) {
  ASSERT_EQ(read("CMD_ALL\nDECIMAL_NUM\n4\nADD_COMMENT\nc.txt\nSEL_LAY\nA\nCMD_PART\n"), 1);
  CarriedSettings carried{};
  // The last argument sets the direction: 1 stores the block's values in `carried`, 0 puts them
  // into the block.
  carrySettings(blocks().blocks[0], carried, 1);
  carrySettings(blocks().blocks[1], carried, 0);
  EXPECT_EQ(blocks().blocks[1].DECIMAL_NUM, 4);
  EXPECT_STREQ(blocks().blocks[1].ADD_COMMENT, "c.txt");
  CnvSettings copy{};
  copySettingsBlock(copy, blocks().blocks[0]);
  freeSettings();
  // The list must still be readable after freeSettings, so the copy has storage of its own and is
  // freed separately.
  EXPECT_STREQ(copy.SEL_LAY.textAt(0, 0), "A");
  freeSettingsBlock(copy);
}

}  // namespace
}  // namespace tessaly::testing
