#include "convert/insert_explode.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/joblog.h"
#include "base/memory.h"
#include "base/settings.h"
#include "base/textformat.h"
#include "convert/builders.h"
#include "convert/curve_convert.h"
#include "convert/dimension_marks.h"
#include "convert/explode_common.h"
#include "convert/paper_space.h"
#include "convert/placement.h"
#include "convert/plane_geometry.h"
#include "db/components.h"
#include "db/model.h"
#include "db/name_scope.h"
#include "explode/steps.h"

namespace tessaly {
namespace {

// One run of explodeReferences.
struct Run {
  int kind = 0;       // the scale class an INSERT must have, 0 any
  int layerZero = 0;  // entities on layer "0" take the reference's layer
  int skipPaperSpace = 0;
  bool hiddenNoted = false;
  bool cycleNoted = false;
  std::vector<int> path;  // the blocks being expanded, outermost first
  std::vector<PlacementContext> stack;
  long long dats = 0;        // data sets made so far
  long long placements = 0;  // block placements so far
};

bool namedAs(int32_t id, const char* name) { return id >= 0 && acadStricmp(strText(id), name) == 0; }

Point3D placeDirection(Point3D v, const Matrix4& m) {
  return vecSub3D(transformPoint(v, m), transformPoint({0, 0, 0}, m));
}

void placePointField(Dat& d, int code, const Matrix4& m) {
  if (char* f = componentField(d, code)) pointToDxfValVec(f, transformPoint(dxfValVecToPoint(f), m));
}

// A direction field placed; an absent one is first taken as (1, 0, 0) when asked.
void placeDirectionField(Dat& d, int code, const Matrix4& m, bool defaultX) {
  char* f = componentField(d, code);
  if (!f) return;
  const bool present = fieldPresent(f) || fieldPresent(f + 10) || fieldPresent(f + 20);
  if (!present && !defaultX) return;
  Point3D v = present ? dxfValVecToPoint(f) : Point3D{1, 0, 0};
  setDxfPoint(f, placeDirection(v, m));
}

void setReal(Dat& d, int code, double v) {
  if (char* f = componentField(d, code)) lgcChgDXFVAL_FLT(f, v, 0);
}

double transformAngleDeg(double degrees, const PlacementContext& c) {
  const double a = degrees * kDegToRad;
  const Point3D v = placeDirection({std::cos(a), std::sin(a), 0}, c.matrix);
  return normalizeDeg(std::atan2(v.y, v.x) * kRadToDeg);
}

// A text's rotation, height, width factor and oblique angle after the placement.
struct PlacedText {
  double rotation, height, widthFactor, oblique;
  double widthScale;    // the placed length of one unit of the text's width
  bool shaped = false;  // height and the rest recomputed
  bool upsideDown = false;
};

// The text's baseline and the slanted up edge of its characters are placed as
// they lie, turned by the text's own rotation, and the up edge is read against
// the placed baseline. Taking them unturned and against the placed x axis is the
// same under an even scale, but under unequal scales it gives a rotated text the
// wrong length and slant.
PlacedText placeText(double r, double h, double w, double o, const PlacementContext& c) {
  PlacedText t{transformAngleDeg(r, c), h, w, o, 1.0};
  if (h <= 0) return t;
  const double turn = r * kDegToRad;
  Point3D baseline{h * w, 0, 0};
  Point3D up{std::tan(o * kDegToRad) * h, h, 0};
  vecRotate2D(baseline, turn);
  vecRotate2D(up, turn);
  const double L = vecLength3D(placeDirection(baseline, c.matrix));
  Point3D H = placeDirection(up, c.matrix);
  vecRotate2D(H, -t.rotation * kDegToRad);
  t.widthScale = L / (h * w != 0 ? h * w : 1);
  if (std::fabs(H.y) <= 1e-200) return t;
  t.shaped = true;
  t.height = std::fabs(H.y);
  t.upsideDown = H.y < 0;
  double oblique = normalizeDeg(std::atan2(H.x, H.y) * kRadToDeg);
  if (oblique > 270)
    oblique -= 360;
  else if (oblique > 90)
    oblique = 180 - oblique;
  t.oblique = oblique;
  t.widthFactor = L / t.height;
  return t;
}

// The height a text uses: its own, or the fixed height of its style when it has none.
double textHeight(const Dat& d) {
  double h = realOf(d, 40, 0.0);
  if (h != 0) return h;
  const char* style = componentField(d, 7);
  const char* name = style && fieldPresent(style) ? strText(fieldInt(style)) : "STANDARD";
  void* record = lgcGetTableCompoByName(DB_CNV, LK_STYLE, name);
  const double fixed = lgcGetDVal(componentField(record, DT_STYLE, 40), 0.0);
  return fixed != 0 ? fixed : h;
}

void placeTextEntity(Dat& d, const PlacementContext& c) {
  const bool text = d.type == DT_TEXT || d.type == DT_ATTRIB || d.type == DT_ATTDEF;
  placePointField(d, 10, c.matrix);
  if (text) placePointField(d, 11, c.matrix);
  const double h = textHeight(d);
  if (d.type == DT_MTEXT) {
    const char* dir = componentField(d, 11);
    const bool hasDir = dir && (fieldPresent(dir) || fieldPresent(dir + 10));
    const Point3D v = hasDir ? dxfValVecToPoint(dir) : Point3D{1, 0, 0};
    const double r = hasDir ? vecAngle2D({v.x, v.y}) * kRadToDeg : 0;
    const double width = realOf(d, 41, 0.0);
    const PlacedText t = placeText(r, h, 1.0, 0, c);
    setReal(d, 50, t.rotation);
    if (dir)
      setDxfPoint(componentField(d, 11), {std::cos(t.rotation * kDegToRad), std::sin(t.rotation * kDegToRad), 0});
    if (t.shaped) {
      setReal(d, 40, t.height);
      // The reference width is a length along the text: it scales as the text's x does.
      if (width != 0) setReal(d, 41, width * t.widthScale);
    }
    return;
  }
  const double r = realOf(d, 50, 0.0), w = realOf(d, 41, 1.0), o = realOf(d, 51, 0.0);
  const PlacedText t = placeText(r, h, w, o, c);
  setReal(d, 50, t.rotation);
  if (!t.shaped) return;
  setReal(d, 40, t.height);
  if (d.type == DT_RTEXT) return;
  setReal(d, 41, t.widthFactor);
  setReal(d, 51, t.oblique);
  if (text) {
    // Backward stays backward; a placement that turns the text over toggles upside down.
    const int flags = intOf(d, 71, 0) ^ (t.upsideDown ? 4 : 0);
    if (char* f = componentField(d, 71)) lgcChgDXFVAL_INT(f, flags, 0);
  }
}

void placeEllipse(Dat& d, const PlacementContext& c, const PlacementContext* stack, int depth) {
  EllipseDesc e = ellipseDescFromEntity(d);
  const double start = realOf(d, 41, 0.0), end = realOf(d, 42, 6.283185307179586);
  const bool full = std::fabs(std::fabs(end - start) - 6.283185307179586) < 1e-9 || start == end;
  const double z = pointOf(d, 10).z;
  transformEllipseDesc(e, depth, stack, c);
  setDxfPoint(componentField(d, 10), {e.centre.x, e.centre.y, z});
  const double rotation = e.rotation * kDegToRad;
  setDxfPoint(componentField(d, 11), {e.a * std::cos(rotation), e.a * std::sin(rotation), 0});
  const double ratio = e.a <= 1e-200 ? 1.0 : e.b / e.a;
  setReal(d, 40, ratio);
  if (full) return;
  double p1 = ellipseParamFromAngle(e.startDeg * kDegToRad, ratio),
         p2 = ellipseParamFromAngle(e.endDeg * kDegToRad, ratio);
  // A mirrored arc runs the other way round: its ends change places.
  if (e.direction < 0) std::swap(p1, p2);
  setReal(d, 41, p1);
  setReal(d, 42, p2);
}

// Codes 10/11 (points) and 12/13 (directions) of a group list, each with its 2x and 3x companions.
void placeGroupPoints(Grp* grps, int count, const Matrix4& m, std::initializer_list<int> points,
                      std::initializer_list<int> directions) {
  for (int i = 0; grps && i < count; ++i) {
    const int code = grps[i].code;
    bool point = false, direction = false;
    for (int c : points) point = point || c == code;
    for (int c : directions) direction = direction || c == code;
    if ((!point && !direction) || grps[i].valueType != GVT_REAL) continue;
    Grp* y = nullptr;
    Grp* z = nullptr;
    for (int j = i + 1; j < count && j <= i + 2; ++j) {
      if (grps[j].valueType != GVT_REAL) continue;
      if (grps[j].code == code + 10) y = &grps[j];
      if (grps[j].code == code + 20) z = &grps[j];
    }
    Point3D p{grps[i].value.d, y ? y->value.d : 0, z ? z->value.d : 0};
    p = point ? transformPoint(p, m) : placeDirection(p, m);
    grps[i].value.d = p.x;
    if (y) y->value.d = p.y;
    if (z) z->value.d = p.z;
  }
}

void placeLeaderVertices(Dat& d, const Matrix4& m) {
  if (!d.component) return;
  const int count = componentCount(d.component, LEADER_VERTEX_COUNT);
  char* v = componentPointer<char>(d.component, LEADER_VERTICES);
  for (int k = 0; v && k < count; ++k) {
    char* f = v + static_cast<std::size_t>(k) * sizeof(DxfValVec);
    pointToDxfValVec(f, transformPoint(dxfValVecToPoint(f), m));
  }
}

// Gives the data sets [from, to) of the work array the context's layer, linetype and colour.
void giveContextAttributes(int from, int to, const PlacementContext& c, const PlacementContext* stack) {
  for (int k = from; k < to; ++k) {
    CommonAttr& a = workDat(k).attr;
    lgcCheckCommonAttr(&a, &c);
    if (stack && stack[0].paperSpace == 1) lgcSetDXFVAL_INT(&a.space, 1, DXFVAL_PRESENT);
  }
}

}  // namespace

int referencedBlockIndex(const Dat& dat) {
  if (dat.type != DT_INSERT && dat.type != DT_DIMENSION) return -1;
  const char* f = componentField(dat, 2);
  if (!f || !fieldPresent(f)) return -1;
  const char* name = strText(fieldInt(f));
  if (!name || !*name) return -1;
  return dbSearchCtsIDByName(DB_CNV, LK_BLOCK, name);
}

int transformEntityCopy(const Dat& dat, const PlacementContext& c, const PlacementContext* stack, int depth, int at,
                        int outputMode) {
  switch (dat.type) {
    case DT_ARCALIGNEDTEXT:
    case DT_WIPEOUT:
    case DT_POLYLINE:
    case DT_VERTEX:
    case DT_BLOCK:
    case DT_ENDBLK:
    case DT_DIMENSION:
    case DT_INSERT:
    case DT_ATTDEF:
    case DT_HATCH:
    case DT_LWPOLYLINE:
    case DT_SEQEND: return at;
    case DT_ARC:
    case DT_CIRCLE: {
      const int next = transformArcOrCircle(dat, at, outputMode, depth, stack, c);
      giveContextAttributes(at, next, c, stack);
      return next;
    }
    default: break;
  }
  Dat& d = workDat(at);
  lgcCopyDATs(&d, &dat, 1);
  const Matrix4& m = c.matrix;
  switch (d.type) {
    case DT_LINE:
    case DT_3DLINE:
      placePointField(d, 10, m);
      placePointField(d, 11, m);
      break;
    case DT_POINT:
      placePointField(d, 10, m);
      if (char* f = componentField(d, 50); f && fieldPresent(f)) setReal(d, 50, transformAngleDeg(fieldReal(f), c));
      break;
    case DT_TRACE:
    case DT_SOLID:
    case DT_3DFACE:
      for (int code : {10, 11, 12, 13}) placePointField(d, code, m);
      break;
    case DT_TEXT:
    case DT_ATTRIB:
    case DT_SHAPE:
    case DT_RTEXT:
    case DT_MTEXT: placeTextEntity(d, c); break;
    case DT_MLINE:
      placePointField(d, 10, m);
      if (d.component)
        placeGroupPoints(componentPointer<Grp>(d.component, MLINE_GROUPS),
                         componentCount(d.component, MLINE_GROUP_COUNT), m, {10, 11}, {12, 13});
      break;
    case DT_RAY:
    case DT_XLINE:
      placePointField(d, 10, m);
      placeDirectionField(d, 11, m, true);
      break;
    case DT_ELLIPSE: placeEllipse(d, c, stack, depth); break;
    case DT_SPLINE:
      ownDatGroups(d);
      placeGroupPoints(d.grps, d.grpCount, m, {10, 11}, {12, 13});
      break;
    case DT_LEADER:
      placeLeaderVertices(d, m);
      for (int code : {211, 212, 213}) placeDirectionField(d, code, m, true);
      break;
    case DT_TOLERANCE:
      placePointField(d, 10, m);
      placeDirectionField(d, 11, m, false);
      break;
    default: break;
  }
  d.handleLow = d.handleHigh = 0;
  giveContextAttributes(at, at + 1, c, stack);
  return at + 1;
}

namespace {

Run* gRun = nullptr;

DbListEntry* blocks() { return listEntry(DB_CNV, LK_BLOCK); }

// The cell (column i, row j) of a reference's array written into its context.
void placeCell(PlacementContext& c, const PlacementContext& own, int i, int j) {
  const double r = own.rotation * kDegToRad, cs = std::cos(r), sn = std::sin(r);
  const double x = own.insertion.x + i * own.columnSpacing * cs - j * own.rowSpacing * sn;
  const double y = own.insertion.y + i * own.columnSpacing * sn + j * own.rowSpacing * cs;
  c = own;
  c.insertion.x = x;
  c.insertion.y = y;
  c.matrix.m[3][0] = x;
  c.matrix.m[3][1] = y;
}

bool onPath(int block) {
  for (int b : gRun->path)
    if (b == block) return true;
  return false;
}

void noteCycle(int block) {
  if (gRun->cycleNoted) return;
  gRun->cycleNoted = true;
  appendLog(LogText("＊ ブロック「%s」が自分自身を参照しているので、その参照は分解せずに削除しました。",
                    strText(blocks()->records[block].nameId))
                .c_str());
}

void expandBlockContents(int block, PlacementContext parent, int depth, DatList& out);

// Ends the job: the references multiply past what one run may make.
[[noreturn]] void tooManyPlaced() {
  appendLog(LogText("！ ブロック参照を分解すると要素が %lld 個、配置が %lld 回を超えるので、分解を中止しました。",
                    explodeLimits().dats, explodeLimits().placements)
                .c_str());
  throw FatalExit{kFatalSystem};
}

// Counts one placement of a block; a stop request is seen between placements.
void countPlacement() {
  if (++gRun->placements > explodeLimits().placements) tooManyPlaced();
  if ((gRun->placements & 4095) == 0) checkStopRequest();
}

// Moves the work data sets [0, n) to out.
void collect(int n, DatList& out) {
  gRun->dats += n;
  if (gRun->dats > explodeLimits().dats) {
    for (int k = 0; k < n; ++k) lgcClearDATs(&workDat(k), 1);
    tooManyPlaced();
  }
  for (int k = 0; k < n; ++k) out.take(workDat(k));
}

void expandReference(const Dat& ref, const PlacementContext& parent, int depth, DatList& out) {
  const int target = referencedBlockIndex(ref);
  if (target < 0) return;
  if (onPath(target)) {
    noteCycle(target);
    return;
  }
  PlacementContext own;
  initPlacementContext(own, ref, ref.type == DT_INSERT ? PLACE_INSERT : PLACE_DIMENSION);
  const int columns = own.columns > 0 ? own.columns : 1, rows = own.rows > 0 ? own.rows : 1;
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j) {
      PlacementContext cell, combined;
      placeCell(cell, own, i, j);
      combinePlacementContexts(combined, cell, parent, gRun->layerZero);
      if (static_cast<int>(gRun->stack.size()) <= depth) gRun->stack.resize(depth + 50);
      gRun->stack[depth] = cell;
      countPlacement();
      expandBlockContents(target, combined, depth + 1, out);
    }
}

void expandBlockContents(int block, PlacementContext parent, int depth, DatList& out) {
  gRun->path.push_back(block);
  ExplodeSteps& x = explodeSteps();
  for (int k = 0; k < blocks()->records[block].datCount; ++k) {
    Dat* d = &blocks()->records[block].dats[k];
    if (d->type == DT_INSERT || d->type == DT_DIMENSION) {
      const Dat ref = *d;  // the list may move while the nested block is expanded
      expandReference(ref, parent, depth, out);
      continue;
    }
    PlacementContext own, combined;
    initPlacementContext(own, *d, d->type == DT_BLOCK ? PLACE_BLOCK : PLACE_OTHER);
    combinePlacementContexts(combined, own, parent, gRun->layerZero);
    if (d->type == DT_BLOCK) {
      // The header only moves the base point to the origin: what BYLAYER and
      // BYBLOCK mean inside the block stays the reference's.
      parent.matrix = combined.matrix;
      continue;
    }
    // Polylines, hatches and attributes are converted inside the definition first.
    if (d->type == DT_POLYLINE || d->type == DT_LWPOLYLINE) {
      requireStep(x.explodePolyline, "explodePolyline")(DB_CNV, LK_BLOCK, block, k, 0, 1);
    } else if (d->type == DT_HATCH) {
      requireStep(x.explodeHatch, "explodeHatch")(DB_CNV, LK_BLOCK, block, k, 0);
    } else if (d->type == DT_ATTRIB) {
      convertAttribToText(DB_CNV, LK_BLOCK, block, k, 0, -1);
    }
    if (k >= blocks()->records[block].datCount) break;
    d = &blocks()->records[block].dats[k];
    const int n = transformEntityCopy(*d, combined, gRun->stack.data(), depth, 0, 1);
    collect(n, out);
  }
  gRun->path.pop_back();
}

// Resolves BYLAYER of the reference against its layer record.
void resolveReferenceByLayer(PlacementContext& c) {
  if (c.layer < 0) return;  // a missing layer record gives the values back unchanged
  if (namedAs(c.linetype, "BYLAYER")) c.linetype = c.layerLinetype = layerLinetypeOf(DB_CNV, c.layer, c.linetype);
  if (c.colour == 256) c.colour = c.layerColour = layerColourOf(DB_CNV, c.layer, c.colour);
}

// Whether explodeIn takes the data set, with its context.
bool takes(const Dat& ref, int type, PlacementContext& context) {
  if (ref.type != type ||
      (gRun->skipPaperSpace == 1 && fieldPresent(&ref.attr.space) && fieldInt(&ref.attr.space) == 1))
    return false;
  initPlacementContext(context, ref, type == DT_INSERT ? PLACE_INSERT : PLACE_DIMENSION);
  return gRun->kind == 0 || classifyInsertScale(context) == gRun->kind;
}

// Explodes the references of the type in one record of a list. The record is
// rebuilt once: replacing each reference in place would move the rest of the
// record every time, and the ENTITIES record holds the whole drawing.
void explodeIn(int listKind, int record, int type) {
  Cts* rec = recordAt(DB_CNV, listKind, record);
  PlacementContext context;
  bool any = false;
  for (int i = 0; rec && i < rec->datCount && !any; ++i) any = takes(rec->dats[i], type, context);
  if (!any) return;
  const int count = rec->datCount;
  DatList built;
  for (int i = 0; i < count; ++i) {
    rec = recordAt(DB_CNV, listKind, record);
    if (!takes(rec->dats[i], type, context)) {
      built.take(rec->dats[i]);
      continue;
    }
    // The attributes that follow an INSERT become texts after its contents, the
    // hidden ones and the SEQEND that ends them go.
    int after = i + 1;
    if (type == DT_INSERT) {
      bool attributes = false;
      for (; after < count && rec->dats[after].type == DT_ATTRIB; ++after) {
        attributes = true;
        Dat& attrib = rec->dats[after];
        if (isHiddenAttribute(attrib)) {
          if (!gRun->hiddenNoted)
            appendLog(LogText("： ATTRIB要素で非表示のものは、INSERT分解に伴って削除しました。（%d行目の要素など）",
                              attrib.line)
                          .c_str());
          gRun->hiddenNoted = true;
          lgcClearDATs(&attrib, 1);
          attrib.type = DT_NONE;  // dropped below
        } else {
          convertAttribToText(DB_CNV, listKind, record, after, 0, context.layer);
          rec = recordAt(DB_CNV, listKind, record);
        }
      }
      if ((attributes || context.attributesFollow) && after < count && rec->dats[after].type == DT_SEQEND) {
        lgcClearDATs(&rec->dats[after], 1);
        rec->dats[after].type = DT_NONE;
        ++after;
      }
    }
    const Dat& reference = rec->dats[i];
    context.paperSpace = listKind == LK_BLOCK                                                            ? -1
                         : (fieldPresent(&reference.attr.space) && fieldInt(&reference.attr.space) == 1) ? 1
                                                                                                         : 0;
    resolveReferenceByLayer(context);
    const int block = referencedBlockIndex(reference);
    const uint32_t low = reference.handleLow, high = reference.handleHigh;
    const int line = reference.line;
    const int first = built.count;
    if (block >= 0 && !(listKind == LK_BLOCK && block == record)) {
      const int columns = context.columns > 0 ? context.columns : 1, rows = context.rows > 0 ? context.rows : 1;
      for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
          PlacementContext cell;
          placeCell(cell, context, c, r);
          gRun->stack.assign(100, PlacementContext{});
          gRun->stack[0] = cell;
          gRun->path.assign(1, listKind == LK_BLOCK ? record : -1);
          countPlacement();
          expandBlockContents(block, cell, 1, built);
        }
    } else if (block >= 0) {
      noteCycle(block);
    }
    if (built.count > first) {
      built.dats[first].handleLow = low;
      built.dats[first].handleHigh = high;
    }
    for (int k = first; k < built.count; ++k) built.dats[k].line = line;
    rec = recordAt(DB_CNV, listKind, record);
    lgcClearDATs(&rec->dats[i], 1);
    // The attribute texts stay after the contents; what was dropped goes.
    for (int k = i + 1; k < after; ++k)
      if (rec->dats[k].type != DT_NONE) built.take(rec->dats[k]);
    i = after - 1;
  }
  rec = recordAt(DB_CNV, listKind, record);
  db().counts[DB_CNV].dats += built.count - count;
  memFree(rec->dats);
  rec->dats = built.dats;
  rec->datCount = built.count;
  built.dats = nullptr;
  built.count = built.capacity = 0;
}

// The blocks the data sets of the type in a record reference.
std::vector<int> referencedBlocks(int listKind, int record, int type) {
  std::vector<int> out;
  Cts* rec = recordAt(DB_CNV, listKind, record);
  for (int i = 0; rec && i < rec->datCount; ++i)
    if (rec->dats[i].type == type ||
        (type < 0 && (rec->dats[i].type == DT_INSERT || rec->dats[i].type == DT_DIMENSION)))
      if (int b = referencedBlockIndex(rec->dats[i]); b >= 0) out.push_back(b);
  return out;
}

}  // namespace

ExplodeLimits& explodeLimits() {
  static ExplodeLimits limits;
  return limits;
}

void explodeReferences(int type, int mode, int kind, int layerZero, int skipPaperSpace) {
  Run run;
  run.kind = type == DT_DIMENSION ? 0 : kind;
  run.layerZero = layerZero;
  run.skipPaperSpace = skipPaperSpace;
  gRun = &run;
  struct Clear {
    ~Clear() { gRun = nullptr; }
  } clear;
  // Every reference looks its block up by name: by the index, not a walk of the block list.
  ScopedNameIndex blockNames(DB_CNV, LK_BLOCK);
  const int blockCount = blocks() ? blocks()->count : 0;
  if (mode == 1) {
    for (int r = 0; recordAt(DB_CNV, LK_ENTITIES, r); ++r) explodeIn(LK_ENTITIES, r, type);
    for (int r = 0; r < blockCount; ++r)
      for (int b : referencedBlocks(LK_BLOCK, r, type)) explodeIn(LK_BLOCK, b, type);
    return;
  }
  std::vector<char> used(blockCount, 0);
  for (int r = 0; recordAt(DB_CNV, LK_ENTITIES, r); ++r)
    for (int b : referencedBlocks(LK_ENTITIES, r, -1)) {
      if (b < blockCount) used[b] = 1;
      explodeIn(LK_BLOCK, b, DT_INSERT);
      explodeIn(LK_BLOCK, b, DT_DIMENSION);
    }
  for (int b = 0; b < blockCount; ++b)
    if (!used[b]) {
      explodeIn(LK_BLOCK, b, DT_INSERT);
      explodeIn(LK_BLOCK, b, DT_DIMENSION);
    }
}

void convertDimensionsBySettings(int mode) {
  explodeReferences(DT_DIMENSION, mode, 0, currentSettings().DIM_CNV == 1 ? 1 : 0, 0);
}

void installReferenceExplosion() {
  ExplodeSteps& x = explodeSteps();
  x.explodeReferences = explodeReferences;
  x.convertDimensionsBySettings = convertDimensionsBySettings;
  x.transformEntityCopy = transformEntityCopy;
}

namespace {
const bool gReferenceExplosionInstalled = (installReferenceExplosion(), true);
}

}  // namespace tessaly
