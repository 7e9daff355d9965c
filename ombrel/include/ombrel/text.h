// Stored texts with their format codes (0x1C and a letter), the conversions between the
// stored form and editable text, font references, and the font tables of drawings and of
// the library. Texts are code page 932 bytes; lead bytes are told by a fixed table
// (0x81-0x9F, 0xE0-0xFC), never by the locale. Every walker stops at the terminating NUL,
// also after a lone lead byte or 0x1C.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ombrel/types.h"

namespace ombrel {

class CMxBase;
class CKFile;

inline bool kIsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// A stored text: size (bytes with the NUL, 0 for none) and a block of the C heap. Copies
// and assignments copy the block, so that each is freed once.
class _CMxStr {
 public:
  static constexpr std::size_t kMaxText = 65534;

  _CMxStr() = default;
  _CMxStr(const _CMxStr& other) { other.ckDup_CMxStr(this); }
  _CMxStr& operator=(const _CMxStr& other);
  ~_CMxStr();

  // An empty string stores nothing (size 0). Texts beyond 65534 bytes are cut at a
  // character boundary.
  void ckSetStr(const std::string& text);
  // A null pointer stores nothing; "" stores size 1.
  void ckSetStr(const char* text);
  void ckSetStr(const _CMxStr* text);
  // Wrapped at the drawing's default characters per line.
  void ckSetStrMD(CMxBase* db, const char* text);
  void ckGetStr(std::string& out) const;
  const char* ckGetData() const { return m_pData; }
  // Gives dest its own copy (dest's old block is freed); 0 when no storage could be had.
  int ckDup_CMxStr(_CMxStr* dest) const;
  void ckEmpty();
  int ckIsEmpty() const { return m_nSize == 0 || !m_pData || m_pData[0] == 0; }
  // 1 when some byte is neither NUL nor part of a removable format code.
  int ckChkString() const;
  // 1 when the text opens with the code o, 2 with p, else 0.
  int ckGetFormLeadType() const;

  // Line-break codes in the string (lines - 1).
  static int ckGetTextLineCn(const char* s);
  static int ckGetNextLineStr(const char* s, int* count, const char** end);
  // As ckGetNextLineStr, copying the line without its format codes into dst (not terminated).
  static int ckGetAndFiltNextLineStr(const char* src, int* count, char* dst, const char** end);
  static int s_ckIsThereLeadCode_v(const char* s);
  // Removes line feeds and the removable format codes in place.
  static void s_ckClearCntlCode(char* s);
  // Puts a line break before each character past perLine on its line; stops before a step
  // that would pass 254 bytes. dst needs 255 bytes. Answers the length.
  static std::uint16_t s_ckSetTextLengMD(char* dst, const char* src, std::uint16_t srcLen, std::uint16_t perLine);
  // Format codes to the user-defined characters that stand for them (line breaks to CR LF
  // with crlf), then the product's characters to editable ones; 1 for a non-empty result.
  static int ckCodeToText(const char* code, std::string& text, int crlf);
  // The reverse, breaking lines at CR/LF (crlf), after perLine characters, and in block
  // mode (tabWidth > 0) expanding tabs and dropping trailing blanks and empty lines.
  static int ckTextToCode(const char* text, std::string& code, int crlf, int perLine, int tabWidth);

  std::uint16_t m_nSize = 0;
  char* m_pData = nullptr;

 private:
  void Store(const char* text, std::size_t length);
};

class CMxFont;

// A font reference: direction, sizes and gaps in drawing millimetres, slant, offsets of
// the reference point, font id, placement and style flags.
class _CMxFont {
 public:
  _CMxFont() { ckInitFontRef(); }
  void ckInitFontRef();
  int ckIsStrokeFont(const CMxBase* db) const;
  int ckIsBoldText() const { return m_style & 1; }
  int ckIsItalicText() const { return (m_style >> 1) & 1; }
  int ckIsClipText() const { return (m_style >> 2) & 1; }
  void _ckSetBoldTextOn() { m_style |= 1; }
  void _ckSetBoldTextOff() { m_style &= ~1; }
  void _ckSetItalicTextOn() { m_style |= 2; }
  void _ckSetItalicTextOff() { m_style &= ~2; }
  void _ckSetClipTextOn() { m_style |= 4; }
  void _ckSetClipTextOff() { m_style &= ~4; }
  // The slant counts as italic: within [0.7836528, 2.3579398] and over 1 degree off upright.
  int ckIsSlantItalic() const;
  void ckScaleFont(double s);
  void ckScaleFont(double sx, double sy);
  void ckAntScale_CMxFont(double s);
  // Resizes from an old extent to a new one: stroke text only shrinks, outline text keeps
  // its proportions by the smaller factor in height.
  void ckResizeFont(const CMxBase* db, double oldX, double oldY, double newX, double newY);
  void ckRotateFont(double sinA, double cosA);
  // Turn or mirror the direction so that the text never reads upside down.
  void ckRotateDimFont(double sinA, double cosA);
  void ckMirrorDimFont(double sinA, double cosA);
  void _ckMirror() { m_dir.x = -m_dir.x; }
  void ckSetFontDirOnLn(const tagDVT2D& d);
  // Font id from the drawing's table to the global one, and back; each answers the old id.
  unsigned char ckGlobalizeFont(const CMxBase* db);
  unsigned char ckLocalizeFont(CMxBase* db);

  tagDVT2D m_dir;
  double m_height, m_width, m_lineGap, m_charGap, m_slant, m_vExtra, m_hExtra;
  std::uint8_t m_fontId, m_placement, m_style, m_reserved;

 private:
  void TurnReadable(double e, double c);
};

// A font reference followed by a stored text.
class CMxStrAttr : public _CMxFont, public _CMxStr {};

// A font table: face names (the index is the font id) and kinds (0 stroke, else outline).
class CMxFont {
 public:
  int ckInitMd();
  // Reads section "FontTable" of a CP932 ini file in file order: each key a face name, the
  // second number of its value the kind. A missing file or section keeps the table.
  void ckReadV4File(const char* iniPath);
  // An id past the end gives entry 0; an empty table an empty name.
  const char* ckGetFontName(int id) const;
  // Without regard to ASCII case; -1 for none.
  int ckFindFont(const char* name) const;
  // The index of the name; when absent, appended (add) or 0.
  int ckGetFontID(const char* name, int add, int kind);
  // As ckGetFontID, but -1 when absent and not added.
  int cxGetFontID(const char* name, int add, int kind);
  int ckAddFont(const char* name, std::uint8_t kind);
  int ckIsStrokeFont(int id) const;
  int ckGetAllFontCn() const { return static_cast<int>(m_names.size()); }
  void ckEmpty() { m_names.clear(), m_kinds.clear(); }
  void ckSetAllFontCn(int n) { m_names.resize(static_cast<std::size_t>(n < 0 ? 0 : n)); }
  void ckCopy(const CMxFont&) {}
  int ckGetStrokeFontCn() const { return sm_cnStroke; }
  static int ckGlobalGetStrokeFontCn() { return sm_cnStroke; }
  static void s_ckGetDesMxFontType(CMxFont& dest, const CMxFont& src, std::uint8_t& id);
  // The table as the files hold it, at the file's position: u32 count, then per font u32
  // length and the name's bytes. 1, 0 when a write fails.
  int ckWrite(CKFile* file) const;

  std::vector<std::string> m_names;
  std::vector<std::uint8_t> m_kinds;
  static int sm_cnStroke;
};

CMxFont* kGlobalGetFont();
int kGlobalGetAllFontCn();
int kGlobalGetFontID(const char* name);
const char* kGlobalGetFontName(int id);
int kFindFont(const char* name);

// The product's characters to user-defined characters (toText) or back, in place; 1 when
// anything changed.
int _kConvertStringSJisKlorn(char* s, int toText);
// Index 0..1879 of a user-defined character (lead 0xF0..0xF9), -1 for any other.
int _kGaijiCodeToIndex(const char* c);
// The two bytes of a user-defined character; 0 for an index outside 0..1879.
int _kGaijiIndexToCode(int index, char* out);
// The full-width code page 932 form of the text: letters, digits, punctuation and
// half-width katakana (joined with a following voicing mark where one character exists)
// become full-width; blanks and commas are written as small characters, and a decimal
// point opens small characters that the degree sign or the end closes. Writes whole
// characters only, at most capacity bytes with the NUL, keeping room to close the small
// characters; answers the length written.
int _NvHanCharToZenSjis(const char* source, char* destination, std::size_t capacity);
// The full-width code page 932 code of a single-byte character (letters, digits, the
// printable punctuation and the half-width katakana); 0 for a byte without one.
std::uint16_t kFullWidthOf(unsigned char c);
// Marks merged: a[i] with 0x40 where b[i] lacks it becomes (a[i] & 0x3F) | 0x80.
int _kMergeMap(int n, std::uint8_t* a, const std::uint8_t* b);
void _kOrMap(int n, std::uint8_t* a, std::uint8_t v);
void _kOrMap(int n, std::uint8_t* a, const std::uint8_t* b);

}  // namespace ombrel
