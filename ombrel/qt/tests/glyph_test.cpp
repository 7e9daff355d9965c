// Characters drawn by the device on the toolkit surface: the ink of every character lies in
// the cell the device measured for it, for Latin and Japanese texts in both IPA faces, at
// several placements, directions, width factors and slants; glyphs follow the raster
// operation; the drawing window shows a drawing's entities; drawings know the printer's
// resolution.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPrinterInfo>
#include <cmath>
#include <string>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "ombrel/text.h"
#include "ombrel/textgeom.h"
#include "ombrel_qt/glyphdc.h"
#include "ombrel_qt/printer.h"
#include "ombrel_qt/view.h"
#include "qui/test_app.h"

namespace ombrel {
namespace {

// Both families are looked up by name because Qt would otherwise quietly substitute another face.
bool FacesInstalled() {
  const QStringList families = QFontDatabase::families();
  return families.contains(QStringLiteral("IPAGothic")) && families.contains(QStringLiteral("IPAMincho"));
}

constexpr COLORREF kWhite = 0xFFFFFF;

// A cell in device units: corner and the vectors along its width and up its height.
struct Cell {
  tagDVT2D o, a, u;
  // Whether p lies in the cell widened by tol device units on every side.
  bool Holds(tagDVT2D p, double tol) const {
    // Solves p = o + s*a + t*u by Cramer's rule, so slanted and turned cells need no special case.
    // The determinant is zero for a cell without width or height, so callers must pass real cells.
    // Dividing tol by a side's length turns pixels into a fraction of that side: 1 pixel on a 32
    // pixel side widens the range to -1/32 .. 33/32.
    const double det = a.x * u.y - a.y * u.x;
    const double dx = p.x - o.x, dy = p.y - o.y;
    const double s = (dx * u.y - dy * u.x) / det, t = (a.x * dy - a.y * dx) / det;
    const double la = std::hypot(a.x, a.y), lu = std::hypot(u.x, u.y);
    return s >= -tol / la && s <= 1 + tol / la && t >= -tol / lu && t <= 1 + tol / lu;
  }
};

class Glyphs : public ::testing::Test {
 protected:
  // The application has to exist before the font database is asked, and the environment is loaded
  // before drawing because it fills the colour, pen and line type tables. A failed assertion here
  // keeps the test body from running.
  void SetUp() override {
    qui::testing::TestApplication();
    kMixLoadEnv(nullptr, 0);
    ASSERT_TRUE(FacesInstalled()) << "the IPA faces are missing: install fonts-ipafont-gothic and "
                                     "fonts-ipafont-mincho (scripts/setup)";
    // The origin is the bitmap's lower left corner, so the 600 by 400 bitmap shows 150 by 100 mm
    // and the point (75, 50) lands on pixel (300, 200).
    dc.kInit(0, 400, 4, -4);  // 4 pixels a millimetre
    dc.m_pDC = &surface;
    dc.m_curColor = 27;  // black
  }

  // The cells of the text as the device measures it (no drawing: ratio 50 %, scale 1), in device units.
  std::vector<Cell> Cells(const std::string& text, const _CMxFont& f, tagDVT2D pos, std::vector<bool>* visible) {
    // The length passed to the text functions counts the terminating zero.
    const int len = static_cast<int>(text.size()) + 1;
    tagDVT2D box[4];
    dc.kGetTextBox(&pos, len, text.c_str(), &f, box, 0, 1, 0);
    tyTEXTVOL vol;
    std::vector<tyTEXTCELL> cells;
    _kGetTextCellsMF(len, text.c_str(), &f, 50 | 50 << 8, &vol, 0, 1, &cells);
    double k = 0.0;
    // The cotangent is the sideways shift per unit of height, and 0 for upright text.
    const double cot = _kGetATextTanSlan(f.m_slant, &k) ? 1.0 / k : 0.0;
    // Text leaning back reaches left of its foot, so the first cell starts further in. With a
    // slant of 110 degrees and height 9 the cotangent is about -0.364 and the start about 3.28 mm.
    const double start = std::max(0.0, -f.m_height * cot);
    // Takes a point measured along and across the text line, turns it by the unit vector m_dir,
    // moves it to the first box corner and converts it to device units.
    auto dcPoint = [&](double x, double y) {
      tagDVT2D mm{box[0].x + f.m_dir.x * x - f.m_dir.y * y, box[0].y + f.m_dir.y * x + f.m_dir.x * y}, out;
      dc.kMMtoDC(mm, &out);
      return out;
    };
    std::vector<Cell> out;
    for (const tyTEXTCELL& c : cells) {
      // Three corners are enough because a cell is a parallelogram. The upper one moves sideways
      // by height times cotangent.
      const tagDVT2D o = dcPoint(start + c.x, c.y), e = dcPoint(start + c.x + c.width, c.y),
                     t = dcPoint(start + c.x + c.height * cot, c.y + c.height);
      out.push_back({o, {e.x - o.x, e.y - o.y}, {t.x - o.x, t.y - o.y}});
      // Single-byte codes up to the space are not expected to leave ink. The cast matters because
      // bytes above 0x7F may be negative as plain char and would pass for blanks.
      visible->push_back(!(c.bytes == 1 && static_cast<unsigned char>(text[c.offset]) <= 0x20));
    }
    return out;
  }

  // The bitmap is declared ahead of the surface because members are built in that order and the
  // surface takes the bitmap's address.
  CKBitmap bitmap{600, 400, kWhite};
  CKGlyphDC surface{&bitmap};
  CKDC dc;
};

TEST_F(Glyphs, InkLiesInEachCharactersCell) {
  CMxFont* fonts = kGlobalGetFont();
  const int gothic = fonts->ckGetFontID("MS Gothic", 1, 1), mincho = fonts->ckGetFontID("MS Mincho", 1, 1);
  struct Case {
    const char* what;
    const char* text;  // literals are code page 932
    int face;
    double height, width, gap, angleDeg, slantDeg;
    int placement, bold;
  } cases[] = {
      {"Latin, start-bottom", "Quill 42", gothic, 8, 8, 1, 0, 90, 1, 0},
      {"Japanese, centre-middle, turned 30 degrees", "図面変換", gothic, 8, 8, 1, 30, 90, 5, 0},
      {"mixed, half width, end-top", "AB図x", gothic, 8, 4, 0.5, 0, 90, 9, 1},
      {"Latin, slanted 70 degrees", "Hxy", gothic, 10, 10, 1, 0, 70, 1, 0},
      {"Mincho, upwards, one and a half wide", "寸法", mincho, 8, 12, 1, 90, 90, 1, 0},
      {"Latin, turned 200 degrees, leaning back", "Wkg", mincho, 9, 9, 1, 200, 110, 5, 0},
  };
  for (const Case& c : cases) {
    // The cases share one bitmap, so ink left by the previous case would count as stray here.
    bitmap.Fill(kWhite);
    const std::string text = c.text;
    _CMxFont f;
    f.m_height = c.height, f.m_width = c.width, f.m_charGap = c.gap, f.m_lineGap = 0;
    f.m_hExtra = f.m_vExtra = 0;
    // The direction is a unit vector; any other length would scale the expected cells in Cells().
    f.m_dir = {std::cos(c.angleDeg * M_PI / 180), std::sin(c.angleDeg * M_PI / 180)};
    f.m_slant = c.slantDeg * M_PI / 180;
    f.m_placement = static_cast<std::uint8_t>(c.placement);
    f.m_fontId = static_cast<std::uint8_t>(c.face);
    if (c.bold) f._ckSetBoldTextOn();
    const tagDVT2D pos{75, 50};
    dc.kDrawText(&pos, nullptr, static_cast<int>(text.size()) + 1, text.c_str(), &f, 0, 1, 0, nullptr);

    std::vector<bool> visible;
    const std::vector<Cell> cells = Cells(text, f, pos, &visible);
    std::vector<int> inkPerCell(cells.size(), 0);
    int ink = 0, stray = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        if (bitmap.At(x, y) == kWhite) continue;
        ++ink;
        // Tests the pixel's centre; its corner would shift the result by half a pixel.
        const tagDVT2D p{x + 0.5, y + 0.5};
        bool inside = false;
        // The loop does not stop at the first hit, so a pixel on a shared edge or in overlapping
        // cells counts for each of them.
        for (std::size_t i = 0; i < cells.size(); ++i)
          if (cells[i].Holds(p, 0.0)) ++inkPerCell[i], inside = true;
        // Ink up to one pixel outside a cell is tolerated for rounding: it is neither credited to
        // a character nor stray.
        if (!inside && std::none_of(cells.begin(), cells.end(), [&](const Cell& cell) { return cell.Holds(p, 1.0); }))
          ++stray;
      }
    // Without this check a blank bitmap would pass the stray test.
    EXPECT_GT(ink, 0) << c.what;
    EXPECT_EQ(stray, 0) << c.what << ": ink more than a pixel outside every cell";
    // Total ink could come from one character alone, so each visible one must show at least 8
    // pixels in its own cell.
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (visible[i]) {
        EXPECT_GE(inkPerCell[i], 8) << c.what << ": character " << i << " has no ink in its cell";
      }
  }
}

TEST_F(Glyphs, FollowTheRasterOperation) {
  _CMxFont f;
  f.m_height = f.m_width = 10, f.m_charGap = 1;
  const std::string text = "図A";
  const tagDVT2D pos{20, 20};
  // The colour must not be black here: black is 0, and XOR with 0 would leave the white bitmap
  // unchanged.
  dc.m_curColor = 4;
  surface.SetROP2(R2_XORPEN);
  dc.kDrawText(&pos, nullptr, static_cast<int>(text.size()) + 1, text.c_str(), &f, 0, 1, 0, nullptr);
  // Proves that the first pass drew something, as otherwise the count of 0 after the second would
  // mean nothing.
  EXPECT_GT(bitmap.CountNot(kWhite), 50);
  dc.kDrawText(&pos, nullptr, static_cast<int>(text.size()) + 1, text.c_str(), &f, 0, 1, 0, nullptr);
  EXPECT_EQ(bitmap.CountNot(kWhite), 0);  // every pixel touched once, so drawn twice it is gone
}

TEST_F(Glyphs, ClipStopsGlyphs) {
  _CMxFont f;
  f.m_height = f.m_width = 10, f.m_charGap = 1;
  // The clip edge at 100 lies right of the text's start at 20 * 4 = 80, so the text is cut and
  // some ink must remain.
  surface.SetClipRect({0, 0, 100, 400});
  const tagDVT2D pos{20, 20};  // the text runs from x = 80 to 180 on the device
  dc.kDrawText(&pos, nullptr, 4, "ABC", &f, 0, 1, 0, nullptr);
  int inside = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if (bitmap.At(x, y) != kWhite) {
        ASSERT_LT(x, 100);
        ++inside;
      }
  // A clip that removed the whole text would also satisfy the loop, so some ink is required.
  EXPECT_GT(inside, 0);
}

TEST_F(Glyphs, WindowShowsTheDrawing) {
  // Declared before the view, and so destroyed after it, because the view keeps a plain pointer to
  // the drawing.
  CMxBase db;
  auto* line = new CMxLine;
  line->m_start = {0, 0}, line->m_end = {100, 0};
  line->m_attr.m_color = 1, line->m_attr.m_colorC = 1, line->m_attr.m_pen = 1, line->m_attr.m_ltype = 1;
  db.ckInc(line, 1, 0, nullptr);
  CKDrawingView view;
  view.resize(200, 100);
  view.SetDrawing(&db);
  // The fitted scale is min(199 / 100, 99 / 50) = 1.98, so the 100 mm line runs from about x = 1
  // to x = 199 at y = 50.
  view.SetView(CKDReg2D(0, -25, 100, 25));  // about 2 pixels a millimetre, the line across the middle
  // Paints the widget without showing it on screen, which is what makes Picture() available.
  view.grab();
  const CKBitmap* picture = view.Picture();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->Width(), 200);
  int drawn = 0, row = -1;
  // Looks a few rows around the expected 50 and keeps the one with the most ink, so rounding by a
  // row does no harm.
  for (int y = 45; y < 55; ++y) {
    int n = 0;
    for (int x = 0; x < 200; ++x) n += picture->At(x, y) != CKUi::sm_rgbBkg;
    if (n > drawn) drawn = n, row = y;
  }
  EXPECT_GE(drawn, 190);
  // Equality means that all ink lies in that row: the line is one pixel thick and nothing else was
  // drawn.
  EXPECT_EQ(picture->CountNot(CKUi::sm_rgbBkg), drawn) << "all on row " << row;
}

TEST(Printer, ResolutionOfTheDefaultPrinterOrNone) {
  qui::testing::TestApplication();
  kInstallPrinterQuery();
  CMxBase db;
  // The outcome depends on the machine: without a default printer both resolutions must be exactly
  // 0.
  if (QPrinterInfo::defaultPrinter().isNull()) {
    EXPECT_EQ(db.kGetPrintPixX(), 0.0);
    EXPECT_EQ(db.kGetPrintPixY(), 0.0);
  } else {
    EXPECT_GT(db.kGetPrintPixX(), 0.0);
  }
  // The query is shared by all drawings, so it is removed again to leave later tests unaffected.
  CMxBase::s_kSetPrinterQuery(nullptr);
}

}  // namespace
}  // namespace ombrel
