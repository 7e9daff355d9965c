#include "dxf/version.h"

#include <cstring>
#include <string>

#include "base/dat_types.h"
#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "db/components.h"
#include "db/model.h"
#include "dxf/reader.h"
#include "dxf/text.h"

namespace tessaly {
namespace {

// The flag that the version has been decided since allInit, kept with the
// engine's flags that allInit clears.
constexpr int kOnceVersionDecided = 8;

constexpr const char* kAcad2000Only[] = {"$CELWEIGHT",       "$CEPSNID",       "$CEPSNTYPE",    "$ENDCAPS",
                                         "$DIMADEC",         "$DIMALTRND",     "$DIMAZIN",      "$DIMATFIT",
                                         "$DIMDSEP",         "$DIMFRAC",       "$DIMLDRBLK",    "$DIMLUINT",
                                         "$DIMLWD",          "$DIMLWE",        "$DIMTMOVE",     "$EXTNAMES",
                                         "$FINGERPRINTGUID", "$HYPERLINKBASE", "$INSUNITS",     "$JOINSTYLE",
                                         "$LWDISPLAY",       "$OLESTARTUP",    "$PSTYLEMODE",   "$PSVPSCALE",
                                         "$PUCSBASE",        "$PUCSORGTOP",    "$PUCSORGBACK",  "$PUCSORGBOTTOM",
                                         "$PUCSORGFRONT",    "$PUCSORGLEFT",   "$PUCSORGRIGHT", "$PUCSORTHOREF",
                                         "$PUCSORTHOVIEW",   "$STYLESHEET",    "$TDUCREATE",    "$TDUUPDATE",
                                         "$UCSBASE",         "$UCSORGBOTTOM",  "$UCSORGBACK",   "$UCSORGFRONT",
                                         "$UCSORGLEFT",      "$UCSORGRIGHT",   "$UCSORGTOP",    "$UCSORTHOREF",
                                         "$UCSORTHOVIEW",    "$VERSIONGUID",   "$XEDIT"};
// $ACADMAINTVER is the header variable R14 introduced (maintenance release number).
constexpr const char* kR14Signs[] = {"$ACADMAINTVER", "$PROXYGRAPHICS", "$MEASUREMENT"};
constexpr const char* kR13Signs[] = {"$CELTSCALE", "$CHAMFERC",  "$CHAMFERD", "$CMLJUST", "$CMLSCALE", "$CMLSTYLE",
                                     "$DELOBJ",    "$DIMALTTD",  "$DIMALTTZ", "$DIMALTU", "$DIMALTZ",  "$DIMAUNIT",
                                     "$DIMDEC",    "$DIMFIT",    "$DIMJUST",  "$DIMSD1",  "$DIMSD2",   "$DIMTDEC",
                                     "$DIMTOLJ",   "$DIMTXSTY",  "$DIMTZIN",  "$DIMUNIT", "$DIMUPT",   "$DISPSILH",
                                     "$PICKSTYLE", "$SAVEIMAGES"};
constexpr const char* kR12Signs[] = {"$DWGCODEPAGE", "$PLINEGEN", "$PSLTSCALE", "$TREEDEPTH"};

template <std::size_t N>
bool listed(const char* name, const char* const (&names)[N]) {
  for (const char* n : names)
    if (acadStricmp(name, n) == 0) return true;
  return false;
}

const char* versionName(int version) { return version >= 0 && version <= DXF_UNDEFINED ? VersionNames[version] : ""; }

void log(const LogText& text) { appendLog(text.c_str()); }
void log(const char* text) { appendLog(text); }

// The version the other signs give, or -1 when they give none.
int versionFromSigns(int slot) {
  bool r14 = false, r13 = lastRead().subclassMarkers;
  // The header first: its few variables settle most drawings of 2000 without
  // a walk over millions of entities.
  const DbListEntry* header = listOf(slot, LK_HEADER);
  for (int r = 0; header && header->records && r < header->count; ++r) {
    const char* name = strText(header->records[r].nameId);
    if (listed(name, kAcad2000Only)) return DXF_ACAD2000;
    r14 = r14 || listed(name, kR14Signs);
    r13 = r13 || listed(name, kR13Signs);
  }
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    const DbListEntry* list = listOf(slot, kind);
    for (int r = 0; list && list->records && r < list->count; ++r)
      for (int d = 0; d < list->records[r].datCount; ++d) {
        int introduced = datTraits(list->records[r].dats[d].type).introduced;
        if (introduced == DXF_ACAD2000) return DXF_ACAD2000;
        r14 = r14 || introduced == DXF_R14;
        r13 = r13 || introduced == DXF_R13J;
      }
  }
  return r14 ? DXF_R14 : r13 ? DXF_R13J : -1;
}

// A version after AutoCAD2000 (AC1018 on): read and written as AutoCAD2000, the latest
// one the engine holds, whatever few signs of it a small writer's file carries.
bool isLaterVersion(const char* acadver) {
  for (const char* later : {"AC1018", "AC1021", "AC1024", "AC1027", "AC1032"})
    if (std::strcmp(acadver, later) == 0) return true;
  return false;
}

int versionFromAcadver(int slot) {
  const Grp* g = dbGetHeaderVarValue(slot, "$ACADVER", 1);
  if (!g || (g->valueType != GVT_STR && g->valueType != GVT_STR_VERBATIM)) return DXF_UNDEFINED;
  // Blanks after the value are no part of it: readers take "AC1009  " as AC1009.
  std::string value = strText(g->value.i);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  const char* v = value.c_str();
  if (std::strcmp(v, "AC1006") == 0) return DXF_GX3;
  if (std::strcmp(v, "AC1009") == 0) {
    for (const char* name : kR12Signs)
      if (dbSearchCtsByName(slot, LK_HEADER, name)) return DXF_R12J;
    return DXF_GX5;
  }
  if (std::strcmp(v, "AC1012") == 0) return DXF_R13J;
  if (std::strcmp(v, "AC1013") == 0 || std::strcmp(v, "AC1014") == 0) return DXF_R14;
  if (std::strcmp(v, "AC1500") == 0 || std::strcmp(v, "AC1015") == 0) return DXF_ACAD2000;
  if (std::strcmp(v, "AC1003") == 0) return DXF_EX2;
  if (isLaterVersion(v)) return DXF_ACAD2000;
  return DXF_UNKNOWN;
}

// Whether the $ACADVER names a version after AutoCAD2000.
bool laterByAcadver(int slot) {
  const Grp* g = dbGetHeaderVarValue(slot, "$ACADVER", 1);
  if (!g || (g->valueType != GVT_STR && g->valueType != GVT_STR_VERBATIM)) return false;
  std::string value = strText(g->value.i);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return isLaterVersion(value.c_str());
}

// A drawing taken as a version whose $ACADVER differs from the file's (AC1009
// when it has none, as readers take it) is written with another version: the
// read job's message says so; so is a later version written as AutoCAD2000.
void noteVersionChange(int slot, int version) {
  const char* wanted = acadVerValue(version);
  const Grp* g = dbGetHeaderVarValue(slot, "$ACADVER", 1);
  bool text = g && (g->valueType == GVT_STR || g->valueType == GVT_STR_VERBATIM);
  std::string value = text ? strText(g->value.i) : "";
  while (!value.empty() && value.back() == ' ') value.pop_back();
  const char* had = text ? value.c_str() : nullptr;
  if (!wanted || std::strcmp(had ? had : "AC1009", wanted) == 0) return;
  engine().versionNote =
      had ? std::string(LogText("$ACADVER %s の図面を %s として読み込み", had, versionName(version)).c_str())
          : std::string(LogText("$ACADVER の無い図面を %s として読み込み", versionName(version)).c_str());
}

}  // namespace

const char* acadVerValue(int version) {
  static constexpr const char* kValues[] = {"AC1003", "AC1006", "AC1009", "AC1009", "AC1012", "AC1014", "AC1015"};
  return version >= DXF_EX2 && version <= DXF_ACAD2000 ? kValues[version] : nullptr;
}

int determineDxfVersion(int slot, int byAcadver) {
  int version = byAcadver == 0 ? versionFromSigns(slot) : -1;
  if (version < 0 || (version < DXF_ACAD2000 && versionFromAcadver(slot) == DXF_ACAD2000 && laterByAcadver(slot)))
    version = versionFromAcadver(slot);
  db().versionKnown.store(true);
  return version;
}

void decideDxfVersion(int slot) {
  int a = determineDxfVersion(slot, 1);
  int b = determineDxfVersion(slot, 0);
  if (a == DXF_UNDEFINED)
    log("＊ ヘッダー変数 $ACADVER がありませんので、他の情報からDXFバージョンを決定します。");
  else if (a != b)
    log(LogText("＊ ヘッダー変数 $ACADVER によるバージョンは %s でしたが、他の情報から %s であると判断しました。",
                versionName(a), versionName(b)));
  CnvSettings& s = currentSettings();
  bool& decided = db().onceFlags[kOnceVersionDecided];
  const bool byEngine = s.ORG_VER == -1;
  if (s.ORG_VER == -1) {
    db().versionIndex.store(b);
    switch (b) {
      case DXF_EX2:
        s.ORG_VER = DXF_GX3;
        log("： DXFバージョンは EX2 ですが、GX3 と見なします。");
        break;
      case DXF_UNKNOWN:
        s.ORG_VER = DXF_GX3;
        log("： 未知のDXFバージョンですが、GX3 と見なします。");
        break;
      case DXF_UNDEFINED: s.ORG_VER = DXF_R12J; break;
      // An AutoCAD2000 drawing keeps its own version instead of being taken as
      // R14: the engine reads, repairs and writes that version whole, and R14
      // would strip its layouts and objects from a plain read and write.
      default: s.ORG_VER = b; break;
    }
  } else if (s.ORG_VER == b) {
    db().versionIndex.store(b);
  } else if (!decided) {
    db().versionIndex.store(b);
    if (b == DXF_UNKNOWN)
      log(LogText("＊ 未知のDXFバージョンですが、%s と見なします。", versionName(s.ORG_VER)));
    else if (b == DXF_UNDEFINED && s.ORG_VER != DXF_R12J)
      log(LogText("＊ DXFバージョンが未定義ですが、%s と見なします。", versionName(s.ORG_VER)));
    else if (b != DXF_UNDEFINED)
      log(LogText("： 入力DXFファイルのバージョンは %s でしたが、ユーザー指示により %s とみなします。", versionName(b),
                  versionName(s.ORG_VER)));
  }
  decided = true;
  if (byEngine) noteVersionChange(slot, s.ORG_VER);
  setAcadVer(slot, s.ORG_VER);
  if (s.CNV_VER == -1 || s.CNV_VER == DXF_UNKNOWN || s.CNV_VER == DXF_UNDEFINED) s.CNV_VER = s.ORG_VER;
}

void setAcadVer(int slot, int version) {
  const char* value = acadVerValue(version);
  if (!value || !listOf(slot, LK_HEADER)) return;
  if (Cts* rec = dbSearchCtsByName(slot, LK_HEADER, "$ACADVER"); rec && rec->datCount > 0 && rec->dats) {
    Dat& dat = rec->dats[0];
    if (Grp* g = dbSearchGrpByCode(&dat, 1); g && g->valueType == GVT_STR) {
      // The text's ID may also be the other slot's (a copy keeps the IDs): the
      // group takes a text of its own rather than changing the one both hold.
      if (std::strcmp(strText(g->value.i), value) == 0) return;
      ownDatGroups(dat);
      dbSearchGrpByCode(&dat, 1)->value.i = strRegister(value);
      return;
    }
    Grp g{};
    setGrpContStr(&g, 0, 1, GVT_STR, dbStrRegister(slot, value));
    dbInsert(slot, 4, &dat, dat.grpCount, &g, 1);
    return;
  }
  Grp g{};
  setGrpContStr(&g, 0, 1, GVT_STR, dbStrRegister(slot, value));
  Dat dat;
  std::memset(&dat, 0, sizeof dat);
  lgcSetDatCont(&dat, 0, 0, 0, DT_NONE, nullptr, nullptr, 1, &g, nullptr, nullptr, nullptr, 0);
  Cts rec;
  std::memset(&rec, 0, sizeof rec);
  int nameId = dbStrRegister(slot, "$ACADVER");
  setCtsContents(&rec, nameId, 1, 1, &dat, dbStrRegister(slot, "$ACADVER"), 0, 0, 0);
  dbInsert(slot, 2, listOf(slot, LK_HEADER), 0, &rec, 1);
  log(LogText("＊ ヘッダー変数 $ACADVER がありませんでしたので、%s として追加しました。", value));
}

}  // namespace tessaly
