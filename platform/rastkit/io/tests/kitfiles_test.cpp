/*
 * Tests the kit's image import and export on temporary files, from pixels to error codes. ToImage
 * and FromImage convert between packed pages and the kit's tiled images, so most tests build a
 * page, export it, rewind, import it and compare pixels. Others compare the import with the packed
 * row reader on damaged files, or look at windows, resampling, memory use and refusals. The kit's
 * last error code outlives a call, so tests that need a fresh one set it to 0 first.
 */
#include "rastkit/rastfile.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "rastkit/kitalloc.h"
#include "rastkit/owned_image.h"
#include "rastkit/rasterfile.h"
#include "test_pages.h"

namespace rastkit {
namespace {

struct KitFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using KitFile = std::unique_ptr<std::FILE, KitFileCloser>;
using Image = OwnedImage;

// Builds the image row by row from run lists. The kit's calls take the vertical value first:
// height before width, and ydpi before xdpi.
Image ToImage(const BitRows& page) {
  Image image(rastAllocImage(static_cast<std::uint32_t>(page.height), static_cast<std::uint32_t>(page.width)));
  RunList runs;
  for (std::int32_t y = 0; y < page.height; ++y) {
    PackedRowToRuns(page.Row(y), page.width, runs);
    rastSetRowRuns(image.get(), y, runs.data(), 1);
  }
  rastSetImageDPI(image.get(), page.ydpi, page.xdpi);
  return image;
}

// The way back from ToImage: each row is read as runs and then packed. The column range is
// inclusive, hence width - 1.
BitRows FromImage(rastImage image) {
  BitRows page;
  MakeBitRows(static_cast<std::int32_t>(rastGetImageWidth(image)), static_cast<std::int32_t>(rastGetImageHeight(image)),
              page);
  std::vector<std::int32_t> runs(static_cast<std::size_t>(page.width) + 2);
  for (std::int32_t y = 0; y < page.height; ++y) {
    rastGetRowRuns(image, y, 0, page.width - 1, runs.data());
    RunsToPackedRow(runs.data(), page.Row(y), page.width);
  }
  page.xdpi = rastGetImageColumnDPI(image);
  page.ydpi = rastGetImageRowDPI(image);
  return page;
}

TEST(KitFiles, ImagesGoOutAndComeBackWithFormatAndDescription) {
  BitRows page = testing::DrawingPage(1001, 333, 4);
  // The two densities differ so that an exchange of the axes would show.
  page.xdpi = 400;
  page.ydpi = 200;
  const Image image = ToImage(page);
  for (int format : {3, 4, 5, 6, 10, 20}) {
    SCOPED_TRACE(format);
    KitFile f(std::tmpfile());
    rastSetLastError(0);
    ASSERT_EQ(1, rastExportImage(f.get(), image.get(), format, "scan 7", nullptr, nullptr));
    // Besides going back to the start, this is the positioning call that C requires between
    // writing and reading on one stream.
    std::rewind(f.get());
    int read = -1;
    char* description = nullptr;
    // Format 0 leaves it to the import to recognise the file; the format it found comes back in
    // `read`.
    const Image back(rastImportImage(f.get(), 0, nullptr, &read, &description, 0));
    ASSERT_TRUE(back);
    EXPECT_EQ(0, rastGetLastError());
    EXPECT_EQ(format, read);
    // Only format 10 brings the text back. The others give an empty string, not null, which
    // EXPECT_STREQ would tell apart.
    EXPECT_STREQ(format == 10 ? "scan 7" : "", description);
    // The description belongs to the caller and comes from the kit's allocator.
    KitFree(description);
    const BitRows got = FromImage(back.get());
    EXPECT_EQ("", testing::FirstDifference(page, got));
    if (format != 6) {  // CALS keeps one density
      EXPECT_EQ(400, got.xdpi);
      EXPECT_EQ(200, got.ydpi);
    }
  }
}

// The import builds tiles straight from each row's runs; the row reader makes packed rows
// from the same runs. Both must see the same pixels, errors and warnings.
TEST(KitFiles, ImportAgreesWithTheRowReaderOnWholeAndDamagedFiles) {
  BitRows white, black, bars;
  MakeBitRows(70, 45, white);
  MakeBitRows(33, 65, black);
  InvertBitRows(black);
  MakeBitRows(1000, 40, bars);  // runs across many tile columns, ending inside and on them
  // One run per row, with both ends moving at different paces: row 10 passes 70 % 61 = 9 and 1000
  // - 130 % 97 = 967.
  for (std::int32_t y = 0; y < bars.height; ++y) FillBlack(bars.Row(y), y * 7 % 61, 1000 - y * 13 % 97);
  const BitRows pages[] = {white, black, bars, testing::DrawingPage(1001, 333, 8), testing::RandomPage(97, 50, 0.5, 9)};
  for (const BitRows& page : pages) {
    for (int format : {RAST_FORMAT_NATIVE_G4, RAST_FORMAT_TIFF}) {
      SCOPED_TRACE(std::to_string(page.width) + " x " + std::to_string(page.height) + " format " +
                   std::to_string(format));
      KitFile f(std::tmpfile());
      ASSERT_EQ(0, WriteRasterPage(f.get(), page, format));
      // The position after writing is taken as the file's length; the read below confirms that so
      // many bytes are there.
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(f.get())));
      std::rewind(f.get());
      ASSERT_EQ(bytes.size(), std::fread(bytes.data(), 1, bytes.size(), f.get()));
      // Whole, cut in its coded rows, and with bytes of its coded rows changed.
      std::vector<std::vector<std::uint8_t>> files = {bytes, bytes, bytes};
      files[1].resize(bytes.size() * 3 / 4);
      for (std::size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 5) files[2][i] ^= 0x24;
      for (const auto& file : files) {
        KitFile g(std::tmpfile());
        ASSERT_EQ(file.size(), std::fwrite(file.data(), 1, file.size(), g.get()));
        std::rewind(g.get());
        BitRows rows;
        const RastReadResult read = ReadRasterPage(g.get(), 0, 0, rows);
        std::rewind(g.get());
        rastSetLastError(0);
        const Image image(rastImportImage(g.get(), 0, nullptr, nullptr, nullptr, 0));
        // The reader reports failure and warning separately, while the import has one code for
        // both. A failure takes precedence, and with neither the code must stay 0.
        EXPECT_EQ(read.status != 0 ? read.status : read.warning, rastGetLastError());
        // A warning alone still yields an image; only a nonzero status means none.
        ASSERT_EQ(read.status == 0, image != nullptr);
        if (image) {
          EXPECT_EQ("", testing::FirstDifference(rows, FromImage(image.get())));
        }
        // Only the undamaged copy has to match the page. For the other two it is enough that both
        // readers agree.
        if (&file == &files[0]) {
          EXPECT_EQ("", testing::FirstDifference(page, rows));
        }
      }
    }
  }
}

TEST(KitFiles, WindowsMustLieInsideTheImage) {
  const BitRows page = testing::RandomPage(64, 40, 0.5, 3);
  const Image image = ToImage(page);
  KitFile f(std::tmpfile());
  // Both corners belong to the window, so it has 41 - 10 + 1 = 32 columns and 30 - 5 + 1 = 26
  // rows.
  const gExtents window{10.4, 5.0, 41.0, 29.6};  // corners rounded: 10..41 x 5..30
  ASSERT_EQ(1, rastExportImageWindow(f.get(), image.get(), 5, nullptr, nullptr, &window));
  std::rewind(f.get());
  const Image back(rastImportImage(f.get(), 5, nullptr, nullptr, nullptr, 0));
  ASSERT_TRUE(back);
  const BitRows got = FromImage(back.get());
  ASSERT_EQ(32, got.width);
  ASSERT_EQ(26, got.height);
  for (int y = 0; y < 26; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(page.Pixel(x + 10, y + 5), got.Pixel(x, y));
  }
  // The last column of a 64-pixel row is 63, so a right edge of 64 lies one too far.
  const gExtents outside{10, 5, 64, 20};
  EXPECT_EQ(0, rastExportImageWindow(f.get(), image.get(), 5, nullptr, nullptr, &outside));
  EXPECT_EQ(RAST_BAD_COLUMNS, rastGetLastError());
}

// Whole rows go out as runs read band by band from the tiles: black tiles beside stored and
// white ones, the partial last tile column and band, and a window of whole rows that starts
// and ends inside bands come back as they were, in every format.
TEST(KitFiles, WholeRowsOfEveryKindOfTileGoOutAsTheyAre) {
  const Image image = ToImage(testing::DrawingPage(1001, 333, 9));
  const std::uint32_t black[] = {4, 5, 9, 31};
  for (std::int32_t band : {2, 3, 10}) ASSERT_EQ(1, rastPutBandBlackTiles(image.get(), band, black, 4));
  // Read back after the black tiles went in, so that the expected rows contain them; the drawing
  // itself would no longer match.
  const BitRows page = FromImage(image.get());
  struct Case {
    std::int32_t top, bottom;  // rows written, both inclusive
  };
  for (const Case c : {Case{0, 332}, Case{37, 300}}) {
    for (int format : {3, 4, 5, 6, 10, 20}) {
      SCOPED_TRACE(::testing::Message() << "rows " << c.top << " format " << format);
      KitFile f(std::tmpfile());
      // Columns 0 to 1000 are the full width of 1001, which makes this a window of whole rows.
      const gExtents window{0, static_cast<double>(c.top), 1000, static_cast<double>(c.bottom)};
      ASSERT_EQ(1, rastExportImageWindow(f.get(), image.get(), format, nullptr, nullptr, &window));
      std::rewind(f.get());
      const Image back(rastImportImage(f.get(), format, nullptr, nullptr, nullptr, 0));
      ASSERT_TRUE(back);
      const BitRows got = FromImage(back.get());
      ASSERT_EQ(c.bottom - c.top + 1, got.height);
      // Row y of the imported page is row c.top + y of the image: in the second case row 0 is
      // compared with row 37.
      for (std::int32_t y = 0; y < got.height; ++y)
        ASSERT_EQ(0, std::memcmp(page.Row(c.top + y), got.Row(y), PackedRowBytes(page.width))) << "row " << y;
    }
  }
}

TEST(KitFiles, FailuresAndWarningsLeaveTheirCodes) {
  const Image image = ToImage(testing::RandomPage(20, 4, 0.5, 5));
  KitFile f(std::tmpfile());
  // 13 is not among the formats the kit writes, so the export returns 0 and leaves the code.
  EXPECT_EQ(0, rastExportImage(f.get(), image.get(), 13, nullptr, nullptr, nullptr));
  EXPECT_EQ(RAST_UNKNOWN_FORMAT, rastGetLastError());
  std::rewind(f.get());
  EXPECT_EQ(nullptr, rastImportImage(f.get(), 0, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(RAST_UNKNOWN_FORMAT, rastGetLastError());

  // A native file whose signature is "ZAZ" and a zero byte reads with a warning.
  KitFile g(std::tmpfile());
  ASSERT_EQ(1, rastExportImage(g.get(), image.get(), 4, nullptr, nullptr, nullptr));
  std::fseek(g.get(), 3, SEEK_SET);
  std::fputc(0, g.get());
  std::rewind(g.get());
  rastSetLastError(0);
  const Image back(rastImportImage(g.get(), 0, nullptr, nullptr, nullptr, 0));
  // The image is there although a code is set: a nonzero code after an import does not by itself
  // mean failure.
  EXPECT_TRUE(back);
  EXPECT_EQ(RAST_BAD_HEADER, rastGetLastError());
}

// A sound TIFF header whose page the kit cannot hold (100000 x 100000 pixels) is said to be
// too large, not broken, so that the reader can say why it is not read.
TEST(KitFiles, APageBeyondTheKitsSizeIsTooLargeNotBroken) {
  // A writable array, because mkstemp puts the chosen name in place of the X's. Its descriptor is
  // closed at once since libtiff opens the path itself.
  char path[] = "/tmp/kitfiles-large-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  ASSERT_NE(nullptr, tif);
  // A row of 100000 pixels takes 12500 bytes, so the page would unpack to 1.25 billion bytes from
  // a strip of three.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 100000u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 100000u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 100000u);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  std::uint8_t strip[] = {0x00, 0x10, 0x01};
  ASSERT_EQ(3, TIFFWriteRawStrip(tif, 0, strip, sizeof strip));
  TIFFClose(tif);
  KitFile f(std::fopen(path, "rb"));
  // The open stream keeps the file readable after its name is gone, and nothing stays in /tmp if a
  // later check fails.
  std::remove(path);
  ASSERT_TRUE(f);
  rastSetLastError(0);
  EXPECT_EQ(nullptr, rastImportImage(f.get(), 0, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(RAST_ERR_TOO_LARGE, rastGetLastError());
}

// Solid black tiles are packed as rows come in: an inverted page costs no more than the
// page itself, and a picture beyond the import limit is refused before allocating.
TEST(KitFiles, ImportPacksBlackTilesAndKeepsToItsLimit) {
  BitRows page = testing::DrawingPage(1000, 700, 4);
  InvertBitRows(page);
  KitFile f(std::tmpfile());
  ASSERT_EQ(0, WriteRasterPage(f.get(), page, RAST_FORMAT_TIFF));
  // Taken once the page and its file exist, so that the peak minus this value is what the import
  // adds.
  const std::size_t before = KitMemoryInUse();
  KitResetMemoryPeak();
  std::rewind(f.get());
  const Image image(rastImportImage(f.get(), 0, nullptr, nullptr, nullptr, 0));
  ASSERT_TRUE(image);
  EXPECT_EQ("", testing::FirstDifference(page, FromImage(image.get())));
  // Counts the tiles that have pixel words of their own; an entry without them adds nothing.
  auto storedTiles = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::size_t{image->tileRows} * image->tileColumns; ++i)
      n += TileEntryWords(image->tiles[i]) != nullptr;
    return n;
  };
  const std::size_t stored = storedTiles();
  // Packing would turn a stored solid black tile into one without words, so an unchanged count
  // proves the import had left none.
  rastPackBlackImage(image.get());
  EXPECT_EQ(stored, storedTiles()) << "no solid black tile left stored";
  EXPECT_LT(KitMemoryPeak() - before, (stored + 2 * image->tileColumns) * kTileBytes + 64 * 1024)
      << "no more than one band of tiles stored beyond the result";

  const unsigned long long limit = rastGetImportMemoryLimit();
  // One byte less than the picture's tiles would take if all were stored. The import must refuse
  // on that figure, even though the packed image needs less.
  rastSetImportMemoryLimit(std::uint64_t{image->tileRows} * image->tileColumns * kTileBytes - 1);
  std::rewind(f.get());
  rastSetLastError(0);
  EXPECT_EQ(nullptr, rastImportImage(f.get(), 0, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(RAST_ERR_TOO_LARGE, rastGetLastError());
  // The limit outlasts the test, so the old value goes back. The checks since the change are
  // EXPECTs, which do not return early and skip this.
  rastSetImportMemoryLimit(limit);
}

TEST(KitFiles, TheExtendedReaderResamplesToTheAskedResolutions) {
  BitRows page = testing::DrawingPage(200, 100, 6);
  page.xdpi = 200;
  page.ydpi = 0;  // no resolution: taken as 200
  const Image image = ToImage(page);
  KitFile f(std::tmpfile());
  ASSERT_EQ(1, rastExportImage(f.get(), image.get(), 10, nullptr, nullptr, nullptr));
  std::rewind(f.get());
  // Asks for 400 dpi across and 100 down. The width becomes 200 x 400 / 200 = 400, and the height,
  // with 200 in place of the missing density, 100 x 100 / 200 = 50.
  const Image back(rastImportImageEx(f.get(), 0, nullptr, nullptr, nullptr, 0, 400, 100));
  ASSERT_TRUE(back);
  EXPECT_EQ(400u, rastGetImageWidth(back.get()));
  EXPECT_EQ(50u, rastGetImageHeight(back.get()));
  EXPECT_EQ(400, rastGetImageColumnDPI(back.get()));
  EXPECT_EQ(100, rastGetImageRowDPI(back.get()));
}

}  // namespace
}  // namespace rastkit
