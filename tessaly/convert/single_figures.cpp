#include "convert/single_figures.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/memory.h"
#include "base/status.h"
#include "convert/builders.h"
#include "convert/explode_common.h"
#include "convert/steps.h"
#include "db/model.h"
#include "dxf/text.h"
#include "explode/steps.h"
#include "repair/access.h"

namespace tessaly {
namespace {

constexpr double kZeroLength = 1e-6;
constexpr double kWidthTolerance = 1e-5;

unsigned gSolidCounter = 0;
unsigned gTraceCounter = 0;

// The work array with room for n data sets.
Dat* workArray(int n) {
  growWorkDats(n > 0 ? n - 1 : 0);
  return db().workDats;
}

// The replacements made while a pass walks one record, applied in one
// rebuild of the record: a replacement by another number of data sets would
// otherwise move the rest of the record each time, and the ENTITIES record
// holds the whole drawing. Positions stay those of the record as it stands.
class RecordEdits {
 public:
  RecordEdits(int slot, int listKind, int record) : slot_(slot), listKind_(listKind), record_(record) {}
  ~RecordEdits() {
    for (Dat& dat : fresh_) lgcClearDATs(&dat, 1);
  }
  bool holds(int slot, int listKind, int record) const {
    return slot == slot_ && listKind == listKind_ && record == record_;
  }
  // Takes the built data sets (moved out of the work array) in place of oldN from index.
  void replace(int index, int oldN, Dat* built, int n) {
    edits_.push_back({index, oldN, static_cast<int>(fresh_.size()), n});
    fresh_.insert(fresh_.end(), built, built + n);
    std::memset(static_cast<void*>(built), 0, sizeof(Dat) * n);
  }
  // The data sets an edit at index replaces, 0 when none starts there.
  int replacedAt(int index) const { return !edits_.empty() && edits_.back().index == index ? edits_.back().oldN : 0; }
  // Rebuilds the record with the edits; the new position of position i.
  int apply(int i) {
    if (edits_.empty()) return i;
    Cts& rec = *recordAt(slot_, listKind_, record_);
    int count = rec.datCount;
    for (const Edit& e : edits_) count += e.n - e.oldN;
    Dat* dats = memAllocArray<Dat>(static_cast<std::size_t>(count > 0 ? count : 1));
    int out = 0, from = 0, moved = i;
    auto move = [&](const Dat* src, int n) {
      if (n > 0) std::memcpy(static_cast<void*>(dats + out), src, sizeof(Dat) * n);
      out += n;
    };
    for (const Edit& e : edits_) {
      move(rec.dats + from, e.index - from);
      if (i >= e.index + e.oldN) moved += e.n - e.oldN;
      lgcClearDATs(rec.dats + e.index, e.oldN);
      move(fresh_.data() + e.first, e.n);
      from = e.index + e.oldN;
    }
    move(rec.dats + from, rec.datCount - from);
    db().counts[slot_].dats += count - rec.datCount;
    memFree(rec.dats);
    rec.dats = dats;
    rec.datCount = count;
    edits_.clear();
    fresh_.clear();
    return moved;
  }

 private:
  struct Edit {
    int index, oldN, first, n;
  };
  int slot_, listKind_, record_;
  std::vector<Edit> edits_;
  std::vector<Dat> fresh_;
};

RecordEdits* gEdits = nullptr;  // the record a pass is walking

// Puts work data sets [0, n) in place of oldN data sets from index (n 0:
// deletes them), with the source line, and clears the work array.
void replaceWithWork(int slot, int listKind, int record, int index, int oldN, int n, int line) {
  Dat* work = workArray(n);
  for (int k = 0; k < n; ++k) work[k].line = line;
  if (gEdits && gEdits->holds(slot, listKind, record)) {
    gEdits->replace(index, oldN, work, n);
    return;
  }
  Cts* rec = recordAt(slot, listKind, record);
  if (n > 0)
    swapDatsTaking(slot, rec, index, oldN, work, n);
  else
    dbDelete(slot, 3, rec, index, oldN);
  lgcClearDATs(work, n);
}

int flagsOf(const Dat& dat) { return lgcGetIVal(componentField(dat, 70), 0); }

// POLYLINE widths 40 and 41; an LWPOLYLINE's constant width 43 stands for both.
void defaultWidths(const Dat& dat, double& start, double& end) {
  if (dat.type == DT_LWPOLYLINE) {
    start = end = realOf(dat, 43, 0.0);
  } else {
    start = realOf(dat, 40, 0.0);
    end = realOf(dat, 41, 0.0);
  }
}

int targetVersionOf(int slot) { return slot == DB_CNV ? currentSettings().CNV_VER : currentSettings().ORG_VER; }

// The extents the first pass clips infinite lines to: the header's, with what is
// missing computed from the drawing.
struct Extents {
  bool known = false;
  Point3D minimum{0, 0, 0}, maximum{0, 0, 0};

  void read(int slot) {
    if (known) return;
    bool hasMin = false, hasMax = false;
    minimum = headerPoint(slot, "$EXTMIN", hasMin);
    maximum = headerPoint(slot, "$EXTMAX", hasMax);
    if (!hasMin || !hasMax) {
      Point3D lo{}, hi{};
      requireStep(explodeSteps().computeDrawingExtents, "computeDrawingExtents")(slot, lo, hi);
      if (!hasMin) minimum = lo;
      if (!hasMax) maximum = hi;
    }
    known = true;
  }
  static Point3D headerPoint(int slot, const char* name, bool& found) {
    auto real = [&](int code) -> const Grp* {
      const Grp* g = dbGetHeaderVarValue(slot, name, code);
      return g && g->valueType == GVT_REAL ? g : nullptr;
    };
    const Grp *x = real(10), *y = real(20), *z = real(30);
    found = x && y;
    return {x ? x->value.d : 0.0, y ? y->value.d : 0.0, z ? z->value.d : 0.0};
  }
};

// Whether a data set of a list of the slot satisfies the predicate.
template <class Pred>
bool listHolds(int slot, int listKind, Pred pred) {
  DbListEntry* list = listEntry(slot, listKind);
  for (int r = 0; list && r < list->count; ++r)
    for (int d = 0; d < list->records[r].datCount; ++d)
      if (pred(list->records[r].dats[d])) return true;
  return false;
}

bool slotHolds(int slot, int type) {
  auto ofType = [type](const Dat& dat) { return dat.type == type; };
  return listHolds(slot, LK_BLOCK, ofType) || listHolds(slot, LK_ENTITIES, ofType);
}

// Walks every data set of every record of a list of slot 1. The conversions
// the walk makes are collected and applied once per record (RecordEdits); a
// data set they replace is passed over whole. Steps that change the record in
// place (the explosions) first settle the collected edits (settle(i) gives the
// new position of i) and return how many data sets now stand where theirs
// stood: 0 (deleted) examines the same position again. Records are looked up
// afresh after every step, since a step may add blocks and so move the list.
template <class Step>
void walkList(int listKind, Step step) {
  for (int r = 0;; ++r) {
    if (!recordAt(DB_CNV, listKind, r)) break;
    RecordEdits edits(DB_CNV, listKind, r);
    gEdits = &edits;
    struct Clear {
      ~Clear() { gEdits = nullptr; }
    } clear;
    auto settle = [&](int& i) { i = edits.apply(i); };
    for (int i = 0; i < recordAt(DB_CNV, listKind, r)->datCount;) {
      int before = recordAt(DB_CNV, listKind, r)->datCount;
      int advance = step(r, i, settle);
      if (int replaced = edits.replacedAt(i)) {
        i += replaced;
        continue;
      }
      if (advance <= 0 && recordAt(DB_CNV, listKind, r)->datCount >= before) advance = 1;  // nothing removed
      i += advance > 0 ? advance : 0;
    }
    edits.apply(0);
  }
}

// walkList over the data sets the predicate takes (the rest are passed over), left out
// when the list holds none.
template <class Converted, class Step>
void walkConverted(int listKind, Converted converted, Step step) {
  if (!listHolds(DB_CNV, listKind, converted)) return;
  walkList(listKind, [&](int r, int& i, auto settle) -> int {
    Dat& dat = recordAt(DB_CNV, listKind, r)->dats[i];
    return converted(dat) ? step(r, i, dat, settle) : 1;
  });
}

// An explosion step for the data set at i of the record being walked: the
// edits collected so far go in first (the explosion changes the record in
// place), and what the explosion converts on its own is made at once.
template <class Hook, class Settle>
auto explosion(Hook& hook, const char* name, Settle& settle, int& i) {
  settle(i);
  auto& step = requireStep(hook, name);
  return [&step](auto&&... args) {
    struct Suspend {
      RecordEdits* walking = gEdits;
      Suspend() { gEdits = nullptr; }
      ~Suspend() { gEdits = walking; }
    } suspend;
    return step(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace

void resetSolidTraceCounters() { gSolidCounter = gTraceCounter = 0; }

int shortLineToPoint(int slot, int listKind, int record, int index) {
  Dat* line = datAt(slot, listKind, record, index);
  if (!line || line->type != DT_LINE) return 1;
  Point3D start = pointOf(*line, 10);
  if (vecDistance3D(start, pointOf(*line, 11)) >= kZeroLength) return 1;
  Carried from(*line);
  addPoint(0, start, nullptr, from.thick(), from.extr(), &from.attr, from.low(true), from.high(true), nullptr);
  replaceWithWork(slot, listKind, record, index, 1, 1, from.line);
  return 1;
}

int pointToCircle(int slot, int listKind, int record, int index) {
  Dat* point = datAt(slot, listKind, record, index);
  if (!point || point->type != DT_POINT) return 1;
  Carried from(*point);
  addCircle(0, pointOf(*point, 10), currentSettings().PNTCNV_R, from.thick(), from.extr(), &from.attr, from.low(true),
            from.high(true), nullptr);
  replaceWithWork(slot, listKind, record, index, 1, 1, from.line);
  return 1;
}

int convertDonut(int slot, int listKind, int record, int index) {
  Cts* rec = recordAt(slot, listKind, record);
  Dat* poly = datAt(slot, listKind, record, index);
  if (!poly || (poly->type != DT_POLYLINE && poly->type != DT_LWPOLYLINE)) return 0;
  Point3D v[3];
  int count = 0;
  int run = 1;  // the data sets the circles replace
  if (poly->type == DT_POLYLINE) {
    for (int k = index + 1; k < rec->datCount && rec->dats[k].type == DT_VERTEX; ++k) {
      if (count == 3) return 0;
      v[count++] = pointOf(rec->dats[k], 10);
    }
    run = 1 + count;
    if (index + run < rec->datCount && rec->dats[index + run].type == DT_SEQEND) ++run;
  } else {
    count = componentCount(poly->component, LWPOLYLINE_VERTEX_COUNT);
    if (count > 3) return 0;
    const char* vertices = componentPointer<const char>(poly->component, LWPOLYLINE_VERTICES);
    double z = realOf(*poly, 38, 0.0);
    for (int k = 0; vertices && k < count; ++k) {
      const char* p = vertices + static_cast<std::size_t>(k) * LWPOLYLINE_VERTEX_SIZE;
      v[k] = {fieldReal(p), fieldReal(p + 10), z};
    }
    if (!vertices) count = 0;
  }
  bool closed = (flagsOf(*poly) & 1) != 0;
  if (!(closed && count == 2) && !(!closed && count == 3 && pointsEqual3D(v[0], v[2]))) return 0;

  Point3D c = midPoint3D(v[0], v[1]);
  double d = vecDistance3D(v[0], v[1]);
  double ws, we;
  defaultWidths(*poly, ws, we);
  int mode = currentSettings().DONUT_CNV;
  double radii[3];
  int n = 0;
  if (std::fabs(ws) < kWidthTolerance && std::fabs(we) < kWidthTolerance) {
    radii[n++] = d * 0.5;  // a ring without width is its centre line, whatever the mode
  } else if (std::fabs(ws - d) < kWidthTolerance && std::fabs(we - d) < kWidthTolerance) {
    if (mode != 2) radii[n++] = d;
    if (mode != 1) radii[n++] = d * 0.5;
  } else if (std::fabs(ws - we) < kWidthTolerance) {
    if (mode != 2) {
      radii[n++] = (ws + d) * 0.5;
      radii[n++] = (d - ws) * 0.5;
    }
    if (mode != 1) radii[n++] = d * 0.5;
  }
  if (n == 0) return 0;  // tapering widths: no ring to draw, the polyline stays

  Carried from(*poly);
  for (int k = 0; k < n; ++k)
    addCircle(k, c, radii[k], from.thick(), from.extr(), &from.attr, from.low(k == 0), from.high(k == 0), nullptr);
  replaceWithWork(slot, listKind, record, index, run, n, from.line);
  return n;
}

int outlineSolidOrTrace(int slot, int listKind, int record, int index, int blockMode) {
  Dat* src = datAt(slot, listKind, record, index);
  if (!src || (src->type != DT_SOLID && src->type != DT_TRACE)) return 1;
  Point3D c1 = pointOf(*src, 10), c2 = pointOf(*src, 11), c3 = pointOf(*src, 12), c4 = pointOf(*src, 13);
  Point3D edges[4][2];
  int n = 0;
  if (vecDistance3D(c3, c4) >= kZeroLength) {
    Point3D e[4][2] = {{c1, c2}, {c2, c4}, {c4, c3}, {c3, c1}};
    std::memcpy(edges, e, sizeof e);
    n = 4;
  } else if (vecDistance3D(c2, c4) >= kZeroLength) {
    Point3D e[3][2] = {{c1, c2}, {c2, c4}, {c4, c1}};
    std::memcpy(edges, e, sizeof e);
    n = 3;
  } else {
    replaceWithWork(slot, listKind, record, index, 1, 0, 0);
    return 0;
  }
  Carried from(*src);
  bool solid = src->type == DT_SOLID;
  for (int k = 0; k < n; ++k)
    addLine(k, edges[k][0], edges[k][1], from.thick(), from.extr(), &from.attr, 0, 0, nullptr);
  Dat* work = workArray(n);
  for (int k = 0; k < n; ++k) work[k].line = from.line;
  if (blockMode != 1) {
    replaceWithWork(slot, listKind, record, index, 1, n, from.line);
    return 1;
  }
  unsigned& counter = solid ? gSolidCounter : gTraceCounter;
  const char* base = solid ? "SOLID_" : "TRACE_";
  std::string name = base + std::to_string(counter++);
  makeUniqueName(slot, LK_BLOCK, name, base);
  addBlockWithInsert(slot, work, n, name.c_str(), from.handleLow, from.handleHigh, listKind, record, index, {0, 0, 0},
                     {1, 1, 1}, {1, 0}, from.hasExtrusion ? &from.extrusion : nullptr, &from.attr, 1);
  lgcClearDATs(work, n);
  if (Dat* insert = datAt(slot, listKind, record, index)) insert->line = from.line;
  return 1;
}

Point3D rayBoxExit(Point3D base, Point3D direction, int sign, Point3D minimum, Point3D maximum) {
  double h = sign * direction.x, k = sign * direction.y;
  if (std::fabs(h) > 1e-200) {
    double u = h > 0 ? maximum.x : minimum.x;
    double v = base.y + (u - base.x) * k / h;
    if (v >= minimum.y && v <= maximum.y) return {u, v, base.z};
  }
  if (std::fabs(k) > 1e-200) {
    double v = k > 0 ? maximum.y : minimum.y;
    double u = base.x + (v - base.y) * h / k;
    if (u >= minimum.x && u <= maximum.x) return {u, v, base.z};
  }
  return base;
}

int clipInfiniteLine(int slot, int listKind, int record, int index, Point3D minimum, Point3D maximum) {
  Dat* src = datAt(slot, listKind, record, index);
  if (!src || (src->type != DT_RAY && src->type != DT_XLINE)) return 1;
  Point3D base = pointOf(*src, 10), direction = pointOf(*src, 11);
  if (vecLength3D(direction) < 1e-200) {
    replaceWithWork(slot, listKind, record, index, 1, 0, 0);
    return 0;
  }
  Point3D forward = rayBoxExit(base, direction, 1, minimum, maximum);
  Point3D start = src->type == DT_RAY ? base : forward;
  Point3D end = src->type == DT_RAY ? forward : rayBoxExit(base, direction, -1, minimum, maximum);
  Carried from(*src);
  addLine(0, start, end, nullptr, nullptr, &from.attr, from.low(true), from.high(true), nullptr);
  replaceWithWork(slot, listKind, record, index, 1, 1, from.line);
  return 1;
}

namespace {

// A VERTEX component at its defaults: each vertex of an LWPOLYLINE starts as a
// copy of it, which costs less than setting every default again.
const std::vector<char>& vertexPattern() {
  static const std::vector<char> pattern = [] {
    std::vector<char> bytes(static_cast<std::size_t>(lgcComponentSize(DT_VERTEX)));
    void* component = lgcNewComponent(DT_VERTEX, 0);
    if (component) std::memcpy(bytes.data(), component, bytes.size());
    lgcClearCompoPart(DT_VERTEX, &component);
    return bytes;
  }();
  return pattern;
}

}  // namespace

int lwpolylineDatCount(const Dat& lwpolyline) {
  if (lwpolyline.type != DT_LWPOLYLINE || !lwpolyline.component) return 0;
  int count = componentCount(lwpolyline.component, LWPOLYLINE_VERTEX_COUNT);
  if (!componentPointer<const char>(lwpolyline.component, LWPOLYLINE_VERTICES) || count < 0) count = 0;
  return count + 2;
}

void writePolylineOf(const Dat& src, Dat* out) {
  const void* lw = src.component;
  const int n = lwpolylineDatCount(src);
  const char* vertices = componentPointer<const char>(lw, LWPOLYLINE_VERTICES);
  const int count = n - 2;
  // Every place holds an empty data set before anything is allocated, so that
  // a fatal exit half-way leaves nothing to free twice.
  std::memset(static_cast<void*>(out), 0, sizeof(Dat) * n);
  auto begin = [&](Dat& dat, int type, uint32_t low, uint32_t high, void* component) -> Dat& {
    lgcSetDatCont(&dat, src.line, low, high, static_cast<int16_t>(type), &src.attr, component, 0, nullptr, nullptr,
                  nullptr, nullptr, 0);
    return dat;
  };
  auto copyField = [](Dat& dst, int dstCode, const char* from) {
    if (char* to = componentField(dst, dstCode); to && from) std::memcpy(to, from, sizeof(DxfRealVal));
  };

  Dat& poly = begin(out[0], DT_POLYLINE, src.handleLow, src.handleHigh, lgcNewComponent(DT_POLYLINE, 0));
  if (const char* flags = componentField(src, 70)) std::memcpy(componentField(poly, 70), flags, sizeof(DxfIntVal));
  copyField(poly, 39, componentField(src, 39));
  const char* constant = componentField(src, 43);
  if (constant && fieldPresent(constant)) {
    double w = fieldReal(constant);
    if (w > kZeroLength) {
      lgcChgDXFVAL_FLT(componentField(poly, 40), w, 0);
      lgcChgDXFVAL_FLT(componentField(poly, 41), w, 0);
    }
  } else if (count > 0) {
    double start = fieldReal(vertices + 30), end = fieldReal(vertices + 40);
    if (start > kZeroLength) lgcChgDXFVAL_FLT(componentField(poly, 40), start, 0);
    if (end > kZeroLength) lgcChgDXFVAL_FLT(componentField(poly, 41), end, 0);
  }
  // The elevation becomes the z of the POLYLINE's default point, where older
  // versions keep it.
  if (const char* elevation = componentField(src, 38); elevation && fieldPresent(elevation))
    lgcChgDXFVAL_FLT(componentField(poly, 30), fieldReal(elevation), 0);
  for (int code : {210, 220, 230}) copyField(poly, code, componentField(src, code));

  // A vertex's x, y, start and end width and bulge, at their offsets in the
  // LWPOLYLINE's vertex and in the VERTEX.
  static const int kFrom[] = {0, 10, 30, 40, 50};
  static const int kTo[] = {componentFieldOffset(DT_VERTEX, 10), componentFieldOffset(DT_VERTEX, 20),
                            componentFieldOffset(DT_VERTEX, 40), componentFieldOffset(DT_VERTEX, 41),
                            componentFieldOffset(DT_VERTEX, 42)};
  const std::vector<char>& pattern = vertexPattern();
  for (int k = 0; k < count; ++k) {
    const char* v = vertices + static_cast<std::size_t>(k) * LWPOLYLINE_VERTEX_SIZE;
    void* component = nullptr;
    if (lgcDuplicateCompoPart(DT_VERTEX, &component, pattern.data()) == 1)
      for (int f = 0; f < 5; ++f)
        if (kTo[f] >= 0) std::memcpy(static_cast<char*>(component) + kTo[f], v + kFrom[f], sizeof(DxfRealVal));
    begin(out[1 + k], DT_VERTEX, 0, 0, component);
  }
  begin(out[n - 1], DT_SEQEND, 0, 0, nullptr);
}

int lwpolylineToPolyline(int slot, int listKind, int record, int index, int inPlace) {
  Dat* src = datAt(slot, listKind, record, index);
  if (!src || src->type != DT_LWPOLYLINE || !src->component) return 0;
  const int n = lwpolylineDatCount(*src);
  Cts& rec = *recordAt(slot, listKind, record);
  if (inPlace == 1) {
    // The caller made room: the data sets take the LWPOLYLINE's place and the
    // places after it.
    Dat lwpolyline = *src;
    lgcClearDATs(&rec.dats[index + 1], n - 1);
    writePolylineOf(lwpolyline, &rec.dats[index]);
    lgcClearDATs(&lwpolyline, 1);
  } else {
    Dat* work = workArray(n);
    lgcClearDATs(work, n);
    writePolylineOf(*src, work);
    swapDatsTaking(slot, &rec, index, 1, work, n);
    lgcClearDATs(work, n);
  }
  return 1;
}

int explode3dFace(int slot, int listKind, int record, int index) {
  Dat* face = datAt(slot, listKind, record, index);
  if (!face || face->type != DT_3DFACE) return 0;
  Point3D c[4] = {pointOf(*face, 10), pointOf(*face, 11), pointOf(*face, 12), pointOf(*face, 13)};
  int invisible = flagsOf(*face);
  Carried from(*face);
  int n = 0;
  for (int e = 0; e < 4; ++e)
    if ((invisible & (1 << e)) == 0)
      n = addLine(n, c[e], c[(e + 1) % 4], nullptr, nullptr, &from.attr, from.low(n == 0), from.high(n == 0), nullptr);
  replaceWithWork(slot, listKind, record, index, 1, n, from.line);
  return n;
}

bool explodePolylineActs(int slot, const Dat& polyline, int versionTest, int insideExplosion) {
  if (polyline.type != DT_POLYLINE && polyline.type != DT_LWPOLYLINE) return false;
  CnvSettings& settings = currentSettings();
  bool mesh = (flagsOf(polyline) & 0xFF) >= 64;
  if (insideExplosion == 1) {
    if (settings.OEMSPEC != 1) return true;
    if (mesh) settings.POLYLINE_CNV = 1;
    double start, end;
    defaultWidths(polyline, start, end);
    return std::fabs(start) >= kZeroLength || std::fabs(end) >= kZeroLength;
  }
  if (versionTest == 1 || settings.POLYLINE_CNV == 0) return isOlderVersion(targetVersionOf(slot), DXF_GX5) && mesh;
  return true;
}

void convertSingleFigures(int listKind) {
  status().setMessage("単独図形の変換");
  CnvSettings& s = currentSettings();
  ExplodeSteps& x = explodeSteps();
  Extents extents;
  // The tolerance symbol blocks are made for OEMSPEC 3 as for 1: the symbol
  // INSERTs of an exploded tolerance must name blocks that exist.
  bool oem1or3 = s.OEMSPEC == 1 || s.OEMSPEC == 3;
  bool symbolBlocks = oem1or3 && slotHolds(DB_CNV, DT_TOLERANCE) &&
                      requireStep(x.makeGdtSymbolBlocks, "makeGdtSymbolBlocks")(DB_CNV) == 1;
  // Whether the settings convert a data set of the type; the walk passes over the rest,
  // and is left out when the list holds none.
  auto converted = [&](const Dat& dat) {
    switch (dat.type) {
      case DT_3DLINE:
      case DT_LINE: return s.SHRINKLINE_CNV != 0;
      case DT_POLYLINE:
      case DT_LWPOLYLINE: return s.DONUT_CNV != 0;
      case DT_TRACE: return s.POLYLINE_CNV != 0;
      case DT_SOLID: return s.SOLID_CNV != 0;
      case DT_MLINE:
      case DT_TOLERANCE: return oem1or3;
      case DT_RAY:
      case DT_XLINE:
      case DT_SPLINE:
      case DT_LEADER:
      case DT_ZOMBIE_ENTITY: return s.OEMSPEC == 3;
      default: return false;
    }
  };
  walkConverted(listKind, converted, [&](int r, int& i, Dat& dat, auto settle) -> int {
    switch (dat.type) {
      case DT_3DLINE:
        dat.type = DT_LINE;  // the two share one component layout
        return shortLineToPoint(DB_CNV, listKind, r, i);
      case DT_LINE: return shortLineToPoint(DB_CNV, listKind, r, i);
      case DT_POLYLINE:
      case DT_LWPOLYLINE: convertDonut(DB_CNV, listKind, r, i); return 1;
      case DT_TRACE: return outlineSolidOrTrace(DB_CNV, listKind, r, i, 1);
      case DT_SOLID:
        if (s.SOLID_CNV == 1) explosion(x.addSolidFill, "addSolidFill", settle, i)(DB_CNV, listKind, r, i);
        return outlineSolidOrTrace(DB_CNV, listKind, r, i, 1);
      case DT_MLINE: explosion(x.explodeMline, "explodeMline", settle, i)(DB_CNV, listKind, r, i, 1); return 1;
      case DT_RAY:
      case DT_XLINE:
        extents.read(DB_CNV);
        return clipInfiniteLine(DB_CNV, listKind, r, i, extents.minimum, extents.maximum);
      case DT_SPLINE: return explosion(x.explodeSpline, "explodeSpline", settle, i)(DB_CNV, listKind, r, i);
      case DT_LEADER: explosion(x.convertLeader, "convertLeader", settle, i)(DB_CNV, listKind, r, i, 1); return 1;
      case DT_TOLERANCE:
        explosion(x.explodeTolerance, "explodeTolerance", settle, i)(DB_CNV, listKind, r, i, 1);
        return 1;
      case DT_ZOMBIE_ENTITY: replaceWithWork(DB_CNV, listKind, r, i, 1, 0, 0); return 1;
      default: return 1;
    }
  });
  if (symbolBlocks) requireStep(x.removeUnusedGdtSymbolBlocks, "removeUnusedGdtSymbolBlocks")(DB_CNV);
}

void convertSingleFiguresLate(int listKind) {
  status().setMessage("単独図形の変換");
  CnvSettings& s = currentSettings();
  ExplodeSteps& x = explodeSteps();
  // Whether the settings convert a data set of the type (a polyline outside an explosion
  // by its own gate, which changes no setting there); the walk passes over the rest, and is
  // left out when the list holds none.
  auto converted = [&](const Dat& dat) {
    switch (dat.type) {
      case DT_POLYLINE:
      case DT_LWPOLYLINE: return s.OEMSPEC == 1 || explodePolylineActs(DB_CNV, dat, 0, 0);
      case DT_POINT: return s.POINT_CNV != 0;
      case DT_ATTDEF:
      case DT_ATTRIB: return s.ATTRIB_CNV != 0 && (dat.type == DT_ATTRIB || listKind == LK_ENTITIES);
      case DT_LEADER: return s.OEMSPEC == 1;
      default: return false;
    }
  };
  walkConverted(listKind, converted, [&](int r, int& i, Dat& dat, auto settle) -> int {
    switch (dat.type) {
      case DT_POLYLINE:
      case DT_LWPOLYLINE: {
        // Inside an explosion the gate runs under POLYLINE_CNV 2 and may change it.
        int inside = s.OEMSPEC == 1 ? 1 : 0;
        int saved = s.POLYLINE_CNV;
        if (inside) s.POLYLINE_CNV = 2;
        if (!inside || explodePolylineActs(DB_CNV, dat, 0, inside))
          explosion(x.explodePolyline, "explodePolyline", settle, i)(DB_CNV, listKind, r, i, 0, inside);
        if (inside) s.POLYLINE_CNV = saved;
        return 1;
      }
      case DT_POINT: return pointToCircle(DB_CNV, listKind, r, i);
      case DT_ATTDEF:
      case DT_ATTRIB:
        if (isHiddenAttribute(dat))
          replaceWithWork(DB_CNV, listKind, r, i, 1, 0, 0);
        else
          convertAttribToText(DB_CNV, listKind, r, i, 0, -1);
        return 1;
      case DT_LEADER:
        explosion(x.adjustLeaderHook, "adjustLeaderHook", settle, i)(DB_CNV, recordAt(DB_CNV, listKind, r)->dats[i]);
        return 1;
      default: return 1;
    }
  });
}

void installSingleFigureSteps() {
  ConvertSteps& steps = convertSteps();
  steps.convertSingleFigures = convertSingleFigures;
  steps.convertSingleFiguresLate = convertSingleFiguresLate;
}

namespace {
const bool gSingleFigureStepsInstalled = (installSingleFigureSteps(), true);
}

}  // namespace tessaly
