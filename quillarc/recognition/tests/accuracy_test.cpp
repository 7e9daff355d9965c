// Where converted figures lie on the page: small drawings painted pixel by pixel (a pixel
// (i, j) covers [i, i + 1) x [j, j + 1) and is black when its centre lies within half the
// pen of the geometry), converted in CAD mode through the result callback, and the figures
// compared with the drawing in page millimetres (y down).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "figures/fake_services.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "r2v/rastr2v.h"
#include "rastkit/rastfile.h"
#include "recognition/conversion.h"

namespace quillarc {
namespace {

constexpr double kPi = std::numbers::pi;

struct P {
  double x, y;
};

double SegmentDistance(P p, P a, P b) {
  const double dx = b.x - a.x, dy = b.y - a.y, ll = dx * dx + dy * dy;
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / ll, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Distance to the arc about c of radius r from angle a0 sweeping `sweep` (radians, y down:
// increasing angle turns clockwise on the page).
double ArcDistance(P p, P c, double r, double a0, double sweep) {
  double a = std::atan2(p.y - c.y, p.x - c.x) - a0;
  while (a < 0) a += 2 * kPi;
  if (a <= sweep) return std::abs(std::hypot(p.x - c.x, p.y - c.y) - r);
  const P s{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
  const P e{c.x + r * std::cos(a0 + sweep), c.y + r * std::sin(a0 + sweep)};
  return std::min(std::hypot(p.x - s.x, p.y - s.y), std::hypot(p.x - e.x, p.y - e.y));
}

// A rectangle with its top left corner at o, w wide and h high, and corners rounded to
// radius r (0: square), as its four sides and four quarter arcs (y down).
struct RoundedRectangle {
  RoundedRectangle(P o, double w, double h, double r)
      : sides{{{o.x + r, o.y}, {o.x + w - r, o.y}},
              {{o.x + w, o.y + r}, {o.x + w, o.y + h - r}},
              {{o.x + r, o.y + h}, {o.x + w - r, o.y + h}},
              {{o.x, o.y + r}, {o.x, o.y + h - r}}},
        centres{{o.x + w - r, o.y + r}, {o.x + w - r, o.y + h - r}, {o.x + r, o.y + h - r}, {o.x + r, o.y + r}},
        radius(r) {}
  double Distance(P p) const {
    double d = 1e9;
    for (const auto& [a, b] : sides) d = std::min(d, SegmentDistance(p, a, b));
    for (int i = 0; i < 4; ++i) d = std::min(d, ArcDistance(p, centres[i], radius, -kPi / 2 + i * kPi / 2, kPi / 2));
    return d;
  }
  std::pair<P, P> sides[4];
  P centres[4];
  double radius;
};

class Accuracy : public ::testing::Test {
 protected:
  void TearDown() override {
    list_.SetCount(0);
    GetConversionContext() = ConversionContext{};
    rastFreeImage(image_);
  }

  // A white page of w x h pixels at `dpi`, then every pixel whose centre `inside` holds.
  void Paint(int w, int h, double dpi, const std::function<bool(P)>& inside) {
    Page(w, h, dpi);
    Ink(0, 0, w, h, inside);
  }
  // A page of testdata/r2v as the program reads it; false (with a failure) when it cannot.
  bool LoadPage(const std::string& name) {
    const std::string path = std::string(QUILLARCH_TESTDATA_DIR) + "/r2v/" + name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return false;
    rastFreeImage(image_);
    image_ = rastImportImage(file, 0, nullptr, nullptr, nullptr, 0);
    std::fclose(file);
    EXPECT_NE(image_, nullptr) << path;
    return image_ != nullptr;
  }
  // A page of w x h pixels with a stroke of `pen` pixels from a to b whose pixels within a
  // pixel of its edges flip one time in five.
  void PaintRaggedStroke(int w, int h, double dpi, P a, P b, double pen, unsigned seed) {
    std::mt19937 rnd(seed);
    std::uniform_real_distribution<double> u(0, 1);
    Paint(w, h, dpi, [&](P p) {
      const double d = SegmentDistance(p, a, b);
      bool black = d <= pen / 2;
      if (std::abs(d - pen / 2) < 1 && u(rnd) < 0.2) black = !black;
      return black;
    });
  }
  void Page(int w, int h, double dpi) {
    rastFreeImage(image_);
    image_ = rastAllocImage(static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(w));
    rastSetImageDPI(image_, dpi, dpi);
  }
  // Blackens the pixels of columns [i0, i1) and rows [j0, j1) whose centre `inside` holds.
  void Ink(int i0, int j0, int i1, int j1, const std::function<bool(P)>& inside) {
    rastGC gc = rastAllocGC();
    for (int j = std::max(j0, 0); j < j1; ++j) {
      for (int i = std::max(i0, 0); i < i1; ++i) {
        if (!inside({i + 0.5, j + 0.5})) continue;
        const gPoint at{static_cast<double>(i), static_cast<double>(j)};
        rastPoint(image_, &at, gc);
      }
    }
    rastFreeGC(gc);
  }

  // CAD conversion into figures; false when the engine failed.
  bool ConvertCad(int promote = 1) {
    list_.SetCount(0);
    ConversionSettings settings;
    settings.promoteAlignments = promote;
    SetConversionSettings(settings);
    SetConversionDivisors(image_);
    GetConversionContext().targetList = &list_;
    R2vCadParams params;
    params.promoteAlignments = promote;
    params.spatialGap = promote ? 50 : 0;
    params.resultCallback = OnR2vResult;
    return rastCadConvert(image_, params) == 0;
  }

  // MAP conversion at the smoothing given into figures; false when the engine failed.
  bool ConvertMap(double smoothing) {
    list_.SetCount(0);
    ConversionSettings settings;
    settings.mode = R2vMode::kMap;
    SetConversionSettings(settings);
    SetConversionDivisors(image_);
    GetConversionContext().targetList = &list_;
    double widths[16] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0, 2.0};
    return rastMapConvert(image_, 5.0, widths, smoothing, 1, 1, 1, 0.0, 'M', OnR2vResult) == 0;
  }

  template <class F>
  std::vector<F*> Figures() {
    std::vector<F*> out;
    for (int i = 0; i < list_.GetCount(); ++i) {
      if (auto* f = dynamic_cast<F*>(list_.GetAt(i))) out.push_back(f);
    }
    return out;
  }

  // Millimetres from the point to the nearest end of a converted line.
  double GapToNearestLineEnd(const CDPoint& p) {
    double gap = 1e9;
    for (const CFigLine* l : Figures<CFigLine>()) {
      gap = std::min({gap, std::hypot(p.x - l->m_start.x, p.y - l->m_start.y),
                      std::hypot(p.x - l->m_end.x, p.y - l->m_end.y)});
    }
    return gap;
  }

  fakes::FakeServices services_;
  CFigGroup list_;
  rastImage image_ = nullptr;
};

// A straight stroke comes back on its centre line, at every resolution: an odd pen centred on
// a row or column of pixel centres, an even one on the line between two (lines once lay
// 0.175 mm right of and below their strokes, every figure half a pixel left of and above
// them, and even pens' lines half a pixel above or left of their centres).
TEST_F(Accuracy, LinesLieOnTheCentreLinesOfTheirStrokes) {
  struct Case {
    double dpi;
    double pen;  // pixels
    bool vertical;
  };
  const Case cases[] = {{200, 3, false}, {200, 5, true}, {300, 5, false}, {300, 3, true}, {400, 7, false},
                        {400, 5, true},  {200, 4, false}, {300, 4, true},  {300, 6, false}, {400, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, pen " + std::to_string(c.pen) + (c.vertical ? " vertical" : ""));
    const double o = static_cast<int>(c.pen) % 2 == 0 ? 0.0 : 0.5;
    const P a{40 + o, 60 + o}, b = c.vertical ? P{40 + o, 260 + o} : P{240 + o, 60 + o};
    Paint(300, 300, c.dpi, [&](P p) { return SegmentDistance(p, a, b) <= c.pen / 2; });
    ASSERT_TRUE(ConvertCad());
    const auto lines = Figures<CFigLine>();
    ASSERT_EQ(lines.size(), 1u);
    const double k = c.dpi / 25.4;
    for (const CDPoint& end : {lines[0]->m_start, lines[0]->m_end}) {
      // Across the stroke within a tenth of a pixel; along it within the round cap.
      const double across = c.vertical ? end.x * k - a.x : end.y * k - a.y;
      EXPECT_NEAR(across, 0.0, 0.1);
      const double along = c.vertical ? end.y * k : end.x * k;
      const double near = std::min(std::abs(along - (c.vertical ? a.y : a.x)), std::abs(along - (c.vertical ? b.y : b.x)));
      EXPECT_LE(near, c.pen / 2 + 1);
    }
  }
}

// Oblique strokes and circles whose centre lines fall between pixel centres come back on
// them within a third of a pixel: the fitted carriers are not rounded to whole pixels (a
// line's centroid and a circle's centre and radius once were, up to half a pixel off).
TEST_F(Accuracy, ObliqueLinesAndCirclesKeepSubPixelPositions) {
  struct Case {
    double dpi, degrees, offset;  // offset of the centre line from the pixel grid, pixels
  };
  const Case cases[] = {{200, 7, 0.3}, {300, 23, 0.45}, {300, 61, 0.2}, {400, 38, 0.35}, {400, 79, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + std::to_string(c.degrees) + " degrees");
    const double k = c.dpi / 25.4, t = c.degrees * kPi / 180, pen = 3;
    const P a{30 + c.offset, 30.5 + c.offset}, b{a.x + 200 * std::cos(t), a.y + 200 * std::sin(t)};
    const P centre{150.5 + c.offset, 260.5 - c.offset};
    const double r = 60 + c.offset;
    Paint(300, 340, c.dpi, [&](P p) {
      return SegmentDistance(p, a, b) <= pen / 2 || std::abs(std::hypot(p.x - centre.x, p.y - centre.y) - r) <= pen / 2;
    });
    ASSERT_TRUE(ConvertCad());
    const auto lines = Figures<CFigLine>();
    const auto circles = Figures<CFigCirc>();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(circles.size(), 1u);
    const double nx = -std::sin(t), ny = std::cos(t);
    for (const CDPoint& end : {lines[0]->m_start, lines[0]->m_end}) {
      EXPECT_NEAR((end.x * k - a.x) * nx + (end.y * k - a.y) * ny, 0.0, 0.35);
    }
    EXPECT_NEAR(circles[0]->m_centre.x * k, centre.x, 0.35);
    EXPECT_NEAR(circles[0]->m_centre.y * k, centre.y, 0.35);
    EXPECT_NEAR(circles[0]->m_radius * k, r, 0.35);
  }
}

// The least-squares circle (centre x, centre y, radius) through points sampled every
// quarter of a unit along the segments.
std::array<double, 3> FitCircleAlong(const std::vector<std::pair<CDPoint, CDPoint>>& segments, double unit) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sxz = 0, syz = 0, sz = 0, n = 0;
  for (const auto& [p, q] : segments) {
    const int steps = std::max(1, static_cast<int>(std::hypot(q.x - p.x, q.y - p.y) * unit * 4));
    for (int i = 0; i < steps; ++i) {
      const double t = (i + 0.5) / steps, x = p.x + t * (q.x - p.x), y = p.y + t * (q.y - p.y), z = x * x + y * y;
      sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y, sxz += x * z, syz += y * z, sz += z, n += 1;
    }
  }
  // x^2 + y^2 + a x + b y + c = 0 by elimination.
  double m[3][4] = {{sxx, sxy, sx, -sxz}, {sxy, syy, sy, -syz}, {sx, sy, n, -sz}};
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      const double f = m[j][i] / m[i][i];
      for (int c = i; c < 4; ++c) m[j][c] -= f * m[i][c];
    }
  }
  double v[3];
  for (int i = 2; i >= 0; --i) {
    v[i] = m[i][3];
    for (int c = i + 1; c < 3; ++c) v[i] -= m[i][c] * v[c];
    v[i] /= m[i][i];
  }
  const double cx = -v[0] / 2, cy = -v[1] / 2;
  return {cx, cy, std::sqrt(cx * cx + cy * cy - v[2])};
}

// Circles and a long arc drawn with the 0.35 mm pen come back about their centres within a
// tenth of a pixel at every resolution, wherever the centre falls between pixel centres (the
// pixels traced along a stroke three or five pixels wide lean a fifth of a pixel down and to
// the right, and circles fitted to them once lay that far off at 200 and 400 dpi). MAP's
// chords lie across their ink: the circle through them lies within half a pixel of the
// drawing's, its radius within a third (they once lay up to 0.6 px inside, and leant with
// the traced pixels).
TEST_F(Accuracy, CirclesAndArcsLieOnTheCentreOfTheirInk) {
  struct Case {
    double radius;  // mm
    double sweep;   // degrees; 360 a circle
  };
  for (const bool map : {false, true}) {
    for (double dpi : {200.0, 300.0, 400.0}) {
      for (const Case& c : {Case{4, 360}, Case{5.5, 360}, Case{7, 360}, Case{8, 200}}) {
        for (double offset : {0.0, 0.3, 0.55, 0.8}) {
          SCOPED_TRACE(std::string(map ? "MAP, " : "CAD, ") + std::to_string(dpi) + " dpi, radius " +
                       std::to_string(c.radius) + ", sweep " + std::to_string(c.sweep) + ", offset " +
                       std::to_string(offset));
          const double k = dpi / 25.4, pen = 0.35 * k, r = c.radius * k;
          const P centre{r + 20 + offset, r + 20 + 0.6 * offset};
          const double sweep = c.sweep * kPi / 180;
          Paint(static_cast<int>(2 * r) + 40, static_cast<int>(2 * r) + 40, dpi,
                [&](P p) { return ArcDistance(p, centre, r, 0, sweep) <= pen / 2; });
          if (map) {
            ASSERT_TRUE(ConvertMap(5.0));
            std::vector<std::pair<CDPoint, CDPoint>> segments;
            for (const CFigLine* l : Figures<CFigLine>()) segments.push_back({l->m_start, l->m_end});
            for (const CFigPoly* f : Figures<CFigPoly>()) {
              for (std::size_t i = 0; i + 1 < f->m_vertices.size(); ++i)
                segments.push_back({f->m_vertices[i], f->m_vertices[i + 1]});
            }
            ASSERT_FALSE(segments.empty());
            const auto [cx, cy, fr] = FitCircleAlong(segments, k);
            EXPECT_NEAR(cx * k, centre.x, 0.5);
            EXPECT_NEAR(cy * k, centre.y, 0.5);
            EXPECT_NEAR(fr * k, r, 0.35);
            continue;
          }
          ASSERT_TRUE(ConvertCad());
          double cx, cy, fr;
          if (c.sweep == 360) {
            const auto circles = Figures<CFigCirc>();
            ASSERT_EQ(circles.size(), 1u);
            cx = circles[0]->m_centre.x, cy = circles[0]->m_centre.y, fr = circles[0]->m_radius;
          } else {
            const auto arcs = Figures<CFigArc>();
            ASSERT_EQ(arcs.size(), 1u);
            cx = arcs[0]->m_centre.x, cy = arcs[0]->m_centre.y, fr = arcs[0]->m_radius;
          }
          EXPECT_NEAR(cx * k, centre.x, 0.1);
          EXPECT_NEAR(cy * k, centre.y, 0.1);
          EXPECT_NEAR(fr * k, r, 0.1);
        }
      }
    }
  }
}

// An oblique stroke of a pen that is no whole number of pixels comes back on the centre of
// its ink within a fifth of a pixel at every resolution, in CAD and in MAP: its traced centre
// pixels form a chain of whole-pixel steps that sits up to half a diagonal step to one side
// (lines at 26 to 152 degrees once lay 0.3 to 0.5 px off their strokes at 200 dpi).
TEST_F(Accuracy, ObliqueLinesLieOnTheCentreOfTheirInk) {
  const double angles[] = {26.3, 45, 53.8, 114.9, 134.8, 152.1};
  for (const bool map : {false, true}) {
    for (double dpi : {200.0, 300.0, 400.0}) {
      const double k = dpi / 25.4, pen = 0.35 * k;
      for (std::size_t i = 0; i < std::size(angles); ++i) {
        SCOPED_TRACE(std::string(map ? "MAP, " : "CAD, ") + std::to_string(dpi) + " dpi, " + std::to_string(angles[i]) +
                     " degrees");
        const double t = angles[i] * kPi / 180, half = 12 * k;
        const P c{half + 20.37 + 0.13 * static_cast<double>(i), half + 20.71 - 0.17 * static_cast<double>(i)};
        const P a{c.x - half * std::cos(t), c.y - half * std::sin(t)},
            b{c.x + half * std::cos(t), c.y + half * std::sin(t)};
        Paint(static_cast<int>(2 * half) + 42, static_cast<int>(2 * half) + 42, dpi,
              [&](P p) { return SegmentDistance(p, a, b) <= pen / 2; });
        ASSERT_TRUE(map ? ConvertMap(5.0) : ConvertCad());
        const auto lines = Figures<CFigLine>();
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_TRUE(Figures<CFigPoly>().empty());
        const double nx = -std::sin(t), ny = std::cos(t);
        for (const CDPoint& end : {lines[0]->m_start, lines[0]->m_end}) {
          EXPECT_NEAR((end.x * k - c.x) * nx + (end.y * k - c.y) * ny, 0.0, 0.2);
        }
      }
    }
  }
}

// A rounded corner (a line, a quarter arc tangent to it, a second line) comes back as two
// lines and an arc whose ends meet: no joint open by more than 0.05 mm.
TEST_F(Accuracy, LineArcJointsAreClosed) {
  for (double dpi : {200.0, 300.0, 400.0}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const double k = dpi / 25.4, r = 6 * k;  // a 6 mm fillet
    const P c{60.5 + r, 60.5 + r};
    const P a{60.5, 60.5 + r + 20 * k}, a1{60.5, c.y};    // down the left side
    const P b{c.x, 60.5}, b1{c.x + 20 * k, 60.5};          // along the top
    const double pen = static_cast<int>(std::round(0.35 * k)) | 1;
    Paint(static_cast<int>(b1.x + 40), static_cast<int>(a.y + 40), dpi, [&](P p) {
      return SegmentDistance(p, a, a1) <= pen / 2 || SegmentDistance(p, b, b1) <= pen / 2 ||
             ArcDistance(p, c, r, kPi, kPi / 2) <= pen / 2;
    });
    ASSERT_TRUE(ConvertCad());
    const auto lines = Figures<CFigLine>();
    const auto arcs = Figures<CFigArc>();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(arcs.size(), 1u);
    for (const CDPoint& end : {arcs[0]->m_start, arcs[0]->m_end}) EXPECT_LE(GapToNearestLineEnd(end), 0.05);
  }
}

// A noisy 400 dpi scan of a rounded corner whose side, broken by noise, ran about a millimetre
// on into its fillet: the side ends where the arc starts (it once kept its own end, 0.9 mm
// past the arc's, on the fillet's ink).
TEST_F(Accuracy, ALineRunningIntoItsFilletEndsWhereTheArcStarts) {
  ASSERT_TRUE(LoadPage("fillet-overrun-400dpi.tif"));
  ASSERT_TRUE(ConvertCad());
  const auto arcs = Figures<CFigArc>();
  ASSERT_EQ(arcs.size(), 1u);
  for (const CDPoint& end : {arcs[0]->m_start, arcs[0]->m_end}) {
    EXPECT_LE(GapToNearestLineEnd(end), 0.05) << "arc end " << end.x << ", " << end.y;
  }
}

// Rounded corners cut from noisy and skewed scans of the benchmark page close exactly: a side
// broken by noise whose last piece stopped 0.5 mm short of its fillet (200 dpi), a side and
// its fillet both stopping short where the stroke thins (0.27 mm apart, 300 dpi), and a joint
// placed beside the fillet's circle, which the arc's end, drawn on its circle, left open by
// 0.013 mm (400 dpi).
TEST_F(Accuracy, NoisyFilletJointsClose) {
  for (const char* name : {"fillet-broken-side-200dpi.tif", "fillet-gap-300dpi.tif", "fillet-noisy-400dpi.tif"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(LoadPage(name));
    ASSERT_TRUE(ConvertCad());
    const auto arcs = Figures<CFigArc>();
    ASSERT_EQ(arcs.size(), 1u);
    for (const CDPoint& end : {arcs[0]->m_start, arcs[0]->m_end}) {
      EXPECT_LE(GapToNearestLineEnd(end), 0.005) << "arc end " << end.x << ", " << end.y;
    }
  }
}

// A rounded rectangle's fillets start and end where its sides touch them, at whole quarter
// turns on the page: a side that ran on into its fillet once ended up to 9 degrees along the
// arc, and an arc that ran on into its side 11 degrees along the side (radius 7.25 mm, cut
// from the noisy 400 dpi benchmark page).
TEST_F(Accuracy, FilletsMeetTheirSidesWhereTheSidesTouchThem) {
  ASSERT_TRUE(LoadPage("fillets-overrun-400dpi.tif"));
  ASSERT_TRUE(ConvertCad());
  const auto arcs = Figures<CFigArc>();
  ASSERT_EQ(arcs.size(), 4u);
  for (const CFigArc* a : arcs) {
    for (const CDPoint& end : {a->m_start, a->m_end}) {
      const double degrees = AngleOnPage(a->m_centre, end) * 180 / kPi;
      EXPECT_NEAR(degrees, 90 * std::round(degrees / 90), 2) << "arc about " << a->m_centre.x << ", " << a->m_centre.y;
      EXPECT_LE(GapToNearestLineEnd(end), 0.005);
    }
  }
}

// No stroke comes back as two lines over each other: a rounded corner's side whose pieces two
// sweeps both took (one line ending at the fillet, one 1 mm short of it; 400 dpi, skewed), a
// noisy dashed line joined across its gaps, once by runs taking either way round a hole
// (200 dpi), and noisy strokes with a spur of a few pixels, once taken by a second run seeded
// from the spur (an 80 mm stroke came back as a line over most of it and a second line folded
// back over 21 mm of the first, its first 21 mm lost, at 400 dpi; an oblique 18 mm one with
// 3 mm twice at 200 dpi).
TEST_F(Accuracy, NoStrokeComesBackAsTwoLines) {
  for (const char* name : {"fillet-side-twice-400dpi.tif", "dashed-noisy-200dpi.tif", "kink-spur-400dpi.tif",
                           "spur-oblique-200dpi.tif"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(LoadPage(name));
    ASSERT_TRUE(ConvertCad());
    const auto lines = Figures<CFigLine>();
    ASSERT_FALSE(lines.empty());
    // Two lines lie over each other when they run within 2 degrees and 0.2 mm of each other
    // for more than a millimetre.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const CDPoint a = lines[i]->m_start, b = lines[i]->m_end;
      const double la = std::hypot(b.x - a.x, b.y - a.y);
      if (la < 1) continue;
      const double ux = (b.x - a.x) / la, uy = (b.y - a.y) / la;
      for (std::size_t j = i + 1; j < lines.size(); ++j) {
        const CDPoint c = lines[j]->m_start, d = lines[j]->m_end;
        const double lc = std::hypot(d.x - c.x, d.y - c.y);
        if (lc < 1 || std::abs(ux * (d.y - c.y) - uy * (d.x - c.x)) / lc > 0.035) continue;
        auto across = [&](const CDPoint& p) { return std::abs((p.x - a.x) * -uy + (p.y - a.y) * ux); };
        if (std::max(across(c), across(d)) > 0.2) continue;
        const double t0 = (c.x - a.x) * ux + (c.y - a.y) * uy, t1 = (d.x - a.x) * ux + (d.y - a.y) * uy;
        EXPECT_LE(std::min(std::max(t0, t1), la) - std::max(std::min(t0, t1), 0.0), 1.0)
            << "lines " << i << " and " << j << " over each other";
      }
    }
  }
}

// No figure of no size is handed out: a slot's end (two strokes 0.5 mm apart, 200 dpi, turned
// and speckled) whose two junctions settled on one point came back as a line of no length, in
// CAD with either gap setting and in MAP.
TEST_F(Accuracy, NoFigureOfNoSize) {
  ASSERT_TRUE(LoadPage("slot-end-met-200dpi.tif"));
  for (int run : {0, 1, 2}) {
    SCOPED_TRACE(run == 0 ? "CAD, gap on" : run == 1 ? "CAD, gap off" : "MAP");
    ASSERT_TRUE(run == 2 ? ConvertMap(5.0) : ConvertCad(run == 0 ? 1 : 0));
    ASSERT_FALSE(Figures<CFigLine>().empty());
    for (const CFigLine* l : Figures<CFigLine>()) {
      EXPECT_GT(std::hypot(l->m_end.x - l->m_start.x, l->m_end.y - l->m_start.y), 0)
          << "line at " << l->m_start.x << ", " << l->m_start.y;
    }
    for (const CFigArc* a : Figures<CFigArc>()) {
      EXPECT_GT(a->m_radius, 0);
      EXPECT_GT(std::hypot(a->m_end.x - a->m_start.x, a->m_end.y - a->m_start.y), 0);
    }
  }
}

// Fillets (a quarter arc between two tangent lines) in every quadrant and of a small and a
// large radius come back as quarter arcs about their centres, running the way the drawing
// runs, never as the loop of the other three quarters.
TEST_F(Accuracy, FilletsInEveryQuadrantKeepTheirQuarterTurn) {
  for (double dpi : {200.0, 300.0, 400.0}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const double k = dpi / 25.4, pen = std::max(2.0, 0.35 * k);
    struct Fillet {
      P c;
      double r, a0;
    };
    std::vector<Fillet> fillets;
    for (int i = 0; i < 8; ++i) {
      const double r = (i < 4 ? 6 : 14.5) * k;
      fillets.push_back({{(30 + 48 * (i % 4)) * k, (30 + 50 * (i / 4)) * k}, r, (i % 4) * kPi / 2});
    }
    Page(static_cast<int>(200 * k), static_cast<int>(110 * k), dpi);
    const double run = 15 * k;
    for (const Fillet& f : fillets) {
      const P s{f.c.x + f.r * std::cos(f.a0), f.c.y + f.r * std::sin(f.a0)};
      const P e{f.c.x + f.r * std::cos(f.a0 + kPi / 2), f.c.y + f.r * std::sin(f.a0 + kPi / 2)};
      const P ts{-std::sin(f.a0), std::cos(f.a0)}, te{-std::sin(f.a0 + kPi / 2), std::cos(f.a0 + kPi / 2)};
      const P s1{s.x - run * ts.x, s.y - run * ts.y}, e1{e.x + run * te.x, e.y + run * te.y};
      // A quarter arc on the axes lies within the box of its ends.
      const double x0 = std::min({s.x, e.x, s1.x, e1.x}) - pen, x1 = std::max({s.x, e.x, s1.x, e1.x}) + pen;
      const double y0 = std::min({s.y, e.y, s1.y, e1.y}) - pen, y1 = std::max({s.y, e.y, s1.y, e1.y}) + pen;
      Ink(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1) + 1, static_cast<int>(y1) + 1, [&](P p) {
            return ArcDistance(p, f.c, f.r, f.a0, kPi / 2) <= pen / 2 || SegmentDistance(p, s, s1) <= pen / 2 ||
                   SegmentDistance(p, e, e1) <= pen / 2;
          });
    }
    ASSERT_TRUE(ConvertCad());
    const auto arcs = Figures<CFigArc>();
    for (const Fillet& f : fillets) {
      const CDPoint centre{f.c.x / k, f.c.y / k};
      const CFigArc* found = nullptr;
      for (const CFigArc* a : arcs) {
        if (std::hypot(a->m_centre.x - centre.x, a->m_centre.y - centre.y) < 1.0) found = a;
      }
      SCOPED_TRACE("fillet about " + std::to_string(centre.x) + ", " + std::to_string(centre.y));
      ASSERT_NE(found, nullptr);
      // Anticlockwise on the page from start to end.
      double sweep = AngleOnPage(found->m_centre, found->m_end) - AngleOnPage(found->m_centre, found->m_start);
      if (sweep < 0) sweep += 2 * kPi;
      EXPECT_NEAR(sweep * 180 / kPi, 90, 12);
    }
  }
}

// Rounded rectangles scanned at 200 dpi with a ragged edge (pixels within a pixel of the pen's
// edge flipped now and then) give back each fillet on its own circle: a fillet whose ends
// were placed where its side's carrier crosses the circle, and refitted through them, took
// a radius up to 1.1 mm short (the crossing of a line with a circle it nearly touches slides
// along the line with any error across it).
TEST_F(Accuracy, NoisyFilletsKeepTheirCircles) {
  const double dpi = 200, k = dpi / 25.4, pen = 0.35 * k;
  struct Corner {
    P c, middle;  // the fillet's centre and its rectangle's middle
    double r;
  };
  std::vector<Corner> corners;
  std::vector<std::pair<P, P>> sides;
  const double radii[] = {3, 5, 8, 7.25};
  for (int i = 0; i < 4; ++i) {
    const double x0 = (6 + 38 * i) * k + 0.3 * i, y0 = 6 * k + 0.2 * i, w = 30 * k, h = 26 * k, r = radii[i] * k;
    sides.push_back({{x0 + r, y0}, {x0 + w - r, y0}});
    sides.push_back({{x0 + w, y0 + r}, {x0 + w, y0 + h - r}});
    sides.push_back({{x0 + r, y0 + h}, {x0 + w - r, y0 + h}});
    sides.push_back({{x0, y0 + r}, {x0, y0 + h - r}});
    for (const P c : {P{x0 + r, y0 + r}, P{x0 + w - r, y0 + r}, P{x0 + w - r, y0 + h - r}, P{x0 + r, y0 + h - r}}) {
      corners.push_back({c, {x0 + w / 2, y0 + h / 2}, r});
    }
  }
  std::mt19937 rnd(7);
  std::uniform_real_distribution<double> u(0, 1);
  Paint(static_cast<int>(160 * k), static_cast<int>(38 * k), dpi, [&](P p) {
    double d = 1e9;
    for (const auto& [a, b] : sides) d = std::min(d, SegmentDistance(p, a, b));
    for (const Corner& c : corners) {
      // The quarter of the circle that faces away from the rectangle's middle.
      if ((p.x - c.c.x) * (c.c.x - c.middle.x) > 0 && (p.y - c.c.y) * (c.c.y - c.middle.y) > 0) d = std::min(d, std::abs(std::hypot(p.x - c.c.x, p.y - c.c.y) - c.r));
    }
    bool black = d <= pen / 2;
    if (std::abs(d - pen / 2) < 1 && u(rnd) < 0.2) black = !black;
    return black;
  });
  ASSERT_TRUE(ConvertCad());
  // Every arc about a fillet's centre lies on the fillet's circle within 0.75 px (the pen is
  // 2.8 px) along its whole sweep; most corners come back as arcs at all.
  int corners_with_arcs = 0;
  for (const Corner& c : corners) {
    const CDPoint centre{c.c.x / k, c.c.y / k};
    SCOPED_TRACE("fillet about " + std::to_string(centre.x) + ", " + std::to_string(centre.y));
    bool found = false;
    for (const CFigArc* a : Figures<CFigArc>()) {
      if (std::hypot(a->m_centre.x - centre.x, a->m_centre.y - centre.y) > 2) continue;
      found = true;
      const double as = AngleOnPage(a->m_centre, a->m_start);
      double turn = AngleOnPage(a->m_centre, a->m_end) - as;
      if (turn <= 0) turn += 2 * kPi;
      for (int i = 0; i <= 16; ++i) {
        const double t = -as - turn * i / 16.0;
        const P q{(a->m_centre.x + a->m_radius * std::cos(t)) * k, (a->m_centre.y + a->m_radius * std::sin(t)) * k};
        EXPECT_LE(std::abs(std::hypot(q.x - c.c.x, q.y - c.c.y) - c.r), 0.75) << "arc radius " << a->m_radius;
      }
    }
    corners_with_arcs += found;
  }
  EXPECT_GE(corners_with_arcs, 12);
}

// A fillet on a ragged stroke comes back as one arc about its centre, not as a chain of
// short lines: a circle through its pieces fits them no worse than the stroke's straight
// pieces fit their lines, beyond the half pixel a clean stroke allows, and the bumps of its
// edges leave no spurs that cut it into pieces too short to fit. Rounded corners cut from
// noisy benchmark pages (radius 5 mm at 200 dpi: the whole rectangle; at 300 dpi: the
// corner; radius 8 mm at 400 dpi: the corner; radius 5 and 7.25 mm at 300 dpi, skewed: the
// whole rectangles; radius 5 mm at 400 dpi whose side ran on 15 degrees into it, leaving a
// 75 degree arc; radius 5 mm at 200 dpi, skewed, once a 50 degree arc of radius 3.6 mm
// beside a chord: its short pieces were held to a limit drawn from their own lines'
// residuals, which fall short of the stroke's raggedness by the freedoms the lines took, and
// on a stroke 2.8 px wide with a third of its pixels flipped its centre holds to 2.4 px;
// an arc of radius 1.8 mm sweeping 154 degrees at 200 dpi, speckled, cut from a development
// page by tools/r2v/dev_page_cuts.py: its pieces fit circles of 15 px, under the smallest
// radius a seed had, and it came back as two lines and a short arc), centres in page
// millimetres.
TEST_F(Accuracy, RaggedFilletsComeBackAsArcs) {
  struct Case {
    const char* name;
    P centre;
    double radius;
    double reach = 0.25;  // mm the arc's centre may lie off the fillet's
    double sweep = 90;    // degrees
    double sweep_reach = 10;
  };
  for (const Case& c :
       {Case{"fillet-ragged-200dpi.tif", {7.06, 23.03}, 5}, Case{"fillet-ragged-300dpi.tif", {6.98, 9.02}, 5},
        Case{"fillet-spurs-400dpi.tif", {6.05, 12.06}, 8}, Case{"fillet-r5-skew-300dpi.tif", {6.89, 7.58}, 5},
        Case{"fillet-r7-skew-300dpi.tif", {24.83, 20.62}, 7.25},
        Case{"fillet-overrun-noisy-400dpi.tif", {14.61, 20.86}, 5},
        Case{"fillet-r5-skew-200dpi.tif", {27.93, 24.31}, 5, 0.3},
        Case{"small-arc-noisy-200dpi.tif", {6.38, 6.29}, 1.79, 0.25, 154, 15}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadPage(c.name));
    ASSERT_TRUE(ConvertCad());
    int found = 0;
    for (const CFigArc* a : Figures<CFigArc>()) {
      if (std::hypot(a->m_centre.x - c.centre.x, a->m_centre.y - c.centre.y) > c.reach) continue;
      ++found;
      EXPECT_NEAR(a->m_radius, c.radius, 0.15);
      double turn = AngleOnPage(a->m_centre, a->m_end) - AngleOnPage(a->m_centre, a->m_start);
      if (turn <= 0) turn += 2 * kPi;
      EXPECT_NEAR(turn * 180 / kPi, c.sweep, c.sweep_reach);
    }
    EXPECT_EQ(found, 1);
  }
}

// A fillet's arc keeps to its fillet and leaves its sides to their lines: every arc lies on
// its fillet's circle within half the pen and half a pixel along its whole sweep. A run of arc pieces once took a
// straight piece of a side beyond the fillet, a circle through both still fitting the ragged
// pixels within a pixel although it passed the piece's far end 4.8 px off (the stroke is
// 2.8 px wide), and came back 0.45 mm too wide, 22 degrees down the side and 2.35 px off the
// fillet's circle there (radius 8 mm, cut from the skewed 200 dpi benchmark page).
TEST_F(Accuracy, FilletArcsLeaveTheirSidesToTheirLines) {
  ASSERT_TRUE(LoadPage("fillets-skew-200dpi.tif"));
  ASSERT_TRUE(ConvertCad());
  const double k = 200 / 25.4, pen = 0.35 * k, radius = 8;
  // The page's fillet centres (mm, y up) turned by 1 degree about (80, 55), on the cut from
  // pixel (630, 290) of the 110 mm high page.
  auto on_cut = [&](double x, double y) {
    const double t = kPi / 180, dx = x - 80, dy = y - 55;
    return CDPoint{80 + dx * std::cos(t) - dy * std::sin(t) - 630 / k, 110 - (55 + dx * std::sin(t) + dy * std::cos(t)) - 290 / k};
  };
  const CDPoint centres[] = {on_cut(92, 52), on_cut(106, 52), on_cut(106, 62), on_cut(92, 62)};
  int arcs = 0;
  for (const CFigArc* a : Figures<CFigArc>()) {
    const CDPoint* c = std::min_element(std::begin(centres), std::end(centres), [&](const CDPoint& p, const CDPoint& q) {
      return std::hypot(p.x - a->m_centre.x, p.y - a->m_centre.y) < std::hypot(q.x - a->m_centre.x, q.y - a->m_centre.y);
    });
    SCOPED_TRACE("arc about " + std::to_string(a->m_centre.x) + ", " + std::to_string(a->m_centre.y) + ", radius " +
                 std::to_string(a->m_radius));
    ++arcs;
    const double as = AngleOnPage(a->m_centre, a->m_start);
    double turn = AngleOnPage(a->m_centre, a->m_end) - as;
    if (turn <= 0) turn += 2 * kPi;
    for (int i = 0; i <= 16; ++i) {
      const double t = -as - turn * i / 16.0;
      const CDPoint q{a->m_centre.x + a->m_radius * std::cos(t), a->m_centre.y + a->m_radius * std::sin(t)};
      EXPECT_LE(std::abs(std::hypot(q.x - c->x, q.y - c->y) - radius) * k, pen / 2 + 0.5);
    }
  }
  EXPECT_GE(arcs, 3);
}

// A straight line continued by a second one at a slight kink comes back as two lines, each
// on its own stroke: a merge into one line would leave the ink at the kink or at the far
// end by more than half the pen (a 9 mm line 2.6 degrees off a 40 mm one, or 178 and
// 184 mm lines meeting at 0.3 degrees). Two 40 mm lines at 0.3 degrees stay two as well:
// one line would stay within the stroke, but the ink is plainly two straight stretches.
TEST_F(Accuracy, LinesMeetingAtASlightKinkStayTwoLines) {
  struct Case {
    double first, second, degrees;  // mm, mm, the kink
  };
  for (const Case& c : {Case{40, 9, 2.6}, Case{178, 184, 0.3}, Case{40, 40, 0.3}}) {
    for (double dpi : {200.0, 300.0, 400.0}) {
      for (int promote : {0, 1}) {
        SCOPED_TRACE(std::to_string(c.degrees) + " degrees at " + std::to_string(dpi) + " dpi, promote " +
                     std::to_string(promote));
        const double k = dpi / 25.4, pen = 0.35 * k, t = c.degrees * kPi / 180;
        const P a{5 * k, 6 * k}, b{a.x + c.first * k, a.y};
        const P e{b.x + c.second * k * std::cos(t), b.y - c.second * k * std::sin(t)};
        Paint(static_cast<int>(e.x + 5 * k), static_cast<int>(10 * k), dpi,
              [&](P p) { return SegmentDistance(p, a, b) <= pen / 2 || SegmentDistance(p, b, e) <= pen / 2; });
        ASSERT_TRUE(ConvertCad(promote));
        const auto lines = Figures<CFigLine>();
        ASSERT_EQ(lines.size(), 2u);
        // Ends and middles within half the pen of the strokes, and a pixel for the ends'
        // own rounding.
        const double reach = std::max(pen / 2, 1.0) + 1.0;
        for (const CFigLine* l : lines) {
          const CDPoint mid{(l->m_start.x + l->m_end.x) / 2, (l->m_start.y + l->m_end.y) / 2};
          for (const CDPoint& q : {l->m_start, mid, l->m_end}) {
            const P p{q.x * k, q.y * k};
            EXPECT_LE(std::min(SegmentDistance(p, a, b), SegmentDistance(p, b, e)), reach) << q.x << ", " << q.y;
          }
        }
      }
    }
  }
}

// A long straight stroke with ragged edges stays one line at any slight slant: the steps of
// its pixels and the noise of its edges are no kink.
TEST_F(Accuracy, ALongRaggedStraightStrokeStaysOneLine) {
  for (double degrees : {0.0, 0.3, 1.0, 2.6}) {
    for (double dpi : {200.0, 300.0, 400.0}) {
      SCOPED_TRACE(std::to_string(degrees) + " degrees at " + std::to_string(dpi) + " dpi");
      const double k = dpi / 25.4, pen = 0.35 * k, t = degrees * kPi / 180;
      const P a{5 * k + 0.3, 8 * k + 0.2}, b{a.x + 120 * k * std::cos(t), a.y - 120 * k * std::sin(t)};
      PaintRaggedStroke(static_cast<int>(b.x + 5 * k), static_cast<int>(12 * k), dpi, a, b, pen, 5);
      ASSERT_TRUE(ConvertCad());
      // Specks of the ragged edges may leave spurs; the stroke itself is one line.
      int long_lines = 0;
      for (const CFigLine* l : Figures<CFigLine>()) {
        long_lines += std::hypot(l->m_end.x - l->m_start.x, l->m_end.y - l->m_start.y) > 10;
      }
      EXPECT_EQ(long_lines, 1);
    }
  }
}

// The bumps of a ragged stroke's edges are no lines: a spur off the side of the stroke whose
// tip lies no further than half the pen beyond the edge is pruned, however it leans, so the
// stroke comes back as one line and nothing else.
TEST_F(Accuracy, TheBumpsOfARaggedStrokeLeaveNoLines) {
  struct Case {
    double dpi, pen, rise;  // mm: the pen, and how far the 60 mm stroke climbs
    unsigned seed;
  };
  for (const Case& c : {Case{300, 0.35, 0, 1}, Case{300, 0.35, 0, 8}, Case{300, 0.35, 0.4, 1},
                        Case{300, 0.35, 0.4, 9}, Case{300, 0.35, 2, 6}, Case{300, 0.35, 2, 10},
                        Case{400, 0.35, 0, 7}, Case{400, 0.35, 0, 12}, Case{400, 0.35, 0.4, 1},
                        Case{400, 0.5, 0.4, 4}, Case{400, 0.5, 0.4, 5}, Case{400, 0.5, 2, 10}}) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, pen " + std::to_string(c.pen) + ", rise " + std::to_string(c.rise) +
                 ", seed " + std::to_string(c.seed));
    const double k = c.dpi / 25.4, pen = c.pen * k;
    const P a{5 * k + 0.3, 8 * k + 0.2}, b{a.x + 60 * k, a.y - c.rise * k};
    PaintRaggedStroke(static_cast<int>(b.x + 5 * k), static_cast<int>(12 * k), c.dpi, a, b, pen, c.seed);
    ASSERT_TRUE(ConvertCad());
    EXPECT_EQ(Figures<CFigLine>().size(), 1u);
  }
  // A 19 mm line of a noisy page where two bumps fork off one stem and, two steps on, another
  // bump leaves the stroke as much in line with it as the stroke itself: the stem goes too.
  ASSERT_TRUE(LoadPage("line-bump-stem-400dpi.tif"));
  ASSERT_TRUE(ConvertCad());
  EXPECT_EQ(Figures<CFigLine>().size(), 1u);
}

// A line that another crosses or meets from one side comes back as one line, not as the two
// pieces the junction cut it into: a horizontal line crossed by an oblique one, and a title
// block's rule with a stem from below. A line broken by a gap in its ink stays broken.
TEST_F(Accuracy, LinesStayWholeThroughCrossingsAndJunctions) {
  for (bool cross : {true, false}) {
    for (double dpi : {200.0, 300.0, 400.0}) {
      for (int promote : {0, 1}) {
        SCOPED_TRACE(std::string(cross ? "crossing" : "stem") + " at " + std::to_string(dpi) + " dpi, promote " +
                     std::to_string(promote));
        const double k = dpi / 25.4, pen = std::max(2.0, 0.35 * k), length = 60 * k;
        const P a{5 * k + 0.3, 20 * k + 0.2}, b{a.x + length, a.y};
        const P s0 = cross ? P{a.x + 20 * k, a.y - 12 * k} : P{a.x + 27 * k, a.y};
        const P s1 = cross ? P{a.x + 38 * k, a.y + 12 * k} : P{a.x + 27 * k, a.y + 15 * k};
        Paint(static_cast<int>(b.x + 5 * k), static_cast<int>(40 * k), dpi,
              [&](P p) { return SegmentDistance(p, a, b) <= pen / 2 || SegmentDistance(p, s0, s1) <= pen / 2; });
        ASSERT_TRUE(ConvertCad(promote));
        int rules = 0, others = 0;
        for (const CFigLine* l : Figures<CFigLine>()) {
          const double dx = (l->m_end.x - l->m_start.x) * k, dy = (l->m_end.y - l->m_start.y) * k;
          if (std::abs(dy) < 1) {
            ++rules;
            EXPECT_NEAR(std::abs(dx), length, 2 * pen);
          } else {
            ++others;
          }
        }
        EXPECT_EQ(rules, 1);
        EXPECT_EQ(others, 1);
      }
    }
  }
  // A line broken by a 4 mm gap in its ink stays two lines, its open ends where the ink ends.
  for (double dpi : {200.0, 300.0, 400.0}) {
    SCOPED_TRACE("gap at " + std::to_string(dpi) + " dpi");
    const double k = dpi / 25.4, pen = std::max(2.0, 0.35 * k);
    const P a{5 * k + 0.3, 10 * k + 0.2}, b{a.x + 30 * k, a.y}, c{b.x + 4 * k, a.y}, d{c.x + 26 * k, a.y};
    Paint(static_cast<int>(d.x + 5 * k), static_cast<int>(20 * k), dpi,
          [&](P p) { return SegmentDistance(p, a, b) <= pen / 2 || SegmentDistance(p, c, d) <= pen / 2; });
    ASSERT_TRUE(ConvertCad(1));
    const auto lines = Figures<CFigLine>();
    ASSERT_EQ(lines.size(), 2u);
    for (const P& open : {b, c}) {
      EXPECT_LE(GapToNearestLineEnd({open.x / k, open.y / k}) * k, pen / 2 + 1) << open.x / k;
    }
  }
}

// Every arc and circle handed out lies on ink along its length: a circle touching a square
// on its four sides, and a fillet from a line into one that runs on past it (once a loop of
// three quarters over paper), give no arc over paper.
TEST_F(Accuracy, ArcsAndCirclesLieOnInk) {
  enum Kind { kSquare, kFilletLeft, kFilletRight };
  struct Case {
    double dpi;
    Kind kind;
    double r;  // mm
  };
  const Case cases[] = {{200, kSquare, 12},       {300, kSquare, 12},        {400, kSquare, 12},
                        {200, kFilletRight, 3.38}, {300, kFilletLeft, 3.38},  {300, kFilletRight, 2.46},
                        {400, kFilletLeft, 5.22},  {400, kFilletRight, 2.46}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, kind " + std::to_string(c.kind) + ", radius " + std::to_string(c.r));
    const double k = c.dpi / 25.4, pen = std::max(2.0, 0.35 * k), r = c.r * k;
    const P centre{30 * k, 30 * k};
    std::vector<std::pair<P, P>> segments;
    double a0 = 0, sweep = 2 * kPi;  // the drawn arc, y down
    if (c.kind == kSquare) {
      const P q[4] = {{centre.x - r, centre.y - r}, {centre.x + r, centre.y - r}, {centre.x + r, centre.y + r},
                      {centre.x - r, centre.y + r}};
      for (int i = 0; i < 4; ++i) segments.push_back({q[i], q[(i + 1) % 4]});
    } else {
      // A top line from 20 mm left of the centre to 20 mm right of it; the vertical line goes
      // down from the fillet's lower end on the right of the centre (or on its left).
      const double side = c.kind == kFilletLeft ? 1 : -1;
      segments.push_back({{centre.x - 20 * k, centre.y - r}, {centre.x + 20 * k, centre.y - r}});
      segments.push_back({{centre.x + side * r, centre.y}, {centre.x + side * r, centre.y + 20 * k}});
      a0 = c.kind == kFilletLeft ? -kPi / 2 : kPi, sweep = kPi / 2;
    }
    Paint(static_cast<int>(60 * k), static_cast<int>(60 * k), c.dpi, [&](P p) {
      double a = std::atan2(p.y - centre.y, p.x - centre.x) - a0;
      while (a < 0) a += 2 * kPi;
      if (a <= sweep && std::abs(std::hypot(p.x - centre.x, p.y - centre.y) - r) <= pen / 2) return true;
      for (const auto& [a1, b1] : segments) {
        if (SegmentDistance(p, a1, b1) <= pen / 2) return true;
      }
      return false;
    });
    ASSERT_TRUE(ConvertCad());
    auto onInk = [&](P p) {  // page mm: within the pen and a pixel of a stroke
      const P q{p.x * k, p.y * k};
      double d = ArcDistance(q, centre, r, a0, sweep);
      for (const auto& [a1, b1] : segments) d = std::min(d, SegmentDistance(q, a1, b1));
      return d <= pen / 2 + 1;
    };
    auto check = [&](const CDPoint& cc, double radius, double from, double turn) {
      int off = 0;
      const int n = 64;
      for (int i = 0; i < n; ++i) {
        const double a = from + turn * (i + 0.5) / n;
        off += !onInk({cc.x + radius * std::cos(a), cc.y + radius * std::sin(a)});
      }
      EXPECT_LE(off, n / 10) << "arc about " << cc.x << ", " << cc.y << " radius " << radius;
    };
    for (const CFigCirc* f : Figures<CFigCirc>()) check(f->m_centre, f->m_radius, 0, 2 * kPi);
    for (const CFigArc* f : Figures<CFigArc>()) {
      // Anticlockwise on the page from start to end: the y-down angle falls.
      const double as = AngleOnPage(f->m_centre, f->m_start);
      double turn = AngleOnPage(f->m_centre, f->m_end) - as;
      if (turn <= 0) turn += 2 * kPi;
      check(f->m_centre, f->m_radius, -as - turn, turn);
    }
  }
}

// A straight stroke with pinholes (white specks inside the ink, smaller than the pen) comes
// back from MAP as one straight piece, not as a loop around each hole.
TEST_F(Accuracy, MapTakesAStrokeWithPinholesAsOnePiece) {
  struct Case {
    double dpi;
    int hole;  // pixels across
  };
  for (const Case& c : {Case{300, 1}, Case{300, 2}, Case{400, 2}, Case{400, 3}}) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, holes of " + std::to_string(c.hole));
    const double k = c.dpi / 25.4, pen = std::round(0.5 * k);
    const P a{10 * k, 10 * k}, b{50 * k, 10 * k};
    Paint(static_cast<int>(60 * k), static_cast<int>(20 * k), c.dpi, [&](P p) {
      if (SegmentDistance(p, a, b) > pen / 2) return false;
      for (double x : {15.0, 27.0, 38.5}) {  // holes off the centre line and on it
        const double hx = x * k, hy = a.y + (x > 30 ? 0.0 : -pen / 5);
        if (std::abs(p.x - hx) < c.hole / 2.0 + 0.01 && std::abs(p.y - hy) < c.hole / 2.0 + 0.01) return false;
      }
      return true;
    });
    ASSERT_TRUE(ConvertMap(1.0));
    const auto lines = Figures<CFigLine>();
    const auto polylines = Figures<CFigPoly>();
    EXPECT_EQ(lines.size() + polylines.size(), 1u) << lines.size() << " lines, " << polylines.size() << " polylines";
    for (const CFigLine* l : lines) EXPECT_NEAR(std::hypot(l->m_end.x - l->m_start.x, l->m_end.y - l->m_start.y), 40, 1);
  }
}

// A straight stroke with a ragged edge (pixels within a pixel of the pen's edge flipped now
// and then) comes back from MAP as one straight segment on the stroke, at every resolution
// and at a slant, beside at most a spur or two of noise: its traced vertices once zig-zagged
// into polylines of many short segments, two sweeps once took it either way round a hole and
// both came back (300 dpi flat, 200 dpi at 17 degrees), and where noise broke the ink or the
// trace for a pixel or two it came back in up to 16 pieces (200 dpi upright).
TEST_F(Accuracy, MapTakesARaggedStraightStrokeAsOneSegment) {
  for (double dpi : {200.0, 300.0, 400.0}) {
    for (double degrees : {0.0, 90.0, 17.0}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(degrees) + " degrees");
      const double k = dpi / 25.4, pen = 0.35 * k, t = degrees * kPi / 180;
      const P a{10 * k + 0.3, 10 * k + 0.2}, b{a.x + 60 * k * std::cos(t), a.y + 60 * k * std::sin(t)};
      std::mt19937 rnd(static_cast<unsigned>(dpi + degrees));
      std::uniform_real_distribution<double> u(0, 1);
      Paint(static_cast<int>(std::max(a.x, b.x) + 10 * k), static_cast<int>(std::max(a.y, b.y) + 10 * k), dpi,
            [&](P p) {
              const double d = SegmentDistance(p, a, b);
              return (d <= pen / 2) != (std::abs(d - pen / 2) < 1 && u(rnd) < 0.2);
            });
      ASSERT_TRUE(ConvertMap(5.0));
      std::vector<std::vector<CDPoint>> pieces;
      for (const CFigLine* l : Figures<CFigLine>()) pieces.push_back({l->m_start, l->m_end});
      for (const CFigPoly* f : Figures<CFigPoly>()) pieces.push_back(f->m_vertices);
      int long_pieces = 0;
      for (const auto& v : pieces) {
        // A spur of noise may stand off the stroke, no longer than the pen's round cap.
        if (std::hypot(v.back().x - v.front().x, v.back().y - v.front().y) < 0.7) continue;
        ++long_pieces;
        ASSERT_EQ(v.size(), 2u);
        EXPECT_GE(std::hypot(v[1].x - v[0].x, v[1].y - v[0].y), 59);
        for (const CDPoint& q : v) {
          EXPECT_LE(SegmentDistance({q.x * k, q.y * k}, a, b), pen / 2 + 1) << q.x << ", " << q.y;
        }
      }
      EXPECT_EQ(long_pieces, 1);
    }
  }
}

// A dashed line keeps its dashes in MAP: the gaps between them lie on paper, so the dashes,
// in line with each other, are never joined across them.
TEST_F(Accuracy, MapKeepsTheDashesOfADashedLine) {
  for (double dpi : {200.0, 300.0, 400.0}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const double k = dpi / 25.4, pen = 0.35 * k;
    const P a{5 * k + 0.3, 10 * k + 0.2};
    Paint(static_cast<int>(70 * k), static_cast<int>(20 * k), dpi, [&](P p) {
      for (int i = 0; i < 12; ++i) {
        const double x0 = a.x + i * 5.25 * k;
        if (SegmentDistance(p, {x0, a.y}, {x0 + 4.2 * k, a.y}) <= pen / 2) return true;
      }
      return false;
    });
    ASSERT_TRUE(ConvertMap(5.0));
    EXPECT_EQ(Figures<CFigLine>().size() + Figures<CFigPoly>().size(), 12u);
    for (const CFigLine* l : Figures<CFigLine>()) {
      EXPECT_LE(std::hypot(l->m_end.x - l->m_start.x, l->m_end.y - l->m_start.y), 4.6);
    }
  }
}

// A stroke whose trace turns more often than a stretch's point list holds (a slope of 1 in 2
// turns at every other pixel; a wave of short chords) comes back from MAP whole and on its
// ink: the stretch is cut where the list is full and the next one goes on from there.
TEST_F(Accuracy, MapKeepsAllOfAStrokeLongerThanOnePointList) {
  const double dpi = 400, pen = 3, length = 3000;
  const P a{20.3, 20.2}, b{a.x + length * 2 / std::sqrt(5.0), a.y + length / std::sqrt(5.0)};
  auto wave = [](double x) { return 60 + 15 * std::sin(x / 20); };
  struct Case {
    const char* name;
    std::function<double(P)> distance;
    double length;  // pixels
  };
  const Case cases[] = {
      {"slope", [&](P p) { return SegmentDistance(p, a, b); }, length},
      {"wave",
       [&](P p) {
         if (p.x < 20 || p.x > 2800) return 1e9;
         return std::abs(p.y - wave(p.x)) / std::hypot(1.0, 0.75 * std::cos(p.x / 20));
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint(static_cast<int>(b.x) + 40, static_cast<int>(b.y) + 40, dpi, [&](P p) { return c.distance(p) <= pen / 2; });
    ASSERT_TRUE(ConvertMap(5.0));
    const double k = dpi / 25.4;
    double along = 0;
    auto add = [&](const CDPoint& p, const CDPoint& q) {
      along += std::hypot(q.x - p.x, q.y - p.y) * k;
      for (double t : {0.0, 0.5, 1.0}) EXPECT_LE(c.distance({(p.x + t * (q.x - p.x)) * k, (p.y + t * (q.y - p.y)) * k}), pen);
    };
    for (const CFigLine* l : Figures<CFigLine>()) add(l->m_start, l->m_end);
    for (const CFigPoly* f : Figures<CFigPoly>()) {
      for (std::size_t i = 0; i + 1 < f->m_vertices.size(); ++i) add(f->m_vertices[i], f->m_vertices[i + 1]);
    }
    if (c.length > 0) {
      EXPECT_NEAR(along, c.length, 4);
    } else {
      // The wave's chords, over 2780 pixels across (rounded at its crests: a chord chain there
      // is inscribed in the crest's circle, a few pixels shorter than the corner it replaces).
      EXPECT_GE(along, 3030);
    }
  }
}

// A rounded rectangle comes back from MAP with its sides on their strokes into the bends: a
// long side once took in the first chord of a small fillet (its fit was within half a pixel
// on average) and left the ink by almost a pixel at 200 dpi, tilted along the whole side.
TEST_F(Accuracy, MapSidesStayOnTheirStrokesIntoTheirFillets) {
  struct Case {
    double x, y, radius;  // mm: the rectangle's top left corner on a page, its fillets
  };
  for (double dpi : {200.0, 300.0, 400.0}) {
    for (const Case& c : {Case{8, 39.982, 3}, Case{46, 39.982, 5}, Case{84, 39.982, 8}}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, fillets of " + std::to_string(c.radius) + " mm");
      const double k = dpi / 25.4, pen = 0.35 * k, r = c.radius * k, w = 30 * k, h = 26 * k;
      // Where it lies between pixel centres as on the page, 20 px from the corner.
      const P o{c.x * k - std::floor(c.x * k) + 20, c.y * k - std::floor(c.y * k) + 20};
      const RoundedRectangle shape(o, w, h, r);
      auto distance = [&](P p) { return shape.Distance(p); };
      Paint(static_cast<int>(o.x + w + 5 * k), static_cast<int>(o.y + h + 5 * k), dpi,
            [&](P p) { return distance(p) <= pen / 2; });
      ASSERT_TRUE(ConvertMap(5.0));
      std::vector<std::pair<CDPoint, CDPoint>> segments;
      for (const CFigLine* l : Figures<CFigLine>()) segments.push_back({l->m_start, l->m_end});
      for (const CFigPoly* f : Figures<CFigPoly>()) {
        for (std::size_t i = 0; i + 1 < f->m_vertices.size(); ++i) segments.push_back({f->m_vertices[i], f->m_vertices[i + 1]});
      }
      ASSERT_FALSE(segments.empty());
      // On the ink, and three quarters of a pixel for the trace's whole pixels.
      const double reach = pen / 2 + 0.75;
      for (const auto& [p, q] : segments) {
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
          const P x{(p.x + t * (q.x - p.x)) * k, (p.y + t * (q.y - p.y)) * k};
          EXPECT_LE(distance(x), reach) << x.x << ", " << x.y;
        }
      }
      // Each side's segment (the one nearest its middle) ends where its fillets begin, within
      // 0.4 mm at six ends of eight (straightening ran a side on into its bend by 0.4 to 1.7
      // mm, so that it ended past the fillet's start).
      int ends = 0;
      for (const auto& [a, b] : shape.sides) {
        const P m{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const auto nearest = *std::min_element(segments.begin(), segments.end(), [&](const auto& u, const auto& v) {
          return SegmentDistance(m, {u.first.x * k, u.first.y * k}, {u.second.x * k, u.second.y * k}) <
                 SegmentDistance(m, {v.first.x * k, v.first.y * k}, {v.second.x * k, v.second.y * k});
        });
        for (const P& end : {a, b}) {
          const double off = std::min(std::hypot(nearest.first.x * k - end.x, nearest.first.y * k - end.y),
                                      std::hypot(nearest.second.x * k - end.x, nearest.second.y * k - end.y)) / k;
          ends += off <= 0.4;
        }
      }
      EXPECT_GE(ends, 6);
    }
  }
}

// MAP smooths a curve into chords no farther from it than half its pen: at smoothing 5 an
// arc of 12 mm radius comes back as a polyline whose chords stay on the stroke (its
// chords once cut across the bend by up to 0.38 mm, twice the half pen).
TEST_F(Accuracy, MapChordsStayOnTheirStroke) {
  for (double dpi : {200.0, 300.0, 400.0}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const double k = dpi / 25.4, pen = 0.35 * k, r = 12 * k, a0 = 0.3, sweep = 2.0;
    const P c{20 * k, 20 * k};
    Paint(static_cast<int>(40 * k), static_cast<int>(40 * k), dpi,
          [&](P p) { return ArcDistance(p, c, r, a0, sweep) <= pen / 2; });
    ASSERT_TRUE(ConvertMap(5.0));
    const auto polylines = Figures<CFigPoly>();
    ASSERT_EQ(polylines.size(), 1u);
    const auto& v = polylines[0]->m_vertices;
    ASSERT_GE(v.size(), 3u);
    const double reach = std::max(pen / 2, 1.0) + 1.0;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
      for (double t : {0.0, 0.25, 0.5, 0.75}) {
        const P p{(v[i].x + t * (v[i + 1].x - v[i].x)) * k, (v[i].y + t * (v[i + 1].y - v[i].y)) * k};
        EXPECT_LE(ArcDistance(p, c, r, a0, sweep), reach) << "chord " << i << " at " << t;
      }
    }
  }
}

// MAP's polylines lie on the middle of their ink, at every resolution: rectangles with square
// and with rounded corners, on the pixel grid as on the benchmark's page. The ink across a
// side was measured a quarter pixel to one side wherever the side lay on the pixel grid, a
// side's end moved with half the offset of the chord after it, and straightening a side into
// its bend tilted it, so sides leant by up to a pixel; chords of the bends were straightened
// to half the stroke, and their middles lay up to 2.3 px off the bend at 400 dpi.
TEST_F(Accuracy, MapPolylinesLieOnTheMiddleOfTheirInk) {
  for (double dpi : {200.0, 300.0, 400.0}) {
    for (double radius : {0.0, 3.0, 8.0}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, corners of " + std::to_string(radius) + " mm");
      const double k = dpi / 25.4, pen = 0.35 * k, r = radius * k, w = 30 * k, h = 26 * k;
      const P o{84 * k - std::floor(84 * k) + 20, 39.982 * k - std::floor(39.982 * k) + 20};
      const RoundedRectangle shape(o, w, h, r);
      Paint(static_cast<int>(o.x + w + 5 * k), static_cast<int>(o.y + h + 5 * k), dpi,
            [&](P p) { return shape.Distance(p) <= pen / 2; });
      ASSERT_TRUE(ConvertMap(5.0));
      std::vector<std::pair<P, P>> found;
      for (const CFigPoly* f : Figures<CFigPoly>()) {
        for (std::size_t i = 0; i + 1 < f->m_vertices.size(); ++i) {
          found.push_back({{f->m_vertices[i].x * k, f->m_vertices[i].y * k}, {f->m_vertices[i + 1].x * k, f->m_vertices[i + 1].y * k}});
        }
      }
      ASSERT_FALSE(found.empty());
      // The mean distance from each side's middle half to the nearest segment, in pixels.
      for (const auto& [a, b] : shape.sides) {
        double sum = 0;
        for (int i = 0; i <= 20; ++i) {
          const double t = 0.25 + 0.5 * i / 20;
          const P p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
          double d = 1e9;
          for (const auto& [u, v] : found) d = std::min(d, SegmentDistance(p, u, v));
          sum += d;
        }
        EXPECT_LE(sum / 21, 0.4) << "side from " << a.x << ", " << a.y;
      }
      // Chords: their middles within a pixel and a quarter of the drawing.
      for (const auto& [u, v] : found) {
        EXPECT_LE(shape.Distance({(u.x + v.x) / 2, (u.y + v.y) / 2}), 1.25) << "from " << u.x << ", " << u.y << " to " << v.x << ", " << v.y;
      }
    }
  }
}

// MAP hands out each straight side of a rounded rectangle with noisy edges as one segment on
// the side (rectangles cropped from the benchmark's noisy and skewed pages, sides in the
// crop's millimetres). A dent or a bump of the ink's edge, shorter than the stroke is wide,
// left a vertex off the side's line by more than straightening allows (the noisy top side at
// 200 dpi came back in four pieces); straightening cut its runs from the list's start, so a
// run could begin in the middle of a side (the skewed bottom side came back in four); and a
// spur of an edge bump made a junction that cut a side into two pieces (the noisy right side
// at 400 dpi).
TEST_F(Accuracy, MapTakesTheNoisySidesOfARoundedRectangleWhole) {
  struct Case {
    const char* page;
    std::vector<std::pair<P, P>> sides;
  };
  const RoundedRectangle noisy({2.031, 2.009}, 30, 26, 3);
  const Case cases[] = {{"rounded-rectangle-noisy-200dpi.tif", {std::begin(noisy.sides), std::end(noisy.sides)}},
                        {"rounded-rectangle-skewed-200dpi.tif", {{{10.275, 27.798}, {24.273, 27.554}}}},
                        {"rounded-rectangle-noisy-400dpi.tif", {std::begin(noisy.sides), std::end(noisy.sides)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ASSERT_TRUE(LoadPage(c.page));
    ASSERT_TRUE(ConvertMap(5.0));
    std::vector<std::pair<P, P>> found;
    for (const CFigLine* l : Figures<CFigLine>()) found.push_back({{l->m_start.x, l->m_start.y}, {l->m_end.x, l->m_end.y}});
    for (const CFigPoly* f : Figures<CFigPoly>()) {
      for (std::size_t i = 0; i + 1 < f->m_vertices.size(); ++i) {
        found.push_back({{f->m_vertices[i].x, f->m_vertices[i].y}, {f->m_vertices[i + 1].x, f->m_vertices[i + 1].y}});
      }
    }
    ASSERT_FALSE(found.empty());
    for (const auto& [a, b] : c.sides) {
      // The segments nearest to points along the side's middle half: one for all, on it.
      std::vector<std::size_t> nearest;
      for (int i = 0; i <= 20; ++i) {
        const double t = 0.25 + 0.5 * i / 20;
        const P p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        std::size_t best = 0;
        for (std::size_t j = 1; j < found.size(); ++j) {
          if (SegmentDistance(p, found[j].first, found[j].second) < SegmentDistance(p, found[best].first, found[best].second)) best = j;
        }
        EXPECT_LE(SegmentDistance(p, found[best].first, found[best].second), 0.175);
        nearest.push_back(best);
      }
      EXPECT_EQ(std::count(nearest.begin(), nearest.end(), nearest[0]), 21) << "side from " << a.x << ", " << a.y;
    }
  }
}

// The page's ink as a grid of 0/1, row by row.
std::vector<std::uint8_t> InkOf(rastImage image, int* width, int* height) {
  const int w = static_cast<int>(rastGetImageWidth(image)), h = static_cast<int>(rastGetImageHeight(image));
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(w) * h, 0);
  std::int32_t* runs = alloc_sline(w);
  for (int y = 0; y < h; ++y) {
    rastGetRowRuns(image, y, 0, w - 1, runs);
    for (const std::int32_t* r = runs; r[0] >= 0; r += 2)
      std::fill(ink.begin() + static_cast<std::ptrdiff_t>(y) * w + r[0],
                ink.begin() + static_cast<std::ptrdiff_t>(y) * w + r[1], 1);
  }
  free_sline(runs);
  *width = w, *height = h;
  return ink;
}

// The figures as segments in pixels (arcs and circles as chords a pixel or two long).
std::vector<std::pair<P, P>> FigureSegments(const CFigGroup& list, double k) {
  std::vector<std::pair<P, P>> out;
  auto circular = [&](CDPoint c, double r, double a0, double sweep) {
    const int n = std::max(8, static_cast<int>(r * k * sweep / 2));
    auto at = [&](int i) {
      const double a = a0 + sweep * i / n;  // anticlockwise on the page, y down
      return P{(c.x + r * std::cos(a)) * k, (c.y - r * std::sin(a)) * k};
    };
    for (int i = 0; i < n; ++i) out.push_back({at(i), at(i + 1)});
  };
  for (int i = 0; i < list.GetCount(); ++i) {
    const CFigure* f = list.GetAt(i);
    if (const auto* l = dynamic_cast<const CFigLine*>(f)) {
      out.push_back({{l->m_start.x * k, l->m_start.y * k}, {l->m_end.x * k, l->m_end.y * k}});
    } else if (const auto* a = dynamic_cast<const CFigArc*>(f)) {
      const double as = AngleOnPage(a->m_centre, a->m_start);
      double sweep = AngleOnPage(a->m_centre, a->m_end) - as;
      if (sweep <= 0) sweep += 2 * kPi;
      circular(a->m_centre, a->m_radius, as, sweep);
    } else if (const auto* c = dynamic_cast<const CFigCirc*>(f)) {
      circular(c->m_centre, c->m_radius, 0, 2 * kPi);
    }
  }
  return out;
}

// The share of the ink's centre lines that the figures cover within `reach` pixels. A
// centre pixel lies in the middle of the shorter of its row's and its column's black run,
// one of at most 12 pixels. Uncovered places are listed, one per 20-pixel cell.
double CentreLineCoverage(rastImage image, const CFigGroup& list, double reach, std::vector<P>* uncovered) {
  int w = 0, h = 0;
  const std::vector<std::uint8_t> ink = InkOf(image, &w, &h);
  auto black = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && ink[static_cast<std::size_t>(y) * w + x];
  };
  const double k = rastGetImageRowDPI(image) / 25.4;
  const auto segments = FigureSegments(list, k);
  // Segments by 32-pixel cell of their bounding boxes, grown by the reach.
  const int cw = (w + 31) / 32, ch = (h + 31) / 32;
  std::vector<std::vector<int>> cells(static_cast<std::size_t>(cw) * ch);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& [a, b] = segments[i];
    const int x0 = std::clamp(static_cast<int>((std::min(a.x, b.x) - reach) / 32), 0, cw - 1);
    const int x1 = std::clamp(static_cast<int>((std::max(a.x, b.x) + reach) / 32), 0, cw - 1);
    const int y0 = std::clamp(static_cast<int>((std::min(a.y, b.y) - reach) / 32), 0, ch - 1);
    const int y1 = std::clamp(static_cast<int>((std::max(a.y, b.y) + reach) / 32), 0, ch - 1);
    for (int cy = y0; cy <= y1; ++cy)
      for (int cx = x0; cx <= x1; ++cx) cells[static_cast<std::size_t>(cy) * cw + cx].push_back(static_cast<int>(i));
  }
  std::vector<std::uint8_t> listed(static_cast<std::size_t>((w + 19) / 20) * ((h + 19) / 20), 0);
  long places = 0, covered = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!black(x, y)) continue;
      int l = x, r = x, t = y, b = y;
      while (black(l - 1, y)) --l;
      while (black(r + 1, y)) ++r;
      while (black(x, t - 1)) --t;
      while (black(x, b + 1)) ++b;
      const bool across = r - l <= b - t;  // the row's run is the shorter
      const int n = across ? r - l + 1 : b - t + 1;
      const double middle = across ? (l + r) / 2.0 : (t + b) / 2.0;
      if (n > 12 || std::abs((across ? x : y) - middle) > 0.5) continue;
      ++places;
      const P p{x + 0.5, y + 0.5};
      bool near = false;
      for (int i : cells[static_cast<std::size_t>(y / 32) * cw + x / 32]) {
        if (SegmentDistance(p, segments[i].first, segments[i].second) <= reach) {
          near = true;
          break;
        }
      }
      covered += near;
      auto& seen = listed[static_cast<std::size_t>(y / 20) * ((w + 19) / 20) + x / 20];
      if (!near && uncovered != nullptr && !seen) uncovered->push_back(p), seen = 1;
    }
  return places > 0 ? static_cast<double>(covered) / places : 0;
}

// Whether an arc or circle of the figures lies on the given arc (page millimetres, y down,
// anticlockwise on the page from a0 by sweep, in degrees) along all of it, within tol mm.
bool ArcFound(const CFigGroup& list, P c, double r, double a0, double sweep, double tol) {
  for (int i = 0; i < list.GetCount(); ++i) {
    const CFigure* f = list.GetAt(i);
    CDPoint centre;
    double radius = 0, from = 0, turn = 2 * kPi;
    if (const auto* a = dynamic_cast<const CFigArc*>(f)) {
      centre = a->m_centre, radius = a->m_radius, from = AngleOnPage(a->m_centre, a->m_start);
      turn = AngleOnPage(a->m_centre, a->m_end) - from;
      if (turn <= 0) turn += 2 * kPi;
    } else if (const auto* ci = dynamic_cast<const CFigCirc*>(f)) {
      centre = ci->m_centre, radius = ci->m_radius;
    } else {
      continue;
    }
    if (std::hypot(centre.x - c.x, centre.y - c.y) > 2 * tol || std::abs(radius - r) > tol) continue;
    bool all = true;
    for (int j = 0; j <= 20 && all; ++j) {
      // The drawn arc's point, at its angle about the figure's centre.
      const double a = (a0 + sweep * j / 20) * kPi / 180;
      const CDPoint q{c.x + r * std::cos(a), c.y - r * std::sin(a)};
      double d = AngleOnPage(centre, q) - from;
      if (d < 0) d += 2 * kPi;
      all = (d <= turn + 0.02 || d >= 2 * kPi - 0.02) &&
            std::abs(std::hypot(q.x - centre.x, q.y - centre.y) - radius) <= tol;
    }
    if (all) return true;
  }
  return false;
}

// Drawings cut from scans users met (300 dpi, tools/r2v/user_scans.py), with the gap closer
// on and off. A clean one, semicircles in a row inside a rectangle: with the gap closer on,
// two whole semicircles were lost (their circles, pulled 8 px off by a straight piece taken
// in across a gap, lay off the ink and were withheld); its centre lines are covered as with
// the gap closer off. Noisy skewed ones: a slot whose 29 mm end arc the gap closer lost the
// same way, and D-shaped arcs each crossed by a line: each arc comes back along its sweep.
TEST_F(Accuracy, GapClosingKeepsTheArcsOfScansUsersMet) {
  struct Arc {
    P centre;                    // mm, y down
    double radius, from, sweep;  // mm; degrees anticlockwise on the page
  };
  struct Case {
    const char* name;
    std::vector<Arc> arcs;
  };
  const Case cases[] = {
      {"kin13-clean-arcs-lost-with-gap-cut.tif", {}},
      {"noisy-skewed-arc-lost-with-gap-cut.tif", {{{24.43, 20.07}, 14.06, 86, 176}, {{47.53, 22.28}, 14.04, 267, 176}}},
      {"noisy-skewed-d-arc-crossed-by-line-cut.tif",
       {{{9.20, 30.90}, 12.0, 292, 140}, {{84.39, 30.50}, 11.97, 107, 140}}},
  };
  for (const Case& c : cases) {
    for (int promote : {1, 0}) {
      SCOPED_TRACE(std::string(c.name) + ", gap closer " + (promote ? "on" : "off"));
      ASSERT_TRUE(LoadPage(c.name));
      ASSERT_TRUE(ConvertCad(promote));
      for (const Arc& a : c.arcs) {
        EXPECT_TRUE(ArcFound(list_, a.centre, a.radius, a.from, a.sweep, 0.25))
            << "arc about " << a.centre.x << ", " << a.centre.y << " of radius " << a.radius;
      }
      if (!c.arcs.empty()) continue;
      std::vector<P> uncovered;
      const double coverage = CentreLineCoverage(image_, list_, 3, &uncovered);
      std::string places;
      for (std::size_t i = 0; i < uncovered.size() && i < 20; ++i)
        places += " (" + std::to_string(int(uncovered[i].x)) + ", " + std::to_string(int(uncovered[i].y)) + ")";
      EXPECT_GE(coverage, 0.995) << "uncovered:" << places;
    }
  }
}

// A figure of a truth file of tools/r2v/gap_pages.py, in pixels of its page (y down): a line
// from a to b, a circle about a of radius r, or an arc of it from angle a0 to a1 (degrees,
// growing).
struct Truth {
  char kind;
  P a, b;
  double r, a0 = 0, a1 = 360;
};

std::vector<Truth> ReadTruth(const std::string& name) {
  std::vector<Truth> out;
  std::FILE* f = std::fopen((std::string(QUILLARCH_TESTDATA_DIR) + "/r2v/" + name).c_str(), "r");
  if (f == nullptr) return out;
  char kind;
  while (std::fscanf(f, " %c", &kind) == 1) {
    Truth t{kind, {}, {}, 0};
    const bool read = kind == 'L'   ? std::fscanf(f, "%lf %lf %lf %lf", &t.a.x, &t.a.y, &t.b.x, &t.b.y) == 4
                      : kind == 'A' ? std::fscanf(f, "%lf %lf %lf %lf %lf", &t.a.x, &t.a.y, &t.r, &t.a0, &t.a1) == 5
                                    : std::fscanf(f, "%lf %lf %lf", &t.a.x, &t.a.y, &t.r) == 3;
    if (!read) break;
    out.push_back(t);
  }
  std::fclose(f);
  return out;
}

// The share of a truth figure that lies within `reach` pixels of a figure, sampled a pixel
// apart.
double TruthCovered(const Truth& t, const std::vector<std::pair<P, P>>& segments, double reach) {
  double sweep = std::fmod(t.a1 - t.a0 + 720, 360) * kPi / 180;
  if (sweep == 0) sweep = 2 * kPi;
  const double length = t.kind == 'L' ? std::hypot(t.b.x - t.a.x, t.b.y - t.a.y) : sweep * t.r;
  const int n = std::max(4, static_cast<int>(length));
  int covered = 0;
  for (int i = 0; i < n; ++i) {
    const double u = (i + 0.5) / n, a = t.a0 * kPi / 180 + u * sweep;
    const P p = t.kind == 'L' ? P{t.a.x + u * (t.b.x - t.a.x), t.a.y + u * (t.b.y - t.a.y)}
                              : P{t.a.x + t.r * std::cos(a), t.a.y + t.r * std::sin(a)};
    for (const auto& [a, b] : segments) {
      if (SegmentDistance(p, a, b) <= reach) {
        ++covered;
        break;
      }
    }
  }
  return static_cast<double>(covered) / n;
}

// With the gap closer on (the batch converter's setting), no figure is lost that it finds
// with the closer off: the sides of small rectangles stacked a few millimetres apart and the
// arms of corner marks (three nearly collinear sides were taken for a wide arc over paper,
// withheld with its sides), and, on a noisy page turned by 1 degree, circles crossed by
// dashed centre lines inside tangent squares (junction processing pulled a circle 8 px off
// its stroke, and it was turned into the short stretch where the two circles cross), the
// dashes of dashed circles (joined across their gaps into a circle over paper, withheld with
// all its dashes), and the nearly round ends of rounded rectangles (two corners and the short
// side between them taken as one arc, whose circle junction processing refitted through its
// joints half a millimetre off the ink).
TEST_F(Accuracy, GapClosingLosesNoFigureOfTheGapPages) {
  for (const char* page : {"gap-boxes-200dpi", "gap-circles-200dpi", "gap-dashed-200dpi", "gap-rounded-200dpi"}) {
    const std::vector<Truth> truth = ReadTruth(std::string(page) + ".truth");
    ASSERT_FALSE(truth.empty()) << page << ".truth: run tools/r2v/gap_pages.py";
    ASSERT_TRUE(LoadPage(std::string(page) + ".tif"));
    for (int promote : {1, 0}) {
      SCOPED_TRACE(std::string(page) + ", gap closer " + (promote ? "on" : "off"));
      ASSERT_TRUE(ConvertCad(promote));
      const auto segments = FigureSegments(list_, rastGetImageRowDPI(image_) / 25.4);
      for (const Truth& t : truth) {
        EXPECT_GE(TruthCovered(t, segments, 3), 0.5)
            << (t.kind == 'L' ? "line from " : t.kind == 'A' ? "arc about " : "circle about ") << t.a.x << ", " << t.a.y
            << (t.kind == 'L' ? " to " + std::to_string(t.b.x) + ", " + std::to_string(t.b.y)
                              : " of radius " + std::to_string(t.r) +
                                    (t.kind == 'A' ? " from " + std::to_string(t.a0) + " deg" : std::string()));
      }
    }
  }
}

// Rows of four separate 30 x 8 mm rectangles 1.0, 1.6 and 2.5 mm apart (300 dpi, as users met
// it): every side comes back either way. With the gap closer on, the spatial joining of line
// runs takes each row's top and bottom edges across the gaps into one line (it joins the
// pieces whose ends lie in the window beyond a run's end, corners included); with it off,
// none crosses a gap.
TEST_F(Accuracy, GapClosingOnRowsOfSeparateRectangles) {
  const std::vector<Truth> truth = ReadTruth("gap-row-300dpi.truth");
  ASSERT_EQ(truth.size(), 48u) << "gap-row-300dpi.truth: run tools/r2v/gap_pages.py";
  ASSERT_TRUE(LoadPage("gap-row-300dpi.tif"));
  for (int promote : {1, 0}) {
    SCOPED_TRACE(promote ? "gap closer on" : "gap closer off");
    ASSERT_TRUE(ConvertCad(promote));
    const auto segments = FigureSegments(list_, rastGetImageRowDPI(image_) / 25.4);
    int found = 0;
    for (const Truth& t : truth) found += TruthCovered(t, segments, 3) >= 0.5;
    int across = 0;
    for (const CFigLine* l : Figures<CFigLine>()) across += std::hypot(l->m_end.x - l->m_start.x, l->m_end.y - l->m_start.y) > 31;
    std::printf("[ measure  ] gap-row-300dpi, gap closer %s: %d figures, %d of 48 sides found, %d lines across gaps\n",
                promote ? "on" : "off", list_.GetCount(), found, across);
    EXPECT_EQ(found, 48);
    if (promote == 0) {
      EXPECT_EQ(across, 0);
    }
  }
}

}  // namespace
}  // namespace quillarc
