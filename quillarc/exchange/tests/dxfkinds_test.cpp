// Drawings made by ezdxf with shapes, attribute definitions, block references with their
// attributes, dimensions, traces and a block of such kinds: the import's readers see what
// ezdxf sees, the tables it has beyond layers and line types read by name, and the records
// written back through the export road come out of ezdxf as they went in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dxfengine_fixture.h"
#include "qui/msgbox.h"

namespace quillarc::testing {
namespace {

const char* const kScript = "quillarc/exchange/tests/make_kinds.py";

// ezdxf's lines of each file (after its "FILE" line).
std::map<std::string, std::vector<std::string>> DumpWithEzdxf(const std::vector<std::string>& paths) {
  // The script's first argument picks its mode: "dump" here, "write" in Make. All drawings go
  // through a single run, and LinesByFile sorts the output by path.
  std::vector<std::string> args = {"dump"};
  args.insert(args.end(), paths.begin(), paths.end());
  const std::string out = RunPythonScript(kScript, args);
  auto files = LinesByFile(out);
  // Only a non-fatal check is possible in a function that returns a value, so callers test
  // count(path) before they call at(path).
  EXPECT_EQ(files.size(), paths.size()) << "ezdxf did not read the drawings:\n" << out;
  return files;
}

// ExpectSameLines splits lines at blanks again, so a word that holds a blank would count as two.
// Names and texts therefore pass through Hex before they come here.
std::string Join(const std::vector<std::string>& w) {
  std::string line;
  for (const std::string& s : w) line += (line.empty() ? "" : " ") + s;
  return line;
}

// The lines agree word by word, numbers to 1e-6.
void ExpectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  // The loop indexes both vectors by the same i, so a difference in length has to end the helper.
  // It ends only the helper; the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got) << "\n" << ::testing::PrintToString(want);
  for (std::size_t i = 0; i < got.size(); ++i) {
    std::istringstream a(got[i]), b(want[i]);
    std::vector<std::string> x, y;
    for (std::string s; a >> s;) x.push_back(s);
    for (std::string s; b >> s;) y.push_back(s);
    ASSERT_EQ(x.size(), y.size()) << got[i] << "\n" << want[i];
    for (std::size_t k = 0; k < x.size(); ++k) {
      char *endX = nullptr, *endY = nullptr;
      const double u = std::strtod(x[k].c_str(), &endX), v = std::strtod(y[k].c_str(), &endY);
      // strtod must use up both words. The character test also keeps out words such as "nan",
      // "inf" or "0x10", which strtod would accept, so those are compared as text.
      const bool numbers =
          *endX == '\0' && *endY == '\0' && x[k].find_first_not_of("0123456789.-e+") == std::string::npos;
      if (numbers)
        EXPECT_NEAR(u, v, 1e-6) << got[i] << "\n" << want[i];
      else
        EXPECT_EQ(x[k], y[k]) << got[i] << "\n" << want[i];
    }
  }
}

// The z coordinate is dropped, so the compared lines say nothing about it.
std::vector<std::string> Xy(const DxfPoint3& p) { return {Num(p.x), Num(p.y)}; }

std::vector<std::string> ShapeWords(const DxfShapeRec& r) {
  std::vector<std::string> w = {"SHAPE", Hex(r.layer), Hex(r.name)};
  for (const auto& s : Xy(r.insertion)) w.push_back(s);
  for (double v : {r.size, r.rotation, r.xScale, r.oblique}) w.push_back(Num(v));
  return w;
}
// The order of the words must match what the script prints for the kind, as the comparison goes by
// position. Layer and style are not among an ATTDEF's words.
std::vector<std::string> AttdefWords(const DxfAttdefRec& r) {
  std::vector<std::string> w = {"ATTDEF", Hex(r.tag), Hex(r.prompt), Hex(r.text)};
  for (const auto& s : Xy(r.insertion)) w.push_back(s);
  w.insert(w.end(), {Num(r.height), Num(r.rotation), std::to_string(r.flags)});
  return w;
}
std::vector<std::string> AttribWords(const DxfAttribRec& r) {
  std::vector<std::string> w = {"ATTRIB", Hex(r.tag), Hex(r.text)};
  for (const auto& s : Xy(r.insertion)) w.push_back(s);
  w.insert(w.end(), {Num(r.height), Num(r.rotation), Hex(r.style), std::to_string(r.flags)});
  return w;
}
std::vector<std::string> InsertWords(const DxfInsertRec& r) {
  std::vector<std::string> w = {"INSERT", Hex(r.layer), Hex(r.block)};
  for (const auto& s : Xy(r.insertion)) w.push_back(s);
  w.insert(w.end(), {Num(r.xScale), Num(r.yScale), Num(r.rotation)});
  return w;
}
std::vector<std::string> DimensionWords(const DxfDimensionRec& r) {
  // The low three bits hold the kind of dimension; the higher bits are flags. A type of 33 (32 +
  // 1) thus gives the word 1, as a plain 1 does.
  std::vector<std::string> w = {"DIMENSION", Hex(r.layer), std::to_string(r.type & 7)};
  // The name of the dimension's block is left out of the words, so a difference in that name alone
  // does not show in the lines.
  for (const DxfPoint3& p : {r.definition, r.textMiddle, r.points[0], r.points[1]})
    for (const auto& s : Xy(p)) w.push_back(s);
  w.push_back(Num(r.angle));
  return w;
}
// Solids and traces share one record type, so the caller has to supply the word for the kind.
std::vector<std::string> SolidWords(const char* kind, const DxfSolidRec& r) {
  std::vector<std::string> w = {kind};
  for (const DxfPoint3& p : r.corners)
    for (const auto& s : Xy(p)) w.push_back(s);
  return w;
}

// What the import's readers hold, in ezdxf's order: model space, then the block "TAG".
struct Read {
  // The typed vectors feed the writers in the round trip, while the lines serve the comparisons.
  // Sorting by kind loses the order between kinds; only the lines keep it.
  std::vector<DxfShapeRec> shapes;
  std::vector<DxfAttdefRec> attdefs;
  std::vector<DxfInsertRec> inserts;
  std::vector<DxfAttribRec> attribs;
  std::vector<DxfDimensionRec> dimensions;
  std::vector<DxfSolidRec> traces;
  std::vector<DxfSolidRec> blockTraces;
  std::vector<DxfPointRec> blockPoints;
  std::vector<DxfAttdefRec> blockAttdefs;
  std::vector<std::string> lines;
};

// Reads whatever drawing is loaded, so an Import must come first. Kinds without a case give no
// line at all. A failed read is reported, but its record is still stored, which keeps the number
// of lines right.
Read ReadKinds() {
  Read r;
  for (int i = 0; i < GetDxfEntityCount(); ++i) {
    switch (GetDxfEntityKind(i)) {
      case kDxfShape: {
        DxfShapeRec rec;
        EXPECT_EQ(ReadDxfShape(i, &rec), 1);
        r.lines.push_back(Join(ShapeWords(rec)));
        r.shapes.push_back(rec);
        break;
      }
      case kDxfAttdef: {
        DxfAttdefRec rec;
        EXPECT_EQ(ReadDxfAttdef(i, &rec), 1);
        r.lines.push_back(Join(AttdefWords(rec)));
        r.attdefs.push_back(rec);
        break;
      }
      case kDxfInsert: {
        DxfInsertRec rec;
        EXPECT_EQ(ReadDxfInsert(i, &rec), 1);
        r.lines.push_back(Join(InsertWords(rec)));
        r.inserts.push_back(rec);
        break;
      }
      case kDxfAttrib: {
        DxfAttribRec rec;
        EXPECT_EQ(ReadDxfAttrib(i, &rec), 1);
        r.lines.push_back(Join(AttribWords(rec)));
        r.attribs.push_back(rec);
        break;
      }
      case kDxfDimension: {
        DxfDimensionRec rec;
        EXPECT_EQ(ReadDxfDimension(i, &rec), 1);
        r.lines.push_back(Join(DimensionWords(rec)));
        r.dimensions.push_back(rec);
        break;
      }
      case kDxfTrace: {
        DxfSolidRec rec;
        EXPECT_EQ(ReadDxfTrace(i, &rec), 1);
        EXPECT_EQ(ReadDxfSolid(i, &rec), 0);  // a reader of another kind refuses it
        r.lines.push_back(Join(SolidWords("TRACE", rec)));
        r.traces.push_back(rec);
        break;
      }
      default: break;
    }
  }
  // Block items are counted from the BLOCK record itself. BLOCK, LINE and ENDBLK fall to the
  // default case, so TAG gives lines for its trace, point and attribute definition only.
  for (int i = 0; i < GetDxfBlockItemCount("TAG"); ++i) {
    switch (GetDxfBlockItemKind(i, "TAG")) {
      case kDxfTrace: {
        DxfSolidRec rec;
        EXPECT_EQ(ReadDxfBlockTrace(i, "TAG", &rec), 1);
        r.lines.push_back("TAG " + Join(SolidWords("TRACE", rec)));
        r.blockTraces.push_back(rec);
        break;
      }
      case kDxfPoint: {
        DxfPointRec rec;
        EXPECT_EQ(ReadDxfBlockPoint(i, "TAG", &rec), 1);
        r.lines.push_back("TAG POINT " + Num(rec.location.x) + " " + Num(rec.location.y));
        r.blockPoints.push_back(rec);
        break;
      }
      case kDxfAttdef: {
        DxfAttdefRec rec;
        EXPECT_EQ(ReadDxfBlockAttdef(i, "TAG", &rec), 1);
        // The item is an ATTDEF, so the ATTRIB reader has to return 0; no record is needed for
        // that.
        EXPECT_EQ(ReadDxfBlockAttrib(i, "TAG", nullptr), 0);
        r.lines.push_back("TAG " + Join(AttdefWords(rec)));
        r.blockAttdefs.push_back(rec);
        break;
      }
      default: break;
    }
  }
  return r;
}

class DxfKinds : public DxfEngineTest {
 protected:
  // The drawing ezdxf makes in the version; fails the test when ezdxf is missing.
  std::string Make(const std::string& version) {
    // The version is part of the file name, so one test can hold both drawings at once.
    const std::string path = home_.Folder("data") + "kinds_" + version + ".dxf";
    const std::string out = RunPythonScript(kScript, {"write", path, version});
    // The file's existence is what counts as success; the script's output goes into the message to
    // show why it is missing.
    EXPECT_TRUE(qbase::IsFile(path)) << "ezdxf could not make the drawing (python3-ezdxf is installed by "
                                        "scripts/setup):\n"
                                     << out;
    return path;
  }
};

TEST_F(DxfKinds, ReadersSeeWhatEzdxfSees) {
  const std::vector<std::string> paths = {Make("R12"), Make("R2000")};
  const auto ezdxf = DumpWithEzdxf(paths);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // The second pass imports over the drawing of the first, with no FreeDxfDatabase in between.
    ASSERT_EQ(Import(path), 1);
    const Read read = ReadKinds();
    ASSERT_TRUE(ezdxf.count(path));
    ExpectSameLines(read.lines, ezdxf.at(path));
    ASSERT_EQ(read.inserts.size(), 1u);
    // BLOCK, LINE, TRACE, POINT, ATTDEF, ENDBLK.
    EXPECT_EQ(read.inserts[0].blockItems, 6);
    // Item 0 is the BLOCK record, so the line is item 1.
    EXPECT_EQ(GetDxfBlockItemKind(1, "TAG"), kDxfLine);
    DxfLineRec line;
    ASSERT_EQ(ReadDxfBlockLine(1, "TAG", &line), 1);
    EXPECT_EQ(line.end.x, 4);
    EXPECT_EQ(ReadDxfBlockShape(1, "TAG", nullptr), 0);
    ASSERT_EQ(read.dimensions.size(), 1u);
    EXPECT_FALSE(read.dimensions[0].block.empty());
    // BLOCK and ENDBLK count as items, so more than 2 means the block holds at least one entity.
    EXPECT_GT(GetDxfBlockItemCount(read.dimensions[0].block), 2);
    ASSERT_EQ(read.attribs.size(), 1u);
    EXPECT_EQ(read.attribs[0].style, "NARROW");
  }
}

TEST_F(DxfKinds, TablesBeyondLayersAndLineTypes) {
  for (const std::string& path : {Make("R12"), Make("R2000")}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(Import(path), 1);
    DxfVportRec vport;
    ASSERT_EQ(GetDxfVport("*active", &vport), 1);
    EXPECT_EQ(vport.name, "*active");
    EXPECT_EQ(vport.centre, (std::array<double, 2>{50, 25}));
    EXPECT_EQ(vport.height, 60);
    EXPECT_EQ(vport.aspect, 1.5);
    EXPECT_EQ(vport.snapSpacing, (std::array<double, 2>{2.5, 2.5}));
    EXPECT_EQ(vport.upperRight, (std::array<double, 2>{1, 1}));
    EXPECT_EQ(vport.direction, (std::array<double, 3>{0, 0, 1}));
    DxfUcsRec ucs;
    ASSERT_EQ(GetDxfUcs("TILTED", &ucs), 1);
    EXPECT_EQ(ucs.origin, (std::array<double, 3>{1, 2, 3}));
    // The axes are a quarter turn about z: x points along +y and y along -x. Swapped axes or a
    // lost sign would therefore show.
    EXPECT_EQ(ucs.xAxis, (std::array<double, 3>{0, 1, 0}));
    EXPECT_EQ(ucs.yAxis, (std::array<double, 3>{-1, 0, 0}));
    DxfViewRec view;
    ASSERT_EQ(GetDxfView("Detail", &view), 1);
    EXPECT_EQ(view.centre, (std::array<double, 2>{5, 6}));
    EXPECT_EQ(view.height, 7);
    EXPECT_EQ(view.width, 8);
    EXPECT_EQ(view.twist, 15);
    // An unknown name and an empty one both have to give 0.
    EXPECT_EQ(GetDxfView("NONE", &view), 0);
    EXPECT_EQ(GetDxfUcs("", &ucs), 0);
    DxfStyleRec style;
    ASSERT_EQ(GetDxfStyle("NARROW", &style), 1);
    // 0.7 has no exact binary form, hence the tolerance; the values compared exactly above, such
    // as 2.5, do have one.
    EXPECT_NEAR(style.widthFactor, 0.7, 1e-12);
    DxfAppidRec appid;
    // 99 is a value the drawing does not give, so the 0 below proves that the call filled the
    // record.
    appid.flags = 99;
    EXPECT_EQ(GetDxfAppidFlags(&appid), 1);
    EXPECT_EQ(appid.flags, 0);
  }
  FreeDxfDatabase();
  DxfAppidRec appid;
  appid.flags = 99;
  EXPECT_EQ(GetDxfAppidFlags(&appid), 1);  // no drawing: the record is left alone
  EXPECT_EQ(appid.flags, 99);
}

// The records read are written into a database of their own as R12J; ezdxf reads the
// file as it read the source, and the import reads the records back unchanged.
TEST_F(DxfKinds, WritersGiveBackWhatTheReadersTook) {
  // Message boxes raised during the export are answered with OK, so the test does not wait for a
  // user.
  qui::SetMessageBoxAnswer([](const std::string&, const std::string&, unsigned) { return qui::IDOK; });
  const std::string source = Make("R12");
  ASSERT_EQ(Import(source), 1);
  const Read read = ReadKinds();
  ASSERT_EQ(read.dimensions.size(), 1u);
  const std::string dimBlock = read.dimensions[0].block;
  // ReadKinds collects items of TAG only, so the lines of the dimension's block are gathered here,
  // before the database is freed. The reader returns 0 for items of other kinds, which leaves them
  // out.
  std::vector<DxfLineRec> dimLines;
  for (int i = 0; i < GetDxfBlockItemCount(dimBlock); ++i) {
    DxfLineRec line;
    if (ReadDxfBlockLine(i, dimBlock, &line)) dimLines.push_back(line);
  }
  FreeDxfDatabase();

  ASSERT_TRUE(WriteDwgPrepare());
  ASSERT_EQ(AddDxfHeaderString("$ACADVER", "AC1009"), 1);
  for (const char* name : {"0", "PARTS"}) {
    DxfLayerRec layer;
    layer.name = name;
    layer.colour = 7;
    ASSERT_EQ(AddDxfLayer(&layer), 1);
  }
  DxfStyleRec style;
  style.name = "NARROW";
  style.font = "txt";
  style.widthFactor = 0.7;
  ASSERT_EQ(AddDxfStyle(&style), 1);
  // A block has to exist before items are added to it. Its items then go in as trace, point,
  // attribute definition, since the lines are compared in order.
  DxfBlockRec tag;
  tag.name = "TAG";
  ASSERT_EQ(AddDxfBlock(&tag), 1);
  for (const DxfSolidRec& r : read.blockTraces) ASSERT_EQ(AddDxfBlockTrace("TAG", &r), 1);
  for (const DxfPointRec& r : read.blockPoints) ASSERT_EQ(AddDxfBlockPoint("TAG", &r), 1);
  for (const DxfAttdefRec& r : read.blockAttdefs) ASSERT_EQ(AddDxfBlockAttdef("TAG", &r), 1);
  DxfBlockRec dim;
  dim.name = dimBlock;
  ASSERT_EQ(AddDxfBlock(&dim), 1);
  for (const DxfLineRec& r : dimLines) ASSERT_EQ(AddDxfBlockLine(dimBlock, &r), 1);
  // Adding to a block that was never made must fail and leave the export below unharmed.
  EXPECT_EQ(AddDxfBlockTrace("NONE", &read.traces.at(0)), 0);

  // The kinds are written one after another, and this sequence has to give the source's order of
  // entities again. Attributes come straight after the insert they belong to.
  for (const DxfShapeRec& r : read.shapes) ASSERT_EQ(AddDxfShape(&r), 1);
  for (const DxfAttdefRec& r : read.attdefs) ASSERT_EQ(AddDxfAttdef(&r), 1);
  for (const DxfInsertRec& r : read.inserts) ASSERT_EQ(AddDxfInsert(&r), 1);
  for (const DxfAttribRec& r : read.attribs) ASSERT_EQ(AddDxfAttrib(&r), 1);
  for (const DxfDimensionRec& r : read.dimensions) ASSERT_EQ(AddDxfDimension(&r), 1);
  for (const DxfSolidRec& r : read.traces) ASSERT_EQ(AddDxfTrace(&r), 1);
  const std::string written = home_.Folder("data") + "written.dxf";
  ASSERT_EQ(WriteDwgThroughEngine(written, Program(), Temp(), 0), 1) << DxfEngineMessage();
  // Frees the database built for the export, so the import below can only take its records from
  // the file.
  FreeDxfDatabase();

  const auto ezdxf = DumpWithEzdxf({source, written});
  ASSERT_TRUE(ezdxf.count(written));
  ExpectSameLines(ezdxf.at(written), ezdxf.at(source));
  ASSERT_EQ(Import(written), 1);
  // Closes the circle: the import of the written file is held against ezdxf's view of the source,
  // not against the import's own first reading.
  ExpectSameLines(ReadKinds().lines, ezdxf.at(source));
  qui::SetMessageBoxAnswer(nullptr);
}

}  // namespace
}  // namespace quillarc::testing
