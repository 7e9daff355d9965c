// The CAD-format writer, its files read back by the drawing-file decoder written from the
// format's byte layouts: geometry at the drawing scale with y turned upwards, the layer
// modes and attribute blocks, groups, the raster picture and failed writes.
#include "exchange/piwwriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dxf_fixture.h"
#include "figures/figgroup.h"
#include "ombrel/drawdecoder.h"
#include "ombrel/filelimit.h"
#include "qbase/test_home.h"

using namespace quillarc;
using namespace quillarc::testing;
namespace dd = ombrel::drawdecoder;

namespace {

constexpr double kPiwPi = 3.14159265358979323846;
// Noon of 1 January 2024 (UTC): the same local date in every time zone within 11 hours.
constexpr std::time_t kNewYearNoon = 1704110400;

::testing::AssertionResult PtNear(const ombrel::tagDVT2D& p, double x, double y, double tol) {
  // The tolerance is inclusive, so a tol of 0 asks for exact equality, as the text direction and
  // the picture origin do below. A NaN coordinate fails, since its comparison is false.
  if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") is not within " << tol << " of (" << x << ", "
                                       << y << ")";
}
// Evaluates p just once, which matters because callers pass calls such as line.Pt() that move the
// reader on to the next field.
#define EXPECT_PT_NEAR(p, x, y, tol) EXPECT_TRUE(PtNear((p), (x), (y), (tol)))

// Binary mode keeps CR and LF bytes as they are on disk. A file that cannot be opened gives an
// empty vector rather than an error, so the comparison in the caller is what fails.
std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The records hold offsets into bytes, so the two must come from the same write.
struct Written {
  std::vector<unsigned char> bytes;
  dd::DecodedFile file;
  std::vector<dd::Record> records;
};

// The page height drives the turn of the y axis: with the default of 100 a page y of 20 comes out
// as 80, before the drawing scale is applied.
struct Input {
  std::vector<OutputLayer> layers{{1, 0, "walls"}};
  int currentLayer = 0;
  int numerator = 1, denominator = 1, flag = 0;
  double height = 100.0;
};

// Writes the figures into a fresh folder and decodes the file.
Written Write(const CnvParams& params, CFigGroup& figures, const Input& in = {}) {
  qbase::testing::ScopedHome home;
  // The file name is appended straight to the folder string, so Folder must end in a separator.
  // The folder itself is created on the next line.
  const std::string path = home.Folder("out") + "TMP0001.dxf";
  std::filesystem::create_directories(home.root() / "out");
  { std::ofstream(path) << "placeholder"; }
  CPiwWriter writer(params);
  // A fixed clock makes the two dates in the drawing's head predictable.
  writer.SetClock([] { return kNewYearNoon; });
  writer.SetLayerCount(static_cast<int>(in.layers.size()));
  writer.SetCurrentLayer(in.currentLayer);
  writer.SetDrawingScale(in.numerator, in.denominator);
  writer.SetScaleFlag(in.flag);
  Written w;
  // EXPECT is used because ASSERT would return without a value, which a function returning Written
  // does not allow.
  EXPECT_EQ(writer.Write(in.layers, figures, 200.0, in.height, path, 0), 1) << writer.GetError();
  EXPECT_FALSE(std::filesystem::exists(home.root() / "out" / "TMP0001.piw")) << "the drawing was moved to the path";
  w.bytes = ReadBytes(path);
  w.file = dd::Decode(w.bytes);
  // Walks just the entity section, between the two bounds that Decode found in the same bytes.
  w.records = dd::MixRecords(w.bytes, w.file.entStart, w.file.entEnd);
  return w;
}

// Reduces the records to their type numbers in file order, so one comparison checks kinds, count
// and order together.
std::vector<unsigned> Types(const std::vector<dd::Record>& records) {
  std::vector<unsigned> out;
  for (const dd::Record& r : records) out.push_back(r.type);
  return out;
}

// Opens a reader on the data block of record k. The index is not checked here, so the tests first
// assert the list of types.
dd::Reader Block(const Written& w, std::size_t k) {
  return dd::Reader(w.bytes, w.records[k].blockAt, w.records[k].blockEnd);
}

TEST(PiwWriter, FiguresArriveAtTheDrawingScaleWithYUpwards) {
  CFigGroup figures;
  figures.AddFigure(Line({10, 20}, {30, 40}));
  figures.AddFigure(Arc({50, 50}, 10, {60, 50}, {50, 40}));     // a quarter anticlockwise on the page
  figures.AddFigure(Arc({50, 50}, 10, {60, 50}, {50, 40}, 1));  // its complement
  figures.AddFigure(Circle({5, 5}, 2));
  figures.AddFigure(Arrow({0, 0}, {1, 0}, {1, 1}));
  figures.AddFigure(Poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true));
  figures.AddFigure(Poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false));
  figures.AddFigure(Oval({20, 30}, 3, 5, 0.0));  // b > a: axes exchanged, a quarter turn added
  figures.AddFigure(EArc({20, 30}, 5, 3, kPiwPi / 6, {25, 30}, {20, 27}, 1));
  figures.AddFigure(Fill(1, {{{0, 0}, {1, 0}, {1, 1}}}));
  CnvParams params;
  Input in;
  // With s = 100 and a height of 100, a page point (x, y) arrives as (100x, 100(100 - y)).
  in.numerator = 1, in.denominator = 100, in.flag = 1;  // s = 100
  const Written w = Write(params, figures, in);
  EXPECT_EQ(w.file.revision, "K-Lorn Orlandt V6.0/W");
  // Record numbers used below follow from this list: 0 is the line, 1 and 2 the arcs, 3 the
  // circle, 4 to 12 the nine lines of the arrow and the two squares, 13 the oval and 14 the
  // elliptical arc.
  const std::vector<unsigned> types = {1, 4, 4, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 6};
  ASSERT_EQ(Types(w.records), types) << "arrow: 2 lines; closed square: 4; open: 3; the fill: nothing";

  // Fields have to be read in their stored order. The start (10, 20) becomes 100 * 10 = 1000 and
  // 100 * (100 - 20) = 8000.
  dd::Reader line = Block(w, 0);
  EXPECT_PT_NEAR(line.Pt(), 1000, 8000, 1e-9);
  EXPECT_PT_NEAR(line.Pt(), 3000, 6000, 1e-9);
  for (std::size_t k : {1, 2}) {
    dd::Reader arc = Block(w, k);
    EXPECT_PT_NEAR(arc.Pt(), 5000, 5000, 1e-9);
    // Declarators are initialised from left to right, so start is surely read before end. As two
    // arguments of one call the order would be open.
    const ombrel::tagDVT2D start = arc.Pt(), end = arc.Pt();
    EXPECT_DOUBLE_EQ(arc.F64(), 1000.0);
    EXPECT_EQ(arc.U32(), 1u) << "anticlockwise from start to end";
    // The first runs from angle 0 to 90 degrees, the complement from 90 back round to 0.
    const ombrel::tagDVT2D from = k == 1 ? ombrel::tagDVT2D{6000, 5000} : ombrel::tagDVT2D{5000, 6000};
    const ombrel::tagDVT2D to = k == 1 ? ombrel::tagDVT2D{5000, 6000} : ombrel::tagDVT2D{6000, 5000};
    EXPECT_PT_NEAR(start, from.x, from.y, 1e-9);
    EXPECT_PT_NEAR(end, to.x, to.y, 1e-9);
  }
  dd::Reader circle = Block(w, 3);
  EXPECT_PT_NEAR(circle.Pt(), 500, 9500, 1e-9);
  EXPECT_DOUBLE_EQ(circle.F64(), 200.0);
  // The oval was given as a = 3, b = 5. The longer axis comes first, hence 500 before 300, and the
  // centre (20, 30) goes to (2000, 7000).
  dd::Reader oval = Block(w, 13);
  EXPECT_PT_NEAR(oval.Pt(), 2000, 7000, 1e-9);
  EXPECT_DOUBLE_EQ(oval.F64(), 500.0);
  EXPECT_DOUBLE_EQ(oval.F64(), 300.0);
  EXPECT_NEAR(oval.F64(), 3 * kPiwPi / 2, 1e-12) << "a quarter turn on the page is three quarters with y upwards";
  dd::Reader earc = Block(w, 14);
  // The centre is read only to step over it; the two axes are skipped in the same way further
  // down.
  earc.Pt();
  const ombrel::tagDVT2D s = earc.Pt(), e = earc.Pt();
  // The figure's end point (20, 27) is stored first: 100 * (100 - 27) = 7300.
  EXPECT_PT_NEAR(s, 2000, 7300, 1e-9) << "direction 1: the points exchanged";
  EXPECT_PT_NEAR(e, 2500, 7000, 1e-9);
  earc.F64(), earc.F64();
  // Turning y upwards reverses the sense of angles, so a tilt of 30 degrees is stored as 330.
  EXPECT_NEAR(earc.F64(), 2 * kPiwPi - kPiwPi / 6, 1e-12);

  const dd::HeadInfo head = dd::DecodeHead(w.bytes, w.file);
  EXPECT_EQ(head.number1, 20240101u) << "creation date";
  EXPECT_EQ(head.number2, 20240101u) << "update date";
}

TEST(PiwWriter, TextsKeepTheirLinesAndSizes) {
  CFigGroup figures;
  // Two lines, the longer of 4 bytes: 2 mm a byte.
  figures.AddFigure(
      Text("AB\r\n\x82\xA0"
           "CD\r\n",
           {10, 20}, 5.0, 8.0, {0.0, -1.0}));
  figures.AddFigure(Text("", {0, 0}, 5.0, 8.0));
  CnvParams params;
  Input in;
  // The scale is 2 here, so the position (10, 20) becomes (20, 160) while the font sizes below
  // stay unscaled.
  in.numerator = 1, in.denominator = 2, in.flag = 1;
  const Written w = Write(params, figures, in);
  ASSERT_EQ(Types(w.records), std::vector<unsigned>{10}) << "an empty text is left out";
  EXPECT_EQ(w.records[0].ltype, 1u);
  dd::Reader t = Block(w, 0);
  EXPECT_PT_NEAR(t.Pt(), 20, 160, 1e-9);
  const dd::Font76 f = dd::ReadFont76(t);
  EXPECT_PT_NEAR(f.dir, 0.0, 1.0, 0) << "reading up the page";
  EXPECT_DOUBLE_EQ(f.width, 4.0) << "a full-width character is two bytes";
  // The gap is 0.28 of the 2 mm byte width, 0.56 mm, and is taken off the height of 5, leaving
  // 4.44.
  EXPECT_DOUBLE_EQ(f.height, 5.0 - 0.28 * 2.0) << "sizes stay paper sizes at any scale";
  EXPECT_DOUBLE_EQ(f.charGap, 0.56);
  EXPECT_DOUBLE_EQ(f.lineGap, 0.56);
  EXPECT_DOUBLE_EQ(f.slant, kPiwPi / 2);
  EXPECT_EQ(f.placement, 1u);
  // Each CR LF pair is stored as the byte 1C followed by n, the one at the end of the text
  // included.
  EXPECT_EQ(dd::ReadText(t),
            "AB\x1Cn\x82\xA0"
            "CD\x1Cn");
  // The block must end right after the text, so a stray or missing byte shows up here.
  EXPECT_EQ(t.at, t.end);
}

TEST(PiwWriter, LayerModesGiveTheirLayersAndAttributeBlocks) {
  // One expected result per mode. The colours and layers have an entry for each of the four
  // records: line, text and the arrow's two lines. Layers in records count from 1 but the keys of
  // names from 0, so in mode 2 the text on layer 4 belongs to key 3.
  struct Case {
    int mode;
    std::map<unsigned, std::string> names;
    std::vector<unsigned> colours, layers;
    unsigned defaultLayer;
  };
  // Figures: a line of colour index 3 on layer 1 (width 2, line type 1), a text of colour
  // index 4 on layer 0, an arrow of colour index 0 (width 0) on layer 1 (two lines).
  const Case cases[] = {
      {0, {{0, "walls"}}, {5, 4, 1, 1}, {1, 1, 1, 1}, 1},
      {1, {{0, "walls"}, {1, "doors"}}, {5, 4, 1, 1}, {2, 1, 2, 2}, 2},
      {2,
       {{0, "LINE"},
        {1, "ARC"},
        {2, "CIRCLE"},
        {3, "TEXT"},
        {4, "ARROW"},
        {5, "POLYLINE"},
        {6, "OVAL"},
        {7, "EARC"},
        {8, "FILL"}},
       {1, 1, 1, 1},
       {1, 4, 5, 5},
       1},
      // LAYERCOL3 is 3 (drawn as 4, exchanged to 5), LAYERCOL1 is 6.
      {3, {}, {5, 1, 7, 7}, {3, 1, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    CFigGroup figures;
    figures.AddFigure(Styled(Line({0, 0}, {1, 1}), 1, 3, 1, 2));
    CFigText* text = Text("T", {0, 0}, 3, 2);
    text->SetColour(8);
    figures.AddFigure(text);
    figures.AddFigure(Styled(Arrow({0, 0}, {1, 0}, {1, 1}), 1, 0, 0, 0));
    CnvParams params;
    params.CNVTYPE = c.mode;
    // Set for every mode, though just mode 3 expects their effect. There the width index picks the
    // entry and the layer: width 2 takes LAYERCOL[2] and layer 3, width 0 takes LAYERCOL[0] and
    // layer 1.
    params.LAYERCOL[2] = 3, params.LAYERCOL[0] = 6;
    Input in;
    // The second layer is hidden and also the current one, so mode 1 must report default layer 2
    // and still keep it hidden.
    in.layers = {{1, 0, "walls"}, {0, 1, "doors"}};
    in.currentLayer = 1;
    const Written w = Write(params, figures, in);
    // Stops the test before the loop can index past the records.
    ASSERT_EQ(w.records.size(), 4u) << c.mode;
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(w.records[k].color, c.colours[k]) << "mode " << c.mode << " record " << k;
      EXPECT_EQ(w.records[k].layer, c.layers[k]) << "mode " << c.mode << " record " << k;
    }
    EXPECT_EQ(w.records[0].ltype, 2u) << "line type index + 1";
    const dd::HeadInfo head = dd::DecodeHead(w.bytes, w.file);
    EXPECT_EQ(head.layerNames, c.names) << c.mode;
    EXPECT_EQ(head.defaultLayer, c.defaultLayer) << c.mode;
    EXPECT_EQ(head.shown[1], c.mode != 1) << "the hidden drawing layer stays hidden";
  }
}

TEST(PiwWriter, GroupsHoldTheirMembersUpToTheLastFigure) {
  CFigGroup figures;
  figures.AddFigure(Line({0, 0}, {1, 0}));
  // SetAttr hands back the figure, which lets the mark be set inside the AddFigure call.
  figures.AddFigure(Line({0, 0}, {2, 0})->SetAttr(kAttrGroupHead));
  figures.AddFigure(Line({0, 0}, {3, 0})->SetAttr(kAttrGroupMember));
  figures.AddFigure(Line({0, 0}, {4, 0}));
  // This group runs to the end of the list, with no ungrouped figure after it to close it.
  figures.AddFigure(Line({0, 0}, {5, 0})->SetAttr(kAttrGroupHead));
  figures.AddFigure(Line({0, 0}, {6, 0})->SetAttr(kAttrGroupMember));
  CnvParams params;
  params.OUTBLOCK = 1;
  Written w = Write(params, figures);
  ASSERT_EQ(w.records.size(), 6u);
  // Groups are numbered from 1 in list order, and 0 means no group.
  const unsigned groups[] = {0, 1, 1, 0, 2, 2};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(w.records[k].group, groups[k]) << k;
    EXPECT_EQ(w.records[k].propNames, groups[k] ? std::vector<std::string>{"GROUP"} : std::vector<std::string>{});
  }
  params.OUTBLOCK = 0;
  w = Write(params, figures);
  for (const dd::Record& r : w.records) EXPECT_EQ(r.group, 0u) << "groups only with OUTBLOCK";
}

TEST(PiwWriter, TheRasterBesideThePathBecomesThePictureAndIsRemoved) {
  qbase::testing::ScopedHome home;
  const std::string path = home.Folder("") + "TMP0002.dxf";
  const std::string tiff = home.Folder("") + "TMP0002.tif";
  // The test works on a copy because a successful write removes the raster.
  std::filesystem::copy_file(std::string(QUILLARCH_TESTDATA_DIR) + "/plenmarch/sample.tif", tiff);
  CFigGroup figures;
  figures.AddFigure(Line({0, 0}, {1, 0}));
  CPiwWriter writer{CnvParams()};
  // The last argument of 1 asks for the raster with the same stem as the path; the other tests
  // pass 0. An empty layer list is accepted.
  ASSERT_EQ(writer.Write({}, figures, 200.0, 100.0, path, 1), 1) << writer.GetError();
  EXPECT_FALSE(std::filesystem::exists(tiff));
  const std::vector<unsigned char> bytes = ReadBytes(path);
  const dd::DecodedFile f = dd::Decode(bytes);
  const std::vector<dd::Record> recs = dd::MixRecords(bytes, f.entStart, f.entEnd);
  // The picture record follows the line's record.
  ASSERT_EQ(Types(recs), (std::vector<unsigned>{1, 55}));
  dd::Reader img(bytes, recs[1].blockAt, recs[1].blockEnd);
  EXPECT_EQ(img.U16(), 100u) << "a monochrome picture";
  EXPECT_PT_NEAR(img.Pt(), 0, 0, 0);
  EXPECT_EQ(img.F64(), 1.0);
  EXPECT_EQ(img.U32(), 0u) << "under the vectors";
  const std::uint32_t n = img.U32();
  // A TIFF header alone takes 8 bytes, so a real picture must be longer.
  EXPECT_GT(n, 8u);
  EXPECT_EQ(img.Str(2), "II") << "the picture is a TIFF stream";
  // The count n includes the two bytes just read as II, so n - 2 remain, and skipping them must
  // land exactly on the block's end.
  img.at += n - 2;
  EXPECT_EQ(img.at, img.end);

  // A picture that cannot be read fails the write and leaves the path as it was.
  { std::ofstream(path) << "old"; }
  { std::ofstream(tiff) << "not a picture"; }
  // The same writer is used again after its success, so the error text below has to come from this
  // second call.
  EXPECT_EQ(writer.Write({}, figures, 200.0, 100.0, path, 1), 0);
  EXPECT_NE(writer.GetError().find("TMP0002.tif"), std::string::npos) << writer.GetError();
  EXPECT_EQ(ReadBytes(path), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

TEST(PiwWriter, AFailedWriteLeavesThePathAsItWasAndSaysWhy) {
  qbase::testing::ScopedHome home;
  const std::string path = home.Folder("") + "plan.piw";
  { std::ofstream(path) << "old"; }
  // The child may write no file above 4 KiB: the drawing's thumbnail alone is larger.
  const int status = dd::ExitStatusUnderFileLimit(4096, [&] {
    CFigGroup figures;
    figures.AddFigure(Line({0, 0}, {100, 50}));
    CPiwWriter writer{CnvParams()};
    const int ok = writer.Write({}, figures, 200.0, 100.0, path, 0);
    return ok ? 1 : writer.GetError().find(path) != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1: the write reported success; 2: the message lacks the file's name";
  // Checked from the parent, where the limit does not apply.
  EXPECT_EQ(ReadBytes(path), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

}  // namespace
