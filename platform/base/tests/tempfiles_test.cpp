/*
 * Tests temporary files, short links to long paths, instance marks and claims, library loading and
 * the removal of stale temporaries. Those that touch the disk begin with a ScopedHome, so the
 * counts and empty-folder checks see only what the test itself made. Marks and claims are tested
 * against holders that are alive, stopped or gone, which takes a child process for the claim and a
 * hand-written file for the mark.
 */
#include "qbase/tempfiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <ctime>
#include <set>

#include "child.h"
#include "qbase/dynlib.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/instance_marker.h"
#include "qbase/test_home.h"

using namespace qbase;

TEST(TempFiles, CreatedExclusivelyAndPrivately) {
  qbase::testing::ScopedHome home;
  std::string folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st;
  ASSERT_EQ(::stat(NativePath(RuntimeFolder()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::set<std::string> names;
  // The files are left in place, so each of the 50 calls has to find a name that is still free.
  for (int i = 0; i < 50; ++i) {
    std::string p = GetTempFileName("", "QULX");
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(IsFile(p));
    std::string name = FileNameOf(p);
    EXPECT_EQ(name.substr(0, 3), "QUL");
    // Only three letters of the prefix QULX are kept, so a name has 3 + 4 + 4 = 11 characters.
    EXPECT_EQ(name.size(), 3u + 4 + 4);
    EXPECT_TRUE(names.insert(p).second);
    ASSERT_EQ(::stat(NativePath(p).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  std::string own = CreateTempFile(home.Folder("data"), "ENG", ".dxf");
  EXPECT_EQ(FolderOf(own), home.Folder("data"));
  EXPECT_EQ(ExtensionOf(own), ".dxf");
  // A missing folder gives an empty path; it is not created on the way.
  EXPECT_TRUE(GetTempFileName(home.Folder("missing"), "X").empty());
}

// A path that fits is handed on as it is; a longer one as a link of a short name in the
// temporary folder that reads the file, gone with the object.
TEST(TempFiles, ALongPathGetsAShortLinkThatGoesAgain) {
  qbase::testing::ScopedHome home;
  // Each round adds 101 characters until there are at least 600: too long for the limit of 255
  // below, but within 4095. The single folder names stay at 100, as file systems limit those
  // separately.
  std::string deep = home.Folder("data");
  while (deep.size() < 600) deep += std::string(100, 'd') + "/";
  ASSERT_TRUE(CreateFolderTree(deep));
  const std::string file = deep + "page.tif";
  ASSERT_TRUE(WriteFileSafely(file, "bytes"));
  {
    const ShortPath same(file, 4095, "t-", ".tif");
    EXPECT_EQ(same.path(), file);
  }
  std::string link;
  {
    const ShortPath shortPath(file, 255, "t-", ".tif");
    link = shortPath.path();
    ASSERT_FALSE(link.empty());
    EXPECT_LE(link.size(), 255u);
    EXPECT_EQ(FolderOf(link), TempFolder());
    EXPECT_EQ(ExtensionOf(link), ".tif");
    EXPECT_EQ(ReadWholeFile(link), "bytes");
  }
  EXPECT_FALSE(PathExists(link));
  EXPECT_EQ(ReadWholeFile(file), "bytes");
  // Nothing may be left in the temporary folder, neither by the link nor by the first ShortPath,
  // which needed none.
  EXPECT_TRUE(ListFolder(TempFolder()).empty());
}

TEST(InstanceMarkers, CountLiveMarksAndDropStaleOnes) {
  qbase::testing::ScopedHome home;
  const char* name = "ZOV_TAVNI_TRELLISMOOR199606";
  EXPECT_EQ(InstanceMarker::Count(name), 0);
  InstanceMarker a = InstanceMarker::Add(name);
  // Two marks of one process count as two: Count tells marks, not processes.
  InstanceMarker b = InstanceMarker::Add(name);
  ASSERT_TRUE(a.valid() && b.valid());
  EXPECT_EQ(InstanceMarker::Count(name), 2);
  EXPECT_EQ(InstanceMarker::Count("OTHER"), 0);
  // A mark whose process ended without deleting it: nobody holds its lock.
  ASSERT_TRUE(WriteFileSafely(RuntimeFolder() + "markers/" + name + ".999999.0", ""));
  // The file without a lock is passed over, so the count is 2 and not 3. RemoveStale must then
  // delete that file and keep the two live marks.
  EXPECT_EQ(InstanceMarker::Count(name), 2);
  InstanceMarker::RemoveStale(name);
  EXPECT_FALSE(PathExists(RuntimeFolder() + "markers/" + name + ".999999.0"));
  a.Delete();
  EXPECT_EQ(InstanceMarker::Count(name), 1);
  // Assigning an empty marker gives up the mark that b held, just as Delete did for a.
  b = InstanceMarker();
  EXPECT_EQ(InstanceMarker::Count(name), 0);
}

TEST(InstanceClaim, AStoppedHolderStillHoldsAndAnEndedOneFreesIt) {
  qbase::testing::ScopedHome home;
  // The child stops itself while its claim is still in scope, so the claim has to rest on the
  // process being there, not on it answering.
  pid_t holder = qbase::testing::StartChild([] {
    InstanceClaim claim = InstanceClaim::Take("app");
    if (!claim.held()) return false;
    ::raise(SIGSTOP);  // a first instance too busy to answer anything
    return true;
  });
  // A failed ASSERT leaves the test at once; this then kills and collects the child, which would
  // otherwise stay stopped for good. SIGKILL also ends a stopped process.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) qbase::testing::WaitChild(pid);
    }
  } reaper{holder};
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops; without it the call would wait for an end
  // that does not come. A child that got no claim exits instead, and the next check reports that.
  ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the holder could not take the claim";
  EXPECT_FALSE(InstanceClaim::Take("app").held());
  EXPECT_TRUE(InstanceClaim::Take("other").held());

  ::kill(holder, SIGKILL);
  // Waiting first makes sure the holder is gone before its claim is tried again. A child ended by
  // a signal is reported as the negative signal number.
  EXPECT_EQ(qbase::testing::WaitChild(holder), -SIGKILL);
  // The child is collected and its number may be given to another process, so the reaper must not
  // signal it any more.
  reaper.pid = 0;
  InstanceClaim mine = InstanceClaim::Take("app");
  EXPECT_TRUE(mine.held());
  EXPECT_FALSE(InstanceClaim::Take("app").held());  // a second claim of this process too
  mine.Release();
  EXPECT_TRUE(InstanceClaim::Take("app").held());
}

TEST(DynamicLoading, OnlyBareNamesFromTheProgramFolder) {
  EXPECT_FALSE(DynamicLibrary::Load("/lib/x86_64-linux-gnu/libm.so.6"));
  EXPECT_FALSE(DynamicLibrary::Load("../libm.so.6"));
  EXPECT_FALSE(DynamicLibrary::Load("libm.so.6"));  // on the system, but not in the program folder
  EXPECT_FALSE(DynamicLibrary::Error().empty());
}

// What a killed writer left: only names of the exact shape, only files, only old ones go.
TEST(TempFiles, StaleTemporariesOfOurNamingAreRemovedAndNothingElse) {
  qbase::testing::ScopedHome home;
  const std::string folder = home.Folder("out");
  ASSERT_TRUE(CreateFolder(folder));
  // A file goes only if it is old and its name fits exactly. The names that stay add an ending,
  // use capitals, have 7 or 9 digits in place of 8, lack the leading dot or end differently.
  struct Case {
    const char* name;
    bool old, goes;
  } cases[] = {
      {".plenmarch-0a1b2c3d.tmp", true, true},
      {".plenmarch-0a1b2c3d.tmp.keep", true, false},
      {".plenmarch-0a1b2c3d.tmp", false, false},
      {".plenmarch-0A1B2C3D.tmp", true, false},
      {".plenmarch-0a1b2c3.tmp", true, false},
      {".plenmarch-0a1b2c3dd.tmp", true, false},
      {"plenmarch-0a1b2c3d.tmp", true, false},
      {".plenmarch-0a1b2c3d.dxf", true, false},
      {"drawing.tmp", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = folder + (c.old ? "" : "fresh/");
    ASSERT_TRUE(CreateFolder(sub));
    ASSERT_TRUE(WriteFileSafely(sub + c.name, "x"));
    if (c.old) {
      // Both times are set back 7200 seconds, two hours, well past the limit of one hour used
      // below.
      const timespec times[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, NativePath(sub + c.name).c_str(), times, 0), 0);
    }
    EXPECT_EQ(RemoveStaleTempFiles(sub, ".plenmarch-", ".tmp", std::chrono::hours(1)), c.goes ? 1 : 0);
    EXPECT_EQ(IsFile(sub + c.name), !c.goes);
    // Clears what was spared, so that the next case starts without it and its count can only be 0
    // or 1.
    RemoveFile(sub + c.name);
  }
  // A folder of that shape is not a file, and a missing folder is no error.
  ASSERT_TRUE(CreateFolder(folder + ".plenmarch-00000000.tmp"));
  // An age limit of zero rules out age as the reason: the entry is spared because it is a folder.
  EXPECT_EQ(RemoveStaleTempFiles(folder, ".plenmarch-", ".tmp", std::chrono::seconds(0)), 0);
  EXPECT_TRUE(IsFolder(folder + ".plenmarch-00000000.tmp"));
  EXPECT_EQ(RemoveStaleTempFiles(folder + "missing", ".plenmarch-", ".tmp", std::chrono::seconds(0)), 0);
}
