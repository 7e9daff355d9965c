// The scanning kit against SANE's own test backend, enabled through a private
// SANE_CONFIG_DIR: bilevel pages at the resolution asked, polarity, hand scanners,
// cancel from another thread, no device.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "qscan/scanner.h"
#include "qscan_testing.h"

namespace qscan {
namespace {

// Runs the scanning kit end to end against SANE's test backend and checks the pages and statuses
// it returns. Most tests write a backend configuration through backend_ and then take a Scanner
// through Open, Negotiate and Acquire, in that order. The configuration has to be written before
// the kit is first used in a test. TearDown shuts the kit while backend_ still exists, since the
// fixture's members are destroyed only afterwards. The last test needs no scanner: it writes a
// handmade page and reads it back with libtiff.
class ScannerTest : public ::testing::Test {
 protected:
  void TearDown() override { ShutdownKit(); }
  testing::TestBackend backend_;
};

// The bits of the page that are inside its width, as counts of black and white.
std::pair<long long, long long> Count(const ScannedPage& page) {
  long long black = 0, white = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      // The leftmost pixel is the high bit, and a set bit is black. For x = 10 this tests byte 1
      // with mask 0x20.
      const bool bit = page.rows[static_cast<std::size_t>(y) * page.bytesPerLine + x / 8] & (0x80 >> (x % 8));
      (bit ? black : white)++;
    }
  return {black, white};
}

TEST_F(ScannerTest, ScansTheWholeBedAsBilevelAtTheResolutionAsked) {
  struct Case {
    const char* picture;
    double dpi;
    bool black;
  } cases[] = {{"Solid black", 200, true}, {"Solid white", 300, false}};
  for (const Case& c : cases) {
    // The previous pass's Scanner is local to the loop body and already gone, so the kit restarts
    // on the new picture with no device open.
    ShutdownKit();
    backend_.Write({{"test-picture", std::string("\"") + c.picture + "\""}});
    ASSERT_TRUE(KitAvailable());
    ASSERT_FALSE(ListDevices().empty()) << testing::kNoBackend;
    Scanner scanner;
    ASSERT_EQ(scanner.Open(""), ScanStatus::kDone);
    EXPECT_EQ(scanner.DefaultResolution(), 50.0);
    ASSERT_EQ(scanner.Negotiate(c.dpi), ScanStatus::kDone);
    ScannedPage page;
    long long lastDone = 0, total = 0;
    ASSERT_EQ(scanner.Acquire(&page, [&](long long done, long long expected) { lastDone = done, total = expected; }),
              ScanStatus::kDone)
        << scanner.LastError();
    // The bed is 200 mm square.
    const int side = static_cast<int>(200 / 25.4 * c.dpi);
    // 200 dpi gives 1574.8, cut to 1574, and 300 dpi gives 2362; the tolerance of 1 admits either
    // rounding.
    EXPECT_NEAR(page.width, side, 1) << c.picture;
    EXPECT_NEAR(page.height, side, 1) << c.picture;
    EXPECT_EQ(page.dpi, c.dpi);
    EXPECT_EQ(lastDone, total);
    EXPECT_EQ(total, static_cast<long long>(page.bytesPerLine) * page.height);
    auto [black, white] = Count(page);
    EXPECT_EQ(c.black ? white : black, 0) << c.picture;
  }
}

TEST_F(ScannerTest, HandScannerRowsAreReadToTheEnd) {
  backend_.Write({{"hand-scanner", "true"}, {"test-picture", "\"Solid black\""}});
  Scanner scanner;
  ASSERT_EQ(scanner.Open(""), ScanStatus::kDone);
  ASSERT_EQ(scanner.Negotiate(100), ScanStatus::kDone);
  ScannedPage page;
  // Starts at -1 so that the 0 checked below can only come from a progress call.
  long long expected = -1;
  ASSERT_EQ(scanner.Acquire(&page, [&](long long, long long total) { expected = total; }), ScanStatus::kDone);
  EXPECT_EQ(expected, 0);  // lines -1: unknown length
  EXPECT_GT(page.height, 0);
  EXPECT_EQ(page.rows.size(), static_cast<std::size_t>(page.bytesPerLine) * page.height);
}

TEST_F(ScannerTest, CancelFromAnotherThreadStopsTheScanAndLeavesNoPage) {
  // At 300 dpi the bed is about 296 bytes by 2362 lines, so reads of 200 bytes need some 3,500
  // delayed rounds and the cancel lands mid-scan.
  backend_.Write(
      {{"read-limit", "true"}, {"read-limit-size", "200"}, {"read-delay", "true"}, {"read-delay-duration", "200000"}});
  Scanner scanner;
  ASSERT_EQ(scanner.Open(""), ScanStatus::kDone);
  ASSERT_EQ(scanner.Negotiate(300), ScanStatus::kDone);
  ScannedPage page;
  std::atomic<bool> started{false};
  std::thread reader([&] {
    EXPECT_EQ(scanner.Acquire(&page, [&](long long, long long) { started = true; }), ScanStatus::kCancelled);
  });
  while (!started) std::this_thread::yield();
  scanner.Cancel();
  // Joining first orders the reader's writes to page before the check below.
  reader.join();
  EXPECT_TRUE(page.rows.empty());
}

TEST_F(ScannerTest, AStoredDeviceThatIsGoneOpensTheFirst) {
  backend_.Write({});
  Scanner scanner;
  EXPECT_EQ(scanner.Open("test:99"), ScanStatus::kDone);
}

TEST_F(ScannerTest, NoDeviceIsNoSource) {
  backend_.WriteDll("");  // no backend at all
  EXPECT_TRUE(KitAvailable());
  EXPECT_TRUE(ListDevices().empty());
  Scanner scanner;
  EXPECT_EQ(scanner.Open(""), ScanStatus::kNoSource);
  // Negotiate without an opened device reports the same status as the failed Open.
  EXPECT_EQ(scanner.Negotiate(200), ScanStatus::kNoSource);
}

TEST_F(ScannerTest, ThePageIsWrittenAsG4MinIsWhiteAtTheChosenResolution) {
  ScannedPage page;
  page.width = 13;
  page.height = 3;
  page.bytesPerLine = 2;
  // Width 13 uses 5 bits of the second byte, leaving 3 bits of padding.
  page.rows = {0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF};  // bits past the width are set in row 3
  const std::string path = (std::filesystem::path(backend_.dir()) / "page.tif").string();
  ASSERT_TRUE(WriteBilevelTiff(path, page, 240));
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::uint16_t compression = 0, photometric = 0;
  float xres = 0;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
  EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
  EXPECT_EQ(xres, 240.0f);
  std::uint8_t rows[3][2] = {};
  for (std::uint32_t y = 0; y < 3; ++y) EXPECT_EQ(TIFFReadScanline(tif, rows[y], y), 1);
  TIFFClose(tif);
  EXPECT_EQ(rows[0][0], 0x80);
  EXPECT_EQ(rows[1][0], 0x00);
  // 0xFF comes back as 0xF8: pixels 8 to 12 stay black and the 3 padding bits are cleared.
  EXPECT_EQ(rows[2][1], 0xF8);  // white beyond the width
  // The directory does not exist, so the failure must come back as false.
  EXPECT_FALSE(WriteBilevelTiff(backend_.dir() + "/missing/page.tif", page, 240));
}

}  // namespace
}  // namespace qscan
