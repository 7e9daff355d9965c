#include "exchange/dxfdrawing.h"

namespace quillarc {

namespace {

// Appends the entity at index when its reader takes it.
template <class Rec, class Reader>
void CopyEntity(int index, Reader read, std::vector<DxfEntityCopy>* out) {
  Rec rec;
  if (!read(index, &rec)) return;
  DxfLinetypeRec linetype;
  const bool listed = GetDxfLinetype(rec.linetype, &linetype) != 0;
  out->push_back(DxfEntityCopy{std::move(rec), listed});
}

}  // namespace

int CopyDxfDrawing(const std::string& inputPath, const std::string& programFolder, const std::string& tempFolder,
                   int textWidth, int logFlag, DxfDrawingCopy* out) {
  *out = DxfDrawingCopy{};
  if (!ConvertDxfThroughEngine(inputPath, programFolder, tempFolder, textWidth, logFlag)) {
    if (DxfDatabaseHeld()) FreeDxfDatabase();
    return 0;
  }
  ReadDxfHeaderVariables(&out->header);
  const int n = GetDxfEntityCount();
  for (int i = 0; i < n; ++i) {
    switch (GetDxfEntityKind(i)) {
      case kDxfLine: CopyEntity<DxfLineRec>(i, ReadDxfLine, &out->entities); break;
      case kDxfArc: CopyEntity<DxfArcRec>(i, ReadDxfArc, &out->entities); break;
      case kDxfCircle: CopyEntity<DxfCircleRec>(i, ReadDxfCircle, &out->entities); break;
      case kDxfText: CopyEntity<DxfTextRec>(i, ReadDxfText, &out->entities); break;
      case kDxfPolyline: CopyEntity<DxfPolylineRec>(i, ReadDxfPolyline, &out->entities); break;
      default: break;
    }
  }
  FreeDxfDatabase();
  return 1;
}

}  // namespace quillarc
