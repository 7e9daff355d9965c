/*
 * Turns an image into a complete 24-bit bitmap file in memory, then hands those bytes to the file
 * writer in one piece. An empty buffer is the only failure signal between the two steps, so
 * nothing is written unless the whole file could be built.
 */
#include "bmpfile.h"

#include <cstdint>
#include <new>

#include "qbase/files.h"

namespace pravlet {

namespace {

// Stores the low byte first whatever the host's byte order; the caller must have sized the buffer.
void Put16(std::vector<unsigned char>* out, std::size_t at, std::uint16_t v) {
  (*out)[at] = v & 0xFF;
  (*out)[at + 1] = v >> 8;
}
void Put32(std::vector<unsigned char>* out, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) (*out)[at + k] = (v >> (8 * k)) & 0xFF;
}

}  // namespace

std::vector<unsigned char> MakeBmpFile(const QImage& source) try {
  if (source.isNull()) return {};
  // Gives 32 bits per pixel, which the cast to QRgb below relies on.
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return {};
  const std::uint32_t width = image.width(), height = image.height();
  // Rounds up to a multiple of 4: 5 pixels need 15 bytes and take 16.
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  // The image size the file announces; at least the padded rows for 24 bits.
  const std::uint32_t size = std::max<std::uint32_t>((width + 7) / 8 * 24 * height, row * height);
  const std::uint32_t offset = 14 + 40;
  std::vector<unsigned char> file(offset + size, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(&file, 2, offset + size);
  Put32(&file, 10, offset);
  Put32(&file, 14, 40);
  Put32(&file, 18, width);
  Put32(&file, 22, height);
  Put16(&file, 26, 1);
  Put16(&file, 28, 24);
  Put32(&file, 34, size);
  for (std::uint32_t y = 0; y < height; ++y) {
    // The first row in the file is the image's last, as a positive height means bottom-up.
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(height - 1 - y)));
    unsigned char* out = file.data() + offset + y * row;
    for (std::uint32_t x = 0; x < width; ++x) {
      out[3 * x] = qBlue(line[x]);
      out[3 * x + 1] = qGreen(line[x]);
      out[3 * x + 2] = qRed(line[x]);
    }
  }
  return file;
} catch (const std::bad_alloc&) {
  return {};
}

BmpWrite WriteBmpFile(const std::string& path, const QImage& image) {
  const std::vector<unsigned char> file = MakeBmpFile(image);
  // A null image ends here too, reported as kNoMemory.
  if (file.empty()) return BmpWrite::kNoMemory;
  return qbase::WriteFileSafely(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()))
             ? BmpWrite::kWritten
             : BmpWrite::kNotWritten;
}

}  // namespace pravlet
