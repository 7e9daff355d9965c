/*
 * Brings symbol names into the form a DXF version accepts and carries each change back into the
 * drawing's tables. A name first goes through normalizeSymbolName, which decodes escapes, cuts and
 * replaces characters; repairSymbolName then uppercases it, makes it unique and reports it;
 * repairTableNames does this for the records of one list and stores the result. The steps share
 * the length limit in db(), which has to be set beforehand, and a flag that keeps the lowercase
 * message to one per run. Slot 0 keeps the name as read beside the repaired one, so references can
 * be matched by it.
 */
#include "repair/names.h"

#include <algorithm>
#include <cstring>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "db/components.h"
#include "dxf/text.h"
#include "qbase/cp932.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// Lists 0 to 12 have names of their own in symbol-name messages; the later
// ones up to THUMBNAILIMAGE use their list captions.
const char* const kSymbolListNames[] = {"ヘッダー変数",   "CLASSES",          "線種",         "画層",
                                        "字体",           "アプリケーション", "寸法スタイル", "視点",
                                        "ユーザー座標系", "ビューポート",     "DWGMGR",       "ブロック・レコード",
                                        "複合図形"};

bool gLowercaseReported = false;

// The one character besides "$-_", letters and digits that a list allows, or 0.
char extraCharacter(int kind) {
  // The asterisk lets through names such as *ACTIVE and *MODEL_SPACE, the bar those of external
  // references such as XREF|WALL. The listed kinds are matched before the range in the default
  // case, so VPORT gets the asterisk although it lies between LTYPE and BLOCK_RECORD.
  switch (kind) {
    case LK_HEADER:
    case LK_CLASSES:
    case LK_VPORT:
    case LK_BLOCK:
    case LK_ENTITIES: return '*';
    default: return (kind >= LK_LTYPE && kind <= LK_BLOCK_RECORD) || kind >= LK_DICTIONARY ? '|' : 0;
  }
}

// The bound 0x80 keeps a locale's idea of high letters out of the result, and the test of extra
// for zero keeps a missing extra character from matching a zero byte.
bool allowedByte(unsigned char c, char extra) {
  return c == '$' || c == '-' || c == '_' || (c < 0x80 && std::isalnum(c)) ||
         (extra && c == static_cast<unsigned char>(extra));
}

const char* listCaption(int kind) { return validListKind(kind) ? ListKindCaptions[kind] : ""; }

// The checks of a double-byte character in a converted drawing; true when it must be replaced.
bool doubleByteUnusable(const char* p, int kind, int version, int quiet, const char* name) {
  std::string ch(p, 2);
  unsigned cp = sjisToWide(p);
  unsigned char lead = static_cast<unsigned char>(p[0]);
  unsigned char trail = static_cast<unsigned char>(p[1]);
  if (cp >= 0x2000 && cp <= 0x2FFF) {
    if (version == DXF_R14) {
      if (!quiet)
        appendLog(
            LogText(
                "＊ %s名「%s」にある文字「%s」は、AutoCAD R14 でエラーを引き起こすので、使用不可文字として扱います。",
                listCaption(kind), name, ch.c_str())
                .c_str());
      return true;
    }
    // For targets other than R14 the character gets a warning and goes on to the checks below,
    // which may still reject it.
    appendLog(LogText("＊ %s名「%s」にある文字「%s」は、相手が AutoCAD R14 ならエラーを引き起こします。",
                      listCaption(kind), name, ch.c_str())
                  .c_str());
    appendLog("　　（「__」で置換するか、バージョンを R12J 以下にする事をお勧めします。）");
  }
  // The range tested next covers the trail 0x7C for layers too, so this case decides which message
  // an R13J target gets, not whether the character goes.
  if (lead == 0x81 && trail == 0x7C && kind == LK_LAYER && version == DXF_R13J) {
    if (!quiet)
      appendLog(
          LogText(
              "＊ %s名「%s」にある文字「%s」は、AutoCAD R13J の動作を妨げる事があるため、使用不可文字として扱います。",
              "画層", name, ch.c_str())
              .c_str());
    return true;
  }
  // The gap between the two ranges keeps the trails 0x52 to 0x5B usable, among them the long vowel
  // mark 0x815B that katakana words need.
  if (lead == 0x81 && ((trail >= 0x40 && trail <= 0x51) || (trail >= 0x5C && trail <= 0xAC)) &&
      (kind == LK_LTYPE || kind == LK_LAYER || kind == LK_STYLE)) {
    if (!quiet)
      appendLog(LogText("＊ %s名「%s」にある文字「%s」は、AutoCAD "
                        "R14以降で動作を妨げる事があるため、使用不可文字として扱います。",
                        listCaption(kind), name, ch.c_str())
                    .c_str());
    return true;
  }
  return false;
}

// ASCII letters to uppercase (double-byte characters skipped); true when something changed.
bool upcaseSymbolName(std::string& name) {
  bool changed = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The second byte of a pair can lie between 'a' and 'z', as in 0x83 0x61; changing it would
    // turn the character into another one, so both bytes are stepped over.
    if (isSjisPair(name.c_str() + i)) {
      ++i;
      continue;
    }
    char& c = name[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      changed = true;
    }
  }
  return changed;
}

// Decodes each "\\M+1XXXX" escape (a double-byte character of code page 932 as some
// writers put it in names) into its two bytes; escapes of other code pages stay.
void decodeShiftJisEscapes(std::string& text) {
  if (text.find("\\M+1") == std::string::npos) return;
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // An escape takes eight bytes, four of prefix and four hexadecimal digits: "\M+182A0" gives
    // the value 0x82A0 and thus the bytes 0x82 and 0xA0. One that is cut short, has a bad digit or
    // gives no valid pair is copied as it stands, byte by byte.
    if (text.compare(i, 4, "\\M+1") == 0 && i + 8 <= text.size()) {
      int value = 0;
      bool ok = true;
      for (std::size_t k = i + 4; k < i + 8; ++k) ok = ok && hex(text[k]) >= 0, value = value * 16 + hex(text[k]);
      const char pair[2] = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
      if (ok && isSjisPair(pair)) {
        out.append(pair, 2);
        i += 8;
        continue;
      }
    }
    out += text[i++];
  }
  text = out;
}

// Files the extended data of an application under its new name: every 1001 group naming
// it (in any letter case) names the new one, so the data stays with its application.
void renameApplicationData(int slot, const char* from, const char* to) {
  int toId = 0;
  forEachDatOfSlot(slot, [&](Cts&, Dat& dat) {
    for (int i = 0; i < dat.xdata.count; ++i) {
      Grp& g = dat.xdata.grps[i];
      if (g.code != 1001 || (g.valueType != GVT_STR && g.valueType != GVT_STR_VERBATIM)) continue;
      if (acadStricmp(strText(g.value.i), from) != 0) continue;
      // The new name enters the string pool at the first match, so an application without extended
      // data adds nothing.
      if (toId == 0) toId = strRegister(to);
      ownDatGroups(dat);  // the groups may be shared with the other slot's data set
      // The group is indexed afresh instead of written through g, because ownDatGroups may have
      // given the data set another array.
      dat.xdata.grps[i].value.i = toId;
    }
  });
}

}  // namespace

unsigned& nullNameCounter() {
  static unsigned counter = 0;
  return counter;
}

const char* symbolListName(int kind) {
  if (kind >= 0 && kind < static_cast<int>(std::size(kSymbolListNames))) return kSymbolListNames[kind];
  return kind <= LK_THUMBNAILIMAGE ? ListKindCaptions[kind] : "";
}

int normalizeSymbolName(int slot, std::string& out, const char* name, int kind, int allowDoubleByte, int version,
                        int allowEmpty, int quiet) {
  // Multiline styles keep the 31-byte limit whatever the version; the others take the limit that
  // the first pass sets from the drawing's version.
  std::size_t limit = kind == LK_MLINESTYLE ? 31 : static_cast<std::size_t>(db().nameLengthLimit);
  if (!name) name = "";
  if (!*name && !allowEmpty) {
    out = "NULLNAME" + std::to_string(nullNameCounter()++);
    return NAME_WAS_EMPTY;
  }
  if (kind == LK_HEADER) {
    if (name[0] != '$') {
      out.clear();
      return NAME_NO_DOLLAR;
    }
    out = qbase::CutAtCharBoundary(name, limit);
    return 0;
  }
  int flags = 0;
  std::string text(name);
  // Escapes are decoded before the cut, so the limit counts the bytes of the final characters: an
  // eight-byte escape takes up two.
  decodeShiftJisEscapes(text);
  if (text != name) flags |= NAME_ESCAPE_CONVERTED;
  if (isOlderVersion(version, DXF_R14) && std::strstr(name, "\\U+")) {
    std::size_t before = text.size();
    convertUnicodeEscapes(text, 0, version == DXF_R13J ? 0 : 2);
    // A decoded character is shorter than its seven-character escape, so a smaller size shows that
    // at least one was converted.
    if (text.size() < before) flags |= NAME_ESCAPE_CONVERTED;
  }
  if (text.size() > limit) {
    text = qbase::CutAtCharBoundary(text, limit);
    flags |= NAME_CUT;
  }
  char extra = extraCharacter(kind);
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const char* p = text.c_str() + i;
    unsigned char c = static_cast<unsigned char>(*p);
    if (isSjisPair(p)) {
      if (!allowDoubleByte || (slot == DB_CNV && doubleByteUnusable(p, kind, version, quiet, name))) {
        // A replacement is as long as what it replaces, two underscores for a pair and one for a
        // single byte, so the text stays within the limit applied above.
        out += "__";
        flags |= NAME_CHARS_REPLACED;
      } else {
        out.append(p, 2);
      }
      i += 2;
      continue;
    }
    // From R14 on a name holds a character as its "\\U+XXXX" escape, as AutoCAD writes
    // one its code page lacks; the output's code page may hold it.
    if (unsigned cp = 0; c == '\\' && !isOlderVersion(version, DXF_R14) && parseUnicodeEscape(&cp, p)) {
      // Copied whole, because the byte tests below would break it: "\U+00E9" would come out as
      // "_U_00E9".
      out.append(p, 7);
      i += 7;
      continue;
    }
    if (isHalfKatakanaByte(c)) {
      if (!allowDoubleByte || (slot == DB_CNV && isOlderVersion(version, DXF_R14))) {
        out += '_';
        flags |= NAME_CHARS_REPLACED;
      } else {
        out += static_cast<char>(c);
      }
    } else if (allowedByte(c, extra)) {
      out += static_cast<char>(c);
    } else {
      out += '_';
      flags |= NAME_CHARS_REPLACED;
    }
    ++i;
  }
  return flags;
}

int repairSymbolName(int slot, std::string& out, const char* name, int kind, int allowDoubleByte, int version,
                     int allowEmpty, int quiet) {
  int flags = normalizeSymbolName(slot, out, name, kind, allowDoubleByte, version, allowEmpty, quiet);
  // The name is empty at this point and its record is going to be deleted, so it is neither made
  // unique nor reported here.
  if (kind == LK_HEADER && (flags & NAME_NO_DOLLAR)) return flags | NAME_DELETE_HEADER;
  if (upcaseSymbolName(out)) flags |= NAME_UPCASED;
  if (flags == 0) return 0;
  // A change of case cannot make two names clash, as names are compared without case. The other
  // repairs can: "A+B" and "A/B" both become "A_B", and one of them then needs a new name.
  if (flags != NAME_UPCASED) makeUniqueName(slot, kind, out, "CHANGED");
  // Every name changed is told to the caller, its first one in words; letter case alone
  // is no change to a reader (every one compares names without it, as AutoCAD does).
  if (flags & NAME_CUT)
    noteChange(ChangeKind::Rename, LogText("%s名を%zuバイトに切り詰め（%zuバイトの名前など）", symbolListName(kind),
                                           out.size(), std::strlen(name))
                                       .c_str());
  else if (std::string decoded = name; decodeShiftJisEscapes(decoded), acadStricmp(out.c_str(), decoded.c_str()) != 0)
    noteChange(ChangeKind::Rename,
               LogText("%s名「%s」を「%s」に変更", symbolListName(kind), name, out.c_str()).c_str());
  if (quiet) return flags;
  if (flags == NAME_UPCASED) {
    if (!gLowercaseReported)
      appendLog(LogText("＊ シンボル名の英小文字は大文字に修復しました。（%s名「%s」を「%s」へ、など）",
                        symbolListName(kind), name, out.c_str())
                    .c_str());
    gLowercaseReported = true;
  } else {
    appendLog(LogText("＊ %s名「%s」を修復して「%s」にしました。", symbolListName(kind), name, out.c_str()).c_str());
  }
  return flags;
}

void repairTableNames(int slot, int kind, int allowDoubleByte, int version, int quiet) {
  switch (kind) {
    case LK_HEADER:
    case LK_LTYPE:
    case LK_LAYER:
    case LK_STYLE:
    case LK_APPID:
    case LK_DIMSTYLE:
    case LK_VIEW:
    case LK_UCS:
    case LK_VPORT:
    case LK_DWGMGR:
    case LK_BLOCK:
    case LK_MLINESTYLE: break;
    default: return;
  }
  DbListEntry* list = listEntry(slot, kind);
  if (!list) return;
  bool olderThanR13 = isOlderVersion(version, DXF_R13J) == 1;
  for (int r = 0; r < list->count; ++r) {
    Cts* rec = &list->records[r];
    // Slot 0 is repaired from the name as read, the other slots from the current name.
    int id = slot == DB_ORG ? rec->orgNameId : rec->nameId;
    if (id == 0) continue;
    std::string name = strText(id);
    std::string repaired;
    int flags = 0;
    // Bit 1 of group 70 marks a STYLE record that loads a shape file. From R13 on such a record
    // has no name, so repaired stays empty and the flag set below serves to get that empty name
    // stored.
    bool shapeFile = kind == LK_STYLE && !olderThanR13 && rec->datCount > 0 &&
                     (lgcGetIVal(componentField(rec->dats[0], 70), 0) & 1) != 0;
    if (shapeFile) {
      if (name.empty()) continue;
      if (!quiet)
        appendLog(LogText("： %d行目からのSTYLEテーブはシェイプファイルロード要求ですので、名称を空に変更しました。",
                          rec->line)
                      .c_str());
      flags = NAME_CHARS_REPLACED;
    } else {
      flags = repairSymbolName(slot, repaired, name.c_str(), kind, allowDoubleByte, version, 0, quiet);
    }
    if (flags & NAME_DELETE_HEADER) {
      appendLog(LogText("＊ HEADER変数名「%s」は、先頭が $ でなく不正ですので削除しました。", name.c_str()).c_str());
      dbDelete(slot, 2, list, r, 1);
      // The next record has moved to this index; without the step back it would be left out.
      --r;
      continue;
    }
    if (flags == 0) continue;
    if (kind == LK_APPID) renameApplicationData(slot, name.c_str(), repaired.c_str());
    // The name as read is registered again before the current name changes, because dbStrChange
    // alters the text behind an id, and references are later looked up by the old spelling.
    if (slot == DB_ORG) rec->orgNameId = strRegister(strText(rec->orgNameId));
    if (rec->nameId <= FIXED_STR_ID_COUNT)
      rec->nameId = strRegister(repaired.c_str());  // never rewrite a fixed text of the pool
    else
      dbStrChange(slot, rec->nameId, repaired.c_str());
  }
}

void repairAllTableNames(int slot, int allowDoubleByte, int version, int quiet) {
  gLowercaseReported = false;
  for (int kind = 0; kind < DB_LIST_KIND_COUNT; ++kind) repairTableNames(slot, kind, allowDoubleByte, version, quiet);
}

void moveRecordToFront(int slot, int kind, const char* name) {
  DbListEntry* list = listEntry(slot, kind);
  if (!list) return;
  int k = dbSearchCtsIDByName(slot, kind, name);
  // Both a name that was not found and a record already in front leave the list as it is.
  if (k <= 0 || k >= list->count) return;
  // Rotating keeps the order of the others: with k = 2, A B C becomes C A B.
  std::rotate(list->records, list->records + k, list->records + k + 1);
}

}  // namespace tessaly
