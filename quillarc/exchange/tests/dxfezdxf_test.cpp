// Files of the writer read back by ezdxf (tools/exchange/dxfdump.py): every file opens,
// its audit finds nothing to fix, and its geometry is the figures' geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_fixture.h"
#include "exchange/ezdxf_dump.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "solvers/ellipse.h"

using namespace quillarc;
using namespace quillarc::testing;

namespace {

// Writes figure drawings to DXF, has ezdxf read each file back, and compares the dump with
// expected rows of strings. Expectation computes those rows from the figures, the conversion
// parameters and the DXF input without calling the writer, so its rules must follow the writer's.
// Rows are matched by position, so the expected list must be in file order: the image first if
// there is one, then the figures in drawing order. The later tests skip Expectation and check
// selected dump fields by index.
constexpr double kPi = 3.14159265358979323846;
// The page height that y is mirrored on: figures count y downwards and DXF counts it upwards, so a
// figure at y 10 is expected at 90 before unit and scale.
constexpr double kH = 100.0;

using Dump = EzdxfDump;

// Two lower-case digits per byte, so "AB" gives "4142". The result has no spaces or raw cp932
// bytes, and an empty string becomes "-" so that the field still shows something.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out.empty() ? "-" : out;
}
// Seventeen significant digits bring a double back unchanged from its text, so the rounding here
// adds nothing to the comparison.
std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// What the figures should come back as, by the conversion rules of the output.
class Expectation {
 public:
  // Keeps references to both arguments, so they must outlive the object. Lengths are multiplied by
  // u_ (1/25.4 for inches) and by s_, which stays 1 unless scaleFlag is set.
  Expectation(const CnvParams& p, const DxfInput& in) : p_(p), in_(in) {
    u_ = p.CNVUNIT == 1 ? 1.0 / 25.4 : 1.0;
    if (in.scaleFlag) s_ = static_cast<double>(in.scaleDenominator) / in.scaleNumerator;
  }

  // Appends the rows for one figure: two for an arrow, one per line for a text, and none for an
  // ellipse, elliptic arc or fill in R12. It returns void because the ASSERT inside needs that; a
  // failed ASSERT leaves only this call.
  void Add(const CFigure* f, std::vector<std::vector<std::string>>* out) const {
    const int type = f->GetType();
    const bool r14 = p_.OUTTYPE < 2;
    int lineType = 0, width = 0;
    f->GetLineStyle(&lineType, &width);
    // The four fields each row begins with: entity, layer in hexadecimal, line type and colour.
    // Geometry therefore starts at index 4. A text is CONTINUOUS whatever its own line style says.
    auto head = [&](const char* entity) {
      return std::vector<std::string>{entity, Hex(Layer(f, type, width)),
                                      type == kFigText ? "CONTINUOUS" : kLineTypes[lineType],
                                      std::to_string(Colour(f, type, width))};
    };
    auto point = [&](std::vector<std::string>& v, CDPoint q) {
      v.push_back(Num(q.x * u_ * s_));
      v.push_back(Num((kH - q.y) * u_ * s_));
    };
    // The y difference is negated for the mirrored axis, and the result lies in 0 to 2 pi. With
    // centre (50, 50) and point (58, 44) it is atan2(6, 8), or 36.87 degrees.
    auto angle = [](CDPoint c, CDPoint q) {
      double a = std::atan2(-(q.y - c.y), q.x - c.x);
      return a < 0 ? a + 2 * kPi : a;
    };
    switch (type) {
      case kFigLine:
      case kFigArrow: {
        std::vector<CDPoint> pts;
        if (type == kFigLine) {
          auto* l = static_cast<const CFigLine*>(f);
          pts = {l->m_start, l->m_end};
        } else {
          auto* a = static_cast<const CFigArrow*>(f);
          pts = {a->m_p[0], a->m_p[1], a->m_p[1], a->m_p[2]};
        }
        for (std::size_t i = 0; i < pts.size(); i += 2) {
          auto v = head("LINE");
          point(v, pts[i]);
          point(v, pts[i + 1]);
          out->push_back(v);
        }
        break;
      }
      case kFigArc: {
        auto* a = static_cast<const CFigArc*>(f);
        CDPoint s = a->m_start, e = a->m_end;
        // A DXF arc runs counterclockwise from its first angle to its second, so an arc drawn the
        // other way is the same curve with its ends exchanged. The arc of BuildDrawing gives 36.87
        // to 126.87 degrees, and its twin with direction 1 gives 126.87 to 36.87.
        if (a->m_direction == 1) std::swap(s, e);
        auto v = head("ARC");
        point(v, a->m_centre);
        v.push_back(Num(a->m_radius * u_ * s_));
        v.push_back(Num(angle(a->m_centre, s) * 180 / kPi));
        v.push_back(Num(angle(a->m_centre, e) * 180 / kPi));
        out->push_back(v);
        break;
      }
      case kFigCircle: {
        auto* c = static_cast<const CFigCirc*>(f);
        auto v = head("CIRCLE");
        point(v, c->m_centre);
        v.push_back(Num(c->m_radius * u_ * s_));
        out->push_back(v);
        break;
      }
      case kFigText: {
        auto* t = static_cast<const CFigText*>(f);
        std::vector<std::string> lines(1);
        for (std::size_t i = 0; i < t->m_text.size(); ++i) {
          // Either the markup pair or CR LF starts a new line. This has to be tested before the
          // double-byte branch, since 0xF0 would also pass there as a lead byte.
          if (t->m_text.compare(i, 2, "\xF0\xC5") == 0 || t->m_text.compare(i, 2, "\r\n") == 0) {
            lines.emplace_back();
            ++i;
          } else {
            lines.back() += t->m_text[i];
            // A byte from 0x81 up takes its successor along, so the second byte of a character is
            // never examined as the start of a break.
            if (static_cast<unsigned char>(t->m_text[i]) >= 0x81 && i + 1 < t->m_text.size())
              lines.back() += t->m_text[++i];
          }
        }
        // Counted in bytes, not characters: a double-byte character counts as two widths. The
        // figure's width is that of its longest line, so "AB\r\nC" with width 12 and height 3 gets
        // the factor 12 / 2 / 3 = 2 on both lines.
        std::size_t longest = 0;
        for (auto& l : lines) longest = std::max(longest, l.size());
        const double theta = angle({0, 0}, t->m_direction);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          // The figure's position belongs to the last line, and earlier lines lie k text heights
          // above it, at right angles to the writing direction. For the text at (120, 40) with
          // height 3 and direction (0.6, -0.8), the first line is at (117.6, 38.2) before
          // mirroring.
          const double k = static_cast<double>(lines.size() - 1 - i);
          auto v = head("TEXT");
          point(v, {t->m_position.x - k * t->m_height * std::sin(theta),
                    t->m_position.y - k * t->m_height * std::cos(theta)});
          v.push_back(Num(t->m_height * u_ * s_));
          v.push_back(Num(t->m_width / static_cast<double>(longest) / t->m_height));
          v.push_back(Num(theta * 180 / kPi));
          v.push_back(Hex(lines[i]));
          out->push_back(v);
        }
        break;
      }
      case kFigPoly: {
        auto* poly = static_cast<const CFigPoly*>(f);
        auto v = head("POLYLINE");
        // The closed flag, followed by the vertex count and then x, y and width for each vertex.
        v.push_back(poly->IsOpen() ? "0" : "1");
        v.push_back(std::to_string(poly->GetCount()));
        for (const CDPoint& q : poly->m_vertices) {
          point(v, q);
          // The width follows the unit but not the scale: 2.5 stays 2.5 in a millimetre drawing at
          // scale 50, while the vertices are multiplied by 50.
          v.push_back(Num(poly->m_height * u_));
        }
        out->push_back(v);
        break;
      }
      case kFigOval:
      case kFigEArc: {
        // R12 has no ELLIPSE entity, so no row is expected there.
        if (!r14) break;
        auto* e = static_cast<const CEllipticFigure*>(f);
        // DXF gives an ellipse by its major axis and a ratio of at most 1. The rows below take m_a
        // as that axis, so a figure with b above a would need its axes exchanged first.
        ASSERT_GE(e->m_a, e->m_b) << "the figures here keep a as the major semi-axis";
        auto v = head("ELLIPSE");
        point(v, e->m_centre);
        // The end of the major axis relative to the centre, which is why the page height plays no
        // part and y only changes sign.
        v.push_back(Num(e->m_a * std::cos(e->m_rotation) * u_ * s_));
        v.push_back(Num(-e->m_a * std::sin(e->m_rotation) * u_ * s_));
        const double r = e->m_b / e->m_a;
        v.push_back(Num(r));
        double t1 = 0, t2 = 2 * kPi;
        if (type == kFigEArc) {
          auto* arc = static_cast<const CFigEArc*>(f);
          // The ellipse parameter, not the geometric angle: dividing y by the ratio stretches the
          // ellipse to a circle of radius a first. With a 20 and b 8, the local point (0, -8)
          // becomes (0, 20) and gives pi / 2.
          auto param = [&](CDPoint q) {
            CDPoint l = ToLocalFrame(q, e->m_centre, std::sin(e->m_rotation), std::cos(e->m_rotation));
            double t = std::atan2(-l.y / r, l.x);
            return t < 0 ? t + 2 * kPi : t;
          };
          t1 = param(arc->m_start);
          t2 = param(arc->m_end);
          // Keeps the start below the end when the arc passes parameter 0: 5.5 to 2 becomes about
          // -0.78 to 2.
          if (t2 < t1) t1 -= 2 * kPi;
        }
        v.push_back(Num(t1));
        v.push_back(Num(t2));
        out->push_back(v);
        break;
      }
      case kFigFill: {
        if (!r14) break;
        auto* fill = static_cast<const CFigFill*>(f);
        auto v = head("HATCH");
        // The pattern of the first region stands for the whole hatch; every kind other than 0 is
        // expected as ANSI31.
        v.push_back(fill->m_regions[0].m_pattern.GetKind() == 0 ? "SOLID" : "ANSI31");
        v.push_back(std::to_string(fill->GetRegionCount()));
        for (const CFillLoop& loop : fill->m_regions) {
          v.push_back(std::to_string(loop.GetCount()));
          for (int j = 0; j < loop.GetCount(); ++j) {
            point(v, loop.m_points[j]);
            // Loops are compared as edges, each with both its ends. The remainder joins the last
            // point to the first, so a triangle gives three edges.
            point(v, loop.m_points[(j + 1) % loop.GetCount()]);
          }
        }
        out->push_back(v);
        break;
      }
      default: break;
    }
  }

 private:
  static constexpr const char* kLineTypes[5] = {"CONTINUOUS", "HIDDEN", "DOT", "DASHDOT", "DIVIDE"};

  // A layer without a name, or an index outside the list, is called by its index plus 2: the
  // unnamed layer 1 of the test becomes "3".
  std::string DocLayer(int index) const {
    if (index >= 0 && index < static_cast<int>(in_.layers.size()) && !in_.layers[index].name.empty())
      return in_.layers[index].name;
    return std::to_string(index + 2);
  }
  // CNVTYPE chooses what makes the layer: 0 the current layer for all, 1 the figure's own layer, 2
  // the figure type, otherwise the line width. Both tables are indexed by figure type and must
  // keep step with the kFig constants.
  std::string Layer(const CFigure* f, int type, int width) const {
    static const char* names[] = {"",     "LINE",     "ARC",     "CIRCLE",  "ARROW",
                                  "TEXT", "POLYLINE", "ELLIPSE", "ELLIPSE", "HATCH"};
    static const int numbers[] = {0, 0, 1, 2, 4, 3, 5, 6, 6, 7};
    const bool named = p_.ENABLELAYER == 1;
    switch (p_.CNVTYPE) {
      case 0: return named && !in_.layers.at(in_.currentLayer).name.empty() ? in_.layers[in_.currentLayer].name : "2";
      // Without names the bare index is used, not the index plus 2 of DocLayer.
      case 1: return named ? DocLayer(f->GetLayer()) : std::to_string(f->GetLayer());
      case 2: return named ? names[type] : std::to_string(numbers[type]);
      default: return type == kFigText ? "2" : std::to_string(width);
    }
  }
  // Figure colours are halved to index the table, so 12 gives entry 6, which is colour 4. By width
  // the colour comes from LAYERCOL instead, and by type it is fixed. An index outside the table
  // gives 7.
  int Colour(const CFigure* f, int type, int width) const {
    static const int map[] = {7, 1, 3, 5, 2, 6, 4, 8};
    auto mapped = [](int c) { return c >= 0 && c < 8 ? map[c] : 7; };
    switch (p_.CNVTYPE) {
      case 2: return type == kFigFill ? 8 : 7;
      case 3: return type == kFigText ? 7 : mapped(p_.LAYERCOL[width]);
      default: return mapped(f->GetColour() / 2);
    }
  }

  const CnvParams& p_;
  const DxfInput& in_;
  double u_ = 1.0, s_ = 1.0;
};

// A drawing with every figure type, colours 0 to 8, line types 0 to 4, two groups,
// Japanese layer names and texts whose second bytes are 0x5C.
void BuildDrawing(CFigGroup& f) {
  for (int c = 0; c <= 8; ++c)
    f.AddFigure(Styled(Line({10.0 + c, 10}, {20.0 + c, 30 + c * 0.5}), c % 3, c, c % 5, (c * 3) % 16));
  f.AddFigure(Styled(Arc({50, 50}, 10, {58, 44}, {44, 42}), 1, 2, 1, 2));
  f.AddFigure(Styled(Arc({50, 50}, 10, {58, 44}, {44, 42}, 1), 1, 3, 2, 3));
  f.AddFigure(Styled(Circle({70, 20}, 7.5), 2, 4, 3, 4));
  f.AddFigure(Styled(Arrow({80, 80}, {90, 85}, {80, 90}), 0, 5, 4, 5));
  CFigText* text = Text(
      "ソ表"
      "\xF0\xC5"
      "能力A\\",
      {100, 60}, 4, 24);
  text->SetColour(12);
  f.AddFigure(text);
  f.AddFigure(Text("AB\r\nC", {120, 40}, 3, 12, {0.6, -0.8}));
  f.AddFigure(Styled(Poly({{5, 5}, {15, 7}, {25, 4}}, true, 2.5), 0, 6, 1, 6));
  f.AddFigure(Styled(Poly({{30, 90}, {40, 95}, {50, 92}}, false), 1, 1, 0, 7));
  f.AddFigure(Styled(Oval({150, 50}, 30, 12, 0.3), 2, 2, 2, 8));
  auto* arc = EArc({150, 50}, 20, 8, 0.5, {}, {});
  // The ends are taken from the ellipse itself, so they lie on the curve as the parameter
  // calculation assumes.
  arc->m_start = arc->PointAt(0.7);
  arc->m_end = arc->PointAt(-2.0);
  f.AddFigure(Styled(arc, 0, 3, 3, 9));
  f.AddFigure(Styled(Fill(0, {{{160, 80}, {190, 80}, {190, 95}}}), 1, 4, 0, 10));
  f.AddFigure(
      Styled(Fill(9, {{{100, 80}, {130, 80}, {130, 95}, {100, 95}}, {{110, 85}, {115, 85}, {115, 90}}}), 2, 5, 0, 11));
  f.AddFigure(Styled(Line({60, 60}, {70, 65}), 0, 1, 0, 1)->SetAttr(kAttrGroupHead));
  f.AddFigure(Styled(Circle({65, 70}, 3), 1, 2, 1, 2)->SetAttr(kAttrGroupMember));
  f.AddFigure(Styled(Line({20, 60}, {25, 75}), 2, 6, 2, 0)->SetAttr(kAttrGroupHead));
}

// Each case combines version, layer mode, layer naming, unit, blocks, image and scale.
// SCOPED_TRACE names the case in a failure, since the entity numbers repeat from case to case.
TEST(DxfEzdxf, EveryOutputReadsBackWithoutRepairAsTheFiguresAre) {
  qbase::testing::ScopedHome home;
  CFigGroup figures;
  BuildDrawing(figures);
  const DxfRasterImage raster{200, 100, 25.399999 / 200, 25.399999 / 200};
  const struct Case {
    const char* name;
    int outType, mode, named, unit, blocks, image, scale;
  } cases[] = {
      {"r14", 0, 1, 1, 0, 0, 0, 1},
      {"r14 blocks image", 1, 0, 1, 0, 1, 1, 1},
      {"r14 types inch", 0, 2, 0, 1, 1, 0, 1},
      {"r14 widths scale", 0, 3, 1, 0, 0, 1, 50},
      {"r14 layers by number", 0, 1, 0, 0, 1, 1, 1},
      {"r12", 2, 2, 1, 0, 0, 0, 1},
      {"r12 blocks", 3, 3, 0, 1, 1, 1, 50},
      {"r12 one layer", 2, 0, 0, 0, 1, 1, 1},
      {"r12 one named layer inch", 2, 0, 1, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CnvParams p;
    p.OUTTYPE = c.outType;
    p.CNVTYPE = c.mode;
    p.ENABLELAYER = static_cast<std::uint8_t>(c.named);
    p.CNVUNIT = static_cast<std::uint8_t>(c.unit);
    p.OUTBLOCK = c.blocks;
    p.OUTRASTIMAGE = c.image;
    // The remainder by 9 also produces 8, one past the colour table, so the fallback to 7 is
    // covered too.
    for (int n = 0; n < kWidthClassCount; ++n) p.LAYERCOL[n] = n % 9;
    DxfInput in;
    // One layer name ends in a character whose second byte is 0x5C, and one is empty to bring out
    // the numbered name.
    in.layers = {{1, 0, "壁ソ"}, {1, 1, ""}, {1, 2, "表示"}};
    in.currentLayer = 2;
    in.scaleDenominator = c.scale;
    in.scaleFlag = 1;
    in.raster = &raster;
    // The image reference is named after this target, not after out.dxf, where the text is really
    // written.
    in.target = home.Folder("data") + "図面ソ.dxf";
    int result = 0;
    const std::string text = WriteDxf(p, figures, in, &result);
    ASSERT_EQ(result, 1);
    const std::string path = home.Folder("data") + "out.dxf";
    ASSERT_TRUE(qbase::WriteFileSafely(path, text));

    Dump d = ReadWithEzdxf(path);
    EXPECT_EQ(d.errors, 0);
    EXPECT_EQ(d.fixes, 0);
    for (const std::string& m : d.messages) ADD_FAILURE() << m;
    // Units and code page as CAD programs take them; the current layer is the one the
    // entities are on in single-layer mode.
    EXPECT_EQ(d.encoding, "cp932");
    // $INSUNITS is a variable of later versions; an R12 file has no $MEASUREMENT either.
    EXPECT_EQ(d.header.count("$INSUNITS"), 0u);
    // An absent variable reads as an empty string through the map's operator[], which is what R12
    // expects. Otherwise 0 stands for inches and 1 for millimetres.
    EXPECT_EQ(d.header["$MEASUREMENT"], c.outType >= 2 ? "" : c.unit ? "0" : "1");
    EXPECT_EQ(d.header["$CLAYER"], Hex(c.mode != 0 ? "1" : c.named ? "表示" : "2"));

    std::vector<std::vector<std::string>> expected;
    // An image asked for in R12 is left out, so those cases expect neither the entity nor its
    // definition.
    const bool image = c.image && c.outType < 2;
    if (image) {
      const double px = raster.mmPerPixelX;
      expected.push_back({"IMAGE", Hex(c.mode == 0 ? "LAYER1" : "壁ソ"), "BYLAYER", "256", "0", "0", Num(px), "0", "0",
                          Num(px), Num(200 / px), Num(100 / px)});
      EXPECT_EQ(d.imageDefs, std::vector<std::string>{Hex(".\\図面ソ.tif")});
    } else {
      EXPECT_TRUE(d.imageDefs.empty());
    }
    Expectation expect(p, in);
    for (int i = 0; i < figures.GetCount(); ++i) expect.Add(figures.GetAt(i), &expected);
    ASSERT_EQ(d.entities.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& got = d.entities[i];
      const auto& want = expected[i];
      ASSERT_EQ(got.size(), want.size()) << i << ": " << got[0] << " / " << want[0];
      for (std::size_t k = 0; k < want.size(); ++k) {
        char* end = nullptr;
        const double a = std::strtod(want[k].c_str(), &end);
        // Entity, layer and line type are compared as text even when they look like numbers. Later
        // fields are compared within 1e-6 if the whole expected field parses as a number, and
        // exactly otherwise.
        if (k >= 3 && *end == '\0' && want[k] != "-")
          EXPECT_NEAR(std::strtod(got[k].c_str(), nullptr), a, 1e-6) << i << " " << want[0] << " field " << k;
        else
          EXPECT_EQ(got[k], want[k]) << i << " " << want[0] << " field " << k;
      }
      // Every layer an entity uses must also be declared in the layer table.
      EXPECT_NE(std::find(d.layers.begin(), d.layers.end(), got[1]), d.layers.end()) << "layer of " << i;
    }
  }
}

// A value with deviations as the dimension dialog writes it (the upper one raised, the
// lower one stacked under it, both half high) reads back as the value and each deviation,
// each a text of its own at its place, in R14 and R12; so does a value with an upper
// deviation alone. None is joined to the value or carries the window's markup bytes.
TEST(DxfEzdxf, StackedDeviationsReadBackAsTheValueAndEachDeviation) {
  qbase::testing::ScopedHome home;
  const std::string up = "\xF0\xC3", stack = "\xF0\xC6", down = "\xF0\xC4", end = "\xF0\xC7";
  CFigGroup figures;
  figures.AddFigure(Text("100" + up + "＋0.1" + stack + down + "－0.05" + end, {50, 50}, 5, 20));
  figures.AddFigure(Text("25" + up + "＋0.02" + end, {50, 80}, 4, 12));
  for (const int outType : {0, 2}) {
    SCOPED_TRACE(outType == 0 ? "R14" : "R12");
    CnvParams p;
    p.OUTTYPE = outType;
    const std::string path = home.Folder("data") + "deviations.dxf";
    ASSERT_TRUE(qbase::WriteFileSafely(path, WriteDxf(p, figures)));
    Dump d = ReadWithEzdxf(path);
    EXPECT_EQ(d.errors, 0);
    std::vector<std::string> texts;
    for (const auto& e : d.entities)
      if (e.at(0) == "TEXT") texts.push_back(e.at(9));
    // Field 9 is the text, after the four common fields, x, y, height, width factor and rotation.
    // This must hold before the lambda below indexes the entities, which are all texts here and so
    // share these positions.
    ASSERT_EQ(texts, (std::vector<std::string>{Hex("100"), Hex("＋0.1"), Hex("－0.05"), Hex("25"), Hex("＋0.02")}));
    auto at = [&](std::size_t i, std::size_t field) { return std::stod(d.entities[i].at(field)); };
    // x 4, y 5 and height 6: the value full high at its place, the deviations half high
    // after it, the upper one raised by half the value's height, the lower one on its line.
    EXPECT_NEAR(at(0, 4), 50, 1e-6);
    EXPECT_NEAR(at(0, 5), kH - 50, 1e-6);
    EXPECT_NEAR(at(0, 6), 5, 1e-6);
    for (std::size_t i : {1, 2}) {
      EXPECT_GT(at(i, 4), at(0, 4) + 5) << i;
      EXPECT_NEAR(at(i, 6), 2.5, 1e-6) << i;
    }
    EXPECT_NEAR(at(1, 4), at(2, 4), 1e-6);
    // For height 5 at y 50 the upper deviation stands at 100 - 50 + 2.5 = 52.5, and the lower one
    // at 50.
    EXPECT_NEAR(at(1, 5), kH - 50 + 2.5, 1e-6);
    EXPECT_NEAR(at(2, 5), kH - 50, 1e-6);
    // Entities 3 and 4 are "25" and its deviation: half of height 4 is both the raise and the
    // small height.
    EXPECT_NEAR(at(4, 5) - at(3, 5), 2, 1e-6);
    EXPECT_NEAR(at(4, 6), 2, 1e-6);
  }
}

// Texts as a drafting office types them read back as typed, in R14 and R12: a reader shows
// no code where "%%", "^" or a typed escape stood, and drops no trailing space.
TEST(DxfEzdxf, TypedTextsReadBackAsTyped) {
  qbase::testing::ScopedHome home;
  const std::vector<std::string> typed = TypedTexts();
  CFigGroup figures;
  for (std::size_t i = 0; i < typed.size(); ++i) figures.AddFigure(Text(typed[i], {10, 10.0 + 5 * i}, 3, 20));
  for (const int outType : {0, 2}) {
    SCOPED_TRACE(outType == 0 ? "R14" : "R12");
    CnvParams p;
    p.OUTTYPE = outType;
    const std::string path = home.Folder("data") + "typed.dxf";
    ASSERT_TRUE(qbase::WriteFileSafely(path, WriteDxf(p, figures)));
    // The second argument asks for the text as a reader shows it, which arrives as field 10 behind
    // the stored one.
    Dump d = ReadWithEzdxf(path, true);
    EXPECT_EQ(d.errors, 0);
    std::vector<std::string> shown;
    for (const auto& e : d.entities)
      if (e.at(0) == "TEXT") shown.push_back(e.at(10));
    ASSERT_EQ(shown.size(), typed.size());
    // The shown text is in UTF-8 while the figures hold cp932, so the typed text is converted
    // before comparing.
    for (std::size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(shown[i], Hex(qbase::ToUtf8(typed[i]))) << i;
  }
}

// Readers number entities without handles from $HANDSEED on; the fixed handles of the
// tables and objects lie below it however many entities there are.
TEST(DxfEzdxf, ManyEntitiesLeaveTheFixedHandlesAlone) {
  qbase::testing::ScopedHome home;
  CFigGroup figures;
  for (int i = 0; i < 2000; ++i) figures.AddFigure(Line({0.05 * i, 0}, {0.05 * i, 50}));
  const DxfRasterImage raster{200, 100, 0.127, 0.127};
  CnvParams p;
  p.OUTRASTIMAGE = 1;
  DxfInput in;
  in.raster = &raster;
  const std::string path = home.Folder("data") + "many.dxf";
  ASSERT_TRUE(qbase::WriteFileSafely(path, WriteDxf(p, figures, in)));
  Dump d = ReadWithEzdxf(path);
  EXPECT_EQ(d.errors, 0);
  EXPECT_EQ(d.fixes, 0);
  for (const std::string& m : d.messages) ADD_FAILURE() << m;
  // The 2000 lines and the one image.
  EXPECT_EQ(d.entities.size(), 2001u);
}

}  // namespace
