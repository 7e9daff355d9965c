// A two-layer A0 scan under a figure, painted by the drawing view fitted and at zooms 4 and
// 16, against the scan generator's own reduction of the pages: a view pixel shows ink when
// any page pixel it covers is black, the current layer in its colour, the other layer pale
// beneath it, the figure on top. The page is scanned at 200 dpi, which makes zoom 16 an
// enlargement; at 400 dpi the generator alone takes several seconds.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/view.h"
#include "app_fixture.h"
#include "figures/linefigs.h"
#include "qui/resources.h"
#include "shell/displaycolors.h"
#include "shell/paths.h"
#include "shell/pens.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

const char* const kGenerator = QUILLARCH_SOURCE_DIR "/tools/raster/two_layer_scan.py";
const char* const kNeeds =
    "the scan generator needs /usr/bin/python3 with numpy and Pillow (python3-numpy, python3-pil)";

bool RunGenerator(const QStringList& arguments) {
  QProcess process;
  process.start("/usr/bin/python3", QStringList{kGenerator} + arguments);
  if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << process.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

// A binary PBM picture.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rows;
  bool Ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return rows[static_cast<std::size_t>(y) * ((width + 7) / 8) + x / 8] & (0x80 >> (x % 8));
  }
  // Ink within r pixels of (x, y).
  bool Near(int x, int y, int r) const {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (Ink(x + dx, y + dy)) return true;
    return false;
  }
};

std::optional<Bitmap> ReadPbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Bitmap b;
  if (!(in >> magic >> b.width >> b.height) || magic != "P4") return std::nullopt;
  in.get();
  b.rows.resize(static_cast<std::size_t>((b.width + 7) / 8) * b.height);
  if (!in.read(reinterpret_cast<char*>(b.rows.data()), static_cast<std::streamsize>(b.rows.size())))
    return std::nullopt;
  return b;
}

// The colour as the view buffer holds it (0xRRGGBB).
std::uint32_t BufferColour(ColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Some pixel within r of (x, y) has the colour.
bool ColourNear(const QImage& image, int x, int y, std::uint32_t colour, int r) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (image.valid(x + dx, y + dy) && (image.pixel(x + dx, y + dy) & 0xFFFFFF) == colour) return true;
  return false;
}

class ScanView : public ::testing::Test {
 protected:
  void SetUp() override {
    qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
    ResetDrawingState();
    DisplayColors().Init(false);
    ColorOptionSetting().rasterFigureColor = 1;  // layers other than the current one pale
    dir_ = home_.home().root().string() + "/scan";
  }
  void TearDown() override {
    if (viewMade_) doc.RemoveView(&view);
  }

  testing::ProgramHome home_;
  testing::OwnTempFolder temp_;
  std::string dir_;
  CImgPDoc doc;
  CImgPView view;
  bool viewMade_ = false;
};

TEST_F(ScanView, ThePaintedViewIsTheReductionOfThePagesUnderTheFigures) {
  ASSERT_TRUE(RunGenerator({"pages", QString::fromStdString(dir_), "--size", "9362", "6622", "--dpi", "200"}))
      << kNeeds;
  doc.m_pixPerMmX = doc.m_pixPerMmY = 200 / 25.4;
  const int colours[] = {2, 4};
  for (int i : {0, 1}) {
    auto layer = std::make_unique<CRasterLayer>();
    ASSERT_TRUE(layer->Create(1, 1, 200, 200));
    ASSERT_TRUE(layer->Load(dir_ + "/layer" + std::to_string(i) + ".tif"));
    layer->m_colour = colours[i];
    doc.m_layers.push_back(std::move(layer));
  }
  doc.m_currentLayer = 0;
  const std::uint32_t current = BufferColour(DisplayColors().colors[2]);
  const std::uint32_t pale = BufferColour(DisplayColors().colors[4 / 2 + 18]);
  auto* line = new CFigLine;  // across the page, a third of the way down
  line->m_start = {0, 280};
  line->m_end = {1189, 280};
  line->SetColour(6);
  doc.m_figures.AddFigure(line);
  const std::uint32_t figure = BufferColour(DisplayColors().colors[6]);
  ASSERT_NE(current, pale);
  ASSERT_NE(figure, current);
  ASSERT_NE(figure, pale);

  ASSERT_TRUE(view.Create(nullptr, &doc));
  viewMade_ = true;
  view.GetWidget()->resize(640, 480);
  view.OnSize(0, 640, 480);
  view.OnCmdMsg(kZoomResetCommand, nullptr);

  // The view painted at each zoom, with the page's place in the client area.
  struct Painted {
    double zoom;
    QImage image;
    qui::CPoint origin, end;
    double stepX, stepY;
    int lineY;
  };
  std::vector<Painted> painted;
  QStringList mappings;
  for (double zoom : {1.0, 4.0, 16.0}) {
    view.m_zoom = zoom;
    ASSERT_TRUE(view.UpdateScrollSizes());
    view.Invalidate();
    const CDrawContext& ctx = view.Context();
    DevicePoint onLine;
    ctx.WorldToDevice(600, 280, &onLine);
    painted.push_back({zoom, view.PixelBuffer()->copy(), view.LogicalToClient({ctx.m_page.left, ctx.m_page.top}),
                       view.LogicalToClient({ctx.m_page.right, ctx.m_page.bottom}), ctx.m_imgPerDevX, ctx.m_imgPerDevY,
                       view.LogicalToClient({onLine.x, onLine.y}).y});
    const Painted& p = painted.back();
    mappings << QString::number(p.origin.x) << QString::number(p.origin.y) << QString::number(p.stepX, 'g', 17)
             << QString::number(p.stepY, 'g', 17);
  }
  const QImage& first = painted.front().image;
  ASSERT_TRUE(RunGenerator(QStringList{"reduce", QString::fromStdString(dir_), QString::number(first.width()),
                                       QString::number(first.height()), QString::fromStdString(dir_ + "/view")} +
                           mappings))
      << kNeeds;

  for (std::size_t k = 0; k < painted.size(); ++k) {
    const Painted& p = painted[k];
    SCOPED_TRACE(p.zoom);
    const std::string prefix = dir_ + "/view" + std::to_string(k) + "_";
    const std::optional<Bitmap> ref0 = ReadPbm(prefix + "0.pbm"), ref1 = ReadPbm(prefix + "1.pbm");
    ASSERT_TRUE(ref0 && ref1);
    // The view's window onto the page starts at whole pixels: up to one page pixel of shift.
    const int slack = std::max(1, static_cast<int>(std::ceil(1 / std::min(p.stepX, p.stepY))));
    long compared = 0, inked = 0, currentWrong = 0, paleWrong = 0, lineWrong = 0;
    // The reduction ends at the client area: ink shifted in from beyond it is left out.
    const int x0 = std::max(p.origin.x + 1, slack), y0 = std::max(p.origin.y + 1, slack);
    const int x1 = std::min(p.end.x - 1, p.image.width() - slack);
    const int y1 = std::min(p.end.y - 1, p.image.height() - slack);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t c = p.image.pixel(x, y) & 0xFFFFFF;
        if (std::abs(y - p.lineY) <= 2) {  // the figure is drawn over the raster
          if (y == p.lineY && c != figure) ++lineWrong;
          continue;
        }
        ++compared;
        inked += ref0->Ink(x, y);
        // Current-layer ink where the reduction has ink, within the rounding; the pale
        // layer where only it has ink, unless the current layer covers it.
        if (c == current ? !ref0->Near(x, y, slack) : ref0->Ink(x, y) && !ColourNear(p.image, x, y, current, slack))
          ++currentWrong;
        if (c == pale ? !ref1->Near(x, y, slack)
                      : ref1->Ink(x, y) && !ref0->Near(x, y, slack) && !ColourNear(p.image, x, y, pale, slack))
          ++paleWrong;
      }
    }
    EXPECT_GT(inked, 500);
    EXPECT_EQ(currentWrong, 0) << "of " << compared;
    EXPECT_EQ(paleWrong, 0) << "of " << compared;
    EXPECT_EQ(lineWrong, 0);
  }
}

}  // namespace
}  // namespace quillarc
