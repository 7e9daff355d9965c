// The program as a child process over cut pages of drawn outlines (a slide's edge, a
// coastline) with either gap setting: what it writes lies on the page's ink. No arc or
// circle of 5 mm or more may run half its length over paper, and no line is of no length.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "childrun.h"
#include "exchange/ezdxf_dump.h"
#include "plenmarch/batchsettings.h"
#include "qbase/files.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "rastkit/tpicture.h"

namespace plenmarch {
namespace {

// The returned holder is null both when the file cannot be opened and when the import fails, so
// the caller must check get() before it measures anything.
rastkit::OwnedImage ReadPage(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  rastImage image = file ? rastImportImage(file, 0, nullptr, nullptr, nullptr, 0) : nullptr;
  if (file) std::fclose(file);
  return rastkit::OwnedImage(image);
}

// Whether a black pixel lies within 2 pixels of the page point (x, y) in millimetres, y up.
bool InkNear(rastImage page, double x, double y) {
  // Pixels per millimetre, about 7.87 at 200 dpi. The row resolution serves for both axes, so the
  // page must have the same resolution across and down.
  const double k = rastGetImageRowDPI(page) / 25.4;
  const auto w = static_cast<long>(rastGetImageWidth(page)), h = static_cast<long>(rastGetImageHeight(page));
  // Image rows count down from the top while y counts up from the bottom, hence the flip: at 200
  // dpi on a page 1000 pixels high, y = 25.4 mm gives row 800.
  const long px = std::lround(x * k), py = std::lround(h - y * k);
  for (long j = py - 2; j <= py + 2; ++j) {
    for (long i = px - 2; i <= px + 2; ++i) {
      // The bounds are tested before the pixel is read; a point well off the page finds no black
      // pixel and counts as paper.
      if (i >= 0 && j >= 0 && i < w && j < h && TPicturePixelIsBlack(page, i, j) == 1) return true;
    }
  }
  return false;
}

class InkPages : public testing::ProgramFolders {};

TEST_F(InkPages, ArcsAndCirclesLieOnTheirInkAndNoLineIsOfNoLength) {
  const std::vector<std::string> names = {"outline-slide-200dpi", "outline-coast-200dpi"};
  std::vector<std::string> inputs;
  for (const std::string& name : names) {
    inputs.push_back(in() + "/" + name + ".tif");
    ASSERT_TRUE(qbase::CopyFile(std::string(QUILLARCH_SOURCE_DIR) + "/testdata/plenmarch/" + name + ".tif",
                                inputs.back(), true));
  }
  for (const char* gap : {"ON", "OFF"}) {
    const std::string params = home.root().string() + "/params.ini", list = home.root().string() + "/list.lst";
    // The steps set to OFF here matter because the drawing is later compared with the input scan,
    // not with the output raster.
    ASSERT_TRUE(qbase::WriteFileSafely(
        params, std::string("[RAST_EDIT]\nFILTER=OFF\nHORIVERT=OFF\nROTATE=OFF\nDPI=OFF\nVECT=ON\n[VECT_EDIT]\n"
                            "OUTTYPE=0\nCNVUNIT=0\nCNVTYPE=0\nCNVMODE=0\nENABLELAYER=OFF\nGAP=") +
                    gap + "\n"));
    ASSERT_TRUE(CInputListFile::Write(list, inputs, out()));
    const testing::ChildRun run =
        testing::RunPlenmarch({params, list}, home.root().string() + "/run", {"LC_ALL=C", "LANG=C"}, 120);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (std::size_t p = 0; p < names.size(); ++p) {
      SCOPED_TRACE(names[p] + " GAP=" + gap);
      const rastkit::OwnedImage page = ReadPage(inputs[p]);
      ASSERT_NE(page.get(), nullptr);
      const quillarc::testing::EzdxfDump dump = quillarc::testing::ReadWithEzdxf(out() + "/" + names[p] + ".dxf");
      ASSERT_EQ(dump.errors, 0);
      int arcs = 0;
      for (const auto& e : dump.entities) {
        if (e[0] == "LINE") {
          EXPECT_GT(std::hypot(std::stod(e[6]) - std::stod(e[4]), std::stod(e[7]) - std::stod(e[5])), 1e-3)
              << "a line of no length at " << e[4] << ", " << e[5];
          continue;
        }
        if (e[0] != "ARC" && e[0] != "CIRCLE") continue;
        const double cx = std::stod(e[4]), cy = std::stod(e[5]), r = std::stod(e[6]);
        // The limit is on the diameter: a radius of 2.4 mm is skipped, one of 2.5 mm is checked.
        if (2 * r < 5) continue;
        ++arcs;
        const double from = e[0] == "ARC" ? std::stod(e[7]) : 0;
        // Adding 360 before the remainder carries an arc across 0 degrees: from 350 to 10 gives
        // 20, and from 10 to 350 gives 340.
        const double sweep = e[0] == "ARC" ? std::fmod(std::stod(e[8]) - from + 360, 360) : 360;
        const int n = 360;
        int off = 0;
        for (int i = 0; i < n; ++i) {
          // Samples sit at the middle of 360 equal steps, so none falls on an arc's ends; a 90
          // degree arc is sampled every 0.25 degrees, starting 0.125 in.
          const double a = (from + sweep * (i + 0.5) / n) * std::numbers::pi / 180;
          off += !InkNear(page.get(), cx + r * std::cos(a), cy + r * std::sin(a));
        }
        // 179 samples over paper still pass, 180 fail.
        EXPECT_LT(off, n / 2) << e[0] << " of radius " << r << " mm about (" << cx << ", " << cy << ") over " << sweep
                              << " degrees: " << off * 100 / n << " % over paper";
      }
      // Without this, a drawing with no large arcs would pass with nothing checked.
      EXPECT_GT(arcs, 0) << "the outlines' rounds come out as arcs";
    }
  }
}

}  // namespace
}  // namespace plenmarch
