#include "dxf/utf8_text.h"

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

}  // namespace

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

}  // namespace tessaly
