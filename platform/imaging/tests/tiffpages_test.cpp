/*
 * Builds small multi-page TIFF files from numbered page kinds, runs the page operations on them
 * and reads the results back. A kind fixes a page's size, pattern, compression and resolution, so
 * a list of kinds describes a whole file and shows which page ended up where. The later tests
 * damage files on purpose, by cutting them or by overwriting bytes of the directory chain, and
 * check that refused or failed operations leave the bytes alone. The operations put their
 * temporary file in the target's folder, so counting the files in the test's home reveals one left
 * behind.
 */
#include "qimaging/tiffpages.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "qbase/files.h"
#include "qbase/test_home.h"
#include "rastkit/rasterfile.h"
#include "rastkit/tiffwriter.h"

namespace qimaging {
namespace {

using rastkit::BitRows;

// Page k of the test files: a distinct pattern, size, compression and resolution.
struct PageSpec {
  std::uint16_t compression;
  float dpi;
};
// Indexed by kind, so kinds run from 0 to 6; a new kind needs an entry here.
const PageSpec kSpecs[] = {{COMPRESSION_CCITTFAX4, 200}, {COMPRESSION_CCITTFAX3, 300}, {COMPRESSION_PACKBITS, 400},
                           {COMPRESSION_LZW, 240},       {COMPRESSION_NONE, 600},      {COMPRESSION_CCITTFAX4, 150},
                           {COMPRESSION_CCITTFAX4, 100}};

// Kind 0 is 100 by 60 pixels, kind 1 is 113 by 67. In row 0 of kind 0 a pixel is black where 2x is
// a multiple of 5, so at x = 0, 5, 10 and so on.
BitRows Pattern(int k) {
  BitRows page;
  rastkit::MakeBitRows(100 + 13 * k, 60 + 7 * k, page);
  for (std::int32_t y = 0; y < page.height; ++y) {
    for (std::int32_t x = 0; x < page.width; ++x) {
      if ((x * (k + 2) + y * (k + 1)) % (k + 5) == 0) rastkit::FillBlack(page.Row(y), x, x + 1);
    }
  }
  return page;
}

void WritePages(const std::string& path, const std::vector<int>& kinds) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // A fatal check in a helper leaves only the helper; the calling test goes on.
  ASSERT_TRUE(tif);
  for (int k : kinds) {
    const BitRows page = Pattern(k);
    const PageSpec& spec = kSpecs[k];
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
    // Short strips give each page several pieces to copy: the 60 rows of kind 0 make four strips,
    // the last of 12 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, spec.dpi);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, spec.dpi);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (std::int32_t y = 0; y < page.height; ++y) {
      TIFFWriteScanline(tif, const_cast<std::uint8_t*>(page.Row(y)), static_cast<std::uint32_t>(y), 0);
    }
    // Ends the page and starts an empty directory, which is why the tags are set anew for each
    // kind.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

class TiffPages : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (home_.root() / name).string(); }

  // Checks that the file's pages are, in order, the given kinds: pixels, compression and
  // resolution each.
  void ExpectPages(const std::string& path, const std::vector<int>& kinds) {
    // Checked first, since the loop below would not notice surplus pages at the end.
    ASSERT_EQ(static_cast<int>(kinds.size()), TiffPageCount(path));
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tif);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      // libtiff counts directories from 0, the page operations count pages from 1.
      ASSERT_TRUE(TIFFSetDirectory(tif, static_cast<tdir_t>(i)));
      std::uint16_t compression = 0;
      float dpi = 0;
      TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
      TIFFGetField(tif, TIFFTAG_XRESOLUTION, &dpi);
      EXPECT_EQ(kSpecs[kinds[i]].compression, compression);
      EXPECT_EQ(kSpecs[kinds[i]].dpi, dpi);
      std::FILE* f = std::fopen(path.c_str(), "rb");
      BitRows back;
      // Decoding the pixels checks the raw strips together with the tags copied beside them:
      // strips that arrive whole still decode wrongly under a wrong compression tag.
      EXPECT_EQ(0, rastkit::ReadRasterPage(f, 0, static_cast<int>(i), back).status);
      std::fclose(f);
      const BitRows expected = Pattern(kinds[i]);
      EXPECT_EQ(expected.bits, back.bits);
    }
    TIFFClose(tif);
  }

  // Counts regular files directly in the home folder, not in folders below it.
  std::size_t FilesInHome() const {
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(home_.root())) n += e.is_regular_file();
    return n;
  }

  qbase::testing::ScopedHome home_;
};

TEST_F(TiffPages, FivePageFileThroughEveryOperation) {
  const std::string file = Path("five.tif");
  WritePages(file, {0, 1, 2, 3, 4});
  WritePages(Path("other.tif"), {5, 6});
  EXPECT_EQ(5, TiffPageCount(file));
  for (int p = 1; p <= 5; ++p) {
    ASSERT_TRUE(ExtractTiffPage(file, p, Path("one.tif")));
    // Page p holds kind p - 1, because the file was written with kinds 0 to 4 in order.
    ExpectPages(Path("one.tif"), {p - 1});
  }
  ASSERT_TRUE(ReplaceTiffPage(file, 3, Path("other.tif"), 1));
  ExpectPages(file, {0, 1, 5, 3, 4});
  ASSERT_TRUE(InsertTiffPage(file, 1, Path("other.tif"), 2));
  ExpectPages(file, {6, 0, 1, 5, 3, 4});
  ASSERT_TRUE(AppendTiffPages(file, Path("other.tif"), 1, 2));
  ExpectPages(file, {6, 0, 1, 5, 3, 4, 5, 6});
  // Removes pages 2 to 4, which hold kinds 0, 1 and 5 by now.
  ASSERT_TRUE(DeleteTiffPages(file, 2, 3));
  ExpectPages(file, {6, 3, 4, 5, 6});
  // Of 5 pages, only one follows page 4, so the count of 99 is cut and pages 4 and 5 go.
  ASSERT_TRUE(DeleteTiffPages(file, 4, 99)) << "a count past the end deletes to the end";
  ExpectPages(file, {6, 3, 4});
  // The file is its own source here. That works because its pages are read from the old file while
  // the new one is still under its temporary name.
  ASSERT_TRUE(InsertTiffPage(file, 4, file, 1)) << "before count + 1 appends";
  ExpectPages(file, {6, 3, 4, 6});
  // The three are five.tif, other.tif and one.tif.
  EXPECT_EQ(3u, FilesInHome()) << "no temporary files left";
}

TEST_F(TiffPages, RefusedOperationsChangeNothing) {
  const std::string file = Path("five.tif");
  WritePages(file, {0, 1, 2, 3, 4});
  const auto before = qbase::ReadWholeFile(file);
  // The range itself is valid; the refusal comes from the page list being empty after the erase.
  EXPECT_FALSE(DeleteTiffPages(file, 1, 5)) << "every page";
  EXPECT_FALSE(DeleteTiffPages(file, 6, 1));
  EXPECT_FALSE(DeleteTiffPages(file, 0, 1));
  EXPECT_FALSE(ReplaceTiffPage(file, 6, file, 1));
  // A file that does not open counts -1 pages, so no page number of it is valid.
  EXPECT_FALSE(ReplaceTiffPage(file, 1, Path("missing.tif"), 1));
  // With 5 pages the highest place to insert at is 6, which appends.
  EXPECT_FALSE(InsertTiffPage(file, 7, file, 1));
  // From page 4 of 5 only two pages are left, and unlike a deletion an append does not shorten the
  // count.
  EXPECT_FALSE(AppendTiffPages(file, file, 4, 3));
  EXPECT_FALSE(ExtractTiffPage(file, 0, Path("one.tif")));
  EXPECT_EQ(-1, TiffPageCount(Path("missing.tif")));
  EXPECT_EQ(before, qbase::ReadWholeFile(file));
  // Also shows that the refused extraction did not create one.tif.
  EXPECT_EQ(1u, FilesInHome());
}

TEST_F(TiffPages, AFailureInTheMiddleLeavesTheFileByteIdentical) {
  const std::string file = Path("five.tif");
  WritePages(file, {0, 1, 2, 3, 4});
  // A source whose directory reads but whose strips are cut off: the copy fails after the
  // first three pages were written to the new file.
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 100;
  info.bmiHeader.biHeight = 600;
  info.bmiHeader.biBitCount = 1;
  // A bitmap row is padded to a multiple of 4 bytes: 100 pixels need 13 bytes and take 16.
  std::vector<std::uint8_t> bits(16 * 600, 0x5A);
  ASSERT_EQ(1, WriteTiffFile(Path("broken.tif").c_str(), &info, bits.data(), 200, 200, 4, 0));
  std::filesystem::resize_file(Path("broken.tif"), 186 + 16 + 10);
  // The page must still count as valid, or the replacement would be refused before copying
  // anything.
  ASSERT_EQ(1, TiffPageCount(Path("broken.tif")));
  const auto before = qbase::ReadWholeFile(file);
  EXPECT_FALSE(ReplaceTiffPage(file, 4, Path("broken.tif"), 1));
  EXPECT_EQ(before, qbase::ReadWholeFile(file));
  EXPECT_EQ(2u, FilesInHome()) << "the temporary file is gone";
}

TEST_F(TiffPages, AFileWhoseChainBreaksOffIsNeverRewritten) {
  const std::string file = Path("broken-chain.tif");
  WritePages(file, {0, 1, 2});
  // Point the first page's link to the next directory past the end of the file.
  std::string bytes = qbase::ReadWholeFile(file).value_or("");
  ASSERT_EQ("II", bytes.substr(0, 2));
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  // The header holds the first directory's offset at byte 4. A directory is a 2-byte entry count,
  // 12 bytes for each entry, then the 4-byte offset of the next directory, 0 after the last.
  const std::uint32_t ifd = u32(4);
  const std::size_t entries = static_cast<unsigned char>(bytes[ifd]) | static_cast<unsigned char>(bytes[ifd + 1]) << 8;
  const std::size_t link = ifd + 2 + 12 * entries;
  ASSERT_NE(0u, u32(link));
  // Gives the offset 0x7f7f7f7f, about 2 GB, far beyond this small file.
  for (int i = 0; i < 4; ++i) bytes[link + static_cast<std::size_t>(i)] = '\x7f';
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(1, TiffPageCount(file)) << "the first page still reads";
  const std::string other = Path("other.tif");
  WritePages(other, {3});
  // The one page that reads is not enough: an operation that rewrites the file gets no page list
  // at all from a broken chain.
  EXPECT_FALSE(DeleteTiffPages(file, 1, 1));
  EXPECT_FALSE(AppendTiffPages(file, other, 1, 1));
  EXPECT_FALSE(InsertTiffPage(file, 1, other, 1));
  EXPECT_FALSE(ReplaceTiffPage(file, 1, other, 1));
  EXPECT_EQ(bytes, qbase::ReadWholeFile(file));
  // Extraction only reads the damaged file, so a page before the break can still be saved.
  EXPECT_TRUE(ExtractTiffPage(file, 1, Path("first.tif")));
}

// The offsets of a little-endian file's directories, following the chain from the header.
std::vector<std::size_t> DirectoryOffsets(const std::string& bytes) {
  auto u = [&](std::size_t at, int n) {
    std::size_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  std::vector<std::size_t> offsets;
  // Follows the links without any bounds check, so it needs the bytes of an intact file.
  for (std::size_t at = u(4, 4); at != 0; at = u(at + 2 + 12 * u(at, 2), 4)) offsets.push_back(at);
  return offsets;
}

// A file whose chain breaks off names where and how: past the end, cut by the end, or a
// directory that is there but does not read.
TEST_F(TiffPages, AChainThatBreaksOffSaysAtWhichPageAndHow) {
  const std::string whole = Path("whole.tif");
  WritePages(whole, {0, 1, 2});
  const std::string bytes = qbase::ReadWholeFile(whole).value_or("");
  ASSERT_EQ("II", bytes.substr(0, 2));
  const std::vector<std::size_t> dirs = DirectoryOffsets(bytes);
  ASSERT_EQ(3u, dirs.size());
  // Takes only the low byte of the entry count, which is enough for directories of fewer than 256
  // entries.
  const std::size_t firstLink = dirs[0] + 2 + 12 * static_cast<unsigned char>(bytes[dirs[0]]);
  struct Case {
    const char* name;
    std::function<std::string()> make;
    int pages;
    TiffChainBreak brokenAt;
  };
  // Both cuts keep 30 bytes of a directory: its count, two whole entries and 4 bytes of the third.
  // The count still reads but the link lies beyond the end, which tells a cut from a directory
  // past the end.
  const Case cases[] = {
      {"whole", [&] { return bytes; }, 3, TiffChainBreak::kNone},
      {"second directory past the end",
       [&] {
         std::string b = bytes;
         // Little-endian 0x00010000, so offset 65536. The literal is indexed directly because it
         // contains zero bytes, which would end it as a C string.
         for (int i = 0; i < 4; ++i) b[firstLink + static_cast<std::size_t>(i)] = "\x00\x00\x01\x00"[i];
         return b;
       },
       1, TiffChainBreak::kPastEnd},
      {"cut in the second directory", [&] { return bytes.substr(0, dirs[1] + 30); }, 1, TiffChainBreak::kCut},
      {"cut in the third directory", [&] { return bytes.substr(0, dirs[2] + 30); }, 2, TiffChainBreak::kCut},
      {"a wrong count in the second directory",
       [&] {
         // An entry is a 2-byte tag, a 2-byte type, a 4-byte count and a 4-byte value, so the byte
         // changed is the low one of the first entry's count. The directory still lies whole
         // inside the file, hence kMalformed and not kCut.
         std::string b = bytes;
         // The first entry (ImageWidth) claims four values.
         b[dirs[1] + 2 + 4] = 4;
         return b;
       },
       1, TiffChainBreak::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so none depends on the one before.
    const std::string file = Path("broken.tif");
    {
      std::FILE* f = std::fopen(file.c_str(), "wb");
      ASSERT_TRUE(f);
      const std::string b = c.make();
      std::fwrite(b.data(), 1, b.size(), f);
      std::fclose(f);
    }
    const TiffChain chain = InspectTiffChain(file);
    EXPECT_EQ(c.pages, chain.pages);
    EXPECT_EQ(c.brokenAt, chain.brokenAt);
    EXPECT_EQ(c.pages, TiffPageCount(file));
  }
  EXPECT_EQ(-1, InspectTiffChain(Path("missing.tif")).pages);
}

}  // namespace
}  // namespace qimaging
