// The preview's reading of large DXF files straight from their text: block references,
// colours and layers as the import's readers give them, and pictures of real drawings
// held against the engine's reading and ezdxf's own rendering.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>
#include <string>

#include "ink_near.h"
#include "qbase/corpus.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "qui/test_app.h"
#include "quickread.h"
#include "render.h"
#include "tessaly/tessaly.h"

namespace {

using pravlet::Drawing;
using pravlet::QuickDrawing;
using pravlet::testing::Ink;

class QuickRead : public ::testing::Test {
 protected:
  void SetUp() override { qui::testing::TestApplication(); }
  QuickDrawing Read(const std::string& text, bool* ok = nullptr) {
    const std::string path = home_.Folder("data") + "quick.dxf";
    EXPECT_TRUE(qbase::WriteFileSafely(path, text));
    QuickDrawing out;
    const bool read = pravlet::ReadDrawingQuickly(path, &out);
    if (ok) {
      *ok = read;
    } else {
      EXPECT_TRUE(read);
    }
    return out;
  }
  // The DXF text read by both readers: the quick reader's drawing, then the engine's.
  std::pair<Drawing, Drawing> ReadBoth(const std::string& text) {
    const std::string path = home_.Folder("data") + "both.dxf";
    EXPECT_TRUE(qbase::WriteFileSafely(path, text));
    QuickDrawing quick;
    Drawing engine;
    EXPECT_TRUE(pravlet::ReadDrawingQuickly(path, &quick));
    EXPECT_TRUE(pravlet::ReadDrawing(path, &engine));
    return {std::move(quick.drawing), std::move(engine)};
  }
  qbase::testing::ScopedHome home_;
};

const std::string kTables =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n3\n"
    "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nWalls\n70\n0\n62\n3\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nHidden\n70\n0\n62\n-5\n6\nCONTINUOUS\n"
    "0\nENDTAB\n0\nENDSEC\n";

std::string Drawing12(const std::string& blocks, const std::string& entities, const std::string& header = "") {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n" + header + "0\nENDSEC\n" + kTables +
         "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities +
         "0\nENDSEC\n0\nEOF\n";
}

// A block with one line from its base (1, 1) to (3, 1), on the given layer and colour.
std::string LineBlock(const std::string& name, const std::string& layer = "0", int colour = 0) {
  return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n1\n20\n1\n30\n0\n0\nLINE\n8\n" + layer + "\n62\n" +
         std::to_string(colour) + "\n10\n1\n20\n1\n30\n0\n11\n3\n21\n1\n31\n0\n0\nENDBLK\n8\n0\n";
}

void ExpectPoint(QPointF got, double x, double y) {
  EXPECT_NEAR(got.x(), x, 1e-9);
  EXPECT_NEAR(got.y(), y, 1e-9);
}

// A reference places its block's base at the insertion point, scaled and turned, and
// repeats it in rows and columns; items on layer 0 take the reference's layer and
// BYBLOCK its colour.
TEST_F(QuickRead, ReferencesPlaceTheirBlocks) {
  const std::string insert =
      "0\nINSERT\n8\nWalls\n2\nrow\n10\n10\n20\n20\n30\n0\n41\n2\n42\n2\n50\n90\n70\n2\n44\n5\n";
  const QuickDrawing q = Read(Drawing12(LineBlock("ROW"), insert));
  ASSERT_EQ(q.drawing.objects.size(), 2u);
  // The line (0, 0)-(2, 0) from the base, doubled and turned a quarter: (10, 20)-(10, 24);
  // the second column 5 along the turned x axis.
  ExpectPoint(q.drawing.objects[0].points[0], 10, 20);
  ExpectPoint(q.drawing.objects[0].points[1], 10, 24);
  ExpectPoint(q.drawing.objects[1].points[0], 10, 25);
  EXPECT_EQ(q.drawing.objects[0].colour, 3);  // BYBLOCK: the reference's BYLAYER colour of "Walls"
}

TEST_F(QuickRead, ColoursAndLayersAsTheImportReadsThem) {
  struct Case {
    const char* layer;
    int colour;
    int drawn;  // -1: not drawn
  } cases[] = {{"Walls", 256, 3}, {"Walls", 1, 1}, {"0", 0, 7}, {"Hidden", 1, -1}, {"Unknown", 256, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layer) + " " + std::to_string(c.colour));
    const std::string line = "0\nLINE\n8\n" + std::string(c.layer) + "\n62\n" + std::to_string(c.colour) +
                             "\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
    const QuickDrawing q = Read(Drawing12("", line));
    if (c.drawn < 0) {
      EXPECT_TRUE(q.drawing.objects.empty());
    } else {
      ASSERT_EQ(q.drawing.objects.size(), 1u);
      EXPECT_EQ(q.drawing.objects[0].colour, c.drawn);
    }
  }
}

TEST_F(QuickRead, PolylinesCirclesAndTexts) {
  const std::string entities =
      // A closed light polyline whose first side bulges into a half circle.
      "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n1\n10\n0\n20\n0\n42\n1\n10\n2\n20\n0\n10\n2\n20\n5\n"
      // An old-style polyline of two vertices.
      "0\nPOLYLINE\n8\n0\n66\n1\n70\n0\n0\nVERTEX\n8\n0\n10\n1\n20\n1\n0\nVERTEX\n8\n0\n10\n4\n20\n1\n0\nSEQEND\n"
      // A circle mirrored by the extrusion (0, 0, -1): its centre x turns round.
      "0\nCIRCLE\n8\n0\n10\n3\n20\n4\n40\n2\n230\n-1\n"
      "0\nTEXT\n8\n0\n10\n1\n20\n2\n40\n2.5\n1\nABC\n7\nNotes\n";
  const QuickDrawing q = Read(Drawing12("", entities));
  ASSERT_EQ(q.drawing.objects.size(), 3u);
  const auto& lw = q.drawing.objects[0];
  EXPECT_TRUE(lw.closed);
  ASSERT_GT(lw.points.size(), 10u);
  for (const QPointF& p : lw.points)
    if (p.y() < 0) {
      EXPECT_NEAR(std::hypot(p.x() - 1, p.y()), 1.0, 1e-9);  // on the half circle below
    }
  EXPECT_EQ(q.drawing.objects[1].points.size(), 2u);
  ExpectPoint(q.drawing.objects[1].points[1], 4, 1);
  ExpectPoint(q.drawing.objects[2].centre, -3, 4);
  EXPECT_EQ(q.drawing.objects[2].radius, 2);
  ASSERT_EQ(q.drawing.texts.size(), 1u);
  EXPECT_EQ(q.drawing.texts[0].text, "ABC");
  EXPECT_EQ(q.styles[0], "Notes");
  EXPECT_TRUE(q.drawing.hasExtents);
}

// A multi-line text: its pieces joined, formatting codes taken out (a height or colour
// holding to the end of its group), lines placed by the attachment point along the
// direction; the groups of an embedded object are not its own.
TEST_F(QuickRead, MultiLineTexts) {
  const std::string mtext =
      "0\nMTEXT\n8\n0\n10\n10\n20\n20\n30\n0\n40\n2\n71\n5\n11\n0\n21\n1\n31\n0\n"
      "3\n{\\H2x;Line \\Lone}\\P\n1\n\\S1/2;\\~x\\\\y\n"
      "101\nEmbedded Object\n10\n1\n20\n0\n11\n5\n21\n5\n40\n9\n71\n2\n"
      // Code page 932: the second byte of "\x83\x5C" is no escape; a colour and a height
      // within the line.
      "0\nMTEXT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n1\n\x83\x5CP{\\C1;r\\H3;T}.\n";
  const QuickDrawing q = Read(Drawing12("", mtext));
  ASSERT_EQ(q.drawing.texts.size(), 6u);
  // Two lines, the second 2 x 5/3 below the first (whose pieces are 4 high), the middle of
  // the pair (4 + 10/3 high) at the insertion point, turned a quarter, each centred by the
  // engine's measure of its width (6.599 and 6.267 text heights).
  const auto& first = q.drawing.texts[0];
  const auto& second = q.drawing.texts[1];
  EXPECT_EQ(first.text, "Line one");
  EXPECT_EQ(second.text, "1/2 x\\y");
  ExpectPoint(first.position, 10 + 1.0 / 3, 20 - 6.599 * 4 / 2);
  ExpectPoint(second.position, 10 + 11.0 / 3, 20 - 6.267 * 2 / 2);
  EXPECT_NEAR(first.rotation, 90, 1e-9);
  EXPECT_EQ(first.height, 4);
  EXPECT_EQ(second.height, 2);
  // Top left: the baseline the tallest piece's height down; the pieces follow each other.
  const std::vector<std::pair<std::string, std::vector<double>>> pieces = {
      {"\x83\x5CP", {0, 1, 7}}, {"r", {2.2, 1, 1}}, {"T", {3.2, 3, 1}}, {".", {6.2, 1, 7}}};
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const auto& t = q.drawing.texts[2 + k];
    EXPECT_EQ(t.text, pieces[k].first);
    ExpectPoint(t.position, pieces[k].second[0], -3);
    EXPECT_EQ(t.height, pieces[k].second[1]);
    EXPECT_EQ(t.colour, pieces[k].second[2]);
  }
}

// A dimension without a block to draw it from (no block name, a name no block has, a
// block with nothing in it) is drawn by the engine's read from its own data; the quick
// read leaves it out and its preview says it shows only part of the drawing.
TEST_F(QuickRead, ADimensionWithoutADrawableBlockIsSaidToBeLeftOut) {
  const std::string empty = "0\nBLOCK\n8\n0\n2\n*D1\n70\n1\n10\n0\n20\n0\n30\n0\n0\nENDBLK\n8\n0\n";
  const auto dimension = [](const std::string& name) {
    return "0\nDIMENSION\n8\n0\n" + name +
           "10\n0\n20\n20\n30\n0\n11\n50\n21\n20\n31\n0\n70\n0\n13\n0\n23\n0\n33\n0\n14\n100\n24\n0\n34\n0\n";
  };
  const struct {
    const char* name;
    std::string text;
    bool partial;
  } cases[] = {
      {"no block name", Drawing12("", dimension("")), true},
      {"an absent block", Drawing12(empty, dimension("2\n*D9\n")), true},
      {"an empty block", Drawing12(empty, dimension("2\n*D1\n")), true},
      {"its block", Drawing12(LineBlock("*D1"), dimension("2\n*D1\n")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QuickDrawing q = Read(c.text);
    EXPECT_EQ(q.drawing.objects.size(), c.partial ? 0u : 1u);
    const QImage preview = pravlet::PaintDrawing(q.drawing, 120, 90, true);
    int red = 0;
    for (int y = 45; y < 90; ++y)
      for (int x = 0; x < 60; ++x)
        red += qRed(preview.pixel(x, y)) > 128 && qGreen(preview.pixel(x, y)) < 64 && qBlue(preview.pixel(x, y)) < 64;
    EXPECT_EQ(red > 0, c.partial);
  }
}

// A tolerance stack ("\S+0.1^-0.05;") reads as the value and two deviations, each a text of
// its own, the upper one over the lower one after the value, as the engine lays them out;
// a fraction ("\S1/2;") stays one text.
TEST_F(QuickRead, ToleranceStacksStandAsTwoNumbersOverEachOther) {
  const std::string mtext = "0\nMTEXT\n8\n0\n10\n10\n20\n20\n30\n0\n40\n2.5\n71\n7\n1\n100\\S+0.1^-0.05;\n";
  const auto [quick, engine] = ReadBoth(Drawing12("", mtext));
  for (const Drawing* d : {&quick, &engine}) {
    SCOPED_TRACE(d == &quick ? "quick" : "engine");
    ASSERT_EQ(d->texts.size(), 3u);
    EXPECT_EQ(d->texts[0].text, "100");
    EXPECT_EQ(d->texts[1].text, "+0.1");
    EXPECT_EQ(d->texts[2].text, "-0.05");
    EXPECT_NEAR(d->texts[1].position.x(), d->texts[2].position.x(), 1e-6);
    EXPECT_GT(d->texts[1].position.x(), d->texts[0].position.x() + 2.5);
    EXPECT_NEAR(d->texts[1].position.y() - d->texts[2].position.y(), 2.5 * 1.334, 1e-6);
    EXPECT_NEAR(d->texts[2].position.y(), d->texts[0].position.y(), 1e-6);
  }
  const QuickDrawing fraction = Read(Drawing12("", "0\nMTEXT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n1\n\\S1/2;\n"));
  ASSERT_EQ(fraction.drawing.texts.size(), 1u);
  EXPECT_EQ(fraction.drawing.texts[0].text, "1/2");
}

// Lines are wrapped at the reference width: at the last blank or double-byte character
// before the line is full, or after the character that fills it when there is none.
TEST_F(QuickRead, MultiLineTextsWrapAtTheirWidth) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {{"aa bb cc dd", {"aa bb", "cc dd"}},
               {"abcdefghkmopq", {"abcde", "fghkm", "opq"}},
               {"ab\x93\xFA\x96\x7B\x8C\xEA", {"ab\x93\xFA\x96\x7B", "\x8C\xEA"}},
               {"aaa   bbbbbbbbb", {"aaa", "bbbbb", "bbbb"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QuickDrawing q = Read(Drawing12(
        "", "0\nMTEXT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n41\n5\n1\n" + std::string(c.text) + "\n"));
    std::vector<std::string> lines;
    for (const auto& t : q.drawing.texts) lines.push_back(t.text);
    EXPECT_EQ(lines, c.lines);
  }
}

// Release 2007 and later files hold their texts in UTF-8; the drawing's texts are code
// page 932.
TEST_F(QuickRead, TextsOfUtf8Releases) {
  const std::string dxf =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
      "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\n\xE6\x97\xA5\n"
      "0\nMTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\n\xE6\x97\xA5\\U+672C\n0\nENDSEC\n0\nEOF\n";
  const QuickDrawing q = Read(dxf);
  ASSERT_EQ(q.drawing.texts.size(), 2u);
  EXPECT_EQ(q.drawing.texts[0].text, qbase::FromUtf8("\xE6\x97\xA5"));
  EXPECT_EQ(q.drawing.texts[1].text, qbase::FromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
}

// A hatch over a square with a round island: pattern lines cut at the boundary and into
// their dashes; a solid one fills the square around the island. Spline edges are curves.
TEST_F(QuickRead, Hatches) {
  const std::string boundary =
      "91\n2\n92\n3\n72\n0\n73\n1\n93\n4\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n10\n0\n20\n10\n97\n0\n"
      // The island: a full circle of radius 1 about (5, 5), written clockwise.
      "92\n0\n93\n1\n72\n2\n10\n5\n20\n5\n40\n1\n50\n0\n51\n360\n73\n0\n97\n0\n";
  auto hatch = [&](bool solid) {
    return "0\nHATCH\n8\n0\n10\n0\n20\n0\n30\n0\n2\nUSER\n70\n" + std::string(solid ? "1" : "0") +
           "\n71\n0\n" + boundary + "75\n0\n76\n0\n" +
           (solid ? "" :
                    "78\n2\n53\n0\n43\n0\n44\n0.5\n45\n0\n46\n1\n79\n0\n"
                    "53\n90\n43\n0.5\n44\n0\n45\n-1\n46\n0\n79\n2\n49\n3\n49\n-2\n") +
           "98\n1\n10\n5\n20\n5\n";
  };
  const QuickDrawing pattern = Read(Drawing12("", hatch(false)));
  // Ten rows, the two through the island in two pieces; ten columns of dashes 3 on 2 off
  // from y = 0, the island cutting the second dash of two of them short.
  ASSERT_EQ(pattern.drawing.objects.size(), 32u);
  int cutShort = 0;
  for (const auto& o : pattern.drawing.objects) {
    ASSERT_EQ(o.points.size(), 2u);
    const QPointF mid = (o.points[0] + o.points[1]) / 2;
    EXPECT_GT(std::hypot(mid.x() - 5, mid.y() - 5), 1.0);  // nothing inside the island
    cutShort += std::abs(std::abs(o.points[1].y() - o.points[0].y()) - (8 - (5 + std::sqrt(0.75)))) < 1e-9;
  }
  EXPECT_EQ(cutShort, 2);

  // A boundary of a line and a quadratic spline edge over (5, 10): the family's one line,
  // x = 5, ends on the curve (at 5), not on its control polygon (at 10).
  const std::string curved =
      "0\nHATCH\n8\n0\n10\n0\n20\n0\n30\n0\n2\nUSER\n70\n0\n71\n0\n91\n1\n92\n1\n93\n2\n"
      "72\n1\n10\n0\n20\n0\n11\n10\n21\n0\n72\n4\n94\n2\n73\n0\n74\n0\n95\n6\n96\n3\n"
      "40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n10\n10\n20\n0\n10\n5\n20\n10\n10\n0\n20\n0\n97\n0\n"
      "75\n0\n76\n0\n78\n1\n53\n90\n43\n5\n44\n0\n45\n-100\n46\n0\n79\n0\n98\n0\n";
  const QuickDrawing spline = Read(Drawing12("", curved));
  ASSERT_EQ(spline.drawing.objects.size(), 1u);
  EXPECT_NEAR(std::abs(spline.drawing.objects[0].points[1].y() - spline.drawing.objects[0].points[0].y()), 5, 0.05);

  const QuickDrawing solid = Read(Drawing12("", hatch(true)));
  ASSERT_EQ(solid.drawing.objects.size(), 1u);
  EXPECT_EQ(solid.drawing.objects[0].fill.size(), 2u);
  const QImage image = pravlet::PaintDrawing(solid.drawing, 100, 100, true);
  EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);  // the square
  EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0u);         // the island
}

// Solids and traces are filled while the drawing's fill mode is on, else outlined; a
// trace narrower than a pixel still shows, by its outline. Both readers alike.
TEST_F(QuickRead, SolidsAndTracesAreFilled) {
  for (int fillMode : {1, 0}) {
    const std::string dxf =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$FILLMODE\n70\n" + std::to_string(fillMode) +
        "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
        "0\nSOLID\n8\n0\n10\n0\n20\n0\n11\n40\n21\n0\n12\n0\n22\n40\n13\n40\n23\n40\n"
        "0\nTRACE\n8\n0\n10\n50\n20\n0\n11\n50.01\n21\n0\n12\n50\n22\n40\n13\n50.01\n23\n40\n"
        "0\nENDSEC\n0\nEOF\n";
    const auto [quick, engine] = ReadBoth(dxf);
    for (const Drawing* d : {&quick, &engine}) {
      SCOPED_TRACE(std::to_string(fillMode) + (d == &engine ? " engine" : " quick"));
      const QImage image = pravlet::PaintDrawing(*d, 60, 50, true);
      EXPECT_EQ(image.pixel(20, 25) & 0xFFFFFF, fillMode ? 0xFFFFFFu : 0u);  // inside the solid
      EXPECT_EQ(image.pixel(0, 25) & 0xFFFFFF, 0xFFFFFFu);                   // its edge
      int trace = 0;
      for (int y = 0; y < 50; ++y) trace += (image.pixel(59, y) & 0xFFFFFF) != 0 || (image.pixel(58, y) & 0xFFFFFF) != 0;
      EXPECT_GE(trace, 40);
    }
  }
}

// Nothing on a switched-off layer is drawn, whatever its kind, by either reader.
TEST_F(QuickRead, SwitchedOffLayersHideEveryKind) {
  const auto [quick, engine] =
      ReadBoth(Drawing12("", "0\nSOLID\n8\nHidden\n10\n0\n20\n0\n11\n1\n21\n0\n12\n0\n22\n1\n13\n1\n23\n1\n"
                             "0\nTRACE\n8\nHidden\n10\n0\n20\n0\n11\n1\n21\n0\n12\n0\n22\n1\n13\n1\n23\n1\n"
                             "0\nPOINT\n8\nHidden\n10\n2\n20\n2\n"
                             "0\nTEXT\n8\nHidden\n10\n0\n20\n0\n40\n1\n1\nA\n"
                             "0\nLINE\n8\nWalls\n10\n0\n20\n0\n11\n1\n21\n1\n"));
  for (const Drawing* d : {&quick, &engine}) {
    SCOPED_TRACE(d == &engine ? "engine" : "quick");
    EXPECT_EQ(d->objects.size(), 1u);  // the line on "Walls"
    EXPECT_TRUE(d->texts.empty());
  }
}

// A text of capitals stands by its justification (groups 72 and 73, an attribute
// definition's 74) at its alignment point, its capitals as high as the text's height,
// mirrored when backward or upside down; an aligned or fitted one runs from its
// insertion point to its alignment point. Both
// readers, painted at 2 pixels a unit: the alignment point (75, 50) is pixel (150, 100),
// the height 10 makes capitals of 20 pixels.
TEST_F(QuickRead, TextsStandByTheirJustification) {
  // The frame: extents over two corner points drawn as nothing ($PDMODE 1).
  const std::string extents = "9\n$EXTMIN\n10\n0\n20\n0\n9\n$EXTMAX\n10\n150\n20\n100\n9\n$PDMODE\n70\n1\n";
  const std::string corners = "0\nPOINT\n8\n0\n10\n0\n20\n0\n0\nPOINT\n8\n0\n10\n150\n20\n100\n";
  // The insertion point (25, 50) counts only for aligned and fitted texts.
  auto text = [](int horizontal, int vertical, const char* kind = "TEXT", int generation = 0) {
    const std::string k = kind;
    return "0\n" + k + "\n8\n0\n10\n25\n20\n50\n40\n10\n" +
           (k == "TEXT" ? "1\nHHHH\n" : "1\nD\n2\nHHHH\n3\nP\n70\n0\n73\n2\n") +
           "72\n" + std::to_string(horizontal) + "\n" + (k == "TEXT" ? "73\n" : "74\n") + std::to_string(vertical) +
           "\n11\n" + (horizontal == 3 || horizontal == 5 ? "125" : "75") + "\n21\n50\n71\n" +
           std::to_string(generation) + "\n";
  };
  struct Case {
    int horizontal, vertical;
    const char* kind;
    double across;    // where the alignment point lies across the ink, 0 its left, 1 its right
    double baseline;  // the ink's bottom row, as a share of the capitals' height below the alignment point
    int generation = 0;  // 2 backward, 4 upside down: mirrored about the alignment point
  } cases[] = {{0, 0, "TEXT", 0, 0},      {1, 0, "TEXT", 0.5, 0},      {2, 0, "TEXT", 1, 0},
               {0, 2, "TEXT", 0, 0.5},    {1, 2, "TEXT", 0.5, 0.5},    {2, 3, "TEXT", 1, 1},
               {1, 1, "TEXT", 0.5, -0.3}, {4, 0, "TEXT", 0.5, 0.37},   {2, 3, "ATTDEF", 1, 1},
               {2, 0, "TEXT", 0, 0, 2},   {1, 0, "TEXT", 0.5, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.horizontal) + "/" + std::to_string(c.vertical) + " " +
                 std::to_string(c.generation));
    const auto [quick, engine] =
        ReadBoth(Drawing12("", corners + text(c.horizontal, c.vertical, c.kind, c.generation), extents));
    const QRect ink = Ink(pravlet::PaintDrawing(quick, 300, 200, true));
    EXPECT_EQ(Ink(pravlet::PaintDrawing(engine, 300, 200, true)), ink);
    EXPECT_NEAR(ink.height(), 20, 1);
    EXPECT_NEAR(ink.left() + c.across * ink.width(), c.horizontal == 0 && c.vertical == 0 ? 50 : 150, 4);
    // The bottom of descenders lies about 0.3 of the capitals' height below the
    // baseline, the middle of small letters 0.37 above it: a share of 0.06 either way.
    EXPECT_NEAR(ink.bottom() + 1, 100 + 20 * c.baseline, c.horizontal == 4 || c.vertical == 1 ? 1.5 : 1);
  }
  // Aligned and fitted: from x 25 to 125, pixels 50 to 250 (the first character's ink
  // a little further on); the aligned text scaled alike across and up, the fitted one
  // 20 pixels high.
  const auto [plain, plainEngine] = ReadBoth(Drawing12("", corners + text(0, 0), extents));
  const QRect plainInk = Ink(pravlet::PaintDrawing(plain, 300, 200, true));
  for (int horizontal : {3, 5}) {
    SCOPED_TRACE(horizontal);
    const auto [quick, engine] = ReadBoth(Drawing12("", corners + text(horizontal, 0), extents));
    const QRect ink = Ink(pravlet::PaintDrawing(quick, 300, 200, true));
    EXPECT_EQ(Ink(pravlet::PaintDrawing(engine, 300, 200, true)), ink);
    EXPECT_GE(ink.left(), 50);
    EXPECT_LE(ink.left(), 60);
    EXPECT_NEAR(ink.right(), 250, 2);
    EXPECT_EQ(ink.bottom(), 99);
    if (horizontal == 3) {
      EXPECT_NEAR(static_cast<double>(ink.width()) / ink.height(),
                  static_cast<double>(plainInk.width()) / plainInk.height(), 0.1);
    } else {
      EXPECT_NEAR(ink.height(), 20, 1);
    }
  }
}

// Texts, attributes and attribute tags show their %% codes and "\M+1" escapes as the
// window's characters, in the quick read and the engine's alike; over- and underline
// codes are dropped.
TEST_F(QuickRead, TextCodesShowAsTheirCharacters) {
  const struct {
    const char* kind;
    const char* dxf;
    const char* shown;
  } cases[] = {
      {"TEXT", "%%c20", "φ20"},
      {"TEXT", "90%%d %%P1", "90° ±1"},
      {"TEXT", "%%uA%%u%%%%%o", "A%"},
      {"TEXT", "\\M+182A0%%248", "あφ"},
      {"ATTDEF", "%%c5", "φ5"},
      {"ATTRIB", "\\M+18C8A%%d", "穴°"},
  };
  const std::string header = "9\n$DWGCODEPAGE\n3\nANSI_932\n";
  // An attribute follows its reference.
  std::string list;
  for (const auto& c : cases) {
    const std::string kind = c.kind;
    if (kind == "TEXT") list += std::string("0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2\n1\n") + c.dxf + "\n";
    if (kind == "ATTDEF") list += std::string("0\nATTDEF\n8\n0\n10\n0\n20\n0\n40\n2\n1\nv\n2\n") + c.dxf + "\n3\nP\n70\n0\n";
    if (kind == "ATTRIB")
      list += std::string("0\nINSERT\n8\n0\n66\n1\n2\nB\n10\n0\n20\n0\n0\nATTRIB\n8\n0\n10\n0\n20\n0\n40\n2\n1\n") +
              c.dxf + "\n2\nT\n70\n0\n0\nSEQEND\n8\n0\n";
  }
  const std::string block = "0\nBLOCK\n8\n0\n2\nB\n70\n2\n10\n0\n20\n0\n30\n0\n0\nENDBLK\n8\n0\n";
  const auto [quick, engine] = ReadBoth(Drawing12(block, list, header));
  for (const auto* d : {&quick, &engine}) {
    SCOPED_TRACE(d == &quick ? "quick" : "engine");
    ASSERT_EQ(d->texts.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(qbase::ToUtf8(d->texts[i].text), qbase::ToUtf8(cases[i].shown)) << cases[i].dxf;
  }
}

// Without extents in the header, a text counts by its box: the capitals' top and the
// run of its characters to the left of a right-justified alignment point.
TEST_F(QuickRead, TextsCountInTheExtentsByTheirBoxes) {
  const auto [quick, engine] =
      ReadBoth(Drawing12("", "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n"
                             "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2\n1\nRIGHT SIDE\n72\n2\n11\n10\n21\n5\n"));
  for (const Drawing* d : {&quick, &engine}) {
    SCOPED_TRACE(d == &engine ? "engine" : "quick");
    ASSERT_TRUE(d->hasExtents);
    EXPECT_LT(d->extents.left(), -5);  // ten capitals of 2 are wider than 15
    EXPECT_DOUBLE_EQ(d->extents.right(), 10);
    EXPECT_DOUBLE_EQ(d->extents.top(), 0);  // the line; y runs upwards in the extents
    EXPECT_NEAR(d->extents.bottom(), 7, 1e-9);
  }
}

// A circle or arc of negative radius is drawn by the radius's size, one of radius 0 not
// at all, by both readers (the engine's repair takes them so).
TEST_F(QuickRead, NegativeRadiiCountByTheirSize) {
  const auto [quick, engine] =
      ReadBoth(Drawing12("", "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n-2\n0\nCIRCLE\n8\n0\n10\n5\n20\n0\n40\n0\n"
                             "0\nARC\n8\n0\n10\n9\n20\n0\n40\n-3\n50\n0\n51\n90\n"));
  for (const Drawing* d : {&quick, &engine}) {
    SCOPED_TRACE(d == &engine ? "engine" : "quick");
    ASSERT_EQ(d->objects.size(), 2u);
    EXPECT_EQ(d->objects[0].radius, 2);
    EXPECT_EQ(d->objects[1].radius, 3);
  }
}

// A 3-D face shows its visible edges, by both readers.
TEST_F(QuickRead, FacesShowTheirVisibleEdges) {
  const auto [quick, engine] =
      ReadBoth(Drawing12("", "0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n4\n21\n0\n31\n0\n12\n4\n22\n3\n32\n0\n"
                             "13\n0\n23\n3\n33\n0\n70\n10\n"));
  for (const Drawing* d : {&quick, &engine}) {
    SCOPED_TRACE(d == &engine ? "engine" : "quick");
    // Edges 2 and 4 are hidden: the first (along y = 0) and the third (along y = 3) show.
    ASSERT_EQ(d->objects.size(), 2u);
    ExpectPoint(d->objects[0].points[0], 0, 0);
    ExpectPoint(d->objects[0].points[1], 4, 0);
    ExpectPoint(d->objects[1].points[0], 4, 3);
    ExpectPoint(d->objects[1].points[1], 0, 3);
  }
}

// Meshes show their wires, by both readers: a polygon mesh its rows (here closed) and
// columns, a polyface mesh the visible edges of its faces; a face naming a vertex the
// mesh lacks is left out.
TEST_F(QuickRead, MeshesShowTheirWires) {
  auto vertex = [](double x, double y, int flags, std::string indexes = "") {
    return "0\nVERTEX\n8\n0\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n30\n0\n70\n" +
           std::to_string(flags) + "\n" + indexes;
  };
  const std::string grid = "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n48\n71\n2\n72\n3\n" +
                           vertex(0, 0, 64) + vertex(1, 0, 64) + vertex(2, 0, 64) + vertex(0, 1, 64) +
                           vertex(1, 1, 64) + vertex(2, 1, 64) + "0\nSEQEND\n8\n0\n";
  const std::string faces = "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n64\n71\n4\n72\n3\n" +
                            vertex(10, 0, 192) + vertex(12, 0, 192) + vertex(12, 2, 192) + vertex(10, 2, 192) +
                            vertex(0, 0, 128, "71\n1\n72\n2\n73\n3\n74\n4\n") +
                            vertex(0, 0, 128, "71\n1\n72\n-3\n73\n4\n") +
                            vertex(0, 0, 128, "71\n1\n72\n2\n73\n9\n") + "0\nSEQEND\n8\n0\n";
  const auto [quick, engine] = ReadBoth(Drawing12("", grid + faces));
  const std::vector<std::pair<std::vector<QPointF>, bool>> expected = {
      {{{0, 0}, {1, 0}, {2, 0}}, true},
      {{{0, 1}, {1, 1}, {2, 1}}, true},
      {{{0, 0}, {0, 1}}, false},
      {{{1, 0}, {1, 1}}, false},
      {{{2, 0}, {2, 1}}, false},
      {{{10, 0}, {12, 0}, {12, 2}, {10, 2}}, true},
      {{{10, 0}, {12, 2}}, false},  // the edge from corner 3 is hidden
      {{{10, 2}, {10, 0}}, false}};
  for (const Drawing* d : {&quick, &engine}) {
    SCOPED_TRACE(d == &engine ? "engine" : "quick");
    ASSERT_EQ(d->objects.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(k);
      const auto& o = d->objects[k];
      EXPECT_EQ(o.closed, expected[k].second);
      ASSERT_EQ(o.points.size(), expected[k].first.size());
      for (std::size_t i = 0; i < o.points.size(); ++i)
        ExpectPoint(o.points[i], expected[k].first[i].x(), expected[k].first[i].y());
    }
  }
}

// Points as the drawing's point style shows them: a dot, nothing, or a figure of the
// point size (drawing units, or a percentage of the extents' height).
TEST_F(QuickRead, PointStyles) {
  struct Case {
    int mode;
    double size;
    std::size_t objects;  // shown
    double reach;         // of the farthest point from the location
  } cases[] = {{0, 0, 1, 0},  {1, 0, 0, 0},
               {2, 4, 2, 2},  {3, 4, 2, std::sqrt(8.0)},
               {33, 4, 1, 2}, {98, -10, 4, 2.5 * std::sqrt(2.0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string dxf =
        "0\nSECTION\n2\nHEADER\n9\n$PDMODE\n70\n" + std::to_string(c.mode) + "\n9\n$PDSIZE\n40\n" +
        std::to_string(c.size) + "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
        "0\nPOINT\n8\n0\n10\n10\n20\n5\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n0\n21\n50\n0\nENDSEC\n0\nEOF\n";
    const QuickDrawing q = Read(dxf);
    std::size_t shown = 0;
    double reach = 0;
    for (std::size_t k = 0; k < q.drawing.objects.size(); ++k) {
      const auto& o = q.drawing.objects[k];
      if (o.points.empty() && o.radius == 0) continue;
      if (!o.points.empty() && o.points[0] == QPointF(0, 0)) continue;  // the line
      ++shown;
      for (QPointF p : o.points) reach = std::max(reach, std::hypot(p.x() - 10, p.y() - 5));
      reach = std::max(reach, o.radius);
    }
    EXPECT_EQ(shown, c.objects);
    EXPECT_NEAR(reach, c.reach, 1e-9);
  }
}

// A block that refers to itself, or blocks nested over and over, end the reading.
TEST_F(QuickRead, SelfReferringBlocksEnd) {
  const std::string selfRef = "0\nBLOCK\n8\n0\n2\nLOOP\n70\n0\n10\n0\n20\n0\n30\n0\n"
                              "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
                              "0\nINSERT\n8\n0\n2\nLOOP\n10\n1\n20\n0\n30\n0\n0\nENDBLK\n8\n0\n";
  const QuickDrawing q = Read(Drawing12(selfRef, "0\nINSERT\n8\n0\n2\nLOOP\n10\n0\n20\n0\n30\n0\n"));
  EXPECT_EQ(q.drawing.objects.size(), 16u);
}

TEST_F(QuickRead, NoDxfTextIsRefused) {
  for (const std::string& text : {std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), std::string("hello\nworld\n"),
                                  std::string("")}) {
    bool ok = true;
    Read(text, &ok);
    EXPECT_FALSE(ok);
  }
}

// Small drawings of one figure kind each, made by ezdxf: the quick picture, the engine's
// picture with references kept (drawn from their blocks) and with them exploded by the
// program's settings hold the same ink, and each lies on ezdxf's own rendering and ezdxf's
// on it.
TEST_F(QuickRead, FiguresMatchTheEngineAndEzdxf) {
  const auto explode = qbase::ReadWholeFile(std::string(QUILLARCH_SOURCE_DIR) + "/resources/EXPLODE.CHG");
  ASSERT_TRUE(explode.has_value());
  const std::string program = home_.Folder("program");
  const int width = 300, height = 200;
  for (const char* kind : {"solids", "curves", "blocks", "mtext", "texts"}) {
    SCOPED_TRACE(kind);
    const std::string path = home_.Folder("data") + kind + ".dxf";
    const std::string command = std::string(QUILLARCH_PYTHON) + " " + QUILLARCH_SOURCE_DIR +
                                "/pravlet/tests/make_figures.py " + kind + " '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "ezdxf could not make the drawing";
    QuickDrawing quick;
    ASSERT_TRUE(pravlet::ReadDrawingQuickly(path, &quick));
    std::vector<std::pair<std::string, QImage>> pictures = {
        {"quick", pravlet::PaintDrawing(quick.drawing, width, height, true)}};
    for (bool exploded : {false, true}) {
      if (exploded) {
        ASSERT_TRUE(qbase::WriteFileSafely(program + "EXPLODE.CHG", *explode));
      }
      Drawing engine;
      ASSERT_TRUE(pravlet::ReadDrawing(path, &engine));
      pictures.push_back({exploded ? "exploded" : "engine", pravlet::PaintDrawing(engine, width, height, true)});
      qbase::RemoveFile(program + "EXPLODE.CHG");
    }
    // The engine lays multi-line texts out by its own character widths, wider than the
    // fonts', so that its lines wrap sooner than ezdxf's: there the quick picture follows
    // the engine alone.
    const bool byEzdxf = std::string(kind) != "mtext";
    const QImage ezdxf = pravlet::testing::EzdxfPicture(path, home_.Folder("data") + "ezdxf.png", width, height);
    ASSERT_FALSE(ezdxf.isNull()) << "ezdxf could not render it";
    if (const char* keep = std::getenv("PRAVLET_KEEP_PICTURES")) {
      for (const auto& [name, image] : pictures)
        image.save(QString::fromStdString(std::string(keep) + "/" + kind + "-" + name + ".png"));
      ezdxf.save(QString::fromStdString(std::string(keep) + "/" + kind + "-ezdxf.png"));
    }
    for (std::size_t a = 0; a < pictures.size(); ++a) {
      SCOPED_TRACE(pictures[a].first);
      const auto onEzdxf = pravlet::testing::InkNear(pictures[a].second, ezdxf);
      ASSERT_GT(onEzdxf.ink, 200);
      if (byEzdxf) {
        EXPECT_GE(onEzdxf.near, onEzdxf.ink * 95 / 100) << onEzdxf.near << " of " << onEzdxf.ink << " near ezdxf's ink";
        // And ezdxf's ink near ours: texts as large as ezdxf draws them.
        const auto back = pravlet::testing::InkNear(ezdxf, pictures[a].second, 2, 0);
        EXPECT_GE(back.near, back.ink * 95 / 100) << back.near << " of " << back.ink << " of ezdxf's ink near ours";
      }
      for (std::size_t b = 0; b < pictures.size(); ++b) {
        if (a == b) continue;
        const auto near = pravlet::testing::InkNear(pictures[a].second, pictures[b].second, 2, 0);
        EXPECT_GE(near.near, near.ink * 95 / 100)
            << near.near << " of " << near.ink << " near the ink of " << pictures[b].first;
      }
    }
  }
}

// Real drawings: the quick picture and the engine's picture hold the same ink, and the
// quick picture lies on ezdxf's own rendering.
class QuickReadCorpus : public QuickRead {
 protected:
  void SetUp() override {
    QuickRead::SetUp();
    QBASE_REQUIRE_SHARED_CORPUS();
  }
};

TEST_F(QuickReadCorpus, PicturesMatchTheEngineAndEzdxf) {
  const auto& corpus = qbase::testing::Corpus::Get();
  // The engine explodes references and dimensions as the installed program's settings ask.
  const auto explode = qbase::ReadWholeFile(std::string(QUILLARCH_SOURCE_DIR) + "/resources/EXPLODE.CHG");
  ASSERT_TRUE(explode.has_value());
  ASSERT_TRUE(qbase::WriteFileSafely(home_.Folder("program") + "EXPLODE.CHG", *explode));
  const int width = 300, height = 200;
  int compared = 0;
  // References, dimensions, polylines with arcs, texts, Japanese texts, colours, hatches and
  // multi-line texts.
  for (const char* name : {"dxf/ASCII_R12.dxf", "dxf/6_closed_loop_with_arcs.dxf", "dxf/multi_insert_with_attribs.dxf",
                           "dxf/dimension_in_block.dxf", "dxf/text_alignments.dxf", "dxf/small_r13.dxf",
                           "dxf-jp/japanese_R12.dxf", "dxf/5_us_states.dxf", "dxf/colors.dxf", "dxf/hatches_1.dxf",
                           "dxf-jp/japanese_R2000.dxf"}) {
    const std::string path = corpus.SharedPath(name);
    SCOPED_TRACE(path);
    QuickDrawing quick;
    Drawing engine;
    if (!pravlet::ReadDrawing(path, &engine)) continue;
    ASSERT_TRUE(pravlet::ReadDrawingQuickly(path, &quick));
    const QImage ours = pravlet::PaintDrawing(quick.drawing, width, height, true);
    const QImage theirs = pravlet::PaintDrawing(engine, width, height, true);
    const auto there = pravlet::testing::InkNear(ours, theirs, 2, 0);
    const auto back = pravlet::testing::InkNear(theirs, ours, 2, 0);
    if (back.ink < 40) continue;  // what the engine draws of it is too little to judge
    // Aligned texts start where the engine places them by their widths, a little off.
    EXPECT_GE(there.near, there.ink * 90 / 100) << there.near << " of " << there.ink << " near the engine's ink";
    EXPECT_GE(back.near, back.ink * 95 / 100) << back.near << " of " << back.ink << " of the engine's ink near ours";
    ++compared;
  }
  EXPECT_GE(compared, 6);

  for (const char* name : {"dxf/multi_insert_with_attribs.dxf", "dxf/6_closed_loop_with_arcs.dxf", "dxf/hatches_1.dxf",
                           "dxf/colors.dxf"}) {
    const std::string path = corpus.SharedPath(name);
    SCOPED_TRACE(path);
    QuickDrawing quick;
    ASSERT_TRUE(pravlet::ReadDrawingQuickly(path, &quick));
    const QImage ours = pravlet::PaintDrawing(quick.drawing, width, height, true);
    const std::string png = home_.Folder("data") + "ezdxf.png";
    const QImage theirs = pravlet::testing::EzdxfPicture(path, png, width, height);
    ASSERT_FALSE(theirs.isNull()) << "ezdxf could not render it (python3-ezdxf and python3-matplotlib are installed "
                                     "by scripts/setup)";
    const auto [ink, near] = pravlet::testing::InkNear(ours, theirs);
    ASSERT_GT(ink, 40);
    EXPECT_GE(near, ink * 95 / 100) << near << " of " << ink << " ink pixels lie within 2 pixels of ezdxf's";
  }
}

}  // namespace

// Blocks that reference each other `fan` times a level over `levels` levels, or one
// reference arrayed rows x columns at each level: a few kilobytes of file that stand for
// fan^levels lines.
std::string NestedReferences(int levels, int fan, bool arrayed) {
  std::string blocks = LineBlock("L0");
  for (int level = 1; level <= levels; ++level) {
    blocks += "0\nBLOCK\n8\n0\n2\nL" + std::to_string(level) + "\n70\n0\n10\n0\n20\n0\n30\n0\n";
    const std::string inner = "L" + std::to_string(level - 1);
    if (arrayed)
      blocks += "0\nINSERT\n8\n0\n2\n" + inner + "\n10\n0\n20\n0\n30\n0\n70\n" + std::to_string(fan) + "\n71\n" +
                std::to_string(fan) + "\n44\n3\n45\n3\n";
    else
      for (int k = 0; k < fan; ++k)
        blocks += "0\nINSERT\n8\n0\n2\n" + inner + "\n10\n" + std::to_string(3 * k) + "\n20\n0\n30\n0\n";
    blocks += "0\nENDBLK\n8\n0\n";
  }
  return Drawing12(blocks, "0\nINSERT\n8\n0\n2\nL" + std::to_string(levels) + "\n10\n0\n20\n0\n30\n0\n");
}

// Both readers stop at the preview's budget, with what fits it read and the drawing marked
// cut, however many times over the references multiply; a drawing within it is whole.
TEST_F(QuickRead, ReferencesThatMultiplyStopAtThePreviewsBudget) {
  const struct {
    const char* name;
    int levels, fan;
    bool arrayed, cut;
  } cases[] = {{"1e3 lines", 3, 10, false, false},
               {"1e9 lines by nesting", 9, 10, false, true},
               {"1e12 lines by arrays", 4, 1000, true, true},
               {"a deep chain of empty arrays", 15, 1000, true, true}};
  for (const auto& c : cases) {
    std::string text = NestedReferences(c.levels, c.fan, c.arrayed);
    if (std::string(c.name).find("empty") != std::string::npos)
      text.replace(text.find("0\nLINE\n"), text.find("0\nENDBLK\n") - text.find("0\nLINE\n"), "");
    const auto [quick, engine] = ReadBoth(text);
    for (const Drawing* d : {&quick, &engine}) {
      const char* road = d == &quick ? "quick" : "engine";
      EXPECT_EQ(d->cut, c.cut) << c.name << ", " << road;
      EXPECT_LE(d->objects.size(), pravlet::PreviewBudget::kMostObjects) << c.name << ", " << road;
      if (!c.cut) EXPECT_EQ(d->objects.size(), 1000u) << c.name << ", " << road;
    }
    // The preview says so in red (colour 1) in its lower left corner; the drawing is white.
    const QImage preview = pravlet::PaintDrawing(engine, 120, 90, true);
    int red = 0;
    for (int y = 45; y < 90; ++y)
      for (int x = 0; x < 60; ++x)
        red += qRed(preview.pixel(x, y)) > 128 && qGreen(preview.pixel(x, y)) < 64 && qBlue(preview.pixel(x, y)) < 64;
    EXPECT_EQ(red > 0, c.cut) << c.name;
  }
}

// A damaged file the quick read refuses (its groups slip out of step in a block, which the
// engine's repair mends) whose 10,000 x 1,000 array of a ten-line block the engine's import
// would explode to 10^8 lines: the preview's read gives up within the preview's budget
// instead of filling hundreds of megabytes.
TEST_F(QuickRead, TheEnginesReadForAPreviewExplodesNoMoreThanItsBudget) {
  const std::string path = std::string(QUILLARCH_TESTDATA_DIR) + "/fuzz/pravlet/damaged-minsert-array-1e7.dxf";
  ASSERT_TRUE(qbase::IsFile(path));
  // The program's own settings, which explode block references on import.
  const auto explode = qbase::ReadWholeFile(std::string(QUILLARCH_SOURCE_DIR) + "/resources/EXPLODE.CHG");
  ASSERT_TRUE(explode);
  ASSERT_TRUE(qbase::WriteFileSafely(home_.Folder("program") + "EXPLODE.CHG", *explode));
  QuickDrawing quick;
  EXPECT_FALSE(pravlet::ReadDrawingQuickly(path, &quick));
  EngineStat before{}, after{};
  getEngineStat(&before);
  Drawing preview;
  pravlet::ReadDrawingForPreview(path, &preview);
  getEngineStat(&after);
  EXPECT_LE(preview.objects.size(), pravlet::PreviewBudget::kMostObjects);
  constexpr std::uint32_t kPreviewMemory = 100u << 20;
  EXPECT_LE(after.peakMemory, std::max(before.peakMemory, kPreviewMemory));
}
