/*
 * Checks the reading and writing of raster files by round trips, by comparing header bytes and
 * records, by damaged and hand-built files, and by exchange with libtiff and its command-line
 * tools. The usual path is a temporary stream: a page or prepared bytes go in, the stream is
 * rewound, and ReadRasterPage fills a second page that is compared with the source or with a
 * stated status. The damage tests start from good files made by the writer and patch them at fixed
 * offsets. StripsTiff instead builds TIFF files byte by byte, which gives control over the size
 * and place of each strip.
 */
#include "rastkit/rasterfile.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "qbase/binio.h"
#include "qbase/process.h"
#include "rastkit/ccitt.h"
#include "qbase/test_home.h"
#include "test_pages.h"

namespace rastkit {
namespace {

using testing::FirstDifference;

struct FileCloser {
  // unique_ptr skips its deleter for a null pointer, so a failed fopen or tmpfile never reaches
  // fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A tmpfile is removed when it is closed, so the tests have nothing to clean up.
File Scratch() { return File(std::tmpfile()); }

std::vector<std::uint8_t> Contents(std::FILE* f) {
  // Flushing puts buffered output in place before the size is taken, and is also needed between
  // writing and reading on one stream. The position is left at the end, so a caller that reads the
  // stream again must rewind first.
  std::fflush(f);
  std::fseek(f, 0, SEEK_END);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(bytes.size(), std::fread(bytes.data(), 1, bytes.size(), f));
  return bytes;
}

File FromBytes(const std::vector<std::uint8_t>& bytes) {
  File f = Scratch();
  std::fwrite(bytes.data(), 1, bytes.size(), f.get());
  // Readers start at the current position, so the stream goes back to byte 0. The rewind also
  // permits the change from writing to reading.
  std::rewind(f.get());
  return f;
}

// The round trip and the random damage both loop over this list, so a format added here is covered
// by both.
const int kWritable[] = {RAST_FORMAT_NATIVE_RUNS, RAST_FORMAT_NATIVE_G3, RAST_FORMAT_NATIVE_G4,
                         RAST_FORMAT_CALS,        RAST_FORMAT_TIFF,      RAST_FORMAT_PCX};

TEST(RasterFile, EveryWritableFormatKeepsEveryPixelAtAwkwardWidths) {
  std::uint32_t seed = 40;
  for (int format : kWritable) {
    // The widths lie on both sides of byte and 32-bit word edges: 31, 32 and 33 columns use 31
    // bits, all 32, or one bit of a second word.
    for (std::int32_t width : {1, 7, 8, 31, 32, 33, 1728, 5000}) {
      for (std::int32_t height : {1, 7, 33}) {
        SCOPED_TRACE("format " + std::to_string(format) + " " + std::to_string(width) + "x" + std::to_string(height));
        BitRows page =
            seed % 2 ? testing::RandomPage(width, height, 0.3, seed) : testing::DrawingPage(width, height, seed);
        // Each format runs 8 x 3 = 24 sizes, an even number, so the parity of the seed repeats
        // from format to format. A given size therefore gets the same kind of page everywhere, for
        // example a drawing for 1x1, where the seed is 40, 64 and so on.
        ++seed;
        page.xdpi = 300;
        page.ydpi = 300;
        File f = Scratch();
        ASSERT_EQ(0, WriteRasterPage(f.get(), page, format));
        std::rewind(f.get());
        BitRows back;
        // The format is left to detection, so the check of r.format below also proves that the
        // contents alone identify what was written.
        const RastReadResult r = ReadRasterPage(f.get(), RAST_FORMAT_DETECT, 0, back);
        ASSERT_EQ(0, r.status) << RastFileStatusText(r.status);
        EXPECT_EQ(0, r.warning);
        EXPECT_EQ(format, r.format);
        EXPECT_EQ("", FirstDifference(page, back));
        EXPECT_EQ(300, back.xdpi);
        EXPECT_EQ(300, back.ydpi);
      }
    }
  }
}

TEST(RasterFile, WindowsAreWrittenFromInsideThePage) {
  BitRows page = testing::DrawingPage(300, 200, 3);
  File f = Scratch();
  // The window begins at column 13, inside a byte, so its rows can't be copied as whole bytes from
  // the page.
  ASSERT_EQ(0, WriteRasterPageWindow(f.get(), page, 13, 21, 101, 77, RAST_FORMAT_NATIVE_G4));
  std::rewind(f.get());
  BitRows back;
  ASSERT_EQ(0, ReadRasterPage(f.get(), RAST_FORMAT_NATIVE_G4, 0, back).status);
  ASSERT_EQ(101, back.width);
  ASSERT_EQ(77, back.height);
  for (int y = 0; y < 77; ++y) {
    for (int x = 0; x < 101; ++x) ASSERT_EQ(page.Pixel(x + 13, y + 21), back.Pixel(x, y));
  }
  // Each window is one too large: 250 + 51 = 301 of 300 columns, then 150 + 51 = 201 of 200 rows.
  // The two sides have codes of their own.
  EXPECT_EQ(RAST_BAD_COLUMNS, WriteRasterPageWindow(f.get(), page, 250, 0, 51, 10, 5));
  EXPECT_EQ(RAST_BAD_ROWS, WriteRasterPageWindow(f.get(), page, 0, 150, 10, 51, 5));
}

TEST(RasterFile, FormatNumbersFollowTheTargetExtension) {
  struct Case {
    const char* name;
    int format;
  } cases[] = {{"a.cg4", 6}, {"a.CG4", 6},  {"a.Cg4", 10}, {"a.g4", 5},   {"a.G4", 5},    {"a.g3", 4},   {"a.G3", 4},
               {"a.B4", 33}, {"a.rnl", 3},  {"a.RNL", 3},  {"a.dsi", 13}, {"a.c4", 32},   {"a.img", 25}, {"a.PCX", 20},
               {"a.rlc", 7}, {"a.mmr", 34}, {"a.cit", 31}, {"a.tif", 10}, {"a.tiff", 10}, {"noext", 10}};
  // Case matters for some names: cg4 and CG4 give 6, while the mixed Cg4 falls to 10, the number
  // that tif and a name without an extension also give.
  for (const Case& c : cases) EXPECT_EQ(c.format, RasterFormatForExtension(c.name)) << c.name;
}

TEST(RasterFile, VendorFormatsWithoutAPublicDescriptionAreUnknown) {
  BitRows page = testing::RandomPage(16, 4, 0.5, 1);
  // The page is valid and the stream is empty, so the format number is what decides. Writing and
  // reading must refuse it with the same code.
  for (int format : {1, 2, 7, 8, 13, 25, 31, 32, 33, 34, 35, -1}) {
    File f = Scratch();
    EXPECT_EQ(RAST_UNKNOWN_FORMAT, WriteRasterPage(f.get(), page, format)) << format;
    BitRows back;
    EXPECT_EQ(RAST_UNKNOWN_FORMAT, ReadRasterPage(f.get(), format, 0, back).status) << format;
  }
  File text = FromBytes({'h', 'e', 'l', 'l', 'o', '\n'});
  BitRows back;
  // Format 0 asks for detection, and plain text matches no known signature.
  EXPECT_EQ(RAST_UNKNOWN_FORMAT, ReadRasterPage(text.get(), 0, 0, back).status);
  EXPECT_STREQ("unknown raster format type", RastFileStatusText(RAST_UNKNOWN_FORMAT));
}

// ---------------------------------------------------------------- native format

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Each of the first three bytes is widened before its shift, because a byte promoted to int
  // could overflow at << 24. The bytes 00 00 07 D0 give 2000. The caller must make sure that at +
  // 3 is inside the vector, since the index is unchecked.
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(NativeFormat, HeaderCarriesTheWrittenValues) {
  BitRows page = testing::RandomPage(40, 3, 0.5, 2);
  // Resolutions are stored in tenths of a dpi: 400.04 becomes 4000, and the default of 200 becomes
  // 2000. Different values on the two axes show up a swap of the fields at 18 and 22.
  page.xdpi = 400.04;
  page.ydpi = 0;  // written as 200 dpi
  for (int version = 0; version <= 2; ++version) {
    File f = Scratch();
    // The native format numbers 3, 4 and 5 correspond to versions 0, 1 and 2 in byte 4.
    ASSERT_EQ(0, WriteRasterPage(f.get(), page, 3 + version));
    const auto b = Contents(f.get());
    // An ASSERT rather than an EXPECT, because the checks below index the header without a bounds
    // check.
    ASSERT_GE(b.size(), 128u);
    EXPECT_EQ(0, std::memcmp(b.data(), "ZAZ ", 4));
    EXPECT_EQ(version, b[4]);
    EXPECT_EQ(1, b[5]);
    EXPECT_EQ(3, b[6]);
    EXPECT_EQ(2, b[7]);
    EXPECT_EQ(128u, Be32(b, 10));
    EXPECT_EQ(2000u, Be32(b, 18)) << "vertical resolution at 18, 0 written as 200 dpi";
    EXPECT_EQ(4000u, Be32(b, 22));
    EXPECT_EQ(3u, Be32(b, 26));
    EXPECT_EQ(40u, Be32(b, 30));
    EXPECT_EQ(126, b[41]);
    EXPECT_EQ(version == 1 ? 1 : 0, b[51]);
    EXPECT_EQ(version == 1 ? 1 : 0, b[53]);
    EXPECT_EQ(version == 1 ? 1 : 0, b[54]);
    // A reader hands the header from byte 90 on to its context as headerBlock. In a 128-byte
    // header that is 38 bytes, written as zeros here.
    for (std::size_t i = 90; i < 128; ++i) EXPECT_EQ(0, b[i]);
  }
}

// Version 0 records of one picture, after the header.
std::vector<std::uint32_t> Records(const std::vector<std::uint8_t>& b) {
  std::vector<std::uint32_t> r;
  // The bound i + 4 leaves out an incomplete record at the end, which Be32 would read past.
  for (std::size_t i = 128; i + 4 <= b.size(); i += 4) r.push_back(Be32(b, i));
  return r;
}

TEST(NativeFormat, RunRecordsMarkRowEndsAndTheImageEnd) {
  RastFileContext ctx;
  File f = Scratch();
  // The stream and the announced size must be in the context before Open. The warning comes back
  // through the same context, so it has to outlive the encoder.
  ctx.stream = f.get();
  ctx.columns = 100;
  ctx.rows = 4;
  auto enc = RastRowEncoder::Open(ctx, RAST_FORMAT_NATIVE_RUNS);
  ASSERT_TRUE(enc);
  // A row is a list of begin and end columns with the end excluded, closed by a pair of -1. The
  // pair 2, 5 blackens columns 2, 3 and 4.
  const std::int32_t inside[] = {2, 5, 10, 20, -1, -1};
  const std::int32_t toTheEdge[] = {0, 1, 90, 100, -1, -1};
  const std::int32_t empty[] = {-1, -1};
  enc->WriteRow(inside);
  enc->WriteRow(toTheEdge);
  enc->WriteRow(empty);  // the fourth row is never written: padded
  EXPECT_EQ(0, enc->Finish());
  EXPECT_EQ(RAST_BAD_ROWS, ctx.warning) << "fewer rows written than announced";
  // A record holds the last column of a run in its high half and the run's length in its low half,
  // so 2 to 5 becomes 4 and 3. Bit 15 of the low half ends the row and bit 15 of the high half
  // ends the image. Row 0 stops at column 19, short of the edge, so it needs an extra record of
  // length 0 at column 99 to carry the row mark.
  const std::vector<std::uint32_t> expected = {
      (4u << 16) | 3,
      (19u << 16) | 10,
      (99u << 16) | 0x8000,  // row 0: an end record
      (0u << 16) | 1,
      (99u << 16) | 0x8000 | 10,        // row 1: its last run ends the row
      (99u << 16) | 0x8000,             // row 2: empty
      ((99u | 0x8000) << 16) | 0x8000,  // row 3: padding, end of image
  };
  EXPECT_EQ(expected, Records(Contents(f.get())));

  // Contents left the position at the end of the stream.
  std::rewind(f.get());
  BitRows back;
  const RastReadResult r = ReadRasterPage(f.get(), 0, 0, back);
  ASSERT_EQ(0, r.status);
  // Columns 4 and 5 are the two sides of an excluded run end, and 99 is the last column of the
  // page.
  EXPECT_TRUE(back.Pixel(2, 0) && back.Pixel(4, 0) && !back.Pixel(5, 0) && back.Pixel(99, 1));
}

TEST(NativeFormat, VersionZeroHoldsAtMost32767Columns) {
  BitRows page;
  MakeBitRows(32768, 2, page);
  FillBlack(page.Row(0), 32760, 32768);
  RastFileContext ctx;
  File f = Scratch();
  ctx.stream = f.get();
  ctx.columns = 32768;
  ctx.rows = 1;
  auto enc = RastRowEncoder::Open(ctx, RAST_FORMAT_NATIVE_RUNS);
  ASSERT_TRUE(enc);
  // The top bit of the column half marks the end of the image, which leaves 15 bits and a largest
  // value of 32767. Open lowers the width in the caller's context.
  EXPECT_EQ(32767, ctx.columns);
  // The run reaches one column beyond the lowered width. It must be clipped to end before 32767,
  // not dropped, so column 32766 is still black when read back.
  const std::int32_t runs[] = {32760, 32768, -1, -1};
  enc->WriteRow(runs);
  EXPECT_EQ(0, enc->Finish());
  EXPECT_EQ(RAST_BAD_COLUMNS, ctx.warning);
  std::rewind(f.get());
  BitRows back;
  ASSERT_EQ(0, ReadRasterPage(f.get(), 3, 0, back).status);
  EXPECT_EQ(32767, back.width);
  EXPECT_TRUE(back.Pixel(32766, 0));
}

std::vector<std::uint8_t> NativeFile(int version, std::int32_t columns, std::int32_t rows) {
  BitRows page = testing::RandomPage(columns, rows, 0.3, 77);
  File f = Scratch();
  // The version selects the format number, 3 for version 0 up to 5 for version 2.
  EXPECT_EQ(0, WriteRasterPage(f.get(), page, 3 + version));
  return Contents(f.get());
}

TEST(NativeFormat, ReaderToleratesOddSignaturesAndKeepsExtraHeaderBytes) {
  auto b = NativeFile(2, 50, 5);
  b[3] = 0;  // "ZAZ\0"
  // A 140-byte header: 12 more opaque bytes.
  b[13] = 140;
  // The header length is a big-endian word at bytes 10 to 13, and both 128 and 140 fit in its last
  // byte. The 12 bytes inserted at 128 move the picture data to 140, where the new length says it
  // begins.
  const std::vector<std::uint8_t> extra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  b.insert(b.begin() + 128, extra.begin(), extra.end());
  File f = FromBytes(b);
  RastFileContext ctx;
  ctx.stream = f.get();
  auto dec = RastRowDecoder::Open(ctx, 0);
  ASSERT_TRUE(dec);
  EXPECT_EQ(RAST_BAD_HEADER, ctx.warning);
  // The block starts at byte 90, so a 140-byte header leaves 50 bytes: the usual 38 and then the
  // 12 added ones.
  EXPECT_EQ(50u, ctx.headerBlock.size());
  EXPECT_EQ(extra, std::vector<std::uint8_t>(ctx.headerBlock.begin() + 38, ctx.headerBlock.end()));
  int rows = 0;
  while (dec->NextRow()) ++rows;
  EXPECT_EQ(5, rows);
  // The loop ends whenever NextRow gives nothing, so the row count and the status together show
  // that it was the regular end.
  EXPECT_EQ(0, ctx.status);
}

// Another writer may announce more columns than run records can reach: the page keeps its
// width and the columns past 32767 read white.
TEST(NativeFormat, RunFilesWiderThanTheirRecordsReadAtTheirWidth) {
  auto b = NativeFile(0, 50, 1);
  // Only the header is kept; the records of the random page give way to a hand-made one.
  b.resize(128);
  b[30] = 0, b[31] = 0, b[32] = 0x9C, b[33] = 0x40;  // 40000 columns
  // One row, one run of 8 ending at column 32767, with the end-of-row and end-of-image bits.
  b.insert(b.end(), {0xFF, 0xFF, 0x80, 0x08});
  File f = FromBytes(b);
  BitRows back;
  const RastReadResult r = ReadRasterPage(f.get(), 0, 0, back);
  ASSERT_EQ(0, r.status);
  EXPECT_EQ(0, r.warning);
  EXPECT_EQ(40000, back.width);
  // The run covers 32767 - 8 + 1 = 32760 to 32767. The samples take a column on each side of both
  // ends and the last column of the page.
  for (int x : {32759, 32760, 32767, 32768, 39999}) EXPECT_EQ(x >= 32760 && x <= 32767, back.Pixel(x, 0)) << x;
}

TEST(NativeFormat, OverlappingRunsAreRepairedWithAWarning) {
  auto b = NativeFile(0, 50, 1);
  b.resize(128);
  // The runs cover columns 0 to 9, 8 to 12 and 18 to 20, so the second begins two columns before
  // the first has ended. The third carries the end marks of the row and the image.
  for (std::uint32_t rec : {(9u << 16) | 10, (12u << 16) | 5, ((20u | 0x8000) << 16) | 0x8000 | 3}) {
    // The shifts 24, 16, 8 and 0 store the record with its high byte first.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(rec >> s));
  }
  File f = FromBytes(b);
  BitRows back;
  const RastReadResult r = ReadRasterPage(f.get(), 0, 0, back);
  ASSERT_EQ(0, r.status);
  EXPECT_EQ(RAST_BAD_DATA, r.warning);
  // The repaired row is the union of the runs: 0 to 12 without a gap, then 18 to 20. The later run
  // stays where it was.
  for (int x = 0; x < 50; ++x) EXPECT_EQ(x <= 12 || (x >= 18 && x <= 20), back.Pixel(x, 0)) << x;
}

// ---------------------------------------------------------------- malformed files

struct Damage {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // The status ReadRasterPage must return when it has to detect the format itself.
  int status;
};

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, bool big) {
  // Overwrites four bytes in place, so at + 3 must be inside the vector. The native header needs
  // the big order, where 40 becomes 00 00 00 28; the TIFF patch needs the little one, where
  // 0x7FFFFFF0 becomes F0 FF FF 7F.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

std::vector<std::uint8_t> Written(int format, std::int32_t w, std::int32_t h) {
  // No resolution is set on the page. The row limit test relies on this when it expects 200 dpi.
  BitRows page = testing::DrawingPage(w, h, 12);
  File f = Scratch();
  EXPECT_EQ(0, WriteRasterPage(f.get(), page, format));
  return Contents(f.get());
}

std::vector<Damage> DamagedFiles() {
  std::vector<Damage> d;
  auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
    // The minimum keeps resize from lengthening a file that is already shorter than n. The vector
    // is taken by value, so the good file stays whole for the next case.
    b.resize(std::min(n, b.size()));
    return b;
  };
  auto native = Written(3, 300, 40);
  d.push_back({"native header cut", cut(native, 60), RAST_STREAM_IO});
  // Nine bytes are two records of four and one byte of a third, so the stream stops inside a
  // record and the end mark of the image is gone.
  d.push_back({"native rows cut", cut(native, native.size() - 9), RAST_STREAM_IO});
  auto b = native;
  Put32(b, 10, 40, true);
  d.push_back({"native header length below 90", b, RAST_BAD_HEADER});
  b = native;
  Put32(b, 10, 70000, true);
  d.push_back({"native header length above 64 KiB", b, RAST_BAD_HEADER});
  b = native;
  Put32(b, 26, 0, true);
  d.push_back({"native zero rows", b, RAST_BAD_ROWS});
  b = native;
  Put32(b, 26, 0x7FFFFFFF, true);
  d.push_back({"native absurd rows", b, RAST_BAD_ROWS});
  b = native;
  // As a signed 32-bit number this is -1, hence the error for columns.
  Put32(b, 30, 0xFFFFFFFF, true);
  d.push_back({"native negative columns", b, RAST_BAD_COLUMNS});
  b = Written(5, 300, 40);
  // 2^20 rows of 2^20 columns make 2^40 pixels. The refusal of such a product is reported against
  // the rows.
  Put32(b, 26, 1 << 20, true);
  Put32(b, 30, 1 << 20, true);
  d.push_back({"native too many pixels", b, RAST_BAD_ROWS});
  b = native;
  // Byte 4 is the version, which the writer sets to 0, 1 or 2. Another value counts as an unknown
  // format, not as a bad header.
  b[4] = 7;
  d.push_back({"native version 7", b, RAST_UNKNOWN_FORMAT});
  b = native;
  b[7] = 9;
  d.push_back({"native byte 7", b, RAST_BAD_HEADER});
  auto g4 = Written(5, 300, 40);
  b = g4;
  // The damage starts 12 bytes after the 128-byte header, so the file is still recognized and the
  // error has to come from the row decoder.
  for (std::size_t i = 140; i < b.size(); i += 3) b[i] = 0xFF;
  d.push_back({"native G4 garbage", b, RAST_BAD_DATA});

  auto tiff = Written(10, 300, 40);
  // A TIFF header has 8 bytes, the last four being the offset of the first directory. Six bytes
  // cut that offset in half.
  d.push_back({"TIFF cut in the header", cut(tiff, 6), RAST_BAD_HEADER});
  b = tiff;
  Put32(b, 4, 0x7FFFFFF0, false);
  d.push_back({"TIFF directory offset past the end", b, RAST_BAD_HEADER});
  d.push_back({"TIFF cut in the strips", cut(tiff, 30), RAST_BAD_HEADER});

  auto pcx = Written(20, 300, 40);
  d.push_back({"PCX cut", cut(pcx, pcx.size() / 2), RAST_STREAM_IO});
  b = pcx;
  // The window's left edge is at byte 4 and its right edge at byte 8. With 5 and 0 the width works
  // out as 0 - 5 + 1 = -4.
  b[8] = 0;
  b[9] = 0;
  b[4] = 5;  // xmax < xmin
  d.push_back({"PCX inverted window", b, RAST_BAD_COLUMNS});
  b = pcx;
  // Bytes 66 and 67 hold the bytes per line, low byte first. One byte holds 8 pixels, while 300
  // columns need 38 bytes.
  b[66] = 1;
  b[67] = 0;
  d.push_back({"PCX line shorter than the width", b, RAST_BAD_HEADER});
  b = pcx;
  b[3] = 8;
  d.push_back({"PCX 8 bits per pixel", b, RAST_BAD_DATA});

  auto cals = Written(6, 300, 40);
  // The header consists of 128-byte text records. A cut at 1000 falls inside record 7, which spans
  // 896 to 1023.
  d.push_back({"CALS header cut", cut(cals, 1000), RAST_STREAM_IO});
  b = cals;
  // The count is the length of the text without its terminating zero, so the rest of the 128-byte
  // record stays as written. The same holds for the two patches below.
  std::memcpy(b.data() + 8 * 128, "rpelcnt: 999999999,000040", 25);
  d.push_back({"CALS absurd width", b, RAST_BAD_COLUMNS});
  b = cals;
  std::memcpy(b.data() + 7 * 128, "rorient: 090,000", 16);
  d.push_back({"CALS turned page", b, RAST_BAD_HEADER});
  b = cals;
  std::memcpy(b.data() + 6 * 128, "rtype: 2", 8);
  d.push_back({"CALS type 2", b, RAST_BAD_HEADER});
  return d;
}

TEST(RasterFile, MalformedFilesAreRefusedWithTheKitsCodes) {
  for (const Damage& damage : DamagedFiles()) {
    File f = FromBytes(damage.bytes);
    BitRows back;
    EXPECT_EQ(damage.status, ReadRasterPage(f.get(), 0, 0, back).status) << damage.name;
    // The page starts out empty and must stay so, which means a reader that fails halfway may not
    // leave a partial picture behind.
    EXPECT_EQ(0, back.width) << damage.name << ": nothing delivered";
  }
}

TEST(RasterFile, RandomlyDamagedFilesNeverCrashTheReaders) {
  // The seed is fixed so that a failure can be repeated.
  std::mt19937 rng(99);
  for (int format : kWritable) {
    const std::vector<std::uint8_t> good = Written(format, 333, 57);
    for (int round = 0; round < 150; ++round) {
      std::vector<std::uint8_t> bytes = good;
      // One to eight bytes are overwritten. Two draws may hit the same place, or write the value
      // that was already there.
      const int flips = 1 + round % 8;
      for (int i = 0; i < flips; ++i) {
        std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
        bytes[at(rng)] = static_cast<std::uint8_t>(rng());
      }
      // In every fifth round the file is also cut at a random length, which can be 0, so the
      // readers meet empty streams too.
      if (round % 5 == 0) bytes.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size())(rng));
      File f = FromBytes(bytes);
      BitRows back;
      const RastReadResult r = ReadRasterPage(f.get(), 0, 0, back);
      // No particular status is expected, since some damage leaves a readable file. The one
      // promise checked is that success comes with a page that isn't empty.
      if (r.status == 0) {
        EXPECT_GT(back.width, 0);
        EXPECT_GT(back.height, 0);
      }
    }
  }
}

TEST(RasterFile, ShortCodedPicturesReadWhatIsThereWithAWarning) {
  const BitRows page = testing::DrawingPage(300, 40, 12);
  File written = Scratch();
  ASSERT_EQ(0, WriteRasterPage(written.get(), page, RAST_FORMAT_NATIVE_G4));
  auto b = Contents(written.get());
  // Offset 26 holds the number of rows, raised here from 40 to 50.
  Put32(b, 26, 50, true);  // the header announces ten rows more than the stream holds
  File f = FromBytes(b);
  BitRows back;
  const RastReadResult r = ReadRasterPage(f.get(), 0, 0, back);
  // Missing rows are a warning and not an error here, and the page keeps the announced height.
  // Only the 40 rows present in the stream are compared.
  ASSERT_EQ(0, r.status);
  EXPECT_EQ(RAST_BAD_ROWS, r.warning);
  ASSERT_EQ(50, back.height);
  for (std::int32_t y = 0; y < 40; ++y) {
    ASSERT_EQ(0, std::memcmp(page.Row(y), back.Row(y), page.stride)) << y;
  }
}

TEST(RasterFile, AContextRowLimitStopsReadingEarly) {
  File f = FromBytes(Written(5, 300, 40));
  RastFileContext ctx;
  ctx.stream = f.get();
  ctx.rows = 10;  // a smaller limit held by the context wins
  auto dec = RastRowDecoder::Open(ctx, 5);
  ASSERT_TRUE(dec);
  // The file has 40 rows and the context allows 10. The decoder must report the smaller height
  // itself, so that a caller can size its page from it.
  EXPECT_EQ(10, dec->height());
  EXPECT_EQ(300, dec->width());
  EXPECT_EQ(200, dec->xdpi()) << "a zero resolution is written as 200 dpi";
  int rows = 0;
  while (dec->NextRow()) ++rows;
  EXPECT_EQ(10, rows);
}

// A little-endian TIFF of a page in strips of rowsPerStrip rows: strips[s] are the bytes of strip s,
// laid out one after the other (offsets[s], when given, replaces a strip's offset).
std::vector<std::uint8_t> StripsTiff(const BitRows& page, std::uint16_t compression, std::uint32_t rowsPerStrip,
                                     const std::vector<std::vector<std::uint8_t>>& strips,
                                     const std::map<std::size_t, std::uint32_t>& offsets = {}) {
  const auto n = static_cast<std::uint32_t>(strips.size());
  // The header takes 8 bytes, the entry count 2, nine entries 12 each and the offset of the next
  // directory 4, so the table starts at 122. It holds n offsets and then n byte counts. With two
  // strips the data begins at 122 + 16 = 138.
  const std::uint32_t table = 8 + 2 + 9 * 12 + 4;
  std::uint32_t data = table + 8 * n;
  qbase::ByteWriter w;
  w.Bytes("II*\0", 4);
  w.U32(8);
  // Each entry is tag, type, count and value, in ascending order of tags as TIFF requires. Type 3
  // values have two bytes and type 4 values four. Strips must number at least two: only then do
  // the offsets and counts lie outside their entries, which hold the table positions instead.
  const std::uint32_t entries[9][4] = {
      {256, 4, 1, static_cast<std::uint32_t>(page.width)},
      {257, 4, 1, static_cast<std::uint32_t>(page.height)},
      {258, 3, 1, 1},
      {259, 3, 1, compression},
      {262, 3, 1, 0},
      {273, 4, n, table},
      {277, 3, 1, 1},
      {278, 4, 1, rowsPerStrip},
      {279, 4, n, table + 4 * n},
  };
  w.U16(9);
  for (const auto& e : entries) {
    w.U16(static_cast<std::uint16_t>(e[0]));
    w.U16(static_cast<std::uint16_t>(e[1]));
    w.U32(e[2]);
    // A two-byte value belongs in the first half of the field, which is where a little-endian
    // 32-bit write puts it.
    w.U32(e[3]);
  }
  // A zero offset to the next directory ends the chain, so the file has a single page.
  w.U32(0);
  for (std::size_t s = 0; s < n; ++s) {
    const auto moved = offsets.find(s);
    w.U32(moved != offsets.end() ? moved->second : data);
    // The running offset advances for a moved strip as well, because its bytes are still written
    // in the usual place. The other strips thus keep their offsets.
    data += static_cast<std::uint32_t>(strips[s].size());
  }
  for (const auto& strip : strips) w.U32(static_cast<std::uint32_t>(strip.size()));
  for (const auto& strip : strips) w.Bytes(strip.data(), strip.size());
  return w.data();
}

// A TIFF of two strips that says RowsPerStrip = rowsPerStrip while its last strip holds the
// remaining rows, as older writers of drawing files made them.
std::vector<std::uint8_t> LongLastStripTiff(const BitRows& page, std::uint16_t compression, std::uint32_t rowsPerStrip,
                                            const std::vector<std::uint8_t>& first,
                                            const std::vector<std::uint8_t>& second) {
  return StripsTiff(page, compression, rowsPerStrip, {first, second});
}

TEST(RasterFile, TiffLastStripsLongerThanRowsPerStripKeepEveryRow) {
  const BitRows page = testing::DrawingPage(100, 11, 14);
  auto raw = [&](std::int32_t from, std::int32_t to) {
    std::vector<std::uint8_t> bytes;
    // Uncompressed TIFF rows end on a byte, 13 bytes for 100 columns, so copying stride bytes
    // relies on rows that carry no further padding.
    for (std::int32_t y = from; y < to; ++y) bytes.insert(bytes.end(), page.Row(y), page.Row(y) + page.stride);
    return bytes;
  };
  auto g4 = [&](std::int32_t from, std::int32_t to) {
    // A new encoder for each strip, because G4 codes a row against the one above it and every TIFF
    // strip starts over from a white row.
    CcittEncoder encoder(page.width, {});
    for (std::int32_t y = from; y < to; ++y) encoder.EncodePackedRow(page.Row(y));
    encoder.Finish();
    return encoder.TakeBytes();
  };
  // Eleven rows at 5 per strip would normally make strips of 5, 5 and 1. Here the second strip
  // holds 6, and a reader that stopped at RowsPerStrip would lose row 10.
  for (const auto& bytes :
       {LongLastStripTiff(page, 1, 5, raw(0, 5), raw(5, 11)), LongLastStripTiff(page, 4, 5, g4(0, 5), g4(5, 11))}) {
    File f = FromBytes(bytes);
    BitRows back;
    const RastReadResult r = ReadRasterPage(f.get(), 0, 0, back);
    ASSERT_EQ(0, r.status) << RastFileStatusText(r.status);
    EXPECT_EQ(0, r.warning);
    EXPECT_EQ("", FirstDifference(page, back));
  }
}

// Every strip starts at row s x RowsPerStrip: rows a short strip lacks stay white with a
// warning instead of moving the later rows up; a strip without bytes before the last one with
// data is refused.
TEST(RasterFile, TiffShortStripsKeepLaterRowsInPlace) {
  const BitRows page = testing::DrawingPage(100, 120, 15);
  auto g4 = [&](std::int32_t from, std::int32_t to) {
    CcittEncoder encoder(page.width, {});
    for (std::int32_t y = from; y < to; ++y) encoder.EncodePackedRow(page.Row(y));
    encoder.Finish();
    return encoder.TakeBytes();
  };
  auto raw = [&](std::int32_t from, std::int32_t to) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t y = from; y < to; ++y) bytes.insert(bytes.end(), page.Row(y), page.Row(y) + page.stride);
    return bytes;
  };
  BitRows expected = page;
  // The first strip announces 40 rows and holds 30, so rows 30 to 39 are expected white. The
  // second strip still starts at row 40, and holds 80 rows instead of 40.
  for (std::int32_t y = 30; y < 40; ++y) std::memset(expected.Row(y), 0, expected.stride);
  for (const auto& bytes : {LongLastStripTiff(page, 4, 40, g4(0, 30), g4(40, 120)),
                            LongLastStripTiff(page, 1, 40, raw(0, 30), raw(40, 120))}) {
    File f = FromBytes(bytes);
    BitRows back;
    const RastReadResult r = ReadRasterPage(f.get(), 0, 0, back);
    ASSERT_EQ(0, r.status) << RastFileStatusText(r.status);
    EXPECT_EQ(RAST_BAD_ROWS, r.warning);
    EXPECT_EQ("", FirstDifference(expected, back));
  }
  // An empty first strip with data after it leaves a hole that isn't filled with white: the file
  // is refused.
  File f = FromBytes(LongLastStripTiff(page, 4, 40, {}, g4(40, 120)));
  BitRows back;
  EXPECT_EQ(RAST_BAD_DATA, ReadRasterPage(f.get(), 0, 0, back).status);
}

// The page's G4 strips of `rows` rows each.
std::vector<std::vector<std::uint8_t>> G4StripsOfPage(const BitRows& page, std::int32_t rows) {
  std::vector<std::vector<std::uint8_t>> strips;
  for (std::int32_t top = 0; top < page.height; top += rows) {
    // Starting the coder afresh makes each strip decodable without the ones before it, which
    // decoding several at a time depends on.
    CcittEncoder encoder(page.width, {});
    // The minimum shortens the last strip. With 2100 rows at 64 there are 33 strips, and the last
    // holds 2100 - 2048 = 52 rows.
    for (std::int32_t y = top; y < std::min(top + rows, page.height); ++y) encoder.EncodePackedRow(page.Row(y));
    encoder.Finish();
    strips.push_back(encoder.TakeBytes());
  }
  return strips;
}

// Large G4 pages of many strips are decoded ahead on worker threads: whatever a strip
// holds, the page reads as it does on the reading thread alone.
TEST(RasterFile, StripsDecodedAheadReadAsOnTheReadingThread) {
  const BitRows page = testing::DrawingPage(2048, 2100, 16);
  constexpr std::int32_t kRows = 64;
  const std::vector<std::vector<std::uint8_t>> strips = G4StripsOfPage(page, kRows);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"intact", StripsTiff(page, 4, kRows, strips)});
  auto changed = strips;
  changed[5].resize(changed[5].size() / 2);
  cases.push_back({"a strip cut short", StripsTiff(page, 4, kRows, changed)});
  changed = strips;
  // The exclusive or with a nonzero value changes each byte it touches, so the damage is certain,
  // while the strip keeps its length and place.
  for (std::size_t i = 3; i < changed[9].size(); i += 11) changed[9][i] ^= 0x5A;
  cases.push_back({"a strip of bad codes", StripsTiff(page, 4, kRows, changed)});
  changed = strips;
  // Strips with data follow this one, unlike in the case of the last strips below.
  changed[12].clear();
  cases.push_back({"an empty strip", StripsTiff(page, 4, kRows, changed)});
  // Only the offset changes; the strip's bytes remain where they were, but the reader is sent
  // beyond the end of the file.
  cases.push_back({"a strip past the end", StripsTiff(page, 4, kRows, strips, {{20, 0x7FFFFFF0u}})});
  changed = strips;
  changed.back().clear();
  changed[changed.size() - 2].clear();
  cases.push_back({"the last strips empty", StripsTiff(page, 4, kRows, changed)});
  std::vector<std::uint8_t> cut = StripsTiff(page, 4, kRows, strips);
  // Removes the whole last strip and half of the one before it, while the table still lists both
  // at full size.
  cut.resize(cut.size() - strips.back().size() - strips[strips.size() - 2].size() / 2);
  cases.push_back({"cut in the last strips", cut});
  // A strip laid out far from its neighbours: read on its own, the page the same.
  const auto far = static_cast<std::uint32_t>(cut.size() + 300000);
  std::vector<std::uint8_t> apart = StripsTiff(page, 4, kRows, strips, {{25, far}});
  // Zeros fill the gap, so that the copy of strip 25 lands exactly at the offset given in the
  // table. The position must not lie before the end of the built file, or resize would cut strips
  // off instead of padding.
  apart.resize(far);
  apart.insert(apart.end(), strips[25].begin(), strips[25].end());
  cases.push_back({"a strip far from the others", apart});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitRows alone, ahead;
    // With 0 workers the reading thread decodes everything, and this result is the reference for
    // the damaged cases. The setting isn't tied to a stream, so it has to be made before each
    // read.
    SetStripDecodeWorkers(0);
    File f = FromBytes(c.bytes);
    const RastReadResult one = ReadRasterPage(f.get(), 0, 0, alone);
    SetStripDecodeWorkers(4);
    f = FromBytes(c.bytes);
    const RastReadResult many = ReadRasterPage(f.get(), 0, 0, ahead);
    // For damaged files no fixed code is demanded, only that status, warning and pixels agree
    // between the two ways of reading.
    EXPECT_EQ(one.status, many.status);
    EXPECT_EQ(one.warning, many.warning);
    EXPECT_EQ("", FirstDifference(alone, ahead));
    // These two cases hold every strip in full, so they can also be compared with the source page.
    // Without this check, two equally wrong results would pass.
    if (std::string(c.name) == "intact" || std::string(c.name) == "a strip far from the others") {
      EXPECT_EQ(0, many.status);
      EXPECT_EQ(0, many.warning);
      EXPECT_EQ("", FirstDifference(page, ahead));
    }
  }
}

// A page of noise in strips of a few rows: many coded bytes a row, so the strips handed
// from the workers to the reader gather by their bytes rather than by their rows; with one
// worker or four, it reads as on the reading thread alone.
TEST(RasterFile, NoisePageInShortStripsReadsTheSameDecodedAhead) {
  // A row of 16384 columns is 2048 bytes even before coding, and noise gives G4 little to save. At
  // 8 rows a strip, the 512 rows make 64 strips.
  const BitRows page = testing::RandomPage(16384, 512, 0.5, 7);
  const std::vector<std::uint8_t> bytes = StripsTiff(page, 4, 8, G4StripsOfPage(page, 8));
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    SetStripDecodeWorkers(workers);
    File f = FromBytes(bytes);
    BitRows back;
    const RastReadResult read = ReadRasterPage(f.get(), 0, 0, back);
    EXPECT_EQ(0, read.status);
    EXPECT_EQ(0, read.warning);
    EXPECT_EQ("", FirstDifference(page, back));
  }
  // Leaves four workers set, whatever values the loop above goes through.
  SetStripDecodeWorkers(4);
}

// ---------------------------------------------------------------- outside TIFF files

class OutsideTiff : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (home_.root() / name).string(); }

  // Runs a libtiff tool; true when it exits with 0.
  static bool Run(const std::vector<std::string>& argv) {
    qbase::StartOptions options;
    options.hidden = true;
    auto p = qbase::Process::Start(argv, options);
    // Start yields a null result when no process could be made, so a tool that isn't installed
    // fails the test instead of being passed over.
    return p && p->Wait() && p->ExitCode() == 0;
  }

  // Writes the page uncompressed through libtiff (the tools' input).
  void WritePlain(const BitRows& page, const std::string& path, bool minIsBlack) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // A fatal assertion returns from this helper only, not from the test that called it.
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    // The two resolutions differ so that a reader that swaps the axes is caught.
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<std::uint8_t> row(page.stride);
    for (std::int32_t y = 0; y < page.height; ++y) {
      std::memcpy(row.data(), page.Row(y), page.stride);
      if (minIsBlack) {
        // Where 0 means black, the bits must be inverted to show the same picture. This works on a
        // copy of the row, so the page remains usable for the comparison.
        for (auto& v : row) v = static_cast<std::uint8_t>(~v);
      }
      TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
  }

  RastReadResult Read(const std::string& path, int page, BitRows& out) {
    File f(std::fopen(path.c_str(), "rb"));
    // A file that can't be opened is reported as a stream error, so callers see a failed status
    // rather than a null stream.
    if (!f) return {RAST_STREAM_IO, 0, 0};
    return ReadRasterPage(f.get(), 0, page, out);
  }

  qbase::testing::ScopedHome home_;
};

TEST_F(OutsideTiff, FilesMadeByTiffcpReadBackToTheSamePixels) {
  // Neither side is a multiple of the tile sizes. At 128 by 96 the page takes 14 tiles across and
  // 6 down, and those at the right and bottom edges reach beyond it.
  const BitRows page = testing::DrawingPage(1733, 517, 21);
  WritePlain(page, Path("plain.tif"), false);
  WritePlain(page, Path("black.tif"), true);
  struct Variant {
    const char* name;
    std::vector<std::string> options;
    const char* source;
  } variants[] = {
      {"g3", {"-c", "g3"}, "plain.tif"},
      {"g3 2d", {"-c", "g3:2d"}, "plain.tif"},
      {"g3 2d fill", {"-c", "g3:2d:fill"}, "plain.tif"},
      {"g4", {"-c", "g4"}, "plain.tif"},
      {"packbits", {"-c", "packbits"}, "plain.tif"},
      {"lzw", {"-c", "lzw"}, "plain.tif"},
      {"none", {"-c", "none"}, "plain.tif"},
      {"tiled g4", {"-c", "g4", "-t", "-w", "128", "-l", "96"}, "plain.tif"},
      {"tiled none", {"-c", "none", "-t", "-w", "64", "-l", "64"}, "plain.tif"},
      {"one strip g4", {"-c", "g4", "-r", "100000"}, "plain.tif"},
      {"fill order 2 g4", {"-c", "g4", "-L"}, "plain.tif"},
      {"fill order 2 none", {"-c", "none", "-L"}, "plain.tif"},
      {"fill order 2 g3", {"-c", "g3", "-L"}, "plain.tif"},
      {"min-is-black g4", {"-c", "g4"}, "black.tif"},
      {"min-is-black none", {"-c", "none"}, "black.tif"},
      {"min-is-black lzw", {"-c", "lzw"}, "black.tif"},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::vector<std::string> argv = {"tiffcp"};
    argv.insert(argv.end(), v.options.begin(), v.options.end());
    argv.push_back(Path(v.source));
    argv.push_back(Path("variant.tif"));
    // All variants share one output name. Removing the previous result keeps a tool that wrote
    // nothing from passing on the file of the variant before.
    std::filesystem::remove(Path("variant.tif"));
    ASSERT_TRUE(Run(argv));
    BitRows back;
    const RastReadResult r = Read(Path("variant.tif"), 0, back);
    ASSERT_EQ(0, r.status) << RastFileStatusText(r.status);
    EXPECT_EQ(RAST_FORMAT_TIFF, r.format);
    EXPECT_EQ("", FirstDifference(page, back));
    // The values come from WritePlain and pass through the tool's copy, so they check the
    // resolution tags as another program writes them.
    EXPECT_EQ(400, back.xdpi);
    EXPECT_EQ(200, back.ydpi);
  }
}

TEST_F(OutsideTiff, PagesOfAMultiPageFileAreReadByIndex) {
  std::vector<std::string> argv = {"tiffcp", "-c", "g4"};
  std::vector<BitRows> pages;
  for (int i = 0; i < 3; ++i) {
    // Each page has its own size, 300x200, 317x189 and 334x178, so reading the wrong index shows
    // at once.
    pages.push_back(testing::DrawingPage(300 + i * 17, 200 - i * 11, 30u + static_cast<std::uint32_t>(i)));
    WritePlain(pages.back(), Path("p" + std::to_string(i) + ".tif"), false);
    argv.push_back(Path("p" + std::to_string(i) + ".tif"));
  }
  // The tool takes its last argument as the output and gathers the inputs before it in order, so
  // page i is the i-th file written.
  argv.push_back(Path("multi.tif"));
  ASSERT_TRUE(Run(argv));
  for (int i = 0; i < 3; ++i) {
    BitRows back;
    ASSERT_EQ(0, Read(Path("multi.tif"), i, back).status);
    EXPECT_EQ("", FirstDifference(pages[static_cast<std::size_t>(i)], back)) << "page " << i;
  }
  BitRows back;
  // Indices start at 0, so 3 is the first one past the end.
  EXPECT_EQ(RAST_BAD_HEADER, Read(Path("multi.tif"), 3, back).status);
}

TEST_F(OutsideTiff, GreyAndColourPicturesAreRefused) {
  TIFF* tif = TIFFOpen(Path("grey.tif").c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
  // The picture is otherwise well formed, which leaves the eight-bit samples as the reason for the
  // refusal.
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  std::uint8_t row[8] = {};
  TIFFWriteScanline(tif, row, 0, 0);
  TIFFWriteScanline(tif, row, 1, 0);
  TIFFClose(tif);
  BitRows back;
  EXPECT_EQ(RAST_BAD_DATA, Read(Path("grey.tif"), 0, back).status);
  EXPECT_STREQ("undecipherable or illegal raster data", RastFileStatusText(RAST_BAD_DATA));
}

TEST_F(OutsideTiff, OurTiffFilesPassLibtiffsOwnChecks) {
  for (std::int32_t height : {1, 4097, -300}) {  // negative: the page inverted, mostly black
    BitRows page = testing::DrawingPage(1000, std::abs(height), 8);
    if (height < 0) InvertBitRows(page);
    page.xdpi = 300;
    page.ydpi = 150;
    File f(std::fopen(Path("ours.tif").c_str(), "wb+"));
    ASSERT_EQ(0, WriteRasterPage(f.get(), page, RAST_FORMAT_TIFF));
    // Closing brings buffered bytes to disk before the tools open the file by name.
    f.reset();
    ASSERT_TRUE(Run({"tiffinfo", "-D", Path("ours.tif")}));
    ASSERT_TRUE(Run({"tiffcp", "-c", "none", Path("ours.tif"), Path("plain.tif")}));
    // The plain copy was decoded by libtiff, so this compares its view of the file before and
    // after, and would not notice a wrong picture. The scanline loop below compares with the
    // source page for that.
    ASSERT_TRUE(Run({"tiffcmp", Path("ours.tif"), Path("plain.tif")})) << "same pixels";
    TIFF* tif = TIFFOpen(Path("ours.tif").c_str(), "r");
    // Starting from zero makes a tag that is missing from the file fail the comparisons below.
    std::uint16_t compression = 0;
    float x = 0, y = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    BitRows back;
    MakeBitRows(page.width, page.height, back);
    // Rows are taken from the top down because libtiff can't jump freely inside a compressed
    // strip. A negative result is an error.
    for (std::int32_t r = 0; r < page.height; ++r)
      ASSERT_GE(TIFFReadScanline(tif, back.Row(r), static_cast<std::uint32_t>(r), 0), 0);
    TIFFClose(tif);
    EXPECT_EQ("", testing::FirstDifference(page, back)) << "libtiff reads the page's pixels";
    EXPECT_EQ(1u, strips) << "the whole page in one strip";
    EXPECT_EQ(COMPRESSION_CCITTFAX4, compression);
    EXPECT_EQ(300, x);
    EXPECT_EQ(150, y);
  }
}

}  // namespace
}  // namespace rastkit
