#include "qbase/files.h"
#include "qbase/shownname.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include "child.h"
#include "qbase/cp932.h"
#include "qbase/folders.h"
#include "qbase/process.h"
#include "qbase/tempfiles.h"
#include "qbase/test_home.h"

using namespace qbase;

TEST(SystemPaths, WindowsWrittenPathsAreConverted) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"C:\\work\\a.tif", "/work/a.tif"},
      {"d:/x/y", "/x/y"},
      {"rel\\表\\ソ.tif", "rel/\xE8\xA1\xA8/\xE3\x82\xBD.tif"},  // trail byte 0x5C is no separator
      {"/already/native", "/already/native"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePath(c.in).string(), c.want) << c.in;
}

TEST(SystemPaths, NamePartsRespectDoubleByteCharacters) {
  EXPECT_EQ(FolderOf("C:\\表\\ソ.tif"), "C:\\表\\");
  EXPECT_EQ(FileNameOf("C:\\表\\ソ.tif"), "ソ.tif");
  EXPECT_EQ(FileNameOf("ソ"), "ソ");
  EXPECT_EQ(ExtensionOf("/a.b/c"), "");
  EXPECT_EQ(ReplaceExtension("/x/表.rvd", ".rvr"), "/x/表.rvr");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
}

// Names another program or an archive made on another system can leave on disk.
const std::string kHostileNames[] = {
    "x\xC0\xAF..\xC0\xAF..\xC0\xAFvictim",  // overlong '/': x/../../victim
    "\xC0\xAE\xC0\xAE",                     // overlong '.': ..
    "..\\victim",                           // a backslash, a separator in system paths
    "\x95\x5C.tif",                         // raw CP932: the trail byte is a backslash
    "\xE5\x9B\xB3\xE3\x80\x9C"
    "1.tif",                         // U+301C, whose code converts back to U+FF5E
    "\xF0\x9F\x98\x80.tif",          // no code in CP932
    "\xED\xA0\x80\xF4\x90\x80\x80",  // a surrogate, a code point above U+10FFFF
    "cut\xE3\x81",                   // a sequence cut short
};

TEST(NativeNames, EveryNameConvertsBackToItsBytesWithoutSeparators) {
  std::vector<std::string> names(std::begin(kHostileNames), std::end(kHostileNames));
  for (int b = 1; b < 256; ++b) {
    if (b != '/') names.push_back({'_', static_cast<char>(b), '_'});
  }
  for (const std::string& n : names) {
    std::string sys = FromNativeName(n);
    EXPECT_EQ(ToNativeName(sys), n) << ToUtf8(sys);
    EXPECT_EQ(FindLastSeparator(sys), std::string::npos) << ToUtf8(sys);
    EXPECT_EQ(SystemPath(NativePath(sys)), sys) << ToUtf8(sys);
  }
  EXPECT_EQ(FromNativeName("\xE8\xA1\xA8\xEF\xBD\x9E.tif"), "表～.tif");  // a representable name stays readable
}

// Shown to the user, a character the code page cannot hold is one '?' however many bytes
// it takes; a byte that forms no character is one too; the rest reads as it is.
TEST(NativeNames, ShownNamesHaveOneQuestionMarkPerCharacterOutsideTheCodePage) {
  const struct {
    const char* native;
    const char* shown;
  } cases[] = {
      {"plan_\xC3\xA4\xE2\x82\xAC.rvx", "plan_??.rvx"},  // a-umlaut, euro sign
      {"\xE8\xA1\xA8\xEF\xBD\x9E.tif", "表～.tif"},
      {"\xF0\x9F\x98\x80.tif", "?.tif"},
      {"cut\xE3\x81", "cut?"},
      {"a\\b.tif", "a\\b.tif"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownName(FromNativeName(c.native)), c.shown) << c.native;
}

TEST(NativeNames, EverySingleByteCharacterRoundTripsThroughANativePath) {
  for (int b = 1; b < 256; ++b) {
    if (IsLeadByte(static_cast<unsigned char>(b)) || b == '/' || b == '\\') continue;
    std::string s{'_', static_cast<char>(b)};
    EXPECT_EQ(SystemPath(NativePath(s)), s) << std::hex << b;
  }
}

TEST(NativeNames, ListThenRemoveStaysInsideTheFolder) {
  qbase::testing::ScopedHome home;
  std::filesystem::path data = home.data(), temp = data / "Temp";
  std::filesystem::create_directories(temp / "x");
  for (const char* victim : {"victim", "Temp/victim"}) std::ofstream(data / victim) << "keep";
  for (const std::string& n : kHostileNames) std::ofstream(temp / n) << "junk";
  std::string folder = SystemPath(temp);
  for (const std::string& name : ListFolder(folder)) RemoveFile(JoinPath(folder, name));
  EXPECT_TRUE(std::filesystem::exists(data / "victim"));
  EXPECT_TRUE(std::filesystem::exists(temp / "x"));
  EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"x"});  // every hostile name removed
}

TEST(FileOperations, CreateCopyRenameRemove) {
  qbase::testing::ScopedHome home;
  std::string dir = home.Folder("data") + "表/sub";
  ASSERT_TRUE(CreateFolderTree(dir));
  EXPECT_TRUE(CreateFolder(dir));  // an existing folder is no failure
  std::string a = dir + "/a.txt", b = dir + "/b.txt";
  ASSERT_TRUE(WriteFileSafely(a, "hello"));
  EXPECT_EQ(FileSize(a), 5u);
  EXPECT_TRUE(CopyFile(a, b, false));
  EXPECT_FALSE(CopyFile(a, b, false));
  ASSERT_TRUE(WriteFileSafely(a, "new"));
  EXPECT_TRUE(CopyFile(a, b, true));
  EXPECT_EQ(ReadWholeFile(b), "new");
  EXPECT_FALSE(RenameFile(a, b, false));
  EXPECT_TRUE(RenameFile(a, dir + "/c.txt", false));
  EXPECT_FALSE(PathExists(a));
  EXPECT_FALSE(RemoveFile(dir));
  EXPECT_TRUE(RemoveFile(b));
  EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"c.txt"});
  EXPECT_FALSE(ReadWholeFile(dir + "/missing"));
}

TEST(SafeReplace, FailedRenameLeavesTargetUntouched) {
  qbase::testing::ScopedHome home;
  std::string dir = home.Folder("data");
  // A non-empty folder in the target's place makes the final rename fail for any user.
  std::string target = dir + "target";
  ASSERT_TRUE(CreateFolder(target));
  ASSERT_TRUE(WriteFileSafely(target + "/inside", "keep"));
  EXPECT_FALSE(WriteFileSafely(target, "replacement"));
  EXPECT_EQ(ReadWholeFile(target + "/inside"), "keep");
  EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"target"});  // no temporary file left
}

TEST(SafeReplace, ReadOnlyFolderLeavesTargetUntouched) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  qbase::testing::ScopedHome home;
  std::string dir = home.Folder("data") + "ro";
  ASSERT_TRUE(CreateFolder(dir));
  ASSERT_TRUE(WriteFileSafely(dir + "/f", "old"));
  ::chmod(NativePath(dir).c_str(), 0555);
  EXPECT_FALSE(WriteFileSafely(dir + "/f", "new"));
  EXPECT_EQ(ReadWholeFile(dir + "/f"), "old");
  ::chmod(NativePath(dir).c_str(), 0755);
}

// A group other than the process's own that it may give its files, or -1.
static gid_t OtherGroup() {
  if (::geteuid() == 0) return ::getegid() + 1;
  gid_t groups[64];
  const int n = ::getgroups(64, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] != ::getegid()) return groups[i];
  return static_cast<gid_t>(-1);
}

// A new file gets the mode the creation mask gives; a replaced one keeps its own mode and
// group: written whole, or a finished temporary renamed over it.
TEST(SafeReplace, NewFilesFollowTheCreationMaskAndReplacedOnesKeepTheirModeAndGroup) {
  qbase::testing::ScopedHome home;
  using Write = std::function<bool(const std::string& target, const std::string& content)>;
  const struct {
    const char* name;
    Write write;
  } ways[] = {
      {"whole", [](const std::string& target, const std::string& content) { return WriteFileSafely(target, content); }},
      {"temporary",
       [](const std::string& target, const std::string& content) {
         const std::string temp = CreateTempFile(FolderOf(target), ".t", ".tmp");
         std::ofstream(NativePath(temp)) << content;
         return !temp.empty() && ReplaceWithTemporary(temp, target);
       }},
  };
  const gid_t other = OtherGroup();
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string target = home.Folder("data") + way.name;
    const mode_t old = ::umask(027);
    const bool written = way.write(target, "new");
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st;
    ASSERT_EQ(::stat(NativePath(target).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::chmod(NativePath(target).c_str(), 0604), 0);
    if (other != static_cast<gid_t>(-1)) {
      ASSERT_EQ(::chown(NativePath(target).c_str(), -1, other), 0);
    }
    ASSERT_TRUE(way.write(target, "again"));
    EXPECT_EQ(ReadWholeFile(target), "again");
    ASSERT_EQ(::stat(NativePath(target).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (other != static_cast<gid_t>(-1)) {
      EXPECT_EQ(st.st_gid, other);
    }
    EXPECT_EQ(ListFolder(home.Folder("data")).size(), std::string(way.name) == "whole" ? 1u : 2u);
  }
}

// Replacing through a link replaces the file it leads to; a target moved aside for the
// replace lends its mode through modeFrom.
TEST(SafeReplace, TemporaryRenamedThroughALinkAndWithTheModeOfAMovedTarget) {
  qbase::testing::ScopedHome home;
  std::filesystem::path data = home.data();
  std::ofstream(data / "real") << "old";
  std::filesystem::create_symlink("real", data / "link");
  ASSERT_EQ(::chmod((data / "real").c_str(), 0600), 0);
  std::string temp = CreateTempFile(SystemPath(data), ".t", ".tmp");
  std::ofstream(NativePath(temp)) << "new";
  ASSERT_TRUE(ReplaceWithTemporary(temp, SystemPath(data / "link")));
  EXPECT_TRUE(std::filesystem::is_symlink(data / "link"));
  EXPECT_EQ(ReadWholeFile(SystemPath(data / "real")), "new");
  EXPECT_EQ(std::filesystem::status(data / "real").permissions(), std::filesystem::perms(0600));

  std::filesystem::rename(data / "real", data / "aside");
  ASSERT_EQ(::chmod((data / "aside").c_str(), 0642), 0);
  temp = CreateTempFile(SystemPath(data), ".t", ".tmp");
  ASSERT_TRUE(ReplaceWithTemporary(temp, SystemPath(data / "real"), SystemPath(data / "aside")));
  EXPECT_EQ(std::filesystem::status(data / "real").permissions(), std::filesystem::perms(0642));
  // A temporary that is gone leaves the target alone.
  EXPECT_FALSE(ReplaceWithTemporary(SystemPath(data / "gone"), SystemPath(data / "real")));
  EXPECT_TRUE(std::filesystem::exists(data / "real"));
}

TEST(SafeReplace, UncommittedWriterLeavesNothingBehind) {
  qbase::testing::ScopedHome home;
  std::string target = home.Folder("data") + "f";
  ASSERT_TRUE(WriteFileSafely(target, "old"));
  {
    SafeFileWriter w(target);
    ASSERT_TRUE(w.Write("half"));
  }
  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_EQ(ListFolder(home.Folder("data")).size(), 1u);
}

TEST(SafeReplace, WritesThroughASymbolicLink) {
  qbase::testing::ScopedHome home;
  std::filesystem::path data = home.data();
  std::ofstream(data / "real.ini") << "old";
  std::filesystem::create_symlink("real.ini", data / "link.ini");
  ASSERT_TRUE(WriteFileSafely(SystemPath(data / "link.ini"), "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(data / "link.ini"));
  EXPECT_EQ(ReadWholeFile(SystemPath(data / "real.ini")), "new");
}

TEST(SafeReplace, NextReplaceRemovesATemporaryLeftByAKilledWriter) {
  qbase::testing::ScopedHome home;
  std::string dir = home.Folder("data"), target = dir + "big.tif";
  ASSERT_TRUE(WriteFileSafely(target, "old"));
  auto limitFileSize = [] {
    rlimit size{65536, 65536}, core{0, 0};
    std::signal(SIGXFSZ, SIG_DFL);
    return ::setrlimit(RLIMIT_FSIZE, &size) == 0 && ::setrlimit(RLIMIT_CORE, &core) == 0;
  };
  ASSERT_EQ(
      qbase::testing::RunInChild([&] { return WriteFileSafely(target, std::string(1 << 20, 'x')); }, limitFileSize),
      -SIGXFSZ);
  ASSERT_EQ(ListFolder(dir).size(), 2u);  // the target and the killed writer's temporary
  EXPECT_EQ(ReadWholeFile(target), "old");

  // A writer still at work keeps its temporary while another replace runs.
  SafeFileWriter live(target);
  ASSERT_TRUE(WriteFileSafely(target, "new"));
  EXPECT_EQ(ListFolder(dir).size(), 2u);  // the target and the live writer's temporary
  ASSERT_TRUE(live.Write("later"));
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"big.tif"});
  EXPECT_EQ(ReadWholeFile(target), "later");
}

TEST(SafeReplace, FlushesTheFolderAfterTheRename) {
  qbase::testing::ScopedHome home;
  std::string folder = home.data().string(), log = folder + "/trace.log";
  // The leak checker cannot run under a tracer.
  auto trace = Process::Start({"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o", log, "-e",
                               "trace=openat,fsync,rename,renameat,renameat2", ExecutableFolder() + "qbase_safe_write",
                               folder + "/f.ini", "new"});
  ASSERT_TRUE(trace && trace->Wait()) << "strace is needed to watch the replace: install it (scripts/setup)";
  if (trace->ExitCode() != 0 && !PathExists(folder + "/f.ini")) GTEST_SKIP() << "strace may not trace here";
  ASSERT_EQ(trace->ExitCode(), 0);
  // After the rename to f.ini, the folder is opened and that descriptor flushed.
  std::istringstream lines(ReadWholeFile(log).value_or(""));
  std::string line, folderFd;
  bool renamed = false, flushed = false;
  while (std::getline(lines, line)) {
    if (line.find("rename") != std::string::npos && line.find("/f.ini\"") != std::string::npos) renamed = true;
    std::size_t at = line.find("openat(AT_FDCWD, \"" + folder + "\", O_RDONLY");
    if (renamed && at != std::string::npos) folderFd = line.substr(line.rfind("= ") + 2);
    bool fsync = line.find("fsync(" + folderFd + ")") != std::string::npos && line.ends_with("= 0");
    if (!folderFd.empty() && fsync) flushed = true;
  }
  EXPECT_TRUE(renamed);
  EXPECT_TRUE(flushed) << ReadWholeFile(log).value_or("");
}
