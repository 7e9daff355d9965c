#include "dxf/utf8_text.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/model.h"
#include "qbase/cp932.h"

namespace tessaly {
namespace {

// The length of the well-formed UTF-8 character at s[i] and its code point; 0 when none.
std::size_t decode(std::string_view s, std::size_t i, unsigned& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (t & 0x3F);
  }
  static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

EscapedChars gEscaped;

}  // namespace

EscapedChars takeEscapedChars() {
  EscapedChars taken = gEscaped;
  gEscaped = EscapedChars{};
  return taken;
}

std::string utf8ToDrawingText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned cp = 0;
    std::size_t n = decode(utf8, i, cp);
    if (n == 0) {
      out += '?';
      ++i;
      continue;
    }
    if (n == 1) {
      out += utf8[i++];
      continue;
    }
    std::string local = qbase::FromUtf8(utf8.substr(i, n));
    if (local != "?") {
      out += local;
    } else if (cp <= 0xFFFF) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\U+%04X", cp);
      out += escape;
      if (gEscaped.count++ == 0) gEscaped.first = escape;
    } else {
      out += '?';  // the escape has four digits
    }
    i += n;
  }
  return out;
}

bool isUtf8DxfVersion(const char* acadver) {
  if (!acadver || std::strncmp(acadver, "AC", 2) != 0) return false;
  return std::atoi(acadver + 2) >= 1021;
}

bool convertUtf8Texts(int firstId) {
  bool changed = false;
  StrPool& pool = db().pool;
  for (int id = firstId + 1; id <= pool.lastId; ++id) {
    const char* text = strText(id);
    bool high = false;
    for (const char* p = text; *p && !high; ++p) high = static_cast<unsigned char>(*p) >= 0x80;
    if (!high) continue;
    std::string converted = utf8ToDrawingText(text);
    if (converted == text) continue;
    dbStrChange(DB_ORG, id, converted.c_str());
    changed = true;
  }
  return changed;
}

const char* foreignCodePage(const char* dwgcodepage) {
  static constexpr struct {
    const char* value;
    const char* iconvName;
  } kPages[] = {{"ANSI_1250", "CP1250"}, {"ANSI_1251", "CP1251"}, {"ANSI_1252", "CP1252"}, {"ANSI_1253", "CP1253"},
                {"ANSI_1254", "CP1254"}, {"ANSI_1255", "CP1255"}, {"ANSI_1256", "CP1256"}, {"ANSI_1257", "CP1257"},
                {"ANSI_1258", "CP1258"}, {"ANSI_874", "CP874"},   {"ANSI_936", "CP936"},   {"ANSI_949", "CP949"},
                {"ANSI_950", "CP950"}};
  if (!dwgcodepage) return nullptr;
  std::string_view value = dwgcodepage;
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  for (const auto& page : kPages)
    if (value.size() == std::strlen(page.value) && strncasecmp(value.data(), page.value, value.size()) == 0)
      return page.iconvName;
  return nullptr;
}

bool convertCodePageTexts(int firstId, const char* iconvName) {
  iconv_t cd = iconv_open("UTF-8", iconvName);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool changed = false;
  StrPool& pool = db().pool;
  std::string utf8;
  for (int id = firstId + 1; id <= pool.lastId; ++id) {
    const char* text = strText(id);
    bool high = false;
    for (const char* p = text; *p && !high; ++p) high = static_cast<unsigned char>(*p) >= 0x80;
    if (!high) continue;
    // Each byte sequence the code page does not define becomes "?", the rest its characters.
    utf8.clear();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    std::size_t inLeft = std::strlen(text);
    while (inLeft > 0) {
      char buffer[256];
      char* out = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
      utf8.append(buffer, static_cast<std::size_t>(out - buffer));
      if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
        utf8 += '?';
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      }
    }
    std::string converted = utf8ToDrawingText(utf8);
    if (converted == text) continue;
    dbStrChange(DB_ORG, id, converted.c_str());
    changed = true;
  }
  iconv_close(cd);
  return changed;
}

}  // namespace tessaly
