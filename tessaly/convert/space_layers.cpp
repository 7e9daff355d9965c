/*
 * Applies drawing-wide settings to DB_CNV, each step reading currentSettings() for itself. Header
 * changes go through setHeaderVariable, which updates a variable or adds it. Layer records are
 * reordered in place through a temporary array, while the space choice only sets delete marks on
 * data sets and leaves the lists as they are.
 */
#include "convert/space_layers.h"

#include <cstring>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/status.h"
#include "base/textformat.h"
#include "repair/access.h"

namespace tessaly {

// valueType must match what value points at, since it alone decides the cast.
void setHeaderVariable(const char* name, int code, int valueType, const void* value) {
  Grp g{};
  if (valueType == GVT_REAL)
    setGrpContFlt(&g, 0, code, valueType, *static_cast<const double*>(value));
  else if (valueType == GVT_STR || valueType == GVT_STR_VERBATIM)
    setGrpContStr(&g, 0, code, valueType, strRegister(static_cast<const char*>(value)));
  else
    setGrpContInt(&g, 0, code, valueType, *static_cast<const int32_t*>(value));
  // A variable without a group of the code is replaced as a whole.
  if (!dbSetHeaderVarValue(DB_CNV, name, code, valueType, &g.value)) dbAddHeaderVariable(DB_CNV, name, &g, 1);
}

void applyLtscaleOverride() {
  const CnvSettings& s = currentSettings();
  if (s.LT_SCALE_METHOD == 0 && s.has_VAR_LTSCALE) setHeaderVariable("$LTSCALE", 40, GVT_REAL, &s.VAR_LTSCALE);
}

void sortLayers() {
  DbListEntry* layers = listEntry(DB_CNV, LK_LAYER);
  if (!layers) return;
  const SettingsList& order = currentSettings().SORT_LAY;
  // Flags layers already taken, so a name repeated in the list cannot copy one record twice.
  // Layers A, B, C with the list C, A become C, A, B, and B is logged as number 3.
  std::vector<char> placed(layers->count, 0);
  std::vector<Cts> sorted;
  sorted.reserve(layers->count);
  for (int i = 0; i < order.count; ++i)
    for (int r = 0; r < layers->count; ++r)
      if (!placed[r] && acadStricmp(strText(layers->records[r].nameId), order.textAt(0, i)) == 0) {
        placed[r] = 1;
        sorted.push_back(layers->records[r]);
        break;
      }
  for (int r = 0; r < layers->count; ++r) {
    if (placed[r]) continue;
    sorted.push_back(layers->records[r]);
    appendLog(LogText("： 画層順序並べ替えで指定されなかった画層「%s」は、並びの%d番目に移しました。",
                      strText(layers->records[r].nameId), static_cast<int>(sorted.size()))
                  .c_str());
  }
  // Each record was pushed exactly once, so the copy fills the table exactly and what the records
  // refer to merely moves with them.
  std::memcpy(layers->records, sorted.data(), sorted.size() * sizeof(Cts));
}

void selectSpace() {
  status().setMessage("空間選択");
  const CnvSettings& s = currentSettings();
  // -1 stands for an absent space group, which the test below treats differently by list.
  auto paperSpace = [](const Dat& dat) { return fieldPresent(&dat.attr.space) ? dat.attr.space.value : -1; };
  for (int kind : {LK_BLOCK, LK_ENTITIES})
    forEachDat(DB_CNV, kind, [&](Cts&, Dat& dat) {
      // Block delimiters stay even when everything between them is marked.
      if (dat.type == DT_NONE || dat.type == DT_BLOCK || dat.type == DT_ENDBLK) return;
      int space = paperSpace(dat);
      // In ENTITIES an absent group counts as model space (-1 <= 0); in BLOCK such a data set is
      // kept under either setting.
      bool remove = kind == LK_ENTITIES ? (s.SPACE_CNV == 2 && space <= 0) || (s.SPACE_CNV == 1 && space == 1)
                                        : (s.SPACE_CNV == 2 && space == 0) || (s.SPACE_CNV == 1 && space == 1);
      if (remove) dat.deleteMark = 1;
    });
  if (s.CNV_VER >= DXF_GX5 && s.CNV_VER <= DXF_ACAD2000) {
    int32_t tilemode = s.SPACE_CNV == 1 ? 1 : 0;
    setHeaderVariable("$TILEMODE", 70, groupValueType(70), &tilemode);
  }
}

}  // namespace tessaly
