// The export road through the exchange engine: a database built record by record,
// written by the engine as R12J, R14 and 2000, read back by ezdxf and imported again.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dxfengine_fixture.h"
#include "qui/msgbox.h"

namespace quillarc::testing {
namespace {

// Checks the export by a round trip: records go into the database through the Add calls, the
// engine writes them to a file, and the file is read back by the import, by ezdxf or by both.
// Export and import share one database, which WriteDwgPrepare opens for each test and which must
// be freed before it can be prepared again. The inherited teardown frees whatever a test leaves
// held. Some tests skip the file and look straight at the lists the Add calls fill.
class DxfExport : public DxfEngineTest {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteDwgPrepare()); }
};

// Colour 256 is BYLAYER, so the line takes its layer's colour. Callers keep the returned record in
// a variable because the Add calls take its address.
DxfLineRec Line(double x1, double y1, double x2, double y2, const char* layer = "WALLS") {
  DxfLineRec r;
  r.layer = layer;
  r.colour = 256;
  r.start = {x1, y1, 0};
  r.end = {x2, y2, 0};
  return r;
}

// Every record kind the export writes: header, tables, a block and entities.
void BuildDrawing(const char* acadver) {
  // The version set here is the one the caller later looks for in the written text, and the code
  // page is the one the text's bytes below are in. ASSERT macros return without a value, so a
  // function that uses them has to be void.
  ASSERT_EQ(AddDxfHeaderString("$ACADVER", acadver), 1);
  ASSERT_EQ(AddDxfHeaderString("$DWGCODEPAGE", "ANSI_932"), 1);
  ASSERT_EQ(AddDxfHeaderPoint3("$INSBASE", 0, 0, 0), 1);
  DxfLinetypeRec dashed;
  dashed.name = "DASHED";
  dashed.description = "__ __";
  dashed.alignment = 65;
  dashed.dashCount = 9;  // more than the lengths held: only those are written
  dashed.totalLength = 1.5;
  // A positive length is a dash and a negative one a gap; 1.0 and 0.5 make up the total length of
  // 1.5.
  dashed.dashes = {1.0, -0.5};
  ASSERT_EQ(AddDxfLinetype(&dashed), 1);
  // Only the first pair spells out its type; the braces after it are converted to that type.
  for (auto [name, colour] : {std::pair{"0", 7}, {"WALLS", 3}}) {
    DxfLayerRec layer;
    layer.name = name;
    layer.colour = colour;
    layer.linetype = "CONTINUOUS";
    ASSERT_EQ(AddDxfLayer(&layer), 1);
  }
  // The block has to exist before anything is added to it, since an unknown block name is refused.
  // Its line stays in the block's own list and so does not show up among the drawing's entities.
  DxfBlockRec block;
  block.name = "PAIR";
  block.layer = "0";
  ASSERT_EQ(AddDxfBlock(&block), 1);
  DxfLineRec inBlock = Line(0, 0, 1, 0, "0");
  ASSERT_EQ(AddDxfBlockLine("PAIR", &inBlock), 1);

  DxfLineRec line = Line(1, 2, 3, 4);
  line.linetype = "DASHED";
  ASSERT_EQ(AddDxfLine(&line), 1);
  DxfCircleRec circle;
  circle.layer = "WALLS";
  circle.colour = 1;
  circle.centre = {4, 5, 0};
  circle.radius = 2.5;
  ASSERT_EQ(AddDxfCircle(&circle), 1);
  DxfArcRec arc;
  arc.layer = "WALLS";
  arc.colour = 256;
  arc.centre = {0, 0, 0};
  arc.radius = 3;
  arc.startAngle = 10;
  arc.endAngle = 200;
  ASSERT_EQ(AddDxfArc(&arc), 1);
  DxfTextRec text;
  text.layer = "WALLS";
  text.colour = 256;
  text.insertion = {1, 1, 0};
  text.height = 2;
  // Hex turns these bytes into the 93fa967b of the expected line, so the comparison needs no
  // knowledge of the encoding.
  text.text = "\x93\xfa\x96\x7b";
  text.rotation = 30;
  // 0.8 has no exact binary form, and Num prints it with 17 digits as 0.80000000000000004, which
  // is how the expected line spells it.
  text.widthFactor = 0.8;
  ASSERT_EQ(AddDxfText(&text), 1);
  DxfPolylineRec poly;
  poly.layer = "WALLS";
  poly.colour = 256;
  // Bit 1 closes the polyline; the expected line shows it as the "1" before the vertex count of 3.
  poly.flags = 1;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}}) {
    DxfVertexRec v;
    v.location = {x, y, 0};
    poly.vertices.push_back(v);
  }
  ASSERT_EQ(AddDxfPolyline(&poly), 1);
  // ImportedLines passes over inserts, so the expected list has no line for this one; only ezdxf's
  // output mentions it.
  DxfInsertRec insert;
  insert.layer = "WALLS";
  insert.colour = 256;
  insert.block = "PAIR";
  insert.insertion = {50, 60, 0};
  ASSERT_EQ(AddDxfInsert(&insert), 1);
}

// What ezdxf and the import both see of the drawing above.
const std::vector<std::string> kExpected = {
    "LINE 57414c4c53 1 2 3 4",
    "CIRCLE 57414c4c53 4 5 2.5",
    "ARC 57414c4c53 0 0 3 10 200",
    "TEXT 57414c4c53 93fa967b 1 1 2 30 0.80000000000000004",
    "POLYLINE 57414c4c53 1 3 0 0 10 0 10 10",
};

// Rewrites each number of a line in Num's form, so that two spellings of one value compare equal:
// "2.50" and "2.5" both become "2.5". Words are joined again by single blanks.
std::string Normalised(const std::string& line) {
  std::istringstream in(line);
  std::string out;
  for (std::string w; in >> w;) {
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    // A word counts as a number only if strtod uses all of it and it holds nothing but these
    // characters, which keeps out "nan", "inf" and 0x forms. The hex name 57414c4c53 stays as it
    // is because strtod stops at the "c".
    if (end && *end == '\0' && w.find_first_not_of("0123456789.-e+") == std::string::npos) w = Num(v);
    out += (out.empty() ? "" : " ") + w;
  }
  return out;
}

TEST_F(DxfExport, EveryVersionReadsBackInEzdxfAndTheImport) {
  qui::SetMessageBoxAnswer([](const std::string&, const std::string&, unsigned) { return qui::IDOK; });
  struct Case {
    const char* acadver;
    const char* read;  // the version ezdxf reports (it reads R14 as 2000)
  } cases[] = {{"AC1009", "AC1009"}, {"AC1014", "AC1015"}, {"AC1015", "AC1015"}};
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acadver);
    // SetUp has prepared the database for the first pass; later passes find it freed and need a
    // new one.
    if (!DxfDatabaseHeld()) {
      ASSERT_TRUE(WriteDwgPrepare());
    }
    BuildDrawing(c.acadver);
    const std::string path = home_.Folder("data") + c.acadver + ".dxf";
    ASSERT_EQ(WriteDwgThroughEngine(path, Program(), Temp(), 0), 1);
    const std::string text = qbase::ReadWholeFile(path).value_or("");
    // The version is checked in the file's own text because ezdxf reports AC1014 as AC1015 and
    // could not tell those two cases apart.
    EXPECT_NE(text.find(std::string("$ACADVER\r\n  1\r\n") + c.acadver), std::string::npos);
    // Without this the next version's records would be added to a database that already holds
    // them.
    FreeDxfDatabase();
    paths.push_back(path);
  }
  const auto ezdxf = ReadEntitiesWithEzdxf(paths);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    // The key is the path as it was passed to the script. If the script gave nothing for it, at()
    // throws and the test ends there.
    const auto& lines = ezdxf.at(paths[i]);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::string("VERSION ") + cases[i].read);
    std::vector<std::string> seen;
    for (std::size_t k = 1; k < lines.size(); ++k) seen.push_back(Normalised(lines[k]));
    EXPECT_EQ(seen, (std::vector<std::string>{kExpected[0], kExpected[1], kExpected[2], kExpected[3], kExpected[4],
                                              "OTHER INSERT"}));

    // Imported again: the same records, the insert's columns and rows under their groups.
    ASSERT_EQ(Import(paths[i]), 1);
    std::vector<std::string> imported;
    for (const std::string& line : ImportedLines()) imported.push_back(Normalised(line));
    EXPECT_EQ(imported, kExpected);
    DxfLinetypeRec dashed;
    ASSERT_EQ(GetDxfLinetype("DASHED", &dashed), 1);
    EXPECT_EQ(dashed.dashes, (std::vector<double>{1.0, -0.5}));
    // BLOCK, the one line and ENDBLK.
    EXPECT_EQ(GetDxfBlockItemCount("PAIR"), 3);
  }
  qui::SetMessageBoxAnswer(nullptr);
}

// The other kinds, written as R12J and read back by the import's readers.
TEST_F(DxfExport, EveryKindReadsBack) {
  ASSERT_EQ(AddDxfHeaderString("$ACADVER", "AC1009"), 1);
  ASSERT_EQ(AddDxfHeaderString("$DWGCODEPAGE", "ANSI_932"), 1);
  DxfLayerRec layer;
  layer.name = "0";
  layer.colour = 7;
  ASSERT_EQ(AddDxfLayer(&layer), 1);
  // Takes the base all entity records share, so one helper fills the common fields of each kind.
  auto head = [](DxfEntityHead* h) {
    h->layer = "0";
    h->colour = 3;
    h->extrusion = {0, 0, 1};
  };
  DxfSolidRec solid;
  head(&solid);
  // The corners are (0,0), (1,1), (2,4) and (3,9), all different, so a fourth corner replaced by a
  // copy of the third would show.
  for (int i = 0; i < 4; ++i) solid.corners[i] = {double(i), double(i * i), 0};
  ASSERT_EQ(AddDxfSolid(&solid), 1);
  ASSERT_EQ(AddDxfTrace(&solid), 1);
  Dxf3dFaceRec face;
  head(&face);
  for (int i = 0; i < 4; ++i) face.corners[i] = {double(i), 1, double(i)};
  face.flags = 5;
  ASSERT_EQ(AddDxf3dFace(&face), 1);
  DxfPointRec point;
  head(&point);
  point.location = {7, 8, 0};
  ASSERT_EQ(AddDxfPoint(&point), 1);
  DxfPolylineRec poly;
  head(&poly);
  // The vertices are (0,0), (5,10) and (5,10). The last two coincide on purpose of the check
  // below: all three must come back.
  for (double x : {0.0, 5.0, 5.0}) {
    DxfVertexRec v;
    v.location = {x, x * 2, 0};
    v.bulge = 0.5;
    poly.vertices.push_back(v);
  }
  // The same record is added in both forms, so the first polyline read back is the simple one and
  // the second the one with bulges.
  ASSERT_EQ(AddDxfPolylineSimple(&poly), 1);
  ASSERT_EQ(AddDxfPolylineBulge(&poly), 1);
  DxfBlockRec block;
  block.name = "TAGGED";
  ASSERT_EQ(AddDxfBlock(&block), 1);
  DxfAttdefRec attdef;
  head(&attdef);
  attdef.height = 2.5;
  attdef.text = "V";
  attdef.prompt = "Which?";
  attdef.tag = "NUMBER";
  ASSERT_EQ(AddDxfBlockAttdef("TAGGED", &attdef), 1);
  EXPECT_EQ(AddDxfBlockAttdef("NONE", &attdef), 0);

  const std::string path = home_.Folder("data") + "kinds.dxf";
  ASSERT_EQ(WriteDwgThroughEngine(path, Program(), Temp(), 0), 1);
  FreeDxfDatabase();
  ASSERT_EQ(Import(path), 1);
  std::vector<int> kinds;
  for (int i = 0; i < GetDxfEntityCount(); ++i) kinds.push_back(GetDxfEntityKind(i));
  // Finds the nth entity of a kind, or -1. nth counts down only on entries of that kind, because
  // && skips the decrement for the others.
  auto at = [&](int kind, int nth = 0) {
    for (std::size_t i = 0; i < kinds.size(); ++i)
      if (kinds[i] == kind && nth-- == 0) return static_cast<int>(i);
    return -1;
  };
  DxfSolidRec readSolid;
  ASSERT_EQ(ReadDxfSolid(at(kDxfSolid), &readSolid), 1);
  EXPECT_EQ(readSolid.corners[3].y, 9);  // four different corners kept
  EXPECT_EQ(readSolid.colour, 3);
  ASSERT_EQ(ReadDxfTrace(at(kDxfTrace), &readSolid), 1);
  Dxf3dFaceRec readFace;
  ASSERT_EQ(ReadDxf3dFace(at(kDxf3dFace), &readFace), 1);
  EXPECT_EQ(readFace.corners[2].z, 2);
  EXPECT_EQ(readFace.flags, 5);
  DxfPolylineRec readPoly;
  ASSERT_EQ(ReadDxfPolyline(at(kDxfPolyline, 0), &readPoly), 1);
  ASSERT_EQ(readPoly.vertices.size(), 3u);
  EXPECT_EQ(readPoly.vertices[2].location.y, 10);
  EXPECT_EQ(readPoly.vertices[0].bulge, 0);  // the simple form carries no bulges
  ASSERT_EQ(ReadDxfPolyline(at(kDxfPolyline, 1), &readPoly), 1);
  EXPECT_EQ(readPoly.vertices[0].bulge, 0.5);
  std::vector<int> blockKinds;
  for (int i = 0; i < GetDxfBlockItemCount("TAGGED"); ++i) blockKinds.push_back(GetDxfBlockItemKind(i, "TAGGED"));
  EXPECT_EQ(blockKinds, (std::vector<int>{kDxfBlock, kDxfAttdef, kDxfEndblk}));
  // Four single entities and two polylines of five entries each make 14; without the 2 * (3 + 1) =
  // 8 vertices and SEQENDs the walk counts 6.
  EXPECT_EQ(WalkDxfEntities(), GetDxfEntityCount() - 2 * (3 + 1));  // vertices and SEQENDs are passed over
}

TEST_F(DxfExport, RecordsLandInTheirListsInCallOrder) {
  // The lookup gives the group code of a header variable, 70 for an integer and 10 for a point. It
  // wants the exact name: another case or a mere beginning gives -1.
  EXPECT_EQ(LookupHeaderVarCode("$FLATLAND"), 70);
  EXPECT_EQ(LookupHeaderVarCode("$EXTMAX"), 10);
  EXPECT_EQ(LookupHeaderVarCode("$extmax"), -1);
  EXPECT_EQ(LookupHeaderVarCode("$EXT"), -1);
  EXPECT_EQ(AddDxfHeaderInt("$FLATLAND", 1), 1);
  EXPECT_EQ(AddDxfHeaderInt("$NOSUCH", 1), 0);

  DxfLayerRec layer;
  EXPECT_EQ(AddDxfLayer(&layer), 0);  // no name
  for (const char* name : {"Z", "A"}) {
    layer.name = name;
    ASSERT_EQ(AddDxfLayer(&layer), 1);
  }
  // Z before A shows that the names come in the order they were added, not sorted.
  EXPECT_EQ(GetDxfLayerNames(), (std::vector<std::string>{"Z", "A"}));

  DxfBlockRec block;
  block.name = "B";
  ASSERT_EQ(AddDxfBlock(&block), 1);
  block.layer = "OTHER";
  // A second block of the same name is refused even though its layer differs.
  EXPECT_EQ(AddDxfBlock(&block), 0);
  DxfCircleRec circle;
  EXPECT_EQ(AddDxfBlockCircle("NONE", &circle), 0);
  DxfPolylineRec poly;
  poly.vertices.resize(3);
  ASSERT_EQ(AddDxfBlockPolyline("B", &poly), 1);
  std::vector<int> kinds;
  for (int i = 0; i < GetDxfBlockItemCount("B"); ++i) kinds.push_back(GetDxfBlockItemKind(i, "B"));
  EXPECT_EQ(kinds,
            (std::vector<int>{kDxfBlock, kDxfPolyline, kDxfVertex, kDxfVertex, kDxfVertex, kDxfSeqend, kDxfEndblk}));

  // Entities go into one ENTITIES record, in call order; an empty polyline is POLYLINE, SEQEND.
  DxfLineRec a = Line(0, 0, 1, 1), b = Line(2, 2, 3, 3);
  ASSERT_EQ(AddDxfLine(&a), 1);
  ASSERT_EQ(AddDxfLine(&b), 1);
  // The record is used again with its vertices removed; the block's copy made above is not among
  // the entities counted here.
  poly.vertices.clear();
  ASSERT_EQ(AddDxfPolyline(&poly), 1);
  std::vector<int> entities;
  for (int i = 0; i < GetDxfEntityCount(); ++i) entities.push_back(GetDxfEntityKind(i));
  EXPECT_EQ(entities, (std::vector<int>{kDxfLine, kDxfLine, kDxfPolyline, kDxfSeqend}));
}

TEST_F(DxfExport, RefusedWhileAnImportIsHeldAndDwgThroughTheConverter) {
  // An imported drawing is held: the export must not discard it under its reader.
  FreeDxfDatabase();
  const std::string drawing = Write("a.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  ASSERT_EQ(Import(drawing), 1);
  EXPECT_FALSE(WriteDwgPrepare());
  EXPECT_TRUE(DxfDatabaseHeld());
  FreeDxfDatabase();
  // No records are added after this, and the one prepared database serves all five writes below,
  // so a failed write must leave it fit for the next.
  ASSERT_TRUE(WriteDwgPrepare());

  std::vector<std::string> shown;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return qui::IDOK;
  });
  // Without a converter, or with a failing one, DWG targets keep what they held and the
  // message names the target and the cause.
  std::optional<WithoutConvertersOnPath> path(std::in_place, home_.Folder("data"));
  // Three spellings of the extension, since a DWG target has to be recognised without regard to
  // case.
  for (const char* name : {"out.dwg", "OUT.DWG", "Out.Dwg"}) {
    const std::string target = Write(name, "old");
    EXPECT_EQ(WriteDwgThroughEngine(target, Program(), Temp(), 0), 0) << name;
    EXPECT_EQ(qbase::ReadWholeFile(target).value_or(""), "old") << name;
  }
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find("out.dwg"), std::string::npos);
  EXPECT_NE(shown[0].find("DWG files need a DWG converter program"), std::string::npos) << shown[0];
  // Now a converter is found but exits with status 3; that too must leave the target alone and
  // adds the fourth message.
  SetDwgConverter(false);
  const std::string target = Write("plan.dwg", "old");
  EXPECT_EQ(WriteDwgThroughEngine(target, Program(), Temp(), 0), 0);
  EXPECT_EQ(qbase::ReadWholeFile(target).value_or(""), "old");
  EXPECT_EQ(shown.size(), 4u);

  // The converter writes the target (the stand-in copies the engine's DXF through).
  SetDwgConverter(true);
  ASSERT_EQ(WriteDwgThroughEngine(target, Program(), Temp(), 0), 1) << DxfEngineMessage();
  // Puts the search path back before the test ends; the optional is there to allow that.
  path.reset();
  EXPECT_EQ(shown.size(), 4u);
  const std::string written = qbase::ReadWholeFile(target).value_or("");
  EXPECT_NE(written.find("ENTITIES"), std::string::npos);
  EXPECT_NE(written.find("EOF"), std::string::npos);
  // The answer function refers to the local list of messages, so it must be removed before that
  // list goes out of scope.
  qui::SetMessageBoxAnswer(nullptr);
}

}  // namespace
}  // namespace quillarc::testing
