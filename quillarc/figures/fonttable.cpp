/*
 * Keeps the fonts that text figures refer to by index, and converts between table entries, their
 * stored form and the device's LogFont. New entries are appended, so earlier indices stay valid
 * until Read replaces the whole table. Height and angle are not part of an entry: FontEntryOf
 * drops them and MakeLogFont takes them from its caller. WriteEntry and ReadEntry must keep the
 * same field order.
 */
#include "figures/fonttable.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "shell/device.h"

#include <cstring>
#include <string_view>

#include "qbase/binio.h"
#include "qbase/cp932.h"

namespace quillarc {

namespace {

CTextFontTable programTable;

void WriteEntry(qbase::ByteWriter& out, const TextFontEntry& e) {
  out.I32(e.orientation);
  out.I32(e.weight);
  for (std::uint8_t b :
       {e.italic, e.underline, e.strikeOut, e.charSet, e.outPrecision, e.clipPrecision, e.quality, e.pitchAndFamily}) {
    out.U8(b);
  }
  // The name may fill its array without a terminator, hence the bounded length.
  out.FixedString(std::string_view(e.faceName, strnlen(e.faceName, sizeof e.faceName)), sizeof e.faceName);
}

TextFontEntry ReadEntry(qbase::ByteReader& in) {
  TextFontEntry e;
  e.orientation = in.I32();
  e.weight = in.I32();
  for (std::uint8_t* b : {&e.italic, &e.underline, &e.strikeOut, &e.charSet, &e.outPrecision, &e.clipPrecision,
                          &e.quality, &e.pitchAndFamily}) {
    *b = in.U8();
  }
  std::string face = in.FixedString(sizeof e.faceName);
  qbase::CopyCut(e.faceName, sizeof e.faceName, face);
  // Both bytes had to be read to keep the stream in step, but a loaded font never has underline or
  // strike-out.
  e.underline = 0;
  e.strikeOut = 0;
  return e;
}

}  // namespace

void CTextFontTable::MakeLogFont(int index, int height, double dx, double dy, LogFont* out) const {
  *out = LogFont{};
  // An index outside the table still yields a usable font, slanted by 450 tenths of a degree. The
  // structure was cleared above, so the shortened copy of the name stays terminated.
  if (!IsValidIndex(index)) {
    out->lfEscapement = 450;
    out->lfCharSet = 1;
    out->lfOutPrecision = 7;
    std::strncpy(out->lfFaceName, "ＭＳ ゴシック", sizeof out->lfFaceName - 1);
    return;
  }
  const TextFontEntry& e = m_entries[static_cast<std::size_t>(index)];
  out->lfHeight = -height;
  out->lfWeight = e.weight;
  out->lfItalic = e.italic;
  out->lfUnderline = e.underline;
  out->lfStrikeOut = e.strikeOut;
  out->lfCharSet = e.charSet;
  out->lfOutPrecision = e.outPrecision;
  out->lfClipPrecision = e.clipPrecision;
  out->lfQuality = e.quality;
  out->lfPitchAndFamily = e.pitchAndFamily;
  std::memcpy(out->lfFaceName, e.faceName, sizeof out->lfFaceName);
  out->lfFaceName[sizeof out->lfFaceName - 1] = '\0';
  // The angle is counted with y reversed, brought into one full turn and given in tenths of a
  // degree with the fraction cut. Direction (1, 1) starts as -45 degrees and becomes 315; 45.67
  // degrees gives 456.
  double a = std::atan2(-dy, dx);
  if (a < 0) a += 2 * std::numbers::pi;
  out->lfEscapement = static_cast<int>(a * 1800 / std::numbers::pi);
}

bool TextFontEntry::SameFont(const TextFontEntry& o) const {
  // strncmp stops at the terminator, so leftover bytes behind a short name do not make two fonts
  // differ.
  return orientation == o.orientation && weight == o.weight && italic == o.italic && underline == o.underline &&
         strikeOut == o.strikeOut && charSet == o.charSet && outPrecision == o.outPrecision &&
         clipPrecision == o.clipPrecision && quality == o.quality && pitchAndFamily == o.pitchAndFamily &&
         std::strncmp(faceName, o.faceName, sizeof faceName) == 0;
}

int CTextFontTable::FindOrAdd(const TextFontEntry& font) {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_entries[i].SameFont(font)) return i;
  }
  m_entries.push_back(font);
  return GetCount() - 1;
}

int CTextFontTable::FindOrAddFrom(int index, const CTextFontTable& other) {
  // The index must be valid in the other table.
  const TextFontEntry& font = other.m_entries[index];
  for (int i = 0; i < GetCount(); ++i) {
    if (m_entries[i].SameFont(font)) return i;
  }
  m_entries.push_back(font);
  const auto first = static_cast<unsigned char>(font.faceName[0]);
  // The character set changes only after the search, which compares the font as the other table
  // holds it, and only in the new copy. A first byte from 0x80 up or an '@' selects it.
  if (first >= 0x80 || first == '@') m_entries.back().charSet = kShiftJisCharset;
  return GetCount() - 1;
}

void CTextFontTable::Write(qbase::ByteWriter& out) const {
  out.I32(GetCount());
  for (const TextFontEntry& e : m_entries) WriteEntry(out, e);
}

bool CTextFontTable::Read(qbase::ByteReader& in) {
  const std::int32_t count = in.I32();
  // Dividing the bytes left by the entry size bounds the count before memory is reserved for it.
  if (!in.ok() || count < 0 || static_cast<std::size_t>(count) > in.remaining() / kFontEntrySize) return false;
  std::vector<TextFontEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) entries.push_back(ReadEntry(in));
  if (!in.ok()) return false;
  // The table is replaced only once every entry has been read, so a failed read keeps the old
  // fonts.
  m_entries = std::move(entries);
  return true;
}

CTextFontTable& TextFontTable() { return programTable; }

TextFontEntry FontEntryOf(const LogFont& font) {
  TextFontEntry entry;
  entry.orientation = font.lfOrientation;
  entry.weight = font.lfWeight;
  entry.italic = font.lfItalic;
  entry.underline = font.lfUnderline;
  entry.strikeOut = font.lfStrikeOut;
  entry.charSet = font.lfCharSet;
  entry.outPrecision = font.lfOutPrecision;
  entry.clipPrecision = font.lfClipPrecision;
  entry.quality = font.lfQuality;
  entry.pitchAndFamily = font.lfPitchAndFamily;
  // This copy and the one in MakeLogFont run in opposite directions, each sized by its target, so
  // both name arrays must have the same length.
  std::memcpy(entry.faceName, font.lfFaceName, sizeof entry.faceName);
  entry.faceName[sizeof entry.faceName - 1] = '\0';
  return entry;
}

}  // namespace quillarc
