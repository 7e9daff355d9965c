#include "exchange/dxfdrawing.h"

#include <algorithm>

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

// The DXF name of an entity kind the copy leaves out; null for the parts of a polyline.
const char* LeftOutName(int kind) {
  switch (kind) {
    case kDxfPoint: return "POINT";
    case kDxfTrace: return "TRACE";
    case kDxfSolid: return "SOLID";
    case kDxfShape: return "SHAPE";
    case kDxfInsert: return "INSERT";
    case kDxfDimension: return "DIMENSION";
    case kDxfAttdef: return "ATTDEF";
    case kDxfAttrib: return "ATTRIB";
    case kDxf3dFace: return "3DFACE";
    default: return nullptr;
  }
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
      default:
        if (const char* name = LeftOutName(GetDxfEntityKind(i))) {
          auto it =
              std::find_if(out->leftOut.begin(), out->leftOut.end(), [&](const auto& k) { return k.first == name; });
          if (it == out->leftOut.end()) it = out->leftOut.insert(it, {name, 0});
          ++it->second;
        }
        break;
    }
  }
  out->changes = DxfEngineChanges();
  FreeDxfDatabase();
  return 1;
}

bool HeaderExtentsFit(const double header[4], const double held[4], const double content[4]) {
  const double slack = 1e-6 * std::max(header[2] - header[0], header[3] - header[1]);
  if (held[0] <= held[2] && (held[0] < header[0] - slack || held[1] < header[1] - slack ||
                             held[2] > header[2] + slack || held[3] > header[3] + slack))
    return false;
  if (content[0] > content[2]) return true;
  return header[2] - header[0] <= 2 * (content[2] - content[0]) + slack ||
         header[3] - header[1] <= 2 * (content[3] - content[1]) + slack;
}

}  // namespace quillarc
