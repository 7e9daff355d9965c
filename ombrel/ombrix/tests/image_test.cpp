// Raster image entities with TIFF pictures: regions and corners, turning and mirroring
// about the picture, drawing with the entity's colours (printing on white), the picture
// record, and pictures read and written as TIFF streams that libtiff's own tools accept.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/file.h"
#include "ombrel/image.h"
#include "ombrel/rasterdc.h"
#include "ombrel/transform.h"
#include "ombrix/tiffimage.h"

// The bytes of the blocks of 64 KiB or more asked of operator new since the last reset, so that
// a test can see what a reader sets aside for a picture.
std::atomic<std::size_t> g_image_test_large_new{0};

void* operator new(std::size_t bytes) {
  if (bytes >= std::size_t{64} << 10) g_image_test_large_new += bytes;
  if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
  throw std::bad_alloc();
}
// The replaced pair takes its blocks from malloc; the compiler cannot see that through the
// inlined standard allocator and would warn of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace ombrel {
namespace {

using ombrix::CzvTiffImage;

// A monochrome picture at 1 pixel a millimetre with ink in its left column.
std::unique_ptr<CzvTiffImage> Picture(unsigned w, unsigned h) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, 0);
  for (unsigned y = 0; y < h; ++y) px[static_cast<std::size_t>(y) * w] = 1;
  return std::make_unique<CzvTiffImage>(w, h, 25.4, true, std::move(px));
}

std::string TempPath(const char* name) { return ::testing::TempDir() + name; }

TEST(RasterImage, RegionCornersAndTransforms) {
  CMxBase db;
  CMxImgEnt e;
  CKDReg2D r;
  EXPECT_EQ(e.ckGetReg2D(&r), 0);  // no picture yet
  EXPECT_EQ(e.ckGetFeatureVts(nullptr), 1);
  e.m_picture = Picture(100, 50);
  e.m_scale = 2, e.m_origin = {10, 20};
  e.ckCalReg2D(&r, &db);
  EXPECT_EQ(r.xmin, 10);
  EXPECT_EQ(r.ymin, 20);
  EXPECT_NEAR(r.xmax, 210, 1e-9);
  EXPECT_NEAR(r.ymax, 120, 1e-9);
  tagDVT2D c[4];
  EXPECT_EQ(e.ckGetFeatureVts(c), 4);
  EXPECT_NEAR(c[1].x, 210, 1e-9);
  EXPECT_NEAR(c[3].y, 120, 1e-9);

  e.ckRotate({0, 0}, 0, 1, &db);  // no turn: untouched
  EXPECT_EQ(e.m_picture->PixelWidth(), 100u);
  e.ckRotate({110, 70}, 1, 0, &db);  // a quarter turn about the picture's centre keeps it
  EXPECT_EQ(e.m_picture->PixelWidth(), 50u);
  EXPECT_NEAR(e.m_reg.xmin + e.m_reg.dx() / 2, 110, 1e-9);
  EXPECT_NEAR(e.m_reg.ymin + e.m_reg.dy() / 2, 70, 1e-9);
  EXPECT_NEAR(e.m_reg.dy(), 200, 1e-9);
  // Turned anticlockwise, the left column of ink lies along the bottom.
  auto* p = static_cast<CzvTiffImage*>(e.m_picture.get());
  EXPECT_EQ(p->At(10, 99), 1u);
  EXPECT_EQ(p->At(10, 0), 0u);

  // Mirrored about the vertical line through its centre: the ink goes to the other side.
  CMxImgEnt m;
  m.m_picture = Picture(10, 4);
  m.ckCalReg2D(nullptr, &db);
  const tagDVT2D axis{5, 0};
  m.ckMirror(&axis, 1, 0, &db);
  auto* q = static_cast<CzvTiffImage*>(m.m_picture.get());
  EXPECT_EQ(q->At(9, 2), 1u);
  EXPECT_EQ(q->At(0, 2), 0u);
  EXPECT_NEAR(m.m_origin.x, 0, 1e-12);
  // The transform entry a group uses mirrors it the same way: about the line x = 15 the
  // picture lands on (20, 0)-(30, 4), its ink back on the left.
  CKTrans mirror;
  mirror.ckInitAsMirror({15, 0}, 1.0, 0.0);
  m.ckTrans(mirror, &db);
  EXPECT_EQ(q->At(0, 2), 1u);
  EXPECT_EQ(m.m_picture->PixelWidth(), 10u);
  EXPECT_NEAR(m.m_origin.x, 20, 1e-12);
  mirror.ckInitAsMirror({0, 10}, 0.0, 1.0);  // the line y = 10: (20, 16)-(30, 20)
  m.ckTrans(mirror, &db);
  EXPECT_NEAR(m.m_origin.y, 16, 1e-12);
  static_cast<CMxEnt&>(m)._ckMirrorY({25, 0}, &db);  // about its own centre line: the ink flips
  EXPECT_EQ(q->At(9, 2), 1u);
  EXPECT_NEAR(m.m_origin.x, 20, 1e-12);

  std::unique_ptr<CKObjMix> copy(e.ckDup());
  EXPECT_NE(static_cast<CMxImgEnt*>(copy.get())->m_picture.get(), e.m_picture.get());
}

class PrintingSurface : public CKRasterDC {
 public:
  using CKRasterDC::CKRasterDC;
  bool IsPrinting() const override { return printing; }
  bool printing = false;
};

TEST(RasterImage, DrawsInTheEntitysColours) {
  kMixLoadEnv(nullptr, 0);
  CMxBase db;
  CMxImgEnt e;
  e.m_picture = Picture(10, 10);
  e.m_attr.m_color = 3;
  e.m_origin = {0, 0};
  e.ckCalReg2D(nullptr, &db);
  CKBitmap bitmap(40, 40, 0x123456);
  PrintingSurface surface(&bitmap);
  CKDC dc;
  dc.kInit(5, 35, 2, -2);  // 2 pixels a millimetre: the picture covers (5, 15)-(25, 35)
  dc.m_pDC = &surface;
  dc.m_pBase = &db;
  struct Case {
    bool printing;
    COLORREF background, ink, paper;
  } cases[] = {
      {false, CKUi::sm_rgbBkg, CKUi::sm_rgbs[2], CKUi::sm_rgbBkg},
      {true, 0, CKUi::sm_rgbs[2] == 0xFFFFFF ? 0u : CKUi::sm_rgbs[2], 0xFFFFFF},
  };
  const COLORREF saved = CKUi::sm_rgbBkg;
  for (const Case& c : cases) {
    CKUi::sm_rgbBkg = c.background;
    surface.printing = c.printing;
    bitmap.Fill(0x123456);
    e.ckDraw(&dc);
    EXPECT_EQ(bitmap.At(5, 20), c.ink) << c.printing;    // the left column, two pixels wide
    EXPECT_EQ(bitmap.At(6, 34), c.ink) << c.printing;
    EXPECT_EQ(bitmap.At(10, 20), c.paper) << c.printing;
    EXPECT_EQ(bitmap.At(4, 20), 0x123456u) << c.printing;  // nothing outside the picture
    EXPECT_EQ(bitmap.At(10, 14), 0x123456u) << c.printing;
  }
  CKUi::sm_rgbBkg = saved;
}

TEST(RasterImage, RecordsAndTiffStreams) {
  CMxImgEnt none;
  CKMemFile empty;
  EXPECT_EQ(none._ckWrite(&empty), 1);
  ASSERT_EQ(empty.Bytes().size(), 34u);
  EXPECT_EQ(empty.Bytes()[0], 0);
  EXPECT_EQ(empty.Bytes()[30], 0);
  EXPECT_EQ(none._ckWrite(nullptr), 0);

  CMxImgEnt e;
  e.m_picture = Picture(37, 23);
  e.m_over = 1;
  CKMemFile file;
  ASSERT_EQ(e._ckWrite(&file), 1);
  const std::vector<unsigned char>& b = file.Bytes();
  ASSERT_GT(b.size(), 34u);
  EXPECT_EQ(b[0] | b[1] << 8, 100);
  const std::uint32_t n = b[30] | b[31] << 8 | b[32] << 16 | std::uint32_t(b[33]) << 24;
  ASSERT_EQ(n, b.size() - 34);
  const std::vector<unsigned char> data(b.begin() + 34, b.end());

  // Read back by libtiff's own tool: Group 4, the size, one bit a pixel.
  const std::string path = TempPath("picture.tif");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  std::FILE* pipe = popen(("tiffinfo " + path + " 2>&1").c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string info;
  for (char buf[256]; std::fgets(buf, sizeof buf, pipe);) info += buf;
  const int status = pclose(pipe);
  ASSERT_EQ(status, 0) << "tiffinfo is missing: install libtiff-tools (scripts/setup)\n" << info;
  EXPECT_NE(info.find("Image Width: 37 Image Length: 23"), std::string::npos) << info;
  EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;

  // The stream reads back pixel for pixel, and the entity loads it through the library.
  std::unique_ptr<CzvTiffImage> back = CzvTiffImage::FromTiff(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Kind(), 100);
  EXPECT_EQ(back->At(0, 22), 1u);
  EXPECT_EQ(back->At(1, 22), 0u);
  EXPECT_NEAR(back->Width(), 37, 1e-3);

  ombrix::CzvTiffLibrary::Install();
  CMxBase db;
  CMxImgEnt loaded;
  ASSERT_EQ(loaded.LoadImageObjectFile(path.c_str(), &db), 1);
  EXPECT_EQ(loaded.IsMonoImage(), 1);
  EXPECT_NEAR(loaded.m_reg.dx(), 37, 1e-3);
  const std::string junk = TempPath("junk.tif");
  std::ofstream(junk) << "not a picture";
  EXPECT_EQ(loaded.LoadImageObjectFile(junk.c_str(), &db), 0);
  EXPECT_EQ(loaded.m_picture->PixelWidth(), 37u);  // the previous picture stays
  EXPECT_EQ(loaded.LoadImageObjectFile(TempPath("missing.tif").c_str(), &db), 0);
  CzvImage::s_SetLibrary(nullptr);
}


// A little-endian TIFF header of a 1-bit Group 4 picture whose one strip is said to hold
// `strip_bytes` bytes at `strip_at`.
std::vector<unsigned char> HeaderOnlyTiff(std::uint32_t side, std::uint32_t strip_at, std::uint32_t strip_bytes) {
  const std::uint16_t tags[][3] = {{256, 4, 0}, {257, 4, 0}, {258, 3, 1}, {259, 3, 4}, {262, 3, 0},
                                   {273, 4, 0}, {277, 3, 1}, {278, 4, 0}, {279, 4, 0}};
  std::vector<unsigned char> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> 8 * i));
  };
  put(std::size(tags), 2);
  for (const auto& t : tags) {
    put(t[0], 2);
    put(t[1], 2);
    put(1, 4);
    const std::uint32_t v = t[0] == 256 || t[0] == 257 || t[0] == 278 ? side
                            : t[0] == 273                             ? strip_at
                            : t[0] == 279                             ? strip_bytes
                                                                      : t[2];
    put(v, 4);
  }
  put(0, 4);
  return b;
}

TEST(RasterImage, AHeaderAloneSetsAsideNoPicture) {
  // Strips past the file's end, or too short to decode to the picture: nothing is read, and
  // nothing the size of the picture is asked for.
  for (const auto& [at, bytes] : {std::pair<std::uint32_t, std::uint32_t>{4096, 100}, {120, 0}, {120, 4}}) {
    std::vector<unsigned char> file = HeaderOnlyTiff(4096, at, bytes);
    file.resize(std::max<std::size_t>(file.size(), 124), 0);
    g_image_test_large_new = 0;
    EXPECT_FALSE(CzvTiffImage::FromTiff(file)) << at << " " << bytes;
    EXPECT_EQ(g_image_test_large_new.load(), 0u) << at << " " << bytes;
  }
  // A picture that decodes is read with one block of its pixels, not two.
  std::unique_ptr<CzvTiffImage> small = Picture(300, 200);
  const std::vector<unsigned char> data = small->ToTiff();
  g_image_test_large_new = 0;
  ASSERT_TRUE(CzvTiffImage::FromTiff(data));
  EXPECT_EQ(g_image_test_large_new.load(), std::size_t{300} * 200 * 4);
}

}  // namespace
}  // namespace ombrel
