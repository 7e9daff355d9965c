/*
 * Rewrites the strings of a drawing slot: Unicode escapes, broken Shift-JIS bytes, special and
 * full-width characters, and %% codes. replaceSpecialChars sets up a pass and visits the records,
 * walkDat finds their string fields and groups, and processText runs the steps on one text and
 * stores the result in the string pool. The helpers reach the pass through gPass and the marks of
 * the current text through gMarks, so one pass must end before another begins. The order of the
 * steps matters, since each reads what the one before it wrote.
 */
#include "repair/text_codes.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/dat_types.h"
#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/status.h"
#include "base/textformat.h"
#include "dxf/text.h"
#include "repair/access.h"
#include "db/components.h"

namespace tessaly {
namespace {

// expandPercentCodes tells these three arrays apart by address when it turns a numeric code into a
// named one, so each must stay a single object.
const char kDegree[] = "\x81\x8B";
const char kPlusMinus[] = "\x81\x7D";
const char kDiameter[] = "\x83\xD3";

// The pass state of one replaceSpecialChars call.
struct TextPass {
  int slot = 0;
  // Value 1 turns on the notes about percent codes and, with FOREIGN_CNV at 1, the character
  // conversion of slot DB_CNV.
  int mode = 0;
  int version = 0;
  // 1 writes the symbols for degree, plus-minus and diameter codes; 0 leaves them as codes.
  int direct = 1;
  int escapeForm = 0;  // 0 none
  // The options handed to convertTextCodes. With these defaults only broken bytes are replaced, by
  // question marks.
  int special = 0, broken = 2, katakana = 0, fullWidth = 0;
  // Indexed like gMarks; limits each kind of note to one a pass.
  bool noteOnce[4] = {};
  // Texts of the pool already handled: a text that several fields share is
  // rewritten once, since its result would read differently a second time
  // ("%%%%%%", a literal "%%", would become "?").
  std::vector<bool> done;
};
// Points to a local of replaceSpecialChars and is null outside that call; the helpers use it
// without a test, so they must run within one.
TextPass* gPass = nullptr;

// Marks of one text met by expandPercentCodes: overline, underline, vertical bar, invalid.
bool gMarks[4];

// For a lead byte: -1 leave the "%%d", 0 trail 0xB0 (else 0xF8), 1 trail 0xF8 (else 0xB0).
int degreeTrailChoice(unsigned char lead) {
  static const signed char k80[16] = {-1, -1, 0, 0, -1, -1, -1, -1, 1, 0, 1, 1, 1, 1, 1, 0};
  static const signed char k90[16] = {0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1};
  static const signed char kE0[16] = {0, 0, 1, 1, 1, 0, 1, 0, 1, 0, -1, -1, -1, -1, -1, -1};
  // The high half of the byte picks the table and the low half the entry; a lead byte outside the
  // three ranges, such as 0xFA, gives -1.
  switch (lead & 0xF0) {
    case 0x80: return k80[lead & 15];
    case 0x90: return k90[lead & 15];
    case 0xE0: return kE0[lead & 15];
    default: return -1;
  }
}

// The %% code of a Shift-JIS special character, or null.
const char* specialCharToPercentCode(int special, unsigned code) {
  const char* percent = nullptr;
  switch (code) {
    case 0x814B:
    case 0x818B: percent = "%%d"; break;
    case 0x817D: percent = "%%p"; break;
    case 0x83B3:
    case 0x83D3:
    case 0x8455:
    case 0x8486: percent = "%%c"; break;
    default: return nullptr;
  }
  // With special at 1 the pair becomes its code, with another value two question marks.
  // convertTextCodes does not call this when special is 0.
  return special == 1 ? percent : "??";
}

// The ASCII form of a full-width Shift-JIS pair, 0 when it has none.
char fullWidthAscii(unsigned code) {
  unsigned trail = code & 0xFF;
  // The offsets turn the trail byte into ASCII: 0x824F gives 79 - 31 = 48, the digit 0, and 0x8260
  // gives 96 - 31 = 65, a capital A. Small letters take 32: 0x8281 gives 129 - 32 = 97.
  if (code >= 0x824F && code <= 0x8258) return static_cast<char>(trail - 31);
  if (code >= 0x8260 && code <= 0x8279) return static_cast<char>(trail - 31);
  if (code >= 0x8281 && code <= 0x829A) return static_cast<char>(trail - 32);
  switch (code) {
    case 0x83B4:
    case 0x8456:
    case 0x8487:
    case 0x817E: return 'X';
    case 0x8140: return ' ';
    case 0x8143: return ',';
    case 0x8144: return '.';
    case 0x8146: return ':';
    case 0x8147: return ';';
    case 0x8148: return '?';
    case 0x8149: return '!';
    case 0x814D: return '`';
    case 0x814F: return '^';
    case 0x8151: return '_';
    case 0x815B:
    case 0x815C:
    case 0x817C: return '-';
    case 0x815E: return '/';
    case 0x8162: return '|';
    case 0x8166:
    case 0x818C: return '\'';
    case 0x8168:
    case 0x818D: return '"';
    case 0x8169: return '(';
    case 0x816A: return ')';
    case 0x816D: return '[';
    case 0x816E: return ']';
    case 0x816F: return '{';
    case 0x8170: return '}';
    case 0x817B: return '+';
    case 0x8181:
    case 0x81AC: return '=';
    case 0x8183: return '<';
    case 0x8184: return '>';
    case 0x818F: return '\\';
    case 0x8190: return '$';
    case 0x8193: return '%';
    case 0x8194: return '#';
    case 0x8195: return '&';
    case 0x8196: return '*';
    case 0x8197: return '@';
    default: return 0;
  }
}

// Option 0 keeps the bytes and 2 puts one question mark for each; another value, such as 1, drops
// them.
void applyOption(std::string& out, int option, const char* bytes, int n) {
  if (option == 0) out.append(bytes, n);
  if (option == 2) out.append(static_cast<std::size_t>(n), '?');
}

// Control codes from tab to carriage return pass. The others and 0x7F do not, and convertTextCodes
// handles them as broken bytes.
bool keptAscii(unsigned char c) { return c == '^' || (c >= 0x09 && c <= 0x0D) || (c >= 0x20 && c <= 0x7E); }

void reportPercentCodeNotes(int line) {
  static const char* const kNotes[4] = {
      "： 文字列Gr.にある %%%%O（上線）は、%%%%文字変換の対象からはずしました。（%d行目からの要素中の文字列など）",
      "： 文字列Gr.にある %%%%U（下線）は、%%%%文字変換の対象からはずしました。（%d行目からの要素中の文字列など）",
      "： 文字列Gr.にある "
      "%%%%v（縦仕切り線）は、%%%%文字変換の対象からはずしました。（%d行目からの要素中の文字列など）",
      "＊ 文字列Gr.にある不正な%%%%文字は、?文字で置換しました。（%d行目からの要素中の文字列など）"};
  for (int i = 0; i < 4; ++i) {
    if (!gMarks[i] || gPass->noteOnce[i]) continue;
    gPass->noteOnce[i] = true;
    appendLog(LogText(kNotes[i], line).c_str());
  }
}

// The steps of one text on a working copy; true when convertTextCodes changed it.
bool replaceInText(std::string& text, int mtextLine) {
  TextPass& p = *gPass;
  // Escapes go first, so the characters they yield pass through the conversions below.
  if (p.escapeForm) convertUnicodeEscapes(text, 0, p.escapeForm);
  // Has to precede convertTextCodes, where a percent sign after a lead byte is no valid trail: the
  // two bytes would become question marks and the code would be lost.
  if (p.slot == DB_ORG) repairBrokenDegreeCodes(text, mtextLine);
  bool changed = false;
  if (p.slot == DB_ORG || (p.mode == 1 && currentSettings().FOREIGN_CNV == 1))
    changed = convertTextCodes(text, p.special, p.broken, p.katakana, p.fullWidth);
  // Comes last and so also meets the codes convertTextCodes has just written for special
  // characters; direct is 0 in that case, which keeps them as codes.
  if (p.slot == DB_CNV) expandPercentCodes(text, p.direct);
  return changed;
}

// Whether no step can change the text or note anything about it: every byte is one that
// the code conversions keep, with no "%" of a percent code and no backslash of a Unicode escape.
bool untouchedText(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (!keptAscii(*p) || *p == '%' || *p == '\\') return false;
  return true;
}

// Runs the steps on the text of a string ID and stores a changed result.
// Returns the ID to keep (a fixed text of the pool is never rewritten).
int processText(int id, const Dat& dat, int code, bool mtext) {
  if (id <= 0) return id;
  std::vector<bool>& done = gPass->done;
  // Fixed texts are not marked as done: they stay unchanged, and each field holding one must
  // receive the replacement ID. IDs registered during the pass lie beyond done and are not marked
  // either.
  if (id > FIXED_STR_ID_COUNT && static_cast<std::size_t>(id) < done.size()) {
    if (done[static_cast<std::size_t>(id)]) return id;
    done[static_cast<std::size_t>(id)] = true;
  }
  const char* original = strText(id);
  if (untouchedText(original)) return id;
  std::string text = original;
  // expandPercentCodes clears the marks too, but runs for DB_CNV only; without this line, marks
  // left by an earlier pass could be reported for this text.
  std::memset(gMarks, 0, sizeof gMarks);
  bool changed = replaceInText(text, mtext ? dat.line : 0);
  if (gPass->mode == 1) reportPercentCodeNotes(dat.line);
  if (changed) reportHiddenChars(dat.line, dat.type, code, gPass->mode, 0);
  if (text == original) return id;
  if (id <= FIXED_STR_ID_COUNT) return strRegister(text.c_str());
  // The text changes under its old ID, so other fields that share it see the result without being
  // written.
  dbStrChange(gPass->slot, id, text.c_str());
  return id;
}

void fieldStep(Dat& dat, char* field, int code = -2, bool mtext = false) {
  if (!field || !fieldPresent(field)) return;
  int id = fieldInt(field);
  int kept = processText(id, dat, mtext ? -1 : code, mtext);
  if (kept != id) setFieldInt(field, kept);
}

void groupStep(Dat& dat, Grp*& grps, int count, int kind) {
  for (int i = 0; grps && i < count; ++i) {
    Grp g = grps[i];
    if ((g.valueType != GVT_STR && g.valueType != GVT_STR_VERBATIM) || !isTextGroupCode(kind, g.code)) continue;
    int kept = processText(g.value.i, dat, g.code, false);
    if (kept == g.value.i) continue;
    // Reached only when the ID changed, which happens for fixed texts. grps is a reference, so the
    // write goes to the array that ownGroups leaves in it.
    ownGroups(grps, count);
    grps[i].value.i = kept;
  }
}

// Only codes whose field holds a string ID belong in these lists, since fieldStep reads the field
// as one. A -1 ends each list, and a type not named here gives null.
const int* fieldCodes(int type) {
  static const int kText[] = {1, 7, -1}, kBlock[] = {3, 1, 4, -1}, kDimension[] = {2, 1, 3, -1}, kInsert[] = {2, -1},
                   kAttdef[] = {1, 7, 3, 2, -1}, kAttrib[] = {1, 2, 7, -1}, kOne[] = {1, -1}, kTwo[] = {2, -1},
                   kSeven[] = {7, -1}, kThree[] = {3, -1}, kTolerance[] = {3, 1, -1}, kArcText[] = {1, 2, 3, 7, -1},
                   kRtext[] = {1, 7, -1}, kDimstyle[] = {3, 4, 5, 6, 7, -1}, kSix[] = {6, -1}, kStyle[] = {3, 4, -1};
  switch (type) {
    case DT_TEXT: return kText;
    case DT_BLOCK: return kBlock;
    case DT_DIMENSION: return kDimension;
    case DT_INSERT: return kInsert;
    case DT_ATTDEF: return kAttdef;
    case DT_ATTRIB: return kAttrib;
    case DT_VIEWPORT: return kOne;
    case DT_MLINE: return kTwo;
    case DT_MTEXT: return kSeven;
    case DT_LEADER: return kThree;
    case DT_TOLERANCE: return kTolerance;
    case DT_ARCALIGNEDTEXT: return kArcText;
    case DT_RTEXT: return kRtext;
    case DT_DIMSTYLE: return kDimstyle;
    case DT_LAYER: return kSix;
    case DT_LTYPE: return kThree;
    case DT_STYLE: return kStyle;
    case DT_MLINESTYLE: return kThree;
    default: return nullptr;
  }
}

void walkDat(int kind, Dat& dat) {
  if (dat.component)
    if (const int* codes = fieldCodes(dat.type))
      for (; *codes >= 0; ++codes) fieldStep(dat, componentField(dat, *codes), -2);
  if (dat.component) {
    void* c = dat.component;
    switch (dat.type) {
      case DT_VIEWPORT: {
        int n = componentCount(c, VIEWPORT_FROZEN_COUNT);
        char* names = componentPointer<char>(c, VIEWPORT_FROZEN_FLAGS);
        for (int i = 0; names && i < n; ++i) fieldStep(dat, names + i * sizeof(DxfIntVal));
        break;
      }
      // The text of an MTEXT is kept out of fieldCodes because it needs the mtext flag, through
      // which a repaired degree code is logged with the element's line.
      case DT_MTEXT: fieldStep(dat, componentField(dat, 1), -1, true); break;
      case DT_LTYPE: {
        Grp* groups = componentPointer<Grp>(c, LTYPE_GROUPS);
        groupStep(dat, groups, componentCount(c, LTYPE_GROUP_COUNT), kind);
        break;
      }
      case DT_MLINESTYLE: {
        int n = componentCount(c, MLINESTYLE_ELEMENT_COUNT);
        char* e = componentPointer<char>(c, MLINESTYLE_ELEMENTS);
        for (int i = 0; e && i < n; ++i) fieldStep(dat, e + i * MLINESTYLE_ELEMENT_SIZE + 16);
        break;
      }
      default: break;
    }
  }
  // Raw groups are walked only for types that keep them, extended data and unmapped groups for
  // every record.
  if (keepsGroups(dat.type)) groupStep(dat, dat.grps, dat.grpCount, kind);
  groupStep(dat, dat.xdata.grps, dat.xdata.count, kind);
  groupStep(dat, dat.unmapped.grps, dat.unmapped.count, kind);
}

}  // namespace

// A negative type gives false, and the range tests keep the index inside the table.
bool keepsGroups(int type) {
  // A code past the table is an object's.
  return type >= DAT_TYPE_COUNT || (type >= 0 && DatTypeTraits[type].keepsGroups);
}

// Joins a lead byte and the %%p or %%d right behind it into one two-byte character: 0x83 and "%%p"
// give 0x83 0xF1. For "%%d" two trail bytes are possible, so the choice is logged with its
// alternative.
void repairBrokenDegreeCodes(std::string& text, int mtextLine) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The upper-case forms are the same codes and are repaired alike.
    bool percent = text.compare(i + 1, 3, "%%p") == 0 || text.compare(i + 1, 3, "%%P") == 0;
    // compare accepts a start equal to the length, so i + 1 needs no test at the last character.
    bool degree = text.compare(i + 1, 3, "%%d") == 0 || text.compare(i + 1, 3, "%%D") == 0;
    if (isSjisLeadByte(c) && (percent || degree)) {
      if (percent) {
        out += static_cast<char>(c);
        out += '\xF1';
        i += 4;
        continue;
      }
      int choice = degreeTrailChoice(c);
      if (choice < 0) {
        out.append(text, i, 4);
        i += 4;
        continue;
      }
      // The third byte ends the string for the log; only two bytes go into the text.
      char chosen[3] = {static_cast<char>(c), static_cast<char>(choice == 0 ? 0xB0 : 0xF8), 0};
      char other[3] = {static_cast<char>(c), static_cast<char>(choice == 0 ? 0xF8 : 0xB0), 0};
      if (mtextLine > 0)
        appendLog(LogText("＊ %d行目からのMTEXT要素の文字コード列 %02Xh,%%%%d "
                          "は文字「%s」に直しましたが、「%s」である可能性もあります。",
                          mtextLine, c, chosen, other)
                      .c_str());
      else
        appendLog(
            LogText("＊ 不正な文字コード列 %02Xh,%%%%d は文字「%s」に直しましたが、「%s」である可能性もあります。", c,
                    chosen, other)
                .c_str());
      out.append(chosen, 2);
      i += 4;
    } else if (isSjisLeadByte(c)) {
      // A pair is copied whole, so that its trail byte, which may look like a lead byte, is not
      // tested on its own.
      bool pair = i + 1 < text.size() && isSjisTrailByte(static_cast<unsigned char>(text[i + 1]));
      out.append(text, i, pair ? 2 : 1);
      i += pair ? 2 : 1;
    } else if (c >= 166 && c <= 223 && degree) {
      // After a half-width katakana the code gives way to 0xB0, the half-width long-vowel mark.
      out += static_cast<char>(c);
      out += '\xB0';
      i += 4;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  text = out;
}

bool convertTextCodes(std::string& text, int special, int broken, int katakana, int fullWidth) {
  const std::string before = text;
  if (special != 0) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (!isSjisLeadByte(c)) {
        out += text[i++];
        continue;
      }
      if (i + 1 >= text.size()) {
        applyOption(out, broken, text.c_str() + i, 1);
        ++i;
        continue;
      }
      unsigned code = c << 8 | static_cast<unsigned char>(text[i + 1]);
      // A pair outside the table is copied without a look at its trail byte; that test belongs to
      // the second pass.
      if (const char* r = specialCharToPercentCode(special, code))
        out += r;
      else
        out.append(text, i, 2);
      i += 2;
    }
    text = out;
  }
  if (katakana != 0 || broken != 0 || fullWidth != 0) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (keptAscii(c)) {
        out += text[i++];
      } else if (c >= 161 && c <= 223) {
        applyOption(out, katakana, text.c_str() + i, 1);
        ++i;
      } else if (!isSjisLeadByte(c) || i + 1 >= text.size()) {
        applyOption(out, broken, text.c_str() + i, 1);
        ++i;
      } else if (!isSjisTrailByte(static_cast<unsigned char>(text[i + 1]))) {
        applyOption(out, broken, text.c_str() + i, 2);
        i += 2;
      } else {
        unsigned code = c << 8 | static_cast<unsigned char>(text[i + 1]);
        if (fullWidth == 0)
          out.append(text, i, 2);
        else if (char a = fullWidthAscii(code))
          out += a;
        else
          out += "??";
        i += 2;
      }
    }
    text = out;
  }
  return text != before;
}

void expandPercentCodes(std::string& text, int direct) {
  const CnvSettings& s = currentSettings();
  const bool interpret = s.SPECIALCHAR_CNV == 1;
  const bool fromGx5 = !isOlderVersion(s.CNV_VER, DXF_GX5);
  std::memset(gMarks, 0, sizeof gMarks);
  // A plain byte search is enough, since Shift-JIS trail bytes start at 0x40 and a percent sign is
  // 0x25. Each branch moves at past its own output, so that is not read again as a code.
  for (std::size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%", at)) {
    std::string rest = text.substr(at + 2);
    auto starts = [&](const char* p) { return rest.compare(0, std::strlen(p), p) == 0; };
    const char* number = starts("127") || starts("176")   ? kDegree
                         : starts("128")                  ? kPlusMinus
                         : starts("129") || starts("248") ? kDiameter
                                                          : nullptr;
    char letter = rest.empty() ? 0 : static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
    const char* named = letter == 'c' ? kDiameter : letter == 'd' ? kDegree : letter == 'p' ? kPlusMinus : nullptr;
    // With SPECIALCHAR_CNV off, or for the symbol codes when direct is 0, a code stays a code and
    // at most its spelling changes at the end of the loop.
    bool toStep2 = !interpret || ((number || named) && direct == 0);
    if (!toStep2) {
      if (number) {
        text.replace(at, 5, number);
        at += 2;
      } else if (named) {
        text.replace(at, 3, named);
        at += 2;
      } else if (starts("%")) {
        text.replace(at, 3, "%");
        at += 1;
      } else if (letter == 'o' || letter == 'u' || starts("v")) {
        // O and U count in either case, the vertical bar only as a small v. The code itself stays
        // in the text.
        gMarks[letter == 'o' ? 0 : letter == 'u' ? 1 : 2] = true;
        at += 3;
      } else if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) {
        std::size_t digits = 1;
        int value = rest[0] - '0';
        if (rest.size() > 1 && std::isdigit(static_cast<unsigned char>(rest[1])))
          value = value * 10 + rest[digits++] - '0';
        if (digits == 2 && rest.size() > 2 && std::isdigit(static_cast<unsigned char>(rest[2])) &&
            value * 10 + (rest[2] - '0') < 300)
          value = value * 10 + rest[digits++] - '0';
        if (value >= 32 && value <= 126) {
          text.replace(at, 2 + digits, 1, static_cast<char>(value));
          at += 1;
        } else {
          text.replace(at, 2 + digits, "??");
          gMarks[3] = true;
          at += 2;
        }
      } else if (rest.empty()) {
        text.replace(at, 2, "?");
        gMarks[3] = true;
        at += 1;
      } else {
        std::size_t next = isSjisPair(rest.c_str()) ? 2 : 1;
        text.replace(at, 2 + next, std::string(1 + next, '?'));
        gMarks[3] = true;
        at += 1 + next;
      }
      continue;
    }
    // From GX5 on a numeric symbol code is written by name, so "%%127" becomes "%%d"; for older
    // versions the number stays.
    if (fromGx5 && number) {
      text.replace(at, 5, number == kDegree ? "%%d" : number == kPlusMinus ? "%%p" : "%%c");
      at += 3;
    } else {
      at += 2;
    }
  }
}

void replaceSpecialChars(int slot, int mode, int version) {
  const CnvSettings& s = currentSettings();
  TextPass pass;
  pass.slot = slot;
  pass.mode = mode;
  pass.version = version;
  // Conversion to ASCII would be undone by writing two-byte symbols afterwards, so it turns direct
  // off.
  pass.direct = mode == 1 && s.FOREIGN_CNV == 1 ? 0 : 1;
  if (slot == DB_CNV) {
    // UNICODE_CNV wins over the version; without it only R13J gets a form.
    pass.escapeForm = s.UNICODE_CNV == 1 ? 1 : version == DXF_R13J ? 2 : 0;
    pass.special = 1;
    pass.katakana = 2;
    pass.fullWidth = 1;
    status().setMessage("文字置換");
  }
  // One more than the last ID, because the IDs index it directly.
  pass.done.assign(static_cast<std::size_t>(db().pool.lastId) + 1, false);
  gPass = &pass;
  struct Reset {
    // Runs on each way out, exceptions included, since pass ends with this call.
    ~Reset() { gPass = nullptr; }
  } reset;
  // The result is thrown away, so the count taken after the walk covers this pass alone.
  takeUnheldEscapes();
  for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind)
    forEachDat(slot, kind, [&](Cts&, Dat& dat) { walkDat(kind, dat); });
  // A character the version takes no escape for and code page 932 lacks becomes "__": said.
  if (const UnheldEscapes unheld = takeUnheldEscapes(); unheld.count > 0) {
    appendLog(
        LogText("＊ シフトJISに無い文字 %d 個を「__」に置換しました。（%sなど）", unheld.count, unheld.first.c_str())
            .c_str());
    noteLoss(LogText("シフトJISに無い%d文字を「__」に置換（%sなど）", unheld.count, unheld.first.c_str()).c_str());
  }
}

}  // namespace tessaly
