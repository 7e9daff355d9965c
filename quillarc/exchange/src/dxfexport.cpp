// The export road through the exchange engine: a database built record by record in
// slot 1, analysed and written by the engine's jobs.
#include <cstring>
#include <string_view>

#include "dxfengine_db.h"
#include "exchange/dxfengine.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qui/msgbox.h"
#include "qui/resources.h"

namespace quillarc {

namespace {

// Groups built on the spot; texts are registered in the engine's string pool.
class Groups {
 public:
  // Each call copies one zeroed-then-filled group onto the end of the list and returns the
  // builder, so calls chain in the order the groups are to stand in the record.
  Groups& I(int code, int value) {
    Grp g{};
    setGrpContInt(&g, 0, code, GVT_INT16, value);
    grps_.push_back(g);
    return *this;
  }
  // The value is stored as GVT_REAL, so whole numbers meant for integer codes go through I()
  // instead.
  Groups& R(int code, double value) {
    Grp g{};
    setGrpContFlt(&g, 0, code, GVT_REAL, value);
    grps_.push_back(g);
    return *this;
  }
  // The group holds what the string pool returned for the text, not a pointer into the argument,
  // so a temporary string may be passed.
  Groups& S(int code, const std::string& text) {
    Grp g{};
    setGrpContStr(&g, 0, code, GVT_STR, dbStrRegister(DB_CNV, text.c_str()));
    grps_.push_back(g);
    return *this;
  }
  // A point takes three codes ten apart: P(210, p) adds 210, 220 and 230, and P(11, p) adds 11, 21
  // and 31.
  Groups& P(int code, const DxfPoint3& p) { return R(code, p.x).R(code + 10, p.y).R(code + 20, p.z); }
  // Group 0 with the kind, then the common groups of an entity. An empty layer is written
  // as "0" and an empty linetype, style or dimension style not at all: the engine reads a
  // missing group as its default, where an empty name would be a name no table holds.
  Groups& Head(const char* kind, const DxfEntityHead& h) {
    // Group 0 has to come first, since it names the kind of the entity. Callers therefore start
    // with Head() and chain their own groups behind it.
    S(0, kind).I(67, h.space).I(62, h.colour).S(8, h.layer.empty() ? "0" : h.layer);
    if (!h.linetype.empty()) S(6, h.linetype);
    return *this;
  }

  // The data set is given the address of this builder's own vector. Keep the Groups object alive,
  // and add nothing more to it, until the data set has been inserted: a further push could move
  // the array.
  Dat MakeDat(int type) {
    Dat dat{};
    lgcSetDatCont(&dat, 0, 0, 0, static_cast<int16_t>(type), nullptr, nullptr, static_cast<int>(grps_.size()),
                  grps_.data(), nullptr, nullptr, nullptr, 0);
    return dat;
  }

 private:
  std::vector<Grp> grps_;
};

// Appends a record of datCount data sets named by name to the list of the kind.
int AppendRecord(int kind, const std::string& name, Dat* dats, int datCount) {
  // Returns 0 when the database has no list of this kind, otherwise what dbInsert returns.
  // Inserting at list->count puts the record behind those already there. Names are not compared
  // with existing records here; AddDxfBlock does that check itself before calling.
  DbListEntry* list = dxfdb::List(kind);
  if (!list) return 0;
  const int id = dbStrRegister(DB_CNV, name.c_str());
  Cts cts{};
  setCtsContents(&cts, id, 1, datCount, dats, id, 0, 0, 0);
  return dbInsert(DB_CNV, 2, list, list->count, &cts, 1);
}

// Table records are found by name, so one without a name is refused with 0 before anything is
// inserted. The groups go in as a single data set of type DT_NONE.
int AppendTable(int kind, const std::string& name, Groups& g) {
  if (name.empty()) return 0;
  Dat dat = g.MakeDat(DT_NONE);
  return AppendRecord(kind, name, &dat, 1);
}

// Where entities go: the end of the drawing's one ENTITIES record (made on first use), or
// before the ENDBLK of a block.
struct Target {
  // Null means there is nowhere to insert; Insert() and AddPolylineAt() turn that into a result of
  // 0.
  Cts* cts = nullptr;
  // Index among the record's data sets before which the new ones go. It holds for one insertion
  // only, since each insertion shifts the end; the targets are worked out afresh per call.
  int pos = 0;
};

// The record starts without data sets, so the first entity goes to position 0. After that datCount
// is the position behind the last one, which keeps entities in the order they were added.
Target EntitiesTarget() {
  DbListEntry* list = dxfdb::List(LK_ENTITIES);
  if (!list) return {};
  if (list->count == 0 && !AppendRecord(LK_ENTITIES, "", nullptr, 0)) return {};
  Cts* cts = dxfdb::EntitiesRecord();
  return {cts, cts ? cts->datCount : 0};
}

// AddDxfBlock creates a block with two data sets, BLOCK at 0 and ENDBLK at 1. The first entity
// therefore goes to position 2 - 1 = 1 and the next, with three data sets, to 2, so ENDBLK stays
// last. An unknown block name gives an empty target, so the block has to be added before its
// contents.
Target BlockTarget(const std::string& block) {
  Cts* cts = dxfdb::Block(block);
  if (!cts) return {};
  return {cts, cts->datCount > 0 ? cts->datCount - 1 : 0};
}

// Level 3 inserts data sets into a record, where AppendRecord uses level 2 to insert a record into
// a list.
int Insert(Target t, Dat* dats, int n) {
  if (!t.cts) return 0;
  return dbInsert(DB_CNV, 3, t.cts, t.pos, dats, n);
}

// The record itself is passed as the head, because the entity records carry the common fields of
// DxfEntityHead. The builders below do the same.
Groups LineGroups(const DxfLineRec& r) {
  Groups g;
  g.Head("LINE", r).P(210, r.extrusion).R(39, r.thickness).P(10, r.start).P(11, r.end);
  return g;
}
// The kind is a parameter because an arc begins with the same groups as a circle; ArcGroups passes
// "ARC" and appends its two angles.
Groups CircleGroups(const DxfCircleRec& r, const char* kind) {
  Groups g;
  g.Head(kind, r).P(210, r.extrusion).R(39, r.thickness).P(10, r.centre).R(40, r.radius);
  return g;
}
Groups ArcGroups(const DxfArcRec& r) {
  Groups g = CircleGroups(r, "ARC");
  g.R(50, r.startAngle).R(51, r.endAngle);
  return g;
}
// The alignment point is written whatever the justification is. Vertical justification goes under
// 73 here but under 74 in ATTDEF and ATTRIB, as 73 is the field length in an ATTDEF.
Groups TextGroups(const DxfTextRec& r) {
  Groups g;
  g.Head("TEXT", r).P(210, r.extrusion).R(39, r.thickness).P(10, r.insertion).R(40, r.height).S(1, r.text);
  g.R(50, r.rotation).R(41, r.widthFactor).R(51, r.oblique);
  if (!r.style.empty()) g.S(7, r.style);
  g.I(71, r.generation).I(72, r.hJustify).P(11, r.alignment).I(73, r.vJustify);
  return g;
}

// The groups are taken by value so that the array the data set points to lives until Insert() has
// returned. The type has to match the name in group 0, as nothing here compares the two.
int AddEntity(Target t, Groups g, int type) {
  Dat dat = g.MakeDat(type);
  return Insert(t, &dat, 1);
}

// kFull writes the whole record. The other two drop most vertex groups and differ in two places:
// kSimple writes the curve type on the polyline but no bulges, while kBulge writes the bulges but
// no curve type.
enum class PolylineForm { kFull, kSimple, kBulge };

// A VERTEX in the full form or a reduced one; a vertex without layer takes the given one.
Groups VertexGroups(const DxfVertexRec& v, PolylineForm form, const std::string& layer) {
  Groups g;
  // Binds to one of two strings that outlive the function body, so no copy is made.
  const std::string& own = v.layer.empty() ? layer : v.layer;
  if (form != PolylineForm::kFull) {
    // A reduced vertex carries neither widths, tangent, mesh indexes nor colour and linetype. An
    // arc segment keeps its shape only in the kBulge form, through group 42.
    g.S(0, "VERTEX").S(8, own).P(10, v.location);
    if (form == PolylineForm::kBulge) g.R(42, v.bulge);
    g.I(70, v.flags);
    return g;
  }
  // Copies just the common part of the vertex, so the layer can be replaced without touching the
  // caller's record.
  DxfEntityHead head = v;
  head.layer = own;
  g.Head("VERTEX", head);
  // A vertex read from a drawing has no extrusion of its own (all zero): none is written.
  if (v.extrusion.x != 0 || v.extrusion.y != 0 || v.extrusion.z != 0) g.P(210, v.extrusion);
  g.P(10, v.location).R(40, v.startWidth).R(41, v.endWidth);
  g.R(42, v.bulge).I(70, v.flags).R(50, v.tangent);
  // The four indexes go under 71 to 74 and are written even when they are zero.
  for (int i = 0; i < 4; ++i) g.I(71 + i, v.indexes[i]);
  return g;
}

// POLYLINE, its vertices and SEQEND, one after the other at the target, in the full form
// or a reduced one.
int AddPolylineAt(Target t, const DxfPolylineRec& r, PolylineForm form = PolylineForm::kFull) {
  // Checked first so that no groups are built, and no texts registered, when there is nowhere to
  // put them.
  if (!t.cts) return 0;
  // Resolved once, so that vertices without a layer and the SEQEND end up on the same layer as the
  // POLYLINE, including the "0" used for an empty name.
  const std::string layer = r.layer.empty() ? "0" : r.layer;
  std::vector<Groups> groups;
  // The reference is good only until the vector grows. All groups of the POLYLINE are therefore
  // added before the loop that appends the vertices.
  Groups& p = groups.emplace_back();
  if (form == PolylineForm::kFull) {
    // Group 66 with value 1 announces that vertices follow, so the SEQEND below has to be written
    // even for a polyline with no vertices.
    p.Head("POLYLINE", r).P(210, r.extrusion).I(66, 1).P(10, r.elevation).R(39, r.thickness).I(70, r.flags);
    p.R(40, r.startWidth).R(41, r.endWidth).I(71, r.meshM).I(72, r.meshN).I(73, r.smoothM).I(74, r.smoothN);
    p.I(75, r.curveType);
  } else {
    // The reduced forms bypass Head(), so space, extrusion, elevation, thickness and mesh sizes
    // are left out.
    p.S(0, "POLYLINE").I(62, r.colour).S(8, layer);
    if (!r.linetype.empty()) p.S(6, r.linetype);
    p.I(66, 1).I(70, r.flags).R(40, r.startWidth).R(41, r.endWidth);
    if (form == PolylineForm::kSimple) p.I(75, r.curveType);
  }
  for (const DxfVertexRec& v : r.vertices) groups.push_back(VertexGroups(v, form, layer));
  Groups& end = groups.emplace_back();
  // SEQEND on its polyline's layer, as readers expect of the sequence's end.
  end.S(0, "SEQEND").S(8, layer);
  // Data sets are made only when the list of groups is complete, because each points into its own
  // Groups. The position decides the type: with three vertices there are five data sets, 0 being
  // POLYLINE, 1 to 3 VERTEX and 4 SEQEND. Without vertices there are two, POLYLINE and SEQEND.
  std::vector<Dat> dats;
  for (std::size_t i = 0; i < groups.size(); ++i)
    dats.push_back(groups[i].MakeDat(i == 0 ? DT_POLYLINE : i + 1 == groups.size() ? DT_SEQEND : DT_VERTEX));
  // The whole run goes in with one call at one position, which keeps the vertices directly behind
  // their polyline.
  return Insert(t, dats.data(), static_cast<int>(dats.size()));
}

// Adds a lone VERTEX, with no POLYLINE before it and no SEQEND after it; the caller supplies the
// surrounding sequence. With no polyline at hand to lend its layer, an empty layer becomes "0".
int AddVertexAt(Target t, const DxfVertexRec* r, PolylineForm form) {
  return r ? AddEntity(t, VertexGroups(*r, form, "0"), DT_VERTEX) : 0;
}

Groups PointGroups(const DxfPointRec& r) {
  Groups g;
  g.Head("POINT", r).P(210, r.extrusion).R(39, r.thickness).P(10, r.location).R(50, r.angle);
  return g;
}
Groups InsertGroups(const DxfInsertRec& r) {
  // Columns and rows go back under the groups they were read from (70, 71, 44, 45).
  Groups g;
  g.Head("INSERT", r).P(210, r.extrusion).S(2, r.block).P(10, r.insertion).R(41, r.xScale).R(42, r.yScale);
  g.R(43, r.zScale).R(50, r.rotation).I(70, r.columns).I(71, r.rows).R(44, r.columnSpacing).R(45, r.rowSpacing);
  return g;
}
// Serves SOLID and TRACE, which share one record type. Corner i goes under code 10 + i, so the
// last one takes 13, 23 and 33. The corners keep the order of the array.
Groups SolidGroups(const DxfSolidRec& r, const char* kind) {
  Groups g;
  g.Head(kind, r).P(210, r.extrusion).R(39, r.thickness);
  for (int i = 0; i < 4; ++i) g.P(10 + i, r.corners[i]);
  return g;
}
Groups Face3dGroups(const Dxf3dFaceRec& r) {
  Groups g;
  // A face is given a fixed thickness of 0.0 rather than a value from the record.
  g.Head("3DFACE", r).P(210, r.extrusion).R(39, 0.0);
  for (int i = 0; i < 4; ++i) g.P(10 + i, r.corners[i]);
  g.I(70, r.flags);
  return g;
}
Groups ShapeGroups(const DxfShapeRec& r) {
  Groups g;
  g.Head("SHAPE", r).P(210, r.extrusion).R(39, r.thickness).P(10, r.insertion).R(40, r.size).S(2, r.name);
  g.R(50, r.rotation).R(41, r.xScale).R(51, r.oblique);
  return g;
}
// Follows the group order of TEXT as far as the style, then adds prompt, tag, flags and field
// length. An empty prompt or tag is still written, unlike an empty style.
Groups AttdefGroups(const DxfAttdefRec& r) {
  Groups g;
  g.Head("ATTDEF", r).P(210, r.extrusion).R(39, r.thickness).P(10, r.insertion).R(40, r.height).S(1, r.text);
  g.R(50, r.rotation).R(41, r.widthFactor).R(51, r.oblique);
  if (!r.style.empty()) g.S(7, r.style);
  g.I(71, r.generation).I(72, r.hJustify).P(11, r.alignment).S(3, r.prompt).S(2, r.tag).I(70, r.flags);
  g.I(73, r.fieldLength).I(74, r.vJustify);
  return g;
}
Groups AttribGroups(const DxfAttribRec& r) {
  Groups g;
  g.Head("ATTRIB", r).P(210, r.extrusion).R(39, r.thickness).P(10, r.insertion).R(40, r.height).S(1, r.text);
  g.S(2, r.tag).I(70, r.flags).R(50, r.rotation).R(41, r.widthFactor).R(51, r.oblique);
  if (!r.style.empty()) g.S(7, r.style);
  g.I(71, r.generation).I(72, r.hJustify).P(11, r.alignment).I(74, r.vJustify);
  return g;
}
// The style goes under group 3 here, not 7 as for texts. The four points take 13 to 16 with their
// +10 and +20 partners, so the last one is written as 16, 26 and 36. The block in group 2 is
// written as given, without a check that it exists.
Groups DimensionGroups(const DxfDimensionRec& r) {
  Groups g;
  g.Head("DIMENSION", r).P(210, r.extrusion).S(2, r.block).P(10, r.definition).P(11, r.textMiddle).P(12, r.clone);
  g.I(70, r.type).S(1, r.text).R(52, r.oblique).R(53, r.textRotation);
  if (!r.style.empty()) g.S(3, r.style);
  for (int i = 0; i < 4; ++i) g.P(13 + i, r.points[i]);
  g.R(40, r.leaderLength).R(50, r.angle).R(51, r.horizontal);
  return g;
}

// The group codes of the header variables the export can write.
struct HeaderCode {
  // Code of the value group; for a point it is the code of the x coordinate.
  int code;
  // Variable names separated by single spaces, matched as whole words by LookupHeaderVarCode().
  std::string_view names;
};
// When adding a name, keep a space at the end of every literal that is continued on the next line,
// otherwise two names join into one and neither is found. The first entry holding a name decides
// its code.
constexpr HeaderCode kHeaderCodes[] = {
    {1, "$ACADVER $DIMAPOST $DIMBLK $DIMBLK1 $DIMBLK2 $DIMPOST $MENU"},
    {2, "$DIMSTYLE $PUCSNAME $UCSNAME $CMLSTYLE"},
    {3, "$DWGCODEPAGE"},
    {5, "$HANDSEED"},
    {6, "$CELTYPE"},
    {7, "$TEXTSTYLE $DIMTXSTY"},
    {8, "$CLAYER"},
    {10,
     "$AXISUNIT $EXTMAX $EXTMIN $INSBASE $LIMMAX $LIMMIN $PEXTMAX $PEXTMIN $PLIMMAX $PLIMMIN $PUCSORG $PUCSXDIR "
     "$PUCSYDIR $UCSORG $UCSXDIR $UCSYDIR"},
    {40,
     "$CHAMFERA $CHAMFERB $CELTSCALE $DIMALTF $DIMASZ $DIMCEN $DIMDLE $DIMDLI $DIMEXE $DIMEXO $DIMGAP $DIMLFAC "
     "$DIMRND $DIMSCALE $DIMTFAC $DIMTM $DIMTP $DIMTSZ $DIMTVP $DIMTXT $ELEVATION $FILLETRAD $LTSCALE $PDSIZE "
     "$PELEVATION $PLINEWID $SKETCHINC $TDCREATE $TDINDWG $TDUPDATE $TDUSRTIMER $TEXTSIZE $THICKNESS $TRACEWID "
     "$USERR1 $USERR2 $USERR3 $USERR4 $USERR5 $VIEWSIZE $CHAMFERC $CHAMFERD $CMLSCALE"},
    {50, "$ANGBASE $SNAPANG"},
    {62, "$CECOLOR"},
    {70,
     "$ANGDIR $ATTDIA $ATTMODE $ATTREQ $AUNITS $AUPREC $AXISMODE $BLIPMODE $COORDS $DIMALT $DIMALTD $DIMASO "
     "$DIMCLRD $DIMCLRE $DIMCLRT $DIMDEC $DIMLIM $DIMSAH $DIMSE1 $DIMSE2 $DIMSHO $DIMSOXD $DIMTAD $DIMTIH $DIMTIX "
     "$DIMTOFL $DIMTOH $DIMTOL $DIMZIN $DRAGMODE $FILLMODE $FLATLAND $HANDLING $LIMCHECK $LUNITS $LUPREC $MAXACTVP "
     "$MIRRTEXT $ORTHOMODE $OSMODE $PDMODE $PLIMCHECK $PLINEGEN $PSLTSCALE $QTEXTMODE $REGENMODE $SHADEDGE "
     "$SHADEDIF $SKPOLY $SPLFRAME $SPLINESEGS $SPLINETYPE $SURFTAB1 $SURFTAB2 $SURFTYPE $SURFU $SURFV $TILEMODE "
     "$TREEDEPTH $UNITMODE $USERI1 $USERI2 $USERI3 $USERI4 $USERI5 $USRTIMER $VISRETAIN $WORLDVIEW $FASTZOOM "
     "$GRIDMODE $SNAPISOPAIR $SNAPMODE $SNAPSTYLE $CMLJUST $DELOBJ $DIMALTTD $DIMALTTZ $DIMALTU $DIMALTZ $DIMAUNIT "
     "$DIMFIT $DIMJUST $DIMSD1 $DIMSD2 $DIMTDEC $DIMTOLJ $DIMTZIN $DIMUNIT $DIMUPT $DISPSILH $PICKSTYLE "
     "$SAVEIMAGES $ACADMAINTVER $MEASUREMENT $PROXYGRAPHICS"},
};

// The name cannot be empty here, because the callers have looked it up first and an empty one
// yields no code.
int AddHeader(const std::string& name, Groups& g) {
  Dat dat = g.MakeDat(DT_NONE);
  return AppendRecord(LK_HEADER, name, &dat, 1);
}

}  // namespace

// Has to succeed before records are added or the file is written. A database that is already held
// is refused, so the one in use is not replaced by a new root.
bool WriteDwgPrepare() {
  if (DxfDatabaseHeld()) return false;
  if (!allInit()) return false;
  dbCreateRoot();
  GetDxfDatabaseRoot();
  dxfdb::SetHeld(true);
  return dxfdb::Root().lists != nullptr;
}

// Returns the group code, or -1 for a name the table lacks. The comparison is case-sensitive and
// needs the leading "$".
int LookupHeaderVarCode(const std::string& name) {
  // A space would let two neighbours such as "$LIMMAX $LIMMIN" match as if they were one name.
  if (name.empty() || name.find(' ') != std::string::npos) return -1;
  for (const HeaderCode& c : kHeaderCodes) {
    // A hit counts only with a space or an end of the list on both sides. For "$DIMALT" the search
    // first hits "$DIMALTF" under 40, which fails because an "F" follows, and goes on until the
    // whole word is found under 70.
    for (std::size_t pos = 0; (pos = c.names.find(name, pos)) != std::string_view::npos; ++pos) {
      const std::size_t end = pos + name.size();
      if ((pos == 0 || c.names[pos - 1] == ' ') && (end == c.names.size() || c.names[end] == ' ')) return c.code;
    }
  }
  return -1;
}

// Group 9 names the variable and the group behind it carries the value. The table supplies only
// the code, so the caller has to choose the function whose value type suits the variable. Unknown
// names return 0 and add nothing.
int AddDxfHeaderInt(const std::string& name, int value) {
  const int code = LookupHeaderVarCode(name);
  if (code < 0) return 0;
  Groups g;
  g.S(9, name).I(code, value);
  return AddHeader(name, g);
}
int AddDxfHeaderReal(const std::string& name, double value) {
  const int code = LookupHeaderVarCode(name);
  if (code < 0) return 0;
  Groups g;
  g.S(9, name).R(code, value);
  return AddHeader(name, g);
}
int AddDxfHeaderString(const std::string& name, const std::string& text) {
  const int code = LookupHeaderVarCode(name);
  if (code < 0) return 0;
  Groups g;
  g.S(9, name).S(code, text);
  return AddHeader(name, g);
}
// For "$LIMMIN" the code is 10, so x goes under 10 and y under 20. The three-dimensional variant
// adds z under 30.
int AddDxfHeaderPoint2(const std::string& name, double x, double y) {
  const int code = LookupHeaderVarCode(name);
  if (code < 0) return 0;
  Groups g;
  g.S(9, name).R(code, x).R(code + 10, y);
  return AddHeader(name, g);
}
int AddDxfHeaderPoint3(const std::string& name, double x, double y, double z) {
  const int code = LookupHeaderVarCode(name);
  if (code < 0) return 0;
  Groups g;
  g.S(9, name).R(code, x).R(code + 10, y).R(code + 20, z);
  return AddHeader(name, g);
}

// An empty linetype becomes "CONTINUOUS" here, whereas entities leave the group out. An empty
// layer name is refused by AppendTable().
int AddDxfLayer(const DxfLayerRec* r) {
  if (!r) return 0;
  Groups g;
  g.S(0, "LAYER").S(2, r->name).I(70, r->flags).I(62, r->colour).S(6, r->linetype.empty() ? "CONTINUOUS" : r->linetype);
  return AppendTable(LK_LAYER, r->name, g);
}

int AddDxfLinetype(const DxfLinetypeRec* r) {
  if (!r) return 0;
  // Only the dash lengths the record holds are written, and group 73 counts them.
  Groups g;
  g.S(0, "LTYPE").S(2, r->name).I(70, r->flags).S(3, r->description).I(72, r->alignment);
  // Two dashes of 0.5 and -0.25 give 73 = 2 followed by two groups 49. The total length in group
  // 40 is taken from the record, not summed from the dashes.
  g.I(73, static_cast<int>(r->dashes.size())).R(40, r->totalLength);
  for (double dash : r->dashes) g.R(49, dash);
  return AppendTable(LK_LTYPE, r->name, g);
}

int AddDxfStyle(const DxfStyleRec* r) {
  if (!r) return 0;
  Groups g;
  g.S(0, "STYLE").S(2, r->name).S(3, r->font).S(4, r->bigFont).I(70, r->flags).R(40, r->height);
  g.R(41, r->widthFactor).R(50, r->oblique).I(71, r->generation);
  return AppendTable(LK_STYLE, r->name, g);
}

int AddDxfDimstyle(const DxfDimstyleRec* r) {
  if (!r) return 0;
  // The codes pair with the record's array by position: nine from 40 to 48, then eight from 140 to
  // 147. Changing the order here would assign values to other settings.
  static constexpr int kReals[17] = {40, 41, 42, 43, 44, 45, 46, 47, 48, 140, 141, 142, 143, 144, 145, 146, 147};
  // Here eight codes run from 71 to 78 and nine from 170 to 178, again seventeen in the order of
  // the record's array.
  static constexpr int kInts[17] = {71, 72, 73, 74, 75, 76, 77, 78, 170, 171, 172, 173, 174, 175, 176, 177, 178};
  Groups g;
  g.S(0, "DIMSTYLE").S(2, r->name).I(70, r->flags);
  // The five texts take codes 3 to 7 and are written even when empty.
  for (int i = 0; i < 5; ++i) g.S(3 + i, r->texts[i]);
  for (int i = 0; i < 17; ++i) g.R(kReals[i], r->reals[i]);
  for (int i = 0; i < 17; ++i) g.I(kInts[i], r->ints[i]);
  return AppendTable(LK_DIMSTYLE, r->name, g);
}

int AddDxfBlock(const DxfBlockRec* r) {
  // A second block of the same name is refused, because BlockTarget() finds blocks by name alone
  // and could not tell the two apart.
  if (!r || r->name.empty() || !dxfdb::List(LK_BLOCK) || dxfdb::Block(r->name)) return 0;
  const std::string layer = r->layer.empty() ? "0" : r->layer;
  Groups block, end;
  block.S(0, "BLOCK").S(8, layer).S(2, r->name).I(70, r->flags).P(10, r->base);
  end.S(0, "ENDBLK").S(8, layer);
  // BLOCK and ENDBLK are inserted together, so the block is complete from the start and
  // BlockTarget() can rely on the last data set being ENDBLK.
  Dat dats[2] = {block.MakeDat(DT_BLOCK), end.MakeDat(DT_ENDBLK)};
  return AppendRecord(LK_BLOCK, r->name, dats, 2);
}

// This and the following functions return 0 for a null record, otherwise the result of the
// insertion. The target is worked out per call, so entities are kept in call order.
int AddDxfLine(const DxfLineRec* r) { return r ? AddEntity(EntitiesTarget(), LineGroups(*r), DT_LINE) : 0; }
int AddDxfCircle(const DxfCircleRec* r) {
  return r ? AddEntity(EntitiesTarget(), CircleGroups(*r, "CIRCLE"), DT_CIRCLE) : 0;
}
int AddDxfArc(const DxfArcRec* r) { return r ? AddEntity(EntitiesTarget(), ArcGroups(*r), DT_ARC) : 0; }
int AddDxfText(const DxfTextRec* r) { return r ? AddEntity(EntitiesTarget(), TextGroups(*r), DT_TEXT) : 0; }
int AddDxfPoint(const DxfPointRec* r) { return r ? AddEntity(EntitiesTarget(), PointGroups(*r), DT_POINT) : 0; }
int AddDxfInsert(const DxfInsertRec* r) { return r ? AddEntity(EntitiesTarget(), InsertGroups(*r), DT_INSERT) : 0; }
int AddDxfSolid(const DxfSolidRec* r) {
  return r ? AddEntity(EntitiesTarget(), SolidGroups(*r, "SOLID"), DT_SOLID) : 0;
}
int AddDxfTrace(const DxfSolidRec* r) {
  return r ? AddEntity(EntitiesTarget(), SolidGroups(*r, "TRACE"), DT_TRACE) : 0;
}
int AddDxf3dFace(const Dxf3dFaceRec* r) { return r ? AddEntity(EntitiesTarget(), Face3dGroups(*r), DT_3DFACE) : 0; }
int AddDxfShape(const DxfShapeRec* r) { return r ? AddEntity(EntitiesTarget(), ShapeGroups(*r), DT_SHAPE) : 0; }
int AddDxfAttdef(const DxfAttdefRec* r) { return r ? AddEntity(EntitiesTarget(), AttdefGroups(*r), DT_ATTDEF) : 0; }
int AddDxfAttrib(const DxfAttribRec* r) { return r ? AddEntity(EntitiesTarget(), AttribGroups(*r), DT_ATTRIB) : 0; }
int AddDxfDimension(const DxfDimensionRec* r) {
  return r ? AddEntity(EntitiesTarget(), DimensionGroups(*r), DT_DIMENSION) : 0;
}
int AddDxfPolylineSimple(const DxfPolylineRec* r) {
  return r ? AddPolylineAt(EntitiesTarget(), *r, PolylineForm::kSimple) : 0;
}
int AddDxfPolylineBulge(const DxfPolylineRec* r) {
  return r ? AddPolylineAt(EntitiesTarget(), *r, PolylineForm::kBulge) : 0;
}
int AddDxfPolyline(const DxfPolylineRec* r) { return r ? AddPolylineAt(EntitiesTarget(), *r) : 0; }
// The single-vertex functions append to the end of the entities, so the vertices of one polyline
// have to be added one directly after another.
int AddDxfVertex(const DxfVertexRec* r) { return AddVertexAt(EntitiesTarget(), r, PolylineForm::kFull); }
int AddDxfVertexSimple(const DxfVertexRec* r) { return AddVertexAt(EntitiesTarget(), r, PolylineForm::kSimple); }
int AddDxfVertexBulge(const DxfVertexRec* r) { return AddVertexAt(EntitiesTarget(), r, PolylineForm::kBulge); }

// The block variants use the same group builders and differ only in the target. They return 0 when
// the block has not been added yet.
int AddDxfBlockLine(const std::string& block, const DxfLineRec* r) {
  return r ? AddEntity(BlockTarget(block), LineGroups(*r), DT_LINE) : 0;
}
int AddDxfBlockCircle(const std::string& block, const DxfCircleRec* r) {
  return r ? AddEntity(BlockTarget(block), CircleGroups(*r, "CIRCLE"), DT_CIRCLE) : 0;
}
int AddDxfBlockArc(const std::string& block, const DxfArcRec* r) {
  return r ? AddEntity(BlockTarget(block), ArcGroups(*r), DT_ARC) : 0;
}
int AddDxfBlockText(const std::string& block, const DxfTextRec* r) {
  return r ? AddEntity(BlockTarget(block), TextGroups(*r), DT_TEXT) : 0;
}
int AddDxfBlockPolyline(const std::string& block, const DxfPolylineRec* r) {
  return r ? AddPolylineAt(BlockTarget(block), *r) : 0;
}
int AddDxfBlockPolylineSimple(const std::string& block, const DxfPolylineRec* r) {
  return r ? AddPolylineAt(BlockTarget(block), *r, PolylineForm::kSimple) : 0;
}
int AddDxfBlockPolylineBulge(const std::string& block, const DxfPolylineRec* r) {
  return r ? AddPolylineAt(BlockTarget(block), *r, PolylineForm::kBulge) : 0;
}
int AddDxfBlockVertex(const std::string& block, const DxfVertexRec* r) {
  return AddVertexAt(BlockTarget(block), r, PolylineForm::kFull);
}
int AddDxfBlockVertexSimple(const std::string& block, const DxfVertexRec* r) {
  return AddVertexAt(BlockTarget(block), r, PolylineForm::kSimple);
}
int AddDxfBlockVertexBulge(const std::string& block, const DxfVertexRec* r) {
  return AddVertexAt(BlockTarget(block), r, PolylineForm::kBulge);
}
int AddDxfBlockTrace(const std::string& block, const DxfSolidRec* r) {
  return r ? AddEntity(BlockTarget(block), SolidGroups(*r, "TRACE"), DT_TRACE) : 0;
}
int AddDxfBlockPoint(const std::string& block, const DxfPointRec* r) {
  return r ? AddEntity(BlockTarget(block), PointGroups(*r), DT_POINT) : 0;
}
int AddDxfBlockInsert(const std::string& block, const DxfInsertRec* r) {
  return r ? AddEntity(BlockTarget(block), InsertGroups(*r), DT_INSERT) : 0;
}
int AddDxfBlockSolid(const std::string& block, const DxfSolidRec* r) {
  return r ? AddEntity(BlockTarget(block), SolidGroups(*r, "SOLID"), DT_SOLID) : 0;
}
int AddDxfBlock3dFace(const std::string& block, const Dxf3dFaceRec* r) {
  return r ? AddEntity(BlockTarget(block), Face3dGroups(*r), DT_3DFACE) : 0;
}
int AddDxfBlockShape(const std::string& block, const DxfShapeRec* r) {
  return r ? AddEntity(BlockTarget(block), ShapeGroups(*r), DT_SHAPE) : 0;
}
int AddDxfBlockAttdef(const std::string& block, const DxfAttdefRec* r) {
  return r ? AddEntity(BlockTarget(block), AttdefGroups(*r), DT_ATTDEF) : 0;
}
int AddDxfBlockAttrib(const std::string& block, const DxfAttribRec* r) {
  return r ? AddEntity(BlockTarget(block), AttribGroups(*r), DT_ATTRIB) : 0;
}
int AddDxfBlockDimension(const std::string& block, const DxfDimensionRec* r) {
  return r ? AddEntity(BlockTarget(block), DimensionGroups(*r), DT_DIMENSION) : 0;
}

// Analyses the database and then writes it, returning 1 on success and 0 otherwise. The extension
// picks the format regardless of case: "plan.DWG" gives a DWG, and any extension other than .dwg a
// DXF.
int WriteDwgThroughEngine(const std::string& outputPath, const std::string& programFolder,
                          const std::string& tempFolder, int logFlag) {
  (void)programFolder;
  std::string ext = qbase::ExtensionOf(outputPath);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool dwg = ext == ".dwg";
  // The check for an empty folder also protects the call of back() below, which needs at least one
  // character.
  if (!dxfdb::Root().lists || tempFolder.empty()) return 0;
  std::string settings = tempFolder;
  if (settings.back() != '/') settings += '/';
  settings += "dxfcv.chg";
  // Only a flag of exactly 1 asks for a log. The folder is joined to the file name as it stands,
  // so it has to end with its separator.
  const std::string logs = logFlag == 1 ? DxfLogFolder() : "";
  const std::string log = logs.empty() ? "" : logs + "dxfwrite.log";
  // The command file has to exist before the analysis, which is given its path.
  if (!WriteDxfCommandFileInitial(settings)) return 0;
  // A job counts as done only when its call returned 0 and the wait for it succeeded. The analysis
  // has to finish before the output job starts.
  if (analyzeDXF(log.c_str(), nullptr, settings.c_str()) != 0 || !WaitForEngine(0, nullptr)) return 0;
  if (dwg) {
    // The engine's DWG converter writes beside the target and replaces it only when done.
    if (fileoutDXF(outputPath.c_str(), OUTPUT_DWG, 1) != 0 || !WaitForEngine(0, nullptr)) {
      // This branch reports its failure to the user, adding the engine's own message if there is
      // one; the DXF branch below just returns 0.
      std::string text = qui::LoadString(kDxfMessageCannotSaveFile) + "\n" + outputPath;
      if (!DxfEngineMessage().empty()) text += "\n" + DxfEngineMessage();
      qui::MessageBox(text, "", qui::MB_OK | qui::MB_ICONERROR);
      return 0;
    }
    GetDxfDatabaseRoot();
    return 1;
  }
  // The engine writes a temporary file beside the target, renamed over it once complete.
  const std::string folder = qbase::FolderOf(outputPath);
  // The temporary file shares the target's folder because a rename cannot cross file systems. A
  // bare file name has no folder, so "./" stands in.
  const std::string temp = qbase::CreateTempFile(folder.empty() ? "./" : folder, ".~dxf.", ".tmp");
  if (temp.empty()) return 0;
  // The conditions run in order, so the target is replaced only after the engine has finished. On
  // failure at any step the temporary file is removed.
  if (fileoutDXF(temp.c_str(), OUTPUT_DXF, 1) != 0 || !WaitForEngine(0, nullptr) ||
      !qbase::ReplaceWithTemporary(temp, outputPath)) {
    qbase::RemoveFile(temp);
    return 0;
  }
  GetDxfDatabaseRoot();
  return 1;
}

}  // namespace quillarc
