// Text of DXF files from version AC1021 on is UTF-8, whatever their
// $DWGCODEPAGE says. The engine's texts are code page 932, so such a drawing's
// texts are converted when it is read: each character to code page 932 where
// it exists there, else to the DXF "\U+XXXX" escape.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

// One UTF-8 text in the engine's form; a byte that starts no well-formed
// character becomes "?".
std::string utf8ToDrawingText(std::string_view utf8);

// True when an $ACADVER value names AC1021 or later.
bool isUtf8DxfVersion(const char* acadver);

// Converts the pooled texts with IDs after firstId (those a read registered);
// true when one changed.
bool convertUtf8Texts(int firstId);

// The iconv name of the 8-bit code page a $DWGCODEPAGE value names when it is not
// code page 932 (ANSI_1250 to ANSI_1258, ANSI_874, ANSI_936, ANSI_949, ANSI_950,
// in any letter case); null for code page 932 and for values it does not know.
const char* foreignCodePage(const char* dwgcodepage);

// Converts the pooled texts after firstId from that code page, as convertUtf8Texts
// does from UTF-8; true when one changed.
bool convertCodePageTexts(int firstId, const char* iconvName);

// The characters the conversions since the last call wrote as "\U+XXXX" (code page
// 932 has none for them): how many, and the first; the count is then cleared.
struct EscapedChars {
  int count = 0;
  std::string first;  // its escape
};
EscapedChars takeEscapedChars();

}  // namespace tessaly
