// Recovery of drawn geometry from generated scans (tools/r2v/render_scans.py, run as a test
// fixture): each page is imported, converted in CAD and MAP mode, and its CAD lines become
// figures. A truth entity is found when one result matches it within 2 pixels: lines by
// both ends, arcs by both ends and the middle, circles by centre and radius; in MAP every
// sample of the truth lies within 2 pixels of one result polyline whose vertices hold the
// truth's ends. Ends lie anywhere on their round cap's centre line (scan_truth.h). Each page
// reports its recovery (CAD with promotion on and off, the figures' lines, MAP); the engine's results, CAD with promotion on and MAP, must give
// back 95 % of a clean page and 90 % of a speckled or skewed one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "figures/fake_services.h"
#include "figures/linefigs.h"
#include "r2v/rastr2v.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "recognition/conversion.h"
#include "recognition/scan_truth.h"

namespace quillarc {
namespace {

using namespace quillarc::testing;

// Least recovery of a page in CAD (promotion on) and in MAP mode, in percent of the truth
// entities: clean pages, and pages with speckles or skew.
constexpr double kCleanFloor = 95;
constexpr double kNoisyFloor = 90;

struct Results {
  std::vector<Segment> lines;
  std::vector<ArcResult> arcs;
  std::vector<ArcResult> circles;
  std::vector<std::vector<Pt>> polylines;  // MAP lines and polylines
};
Results* g_results = nullptr;

int Collect(std::int32_t kind, void* values) {
  auto px = [](std::int32_t v) { return v / 1024.0; };
  if (kind == R2V_POLYLINE) {
    const auto* v = static_cast<const double*>(values);
    std::vector<Pt> poly;
    for (int i = 0; i < static_cast<int>(v[1]); ++i) poly.push_back({v[2 + 2 * i], v[3 + 2 * i]});
    g_results->polylines.push_back(poly);
  } else {
    const auto* v = static_cast<const std::int32_t*>(values);
    switch (kind & 0xF) {
      case R2V_LINE:
        g_results->lines.push_back({{px(v[0]), px(v[1])}, {px(v[2]), px(v[3])}});
        g_results->polylines.push_back({{px(v[0]), px(v[1])}, {px(v[2]), px(v[3])}});
        break;
      case R2V_ARC:
        g_results->arcs.push_back({{px(v[0]), px(v[1])}, px(v[2]), {px(v[3]), px(v[4])}, {px(v[5]), px(v[6])}});
        break;
      case R2V_CIRCLE: g_results->circles.push_back({{px(v[0]), px(v[1])}, px(v[2]), {}, {}}); break;
      default: break;
    }
  }
  return OnR2vResult(kind, values);
}

double DistToPolyline(Pt p, const std::vector<Pt>& poly) {
  double best = poly.size() == 1 ? Dist(p, poly[0]) : 1e300;
  for (std::size_t i = 0; i + 1 < poly.size(); ++i) best = std::min(best, DistToSegment(p, poly[i], poly[i + 1]));
  return best;
}

// Samples of the truth one pixel apart.
std::vector<Pt> Samples(const Truth& t) {
  // A polyline's joint is a junction of two strokes: the vectoriser ends both pieces where the
  // junction's reach begins (72 % of its half width, at least 1.4 pixels) and the composition
  // bridges them with a straight piece, so samples within that reach of a joint are not held.
  const double reach = std::max(1.4, 0.72 * t.pen / 2);
  std::vector<Pt> out;
  if (t.kind == "line" || t.kind == "polyline") {
    for (std::size_t i = 0; i + 1 < t.points.size(); ++i) {
      const Pt a = t.points[i], b = t.points[i + 1];
      const int n = std::max(1, static_cast<int>(Dist(a, b)));
      for (int k = 0; k <= n; ++k) {
        const Pt p{a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n};
        if ((i > 0 && Dist(p, a) < reach) || (i + 2 < t.points.size() && Dist(p, b) < reach)) continue;
        out.push_back(p);
      }
    }
    return out;
  }
  double a0 = 0, sweep = 2 * std::numbers::pi;
  if (t.kind == "arc") {
    a0 = std::atan2(t.points[0].y - t.centre.y, t.points[0].x - t.centre.x);
    const double am = std::atan2(t.points[2].y - t.centre.y, t.points[2].x - t.centre.x);
    double half = am - a0;
    if (half < 0) half += 2 * std::numbers::pi;
    sweep = 2 * half;
  }
  const int n = std::max(8, static_cast<int>(t.radius * sweep));
  for (int k = 0; k <= n; ++k) {
    const double a = a0 + sweep * k / n;
    out.push_back({t.centre.x + t.radius * std::cos(a), t.centre.y + t.radius * std::sin(a)});
  }
  return out;
}

bool MapFound(const Truth& t, const std::vector<std::vector<Pt>>& polylines) {
  const std::vector<Pt> samples = Samples(t);
  std::vector<std::pair<Pt, Pt>> ends;  // each end with the direction in which its cap leaves it
  if (t.kind == "line" || t.kind == "polyline") {
    const std::size_t n = t.points.size();
    ends = {{t.points[0], Unit(t.points[1], t.points[0])}, {t.points[n - 1], Unit(t.points[n - 2], t.points[n - 1])}};
  }
  if (t.kind == "arc") {
    ends = {{t.points[0], ArcOutward(t.centre, t.points[0], t.points[2])},
            {t.points[1], ArcOutward(t.centre, t.points[1], t.points[2])}};
  }
  for (const auto& poly : polylines) {
    bool all = true;
    for (const Pt& s : samples) {
      if (DistToPolyline(s, poly) > kTolerance) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    bool ends_ok = true;
    for (const auto& [e, out] : ends) {
      bool at_vertex = false;
      for (const Pt& v : poly) at_vertex = at_vertex || EndFound(v, e, out, t.pen);
      ends_ok = ends_ok && at_vertex;
    }
    if (ends_ok) return true;
  }
  return false;
}

struct Score {
  int found = 0, total = 0;
  void Add(bool f) {
    found += f;
    ++total;
  }
  double Percent() const { return total ? 100.0 * found / total : 100.0; }
};

class Recovery : public ::testing::TestWithParam<std::tuple<int, std::string>> {
 protected:
  static std::string Folder() {
    const char* folder = std::getenv("QUILLARCH_R2V_SCANS");
    return folder ? folder : "";
  }
};

TEST_P(Recovery, ConvertedScansGiveBackTheirDrawing) {
  const auto [dpi, variant] = GetParam();
  const double goal = std::string(variant) == "clean" ? kCleanFloor : kNoisyFloor;
  ASSERT_FALSE(Folder().empty()) << "QUILLARCH_R2V_SCANS names no folder: the scans fixture did not run";
  const std::string base = Folder() + "/scan_" + std::to_string(dpi) + "_" + variant;
  const std::vector<Truth> truth = ReadTruth(base + ".truth");
  ASSERT_FALSE(truth.empty()) << base << ".truth is missing or empty: run tools/r2v/render_scans.py";
  std::FILE* file = std::fopen((base + ".tif").c_str(), "rb");
  ASSERT_NE(file, nullptr) << base << ".tif is missing";
  rastkit::OwnedImage image(rastImportImage(file, 0, nullptr, nullptr, nullptr, 0));
  std::fclose(file);
  ASSERT_NE(image, nullptr);

  fakes::FakeServices services;
  CFigGroup figures;
  ConversionContext& context = GetConversionContext();
  SetConversionDivisors(image.get());
  context.targetList = &figures;
  std::ostringstream report;
  report << dpi << " dpi " << variant << ":";
  for (int promote : {1, 0}) {
    Results cad;
    g_results = &cad;
    figures.SetCount(0);
    R2vCadParams params;
    params.promoteAlignments = promote;
    params.spatialGap = promote ? 50 : 0;
    params.resultCallback = Collect;
    ASSERT_EQ(rastCadConvert(image.get(), params), 0);
    Score lines, arcs, circles, converted;
    std::vector<Segment> figure_lines;
    const double k = dpi / 25.4;
    for (int i = 0; i < figures.GetCount(); ++i) {
      if (auto* l = dynamic_cast<CFigLine*>(figures.GetAt(i))) {
        // The truth's pixel (i, j) is centred on (i, j); on the page its centre is half a
        // pixel further in.
        figure_lines.push_back({{l->m_start.x * k - 0.5, l->m_start.y * k - 0.5}, {l->m_end.x * k - 0.5, l->m_end.y * k - 0.5}});
      }
    }
    for (const Truth& t : truth) {
      if (t.kind == "line" || t.kind == "polyline") {
        for (std::size_t i = 0; i + 1 < t.points.size(); ++i) {
          // Only the polyline's own ends have caps.
          const double pen_a = i == 0 ? t.pen : 0, pen_b = i + 2 == t.points.size() ? t.pen : 0;
          lines.Add(LineFound(t.points[i], t.points[i + 1], cad.lines, pen_a, pen_b));
          converted.Add(LineFound(t.points[i], t.points[i + 1], figure_lines, pen_a, pen_b));
        }
      } else if (t.kind == "arc") {
        arcs.Add(ArcFound(t, cad.arcs, t.pen));
      } else {
        circles.Add(CircleFound(t, cad.circles));
      }
    }
    Score all;
    all.found = lines.found + arcs.found + circles.found;
    all.total = lines.total + arcs.total + circles.total;
    report << " CAD promotion " << (promote ? "on" : "off") << " " << all.Percent() << " % (lines " << lines.found
           << "/" << lines.total << ", arcs " << arcs.found << "/" << arcs.total << ", circles " << circles.found << "/"
           << circles.total << "; figure lines " << converted.found << "/" << converted.total << ");";
    if (promote) {
      RecordProperty("cad", std::to_string(all.Percent()));
      EXPECT_GE(all.Percent(), goal) << report.str();
    }
  }
  Results map;
  g_results = &map;
  double widths[16] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0, 2.0};
  // Smoothing is the curves' partition tolerance in pixels: 1 keeps them within 1 pixel of the
  // traced centre line, inside the 2 pixels asked of them (the default 5 lets them stray 5).
  ASSERT_EQ(rastMapConvert(image.get(), 5.0, widths, 1, 1, 1, 1, 0.0, 'M', Collect), 0);
  Score mapped;
  for (const Truth& t : truth) mapped.Add(MapFound(t, map.polylines));
  report << " MAP " << mapped.Percent() << " % (" << mapped.found << "/" << mapped.total << ")";
  RecordProperty("map", std::to_string(mapped.Percent()));
  EXPECT_GE(mapped.Percent(), goal) << report.str();
  std::printf("%s\n", report.str().c_str());
  context = ConversionContext{};
  figures.SetCount(0);
}

// The variant is a string, so the case's name shows its value ("(200, \"clean\")"), not the
// address of a text that changes with every build.
INSTANTIATE_TEST_SUITE_P(Scans, Recovery,
                         ::testing::Combine(::testing::Values(200, 300, 400),
                                            ::testing::Values(std::string("clean"), std::string("speckled"),
                                                              std::string("skewed"))));

}  // namespace
}  // namespace quillarc
