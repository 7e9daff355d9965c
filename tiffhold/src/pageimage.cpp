/*
 * Decodes one page of a TIFF file into a QImage, answering failure with a null image.
 * ReadPageImage opens the file, moves to the page and checks its size before any pixel memory is
 * taken. It then hands untiled one-bit, single-sample pages to ReadBilevel and others within the
 * colour limit to ReadColour, both of which decode straight into the picture's own memory.
 */
#include "pageimage.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>

#include "rastkit/tiffstream.h"

namespace tiffhold {
namespace {

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// Larger pages are not decoded as colour: a page of a scan is bilevel.
constexpr std::uint64_t kMaxColourPixels = std::uint64_t{16} << 20;
// At one bit a pixel this limit is 256 MiB of picture; the colour limit, at four bytes a pixel, is
// 64 MiB.
constexpr std::uint64_t kMaxBilevelPixels = std::uint64_t{1} << 31;

QImage ReadBilevel(TIFF* tif, std::uint32_t width, std::uint32_t height) {
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_Mono);
  if (image.isNull()) return {};
  // Bit value 1 is black for min-is-white pages, white for min-is-black ones.
  const bool oneIsBlack = photometric == PHOTOMETRIC_MINISWHITE;
  image.setColorTable(
      {oneIsBlack ? qRgb(255, 255, 255) : qRgb(0, 0, 0), oneIsBlack ? qRgb(0, 0, 0) : qRgb(255, 255, 255)});
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  // QImage pads rows to four bytes, so a 101-pixel row has 13 bytes from libtiff and 16 here; a
  // longer scanline would overrun the row.
  if (lineSize <= 0 || lineSize > image.bytesPerLine()) return {};
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, image.scanLine(static_cast<int>(y)), y, 0) != 1) return {};
  }
  return image;
}

QImage ReadColour(TIFF* tif, std::uint32_t width, std::uint32_t height) {
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  if (image.isNull()) return {};
  // Four-byte pixels leave no row padding, so the picture serves as the single width * height
  // array libtiff fills.
  auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());
  if (TIFFReadRGBAImageOriented(tif, width, height, pixels, ORIENTATION_TOPLEFT, 0) != 1) return {};
  // libtiff gives A B G R from the high byte; the picture wants A R G B.
  for (std::uint64_t i = 0, n = std::uint64_t{width} * height; i < n; ++i) {
    const std::uint32_t p = pixels[i];
    pixels[i] = qRgba(static_cast<int>(TIFFGetR(p)), static_cast<int>(TIFFGetG(p)), static_cast<int>(TIFFGetB(p)),
                      static_cast<int>(TIFFGetA(p)));
  }
  return image;
}

}  // namespace

QImage ReadPageImage(const std::string& path, int page) {
  std::unique_ptr<TIFF, TiffCloser> tif(rastkit::OpenTiffPath(path, "r"));
  // Pages count from 1, libtiff directories from 0.
  if (!tif || page < 1 || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page - 1))) return {};
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  // Multiplied in 64 bits: 70000 x 70000 would wrap in 32 and slip under the limits.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return {};
  if (bits == 1 && samples == 1 && !TIFFIsTiled(tif.get()) && pixels <= kMaxBilevelPixels) {
    return ReadBilevel(tif.get(), width, height);
  }
  if (pixels > kMaxColourPixels) return {};
  return ReadColour(tif.get(), width, height);
}

}  // namespace tiffhold
