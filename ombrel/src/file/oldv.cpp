// The export to the older "V3.0/Win" drawing format: the settings file, the conversion of
// texts to full-width code page 932, the history log, and the file itself (version
// string, 16-colour thumbnail, head, entity records and the closing byte 0xFF). Every
// field is put one by one, little-endian.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "out.h"
#include "records.h"
#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/dc.h"
#include "ombrel/dim.h"
#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "ombrel/leader.h"
#include "ombrel/oldv.h"
#include "ombrel/pointer.h"
#include "ombrel/subents.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/profile.h"

namespace ombrel {

using fileio::Out;

// WriteDefOldV reads the record by plain byte numbers such as 61, 330 and 510. If a member moves,
// the build stops here instead of the export picking up the wrong bytes.
static_assert(offsetof(CMxDef, m_text) == 6 && offsetof(CMxDef, m_dimTx) == 61 && offsetof(CMxDef, m_dim) == 107 &&
                  offsetof(CMxDef, m_hole) == 330 && offsetof(CMxDef, m_ti) == 367 &&
                  offsetof(CMxDef, m_fillSingle) == 510 && offsetof(CMxDef, m_fillTriple) == 751,
              "the defaults record's bytes are those the older format's defaults block is taken from");

namespace {

// Degrees in a radian: angles are held in radians and written in degrees.
constexpr double kDegrees = 57.29577951308232;
constexpr int kThumbWidth = 148, kThumbHeight = 103;

// ---- settings ----

struct IntKey {
  // One integer setting: where it stands in the settings file, the index in the status bytes it is
  // stored at, and the value used when the key is absent.
  const char* section;
  const char* key;
  int byte, def;
};

// Fills the status byte by byte from the settings file. Each integer is narrowed to 8 bits, so a
// setting of 256 would be stored as 0.
void ReadSettings(MxOvfSaveStatus& s, const std::string& file) {
  const char* path = file.c_str();
  auto integer = [&](const char* section, const char* key, int def) {
    return qbase::GetPrivateProfileInt(section, key, def, path);
  };
  // The bits do not follow the key numbers. A key counts when its value is exactly 1: Attr1 and
  // Attr6 together give 0x20 | 0x01 = 0x21.
  const struct {
    const char* key;
    unsigned bit;
  } protect[] = {{"Attr1", 0x20}, {"Attr2", 0x10}, {"Attr3", 0x02}, {"Attr4", 0x04}, {"Attr5", 0x08}, {"Attr6", 0x01}};
  unsigned bits = 0;
  for (const auto& p : protect)
    if (integer("PROTECT", p.key, 0) == 1) bits |= p.bit;
  s.bytes[0] = static_cast<std::uint8_t>(bits);
  const IntKey single[] = {
      {"DEFFAULT", "DimnColor", 1, 0},       {"DEFFAULT", "TextColor", 2, 0}, {"DEFFAULT", "Type", 3, 0},
      {"ENVIRONMENT", "ClineColor", 4, 0},   {"PAINT", "PaintFigure", 14, 0}, {"PAINT", "Fill", 16, 0},
      {"ConvHist", "convHistoryFlag", 93, 0}};
  for (const IntKey& k : single) s.bytes[k.byte] = static_cast<std::uint8_t>(integer(k.section, k.key, k.def));
  // Reads eight numbered keys, such as Pen0 to Pen7, into consecutive bytes starting at the given
  // index. Each position has its own default.
  auto eight = [&](const char* section, const char* stem, int at, const int defaults[8]) {
    for (int i = 0; i < 8; ++i) {
      const std::string key = stem + std::to_string(i);
      s.bytes[at + i] = static_cast<std::uint8_t>(integer(section, key.c_str(), defaults[i]));
    }
  };
  const int pens[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int colors[8] = {6, 0, 1, 2, 3, 4, 5, 7};
  const int lines[8] = {0, 2, 1, 4, 6, 3, 5, 7};
  const int clines[8] = {0, 1, 1, 2, 3, 4, 1, 5};
  eight("ENVIRONMENT", "Pen", 5, pens);
  eight("COLOR", "Color", 50, colors);
  eight("COLOR", "UserColor", 58, pens);
  eight("LINE", "Line", 67, lines);
  eight("LINE", "UserLine", 75, lines);
  eight("CLINECOLOR", "ClineColor", 84, clines);
  // Each real takes 8 bytes of the status, hence the steps 18, 26, 34. A missing key gives the
  // default text; a value that is not a number is read by strtod as 0.
  const struct {
    const char* key;
    const char* def;
    int at;
  } reals[] = {{"Angle1", "45.0", 18}, {"Angle2", "-45.0", 26}, {"Span1", "10.0", 34}};
  for (const auto& r : reals) {
    char text[64] = {};
    qbase::GetPrivateProfileString("PAINT", r.key, r.def, text, sizeof text, path);
    s.SetReal(r.at, std::strtod(text, nullptr));
  }
}

// A user folder from an environment variable, or a folder below the home folder.
std::string XdgFolder(const char* variable, const char* belowHome) {
  // A relative path in the variable is ignored, as the XDG rules ask; the folder below the home
  // folder is used then.
  if (const char* v = std::getenv(variable); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + belowHome;
}

// ---- texts ----

// The text cut to at most n bytes without splitting a double-byte character.
std::string Cut(const std::string& text, std::size_t n) {
  // Walks whole characters from the start, since a lead byte can be told from a trail byte only
  // that way. Three single bytes and one double-byte character cut to 4 give 3 bytes. A lead byte
  // at the very end counts as one byte.
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t k = kIsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + k > n) break;
    i += k;
  }
  return text.substr(0, i);
}

std::string Converted(const char* source, int* flags) {
  // The size is the one _kCvOvfStrCharToSjis fills, including its closing NUL.
  char out[260];
  *flags = _kCvOvfStrCharToSjis(source ? source : "", out);
  return out;
}

// ---- the history log ----

class HistoryLog {
 public:
  // Opens for appending, or afresh when the history switch is exactly 1 outside convert
  // mode; false when the log cannot be opened (the export goes on without it).
  bool Open(int historySwitch, int convertMode) {
    // The log object is shared by successive exports, so a file still open is flushed and closed
    // before the new one replaces it.
    Close();
    const std::string path = kMixGetOvfLogPath();
    qbase::CreateFolderTree(qbase::FolderOf(path));
    const bool append = convertMode || historySwitch != 1;
    file_ = std::fopen(qbase::NativePath(path).c_str(), append ? "ab" : "wb");
    return file_ != nullptr;
  }
  bool IsOpen() const { return file_ != nullptr; }
  // Collects text and passes it on from 4096 bytes upwards; the remainder goes out in Close.
  // Without an open log the text is dropped, so callers need not ask first.
  void Put(const std::string& text) {
    if (!file_) return;
    buffer_ += text;
    if (buffer_.size() >= 4096) Flush();
  }
  void Heading(const char* label, const std::string& value) { Put(std::string("\n") + label + value + "\n"); }
  void Conversion(const char* label, const char* source, const std::string& converted, int flags) {
    // A text that the conversion left as it was has flags 0 and gets no entry.
    if (!file_ || !flags) return;
    Put(label);
    // Bit 2 means characters were replaced, so source and result are both logged. Otherwise just
    // format codes changed, and one line says so.
    if (flags & 2)
      Put(std::string("Source String = ") + source + "\n                    Dist   String = " + converted + "\n");
    else
      Put("書式コードのみ変換しました。\n");
  }
  // A failed write drops the buffered text.
  void Flush() {
    if (file_ && !buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
  }
  // Flush has to come before fclose, as it writes through the file. Clearing the pointer makes
  // later calls of Put do nothing and a second Close harmless.
  void Close() {
    Flush();
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::FILE* file_ = nullptr;
  std::string buffer_;
};

HistoryLog& History() {
  // One log for the whole process, which lets ConvertLogged reach it without each writer passing
  // it along.
  static HistoryLog log;
  return log;
}

// A text converted for the older format and logged with its label.
std::string ConvertLogged(const char* label, const char* source) {
  // The converted text is returned whether or not a log is open, so exports with and without
  // history write the same bytes.
  int flags = 0;
  std::string converted = Converted(source, &flags);
  History().Conversion(label, source ? source : "", converted, flags);
  return converted;
}

// ---- numbers ----

// The smallest k in 0..3 whose decimal digit k + 1 of x is 0 (3 at most).
int Decimals(double x) {
  char text[64];
  // The small addition keeps a value just below a decimal step from printing short. For 0.25 the
  // text is 0.250000: digits 2 and 5 are not 0, the third is, so the result is 2.
  std::snprintf(text, sizeof text, "%.6f", std::fabs(x) + 1e-10);
  const char* point = std::strchr(text, '.');
  for (int k = 0; k < 3; ++k)
    if (!point || point[k + 1] == '0') return k;
  return 3;
}

std::string Printed(double x, int decimals) {
  char text[400];
  // The value is nudged away from zero before rounding, so a number held slightly under a half
  // step still rounds outwards.
  std::snprintf(text, sizeof text, "%.*f", decimals, x + (x < 0 ? -1e-10 : 1e-10));
  std::string s = text;
  // A tiny negative number prints as "-0.00"; when nothing but zeros and the point follow the
  // sign, the sign is removed.
  if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  // Zeros are stripped only behind a decimal point: 2.50 becomes 2.5 and 100.00 becomes 100, while
  // a 100 printed without decimals keeps its zeros.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// ---- the thumbnail ----

// The older palette: four bytes an index as the colour table stores them.
constexpr std::uint8_t kPalette[16][4] = {{0, 0, 0, 6},       {188, 0, 0, 6},   {0, 188, 0, 6},   {188, 188, 0, 6},
                                          {0, 0, 188, 6},     {188, 0, 188, 6}, {0, 188, 188, 6}, {128, 128, 128, 6},
                                          {188, 188, 188, 6}, {252, 0, 0, 6},   {0, 252, 0, 6},   {252, 252, 0, 6},
                                          {0, 0, 252, 6},     {252, 0, 252, 6}, {0, 252, 252, 6}, {255, 255, 255, 6}};

// Turns the drawn picture into one of 16 colours. Each pixel value is mapped through the user's
// colour settings to an index, the colour table is built to match, and the indexes are packed into
// runs.
void WriteThumbnail(Out& out, CMxBase& b, const MxOvfSaveStatus& s) {
  std::unique_ptr<CKDib> dib = b.ckDrawToDIBOldV(kThumbWidth, kThumbHeight);
  if (!dib) {
    // Without a picture the width, height and size are still written, as zeros, so the head
    // follows at once.
    out.U16(0), out.U16(0), out.U32(0);
    return;
  }
  // The translation of the picture's values 0 (background) to 27 (drawing colours).
  constexpr int kEntries = 28;
  COLORREF colour[kEntries];
  int index[kEntries] = {};
  colour[0] = CKUi::sm_rgbBkg;
  for (int v = 1; v < kEntries; ++v) colour[v] = CKUi::sm_rgbs[v - 1];
  static const int kColourIndex[8] = {12, 10, 14, 9, 13, 11, 15, 6};
  static const int kClineIndex[6] = {4, 2, 1, 5, 3, 7};
  // Values 1 to 16 are the ordinary drawing colours. The settings give each a code, and the table
  // turns codes 0 to 7 into an index; a code beyond that becomes 0.
  for (int v = 1; v <= 16; ++v) {
    const unsigned code = s.ColorCode(v);
    index[v] = code < 8 ? kColourIndex[code] : 0;
  }
  // Values 17 to 24 take the construction line codes, of which 0 to 5 have an index.
  for (int v = 17; v <= 24; ++v) {
    const unsigned code = s.ClineColorCode(v);
    index[v] = code < 6 ? kClineIndex[code] : 0;
  }
  index[25] = 11, index[26] = 12, index[27] = 13;
  // A value counts as present when its colour occurs in the picture's own table, whose entries are
  // stored blue, green, red. Pixels of a value that is not present are written as index 0.
  bool present[kEntries] = {};
  for (int v = 0; v < kEntries; ++v)
    for (int k = 0; k < 256 && !present[v]; ++k)
      present[v] = RGB(dib->colors[k][2], dib->colors[k][1], dib->colors[k][0]) == colour[v];
  // The picture's own table with the slot of each entry's index given that index's colour
  // (the background's and the last drawing colour's their own).
  std::uint8_t table[16][4];
  std::memcpy(table, dib->colors, sizeof table);
  static const std::uint8_t kBackground[4] = {0, 0, 0, 0}, kLast[4] = {252, 0, 204, 6};
  // Several values can share an index, and the later one wins. Index 13, for example, can come
  // from a colour code, but value 27 is handled last and leaves its own colour there.
  for (int v = 0; v < kEntries; ++v)
    std::memcpy(table[index[v]], v == 0 ? kBackground : v == kEntries - 1 ? kLast : kPalette[index[v]], 4);

  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(kThumbWidth) * kThumbHeight);
  for (int y = 0; y < dib->height; ++y)
    for (int x = 0; x < dib->width; ++x) {
      const std::uint8_t v = dib->bits[static_cast<std::size_t>(y) * dib->Stride() + x];
      // The index must stay below 16, because the packer keeps it in the upper four bits of a
      // byte.
      pixels.push_back(static_cast<std::uint8_t>(v < kEntries && present[v] ? index[v] : 0));
    }
  const std::vector<std::uint8_t> packed = kOvfPackThumbnail(pixels.data(), pixels.size());
  const std::uint32_t n = static_cast<std::uint32_t>(packed.size());
  out.U16(kThumbWidth), out.U16(kThumbHeight), out.U32(n);
  // 118 is where the pixels begin: 14 bytes of bitmap file header, 40 of info header and 16
  // colours of 4 bytes. The file size field is that plus the n packed bytes.
  out.Bytes("BM", 2), out.U32(n + 118), out.U16(0), out.U16(0), out.U32(118);
  out.U32(40), out.I32(kThumbWidth), out.I32(kThumbHeight), out.U16(1), out.U16(8), out.U32(0), out.U32(0);
  out.I32(dib->xPelsPerMeter), out.I32(dib->yPelsPerMeter), out.U32(0), out.U32(0);
  out.Bytes(table, sizeof table);
  out.Bytes(packed.data(), packed.size());
}

// ---- the head ----

void Counted(Out& out, const std::string& text) {
  out.U16(static_cast<unsigned>(text.size()));
  out.Bytes(text.data(), text.size());
}

// A lead byte at the very end has no partner and does not count as a double-byte character.
bool HasDoubleByte(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (kIsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) return true;
  return false;
}

// Steps in pairs, so each even position must hold a lead byte with a byte after it. An empty text
// passes.
bool OnlyDoubleBytes(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); i += 2)
    if (!kIsLeadByte(static_cast<unsigned char>(text[i])) || i + 1 >= text.size()) return false;
  return true;
}

// Writes the fixed order of file attributes, window, reference, layers, title information and
// entity count. The number of records has to be known beforehand, as it precedes the records in
// the file.
void WriteFileAttAndPicInfo(Out& out, CMxBase& b, const MxOvfSaveStatus& s, std::uint32_t records) {
  const CMxFileAtt& a = b.m_fileAtt;
  // Works on copies, so texts cleared in convert mode are left out of the export while the drawing
  // keeps them.
  std::string texts[4] = {
      std::string(a.m_project, strnlen(a.m_project, 20)), std::string(a.m_drawing, strnlen(a.m_drawing, 20)),
      std::string(a.m_comment, strnlen(a.m_comment, 20)), std::string(a.m_fourth, strnlen(a.m_fourth, 23))};
  if (b.ckGetConvertMode()) {
    // Project and drawing names take single-byte characters only, the comment double-byte ones.
    const bool bad[3] = {HasDoubleByte(texts[0]), HasDoubleByte(texts[1]), !OnlyDoubleBytes(texts[2])};
    for (int i = 0; i < 3; ++i)
      if (bad[i] && !texts[i].empty()) {
        texts[i].clear();
        // Codes 5, 6 and 7 select the log messages for the project name, the drawing name and the
        // comment.
        if (b.m_cnvLogSwitch) b.ckWriteCnvLogFile(5 + i);
      }
  }
  // The mask precedes the optional fields and says which of them follow. With a project name and a
  // positive first number it is 0x1BC0 | 0x01 | 0x10 = 0x1BD1.
  unsigned mask = 0x1BC0;
  for (int i = 0; i < 4; ++i)
    if (!texts[i].empty()) mask |= 1u << i;
  // A number of zero or less is left out of the file together with its bit.
  if (a.m_number1 > 0) mask |= 0x10;
  if (a.m_number2 > 0) mask |= 0x20;
  out.U8(s.bytes[0]), out.U8(2), out.U16(mask), out.U16(3);
  for (const std::string& t : texts)
    if (!t.empty()) Counted(out, t);
  if (mask & 0x10) out.I32(a.m_number1);
  if (mask & 0x20) out.I32(a.m_number2);

  // Window, reference, layers, groups, title information, entity count.
  out.U16(1), out.U8(1), out.U16(40), out.U16(40), out.U16(9951), out.U16(6479);
  out.F64(0.0), out.F64(0.0), out.F64(1000.0), out.F64(630.0);
  out.Pt(b.m_ref.m_ref), out.Pt(b.m_ref.m_lower), out.Pt(b.m_ref.m_upper);
  const CMxPicInfo& p = b.m_picInfo;
  // The byte length of the display bitmap that follows. LayerDisplayBitmap also puts the count of
  // named layers, which the loop below must match.
  out.U16(32);
  fileio::LayerDisplayBitmap(out, p);
  for (int i = 0; i < CMxPicInfo::kLayers; ++i) {
    if (!p.m_layers[i].m_name[0]) continue;
    const std::string name(p.m_layers[i].m_name, strnlen(p.m_layers[i].m_name, 40));
    out.U16(static_cast<unsigned>(i));
    // Conversion can double the length, so the limit is applied afterwards: 30 single-byte
    // characters become 60 bytes and are cut to 40, which is 20 whole characters.
    Counted(out, Cut(ConvertLogged("レイヤコメント    ", name.c_str()), 40));
  }
  out.U16(0), out.U8(0);
  // The native format keeps these flags in one byte; here each of the lowest four becomes a word
  // of 0 or 1.
  for (int bit = 0; bit < 4; ++bit) out.U16((p.m_ti.m_flags >> bit) & 1u);
  for (const tagDVT2D& pt : p.m_ti.m_pts) out.Pt(pt);
  out.F64(b.m_def.m_ti.v[0]), out.F64(b.m_def.m_ti.v[1]);
  out.U32(records);
}

// Property items: at most 15 named ones, each converted name (16 bytes at most) and value
// (64 at most), both with their NUL. An item without a name is skipped rather than written
// in place of a later named one, so the count always matches the items that follow.
std::string PropertyItems(const CMxProp* prop, bool entity, int* count) {
  // The items are collected in a string because the callers write a count or a byte length ahead
  // of them.
  std::string bytes;
  *count = 0;
  if (!prop || !prop->m_pItems) return bytes;
  for (int i = 0; i < prop->m_nCount && *count < 15; ++i) {
    const char* name = prop->ckGetName(i);
    if (!name[0]) continue;
    // Entity property names can carry marks that the older format does not get: "~NAME", "_NAME"
    // and "_~NAME" all become "NAME". Names of the drawing's own properties are kept whole.
    if (entity) {
      if (name[0] == '~') {
        name += 1;
      } else if (name[0] == '_') {
        name += name[1] == '~' ? 2 : 1;
      }
    }
    // The NUL is added after the cut, so a name takes up to 17 bytes and a value up to 65.
    bytes += Cut(ConvertLogged("属性名            ", name), 16) + '\0';
    bytes += Cut(ConvertLogged("属性値            ", prop->ckGetValue(i)), 64) + '\0';
    ++*count;
  }
  return bytes;
}

void WriteEnvOldV(Out& out, CMxBase& b, const MxOvfSaveStatus& s) {
  CMxEnv& e = b.m_env;
  const CMxDef& d = b.m_def;
  auto bit = [&](int i) { return (e.m_flags >> i) & 1u; };
  // The flag bits are rearranged one by one: bit 14 goes to bit 1, bit 21 to bit 9. Bit 10 comes
  // from the third ratio byte, which in the native file sits in m_flags2.
  unsigned flags = bit(0) | bit(14) << 1 | bit(15) << 2 | bit(17) << 3 | bit(18) << 4 | bit(19) << 6 | bit(20) << 7 |
                   bit(16) << 8 | bit(21) << 9 | (e.m_textRatio[2] ? 0x400u : 0u) | bit(23) << 11;
  out.U8(1), out.U16(flags);
  // The eight pen settings are held as bytes 5 to 12 of the status and widened to u32 here.
  for (int i = 0; i < 8; ++i) out.U32(s.bytes[5 + i]);
  out.U8(s.bytes[4]);
  out.F64(1.0), out.U8(6);
  // Starts at 1 so that the value is defined before the call fills it in.
  double scale = 1.0;
  e.ckGetPScale(&scale, nullptr);
  out.F64(scale);
  out.U8(static_cast<unsigned>(e.kGetUnitLenth()));
  out.U8(static_cast<unsigned>(e.kGetUnitAngle()));
  out.U8(static_cast<unsigned>(e.kGetEnvDimMode_sstd()));
  out.U8(static_cast<unsigned>(e.kGetEnvDimMode_srun())), out.U8(static_cast<unsigned>(e.kGetEnvDimMode_ordd()));
  out.F64(e.m_value1 * kDegrees), out.F64(e.m_angle2 * kDegrees);
  // Three states in one byte: 0 for no grid, otherwise 1 or 2 by the grid type.
  out.U8(!e.kIsGridOn() ? 0 : e.kGetGridType() ? 2 : 1);
  out.Pt(e.m_gridRef);
  out.F64(e.m_dist3), out.F64(e.m_angle1 * kDegrees), out.U16(e.m_count3);
  out.F64(e.m_dist1), out.F64(e.m_dist2), out.U16(e.m_count1), out.U16(e.m_count2);
  out.U16(s.LineTypeCode(d.m_ltype)), out.U16(s.ColorCode(d.m_color));
  // Pen, layer and the two low flag bits count from 1 in memory and from 0 in the file. The mask
  // keeps the result to 16 bits, so a held 0 is written as 0xFFFF.
  out.U16(static_cast<unsigned>(d.m_pen - 1) & 0xFFFF);
  out.U16(static_cast<unsigned>(b.m_picInfo.m_defLayer - 1) & 0xFFFF);
  out.U16(static_cast<unsigned>((d.m_flags & 3) - 1) & 0xFFFF);
  out.F64(scale);
  // The two ratio bytes go out in reverse order compared with the native block.
  out.U16(e.m_textRatio[1]), out.U16(e.m_textRatio[0]);
  std::string a, c;
  kOvfPrintScaleText(scale, &a, &c);
  Counted(out, a), Counted(out, c);
}

// Builds the older defaults block by picking values out of the defaults record at byte offsets.
// The assertion at the top of the file guards several of those positions.
void WriteDefOldV(Out& out, const CMxDef& def, const MxOvfSaveStatus& s) {
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&def);
  auto real = [&](int at) {
    double v;
    // The reals stand at odd offsets such as 39, so they are copied out bytewise rather than read
    // through a double pointer.
    std::memcpy(&v, raw + at, 8);
    return v;
  };
  // For choices where the older format has fewer values: anything larger is written as the highest
  // one allowed.
  auto limited = [&](int at, unsigned most) { return std::min<unsigned>(raw[at], most); };
  unsigned flags = CMxDef::ckIsDefZeroDisp(def.m_flags) ? 9u : 0x19u;
  if (CMxDef::ckIsDefDimDir(def.m_flags)) flags |= 0x20;
  if (CMxDef::ckIsDefArcType(def.m_flags)) flags |= 0x80;
  out.U8(1), out.U16(flags);
  out.Bytes(raw + 7, 32);
  out.F64(real(39) * kDegrees), out.F64(real(47) * kDegrees);
  out.U16(raw[55]), out.U16(raw[56]);
  out.U8(raw[6]);
  for (int at : {109, 117, 125, 159, 141}) out.F64(real(at));
  out.F64(real(149) * kDegrees);
  out.U8(raw[157]), out.U8(raw[158]);
  out.F64(real(168)), out.F64(real(133));
  out.U8(limited(188, 2));
  out.Bytes(raw + 63, 16);
  out.F64(real(87)), out.F64(real(79)), out.F64(real(95) * kDegrees);
  const double valueScale = real(168);
  // The scale text is made from the inverse of the held value; zero or a negative value is treated
  // as 1, which avoids the division.
  std::string a, c;
  kOvfPrintScaleText(valueScale > 0 ? 1.0 / valueScale : 1.0, &a, &c);
  Counted(out, a), Counted(out, c);
  out.U8(limited(167, 3));
  out.U8(raw[0]);
  out.U8(s.bytes[1]);
  out.U8(static_cast<unsigned>(raw[108] - 1));
  out.F64(real(322));
  out.U16(s.bytes[2]);
  out.U8(static_cast<unsigned>(raw[61] - 1)), out.U8(static_cast<unsigned>(raw[330] - 1));
  // The fill pattern of the settings' "Type": angle and spacing, 16 bytes a pattern.
  const int pattern = 510 + 16 * s.bytes[3];
  // Pattern number 2 starts at 510 + 32 = 542. A number whose 16 bytes would run past the pattern
  // area into m_image falls back to the first pattern.
  const int at = pattern + 16 <= static_cast<int>(offsetof(CMxDef, m_image)) ? pattern : 510;
  // Angle and spacing are written twice, the second time with the angle negated.
  out.F64(real(at) * kDegrees), out.F64(real(at + 8)), out.F64(-real(at) * kDegrees), out.F64(real(at + 8));
  out.U8(raw[5]);
  out.F64(0.0), out.F64(10.0), out.F64(10.0), out.F64(90.0);
  out.F64(def.m_ti.v[0] * kDegrees), out.F64(def.m_ti.v[1] * kDegrees);
  out.U8(0), out.U8(0), out.U8(11), out.U8(0), out.U8(0);
}

// ---- entity records ----

int OldType(int type) {
  // The older numbering starts at 0 and has fewer kinds: types 25, 26 and 49 share 24, and from 27
  // on the shift is 2, so 27 becomes 25. kTypeSyText shares 10 with type 11.
  if (type >= 1 && type <= 25) return type - 1;
  if (type == 26 || type == 49) return 24;
  if (type >= 27 && type <= 30) return type - 2;
  if (type == kTypeSyText) return 10;
  return 0;
}

// ---- dimensions ----

using fileio::DimGeom;

DimGeom Values(const CMxDim& dim) { return fileio::DimGeomOf(dim); }

double Dist(tagDVT2D a, tagDVT2D b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The anticlockwise angle at c from the direction to a to the direction to b, in [0, 2 pi).
double AngleAt(tagDVT2D c, tagDVT2D a, tagDVT2D b) {
  // The difference of two atan2 results lies between minus and plus one full turn. From a
  // direction of 90 degrees to one of 0 it is -90, which the loop lifts to 270.
  double t = std::atan2(b.y - c.y, b.x - c.x) - std::atan2(a.y - c.y, a.x - c.x);
  while (t < 0) t += 2 * 3.14159265358979323846;
  return t;
}

// The value a dimension without its own text shows; false for a kind that measures nothing.
bool MeasuredValue(const CMxDim& dim, double* value) {
  // Picks the points to measure by class and kind. Angles come back in degrees, lengths in drawing
  // units; for an unsupported kind the value is not set.
  const DimGeom v = Values(dim);
  const int kind = dim.m_dimAttr.m_kind;
  const tagDVT2D* p = v.vts;
  switch (dim.ckType()) {
    case kTypeDiml:
      if (kind <= 2 || kind == 6) return *value = Dist(p[3], p[2]), true;
      if (kind == 3 || kind == 4) return *value = Dist(p[11], p[3]), true;
      return false;
    case kTypeDima:
    case kTypeDimk:
      if (kind == 8 || kind == 9) return *value = AngleAt(p[0], p[3], p[4]) * kDegrees, true;
      // Kind 15 shows an arc length: the angle in radians times the radius.
      if (kind == 15) return *value = AngleAt(p[0], p[1], p[2]) * Dist(p[1], p[0]), true;
      return false;
    case kTypeDimo: return kind == 7 && (*value = Dist(p[3], p[2]), true);
    case kTypeDimr: return (kind == 10 || kind == 11) && (*value = Dist(p[1], p[0]), true);
    case kTypeDimb: return kind == 12 && (*value = Dist(p[1], p[0]), true);
    case kTypeDimd: return (kind == 13 || kind == 16) && (*value = 2 * Dist(p[1], p[0]), true);
    // This class measures one side, so the distance is doubled to give the full size.
    case kTypeDims: return kind == 5 && (*value = 2 * Dist(p[3], p[2]), true);
    // The chamfer shows its leg, not the slanted edge: an edge of 10 gives 10 * cos 45 degrees,
    // about 7.071.
    default: return kind == 14 && (*value = Dist(p[1], p[0]) * std::cos(3.14159265358979323846 / 4), true);
  }
}

bool IsDimension(int type) { return type >= kTypeDiml && type <= kTypeDims; }

// Decides whether an entity reaches the older file. Count and One both ask it, which keeps the
// number in the head equal to the records written. A dimension with neither its own text nor a
// measurable value is left out.
bool Written(const CMxEnt& e) {
  const int type = e.ckType();
  if (IsDimension(type)) {
    const auto& dim = static_cast<const CMxDim&>(e);
    double value = 0;
    return dim.m_dimAttr.kmDimA_textFlag() || MeasuredValue(dim, &value);
  }
  return (type >= 1 && type <= 7) || type == kTypeSpline || type == kTypeAText || type == kTypeSyText ||
         (type >= kTypeLlin && type <= kTypeMarker) || type == kTypeSymb;
}

// Writes the entity records for one list. Count is called for the head, All afterwards, and the
// list must not change in between. The writer, list, drawing and settings are held by reference
// and must outlive the object.
class RecordWriter {
 public:
  RecordWriter(Out& out, const CMxEntGrp& list, CMxBase& b, const MxOvfSaveStatus& s)
      : out_(out), list_(list), b_(b), s_(s) {}

  // The number of records the list gives.
  std::uint32_t Count() const {
    std::uint32_t n = 0;
    for (int i = 0; i < list_.ckGetEntCn(); ++i) {
      const CMxEnt* e = list_.ckGetEntPtr(i);
      // A spline counts once for each piece, because Spline writes one record for each piece of
      // the same split.
      if (e->ckType() == kTypeSpline)
        n += static_cast<std::uint32_t>(fileio::SplinePieces(static_cast<const CMxSpline*>(e)->m_nKnots,
                                                             static_cast<const CMxSpline*>(e)->m_form == 1)
                                            .size());
      else if (Written(*e))
        ++n;
    }
    return n;
  }

  void All() {
    for (int i = 0; i < list_.ckGetEntCn() && out_.ok(); ++i) {
      // Kept for the message in Length, so an oversized record can be traced to its entity.
      index_ = i;
      One(*list_.ckGetEntPtr(i));
    }
  }

 private:
  // Writes the part common to all records and leaves the property bytes in props_. Length adds
  // their size, so Header must run first for each record.
  void Header(const CMxEnt& e, int type) {
    const _CMxEntAttr& a = e.m_attr;
    const bool two = (type >= 12 && type <= 20) || (type >= 22 && type <= 24);
    // One word holds up to three colours: the main code in the low four bits, the second from bit
    // 4, the construction line colour from bit 8. Codes 3 and 5 give 0x53.
    unsigned colour = s_.ColorCode(a.m_color);
    if (two) colour |= s_.ColorCode(a.m_color2) << 4;
    if (e.ckIsCLine()) colour |= s_.ClineColorCode(a.m_colorC) << 8;
    // These types have no line type of their own in the record, so 0 is written.
    const bool noLineType =
        type == 2 || (type >= 10 && type <= 20) || (type >= 22 && type <= 29) || type == 49 || type == kTypeSyText;
    // Pens count from 1 and are packed four bits each: pen 1 with second pen 3 gives 0x20.
    unsigned pen = static_cast<unsigned>(a.m_pen - 1) & 0xF;
    if (type == 7 || two) pen |= (static_cast<unsigned>(a.m_pen2 - 1) & 0xF) << 4;
    out_.U8(static_cast<unsigned>(OldType(type)));
    out_.U8(e.m_status);
    // Bits 0 and 15 are the attribute bits that are passed on.
    out_.U16(a.m_attr & 0x8001u);
    out_.U16(colour);
    out_.U16(noLineType ? 0 : s_.LineTypeCode(a.m_ltype));
    out_.U16(pen);
    out_.U16(a.m_group);
    out_.U16(static_cast<unsigned>(a.m_layer - 1) & 0xFFFF);
    int n = 0;
    props_ = PropertyItems(e.m_pProp, true, &n);
    out_.U16(static_cast<unsigned>(props_.size()));
    out_.Bytes(props_.data(), props_.size());
  }
  // The class's length word: the sum the format gives, which must fit 16 bits.
  void Length(const CMxEnt& e, std::size_t sum) {
    const std::size_t total = props_.size() + sum;
    // Fails with the entity's name and size rather than writing a wrapped length. The failed state
    // also ends the loop in All.
    if (total > 0xFFFF) {
      out_.Fail(std::string("the ") + fileio::EntityName(e.ckType()) + " at index " + std::to_string(index_) +
                ": its old-version record of " + std::to_string(total) + " bytes is longer than 65535");
      return;
    }
    out_.U16(static_cast<unsigned>(total));
  }
  // Puts 73 bytes: a point, seven reals and the placement byte. A font id other than 0 takes its
  // height as width and 90 degrees as slant, whatever the held values are.
  void Font(const _CMxFont& f) {
    const bool stroke = f.m_fontId != 0;
    out_.Pt(f.m_dir);
    out_.F64(f.m_height), out_.F64(stroke ? f.m_height : f.m_width), out_.F64(f.m_lineGap), out_.F64(f.m_charGap);
    out_.F64(stroke ? 90.0 : f.m_slant * kDegrees), out_.F64(f.m_vExtra), out_.F64(f.m_hExtra);
    out_.U8(f.m_placement);
  }
  void Text(const std::string& converted) {
    out_.U16(static_cast<unsigned>(converted.size()));
    out_.Bytes(converted.data(), converted.size());
  }
  std::string TextOf(const char* label, const _CMxStr& s) { return ConvertLogged(label, s.m_pData ? s.m_pData : ""); }

  void One(const CMxEnt& e) {
    const int type = e.ckType();
    if (!Written(e)) return;
    // Splines and dimensions leave before the common Header call because they write their own
    // headers, a spline one for each piece.
    if (type == kTypeSpline) return Spline(static_cast<const CMxSpline&>(e));
    if (IsDimension(type)) return Dimension(static_cast<const CMxDim&>(e));
    if (type == kTypeAText || type == kTypeSyText) {
      const auto& t = static_cast<const CMxAText&>(e);
      // The text is converted before the length is put, since the length depends on the converted
      // size. Here 16 for the point, 73 for the font and 2 for the text's count make 91, that is 1
      // + 90.
      const std::string text = TextOf("文字              ", t.m_text);
      Header(e, type), Length(e, text.size() + 1 + 90);
      out_.Pt(t.m_pos), Font(t.m_text), Text(text);
      return;
    }
    Header(e, type);
    switch (type) {
      case kTypeLine: {
        const auto& l = static_cast<const CMxLine&>(e);
        Length(e, 32), out_.Pt(l.m_start), out_.Pt(l.m_end);
        break;
      }
      case kTypePoint: Length(e, 16), out_.Pt(static_cast<const CMxPoint&>(e).m_pos); break;
      case kTypeCirc: {
        const auto& c = static_cast<const CMxCirc&>(e);
        Length(e, 24), out_.Pt(c.m_centre), out_.F64(c.m_radius);
        break;
      }
      case kTypeArc: {
        const auto& a = static_cast<const CMxArc&>(e);
        Length(e, 57), out_.Pt(a.centre), out_.Pt(a.start), out_.Pt(a.end), out_.F64(a.radius);
        out_.U8(static_cast<unsigned>(a.dir));
        break;
      }
      case kTypeOval: {
        const auto& o = static_cast<const CMxOval&>(e);
        Length(e, 40), out_.Pt(o.centre), out_.F64(o.a), out_.F64(o.b), out_.F64(o.angle);
        break;
      }
      case kTypeEarc: {
        const auto& a = static_cast<const CMxEarc&>(e);
        Length(e, 73), out_.Pt(a.centre), out_.Pt(a.start), out_.Pt(a.end);
        out_.F64(a.a), out_.F64(a.b), out_.F64(a.angle), out_.U8(static_cast<unsigned>(a.dir));
        break;
      }
      case kTypeHole: {
        const auto& h = static_cast<const CMxHole&>(e);
        Length(e, 32), out_.Pt(h.m_centre), out_.F64(h.m_radius), out_.F64(h.m_angle);
        break;
      }
      case kTypeLlin: {
        const auto& l = static_cast<const CMxLlin&>(e);
        // The point count is a u16. Such a line is sent to Length with a sum that cannot fit, so
        // it fails with the usual message before any point is written. The record limit is reached
        // far earlier, at 4096 points: 16 * 4096 + 11 = 65547.
        if (l.m_pts.size() > 0xFFFF) {
          Length(e, 0x10000);
          break;
        }
        Length(e, 16 * l.m_pts.size() + 11);
        out_.U16(static_cast<unsigned>(l.m_pts.size()));
        for (const tagDVT2D& p : l.m_pts) out_.Pt(p);
        out_.U8(std::min<unsigned>(l.m_termKind, 3)), out_.F64(l.m_termSize);
        break;
      }
      case kTypeLtext: {
        const auto& l = static_cast<const CMxLtext&>(e);
        // The label names the entity class in the history log; it does not go into the drawing
        // file.
        const std::string text = TextOf("文字引出線        ", l.m_text);
        Length(e, text.size() + 1 + 56);
        out_.Pt(l.m_tip), out_.Pt(l.m_base), out_.Pt(LeaderTextPoint(l, text));
        out_.U8(std::min<unsigned>(l.m_termKind, 3)), out_.F64(l.m_termSize);
        Font(l.m_text), Text(text);
        break;
      }
      case kTypeBaln: {
        const auto& bl = static_cast<const CMxBaln&>(e);
        const std::string text = TextOf("風船              ", bl.m_text);
        Length(e, text.size() + 1 + 48);
        out_.Pt(bl.m_pts[0]), out_.Pt(bl.m_pts[1]), out_.F64(bl.m_size);
        out_.U8(std::min<unsigned>(bl.m_termKind, 3)), out_.F64(bl.m_termSize);
        Font(bl.m_text), Text(text);
        break;
      }
      case kTypeMarker: {
        const auto& m = static_cast<const CMxMarker&>(e);
        const std::string text = TextOf("マーカー          ", m.m_text);
        Length(e, text.size() + 1 + 48);
        out_.Pt(m.m_centre), out_.F64(m.m_diameter), Font(m.m_text), Text(text);
        break;
      }
      case kTypeSymb: Symbol(static_cast<const CMxSymb&>(e)); break;
    }
  }

  // The base moved towards the underline end by the width of the first line.
  tagDVT2D LeaderTextPoint(const CMxLtext& l, const std::string& text) {
    // Finds where the leader's text ends along its underline, from the measured width of the first
    // line of the converted text.
    tagDVT2D end = l.m_ulEnd;
    // When base and underline end coincide the direction would be 0 / 0, so the end is moved one
    // unit to the right.
    if (std::fabs(end.x - l.m_base.x) < _CKMVar::sm_dLenTolr && std::fabs(end.y - l.m_base.y) < _CKMVar::sm_dLenTolr)
      end.x += 1.0;
    const double dx = end.x - l.m_base.x, dy = end.y - l.m_base.y, len = std::hypot(dx, dy);
    const tagDVT2D d = {dx / len, dy / len};
    // A line break is the two characters backslash and n, as the conversion leaves it, not a
    // newline byte. Without one, find gives npos and the whole text is taken.
    const std::string first = text.substr(0, text.find("\\n"));
    _CMxFont font = l.m_text;
    // Scaling is done on a copy of the font, so the entity's own text keeps its size.
    b_.ckScaleFont(&font);
    tyTEXTVOL vol;
    b_._ckGetTextVolume(static_cast<int>(first.size()) + 1, first.c_str(), &font, &vol, 0, 0);
    // A text with practically no width counts as 1 wide, so the point does not fall on the base.
    const double w = vol.width >= 0.000001 ? vol.width : 1.0;
    return {l.m_base.x + w * d.x, l.m_base.y + w * d.y};
  }

  // The text offset the font block carries: in mode 1 the held offset less the one the
  // standard placement (mode 0) gives, worked out on a copy so the dimension stays as it is.
  tagDVT2D StandardOffset(const CMxDim& dim) {
    // Duplicating marks the source's flag byte; the export leaves the drawing as it was.
    CMxDim& source = const_cast<CMxDim&>(dim);
    const std::uint8_t flags = source.m_flags;
    std::unique_ptr<CMxDim> copy(static_cast<CMxDim*>(source.ckDup()));
    // Restored before the test of the copy, so the source is unchanged on both ways out.
    source.m_flags = flags;
    if (!copy) return {dim.m_text.m_hExtra, dim.m_text.m_vExtra};
    copy->m_dimAttr.m_leaderMode = 0;
    double x = 0, y = 0;
    // The calculations below may write to these points. They belong to the duplicate, so the cast
    // does not expose the drawing's dimension.
    tagDVT2D* p = const_cast<tagDVT2D*>(Values(*copy).vts);
    switch (copy->ckType()) {
      case kTypeDiml:
      case kTypeDims: {
        tyTEXTVOL vol;
        copy->ckGetDimTextVol(&b_, &vol, 0, nullptr);
        copy->ckCalDimLnTextRefOffset(&b_, p, vol.width, &x, &y);
        break;
      }
      case kTypeDima: static_cast<CMxDima&>(*copy)._ckCalDimaStdTextRefOffset(&b_, &x, &y, p); break;
      case kTypeDimk: static_cast<CMxDimk&>(*copy)._ckCalDimaStdTextRefOffset(&b_, &x, &y, p); break;
      case kTypeDimo:
        // This class's calculation leaves the offset in the copy's text, from where it is read
        // back; the other branches receive x and y directly.
        static_cast<CMxDimo&>(*copy).ckCalDimoVts(&b_, p);
        x = copy->m_text.m_hExtra, y = copy->m_text.m_vExtra;
        break;
      default: copy->_ckCalDimrStdTextRefOffset(&b_, &x, &y, p); break;
    }
    return {x, y};
  }

  tagDVT2D WrittenOffset(const CMxDim& dim) {
    const int type = dim.ckType(), mode = dim.m_dimAttr.m_leaderMode;
    const tagDVT2D held{dim.m_text.m_hExtra, dim.m_text.m_vExtra};
    // A lambda, so the costly duplicate and recalculation run only in the modes that need them.
    auto difference = [&] {
      const tagDVT2D s = StandardOffset(dim);
      return tagDVT2D{held.x - s.x, held.y - s.y};
    };
    if (type == kTypeDimo) return mode == 1 ? difference() : tagDVT2D{};
    if (mode == 1) return difference();
    // Mode 1 has returned already, so this covers kind 16 in the other modes up to 3. A difference
    // below the length tolerance is written as exactly zero.
    if (type == kTypeDimd && dim.m_dimAttr.m_kind == 16 && mode <= 3) {
      const tagDVT2D d = difference();
      return std::fabs(d.x) < _CKMVar::sm_dLenTolr && std::fabs(d.y) < _CKMVar::sm_dLenTolr ? tagDVT2D{} : d;
    }
    // Modes up to the limit have a standard place and write no offset; above it the held one is
    // written. Mode 4 thus gives zero for a length dimension but the held offset for a radius.
    const int zeroUpTo = type == kTypeDiml ? 5 : 3;
    return mode <= zeroUpTo ? tagDVT2D{} : held;
  }

  // The length dimension's text direction: along V-3 - V-2 read left to right (upwards
  // when nearly vertical), or across it for the running kinds 3 and 4.
  static tagDVT2D LengthTextDir(const CMxDim& dim, const DimGeom& v) {
    tagDVT2D d{v.vts[3].x - v.vts[2].x, v.vts[3].y - v.vts[2].y};
    const double len = std::hypot(d.x, d.y);
    // With both points in one place there is no direction to derive, so the stored one stays and
    // the division is avoided.
    if (len < 1e-20) return dim.m_text.m_dir;
    d = {d.x / len, d.y / len};
    const int kind = dim.m_dimAttr.m_kind;
    // The direction is first made to point right and then turned a quarter clockwise: (1, 0)
    // becomes (0, -1).
    if (kind == 3 || kind == 4) {
      if (d.x < 0) d = {-d.x, -d.y};
      return {d.y, -d.x};
    }
    // Reverses a direction that would read from right to left: (-1, 0) becomes (1, 0). When x is
    // nearly 0 its sign means little, so y decides.
    if (std::fabs(d.x) < 1e-6 ? d.y < 0 : d.x < 0) d = {-d.x, -d.y};
    return d;
  }

  void Dimension(const CMxDim& dim) {
    // For each class, the label for the log and k, the constant share of the record's length word.
    static const struct {
      int type;
      const char* label;
      int k;
    } kClasses[] = {{kTypeDiml, "長さ寸法線        ", 285}, {kTypeDima, "角度寸法線        ", 234},
                    {kTypeDimk, "角度寸法線        ", 234}, {kTypeDimo, "金型寸法線        ", 184},
                    {kTypeDimr, "半径寸法線        ", 101}, {kTypeDimb, "大円弧寸法線      ", 100},
                    {kTypeDimd, "直径寸法線        ", 101}, {kTypeDims, "片矢寸法線        ", 186},
                    {kTypeDimc, "面取寸法線        ", 108}};
    const int type = dim.ckType();
    const CMxDimAttr& a = dim.m_dimAttr;
    const int kind = a.m_kind, mode = a.m_leaderMode;
    const char* label = "";
    int k = 0;
    for (const auto& c : kClasses)
      if (c.type == type) label = c.label, k = c.k;
    // Kind 15 uses the angular classes but shows an arc length, so the log gets a label of its
    // own.
    if ((type == kTypeDima || type == kTypeDimk) && kind == 15) label = "弧長寸法線        ";
    std::string text;
    // A history log that fails to take the line never drops the dimension: the log is a
    // record of the export, not a condition of it, and the head's count stays true.
    if (a.kmDimA_textFlag()) {
      // A text of its own is converted and logged; a measured value is printed below with six
      // decimals and goes out in plain single-byte digits.
      text = TextOf(label, dim.m_text);
    } else {
      double value = 0;
      // The result needs no test: One has let the dimension through, so without its own text it
      // has a measurable value.
      MeasuredValue(dim, &value);
      char digits[400];
      std::snprintf(digits, sizeof digits, "%.6f", value);
      text = digits;
    }
    Header(dim, type);
    Length(dim, text.size() + 1 + static_cast<std::size_t>(k));

    const DimGeom v = Values(dim);
    const tagDVT2D* p = v.vts;
    auto pts = [&](int first, int last) {
      for (int i = first; i <= last; ++i) out_.Pt(p[i]);
    };
    auto sum = [&](int i, int j) { return tagDVT2D{p[i].x + p[j].x, p[i].y + p[j].y}; };
    auto byte = [&](unsigned value) { out_.U8(value & 0xFF); };
    auto bit = [&](int i) { return (a.m_flags >> i) & 1u; };
    auto limited = [&](unsigned value) { return std::min(value, 3u); };
    auto reals = [&](std::initializer_list<int> bytes) {
      for (int at : bytes) out_.F64(v.At(at));
    };
    // The text point of the radius family and the chamfer: the single point in modes 0 and
    // 1, the leader's knee plus its direction in modes 2 and 3, (0, 0) above.
    auto textPoint = [&](int single, int knee) {
      out_.Pt(mode <= 1 ? p[single] : mode <= 3 ? sum(knee, knee + 1) : tagDVT2D{});
    };
    switch (type) {
      case kTypeDiml:
        pts(0, 9), pts(11, 12);
        // Modes 2 and 3 take the leader's knee plus its direction, modes 0 and 1 the text point, 4
        // and 5 the knee alone, and anything above (0, 0).
        out_.Pt(mode == 2 || mode == 3 ? sum(12, 13) : mode <= 1 ? p[5] : mode <= 5 ? p[12] : tagDVT2D{});
        // Halving the mode drops the difference within a pair: 0 and 1 give 0, 2 and 3 give 1, 4
        // and 5 give 2. The other classes do the same.
        byte(a.m_kind), reals({224, 232}), byte(a.m_decimals), byte(bit(0)), byte(a.m_leaderMode / 2u);
        byte(a.m_levels), reals({240, 248}), byte(bit(1)), byte(bit(2)), byte(bit(3));
        byte(limited(a.m_term1)), byte(limited(a.m_term2)), byte(a.m_termLeader > 2 ? 2 : a.m_termLeader);
        // The angle at byte 272 is held in radians. Below, sequence 3 has no counterpart in this
        // record and is written as 1.
        out_.F64(v.At(272) * kDegrees), byte(bit(5)), reals({280, 288, 296}),
            byte(a.m_sequence == 3 ? 1 : a.m_sequence);
        break;
      case kTypeDima:
      case kTypeDimk:
        pts(0, 8), out_.Pt(p[10]);
        out_.Pt(mode <= 1 ? p[4] : mode <= 3 ? sum(10, 11) : tagDVT2D{});
        // The arc length kind has another number in the older format, 21 instead of 15, and puts
        // flag bit 4 where the angles put their levels.
        byte(kind == 15 ? 21 : kind), reals({192, 200}), byte(a.m_decimals), byte(bit(0)), byte(a.m_leaderMode / 2u);
        byte(kind == 15 ? bit(4) : a.m_levels), reals({208, 216}), byte(bit(1)), byte(bit(2)), byte(bit(3));
        byte(limited(a.m_term1)), byte(limited(a.m_term2)), byte(a.m_termLeader > 2 ? 2 : a.m_termLeader);
        reals({240, 248});
        break;
      case kTypeDimo:
        pts(0, 7), byte(a.m_kind), reals({144, 152}), byte(a.m_decimals), byte(bit(0)), byte(a.m_leaderMode / 2u);
        byte(a.m_levels), reals({160, 168, 176}), byte(a.m_term1), byte(bit(5)), reals({184});
        byte(a.m_sequence == 3 ? 1 : a.m_sequence);
        break;
      case kTypeDimr:
        // Kinds of the radius and diameter classes are shifted by 6: 10 becomes 16, and 13 becomes
        // 19.
        pts(0, 3), textPoint(2, 3), byte(a.m_kind + 6u), byte(a.m_decimals), byte(bit(0));
        byte(a.m_leaderMode / 2u), byte(bit(3)), byte(limited(a.m_term1)), reals({80, 88});
        break;
      case kTypeDimb:
        pts(0, 4), byte(a.m_decimals), byte(bit(0)), byte(a.m_leaderMode / 2u), byte(bit(3));
        byte(limited(a.m_term1)), reals({80, 88});
        break;
      case kTypeDimd: {
        // Kind 13 with V-1 and V-2 on one side of V-0 takes V-1 turned half a turn about V-0.
        tagDVT2D second = p[1];
        // Both distances must be above zero before the unit vectors are compared, since they are
        // the divisors. Equal unit vectors mean the two points lie on the same side.
        const double l1 = Dist(p[0], p[1]), l2 = Dist(p[0], p[2]);
        if (kind == 13 && l1 > 1e-20 && l2 > 1e-20 &&
            std::fabs((p[1].x - p[0].x) / l1 - (p[2].x - p[0].x) / l2) < _CKMVar::sm_dLenTolr &&
            std::fabs((p[1].y - p[0].y) / l1 - (p[2].y - p[0].y) / l2) < _CKMVar::sm_dLenTolr)
          second = {2 * p[0].x - p[1].x, 2 * p[0].y - p[1].y};
        out_.Pt(p[0]), out_.Pt(second), out_.Pt(p[2]), out_.Pt(p[3]), textPoint(2, 3);
        byte(a.m_kind + 6u), byte(a.m_decimals), byte(bit(0)), byte(a.m_leaderMode / 2u);
        byte(kind == 16 ? 1 : bit(3)), byte(limited(a.m_term1)), reals({80, 88});
        break;
      }
      case kTypeDims:
        pts(0, 7), byte(a.m_kind), reals({144, 152}), byte(a.m_decimals), byte(bit(0)), byte(a.m_leaderMode / 2u);
        byte(a.m_levels), reals({160, 168}), byte(bit(1)), byte(kind == 16 ? 0 : bit(3)), byte(limited(a.m_term1));
        byte(bit(5)), reals({176, 184}), byte(a.m_sequence);
        break;
      default:  // the chamfer dimension
        pts(0, 4), textPoint(3, 4), byte(a.m_decimals), byte(bit(0)), byte(a.m_leaderMode / 2u);
        byte(kind == 16 ? 0 : bit(3)), byte(limited(a.m_term1)), reals({96});
        break;
    }

    // Offset, direction and width are adapted on a copy; the dimension in the drawing keeps its
    // font.
    _CMxFont font = dim.m_text;
    const tagDVT2D offset = WrittenOffset(dim);
    font.m_hExtra = offset.x, font.m_vExtra = offset.y;
    if (type == kTypeDiml) font.m_dir = LengthTextDir(dim, v);
    // In these modes the third point holds the text direction, so it replaces the font's.
    if (type == kTypeDimb && (mode == 0 || mode == 2 || mode == 3)) font.m_dir = p[2];
    const unsigned char first = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    // Halves the width for a text that starts with a single-byte character, as measured digits do:
    // width 6 becomes 3. Not for stroke fonts, an empty text, a leading 0x1C code, or when bit 0
    // of m_flags3 is set.
    if (font.m_fontId == 0 && !(b_.m_env.m_flags3 & 1u) && first && first != 0x1C && !kIsLeadByte(first))
      font.m_width /= 2;
    Font(font), Text(text);
  }

  void Spline(const CMxSpline& s) {
    // The same split as in Count, so the number of records agrees with the head.
    for (const fileio::SplinePiece& piece : fileio::SplinePieces(s.m_nKnots, s.m_form == 1)) {
      if (!out_.ok()) return;
      Header(s, kTypeSpline);
      Length(s, 16 * static_cast<std::size_t>(piece.n) + 3);
      // The form is passed on for a spline that fits one record; the pieces of a divided one are
      // written with form 0.
      out_.U8(piece.whole ? s.m_form : 0), out_.U16(static_cast<unsigned>(piece.n));
      // The count of a closing piece includes the first knot repeated at its end: with n = 5 four
      // knots come from the piece and the fifth is knot 0.
      const int own = piece.close ? piece.n - 1 : piece.n;
      for (int i = 0; i < own; ++i) out_.Pt(s.m_pKnots[piece.first + i]);
      if (piece.close) out_.Pt(s.m_pKnots[0]);
    }
  }

  void Symbol(const CMxSymb& s) {
    std::string name = s.m_name.m_pData ? std::string(s.m_name.m_pData) : std::string();
    // Raises ASCII letters to capitals. Trail bytes are stepped over, because they may have the
    // values of small letters and changing them would give another character.
    for (std::size_t i = 0; i < name.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      if (kIsLeadByte(c))
        ++i;
      else if (c >= 'a' && c <= 'z')
        name[i] = static_cast<char>(c - 'a' + 'A');
    }
    const CMxSubGrp& g = s.m_geometry;
    // Sub-groups hold lines, terminal marks, polylines and temporary pieces; only the
    // lines have a body in the older format.
    std::vector<const CMxSubLine*> lines;
    for (int i = 0; i < g.m_nCount; ++i) {
      const CMxSubEnt* piece = g.m_ppObjs ? g.m_ppObjs[i] : nullptr;
      if (!piece) continue;
      if (piece->ckType() == kTypeSubLine) lines.push_back(static_cast<const CMxSubLine*>(piece));
    }
    Length(s, 16 * lines.size() + name.size() + 1 + 35);
    Text(name);
    out_.Pt(s.m_origin), out_.F64(s.m_angle), out_.F64(s.m_size);
    // A symbol without lines ends with a count of 0 and has no closing byte.
    if (lines.empty()) {
      out_.U16(0);
      return;
    }
    // The count includes the closing byte 30 as one more piece, hence the + 1: three lines are
    // announced as 4.
    out_.U16(static_cast<unsigned>(lines.size() + 1));
    for (const CMxSubLine* l : lines) out_.U8(0), out_.Pt(l->m_start), out_.Pt(l->m_end);
    out_.U8(30);
  }

  Out& out_;
  const CMxEntGrp& list_;
  CMxBase& b_;
  const MxOvfSaveStatus& s_;
  // Property bytes of the record in progress, set by Header and counted by Length.
  std::string props_;
  int index_ = 0;
};

}  // namespace

std::string kMixGetOvfSettingsPath() {
  const std::string user = qbase::ConfigFolder() + "Style/MixOvfS.ini";
  // The user's own settings file wins when it exists; otherwise the one in the program's style
  // folder is named, without a check that it is there.
  if (qbase::IsFile(user)) return user;
  return std::string(kMixGetStylePath()) + "Style/MixOvfS.ini";
}

std::string kMixGetOvfLogPath() {
  // QUILLARCH_HOME comes before the XDG state folder and keeps the log inside that tree.
  if (const char* home = std::getenv("QUILLARCH_HOME"); home && *home) return std::string(home) + "/state/MixOvf.log";
  return XdgFolder("XDG_STATE_HOME", "/.local/state") + "/Quillarch/MixOvf.log";
}

int _kGetOvfSaveStatus(MxOvfSaveStatus* status, int) {
  if (!status) return 0;
  ReadSettings(*status, kMixGetOvfSettingsPath());
  return 1;
}

// Converts into the caller's buffer and returns what happened: bit 1 for a format code, bit 2 for
// a character made full-width. The result is NUL-terminated and at most 254 bytes long; a null
// source gives an empty text.
int _kCvOvfStrCharToSjis(const char* source, char out[260]) {
  std::memset(out, 0, 260);
  int flags = 0;
  std::size_t n = 0;
  auto put2 = [&](unsigned char a, unsigned char b) {
    // A pair is put whole or not at all, and the last byte of the buffer stays free for the NUL.
    if (n + 2 > 259) return false;
    out[n++] = static_cast<char>(a), out[n++] = static_cast<char>(b);
    return true;
  };
  for (std::size_t i = 0; source && source[i] && n < 259;) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    const unsigned char next = static_cast<unsigned char>(source[i + 1]);
    if (kIsLeadByte(c)) {
      const bool trail = (next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC);
      // A lead byte without a valid trail byte is dropped, and the byte after it is looked at
      // again as a character of its own.
      if (!trail) {
        i += 1;
        continue;
      }
      // Characters above 0xEA9E are replaced by the full-width space 0x8140. This sets no flag, so
      // by itself it does not cause a log entry.
      const bool outside = c > 0xEA || (c == 0xEA && next >= 0x9F);
      if (!(outside ? put2(0x81, 0x40) : put2(c, next))) break;
      i += 2;
    } else if (c == 0x1C) {
      // The code byte becomes a backslash and the byte after it is copied unchanged, so 0x1C
      // followed by n gives the two characters LeaderTextPoint looks for. At the end of the text
      // the backslash stands alone.
      out[n++] = '\\';
      flags |= 1;
      if (next && n < 259) out[n++] = static_cast<char>(next), i += 1;
      i += 1;
    } else {
      // A byte without a full-width form gives 0 and is left out. Otherwise the code goes out high
      // byte first, the order of double-byte text.
      const std::uint16_t code = kFullWidthOf(c);
      if (code && !put2(static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF))) break;
      if (code) flags |= 2;
      i += 1;
    }
  }
  // The loop may fill up to 259 bytes; the cut brings that to 254 without halving a character, and
  // the rest of the buffer is cleared again.
  const std::string cut = Cut(std::string(out, n), 254);
  std::memset(out + cut.size(), 0, 260 - cut.size());
  return flags;
}

void kOvfPrintScaleText(double s, std::string* a, std::string* b) {
  // Written as a negated comparison so that NaN is caught too. Zero, negative and infinite scales
  // become 1, which keeps the reciprocal usable.
  if (!(s > 0) || !std::isfinite(s)) s = 1.0;
  const double r = 1.0 / s;
  // One side of the ratio is always 1. A scale of 0.5 gives "2" and "1"; 2.5 gives "1" and "2.5".
  // The number of decimals is taken from the reciprocal of the printed value.
  if (r >= 1.0) {
    *a = Printed(r, Decimals(s));
    *b = "1";
  } else {
    *a = "1";
    *b = Printed(s, Decimals(r));
  }
}

// Run-length packing. A coloured run is one byte, index * 16 + length, so three pixels of 9 give
// 0x93. A run of 0 takes two bytes, high then low, so 300 give 0x01 0x2C. Pixel values must be at
// most 15.
std::vector<std::uint8_t> kOvfPackThumbnail(const std::uint8_t* pixels, std::size_t n) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t v = pixels[i];
    std::size_t run = 1;
    // A coloured run has four bits for its length, a run of 0 has twelve. With 4095 as the limit
    // the first byte of a 0 run stays below 16, which tells it from a coloured run. Longer runs
    // are split.
    const std::size_t most = v ? 15 : 4095;
    while (i + run < n && pixels[i + run] == v && run < most) ++run;
    if (v) {
      out.push_back(static_cast<std::uint8_t>(v * 16 + run));
    } else {
      out.push_back(static_cast<std::uint8_t>(run / 256));
      out.push_back(static_cast<std::uint8_t>(run % 256));
    }
    i += run;
  }
  return out;
}

int CMxBase::ckWriteCnvLogFile(int code) {
  static const char* const kMessages[10] = {"ファイルのオープンに失敗しました。",
                                            "変換は正常終了しました。",
                                            "変換元ファイルの読込みに失敗しました。",
                                            "変換先ファイルの書込みに失敗しました。",
                                            "指定されたファイルの拡張子が正しくありません。",
                                            "プロジェクト名に全角文字が使用されています。",
                                            "図面名に全角文字が使用されています。",
                                            "コメントに半角文字が使用されています。",
                                            nullptr,
                                            "ファイルのバージョンがV4.0ではありません。"};
  // A code without a message, or no log path, is quietly accepted. The result is 1 in all cases,
  // so logging cannot make a conversion fail.
  if (code < 0 || code > 9 || !kMessages[code] || m_cnvLogPath.empty()) return 1;
  // Opened and closed for each message, so earlier lines are already handed over if a later step
  // stops the conversion.
  if (std::FILE* f = std::fopen(qbase::NativePath(m_cnvLogPath).c_str(), "ab")) {
    const std::string line = m_cnvSource + " : " + kMessages[code] + "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
  return 1;
}

int CMxBase::ckWriteOldV(CKFile* file, const char* name) {
  m_writeError.clear();
  MxOvfSaveStatus settings;
  _kGetOvfSaveStatus(&settings, 0);
  const int history = settings.bytes[93];
  Out out(file);
  if (file && !file->Seek(0, CKFile::begin)) out.Fail("");
  out.U16(8), out.Bytes("V3.0/Win", 8);
  WriteThumbnail(out, *this, settings);
  // Opened before the head is written, because layer names, properties and entity texts are all
  // logged while being converted.
  if (history && History().Open(history, m_bConvertMode)) History().Heading("出力ファイル名：  ", name ? name : "");

  RecordWriter records(out, *this, *this, settings);
  // Count walks the list before any record is written, since the head states the number of records
  // that follow it.
  WriteFileAttAndPicInfo(out, *this, settings, records.Count());
  out.U16(2), out.Bytes("12", 2), out.U16(2), out.Bytes("12", 2), out.U16(9), out.Bytes("DTextSpan", 9);
  char offset[32];
  // Left-justified in 15 characters plus the line feed, which gives the 16 bytes announced below.
  std::snprintf(offset, sizeof offset, "%-15.8G\n", m_env.m_textOffset);
  out.U16(16), out.Bytes(offset, 16);
  int count = 0;
  // The items are built first because their count stands before them as a single byte; at most 15
  // are taken.
  const std::string items = PropertyItems(&m_prop, false, &count);
  out.U8(static_cast<unsigned>(count)), out.Bytes(items.data(), items.size());
  if (m_words[1] == 0) {
    WriteEnvOldV(out, *this, settings);
    WriteDefOldV(out, m_def, settings);
  }
  records.All();
  out.U8(0xFF);
  out.SeekEnd();
  out.Flush();
  // Comes before the test for errors, so the log is completed for a failed export too and the
  // shared log object is free for the next one.
  if (history) History().Close();
  if (!out.ok()) {
    m_writeError = out.error().empty() ? "the file could not be written" : out.error();
    return 0;
  }
  // As after a native write, a successful export leaves the drawing at revision 8.
  m_revision = 8;
  return 1;
}

// Writes the bare records of a list at the file's position, without head or closing byte. The list
// must belong to a drawing, because measuring texts and placing dimensions need it. The error
// pointer may be null.
int CMxEntGrp::ckWriteOldV(CKFile* file, const MxOvfSaveStatus& settings, std::string* error) {
  if (error) error->clear();
  if (!m_pBase) {
    if (error) *error = "the entity list belongs to no drawing";
    return 0;
  }
  Out out(file);
  RecordWriter(out, *this, *m_pBase, settings).All();
  out.Flush();
  if (!out.ok()) {
    if (error) *error = out.error().empty() ? "the file could not be written" : out.error();
    return 0;
  }
  return 1;
}

// Goes through the temporary file of WriteWholeFile, so a failed export leaves an existing target
// in place. The path is passed on as the name shown in the history log.
int CMxBase::ckWriteOldVFile(const char* path) {
  return fileio::WriteWholeFile(path, &m_writeError, [&](CKFile* file) { return ckWriteOldV(file, path) != 0; });
}

}  // namespace ombrel
