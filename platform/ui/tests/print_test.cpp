/*
 * Checks drawing through CDC, printing through CPrinterDC and the hook that answers for the print
 * dialogs. The drawing tests mostly repeat the same calls on a one-bit and a 32-bit image and
 * compare the results. The PDF test draws one set of figures on the printer page and on a plain
 * reference image, ends the page and then the document, and compares the ink of the file read back
 * with the reference.
 */
#include "qui/print.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <cmath>

#include "qui/pdf_testing.h"
#include "qui/test_app.h"

namespace qui {
namespace {

// A one-bit image of size filled with the lighter colour; table order as a bitmap
// header gives it (0 white, 1 black).
QImage OneBit(int w, int h) {
  QImage image(w, h, QImage::Format_Mono);
  image.setColorTable({0xFFFFFFFFu, 0xFF000000u});
  image.fill(0);
  return image;
}

QImage White(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(0xFFFFFFFFu);
  return image;
}

// Figures of every primitive, in colours of every kind (a pale yellow among them).
void DrawSample(CDC& dc, int rop) {
  // The mode is set before the first figure and holds for all of them, so drawing the sample twice
  // repeats exactly the same operation on each pixel.
  dc.SetROP2(rop);
  dc.SelectBrush(CBrush{false, RGB(0, 0, 200), {}});
  // Width 1 draws from (3, 3) to (70, 31), width 3 from (3, 5) to (70, 33).
  for (int width : {1, 3}) {
    dc.SelectPen({PS_SOLID, width, RGB(255, 255, 0)});
    dc.MoveTo(3, 2 + width);
    dc.LineTo(70, 30 + width);
  }
  dc.SelectPen({PS_DASH, 1, RGB(200, 0, 0)});
  const CPoint ring[] = {{10, 25}, {40, 20}, {30, 38}};
  dc.Polygon(ring, 3);
  dc.SelectPen({PS_SOLID, 2, RGB(0, 0, 0)});
  dc.Ellipse(44, 4, 76, 36);
}

TEST(OneBitDrawingTest, OneBitImagesAreDrawnInPlaceWithTheInkOfThe32BitDrawing) {
  testing::TestApplication();
  QImage mono = OneBit(80, 40), rgb = White(80, 40);
  // constBits gives the address without detaching the image, so comparing it after the drawing
  // shows whether the pixels were moved to a copy.
  const uchar* bits = mono.constBits();
  CDC monoDc(&mono), rgbDc(&rgb);
  for (CDC* dc : {&monoDc, &rgbDc}) {
    DrawSample(*dc, R2_COPYPEN);
    dc->SetTextColor(RGB(0, 128, 0));
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(5, 28, "AB");
  }
  ASSERT_EQ(mono.format(), QImage::Format_Mono);
  EXPECT_EQ(mono.constBits(), bits) << "drawn in a copy";
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      // The mask drops the alpha byte. Any colour but pure white counts as ink: yellow, 0xFFFF00,
      // must become index 1 even though it is nearly as light as white.
      const bool rgbInk = (rgb.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
      ASSERT_EQ(mono.pixelIndex(x, y), rgbInk ? 1 : 0) << x << "," << y;
      ink += rgbInk;
    }
  // Two blank images would also agree, so a minimum of ink is required.
  EXPECT_GT(ink, 200);
  // Drawing white clears ink; GetPixel answers the table colours.
  monoDc.SetPixel(20, 20, RGB(255, 255, 255));
  EXPECT_EQ(monoDc.GetPixel(20, 20), RGB(255, 255, 255));
  // RGB(1, 2, 3) is not in the colour table; it is stored as ink and reads back as the table's
  // black.
  monoDc.SetPixel(20, 20, RGB(1, 2, 3));
  EXPECT_EQ(monoDc.GetPixel(20, 20), RGB(0, 0, 0));
}

TEST(OneBitDrawingTest, ExclusiveOrTwiceRestoresOneBitImages) {
  testing::TestApplication();
  QImage mono = OneBit(80, 40);
  // Every third row gets blocks of five pixels, 0 to 4 white and 5 to 9 ink, so the modes work
  // over both values.
  for (int y = 0; y < 40; y += 3)
    for (int x = 0; x < 80; ++x) mono.setPixel(x, y, (x / 5) % 2);
  // A deep copy: a plain assignment would share the pixels that dc draws into.
  const QImage before = mono.copy();
  CDC dc(&mono);
  for (int rop : {R2_XORPEN, R2_NOTXORPEN, R2_NOT}) {
    DrawSample(dc, rop);
    // With ink as 1, the not-exclusive-or of a white pixel is not (0 xor 1) = 0 and of an ink
    // pixel not (1 xor 1) = 1, so nothing changes.
    if (rop != R2_NOTXORPEN) {
      EXPECT_NE(mono, before) << rop;  // not-exclusive-or with ink keeps ink
    }
    DrawSample(dc, rop);
    EXPECT_EQ(mono, before) << rop;
  }
}

TEST(OneBitDrawingTest, BandsBlitIntoOneBitAnd32BitPagesAtTheirRow) {
  testing::TestApplication();
  QImage band = OneBit(30, 4);
  band.setPixel(2, 1, 1);
  band.setPixel(29, 3, 1);
  QImage monoPage(30, 20, QImage::Format_Mono), rgbPage = White(30, 20);
  // The table is the reverse of the band's: here 0 is black and 1 is white. The blit has to
  // translate colours; copying the bits would invert the band.
  monoPage.setColorTable({0xFF000000u, 0xFFFFFFFFu});
  monoPage.fill(1);
  CDC monoDc(&monoPage), rgbDc(&rgbPage);
  for (CDC* dc : {&monoDc, &rgbDc}) EXPECT_TRUE(dc->BitBlt(0, 8, 30, 4, band, 0, 0, SRCCOPY));
  for (CDC* dc : {&monoDc, &rgbDc}) {
    // Band row 0 lands on page row 8, so the ink at (2, 1) appears at (2, 9) and that at (29, 3),
    // the band's last pixel, at (29, 11).
    EXPECT_EQ(dc->GetPixel(2, 9), RGB(0, 0, 0));
    EXPECT_EQ(dc->GetPixel(29, 11), RGB(0, 0, 0));
    // This pixel would be black if the band had been put at the top of the page.
    EXPECT_EQ(dc->GetPixel(2, 1), RGB(255, 255, 255));
    EXPECT_EQ(dc->GetPixel(3, 9), RGB(255, 255, 255));
  }
}

// A PDF printer at 100 dpi on A5, without margins.
void SetUpPdf(QPrinter* printer, const QString& path, QPrinter::ColorMode mode) {
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(path);
  printer->setResolution(100);
  printer->setPageSize(QPageSize(QPageSize::A5));
  printer->setPageOrientation(QPageLayout::Portrait);
  // The measures checked below are those of the whole sheet, so margins must not reduce the page.
  printer->setPageMargins(QMarginsF(0, 0, 0, 0));
  printer->setColorMode(mode);
}

TEST(PrinterTest, PagesReachThePdfAtThePrintersSizeAndResolution) {
  testing::TestApplication();
  QTemporaryDir dir;
  for (QPrinter::ColorMode mode : {QPrinter::GrayScale, QPrinter::Color}) {
    SCOPED_TRACE(mode);
    const QString path = dir.filePath(QString("page%1.pdf").arg(mode));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdf(&printer, path, mode);
    QImage expected;
    {
      // The inner block ends the life of dc before the PDF is read back.
      CPrinterDC dc(&printer);
      ASSERT_TRUE(dc.IsValid());
      EXPECT_EQ(dc.GetTechnology(), DT_RASPRINTER);
      EXPECT_TRUE(dc.IsPrinting());
      const DeviceMeasures m = dc.GetMeasures();
      // 148 mm at 100 dpi is 582.7 pixels and 210 mm is 826.8; the tolerance leaves room for
      // rounding.
      EXPECT_NEAR(m.horzRes, 148 / 25.4 * 100, 1);
      EXPECT_NEAR(m.vertRes, 210 / 25.4 * 100, 1);
      EXPECT_EQ(m.horzSizeMm, 148);
      EXPECT_EQ(m.vertSizeMm, 210);
      EXPECT_EQ(dc.GetImage()->format(), mode == QPrinter::Color ? QImage::Format_RGB32 : QImage::Format_Mono);
      expected = White(m.horzRes, m.vertRes);
      CDC reference(&expected);
      for (CDC* target : {static_cast<CDC*>(&dc), &reference}) {
        target->SelectPen({PS_SOLID, 3, RGB(0, 0, 255)});
        target->MoveTo(20, 30);
        target->LineTo(500, 700);
        target->SelectBrush(CBrush{true, 0, {}});
        target->Rectangle(100, 100, 400, 300);
      }
      EXPECT_TRUE(dc.EndPage());
      EXPECT_TRUE(dc.EndDoc());
    }
    const testing::PdfInfo info = testing::ReadPdfInfo(path);
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.widthPt, 148 / 25.4 * 72, 1.0);
    EXPECT_NEAR(info.heightPt, 210 / 25.4 * 72, 1.0);
    // Rendered at the printer's 100 dpi and in the reference's size, so that both images share
    // pixel coordinates.
    const QImage printed = testing::RenderPdfPage(path, 100, expected.size());
    ASSERT_FALSE(printed.isNull());
    EXPECT_GT(testing::InkOf(printed).size(), 2000u);
    // Compared in both directions, so that ink missing from either image is noticed.
    EXPECT_EQ(testing::InkFartherThan(printed, expected, 1.5), 0);
    EXPECT_EQ(testing::InkFartherThan(expected, printed, 1.5), 0);
  }
}

TEST(PrinterTest, TheDialogHookAnswersForThePrintDialogAndThePreview) {
  testing::TestApplication();
  QPrinter printer;
  int asked = 0;
  PrintDialogHook previous = SetPrintDialogHook([&](QPrinter* p, CPrintInfo* info) {
    ++asked;
    EXPECT_EQ(p, &printer);
    // Accepts the print dialog and refuses the preview, which therefore must not call its render
    // function.
    return !info->m_bPreview;
  });
  CPrintInfo info;
  info.m_printer = &printer;
  EXPECT_TRUE(RunPrintDialog(nullptr, &info));
  info.m_bPreview = true;
  bool rendered = false;
  RunPrintPreview(nullptr, &info, [&](QPrinter*) { rendered = true; });
  EXPECT_FALSE(rendered);
  EXPECT_EQ(asked, 2);
  // The hook refers to locals of this test, so it must be replaced before they go out of scope.
  SetPrintDialogHook(previous);
}

}  // namespace
}  // namespace qui
