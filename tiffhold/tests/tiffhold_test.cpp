// Tiffhold driven as its callers drive it: the component created by class id for each
// call, its windows worked through their controls while the call blocks.
#include "tiffhold/qltiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>

#include "qbase/files.h"
#include "qbase/test_home.h"
#include "qimaging/tiffpages.h"
#include "qui/test_app.h"
#include "tiffhold/window_driver.h"

namespace {

// Page kinds: a distinct size, pattern, compression and resolution each.
struct PageKind {
  std::uint16_t compression;
  float dpi;
};
const PageKind kKinds[] = {{COMPRESSION_CCITTFAX4, 200}, {COMPRESSION_PACKBITS, 300},  {COMPRESSION_LZW, 400},
                           {COMPRESSION_NONE, 240},      {COMPRESSION_CCITTFAX3, 150}, {COMPRESSION_CCITTFAX4, 600}};

// Writes one page of kind k as the next directory of tif.
void WritePage(TIFF* tif, int k) {
  const std::uint32_t width = 90 + 11 * k, height = 50 + 7 * k;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, kKinds[k].compression);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, kKinds[k].dpi);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, kKinds[k].dpi);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<std::uint8_t> row((width + 7) / 8);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (std::uint32_t x = 0; x < width; ++x)
      if ((x * (k + 2) + y * (k + 1)) % (k + 5) == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFWriteDirectory(tif);
}

// A file of the kinds' pages written by the project's use of libtiff.
void WriteFile(const std::string& path, const std::vector<int>& kinds) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  for (int k : kinds) WritePage(tif, k);
  TIFFClose(tif);
}

// The same pages as single files joined by libtiff's own tiffcp.
void JoinWithTiffcp(const std::string& folder, const std::string& path, const std::vector<int>& kinds) {
  if (std::system("command -v tiffcp > /dev/null") != 0) {
    FAIL() << "tiffcp is missing: install libtiff-tools (scripts/setup) to make the multi-page fixtures";
  }
  std::string command = "tiffcp";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string single = folder + "single" + std::to_string(i) + ".tif";
    WriteFile(single, {kinds[i]});
    command += " '" + single + "'";
  }
  command += " '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Page `page` (from 1) as libtiff reads it: size and RGBA pixels.
struct Pixels {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> rgba;
  bool operator==(const Pixels&) const = default;
};
Pixels ReadPixels(const std::string& path, int page) {
  Pixels p;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return p;
  if (TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1))) {
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    p.rgba.resize(std::size_t{p.width} * p.height);
    if (!TIFFReadRGBAImage(tif, p.width, p.height, p.rgba.data(), 0)) p.rgba.clear();
  }
  TIFFClose(tif);
  return p;
}

// The compression and resolution of a page, as tiffinfo would list them.
std::pair<std::uint16_t, float> PageTags(const std::string& path, int page) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  std::uint16_t compression = 0;
  float dpi = 0;
  if (tif && TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1))) {
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &dpi);
  }
  if (tif) TIFFClose(tif);
  return {compression, dpi};
}

using tiffhold::testing::Act;
using tiffhold::testing::Click;
using tiffhold::testing::PageLabel;
using tiffhold::testing::ShowPage;
using tiffhold::testing::WindowDriver;

template <typename T>
T* Child(QDialog* window, const char* name) {
  T* child = tiffhold::testing::Control<T>(window, name);
  EXPECT_TRUE(child) << name;
  return child;
}

void ReleaseKey(QWidget* over, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(over, &press);
  QApplication::sendEvent(over, &release);
}

class Tiffhold : public ::testing::Test {
 protected:
  void SetUp() override { qui::testing::TestApplication(); }
  std::string Path(const std::string& name) const { return home_.Folder("data") + name; }

  // One LoadTiff call with act done in its window.
  int Load(const std::string& image, const std::string& save, Act act) {
    WindowDriver driver("frmPageSelectLoad", std::move(act), &messages_);
    return tiffhold::LoadTiff(image, save);
  }
  int Save(const std::string& image, const std::string& save, Act act) {
    WindowDriver driver("frmPageSelectSave", std::move(act), &messages_);
    return tiffhold::SaveTiff(image, save);
  }

  qbase::testing::ScopedHome home_;
  std::vector<QString> messages_;
};

TEST_F(Tiffhold, LoadTiffWritesThePageChosenAloneWithItsPixelsAndTags) {
  const std::vector<int> kinds = {0, 1, 2, 3, 4};
  const std::string madeHere = Path("here.tif"), joined = Path("joined.tif");
  WriteFile(madeHere, kinds);
  JoinWithTiffcp(home_.Folder("data"), joined, kinds);
  for (const std::string& source : {madeHere, joined}) {
    ASSERT_EQ(qimaging::TiffPageCount(source), 5);
    for (int page = 1; page <= 5; ++page) {
      SCOPED_TRACE(source + " page " + std::to_string(page));
      const std::string out = Path("page.tif");
      QString shown;
      EXPECT_EQ(Load(source, out,
                     [&](QDialog* w) {
                       EXPECT_EQ(PageLabel(w), "1/5");
                       ShowPage(w, page);
                       shown = PageLabel(w);
                       Click(w, "cmdOpen");
                     }),
                1);
      EXPECT_EQ(shown, QString("%1/5").arg(page));
      EXPECT_EQ(qimaging::TiffPageCount(out), 1);
      const Pixels expected = ReadPixels(source, page);
      ASSERT_FALSE(expected.rgba.empty());
      EXPECT_TRUE(ReadPixels(out, 1) == expected);
      EXPECT_EQ(PageTags(out, 1), PageTags(source, page));
    }
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Tiffhold, PageKeysAndTheCellsBesideTheScrollBarMoveWithinThePages) {
  const std::string image = Path("five.tif"), out = Path("out.tif");
  WriteFile(image, {0, 1, 2, 3, 4});
  std::vector<QString> labels;
  EXPECT_EQ(Load(image, out,
                 [&](QDialog* w) {
                   QWidget* cancel = Child<QWidget>(w, "cmdCan");
                   QWidget* scroll = Child<QWidget>(w, "VScroll1");
                   ReleaseKey(cancel, Qt::Key_PageUp);  // at the first page: nothing
                   labels.push_back(PageLabel(w));
                   ReleaseKey(scroll, Qt::Key_PageDown);
                   ReleaseKey(cancel, Qt::Key_PageDown);
                   labels.push_back(PageLabel(w));
                   ReleaseKey(cancel, Qt::Key_End);
                   labels.push_back(PageLabel(w));
                   ReleaseKey(scroll, Qt::Key_PageDown);  // at the last page: nothing
                   labels.push_back(PageLabel(w));
                   ReleaseKey(cancel, Qt::Key_Home);
                   labels.push_back(PageLabel(w));
                   QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                                  Qt::NoButton, Qt::NoModifier);
                   QApplication::sendEvent(Child<QWidget>(w, "VSElasticScrollBottom"), &up);
                   labels.push_back(PageLabel(w));
                   QApplication::sendEvent(Child<QWidget>(w, "VSElasticScrollTop"), &up);
                   labels.push_back(PageLabel(w));
                   ReleaseKey(cancel, Qt::Key_PageDown);
                   Click(w, "cmdOpen");
                 }),
            1);
  EXPECT_EQ(labels, (std::vector<QString>{"1/5", "3/5", "5/5", "5/5", "1/5", "5/5", "1/5"}));
  EXPECT_TRUE(ReadPixels(out, 1) == ReadPixels(image, 2));
}

TEST_F(Tiffhold, CancelClosingAndFailuresReturnZeroAndLeaveTheFilesAsTheyWere) {
  const std::string image = Path("three.tif"), out = Path("out.tif");
  WriteFile(image, {0, 1, 2});
  ASSERT_TRUE(qbase::WriteFileSafely(out, "kept"));
  const auto imageBytes = qbase::ReadWholeFile(image);
  // Cancel, Escape and the window's close button.
  const Act endings[] = {[](QDialog* w) { Click(w, "cmdCan"); }, [](QDialog* w) { ReleaseKey(w, Qt::Key_Escape); },
                         [](QDialog* w) { w->close(); }};
  for (const Act& end : endings) {
    EXPECT_EQ(Load(image, out, end), 0);
    EXPECT_EQ(Save(image, out, end), 0);
  }
  // SaveFile naming ImageFile itself (here through "..") would lose the other pages.
  EXPECT_EQ(Load(image, home_.Folder("data") + "../data/three.tif", [](QDialog* w) { Click(w, "cmdOpen"); }), 0);
  // A SaveFile in a folder that does not exist cannot be written.
  EXPECT_EQ(Load(image, Path("none/out.tif"), [](QDialog* w) { Click(w, "cmdOpen"); }), 0);
  EXPECT_EQ(messages_, (std::vector<QString>(2, QStringLiteral("ﾍﾟｰｼﾞの抜き出しに失敗しました"))));
  EXPECT_EQ(qbase::ReadWholeFile(out), "kept");
  EXPECT_EQ(qbase::ReadWholeFile(image), imageBytes);
}

// Points the first strip of page `page` (from 1) of a little-endian classic TIFF past the
// end of the file: every directory still reads, that page's data does not.
void BreakFirstStrip(const std::string& path, int page) {
  std::string bytes = *qbase::ReadWholeFile(path);
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  ASSERT_EQ(bytes.substr(0, 2), "II");
  std::size_t ifd = u32(4);
  for (int i = 1; i < page; ++i) ifd = u32(ifd + 2 + 12 * u16(ifd));
  for (std::uint32_t e = 0, n = u16(ifd); e < n; ++e) {
    const std::size_t entry = ifd + 2 + 12 * e;
    if (u16(entry) != TIFFTAG_STRIPOFFSETS) continue;
    ASSERT_EQ(u16(entry + 2), 4u);  // LONG
    const std::size_t at = u32(entry + 4) == 1 ? entry + 8 : u32(entry + 8);
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>((0x7FFFFFF0u >> (8 * b)) & 0xFF);
    ASSERT_TRUE(qbase::WriteFileSafely(path, bytes));
    return;
  }
  FAIL() << "no strip offsets";
}

TEST_F(Tiffhold, ADamagedFileGivesZeroAndStaysAsItWas) {
  const std::string good = Path("good.tif"), page = Path("page.tif");
  WriteFile(good, {0, 1, 2});
  WriteFile(page, {3});
  // Not a TIFF at all: the load window says so and the call ends; the save window stays
  // with its store buttons disabled until cancelled.
  const std::string text = Path("text.tif");
  ASSERT_TRUE(qbase::WriteFileSafely(text, "not a tiff"));
  EXPECT_EQ(Load(text, Path("out.tif"), [](QDialog*) { ADD_FAILURE() << "the window showed"; }), 0);
  bool disabled = false;
  EXPECT_EQ(Save(text, page,
                 [&](QDialog* w) {
                   disabled = !Child<QWidget>(w, "cmdSave0")->isEnabled() &&
                              !Child<QWidget>(w, "cmdSave1")->isEnabled() &&
                              !Child<QWidget>(w, "cmdSave2")->isEnabled();
                   Click(w, "cmdSave2");  // disabled: nothing happens
                   Click(w, "cmdCan");
                 }),
            0);
  EXPECT_TRUE(disabled);
  EXPECT_EQ(qbase::ReadWholeFile(text), "not a tiff");
  EXPECT_FALSE(qbase::PathExists(Path("out.tif")));
  EXPECT_EQ(messages_, (std::vector<QString>(2, QStringLiteral("元ﾌｧｲﾙが開けませんでした"))));
  messages_.clear();

  // Every directory there, the data of one page cut short: every store fails whole.
  const std::string cut = Path("cut.tif");
  WriteFile(cut, {0, 1, 5});
  BreakFirstStrip(cut, 3);
  ASSERT_EQ(qimaging::TiffPageCount(cut), 3);
  const auto before = qbase::ReadWholeFile(cut);
  for (const char* button : {"cmdSave0", "cmdSave1", "cmdSave2"}) {
    EXPECT_EQ(Save(cut, page, [&](QDialog* w) { Click(w, button); }), 0) << button;
    EXPECT_EQ(qbase::ReadWholeFile(cut), before) << button;
  }
  EXPECT_EQ(messages_, (std::vector<QString>(3, QStringLiteral("保存に失敗しました"))));
  // Its broken page cannot be extracted (nor shown); SaveFile stays as it was.
  messages_.clear();
  ASSERT_TRUE(qbase::WriteFileSafely(Path("out.tif"), "kept"));
  EXPECT_EQ(Load(cut, Path("out.tif"),
                 [](QDialog* w) {
                   ShowPage(w, 3);
                   Click(w, "cmdOpen");
                 }),
            0);
  EXPECT_EQ(qbase::ReadWholeFile(Path("out.tif")), "kept");
  EXPECT_EQ(messages_, (std::vector<QString>{QStringLiteral("ﾍﾟｰｼﾞの抜き出しに失敗しました")}));
  // A damaged page file stores nothing either.
  messages_.clear();
  const auto goodBytes = qbase::ReadWholeFile(good);
  EXPECT_EQ(Save(good, text, [](QDialog* w) { Click(w, "cmdSave0"); }), 0);
  EXPECT_EQ(qbase::ReadWholeFile(good), goodBytes);
  EXPECT_EQ(messages_.size(), 1u);
  // Only the temporary files of the calls are gone.
  for (const std::string& name : qbase::ListFolder(home_.Folder("data")))
    EXPECT_TRUE(name.rfind("MLT", 0) != 0) << name;
}

TEST_F(Tiffhold, SaveTiffReplacesInsertsOrAppendsAtThePageShown) {
  struct Case {
    const char* button;
    int pageShown;
    std::vector<int> order;  // page k of the result: the original page order[k] (from 1), 0 the stored page
  };
  const Case cases[] = {{"cmdSave0", 3, {1, 2, 0, 4, 5}},
                        {"cmdSave1", 3, {1, 2, 0, 3, 4, 5}},
                        {"cmdSave2", 2, {1, 2, 3, 4, 5, 0}},
                        {"cmdSave0", 1, {0, 2, 3, 4, 5}},
                        {"cmdSave1", 5, {1, 2, 3, 4, 0, 5}}};
  const std::string page = Path("page.tif"), original = Path("original.tif");
  WriteFile(page, {5});
  JoinWithTiffcp(home_.Folder("data"), original, {0, 1, 2, 3, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " at page " + std::to_string(c.pageShown));
    const std::string image = Path("image.tif");
    ASSERT_TRUE(qbase::CopyFile(original, image, true));
    EXPECT_EQ(Save(image, page,
                   [&](QDialog* w) {
                     ShowPage(w, c.pageShown);
                     Click(w, c.button);
                   }),
              1);
    ASSERT_EQ(qimaging::TiffPageCount(image), static_cast<int>(c.order.size()));
    for (std::size_t k = 0; k < c.order.size(); ++k) {
      const Pixels expected = c.order[k] == 0 ? ReadPixels(page, 1) : ReadPixels(original, c.order[k]);
      EXPECT_TRUE(ReadPixels(image, static_cast<int>(k) + 1) == expected) << "page " << k + 1;
    }
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Tiffhold, PagesAreFittedByTheLargerRatioWithinFiveTo6399Percent) {
  // A one-pixel page would need tens of thousands of percent; an 8000-pixel square page in
  // a view a few hundred pixels wide less than 5.
  const std::string image = Path("sizes.tif");
  TIFF* tif = TIFFOpen(image.c_str(), "w");
  ASSERT_TRUE(tif);
  for (std::uint32_t side : {1u, 8000u, 100u}) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
    std::vector<std::uint8_t> row((side + 7) / 8, 0);
    for (std::uint32_t y = 0; y < side; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  std::vector<int> zooms;
  int expected = 0;
  EXPECT_EQ(Load(image, Path("out.tif"),
                 [&](QDialog* w) {
                   QWidget* view = Child<QWidget>(w, "ImgEdit1");
                   for (int page = 1; page <= 3; ++page) {
                     ShowPage(w, page);
                     zooms.push_back(view->property("zoom").toInt());
                   }
                   expected = std::max(view->width(), view->height());  // percent of a 100-pixel page
                   Click(w, "cmdCan");
                 }),
            0);
  EXPECT_EQ(zooms, (std::vector<int>{6399, 5, expected}));
}

TEST_F(Tiffhold, ObjectsAreCreatedAndReleasedPerCallWithoutLeaking) {
  const std::string image = Path("two.tif"), out = Path("out.tif");
  WriteFile(image, {0, 1});
  // Under the address sanitizer a leak of any call's object or window fails the run. Each
  // call costs about 20 ms of window there, so 200 calls stand for the 1,000 of a session.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(Load(image, out, [i](QDialog* w) { Click(w, i % 2 ? "cmdCan" : "cmdOpen"); }), i % 2 ? 0 : 1);
  }
  // A call with arguments that do not fit is refused by the object itself.
  qcom::DispatchPtr object(qcom::CoCreateInstance(tiffhold::kClassId));
  ASSERT_TRUE(object) << qcom::CreateError();
  qcom::Variant result;
  EXPECT_FALSE(object->Invoke(tiffhold::kDispLoadTiff, {std::string("a")}, &result));
  EXPECT_FALSE(object->Invoke(0x60030002, {std::string("a"), std::string("b")}, &result));
}

}  // namespace
