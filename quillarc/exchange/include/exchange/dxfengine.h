// DXF and DWG drawings through the exchange engine (Tessaly): the import job that reads,
// repairs and down-converts a drawing, and plain records of its header, tables and
// entities read from the converted database; and the export road that builds a database
// record by record and lets the engine write it.
//
// One drawing at a time. ConvertDxfThroughEngine (or WriteDwgPrepare) leaves a database
// in the engine and keeps a copy of the root of slot 1; every read and every Add call
// goes through that copy until FreeDxfDatabase. Readers return 1 when a record was
// filled and 0 otherwise (missing record, index out of range, another kind, or an entity
// whose layer is switched off); a record read with 0 is not to be used.
//
// Text is code page 932 as the engine holds it; coordinates and angles (degrees) are the
// drawing's own.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace quillarc {

inline constexpr unsigned kDxfMessageCannotReadFile = 50015;  // "ファイルを読み込むことができません"
inline constexpr unsigned kDxfMessageCannotSaveFile = 50016;  // "ファイルを保存することができません"

// ------------------------------------------------------------------ import job --

// Reads the drawing at inputPath into the engine and converts it: the analysis job, then
// the conversion job (down to R12J for R13J and newer, text widths adjusted when textWidth
// is not 0, and the lines of "EXPLODE.CHG" in programFolder). The settings file
// "dxfcv.chg" is written into tempFolder (a private per-user folder); a settings file that
// cannot be written fails the import. With logFlag 1 the jobs write "analyze.log" and
// "dxfread.log" into DxfLogFolder(). A ".dwg" input goes through the engine's DWG
// converter (which says so when none is set up). 1 when the converted drawing is ready to
// be read, 0 on any failure (no message, except the wait's on a stop request;
// DxfEngineMessage() then says why when the engine did).
int ConvertDxfThroughEngine(const std::string& inputPath, const std::string& programFolder,
                            const std::string& tempFolder, int textWidth, int logFlag);

// The settings files of the two jobs, written through a temporary file and a rename,
// every line ending in CR LF; false when the file cannot be written.
bool WriteDxfCommandFileInitial(const std::string& settingsPath);
bool WriteDxfCommandFile(const std::string& settingsPath, const std::string& programFolder, int versionIndex,
                         int textWidth);

// Waits for the running job, polling the engine's status every few milliseconds: 1 when
// it completed (progress 100), else 0; a stop request shows its message first. With
// wantVersion 1 the detected version index (0 to 8) goes into *version.
int WaitForEngine(int wantVersion, int* version);

// The status message of the last job that failed (the engine's words, such as a missing
// DWG converter), empty when the last job completed or failed without one.
std::string DxfEngineMessage();

// How the engine read the drawing of the last ConvertDxfThroughEngine when it could not take
// it as it stands (a damaged drawing repaired as another version, a missing or contradicted
// $ACADVER), in the engine's words; empty when the drawing was read as it stands.
std::string DxfEngineReadNote();

// What the import of the last ConvertDxfThroughEngine changed in the drawing or left out
// of it (dimension blocks drawn, names changed, entities deleted by kind, true colours
// made palette colours), one line a kind in the engine's words; empty when nothing.
std::string DxfEngineChanges();

// Takes the copy of the converted drawing's root (slot 1).
void GetDxfDatabaseRoot();
// Frees the engine's database; the root copy is stale afterwards. Returns the engine's result.
int FreeDxfDatabase();
// True from a started import or export until FreeDxfDatabase.
bool DxfDatabaseHeld();

// The folder of the engine's logs: $XDG_STATE_HOME/Quillarch/ (~/.local/state/Quillarch/),
// or $QUILLARCH_HOME/state/; created on demand; ends with '/'.
std::string DxfLogFolder();

// ------------------------------------------------------------------- header --

// The drawing's header variables: one value per variable of the table in the source, each
// the drawing's or the table's default. Points have three coordinates (the third 0 for
// 2-D variables). Extents are relative to the insertion base once read.
class DxfHeaderRec {
 public:
  DxfHeaderRec();
  // The value of a variable ("$EXTMAX"); 0, "" or the origin for a name not in the table
  // or of another type.
  int Int(const char* name) const;
  double Real(const char* name) const;
  const std::string& Text(const char* name) const;
  std::array<double, 3> Point(const char* name) const;

  struct Value {
    int i = 0;
    double d[3] = {0, 0, 0};
    std::string s;
  };
  std::vector<Value> values_;  // in table order
};

// Fills the record from the converted drawing; always 1.
int ReadDxfHeaderVariables(DxfHeaderRec* header);

// ------------------------------------------------------------------- tables --

struct DxfLayerRec {
  std::string name;
  int flags = 0;
  int colour = 0;  // negative: the layer is off
  std::string linetype;
};

struct DxfLinetypeRec {
  std::string name;
  int flags = 0;
  std::string description;
  int alignment = 0;
  int dashCount = 0;           // group 73 as the drawing gives it
  double totalLength = 0.0;    // group 40
  std::vector<double> dashes;  // the group-49 values present, at most dashCount of them
};

struct DxfStyleRec {
  std::string name;
  int flags = 0;
  double height = 0.0, widthFactor = 0.0, oblique = 0.0;
  int generation = 0;
  std::string font, bigFont;
};

struct DxfDimstyleRec {
  std::string name;
  int flags = 0;
  std::array<std::string, 5> texts;  // groups 3 to 7
  std::array<double, 17> reals{};    // groups 40 to 48, 140 to 147
  std::array<int, 17> ints{};        // groups 71 to 78, 170 to 178
};

struct DxfUcsRec {
  std::string name;
  int flags = 0;
  std::array<double, 3> origin{}, xAxis{}, yAxis{};  // groups 10, 11, 12 (x, y, z)
};

struct DxfViewRec {
  std::string name;
  int flags = 0;
  double height = 0.0;                                      // group 40
  std::array<double, 2> centre{};                           // groups 10, 20
  double width = 0.0;                                       // group 41
  std::array<double, 3> direction{};                        // groups 11, 21, 31
  std::array<double, 3> target{};                           // groups 12, 22, 32
  double lens = 0.0, front = 0.0, back = 0.0, twist = 0.0;  // groups 42, 43, 44, 50
  int mode = 0;                                             // group 71
};

struct DxfVportRec {
  std::string name;
  int flags = 0;
  std::array<double, 2> lowerLeft{}, upperRight{}, centre{};               // groups 10, 11, 12
  std::array<double, 2> snapBase{}, snapSpacing{}, gridSpacing{};          // groups 13, 14, 15
  std::array<double, 3> direction{}, target{};                             // groups 16, 17
  double height = 0.0, aspect = 0.0, lens = 0.0, front = 0.0, back = 0.0;  // groups 40 to 44
  double snapRotation = 0.0, twist = 0.0;                                  // groups 50, 51
  std::array<int, 8> ints{};                                               // groups 71 to 78
};

struct DxfAppidRec {
  std::string name;
  int flags = 0;
};

// Lookups by name (letters without regard to case); the name field keeps the name as
// asked. 0 for an empty name or no such record (a line type's dash count and dashes are
// cleared first). Several VPORT records may share a name (the tiles of "*ACTIVE"): the
// first in the table is read.
int GetDxfLayer(const std::string& name, DxfLayerRec* rec);
int GetDxfLinetype(const std::string& name, DxfLinetypeRec* rec);
int GetDxfStyle(const std::string& name, DxfStyleRec* rec);
int GetDxfDimstyle(const std::string& name, DxfDimstyleRec* rec);
int GetDxfUcs(const std::string& name, DxfUcsRec* rec);
int GetDxfView(const std::string& name, DxfViewRec* rec);
int GetDxfVport(const std::string& name, DxfVportRec* rec);
// The flags (group 70) of the first APPID record into rec->flags, when that record has a
// name; always 1.
int GetDxfAppidFlags(DxfAppidRec* rec);

int GetDxfLayerCount();
// The names of the LAYER records in list order.
std::vector<std::string> GetDxfLayerNames();

// ----------------------------------------------------------------- entities --

// Entity kinds (the engine's data-set types).
enum DxfKind {
  kDxfLine = 1,
  kDxfPolyline = 2,
  kDxfVertex = 3,
  kDxfSeqend = 4,
  kDxfArc = 5,
  kDxfCircle = 6,
  kDxfText = 7,
  kDxfPoint = 8,
  kDxfTrace = 9,
  kDxfSolid = 10,
  kDxfShape = 11,
  kDxfBlock = 12,
  kDxfEndblk = 13,
  kDxfDimension = 14,
  kDxfInsert = 15,
  kDxfAttdef = 16,
  kDxfAttrib = 17,
  kDxf3dFace = 18,
};

struct DxfPoint3 {
  double x = 0, y = 0, z = 0;
};

// The head of every entity record: space flag (67), colour (62, 256 BYLAYER and 0 BYBLOCK
// as stored), layer (8) and line-type name (6, empty when the entity carries none).
struct DxfEntityHead {
  int space = 0;
  int colour = 0;
  std::string layer, linetype;
  DxfPoint3 extrusion;
};

struct DxfLineRec : DxfEntityHead {
  double thickness = 0;
  DxfPoint3 start, end;
};
struct DxfCircleRec : DxfEntityHead {
  double thickness = 0;
  DxfPoint3 centre;
  double radius = 0;
};
struct DxfArcRec : DxfCircleRec {
  double startAngle = 0, endAngle = 0;
};
struct DxfPointRec : DxfEntityHead {
  double thickness = 0;
  DxfPoint3 location;
  double angle = 0;
};
// SOLID and TRACE.
struct DxfSolidRec : DxfEntityHead {
  DxfPoint3 corners[4];
  double thickness = 0;
};
struct DxfTextRec : DxfEntityHead {
  double thickness = 0;
  DxfPoint3 insertion;
  double height = 0;
  std::string text;
  double rotation = 0, widthFactor = 0, oblique = 0;
  std::string style;
  int generation = 0, hJustify = 0;
  DxfPoint3 alignment;
  int vJustify = 0;
};
struct DxfInsertRec : DxfEntityHead {
  std::string block;
  int blockItems = 0;  // data sets of the block, BLOCK and ENDBLK included
  DxfPoint3 insertion;
  double xScale = 1, yScale = 1, zScale = 1, rotation = 0;
  int columns = 1, rows = 1;                 // groups 70, 71
  double columnSpacing = 0, rowSpacing = 0;  // groups 44, 45
};
struct DxfVertexRec : DxfEntityHead {
  DxfPoint3 location;
  double startWidth = 0, endWidth = 0, bulge = 0;
  int flags = 0;
  double tangent = 0;
  int indexes[4] = {0, 0, 0, 0};
};
struct DxfPolylineRec : DxfEntityHead {
  int verticesFollow = 0;
  DxfPoint3 elevation;
  double thickness = 0;
  int flags = 0;  // bit 0 closed
  double startWidth = 0, endWidth = 0;
  int meshM = 0, meshN = 0, smoothM = 0, smoothN = 0, curveType = 0;
  std::vector<DxfVertexRec> vertices;
};

struct Dxf3dFaceRec : DxfEntityHead {
  DxfPoint3 corners[4];
  int flags = 0;  // invisible edges
};
struct DxfShapeRec : DxfEntityHead {
  double thickness = 0;
  DxfPoint3 insertion;
  double size = 0;
  std::string name;
  double rotation = 0, xScale = 1, oblique = 0;
};
// ATTDEF: the TEXT fields up to the alignment point, then its own.
struct DxfAttdefRec : DxfTextRec {
  std::string prompt, tag;
  int flags = 0, fieldLength = 0;
};
// ATTRIB: the TEXT fields (the text is the attribute's value; the vertical
// justification from group 74), its tag and flags.
struct DxfAttribRec : DxfTextRec {
  std::string tag;
  int flags = 0;
};
struct DxfDimensionRec : DxfEntityHead {
  std::string block;
  DxfPoint3 definition, textMiddle, clone;
  int type = 0;
  std::string text;
  double oblique = 0, textRotation = 0;
  std::string style;
  DxfPoint3 points[4];  // groups 13 to 16
  double leaderLength = 0, angle = 0, horizontal = 0;
};

// The ENTITIES list: the count of its entities, the kind of one (-1 out of range).
int GetDxfEntityCount();
int GetDxfEntityKind(int index);

int ReadDxfLine(int index, DxfLineRec* rec);
int ReadDxfCircle(int index, DxfCircleRec* rec);
int ReadDxfArc(int index, DxfArcRec* rec);
int ReadDxfPoint(int index, DxfPointRec* rec);
int ReadDxfSolid(int index, DxfSolidRec* rec);  // SOLID
int ReadDxfTrace(int index, DxfSolidRec* rec);  // TRACE
int ReadDxfText(int index, DxfTextRec* rec);
int ReadDxfInsert(int index, DxfInsertRec* rec);
int ReadDxfVertex(int index, DxfVertexRec* rec);
int ReadDxfPolyline(int index, DxfPolylineRec* rec);
int ReadDxf3dFace(int index, Dxf3dFaceRec* rec);
int ReadDxfShape(int index, DxfShapeRec* rec);
int ReadDxfAttdef(int index, DxfAttdefRec* rec);
int ReadDxfAttrib(int index, DxfAttribRec* rec);
int ReadDxfDimension(int index, DxfDimensionRec* rec);
// Reads every entity of the kinds above once (a check that the drawing can be read);
// the number read.
int WalkDxfEntities();

// Blocks by name: the data sets of a BLOCK record (BLOCK and ENDBLK included; 0 when the
// block is missing), the kind of one (-1 when missing or out of range), and the readers.
int GetDxfBlockItemCount(const std::string& block);
int GetDxfBlockItemKind(int index, const std::string& block);
// The block's BLOCK record: its layer, flags and base point (the name as asked).
struct DxfBlockRec;
int ReadDxfBlockHead(const std::string& block, DxfBlockRec* rec);
int ReadDxfBlockLine(int index, const std::string& block, DxfLineRec* rec);
int ReadDxfBlockCircle(int index, const std::string& block, DxfCircleRec* rec);
int ReadDxfBlockArc(int index, const std::string& block, DxfArcRec* rec);
int ReadDxfBlockText(int index, const std::string& block, DxfTextRec* rec);
int ReadDxfBlockPolyline(int index, const std::string& block, DxfPolylineRec* rec);
int ReadDxfBlockPoint(int index, const std::string& block, DxfPointRec* rec);
int ReadDxfBlockSolid(int index, const std::string& block, DxfSolidRec* rec);
int ReadDxfBlockTrace(int index, const std::string& block, DxfSolidRec* rec);
int ReadDxfBlock3dFace(int index, const std::string& block, Dxf3dFaceRec* rec);
int ReadDxfBlockShape(int index, const std::string& block, DxfShapeRec* rec);
int ReadDxfBlockAttdef(int index, const std::string& block, DxfAttdefRec* rec);
int ReadDxfBlockAttrib(int index, const std::string& block, DxfAttribRec* rec);
int ReadDxfBlockDimension(int index, const std::string& block, DxfDimensionRec* rec);
int ReadDxfBlockInsert(int index, const std::string& block, DxfInsertRec* rec);
int ReadDxfBlockVertex(int index, const std::string& block, DxfVertexRec* rec);

// ------------------------------------------------------------------ export --

struct DxfBlockRec {
  std::string layer, name;
  int flags = 0;
  DxfPoint3 base;
};

// Sets up an empty database in the engine; false (nothing changed) while an imported
// drawing is held: FreeDxfDatabase first.
bool WriteDwgPrepare();
// Header variables: 0 when the name is not one the table knows (exact case).
int LookupHeaderVarCode(const std::string& name);
int AddDxfHeaderInt(const std::string& name, int value);
int AddDxfHeaderReal(const std::string& name, double value);
int AddDxfHeaderString(const std::string& name, const std::string& text);
int AddDxfHeaderPoint2(const std::string& name, double x, double y);
int AddDxfHeaderPoint3(const std::string& name, double x, double y, double z);
// Table records (0 for an empty name) and blocks (0 when the name is taken).
int AddDxfLayer(const DxfLayerRec* rec);
int AddDxfLinetype(const DxfLinetypeRec* rec);
int AddDxfStyle(const DxfStyleRec* rec);
int AddDxfDimstyle(const DxfDimstyleRec* rec);
int AddDxfBlock(const DxfBlockRec* rec);
// Entities, appended to the drawing's one ENTITIES record (made on first use); the block
// forms put them before the block's ENDBLK (0 when the block is missing).
int AddDxfLine(const DxfLineRec* rec);
int AddDxfCircle(const DxfCircleRec* rec);
int AddDxfArc(const DxfArcRec* rec);
int AddDxfPoint(const DxfPointRec* rec);
int AddDxfText(const DxfTextRec* rec);
int AddDxfInsert(const DxfInsertRec* rec);
int AddDxfPolyline(const DxfPolylineRec* rec);
int AddDxfSolid(const DxfSolidRec* rec);
int AddDxfTrace(const DxfSolidRec* rec);
int AddDxf3dFace(const Dxf3dFaceRec* rec);
int AddDxfShape(const DxfShapeRec* rec);
int AddDxfAttdef(const DxfAttdefRec* rec);
int AddDxfAttrib(const DxfAttribRec* rec);
int AddDxfDimension(const DxfDimensionRec* rec);
// Polylines with their vertices in the reduced forms: "simple" (layer, location, flags)
// and "with bulges" (layer, location, bulge, flags).
int AddDxfPolylineSimple(const DxfPolylineRec* rec);
int AddDxfPolylineBulge(const DxfPolylineRec* rec);
// A VERTEX on its own (the caller brackets it with POLYLINE and SEQEND), in the three forms.
int AddDxfVertex(const DxfVertexRec* rec);
int AddDxfVertexSimple(const DxfVertexRec* rec);
int AddDxfVertexBulge(const DxfVertexRec* rec);
int AddDxfBlockLine(const std::string& block, const DxfLineRec* rec);
int AddDxfBlockCircle(const std::string& block, const DxfCircleRec* rec);
int AddDxfBlockArc(const std::string& block, const DxfArcRec* rec);
int AddDxfBlockText(const std::string& block, const DxfTextRec* rec);
int AddDxfBlockPolyline(const std::string& block, const DxfPolylineRec* rec);
int AddDxfBlockPolylineSimple(const std::string& block, const DxfPolylineRec* rec);
int AddDxfBlockPolylineBulge(const std::string& block, const DxfPolylineRec* rec);
int AddDxfBlockVertex(const std::string& block, const DxfVertexRec* rec);
int AddDxfBlockVertexSimple(const std::string& block, const DxfVertexRec* rec);
int AddDxfBlockVertexBulge(const std::string& block, const DxfVertexRec* rec);
int AddDxfBlockTrace(const std::string& block, const DxfSolidRec* rec);
int AddDxfBlockPoint(const std::string& block, const DxfPointRec* rec);
int AddDxfBlockInsert(const std::string& block, const DxfInsertRec* rec);
int AddDxfBlockSolid(const std::string& block, const DxfSolidRec* rec);
int AddDxfBlock3dFace(const std::string& block, const Dxf3dFaceRec* rec);
int AddDxfBlockShape(const std::string& block, const DxfShapeRec* rec);
int AddDxfBlockAttdef(const std::string& block, const DxfAttdefRec* rec);
int AddDxfBlockAttrib(const std::string& block, const DxfAttribRec* rec);
int AddDxfBlockDimension(const std::string& block, const DxfDimensionRec* rec);

// Writes the database built so far to outputPath as DXF (the engine's version), through
// the analysis and output jobs; the settings file goes into tempFolder. A ".dwg" target
// (any case) is written as DWG through the engine's DWG converter; when that fails,
// message 50016 names the target and the cause and the target is untouched. 1 on success.
int WriteDwgThroughEngine(const std::string& outputPath, const std::string& programFolder,
                          const std::string& tempFolder, int logFlag);

}  // namespace quillarc
