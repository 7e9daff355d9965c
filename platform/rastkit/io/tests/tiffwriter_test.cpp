/*
 * Tests the TIFF writer from its strip arithmetic and row encoder up to whole files. Page-based
 * tests turn a BitRows page into a bottom-up Dib, pass it to the encoder or a writer, and check
 * the result by another route: the kit's T.6 decoder, libtiff and its command-line tools, or
 * offsets read straight from the bytes. The writers fed by callbacks must match the whole-bitmap
 * writer byte for byte. File tests work under the fixture's home directory; the message test also
 * uses a global list and a hook, which it resets at its end.
 */
#include "rastkit/tiffwriter.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>

#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/test_home.h"
#include "rastkit/ccitt.h"
#include "rastkit/g3encoder.h"
#include "test_pages.h"

namespace {

using rastkit::BitRows;

// A one-bit bottom-up bitmap of a page (bit = the page's pixel) with the given palette.
struct Dib {
  BITMAPINFO info{};
  std::vector<std::uint8_t> bits;
  // Bytes per bitmap row, padded to a multiple of 4; the fillers below step through rows by it.
  std::uint32_t stride = 0;
};

// The page's bits are copied unchanged whatever the palette, so entryZeroWhite alters which colour
// a bit stands for but not which bits are set. Entry 1 gets the opposite colour of entry 0.
Dib MakeDib(const BitRows& page, bool entryZeroWhite) {
  Dib d;
  d.info.bmiHeader.biSize = 40;
  d.info.bmiHeader.biWidth = page.width;
  d.info.bmiHeader.biHeight = page.height;
  d.info.bmiHeader.biPlanes = 1;
  d.info.bmiHeader.biBitCount = 1;
  const std::uint8_t zero = entryZeroWhite ? 255 : 0;
  d.info.bmiColors[0] = {zero, zero, zero, 0};
  d.info.bmiColors[1] = {static_cast<std::uint8_t>(255 - zero), static_cast<std::uint8_t>(255 - zero),
                         static_cast<std::uint8_t>(255 - zero), 0};
  // Rounds up to whole 32-bit words: width 100 gives 131 / 32 = 4 words, so 16 bytes, and width
  // 1001 gives 128 bytes.
  d.stride = (static_cast<std::uint32_t>(page.width) + 31) / 32 * 4;
  d.bits.assign(d.stride * static_cast<std::size_t>(page.height), 0);
  for (std::int32_t y = 0; y < page.height; ++y) {
    // Page row 0 lands in the last bitmap row. page.stride must not exceed d.stride, or the copy
    // for y = 0 would run past the buffer; where it is smaller, the rest of the row keeps its zero
    // fill.
    std::memcpy(d.bits.data() + static_cast<std::size_t>(page.height - 1 - y) * d.stride, page.Row(y), page.stride);
  }
  return d;
}

// The expected numbers fit strips of at most 32,768 bytes of padded rows and at most half the
// page, rounded up. At width 1728 a row takes 216 bytes, so 151 rows fit; 14 full strips hold
// 2,114 rows and leave 86 of the 2,200. At width 8 the byte limit alone would allow one strip, and
// the half-page limit gives 2,049 and 2,048 rows.
TEST(TiffLayout, StripArithmeticKeepsEveryRow) {
  struct Case {
    std::int32_t width, height;
    std::uint32_t rowsPerStrip, strips, lastRows;
  } cases[] = {
      {1728, 2200, 151, 15, 86}, {100, 10, 5, 2, 5},      {100, 11, 6, 2, 5},
      {100, 1, 1, 1, 1},         {256, 1025, 1024, 2, 1}, {8, 4097, 2049, 2, 2048},
  };
  for (const Case& c : cases) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = c.height;
    info.bmiHeader.biBitCount = 1;
    TiffLayout layout;
    ASSERT_TRUE(BuildTiffLayout(&info, 200, 200, 4, layout, 0));
    EXPECT_EQ(c.rowsPerStrip, layout.rowsPerStrip) << c.width << "x" << c.height;
    EXPECT_EQ(c.strips, layout.stripCount) << c.width << "x" << c.height;
    EXPECT_EQ(c.lastRows, layout.lastStripRows) << c.width << "x" << c.height;
    // Each strip needs a 4-byte offset and a 4-byte length, and the two resolutions take 8 bytes
    // each: 15 strips give 136.
    EXPECT_EQ(c.strips * 8 + 16, layout.extraSize);
  }
}

// Photometric 0 says that sample 0 is white, 1 that it is black. A light entry 0 therefore expects
// 0, a dark one 1, and the invert flag swaps the two.
TEST(TiffLayout, PhotometricFollowsPaletteEntryZeroAndTheInvertFlag) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 10;
  info.bmiHeader.biHeight = 10;
  info.bmiHeader.biBitCount = 1;
  struct Case {
    // RGBQUAD stores blue, green, red. The last two cases differ only in green, 129 against 128,
    // and pin the step from light to dark for that mix.
    RGBQUAD entry;
    int invert;
    std::uint16_t photometric;
  } cases[] = {{{255, 255, 255, 0}, 0, 0}, {{255, 255, 255, 0}, 1, 1}, {{0, 0, 0, 0}, 0, 1},
               {{0, 0, 0, 0}, 1, 0},       {{200, 129, 255, 0}, 0, 0}, {{200, 128, 255, 0}, 0, 1}};
  for (const Case& c : cases) {
    info.bmiColors[0] = c.entry;
    TiffLayout layout;
    ASSERT_TRUE(BuildTiffLayout(&info, 200, 200, 4, layout, c.invert));
    EXPECT_EQ(c.photometric, layout.photometric);
  }
}

// The bits of the G4 strip encoder: horizontal mode only, then EOL and padding.
std::string Bits(const std::uint8_t* data, unsigned bytes) {
  std::string s;
  // Takes the highest bit of each byte first, so i = 9 reads byte 1 shifted right by 6.
  for (unsigned i = 0; i < bytes * 8; ++i) s += ((data[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return s;
}

TEST(CG3Encoder, CodesRowsInHorizontalModeAsSpecified) {
  std::vector<std::uint8_t> row(16, 0);  // width 100: stride 16
  CG3Encoder encoder;
  // EncodeRows is given the end of the bitmap, not its start: rows are stored bottom-up, so the
  // page's top row is the one just before that pointer. The codes add up to 26 bits, EOL makes 38,
  // and two zero bits fill the fifth byte.
  unsigned n = encoder.EncodeRows(row.data() + 16, 100, 1, 0);
  // 001, white 64 (11011), white 36 (00010101), black 0 (0000110111), EOL, 2 zero bits.
  EXPECT_EQ(
      "001"
      "11011"
      "00010101"
      "0000110111"
      "000000000001"
      "00",
      Bits(encoder.GetBuffer(), n));
  // Horizontal mode codes runs in pairs, white first, so an all-black row opens with a white run
  // of length 0 (00110101) before black 64 and black 36. That makes 45 bits, padded by three to
  // six bytes.
  n = encoder.EncodeRows(row.data() + 16, 100, 1, 1);  // polarity 1: the zero row is black
  EXPECT_EQ(
      "001"
      "00110101"
      "0000001111"
      "000011010100"
      "000000000001"
      "000",
      Bits(encoder.GetBuffer(), n));
  EXPECT_EQ(2u, encoder.EncodeRows(row.data(), 100, 0, 0)) << "EOL and four zero bits";
  std::vector<std::uint8_t> wide(628, 0);  // 5000 white pixels
  // 5000 splits into 2560 + 2432 + 8, so two make-up codes come before the terminating code 10011.
  // Only the row's own 42 bits are compared.
  n = encoder.EncodeRows(wide.data() + 628, 5000, 1, 0);
  EXPECT_EQ(
      "001"
      "000000011111"
      "000000011101"
      "10011"
      "0000110111",
      Bits(encoder.GetBuffer(), n).substr(0, 3 + 12 + 12 + 5 + 10));
}

// Rows of long runs: 13,250 white pixels take five make-up codes of 2560 and more; black
// runs as long; runs at either end, single pixels, pixels alternating, and rows of runs of
// 1,000 to 7,000 pixels in turn with short ones.
BitRows LongRunRows() {
  constexpr std::int32_t kWidth = 13250;
  BitRows page;
  // Rows 0 and 7 are never set below, so they stay as MakeBitRows leaves them and serve as the
  // full-width white runs.
  rastkit::MakeBitRows(kWidth, 48, page);
  // Blackens pixels from `from` up to but not including `to`; nothing is clamped, so callers must
  // stay within kWidth.
  auto set = [&](std::int32_t y, std::int32_t from, std::int32_t to) {
    for (std::int32_t x = from; x < to; ++x) page.Row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  };
  set(1, 0, kWidth);
  set(2, 2561, 2561 + 6000);
  set(3, 0, 1);
  set(3, kWidth - 1, kWidth);
  // Black on even x gives 6,625 pairs of one-pixel runs. Rows 5 and 6 then put run ends at or
  // beside multiples of 2560, where the make-up codes change, and row 6 also ends in exactly 64
  // white pixels.
  for (std::int32_t x = 0; x < kWidth; x += 2) set(4, x, x + 1);
  set(5, 5119, 5121);
  set(5, 7680, kWidth);
  set(6, 0, 2560);
  set(6, 2561, kWidth - 64);
  std::uint32_t seed = 12345;
  for (std::int32_t y = 8; y < 48; ++y) {
    for (std::int32_t x = 0; x < kWidth;) {
      // A fixed generator on wrapping 32-bit arithmetic, so the rows are the same on each run and
      // with each standard library.
      seed = seed * 1103515245u + 12345u;
      // The shift leaves 24 bits, so the cast cannot turn negative. Odd rows get runs of 1,000 to
      // 6,999 pixels and even rows 1 to 90; as a run is at least 1, the loop always advances.
      const std::int32_t run = y % 2 ? 1000 + static_cast<std::int32_t>(seed >> 8) % 6000
                                     : 1 + static_cast<std::int32_t>(seed >> 8) % 90;
      seed = seed * 1103515245u + 12345u;
      // The top bit picks the colour, so neighbouring runs of one colour join into a longer one.
      // The last run is cut at the page edge.
      if (seed >> 31) set(y, x, std::min(x + run, kWidth));
      x += run;
    }
  }
  return page;
}

// The horizontal-mode strips the drawing files hold decode to the rows coded, whatever the
// runs' lengths.
TEST(CG3Encoder, StripsDecodeWithTheKitsT6Decoder) {
  const BitRows pages[] = {rastkit::testing::DrawingPage(1733, 97, 4), rastkit::testing::RandomPage(13250, 6, 0.5, 7),
                           rastkit::testing::RandomPage(5000, 20, 0.03, 8), LongRunRows()};
  for (const BitRows& page : pages) {
    SCOPED_TRACE(std::to_string(page.width) + "x" + std::to_string(page.height));
    const Dib dib = MakeDib(page, true);
    CG3Encoder encoder(10);
    // The end of the bits is passed, so the rows are coded from the page's top down and the
    // decoder returns them in page order.
    const unsigned n = encoder.EncodeRows(dib.bits.data() + dib.bits.size(), static_cast<unsigned>(page.width),
                                          static_cast<unsigned>(page.height), 0);
    ASSERT_GT(n, 0u);
    rastkit::CcittDecoder decoder({encoder.GetBuffer(), n}, page.width, {});
    BitRows back;
    rastkit::MakeBitRows(page.width, page.height, back);
    for (int y = 0; y < page.height; ++y)
      ASSERT_EQ(rastkit::CcittRowResult::kRow, decoder.DecodePackedRow(back.Row(y)));
    // With the last row read, the next call must meet the closing EOL and report the end instead
    // of another row. Row 0 is just a buffer to pass, but it is compared right after, so a stray
    // write into it would show.
    EXPECT_EQ(rastkit::CcittRowResult::kEnd, decoder.DecodePackedRow(back.Row(0)));
    EXPECT_EQ("", rastkit::testing::FirstDifference(page, back));
  }
}

// Fixture for tests that write real files. googletest builds a new instance for each test, so
// home_ is created and released with it, and Path places file names under its root.
class TiffWriter : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (home_.root() / name).string(); }
  // True only when the program starts, is waited for and exits with 0, so a missing tool fails the
  // test just as a complaint from it does.
  static bool Run(const std::vector<std::string>& argv) {
    qbase::StartOptions options;
    options.hidden = true;
    auto p = qbase::Process::Start(argv, options);
    return p && p->Wait() && p->ExitCode() == 0;
  }
  // Reads a page through libtiff as raw samples, with its photometric and resolutions.
  static bool ReadSamples(TIFF* tif, BitRows& page, std::uint16_t& photometric, float& x, float& y) {
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
    rastkit::MakeBitRows(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), page);
    for (std::uint32_t r = 0; r < h; ++r) {
      // Scanlines are read in rising order, which compressed strips need because each row is
      // decoded after the one before it.
      if (TIFFReadScanline(tif, page.Row(static_cast<std::int32_t>(r)), r, 0) < 0) return false;
    }
    return true;
  }
  qbase::testing::ScopedHome home_;
};

TEST_F(TiffWriter, FilesOpenInLibtiffWithTheBitmapsBitsAndResolutions) {
  for (std::int32_t height : {1, 11, 4097}) {
    for (int compression : {1, 4}) {
      for (bool entryZeroWhite : {true, false}) {
        SCOPED_TRACE(std::to_string(height) + " rows, compression " + std::to_string(compression) +
                     (entryZeroWhite ? ", entry 0 white" : ", entry 0 black"));
        const BitRows page = rastkit::testing::DrawingPage(1001, height, 5);
        const Dib dib = MakeDib(page, entryZeroWhite);
        // The resolution of 400.7 is read back below as exactly 400: the fraction is dropped, not
        // rounded.
        ASSERT_EQ(1, WriteTiffFile(Path("w.tif").c_str(), &dib.info, dib.bits.data(), 400.7, 300, compression, 0));
        ASSERT_TRUE(Run({"tiffinfo", "-D", Path("w.tif")}));
        TIFF* tif = TIFFOpen(Path("w.tif").c_str(), "r");
        ASSERT_TRUE(tif);
        BitRows back;
        // 9 is neither of the expected values, so a photometric tag that was not written fails the
        // check.
        std::uint16_t photometric = 9;
        float x = 0, y = 0;
        EXPECT_TRUE(ReadSamples(tif, back, photometric, x, y));
        TIFFClose(tif);
        EXPECT_EQ("", rastkit::testing::FirstDifference(page, back));
        EXPECT_EQ(entryZeroWhite ? 0 : 1, photometric);
        EXPECT_EQ(400, x);
        EXPECT_EQ(300, y);
      }
    }
  }
  // The compressed and uncompressed forms hold the same picture for libtiff's own compare.
  const BitRows page = rastkit::testing::DrawingPage(777, 333, 6);
  const Dib dib = MakeDib(page, false);
  ASSERT_EQ(1, WriteTiffFile(Path("g4.tif").c_str(), &dib.info, dib.bits.data(), 200, 200, 4, 0));
  ASSERT_EQ(1, WriteTiffFile(Path("raw.tif").c_str(), &dib.info, dib.bits.data(), 200, 200, 1, 0));
  EXPECT_TRUE(Run({"tiffcmp", Path("g4.tif"), Path("raw.tif")}));
}

TEST_F(TiffWriter, StandaloneLayoutIsByteExact) {
  const BitRows page = rastkit::testing::RandomPage(100, 10, 0.5, 2);
  const Dib dib = MakeDib(page, true);
  ASSERT_EQ(1, WriteTiffFile(Path("s.tif").c_str(), &dib.info, dib.bits.data(), 200, 100, 1, 0));
  const auto read = qbase::ReadWholeFile(Path("s.tif"));
  ASSERT_TRUE(read);
  const std::string& bytes = *read;
  // 186 bytes of header, directory and resolutions, then 2 strips x 8 bytes of offsets and
  // lengths, then 10 rows of 13 bytes. Uncompressed rows are thus stored without the bitmap's
  // padding to 16.
  ASSERT_EQ(186u + 16 + 130, bytes.size());
  // The cast to an unsigned byte comes first, because a plain char of 0x80 or more may be negative
  // and would spoil the combined value.
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
  };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  };
  EXPECT_EQ(0x4949, u16(0));
  EXPECT_EQ(42, u16(2));
  EXPECT_EQ(8u, u32(4));
  EXPECT_EQ(13, u16(8));
  // Directory entries are 12 bytes each and start at 10, after the count. Index 6 is tag 273, the
  // strip offsets; its value field, 8 bytes in, points to the table at 186.
  EXPECT_EQ(273, u16(10 + 6 * 12));
  EXPECT_EQ(186u, u32(10 + 6 * 12 + 8));
  EXPECT_EQ(194u, u32(10 + 9 * 12 + 8));
  // The link to the next directory follows the 13 entries: 10 + 13 * 12 = 166. Zero ends the
  // chain.
  EXPECT_EQ(0u, u32(166));
  EXPECT_EQ(200u, u32(170));
  EXPECT_EQ(100u, u32(178));
  EXPECT_EQ(202u, u32(186));  // first strip after the table
  // The second strip follows the first directly: 202 + 5 rows * 13 bytes = 267.
  EXPECT_EQ(267u, u32(190));
  EXPECT_EQ(65u, u32(194));
  EXPECT_EQ(65u, u32(198));
}

TEST_F(TiffWriter, DirectoriesChainInsideAnOpenFile) {
  const BitRows first = rastkit::testing::DrawingPage(640, 480, 7);
  const BitRows second = rastkit::testing::RandomPage(33, 1, 0.5, 8);
  const Dib a = MakeDib(first, true), b = MakeDib(second, true);
  std::FILE* f = std::fopen(Path("multi.tif").c_str(), "wb+");
  ASSERT_TRUE(f);
  // The caller supplies the header here: little-endian mark, 42, and the first directory at offset
  // 8, which must agree with the starting position below.
  const std::uint8_t header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  std::fwrite(header, 1, 8, f);
  long position = 8;
  ASSERT_EQ(1, WriteTiffToFile(f, &position, &a.info, a.bits.data(), 300, 300, 4, 0));
  // The writer moves position from the directory's start to its link field: 2 bytes of count plus
  // 13 * 12 of entries make 158.
  EXPECT_EQ(8 + 158, position);
  const long link = position;
  // The first call leaves the file position where the next image can go, so it is read before the
  // seek back to the link.
  long next = std::ftell(f);
  ASSERT_EQ(1, WriteTiffToFile(f, &next, &b.info, b.bits.data(), 300, 300, 4, 0));
  std::fseek(f, link, SEEK_SET);
  // next now stands at the second directory's own link, so taking off the same 158 gives back its
  // start, the value the first link needs.
  const long second_at = next - 158;
  const std::uint8_t patch[4] = {static_cast<std::uint8_t>(second_at), static_cast<std::uint8_t>(second_at >> 8),
                                 static_cast<std::uint8_t>(second_at >> 16),
                                 static_cast<std::uint8_t>(second_at >> 24)};
  std::fwrite(patch, 1, 4, f);
  std::fclose(f);
  TIFF* tif = TIFFOpen(Path("multi.tif").c_str(), "r");
  ASSERT_TRUE(tif);
  EXPECT_EQ(2, TIFFNumberOfDirectories(tif));
  BitRows back;
  std::uint16_t photometric;
  float x, y;
  ASSERT_TRUE(ReadSamples(tif, back, photometric, x, y));
  EXPECT_EQ("", rastkit::testing::FirstDifference(first, back));
  // Moves on from the first directory by following the patched link.
  ASSERT_TRUE(TIFFReadDirectory(tif));
  ASSERT_TRUE(ReadSamples(tif, back, photometric, x, y));
  EXPECT_EQ("", rastkit::testing::FirstDifference(second, back));
  TIFFClose(tif);
}

// Rows handed over a strip at a time give the bytes the whole bitmap gives, raw or G4, on
// pages of many strips and of two; a filler that fails stops the write.
TEST_F(TiffWriter, RowsFromAFillerWriteTheBitmapsBytes) {
  const BitRows pages[] = {rastkit::testing::DrawingPage(1800, 700, 9), rastkit::testing::RandomPage(70, 9, 0.5, 3)};
  // Returns the file's bytes, or an empty string when the writer does not return 1. The failure
  // checks rely on this, and the test for a non-empty whole keeps two failures from passing as
  // equal.
  auto write = [&](const char* name, auto&& writeImage) {
    std::FILE* f = std::fopen(Path(name).c_str(), "wb+");
    long position = 8;
    // The length is given as 8 because the header contains zero bytes.
    std::fwrite("II\x2a\0\x08\0\0\0", 1, 8, f);
    const int written = writeImage(f, &position);
    std::fclose(f);
    return written == 1 ? qbase::ReadWholeFile(Path(name)).value_or("") : std::string();
  };
  for (const BitRows& page : pages) {
    const Dib d = MakeDib(page, true);
    for (int compression : {1, 4}) {
      SCOPED_TRACE(std::to_string(page.width) + " compression " + std::to_string(compression));
      const std::string whole = write("whole.tif", [&](std::FILE* f, long* position) {
        return WriteTiffToFile(f, position, &d.info, d.bits.data(), 300, 300, compression, 0);
      });
      int calls = 0;
      // Rows are numbered from the top while the bitmap is stored bottom-up: on the 9-row page,
      // first = 5 and r = 0 copy bitmap row 3. The buffer expects rows d.stride apart, padding
      // included.
      const TiffRowFiller fill = [&](std::uint32_t first, std::uint32_t count, std::uint8_t* rows) {
        ++calls;
        for (std::uint32_t r = 0; r < count; ++r) {
          std::memcpy(rows + r * d.stride, d.bits.data() + (page.height - 1 - first - r) * std::size_t{d.stride},
                      d.stride);
        }
        return true;
      };
      const std::string strips = write("strips.tif", [&](std::FILE* f, long* position) {
        return WriteTiffRowsToFile(f, position, &d.info, fill, 300, 300, compression, 0);
      });
      ASSERT_FALSE(whole.empty());
      EXPECT_EQ(whole, strips);
      // More than one call shows that the rows really came in pieces and not as one block.
      EXPECT_GT(calls, 1);
      const TiffRowFiller failing = [](std::uint32_t, std::uint32_t, std::uint8_t*) { return false; };
      EXPECT_EQ("", write("failed.tif", [&](std::FILE* f, long* position) {
                  return WriteTiffRowsToFile(f, position, &d.info, failing, 300, 300, compression, 0);
                }));
    }
  }
}

// The runs of set bits of each row of a page, as the kit's run lists.
std::vector<std::vector<std::int32_t>> RunListsOf(const BitRows& page) {
  // Each list holds start and end pairs, the end exclusive, closed by -1. Pixels 0, 3 and 4 set
  // give 0, 1, 3, 5, -1; a row with none set gives just -1, and a run touching the right edge ends
  // at the width.
  std::vector<std::vector<std::int32_t>> lists(static_cast<std::size_t>(page.height));
  for (std::int32_t y = 0; y < page.height; ++y) {
    auto& runs = lists[static_cast<std::size_t>(y)];
    const auto bit = [&](std::int32_t x) { return (page.Row(y)[x / 8] >> (7 - x % 8)) & 1; };
    for (std::int32_t x = 0; x < page.width;) {
      if (!bit(x)) {
        ++x;
        continue;
      }
      runs.push_back(x);
      while (x < page.width && bit(x)) ++x;
      runs.push_back(x);
    }
    runs.push_back(-1);
  }
  return lists;
}

// Rows handed over as run lists give the G4 bytes of the whole bitmap, runs of any length
// and at either end included; a source that fails stops the write.
TEST_F(TiffWriter, RunListsWriteTheBitmapsBytes) {
  const BitRows pages[] = {rastkit::testing::DrawingPage(1800, 700, 9), LongRunRows()};
  auto write = [&](auto&& writeImage) {
    const std::string path = Path("page.tif");
    std::FILE* f = std::fopen(path.c_str(), "wb+");
    long position = 8;
    std::fwrite("II\x2a\0\x08\0\0\0", 1, 8, f);
    const int written = writeImage(f, &position);
    std::fclose(f);
    return written == 1 ? qbase::ReadWholeFile(path).value_or("") : std::string();
  };
  for (const BitRows& page : pages) {
    SCOPED_TRACE(page.width);
    // Entry 0 is white, so the set bits that RunListsOf collects are the black runs.
    const Dib d = MakeDib(page, true);
    const auto lists = RunListsOf(page);
    const std::string whole = write([&](std::FILE* f, long* position) {
      return WriteTiffToFile(f, position, &d.info, d.bits.data(), 300, 300, 4, 0);
    });
    std::uint32_t next = 0;  // rows are asked for top-down, each once
    // Hands out pointers into lists, which must therefore stay unchanged and alive until the write
    // returns.
    const TiffRunSource runs = [&](std::uint32_t row) -> const std::int32_t* {
      EXPECT_EQ(next++, row);
      return lists[row].data();
    };
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole, write([&](std::FILE* f, long* position) {
                return WriteTiffRunsToFile(f, position, &d.info, runs, 300, 300);
              }));
    // The counter equals the height only if the writer asked for every row.
    EXPECT_EQ(static_cast<std::uint32_t>(page.height), next);
    // A null list reports failure. Both pages have more than 20 rows, so the write breaks off part
    // way through, not at the first request.
    const TiffRunSource failing = [&](std::uint32_t row) { return row < 20 ? lists[row].data() : nullptr; };
    EXPECT_EQ("", write([&](std::FILE* f, long* position) {
                return WriteTiffRunsToFile(f, position, &d.info, failing, 300, 300);
              }));
  }
}

// Global because the hook is a plain function without a context argument, so Keep has nowhere else
// to store the ids.
std::vector<int> messages;
void Keep(int id, const char*) { messages.push_back(id); }

TEST_F(TiffWriter, RefusesWhatItCannotWriteWithItsMessages) {
  SetTiffWriterMessageHook(Keep);
  messages.clear();
  const BitRows page = rastkit::testing::RandomPage(16, 4, 0.5, 9);
  Dib dib = MakeDib(page, true);
  dib.info.bmiHeader.biBitCount = 8;
  EXPECT_EQ(0, WriteTiffFile(Path("eight.tif").c_str(), &dib.info, dib.bits.data(), 200, 200, 4, 0));
  // The bitmap is checked before the file is opened, so a refusal leaves no empty file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("eight.tif"))) << "nothing written";
  dib.info.bmiHeader.biBitCount = 1;
  EXPECT_EQ(0, WriteTiffFile(Path("no/such/folder/x.tif").c_str(), &dib.info, dib.bits.data(), 200, 200, 4, 0));
  // The order matters: the 8-bit bitmap is refused first, then the path whose folder does not
  // exist.
  EXPECT_EQ((std::vector<int>{kTiffMessageUnsupportedRaster, kTiffMessageCannotSave}), messages);
  // Only uncompressed (1) and G4 (4) strips are written; other labels would mislabel G4 data.
  for (int compression : {0, 2, 3, 5, 32773}) {
    // Cleared on each pass so that the comparison sees only this compression's message.
    messages.clear();
    EXPECT_EQ(0, WriteTiffFile(Path("other.tif").c_str(), &dib.info, dib.bits.data(), 200, 200, compression, 0));
    EXPECT_FALSE(std::filesystem::exists(Path("other.tif"))) << compression;
    EXPECT_EQ((std::vector<int>{kTiffMessageUnsupportedRaster}), messages) << compression;
  }
  // The hook outlives this test, so it is removed here to keep later writes from adding to the
  // list. The checks above are all EXPECT, which do not return early and skip this line.
  SetTiffWriterMessageHook(nullptr);
}

}  // namespace
