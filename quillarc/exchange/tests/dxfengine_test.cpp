// The import job through the exchange engine: the settings files it writes for the two
// jobs, the records read from a converted drawing, and bad input.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "dxfengine_fixture.h"
#include "qui/msgbox.h"
#include "tessaly/tessaly.h"

namespace quillarc::testing {
namespace {

std::string Crlf(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// A drawing of R12 groups, one group code and value per pair.
std::string Dxf(std::initializer_list<std::pair<int, std::string>> groups) {
  std::string out;
  for (const auto& [code, value] : groups) out += std::to_string(code) + "\n" + value + "\n";
  return out;
}

class DxfSettings : public DxfEngineTest {};

TEST_F(DxfSettings, AnalysisSettingsAreTenLines) {
  const std::string path = Temp() + "dxfcv.chg";
  ASSERT_TRUE(WriteDxfCommandFileInitial(path));
  EXPECT_EQ(qbase::ReadWholeFile(path).value_or(""),
            Crlf({"CMD_ALL", " ---------------", "ORG_VER", " -1", "NEWLINE_MODE", " 0", "KANJI_MODE", " 0",
                  "DECIMAL_NUM", " 6"}));
}

TEST_F(DxfSettings, ConversionSettingsByVersionWidthAndFragment) {
  const std::string path = Temp() + "dxfcv.chg";
  const std::string folder = Program();
  const std::string head = Crlf({"CMD_ALL", " ---------------"});
  const std::string common = Crlf({"NEWLINE_MODE", " 0", "KANJI_MODE", " 0"});
  const std::string tail = Crlf({"DECIMAL_NUM", " 6", "RTH_PATH"}) + folder + "\r\n";
  struct Case {
    int version, width;
    std::string expected;
  } cases[] = {
      {3, 0, head + Crlf({"ORG_VER", " -1"}) + common + tail},
      {5, 0, head + Crlf({"VER_DOWN", " 4", "VER_CNV", " 1", "ORG_VER", " 5", "CNV_VER", " 3"}) + common + tail},
      {8, 1,
       head + Crlf({"VER_DOWN", " 4", "VER_CNV", " 1", "ORG_VER", " 8", "CNV_VER", " 3"}) + common +
           Crlf({"ADJUST_TEXTLEN", " 1"}) + tail},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteDxfCommandFile(path, folder, c.version, c.width));
    EXPECT_EQ(qbase::ReadWholeFile(path).value_or(""), c.expected) << c.version;
  }

  // The fragment's lines follow, each with CR LF, then one empty line; a folder given
  // without its slash still finds it, and RTH_PATH ends with the slash.
  ASSERT_TRUE(qbase::WriteFileSafely(folder + "EXPLODE.CHG", "BLOCK_CNV\n 1\r\nDIM_CNV\n 1"));
  ASSERT_TRUE(WriteDxfCommandFile(path, folder.substr(0, folder.size() - 1), 3, 0));
  EXPECT_EQ(qbase::ReadWholeFile(path).value_or(""),
            cases[0].expected + Crlf({"BLOCK_CNV", " 1", "DIM_CNV", " 1", ""}));
  ASSERT_TRUE(qbase::WriteFileSafely(folder + "EXPLODE.CHG", ""));
  ASSERT_TRUE(WriteDxfCommandFile(path, folder, 3, 0));
  EXPECT_EQ(qbase::ReadWholeFile(path).value_or(""), cases[0].expected + "\r\n");
}

TEST_F(DxfSettings, UnwritableTemporaryFolderFailsTheImport) {
  const std::string drawing = Write("a.dxf", Dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}, {0, "EOF"}}));
  const std::string notAFolder = Write("file", "x");
  EXPECT_EQ(ConvertDxfThroughEngine(drawing, Program(), notAFolder, 0, 0), 0);
  EXPECT_EQ(ConvertDxfThroughEngine(drawing, Program(), "", 0, 0), 0);
  EXPECT_EQ(ConvertDxfThroughEngine(drawing, Program(), Temp(), 0, 0), 1);
}

// A small R12 drawing: layer OFF is switched off (colour -7), line type DASHED has a dash
// count of 4 with two lengths, a block of two lines, and entities of every kind the readers
// know, including some on layer OFF and one on a layer the table does not hold.
std::string Fixture() {
  return Dxf(
      {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"},   {1, "AC1009"},     {9, "$INSBASE"},   {10, "10"},
       {20, "20"},     {30, "5"},     {9, "$EXTMIN"},    {10, "10"},        {20, "20"},        {30, "0"},
       {9, "$EXTMAX"}, {10, "110"},   {20, "220"},       {0, "ENDSEC"},     {0, "SECTION"},    {2, "TABLES"},
       {0, "TABLE"},   {2, "LTYPE"},  {70, "2"},         {0, "LTYPE"},      {2, "CONTINUOUS"}, {70, "0"},
       {3, "Solid"},   {72, "65"},    {73, "0"},         {40, "0.0"},       {0, "LTYPE"},      {2, "DASHED"},
       {70, "0"},      {3, "__ __"},  {72, "65"},        {73, "4"},         {40, "1.5"},       {49, "1.0"},
       {49, "-0.5"},   {0, "ENDTAB"}, {0, "TABLE"},      {2, "LAYER"},      {70, "3"},         {0, "LAYER"},
       {2, "0"},       {70, "0"},     {62, "7"},         {6, "CONTINUOUS"}, {0, "LAYER"},      {2, "OFF"},
       {70, "0"},      {62, "-7"},    {6, "CONTINUOUS"}, {0, "LAYER"},      {2, "WALLS"},      {70, "0"},
       {62, "3"},      {6, "DASHED"}, {0, "ENDTAB"},     {0, "ENDSEC"},     {0, "SECTION"},    {2, "BLOCKS"},
       {0, "BLOCK"},   {8, "0"},      {2, "PAIR"},       {70, "0"},         {10, "0"},         {20, "0"},
       {30, "0"},      {0, "LINE"},   {8, "0"},          {10, "0"},         {20, "0"},         {30, "0"},
       {11, "1"},      {21, "0"},     {31, "0"},         {0, "LINE"},       {8, "OFF"},        {10, "0"},
       {20, "1"},      {30, "0"},     {11, "1"},         {21, "1"},         {31, "0"},         {0, "ENDBLK"},
       {8, "0"},       {0, "ENDSEC"}, {0, "SECTION"},    {2, "ENTITIES"},   {0, "LINE"},       {8, "WALLS"},
       {10, "1"},      {20, "2"},     {30, "0"},         {11, "3"},         {21, "4"},         {31, "0"},
       {0, "LINE"},    {8, "OFF"},    {10, "5"},         {20, "6"},         {30, "0"},         {11, "7"},
       {21, "8"},      {31, "0"},     {0, "POINT"},      {8, "OFF"},        {10, "9"},         {20, "9"},
       {30, "0"},      {0, "CIRCLE"}, {8, "NOTABLE"},    {62, "1"},         {10, "4"},         {20, "5"},
       {30, "0"},      {40, "2.5"},   {0, "ARC"},        {8, "0"},          {6, "DASHED"},     {10, "0"},
       {20, "0"},      {30, "0"},     {40, "3"},         {50, "10"},        {51, "200"},       {0, "TEXT"},
       {8, "0"},       {10, "1"},     {20, "1"},         {30, "0"},         {40, "2"},         {1, "\x93\xfa\x96\x7b"},
       {50, "30"},     {41, "0.8"},   {0, "TEXT"},       {8, "0"},          {10, "2"},         {20, "2"},
       {30, "0"},      {40, "2"},     {0, "POLYLINE"},   {8, "0"},          {66, "1"},         {10, "0"},
       {20, "0"},      {30, "0"},     {70, "1"},         {0, "VERTEX"},     {8, "0"},          {10, "0"},
       {20, "0"},      {30, "0"},     {42, "1"},         {0, "VERTEX"},     {8, "0"},          {10, "10"},
       {20, "0"},      {30, "0"},     {0, "VERTEX"},     {8, "0"},          {10, "10"},        {20, "10"},
       {30, "0"},      {0, "SEQEND"}, {8, "0"},          {0, "INSERT"},     {8, "0"},          {2, "PAIR"},
       {10, "50"},     {20, "60"},    {30, "0"},         {70, "2"},         {71, "3"},         {44, "4"},
       {45, "5"},      {0, "ENDSEC"}, {0, "EOF"}});
}

class DxfRecords : public DxfEngineTest {
 protected:
  void SetUp() override { ASSERT_EQ(Import(Write("fixture.dxf", Fixture())), 1); }

  // The index of the n-th entity of a kind (-1 when there is none).
  int Find(int kind, int nth = 0) {
    for (int i = 0; i < GetDxfEntityCount(); ++i)
      if (GetDxfEntityKind(i) == kind && nth-- == 0) return i;
    return -1;
  }
};

TEST_F(DxfRecords, HeaderExtentsAreRelativeToTheInsertionBase) {
  DxfHeaderRec h;
  ASSERT_EQ(ReadDxfHeaderVariables(&h), 1);
  EXPECT_EQ(h.Text("$ACADVER"), "AC1009");
  auto base = h.Point("$INSBASE"), min = h.Point("$EXTMIN"), max = h.Point("$EXTMAX");
  EXPECT_EQ(base[0], 10);
  EXPECT_EQ(base[2], 5);
  EXPECT_EQ(min[0], 0);
  EXPECT_EQ(min[1], 0);
  EXPECT_EQ(max[0], 100);
  EXPECT_EQ(max[1], 200);
  // Variables the drawing does not carry take the table's defaults.
  EXPECT_EQ(h.Real("$DIMALTF"), 25.4);
  EXPECT_EQ(h.Int("$TREEDEPTH"), 3020);
  EXPECT_EQ(h.Point("$LIMMAX")[1], 9);
}

TEST_F(DxfRecords, TablesByNameWithoutRegardToCase) {
  DxfLayerRec layer;
  ASSERT_EQ(GetDxfLayer("off", &layer), 1);
  EXPECT_EQ(layer.name, "off");
  EXPECT_EQ(layer.colour, -7);
  EXPECT_EQ(GetDxfLayer("", &layer), 0);
  EXPECT_EQ(GetDxfLayer("NONE", &layer), 0);

  DxfLinetypeRec dashed;
  ASSERT_EQ(GetDxfLinetype("Dashed", &dashed), 1);
  // Only the lengths the drawing holds, whatever count it announces.
  EXPECT_EQ(dashed.dashes, (std::vector<double>{1.0, -0.5}));
  EXPECT_GE(dashed.dashCount, 2);
  EXPECT_EQ(dashed.totalLength, 1.5);
  EXPECT_EQ(GetDxfLinetype("MISSING", &dashed), 0);
  EXPECT_EQ(dashed.dashCount, 0);

  const std::vector<std::string> names = GetDxfLayerNames();
  EXPECT_EQ(static_cast<int>(names.size()), GetDxfLayerCount());
  EXPECT_NE(std::find(names.begin(), names.end(), "WALLS"), names.end());
}

TEST_F(DxfRecords, EntitiesOfEveryKind) {
  DxfLineRec line;
  ASSERT_EQ(ReadDxfLine(Find(kDxfLine, 0), &line), 1);
  EXPECT_EQ(line.layer, "WALLS");
  EXPECT_EQ(line.colour, 256);  // BYLAYER as stored
  EXPECT_EQ(line.linetype, "");
  EXPECT_EQ(line.end.y, 4);

  // A line on a layer that is off is refused; a point there is read.
  EXPECT_EQ(ReadDxfLine(Find(kDxfLine, 1), &line), 0);
  DxfPointRec point;
  EXPECT_EQ(ReadDxfPoint(Find(kDxfPoint), &point), 1);

  // An entity on a layer of no record counts as on, whatever the entity read before it.
  DxfCircleRec circle;
  ASSERT_EQ(ReadDxfCircle(Find(kDxfCircle), &circle), 1);
  EXPECT_EQ(circle.colour, 1);
  EXPECT_EQ(circle.radius, 2.5);

  DxfArcRec arc;
  ASSERT_EQ(ReadDxfArc(Find(kDxfArc), &arc), 1);
  EXPECT_EQ(arc.linetype, "DASHED");
  EXPECT_EQ(arc.startAngle, 10);
  EXPECT_EQ(arc.endAngle, 200);

  DxfTextRec text;
  ASSERT_EQ(ReadDxfText(Find(kDxfText, 0), &text), 1);
  EXPECT_EQ(text.text, "\x93\xfa\x96\x7b");  // code page 932 bytes as they stand
  EXPECT_EQ(text.rotation, 30);
  EXPECT_EQ(text.widthFactor, 0.8);
  if (const int empty = Find(kDxfText, 1); empty >= 0) {  // when the repair keeps a TEXT without group 1
    ASSERT_EQ(ReadDxfText(empty, &text), 1);
    EXPECT_EQ(text.text, "");
  }

  DxfPolylineRec poly;
  ASSERT_EQ(ReadDxfPolyline(Find(kDxfPolyline), &poly), 1);
  ASSERT_EQ(poly.vertices.size(), 3u);
  EXPECT_EQ(poly.flags & 1, 1);
  EXPECT_EQ(poly.vertices[0].bulge, 1);
  EXPECT_EQ(poly.vertices[2].location.y, 10);

  DxfInsertRec insert;
  ASSERT_EQ(ReadDxfInsert(Find(kDxfInsert), &insert), 1);
  EXPECT_EQ(insert.block, "PAIR");
  EXPECT_EQ(insert.blockItems, 4);  // BLOCK, two lines, ENDBLK
  EXPECT_EQ(insert.columns, 2);
  EXPECT_EQ(insert.rows, 3);
  EXPECT_EQ(insert.columnSpacing, 4);
  EXPECT_EQ(insert.rowSpacing, 5);
}

TEST_F(DxfRecords, APolylineReadIntoAUsedRecordMatchesAFreshRead) {
  DxfPolylineRec fresh, used;
  used.vertices.resize(5);
  for (DxfVertexRec& v : used.vertices) {
    v.layer = v.linetype = "A LONGER NAME THAN ANY LAYER OF THE DRAWING";
    v.extrusion = {1, 2, 3};
    v.bulge = 9;
    v.indexes[3] = 7;
  }
  ASSERT_EQ(ReadDxfPolyline(Find(kDxfPolyline), &fresh), 1);
  ASSERT_EQ(ReadDxfPolyline(Find(kDxfPolyline), &used), 1);
  ASSERT_EQ(used.vertices.size(), fresh.vertices.size());
  for (std::size_t i = 0; i < fresh.vertices.size(); ++i) {
    const DxfVertexRec &a = fresh.vertices[i], &b = used.vertices[i];
    EXPECT_EQ(b.layer, a.layer) << i;
    EXPECT_EQ(b.linetype, a.linetype) << i;
    EXPECT_EQ(std::vector<double>({b.extrusion.x, b.extrusion.y, b.extrusion.z, b.location.x, b.location.y, b.bulge}),
              std::vector<double>({a.extrusion.x, a.extrusion.y, a.extrusion.z, a.location.x, a.location.y, a.bulge}))
        << i;
    EXPECT_TRUE(std::equal(a.indexes, a.indexes + 4, b.indexes)) << i;
  }
}

TEST_F(DxfRecords, KindsAndIndexesOutOfRange) {
  const int n = GetDxfEntityCount();
  EXPECT_EQ(GetDxfEntityKind(n), -1);
  EXPECT_EQ(GetDxfEntityKind(-1), -1);
  DxfLineRec line;
  DxfPolylineRec poly;
  EXPECT_EQ(ReadDxfLine(n, &line), 0);
  EXPECT_EQ(ReadDxfLine(-1, &line), 0);
  EXPECT_EQ(ReadDxfPolyline(n + 5, &poly), 0);
  EXPECT_EQ(ReadDxfLine(Find(kDxfCircle), &line), 0);  // another kind

  EXPECT_EQ(GetDxfBlockItemCount("pair"), 4);
  EXPECT_EQ(GetDxfBlockItemCount("NONE"), 0);
  EXPECT_EQ(GetDxfBlockItemKind(1, "PAIR"), kDxfLine);
  EXPECT_EQ(GetDxfBlockItemKind(4, "PAIR"), -1);
  EXPECT_EQ(ReadDxfBlockLine(1, "PAIR", &line), 1);
  EXPECT_EQ(ReadDxfBlockLine(2, "PAIR", &line), 0);  // its layer is off
  EXPECT_EQ(ReadDxfBlockLine(1, "NONE", &line), 0);
}

// Blocks are found by name in the drawing read last, even where its block list takes
// the place and length of the one before.
TEST_F(DxfRecords, BlocksOfTheNextDrawing) {
  ASSERT_EQ(GetDxfBlockItemCount("PAIR"), 4);
  std::string next = Fixture();
  for (std::size_t at; (at = next.find("\nPAIR\n")) != std::string::npos;) next.replace(at + 1, 4, "DUET");
  FreeDxfDatabase();
  ASSERT_EQ(Import(Write("next.dxf", next)), 1);
  EXPECT_EQ(GetDxfBlockItemCount("duet"), 4);
  EXPECT_EQ(GetDxfBlockItemCount("PAIR"), 0);
  DxfLineRec line;
  EXPECT_EQ(ReadDxfBlockLine(1, "DUET", &line), 1);
}

// A layer's on/off state is the next drawing's, even where its records take the places
// of the ones before.
TEST_F(DxfRecords, LayersOfTheNextDrawing) {
  DxfLineRec line;
  ASSERT_EQ(ReadDxfLine(Find(kDxfLine, 1), &line), 0);  // on layer OFF, switched off
  std::string next = Fixture();
  next.replace(next.find("\n-7\n"), 4, "\n7\n");
  FreeDxfDatabase();
  ASSERT_EQ(Import(Write("next.dxf", next)), 1);
  EXPECT_EQ(ReadDxfLine(Find(kDxfLine, 1), &line), 1);
  EXPECT_EQ(line.layer, "OFF");
}

TEST_F(DxfRecords, FreeingTheDatabaseEmptiesTheReads) {
  EXPECT_GT(GetDxfEntityCount(), 0);
  FreeDxfDatabase();
  EXPECT_FALSE(DxfDatabaseHeld());
  EXPECT_EQ(GetDxfEntityCount(), 0);
  EXPECT_EQ(GetDxfLayerCount(), 0);
  DxfLayerRec layer;
  EXPECT_EQ(GetDxfLayer("0", &layer), 0);
}

// A job that ends on a stop request shows the one message of the wait and fails; the
// next import starts afresh.
TEST_F(DxfSettings, AJobStoppedOnRequestSaysSoAndTheNextImportRuns) {
  std::vector<std::pair<std::string, unsigned>> boxes;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned type) {
    boxes.emplace_back(text, type);
    return qui::IDOK;
  });
  const std::string path = Write("plan.dxf", Fixture());
  const std::string settings = Temp() + "dxfcv.chg";
  ASSERT_TRUE(WriteDxfCommandFileInitial(settings));
  ASSERT_EQ(analyzeDXF("", path.c_str(), settings.c_str()), 0);
  stopEngine();  // after the start, which clears any earlier request
  EXPECT_EQ(WaitForEngine(0, nullptr), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "stopEngine() によるプロセス中止");
  EXPECT_EQ(boxes[0].second & 0xF, static_cast<unsigned>(qui::MB_OK));

  EXPECT_EQ(Import(path), 1);
  EXPECT_EQ(boxes.size(), 1u);
  qui::SetMessageBoxAnswer(nullptr);
}

class DxfBadInput : public DxfEngineTest {};

// Binary files, DWG content under a DXF name and missing files fail; the caller shows
// its message. A truncated DXF is what the engine repairs (it supplies the missing end).
TEST_F(DxfBadInput, DamagedOrForeignFilesFailWithoutMessage) {
  int boxes = 0;
  qui::SetMessageBoxAnswer([&](const std::string&, const std::string&, unsigned) { return ++boxes, qui::IDOK; });
  const std::string whole = Fixture();
  std::string binary(4096, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7919 % 251);
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"binary.dxf", binary},
      {"empty.dxf", ""},
      {"unnamed.dxf", "AC1015" + binary},
      {"words.dxf", "SECTION\nHEADER\n"},
      {"truncated.dxf", whole.substr(0, whole.size() / 2)},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.content);
    const bool repaired = std::string(c.name) == "truncated.dxf";
    EXPECT_EQ(Import(path), repaired ? 1 : 0) << c.name;
    EXPECT_EQ(qbase::ReadWholeFile(path).value_or("?"), c.content) << c.name << " was changed";
  }
  EXPECT_EQ(Import(home_.Folder("data") + "missing.dxf"), 0);
  EXPECT_EQ(boxes, 0);
  qui::SetMessageBoxAnswer(nullptr);
}

// A DWG drawing is read through the converter "adinit.dat" names and gives the records its
// DXF gives (texts apart: the converter's texts get the DWG repairs); without a converter, or with one that fails, the import fails and the engine
// says why.
TEST_F(DxfBadInput, DwgDrawingsGoThroughTheConverter) {
  const std::string dxf = Write("plan.dxf", Fixture());
  ASSERT_EQ(Import(dxf), 1);
  const std::vector<std::string> expected = ImportedLines();
  ASSERT_FALSE(expected.empty());
  const std::string dwg = Write("PLAN.DWG", Fixture());

  const WithoutConvertersOnPath path(home_.Folder("data"));
  EXPECT_EQ(Import(dwg), 0);
  EXPECT_NE(DxfEngineMessage().find("DWG files need a DWG converter program"), std::string::npos)
      << DxfEngineMessage();

  SetDwgConverter(false);
  EXPECT_EQ(Import(dwg), 0);
  EXPECT_FALSE(DxfEngineMessage().empty());

  SetDwgConverter(true);
  ASSERT_EQ(Import(dwg), 1) << DxfEngineMessage();
  const auto kinds = [](std::vector<std::string> lines) {
    for (std::string& l : lines)
      if (l.rfind("TEXT ", 0) == 0) l = "TEXT";
    return lines;
  };
  EXPECT_EQ(kinds(ImportedLines()), kinds(expected));
  EXPECT_TRUE(DxfEngineMessage().empty());
  EXPECT_EQ(qbase::ReadWholeFile(dwg).value_or(""), Fixture());
  EXPECT_EQ(Import(home_.Folder("data") + "missing.dwg"), 0);
}

}  // namespace
}  // namespace quillarc::testing
