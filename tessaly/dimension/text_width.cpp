/*
 * Measures text by per-character feeds and widths, read from .RTH definition files or built in.
 * loadRthFiles fills one shared table: its first entry belongs to the default font and stands in
 * for fonts without an entry of their own. getTextLen turns codes and escapes into single bytes,
 * picks the entry for the font pair and sums over the characters; plainTextWidths hands out the
 * same records for callers that do the sum themselves. The table is a static without locking, and
 * a reload replaces its entries, so references and pointers into it last only until then.
 */
#include "dimension/text_width.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "dxf/text.h"
#include "qbase/files.h"

namespace tessaly {
namespace {

// Records 0 to 94 are the characters 32 to 126. Record 95 is the space of a text without a big
// font, and 96 to 98 are the special symbols that prepareText turns into the bytes 1 to 3.
constexpr int kRecords = 100;
constexpr int kSpaceNoBigFont = 95;

using Width = CharWidth;

struct RthEntry {
  std::string name;
  Width records[kRecords];
};

// Entry 0 is always there and belongs to the default font; the code reads it without a check.
struct RthTable {
  std::vector<RthEntry> entries;
  bool debug = false;
  std::set<std::string> reportedFonts;  // fonts already reported as not adjustable (folded)
  // The fonts of the last two proportional measures and the entries they
  // chose, the latest first: a text's pieces are measured over and over with
  // the same fonts, and an MTEXT's pieces by its own fonts and its styles' in turn.
  struct Chosen {
    bool known = false;
    std::string font1, font2;
    // An index rather than a pointer, because entries moves its elements when it grows.
    std::size_t entry = 0;
    bool noBigFont = false;
  } last[2];
};

RthEntry builtInEntry() {
  RthEntry e;
  // Every record starts with the common size, and the calls below change only the characters that
  // differ.
  for (Width& w : e.records) w = {1.0, 0.667};
  auto set = [&](const char* chars, double feed, double width) {
    // The index is the character less 32, so the strings passed must hold nothing below a space.
    for (const char* c = chars; *c; ++c) e.records[*c - 32] = {feed, width};
  };
  set(" ", 0.6, 0.6);
  set("!", 0.333, 0.0);
  set("\"", 0.667, 0.333);
  set("'", 0.5, 0.167);
  set("()", 0.667, 0.333);
  set(",", 0.333, 0.167);
  set(".", 0.333, 0.0);
  set("0", 0.833, 0.5);
  set("1", 0.667, 0.333);
  set(":", 0.333, 0.0);
  set(";", 0.333, 0.167);
  set("<", 0.667, 0.5);
  set(">?", 0.833, 0.5);
  set("I", 0.667, 0.333);
  set("VW", 1.33, 1.0);
  set("[]", 0.667, 0.333);
  set("`", 0.5, 0.167);
  set("i", 0.333, 0.0);
  set("j", 0.833, 0.5);
  set("l", 0.5, 0.167);
  set("n", 0.833, 0.5);
  set("{}", 0.667, 0.333);
  set("|", 0.333, 0.0);
  // A space is 1.0 wide here against 0.6 in record 0; which one counts depends on whether a big
  // font is given.
  e.records[95] = {1.0, 1.0};
  e.records[96] = {0.667, 0.4};
  e.records[97] = e.records[98] = {1.0, 0.667};
  return e;
}

RthTable& table() {
  static RthTable t = [] {
    RthTable fresh;
    fresh.entries.push_back(builtInEntry());
    fresh.entries[0].name = "TXT";
    return fresh;
  }();
  return t;
}

// Changes ASCII letters only, whatever the locale. It serves as the key of reportedFonts, so that
// names differing only in case are reported once.
std::string fold(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The record a key names, -1 for none.
int recordOfKey(const std::string& key) {
  if (key == "%1") return 96;
  if (key == "%2") return 97;
  if (key == "%3") return 98;
  // Any key that begins with "S2" is accepted for this record.
  if (key.rfind("S2", 0) == 0) return kSpaceNoBigFont;
  // "A" is 65 and gives record 33.
  if (key.size() == 1 && key[0] >= 32 && key[0] <= 126) return key[0] - 32;
  return -1;
}

bool parseNumber(const std::string& s, double& out) {
  // The character check keeps out words such as "inf", "nan" and hexadecimal forms, which strtod
  // would accept. The end check then refuses leftovers, as in "1.2.3". Negative numbers pass and
  // are refused by the caller.
  if (s.empty() || s.find_first_not_of("0123456789.Ee+-") != std::string::npos) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0';
}

enum class ReadResult { Ok, Invalid, Unreadable };

// Splits the file into lines, then reads each as a key with an optional feed and width. A key
// without numbers takes the pair last read, so one line can set the size for those after it.
// Faulty lines are logged and skipped. Only after Ok are all records usable: after Invalid they
// still hold the -1 marks, and after Unreadable they are as the caller passed them.
ReadResult readRthFile(const std::string& path, RthEntry& entry) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  auto text = qbase::ReadWholeFile(path);
  if (!text || ec) return ReadResult::Unreadable;
  if (text->size() < size) {
    appendLog(
        LogText("！ RTHファイル %s 全体のメモリー読み込みに失敗しました。（ファイルサイズ=%lu,読み込みサイズ=%lu）",
                path.c_str(), static_cast<unsigned long>(size), static_cast<unsigned long>(text->size()))
            .c_str());
    return ReadResult::Unreadable;
  }
  // -1 marks a record as not yet defined; the last loop replaces what is left of it.
  for (Width& w : entry.records) w = {-1.0, -1.0};
  Width current{1.0, 0.667};
  Width defaults{1.0, 0.667};
  bool anyKey = false;
  std::vector<std::string> lines;
  std::string line;
  for (char c : *text) {
    // 0x1a is the old DOS end-of-file mark.
    if (c == 0x1a) continue;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += c;
    // Longer lines are cut into pieces of 300 bytes. Each piece is parsed and counted as a line,
    // so the numbers in the messages can then run ahead of the file's.
    if (line.size() == 300) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  int number = 0;
  for (const std::string& l : lines) {
    ++number;
    std::istringstream in(l);
    std::vector<std::string> tokens;
    // Reading stops at four words, which is enough to tell that there are too many; the message
    // therefore says 4 for longer lines as well.
    for (std::string t; in >> t && tokens.size() < 4;) tokens.push_back(t);
    if (tokens.empty() || tokens[0].rfind("//", 0) == 0) continue;
    auto error = [&](const char* what, auto... args) {
      appendLog((std::string(LogText("＊ 文字幅調整ファイルエラー： %s の %d 行目", path.c_str(), number).c_str()) +
                 LogText(what, args...).c_str() + "\n   ---> " + l)
                    .c_str());
    };
    if (tokens.size() >= 4) {
      error("は項目数が %d と多いので読み飛ばします。", static_cast<int>(tokens.size()));
      continue;
    }
    std::string key;
    std::vector<std::string> numbers;
    double a = 0, b = 0;
    // A space as key is lost when the line is split into words, so two bare numbers mean the
    // space: "0.6 0.6" sets record 0. This also means that a digit as key needs both numbers after
    // it.
    if (tokens.size() == 2 && parseNumber(tokens[0], a) && parseNumber(tokens[1], b)) {
      key = " ";
      numbers = {tokens[0], tokens[1]};
    } else if (tokens.size() == 1) {
      // A key standing alone must be a single character, so "DEFAULT" and "%1" need their numbers.
      if (tokens[0].size() > 1) {
        error("は先頭語が不正なので読み飛ばします。");
        continue;
      }
      key = tokens[0];
    } else {
      key = tokens[0];
      numbers.assign(tokens.begin() + 1, tokens.end());
    }
    bool isDefault = strcasecmp(key.c_str(), "DEFAULT") == 0;
    int record = recordOfKey(key);
    if (!isDefault && record < 0) {
      error("は文字が不正なので読み飛ばします。");
      continue;
    }
    // Set before the numbers are checked: a known key with bad numbers still keeps the file from
    // being Invalid.
    anyKey = true;
    if (!numbers.empty()) {
      double v[2] = {0, 0};
      bool valid = numbers.size() == 2;
      for (std::size_t i = 0; valid && i < 2; ++i) valid = parseNumber(numbers[i], v[i]);
      if (!valid) {
        error("は数値が不正なので読み飛ばします。");
        continue;
      }
      if (v[0] < 0 || v[1] < 0) {
        error("は値が負で不正なため読み飛ばします。");
        continue;
      }
      current = {v[0], v[1]};
    }
    if (isDefault) {
      // The defaults are applied after the last line, so DEFAULT may stand anywhere and the last
      // one counts.
      defaults = current;
      continue;
    }
    if (entry.records[record].feed > 0) error("の文字は以前に定義されていますが、次の内容で更新します。");
    entry.records[record] = current;
  }
  // A file none of whose lines names a character or DEFAULT (unknown keys alone)
  // is invalid: it falls back on the default font's widths, not on 1.0 and 0.667.
  if (!anyKey) return ReadResult::Invalid;
  for (Width& w : entry.records) {
    if (w.feed < 0) w.feed = defaults.feed;
    if (w.width < 0) w.width = defaults.width;
  }
  return ReadResult::Ok;
}

// An empty setting means the program's folder, where the definition files are
// installed, rather than the current folder, which a library cannot rely on.
std::string folderOf(const std::string& setting) {
  std::string folder = setting.empty() ? engine().programFolder : setting;
  if (folder.empty()) return "./";
  return folder.back() == '/' ? folder : folder + "/";
}

// "C:\fonts\txt.shx" gives "txt". Both kinds of slash are cut, and a null font gives an empty
// name, which the callers read as no font.
std::string baseName(const char* font) {
  std::string name = font ? font : "";
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Half-width katakana classes: feed and width.
const Width kHalfWidth[10] = {{0.4, 0.2},   {0.4, 0.133}, {0.83, 0.5}, {0.4, 0.26},  {0.6, 0.33},
                              {0.533, 0.4}, {0.6, 0.267}, {0.6, 0.4},  {0.46, 0.26}, {0.6, 0.33}};

// Takes the second byte of a pair led by 0x85, or a single byte from 161 to 223 less 2, which
// falls into the same numbering. The result is 0 to 9, an index into kHalfWidth.
int halfWidthClass(unsigned c) {
  switch (c) {
    case 80: return 8;
    case 159:
    case 162:
    case 221: return 1;
    case 160:
    case 161:
    case 163: return 2;
    case 172: return 0;
    case 184:
    case 201: return 4;
    case 192: return 5;
    case 194:
    case 214:
    case 216: return 6;
    default: break;
  }
  if ((c >= 165 && c <= 171) || c == 173 || c == 220) return 3;
  return (c & 0x80) ? 7 : 9;
}

// "%%" codes become the bytes 1 to 3 of the special symbols or their characters.
std::string prepareText(const char* text) {
  std::string s = text ? text : "";
  // Plain ASCII without "%" or "\\" holds neither codes nor escapes.
  if (std::all_of(s.begin(), s.end(), [](char c) { return c > 0 && c != '%' && c != '\\'; })) return s;
  convertUnicodeEscapes(s, 0, 1);
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (isSjisPair(s.c_str() + i)) {
      out.append(s, i, 2);
      i += 2;
      continue;
    }
    if (s.compare(i, 2, "%%") != 0) {
      out += s[i++];
      continue;
    }
    // The added bit folds the letter to lower case, so "%%D" and "%%d" are the same.
    char c = i + 2 < s.size() ? static_cast<char>(s[i + 2] | 0x20) : '\0';
    // "%%%" stands for one percent sign.
    if (i + 2 < s.size() && s[i + 2] == '%') {
      out += '%';
      i += 3;
    } else if (c == 'd' || c == 'p' || c == 'c') {
      out += static_cast<char>(c == 'd' ? 1 : c == 'p' ? 2 : 3);
      i += 3;
    } else if (c == 'o' || c == 'u') {
      // The switches for overline and underline take up no room, so they vanish.
      i += 3;
    } else if (i + 2 < s.size() && s[i + 2] >= '0' && s[i + 2] <= '9') {
      // At most three digits belong to the code: "%%0655" gives "A" and then "5". The numbers 127
      // to 129 become the bytes 1 to 3, and numbers below 32 or above 129 count as "?".
      std::size_t j = i + 2;
      int n = 0;
      while (j < s.size() && j < i + 5 && s[j] >= '0' && s[j] <= '9') n = n * 10 + (s[j++] - '0');
      if (n == 127 || n == 128 || n == 129)
        out += static_cast<char>(n - 126);
      else if (n < 127)
        out += n < 32 ? '?' : static_cast<char>(n);
      else
        out += '?';
      i = j;
    } else {
      out += '?';
      // An unknown code counts as one "?" together with its letter; a "%%" at the end of the text
      // has no letter to skip.
      i += 2 + (i + 2 < s.size() ? 1 : 0);
    }
  }
  return out;
}

}  // namespace

bool rthDebugEnabled() { return table().debug; }

void resetRthTable() {
  RthTable& t = table();
  // Entry 0 is made anew at once, so the table is never left empty.
  t.entries.assign(1, builtInEntry());
  t.entries[0].name = currentSettings().ACADFONT_DEF;
  t.reportedFonts.clear();
  // The remembered choices hold indices into the old entries and would pick wrong widths in the
  // new ones.
  for (RthTable::Chosen& c : t.last) c.known = false;
  t.debug = false;
}

namespace {

// The definition files of a folder and whether it holds RTHDEBUG.TXT, as last
// listed. A folder's listing changes only with its modification time, so every
// read of a drawing need not list a folder of many files again; the files
// themselves are read each time.
struct RthListing {
  std::string folder;
  bool listed = false;
  struct timespec modified {};
  std::vector<std::string> found;
  bool debug = false;
};

const RthListing& listRthFolder(const std::string& folder) {
  static RthListing last;
  struct stat st {};
  // When the time cannot be read, listed stays false and the next call lists the folder again.
  const bool known = !folder.empty() && ::stat(qbase::NativePath(folder).c_str(), &st) == 0;
  if (known && last.listed && last.folder == folder && last.modified.tv_sec == st.st_mtim.tv_sec &&
      last.modified.tv_nsec == st.st_mtim.tv_nsec)
    return last;
  // The time was taken before the listing starts, so a file added meanwhile gives the folder a
  // newer time and leads to a fresh listing.
  last = RthListing{folder, known, known ? st.st_mtim : timespec{}, {}, false};
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (strcasecmp(name.c_str(), "RTHDEBUG.TXT") == 0) last.debug = true;
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".RTH") == 0 && it->is_regular_file())
      last.found.push_back(name);
  }
  // A directory is listed in no set order; sorting makes the choice among names that differ only
  // in case repeatable.
  std::sort(last.found.begin(), last.found.end());
  return last;
}

}  // namespace

// Resets the table, reads the default font's file into entry 0, then adds one entry for each other
// file. The default comes first because the files that fail take over its widths.
void loadRthFiles() {
  const CnvSettings& s = currentSettings();
  std::string folder = folderOf(s.RTH_PATH);
  RthTable& t = table();
  const RthListing& listing = listRthFolder(folder);
  const std::vector<std::string> found = listing.found;
  if (found.empty())
    appendLog(LogText("！ 文字幅調整定義ファイル群 %s が見つかりません。", (folder + "*.RTH").c_str()).c_str());
  resetRthTable();
  t.debug = listing.debug;  // after the reset, which clears it
  std::string defaultPath = folder + s.ACADFONT_DEF + ".RTH";
  // The default file may differ only in case from its name.
  for (const std::string& f : found)
    if (strcasecmp(baseName(f.c_str()).c_str(), s.ACADFONT_DEF) == 0) defaultPath = folder + f;
  RthEntry entry;
  // Unless the result is Ok, entry is not used and entry 0 keeps the built-in widths that the
  // reset gave it.
  switch (readRthFile(defaultPath, entry)) {
    case ReadResult::Ok:
      entry.name = s.ACADFONT_DEF;
      t.entries[0] = entry;
      if (t.debug)
        appendLog(LogText("： デフォルトの文字幅調整定義ファイル %s を読みます。", defaultPath.c_str()).c_str());
      break;
    case ReadResult::Invalid:
      appendLog(LogText("！ デフォルトの文字幅調整定義ファイル %s の内容が不正ですので、デフォルト値で代用します。",
                        defaultPath.c_str())
                    .c_str());
      break;
    case ReadResult::Unreadable:
      appendLog(LogText("！ デフォルトの文字幅調整定義ファイル %s を読めませんので、デフォルト値で代用します。",
                        defaultPath.c_str())
                    .c_str());
      break;
  }
  for (const std::string& f : found) {
    std::string name = baseName(f.c_str());
    bool known = false;
    for (const RthEntry& e : t.entries) known = known || strcasecmp(e.name.c_str(), name.c_str()) == 0;
    // This skips the default font's own file, already in entry 0, and later files whose names
    // differ only in case.
    if (known) continue;
    std::string path = folder + f;
    RthEntry e;
    ReadResult r = readRthFile(path, e);
    if (r == ReadResult::Ok && t.debug)
      appendLog(LogText("： 文字幅調整定義ファイル %s を読みます。", path.c_str()).c_str());
    if (r == ReadResult::Invalid)
      appendLog(
          LogText("！ 文字幅調整定義ファイル %s の内容が不正ですので、デフォルトフォント(%s)用のもので代用します。",
                  path.c_str(), s.ACADFONT_DEF)
              .c_str());
    if (r == ReadResult::Unreadable)
      appendLog(LogText("！ 文字幅調整定義ファイル %s を読めませんので、デフォルトフォント(%s)用のもので代用します。",
                        path.c_str(), s.ACADFONT_DEF)
                    .c_str());
    // A file that fails still gets an entry. Its font then has the default widths but counts as
    // known, so rthEntryOfFont does not report it.
    if (r != ReadResult::Ok) std::copy(std::begin(t.entries[0].records), std::end(t.entries[0].records), e.records);
    e.name = name;
    t.entries.push_back(e);
  }
}

namespace {

// The entry whose widths measure a proportional text of font1: the one named
// by its base name when the font is a shape font, else the default font's
// (reported once per font).
const RthEntry& rthEntryOfFont(RthTable& t, const char* font1) {
  std::string f = font1 ? font1 : "";
  std::string base = baseName(font1);
  std::size_t dot = f.rfind('.');
  // A name without an extension counts as a shape font. "arial.ttf" does not, and gets the default
  // entry even if an ARIAL.RTH was read.
  bool shx = dot == std::string::npos || strcasecmp(f.c_str() + dot, ".shx") == 0;
  for (const RthEntry& e : t.entries)
    if (shx && strcasecmp(e.name.c_str(), base.c_str()) == 0) return e;
  if (t.reportedFonts.insert(fold(f)).second) {
    appendLog(
        LogText("： 文字幅調整：英数フォント %s は文字幅調整の対象外ですので、デフォルトフォント(%s)と同じ扱いにします"
                "。",
                f.c_str(), t.entries[0].name.c_str())
            .c_str());
  }
  return t.entries[0];
}

// The entry that measures proportional text of font1 with big font font2, and
// whether that big font is none.
const RthEntry& proportionalEntry(RthTable& t, const char* font1, const char* font2, bool& noBigFont) {
  const char* f1 = font1 ? font1 : "";
  const char* f2 = font2 ? font2 : "";
  for (const RthTable::Chosen& c : t.last)
    if (c.known && c.font1 == f1 && c.font2 == f2) {
      // The same fonts as a recent measure: the same entry, and any report made.
      noBigFont = c.noBigFont;
      return t.entries[c.entry];
    }
  const RthEntry& entry = rthEntryOfFont(t, font1);
  noBigFont = baseName(font2).empty();
  // The older choice moves back before the new one is stored, so two font pairs used in turn both
  // stay remembered.
  t.last[1] = std::move(t.last[0]);
  // The subtraction needs entry to be an element of t.entries, which holds for both returns of
  // rthEntryOfFont.
  t.last[0] = {true, f1, f2, static_cast<std::size_t>(&entry - t.entries.data()), noBigFont};
  return entry;
}

}  // namespace

bool plainTextWidths(const char* font1, const char* font2, PlainTextWidths& out) {
  RthTable& t = table();
  // In debug mode the caller gets nothing here, as only getTextLen logs each character.
  if (t.debug) return false;
  bool noBigFont = false;
  const RthEntry& entry = proportionalEntry(t, font1, font2, noBigFont);
  // No copy is made: the pointer leads into the shared table and ends with the next reset or load.
  out.records = entry.records;
  out.blank = entry.records[noBigFont ? kSpaceNoBigFont : ' ' - 32];
  return true;
}

// Gives two lengths in one pass. The fixed one adds a scale pair per character, the proportional
// one adds feeds and stays 0 when propSw is 0. Bytes below 128 use the font's records; half-width
// katakana and double-byte characters have sizes of their own, whatever the font.
TextLength getTextLen(const char* text, int propSw, const char* font1, const char* font2, const double zenScale[2],
                      const double hanScale[2], int lastByFeed) {
  RthTable& t = table();
  if (t.debug) {
    appendLog(LogText("getTextLen() : string = 「%s」", text ? text : "").c_str());
    appendLog(LogText("  propSw= %d, font1= %s, font2= %s, zenScale= (%lg, %lg), hanScale= (%lg, %lg)", propSw,
                      font1 ? font1 : "", font2 ? font2 : "", zenScale[0], zenScale[1], hanScale[0], hanScale[1])
                  .c_str());
  }
  std::string s = prepareText(text);
  const RthEntry* entry = &t.entries[0];
  bool noBigFont;
  if (propSw) {
    entry = &proportionalEntry(t, font1, font2, noBigFont);
  } else {
    noBigFont = baseName(font2).empty();
  }
  TextLength result{0, {0, 0}};
  Width last{0, 0};
  for (std::size_t i = 0; i < s.size();) {
    unsigned c = static_cast<unsigned char>(s[i]);
    int type;
    Width w{0, 0};
    std::size_t len = 1;
    if (c < 128) {
      type = c <= 3 ? 6 : 7;
      // The bytes 1 to 3 lead to the records 96 to 98. Other control characters and 127 are
      // measured as "?".
      int record =
          c >= 1 && c <= 3 ? 95 + static_cast<int>(c) : (c >= 32 && c <= 126 ? static_cast<int>(c) - 32 : '?' - 32);
      if (c == ' ' && noBigFont) record = kSpaceNoBigFont;
      w = entry->records[record];
    } else if (c >= 161 && c <= 223) {
      type = 1;
      // Less 2, the byte matches the numbering of the second bytes after 0x85, so both forms share
      // one set of classes.
      w = kHalfWidth[halfWidthClass(c - 2)];
    } else {
      // A lead byte at the very end of the text has no partner and is taken alone, which keeps the
      // index within the string.
      len = i + 1 < s.size() ? 2 : 1;
      unsigned second = len == 2 ? static_cast<unsigned char>(s[i + 1]) : 0;
      if (c == 0x85) {
        // After 0x85, second bytes from 159 and those up to 96 go through the classes; the ones
        // between share one size.
        type = second >= 159 ? 2 : second <= 96 ? 3 : 4;
        w = type == 4 ? Width{0.5, 0.4} : kHalfWidth[halfWidthClass(second)];
      } else {
        type = 5;
        w = {1.2, 0.867};
      }
    }
    if (!propSw) w = {0, 0};
    if (t.debug)
      appendLog(LogText("  char=「%c」(%xh), Type=%d, feed=%f, Width=%f", static_cast<int>(c), c, type, w.feed, w.width)
                    .c_str());
    // Double-byte characters outside the 0x85 row and the special symbols take zenScale, all
    // others hanScale.
    const double* scale = type == 5 || type == 6 ? zenScale : hanScale;
    result.fixed[0] += scale[0];
    result.fixed[1] += scale[1];
    result.proportional += w.feed;
    last = w;
    i += len;
  }
  // The last character counts by its width instead of its feed unless lastByFeed is set. With the
  // built-in records "AI" adds 1.0 and 0.667 to 1.667, then 0.333 - 0.667 brings it to 1.333.
  if (!s.empty()) result.proportional += (lastByFeed ? last.feed : last.width) - last.feed;
  if (t.debug)
    appendLog(LogText("  results - propLength= %lg, fxedLength= (%lg, %lg)", result.proportional, result.fixed[0],
                      result.fixed[1])
                  .c_str());
  return result;
}

}  // namespace tessaly
