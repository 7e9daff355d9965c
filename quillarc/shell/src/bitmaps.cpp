/*
 * Copies window and screen pixels into images or in-memory bitmaps, and writes bitmaps to BMP
 * files. CopyScreenRectToDib returns one buffer, a header directly followed by 24-bit rows, while
 * WriteDibToBmp takes header, two palette entries and bits separately. Both lay the header out
 * field by field through PutHeader.
 */
#include "shell/bitmaps.h"

#include "qbase/binio.h"
#include "qbase/files.h"
#include "qui/msgbox.h"

namespace quillarc {

namespace {

constexpr unsigned kCannotSaveMessage = 50016;
// File header, info header and two four-byte palette entries: 62 bytes, which is also the offset
// of the pixel bits.
constexpr std::uint32_t kBmpHeaderBytes = 14 + 40 + 8;

void PutHeader(qbase::ByteWriter& out, const BitmapInfoHeader& h) {
  out.U32(h.biSize);
  out.I32(h.biWidth);
  out.I32(h.biHeight);
  out.U16(h.biPlanes);
  out.U16(h.biBitCount);
  out.U32(h.biCompression);
  out.U32(h.biSizeImage);
  out.I32(h.biXPelsPerMeter);
  out.I32(h.biYPelsPerMeter);
  out.U32(h.biClrUsed);
  out.U32(h.biClrImportant);
}

}  // namespace

QImage CaptureWindowBitmap(qui::CWnd* window) {
  if (!window || !window->PixelBuffer()) return QImage();
  const qui::CRect client = window->GetClientRect();
  return window->PixelBuffer()->copy(0, 0, client.Width(), client.Height());
}

std::vector<std::uint8_t> CopyScreenRectToDib(qui::CDC* dc, const qui::CRect& rect) {
  const QImage* image = dc ? dc->GetImage() : nullptr;
  if (!image || rect.IsRectEmpty()) return {};
  // QImage::copy zero-fills whatever lies outside the image, so the part keeps the full size of
  // rect.
  const QImage part = image->copy(rect.left, rect.top, rect.Width(), rect.Height());
  BitmapInfoHeader header;
  header.biWidth = part.width();
  header.biHeight = part.height();
  header.biBitCount = 24;
  const std::uint32_t row = DibRowBytes(part.width(), 24);
  header.biSizeImage = row * static_cast<std::uint32_t>(part.height());
  qbase::ByteWriter out;
  PutHeader(out, header);
  // A positive height means the bottom row is stored first.
  for (int y = part.height() - 1; y >= 0; --y) {
    for (int x = 0; x < part.width(); ++x) {
      const QRgb p = part.pixel(x, y);
      out.U8(static_cast<std::uint8_t>(qBlue(p)));
      out.U8(static_cast<std::uint8_t>(qGreen(p)));
      out.U8(static_cast<std::uint8_t>(qRed(p)));
    }
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and one zero.
    out.Zeros(row - static_cast<std::uint32_t>(part.width()) * 3);
  }
  return out.take();
}

int WriteDibToBmp(const std::string& path, const BitmapInfoHeader& header, const std::uint32_t colours[2],
                  const std::uint8_t* bits) {
  qbase::ByteWriter out;
  out.U16(0x4D42);
  out.U32(header.biSizeImage + kBmpHeaderBytes);
  out.U16(0);
  out.U16(0);
  out.U32(kBmpHeaderBytes);
  PutHeader(out, header);
  out.U32(colours[0]);
  out.U32(colours[1]);
  // biSizeImage must be set and bits must hold that many bytes. Commit runs only after both writes
  // succeed.
  qbase::SafeFileWriter file(path);
  if (!file.Write(out.data().data(), out.size()) || !file.Write(bits, header.biSizeImage) || !file.Commit()) {
    qui::MessageBoxId(kCannotSaveMessage, qui::MB_OK | qui::MB_ICONERROR);
    return 0;
  }
  return 1;
}

}  // namespace quillarc
