#include "qbase/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qbase/cp932.h"

namespace qbase {
namespace {

// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { had_ ? ::setenv(name_, old_.c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(TerminalText, EachEncodingGetsTheTextItCanHoldAndUtf8Otherwise) {
  const std::string japanese = "ファイルを読み込むことができません: a.tif";  // CP932 in the program
  const std::string utf8 = ToUtf8(japanese);
  struct Case {
    const char* encoding;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF-8", japanese, utf8},
      // ASCII cannot hold the Japanese: UTF-8 instead of question marks.
      {"ANSI_X3.4-1968", japanese, utf8},
      {"ANSI_X3.4-1968", "no such file: a.tif", "no such file: a.tif"},
      {"EUC-JP", "\x83\x74", "\xA5\xD5"},  // the katakana "fu" in EUC-JP
      {"ISO-8859-1", japanese, utf8},
      {"NO-SUCH-ENCODING", japanese, utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    EXPECT_EQ(TextInEncoding(c.text, c.encoding), c.expected);
  }
}

// A name as the disk holds it (a character whose CP932 code reads back as a look-alike,
// Shift-JIS bytes, a backslash) is said with its own bytes, never the look-alike or U+FFFD.
TEST(TerminalText, NamesFromTheDiskKeepTheirBytes) {
  for (const std::string name : {"out\xE3\x80\x9C.tif", "\x90\x7D.tif", "a\\b.tif"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TextInEncoding("cannot read: " + FromNativeName(name), "UTF-8"), "cannot read: " + name);
    EXPECT_EQ(TextInEncoding(FromNativeName(name), "ANSI_X3.4-1968"), name);
  }
}

TEST(TerminalText, FollowsTheLocaleOfTheEnvironment) {
  const std::string japanese = "変換が終了しました。";
  ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(TerminalText(japanese), ToUtf8(japanese));
  EXPECT_EQ(TerminalText("done"), "done");
}

TEST(Display, IsThereWhenAVariableOrThePlatformArgumentNamesOne) {
  ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), platform("QT_QPA_PLATFORM", nullptr);
  char program[] = "quillarc", file[] = "a.rvx", option[] = "-platform", offscreen[] = "offscreen";
  char* plain[] = {program, file};
  char* chosen[] = {program, option, offscreen};
  EXPECT_FALSE(HasDisplay(2, plain));
  EXPECT_TRUE(HasDisplay(3, chosen));
  {
    ScopedEnv empty("DISPLAY", "");
    EXPECT_FALSE(HasDisplay(2, plain));
  }
  ScopedEnv x("DISPLAY", ":0");
  EXPECT_TRUE(HasDisplay(2, plain));
}

}  // namespace
}  // namespace qbase
