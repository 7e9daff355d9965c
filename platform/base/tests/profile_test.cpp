/*
 * Exercises the INI calls on one file inside a test home: what a read returns, how short buffers
 * are filled, and what a write changes or must leave alone. The fixture's Write lays down the
 * starting bytes, its Read goes through GetPrivateProfileString, and Text returns the raw file, so
 * line ends and untouched lines are compared as well. The last two tests write from child
 * processes, first one that has dropped its privileges, then two competing for the same file.
 */
#include "qbase/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "child.h"
#include "qbase/files.h"
#include "qbase/test_home.h"

using namespace qbase;

namespace {

class ProfileFile : public ::testing::Test {
 protected:
  // Replaces the whole file. A failure is recorded without ending the test.
  std::string Write(const std::string& content) {
    EXPECT_TRUE(WriteFileSafely(path_, content));
    return path_;
  }
  // The buffer starts full of 0x7F, so a null at buf[n] has to come from the call itself. The
  // result is cut by the returned length, not at the first null, which keeps the nulls inside a
  // list of names.
  std::string Read(const char* section, const char* key, unsigned size = 256, const char* def = "<def>") {
    std::string buf(size, '\x7F');
    unsigned n = GetPrivateProfileString(section, key, def, buf.data(), size, path_.c_str());
    EXPECT_EQ(buf[n], '\0');
    return buf.substr(0, n);
  }
  // The marker tells a file that could not be read from one that is empty.
  std::string Text() { return ReadWholeFile(path_).value_or("<missing>"); }

  qbase::testing::ScopedHome home_;
  // Members are initialised in the order they are declared, and this initialiser calls home_, so
  // home_ has to stay above it.
  std::string path_ = home_.Folder("data") + "test.ini";
};

TEST_F(ProfileFile, ReadsWithWindowsSemantics) {
  Write(
      "; comment=1\r\n"
      "[Sec]\r\n"
      "Key=first\r\n"
      "key=second\r\n"
      "  spaced  =   padded value   \r\n"
      "dq=\"  quoted  \"\r\n"
      "sq='x'\r\n"
      "odd=\"ab'\r\n"
      "empty=\r\n"
      "表=ソ\\表\r\n"
      "[sec]\r\n"
      "other=later section of the same name\r\n");
  struct Case {
    const char* section;
    const char* key;
    std::string want;
  } cases[] = {
      {"SEC", "KEY", "first"},            // case-insensitive, first duplicate wins
      {"Sec", "spaced", "padded value"},  // blanks trimmed
      {"Sec", "dq", "  quoted  "},        // matching quotes removed, inner blanks kept
      {"Sec", "sq", "x"},
      {"Sec", "odd", "\"ab'"},  // unmatched quotes stay
      {"Sec", "empty", ""},
      {"Sec", "表", "ソ\\表"},    // CP932 keys and values untouched
      {"Sec", "other", "<def>"},  // only the first section of a name is read
      {"Sec", "missing", "<def>"},
      {"Nope", "Key", "<def>"},
      {"Sec", "; comment", "<def>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.section, c.key), c.want) << c.key;
  // The value "first" does not start with a number and reads as 0; the default 7 is for a missing
  // key.
  EXPECT_EQ(GetPrivateProfileInt("Sec", "Key", 7, path_.c_str()), 0);
  EXPECT_EQ(GetPrivateProfileInt("Sec", "missing", 7, path_.c_str()), 7);
}

TEST_F(ProfileFile, BuffersTooSmallAndDefaultsBehaveAsTheCallsAreDocumented) {
  Write("[Alpha]\r\none=abcdef\r\ntwo=a表\r\nthree=abc\r\n[Beta]\r\n[表ソ]\r\n表ソ=1\r\n");
  struct Case {
    const char* documented;
    const char* section;
    const char* key;
    const char* def;
    std::string want;  // the whole buffer
    unsigned result;
  } cases[] = {
      {"the string is truncated and followed by a null character, and the return value is nSize minus one", "Alpha",
       "one", "", std::string("abc\0", 4), 3},
      {"a value cut inside a double-byte character returns nSize minus one", "Alpha", "two", "",
       std::string("a\0\0", 3), 2},
      {"a value that fits exactly is no truncation", "Alpha", "three", "", std::string("abc\0", 4), 3},
      {"the last string is truncated and followed by two null characters, the return value is nSize minus two", nullptr,
       nullptr, "", std::string("Alpha\0B\0\0", 9), 7},
      {"key names: the last string is truncated and followed by two null characters", "Alpha", nullptr, "",
       std::string("one\0t\0\0", 7), 5},
      {"a key name cut inside a double-byte character", "表ソ", nullptr, "", std::string("表\0\0\0", 5), 3},
      {"a list that fits ends with two null characters", "Beta", nullptr, "", std::string("\0\0\0", 3), 0},
      {"the default string's trailing blanks are stripped, its leading blanks kept", "Alpha", "none", "  d  ",
       std::string("  d\0\0\0", 6), 3},
      {"a null default is an empty string", "Alpha", "none", nullptr, std::string("\0\0", 2), 0},
      {"a buffer of one byte holds the terminating null character only", "Alpha", "one", "", std::string(1, '\0'), 0},
  };
  for (const auto& c : cases) {
    // The expected bytes also set the buffer size. "Alpha\0B\0\0" is 9 bytes, so the call is told
    // 9, cuts Beta to its first letter and returns 9 - 2 = 7.
    std::string buf(c.want.size(), '\0');
    unsigned n =
        GetPrivateProfileString(c.section, c.key, c.def, buf.data(), static_cast<unsigned>(buf.size()), path_.c_str());
    EXPECT_EQ(n, c.result) << c.documented;
    EXPECT_EQ(buf, c.want) << c.documented;
  }
  // The text is 1 + 2 bytes and the null makes 4, so this buffer is just large enough to keep the
  // double-byte character whole.
  EXPECT_EQ(Read("Alpha", "two", 4), "a表");
}

TEST_F(ProfileFile, NamesThatWouldNotReadBackAreRefused) {
  const std::string original = "[S]\r\nk=v\r\n";
  Write(original);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"a]b", "k", "v"},       // the header would end at the ']'
      {"S", "a=b", "v"},       // the key would end at the '='
      {"S", ";k", "v"},        // a comment
      {"S", " [k", "v"},       // a section header once trimmed
      {"S", "k", "v\r\n[T]"},  // a line break in a value, key or section
      {"S\nT", "k", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path_.c_str())) << c.section << c.key;
  }
  // One comparison after the loop covers the refused writes together: none of them may have
  // altered a byte.
  EXPECT_EQ(Text(), original);
  EXPECT_TRUE(WritePrivateProfileString("S", "k=", nullptr, path_.c_str()));  // deleting what cannot exist is no harm
  // An empty key is not among the refused names: it is stored and found again.
  EXPECT_TRUE(WritePrivateProfileString("S", "", "empty key", path_.c_str()));
  EXPECT_EQ(Read("S", ""), "empty key");
}

TEST_F(ProfileFile, MissingFileGivesDefaults) {
  EXPECT_EQ(Read("S", "k"), "<def>");
  // Trailing blanks are stripped from the default even when there is no file to search.
  EXPECT_EQ(Read("S", "k", 256, "  d  "), "  d");
  EXPECT_EQ(GetPrivateProfileInt("S", "k", 42, path_.c_str()), 42);
  // Reading must not create the file as a side effect.
  EXPECT_FALSE(PathExists(path_));
}

TEST_F(ProfileFile, WritingCreatesFileAndSectionWithCrLf) {
  ASSERT_TRUE(WritePrivateProfileString("Settings", "WindowPos", "1,2", path_.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Settings", "Unit", "0", path_.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("Other", "表", "ソ", path_.c_str()));
  // Names match whatever their case. The replaced line stays in its place but takes the new
  // spelling of the key, while the section header keeps the old one.
  ASSERT_TRUE(WritePrivateProfileString("settings", "windowpos", "3,4", path_.c_str()));
  EXPECT_EQ(Text(), "[Settings]\r\nwindowpos=3,4\r\nUnit=0\r\n[Other]\r\n表=ソ\r\n");
}

TEST_F(ProfileFile, WritingKeepsForeignContentByteForByte) {
  Write(
      "; written by hand\n"
      "[Foreign]\n"
      "x = 1 \n"
      "\n"
      "[Mine]\r\n"
      "keep=this\r\n"
      "old=1\r\n"
      "\r\n"
      "[Tail]\n"
      "weird line without equals\n"
      "last=no newline");
  ASSERT_TRUE(WritePrivateProfileString("Mine", "old", "2", path_.c_str()));
  // A new key goes below the section's last line of text and above the blank line that parts it
  // from [Tail].
  ASSERT_TRUE(WritePrivateProfileString("Mine", "new", "3", path_.c_str()));
  // A new section goes at the end of the file. The last line there has no line break, so one is
  // added first; otherwise the header would run on from "last=no newline".
  ASSERT_TRUE(WritePrivateProfileString("Added", "k", "v", path_.c_str()));
  EXPECT_EQ(Text(),
            "; written by hand\n"
            "[Foreign]\n"
            "x = 1 \n"
            "\n"
            "[Mine]\r\n"
            "keep=this\r\n"
            "old=2\r\n"
            "new=3\r\n"
            "\r\n"
            "[Tail]\n"
            "weird line without equals\n"
            "last=no newline\r\n"
            "[Added]\r\n"
            "k=v\r\n");
}

TEST_F(ProfileFile, NullKeyDeletesSectionAndNullValueDeletesKey) {
  Write("[A]\r\na=1\r\nb=2\r\n[B]\r\nc=3\r\n[C]\r\nd=4\r\n");
  ASSERT_TRUE(WritePrivateProfileString("a", "A", nullptr, path_.c_str()));
  // A null key removes the header and the lines down to the next header, so [C] must survive.
  ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, path_.c_str()));
  EXPECT_EQ(Text(), "[A]\r\nb=2\r\n[C]\r\nd=4\r\n");
  // Deleting from a section that does not exist succeeds and must not add that section.
  ASSERT_TRUE(WritePrivateProfileString("Missing", "x", nullptr, path_.c_str()));
  EXPECT_EQ(Text(), "[A]\r\nb=2\r\n[C]\r\nd=4\r\n");
}

TEST_F(ProfileFile, ListsSectionsAndKeys) {
  Write("[A]\r\nx=1\r\ny=2\r\nX=3\r\n[B]\r\n");
  // The returned length counts the null after the last name but not the one that closes the list,
  // hence four characters for A and B.
  EXPECT_EQ(Read(nullptr, nullptr), std::string("A\0B", 3) + '\0');
  // X repeats x in another case, so it is listed once, in the spelling that came first.
  EXPECT_EQ(Read("a", nullptr), std::string("x\0y", 3) + '\0');
}

TEST_F(ProfileFile, WriteToAFileThatCannotBeReadFailsAndLeavesIt) {
  // A folder anyone may write to, holding a file the writer may not read.
  const std::string original = "[A]\r\na=1\r\n[B]\r\nb=2\r\n";
  std::string folder = home_.Folder("data") + "shared/";
  ASSERT_TRUE(CreateFolder(folder));
  // The child must be able to reach the folder and create files in it. Otherwise the write would
  // fail for that reason, and the test would say nothing about the unreadable file.
  for (auto [path, mode] : {std::pair{home_.root().string(), 0711}, {home_.data().string(), 0755}, {folder, 0777}}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  std::string file = folder + "locked.ini";
  ASSERT_TRUE(WriteFileSafely(file, original));
  ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
  auto write = [&] { return WritePrivateProfileString("C", "c", "3", file.c_str()); };
  // Privileges are dropped in a child so that this process keeps its own for the rest of the test.
  EXPECT_EQ(qbase::testing::RunInChild(write, qbase::testing::DropPrivileges), 1);
  EXPECT_EQ(ReadWholeFile(file), original);

  // A FIFO in a profile's place is no file to replace either; reading it never waits.
  std::string fifo = folder + "fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  EXPECT_FALSE(WritePrivateProfileString("C", "c", "3", fifo.c_str()));
  struct stat st;
  // A replacement renamed into place would leave a regular file under this name, so the type is
  // checked and not just the existence.
  EXPECT_TRUE(::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(ProfileFile, ConcurrentWritersLoseNoKey) {
  // The inner function holds its own copy of id, since it is called after the outer one has
  // returned. The letter keeps the two sets of keys apart: a0 to a299 and b0 to b299.
  auto writer = [this](char id) {
    return [this, id] {
      for (int i = 0; i < 300; ++i) {
        std::string key = id + std::to_string(i);
        if (!WritePrivateProfileString("Keys", key.c_str(), "v", path_.c_str())) return false;
      }
      return true;
    };
  };
  // Both children start before either is waited for; waiting in between would run them one after
  // the other and test no competition.
  pid_t a = qbase::testing::StartChild(writer('a'));
  pid_t b = qbase::testing::StartChild(writer('b'));
  EXPECT_EQ(qbase::testing::WaitChild(a), 0);
  EXPECT_EQ(qbase::testing::WaitChild(b), 0);
  // Two writers with 300 distinct keys make 600. A writer that saved a copy read before the
  // other's last change would drop that key and lower the count.
  EXPECT_EQ(IniDocument::Load(path_).Keys("Keys").size(), 600u);
  // Each writer removed its lock file before letting go: only the file itself is left.
  EXPECT_EQ(ListFolder(home_.Folder("data")), std::vector<std::string>{"test.ini"});
}

}  // namespace
