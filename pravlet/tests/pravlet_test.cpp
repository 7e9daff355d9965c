// Pravlet through its entries, as a caller uses it: bitmap files of drawings held against
// the drawings' extents, and the open dialog driven as a user drives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ink_near.h"
#include "pravlet/pravlet.h"
#include "qbase/corpus.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/test_home.h"
#include "qui/test_app.h"
#include "render.h"
#include "support.h"

namespace {

using pravlet::testing::Ink;

// Acts on the first modal window of the class T that opens, from the event loop.
template <class T = QWidget>
void WhenModal(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start(10);
}

std::string Dxf(const std::string& header, const std::string& entities) {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n" + header +
         "0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n"
         "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
         entities + "0\nENDSEC\n0\nEOF\n";
}

std::string Extents(double x0, double y0, double x1, double y1) {
  auto n = [](double v) { return std::to_string(v); };
  return "9\n$EXTMIN\n10\n" + n(x0) + "\n20\n" + n(y0) + "\n30\n0\n9\n$EXTMAX\n10\n" + n(x1) + "\n20\n" + n(y1) +
         "\n30\n0\n";
}

// Corners that make a drawing's extents without showing: points drawn as nothing
// ($PDMODE 1) at (x0, y0) and (x1, y1), the header's extents over them.
std::string FrameHeader(double x0, double y0, double x1, double y1) {
  return Extents(x0, y0, x1, y1) + "9\n$PDMODE\n70\n1\n";
}
std::string FrameCorners(double x0, double y0, double x1, double y1) {
  auto n = [](double v) { return std::to_string(v); };
  return "0\nPOINT\n8\n0\n10\n" + n(x0) + "\n20\n" + n(y0) + "\n30\n0\n0\nPOINT\n8\n0\n10\n" + n(x1) + "\n20\n" +
         n(y1) + "\n30\n0\n";
}

std::string Line(double x0, double y0, double x1, double y1, int colour = 7) {
  auto n = [](double v) { return std::to_string(v); };
  return "0\nLINE\n8\n0\n62\n" + std::to_string(colour) + "\n10\n" + n(x0) + "\n20\n" + n(y0) + "\n30\n0\n11\n" +
         n(x1) + "\n21\n" + n(y1) + "\n31\n0\n";
}

// The outline of a rectangle from (x0, y0) to (x1, y1) as four lines.
std::string Rectangle(double x0, double y0, double x1, double y1) {
  return Line(x0, y0, x1, y0) + Line(x1, y0, x1, y1) + Line(x1, y1, x0, y1) + Line(x0, y1, x0, y0);
}

class Pravlet : public ::testing::Test {
 protected:
  void SetUp() override { qui::testing::TestApplication(); }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = home_.Folder("data") + name;
    EXPECT_TRUE(qbase::WriteFileSafely(path, content));
    return path;
  }
  QImage Convert(const std::string& drawing, int width, int height, int* result = nullptr) {
    const std::string bitmap = home_.Folder("data") + "out.bmp";
    qbase::RemoveFile(bitmap);
    const int r = cu_ConvertToBmps(drawing.c_str(), bitmap.c_str(), width, height);
    if (result) *result = r;
    return r == 0 ? QImage(QString::fromStdString(bitmap)) : QImage();
  }
  qbase::testing::ScopedHome home_;
};

TEST_F(Pravlet, ExtentsAreFittedAndCentred) {
  // A drawing twice as wide as high fills 200 x 100 pixels; in 100 x 100 its width
  // touches both sides and it is centred vertically.
  const std::string wide = Write("wide.dxf", Dxf(Extents(0, 0, 200, 100), Rectangle(0, 0, 200, 100)));
  QImage image = Convert(wide, 200, 100);
  ASSERT_EQ(image.size(), QSize(200, 100));
  EXPECT_EQ(Ink(image), QRect(0, 0, 200, 100));
  image = Convert(wide, 100, 100);
  ASSERT_FALSE(image.isNull());
  const QRect ink = Ink(image);
  EXPECT_EQ(ink.left(), 0);
  EXPECT_EQ(ink.right(), 99);
  EXPECT_NEAR(ink.top(), 25, 1);
  EXPECT_NEAR(ink.bottom(), 75, 1);

  // Extents of ratio 1.2 in 300 x 200: the whole height, margins left and right.
  const std::string tall = Write("tall.dxf", Dxf(Extents(0, 0, 120, 100), Rectangle(0, 0, 120, 100)));
  const QRect tallInk = Ink(Convert(tall, 300, 200));
  EXPECT_EQ(tallInk.top(), 0);
  EXPECT_EQ(tallInk.bottom(), 199);
  EXPECT_NEAR(tallInk.left(), 30, 1);
  EXPECT_NEAR(tallInk.right(), 270, 1);
}

TEST_F(Pravlet, MissingOrStaleExtentsComeFromTheEntities) {
  struct Case {
    const char* name;
    std::string header;
  } cases[] = {{"none.dxf", ""},
               {"unset.dxf", Extents(1e20, 1e20, -1e20, -1e20)},
               {"inverted.dxf", Extents(1e10, 1e10, -1e10, -1e10)},
               {"turned.dxf", Extents(60, 40, 0, 0)},
               {"zero.dxf", Extents(0, 0, 0, 0)},
               {"short.dxf", Extents(10, 10, 40, 30)},
               {"large.dxf", Extents(-26, -8, 86, 48)}};  // 2.8 times the drawing, left from objects deleted
  for (const Case& c : cases) {
    const QRect ink = Ink(Convert(Write(c.name, Dxf(c.header, Rectangle(10, 10, 50, 30))), 200, 100));
    EXPECT_EQ(ink, QRect(0, 0, 200, 100)) << c.name;
  }
  // A header with a writer's margin of 5 about the same drawing stays its frame: the
  // rectangle's 20 of the frame's 30 in height.
  const QRect margin =
      Ink(Convert(Write("margin.dxf", Dxf(Extents(5, 5, 55, 35), Rectangle(10, 10, 50, 30))), 200, 100));
  EXPECT_NEAR(margin.top(), 17, 1);
  EXPECT_NEAR(margin.bottom(), 83, 1);
  // A single horizontal line (no height) spans the width through the middle row.
  const QRect line = Ink(Convert(Write("line.dxf", Dxf("", Line(0, 5, 40, 5))), 100, 100));
  EXPECT_EQ(line.left(), 0);
  EXPECT_EQ(line.right(), 99);
  EXPECT_NEAR(line.top(), 50, 1);
  EXPECT_EQ(line.height(), 1);
  // No entities: the background alone.
  const QImage empty = Convert(Write("empty.dxf", Dxf("", "")), 50, 40);
  ASSERT_EQ(empty.size(), QSize(50, 40));
  EXPECT_TRUE(Ink(empty).isEmpty());
}

TEST_F(Pravlet, ColoursOnTheBlackBackground) {
  const std::string path =
      Write("colours.dxf", Dxf(Extents(0, 0, 100, 100), Line(0, 0, 100, 0, 1) + Line(0, 100, 100, 100, 7)));
  const QImage image = Convert(path, 101, 101);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(50, 100) & 0xFFFFFF, 0xFF0000u);  // colour 1, red, at the bottom
  EXPECT_EQ(image.pixel(50, 0) & 0xFFFFFF, 0xFFFFFFu);    // colour 7, white
  EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0u);          // the background

  // A colour number outside 1 .. 256 is drawn in colour 7, the foreground, both as a
  // line and as the pixel an object within one pixel sets.
  for (int colour : {0, 257, -1}) {
    EXPECT_EQ(pravlet::ColourFromIndex(colour), pravlet::ColourFromIndex(7)) << colour;
    if (colour < 0) continue;  // -1 is drawn in exclusive-or
    pravlet::Drawing drawing;
    drawing.objects = {pravlet::Chain({{0, 0}, {100, 0}}, false, colour),
                       pravlet::Chain({{50, 50}, {50.1, 50}}, false, colour)};
    drawing.hasExtents = true;
    drawing.extents = QRectF(0, 0, 100, 100);
    const QImage painted = pravlet::PaintDrawing(drawing, 101, 101, true);
    EXPECT_EQ(painted.pixel(20, 100) & 0xFFFFFF, 0xFFFFFFu) << colour;
    EXPECT_EQ(painted.pixel(50, 50) & 0xFFFFFF, 0xFFFFFFu) << colour;
  }
}

// A circle or a closed polyline smaller than a pixel shows as that pixel.
TEST_F(Pravlet, ClosedObjectsWithinOnePixelShow) {
  const std::string circle = "0\nCIRCLE\n8\n0\n62\n1\n10\n10.25\n20\n40.25\n30\n0\n40\n0.1\n";
  const std::string square =
      "0\nPOLYLINE\n8\n0\n62\n3\n66\n1\n70\n1\n10\n0\n20\n0\n30\n0\n"
      "0\nVERTEX\n8\n0\n10\n35.1\n20\n15.1\n30\n0\n0\nVERTEX\n8\n0\n10\n35.2\n20\n15.1\n30\n0\n"
      "0\nVERTEX\n8\n0\n10\n35.2\n20\n15.2\n30\n0\n0\nSEQEND\n8\n0\n";
  const QImage image = Convert(
      Write("specks.dxf", Dxf(FrameHeader(0, 0, 50, 50), FrameCorners(0, 0, 50, 50) + circle + square)), 100, 100);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(20, 19) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(70, 69) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Ink(image), QRect(20, 19, 51, 51));
}

TEST_F(Pravlet, BitmapFileLayout) {
  const std::string drawing = Write("a.dxf", Dxf(Extents(0, 0, 10, 10), Rectangle(0, 0, 10, 10)));
  const std::string bitmap = home_.Folder("data") + "a.bmp";
  ASSERT_EQ(cu_ConvertToBmps(drawing.c_str(), bitmap.c_str(), 100, 100), 0);
  const std::string bytes = qbase::ReadWholeFile(bitmap).value_or("");
  ASSERT_EQ(bytes.size(), 31254u);
  auto u32 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), 31254u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(22), 100u);  // positive height: rows bottom-up
  EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);
  EXPECT_EQ(u32(34), 31200u);
  // The bytes after the 30000 of the rows are zero.
  EXPECT_EQ(bytes.find_first_not_of('\0', 54 + 30000), std::string::npos);
}

TEST_F(Pravlet, NoFileIsReportedAsFailure) {
  const std::string drawing = Write("a.dxf", Dxf("", Line(0, 0, 1, 1)));
  const std::string bitmap = home_.Folder("data") + "none.bmp";
  bool asked = false;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    asked = true;
    box->accept();
  });
  EXPECT_EQ(cu_ConvertToBmps(drawing.c_str(), bitmap.c_str(), 100, 0), -1);
  EXPECT_TRUE(asked);
  const std::string binary = Write("binary.dxf", std::string("\0\1\2\3", 4));
  for (const std::string& source : {home_.Folder("data") + "missing.dxf", binary, Write("a.txt", "x")})
    EXPECT_EQ(cu_ConvertToBmps(source.c_str(), bitmap.c_str(), 100, 100), -1) << source;
  EXPECT_FALSE(qbase::PathExists(bitmap));
  // With both paths the dialog converts at once and closes.
  EXPECT_EQ(cu_ConvertToBmp(drawing.c_str(), bitmap.c_str(), 640, 480), 0);
  EXPECT_EQ(QImage(QString::fromStdString(bitmap)).size(), QSize(640, 480));
}

// The bitmap output draws the whole drawing, however much of it a preview would leave
// out: here 255,000 lines of an arrayed reference, past a preview's budget. A drawing
// that cannot be read whole within the output's limits gives no file rather than part.
TEST_F(Pravlet, BitmapOutputIsTheWholeDrawing) {
  const std::string block = "0\nBLOCK\n8\n0\n2\nROW\n70\n0\n10\n0\n20\n0\n30\n0\n" + Line(0, 0, 1, 0, 3) +
                            "0\nENDBLK\n8\n0\n";
  const std::string array = "0\nINSERT\n8\n0\n2\nROW\n10\n0\n20\n0\n30\n0\n70\n510\n71\n500\n44\n1\n45\n1\n";
  const std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n" + Extents(0, 0, 510, 499) +
                           "0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + block + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
                           array + "0\nENDSEC\n0\nEOF\n";
  const std::string path = Write("array.dxf", text);
  ASSERT_GT(510u * 500u, pravlet::PreviewBudget::kMostObjects);
  // Every row of pixels holds lines, in green only: no part left out, no note of a part.
  auto whole = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      bool ink = false;
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y) & 0xFFFFFF;
        if (p != 0 && p != 0x00FF00u) return false;
        ink = ink || p != 0;
      }
      if (!ink) return false;
    }
    return true;
  };
  int result = -1;
  const QImage output = Convert(path, 120, 100, &result);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(output.size(), QSize(120, 100));
  EXPECT_TRUE(whole(output));
  // The preview of the same drawing keeps its budget and says it shows a part.
  EXPECT_FALSE(whole(pravlet::RenderDrawingBitmap(path, 120, 100, true)));
  // Past the output's limits of objects or of visits: no picture, where a preview gives
  // its part.
  for (pravlet::ReadLimits limits : {pravlet::ReadLimits{1'000'000, 1'000}, pravlet::ReadLimits{1'000, 1'000'000}})
    EXPECT_TRUE(pravlet::RenderDrawingBitmap(path, 120, 100, true, pravlet::Purpose::kOutput, limits).isNull())
        << limits.visits << " " << limits.objects;
}

// A bitmap path whose folder does not exist: both exports say so and write nothing. The
// dialog stays open; the user corrects the path, presses OK, and the dialog converts and
// closes as it does without the user.
TEST_F(Pravlet, UnwritableBitmapIsReported) {
  const std::string drawing = Write("a.dxf", Dxf("", Line(0, 0, 1, 1)));
  const std::string unwritable = home_.Folder("data") + "no-such-folder/out.bmp";
  const std::string bitmap = home_.Folder("data") + "fixed.bmp";
  std::vector<QString> said;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    said.push_back(box->text());
    box->accept();
  });
  EXPECT_EQ(cu_ConvertToBmps(drawing.c_str(), unwritable.c_str(), 100, 100), -1);

  bool stayedOpen = false;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    said.push_back(box->text());
    box->accept();
    WhenModal<QDialog>([&](QDialog* dialog) {
      stayedOpen = true;
      auto* field = dialog->findChild<QLineEdit*>("bitmap");
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      if (!field || !buttons) return dialog->reject();
      field->setText(QString::fromStdString(bitmap));
      buttons->button(QDialogButtonBox::Ok)->click();
    });
  });
  EXPECT_EQ(cu_ConvertToBmp(drawing.c_str(), unwritable.c_str(), 640, 480), 0);
  EXPECT_TRUE(stayedOpen);
  const QString cannot = QString::fromUtf16(u"bmpファイルを作成できません。");
  EXPECT_EQ(said, (std::vector<QString>{cannot, cannot}));
  EXPECT_FALSE(qbase::PathExists(unwritable));
  EXPECT_EQ(QImage(QString::fromStdString(bitmap)).size(), QSize(640, 480));
}

// Without a bitmap path the output dialog waits, filled in: the user browses for the
// bitmap, a width outside 32 .. 2048 is refused with its message and the dialog stays, and
// each conversion ends with "出力終了" with the dialog open for another.
TEST_F(Pravlet, BitmapOutputDialogByTheUser) {
  const std::string drawing = Write("a.dxf", Dxf("", Line(0, 0, 1, 1)));
  const std::string bitmap = home_.Folder("data") + "chosen.bmp";
  QString shownDrawing, shownWidth, browsed;
  std::vector<QString> said;
  bool openAfterwards = false;
  WhenModal<QDialog>([&](QDialog* dialog) {
    shownDrawing = dialog->findChild<QLineEdit*>("drawing")->text();
    shownWidth = dialog->findChild<QLineEdit*>("width")->text();
    auto* width = dialog->findChild<QLineEdit*>("width");
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // The second "参照" is the bitmap's.
    QList<QPushButton*> browse;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->text() == QString::fromUtf16(u"参照")) browse.push_back(button);
    ASSERT_EQ(browse.size(), 2);
    WhenModal<QFileDialog>([&](QFileDialog* files) {
      files->selectFile(QString::fromStdString(bitmap));
      static_cast<QDialog*>(files)->accept();
    });
    browse[1]->click();
    browsed = dialog->findChild<QLineEdit*>("bitmap")->text();
    width->setText("31");
    WhenModal<QMessageBox>([&, dialog, width, ok](QMessageBox* refused) {
      said.push_back(refused->text());
      refused->accept();
      width->setText("2048");
      WhenModal<QMessageBox>([&, dialog](QMessageBox* done) {
        said.push_back(done->text());
        done->accept();
        QTimer::singleShot(0, dialog, [&, dialog] {
          openAfterwards = dialog->isVisible();
          dialog->reject();
        });
      });
      QTimer::singleShot(0, ok, [ok] { ok->click(); });
    });
    ok->click();
  });
  EXPECT_EQ(cu_ConvertToBmp(drawing.c_str(), "", 640, 480), 0);
  EXPECT_EQ(shownDrawing, QString::fromStdString(drawing));
  EXPECT_EQ(shownWidth, "640");
  EXPECT_EQ(browsed, QString::fromStdString(bitmap));
  EXPECT_EQ(said, (std::vector<QString>{QString::fromUtf16(u"32 から 2048 までの整数を入力してください。"),
                                        QString::fromUtf16(u"出力終了")}));
  EXPECT_TRUE(openAfterwards);
  EXPECT_EQ(QImage(QString::fromStdString(bitmap)).size(), QSize(2048, 480));
}

void Le32(std::string* to, std::size_t at, unsigned v) {
  for (int i = 0; i < 4; ++i) (*to)[at + i] = static_cast<char>(v >> (8 * i));
}

// A device-independent bitmap of 4 x 2 pixels, 8 bits per pixel, bottom-up: colour table
// white, black, red; the top row white, black, red, red and the bottom row black.
std::string Dib() {
  std::string dib(40 + 3 * 4 + 2 * 4, '\0');
  Le32(&dib, 0, 40);
  Le32(&dib, 4, 4);
  Le32(&dib, 8, 2);
  dib[12] = 1;  // planes
  dib[14] = 8;  // bits per pixel
  Le32(&dib, 32, 3);
  const unsigned char table[12] = {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0};
  dib.replace(40, 12, reinterpret_cast<const char*>(table), 12);
  const char rows[8] = {1, 1, 1, 1, 0, 1, 2, 2};
  dib.replace(52, 8, rows, 8);
  return dib;
}

// A DWG file of release 2000 whose preview section holds header data and the bitmap.
std::string DwgWithPreview(const std::string& dib, unsigned claimedSize = 0) {
  std::string file(0x40, '\0');
  file.replace(0, 6, "AC1015");
  Le32(&file, 0x0D, 0x40);
  const unsigned char sentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                      0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
  std::string section(reinterpret_cast<const char*>(sentinel), 16);
  section += std::string(4, '\0') + '\2';
  const unsigned start = 0x40 + 16 + 5 + 2 * 9;
  std::string entries(18, '\0');
  entries[0] = 1;  // header data, 80 bytes (absent here)
  Le32(&entries, 1, start);
  Le32(&entries, 5, 0);
  entries[9] = 2;  // the bitmap
  Le32(&entries, 10, start);
  Le32(&entries, 14, claimedSize ? claimedSize : static_cast<unsigned>(dib.size()));
  return file + section + entries + dib;
}

// DWG files carry their own preview: it is what the bitmap output writes (at its own size,
// the colour table turned towards the black background) and what the open dialog shows,
// stretched. A damaged preview is taken for none, and the drawing is rendered instead
// (here through a DWG converter of the test's own that gives a fixed drawing).
TEST_F(Pravlet, DwgPreviewsAndDamagedOnes) {
  const std::string drawing = Write("square.dxf", Dxf(Extents(0, 0, 10, 10), Rectangle(0, 0, 10, 10)));
  const std::string script = Write("dwgconv.sh", "#!/bin/sh\nexec /bin/cp '" + drawing + "' \"$2\"\n");
  ASSERT_EQ(std::system(("chmod 755 '" + script + "'").c_str()), 0);
  const std::string command = "\"" + script + "\" {in} {out}\n";
  ASSERT_TRUE(qbase::WriteFileSafely(qbase::ProgramFolder() + "adinit.dat", "read=" + command + "write=" + command));

  const QImage thumbnail = Convert(Write("plan.dwg", DwgWithPreview(Dib())), 300, 200);
  ASSERT_EQ(thumbnail.size(), QSize(4, 2));
  const QRgb white = 0xFFFFFF, black = 0, red = 0xFF0000;
  const QRgb top[4] = {black, white, red, red}, bottom[4] = {white, white, white, white};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(thumbnail.pixel(x, 0) & 0xFFFFFF, top[x]) << x;
    EXPECT_EQ(thumbnail.pixel(x, 1) & 0xFFFFFF, bottom[x]) << x;
  }

  struct Damage {
    const char* what;
    std::size_t at;  // where in the bitmap a 32-bit value is changed
    unsigned value;
    unsigned claimedSize = 0;
  } damages[] = {
      {"16 bits per pixel", 14, 16},
      {"more colours than 8 bits hold", 32, 300},
      {"rows beyond the data", 8, 1000},
      {"no width", 4, 0},
      {"compressed", 16, 1},
      {"an information header beyond the data", 0, 4000},
      {"a section beyond the file", 0, 40, 5000},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string dib = Dib();
    if (d.at == 14)
      dib[14] = static_cast<char>(d.value);
    else
      Le32(&dib, d.at, d.value);
    const QImage rendered = Convert(Write("damaged.dwg", DwgWithPreview(dib, d.claimedSize)), 30, 20);
    EXPECT_EQ(rendered.size(), QSize(30, 20));
    EXPECT_FALSE(Ink(rendered).isEmpty());
  }

  // The open dialog's preview: the thumbnail over the whole area.
  const std::string dwg = Write("shown.dwg", DwgWithPreview(Dib()));
  bool shown = false;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(home_.Folder("data")));
    auto* list = dialog->findChild<QListView*>("listView");
    auto* model = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    auto* preview = dialog->findChild<QLabel*>("preview");
    QElapsedTimer waited;
    waited.start();
    while (model && preview && !shown && waited.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
      const QModelIndex index = model->index(QString::fromStdString(dwg));
      if (index.isValid() && list->currentIndex() != index) list->setCurrentIndex(index);
      const QImage image = preview->pixmap().toImage();
      const int w = image.width(), h = image.height();
      shown = w > 8 && (image.pixel(w - 1, 0) & 0xFFFFFF) == red && (image.pixel(0, 0) & 0xFFFFFF) == black &&
              (image.pixel(w / 2 - 2, h - 1) & 0xFFFFFF) == white;
    }
    dialog->reject();
  });
  tagQlDxf record{};
  EXPECT_EQ(cu_ResourceLoad(&record), 0);
  EXPECT_TRUE(shown);
}

// Texts take the font family the font map gives their style's font: the map beside the
// drawing (its name in any case), else the one in the data folder's Font/.
TEST_F(Pravlet, TextsTakeTheirFamiliesFromTheFontMap) {
  auto drawing = [&](const char* style) {
    const std::string tables =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n" + FrameHeader(0, 0, 100, 20) +
        "0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\n"
        "CONTINUOUS\n0\nENDTAB\n0\nTABLE\n2\nSTYLE\n70\n2\n0\nSTYLE\n2\nMONO\n70\n0\n40\n0\n41\n1\n50\n0\n"
        "71\n0\n42\n2.5\n3\nMono.SHX\n4\n\n0\nSTYLE\n2\nPROP\n70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n42\n2.5\n"
        "3\nprop.shx\n4\n\n0\nENDTAB\n0\nENDSEC\n";
    const std::string text =
        std::string("0\nTEXT\n8\n0\n10\n0\n20\n2\n30\n0\n40\n10\n1\niiiiiiiiii\n7\n") + style + "\n";
    return Write(std::string(style) + ".dxf",
                 tables + "0\nSECTION\n2\nENTITIES\n" + FrameCorners(0, 0, 100, 20) + text + "0\nENDSEC\n0\nEOF\n");
  };
  const std::string mono = drawing("MONO"), prop = drawing("PROP");
  auto width = [&](const std::string& path) { return Ink(Convert(path, 400, 80)).width(); };
  const std::string map = "# test\nMONO;DejaVu Sans Mono\nprop.shx ; DejaVu Serif\n";
  ASSERT_TRUE(qbase::WriteFileSafely(home_.Folder("data") + "PRAVLET.FMP", map));
  const int monoWide = width(mono), propWide = width(prop);
  EXPECT_GT(monoWide, propWide * 3 / 2) << monoWide << " " << propWide;
  ASSERT_TRUE(qbase::RemoveFile(home_.Folder("data") + "PRAVLET.FMP"));
  EXPECT_EQ(width(mono), width(prop));  // no map: one family for both
  ASSERT_TRUE(qbase::CreateFolderTree(qbase::ProgramFolder() + "Font"));
  ASSERT_TRUE(qbase::WriteFileSafely(qbase::ProgramFolder() + "Font/pravlet.fmp", map));
  EXPECT_EQ(width(mono), monoWide);
  EXPECT_EQ(width(prop), propWide);

  // Support files by name as drawings write them: "\" a folder separator and "|" a blank,
  // but not the trail byte 0x5C or 0x7C of a double-byte character ("ポ" is 0x83 0x7C).
  const std::string folder = home_.Folder("data");
  const std::string spaced = folder + "my font.shx", katakana = folder + "\x83\x7C.shx";
  for (const std::string& file : {spaced, katakana}) ASSERT_TRUE(qbase::WriteFileSafely(file, "x"));
  const struct {
    std::string name, found;
  } cases[] = {{"my|font.shx", spaced},
               {"Fonts\\my|font.shx", spaced},
               {"\x83\x7C.shx", katakana},
               {"my_font.shx", ""}};
  for (const auto& c : cases) EXPECT_EQ(pravlet::FindSupportFile(folder, c.name), c.found) << c.name;
}

// Keeps what a label showed each time it was painted.
class PaintedPictures : public QObject {
 public:
  explicit PaintedPictures(QLabel* label) : label_(label) { label->installEventFilter(this); }
  std::vector<QImage> pictures;

 private:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) pictures.push_back(label_->pixmap().toImage());
    return false;
  }
  QLabel* label_;
};

// Whether a picture is the blank area with one line of text at x 10 and about half its
// height less 10: the preview while a drawing without a thumbnail is rendered.
bool IsLoadingPicture(const QImage& picture, QRgb blank) {
  bool text = false;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) == blank) continue;
      if (x < 10 || y < picture.height() / 2 - 12 || y > picture.height() / 2 + 20) return false;
      text = true;
    }
  return text;
}

// The open dialog: options taken from its fields when a drawing file is confirmed; while
// the selected drawing is rendered, its preview area says so.
TEST_F(Pravlet, OpenDialogReturnsTheFileAndOptions) {
  const std::string drawing = Write("plan.dxf", Dxf(Extents(0, 0, 10, 10), Rectangle(0, 0, 10, 10)));
  tagQlDxf record{};
  bool refused = false, previewed = false, loadingShown = false;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    auto* preview = dialog->findChild<QLabel*>("preview");
    ASSERT_NE(preview, nullptr);
    PaintedPictures painted(preview);
    const QRgb blank = dialog->palette().color(QPalette::Button).rgb();
    // The dialog on the screen (its empty preview painted) before a file is chosen.
    QElapsedTimer shownFor;
    shownFor.start();
    while (painted.pictures.empty() && shownFor.elapsed() < 30000)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    dialog->setDirectory(QString::fromStdString(home_.Folder("data")));
    dialog->selectFile(QString::fromStdString(drawing));
    // The folder's listing comes in the background; then the file is clicked in the list.
    auto* list = dialog->findChild<QListView*>("listView");
    auto* model = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    QElapsedTimer waited;
    waited.start();
    while (model && preview && !previewed && waited.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
      const QModelIndex index = model->index(QString::fromStdString(drawing));
      if (index.isValid() && list->currentIndex() != index) list->setCurrentIndex(index);
      const QImage shown = preview->pixmap().toImage();
      // Rendered: the table's black background with the drawing on it.
      previewed = (shown.pixel(0, 0) & 0xFFFFFF) == 0 && !Ink(shown).isEmpty();
    }
    for (const QImage& picture : painted.pictures) loadingShown = loadingShown || IsLoadingPicture(picture, blank);
    dialog->findChild<QLineEdit*>("rotation")->setText("-360.5");
    WhenModal<QMessageBox>([&, dialog](QMessageBox* box) {
      refused = true;
      box->accept();
      dialog->findChild<QLineEdit*>("rotation")->setText("360");
      dialog->findChild<QLineEdit*>("scale")->setText("0.000001");
      dialog->findChild<QCheckBox*>("charWidth")->setChecked(true);
      QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    });
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_EQ(cu_ResourceLoad(&record), 1);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(previewed);
  EXPECT_TRUE(loadingShown);
  EXPECT_EQ(record.rotation, 360);
  EXPECT_EQ(record.scale, 0.000001);
  EXPECT_EQ(record.charWidth, 1);
  EXPECT_EQ(std::string(record.path), drawing);

  // Cancel, and a file that is no drawing, give 0.
  WhenModal<QFileDialog>([&](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_EQ(cu_ResourceLoad(&record), 0);
  const std::string text = Write("notes.txt", "x");
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    dialog->selectFile(QString::fromStdString(text));
    static_cast<QDialog*>(dialog)->accept();  // refused: the dialog stays
    QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
  });
  EXPECT_EQ(cu_ResourceLoad(&record), 0);
}

// Return on a folder typed into the name field changes to that folder, whether typed whole
// or from the folder shown; a name typed there then opens the file.
TEST_F(Pravlet, ReturnOnATypedFolderChangesToIt) {
  const std::string sub = home_.Folder("data/sub");
  std::filesystem::create_directories(sub + "inner");
  const std::string drawing = Write("sub/inner/part.dxf", Dxf(Extents(0, 0, 10, 10), Rectangle(0, 0, 10, 10)));
  tagQlDxf record{};
  std::vector<std::string> shown;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    const auto typeAndReturn = [&](const std::string& text) {
      name->setFocus();
      name->setText(QString::fromStdString(text));
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(name, &press);
      QApplication::processEvents();
      shown.push_back(QFile::encodeName(dialog->directory().absolutePath()).toStdString());
    };
    dialog->setDirectory(QString::fromStdString(home_.Folder("data")));
    typeAndReturn(sub);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(name->text().isEmpty());
    typeAndReturn("inner");
    typeAndReturn("part.dxf");
    if (dialog->isVisible()) dialog->reject();
  });
  ASSERT_EQ(cu_ResourceLoad(&record), 1);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0] + "/", sub);
  EXPECT_EQ(shown[1] + "/", sub + "inner/");
  EXPECT_EQ(std::string(record.path), drawing);
}

// A drawing named by typing its path (here outside the folder shown, so the list selects
// nothing) fills the preview and the size and date fields.
TEST_F(Pravlet, ATypedNameIsPreviewed) {
  std::filesystem::create_directories(home_.Folder("data") + "typed");
  const std::string drawing = Write("typed/typed-part.dxf", Dxf(Extents(0, 0, 10, 10), Rectangle(0, 0, 10, 10)));
  tagQlDxf record{};
  QString size, modified;
  QImage shown;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(home_.Folder("data")));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->setText(QString::fromStdString(drawing));
    QApplication::processEvents();
    size = dialog->findChild<QLabel*>("size")->text();
    modified = dialog->findChild<QLabel*>("modified")->text();
    shown = dialog->findChild<QLabel*>("preview")->pixmap().toImage();
    dialog->reject();
  });
  EXPECT_EQ(cu_ResourceLoad(&record), 0);
  EXPECT_EQ(size, QString("%1 bytes").arg(std::filesystem::file_size(drawing)));
  EXPECT_FALSE(modified.isEmpty());
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0u);  // the table's black background
  EXPECT_FALSE(Ink(shown).isEmpty());
}

// Ours against ezdxf's own rendering (its drawing add-on with matplotlib, fitted the same
// way, tools/exchange/dxfrender.py) of drawings made of what the import shows: at least
// 95 % of the ink of our picture lies within 2 pixels of ezdxf's ink.
class PravletCorpus : public Pravlet {
 protected:
  void SetUp() override {
    Pravlet::SetUp();
    QBASE_REQUIRE_SHARED_CORPUS();
  }
};

TEST_F(PravletCorpus, PreviewMatchesEzdxfRendering) {
  const auto& corpus = qbase::testing::Corpus::Get();
  // Block references, multi-line texts and hatches come from the engine as references to
  // blocks; dimensions in blocks; texts in every justification.
  const std::vector<std::string> drawings = {corpus.SharedPath("dxf/6_closed_loop_with_arcs.dxf"),
                                             corpus.SharedPath("dxf/small_r13.dxf"),
                                             corpus.SystemPath("power_station/ed70.dxf"),
                                             corpus.SharedPath("dxf/multi_insert_with_attribs.dxf"),
                                             corpus.SharedPath("dxf/colors.dxf"),
                                             corpus.SharedPath("dxf/hatches_1.dxf"),
                                             corpus.SharedPath("dxf/dimension_in_block.dxf"),
                                             corpus.SharedPath("dxf/text_alignments.dxf")};
  for (const std::string& path : drawings) {
    SCOPED_TRACE(path);
    const int width = 300, height = 200;
    const QImage ours = Convert(path, width, height);
    ASSERT_EQ(ours.size(), QSize(width, height));
    const std::string png = home_.Folder("data") + "ezdxf.png";
    const QImage theirs = pravlet::testing::EzdxfPicture(path, png, width, height);
    ASSERT_FALSE(theirs.isNull()) << "ezdxf could not render it (python3-ezdxf and python3-matplotlib are installed "
                                     "by scripts/setup)";
    ASSERT_EQ(theirs.size(), QSize(width, height));
    const auto [ink, near] = pravlet::testing::InkNear(ours, theirs);
    ASSERT_GT(ink, 40);
    EXPECT_GE(near, ink * 95 / 100) << near << " of " << ink << " ink pixels lie within 2 pixels of ezdxf's";
  }
}

}  // namespace
