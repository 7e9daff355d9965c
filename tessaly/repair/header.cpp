/*
 * Brings the HEADER variables of one drawing in line with its DXF version by dropping, correcting
 * or adding them. String tables give the versions and value kind of the known variables and are
 * merged on first use into one map, which the removal passes and headerVarValueCode look up.
 * repairHeaderVariables runs three removal passes, then the rules for single variables, and last
 * puts $ACADVER in front and $HANDSEED behind $HANDLING. For DB_CNV the $TDCREATE, $TDUPDATE,
 * $DIMSCALE and $DIMLFAC rules write new values; for another slot they only record in the shared
 * headerValidity marks whether the drawing's values were usable. Blocks and styles must already be
 * in the slot, because names are checked against them.
 */
#include "repair/header.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "dxf/name_index.h"
#include "dxf/text.h"
#include "dxf/version.h"
#include "dxf/writer.h"
#include "repair/access.h"
#include "db/components.h"

namespace tessaly {
namespace {

// Versions as bits: GX-3 = 1 << 1 ... AutoCAD2000 = 1 << 6.
constexpr unsigned bit(int v) { return 1u << v; }
// Both ends are included: from GX-3 (1) to AutoCAD2000 (6) the loop sets bits 1 to 6, which is
// 2+4+8+16+32+64 = 126. With from above to the mask is 0, so no version matches.
constexpr unsigned range(int from, int to) {
  unsigned m = 0;
  for (int v = from; v <= to; ++v) m |= bit(v);
  return m;
}

// The names are one string split at white space. Where a string is continued on the next source
// line, the piece before must end in a blank, or two names run together into one unknown name.
struct VersionRow {
  unsigned versions;
  const char* names;
};

// A variable may stand in several rows, as variables() joins their masks. A name added here also
// needs an entry in kValueCodes or in one of the point lists, otherwise checkHeaderVarGroups
// deletes it as unknown.
const VersionRow kVersionRows[] = {
    {range(DXF_GX3, DXF_ACAD2000),
     "$ACADVER $ANGBASE $ANGDIR $ATTMODE $AUNITS $AUPREC $CECOLOR $CELTYPE $CHAMFERA $CHAMFERB $CLAYER $DIMALT "
     "$DIMALTD $DIMALTF $DIMAPOST $DIMASO $DIMASZ $DIMBLK $DIMBLK1 $DIMBLK2 $DIMCEN $DIMDLE $DIMDLI $DIMEXE $DIMEXO "
     "$DIMLFAC $DIMLIM $DIMPOST $DIMRND $DIMSAH $DIMSCALE $DIMSE1 $DIMSE2 $DIMSHO $DIMSOXD $DIMTAD $DIMTIH $DIMTIX "
     "$DIMTM $DIMTOFL $DIMTOH $DIMTOL $DIMTP $DIMTSZ $DIMTVP $DIMTXT $DIMZIN $ELEVATION $EXTMAX $EXTMIN $FILLETRAD "
     "$FILLMODE $HANDSEED $INSBASE $LIMCHECK $LIMMAX $LIMMIN $LTSCALE $LUNITS $LUPREC $MENU $MIRRTEXT $ORTHOMODE "
     "$PDMODE $PDSIZE $PLINEWID $QTEXTMODE $REGENMODE $SKETCHINC $SKPOLY $SPLFRAME $SPLINESEGS $SPLINETYPE $SURFTAB1 "
     "$SURFTAB2 $SURFTYPE $SURFU $SURFV $TDCREATE $TDINDWG $TDUPDATE $TDUSRTIMER $TEXTSIZE $TEXTSTYLE $THICKNESS "
     "$TRACEWID $UCSNAME $UCSORG $UCSXDIR $UCSYDIR $USERI1 $USERI2 $USERI3 $USERI4 $USERI5 $USERR1 $USERR2 $USERR3 "
     "$USERR4 $USERR5 $USRTIMER $WORLDVIEW"},
    {range(DXF_GX3, DXF_R14), "$ATTDIA $ATTREQ $BLIPMODE $COORDS $DRAGMODE $HANDLING $OSMODE"},
    {range(DXF_GX5, DXF_ACAD2000),
     "$DIMCLRD $DIMCLRE $DIMCLRT $DIMGAP $DIMSTYLE $DIMTFAC $MAXACTVP $PELEVATION $PEXTMAX $PEXTMIN $PINSBASE "
     "$PLIMCHECK $PLIMMAX $PLIMMIN $PUCSNAME $PUCSORG $PUCSXDIR $PUCSYDIR $SHADEDGE $SHADEDIF $TILEMODE $UNITMODE "
     "$VISRETAIN"},
    {range(DXF_R12J, DXF_ACAD2000), "$DWGCODEPAGE $PLINEGEN $PSLTSCALE $TREEDEPTH"},
    {range(DXF_R13J, DXF_ACAD2000),
     "$CELTSCALE $CHAMFERC $CHAMFERD $CMLJUST $CMLSCALE $CMLSTYLE $DIMALTTD $DIMALTTZ $DIMALTU $DIMALTZ $DIMAUNIT "
     "$DIMDEC $DIMJUST $DIMSD1 $DIMSD2 $DIMTDEC $DIMTOLJ $DIMTXSTY $DIMTZIN $DIMUPT $DISPSILH"},
    {range(DXF_GX3, DXF_GX5), "$AXISMODE $AXISUNIT"},
    {range(DXF_R13J, DXF_R14), "$DELOBJ $DIMFIT $DIMUNIT $PICKSTYLE"},
    {range(DXF_R14, DXF_ACAD2000), "$ACADMAINTVER $MEASUREMENT $PROXYGRAPHICS"},
    {bit(DXF_ACAD2000),
     "$CELWEIGHT $CEPSNID $CEPSNTYPE $DIMADEC $DIMALTRND $DIMATFIT $DIMAZIN $DIMDSEP $DIMFRAC $DIMLDRBLK $DIMLUNIT "
     "$DIMLWD $DIMLWE $DIMTMOVE $ENDCAPS $EXTNAMES $FINGERPRINTGUID $HYPERLINKBASE $INSUNITS $JOINSTYLE $LWDISPLAY "
     "$OLESTARTUP $PSTYLEMODE $PSVPSCALE $PUCSBASE $PUCSORGBACK $PUCSORGBOTTOM $PUCSORGFRONT $PUCSORGLEFT "
     "$PUCSORGRIGHT $PUCSORGTOP $PUCSORTHOREF $PUCSORTHOVIEW $STYLESHEET $TDUCREATE $TDUUPDATE $UCSBASE $UCSORGBACK "
     "$UCSORGBOTTOM $UCSORGFRONT $UCSORGLEFT $UCSORGRIGHT $UCSORGTOP $UCSORTHOREF $UCSORTHOVIEW $VERSIONGUID $XEDIT"},
    {bit(DXF_GX3),
     "$FASTZOOM $FLATLAND $GRIDMODE $GRIDUNIT $SNAPANG $SNAPBASE $SNAPISOPAIR $SNAPMODE $SNAPSTYLE $SNAPUNIT "
     "$VIEWCTR $VIEWDIR $VIEWSIZE"},
    {bit(DXF_R13J), "$SAVEIMAGES"},
};

// The group code under which a variable's single value is stored. Unlike the version masks, codes
// are not joined: if a name stood in two rows, the later row would win.
struct CodeRow {
  int code;
  const char* names;
};

const CodeRow kValueCodes[] = {
    {1, "$ACADVER $DIMAPOST $DIMBLK $DIMBLK1 $DIMBLK2 $DIMLDRBLK $DIMPOST $HYPERLINKBASE $MENU $STYLESHEET"},
    {2,
     "$CMLSTYLE $DIMSTYLE $FINGERPRINTGUID $PUCSBASE $PUCSNAME $PUCSORTHOREF $UCSBASE $UCSNAME $UCSORTHOREF "
     "$VERSIONGUID"},
    {3, "$DWGCODEPAGE"},
    {5, "$HANDSEED"},
    {6, "$CELTYPE"},
    {7, "$DIMTXSTY $TEXTSTYLE"},
    {8, "$CLAYER"},
    {50, "$ANGBASE $SNAPANG"},
    {62, "$CECOLOR"},
    {280, "$ENDCAPS $JOINSTYLE"},
    {290, "$EXTNAMES $LWDISPLAY $OLESTARTUP $PSTYLEMODE $XEDIT"},
    {370, "$CELWEIGHT"},
    {380, "$CEPSNTYPE"},
    {390, "$CEPSNID"},
    {40,
     "$CELTSCALE $CHAMFERA $CHAMFERB $CHAMFERC $CHAMFERD $CMLSCALE $DIMALTF $DIMALTRND $DIMASZ $DIMCEN $DIMDLE "
     "$DIMDLI $DIMEXE $DIMEXO $DIMGAP $DIMLFAC $DIMRND $DIMSCALE $DIMTFAC $DIMTM $DIMTP $DIMTSZ $DIMTVP $DIMTXT "
     "$ELEVATION $FILLETRAD $LTSCALE $PDSIZE $PELEVATION $PLINEWID $PSVPSCALE $SKETCHINC $TDCREATE $TDINDWG "
     "$TDUCREATE $TDUPDATE $TDUUPDATE $TDUSRTIMER $TEXTSIZE $THICKNESS $TRACEWID $USERR1 $USERR2 $USERR3 $USERR4 "
     "$USERR5 $VIEWSIZE"},
    {70,
     "$ACADMAINTVER $ANGDIR $ATTDIA $ATTMODE $ATTREQ $AUNITS $AUPREC $AXISMODE $BLIPMODE $CMLJUST $COORDS $DELOBJ "
     "$DIMADEC $DIMALT $DIMALTD $DIMALTTD $DIMALTTZ $DIMALTU $DIMALTZ $DIMASO $DIMATFIT $DIMAUNIT $DIMAZIN $DIMCLRD "
     "$DIMCLRE $DIMCLRT $DIMDEC $DIMDSEP $DIMFIT $DIMFRAC $DIMJUST $DIMLIM $DIMLUNIT $DIMLWD $DIMLWE $DIMSAH $DIMSD1 "
     "$DIMSD2 $DIMSE1 $DIMSE2 $DIMSHO $DIMSOXD $DIMTAD $DIMTDEC $DIMTIH $DIMTIX $DIMTMOVE $DIMTOFL $DIMTOH $DIMTOL "
     "$DIMTOLJ $DIMTZIN $DIMUNIT $DIMUPT $DIMZIN $DISPSILH $DRAGMODE $FILLMODE $FLATLAND $HANDLING $INSUNITS "
     "$LIMCHECK $LUNITS $LUPREC $MAXACTVP $MEASUREMENT $MIRRTEXT $ORTHOMODE $OSMODE $PDMODE $PICKSTYLE $PLIMCHECK "
     "$PLINEGEN $PROXYGRAPHICS $PSLTSCALE $PUCSORTHOVIEW $QTEXTMODE $REGENMODE $SAVEIMAGES $SHADEDGE $SHADEDIF "
     "$SKPOLY $SPLFRAME $SPLINESEGS $SPLINETYPE $SURFTAB1 $SURFTAB2 $SURFTYPE $SURFU $SURFV $TILEMODE $TREEDEPTH "
     "$UCSORTHOVIEW $UNITMODE $USERI1 $USERI2 $USERI3 $USERI4 $USERI5 $USRTIMER $VISRETAIN $WORLDVIEW $FASTZOOM "
     "$GRIDMODE $SNAPISOPAIR $SNAPMODE $SNAPSTYLE"},
};

// Points of exactly x and y: a z (30) found in one of these is deleted. A point name must not also
// stand in kValueCodes, because checkHeaderVarGroups looks at the value code first and would then
// delete the coordinates as superfluous.
const char* const kPoints2D = "$AXISUNIT $LIMMAX $LIMMIN $PLIMMAX $PLIMMIN $GRIDUNIT $SNAPBASE $SNAPUNIT $VIEWCTR";
const char* const kPoints3D =
    "$EXTMAX $EXTMIN $INSBASE $PEXTMAX $PEXTMIN $PINSBASE $PUCSORG $PUCSORGBACK $PUCSORGBOTTOM $PUCSORGFRONT "
    "$PUCSORGLEFT $PUCSORGRIGHT $PUCSORGTOP $PUCSXDIR $PUCSYDIR $UCSORG $UCSORGBACK $UCSORGBOTTOM $UCSORGFRONT "
    "$UCSORGLEFT $UCSORGRIGHT $UCSORGTOP $UCSXDIR $UCSYDIR $VIEWDIR";

// What a variable is: its versions and its value kind.
struct VarInfo {
  // Stays 0 for a name that only the code or point tables hold, and such a variable is removed for
  // every version that is filtered.
  unsigned versions = 0;
  int valueCode = -1;  // one value group of this code
  int dimensions = 0;  // 2 or 3 for a point
};

// Built once, on the first call, and not changed afterwards, so pointers to its entries stay good.
// The keys are spelled as in the tables, so lookups have to go through foldName as infoOf does.
const std::unordered_map<std::string, VarInfo>& variables() {
  static const std::unordered_map<std::string, VarInfo> table = [] {
    std::unordered_map<std::string, VarInfo> t;
    auto each = [](const char* names, auto f) {
      std::istringstream in(names);
      for (std::string n; in >> n;) f(n);
    };
    // The [] access creates the entry at the first mention of a name, so the four tables can be
    // read in any order and each fills only its own field.
    for (const VersionRow& row : kVersionRows)
      each(row.names, [&](const std::string& n) { t[n].versions |= row.versions; });
    for (const CodeRow& row : kValueCodes) each(row.names, [&](const std::string& n) { t[n].valueCode = row.code; });
    each(kPoints2D, [&](const std::string& n) { t[n].dimensions = 2; });
    each(kPoints3D, [&](const std::string& n) { t[n].dimensions = 3; });
    return t;
  }();
  return table;
}

// Null means that the name is in none of the tables. Otherwise the pointer leads into the static
// map and may be kept.
const VarInfo* infoOf(const char* name) {
  auto it = variables().find(foldName(name));
  return it == variables().end() ? nullptr : &it->second;
}

// The z value added to a three-dimensional point without one; false for none.
bool defaultZ(const std::string& name, double& z) {
  // These three may stay two-dimensional, and z is left unset for them. For $EXTMIN and $EXTMAX
  // the version decides about z later, in repairHeaderVariables.
  if (name == "$EXTMAX" || name == "$EXTMIN" || name == "$INSBASE") return false;
  // The paper space limits get the widest possible z range. If only one of the pair lacks z, the
  // filled-in value still keeps the minimum below the maximum, so repairMinMaxPair has nothing to
  // swap: a minimum of 5 meets a maximum of 1e+20.
  z = name == "$PEXTMAX" ? 1e+20 : name == "$PEXTMIN" ? -1e+20 : 0.0;
  return true;
}

// What the passes and rules of one run share. versionName is for messages only and is empty when
// the version has no entry in VersionNames.
struct HeaderRun {
  int slot;
  int quiet;
  int version;
  const char* versionName;

  template <class... Args>
  void always(const char* format, Args... args) const {
    appendLog(LogText(format, args...).c_str());
  }
  template <class... Args>
  void unlessQuiet(const char* format, Args... args) const {
    if (!quiet) appendLog(LogText(format, args...).c_str());
  }
  // A value the output shows changed: told to the caller as a repair, in its own words.
  template <class... Args>
  void repaired(const char* format, Args... args) const {
    noteChange(ChangeKind::Repair, LogText(format, args...).c_str());
  }
  // Gives the group inside the database, not a copy, so the rules correct a value by writing
  // through the pointer. Null means that the variable or the code is absent, which each caller has
  // to test.
  Grp* value(const char* name, int code) const { return dbGetHeaderVarValue(slot, name, code); }
  void add(const char* name, Grp g) const { dbAddHeaderVariable(slot, name, &g, 1); }
};

// For codes 1, 2 and 5 the group is typed as a string, and v must then be the id of a registered
// string instead of a number.
Grp intValue(int code, int v) {
  Grp g{};
  setGrpContInt(&g, 0, code, code == 5 || code == 1 || code == 2 ? GVT_STR : GVT_INT16, v);
  return g;
}
Grp realValue(int code, double v) {
  Grp g{};
  setGrpContFlt(&g, 0, code, GVT_REAL, v);
  return g;
}
// Text is held as an id, so it has to be registered before it can be put in a group; strText turns
// the id back into characters.
Grp strValue(int code, const char* text) {
  Grp g{};
  setGrpContStr(&g, 0, code, GVT_STR, strRegister(text));
  return g;
}

// A variable stays when its mask has the bit of the run's version. $HANDLING ends at R14, so its
// mask lacks 1 << 6 and AutoCAD2000 drops it. Names in no table go too. For a version outside GX-3
// to AutoCAD2000 nothing is filtered, and unknown names are left to checkHeaderVarGroups. Records
// that stay have the delete marks of their data sets cleared.
void removeHeaderVarsOfOtherVersions(const HeaderRun& run) {
  DbListEntry* list = listEntry(run.slot, LK_HEADER);
  if (!list) return;
  bool filter = run.version >= DXF_GX3 && run.version <= DXF_ACAD2000;
  deleteRecordsWhere(run.slot, *list, [&](const Cts& rec) {
    const char* name = strText(rec.nameId);
    const VarInfo* info = infoOf(name);
    if (!filter || (info && (info->versions & bit(run.version)))) {
      for (int d = 0; d < rec.datCount; ++d) rec.dats[d].deleteMark = 0;
      return false;
    }
    run.unlessQuiet("＊ ヘッダー変数 %s は、%s には不要ですので削除しました。", name, run.versionName);
    return true;
  });
}

// A variable named twice (a header section of another drawing read into this one)
// keeps its first record: readers take one value, and the version was decided by it.
void removeRepeatedHeaderVars(const HeaderRun& run) {
  DbListEntry* list = listEntry(run.slot, LK_HEADER);
  if (!list) return;
  std::unordered_set<std::string> seen;
  bool noted = false;
  deleteRecordsWhere(run.slot, *list, [&](const Cts& rec) {
    std::string name = strText(rec.nameId);
    // Names that differ only in case count as the same variable, so "$ltscale" after "$LTSCALE" is
    // a repeat. The cast to unsigned char is needed because toupper is undefined for negative
    // values, which the bytes of Japanese text can have as plain char.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (seen.insert(name).second) return false;
    // One message stands for all repeats and names the first one met, with its line. The flag is
    // set even in a quiet run.
    if (!noted)
      run.unlessQuiet("＊ 重複したヘッダー変数は、最初のもの以外を削除しました。（%d行目の %s など）", rec.line,
                      strText(rec.nameId));
    noted = true;
    return true;
  });
}

// Keeps each wanted code once and nothing else but 9 and 999; false when a wanted code is missing.
bool keepGroups(const char* name, Dat& dat, std::initializer_list<int> wanted) {
  // Holds each wanted code once at most, which is why comparing sizes at the end is enough to show
  // that none is missing. Wanted 10, 20, 30 and groups 9, 10, 20, 10: the second 10 is deleted,
  // two codes are seen, two is not three, and the result is false.
  std::vector<int> seen;
  for (int i = 0; i < dat.grpCount;) {
    int code = Grp(dat.grps[i]).code;
    bool isWanted = std::find(wanted.begin(), wanted.end(), code) != wanted.end();
    bool repeated = isWanted && std::find(seen.begin(), seen.end(), code) != seen.end();
    // Code 9 carries the variable's name in a DXF header and 999 is a comment, so neither counts
    // as a value, and repeats of them are kept.
    if ((isWanted && !repeated) || code == 9 || code == 999) {
      if (isWanted) seen.push_back(code);
      ++i;
      continue;
    }
    appendLog(LogText("＊ ヘッダー変数 %s のGr.%d値は、%sので削除しました。", name, code,
                      repeated ? "重複して現れた" : "余計です")
                  .c_str());
    // The index stays where it is, because the next group has moved into this place.
    lgcDeleteGRPs(&dat.grps, &dat.grpCount, i, 1);
  }
  return seen.size() == wanted.size();
}

// Leaves only variables with a known value kind and the groups that kind needs. Its messages and
// those of keepGroups are written even in a quiet run.
void checkHeaderVarGroups(const HeaderRun& run) {
  DbListEntry* list = listEntry(run.slot, LK_HEADER);
  for (int r = 0; list && r < list->count;) {
    Cts& rec = list->records[r];
    // A copy of the name is used in the messages below, before the record is deleted; rec must not
    // be touched after dbDelete, when the next record has taken its place and r therefore does not
    // advance.
    std::string name = strText(rec.nameId);
    const VarInfo* info = infoOf(name.c_str());
    bool keep = true;
    if (!info || (info->valueCode < 0 && info->dimensions == 0)) {
      appendLog(LogText("＊ ヘッダー変数「%s」は、未知の変数名ですので削除しました。", name.c_str()).c_str());
      keep = false;
    } else if (info->valueCode >= 0) {
      // A single value is enough in one of the data sets, but an empty data set condemns the whole
      // variable.
      bool any = false;
      for (int d = 0; d < rec.datCount && keep; ++d) {
        if (rec.dats[d].grpCount == 0) keep = false;
        // keepGroups stands before the || on purpose: the other way round, a value found in one
        // data set would stop the later ones from being cleaned.
        any = keepGroups(name.c_str(), rec.dats[d], {info->valueCode}) || any;
      }
      keep = keep && any && rec.datCount > 0;
      if (!keep)
        appendLog(
            LogText("＊ ヘッダー変数 %s は、必須グループ値が不足していますので削除しました。", name.c_str()).c_str());
    } else {
      for (int d = 0; d < rec.datCount && keep; ++d) {
        Dat& dat = rec.dats[d];
        if (info->dimensions == 2) {
          keep = keepGroups(name.c_str(), dat, {10, 20});
          continue;
        }
        // The result is ignored because a missing z does not condemn the point. Only x and y are
        // required, and the next line tests them.
        keepGroups(name.c_str(), dat, {10, 20, 30});
        keep = dbSearchGrpByCode(&dat, 10) && dbSearchGrpByCode(&dat, 20);
        double z;
        // The z goes to the end, behind x and y. A point of 10 and 20 such as $UCSORG gets 30 = 0,
        // while $INSBASE stays as it is.
        if (keep && !dbSearchGrpByCode(&dat, 30) && defaultZ(name, z)) {
          Grp g = realValue(30, z);
          lgcInsertGRPs(&dat.grps, &dat.grpCount, dat.grpCount, &g, 1);
        }
      }
      if (!keep)
        appendLog(
            LogText("＊ ヘッダー変数 %s は、必須グループ値が不足していますので削除しました。", name.c_str()).c_str());
    }
    if (keep)
      ++r;
    else
      dbDelete(run.slot, 2, list, r, 1);
  }
}

// Each axis is put right on its own, not the points as a whole: minimum (10, 0) and maximum (5,
// 20) become (5, 0) and (10, 20). An axis that one of the points lacks is skipped, and one message
// covers all the swapped axes.
void repairMinMaxPair(const HeaderRun& run, const char* minName, const char* maxName) {
  Cts* lo = dbSearchCtsByName(run.slot, LK_HEADER, minName);
  Cts* hi = dbSearchCtsByName(run.slot, LK_HEADER, maxName);
  if (!lo || !hi || lo->datCount < 1 || hi->datCount < 1) return;
  bool swapped = false;
  for (int code : {10, 20, 30}) {
    Grp* a = dbSearchGrpByCode(&lo->dats[0], code);
    Grp* b = dbSearchGrpByCode(&hi->dats[0], code);
    if (!a || !b) continue;
    double av = a->value.d, bv = b->value.d;
    if (av > bv) {
      a->value.d = bv;
      b->value.d = av;
      swapped = true;
    }
  }
  if (swapped) run.always("： ヘッダー変数 %s と %s の大小関係に誤りがありましたので修正しました。", minName, maxName);
}

// A real variable may hold an integer group, whose number is in the other member of the value.
// Corrections use setGrpContFlt, which sets the type along with the value, so a later reading
// picks the right member.
double realOf(Grp* g) { return g->valueType == GVT_REAL ? g->value.d : g->value.i; }

// An integer variable kept within rules; adds it when missing.
void requireInt(const HeaderRun& run, const char* name, int value, bool (*valid)(int, int), int arg) {
  // valid gets the present value and arg, which is the upper limit for some rules and unused for
  // others. It is a plain function pointer, so a lambda passed here cannot capture anything.
  if (Grp* g = run.value(name, 70)) {
    int old = g->value.i;
    if (!valid(old, arg)) {
      g->value.i = value;
      run.unlessQuiet("＊ ヘッダー変数 %s の値 %d は誤りですので、%d に修正しました。", name, old, value);
    }
    return;
  }
  run.add(name, intValue(70, value));
  run.unlessQuiet("＊ ヘッダー変数 %s がありませんでしたので、値 %d で追加しました。", name, value);
}

int indexOf(int slot, const char* name) { return dbSearchCtsIDByName(slot, LK_HEADER, name); }

}  // namespace

// One set of marks for the whole program. Each run of repairHeaderVariables on a slot other than
// DB_CNV overwrites them, and runs on DB_CNV leave them alone, so they still tell of the source
// values after the output has been corrected.
HeaderValidity& headerValidity() {
  static HeaderValidity marks{};
  return marks;
}

// Gives -1 for points as well as for null, empty and unknown names: "$LTSCALE" gives 40, "$LIMMAX"
// gives -1. A caller cannot tell from -1 that a variable is unknown.
int headerVarValueCode(const char* name) {
  if (!name || !*name) return -1;
  const VarInfo* info = infoOf(name);
  return info ? info->valueCode : -1;
}

void repairHeaderVariables(int slot, int quiet) {
  const CnvSettings& s = currentSettings();
  // DB_ORG is judged by the version it was read as, every other slot by the version to be written.
  int v = slot == DB_ORG ? s.ORG_VER : s.CNV_VER;
  HeaderRun run{slot, quiet, v, v >= 0 && v <= 8 ? VersionNames[v] : ""};
  if (!listEntry(slot, LK_HEADER)) return;
  // The rules below write into the variables' groups in place.
  const DbListEntry* header = listEntry(slot, LK_HEADER);
  // Has to come before the removal passes too, since keepGroups already deletes groups from the
  // data sets.
  for (int r = 0; header->records && r < header->count; ++r)
    for (int d = 0; header->records[r].dats && d < header->records[r].datCount; ++d)
      ownDatGroups(header->records[r].dats[d]);
  const bool cnv = slot == DB_CNV;
  HeaderValidity& marks = headerValidity();
  // After these three passes every variable left is known and named once, so the rules below need
  // to deal only with absent variables and wrong values. A variable that a pass removed counts as
  // absent and may be added again with a default.
  removeHeaderVarsOfOtherVersions(run);
  removeRepeatedHeaderVars(run);
  checkHeaderVarGroups(run);

  for (const char* name : {"$TDCREATE", "$TDUPDATE"}) {
    Grp* g = run.value(name, 40);
    // A date of zero counts as not set; the small tolerance avoids comparing a real number
    // exactly. Outside DB_CNV the drawing's value is only marked, never changed.
    bool usable = g && std::fabs(realOf(g)) >= 1e-6;
    if (!cnv) {
      (std::strcmp(name, "$TDCREATE") == 0 ? marks.tdcreate : marks.tdupdate) = usable ? 1 : 0;
    } else if (!g) {
      double now = currentJulianDate();
      run.add(name, realValue(40, now));
      run.always("＊ ヘッダー変数 %s がありませんので、現在のユリウス日 %.9lf で追加しました。", name, now);
    } else if (!usable) {
      double now = currentJulianDate();
      setGrpContFlt(g, g->line, 40, GVT_REAL, now);
      run.always("＊ ヘッダー変数 %s の値がゼロなので、現在のユリウス日 %.9lf に変更しました。", name, now);
    }
  }
  // Unlike the date rule, this one and those down to $CELTYPE correct the value in whichever slot
  // is repaired.
  if (Grp* g = run.value("$LTSCALE", 40); g && realOf(g) <= 0) {
    double old = realOf(g);
    setGrpContFlt(g, g->line, 40, GVT_REAL, 1.0);
    run.always("＊ ヘッダー変数 $LTSCALE の値 %lg は誤りですので、%lg に修正しました。", old, 1.0);
    run.repaired("ヘッダー変数 $LTSCALE の値 %lg を %lg に", old, 1.0);
  }
  // 0 (BYBLOCK) and 256 (BYLAYER) are valid beside the colours 1 to 255, so 256 stays and 300
  // becomes 7.
  if (Grp* g = run.value("$CECOLOR", 62); g && (g->value.i < 0 || g->value.i > 256)) {
    int old = g->value.i;
    g->value.i = 7;
    run.always("＊ ヘッダー変数 $CECOLOR の値 %d は誤りですので、%d に修正しました。", old, 7);
    run.repaired("ヘッダー変数 $CECOLOR の値 %d を %d に", old, 7);
  }
  for (const char* name : {"$DIMBLK", "$DIMBLK1", "$DIMBLK2"}) {
    Grp* g = run.value(name, 1);
    if (!g || !*strText(g->value.i)) continue;
    if (Cts* block = findBlockForName(slot, v, g->value.i)) {
      // Takes over the name as the block itself has it, so that both refer to the same string. An
      // empty name means no arrow block and was passed over above.
      g->value.i = block->nameId;
    } else {
      run.always(
          "＊ ヘッダー変数 %s が参照する複合図形名 %s "
          "はBLOCKSセクションにありませんので、空の複合図形名に修正しました。",
          name, strText(g->value.i));
      run.repaired("ヘッダー変数 %s の複合図形名 %s を空に", name, strText(g->value.i));
      // Comes after both messages, which still read the old name from the group.
      g->value.i = SID_EMPTY;
    }
  }
  // Zero is a valid arrow size, so only a negative one is replaced.
  if (Grp* g = run.value("$DIMASZ", 40); g && realOf(g) < 0) {
    double old = realOf(g);
    setGrpContFlt(g, g->line, 40, GVT_REAL, 3.0);
    run.always("＊ ヘッダー変数 $DIMASZ の値 %lg は誤りですので、%lg に修正しました。", old, 3.0);
    run.repaired("ヘッダー変数 $DIMASZ の値 %lg を %lg に", old, 3.0);
  }
  if (Grp* g = run.value("$DIMASO", 70); g && g->value.i != 0 && g->value.i != 1) {
    int old = g->value.i;
    g->value.i = 1;
    run.always("＊ ヘッダー変数 $DIMASO の値 %d は誤りですので、%d に修正しました。", old, 1);
    run.repaired("ヘッダー変数 $DIMASO の値 %d を %d に", old, 1);
  }
  // Runs after checkHeaderVarGroups, which has made sure of x and y and filled in the z of the
  // paper space pair.
  repairMinMaxPair(run, "$EXTMIN", "$EXTMAX");
  repairMinMaxPair(run, "$PEXTMIN", "$PEXTMAX");
  // Unless OEMSPEC is 1 or -1, only CONTINUOUS and BYLAYER in any case are left as they are. Any
  // other line type, BYBLOCK included, becomes CONTINUOUS, and a missing variable is added.
  if (s.OEMSPEC != 1 && s.OEMSPEC != -1) {
    if (Grp* g = run.value("$CELTYPE", 6)) {
      const char* old = strText(g->value.i);
      if (strcasecmp(old, "CONTINUOUS") != 0 && strcasecmp(old, "BYLAYER") != 0) {
        run.always("＊ AutoCAD R13J での文字化けを防ぐために、%s を %s から %s へ変更しました。", "$CELTYPE", old,
                   "CONTINUOUS");
        g->value.i = SID_CONTINUOUS;
      }
    } else {
      run.add("$CELTYPE", strValue(6, "CONTINUOUS"));
      run.always("＊ %s がヘッダーに無いため、値を %s として追加しました。", "$CELTYPE", "CONTINUOUS");
    }
  }
  // Every version declares the code page of its texts (readers guess another without it).
  if (cnv) setDwgCodePage(slot, v, quiet);
  // The marks <> stand for the measured value inside the text, which versions before R12J do not
  // take. The whole text is dropped, not just the marks: "<>mm" becomes empty.
  if (cnv && isOlderVersion(v, DXF_R12J))
    if (Grp* g = run.value("$DIMPOST", 1)) {
      const char* old = strText(g->value.i);
      if (std::strchr(old, '<') || std::strchr(old, '>')) {
        run.unlessQuiet("＊ ヘッダー変数 $DIMPOST の値「%s」は、%s では誤りですので、空文字列に修正しました。", old,
                        run.versionName);
        g->value.i = SID_EMPTY;
      }
    }
  {
    Grp* g = run.value("$DIMSCALE", 40);
    // From GX-5 on, 0 is a meaningful scale (dimensions fitted to the paper space viewport),
    // before that it is an error: 0 becomes 1 for GX-3 and stays for R14. A missing variable is
    // marked as unusable for the source but is not added to the output.
    bool usable = g && (isOlderVersion(v, DXF_GX5) ? realOf(g) > 0 : realOf(g) >= 0);
    if (!cnv) {
      marks.dimscale = usable ? 1 : 0;
    } else if (g && !usable) {
      double old = realOf(g);
      setGrpContFlt(g, g->line, 40, GVT_REAL, 1.0);
      run.unlessQuiet("＊ ヘッダー変数 $DIMSCALE の値 %lg は、%s では誤りですので、%lg に修正しました。", old,
                      run.versionName, 1.0);
    }
  }
  if (cnv) {
    if (Grp* g = run.value("$DIMSTYLE", 2); g && !isOlderVersion(v, DXF_GX5)) {
      const char* name = strText(g->value.i);
      // *UNNAMED and the empty name stand for no named style, so they are not looked up in the
      // table.
      if (*name && strcasecmp(name, "*UNNAMED") != 0) {
        if (Cts* style = dbSearchCtsByName(slot, LK_DIMSTYLE, name)) {
          g->value.i = style->nameId;
        } else {
          run.always(
              "＊ ヘッダー変数 $DIMSTYLE の値「%s」は、寸法スタイルテーブルにありませんので、空文字列に変更しました。",
              name);
          g->value.i = SID_EMPTY;
        }
      }
    }
    // The style must exist in the slot's multiline styles. Here the name is only checked; the
    // spelling of the style is not taken over as for $DIMSTYLE.
    if (Grp* g = run.value("$CMLSTYLE", 2); g && !isOlderVersion(v, DXF_R13J)) {
      const char* name = strText(g->value.i);
      if (*name && !dbSearchCtsByName(slot, LK_MLINESTYLE, name)) {
        run.always(
            "＊ヘッダー変数 $CMLSTYLE の値「%s」は、マルチライン・スタイルにありませんので、空文字列に変更しました。",
            name);
        g->value.i = SID_EMPTY;
      }
    }
    // The z left open by defaultZ is settled here. Versions before GX-5 lose it, GX-5 gets a
    // missing one as 0 but only when quiet is 1, and later versions keep the point as it came.
    for (const char* name : {"$EXTMIN", "$EXTMAX"}) {
      Cts* rec = dbSearchCtsByName(slot, LK_HEADER, name);
      if (!rec || rec->datCount < 1) continue;
      Dat& dat = rec->dats[0];
      bool hasZ = dbSearchGrpByCode(&dat, 30) != nullptr;
      if (hasZ && isOlderVersion(v, DXF_GX5)) {
        dbCutoffSameGr(slot, &dat.grps, &dat.grpCount, 30, 0);
        run.unlessQuiet("＊ ヘッダー変数 %s のGr.30値は、%s には不要ですので削除しました。", name, run.versionName);
      } else if (!hasZ && v == DXF_GX5 && quiet == 1) {
        Grp z = realValue(30, 0.0);
        lgcInsertGRPs(&dat.grps, &dat.grpCount, dat.grpCount, &z, 1);
      }
    }
    // A negative gap asks for a frame around the dimension text, which is kept from R12J on.
    // Before that the value becomes 1, not its absolute value.
    if (Grp* g = run.value("$DIMGAP", 40); g && isOlderVersion(v, DXF_R12J) && realOf(g) < 0) {
      double old = realOf(g);
      setGrpContFlt(g, g->line, 40, GVT_REAL, 1.0);
      run.unlessQuiet("＊ ヘッダー変数 $DIMGAP の値 %lg は、%s では誤りですので、1.0 に修正しました。", old,
                      run.versionName);
    }
  }
  {
    Grp* g = run.value("$DIMLFAC", 40);
    // The measured length is multiplied by this factor, so zero would turn every dimension into 0.
    // A negative factor is accepted from GX-5 on; for GX-3, -2 becomes 1, not 2.
    bool usable = g && std::fabs(realOf(g)) >= 1e-6 && !(isOlderVersion(v, DXF_GX5) && realOf(g) < 0);
    if (!cnv) {
      marks.dimlfac = usable ? 1 : 0;
    } else if (g && !usable) {
      double old = realOf(g);
      setGrpContFlt(g, g->line, 40, GVT_REAL, 1.0);
      run.unlessQuiet("＊ ヘッダー変数 $DIMLFAC の値 %lg は %s では誤りですので、1.0 に修正しました。", old,
                      run.versionName);
    }
  }
  // Set without a message whatever the drawing said: 1 for R13J and R14, 0 for the versions
  // before. AutoCAD2000 is left out because its variables do not include $HANDLING and the first
  // pass has just removed it.
  if (isOlderVersion(v, DXF_ACAD2000)) {
    int handling = v == DXF_R13J || v == DXF_R14 ? 1 : 0;
    if (Grp* g = run.value("$HANDLING", 70))
      g->value.i = handling;
    else
      run.add("$HANDLING", intValue(70, handling));
  }
  if (cnv) {
    auto zeroOrOne = [](int value, int) { return value == 0 || value == 1; };
    auto within = [](int value, int max) { return value >= 1 && value <= max; };
    if (!isOlderVersion(v, DXF_R14)) {
      // The unit asked for in the settings, or else 1 (metric). Without a setting this default
      // serves only for a missing or invalid value: 5 becomes 1, but 0 stays 0.
      int c = s.has_VAR_MEASUREMENT ? s.VAR_MEASUREMENT : 1;
      if (Grp* g = run.value("$MEASUREMENT", 70)) {
        int old = g->value.i;
        if (old != 0 && old != 1) {
          g->value.i = c;
          run.unlessQuiet("＊ ヘッダー変数 %s の値 %d は誤りですので、%d に修正しました。", "$MEASUREMENT", old, c);
        } else if (old != c && s.has_VAR_MEASUREMENT) {
          // Only a unit the settings ask for replaces the drawing's own: without one, an
          // inch drawing (0) stays inch rather than being labelled metric.
          g->value.i = c;
          run.unlessQuiet("＊ ヘッダー変数 %s の値は %d でしたが、システム設定により %d に変更しました。",
                          "$MEASUREMENT", old, c);
        }
      } else {
        run.add("$MEASUREMENT", intValue(70, c));
        run.unlessQuiet("＊ ヘッダー変数 %s がありませんでしたので、値 %d で追加しました。", "$MEASUREMENT", c);
      }
      // Only a missing value is filled in; one that the drawing brings along is not checked.
      if (!run.value("$ACADMAINTVER", 70)) {
        int m = v == DXF_R14 ? 0 : 4;
        run.add("$ACADMAINTVER", intValue(70, m));
        run.unlessQuiet("＊ ヘッダー変数 %s がありませんでしたので、値 %d で追加しました。", "$ACADMAINTVER", m);
      }
      requireInt(run, "$PROXYGRAPHICS", 1, zeroOrOne, 0);
    }
    if (!isOlderVersion(v, DXF_R13J)) {
      // The upper limit goes to the validity test as its argument. A value of 7 is beyond the 5 of
      // R13J and becomes 2 there, while R14 allows up to 8 and keeps it.
      int max = v == DXF_R13J ? 5 : 8;
      int def = v == DXF_R13J ? 2 : 8;
      requireInt(run, "$DIMUNIT", def, within, max);
      requireInt(run, "$DIMALTU", def, within, max);
    }
    // The table lists $SAVEIMAGES for R13J alone, so adding it for another version would undo the
    // first pass.
    if (v == DXF_R13J)
      requireInt(
          run, "$SAVEIMAGES", 0, [](int value, int) { return value >= 0 && value <= 2; }, 0);
  }
  // The moves come last because the rules above may still add variables. $ACADVER goes first, and
  // the positions of the other two are looked up only afterwards, as this move shifts them.
  moveHeaderVariable(slot, "$ACADVER", 0);
  int seed = indexOf(slot, "$HANDSEED");
  int handling = indexOf(slot, "$HANDLING");
  // $HANDSEED must follow $HANDLING. With $HANDSEED at 4 and $HANDLING at 9 the target passed is
  // 10, the place just behind $HANDLING. If one of them is absent or the order is already right,
  // nothing moves.
  if (seed >= 0 && handling >= 0 && seed < handling) moveHeaderVariable(slot, "$HANDSEED", handling + 1);
}

}  // namespace tessaly
