// Text pieces of the DXF writer: numbers formatted as the C library's "%f", "%.10f",
// "%*d" and "%X" format them in the "C" locale, appended to a buffer that grows to the
// longest piece.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace quillarc::dxf {

struct F10 {  // "%.10f"
  double v;
};
struct F6 {  // "%f"
  double v;
};
struct Padded {  // "%*d"
  long v;
  int width;
};
struct Hex {  // "%X"
  unsigned v;
};

class Piece {
 public:
  Piece& operator<<(std::string_view s) {
    text_.append(s);
    return *this;
  }
  Piece& operator<<(long v) { return Number(v, 10); }
  Piece& operator<<(int v) { return Number(v, 10); }
  Piece& operator<<(Hex h) { return Number(h.v, 16, true); }
  Piece& operator<<(F10 f) { return Fixed(f.v, 10); }
  Piece& operator<<(F6 f) { return Fixed(f.v, 6); }
  Piece& operator<<(Padded p) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, p.v);
    const int n = static_cast<int>(r.ptr - digits);
    if (n < p.width) text_.append(static_cast<std::size_t>(p.width - n), ' ');
    text_.append(digits, r.ptr);
    return *this;
  }
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }
  void Release() { std::string().swap(text_); }
  void Reserve(std::size_t n) { text_.reserve(n); }

 private:
  template <typename T>
  Piece& Number(T v, int base, bool upper = false) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, v, base);
    if (upper)
      for (char* p = digits; p != r.ptr; ++p)
        if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
    text_.append(digits, r.ptr);
    return *this;
  }
  Piece& Fixed(double v, int precision) {
    char digits[400];  // the widest finite double in fixed notation with 10 decimals
    auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, precision);
    text_.append(digits, r.ptr);
    return *this;
  }
  std::string text_;
};

}  // namespace quillarc::dxf
