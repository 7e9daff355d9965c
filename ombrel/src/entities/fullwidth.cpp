// Half-width characters to their full-width code page 932 forms, as dimension texts show
// them: blanks and commas as small full-width characters, a decimal point opening a run of
// small characters that the degree sign or the end of the text closes.
#include <cstdint>
#include <cstring>

#include "ombrel/text.h"

namespace ombrel {

namespace {

// Full-width forms of 0x20..0x2F, 0x3A..0x40, 0x5B..0x60 and 0x7B..0x7E.
std::uint16_t Punctuation(unsigned char c) {
  static const std::uint16_t k20[16] = {0x8140, 0x8149, 0x814E, 0x8194, 0x8190, 0x8193, 0x8195, 0x814C,
                                        0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E};
  static const std::uint16_t k3A[7] = {0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197};
  static const std::uint16_t k5B[6] = {0x816D, 0x818F, 0x816E, 0x814F, 0x8151, 0x814D};
  static const std::uint16_t k7B[4] = {0x816F, 0x8162, 0x8170, 0x8150};
  if (c >= 0x20 && c <= 0x2F) return k20[c - 0x20];
  if (c >= 0x3A && c <= 0x40) return k3A[c - 0x3A];
  if (c >= 0x5B && c <= 0x60) return k5B[c - 0x5B];
  if (c >= 0x7B && c <= 0x7E) return k7B[c - 0x7B];
  // Zero can mean "no form" because none of the tables holds a zero.
  return 0;
}

// Full-width forms of the half-width katakana 0xA1..0xDF.
constexpr std::uint16_t kKana[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
    0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352,
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384,
    0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};

bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

}  // namespace

// Single characters only, with 0 for those without a form: '0' (0x30) gives 0x824F, 'A' 0x8260 and
// 'a' 0x8281.
std::uint16_t kFullWidthOf(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return static_cast<std::uint16_t>(c + 0x821F);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c + 0x8220);
  if (const std::uint16_t code = Punctuation(c)) return code;
  if (c >= 0xA1 && c <= 0xDF) return kKana[c - 0xA1];
  return 0;
}

// Returns the number of bytes written without the terminator. Output that does not fit is cut
// between units, never inside a two-byte character or a marker, and is terminated whenever
// capacity is not zero.
int _NvHanCharToZenSjis(const char* source, char* destination, std::size_t capacity) {
  if (!destination || capacity == 0) return 0;
  std::size_t n = 0;
  destination[0] = 0;
  if (!source) return 0;
  const std::size_t length = std::strlen(source);
  bool smallOpen = false;
  // Writes one unit only when it and the terminator fit, with room left to close a run of
  // small characters that is open after it; answers whether it was written.
  auto put = [&](const unsigned char* bytes, std::size_t count, bool opensSmall) {
    // The two bytes kept back are for the closing 0x1C 't'. A lone "." needs 4 + 2 + 1 = 7 bytes;
    // with a capacity of 6 nothing is written.
    const std::size_t closing = smallOpen || opensSmall ? 2 : 0;
    if (n + count + closing + 1 > capacity) return false;
    std::memcpy(destination + n, bytes, count);
    n += count;
    return true;
  };
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    std::uint16_t code = 0;
    // A lead byte without a valid trail byte is not copied; it falls through and is treated as a
    // single character, so the output gets no half pair.
    if (kIsLeadByte(c) && i + 1 < length && IsTrailByte(static_cast<unsigned char>(source[i + 1]))) {
      const unsigned char trail = static_cast<unsigned char>(source[i + 1]);
      // The degree sign ends the small run, so the closing marker goes in front of it, in the same
      // unit. smallOpen is cleared only after a successful write; if the unit does not fit, the
      // end of the function still closes the run.
      if (c == 0x81 && trail == 0x8B && smallOpen) {
        const unsigned char pair[4] = {0x1C, 't', c, trail};
        if (!put(pair, 4, false)) break;
        smallOpen = false;
      } else {
        const unsigned char pair[2] = {c, trail};
        if (!put(pair, 2, false)) break;
      }
      ++i;
      continue;
    }
    if (c >= '0' && c <= '9') {
      code = static_cast<std::uint16_t>(c + 0x821F);
    } else if (c >= 'A' && c <= 'Z') {
      code = static_cast<std::uint16_t>(c + 0x821F);
    } else if (c >= 'a' && c <= 'z') {
      code = static_cast<std::uint16_t>(c + 0x8220);
    } else if ((code = Punctuation(c)) != 0) {
    } else if (c >= 0xA1 && c <= 0xDF) {
      code = kKana[c - 0xA1];
      const unsigned char next = i + 1 < length ? static_cast<unsigned char>(source[i + 1]) : 0;
      // A following sound mark is merged into its kana, since the code page puts the voiced form
      // one after the plain one and the semi-voiced form two after. 0xB6 0xDE gives 0x834A + 1 =
      // 0x834B, and 0xCA 0xDF gives 0x836E + 2 = 0x8370. The extra step of i consumes the mark.
      if (next == 0xDE && ((c >= 0xB6 && c <= 0xC4) || (c >= 0xCA && c <= 0xCE))) {
        code = static_cast<std::uint16_t>(code + 1), ++i;
      } else if (next == 0xDF && c >= 0xCA && c <= 0xCE) {
        code = static_cast<std::uint16_t>(code + 2), ++i;
      }
    } else {
      // Bytes with no full-width form, such as control characters, become a full-width blank.
      code = 0x8140;
    }
    const unsigned char hi = static_cast<unsigned char>(code >> 8), lo = static_cast<unsigned char>(code & 0xFF);
    bool written;
    if (code == 0x8140 || code == 0x8143) {
      const unsigned char unit[6] = {0x1C, 's', hi, lo, 0x1C, 't'};
      written = put(unit, 6, false);
    } else if (code == 0x8144) {
      // Only the opening marker is written here, so the digits that follow stay small. "1.5"
      // becomes 0x8250, 0x1C 's' 0x8144, 0x8254, 0x1C 't', and the function returns 10.
      const unsigned char unit[4] = {0x1C, 's', hi, lo};
      written = put(unit, 4, true);
      if (written) smallOpen = true;
    } else {
      const unsigned char unit[2] = {hi, lo};
      written = put(unit, 2, false);
    }
    if (!written) break;
  }
  // The room put keeps back while a run is open means these two bytes and the terminator fit.
  if (smallOpen && n + 3 <= capacity) destination[n++] = 0x1C, destination[n++] = 't';
  destination[n] = 0;
  return static_cast<int>(n);
}

}  // namespace ombrel
