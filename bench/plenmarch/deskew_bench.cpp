// Deskew through the automatic batch run (HORIVERT on, nothing else) on generated A4 pages
// at 200, 300 and 400 dpi: a mechanical sheet (frame, title block, a part with fillets and a
// hole, rows of small text-like marks) straight and turned by 0.3 to 3 degrees either way
// about the page's centre before it is drawn, clean and with speckles, and a page of
// contour curves without a straight stroke. Scored from the written rasters: the frame's top
// line's direction (the turn left over), the ink kept (black pixels after against before)
// and whether a contour page came out pixel for pixel as it went in. One table per run and
// the worst of each as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "benchhost.h"
#include "plenmarch/batchrun.h"
#include "plenmarch/batchsettings.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPageW = 210, kPageH = 297;  // mm

struct Painter {
  rastImage image;
  rastGC gc;
  double k, turn;  // pixels per mm; radians about the page's centre
  void Line(double x0, double y0, double x1, double y1, double penMm) {
    auto at = [&](double x, double y) {
      const double cx = kPageW / 2, cy = kPageH / 2, c = std::cos(turn), s = std::sin(turn);
      return gPoint{(cx + (x - cx) * c - (y - cy) * s) * k, (cy + (x - cx) * s + (y - cy) * c) * k};
    };
    rastSetGCLineWidth(gc, std::max(1, static_cast<int>(std::lround(penMm * k))));
    const gPoint a = at(x0, y0), b = at(x1, y1);
    gLine line{a.x, a.y, b.x, b.y};
    rastLine(image, &line, gc);
  }
  void Arc(double cx, double cy, double r, double a0, double sweep, double penMm) {
    const int n = std::max(8, static_cast<int>(std::abs(sweep) * r * k / 4));
    for (int i = 0; i < n; ++i) {
      const double t0 = a0 + sweep * i / n, t1 = a0 + sweep * (i + 1) / n;
      Line(cx + r * std::cos(t0), cy + r * std::sin(t0), cx + r * std::cos(t1), cy + r * std::sin(t1), penMm);
    }
  }
};

rastkit::OwnedImage BlankPage(double dpi) {
  const double k = dpi / 25.4;
  rastkit::OwnedImage image(rastAllocImage(static_cast<std::uint32_t>(kPageH * k), static_cast<std::uint32_t>(kPageW * k)));
  rastSetImageDPI(image.get(), dpi, dpi);
  return image;
}

rastkit::OwnedImage MechanicalSheet(double dpi, double degrees, bool noisy) {
  rastkit::OwnedImage image = BlankPage(dpi);
  rastGC gc = rastAllocGC();
  Painter p{image.get(), gc, dpi / 25.4, degrees * kPi / 180};
  // Frame and title block.
  p.Line(10, 10, 200, 10, 0.5), p.Line(200, 10, 200, 287, 0.5), p.Line(200, 287, 10, 287, 0.5), p.Line(10, 287, 10, 10, 0.5);
  p.Line(120, 287, 120, 257, 0.5), p.Line(120, 257, 200, 257, 0.5), p.Line(120, 272, 200, 272, 0.35), p.Line(160, 257, 160, 287, 0.35);
  // A plate with fillets and a hole, a shaft with chamfers.
  const double x = 40, y = 50, w = 110, h = 70, r = 8;
  p.Line(x + r, y, x + w - r, y, 0.35), p.Line(x + w, y + r, x + w, y + h - r, 0.35);
  p.Line(x + w - r, y + h, x + r, y + h, 0.35), p.Line(x, y + h - r, x, y + r, 0.35);
  p.Arc(x + w - r, y + r, r, -kPi / 2, kPi / 2, 0.35), p.Arc(x + w - r, y + h - r, r, 0, kPi / 2, 0.35);
  p.Arc(x + r, y + h - r, r, kPi / 2, kPi / 2, 0.35), p.Arc(x + r, y + r, r, kPi, kPi / 2, 0.35);
  p.Arc(x + w / 2, y + h / 2, 15, 0, 2 * kPi, 0.35);
  p.Line(40, 160, 150, 160, 0.35), p.Line(150, 160, 155, 165, 0.35), p.Line(155, 165, 155, 195, 0.35);
  p.Line(155, 195, 150, 200, 0.35), p.Line(150, 200, 40, 200, 0.35), p.Line(40, 200, 40, 160, 0.35);
  // Rows of small marks standing for text in the title block and a note.
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 20; ++c) {
      const double mx = 125 + c * 3.5, my = 261 + row * 8;
      p.Line(mx, my, mx + 2, my + 3, 0.25), p.Line(mx + 2, my + 3, mx, my + 3, 0.25);
    }
  rastFreeGC(gc);
  if (noisy) {
    std::mt19937 rnd(static_cast<unsigned>(dpi * 10 + degrees * 100));
    const auto width = static_cast<int>(rastGetImageWidth(image.get())),
               height = static_cast<int>(rastGetImageHeight(image.get()));
    for (int i = 0; i < 3000; ++i) {
      const int sx = static_cast<int>(rnd() % width), sy = static_cast<int>(rnd() % height), size = 1 + rnd() % 2;
      for (int yy = sy; yy < std::min(height, sy + size); ++yy) rastSetRowRun(image.get(), yy, sx, std::min(width - 1, sx + size - 1), 1);
    }
  }
  return image;
}

rastkit::OwnedImage ContourPage(double dpi) {
  rastkit::OwnedImage image = BlankPage(dpi);
  rastGC gc = rastAllocGC();
  Painter p{image.get(), gc, dpi / 25.4, 0};
  for (int c = 0; c < 14; ++c) {
    auto yAt = [c](double x) { return 20 + 19 * c + (6 + c) * std::sin(x / (14 + 2 * c) + c) + 3 * std::sin(x / 7.3); };
    for (double mx = 0; mx < kPageW; mx += 1) p.Line(mx, yAt(mx), mx + 1, yAt(mx + 1), 0.3);
  }
  for (int ring = 1; ring <= 4; ++ring) p.Arc(150, 150, 6 * ring, 0, 2 * kPi, 0.3);
  rastFreeGC(gc);
  return image;
}

long Ink(rastImage image) {
  const std::uint32_t words = (rastGetImageWidth(image) + 31) / 32;
  std::vector<std::uint32_t> row(words + 1);
  long n = 0;
  for (std::uint32_t y = 0; y < rastGetImageHeight(image); ++y) {
    std::fill(row.begin(), row.end(), 0u);
    rastGetRowWords(image, static_cast<std::int32_t>(y), row.data());
    for (std::uint32_t w = 0; w < words; ++w) n += std::popcount(row[w]);
  }
  return n;
}

bool Same(rastImage a, rastImage b) {
  if (rastGetImageWidth(a) != rastGetImageWidth(b) || rastGetImageHeight(a) != rastGetImageHeight(b)) return false;
  std::vector<std::uint32_t> ra((rastGetImageWidth(a) + 31) / 32 + 1), rb(ra.size());
  for (std::uint32_t y = 0; y < rastGetImageHeight(a); ++y) {
    std::fill(ra.begin(), ra.end(), 0u), std::fill(rb.begin(), rb.end(), 0u);
    rastGetRowWords(a, static_cast<std::int32_t>(y), ra.data()), rastGetRowWords(b, static_cast<std::int32_t>(y), rb.data());
    if (ra != rb) return false;
  }
  return true;
}

// The frame's top line's direction in degrees: the first run of nearly its pen (longer than
// the speckles) from the top in each column of the page's middle half, fitted by least
// squares, and fitted again without the runs more than a pixel off the first fit.
double TopLineDegrees(rastImage image, double dpi) {
  const int width = static_cast<int>(rastGetImageWidth(image)), height = static_cast<int>(rastGetImageHeight(image));
  const int least = std::max(3, static_cast<int>(std::lround(0.5 * dpi / 25.4)) - 1);
  std::vector<std::pair<double, double>> centres;
  for (int x = width / 4; x < 3 * width / 4; ++x) {
    for (int y = 0; y < height / 5; ++y) {
      int run = 0;
      for (gPoint p{double(x), double(y)}; y + run < height && rastPixelIsBlack(image, &p); p.y = y + ++run) {
      }
      if (run < least) {
        y += run;
        continue;
      }
      centres.emplace_back(x, y + (run - 1) / 2.0);
      break;
    }
  }
  double a = 0, b = 0;
  for (int pass = 0; pass < 2; ++pass) {
    double su = 0, sv = 0, suu = 0, suv = 0, n = 0;
    for (const auto& [u, v] : centres) {
      if (pass == 1 && std::abs(v - (a + b * u)) > 1) continue;
      su += u, sv += v, suu += u * u, suv += u * v, ++n;
    }
    b = (n * suv - su * sv) / (n * suu - su * su);
    a = (sv - b * su) / n;
  }
  return std::atan(b) * 180 / kPi;
}

rastkit::OwnedImage ReadTiff(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return rastkit::OwnedImage(nullptr);
  rastkit::OwnedImage image(rastImportImage(file, 0, nullptr, nullptr, nullptr, 0));
  std::fclose(file);
  return image;
}

bool WriteTiff(const std::string& path, rastImage image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = rastExportImage(file, image, 10, nullptr, nullptr, nullptr) != 0;
  return std::fclose(file) == 0 && ok;
}

void Deskew(benchmark::State& state) {
  const std::string folder = qbase::JoinPath(qbase::TempFolder(), "deskew_bench");
  const std::string output = qbase::JoinPath(folder, "out");
  qbase::CreateFolderTree(output);
  const std::string params = qbase::JoinPath(folder, "params.ini"), list = qbase::JoinPath(folder, "list.lst");
  qbase::WriteFileSafely(params, "[RAST_EDIT]\nHORIVERT=ON\nVECT=OFF\n");
  struct Page {
    std::string name;
    rastkit::OwnedImage image;
    double dpi, degrees;
    bool contour;
  };
  std::vector<Page> pages;
  for (double dpi : {200.0, 300.0, 400.0}) {
    for (double degrees : {0.0, 0.3, -0.5, 1.0, -2.0, 3.0})
      for (bool noisy : {false, true})
        pages.push_back({std::to_string(int(dpi)) + (noisy ? "noisy" : "clean") + std::to_string(degrees),
                         MechanicalSheet(dpi, degrees, noisy), dpi, degrees, false});
    pages.push_back({std::to_string(int(dpi)) + "contours", ContourPage(dpi), dpi, 0, true});
  }
  std::vector<std::string> inputs;
  for (const Page& p : pages) {
    inputs.push_back(qbase::JoinPath(folder, p.name + ".tif"));
    if (!WriteTiff(inputs.back(), p.image.get())) {
      state.SkipWithError("a page could not be written");
      return;
    }
  }
  plenmarch::CInputListFile::Write(list, inputs, output);
  double seconds = 0;
  int exitCode = -1;
  for (auto _ : state) {
    const auto t = benchhost::Clock::now();
    exitCode = plenmarch::RunAutomatic(params, list);
    seconds = benchhost::Seconds(benchhost::Clock::now() - t);
  }
  if (exitCode != 0) state.SkipWithError(("the batch run ended with " + std::to_string(exitCode)).c_str());
  double worstTurn = 0, worstInk = 0;
  int contoursTurned = 0;
  std::printf("%-22s %10s %10s %10s\n", "page", "skew", "left over", "ink kept");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    rastkit::OwnedImage out = ReadTiff(qbase::JoinPath(output, p.name + ".tif"));
    if (!out) {
      state.SkipWithError(("no output for " + p.name).c_str());
      return;
    }
    const double kept = 100.0 * Ink(out.get()) / std::max(1L, Ink(p.image.get()));
    worstInk = std::max(worstInk, std::abs(kept - 100));
    if (p.contour) {
      const bool same = Same(out.get(), p.image.get());
      contoursTurned += !same;
      std::printf("%-22s %10s %10s %9.3f%%\n", p.name.c_str(), "-", same ? "untouched" : "TURNED", kept);
      continue;
    }
    const double left = TopLineDegrees(out.get(), p.dpi);
    worstTurn = std::max(worstTurn, std::abs(left));
    std::printf("%-22s %10.2f %10.3f %9.3f%%\n", p.name.c_str(), p.degrees, left, kept);
  }
  state.counters["worst_left_over_deg"] = worstTurn;
  state.counters["worst_ink_change_pct"] = worstInk;
  state.counters["contour_pages_turned"] = contoursTurned;
  state.counters["run_s"] = seconds;
}
BENCHMARK(Deskew)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
