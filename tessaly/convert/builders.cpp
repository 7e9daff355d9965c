/*
 * Builds DXF data sets in the shared work array and moves finished ones into the drawing's record
 * lists. An add function takes a work index, starts a fresh data set there, resolves BYBLOCK and
 * BYLAYER attributes, fills fields by DXF code and returns the next free index, so calls can be
 * chained. addBlockWithInsert wraps data sets in a new block and places an INSERT for it, and
 * convertAttribToText replaces an attribute by a TEXT built at work index 0. Because the work
 * array is shared, saveWorkDats and restoreWorkDats set its contents aside around a nested use.
 */
#include "convert/builders.h"

#include <cmath>
#include <cstring>

#include "base/engine_state.h"
#include "base/guard.h"
#include "base/memory.h"
#include "base/settings.h"
#include "db/components.h"
#include "db/model.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// The builders' fields, by code. A builder marks a field present, keeping its
// other flags, as lgcChgDXFVAL_* in mode 0 do.
void setReal(Dat& dat, int code, double value) {
  // A code for which componentField gives no field is skipped silently, so a builder can't tell
  // that a value was dropped.
  if (char* f = componentField(dat, code)) changeFieldReal(f, value);
}
void setInt(Dat& dat, int code, int32_t value) {
  if (char* f = componentField(dat, code)) changeFieldInt(f, value);
}
// Strings are held as registered string IDs, so writing one is an integer write.
void setStr(Dat& dat, int code, int32_t value) { setInt(dat, code, value); }
void setPoint(Dat& dat, int code, Point3D p) {
  if (char* f = componentField(dat, code)) setDxfPoint(f, p);
}

// A fresh data set of the type with the attributes as given: what
// lgcSetDatCont makes of a zeroed data set and a new component.
void initDatAsGiven(Dat& dat, int type, const CommonAttr& attr, uint32_t low, uint32_t high) {
  // The old contents are overwritten, not released, so a component still owned by dat must have
  // been handed on or freed before.
  std::memset(&dat, 0, sizeof dat);
  void* component = newComponent(type, 0);
  dat.handleLow = low;
  dat.handleHigh = high;
  dat.type = static_cast<int16_t>(type);
  dat.attr = attr;
  dat.component = component;
}

// A fresh data set of the type with its attributes resolved.
void initDat(Dat& dat, int type, const CommonAttr* attr, uint32_t low, uint32_t high, const PlacementContext* context) {
  initDatAsGiven(dat, type, attr ? *attr : db().defaultCommonAttr, low, high);
  resolveNewDatAttributes(dat.attr, context);
}

// The start of every builder: a fresh data set of the type at work index a.
Dat& begin(int a, int type, const CommonAttr* attr, uint32_t low, uint32_t high, const PlacementContext* context) {
  // The reference points into the work array, so fetch it again after a call that may grow the
  // array.
  Dat& dat = workDat(a);
  initDat(dat, type, attr, low, high, context);
  return dat;
}
// The same with attributes resolved before (resolving them again changes nothing).
Dat& begin(int a, int type, const ResolvedAttr& attr, uint32_t low, uint32_t high) {
  Dat& dat = workDat(a);
  initDatAsGiven(dat, type, attr.attr, low, high);
  return dat;
}

void finishSolid(Dat& dat, const double* thickness, const Point3D* extrusion) {
  // A null pointer leaves the field as newComponent set it, which differs from passing a value of
  // 0 and marking it present.
  if (thickness) setReal(dat, 39, *thickness);
  if (extrusion) setPoint(dat, 210, *extrusion);
}

void fillLine(Dat& dat, Point3D start, Point3D end, const double* thickness, const Point3D* extrusion) {
  setPoint(dat, 10, start);
  setPoint(dat, 11, end);
  finishSolid(dat, thickness, extrusion);
}

// acadStricmp(text, name) == 0 for a name of plain ASCII: no double-byte pair
// can match such a name, so bytes compared without case decide. Every built
// data set asks it of its linetype.
bool isPlainNameNoCase(const char* text, const char* name) {
  for (; *name; ++text, ++name) {
    // Only text is folded to upper case, so name must be given in upper case. If text ends early,
    // its null byte differs from the next letter and the loop stops there.
    const char c = *text >= 'a' && *text <= 'z' ? static_cast<char>(*text - 'a' + 'A') : *text;
    if (c != *name) return false;
  }
  // Rejects longer texts: "BYLAYER2" matches all of "BYLAYER" but still has a character left.
  return *text == '\0';
}

// The records saveWorkDats keeps aside.
struct SavedWorkDats {
  Dat* dats = nullptr;
  int count = 0;
  // Kept apart from dats and count because a save of zero data sets also counts as held and must
  // be restored or discarded.
  bool held = false;
};
SavedWorkDats& savedWorkDats() {
  static SavedWorkDats saved;
  return saved;
}

}  // namespace

Dat& workDat(int index) {
  growWorkDats(index);
  return db().workDats[index];
}

void resolveByBlockValue(int32_t& value, int code, const PlacementContext* context) {
  // Without a context there is nothing to inherit, so BYBLOCK values stay as they are. Codes other
  // than 6 and 62 also pass through unchanged.
  if (!context) return;
  if (code == 6) {
    if (isPlainNameNoCase(strText(value), "BYBLOCK")) value = context->linetype;
  } else if (code == 62) {
    if (value == 0) value = context->colour;
  }
}

void resolveNewDatAttributes(CommonAttr& attr, const PlacementContext* context) {
  int32_t linetype = fieldInt(&attr.linetype);
  // A negative linetype ID is left alone, flags included.
  if (linetype >= 0) {
    resolveByBlockValue(linetype, 6, context);
    const char* text = strText(linetype);
    // An empty name and BYLAYER both count as not given, so the field loses its present flag
    // although the ID is still stored.
    bool present = *text != '\0' && !isPlainNameNoCase(text, "BYLAYER");
    setFieldFlags(&attr.linetype, present ? DXFVAL_PRESENT : 0);
    setFieldInt(&attr.linetype, linetype);
  }
  int32_t colour = fieldInt(&attr.color);
  if (colour >= -256 && colour <= 256) {
    // BYBLOCK is resolved before the sign test, so an inherited colour is normalised too: colour 0
    // with a context colour of -3 becomes -3, then 256, and ends up not present. Without a
    // context, 0 stays 0 and is marked present.
    resolveByBlockValue(colour, 62, context);
    if (colour < 0) colour = 256;
    setFieldFlags(&attr.color, colour == 256 ? 0 : DXFVAL_PRESENT);
    setFieldInt(&attr.color, colour);
  } else {
    // A colour outside -256 to 256 keeps its stored number but is no longer marked present.
    setFieldFlags(&attr.color, 0);
  }
}

void setDxfPoint(void* field, Point3D p) {
  char* f = static_cast<char*>(field);
  // The coordinates are three consecutive real fields 10 bytes apart, so field must be the X field
  // of a full point.
  changeFieldReal(f, p.x);
  changeFieldReal(f + 10, p.y);
  changeFieldReal(f + 20, p.z);
}

int addText(int a, const TextSpec& spec, const double* thickness, const Point3D* extrusion, const CommonAttr* attr,
            uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context) {
  Dat& dat = begin(a, DT_TEXT, attr, handleLow, handleHigh, context);
  setPoint(dat, 10, spec.insertion);
  setReal(dat, 40, spec.height);
  setStr(dat, 1, spec.text);
  setReal(dat, 41, spec.widthFactor);
  setInt(dat, 71, spec.generation);
  // Angles within 1e-6 degrees of zero are left out, so a rotation of 0.0000005 writes no code 50.
  if (std::fabs(spec.rotation) > 1e-6) setReal(dat, 50, spec.rotation);
  if (std::fabs(spec.oblique) > 1e-6) setReal(dat, 51, spec.oblique);
  if (spec.style != 0) setStr(dat, 7, spec.style);
  if (spec.horizontal != 0) setInt(dat, 72, spec.horizontal);
  if (spec.vertical != 0) setInt(dat, 73, spec.vertical);
  // The alignment point is written only for text with a justification; left-aligned baseline text
  // is placed by code 10 alone.
  if (spec.horizontal != 0 || spec.vertical != 0) setPoint(dat, 11, spec.alignment);
  finishSolid(dat, thickness, extrusion);
  return a + 1;
}

int addLine(int a, Point3D start, Point3D end, const double* thickness, const Point3D* extrusion,
            const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context) {
  fillLine(begin(a, DT_LINE, attr, handleLow, handleHigh, context), start, end, thickness, extrusion);
  return a + 1;
}

int addLine(int a, Point3D start, Point3D end, const double* thickness, const Point3D* extrusion,
            const ResolvedAttr& attr, uint32_t handleLow, uint32_t handleHigh) {
  fillLine(begin(a, DT_LINE, attr, handleLow, handleHigh), start, end, thickness, extrusion);
  return a + 1;
}

int addLine2D(int a, Point2D start, Point2D end, const double* thickness, const Point3D* extrusion,
              const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context) {
  return addLine(a, {start.x, start.y, 0}, {end.x, end.y, 0}, thickness, extrusion, attr, handleLow, handleHigh,
                 context);
}

int addArc(int a, Point3D centre, double radius, double startDeg, double endDeg, const double* thickness,
           const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh,
           const PlacementContext* context) {
  Dat& dat = begin(a, DT_ARC, attr, handleLow, handleHigh, context);
  setPoint(dat, 10, centre);
  setReal(dat, 40, radius);
  setReal(dat, 50, startDeg);
  setReal(dat, 51, endDeg);
  finishSolid(dat, thickness, extrusion);
  return a + 1;
}

int addArc2D(int a, Point2D centre, double radius, double startDeg, double endDeg, const double* thickness,
             const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh,
             const PlacementContext* context) {
  return addArc(a, {centre.x, centre.y, 0}, radius, startDeg, endDeg, thickness, extrusion, attr, handleLow, handleHigh,
                context);
}

int addCircle(int a, Point3D centre, double radius, const double* thickness, const Point3D* extrusion,
              const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context) {
  Dat& dat = begin(a, DT_CIRCLE, attr, handleLow, handleHigh, context);
  setPoint(dat, 10, centre);
  setReal(dat, 40, radius);
  finishSolid(dat, thickness, extrusion);
  return a + 1;
}

int addPoint(int a, Point3D position, const double* xAxisDeg, const double* thickness, const Point3D* extrusion,
             const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context) {
  Dat& dat = begin(a, DT_POINT, attr, handleLow, handleHigh, context);
  setPoint(dat, 10, position);
  if (xAxisDeg) setReal(dat, 50, *xAxisDeg);
  finishSolid(dat, thickness, extrusion);
  return a + 1;
}

int addSolid(int a, const Point3D corners[4], int required, const double* thickness, const Point3D* extrusion,
             const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh, const PlacementContext* context) {
  // Setting 2 drops solids that aren't required. Returning a unchanged tells the caller that
  // nothing was built and that the index is still free.
  if (currentSettings().SOLID_CNV == 2 && required != 1) return a;
  Dat& dat = begin(a, DT_SOLID, attr, handleLow, handleHigh, context);
  // Corners go to codes 10 to 13 in the order given. DXF joins the third and fourth crosswise, so
  // the caller must supply them in that order.
  for (int i = 0; i < 4; ++i) setPoint(dat, 10 + i, corners[i]);
  finishSolid(dat, thickness, extrusion);
  return a + 1;
}

int addInsert(int a, const InsertSpec& spec, const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow,
              uint32_t handleHigh, const PlacementContext* context) {
  Dat& dat = begin(a, DT_INSERT, attr, handleLow, handleHigh, context);
  setInt(dat, 66, spec.attributesFollow);
  setStr(dat, 2, spec.blockName);
  setPoint(dat, 10, spec.insertion);
  setReal(dat, 41, spec.scale.x);
  setReal(dat, 42, spec.scale.y);
  setReal(dat, 43, spec.scale.z);
  setReal(dat, 50, spec.rotation);
  setInt(dat, 70, spec.columns);
  setInt(dat, 71, spec.rows);
  setReal(dat, 44, spec.columnSpacing);
  setReal(dat, 45, spec.rowSpacing);
  if (extrusion) setPoint(dat, 210, *extrusion);
  return a + 1;
}

int addPolyline(int a, int n, const Point3D* points, const double* bulges, int closed, const double* thickness,
                const Point3D* extrusion, const CommonAttr* attr, uint32_t handleLow, uint32_t handleHigh,
                const PlacementContext* context) {
  // Fewer than two points build nothing, and the unchanged index shows it.
  if (n < 2 || !points) return a;
  const ResolvedAttr resolved(attr ? *attr : db().defaultCommonAttr, context);
  // Grows once up to the SEQEND index. With a = 5 and n = 3 the head is at 5, the vertices at 6 to
  // 8 and SEQEND at 9, and 10 is returned.
  growWorkDats(a + n + 1);
  Dat& head = begin(a, DT_POLYLINE, resolved, handleLow, handleHigh);
  setInt(head, 70, closed == 1 ? 1 : 0);
  finishSolid(head, thickness, extrusion);
  for (int i = 0; i < n; ++i) {
    // Only the head carries the caller's handles; vertices and SEQEND get 0, so one handle isn't
    // given out several times.
    Dat& vertex = begin(a + 1 + i, DT_VERTEX, resolved, 0, 0);
    setPoint(vertex, 10, points[i]);
    if (bulges) setReal(vertex, 42, bulges[i]);
  }
  begin(a + n + 1, DT_SEQEND, resolved, 0, 0);
  return a + n + 2;
}

int addBlockWithInsert(int slot, Dat* dats, int n, const char* name, uint32_t handleLow, uint32_t handleHigh,
                       int listKind, int record, int position, Point3D base, Point3D scales, Point2D direction,
                       const Point3D* extrusion, const CommonAttr* insertAttr, int swap, const Dat* held) {
  int32_t nameId = strRegister(name);
  // held takes precedence over dats and n, and supplies exactly one data set. A negative n gives
  // an empty block, which still has its BLOCK and ENDBLK.
  if (n < 0 || held) n = 0;
  const int contents = held ? 1 : n;
  DbListEntry* blocks = listOf(slot, LK_BLOCK);
  DbListEntry* targetList = listOf(slot, listKind);
  // Checked before the block array is allocated, so a bad target returns -1 with both lists
  // unchanged.
  if (!blocks || !targetList || record < 0 || record >= targetList->count) return -1;
  // The block's data sets are built in place and the record is moved into the
  // list: an exploded drawing's blocks hold most of its data sets, and copying
  // each of them twice (into the block, then into the list) doubled the work
  // and left the copies' freed components scattered through memory.
  // Every data set of the array is written below: it need not be cleared first.
  // A job makes such blocks by the ten thousand, and a heap block each cost
  // fresh pages one by one: on the job thread the array comes from an arena,
  // whose chunks cost one page fault per huge page. The group arena stands
  // empty once components are built; in the component arena the arrays,
  // living as long as the drawing, would keep the writer's parts, made and
  // freed batch by batch, from reusing the chunk being filled.
  Dat* block = onJobThread() ? arenaAllocArray<Dat>(kGroupArena, static_cast<std::size_t>(contents + 2))
                              : memAllocArrayUncleared<Dat>(contents + 2);
  // No context is passed, so a BYBLOCK default stays BYBLOCK in the block's own BLOCK and ENDBLK.
  const ResolvedAttr blockAttr(db().blockCommonAttr, nullptr);
  initDatAsGiven(block[0], DT_BLOCK, blockAttr.attr, 0, 0);
  // A name starting with an asterisk is an anonymous block in DXF, which bit 1 of code 70 states.
  setInt(block[0], 70, name && name[0] == '*' ? 1 : 0);
  // The base point, which a BLOCK requires, is the origin: the INSERT places the
  // contents. Without it a conversion whose second pass makes no entity repairs
  // (OEMSPEC 1) wrote the block with no base point.
  setPoint(block[0], 10, {0, 0, 0});
  // This plain struct copy shares held's component and groups with the new record, so the caller
  // must not release them afterwards.
  if (held)
    block[1] = *held;
  else if (n > 0)
    takeDats(block + 1, dats, n);
  initDatAsGiven(block[contents + 1], DT_ENDBLK, blockAttr.attr, 0, 0);
  Cts rec{};
  setCtsContents(&rec, nameId, 1, contents + 2, block, nameId, 0, 0, 0);
  // Appends at the end of the list, or at 0 when the list has no record array yet.
  insertRecordTaking(slot, *blocks, blocks->records ? blocks->count : 0, rec);

  Dat insert;
  initDat(insert, DT_INSERT, insertAttr, handleLow, handleHigh, nullptr);
  setStr(insert, 2, nameId);
  setPoint(insert, 10, base);
  setReal(insert, 41, scales.x);
  setReal(insert, 42, scales.y);
  setReal(insert, 43, scales.z);
  // Only the direction's angle matters, not its length: (0, 2) gives atan2(2, 0), which is 90
  // degrees.
  setReal(insert, 50, normalizeDeg(std::atan2(direction.y, direction.x) * kRadToDeg));
  if (extrusion) setPoint(insert, 210, *extrusion);
  // The BLOCK list may have moved: the target record is found afterwards.
  Cts& target = listOf(slot, listKind)->records[record];
  int count = target.dats ? target.datCount : 0;
  // Any position outside the record means append. With 4 data sets, both -1 and 9 become 4, and a
  // requested swap then turns into an insert because there is nothing to replace. The returned
  // index is the corrected one.
  if (position < 0 || position > count) position = count;
  if (swap == 1 && position < count)
    swapDatsTaking(slot, &target, position, 1, &insert, 1);
  else
    insertDatsTaking(slot, &target, position, &insert, 1);
  return position;
}

void appendGroup(Grp** grps, int* count, const Grp& group, const PlacementContext* context) {
  // With no array yet, the stored count is ignored and the group becomes the first.
  int n = *grps ? *count : 0;
  lgcInsertGRPs(grps, count, n, &group, 1);
  // Fetched after the insert, which may have replaced the array; n is still the new group's index.
  Grp& copy = (*grps)[n];
  // Only groups that aren't real hold a string ID or colour in value.i. The copy is resolved, so
  // the caller's group stays as it was.
  if (copy.valueType != GVT_REAL) {
    int32_t value = copy.value.i;
    resolveByBlockValue(value, copy.code, context);
    copy.value.i = value;
  }
}

void appendWorkGroup(int i, const Grp& group, const PlacementContext* context) {
  Dat& dat = workDat(i);
  appendGroup(&dat.grps, &dat.grpCount, group, context);
}

void appendPointGroups(int i, int base, Point3D point, const PlacementContext* context) {
  const double values[3] = {point.x, point.y, point.z};
  for (int k = 0; k < 3; ++k) {
    Grp g{};
    // Base 0 gives codes 10, 20 and 30; base 1 gives 11, 21 and 31.
    setGrpContFlt(&g, 0, base + 10 * (k + 1), GVT_REAL, values[k]);
    g.decimals = static_cast<int16_t>(db().defaultDecimals);
    appendWorkGroup(i, g, context);
  }
}

void multiplyMatrix4(Matrix4& out, const Matrix4& a, const Matrix4& b) {
  // The result is collected in a local, so out may be the same matrix as a or b.
  Matrix4 product;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      product.m[i][j] = sum;
    }
  out = product;
}

void setIdentityMatrix4(Matrix4& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = i == j ? 1.0 : 0.0;
}

void saveWorkDats(int n) {
  SavedWorkDats& saved = savedWorkDats();
  // There is one save slot, so saves don't nest: a second one before a restore or discard is
  // fatal.
  if (saved.held) fatalError(kFatalNoMemory);
  // Asking for more than the array holds saves what there is: with a capacity of 64, n = 100 saves
  // 64. The bytes are copied as they are, so components are shared with the work array, not
  // duplicated.
  if (n > db().workDatCapacity) n = db().workDatCapacity;
  if (n < 0) n = 0;
  saved.dats = memAllocArray<Dat>(n);
  if (n > 0) std::memcpy(static_cast<void*>(saved.dats), db().workDats, sizeof(Dat) * n);
  saved.count = n;
  saved.held = true;
}

void restoreWorkDats() {
  SavedWorkDats& saved = savedWorkDats();
  if (!saved.held) fatalError(kFatalNoMemory);
  if (saved.count > 0) {
    // Takes the highest index, not a count, so 64 saved data sets need index 63. The copy
    // overwrites what the work array holds by then without releasing it.
    growWorkDats(saved.count - 1);
    std::memcpy(static_cast<void*>(db().workDats), saved.dats, sizeof(Dat) * saved.count);
  }
  discardSavedWorkDats();
}

void discardSavedWorkDats() {
  SavedWorkDats& saved = savedWorkDats();
  // Frees only the array kept aside. The components its data sets point to stay alive, as
  // restoreWorkDats needs, since it calls this after copying them back.
  memFree(saved.dats);
  saved = SavedWorkDats{};
}

bool isHiddenAttribute(const Dat& dat) {
  // A definition counts as hidden when its default text is missing or empty, whatever its flags
  // say. An ATTRIB goes by bit 1 of code 70: flags of 9 are hidden, 8 are not.
  if (dat.type == DT_ATTDEF) return *strText(presentStrId(componentField(dat, 1))) == '\0';
  return dat.type == DT_ATTRIB && (lgcGetIVal(componentField(dat, 70), 0) & 1) != 0;
}

// Returns 0 only when the data set was deleted, so the next one now sits at the same index; 1
// means that a loop over the record can move on, including for bad indexes and other types.
int convertAttribToText(int slot, int listKind, int record, int index, int removeHidden, int layer) {
  DbListEntry* list = listEntry(slot, listKind);
  if (!list || record < 0 || record >= list->count) return 1;
  Cts& rec = list->records[record];
  if (index < 0 || index >= rec.datCount) return 1;
  Dat& src = rec.dats[index];
  if (src.type != DT_ATTRIB && src.type != DT_ATTDEF) return 1;
  auto realOr = [&](int code, double def) { return lgcGetDVal(componentField(src, code), def); };
  auto intOr = [&](int code, int def) { return lgcGetIVal(componentField(src, code), def); };
  auto point = [&](int code) {
    const char* f = componentField(src, code);
    return f ? dxfValVecToPoint(f) : Point3D{0, 0, 0};
  };
  int32_t value = presentStrId(componentField(src, 1));
  if (removeHidden == 1) {
    if (isHiddenAttribute(src)) {
      dbDelete(slot, 3, &rec, index, 1);
      return 0;
    }
  }
  TextSpec spec{};
  spec.insertion = point(10);
  spec.alignment = point(11);
  spec.height = realOr(40, 1.0);
  spec.text = value;
  spec.widthFactor = realOr(41, 1.0);
  spec.rotation = realOr(50, 0.0);
  spec.oblique = realOr(51, 0.0);
  spec.horizontal = intOr(72, 0);
  // Attributes keep the vertical justification under code 74, while addText writes it to TEXT's
  // code 73.
  spec.vertical = intOr(74, 0);
  int32_t style = presentStrId(componentField(src, 7));
  spec.style = style ? style : SID_STANDARD;
  spec.generation = intOr(71, 0);
  const char* t = componentField(src, 39);
  double thickness = t ? fieldReal(t) : 0.0;
  const char* e = componentField(src, 210);
  Point3D extrusion = e ? dxfValVecToPoint(e) : Point3D{0, 0, 1};
  // One present coordinate is enough for the extrusion to be carried over.
  bool hasExtrusion = e && (fieldPresent(e) || fieldPresent(e + 10) || fieldPresent(e + 20));
  CommonAttr attr = src.attr;
  // Layer 0 stands for the layer of the insertion, so only data sets on it move to the given
  // layer; -1 turns this off. The change is made on a copy of the attributes.
  if (layer != -1 && fieldPresent(&attr.layer) && std::strcmp(strText(fieldInt(&attr.layer)), "0") == 0)
    lgcSetDXFVAL_STR(&attr.layer, layer, DXFVAL_PRESENT);
  // Overwrites work index 0, so a caller with data sets of its own there must save them first. The
  // null context leaves BYBLOCK attributes unresolved.
  addText(0, spec, t && fieldPresent(t) ? &thickness : nullptr, hasExtrusion ? &extrusion : nullptr, &attr,
          src.handleLow, src.handleHigh, nullptr);
  Dat& built = workDat(0);
  // src lies inside the record, so its line number must be read before the swap replaces it.
  built.line = src.line;
  swapDatsTaking(slot, &rec, index, 1, &built, 1);
  // Has to follow the swap, which still reads the built data set.
  lgcClearDATs(&built, 1);
  return 1;
}

}  // namespace tessaly
