#include "qbase/terminal.h"

#include <iconv.h>
#include <unistd.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qbase/cp932.h"

#ifndef QUILLARCH_VERSION
#define QUILLARCH_VERSION "0"
#endif

namespace qbase {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The character encoding of the user's locale; the process's own locale is left as it is.
std::string LocaleEncoding() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (!user) return "ANSI_X3.4-1968";
  std::string codeset = nl_langinfo_l(CODESET, user);
  freelocale(user);
  return codeset;
}

}  // namespace

std::string TextInEncoding(std::string_view cp932, const char* encoding) {
  // A file name read from the disk (FromNativeName) is written as the bytes it has there.
  std::string utf8 = ToNativeName(cp932);
  if (!encoding || EqualNoCase(encoding, "UTF-8") || EqualNoCase(encoding, "UTF8")) return utf8;
  iconv_t cd = iconv_open(encoding, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = utf8.data();
  char* to = out.data();
  std::size_t inLeft = utf8.size(), outLeft = out.size();
  // No transliteration: a character the encoding lacks fails the whole text, which then
  // goes out as UTF-8 rather than with question marks in its place.
  const bool whole = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
                     iconv(cd, nullptr, nullptr, &to, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!whole) return utf8;
  out.resize(out.size() - outLeft);
  return out;
}

std::string TerminalText(std::string_view cp932) { return TextInEncoding(cp932, LocaleEncoding().c_str()); }

void PrintLine(std::FILE* stream, std::string_view cp932) {
  const std::string text = TerminalText(cp932) + "\n";
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

bool HasDisplay(int argc, char** argv) {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  return false;
}

int WriteToStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n > 0) text.remove_prefix(static_cast<std::size_t>(n));
    if (n == 0) return EIO;
    if (n < 0 && errno != EINTR) return errno;
  }
  return 0;
}

const char* BuildVersion() { return QUILLARCH_VERSION; }

}  // namespace qbase
