// Raster files and the paste buffer: load against the kit's own import, resolutions kept
// both ways, failures that keep the page and the file on disk, cut and paste.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qbase/test_home.h"
#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "redit_fixture.h"

namespace {

namespace fs = std::filesystem;

// The helpers with "WithKit" in their names use the kit directly and bypass the engine, which
// gives the tests a reference independent of the commands they check.
class FilesTest : public ReditTest {
 protected:
  std::string Path(const char* name) { return (home.root() / name).string(); }

  // Writes an image with the kit as TIFF.
  void WriteWithKit(rastImage image, const std::string& path, int format = 10) {
    std::FILE* f = std::fopen(path.c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rastExportImage(f, image, format, "", nullptr, nullptr), 1);
    std::fclose(f);
  }
  // A nonzero rowDpi alone selects the resampling import, which takes the column resolution before
  // the row resolution. A file that cannot be opened gives null; otherwise the caller must free
  // the image.
  rastImage ReadWithKit(const std::string& path, double rowDpi = 0, double columnDpi = 0) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    rastImage image = rowDpi ? rastImportImageEx(f, 0, nullptr, nullptr, nullptr, 0, columnDpi, rowDpi)
                             : rastImportImage(f, 0, nullptr, nullptr, nullptr, 0);
    std::fclose(f);
    return image;
  }
  // A page drawn and written by the kit.
  rastImage SamplePage(const std::string& path, double rowDpi = 200, double columnDpi = 300) {
    // The height comes first: 120 rows by 150 columns, so the last pixel is (149, 119). The caller
    // owns the returned page.
    rastImage page = rastAllocImage(120, 150);
    rastSetImageDPI(page, rowDpi, columnDpi);
    DrawPage(page, 5);
    WriteWithKit(page, path);
    return page;
  }
  // Zeros leave the choice to the engine: fmt 0 lets it pick the driver, and zero resolutions keep
  // the file's own.
  std::int32_t Load(const std::string& path, double angle = 0, int fmt = 0, double rowDpi = 0, double columnDpi = 0) {
    reditLoad load{};
    std::strncpy(REDIT_LOAD_FN(&load), path.c_str(), 255);
    REDIT_LOAD_ANGLE(&load) = angle;
    REDIT_LOAD_FMT(&load) = fmt;
    REDIT_LOAD_ROW_DPI(&load) = rowDpi;
    REDIT_LOAD_COLUMN_DPI(&load) = columnDpi;
    return layer.Send(REDIT_LOAD, &load);
  }
  std::int32_t Save(const std::string& path, double angle = 0, int fmt = 10) {
    reditSave save{};
    std::strncpy(REDIT_SAVE_FN(&save), path.c_str(), 255);
    REDIT_SAVE_ANGLE(&save) = angle;
    REDIT_SAVE_FMT(&save) = fmt;
    return layer.Send(REDIT_SAVE, &save);
  }
  // The insertion point is the lower left corner, with y one past the last row: 120 rows pasted at
  // y = 120 fill rows 0 to 119.
  std::int32_t Paste(const std::string& name, double x, double y, double rowDpi = 0, double columnDpi = 0) {
    reditPaste paste{};
    std::strncpy(REDIT_PASTE_FN(&paste), name.c_str(), 255);
    REDIT_PASTE_INSERT(&paste) = {x, y};
    REDIT_PASTE_ROW_DPI(&paste) = rowDpi;
    REDIT_PASTE_COLUMN_DPI(&paste) = columnDpi;
    return layer.Send(REDIT_PASTE, &paste);
  }
  // The name is either a path or "PasteBuffer", which keeps the cut in memory.
  std::int32_t Cut(const std::string& name, gExtents window, int fmt = 10) {
    reditCut cut{};
    std::strncpy(REDIT_CUT_FN(&cut), name.c_str(), 255);
    REDIT_CUT_WINDOW(&cut) = window;
    REDIT_CUT_FMT(&cut) = fmt;
    return layer.Send(REDIT_CUT, &cut);
  }
  std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The order matters: the select command opens the pick, add sets the mode, and the window then
  // moves its pixels out of the raster.
  void PickWindow(gExtents window) {
    ASSERT_EQ(layer.Send(REDIT_PICK_SELECT), 0);
    ASSERT_EQ(layer.Send(REDIT_ADD), 0);
    reditWindow w{window};
    ASSERT_EQ(layer.Send(REDIT_WINDOW, &w), 0);
  }
  qbase::testing::ScopedHome home;
};

}  // namespace

// The quarter turn exchanges width and height, which is why the width is compared as well as the
// pixels. The format must be reported as 10 although the load asked for 0.
TEST_F(FilesTest, LoadEqualsTheKitsImportPlainResampledAndRotated) {
  std::string path = Path("page.tif");
  rastkit::OwnedImage page(SamplePage(path));
  struct Case {
    double angle, rowDpi, columnDpi;
  } cases[] = {{0, 0, 0}, {0, 100, 600}, {0.3, 0, 0}, {M_PI / 2, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(Load(path, c.angle, 0, c.rowDpi, c.columnDpi), 0);
    rastImage expected = ReadWithKit(path, c.rowDpi, c.columnDpi);
    if (c.angle != 0) {
      // Rotation returns a new image, so the imported one is freed before the pointer is replaced.
      rastImage rotated = rastRotateImage(expected, c.angle, nullptr, 1);
      rastFreeImage(expected);
      expected = rotated;
    }
    EXPECT_TRUE(SamePixels(layer.image(), expected)) << c.angle << " " << c.rowDpi;
    EXPECT_EQ(rastGetImageWidth(layer.image()), rastGetImageWidth(expected));
    reditStatus status{};
    ASSERT_EQ(layer.Send(REDIT_STATUS, &status), 0);
    EXPECT_EQ(status.fmt, 10);
    rastFreeImage(expected);
  }
}

// Rows have 200 and columns 300 throughout, so an exchange of the axes at any step shows up in the
// status or as a scaled paste.
TEST_F(FilesTest, ResolutionsKeepTheirAxesThroughLoadStatusSaveLoadAndPaste) {
  std::string path = Path("page.tif"), again = Path("again.tif");
  rastkit::OwnedImage page(SamplePage(path, /*rowDpi=*/200, /*columnDpi=*/300));
  ASSERT_EQ(Load(path), 0);
  reditStatus status{};
  ASSERT_EQ(layer.Send(REDIT_STATUS, &status), 0);
  EXPECT_EQ(status.rowDpi, 200);
  EXPECT_EQ(status.columnDpi, 300);
  // TIFF and the three native forms (runs, T.4, T.6) each keep both axes and every pixel.
  for (int fmt : {3, 4, 5, 10}) {
    SCOPED_TRACE(fmt);
    // The page is loaded afresh before each save, so a loss in one format cannot carry over into
    // the next.
    ASSERT_EQ(Load(path), 0);
    ASSERT_EQ(Save(again, 0, fmt), 0);
    ASSERT_EQ(Load(again), 0);
    ASSERT_EQ(layer.Send(REDIT_STATUS, &status), 0);
    EXPECT_EQ(status.fmt, fmt);
    EXPECT_EQ(status.rowDpi, 200);
    EXPECT_EQ(status.columnDpi, 300);
    EXPECT_TRUE(SamePixels(layer.image(), page.get()));
  }
  // Pasting the file at its own resolutions places it unscaled.
  reditCreate create{150, 120, 200, 300};
  // The new raster matches the page in size and resolution, so the unscaled paste at y = 120
  // covers it exactly and both raster and pick must equal the page.
  ASSERT_EQ(layer.Send(REDIT_CREATE, &create), 0);
  ASSERT_EQ(Paste(again, 0, 120, 200, 300), 0);
  EXPECT_TRUE(SamePixels(layer.image(), page.get()));
  EXPECT_TRUE(SamePixels(layer.pick(), page.get()));
}

// The name decides the driver only while fmt is 0: the copy called .RLC fails with 25, yet loads
// once fmt 10 is given.
TEST_F(FilesTest, AFileWithoutResolutionLoadsAt200AndRlcMeansDriver7) {
  std::string path = Path("nodpi.tif");
  rastkit::OwnedImage page(SamplePage(path, 0, 0));
  ASSERT_EQ(Load(path), 0);
  reditStatus status{};
  ASSERT_EQ(layer.Send(REDIT_STATUS, &status), 0);
  EXPECT_EQ(status.rowDpi, 200);
  EXPECT_EQ(status.columnDpi, 200);
  // The same TIFF bytes named .RLC go to driver 7, which cannot read them.
  std::string rlc = Path("page.RLC");
  fs::copy_file(path, rlc);
  EXPECT_EQ(Load(rlc), 25);
  EXPECT_EQ(Load(rlc, 0, 10), 0);
}

TEST_F(FilesTest, FailedLoadsKeepThePage) {
  std::string path = Path("page.tif");
  rastkit::OwnedImage page(SamplePage(path));
  ASSERT_EQ(Load(path), 0);
  std::string bytes = Bytes(path);
  std::string damaged = Path("damaged.tif");
  // Twelve bytes hold the TIFF header but no complete directory entry, so the file opens and its
  // import fails, giving 25 where a missing file gives 19.
  std::ofstream(damaged, std::ios::binary) << bytes.substr(0, 12);
  reditLoad unterminated{};
  // The name field is filled to its last byte, so it has no terminating zero. The load must notice
  // this within the field and answer 19.
  std::memset(unterminated.fn, 'a', sizeof unterminated.fn);
  struct Case {
    std::string name;
    std::int32_t status;
  } cases[] = {{Path("missing.tif"), 19}, {"", 19}, {damaged, 25}};
  for (const Case& c : cases) EXPECT_EQ(Load(c.name), c.status) << c.name;
  EXPECT_EQ(layer.Send(REDIT_LOAD, &unterminated), 19);
  reditLoad nan{};
  std::strcpy(nan.fn, path.c_str());
  nan.angle = NAN;
  EXPECT_EQ(layer.Send(REDIT_LOAD, &nan), 24);
  // Moves the failing allocation one step further each round until the load gets through, so every
  // allocation on the path fails once. A failed round must answer 27 and leave the page, the pick
  // and the format as they were.
  for (long failAfter = 0;; ++failAfter) {
    KitFailAllocationsAfter(failAfter);
    // The angle adds the rotation to the path, and with it further allocations that can fail.
    std::int32_t status = Load(path, 0.2);
    // The failure is switched off before the checks, since these use the kit as well.
    KitFailAllocationsAfter(-1);
    if (status == 0) break;
    ASSERT_EQ(status, 27) << failAfter;
    ASSERT_TRUE(SamePixels(layer.image(), page.get())) << failAfter;
    ASSERT_NE(layer.pick(), nullptr);
    reditStatus st{};
    ASSERT_EQ(layer.Send(REDIT_STATUS, &st), 0);
    ASSERT_EQ(st.fmt, 10);
  }
}

// Zero, negative, NaN and infinite values answer 23, as does 5e9, which exceeds 32 bits. A width
// of 2e6 is a valid number but too large for a raster here, and answers 9 instead.
TEST_F(FilesTest, CreateRefusesBadSizes) {
  struct Case {
    double w, h, r, c;
    std::int32_t status;
  } cases[] = {{0, 10, 200, 200, 23},   {10, 10, 0, 200, 23},   {10, 10, 200, -1, 23},      {NAN, 10, 200, 200, 23},
               {5e9, 10, 200, 200, 23}, {2e6, 10, 200, 200, 9}, {10, 10, INFINITY, 200, 23}};
  for (const Case& c : cases) {
    reditCreate create{c.w, c.h, c.r, c.c};
    EXPECT_EQ(layer.Send(REDIT_CREATE, &create), c.status) << c.w << " " << c.r;
  }
}

// The save runs in a child process because the file size limit applies to a whole process; the
// test itself must go on writing freely.
TEST_F(FilesTest, AWriteFailingHalfWayLeavesTheOldFileByteForByte) {
  std::string path = Path("page.tif");
  rastkit::OwnedImage page(SamplePage(path));
  std::string before = Bytes(path);
  ASSERT_EQ(layer.Create(3000, 3000), 0);
  // The run ends shift from row to row so that the compressed output still grows past the child's
  // limit of 4096 bytes.
  for (int y = 0; y < 3000; y += 2) rastSetRowRun(layer.image(), y, y % 7, 2999 - y % 5, 1);
  // The child calls the entry directly, without the layer helper, so the images have to be in the
  // global slots before the fork.
  reditSlots = layer.slots();
  pid_t child = fork();
  if (child == 0) {
    // By default this signal ends the process. Ignored, it lets the write past the limit return an
    // error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    reditSave save{};
    std::strcpy(save.fn, path.c_str());
    save.fmt = 10;
    // Hands the status to the parent as the exit code, and leaves without running the test
    // framework's cleanup in the child.
    _exit(RasterEdit(REDIT_SAVE, &save));
  }
  reditSlots = {};
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 6);
  EXPECT_EQ(Bytes(path), before);
  // Apart from directories, only the old file may remain, so a partly written temporary file would
  // fail here.
  for (const auto& entry : fs::directory_iterator(home.root()))
    EXPECT_TRUE(entry.path().filename() == "page.tif" || fs::is_directory(entry.path())) << entry.path();
}

// The window moves part of the page into the pick, so the raster alone is incomplete; the file
// must hold both parts together. For the angle the rotation goes into the file only, and the page
// on screen stays unrotated.
TEST_F(FilesTest, SaveWithAnOpenPickWritesTheWholeRasterAndSaveWithAnAngleLeavesThePage) {
  std::string path = Path("page.tif"), out = Path("out.tif");
  rastkit::OwnedImage page(SamplePage(path));
  ASSERT_EQ(Load(path), 0);
  PickWindow(Window(0, 0, 80, 80));
  ASSERT_EQ(Save(out), 0);
  rastkit::OwnedImage written(ReadWithKit(out));
  EXPECT_TRUE(SamePixels(written.get(), page.get()));
  EXPECT_TRUE(SamePixels(layer.image(), page.get()));
  ASSERT_EQ(Save(out, 0.25), 0);
  written.reset(ReadWithKit(out));
  rastkit::OwnedImage rotated(rastRotateImage(page.get(), 0.25, nullptr, 1));
  EXPECT_TRUE(SamePixels(written.get(), rotated.get()));
  EXPECT_TRUE(SamePixels(layer.image(), page.get()));
  reditStatus none{};
  // With the slots empty there is no image: status still answers 0, but a save has nothing to
  // write and answers 20.
  reditSlots = {};
  EXPECT_EQ(RasterEdit(REDIT_STATUS, &none), 0);
  reditSave save{};
  std::strcpy(save.fn, out.c_str());
  EXPECT_EQ(RasterEdit(REDIT_SAVE, &save), 20);
}

TEST_F(FilesTest, CutWritesTheSameWindowWithCornersInEitherOrder) {
  std::string path = Path("page.tif");
  rastkit::OwnedImage page(SamplePage(path));
  ASSERT_EQ(Load(path), 0);
  PickWindow(Window(0, 0, 149, 119));
  ASSERT_EQ(Cut(Path("a.tif"), Window(10.4, 20, 60, 70.6)), 0);
  // Select mode: the pick is put back and stays the pick.
  EXPECT_TRUE(SamePixels(layer.image(), page.get()));
  PickWindow(Window(0, 0, 149, 119));
  ASSERT_EQ(Cut(Path("b.tif"), Window(60, 70.6, 10.4, 20)), 0);
  EXPECT_EQ(Bytes(Path("a.tif")), Bytes(Path("b.tif")));
  rastkit::OwnedImage cut(ReadWithKit(Path("a.tif")));
  gExtents window{10, 20, 60, 71};
  rastkit::OwnedImage expected(rastScaleImageWindow(page.get(), 51, 52, &window));
  EXPECT_TRUE(SamePixels(cut.get(), expected.get()));
}

// Pasting from an empty buffer answers 7 and leaves the raster white. The frame is then drawn on
// rows 7 to 9, the bottom of the 20 by 10 cut, so it is the part that survives a paste reaching
// above the top edge.
TEST_F(FilesTest, PasteBufferCutAndPaste) {
  ASSERT_EQ(layer.Create(60, 40), 0);
  EXPECT_EQ(Paste("PasteBuffer", 0, 10), 7);
  EXPECT_TRUE(rastImageIsAllWhite(layer.image()));
  Draw(layer.image(), {"##########", "#........#", "##########"}, 2, 7);
  rastkit::OwnedImage raster(rastCopyImage(layer.image()));
  PickWindow(Window(0, 0, 59, 39));
  ASSERT_EQ(Cut("PasteBuffer", Window(0, 0, 19, 9)), 0);
  ASSERT_NE(gRedit.pasteImage, nullptr);
  EXPECT_EQ(rastGetImageWidth(gRedit.pasteImage), 20u);
  EXPECT_EQ(rastGetImageHeight(gRedit.pasteImage), 10u);
  // Ten rows at (5, 3): rows 7 above row 0 fall off, the lowest 3 remain.
  ASSERT_EQ(layer.Send(REDIT_CANCEL), 0);
  rastClearImage(layer.image());
  ASSERT_EQ(Paste("PasteBuffer", 5, 3), 0);
  std::vector<std::string> rows = Pixels(layer.image());
  EXPECT_EQ(rows[0].substr(5, 14), "..##########..");
  EXPECT_EQ(rows[1].substr(5, 14), "..#........#..");
  EXPECT_EQ(rows[2].substr(5, 14), "..##########..");
  EXPECT_EQ(Ink(layer.image()), 22);
  EXPECT_TRUE(SamePixels(layer.image(), layer.pick()));
}

TEST_F(FilesTest, PasteThenReselectLeavesThePastePicked) {
  ASSERT_EQ(layer.Create(60, 40), 0);
  Draw(layer.image(), {"#####", "#####"}, 0, 0);
  PickWindow(Window(0, 0, 4, 1));
  ASSERT_EQ(Cut("PasteBuffer", Window(0, 0, 4, 1)), 0);
  // Taken before the paste, this is what the raster must look like whenever the pasted pixels are
  // in the pick.
  rastkit::OwnedImage raster(rastCopyImage(layer.image()));
  for (std::int32_t code : {REDIT_CANCEL, REDIT_PICK_SELECT}) ASSERT_EQ(layer.Send(code), 0);
  ASSERT_EQ(Paste("PasteBuffer", 30, 20), 0);
  // Previous selects the last selection again, here the paste. Its two rows end above y = 20, so
  // they lie on rows 18 and 19, and the pick holds their 10 pixels.
  for (std::int32_t code : {REDIT_ADD, REDIT_PREVIOUS}) ASSERT_EQ(layer.Send(code), 0) << code;
  EXPECT_TRUE(SamePixels(layer.image(), raster.get()));
  EXPECT_EQ(Ink(layer.pick()), 10);
  EXPECT_EQ(Pixels(layer.pick())[18].substr(30, 5), "#####");
  // Erasing drops the pick, so the pasted pixels must not return to the raster.
  ASSERT_EQ(layer.Send(REDIT_ERASE), 0);
  EXPECT_TRUE(SamePixels(layer.image(), raster.get()));
}
