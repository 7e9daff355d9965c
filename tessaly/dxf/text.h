// Text, code-page and naming functions: the engine's name comparison, Shift-JIS
// byte classes, "%%" control codes and "\U+" escapes, Shift-JIS/EUC conversion,
// the Julian date, unique record names and group-code classifiers.
#pragma once

#include <cstdint>
#include <string>

#include "tessaly/tessaly.h"

namespace tessaly {

// 1 when version a comes before b in the version order (both known versions).
int isOlderVersion(int a, int b);

int isSjisLeadByte(unsigned char c);
int isSjisTrailByte(unsigned char c);
// 1 when the first two bytes of text form a Shift-JIS pair.
int isSjisPair(const char* text);
int isHalfKatakanaByte(unsigned char c);
int isKatakanaLetterByte(unsigned char c);
int isHighByte(const char* p);

// The first place of pattern in text, walking a Shift-JIS pair as one step.
const char* sjisFind(const char* text, const char* pattern);
// 3 or 5 for a "%%" control code at the start of text, else 0.
int percentCodeLength(const char* text);
// 1 and the value when the first four characters are hexadecimal digits.
int parseHex4(const char* text, unsigned* out);
// 1 when text is at most n hexadecimal digits (the empty text included).
int isHexString(const char* text, int n);
// 1 and the code point when text begins with a "\U+" escape.
int parseUnicodeEscape(unsigned* out, const char* text);
// The number of characters a text shows in the drawing of the given version.
int countTextChars(const char* text, int version);
// Removes the bytes [start, end) of text in place.
void removeRange(char* text, int start, int end);
// The Unicode code point of the Shift-JIS pair at the start of text, or 0.
unsigned sjisToWide(const char* text);

// The local form of a code point: 1 for the three special symbols, 0 for the
// others, -1 when a special symbol has no form in the mode.
int unicodeToLocal(std::string& out, unsigned codePoint, int mode);
// Replaces the "\U+" escapes of text (unless analyseOnly is 1); returns flags:
// 1 single bytes, 2 Shift-JIS pairs, 4 escapes not converted to a special
// symbol, 8 escapes converted to one.
int convertUnicodeEscapes(std::string& text, int analyseOnly, int mode);
// The escapes convertUnicodeEscapes replaced by "__" (code page 932 has no form for
// them) since the last call: how many, and the first; the count is then cleared.
struct UnheldEscapes {
  int count = 0;
  std::string first;
};
UnheldEscapes takeUnheldEscapes();
// Whether any escape was met since the flag was last cleared.
bool unicodeEscapesSeen();
void clearUnicodeEscapesSeen();

// Text kinds: 0 unknown (plain), 1 Shift-JIS, 2 EUC.
int detectKanjiCodeOfText(const char* text);
// The text kind of a slot's text groups. entitiesLeadWithText: the ENTITIES
// list begins with entities built without their groups (ASCII texts only), at
// least one of which had a text that is not empty.
int detectKanjiCode(int slot, bool entitiesLeadWithText = false);
unsigned sjisCodeToEuc(unsigned code);
unsigned eucCodeToSjis(unsigned code);
bool sjisToEucInPlace(std::string& text);
bool eucToSjisInPlace(std::string& text);
// Converts a pooled string from EUC to Shift-JIS; 1 when it changed.
int convertStringEucToSjis(int slot, int id);

struct LocalTimeParts {
  int year, month, day, hour, minute, second;
};
LocalTimeParts localTimeParts();
double julianDate(int year, int month, int day, int hour, int minute, int second);
double currentJulianDate();

// Makes candidate unique among the names of a list: 0 when it was free (it
// stands), 1 when it became base (cut to the limit) followed by a counter.
int makeUniqueName(int slot, int kind, std::string& candidate, const char* baseName);
// The BLOCK record of a name, or of "_" + name from R12J on; null when none.
Cts* findBlockForName(int slot, int version, int nameId);

int isTextGroupCode(int kind, int code);
// The longest hexadecimal value of a group code, 0 for codes whose values are
// not hexadecimal (inline: asked for many groups of a drawing).
inline int hexGroupMaxLen(int code) {
  if (code == 5 || code == 105 || (code >= 320 && code <= 369) || code == 1005) return 16;
  if ((code >= 310 && code <= 319) || code == 1004) return 254;
  return 0;
}
int realPrecisionFor(int datType, int code);
int isNameGroupCode(int kind, int code, int datType);
// The integer value of a field with the bits 32 and 128 cleared.
int maskedFlags(const void* field);

}  // namespace tessaly
