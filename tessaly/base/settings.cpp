/*
 * Turns a text of keyword and value lines into a list of CnvSettings records and manages the
 * memory those records own. Two tables, built from the same macros that declare the record's
 * fields, tell the reader where a value goes and how many lines it takes. Values gather in one
 * working record, which moves into the engine's block list at the next block marker or at the end
 * of the text; the fix-ups then run over the whole list. A record owns its lists through plain
 * pointers, so a struct assignment can only hand them over, and a second owner needs the deep
 * copy.
 */
#include "base/settings.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/engine_state.h"
#include "base/memory.h"
#include "qbase/cp932.h"
#include "qbase/files.h"

namespace tessaly {
namespace {

constexpr int kListStartCapacity = 100;
constexpr int kListCapacityStep = 50;
constexpr std::size_t kLineLimit = 255;

// Kept for the whole process, outside the engine state. fixUp reads it while a settings file is
// read, so setting it later does not change blocks already in the list.
int gLastAnalysedVersion = -1;

enum class ValueKind { Int, Real, Text };

// Where a scalar keyword's value lives in the record.
struct ScalarKeyword {
  const char* name;
  ValueKind kind;
  std::size_t offset;
  std::size_t size;     // text fields: bytes including the terminator
  std::ptrdiff_t flag;  // offset of the presence flag, -1 when none
};

// The length of kinds is also the number of value lines an entry takes: "trt" means three lines,
// text, real, text. It must not exceed the four element arrays of SettingsList.
struct ListKeyword {
  const char* name;
  std::size_t offset;
  bool dropEqualPairs;
  const char* kinds;  // one of i, r, t per element
};

#define S_I(name, def) {#name, ValueKind::Int, offsetof(CnvSettings, name), 0, -1},
#define S_R(name, def) {#name, ValueKind::Real, offsetof(CnvSettings, name), 0, -1},
#define S_T(name, size, def) {#name, ValueKind::Text, offsetof(CnvSettings, name), size, -1},
#define S_IP(name, def) {#name, ValueKind::Int, offsetof(CnvSettings, name), 0, offsetof(CnvSettings, has_##name)},
#define S_RP(name, def) {#name, ValueKind::Real, offsetof(CnvSettings, name), 0, offsetof(CnvSettings, has_##name)},
#define S_TP(name, size, def) \
  {#name, ValueKind::Text, offsetof(CnvSettings, name), size, offsetof(CnvSettings, has_##name)},
// A text field's size here is the size of its array in the record, so a value is bounded by its
// own field. Presence flags are found by the has_ prefix on the keyword's name.
constexpr ScalarKeyword kScalars[] = {TESSALY_SCALAR_SETTINGS(S_I, S_R, S_T, S_IP, S_RP, S_TP)};
#undef S_I
#undef S_R
#undef S_T
#undef S_IP
#undef S_RP
#undef S_TP
static_assert(std::size(kScalars) == 100, "100 scalar keywords");

#define L_ENTRY(name, drop, kinds) {#name, offsetof(CnvSettings, name), drop != 0, kinds},
constexpr ListKeyword kLists[] = {TESSALY_LIST_SETTINGS(L_ENTRY)};
#undef L_ENTRY
static_assert(std::size(kLists) == 24, "24 list keywords");

SettingsList& listOf(CnvSettings& block, const ListKeyword& key) {
  return *reinterpret_cast<SettingsList*>(reinterpret_cast<char*>(&block) + key.offset);
}
const SettingsList& listOf(const CnvSettings& block, const ListKeyword& key) {
  return *reinterpret_cast<const SettingsList*>(reinterpret_cast<const char*>(&block) + key.offset);
}

int elementCount(const ListKeyword& key) { return static_cast<int>(std::strlen(key.kinds)); }

ValueKind elementKind(const ListKeyword& key, int element) {
  switch (key.kinds[element]) {
    case 'i': return ValueKind::Int;
    case 'r': return ValueKind::Real;
    default: return ValueKind::Text;
  }
}

// The leading decimal number of a line as "%d" reads it, refused beyond int32.
std::optional<int32_t> parseInt(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  // A sign must be followed directly by a digit: "-5 mm" gives -5, while "- 5" and "abc" give no
  // value.
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (*digits < '0' || *digits > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(p, &end, 10);
  // The 64-bit result is checked before narrowing, so 3000000000 is refused rather than wrapped to
  // a negative number.
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

std::optional<double> parseReal(const char* line) {
  char* end = nullptr;
  double v = std::strtod(line, &end);
  if (end == line) return std::nullopt;
  return v;
}

// One cleaned line: blanks and tabs before the first other character dropped,
// line ends at its end removed.
void cleanLine(std::string& line) {
  // Blanks at the end of a line are kept, which matters to the whole-line keyword comparison.
  std::size_t start = line.find_first_not_of(" \t");
  line.erase(0, start == std::string::npos ? line.size() : start);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
}

// Splits the file into lines the way the reader takes them: a line ends at a
// line feed or after 255 bytes, whichever comes first.
class LineSource {
 public:
  explicit LineSource(std::string content) : content_(std::move(content)) {}
  bool readSettingsLine(std::string& line) {
    if (pos_ >= content_.size()) return false;
    std::size_t end = pos_;
    // The line feed counts towards the limit and stays in the piece until cleanLine removes it. A
    // line of 300 characters is returned as one of 255 and one of 45, and the second is then taken
    // as a line of its own.
    while (end < content_.size() && end - pos_ < kLineLimit) {
      if (content_[end++] == '\n') break;
    }
    line.assign(content_, pos_, end - pos_);
    pos_ = end;
    cleanLine(line);
    return true;
  }

 private:
  std::string content_;
  std::size_t pos_ = 0;
};

// Converts a cleaned line into an integer, a real or a text (of `size` bytes
// with its terminator) at the destination. A line without a number leaves the
// destination as it was.
void parseSettingValue(const std::string& line, ValueKind kind, void* destination, std::size_t size) {
  switch (kind) {
    case ValueKind::Int:
      if (auto v = parseInt(line.c_str())) std::memcpy(destination, &*v, sizeof(int32_t));
      break;
    case ValueKind::Real:
      if (auto v = parseReal(line.c_str())) std::memcpy(destination, &*v, sizeof(double));
      break;
    case ValueKind::Text: qbase::CopyCut(static_cast<char*>(destination), size, line); break;
  }
}

void storeScalar(CnvSettings& block, const ScalarKeyword& key, const std::string& line) {
  char* base = reinterpret_cast<char*>(&block);
  parseSettingValue(line, key.kind, base + key.offset, key.size);
  // The flag records that the keyword occurred, even if its line held no number and the field kept
  // its earlier value. A repeated keyword overwrites the value before it.
  if (key.flag >= 0) {
    int32_t one = 1;
    std::memcpy(base + key.flag, &one, sizeof one);
  }
}

void* makeElementValue(ValueKind kind, const std::string& line) {
  std::size_t size = kind == ValueKind::Int    ? sizeof(int32_t)
                     : kind == ValueKind::Real ? sizeof(double)
                                               : line.size() + 1;
  // Zeroed memory gives a numeric element without a readable number the value 0, unlike a scalar,
  // which keeps what it had. A text takes its length plus the terminator, so "ABC" needs 4 bytes.
  void* value = memAllocZero(size);
  parseSettingValue(line, kind, value, size);
  return value;
}

bool equalValues(ValueKind kind, const void* a, const void* b) {
  if (kind == ValueKind::Int) return *static_cast<const int32_t*>(a) == *static_cast<const int32_t*>(b);
  if (kind == ValueKind::Real) return *static_cast<const double*>(a) == *static_cast<const double*>(b);
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

void growList(SettingsList& list, int elements) {
  int capacity = list.capacity + kListCapacityStep;
  for (int e = 0; e < elements; ++e) {
    list.elements[e] = memReallocArray(list.elements[e], capacity);
    std::memset(list.elements[e] + list.capacity, 0, sizeof(void*) * kListCapacityStep);
  }
  list.capacity = capacity;
}

// Reads one list entry; false when the file ended before all its lines.
bool readListEntry(CnvSettings& block, const ListKeyword& key, LineSource& lines) {
  SettingsList& list = listOf(block, key);
  int elements = elementCount(key);
  // Room is made before any value is stored, because slot number count must exist in every element
  // array: the 101st entry raises the capacity from 100 to 150.
  if (list.count >= list.capacity) growList(list, elements);
  std::string line;
  for (int e = 0; e < elements; ++e) {
    if (!lines.readSettingsLine(line)) {
      // The entry is not counted: the values made for it go.
      for (int made = 0; made < e; ++made) {
        memFree(list.elements[made][list.count]);
        list.elements[made][list.count] = nullptr;
      }
      return false;
    }
    list.elements[e][list.count] = makeElementValue(elementKind(key, e), line);
  }
  // Comparing both values as the kind of element 0 relies on the lists with this option being
  // declared "tt" or "ii". A pair such as 7 and 7 is read and released without being counted; its
  // slot is free for the next entry. Texts compare with case, unlike keywords.
  if (key.dropEqualPairs &&
      equalValues(elementKind(key, 0), list.elements[0][list.count], list.elements[1][list.count])) {
    for (int e = 0; e < elements; ++e) {
      memFree(list.elements[e][list.count]);
      list.elements[e][list.count] = nullptr;
    }
    return true;
  }
  ++list.count;
  return true;
}

// Runs once the values are final, since a later line of the file may still change any of them.
void fixUp(CnvSettings& block) {
  if (block.ORG_VER == -1) block.ORG_VER = gLastAnalysedVersion;
  // "Unknown" and "undefined" are no versions to write: as a target they mean the drawing's own, as -1 does.
  if (block.CNV_VER == -1 || block.CNV_VER == DXF_UNKNOWN || block.CNV_VER == DXF_UNDEFINED)
    block.CNV_VER = gLastAnalysedVersion;
  // A nonzero general switch overrides the three specific ones wherever they stood in the file;
  // zero leaves them as read.
  if (block.BLOCK_CNV != 0) block.BLKCNV_GENERAL = block.BLKCNV_DISTORT = block.BLKCNV_MIRROR = block.BLOCK_CNV;
  // Only a negative distance is replaced, so 0 is kept here; the line count below also replaces 0.
  if (block.HATCH_LDIST < 0) block.HATCH_LDIST = 1.0;
  if (block.SOLID_LDIST < 0) block.SOLID_LDIST = 1.0;
  if (block.SOLID_LNUMMIN <= 0) block.SOLID_LNUMMIN = 3;
  if (block.PNTCNV_R < 0) block.PNTCNV_R = 0.1;
}

bool isKeyword(const std::string& line, const char* keyword) { return strcasecmp(line.c_str(), keyword) == 0; }

// Takes over the lists the record points to. The array may move as it grows, so pointers to
// earlier blocks must not be held across this call.
void appendBlock(SettingsBlocks& list, const CnvSettings& block) {
  list.blocks = memReallocArray(list.blocks, list.count + 1);
  list.blocks[list.count++] = block;
}

// The working record while a file is read; frees its lists unless handed over.
struct WorkingRecord {
  CnvSettings block;
  WorkingRecord() { resetSettingsBlock(block); }
  ~WorkingRecord() { freeSettingsBlock(block); }
  // Hands the lists over to the block list and starts a fresh record.
  CnvSettings release() {
    // The struct copy carries the list pointers out, and the reset replaces them here without
    // freeing, which leaves the caller as their one owner.
    CnvSettings out = block;
    resetSettingsBlock(block);
    return out;
  }
};

}  // namespace

int lastAnalysedVersion() { return gLastAnalysedVersion; }
void setLastAnalysedVersion(int version) { gLastAnalysedVersion = version; }

// Does not free lists the block already holds: call freeSettingsBlock first, or hand them over.
// Presence flags start at 0 even though their values receive defaults.
void resetSettingsBlock(CnvSettings& block) {
  std::memset(&block, 0, sizeof block);
  block.kind = CMD_ALL;
#define D_I(name, def) block.name = def;
#define D_R(name, def) block.name = def;
#define D_T(name, size, def) qbase::CopyCut(block.name, size, def);
  TESSALY_SCALAR_SETTINGS(D_I, D_R, D_T, D_I, D_R, D_T)
#undef D_I
#undef D_R
#undef D_T
  for (const ListKeyword& key : kLists) {
    SettingsList& list = listOf(block, key);
    list.capacity = kListStartCapacity;
    for (int e = 0; e < elementCount(key); ++e) list.elements[e] = memAllocArray<void*>(kListStartCapacity);
  }
}

void freeSettingsBlock(CnvSettings& block) {
  for (const ListKeyword& key : kLists) {
    SettingsList& list = listOf(block, key);
    // All four arrays are visited because unused ones are null after a reset. Clearing pointers
    // and counts makes a second call harmless, which the empty placeholder blocks also rely on.
    for (int e = 0; e < 4; ++e) {
      if (!list.elements[e]) continue;
      for (int i = 0; i < list.count; ++i) memFree(list.elements[e][i]);
      memFree(list.elements[e]);
      list.elements[e] = nullptr;
    }
    list.count = 0;
    list.capacity = 0;
  }
}

void copySettingsBlock(CnvSettings& dst, const CnvSettings& src) {
  if (&dst == &src) return;
  // The old lists must go before the assignment overwrites their pointers, so dst has to be a
  // reset, zeroed or freed block, not raw memory.
  freeSettingsBlock(dst);
  // For a moment both records share the same lists; the loop then gives dst arrays and values of
  // its own. A null array stays null.
  dst = src;
  for (const ListKeyword& key : kLists) {
    const SettingsList& from = listOf(src, key);
    SettingsList& to = listOf(dst, key);
    for (int e = 0; e < elementCount(key); ++e) {
      if (!from.elements[e]) continue;
      to.elements[e] = memAllocArray<void*>(from.capacity);
      for (int i = 0; i < from.count; ++i) {
        ValueKind kind = elementKind(key, e);
        std::size_t size = kind == ValueKind::Int    ? sizeof(int32_t)
                           : kind == ValueKind::Real ? sizeof(double)
                                                     : std::strlen(static_cast<const char*>(from.elements[e][i])) + 1;
        to.elements[e][i] = memAllocZero(size);
        std::memcpy(to.elements[e][i], from.elements[e][i], size);
      }
    }
  }
}

void freeSettings(SettingsBlocks& list) {
  for (int i = 0; i < list.count; ++i) freeSettingsBlock(list.blocks[i]);
  memFree(list.blocks);
  list.blocks = nullptr;
  list.count = 0;
}

void freeSettings() {
  EngineState& e = engine();
  // The current settings may be a block of the list about to be freed, so the pointer is cleared
  // unless it refers to the separately kept record.
  if (e.currentSettings != &e.savedSettings) e.currentSettings = nullptr;
  freeSettings(e.settings);
}

int readSettingsFile(const char* path) {
  if (!path) return 0;
  auto content = qbase::ReadWholeFile(path);
  if (!content) return 0;
  // The old blocks go only after the new content is in memory, so a failed read leaves them
  // untouched.
  freeSettings();
  SettingsBlocks& list = engine().settings;
  LineSource lines(std::move(*content));
  WorkingRecord work;
  int result = 1;
  std::string line;
  while (result == 1 && lines.readSettingsLine(line)) {
    // Only this line is passed over. The text after it goes through the same keyword tests and is
    // dropped when it matches none.
    if (isKeyword(line, "COMMENT")) continue;
    int blockKind = isKeyword(line, "CMD_ALL")    ? CMD_ALL
                    : isKeyword(line, "CMD_PART") ? CMD_PART
                    : isKeyword(line, "CMD_UNDO") ? CMD_UNDO
                                                  : -1;
    // The last list entry is an empty placeholder for the block being read. With CMD_ALL then
    // CMD_PART, the first marker adds placeholder 0; the second fills it from the working record
    // and adds placeholder 1, which is filled after the loop. Values read before the first marker
    // are discarded.
    if (blockKind >= 0) {
      if (list.count > 0) {
        freeSettingsBlock(list.blocks[list.count - 1]);
        list.blocks[list.count - 1] = work.release();
      } else {
        freeSettingsBlock(work.block);
        resetSettingsBlock(work.block);
      }
      CnvSettings empty{};
      appendBlock(list, empty);
      work.block.kind = blockKind;
      continue;
    }
    bool handled = false;
    for (const ScalarKeyword& key : kScalars) {
      if (!isKeyword(line, key.name)) continue;
      handled = true;
      std::string value;
      if (!lines.readSettingsLine(value)) {
        result = 0;
        break;
      }
      storeScalar(work.block, key, value);
      break;
    }
    if (handled) continue;
    for (const ListKeyword& key : kLists) {
      if (!isKeyword(line, key.name)) continue;
      if (!readListEntry(work.block, key, lines)) result = 0;
      break;
    }
  }
  // A file without a marker still yields one block, of kind CMD_ALL from the reset, holding what
  // was read.
  if (list.count == 0) {
    CnvSettings empty{};
    appendBlock(list, empty);
  }
  // Also reached when value lines were missing, so the unfinished block is kept with the values it
  // had.
  freeSettingsBlock(list.blocks[list.count - 1]);
  list.blocks[list.count - 1] = work.release();
  for (int i = 0; i < list.count; ++i) fixUp(list.blocks[i]);
  return result;
}

// Any direction other than 1 restores. The comment text is copied as a whole array, which needs
// both ADD_COMMENT fields to stay the same size.
void carrySettings(CnvSettings& settings, CarriedSettings& carried, int direction) {
  if (direction == 1) {
    carried.DECIMAL_NUM = settings.DECIMAL_NUM;
    carried.NEWLINE_CNV = settings.NEWLINE_CNV;
    carried.KANJI_CNV = settings.KANJI_CNV;
    carried.COMMENT_CNV = settings.COMMENT_CNV;
    std::memcpy(carried.ADD_COMMENT, settings.ADD_COMMENT, sizeof carried.ADD_COMMENT);
  } else {
    settings.DECIMAL_NUM = carried.DECIMAL_NUM;
    settings.NEWLINE_CNV = carried.NEWLINE_CNV;
    settings.KANJI_CNV = carried.KANJI_CNV;
    settings.COMMENT_CNV = carried.COMMENT_CNV;
    std::memcpy(settings.ADD_COMMENT, carried.ADD_COMMENT, sizeof settings.ADD_COMMENT);
  }
}

}  // namespace tessaly
