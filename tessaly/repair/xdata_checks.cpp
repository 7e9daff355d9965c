/*
 * Repairs extended data in place, in an order the later checks count on. For one data set it first
 * drops the groups of 1000 and up before the first 1001, so that a bad group found afterwards has
 * an application name above it. Each search then runs again from the start after a deletion, until
 * it returns -1: brace texts and layers, brace counts, and for a VIEWPORT the order of codes after
 * MVIEW. The whole-slot functions at the end go by application name instead, and share the same
 * deletion of one application group.
 */
#include "repair/xdata_checks.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "repair/access.h"
#include "db/components.h"

namespace tessaly {
namespace {

// The codes that follow a 1000 "MVIEW" group of a VIEWPORT, in order.
constexpr int kMviewCodes[] = {1002, 1070, 1010, 1020, 1030, 1010, 1020, 1030, 1040, 1040,
                               1040, 1040, 1040, 1040, 1040, 1070, 1070, 1070, 1070, 1070,
                               1070, 1070, 1070, 1040, 1040, 1040, 1040, 1040, 1040, 1040};
static_assert(std::size(kMviewCodes) == 30);

// A group that holds no string gives an empty text, so its value is not taken for a string ID. A
// 1002 with a number therefore counts as an unknown brace text.
const char* textOf(const Grp& g) {
  return g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM ? strText(g.value.i) : "";
}

// The index of the 1001 that opens the application group holding index i, -1 when none.
int applicationStart(const GrpPack& x, int i) {
  for (; i >= 0; --i)
    if (x.grps[i].code == 1001) return i;
  return -1;
}

// The first group of the application group after the one opened at start.
int applicationEnd(const GrpPack& x, int start) {
  int i = start + 1;
  while (i < x.count && x.grps[i].code != 1001) ++i;
  return i;
}

// Step 2: the index of the first group with an unknown brace text or a missing layer, with its reason.
int findBadGroup(int slot, const GrpPack& x, std::string& reason) {
  for (int i = 0; i < x.count; ++i) {
    const Grp& g = x.grps[i];
    if (g.code == 1002 && std::strcmp(textOf(g), "{") != 0 && std::strcmp(textOf(g), "}") != 0) {
      reason = "Gr.1002が '{' でも '}' でもなく";
      return i;
    }
    if (g.code == 1003 && !dbSearchCtsByName(slot, LK_LAYER, textOf(g))) {
      reason = LogText("Gr.1003の画層 %s が画層テーブルに無く", textOf(g)).c_str();
      return i;
    }
  }
  return -1;
}

// Step 3: the 1001 of the first application group whose braces do not balance, -1 when none.
int findUnbalanced(const GrpPack& x) {
  for (int start = 0; start < x.count; start = applicationEnd(x, start)) {
    if (x.grps[start].code != 1001) continue;
    int depth = 0;
    int end = applicationEnd(x, start);
    // Anything but { counts as closing, which holds because findBadGroup has already had other
    // texts removed. Two { and one } leave depth 1 and condemn the group.
    for (int i = start + 1; i < end; ++i)
      if (x.grps[i].code == 1002) depth += std::strcmp(textOf(x.grps[i]), "{") == 0 ? 1 : -1;
    if (depth != 0) return start;
  }
  return -1;
}

// Step 4: the 1001 of an application group whose "MVIEW" data is out of order, -1 when none.
int findBadMview(const GrpPack& x) {
  for (int i = 0; i < x.count; ++i) {
    if (x.grps[i].code != 1000 || strcasecmp(textOf(x.grps[i]), "MVIEW") != 0) continue;
    int start = applicationStart(x, i);
    int end = start < 0 ? x.count : applicationEnd(x, start);
    // Data that ends early passes: with just 1002 and 1070 after MVIEW, two codes are compared and
    // the other 28 are not missed.
    for (int k = 0; k < static_cast<int>(std::size(kMviewCodes)) && i + 1 + k < end; ++k)
      if (x.grps[i + 1 + k].code != kMviewCodes[k]) return start;
  }
  return -1;
}

}  // namespace

void deleteApplicationGroup(int, Dat& dat, int index) {
  GrpPack& x = dat.xdata;
  if (index < 0 || index >= x.count) return;
  int end = applicationEnd(x, index);
  // The array may be shared with a copied data set, so it must become this one's own before its
  // groups are moved.
  ownGrpPack(x);
  int kept = index;
  // Groups below 1000 move down to the front of the range and the rest is cut in one piece. Codes
  // 1001, 1000, 70, 1040 at index 0 leave 70 there, and three groups go from index 1.
  for (int i = index; i < end; ++i)
    if (x.grps[i].code < 1000) x.grps[kept++] = x.grps[i];
  if (kept < end) lgcDeleteGRPs(&x.grps, &x.count, kept, end - kept);
}

void checkExtendedData(int slot, Dat& dat, int) {
  GrpPack& x = dat.xdata;
  int first = 0;
  while (first < x.count && x.grps[first].code != 1001) ++first;
  if (first > 0) ownGrpPack(x);
  int kept = 0;
  for (int i = 0; i < first; ++i)
    if (x.grps[i].code < 1000) x.grps[kept++] = x.grps[i];
  if (kept < first) {
    appendLog("＊ 最初のGr.1001の前に現れた拡張エンティティコードは削除しました。");
    lgcDeleteGRPs(&x.grps, &x.count, kept, first - kept);
  }
  std::string reason;
  for (int bad; (bad = findBadGroup(slot, x, reason)) >= 0;) {
    appendLog(LogText("＊ %d行目からの要素の Xdata データグループの%s不正ですので、 データグループを削除しました。",
                      dat.line, reason.c_str())
                  .c_str());
    noteDeletion("XDATA");
    deleteApplicationGroup(slot, dat, applicationStart(x, bad));
  }
  for (int bad; (bad = findUnbalanced(x)) >= 0;) {
    appendLog(LogText("＊ %d行目からの要素の Xdata データグループで、Gr.1002による '{' と '}' "
                      "の個数が一致せず不正ですので、 データグループを削除しました。",
                      dat.line)
                  .c_str());
    noteDeletion("XDATA");
    deleteApplicationGroup(slot, dat, bad);
  }
  if (dat.type != DT_VIEWPORT) return;
  for (int bad; (bad = findBadMview(x)) >= 0;) {
    appendLog(
        LogText(
            "＊ %d行目からのVIEWPORT要素の Xdata データグループの並びが不正ですので、データグループを削除しました。",
            dat.line)
            .c_str());
    deleteApplicationGroup(slot, dat, bad);
  }
}

void deleteApplicationData(int slot, const char* application) {
  forEachDatOfSlot(slot, [&](Cts&, Dat& dat) {
    // After a deletion i stays put, since the next group has moved into its place.
    for (int i = 0; i < dat.xdata.count;) {
      if (dat.xdata.grps[i].code == 1001 && acadStricmp(textOf(dat.xdata.grps[i]), application) == 0) {
        noteDeletion("XDATA");
        deleteApplicationGroup(slot, dat, i);
      } else
        ++i;
    }
  });
}

void checkExtendedDataApplications(int slot, int quiet) {
  forEachDatOfSlot(slot, [&](Cts&, Dat& dat) {
    for (int i = 0; i < dat.xdata.count; ++i) {
      const Grp g = dat.xdata.grps[i];
      if (g.code != 1001 || dbSearchCtsByName(slot, LK_APPID, textOf(g))) continue;
      std::string name = textOf(g);
      if (!quiet)
        appendLog(
            LogText(
                "＊ XData構造「%s」はAPPIDテーブルに登録されていませんので、全て削除しました。（%d行目からの構造など）",
                name.c_str(), g.line)
                .c_str());
      // One call clears the name from the whole slot, so it is logged once, with the line of the
      // first group found.
      deleteApplicationData(slot, name.c_str());
      i = -1;  // the data set again
    }
  });
}

}  // namespace tessaly
