/*
 * Converts between text and numbers without consulting the process locale. The readers take the
 * valid prefix and ignore the rest instead of failing, and the integer readers clamp before
 * narrowing, so long digit strings cannot wrap around.
 */
#include "numtext.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace orbcalc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

double ReadReal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // Only characters checked here reach strtod_l, so forms it would accept by itself, such as inf
  // or 0x10, read as 0.
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool anyDigit = false;
  while (i < text.size() && IsDigit(text[i])) {
    number += text[i++];
    anyDigit = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && IsDigit(text[i])) {
      number += text[i++];
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    // An exponent counts only with a digit: 1d3 becomes 1e3 and gives 1000, while 1e+ loses its
    // tail and gives 1.
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) exponent += text[j++];
      number += exponent;
    }
  }
  return strtod_l(number.c_str(), nullptr, CLocale());
}

std::int32_t ReadInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at 2^32 after each digit keeps value * 10 within 64 bits, and the cap still lies
    // outside the 32-bit range for either sign.
    if (value > std::int64_t{1} << 32) value = std::int64_t{1} << 32;  // saturated below
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t ReadUnsignedBase(std::string_view digits, int base) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (char c : digits) {
    int d;
    if (IsDigit(c))
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    if (d >= base) break;
    value = value * base + d;
    // kMax + 1 marks overflow and stays above kMax whatever digits follow, so hex FFFFFFFF gives
    // 2147483647, not -1.
    if (value > kMax) value = kMax + 1;
  }
  return static_cast<std::int32_t>(value > kMax ? kMax : value);
}

std::string FormatFixed(double r, int digits) {
  // The longest result is a sign, 309 integer digits, a point and 700 decimals, 1011 characters,
  // so it fits.
  char buffer[1100];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::fixed,
                              digits < 0 ? 0 : (digits > 700 ? 700 : digits));
  if (result.ec != std::errc()) return std::string();
  return std::string(buffer, result.ptr);
}

std::int32_t TruncToInt(double r) {
  // NaN fails both comparisons, so the negated test catches it. The lower bound is -2147483649
  // because -2147483648.9 still truncates to a valid value.
  if (!(r > -2147483649.0 && r < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace orbcalc
