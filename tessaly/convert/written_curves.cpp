#include "convert/written_curves.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/engine_state.h"
#include "base/memory.h"
#include "base/settings.h"
#include "convert/builders.h"
#include "convert/curve_convert.h"
#include "convert/explode_support.h"
#include "convert/paper_space.h"
#include "convert/spline_explode.h"
#include "db/model.h"
#include "dxf/entity_writer.h"
#include "repair/access.h"
#include "repair/entities.h"

namespace tessaly {
namespace {

// Whether slot 1 may hold curves left for the writer, and the tolerance their
// SPLINEs are built with (the conversion's, whatever settings are read later).
struct LeftCurves {
  bool pending = false;
  bool splineLeft = false;
  double splineTolerance = 0;
};
LeftCurves& leftCurves() {
  static LeftCurves left;
  return left;
}

// The curve's POLYLINE, VERTEXes and SEQEND at work [0, n), as the conversion
// and then the second pass would have made them; n.
int buildLeftCurve(const Dat& curve) {
  const int n = curve.type == DT_SPLINE ? buildSplinePolyline(curve, leftCurves().splineTolerance)
                                        : buildEllipseFigures(curve, 1);
  if (n > 0) holdPolylineRules(db().workDats[0]);
  return n;
}

void writeLeftCurve(const Dat& curve, const std::function<void(Dat&)>& write) {
  writeWorkDats(buildLeftCurve(curve), write);
}

bool leftCurve(const Dat& dat) { return dat.type != DT_HATCH && explodesWhenWritten(dat); }

// Replaces every curve left in the record by its POLYLINE, the record rebuilt once.
void settleRecord(Cts& rec) {
  if (!rec.dats || std::none_of(rec.dats, rec.dats + rec.datCount, leftCurve)) return;
  DatList built;
  const int count = rec.datCount;
  for (int d = 0; d < count; ++d) {
    Dat& dat = rec.dats[d];
    if (!leftCurve(dat)) {
      built.take(dat);
      continue;
    }
    const int n = buildLeftCurve(dat);
    for (int k = 0; k < n; ++k) built.take(db().workDats[k]);
    lgcClearDATs(&dat, 1);
  }
  db().counts[DB_CNV].dats += built.count - count;
  memFree(rec.dats);
  rec.dats = built.dats;
  rec.datCount = built.count;
  built.dats = nullptr;
  built.count = built.capacity = 0;
}

// Replaces every curve left for the writer in slot 1 by its POLYLINE.
void settleLeftCurves() {
  LeftCurves& left = leftCurves();
  if (!left.pending) return;
  for (int kind : {LK_BLOCK, LK_ENTITIES}) {
    DbListEntry* list = listEntry(DB_CNV, kind);
    for (int r = 0; list && r < list->count; ++r) settleRecord(list->records[r]);
  }
  left = LeftCurves{};
}

}  // namespace

bool leaveCurveForWriter(int slot, Dat& curve, const double* tolerance) {
  const CnvSettings& s = currentSettings();
  if (slot != DB_CNV || !explosionsMayWaitForWriter() || s.POLYLINE_CNV != 0 || s.DONUT_CNV != 0 ||
      !fieldPresent(&curve.attr.layer) || !attributesHeldFor(s.CNV_VER, ResolvedAttr(curve.attr, nullptr).attr))
    return false;
  LeftCurves& left = leftCurves();
  if (tolerance) {
    if (left.splineLeft && std::memcmp(&left.splineTolerance, tolerance, sizeof *tolerance) != 0) return false;
    left.splineLeft = true;
    left.splineTolerance = *tolerance;
  }
  left.pending = true;
  curve.doneMark = kExplodedWhenWritten;
  return true;
}

void installWrittenCurves() {
  const WriterExplosion curves{writeLeftCurve, settleLeftCurves};
  leaveForWriterByType(DT_SPLINE, curves);
  leaveForWriterByType(DT_ELLIPSE, curves);
}

}  // namespace tessaly
