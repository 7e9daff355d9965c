// Code page 932 (Shift-JIS) text: every text inside the system is CP932 bytes.
// Character-aware walking, cutting and comparing, full-width conversion and the
// conversion to and from UTF-8 used at the file-system, toolkit and terminal borders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qbase {

// True for a byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
bool IsLeadByte(unsigned char c);
// True for a byte that can end a double-byte character (0x40-0x7E, 0x80-0xFC).
bool IsTrailByte(unsigned char c);
// True for a half-width katakana byte, its marks included (0xA1-0xDF).
bool IsHalfWidthKatakana(unsigned char c);

// Length in bytes (1 or 2) of the character starting at s[pos]; a lead byte at the
// end of the text, or one followed by a zero byte, counts as one byte.
std::size_t CharLength(std::string_view s, std::size_t pos);
// Offset of the character after the one at pos (at most s.size()).
std::size_t CharNext(std::string_view s, std::size_t pos);
// Offset of the character before pos, walking from the start of s so that a trail
// byte is never taken for a character of its own; 0 when pos is 0.
std::size_t CharPrev(std::string_view s, std::size_t pos);

// Position of the last character equal to the single-byte c, found by walking back
// from the end one character at a time; the first character is never examined.
// Returns std::string_view::npos when none is found.
std::size_t FindLastCharDbcs(std::string_view s, char c);
// Position of the first character equal to the single-byte c, npos when absent.
std::size_t FindCharDbcs(std::string_view s, char c);

// The longest prefix of s of at most maxBytes bytes that ends at a character boundary.
std::string_view CutAtCharBoundary(std::string_view s, std::size_t maxBytes);

// Copies s into buf of size bytes (size > 0) as a zero-terminated text, cut at a
// character boundary to at most size - 1 bytes. Returns the bytes copied.
std::size_t CopyCut(char* buf, std::size_t size, std::string_view s);

// Compares ASCII letters without regard to case and every double-byte character
// exactly (its trail byte is never folded). Returns <0, 0 or >0 like strcmp.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }
// Upper-cases the ASCII letters of s, leaving double-byte characters intact.
std::string ToUpperAscii(std::string_view s);

// The text in full-width characters: ASCII becomes its full-width form, half-width
// katakana becomes full-width katakana (a voiced or semi-voiced mark joins the
// katakana before it where one character exists), double-byte characters stay.
std::string ToFullWidth(std::string_view s);

// CP932 <-> UTF-8. The user-defined area (lead bytes 0xF0-0xF9) maps to the private
// use area U+E000-U+E757 both ways so that it round-trips. Bytes that do not form a
// character are replaced by U+FFFD (to UTF-8); a character without a code, and a
// sequence that is not well-formed UTF-8 (overlong, surrogate, above U+10FFFF, cut
// short), becomes '?' (to CP932), never the character an overlong form spells.
std::string ToUtf8(std::string_view cp932);
std::string FromUtf8(std::string_view utf8);
// One Unicode character in CP932: its code, or '?' when it has none (a surrogate or a
// value above U+10FFFF has none).
std::string FromCodePoint(char32_t code);

// Names on the file system: bytes, UTF-8 by convention but not by rule. FromNativeName
// gives a text that ToNativeName turns back into the very same bytes. A byte that is
// not part of a character whose code converts back to it, and every backslash (a
// folder separator in system paths), becomes an escape code: a double-byte code of a
// row the code page leaves empty (lead 0x85, 0x86, 0xEB, 0xEC for the bytes 0x00-3F,
// 40-7F, 80-BF, C0-FF; trail 0x80 + the byte's low six bits). Such a name shows as
// U+FFFD per escaped byte but still opens and removes the real file, and never holds a
// separator or a parent reference it did not have.
std::string FromNativeName(std::string_view bytes);
std::string ToNativeName(std::string_view cp932);

}  // namespace qbase
