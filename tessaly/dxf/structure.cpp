#include "dxf/structure.h"

#include <array>
#include <cstring>
#include <string>

#include "base/joblog.h"
#include "base/textformat.h"
#include "db/components.h"
#include "db/model.h"
#include "dxf/name_index.h"
#include "dxf/text.h"

namespace tessaly {
namespace {

enum Section {
  SEC_NONE = -1,
  SEC_HEADER,
  SEC_CLASSES,
  SEC_TABLES,
  SEC_BLOCKS,
  SEC_ENTITIES,
  SEC_OBJECTS,
  SEC_THUMBNAIL
};

struct Tracker {
  int listKind = -1;
  int section = SEC_NONE;
  int recordCount[DB_LIST_KIND_COUNT];
  int firstLine[DB_LIST_KIND_COUNT];
  int currentRecord = -1;
  int pendingTablesLine = -1;
  int pendingTableLine = -1;
  int prevState = RS_NONE;
  int prevZeroState = RS_NONE;
  int lastZeroLine = 0;
  // What the last group 0 named, as far as the order checks ask.
  bool lastZeroEndBlk = false;
  bool lastZeroSeqend = false;
  bool blockOpen = false;
  bool recordNamed = true;      // the open table record or BLOCK has its group 2
  bool tableCountSeen = false;  // the open TABLE has had its group 70
  bool tableSeen[DB_LIST_KIND_COUNT] = {};
  int tablesNamed[DB_LIST_KIND_COUNT] = {};  // TABLEs of each kind named so far (the sequence check's own count)
  bool entityOpen = false;
  int entityLine = 0;
  std::string entityName;
  int layerCount = 0;
  bool noLayerReported = false;
  bool manyLayersReported = false;
  bool firstSectionPassed = false;
  bool firstSectionNamePassed = false;
  bool placedInList = false;
  bool prevCommentPlaced = false;
  int commentKind = -1;
  int commentRecord = -1;
  // A section that has its name and no ENDSEC yet; the one a SECTION inside it
  // interrupted (section, list kind and record), resumed at the inner ENDSEC.
  bool sectionOpen = false;
  bool nestedReported = false;
  int outerSection = SEC_NONE, outerListKind = -1, outerRecord = -1;

  Tracker() {
    for (int& c : recordCount) c = -1;
    for (int& l : firstLine) l = -1;
  }
};

// One tracker for the engine's one reading; a namespace-scope object, so that
// the per-group calls pay no initialisation guard.
Tracker gTracker;

Tracker& tracker() { return gTracker; }

void log(const LogText& text) { appendLog(text.c_str()); }

int tableKindOf(const char* name) {
  // Every entity's group 0 comes here: only the names with a table name's
  // initial (in either case) are compared in full.
  const char initial = static_cast<char>(name[0] | 0x20);
  for (int k = LK_LTYPE; k <= LK_BLOCK_RECORD; ++k)
    if ((ListKindNames[k][0] | 0x20) == initial && acadStricmp(name, ListKindNames[k]) == 0) return k;
  return -1;
}

const char* sectionWord(int section) {
  switch (section) {
    case SEC_HEADER: return "HEADER";
    case SEC_TABLES: return "TABLES";
    case SEC_BLOCKS: return "BLOCKS";
    case SEC_ENTITIES: return "ENTITIES";
    default: return "";
  }
}

// Ends the entity whose groups 8 were being counted, with its layer notes.
void closeEntity(Tracker& t) {
  if (!t.entityOpen) return;
  t.entityOpen = false;
  if (t.layerCount == 0 && !t.noLayerReported) {
    t.noLayerReported = true;
    log(LogText("＊ 画層を持つべきなのに持っていない要素があります。（%sセクション %d行目からの %s要素など）",
                sectionWord(t.section), t.entityLine, t.entityName.c_str()));
  } else if (t.layerCount > 1 && !t.manyLayersReported) {
    t.manyLayersReported = true;
    log(LogText("＊ 画層を過剰に（複数）持っている要素があります。（%sセクション %d行目からの %s要素が %d個、など）",
                sectionWord(t.section), t.entityLine, t.entityName.c_str(), t.layerCount));
  }
}

void openEntity(Tracker& t, const char* name, int line) {
  t.entityOpen = true;
  t.entityLine = line;
  t.entityName = name;
  t.layerCount = 0;
}

struct SectionName {
  const char* name;
  int section;
  int listKind;      // -1: no change (TABLES)
  int notAfterKind;  // out of order when the current list kind is at least this
  const char* note;
};

constexpr SectionName kSections[] = {
    {"HEADER", SEC_HEADER, LK_HEADER, 0, "＊ %d行目の HEADER セクションは、位置が不正ですが、修復して扱います。"},
    {"CLASSES", SEC_CLASSES, LK_CLASSES, LK_LTYPE,
     "＊ %d行目の CLASSES セクションは、位置が不正ですが、修復して扱います。"},
    {"TABLES", SEC_TABLES, -1, LK_ENTITIES, nullptr},
    {"BLOCKS", SEC_BLOCKS, LK_BLOCK, LK_ENTITIES,
     "＊ %d行目の BLOCKS セクションは、位置が不正ですが、修復して扱います。"},
    {"ENTITIES", SEC_ENTITIES, LK_ENTITIES, LK_DICTIONARY,
     "＊ %d行目の ENTITIES セクションは、位置が不正ですが、修復して扱います。"},
    {"OBJECTS", SEC_OBJECTS, LK_DICTIONARY, LK_GROUP,
     "＊ %d行目の OBJECTS セクションは、位置が不正ですが、修復して扱います。"},
    {"THUMBNAILIMAGE", SEC_THUMBNAIL, LK_THUMBNAILIMAGE, LK_LEADING_COMMENTS,
     "＊ %d行目の THUMBNAILIMAGE セクションは、位置が不正ですが、修復して扱います。"},
};

// The section-name half of trackSectionOrder for a group 2.
int trackSectionName(Tracker& t, const char* value, int line, int& status) {
  const SectionName* found = nullptr;
  for (const SectionName& s : kSections)
    if (acadStricmp(value, s.name) == 0) found = &s;
  if (!found) {
    log(LogText("＊ %d行目のセクション名「%s」は不正です。", line, value));
    status = TRACK_NOTED;
    return RS_SECTION_NAME;
  }
  if (t.listKind >= found->notAfterKind && t.listKind >= 0) {
    if (found->note)
      log(LogText(found->note, line));
    else
      log(LogText("＊ %d行目のテーブル名「%s」は、位置が不正ですが、修復して扱います。", line, "TABLES"));
    status = TRACK_TAKEN_AFTER_NOTE;
  }
  closeEntity(t);
  t.section = found->section;
  t.sectionOpen = true;
  t.currentRecord = -1;
  int sectionLine = t.prevState == RS_SECTION ? line - 2 : line;
  if (found->listKind < 0) {
    t.pendingTablesLine = sectionLine;
  } else {
    t.listKind = found->listKind;
    if (t.firstLine[t.listKind] < 0) t.firstLine[t.listKind] = sectionLine;
    // The preview image has no group 0: its groups form one record.
    if (t.listKind == LK_THUMBNAILIMAGE) t.currentRecord = t.recordCount[LK_THUMBNAILIMAGE] = 0;
  }
  return RS_SECTION_NAME;
}

// The table-name half of trackSectionOrder for a group 2 after a group 0 TABLE.
int trackTableName(Tracker& t, const char* value, int line, int& status) {
  int kind = tableKindOf(value);
  if (kind < 0) {
    log(LogText("＊ %d行目のGr.%dは、位置が不正です。", line, 2));
    status = TRACK_NOTED;
    return RS_TABLE_NAME;
  }
  if (kind == LK_LAYER && !t.tableSeen[LK_LTYPE]) {
    log(LogText("＊ LAYERﾃｰﾌﾞﾙがLTYPEﾃｰﾌﾞﾙより先にあり不正ですので修復します。"));
    status = TRACK_TAKEN_AFTER_NOTE;
  } else if (t.tableSeen[kind] && kind != t.listKind) {
    log(LogText("＊ %sが飛び地ですので修復します。", ListKindNames[kind]));
    status = TRACK_TAKEN_AFTER_NOTE;
  }
  t.tableSeen[kind] = true;
  t.listKind = kind;
  t.currentRecord = -1;
  t.tableCountSeen = false;
  int tableLine = t.prevState == RS_TABLE_OR_BLOCK ? line - 2 : line;
  if (t.firstLine[kind] < 0) t.firstLine[kind] = t.pendingTablesLine >= 0 ? t.pendingTablesLine : tableLine;
  t.pendingTablesLine = -1;
  t.pendingTableLine = -1;
  return RS_TABLE_NAME;
}

// A group 0 that names a table record or a BLOCK.
int trackRecordStart(Tracker& t, int kind, const char* value, int line, int& status) {
  bool isBlock = kind == LK_BLOCK;
  if ((isBlock && t.listKind > LK_BLOCK) || (!isBlock && t.listKind > LK_BLOCK_RECORD)) {
    log(LogText("＊ %d行目の %s は、位置が不正です。", line, value));
    status = TRACK_NOTED;
    return RS_ENTITY_START;
  }
  if (t.recordCount[kind] >= 0 && kind != t.listKind) {
    log(LogText("＊ %s が飛び地です。", value));
    if (isBlock) {
      status = TRACK_NOTED;
      return RS_ENTITY_START;
    }
  }
  t.listKind = kind;
  t.currentRecord = ++t.recordCount[kind];
  if (t.firstLine[kind] < 0) t.firstLine[kind] = t.pendingTableLine >= 0 ? t.pendingTableLine : line;
  t.pendingTableLine = -1;
  t.recordNamed = false;
  return isBlock ? RS_TABLE_OR_BLOCK : RS_RECORD_START;
}

int trackSectionOrder(Tracker& t, int code, const char* value, int line, int& status, int& recordLine) {
  if (code == 9) {
    if (t.listKind <= LK_HEADER) {
      t.listKind = LK_HEADER;
      if (t.firstLine[LK_HEADER] < 0) t.firstLine[LK_HEADER] = line;
      t.currentRecord = ++t.recordCount[LK_HEADER];
      recordLine = line;
      return RS_RECORD_START;
    }
    return t.prevState;
  }
  if (code == 70) return t.prevState == RS_TABLE_NAME && !t.tableCountSeen ? RS_TABLE_NAME : RS_OTHER;
  if (code == 2) {
    if ((t.prevState == RS_TABLE_OR_BLOCK || t.prevState == RS_END_TABLE_OR_BLOCK) && t.section == SEC_TABLES &&
        t.prevZeroState == RS_TABLE_OR_BLOCK)
      return trackTableName(t, value, line, status);
    if (t.prevState >= RS_RECORD_START || (t.prevZeroState == RS_TABLE_OR_BLOCK && t.section == SEC_BLOCKS)) {
      if (t.section == SEC_HEADER || t.recordNamed) return RS_OTHER;
      t.recordNamed = true;
      return RS_RECORD_NAME;
    }
    return trackSectionName(t, value, line, status);
  }
  if (code != 0) return RS_OTHER;

  // The frame names start with E, S or T; entity names mostly do not.
  const char initial = value[0];
  if (initial == 'E' || initial == 'S' || initial == 'T') {
    if (std::strcmp(value, "EOF") == 0) {
      closeEntity(t);
      t.listKind = -1;
      t.currentRecord = -1;
      status = TRACK_EOF;
      return RS_EOF;
    }
    if (std::strcmp(value, "SECTION") == 0) {
      closeEntity(t);
      // A section begun inside another (one drawing's section pasted into
      // another's) ends the outer one here; the outer one goes on after the
      // inner one's ENDSEC, so that nothing after it is lost.
      if (t.sectionOpen && t.outerSection == SEC_NONE && t.section != SEC_NONE) {
        if (!t.nestedReported) {
          t.nestedReported = true;
          const char* outer = "";
          for (const SectionName& n : kSections)
            if (n.section == t.section) outer = n.name;
          log(LogText("＊ セクションの中で始まるセクションは、そこで前のセクションを区切り、その ENDSEC の後は前の"
                      "セクションの続きとして読みます。（%d行目の SECTION が %s セクションの中にある、など）",
                      line, outer));
        }
        t.outerSection = t.section;
        t.outerListKind = t.listKind;
        t.outerRecord = t.currentRecord;
      }
      t.sectionOpen = false;
      return RS_SECTION;
    }
    if (std::strcmp(value, "ENDSEC") == 0) {
      closeEntity(t);
      if (t.outerSection != SEC_NONE && t.sectionOpen) {
        t.section = t.outerSection;
        t.listKind = t.outerListKind;
        t.currentRecord = t.outerRecord;
        t.outerSection = SEC_NONE;
        status = TRACK_TAKEN_AFTER_NOTE;
        return RS_SECTION_NAME;  // the outer section's groups follow as after its name
      }
      t.sectionOpen = false;
      return RS_ENDSEC;
    }
    if (std::strcmp(value, "TABLE") == 0) {
      if (t.pendingTablesLine < 0) t.pendingTableLine = line;
      return RS_TABLE_OR_BLOCK;
    }
    if (std::strcmp(value, "ENDTAB") == 0 || std::strcmp(value, "ENDBLK") == 0) {
      closeEntity(t);
      if (value[3] == 'B') openEntity(t, value, line);
      return RS_END_TABLE_OR_BLOCK;
    }
  }
  int kind = initial == 'B' && std::strcmp(value, "BLOCK") == 0 ? LK_BLOCK : tableKindOf(value);
  if (kind >= 0) {
    closeEntity(t);
    int state = trackRecordStart(t, kind, value, line, status);
    if (status != TRACK_NOTED) {
      recordLine = line;
      if (kind == LK_BLOCK) openEntity(t, value, line);
    }
    return state;
  }
  closeEntity(t);
  if (t.section == SEC_BLOCKS || t.section == SEC_ENTITIES) openEntity(t, value, line);
  if ((t.listKind == LK_CLASSES || t.listKind == LK_ENTITIES || t.listKind == LK_DICTIONARY) &&
      t.recordCount[t.listKind] < 0) {
    t.recordCount[t.listKind] = 0;
  }
  if (t.listKind == LK_CLASSES || t.listKind == LK_ENTITIES || t.listKind == LK_DICTIONARY)
    t.currentRecord = t.recordCount[t.listKind];
  return RS_ENTITY_START;
}

// An external reference block: its BLOCK data set has a path (group 1).
bool blockHasXrefPath(const Dat& block) {
  if (block.component) {
    int offset = lgcComponentField(block.type, 1, nullptr);
    return offset >= 0 && fieldPresent(static_cast<const char*>(block.component) + offset);
  }
  return dbSearchGrpByCode(&block, 1) != nullptr;
}

bool isIn(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (s == v) return true;
  return false;
}

// Whether a state may follow the previous one in the current section.
bool sequenceAllowed(const Tracker& t, int state, int code) {
  int p = t.prevState;
  bool afterEndBlk = t.lastZeroEndBlk;
  bool afterSeqend = t.lastZeroSeqend;
  bool inBlockHeaderOrEntity = t.prevZeroState == RS_TABLE_OR_BLOCK || t.prevZeroState == RS_ENTITY_START;
  switch (t.section) {
    case SEC_HEADER:
      if (state == RS_RECORD_START) return isIn(p, {RS_SECTION_NAME, RS_RECORD_START, RS_OTHER});
      if (state == RS_OTHER) return isIn(p, {RS_RECORD_START, RS_OTHER});
      if (state == RS_ENDSEC) return isIn(p, {RS_OTHER, RS_SECTION_NAME});
      return true;
    case SEC_BLOCKS:
      switch (state) {
        case RS_ENDSEC:
        case RS_TABLE_OR_BLOCK:
          return isIn(p, {RS_SECTION_NAME, RS_END_TABLE_OR_BLOCK}) || (p == RS_OTHER && afterEndBlk);
        case RS_END_TABLE_OR_BLOCK:
          return (p == RS_OTHER && inBlockHeaderOrEntity) || (p == RS_ENTITY_START && afterSeqend);
        case RS_RECORD_NAME: return p == RS_TABLE_OR_BLOCK || (p == RS_OTHER && t.prevZeroState == RS_TABLE_OR_BLOCK);
        case RS_ENTITY_START:
          return p == RS_RECORD_NAME || (p == RS_ENTITY_START && afterSeqend) ||
                 (p == RS_OTHER && inBlockHeaderOrEntity);
        case RS_OTHER:
          return isIn(p, {RS_TABLE_OR_BLOCK, RS_END_TABLE_OR_BLOCK, RS_RECORD_NAME, RS_ENTITY_START, RS_OTHER});
        default: return true;
      }
    case SEC_ENTITIES:
      if (state == RS_ENTITY_START || state == RS_ENDSEC)
        return isIn(p, {RS_SECTION_NAME, RS_OTHER}) || (p == RS_ENTITY_START && afterSeqend);
      if (state == RS_OTHER) return isIn(p, {RS_ENTITY_START, RS_OTHER});
      return true;
    case SEC_TABLES:
      switch (state) {
        case RS_ENDSEC: return isIn(p, {RS_END_TABLE_OR_BLOCK, RS_SECTION_NAME});
        case RS_TABLE_OR_BLOCK: return isIn(p, {RS_SECTION_NAME, RS_END_TABLE_OR_BLOCK});
        case RS_END_TABLE_OR_BLOCK:
        case RS_RECORD_START:
          // A record may consist of its name alone (BLOCK_RECORD of R13 and later).
          return p == RS_OTHER || p == RS_RECORD_NAME || (p == RS_TABLE_NAME && t.tableCountSeen);
        case RS_TABLE_NAME: return code == 2 ? p == RS_TABLE_OR_BLOCK : p == RS_TABLE_NAME;
        case RS_RECORD_NAME: return p == RS_RECORD_START;
        case RS_OTHER:
          return isIn(p, {RS_RECORD_NAME, RS_OTHER}) || (code == 70 && isIn(p, {RS_TABLE_NAME, RS_RECORD_START})) ||
                 (code == 2 && p == RS_RECORD_START);
        default: return true;
      }
    default: return true;
  }
}

void checkGroupSequence(Tracker& t, int state, int code, const char* value, int line) {
  const char* section = sectionWord(t.section);
  if (code == 0) {
    if (state == RS_SECTION && std::strcmp(value, "SECTION") == 0 && !isIn(t.prevZeroState, {RS_ENDSEC, RS_NONE}))
      log(LogText("＊ %d 行目の「0,SECTION」の前の記述が不正です。", line));
    if (state == RS_EOF && t.prevZeroState != RS_ENDSEC)
      log(LogText("＊ %d 行目の「0,EOF」の前が「0,ENDSEC」でなく不正です。", line));
    if (t.section == SEC_BLOCKS && std::strcmp(value, "BLOCK") == 0) {
      if (t.blockOpen)
        log(LogText("＊ %sセクション %d行目の 0,BLOCK 以前に、完結していない 0,BLOCKがあり、不正です。", section,
                    line));
      t.blockOpen = true;
    }
    if (t.section == SEC_BLOCKS && std::strcmp(value, "ENDBLK") == 0) t.blockOpen = false;
  } else if (state == RS_SECTION_NAME && t.prevState != RS_SECTION) {
    log(LogText("＊ %d 行目の「2,%s」の前が「0,SECTION」でなく不正です。", line, value));
  } else if (state == RS_TABLE_NAME && code == 2 && t.section == SEC_TABLES) {
    // A name that is no table kind was refused by the order check and never gets here.
    const int kind = tableKindOf(value);
    if (kind >= 0 && ++t.tablesNamed[kind] > 1)
      log(LogText("＊ %sセクション %d 行目のﾃｰﾌﾞﾙ種類 %s 定義は、飛び地です。", section, line, value));
  }
  if (*section == '\0' || sequenceAllowed(t, state, code)) return;
  if (state == RS_OTHER && code == 70 && t.section == SEC_TABLES)
    log(LogText("＊ %sセクション %d 行目の「ｺｰﾄﾞ 70, 値 %s」の、前のデータが不正です。", section, line, value));
  else if (state == RS_OTHER)
    log(LogText("＊ %sセクション %d 行目の「ｺｰﾄﾞ %d」の、前のデータが不正です。", section, line, code));
  else
    log(LogText("＊ %sセクション %d 行目の「ｺｰﾄﾞ %d, 値 %s」の、前のデータが不正です。", section, line, code, value));
}

// Groups that may stand anywhere in a record: handles, subclass markers, owner
// and reactor references, extended data.
// Classes of the codes below 1000, looked up once per group.
enum : unsigned char {
  CODE_FREE_STANDING = 1,  // (in a list from LTYPE on)
  CODE_NOT_PLAIN = 2       // a code trackPlainGroup leaves to trackAnyGroup
};

const std::array<unsigned char, 1000> kCodeClasses = [] {
  std::array<unsigned char, 1000> classes{};
  // The reactor codes (102, 105, 280-289, 300-369) hold the handle references (320-369).
  for (int code = 0; code < 1000; ++code)
    if (code == 5 || code == 100 || code == 102 || code == 105 || (code >= 280 && code <= 289) ||
        (code >= 300 && code <= 369))
      classes[static_cast<std::size_t>(code)] = CODE_FREE_STANDING;
  for (int code : {0, 2, 9, 70, 999}) classes[static_cast<std::size_t>(code)] = CODE_NOT_PLAIN;
  return classes;
}();

unsigned codeClass(int code) {
  if (code >= 1000) return CODE_FREE_STANDING;
  return code < 0 ? 0 : kCodeClasses[static_cast<std::size_t>(code)];
}

bool freeStanding(const Tracker& t, int code) {
  return t.listKind >= LK_LTYPE && (codeClass(code) & CODE_FREE_STANDING);
}

}  // namespace

void resetReadTracker() { tracker() = Tracker(); }

namespace {

// Any group, as trackReadStructure describes.
[[gnu::noinline]] TrackedGroup trackAnyGroup(int code, const char* value, int line) {
  Tracker& t = tracker();
  TrackedGroup out{TRACK_TAKEN, -1, -1, -1, -1, t.prevState};
  if (code == 999) {
    bool placed = true;
    if (t.prevState == RS_SECTION && !t.firstSectionPassed) {
      t.commentKind = LK_COMMENTS_AFTER_SECTION;
    } else if (t.prevState == RS_SECTION_NAME && !t.firstSectionNamePassed) {
      t.commentKind = LK_COMMENTS_AFTER_NAME;
      t.firstSectionPassed = true;
    } else if (!t.placedInList) {
      t.commentKind = LK_LEADING_COMMENTS;
    } else {
      placed = false;
    }
    if (placed) {
      t.commentRecord = 0;
      out.listKind = t.commentKind;
      out.record = 0;
      out.firstLine = out.recordLine = line;
      t.prevCommentPlaced = true;
      return out;
    }
    out.status = t.prevCommentPlaced ? TRACK_TAKEN : TRACK_NOTED;
    out.listKind = t.prevCommentPlaced ? t.commentKind : t.listKind;
    out.record = t.prevCommentPlaced ? t.commentRecord : t.currentRecord;
    return out;
  }
  t.prevCommentPlaced = false;
  if (t.prevState == RS_SECTION) t.firstSectionPassed = true;
  if (t.prevState == RS_SECTION_NAME) t.firstSectionNamePassed = true;

  // Table headers keep their extra groups (handle, owner, counts of R2000
  // DIMSTYLE tables) with the header.
  if (t.prevState == RS_TABLE_NAME && t.tableCountSeen && code != 0) {
    out.listKind = t.listKind;
    return out;
  }
  if (freeStanding(t, code)) {
    // Inside a record's body such a group counts as any other group.
    if (t.prevState == RS_RECORD_NAME) t.prevState = RS_OTHER;
    out.listKind = t.listKind;
    out.record = t.currentRecord;
    return out;
  }

  int status = TRACK_TAKEN;
  int recordLine = -1;
  int state = trackSectionOrder(t, code, value, line, status, recordLine);
  if (code == 70 && state == RS_TABLE_NAME) t.tableCountSeen = true;
  if (status != TRACK_NOTED) checkGroupSequence(t, state, code, value, line);
  if (code == 8 && t.entityOpen) ++t.layerCount;

  bool frame = (code == 0 && (state == RS_SECTION || state == RS_ENDSEC || state == RS_EOF ||
                              (state == RS_TABLE_OR_BLOCK && std::strcmp(value, "TABLE") == 0) ||
                              (state == RS_END_TABLE_OR_BLOCK && std::strcmp(value, "ENDTAB") == 0))) ||
               state == RS_SECTION_NAME || (state == RS_TABLE_NAME && code == 2);
  if (state == RS_ENDSEC || (state == RS_END_TABLE_OR_BLOCK && code == 0 && std::strcmp(value, "ENDTAB") == 0))
    t.currentRecord = -1;
  out.status = status;
  out.state = state;
  if (!frame) {
    out.listKind = t.listKind;
    out.record = t.currentRecord;
    out.recordLine = recordLine;
    if (t.listKind >= 0) out.firstLine = t.firstLine[t.listKind];
  }
  if (out.listKind >= 0 && out.record >= 0) {
    t.placedInList = true;
    t.firstSectionPassed = true;
    if (state != RS_SECTION_NAME) t.firstSectionNamePassed = true;
  }
  t.prevState = state;
  if (code == 0) {
    t.prevZeroState = state;
    t.lastZeroLine = line;
    t.lastZeroEndBlk = std::strcmp(value, "ENDBLK") == 0;
    t.lastZeroSeqend = std::strcmp(value, "SEQEND") == 0;
  }
  return out;
}

}  // namespace

namespace {

enum PlainGroup { NOT_PLAIN, PLAIN_FREE_STANDING, PLAIN };

// The common group: a record's group after a plain group of it (or after an
// entity's name), which stays in the record in an order every section allows
// with nothing to note. NOT_PLAIN, with nothing tracked, for a group of
// another kind.
[[gnu::always_inline]] inline PlainGroup trackPlainGroup(Tracker& t, int code) {
  const int p = t.prevState;
  const unsigned kind = codeClass(code);
  if ((kind & CODE_NOT_PLAIN) ||
      !(p == RS_OTHER || (p == RS_ENTITY_START && (t.section == SEC_ENTITIES || t.section == SEC_BLOCKS))))
    return NOT_PLAIN;
  t.prevCommentPlaced = false;
  if ((kind & CODE_FREE_STANDING) && t.listKind >= LK_LTYPE) return PLAIN_FREE_STANDING;
  if (code == 8 && t.entityOpen) ++t.layerCount;
  if (t.listKind >= 0 && t.currentRecord >= 0) t.placedInList = t.firstSectionPassed = t.firstSectionNamePassed = true;
  t.prevState = RS_OTHER;
  return PLAIN;
}

}  // namespace

TrackedGroup trackReadStructure(int code, const char* value, int line) {
  // Most groups are plain groups of a record: they take what trackAnyGroup
  // gives them without its other cases.
  Tracker& t = tracker();
  TrackedGroup out{TRACK_TAKEN, t.listKind, t.currentRecord, -1, -1, t.prevState};
  switch (trackPlainGroup(t, code)) {
    case NOT_PLAIN: return trackAnyGroup(code, value, line);
    case PLAIN_FREE_STANDING: return out;
    default: break;
  }
  out.state = RS_OTHER;
  if (t.listKind >= 0) out.firstLine = t.firstLine[t.listKind];
  return out;
}

bool trackRecordBodyGroup(int code, int listKind, int record) {
  Tracker& t = tracker();
  return t.listKind == listKind && t.currentRecord == record && trackPlainGroup(t, code) != NOT_PLAIN;
}

void markBlockReferences(int slot) {
  DbListEntry* blocks = listOf(slot, LK_BLOCK);
  if (!blocks) return;
  const NameIndex index(slot, LK_BLOCK, false);
  auto markFrom = [&](const Dat& dat, const Cts* inBlock) {
    if (dat.type != DT_DIMENSION && dat.type != DT_INSERT) return;
    int nameId = -1;
    if (dat.component) {
      int offset = lgcComponentField(dat.type, 2, nullptr);
      nameId = offset >= 0 ? lgcGetStrID(static_cast<const char*>(dat.component) + offset, -1) : -1;
    } else if (const Grp* g = dbSearchGrpByCode(&dat, 2)) {
      nameId = g->valueType == GVT_STR || g->valueType == GVT_STR_VERBATIM ? g->value.i : -1;
    }
    // The reference holds a string of its own: the block is found by its text.
    Cts* target = nameId >= 0 ? index.record(strText(nameId)) : nullptr;
    if (!target) {
      appendLog(LogText("??? Engine inner error : chkOwner ブロック名「%s」が検索で発見できず。",
                        nameId >= 0 ? strText(nameId) : "")
                    .c_str());
      return;
    }
    int mark;
    const char* name = strText(target->nameId);
    if (dat.type == DT_DIMENSION)
      mark = BRM_DIMENSION;
    else if ((name[0] == '*') && (name[1] == 'X' || name[1] == 'x'))
      mark = BRM_INSERT_ANONYMOUS;
    else if (target->datCount > 0 && target->dats && blockHasXrefPath(target->dats[0]))
      mark = BRM_INSERT_XREF;
    else
      mark = BRM_INSERT;
    if (!inBlock) {
      mark |= BRM_FROM_ENTITIES;
    } else {
      int b = inBlock->blockRefMarks;
      if (b & BRM_IN_DIMENSION_BLOCK)
        mark |= BRM_IN_DIMENSION_BLOCK;
      else if (b & BRM_IN_ANONYMOUS_BLOCK)
        mark |= BRM_IN_ANONYMOUS_BLOCK;
      else if (b & BRM_IN_XREF_BLOCK)
        mark |= BRM_IN_XREF_BLOCK;
      else if (b & BRM_DIMENSION)
        mark |= BRM_IN_DIMENSION_BLOCK;
      else if (b & BRM_INSERT_ANONYMOUS)
        mark |= BRM_IN_ANONYMOUS_BLOCK;
      else if (b & BRM_INSERT_XREF)
        mark |= BRM_IN_XREF_BLOCK;
      else
        mark |= BRM_IN_PLAIN_BLOCK;
    }
    target->blockRefMarks = mark;
  };
  if (DbListEntry* entities = listOf(slot, LK_ENTITIES))
    for (int r = 0; entities->records && r < entities->count; ++r)
      for (int d = 0; d < entities->records[r].datCount; ++d) markFrom(entities->records[r].dats[d], nullptr);
  for (int r = 0; blocks->records && r < blocks->count; ++r) {
    Cts& block = blocks->records[r];
    for (int d = 0; d < block.datCount; ++d) markFrom(block.dats[d], &block);
  }
}

}  // namespace tessaly
