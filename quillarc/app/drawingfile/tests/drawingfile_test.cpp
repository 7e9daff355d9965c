/*
 * Checks the writers and readers of drawing files that hold raster layers and vector figures: the
 * layered TIFF-based formats and the older .rvd with its .rvr companion. Drawing builds a sample
 * in memory and serves its layers as pages to the writers; the tests then compare what the readers
 * return with that sample. Other tests patch bytes at known offsets of a good save, make saves
 * fail part-way, or bring in outside tools as a second opinion. Those offsets follow from what
 * Drawing and FillEveryType build, so a change to either can shift them.
 */
#include "app/drawingfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <random>

#include "figures/figguide.h"
#include "figures/figure_bytes.h"
#include "figures/raster_fixture.h"
#include "figures/rasterlayer.h"
#include "figures/test_figures.h"
#include "qbase/binio.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/tempfiles.h"
#include "qbase/test_home.h"
#include "raster/reditreset.h"
#include "rastkit/rastkit.h"
#include "rastkit/tiffwriter.h"
#include "shell/paths.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;
using testing::BlockOf;
using testing::Bytes;
using testing::RecordOf;

// True only when the program starts, can be waited for and exits with 0. tiffcmp exits with
// another code when two files differ, so its result here stands for equality.
bool RunTool(const std::vector<std::string>& argv) {
  qbase::StartOptions options;
  options.hidden = true;
  auto p = qbase::Process::Start(argv, options);
  return p && p->Wait() && p->ExitCode() == 0;
}

// A file that cannot be read gives an empty string, so a target that has vanished fails a
// comparison with its old text instead of stopping the test.
std::string ReadAll(const fs::path& p) { return qbase::ReadWholeFile(p.string()).value_or(std::string()); }

std::vector<std::string> Pixels(const CRasterLayer& layer) { return testing::Pixels(layer.m_image); }

// The six figures that every generation keeps come first, then the four that only a .rvx holds.
// The first two are put on layers 0 and 1, so that the layer number is part of what must come
// back.
void FillEveryType(CFigGroup& list) {
  using namespace quillarc::testing;
  list.AddFigure(OnLayer(Line({1, 2}, {30, 4}), 0));
  list.AddFigure(OnLayer(Arc({10, 10}, 5, {15, 10}, {10, 5}), 1));
  list.AddFigure(Circle({20, 20}, 2));
  list.AddFigure(Arrow({1, 1}, {2, 2}, {3, 1}));
  list.AddFigure(Text("図面", {5, 50}, 3, 12));
  list.AddFigure(Poly({{0, 0}, {5, 5}, {9, 2}}, true));
  list.AddFigure(Oval({30, 30}, 6, 3, 0.5));
  list.AddFigure(EArc({40, 30}, 6, 3, 0.2, {46, 30}, {40, 27}));
  list.AddFigure(Fill(1, {{{0, 0}, {10, 0}, {10, 10}}}));
  // The guide line must stay last: DamagedFieldsAreRefusedWithTheirMessage finds the type field of
  // the last record by counting 48 bytes back from the end mark of the figure block.
  list.AddFigure(new CFigGuide(CDPoint(0, 5), CDPoint(60, 5)));
}

// A .rvx gives back the whole figure block; the older generations keep the figures of
// types 1 to 6 (no ovals, elliptic arcs, fills or guide lines), record for record but
// for the text's font, which those generations do not carry.
void ExpectSameFigures(const CFigGroup& back, const CFigGroup& written, FigureFileVersion v) {
  if (v == FigureFileVersion::kRvx) {
    EXPECT_EQ(BlockOf(back, v), BlockOf(written, v));
    return;
  }
  // The expected list is filtered from what was written, in the same order. With the ten figures
  // of FillEveryType six are kept, and index i then means the same figure on both sides.
  std::vector<const CFigure*> kept;
  for (int i = 0; i < written.GetCount(); ++i)
    if (written.GetAt(i)->GetType() <= kFigPoly) kept.push_back(written.GetAt(i));
  ASSERT_EQ(back.GetCount(), static_cast<int>(kept.size()));
  for (int i = 0; i < back.GetCount(); ++i) {
    const CFigure& original = *kept[static_cast<std::size_t>(i)];
    // The types must agree before the casts below, which are only valid when both figures are
    // texts. A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_EQ(back.GetAt(i)->GetType(), original.GetType());
    if (original.GetType() == kFigText) {
      EXPECT_EQ(static_cast<const CFigText*>(back.GetAt(i))->m_text, static_cast<const CFigText&>(original).m_text);
    } else {
      EXPECT_EQ(RecordOf(*back.GetAt(i)), RecordOf(original)) << i;
    }
  }
}

// A small drawing: layers of 64 x 48 at 300 x 200 dpi, each with ink of its own, and
// optionally every figure type.
struct Drawing {
  DrawingHeader header;
  std::vector<std::string> names;
  std::vector<std::unique_ptr<CRasterLayer>> layers;
  CFigGroup figures;

  // Every grid field gets a value that differs from what a file without a grid reads back as (0,
  // or 100 for the steps), so a lost field cannot pass for a kept one.
  Drawing(int layerCount, bool withFigures, bool blank, std::int32_t stamp = kStampRvx) {
    header.stamp = stamp;
    header.dpiX = 300;
    header.dpiY = 200;
    header.width = 64;
    header.height = 48;
    header.scaleNum = 1;
    header.scaleDen = 500;
    header.layerCount = layerCount;
    header.gridOriginX = -12;
    header.gridOriginY = 34;
    header.gridPlaceX = 10.5;
    header.gridPlaceY = 20.25;
    header.gridAngle = 0.125;
    header.gridFlipY = 1;
    header.gridStepX = 50;
    header.gridStepY = 25;
    header.gridPlaced = 1;
    // The first name is empty on purpose: it is stored with length 0 and must read back as LAYER1.
    const char* kNames[] = {"", "主曲線レイヤ", "計曲線レイヤ"};
    for (int i = 0; i < layerCount; ++i) {
      auto layer = std::make_unique<CRasterLayer>();
      // EXPECT and not ASSERT, because ASSERT returns from the function and GoogleTest does not
      // allow that in a constructor.
      EXPECT_TRUE(layer->Create(64, 48, 300, 200));
      if (!blank) {
        // Layer i gets i + 1 runs, each at a place that depends on i: for layer 2 the first
        // coordinate is 5, 12 and 19. No two layers look alike, so swapped or repeated pages show
        // up in the pixel comparisons.
        for (int k = 0; k <= i; ++k) rastSetRowRun(layer->m_image, 3 + 7 * k + i, 2 + 5 * i, 40 + i, 1);
        // The runs are drawn on the bitmap itself, past the layer object, so its empty flag has to
        // be cleared by hand.
        layer->m_empty = 0;
      }
      header.colours[static_cast<std::size_t>(i)] = 3 * i + 1;
      names.push_back(kNames[i % 3]);
      layers.push_back(std::move(layer));
    }
    if (!blank) header.flags |= kHasRaster;
    if (withFigures) {
      FillEveryType(figures);
      header.flags |= kHasFigures;
    }
  }
  // The returned function holds a pointer to this Drawing and reads its layers when the writer
  // asks for page i, so the Drawing must outlive the save. A false result means the page could not
  // be supplied, and the save fails.
  PageRenderer Renderer() const {
    return [this](int i, PageSource* page) { return UseLayerPage(*layers[static_cast<std::size_t>(i)], page); };
  }
  // The pages as copied bitmaps.
  PageRenderer BitmapRenderer() const {
    return
        [this](int i, PageSource* page) { return CopyLayerPage(*layers[static_cast<std::size_t>(i)], &page->bitmap); };
  }
  int Write(const fs::path& p) const { return WriteLayeredDrawing(p.string(), header, names, figures, Renderer()); }
};

class DrawingFiles : public testing::RasterTest {
 protected:
  void SetUp() override {
    RasterTest::SetUp();
    dir_ = home_.root() / "work";
    fs::create_directories(dir_);
  }
  fs::path Path(const char* name) const { return dir_ / name; }
  // Files in the work folder other than the given ones (temporaries left behind).
  std::vector<std::string> Strays(std::initializer_list<std::string> expected) const {
    std::vector<std::string> out;
    // Subfolders are listed too, and the order is whatever the file system gives, so a caller that
    // compares names has to sort them first.
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) out.push_back(name);
    }
    return out;
  }
  fs::path dir_;
};

TEST_F(DrawingFiles, LayeredGenerationsReadBackWhatTheyWrote) {
  struct Case {
    std::int32_t stamp;
    int layers;
    bool figures, blank;
    std::size_t headerSize;
  };
  const Case cases[] = {
      {kStampRvx, 3, true, false, 364},       {kStampRvx, 1, false, false, 364}, {kStampRvx, 3, true, true, 364},
      {kStampRvzSurvey, 3, true, false, 364}, {kStampRvz, 3, true, false, 316},  {kStampRvz, 2, false, true, 316},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stamp << " layers " << c.layers << " figures " << c.figures << " blank "
                                      << c.blank);
    Drawing d(c.layers, c.figures, c.blank, c.stamp);
    // Cases with the same extension share one file, so the later ones also check that a save
    // replaces an existing drawing completely.
    const fs::path file = Path(c.stamp == kStampRvx ? "d.rvx" : "d.rvz");
    ASSERT_EQ(d.Write(file), 0);
    const std::string bytes = ReadAll(file);
    ASSERT_GE(bytes.size(), c.headerSize);
    // The first 8 bytes are the TIFF header, whose last four give the offset of the first page
    // directory. The drawing's own header starts with the stamp right after them, where a TIFF
    // reader does not look.
    EXPECT_EQ(qbase::LoadU32(bytes.data() + 8), static_cast<std::uint32_t>(c.stamp));
    // The names follow the header directly.
    EXPECT_EQ(qbase::LoadU16(bytes.data() + c.headerSize), 0u);

    DrawingFileContents back;
    ASSERT_EQ(ReadLayeredDrawing(file.string(), c.stamp == kStampRvx, &back), 0);
    const DrawingHeader& h = back.header;
    EXPECT_EQ(h.flags, d.header.flags);
    EXPECT_EQ(h.dpiX, 300);
    EXPECT_EQ(h.dpiY, 200);
    EXPECT_EQ(h.width, 64);
    EXPECT_EQ(h.scaleDen, 500);
    // The long header is 48 bytes longer than the short one, and those bytes hold the grid. From a
    // file with the 316-byte header the grid must come back as zeros with steps of 100, whatever
    // the Drawing had.
    const bool grid = c.headerSize == 364;
    EXPECT_EQ(h.gridOriginX, grid ? -12 : 0);
    EXPECT_EQ(h.gridPlaceY, grid ? 20.25 : 0.0);
    EXPECT_EQ(h.gridAngle, grid ? 0.125 : 0.0);
    EXPECT_EQ(h.gridStepY, grid ? 25 : 100);
    EXPECT_EQ(h.gridPlaced, grid ? 1 : 0);
    ASSERT_EQ(back.layers.size(), static_cast<std::size_t>(c.layers));
    for (int i = 0; i < c.layers; ++i) {
      const CRasterLayer& layer = *back.layers[static_cast<std::size_t>(i)];
      EXPECT_EQ(layer.m_colour, 3 * i + 1);
      EXPECT_EQ(Pixels(layer), Pixels(*d.layers[static_cast<std::size_t>(i)])) << "layer " << i;
      double x = 0, y = 0;
      layer.GetResolution(&x, &y);
      EXPECT_EQ(x, 300);
      EXPECT_EQ(y, 200);
      EXPECT_EQ(layer.IsEmpty(), c.blank ? 1 : 0);
    }
    EXPECT_STREQ(back.layers[0]->m_name, "LAYER1");
    if (c.layers == 3) {
      EXPECT_STREQ(back.layers[1]->m_name, "主曲線レイヤ");
      EXPECT_STREQ(back.layers[2]->m_name, "計曲線レイヤ");
    }
    const FigureFileVersion v = c.stamp == kStampRvx ? FigureFileVersion::kRvx : FigureFileVersion::kRvz;
    if (!c.figures) {
      EXPECT_EQ(back.figures.GetCount(), 0);
    }
    if (c.figures) ExpectSameFigures(back.figures, d.figures, v);
    EXPECT_TRUE(Strays({"d.rvx", "d.rvz"}).empty());
  }
}

// Any TIFF reader sees the layers as pages: tiffinfo reads every directory and tiffcmp
// finds the pages equal to the same pages written as plain TIFF files joined by tiffcp.
TEST_F(DrawingFiles, TiffToolsSeeEveryLayerAsAPage) {
  for (std::int32_t stamp : {kStampRvx, kStampRvz}) {
    Drawing d(3, true, false, stamp);
    const fs::path file = Path("tools.rvx");
    ASSERT_EQ(d.Write(file), 0);
    std::vector<std::string> join = {"tiffcp"};
    for (int i = 0; i < 3; ++i) {
      PageBitmap page;
      // The reference pages go through WriteTiffFile and tiffcp, not through the layered writer,
      // so a mistake in the way that writer chains its pages is not repeated in ref.tif.
      ASSERT_TRUE(CopyLayerPage(*d.layers[static_cast<std::size_t>(i)], &page));
      const std::string p = Path(("p" + std::to_string(i) + ".tif").c_str()).string();
      ASSERT_TRUE(WriteTiffFile(p.c_str(), &page.info, page.bits.data(), 300, 200, 4, 0));
      join.push_back(p);
    }
    join.push_back(Path("ref.tif").string());
    ASSERT_TRUE(RunTool({"tiffinfo", file.string()})) << "tiffinfo (libtiff-tools) must be installed";
    ASSERT_TRUE(RunTool(join));
    EXPECT_TRUE(RunTool({"tiffcmp", file.string(), Path("ref.tif").string()}));
    // Here tiffcp takes the drawing itself as input, so the page chain must be good enough to copy
    // from and not only to list.
    ASSERT_TRUE(RunTool({"tiffcp", file.string(), Path("copy.tif").string()}));
    EXPECT_TRUE(RunTool({"tiffcmp", Path("copy.tif").string(), Path("ref.tif").string()}));
  }
}

// Pages written straight from the layers' tiles are the bytes of the same pages copied out
// into bitmaps first.
TEST_F(DrawingFiles, LayerPagesWriteTheBytesOfTheirBitmaps) {
  Drawing d(3, true, false);
  // Both saves share the header, names and figures and differ only in the page source, so any
  // difference in the bytes comes from the way the pages are fed to the writer.
  ASSERT_EQ(WriteLayeredDrawing(Path("tiles.rvx").string(), d.header, d.names, d.figures, d.Renderer()), 0);
  ASSERT_EQ(WriteLayeredDrawing(Path("copy.rvx").string(), d.header, d.names, d.figures, d.BitmapRenderer()), 0);
  EXPECT_EQ(ReadAll(Path("tiles.rvx")), ReadAll(Path("copy.rvx")));
}

TEST_F(DrawingFiles, RvdKeepsFiguresAndOnePageOfRaster) {
  for (bool raster : {true, false}) {
    SCOPED_TRACE(raster);
    // In the second pass the drawing is blank and its header lacks kHasRaster. The raster callback
    // is still passed, yet no .rvr may appear and the companion name in the header must be empty.
    Drawing d(1, true, !raster);
    const fs::path file = Path("old.rvd");
    const int written = WriteRvdDrawing(file.string(), d.header, d.figures, [&](const std::string& temp) {
      PageBitmap page;
      return CopyLayerPage(*d.layers[0], &page) &&
             WriteTiffFile(temp.c_str(), &page.info, page.bits.data(), 300, 200, 4, 0) == 1;
    });
    ASSERT_EQ(written, 0);
    const std::string bytes = ReadAll(file);
    // Unlike the layered files, a .rvd has no TIFF header in front: the stamp is at 0 and the
    // companion's name, ended by a zero byte, at 8.
    EXPECT_EQ(qbase::LoadU32(bytes.data()), static_cast<std::uint32_t>(kStampRvd));
    EXPECT_EQ(std::string(bytes.data() + 8), raster ? "old.rvr" : "");
    EXPECT_EQ(fs::exists(Path("old.rvr")), raster);
    DrawingFileContents back;
    ASSERT_EQ(ReadRvdDrawing(file.string(), &back), 0);
    ASSERT_EQ(back.layers.size(), 1u);
    EXPECT_EQ(Pixels(*back.layers[0]), Pixels(*d.layers[0]));
    EXPECT_STREQ(back.layers[0]->m_name, "LAYER1");
    EXPECT_EQ(back.header.scaleDen, 500);
    ExpectSameFigures(back.figures, d.figures, FigureFileVersion::kRvd);
    // Without this the .rvr of the first pass would still be there in the second, which expects
    // none.
    fs::remove(Path("old.rvr"));
  }
}

// The oldest generation, laid out by hand: 296 bytes, the figures read as generation 2.
TEST_F(DrawingFiles, FirstGenerationReadsWithABlankPage) {
  CFigGroup figures;
  figures.AddFigure(quillarc::testing::Line({1, 1}, {5, 5}));
  qbase::ByteWriter w;
  w.I32(kStampRvdOld);
  // Only the figures flag is set, so the reader has no raster to look for and makes a blank page
  // from the stored size of 120 x 80.
  w.U32(kHasFigures);
  w.FixedString("", 256);
  w.F64(400);
  w.F64(400);
  w.F64(120);
  // The header ends here, at 4 + 4 + 256 + 4 * 8 = 296 bytes. It has no scale fields, so the
  // scaleNum of 1 expected below is supplied by the reader.
  w.F64(80);
  figures.WriteBlock(w, FigureFileVersion::kRvd);
  const fs::path file = Path("g1.rvd");
  ASSERT_TRUE(qbase::WriteFileSafely(file.string(), std::string(w.data().begin(), w.data().end())));
  DrawingFileContents back;
  ASSERT_EQ(ReadRvdDrawing(file.string(), &back), 0);
  EXPECT_EQ(back.header.dpiX, 400);
  EXPECT_EQ(back.header.scaleNum, 1);
  ASSERT_EQ(back.figures.GetCount(), 1);
  double width = 0, height = 0;
  back.layers[0]->GetImageSize(&width, &height);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 80);
}

// A tiny .rvx laid out by an independent generator from the file table.
TEST_F(DrawingFiles, GeneratedFileReadsBack) {
  const fs::path file = Path("tiny.rvx");
  ASSERT_TRUE(RunTool({"python3", QUILLARCH_SOURCE_DIR "/tools/drawingfile/make_tiny_rvx.py", file.string()}))
      << "python3 must be installed";
  DrawingFileContents back;
  ASSERT_EQ(ReadLayeredDrawing(file.string(), true, &back), 0);
  ASSERT_EQ(back.layers.size(), 2u);
  EXPECT_STREQ(back.layers[0]->m_name, "ground");
  EXPECT_STREQ(back.layers[1]->m_name, "LAYER2");
  EXPECT_EQ(back.layers[1]->m_colour, 5);
  EXPECT_EQ(back.header.gridStepX, 100);  // a step of 0 reads as 100
  // The generator's pages: a black first row on page 1, a black last column on page 2.
  const auto p1 = Pixels(*back.layers[0]), p2 = Pixels(*back.layers[1]);
  // The pages are 16 pixels wide and 10 high, with # for ink. Row 5 of the second page stands for
  // its other rows: 15 blank pixels, then the black last column.
  ASSERT_EQ(p1.size(), 10u);
  EXPECT_EQ(p1[0], std::string(16, '#'));
  EXPECT_EQ(p1[1], std::string(16, '.'));
  EXPECT_EQ(p2[5], std::string(15, '.') + "#");
  EXPECT_EQ(back.figures.GetCount(), 0);
}

// Targeted fields: each is refused with the message of the part it damages.
TEST_F(DrawingFiles, DamagedFieldsAreRefusedWithTheirMessage) {
  Drawing d(2, true, false);
  const fs::path file = Path("good.rvx");
  ASSERT_EQ(d.Write(file), 0);
  const std::string good = ReadAll(file);
  // This is the offset of the first page directory. The figure block ends right before it, so the
  // cases below reach the figures by counting back from here and the pages by counting forward.
  const std::uint32_t raster = qbase::LoadU32(good.data() + 4);
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    int message;
  };
  // Both helpers return a function that holds the offset and value by copy, so it can still be
  // called from the table after the helper has returned.
  auto u32 = [](std::size_t at, std::uint32_t v) { return [=](std::string& s) { qbase::StoreU32(s.data() + at, v); }; };
  auto f64 = [](std::size_t at, double v) {
    return [=](std::string& s) {
      qbase::ByteWriter w;
      w.F64(v);
      std::memcpy(s.data() + at, w.data().data(), 8);
    };
  };
  // Fixed offsets are header fields; 364 is the length of the first layer name. A page directory
  // is a 2-byte count, 13 entries of 12 bytes and the offset of the next page, so raster + 158 is
  // that link: 0 ends the chain after one page, and raster itself makes it loop. raster + 22 is
  // the value in the second entry, the page width. The end mark of the figures fills the last 4
  // bytes before raster. A new directory entry or header field moves these places.
  const Case cases[] = {
      {"unknown stamp", u32(8, 20001006), kMsgBadDrawingHeader},
      {"not a TIFF header", [](std::string& s) { s[0] = 'M'; }, kMsgBadDrawingHeader},
      {"no layers", u32(56, 0), kMsgBadDrawingHeader},
      {"65 layers", u32(56, 65), kMsgBadDrawingHeader},
      {"name of 41 bytes", [](std::string& s) { qbase::StoreU16(s.data() + 364, 41); }, kMsgBadDrawingHeader},
      {"colour 26", u32(60, 26), kMsgBadDrawingHeader},
      {"negative colour", u32(64, 0xffffffff), kMsgBadDrawingHeader},
      {"zero x resolution", f64(16, 0.0), kMsgBadDrawingHeader},
      {"NaN y resolution", f64(24, std::nan("")), kMsgBadDrawingHeader},
      {"infinite width", f64(32, INFINITY), kMsgBadDrawingHeader},
      {"height beyond the kit", f64(40, 2e6), kMsgBadDrawingHeader},
      {"zero scale", u32(52, 0), kMsgBadDrawingHeader},
      {"grid angle NaN", f64(340, std::nan("")), kMsgBadDrawingHeader},
      {"raster inside the figures", u32(4, raster - 8), kMsgBadRasterData},
      {"raster past the end", u32(4, static_cast<std::uint32_t>(good.size())), kMsgBadRasterData},
      {"one image for two layers", u32(raster + 2 + 13 * 12, 0), kMsgBadRasterData},
      {"a chain running back", u32(raster + 2 + 13 * 12, raster), kMsgBadRasterData},
      {"a page of width 0", u32(raster + 2 + 12 + 8, 0), kMsgBadRasterData},
      {"figure block without its end mark", u32(raster - 4, 0), kMsgBadDrawingHeader},
      {"figure of an unknown type", u32(raster - 4 - 48, 77), kMsgBadVectorData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.damage(bytes);
    ASSERT_TRUE(qbase::WriteFileSafely(Path("bad.rvx").string(), bytes));
    DrawingFileContents back;
    EXPECT_EQ(ReadLayeredDrawing(Path("bad.rvx").string(), true, &back), c.message);
    EXPECT_TRUE(back.layers.empty());  // pages read beside refused figures are not handed out
    // Reading, even when it ends in a refusal, must not change the file.
    EXPECT_EQ(ReadAll(Path("bad.rvx")), bytes);
  }
  DrawingFileContents none;
  EXPECT_EQ(ReadLayeredDrawing(Path("missing.rvx").string(), true, &none), kMsgCannotReadDrawing);
  // A .rvz reader takes no generation-4 stamp.
  EXPECT_EQ(ReadLayeredDrawing(file.string(), false, &none), kMsgBadDrawingHeader);
}

TEST_F(DrawingFiles, RvdHeaderFieldsAreChecked) {
  Drawing d(1, false, true);
  const fs::path file = Path("h.rvd");
  // The drawing is blank, so no raster callback is needed and the file is complete without a
  // companion.
  ASSERT_EQ(WriteRvdDrawing(file.string(), d.header, d.figures, nullptr), 0);
  const std::string good = ReadAll(file);
  struct Case {
    const char* name;
    std::size_t at;
    std::string bytes;
  };
  // The name field takes 256 bytes from offset 8; filling it with letters leaves no zero byte to
  // end it. The width is 8 bytes at 280. It matters even without raster, because the blank page is
  // sized from it.
  const Case cases[] = {{"companion name without NUL", 8, std::string(256, 'a')},
                        {"stamp", 0, std::string("\1\2\3\4", 4)},
                        {"zero width without raster", 280, std::string(8, '\0')},
                        {"zero scale", 300, std::string(4, '\0')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    // Each patch replaces as many bytes as it brings, so the fields behind it stay in place and
    // only the named one is damaged.
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    ASSERT_TRUE(qbase::WriteFileSafely(file.string(), bytes));
    DrawingFileContents back;
    EXPECT_EQ(ReadRvdDrawing(file.string(), &back), kMsgBadDrawingHeader);
  }
  // The scale field at 300 is the last of the header and ends at 304, so 303 bytes leave it one
  // byte short.
  ASSERT_TRUE(qbase::WriteFileSafely(file.string(), good.substr(0, 303)));
  DrawingFileContents back;
  EXPECT_EQ(ReadRvdDrawing(file.string(), &back), kMsgBadDrawingHeader);
}

// Every truncation and random corruption of a small drawing is refused with one of the
// messages, or (inside strip data) read cleanly; nothing crashes and no file is left.
TEST_F(DrawingFiles, TruncatedAndCorruptedFilesNeverCrash) {
  Drawing d(2, true, false);
  const fs::path file = Path("small.rvx");
  ASSERT_EQ(d.Write(file), 0);
  const std::string good = ReadAll(file);
  const fs::path bad = Path("bad.rvx");
  auto check = [&](const std::string& bytes) {
    ASSERT_TRUE(qbase::WriteFileSafely(bad.string(), bytes));
    DrawingFileContents back;
    const int result = ReadLayeredDrawing(bad.string(), true, &back);
    // The range only works while the messages for damaged drawings lie between these two
    // constants. A failure to open the file, or any other code outside the range, counts as an
    // error here.
    EXPECT_TRUE(result == 0 || (result >= kMsgBadDrawingHeader && result <= kMsgBadVectorData)) << result;
    if (result == 0) {
      EXPECT_EQ(back.layers.size(), 2u);
    }
  };
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    std::string cut = good.substr(0, n);
    check(cut);
    // check also accepts a successful read, which random damage may allow. A truncated file must
    // never read, so it is read once more with the stricter demand.
    DrawingFileContents back;
    EXPECT_NE(ReadLayeredDrawing(bad.string(), true, &back), 0) << "truncated at " << n;
  }
  // The fixed seed gives the same 2000 damaged files on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    // Positions can repeat and a new byte can equal the old one, so a copy may even come out
    // undamaged. That is one reason why check allows 0.
    for (int k = 0; k < changes; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
    check(bytes);
  }
  EXPECT_TRUE(Strays({"small.rvx", "bad.rvx"}).empty());
  EXPECT_TRUE(qbase::ListFolder(qbase::TempFolder()).empty());
}

// A failure at any step of a save leaves the target as it was and no temporary file.
TEST_F(DrawingFiles, FailedSavesLeaveTheTargetUntouched) {
  Drawing d(3, true, false);
  const fs::path file = Path("keep.rvx");
  ASSERT_TRUE(qbase::WriteFileSafely(file.string(), "old contents"));
  for (int failing = 0; failing < 3; ++failing) {
    // The pages before the failing one are supplied as usual: with failing at 2 the save already
    // has two pages when it has to give up.
    const int result = WriteLayeredDrawing(file.string(), d.header, d.names, d.figures, [&](int i, PageSource* page) {
      return i != failing && UseLayerPage(*d.layers[static_cast<std::size_t>(i)], page);
    });
    EXPECT_EQ(result, kMsgCannotSaveFile);
    EXPECT_EQ(ReadAll(file), "old contents");
    EXPECT_TRUE(Strays({"keep.rvx"}).empty());
  }
  // A write failing part-way (the file size limit, in a child process).
  const pid_t child = fork();
  if (child == 0) {
    // Going over the limit raises SIGXFSZ, which by default kills the process. When it is ignored,
    // the write returns an error instead, and the save has to handle that.
    std::signal(SIGXFSZ, SIG_IGN);
    // 600 bytes leave room for the 364-byte header but not for the whole drawing. The limit is set
    // in the child only, because a lowered hard limit could not be raised again for the other
    // tests.
    rlimit limit{600, 600};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code is the child's only way to report its result. _exit leaves without running the
    // exit handlers or flushing the buffers inherited from the test program.
    _exit(d.Write(file) == kMsgCannotSaveFile ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadAll(file), "old contents");
  EXPECT_TRUE(Strays({"keep.rvx"}).empty());
  // A folder that cannot take the temporary file (root writes anyway).
  if (geteuid() == 0) return;
  // Without write permission on the folder no file can be created in it, while keep.rvx itself
  // could still be written. The save must therefore fail and not fall back to overwriting the
  // target directly.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(d.Write(file), kMsgCannotSaveFile);
  // Files can only be removed from the folder when it is writable again, so this comes before the
  // last check.
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(ReadAll(file), "old contents");
}

// A .rvd save killed part-way left its companion's temporary: the next such save into that
// folder removes it once it is an hour old, and leaves a fresh one (a save running at the same
// time) and other files.
TEST_F(DrawingFiles, SavesRemoveTheStaleTemporariesOfKilledSaves) {
  Drawing d(1, true, false);
  for (const char* name : {"QUL0a1b2c3d.tmp", "QULfedcba98.tmp", "QUL1.tmp", "QULnotes.tmp"})
    ASSERT_TRUE(qbase::WriteFileSafely(Path(name).string(), "left"));
  // Access and modification time are both set two hours back, past the one-hour limit.
  // QULfedcba98.tmp has the same form of name as the first file but keeps its fresh time, so only
  // its age protects it.
  const timespec old[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
  for (const char* name : {"QUL0a1b2c3d.tmp", "QUL1.tmp", "QULnotes.tmp"})
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), old, 0), 0);
  const int written = WriteRvdDrawing(Path("saved.rvd").string(), d.header, d.figures, [&](const std::string& temp) {
    PageBitmap page;
    return CopyLayerPage(*d.layers[0], &page) &&
           WriteTiffFile(temp.c_str(), &page.info, page.bits.data(), 300, 200, 4, 0) == 1;
  });
  ASSERT_EQ(written, 0);
  auto strays = Strays({"saved.rvd", "saved.rvr"});
  std::sort(strays.begin(), strays.end());
  // QUL1.tmp and QULnotes.tmp are just as old as the file that was removed. They stay because
  // their names lack the eight hexadecimal digits between QUL and the extension.
  EXPECT_EQ(strays, (std::vector<std::string>{"QUL1.tmp", "QULfedcba98.tmp", "QULnotes.tmp"}));
}

// The .rvd pair: a failing raster write keeps both old files; a drawing that cannot
// take its name brings the old .rvr back.
TEST_F(DrawingFiles, RvdPairAlwaysMatches) {
  Drawing d(1, true, false);
  const fs::path rvd = Path("pair.rvd"), rvr = Path("pair.rvr");
  ASSERT_TRUE(qbase::WriteFileSafely(rvd.string(), "old drawing"));
  ASSERT_TRUE(qbase::WriteFileSafely(rvr.string(), "old raster"));
  EXPECT_EQ(WriteRvdDrawing(rvd.string(), d.header, d.figures, [](const std::string&) { return false; }),
            kMsgCannotSaveFile);
  EXPECT_EQ(ReadAll(rvd), "old drawing");
  EXPECT_EQ(ReadAll(rvr), "old raster");
  EXPECT_TRUE(Strays({"pair.rvd", "pair.rvr"}).empty());
  // The drawing's rename fails: its target became a folder while the raster was written.
  const fs::path rvd2 = Path("pair2.rvd"), rvr2 = Path("pair2.rvr");
  ASSERT_TRUE(qbase::WriteFileSafely(rvr2.string(), "old raster"));
  EXPECT_EQ(WriteRvdDrawing(rvd2.string(), d.header, d.figures,
                            [&](const std::string& temp) {
                              // A file cannot be renamed over a folder. Making the folder inside
                              // the callback lets the save begin normally and fail only once the
                              // new raster has been written.
                              fs::create_directories(rvd2 / "blocker");
                              return qbase::WriteFileSafely(temp, "new raster");
                            }),
            kMsgCannotSaveFile);
  EXPECT_EQ(ReadAll(rvr2), "old raster");
  // Strays would list this folder as well, so it has to go before the check for leftovers.
  fs::remove_all(rvd2);
  EXPECT_TRUE(Strays({"pair.rvd", "pair.rvr", "pair2.rvr"}).empty());
}

TEST_F(DrawingFiles, CompanionPathReplacesOrAppendsTheExtension) {
  EXPECT_EQ(CompanionPath("/a/plan.rvd"), "/a/plan.rvr");
  // A dot in a folder name does not start an extension, so .rvr is appended here. The next case
  // asks the same of backslash paths, which must be split at the backslash on this platform too.
  EXPECT_EQ(CompanionPath("/a.b/plan"), "/a.b/plan.rvr");
  EXPECT_EQ(CompanionPath("C:\\a.b\\plan"), "C:\\a.b\\plan.rvr");
}

}  // namespace
}  // namespace quillarc

namespace quillarc {
namespace {

// A page counts when it reads: layered drawings and joined TIFF files have more than one,
// a next-page offset past the end of the file leads nowhere.
TEST_F(DrawingFiles, MultiPageFilesAreThoseWithASecondPageThatReads) {
  Drawing one(1, true, false), three(3, false, false);
  ASSERT_EQ(one.Write(Path("one.rvx")), 0);
  ASSERT_EQ(three.Write(Path("three.rvx")), 0);
  PageBitmap page;
  ASSERT_TRUE(CopyLayerPage(*three.layers[0], &page));
  const std::string single = Path("one.tif").string(), joined = Path("two.tif").string();
  ASSERT_TRUE(WriteTiffFile(single.c_str(), &page.info, page.bits.data(), 300, 300, 4, 0));
  ASSERT_TRUE(RunTool({"tiffcp", single, single, joined})) << "tiffcp (libtiff-tools) must be installed";
  // The single page's next-page offset pointed far beyond the file.
  std::string bytes = ReadAll(single);
  std::uint32_t ifd = 0;
  std::uint16_t entries = 0;
  // Bytes 4 to 7 give the offset of the directory, which starts with its 2-byte entry count. The
  // link to the next page follows the 12-byte entries: with 13 of them it would be at ifd + 158.
  // memcpy uses the machine's own byte order, so the file must have been written in that order.
  std::memcpy(&ifd, bytes.data() + 4, 4);
  std::memcpy(&entries, bytes.data() + ifd, 2);
  const std::uint32_t far = 0x7FFFFFF0;
  std::memcpy(bytes.data() + ifd + 2 + 12 * entries, &far, 4);
  ASSERT_TRUE(qbase::WriteFileSafely(Path("dangling.tif").string(), bytes));
  ASSERT_TRUE(qbase::WriteFileSafely(Path("text.tif").string(), "not a picture"));

  // none.tif is never created: a missing file, like one that is no TIFF, counts as not multi-page
  // and is not reported as an error.
  const std::pair<const char*, int> cases[] = {{"one.rvx", 0},      {"three.rvx", 1}, {"one.tif", 0}, {"two.tif", 1},
                                               {"dangling.tif", 0}, {"text.tif", 0},  {"none.tif", 0}};
  for (auto [name, multi] : cases) EXPECT_EQ(IsMultiPageTiff(Path(name).string()), multi) << name;
}

TEST(DrawingFilePaths, TemporariesGoIntoTheTargetsFolder) {
  // The folder keeps its trailing slash, a bare name gives the current folder, and the dot in v1.d
  // is not taken for an extension. A temporary beside its target can be renamed onto it, which
  // does not work across file systems.
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/plans/a.rvx", "/srv/plans/"}, {"/a.rvx", "/"}, {"a.rvx", "."}, {"v1.d/a", "v1.d/"}};
  for (auto [path, folder] : cases) EXPECT_EQ(GetFolderOfPath(path), folder) << path;
}

}  // namespace
}  // namespace quillarc
