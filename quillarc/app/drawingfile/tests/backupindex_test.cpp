/*
 * Checks that the backup index is written and read correctly. TwoEntries feeds both the round trip
 * against a Python generator and the damage cases, whose byte offsets depend on its first entry
 * having three layer flags. A read either takes the whole index or fails.
 */
#include "app/backupindex.h"

#include <gtest/gtest.h>

#include <functional>

#include "qbase/binio.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/test_home.h"

namespace quillarc {
namespace {

class BackupIndex : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (home_.root() / name).string(); }
  qbase::testing::ScopedHome home_;
};

std::vector<BackupEntry> TwoEntries() {
  BackupEntry saved;
  saved.copyPath = "/data/Backup/Backup0.rvx";
  saved.pathName = "/work/図面/a.rvx";
  saved.title = "a.rvx";
  saved.currentLayer = 1;
  saved.layerFlags = {1, 0, 1};
  saved.guideLines = 1;
  saved.modified = 0;
  // currentLayer and guideLines are left alone here, while the generator is told 0 for both, so
  // the byte comparison also relies on the defaults of BackupEntry.
  BackupEntry fresh;
  fresh.copyPath = "/data/Backup/Backup1.rvx";
  fresh.title = "無題1";
  fresh.layerFlags = {1};
  fresh.modified = 1;
  return {saved, fresh};
}

// The index is the independent generator's layout, byte for byte, and reads back.
TEST_F(BackupIndex, WritesTheGeneratorsBytesAndReadsThemBack) {
  ASSERT_TRUE(WriteBackupIndex(TwoEntries(), Path("Backup.dat")));
  qbase::StartOptions options;
  options.hidden = true;
  auto p = qbase::Process::Start(
      {"python3", QUILLARCH_SOURCE_DIR "/tools/drawingfile/make_backup_index.py", Path("generated.dat"),
       "/data/Backup/Backup0.rvx|/work/図面/a.rvx|a.rvx|1|1,0,1|1|0", "/data/Backup/Backup1.rvx||無題1|0|1|0|1"},
      options);
  ASSERT_TRUE(p && p->Wait() && p->ExitCode() == 0) << "python3 must be installed";
  EXPECT_EQ(qbase::ReadWholeFile(Path("Backup.dat")), qbase::ReadWholeFile(Path("generated.dat")));
  std::vector<BackupEntry> back;
  ASSERT_TRUE(ReadBackupIndex(Path("generated.dat"), &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].pathName, "/work/図面/a.rvx");
  EXPECT_EQ(back[0].layerFlags, (std::vector<std::int32_t>{1, 0, 1}));
  EXPECT_EQ(back[0].currentLayer, 1);
  EXPECT_EQ(back[0].guideLines, 1);
  EXPECT_EQ(back[1].title, "無題1");
  EXPECT_EQ(back[1].pathName, "");
  EXPECT_EQ(back[1].modified, 1);
}

TEST_F(BackupIndex, TitlesAreCutAtACharacterBoundary) {
  EXPECT_EQ(BackupTitle(std::string(300, 'a')).size(), 255u);
  std::string wide;
  for (int i = 0; i < 130; ++i) wide += "図";  // two bytes each
  // 130 characters make 260 bytes. A cut at 255 would split the 128th, so 127 whole ones remain,
  // 254 bytes. The one-byte letter in the next case shifts the boundary, and all 255 bytes are
  // used.
  EXPECT_EQ(BackupTitle(wide).size(), 254u);
  EXPECT_EQ(BackupTitle("a" + wide).size(), 255u);
}

TEST_F(BackupIndex, DamagedIndexesAreRefused) {
  ASSERT_TRUE(WriteBackupIndex(TwoEntries(), Path("Backup.dat")));
  const std::string good = *qbase::ReadWholeFile(Path("Backup.dat"));
  // The header takes 22 bytes, with the count at 18. An entry has 792 fixed bytes plus 4 for each
  // layer flag, so the second one starts at 826. Within an entry the title is at 520, the current
  // layer at 776 and the layer count at 780.
  const std::size_t second = 22 + 792 + 12;  // the second entry
  auto u32 = [](std::size_t at, std::uint32_t v) { return [=](std::string& s) { qbase::StoreU32(s.data() + at, v); }; };
  const std::pair<const char*, std::function<void(std::string&)>> cases[] = {
      {"signature", [](std::string& s) { s[17] = '1'; }},
      {"count beyond the file", u32(18, 3)},
      {"negative count", u32(18, 0xffffffff)},
      {"huge count", u32(18, 0x7fffffff)},
      {"copy path without its zero", [](std::string& s) { std::memset(s.data() + 22, 'x', 260); }},
      {"title without its zero", [](std::string& s) { std::memset(s.data() + 22 + 520, 'x', 256); }},
      {"no layers", u32(22 + 780, 0)},
      {"65 layers", u32(22 + 780, 65)},
      {"current layer past the layers", u32(22 + 776, 3)},
      {"second entry cut short", [&](std::string& s) { s.resize(second + 100); }},
      {"trailing bytes", [](std::string& s) { s += "x"; }},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    std::string bytes = good;
    damage(bytes);
    ASSERT_TRUE(qbase::WriteFileSafely(Path("bad.dat"), bytes));
    // One entry goes in beforehand, so a reader that cleared or extended the list before it met
    // the damage fails the size check.
    std::vector<BackupEntry> back = {BackupEntry{}};
    EXPECT_FALSE(ReadBackupIndex(Path("bad.dat"), &back));
    EXPECT_EQ(back.size(), 1u) << "nothing read";
  }
  for (std::size_t n = 0; n < good.size(); ++n) {
    ASSERT_TRUE(qbase::WriteFileSafely(Path("cut.dat"), good.substr(0, n)));
    std::vector<BackupEntry> back;
    EXPECT_FALSE(ReadBackupIndex(Path("cut.dat"), &back)) << n;
  }
}

}  // namespace
}  // namespace quillarc
