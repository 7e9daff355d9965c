// Every figure type drawn by us against an independent reference: the figure table of
// tools/figures, written as DXF and rendered by ezdxf's matplotlib backend
// (tools/figures/golden_draw.py). An arc drawn the wrong way round or an ellipse turned
// the wrong way is tens of pixels off; the tolerances only cover line width and rounding.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "figures/figfill.h"
#include "figures/figpoly.h"
#include "figures/linefigs.h"
#include "qui/pdf_testing.h"
#include "qui/test_app.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"
#include "shell/quidevice.h"

namespace quillarc {
namespace {

// Width and height are in page units and scale is pixels per unit. All three stay 0 until a page
// line is read, which the test uses to detect a table without one.
struct Table {
  double width = 0, height = 0, scale = 0;
  std::vector<std::unique_ptr<CFigure>> figures;
};

constexpr double kDegree = 3.14159265358979323846 / 180;

// The table's figures, built the way the program builds them.
Table ReadTable(const std::string& path) {
  Table table;
  std::ifstream in(path);
  std::string raw;
  while (std::getline(in, raw)) {
    // Cuts off a comment. When there is no '#', find returns npos and substr keeps the whole line.
    std::istringstream line(raw.substr(0, raw.find('#')));
    std::string kind;
    if (!(line >> kind)) continue;
    std::vector<double> v;
    std::string word, polyKind;
    // This word must be taken before the loop below, because std::stod throws on text that is not
    // a number.
    if (kind == "poly") line >> polyKind;
    while (line >> word) v.push_back(std::stod(word));
    // Records a failure for a line with too few numbers and returns false, so the branch is not
    // entered and v is never read past its end.
    auto need = [&](std::size_t n) {
      EXPECT_GE(v.size(), n) << raw;
      return v.size() >= n;
    };
    if (kind == "page" && need(3)) {
      table.width = v[0];
      table.height = v[1];
      table.scale = v[2];
    } else if (kind == "line" && need(4)) {
      auto f = std::make_unique<CFigLine>();
      f->m_start = {v[0], v[1]};
      f->m_end = {v[2], v[3]};
      table.figures.push_back(std::move(f));
    } else if (kind == "arc" && need(8)) {
      auto f = std::make_unique<CFigArc>();
      f->m_centre = {v[0], v[1]};
      f->m_radius = v[2];
      f->m_start = {v[3], v[4]};
      f->m_end = {v[5], v[6]};
      f->m_direction = static_cast<int>(v[7]);
      table.figures.push_back(std::move(f));
    } else if (kind == "circle" && need(3)) {
      auto f = std::make_unique<CFigCirc>();
      f->m_centre = {v[0], v[1]};
      f->m_radius = v[2];
      table.figures.push_back(std::move(f));
    } else if (kind == "arrow" && need(6)) {
      auto f = std::make_unique<CFigArrow>();
      for (int i = 0; i < 3; ++i) f->m_p[i] = {v[2 * i], v[2 * i + 1]};
      table.figures.push_back(std::move(f));
    } else if ((kind == "oval" && need(5)) || (kind == "earc" && need(10))) {
      std::unique_ptr<CEllipticFigure> f;
      if (kind == "oval") {
        f = std::make_unique<CFigOval>();
      } else {
        auto arc = std::make_unique<CFigEArc>();
        // The ends and flag exist only in the elliptic arc, so they are set before the pointer
        // moves into the base type. The fields shared with the oval are filled in once, below.
        arc->m_start = {v[5], v[6]};
        arc->m_end = {v[7], v[8]};
        arc->m_direction = static_cast<int>(v[9]);
        f = std::move(arc);
      }
      f->m_centre = {v[0], v[1]};
      f->m_a = v[2];
      f->m_b = v[3];
      // The table gives degrees, the figure keeps radians: 90 becomes about 1.571.
      f->m_rotation = v[4] * kDegree;
      table.figures.push_back(std::move(f));
    } else if (kind == "poly") {
      auto f = std::make_unique<CFigPoly>();
      // Numbers are taken in pairs, and an odd one left at the end is ignored. The last argument 1
      // keeps repeated vertices.
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) f->AddVertex(v[i], v[i + 1], 1);
      f->m_open = polyKind == "closed" ? 0 : 1;
      table.figures.push_back(std::move(f));
    } else if (kind == "fill") {
      auto f = std::make_unique<CFigFill>();
      CFillLoop region;
      region.m_pattern.Set(0);
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) region.AddPoint({v[i], v[i + 1]});
      f->AddRegion(region);
      table.figures.push_back(std::move(f));
    } else if (kind != "page") {
      ADD_FAILURE() << "unknown figure in the table: " << raw;
    }
  }
  return table;
}

// Ink black, everything else white.
QImage Binary(const QImage& image) {
  // Anything short of pure white counts as ink, light grey edge pixels included. The mask drops
  // the alpha byte, so only colour decides.
  QImage out(image.size(), QImage::Format_Grayscale8);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) out.scanLine(y)[x] = (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? 255 : 0;
  return out;
}

TEST(GoldenDrawTest, EveryFigureTypeMatchesTheIndependentRendering) {
  qui::testing::TestApplication();
  const std::string folder = std::string(QUILLARCH_SOURCE_DIR) + "/tools/figures/";
  Table table = ReadTable(folder + "golden_figures.txt");
  ASSERT_GT(table.scale, 0) << "the table has no page line";
  ASSERT_GE(table.figures.size(), 10u);

  QTemporaryDir dir;
  const QString reference = dir.filePath("golden.png");
  QProcess python;
  python.start("/usr/bin/python3", {QString::fromStdString(folder + "golden_draw.py"), reference});
  // False if the script cannot start or runs past two minutes. The exit code means something only
  // after this has passed.
  ASSERT_TRUE(python.waitForFinished(120000));
  ASSERT_EQ(python.exitCode(), 0) << "the reference picture needs python3-ezdxf and python3-matplotlib "
                                     "(scripts/setup): "
                                  << python.readAllStandardError().toStdString();
  const QImage golden(reference);
  ASSERT_FALSE(golden.isNull());

  // Clears drawing state left over from earlier tests, which could otherwise change pens or
  // colours here.
  ResetDrawingState();
  DisplayColors().Init(false);
  QImage ours(static_cast<int>(std::lround(table.width * table.scale)),
              static_cast<int>(std::lround(table.height * table.scale)), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, and any that were not white would be counted as ink.
  ours.fill(0xFFFFFFFFu);
  // The distance checks compare the two pictures pixel by pixel, so they must share one size.
  ASSERT_EQ(ours.size(), golden.size());
  // The painter, device and context each point to the one before, so they are declared in this
  // order and the image has to outlive them all.
  qui::CDC dc(&ours);
  QuiDevice device(&dc);
  CDrawContext context;
  context.m_dc = &device;
  context.m_scaleX = context.m_scaleY = table.scale;
  context.m_page = DeviceRect{0, 0, ours.width(), ours.height()};
  context.m_pass = 3;
  for (const auto& figure : table.figures) figure->Draw(&context);

  const QImage ink = Binary(ours);
  // A blank picture would pass the next check, having no ink that could be out of place.
  EXPECT_GT(qui::testing::InkOf(ink).size(), 5000u);
  // The two directions catch different faults: this one finds ink drawn where the reference has
  // none, the next finds reference ink that was left out.
  EXPECT_EQ(qui::testing::InkFartherThan(ink, golden, 1.5), 0) << "our ink away from the reference";
  // Within two pixels, or one along and two across at a line's end, where ours leaves out
  // the last pixel and the reference draws a cap.
  EXPECT_EQ(qui::testing::InkFartherThan(golden, ink, std::sqrt(5.0)), 0) << "reference ink we did not draw";
}

}  // namespace
}  // namespace quillarc
