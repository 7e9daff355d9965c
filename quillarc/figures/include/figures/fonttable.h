// The text-font table: text figures store an index into one program-wide table of
// font styles (the tail of a LOGFONT from its orientation on); size and angle come
// from the figure. Drawing files carry a compacted copy of the table.
#pragma once

#include <cstdint>
#include <vector>

namespace qbase {
class ByteReader;
class ByteWriter;
}  // namespace qbase

namespace quillarc {

struct LogFont;

inline constexpr std::uint8_t kShiftJisCharset = 128;
inline constexpr int kFontEntrySize = 48;

// One entry: 48 bytes in a file.
struct TextFontEntry {
  std::int32_t orientation = 0;  // tenths of a degree; stored, never used to build a font
  std::int32_t weight = 400;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strikeOut = 0;
  std::uint8_t charSet = 0;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 0;
  std::uint8_t pitchAndFamily = 0;
  char faceName[32] = {};  // NUL-terminated, code page 932

  // The 16 style bytes and the face name are equal.
  bool SameFont(const TextFontEntry& other) const;
};

class CTextFontTable {
 public:
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // index 0..count-1.
  const TextFontEntry& GetAt(int index) const { return m_entries[index]; }
  bool IsValidIndex(int index) const { return index >= 0 && index < GetCount(); }

  // The first equal entry, else the entry appended; returns its index.
  int FindOrAdd(const TextFontEntry& font);
  // The same for entry index of another table; an appended entry whose face name starts
  // with a byte >= 0x80 or '@' gets the Shift-JIS character set.
  int FindOrAddFrom(int index, const CTextFontTable& other);

  // The LOGFONT of entry index at a device height (character height), turned to the
  // direction (dx, dy) in world axes; the default font for an index outside the table.
  void MakeLogFont(int index, int height, double dx, double dy, LogFont* out) const;

  // The count, then count entries of 48 bytes.
  void Write(qbase::ByteWriter& out) const;
  // Replaces the table. Refuses (false, table unchanged) a count that is negative or
  // larger than the data there. Face names are cut at 31 bytes on a character boundary;
  // underline and strike-out are cleared.
  bool Read(qbase::ByteReader& in);

 private:
  std::vector<TextFontEntry> m_entries;
};

// The entry of a LOGFONT: its tail from the orientation on.
TextFontEntry FontEntryOf(const LogFont& font);

// The program-wide table.
CTextFontTable& TextFontTable();

}  // namespace quillarc
