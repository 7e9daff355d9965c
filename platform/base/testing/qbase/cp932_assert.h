// Test support: assertions on code page 932 texts. GoogleTest shows a differing std::string as
// escaped bytes; these show both sides as UTF-8 (control characters escaped, so a text stays on
// one line) and the bytes where they first differ.
//
//   EXPECT_CP932_EQ(status.message, "解析エンジン正常終了");
//   EXPECT_CP932_CONTAINS(log, "＊ 画層を修復しました。");
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "qbase/cp932.h"

namespace qbase::testing {

// A text as the assertions take it: std::string, string_view, a literal or a char pointer
// (a null pointer is a text of its own, shown as (null)).
class Cp932Text {
 public:
  Cp932Text(std::string_view text) : text_(text) {}
  Cp932Text(const std::string& text) : text_(text) {}
  Cp932Text(const char* text) : text_(text ? text : ""), null_(!text) {}

  bool operator==(const Cp932Text& other) const { return null_ == other.null_ && text_ == other.text_; }
  std::string_view view() const { return text_; }

  // The text as UTF-8 in quotes, with control characters escaped.
  std::string Shown() const {
    if (null_) return "(null)";
    std::string shown = "\"";
    for (char c : ToUtf8(text_)) {
      switch (c) {
        case '\r': shown += "\\r"; break;
        case '\n': shown += "\\n"; break;
        case '\t': shown += "\\t"; break;
        case '"': shown += "\\\""; break;
        case '\\': shown += "\\\\"; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
            shown += code;
          } else {
            shown += c;
          }
      }
    }
    return shown + "\"";
  }

 private:
  std::string_view text_;
  bool null_ = false;
};

// Up to four bytes of text from `at`, in hexadecimal ("end" past the end).
inline std::string BytesAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return "end";
  std::string bytes;
  for (std::size_t i = at; i < text.size() && i < at + 4; ++i) {
    char hex[6];
    std::snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : " ", static_cast<unsigned char>(text[i]));
    bytes += hex;
  }
  return bytes;
}

inline ::testing::AssertionResult Cp932Equal(const char* aExpression, const char* bExpression, const Cp932Text& a,
                                             const Cp932Text& b) {
  if (a == b) return ::testing::AssertionSuccess();
  std::string_view x = a.view(), y = b.view();
  std::size_t at = std::mismatch(x.begin(), x.begin() + std::min(x.size(), y.size()), y.begin()).first - x.begin();
  return ::testing::AssertionFailure() << "Expected equality of these code page 932 texts (shown as UTF-8):\n  "
                                       << aExpression << "\n    Which is: " << a.Shown() << "\n  " << bExpression
                                       << "\n    Which is: " << b.Shown() << "\n  They first differ at byte " << at
                                       << ": " << BytesAt(x, at) << " against " << BytesAt(y, at);
}

inline ::testing::AssertionResult Cp932Contains(const char* textExpression, const char* partExpression,
                                                const Cp932Text& text, const Cp932Text& part) {
  if (text.view().find(part.view()) != std::string_view::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "Expected " << textExpression << " to contain " << partExpression
                                       << " (code page 932 texts, shown as UTF-8):\n  text: " << text.Shown()
                                       << "\n  part: " << part.Shown();
}

}  // namespace qbase::testing

#define EXPECT_CP932_EQ(a, b) EXPECT_PRED_FORMAT2(::qbase::testing::Cp932Equal, a, b)
#define ASSERT_CP932_EQ(a, b) ASSERT_PRED_FORMAT2(::qbase::testing::Cp932Equal, a, b)
#define EXPECT_CP932_CONTAINS(text, part) EXPECT_PRED_FORMAT2(::qbase::testing::Cp932Contains, text, part)
#define ASSERT_CP932_CONTAINS(text, part) ASSERT_PRED_FORMAT2(::qbase::testing::Cp932Contains, text, part)
