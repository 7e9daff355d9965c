// MLINE explosion: element lines, joints, caps and fill from the style.
#include <cmath>
#include <cstdio>

#include "convert/downgrade.h"
#include "convert/explode_mline.h"
#include "tests/convert_figures_support.h"

namespace tessaly::testing {
namespace {

using Strings = std::vector<std::string>;

// A data set as "TYPE points colour", coordinates rounded to 1e-6.
std::string describe(const Dat& dat) {
  // Rounding leaves -0.0 for tiny negative values; adding 0.0 turns it into 0.0, so that %g never
  // prints "-0" where an expected string has "0".
  auto r = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
  // Only x and y are printed, so a wrong z would go unnoticed here.
  auto pt = [&](const Dat& d, int code) {
    Point3D p = dxfValVecToPoint(componentField(d, code));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g,%g", r(p.x), r(p.y));
    return std::string(buf);
  };
  // The colour is appended only when the data set has one of its own, so an expected string with "
  // c1" also checks that the field was written.
  std::string colour = fieldPresent(&dat.attr.color) ? " c" + std::to_string(fieldInt(&dat.attr.color)) : "";
  char buf[160];
  switch (dat.type) {
    case DT_LINE: return "LINE " + pt(dat, 10) + " " + pt(dat, 11) + colour;
    case DT_ARC:
      std::snprintf(buf, sizeof buf, "ARC %s r%g %g..%g", pt(dat, 10).c_str(), r(fieldReal(componentField(dat, 40))),
                    r(fieldReal(componentField(dat, 50))), r(fieldReal(componentField(dat, 51))));
      return buf + colour;
    case DT_SOLID: return "SOLID " + pt(dat, 10) + " " + pt(dat, 11) + " " + pt(dat, 12) + " " + pt(dat, 13) + colour;
    // A type without a format of its own still yields a string, so an unexpected entity shows up
    // as a mismatch instead of being skipped.
    default: return datTypeName(dat.type);
  }
}

// The tests build one MLINE and its style as DXF text, explode data set 0 of record 0 and compare
// what is left in the entity list. The last argument of explodeMline chooses between pieces in
// place (0) and a block with an INSERT (1).
class MlineExplosion : public ConversionTest {
 protected:
  // An MLINE of the style through the vertices (along x unless a direction is
  // given), elements at the offsets in file order, each with one further parameter 0.
  static std::string mline(const char* style, int flags, double scale, const std::vector<Point2D>& vertices,
                           const std::vector<double>& offsets, const char* parameters = nullptr) {
    // Bit 2 of the flags closes the MLINE; the neighbours of the first and last vertex are then
    // found by wrapping round with the modulo below.
    const std::size_t n = vertices.size();
    const bool closed = flags & 2;
    char buf[256];
    // The scale is only written to group 40 and never multiplied into the offsets, so a case with
    // scale -1 keeps its element lines where they are and changes nothing but the caps.
    std::snprintf(buf, sizeof buf, "0|MLINE|5|30|8|0|2|%s|40|%g|70|0|71|%d|72|%zu|73|%zu|10|0|20|0|30|0", style, scale,
                  flags, n, offsets.size());
    std::string out = buf;
    // A quarter turn to the left: (1,0) becomes (0,1). Positive offsets therefore lie to the left
    // of the drawing direction.
    auto left = [](Point2D d) { return Point2D{-d.y, d.x}; };
    for (std::size_t v = 0; v < n; ++v) {
      // Segment direction, and the miter halving the turn (the end vertices' across their segment).
      bool hasNext = v + 1 < n || closed, hasPrevious = v > 0 || closed;
      Point2D out_ = hasNext ? vecNormalize2D(vecSub2D(vertices[(v + 1) % n], vertices[v])) : Point2D{};
      Point2D in = hasPrevious ? vecNormalize2D(vecSub2D(vertices[v], vertices[(v + n - 1) % n])) : out_;
      if (!hasNext) out_ = in;
      Point2D miter = vecNormalize2D(vecAdd2D(left(in), left(out_)));
      // Offsets are measured across the segment but written along the miter, which is longer by 1
      // / cos of half the turn. At the corner (10,0) from +x to +y the miter is (-0.7071, 0.7071)
      // and the stretch 1.41421; offset 0.5 gives 0.707107 along it, the point (9.5, 0.5).
      double stretch = 1 / vecDot2D(miter, left(out_));
      std::snprintf(buf, sizeof buf, "|11|%g|21|%g|31|0|12|%.12g|22|%.12g|32|0|13|%.12g|23|%.12g|33|0", vertices[v].x,
                    vertices[v].y, out_.x, out_.y, miter.x, miter.y);
      out += buf;
      for (double o : offsets) {
        // Given parameters replace the groups of each element at each vertex, which is how a test
        // writes a parameter count of 0.
        if (parameters) {
          out += parameters;
          continue;
        }
        std::snprintf(buf, sizeof buf, "|74|2|41|%.12g|41|0|75|0", o * stretch);
        out += buf;
      }
    }
    return dxfText({out.c_str()});
  }
  // The elements string brings its own count in group 71, so the head ends with the separator. The
  // style's 62|2 is the fill colour that the expected SOLIDs show as c2.
  static std::string style(const char* name, int flags, const char* elements) {
    std::string head =
        "0|MLINESTYLE|5|40|2|" + std::string(name) + "|70|" + std::to_string(flags) + "|3||62|2|51|90|52|90|";
    return dxfText({(head + elements).c_str()});
  }
  // What was logged while preparing is dropped, so a later look at the log finds only the lines of
  // the explosion.
  void prepareMline(const std::string& entity, const std::string& styles) {
    prepareWithObjects(entity, styles);
    takeLog();
  }
  // Data sets are listed in stored order, so comparing with an expected list checks the drawing
  // order of the pieces as well as their geometry.
  static Strings entities() {
    Strings out;
    DbListEntry& l = list(DB_CNV, LK_ENTITIES);
    for (int r = 0; r < l.count; ++r)
      for (int d = 0; d < l.records[r].datCount; ++d) out.push_back(describe(l.records[r].dats[d]));
    return out;
  }
};

// Colour 1 belongs to offset 0.5 and colour 3 to offset -0.5 in both element lists; only the order
// in the file differs, so the colours tell which element a piece came from.
const char* const kTwo = "71|2|49|0.5|62|1|6|BYLAYER|49|-0.5|62|3|6|BYLAYER";
const char* const kTwoLowestFirst = "71|2|49|-0.5|62|3|6|BYLAYER|49|0.5|62|1|6|BYLAYER";

TEST_F(MlineExplosion, ElementsJointsCapsAndFillFromTheStyle) {
  struct Case {
    const char* name;
    // Bits as the cases use them: 1 fill, 2 joints, 16 and 256 line caps at the start and the end,
    // 64 and 1024 round caps at the start and the end.
    int styleFlags;
    const char* elements;
    // Bit 2 closes the MLINE; bits 4 and 8 suppress the caps at its start and its end.
    int flags;
    double scale;
    std::vector<Point2D> vertices;
    // A joint or cap is cut into one part per element, each in that element's colour: the cap from
    // 0,0.5 to 0,-0.5 becomes a c1 line to 0,0 and a c3 line from there. The list is left empty
    // for the two cases that are checked by their names below.
    Strings expected;
    std::vector<double> offsets = {0.5, -0.5};  // in the style's order
  } cases[] = {
      {"two elements, nothing else: two LINEs",
       0,
       kTwo,
       1,
       1,
       {{0, 0}, {10, 0}},
       {"LINE 0,0.5 10,0.5 c1", "LINE 0,-0.5 10,-0.5 c3"}},
      {"stored lowest offset first: joints still run from the highest",
       2,
       kTwoLowestFirst,
       1,
       1,
       {{0, 0}, {10, 0}, {10, 10}},
       {"LINE 9.5,0.5 10,0 c1", "LINE 10,0 10.5,-0.5 c3", "LINE 0,0.5 9.5,0.5 c1", "LINE 9.5,0.5 9.5,10 c1",
        "LINE 0,-0.5 10.5,-0.5 c3", "LINE 10.5,-0.5 10.5,10 c3"},
       {-0.5, 0.5}},
      {"closed: joints at every vertex, the closing segment, no caps",
       2 | 16 | 256,
       kTwo,
       1 | 2,
       1,
       {{0, 0}, {4, 0}, {4, 4}},
       {}},
      {"caps suppressed by the MLINE's flags", 16 | 256 | 64 | 1024, kTwo, 1 | 4 | 8, 1, {{0, 0}, {10, 0}}, {}},
      {"line caps at both ends",
       16 | 256,
       kTwo,
       1,
       1,
       {{0, 0}, {10, 0}},
       {"LINE 0,0.5 0,0 c1", "LINE 0,0 0,-0.5 c3", "LINE 10,0.5 10,0 c1", "LINE 10,0 10,-0.5 c3",
        "LINE 0,0.5 10,0.5 c1", "LINE 0,-0.5 10,-0.5 c3"}},
      {"round caps bulge outwards with scale 1",
       64 | 1024,
       kTwo,
       1,
       1,
       {{0, 0}, {10, 0}},
       {"ARC 0,0 r0.5 90..180 c1", "ARC 0,0 r0.5 180..270 c3", "ARC 10,0 r0.5 270..0 c3", "ARC 10,0 r0.5 0..90 c1",
        "LINE 0,0.5 10,0.5 c1", "LINE 0,-0.5 10,-0.5 c3"}},
      {"round caps with scale -1 bulge the other way",
       64 | 1024,
       kTwo,
       1,
       -1,
       {{0, 0}, {10, 0}},
       {"ARC 0,0 r0.5 270..0 c3", "ARC 0,0 r0.5 0..90 c1", "ARC 10,0 r0.5 90..180 c1", "ARC 10,0 r0.5 180..270 c3",
        "LINE 0,0.5 10,0.5 c1", "LINE 0,-0.5 10,-0.5 c3"}},
      {"fill between the elements in the fill colour",
       1,
       kTwo,
       1,
       1,
       {{0, 0}, {10, 0}},
       {"SOLID 0,0.5 10,0.5 0,-0.5 10,-0.5 c2", "LINE 0,0.5 10,0.5 c1", "LINE 0,-0.5 10,-0.5 c3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings("");
    prepareMline(mline("S", c.flags, c.scale, c.vertices, c.offsets), style("S", c.styleFlags, c.elements));
    explodeMline(DB_CNV, LK_ENTITIES, 0, 0, 0);
    Strings got = entities();
    // The start of the name selects this check. A renamed case would fall through to the
    // comparison with its empty list and fail.
    if (std::string(c.name).rfind("closed", 0) == 0) {
      // 3 joints of two half lines, 3 segments of each element.
      EXPECT_EQ(got.size(), 12u);
      EXPECT_EQ(std::count(got.begin(), got.end(), "LINE 4,4.207107 4,4 c1"), 0);
      EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& s) { return s.rfind("ARC", 0) == 0; }), 0);
      continue;
    }
    // The style asks for line and round caps at both ends, yet only the two element lines may
    // remain.
    if (std::string(c.name).rfind("caps suppressed", 0) == 0) {
      EXPECT_EQ(got, (Strings{"LINE 0,0.5 10,0.5 c1", "LINE 0,-0.5 10,-0.5 c3"}));
      continue;
    }
    EXPECT_EQ(got, c.expected);
  }
}

// The style has the fill bit and a round cap at the start only, so the end of the MLINE
// contributes no arcs.
TEST_F(MlineExplosion, SolidCnv2DropsTheFillAndAHalfRoundCapIsThirteenSectors) {
  prepareMline(mline("S", 1, 1, {{0, 0}, {10, 0}}, {0.5, -0.5}), style("S", 1 | 64, kTwo));
  settings("SOLID_CNV\n2\n");
  explodeMline(DB_CNV, LK_ENTITIES, 0, 0, 0);
  EXPECT_EQ(entities(), (Strings{"ARC 0,0 r0.5 90..180 c1", "ARC 0,0 r0.5 180..270 c3", "LINE 0,0.5 10,0.5 c1",
                                 "LINE 0,-0.5 10,-0.5 c3"}));
  // The first explosion has replaced the MLINE by its pieces, so the drawing is prepared anew
  // before the second run.
  prepareMline(mline("S", 1, 1, {{0, 0}, {10, 0}}, {0.5, -0.5}), style("S", 1 | 64, kTwo));
  settings("");
  explodeMline(DB_CNV, LK_ENTITIES, 0, 0, 0);
  Strings got = entities();
  // One SOLID fills the single segment and thirteen fill the half circle of the start cap.
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& s) { return s.rfind("SOLID", 0) == 0; }),
            1 + 13);
}

TEST_F(MlineExplosion, BlockModeNamesAUniqueBlockAndKeepsTheHandle) {
  settings("");
  std::string blocks = dxfText({"0|BLOCK|8|0|2|MLINE_0|70|0|10|0|20|0|30|0", "0|ENDBLK|8|0"});
  prepareWithObjects(mline("S", 1, 1, {{0, 0}, {10, 0}}, {0.5, -0.5}), style("S", 0, kTwo), blocks);
  // With the counter at 0 the first name to try is MLINE_0, which the drawing already uses, so the
  // explosion is forced to find another.
  blockNameCounters().mline = 0;
  explodeMline(DB_CNV, LK_ENTITIES, 0, 0, 1);
  ASSERT_EQ(types(), Strings{"INSERT"});
  std::string name = text(at(0), 2);
  EXPECT_NE(name, "MLINE_0");
  EXPECT_EQ(name.rfind("MLINE_", 0), 0u);
  // The INSERT takes over the handle of the MLINE, hexadecimal 30 from group 5.
  EXPECT_EQ(at(0).handleLow, 0x30u);
  ASSERT_NE(block(name.c_str()), nullptr);
  // BLOCK and ENDBLK plus one LINE for each of the two elements.
  EXPECT_EQ(block(name.c_str())->datCount, 2 + 2);
}

TEST_F(MlineExplosion, DamagedCountsEndQuicklyAndAOneVertexMlineIsRemovedWithItsLogLine) {
  settings("");
  // Flags 1 leave the MLINE open; with a single vertex it has no segment to draw.
  prepareMline(mline("S", 1, 1, {{3, 3}}, {0.5, -0.5}), style("S", 0, kTwo));
  explodeMline(DB_CNV, LK_ENTITIES, 0, 0, 0);
  EXPECT_EQ(entities(), Strings{});
  EXPECT_TRUE(
      logHas(takeLogWithoutLines(), "＊ 頂点が2つ未満の開いたMLINE要素（N行目）は分解できませんので、削除しました。"));

  // A parameter count of 0 gives no parameters: the elements lie on the vertices and draw nothing.
  prepareMline(mline("S", 1, 1, {{0, 0}, {10, 0}}, {0.5, -0.5}, "|74|0|41|7|41|7|75|0"), style("S", 2, kTwo));
  explodeMline(DB_CNV, LK_ENTITIES, 0, 0, 0);
  EXPECT_EQ(entities(), Strings{});

  // Vertex and element counts far beyond the groups there are.
  std::string huge = mline("S", 1, 1, {{0, 0}, {10, 0}}, {0.5, -0.5});
  // The search text is six bytes long, as many as are replaced. If it were not found, replace
  // would throw, so the test cannot pass with the counts unchanged.
  huge.replace(huge.find(" 72\n2\n"), 6, " 72\n2000000000\n");
  huge.replace(huge.find(" 73\n2\n"), 6, " 73\n2000000000\n");
  prepareMline(huge, style("S", 0, kTwo));
  explodeMline(DB_CNV, LK_ENTITIES, 0, 0, 0);
  // The bound only requires that the output follows the groups present and not the counts claimed.
  EXPECT_LE(entities().size(), 4u);
}

}  // namespace
}  // namespace tessaly::testing
