// Writes the binary seeds of the fuzz targets with the project's own writers, so the seeds
// follow the formats as they are written today (make_seeds.py writes the text seeds):
//   FOLDER/raster/   one small page in each export format, and a two-page TIFF
//   FOLDER/drawing/  drawings of every generation: .rvx, .rvz, .rvd with its .rvr after the
//                    line "\n--RVR--\n" (the drawing target's layout), with and without
//                    raster and figures
//   fuzz_seedwriter FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/drawingfile.h"
#include "figures/figgroup.h"
#include "figures/rasterlayer.h"
#include "figures/test_figures.h"
#include "qimaging/tiffpages.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"

using namespace quillarc;
using namespace quillarc::testing;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A few strokes and a block, reproducible.
void Draw(rastImage image, int seed) {
  const int w = static_cast<int>(rastGetImageWidth(image)), h = static_cast<int>(rastGetImageHeight(image));
  // Seed 0 on the page of 40 rows and 56 columns gives lines on rows 3, 10, 17, 24 and 31 over
  // columns 2 to 53, and a block on rows 13 to 19 over columns 14 to 19. A larger seed spreads the
  // lines and widens the block.
  for (int y = 3; y < h - 3; y += 7 + seed) rastSetRowRun(image, y, 2 + seed, w - 3, 1);
  for (int y = h / 3; y < h / 2; ++y) rastSetRowRun(image, y, w / 4, w / 4 + 5 + seed, 1);
}

bool Export(const fs::path& path, rastImage image, int format) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = rastExportImage(file, image, format, "seed", nullptr, nullptr) != 0;
  // fclose runs before ok is looked at, so a failed export still closes the file, and an error
  // that shows only when the buffer is flushed counts too.
  return std::fclose(file) == 0 && ok;
}

bool RasterSeeds(const fs::path& folder) {
  rastkit::OwnedImage page(rastAllocImage(40, 56));
  rastSetImageDPI(page.get(), 200, 200);
  Draw(page.get(), 0);
  bool ok = true;
  // A format that does not write is only reported and leaves ok alone; the result rests on the
  // two-page file below.
  for (int format : {3, 4, 5, 6, 7, 10, 20, 25, 31, 32, 33, 34})
    if (!Export(folder / ("page-" + std::to_string(format)), page.get(), format))
      std::printf("format %d: not written\n", format);
  // Two pages: a second page.get() appended as the batch converter appends one.
  rastkit::OwnedImage second(rastAllocImage(30, 70));
  Draw(second.get(), 2);
  // The second page needs a file of its own because the append takes two paths. The && chain
  // appends only when both exports succeeded.
  ok = Export(folder / "two-pages.tif", page.get(), 10) && Export(folder / "second.work", second.get(), 10) &&
       qimaging::AppendTiffPages((folder / "two-pages.tif").string(), (folder / "second.work").string(), 1, 1) && ok;
  fs::remove(folder / "second.work");
  return ok;
}

struct Drawing {
  DrawingHeader header;
  std::vector<std::string> names;
  std::vector<std::unique_ptr<CRasterLayer>> layers;
  CFigGroup figures;

  // Builds layers and figures once in memory for the writers below to share. The header flags
  // follow the same two arguments that decide the content, so the two agree.
  Drawing(int layerCount, bool raster, bool withFigures) {
    header.width = 64;
    header.height = 48;
    header.layerCount = layerCount;
    for (int i = 0; i < layerCount; ++i) {
      auto layer = std::make_unique<CRasterLayer>();
      layer->Create(64, 48, 200, 200);
      if (raster) {
        Draw(layer->m_image, i);
        // Draw sets runs straight in the layer's image, so the layer's own mark is changed by
        // hand.
        layer->m_empty = 0;
      }
      header.colours[static_cast<std::size_t>(i)] = 2 * i + 1;
      names.push_back("L" + std::to_string(i));
      layers.push_back(std::move(layer));
    }
    if (raster) header.flags |= kHasRaster;
    if (withFigures) {
      figures.AddFigure(Line({5, 5}, {50, 5}));
      figures.AddFigure(Arc({30, 30}, 10, {40, 30}, {30, 20}));
      figures.AddFigure(Circle({20, 20}, 6));
      figures.AddFigure(Poly({{1, 1}, {9, 4}, {17, 1}}, true));
      figures.AddFigure(Text("A-1", {10, 40}, 3, 2));
      header.flags |= kHasFigures;
    }
  }
  // The stamp stays in the header until the next write replaces it. The callback hands over the
  // page of layer i when the writer asks for it.
  int WriteLayered(const fs::path& path, std::int32_t stamp) {
    header.stamp = stamp;
    return WriteLayeredDrawing(path.string(), header, names, figures, [this](int i, PageSource* page) {
      return UseLayerPage(*layers[static_cast<std::size_t>(i)], page);
    });
  }
  // Only layer 0 is exported here, whatever the layer count, so at least one layer must exist.
  int WriteRvd(const fs::path& path) {
    header.stamp = kStampRvd;
    return WriteRvdDrawing(path.string(), header, figures,
                           [this](const std::string& temporary) { return Export(temporary, layers[0]->m_image, 10); });
  }
};

bool DrawingSeeds(const fs::path& folder) {
  bool ok = true;
  int n = 0;
  // d0 has one layer with raster and figures, d1 three layers with raster only, d2 two layers with
  // figures only.
  for (auto [layers, raster, figures] : {std::tuple{1, true, true}, {3, true, false}, {2, false, true}}) {
    const std::string base = "d" + std::to_string(n++);
    Drawing d(layers, raster, figures);
    // The write stands before "&& ok" so that an earlier failure does not skip the remaining
    // files.
    ok = d.WriteLayered(folder / (base + ".rvx"), kStampRvx) == 0 && ok;
    ok = d.WriteLayered(folder / (base + ".rvz"), kStampRvz) == 0 && ok;
    ok = d.WriteLayered(folder / (base + "-survey.rvz"), kStampRvzSurvey) == 0 && ok;
    const fs::path rvd = folder / (base + ".work.rvd");
    if (d.WriteRvd(rvd) == 0) {
      const fs::path rvr = CompanionPath(rvd.string());
      // Without a companion file the separator line is left out as well.
      const std::string companion = fs::exists(rvr) ? "\n--RVR--\n" + ReadFile(rvr) : std::string();
      ok = WriteFile(folder / (base + ".rvd"), ReadFile(rvd) + companion) && ok;
      fs::remove(rvd);
      fs::remove(rvr);
    } else {
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  std::error_code ec;
  fs::create_directories(root / "raster", ec);
  fs::create_directories(root / "drawing", ec);
  // A failure in the raster seeds skips the drawing seeds.
  const bool ok = RasterSeeds(root / "raster") && DrawingSeeds(root / "drawing");
  if (!ok) std::fprintf(stderr, "fuzz_seedwriter: some seeds could not be written\n");
  return ok ? 0 : 1;
}
