// printf-style formatting into a fixed buffer, for log lines and status texts.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace tessaly {

// A formatted text of at most N - 1 bytes (cut at a byte; callers cut at a
// character boundary where the text goes).
template <std::size_t N>
struct FixedText {
  char text[N];
  explicit FixedText(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, N, fmt, args);
    va_end(args);
  }
  const char* c_str() const { return text; }
};

using LogText = FixedText<1024>;

}  // namespace tessaly
