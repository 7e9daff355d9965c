#include "dxf/entity_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/dat_types.h"
#include "base/status.h"
#include "base/textformat.h"
#include "db/components.h"
#include "db/model.h"
#include "dxf/build_components.h"
#include "dxf/text.h"
#include "dxf/writer.h"
#include "qbase/cp932.h"

namespace tessaly {
namespace {

constexpr int kFullPrecision = 16;
constexpr std::size_t kMtextChunkBytes = 250;

// The fields of a type after the common part, as tokens: "M:<name>" a subclass
// marker, "<code>" a field, "P<code>" a point (code, code+10, code+20), "H<code>"
// a point and "R<code>" a field written with 16 decimals.
const char* fieldTokens(int type) {
  switch (type) {
    case DT_LINE: return "M:AcDbLine 39 P10 P11 P210";
    case DT_3DLINE: return "P10 P11";
    case DT_ARC: return "M:AcDbCircle 39 P10 40 P210 M:AcDbArc 50 51";
    case DT_CIRCLE: return "M:AcDbCircle 39 P10 40 P210";
    case DT_TEXT: return "M:AcDbText 39 P10 40 1 50 41 51 7 71 72 P11 P210 M:AcDbText 73";
    case DT_POINT: return "M:AcDbPoint P10 39 P210 50";
    case DT_TRACE:
    case DT_SOLID: return "M:AcDbTrace P10 P11 P12 P13 39 P210";
    case DT_SHAPE: return "M:AcDbShape 39 P10 40 2 50 41 51 P210";
    case DT_ENDBLK: return "M:AcDbBlockEnd";
    case DT_ATTDEF: return "M:AcDbText 39 P10 40 1 50 41 51 7 71 72 P11 P210 M:AcDbAttributeDefinition 3 2 70 73 74";
    case DT_ATTRIB: return "M:AcDbText 39 P10 40 1 50 41 51 7 71 72 P11 P210 M:AcDbAttribute 2 70 73 74";
    case DT_3DFACE: return "M:AcDbFace P10 P11 P12 P13 70";
    case DT_VIEWPORT: return "M:AcDbViewport P10 40 41 68 69";
    case DT_RAY: return "M:AcDbRay P10 H11";
    case DT_XLINE: return "M:AcDbXline P10 H11";
    case DT_ELLIPSE: return "M:AcDbEllipse P10 H11 P210 R40 R41 R42";
    case DT_TOLERANCE: return "M:AcDbFcf 3 P10 1 P210 P11";
    case DT_SEQEND: return "";
    default: return nullptr;
  }
}

// The subclass markers of a type written from its stored groups: the one before
// its groups and the one after them (null: none).
struct StoredMarkers {
  const char* first = nullptr;
  const char* last = nullptr;
};

StoredMarkers storedMarkers(int type) {
  switch (type) {
    case DT_SPLINE: return {"AcDbSpline"};
    case DT_HATCH: return {"AcDbHatch"};
    case DT_IMAGE: return {"AcDbRasterImage"};
    case DT_WIPEOUT: return {"AcDbRasterImage", "AcDbWipeout"};
    case DT_3DSOLID:
    case DT_BODY:
    case DT_REGION: return {"AcDbModelerGeometry"};
    case DT_OLEFRAME: return {"AcDbOleFrame"};
    case DT_OLE2FRAME: return {"AcDbOle2Frame"};
    case DT_PROXY_ENTITY: return {"AcDbProxyEntity"};
    default: return {};
  }
}

bool isEntityMarker(const Grp& g) {
  return g.valueType == GVT_STR && std::strcmp(strText(g.value.i), "AcDbEntity") == 0;
}

class EntityWriter {
 public:
  explicit EntityWriter(DxfOutput& out) : out_(out), owners_(!out.olderThan(DXF_R13J) && out.handles()) {}

  // The block record owning what follows: a block's own, or model or paper
  // space's for the ENTITIES section. 0 when the drawing has none.
  void setContainer(const char* blockName) {
    container_ = 0;
    sequenceHead_ = 0;
    if (!owners_) return;
    if (const Cts* rec = dbSearchCtsByName(out_.slot(), LK_BLOCK_RECORD, blockName); rec && rec->dats)
      container_ = handleOf(rec->dats[0]);
  }
  void setContainer(int blockNameId) { setContainer(strText(blockNameId)); }

  // The ENTITIES section holds model space and the active layout's paper space
  // alike: each entity is owned by its own space's record. A sequence under way
  // keeps its head.
  void setSpace(bool paper) {
    const uint64_t head = sequenceHead_;
    setContainer(paper ? "*PAPER_SPACE" : "*MODEL_SPACE");
    sequenceHead_ = head;
  }

  void write(Dat& dat, const Cts& record) {
    int type = dat.type;
    const char* name = datTypeName(type);
    // A type without a name is written "UNKNOWN": an empty group 0 is no entity name, and readers stop there.
    out_.writeGroup(0, *name ? name : "UNKNOWN");
    if (out_.handles()) {
      // Handle 0 is the null handle: a data set without a handle of its own writes no group 5.
      if (dat.handleLow || dat.handleHigh) out_.writeHandle(5, dat.handleLow, dat.handleHigh);
      out_.writeStruc102(dat);
      if (owners_) writeOwner(dat);
    }
    marker("AcDbEntity");
    writeCommon(dat);
    comp_ = dat.component;
    type_ = type;
    written_.clear();
    if (datTraits(type).kind != DatKind::kEntity || type == DT_ARCALIGNEDTEXT || type == DT_RTEXT) {
      out_.writeGroup(999, LogText("##### Unknown DAT type %d in data set L%d ! #####", type, dat.line).c_str());
    } else if (const char* tokens = fieldTokens(type); tokens && (comp_ || type == DT_SEQEND || type == DT_ENDBLK)) {
      writeTokens(tokens);
      writeRemaining();
      if (type == DT_VIEWPORT) writeFrozenLayers();
      if (type == DT_VIEWPORT && out_.olderThan(DXF_ACAD2000) && entityWriterRepairSteps().writeViewportXData)
        entityWriterRepairSteps().writeViewportXData(out_.slot(), dat);
    } else if (comp_) {
      writeSpecial(record);
      writeRemaining();
    } else {
      // An entity read without its subclass markers (an R12 writer's copy of a
      // later type) gets them where the target has them: readers parse the
      // groups by them.
      bool ownMarker = false;
      for (int i = 0; dat.grps && i < dat.grpCount && !ownMarker; ++i)
        ownMarker = dat.grps[i].code == 100 && !isEntityMarker(dat.grps[i]);
      const StoredMarkers added = ownMarker ? StoredMarkers{} : storedMarkers(type);
      if (added.first) marker(added.first);
      for (int i = 0; dat.grps && i < dat.grpCount; ++i) {
        const Grp& g = dat.grps[i];
        if (g.code == 100 && isEntityMarker(g)) continue;
        out_.writeGroupValue(type, g);
      }
      if (added.last) marker(added.last);
    }
    out_.writeXData(dat);
  }

 private:
  static uint64_t handleOf(const Dat& dat) { return static_cast<uint64_t>(dat.handleHigh) << 32 | dat.handleLow; }

  // The owner (330, R13J and later): an ATTRIB, VERTEX or SEQEND belongs to the
  // INSERT or POLYLINE it follows, anything else to the container's record.
  // Without it other readers drop a sequence's SEQEND as ownerless.
  void writeOwner(const Dat& dat) {
    bool sequencePart = dat.type == DT_ATTRIB || dat.type == DT_VERTEX || dat.type == DT_SEQEND;
    if (!sequencePart) sequenceHead_ = 0;
    uint64_t owner = sequencePart && sequenceHead_ ? sequenceHead_ : container_;
    if (dat.type == DT_INSERT || dat.type == DT_POLYLINE) sequenceHead_ = handleOf(dat);
    if (dat.type == DT_SEQEND) sequenceHead_ = 0;
    if (owner) out_.writeHandle(330, static_cast<uint32_t>(owner), static_cast<uint32_t>(owner >> 32));
  }

  void marker(std::string_view name) {
    if (out_.markers()) out_.writeGroup(100, name);
  }

  static bool written(const void* field) { return (fieldFlags(field) & (DXFVAL_REQUIRED | DXFVAL_PRESENT)) != 0; }

  void writeCommon(const Dat& dat) {
    const CommonAttr& a = dat.attr;
    bool block = dat.type == DT_BLOCK || dat.type == DT_ENDBLK;
    if (written(&a.space) && !out_.olderThan(block ? DXF_R13J : DXF_GX5))
      out_.writeInt(67, fieldInt(&a.space), GVT_INT16);
    if (written(&a.layer)) out_.writeString(8, fieldInt(&a.layer));
    if (block) return;
    if (written(&a.linetype)) {
      int id = fieldInt(&a.linetype);
      if (out_.viewer() && acadStricmp(strText(id), "BYBLOCK") == 0)
        out_.writeGroup(6, "CONTINUOUS");
      else
        out_.writeString(6, id);
    }
    if (written(&a.color)) {
      int color = fieldInt(&a.color);
      out_.writeInt(62, out_.viewer() && color == 0 ? 7 : color, GVT_INT16);
    }
    if (written(&a.ltscale) && !out_.olderThan(DXF_R13J)) out_.writeReal(48, fieldReal(&a.ltscale), 0);
    if (written(&a.visibility) && !out_.olderThan(DXF_R14)) out_.writeInt(60, fieldInt(&a.visibility), GVT_INT16);
    if (written(&a.colorValue) && out_.version() == DXF_R13J) out_.writeInt(90, fieldInt(&a.colorValue), GVT_LONG);
    // AutoCAD2000 keeps its lineweight and plot style.
    if (out_.olderThan(DXF_ACAD2000)) return;
    if (written(&a.lineweight)) out_.writeInt(370, fieldInt(&a.lineweight), GVT_INT16);
    if (written(&a.plotStyleKind)) out_.writeInt(380, fieldInt(&a.plotStyleKind), GVT_INT16);
    if (written(&a.plotStyle)) out_.writeString(390, fieldInt(&a.plotStyle));
  }

  // A VIEWPORT's frozen layers by handle (AutoCAD2000; older versions keep
  // them by name in the "MVIEW" extended data).
  void writeFrozenLayers() {
    if (!out_.handles() || out_.olderThan(DXF_ACAD2000)) return;
    int count = componentCount(comp_, VIEWPORT_FROZEN_COUNT);
    const char* layers = componentPointer<const char>(comp_, VIEWPORT_FROZEN_LAYERS);
    for (int i = 0; layers && i < count; ++i) {
      const char* layer = layers + i * static_cast<int>(sizeof(DxfIntVal));
      if (fieldPresent(layer) && *strText(fieldInt(layer))) out_.writeGroup(331, strText(fieldInt(layer)));
    }
  }

  // For AutoCAD2000 the fields of the component beyond those listed for its
  // type (viewport settings, MTEXT line spacing), so that a drawing written in
  // its own version loses nothing that was read.
  void writeRemaining() {
    const ComponentLayout* layout = componentLayout(type_);
    if (!layout || !comp_ || out_.olderThan(DXF_ACAD2000)) return;
    for (const ComponentField& f : layout->fields) {
      if (f.code < 0 || std::find(written_.begin(), written_.end(), f.code) != written_.end()) continue;
      if (type_ == DT_MTEXT && f.code == 1) continue;
      writeField(f.code);
    }
  }

  const char* field(int code, char* kind = nullptr) const {
    int offset = comp_ ? componentFieldOffset(type_, code, kind) : -1;
    return offset >= 0 ? static_cast<const char*>(comp_) + offset : nullptr;
  }

  bool isSet(int code) const {
    const char* f = field(code);
    return f && written(f);
  }

  int intOf(int code, int def) const {
    const char* f = field(code);
    return f && written(f) ? fieldInt(f) : def;
  }

  void writeField(int code, int decimals = 0) {
    char kind = 0;
    const char* f = field(code, &kind);
    if (!f || !written(f)) return;
    written_.push_back(code);
    if (kind == FIELD_REAL)
      out_.writeReal(code, fieldReal(f), decimals);
    else if (kind == FIELD_STR)
      out_.writeString(code, fieldInt(f));
    else
      out_.writeInt(code, fieldInt(f), groupValueType(code));
  }

  void writePoint(int code, int decimals = 0) {
    writeField(code, decimals);
    writeField(code + 10, decimals);
    writeField(code + 20, decimals);
  }

  void writeTokens(std::string_view tokens) {
    while (!tokens.empty()) {
      std::size_t end = tokens.find(' ');
      std::string_view token = tokens.substr(0, end);
      tokens = end == std::string_view::npos ? std::string_view() : tokens.substr(end + 1);
      if (token.empty()) continue;
      if (token[0] == 'M') {
        marker(token.substr(2));
        continue;
      }
      char lead = token[0];
      std::string_view digits = lead >= '0' && lead <= '9' ? token : token.substr(1);
      int code = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), code);
      if (lead == 'P')
        writePoint(code);
      else if (lead == 'H')
        writePoint(code, kFullPrecision);
      else if (lead == 'R')
        writeField(code, kFullPrecision);
      else
        writeField(code);
    }
  }

  void writeSpecial(const Cts& record) {
    switch (type_) {
      case DT_BLOCK:
        marker("AcDbBlockBegin");
        out_.writeString(2, record.nameId);
        writeTokens("70 P10 3");
        if (!out_.olderThan(DXF_GX5)) writeField(1);
        break;
      case DT_POLYLINE: {
        int flags = intOf(70, 0);
        marker(flags & 8    ? "AcDb3dPolyline"
               : flags & 64 ? "AcDbPolyFaceMesh"
               : flags & 16 ? "AcDbPolygonMesh"
                            : "AcDb2dPolyline");
        writeTokens("66 P10 39 70 40 41 71 72 73 74 75 P210");
        break;
      }
      case DT_VERTEX: {
        int flags = intOf(70, 0);
        if ((flags & 128) && (flags & 64)) {
          writeTokens("M:AcDbVertex M:AcDbPolyFaceMeshVertex P10 70");
        } else if (flags & 128) {
          writeTokens("M:AcDbFaceRecord P10 70 71 72 73 74");
        } else {
          marker("AcDbVertex");
          marker(flags & 32 ? "AcDb3dPolylineVertex" : flags & 64 ? "AcDbPolygonMeshVertex" : "AcDb2dVertex");
          writeTokens("P10 70 40 41 42 50");
        }
        break;
      }
      case DT_INSERT:
        marker(isSet(70) || isSet(71) || isSet(44) || isSet(45) ? "AcDbMInsertBlock" : "AcDbBlockReference");
        writeTokens("66 2 P10 41 42 43 50 70 71 44 45 P210");
        break;
      case DT_DIMENSION: writeDimension(); break;
      case DT_MLINE: {
        writeTokens("M:AcDbMline 2 340 40 70 71 72 73 H10");
        int count = componentCount(comp_, MLINE_GROUP_COUNT);
        const Grp* groups = componentPointer<const Grp>(comp_, MLINE_GROUPS);
        for (int i = 0; groups && i < count; ++i) out_.writeGroupValue(type_, groups[i]);
        writePoint(210);
        break;
      }
      case DT_MTEXT:
        writeTokens("M:AcDbMText P10 40 41 71 72");
        writeMtextText();
        writeTokens("7 50 P210 P11");
        break;
      case DT_LEADER: {
        writeTokens("M:AcDbLeader 3 71 72 73 74 75 40 41 76");
        int count = componentCount(comp_, LEADER_VERTEX_COUNT);
        const char* vertices = componentPointer<const char>(comp_, LEADER_VERTICES);
        for (int i = 0; vertices && i < count; ++i)
          writeVertex(vertices + static_cast<std::size_t>(i) * sizeof(DxfValVec), 3);
        writeField(77);
        if (!out_.olderThan(DXF_R13J)) writeField(340);
        writeTokens("P210 H211 P212");
        if (!out_.olderThan(DXF_R14)) writePoint(213);
        break;
      }
      case DT_LWPOLYLINE: {
        writeTokens("M:AcDbPolyline 39 90 70 43 38");
        int count = componentCount(comp_, LWPOLYLINE_VERTEX_COUNT);
        const char* vertices = componentPointer<const char>(comp_, LWPOLYLINE_VERTICES);
        for (int i = 0; vertices && i < count; ++i) {
          const char* v = vertices + static_cast<std::size_t>(i) * LWPOLYLINE_VERTEX_SIZE;
          writeVertex(v, 2);
          static constexpr int kCodes[] = {40, 41, 42};
          for (int k = 0; k < 3; ++k)
            if (written(v + 30 + 10 * k)) out_.writeReal(kCodes[k], fieldReal(v + 30 + 10 * k), 0);
        }
        writePoint(210);
        break;
      }
      default: break;
    }
  }

  // A vertex of real fields x, y (and z): groups 10, 20 (and 30).
  void writeVertex(const char* v, int values) {
    for (int k = 0; k < values; ++k)
      if (written(v + 10 * k)) out_.writeReal(10 + 10 * k, fieldReal(v + 10 * k), 0);
  }

  void writeMtextText() {
    const char* f = field(1);
    if (!f || !written(f)) return;
    // Chunks of at most kMtextChunkBytes as written (EUC output can lengthen
    // a text), each ending at a character boundary: other readers join them.
    std::string_view rest = strText(fieldInt(f));
    while (true) {
      std::size_t take = kMtextChunkBytes;
      std::string_view piece = qbase::CutAtCharBoundary(rest, take);
      std::string converted = out_.convertText(std::string(piece));
      while (converted.size() > kMtextChunkBytes && piece.size() > 1) {
        take =
            std::max<std::size_t>(2, std::min(piece.size() - 1, piece.size() - (converted.size() - kMtextChunkBytes)));
        piece = qbase::CutAtCharBoundary(rest, take);
        converted = out_.convertText(std::string(piece));
      }
      if (piece.empty()) piece = rest.substr(0, 1);  // never an empty chunk before the end
      if (piece.size() == rest.size()) {
        out_.writeGroup(1, converted);
        return;
      }
      out_.writeGroup(3, converted);
      rest.remove_prefix(piece.size());
    }
  }

  void writeDimension() {
    int kind = intOf(70, 0) & 15;
    writeTokens("M:AcDbDimension 2 P10 P11 P12 70 1");
    // AutoCAD2000 also keeps the text attachment, line spacing style and factor,
    // and the measurement, so that a drawing written in its own version loses nothing.
    if (!out_.olderThan(DXF_ACAD2000)) writeTokens("71 72 41 42");
    if (kind == 0 || kind == 1) writeField(52);
    writeTokens("53 51");
    if (out_.forDwg()) out_.writeGroup(54, "0.0");
    writeTokens("P210 3");
    switch (kind) {
      case 0: writeTokens("M:AcDbAlignedDimension P13 P14 50 M:AcDbRotatedDimension"); break;
      case 1: writeTokens("M:AcDbAlignedDimension P13 P14"); break;
      case 2: writeTokens("M:AcDb2LineAngularDimension P13 P14 P15 P16"); break;
      case 3: writeTokens("M:AcDbDiametricDimension P15 40"); break;
      case 4: writeTokens("M:AcDbRadialDimension P15 40"); break;
      case 5: writeTokens("M:AcDb3PointAngularDimension P13 P14 P15"); break;
      case 6: writeTokens("M:AcDbOrdinateDimension P13 P14"); break;
      default: break;
    }
  }

  DxfOutput& out_;
  const bool owners_;
  uint64_t container_ = 0;
  uint64_t sequenceHead_ = 0;  // the INSERT or POLYLINE whose ATTRIBs or VERTEXes follow
  const void* comp_ = nullptr;
  int type_ = 0;
  std::vector<int> written_;  // codes of the fields written for this data set
};

}  // namespace

EntityWriterRepairSteps& entityWriterRepairSteps() {
  static EntityWriterRepairSteps steps;
  return steps;
}

EntityWriterExplosions& entityWriterExplosions() {
  static EntityWriterExplosions explosions;
  return explosions;
}

int writeEntityList(DxfOutput& out, int listKind) {
  DbListEntry* list = listOf(out.slot(), listKind);
  EntityWriter writer(out);
  for (int r = 0; list && list->records && r < list->count; ++r) {
    Cts& record = list->records[r];
    out.recordWritten();
    if (listKind == LK_BLOCK) writer.setContainer(record.nameId);
    int space = -1;  // of the entity written last
    for (int d = 0; d < record.datCount; ++d) {
      if (status().stopRequested()) return 0;
      Dat& dat = record.dats[d];
      if (listKind == LK_ENTITIES && (fieldInt(&dat.attr.space) == 1 ? 1 : 0) != space) {
        space = fieldInt(&dat.attr.space) == 1 ? 1 : 0;
        writer.setSpace(space == 1);
      }
      if (out.slot() == DB_CNV && dat.deleteMark != 0) continue;
      if (explodesWhenWritten(dat) && entityWriterExplosions().explode) {
        entityWriterExplosions().explode(dat, [&](Dat& part) { writer.write(part, record); });
        continue;
      }
      writer.write(dat, record);
    }
  }
  return 1;
}

}  // namespace tessaly
