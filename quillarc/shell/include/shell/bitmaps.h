// Bitmap utilities: a copy of a window's client area, a rectangle of a device as a
// device-independent bitmap (DIB), and a bilevel DIB written as a .BMP file.
// Devices here are true colour with no palettes, so no system palette is built and a
// device bitmap is a QImage; the DIB of a screen rectangle is always 24-bit.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "qui/dc.h"
#include "qui/wnd.h"

namespace quillarc {

// The 40-byte BITMAPINFOHEADER.
struct BitmapInfoHeader {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 1;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

// Bytes of one row of a DIB: bits x width rounded up to whole 32-bit words.
inline std::uint32_t DibRowBytes(int width, int bits) {
  return static_cast<std::uint32_t>((static_cast<long long>(bits) * width + 31) / 32 * 4);
}

// A copy of the window's client area as it is drawn (null image without a window).
QImage CaptureWindowBitmap(qui::CWnd* window);
// The rectangle (device units) of the device's image as a 24-bit DIB: the header, then
// the rows bottom row first; empty when the rectangle holds nothing.
std::vector<std::uint8_t> CopyScreenRectToDib(qui::CDC* dc, const qui::CRect& rect);
// A bilevel DIB as a .BMP file: the 14-byte file header, the header and its two colour
// entries, then biSizeImage bytes of rows. 1 written; 0 (message 50016) when the file
// cannot be written, the target then left as it was.
int WriteDibToBmp(const std::string& path, const BitmapInfoHeader& header, const std::uint32_t colours[2],
                  const std::uint8_t* bits);

}  // namespace quillarc
