/*
 * Recognises the two escape spellings of a character in DXF text, the CP932 byte form and the
 * Unicode form, and decodes one only after its digits have been checked.
 */
#include "exchange/dxftextcodes.h"

#include <cctype>
#include <cstdlib>

#include "qbase/cp932.h"

namespace quillarc {
namespace {

bool HexDigits(std::string_view text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  for (std::size_t k = from; k < from + count; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
  return true;
}

unsigned long HexValue(std::string_view text, std::size_t from, std::size_t count) {
  // strtoul also takes signs, blanks and short input, so HexDigits has to accept the range first.
  return std::strtoul(std::string(text.substr(from, count)).c_str(), nullptr, 16);
}

}  // namespace

DxfTextEscape DxfTextEscapeAt(std::string_view text, std::size_t i) {
  if (text.compare(i, 4, "\\M+1") == 0 && HexDigits(text, i + 4, 4)) {
    const unsigned long value = HexValue(text, i + 4, 4);
    const auto lead = static_cast<unsigned char>(value >> 8), trail = static_cast<unsigned char>(value & 0xFF);
    if (qbase::IsLeadByte(lead) && qbase::IsTrailByte(trail))
      return {{static_cast<char>(lead), static_cast<char>(trail)}, 8};
    return {};
  }
  if ((text.compare(i, 3, "\\U+") != 0 && text.compare(i, 3, "\\u+") != 0) || !HexDigits(text, i + 3, 4)) return {};
  const unsigned long code = HexValue(text, i + 3, 4);
  if (code < 0x20 || (code >= 0xD800 && code < 0xE000)) return {};
  std::string shown = qbase::FromCodePoint(static_cast<char32_t>(code));
  // FromCodePoint's "?" stands for itself only at U+003F; for another code it means there is no
  // such character, and the escape stays undecoded.
  if (shown == "?" && code != '?') return {};
  return {std::move(shown), 7};
}

}  // namespace quillarc
