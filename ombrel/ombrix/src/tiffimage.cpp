/*
 * Decodes TIFF data through libtiff into one 32-bit value per pixel, edits and draws that array,
 * and encodes it again. Loading runs from Load through FromTiff, which weighs the header's claims
 * against the bytes held before it sets aside pixels; writing runs from Write through ToTiff. Both
 * directions give libtiff an in-memory Stream by way of the client procedures, while IsMonoImage
 * opens a path directly. Code that changes the size must keep pixels_ at width_ times height_
 * values, because At indexes it unchecked.
 */
#include "ombrix/tiffimage.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ombrel/file.h"
#include "ombrel/rasterdc.h"

namespace ombrix {

namespace {

// A TIFF stream in memory for libtiff's client procedures.
struct Stream {
  std::vector<unsigned char> bytes;
  // May lie past the end after a seek: a read there yields nothing, a write fills the gap.
  std::size_t at = 0;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<Stream*>(h);
  // Capping the position first keeps the unsigned subtraction from wrapping: at 120 in a stream of
  // 100 bytes it gives 100 - 100 = 0.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), s->bytes.size() - std::min(s->at, s->bytes.size()));
  if (n) std::memcpy(buf, s->bytes.data() + s->at, n);
  s->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<Stream*>(h);
  const std::size_t n = static_cast<std::size_t>(size);
  // Grows only when the write passes the end, so a seek back overwrites bytes already written, as
  // libtiff does to patch its header.
  if (s->at + n > s->bytes.size()) s->bytes.resize(s->at + n);
  std::memcpy(s->bytes.data() + s->at, buf, n);
  s->at += n;
  return size;
}
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Stream*>(h);
  const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(s->at)
                                                                         : static_cast<std::int64_t>(s->bytes.size());
  // The offset type is unsigned; the signed cast lets backward seeks work. A target before the
  // start fails and leaves the position alone.
  const std::int64_t to = base + static_cast<std::int64_t>(off);
  if (to < 0) return static_cast<toff_t>(-1);
  s->at = static_cast<std::size_t>(to);
  return static_cast<toff_t>(to);
}
// The caller owns the Stream, so its bytes outlive TIFFClose; ToTiff depends on that.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<toff_t>(static_cast<Stream*>(h)->bytes.size()); }
// Returning 0 declines memory mapping, which leaves libtiff to read through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

TIFF* OpenStream(Stream* s, const char* mode) {
  return TIFFClientOpen("picture", mode, s, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc);
}

constexpr std::uint32_t kWhite = 0xFFFFFF;

// The most bytes one stored byte can decode to under the compression: a run-length code gives
// 128 bytes for two, a fax row can take a single bit, an LZW code of 9 bits up to 4096 bytes,
// a deflate stream about 1032 bytes a byte. Unknown schemes get the largest of these.
std::uint64_t Expansion(std::uint16_t compression, std::uint32_t width) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    // At one bit a row, a byte holds eight rows of width / 8 bytes, hence width bytes: for width
    // 4096, 8 rows of 512. The minimum of 8 serves widths below 8, where a row still takes a whole
    // byte.
    case COMPRESSION_CCITTFAX4: return std::max<std::uint64_t>(8, std::uint64_t{width});
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    default: return std::max<std::uint64_t>(4096, std::uint64_t{width});
  }
}

// Whether the file holds data enough for the picture its header describes: every strip or
// tile lies inside the file, and their bytes can decode to the picture's samples. A header
// alone must not make the reader set aside the memory of a picture it cannot fill.
bool DataCoversPicture(TIFF* tif, std::size_t file_bytes, std::uint32_t w, std::uint32_t h, std::uint16_t bits,
                       std::uint16_t samples) {
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const std::uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::uint64_t stored = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
    const std::uint64_t size = TIFFGetStrileByteCount(tif, i);
    // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids an
    // overflow in offset + size. A single empty strip rejects the picture.
    if (size == 0 || offset > file_bytes || size > file_bytes - offset) return false;
    stored += size;
  }
  const std::uint64_t row_bytes = (std::uint64_t{w} * bits * samples + 7) / 8;
  // A 4096 by 4096 one-bit Group 4 picture needs 512 * 4096 = 2097152 bytes; 4 stored bytes give
  // at most 4 * 4096 = 16384, so it is refused. The caller's limit of 65535 on w and h keeps the
  // left product within 64 bits.
  return row_bytes * h <= stored * Expansion(compression, w);
}

}  // namespace

CzvTiffImage::CzvTiffImage(unsigned width, unsigned height, double dpi, bool mono, std::vector<std::uint32_t> pixels)
    : width_(width), height_(height), dpi_(dpi > 0 ? dpi : 200.0), mono_(mono), pixels_(std::move(pixels)) {
  // Pads a short array with paper, or cuts a long one, to the exact size At expects.
  pixels_.resize(static_cast<std::size_t>(width_) * height_, mono_ ? 0u : kWhite);
}

std::unique_ptr<CzvTiffImage> CzvTiffImage::FromTiff(const std::vector<unsigned char>& bytes) {
  Stream s{bytes, 0};
  TIFF* tif = OpenStream(&s, "rm");
  if (!tif) return nullptr;
  std::uint32_t w = 0, h = 0;
  std::uint16_t bits = 1, samples = 1, unit = RESUNIT_INCH;
  float xres = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  // With no resolution stored, dpi stays 0 and the constructor substitutes 200.
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres)) xres = 0;
  double dpi = unit == RESUNIT_CENTIMETER ? xres * 2.54 : xres;
  std::unique_ptr<CzvTiffImage> out;
  // The order matters: the size limits and the data check must pass before the pixel vector is
  // allocated.
  if (w > 0 && h > 0 && w <= 65535 && h <= 65535 && DataCoversPicture(tif, bytes.size(), w, h, bits, samples)) {
    // The picture's own pixels are made from the decoded ones in place.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    if (TIFFReadRGBAImageOriented(tif, w, h, pixels.data(), ORIENTATION_TOPLEFT, 0)) {
      const bool mono = bits == 1 && samples == 1;
      // libtiff has already applied the photometric tag, so dark means ink whichever way the file
      // stores its bits.
      for (std::uint32_t& p : pixels)  // ABGR: red in the low byte, as 0x00BBGGRR
        p = mono ? (TIFFGetR(p) < 128 ? 1u : 0u) : (p & 0xFFFFFF);
      out = std::make_unique<CzvTiffImage>(w, h, dpi, mono, std::move(pixels));
    }
  }
  TIFFClose(tif);
  return out;
}

std::vector<unsigned char> CzvTiffImage::ToTiff() const {
  Stream s;
  TIFF* tif = OpenStream(&s, "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width_);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height_);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi_));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi_));
  // The whole picture goes into one strip.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height_);
  bool ok = true;
  if (mono_) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Zero bits are white here, so ink sets a bit without inversion.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    std::vector<unsigned char> row((width_ + 7) / 8);
    for (unsigned y = 0; y < height_ && ok; ++y) {
      std::fill(row.begin(), row.end(), 0);
      // Bits fill from the high end: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      for (unsigned x = 0; x < width_; ++x)
        if (At(x, y)) row[x / 8] = static_cast<unsigned char>(row[x / 8] | (0x80 >> (x % 8)));
      ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
  } else {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    std::vector<unsigned char> row(static_cast<std::size_t>(width_) * 3);
    for (unsigned y = 0; y < height_ && ok; ++y) {
      for (unsigned x = 0; x < width_; ++x) {
        const std::uint32_t p = At(x, y);
        row[x * 3] = p & 0xFF, row[x * 3 + 1] = (p >> 8) & 0xFF, row[x * 3 + 2] = (p >> 16) & 0xFF;
      }
      ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
  }
  // Closing flushes pending data and the directory into the stream, so the bytes are complete only
  // after it.
  TIFFClose(tif);
  return ok ? s.bytes : std::vector<unsigned char>();
}

void CzvTiffImage::MirrorLeftRight() {
  for (unsigned y = 0; y < height_; ++y)
    std::reverse(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_,
                 pixels_.begin() + static_cast<std::ptrdiff_t>(y + 1) * width_);
}

void CzvTiffImage::MirrorTopBottom() {
  // Half the height suffices because each swap settles two rows; the middle row of an odd height
  // stays put.
  for (unsigned y = 0; y < height_ / 2; ++y)
    std::swap_ranges(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_,
                     pixels_.begin() + static_cast<std::ptrdiff_t>(y + 1) * width_,
                     pixels_.begin() + static_cast<std::ptrdiff_t>(height_ - 1 - y) * width_);
}

void CzvTiffImage::Rotate(const double* sine, const double* cosine) {
  const double s = *sine, c = *cosine;
  // The turned picture's bounds; each new pixel takes the source pixel under its centre
  // (anticlockwise as the page is seen, so y of the pixels runs downwards).
  const double w = width_, h = height_;
  // A 100 by 50 picture with sine 1 and cosine 0 becomes 50 by 100. Rounding absorbs tiny residues
  // in the sine and cosine.
  const unsigned nw = static_cast<unsigned>(std::lround(std::fabs(w * c) + std::fabs(h * s)));
  const unsigned nh = static_cast<unsigned>(std::lround(std::fabs(w * s) + std::fabs(h * c)));
  if (!nw || !nh) return;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(nw) * nh, mono_ ? 0u : kWhite);
  for (unsigned y = 0; y < nh; ++y)
    for (unsigned x = 0; x < nw; ++x) {
      const double dx = x + 0.5 - nw / 2.0, dy = -(y + 0.5 - nh / 2.0);
      // Turns the new pixel's centre back into the source. In that quarter turn, new pixel (10,
      // 99) has dx = -14.5 and dy = -49.5, giving source (0.5, 10.5), the left column. Points
      // outside the source stay paper.
      const double sx = c * dx + s * dy + w / 2.0, sy = -(-s * dx + c * dy) + h / 2.0;
      if (sx >= 0 && sy >= 0 && sx < w && sy < h)
        out[static_cast<std::size_t>(y) * nw + x] = At(static_cast<unsigned>(sx), static_cast<unsigned>(sy));
    }
  // Replaced only after the loop, since At reads the old pixels with the old width.
  width_ = nw, height_ = nh, pixels_ = std::move(out);
}

int CzvTiffImage::Reverse() {
  // Applying it twice restores the picture; the mask keeps the unused top byte zero.
  for (std::uint32_t& p : pixels_) p = mono_ ? (p ? 0u : 1u) : (~p & 0xFFFFFF);
  return 1;
}

void CzvTiffImage::Draw(ombrel::CDC* dc, int left, int top, double fx, double fy, ombrel::COLORREF foreground,
                        ombrel::COLORREF background) const {
  const int w = static_cast<int>(std::lround(width_ * fx)), h = static_cast<int>(std::lround(height_ * fy));
  // Also covers an empty picture, so height_ - 1 and width_ - 1 below cannot wrap.
  if (w <= 0 || h <= 0 || w > 32768 || h > 32768) return;
  ombrel::CKBitmap out(w, h);
  for (int y = 0; y < h; ++y) {
    // Takes the nearest source row at or above: with fy = 2, y = 19 gives 9.5 and so row 9. The
    // cap guards against the division rounding up past the last row.
    const unsigned sy = std::min(height_ - 1, static_cast<unsigned>(y / fy));
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = At(std::min(width_ - 1, static_cast<unsigned>(x / fx)), sy);
      out.At(x, y) = mono_ ? (p ? foreground : background) : p;
    }
  }
  dc->PutPixels(left, top, out);
}

bool CzvTiffImage::Write(ombrel::CKFile* file) const {
  const std::vector<unsigned char> bytes = ToTiff();
  return !bytes.empty() && file->Write(bytes.data(), bytes.size());
}

int CzvTiffLibrary::IsMonoImage(const char* path, int* value) {
  *value = 0;
  // Reads only the tags, without decoding, and applies the same one-bit, one-sample test as
  // FromTiff.
  TIFF* tif = path ? TIFFOpen(path, "rm") : nullptr;
  if (!tif) return 0;
  std::uint16_t bits = 1, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFClose(tif);
  *value = bits == 1 && samples == 1 ? 100 : 24;
  return 1;
}

std::unique_ptr<ombrel::CzvImage> CzvTiffLibrary::Load(ombrel::CKFile* file, int, int) {
  const std::int64_t n = file->GetLength();
  // Rewinds first, so the result doesn't depend on the file's current position.
  if (n <= 0 || n > (std::int64_t(1) << 31) || !file->Seek(0, ombrel::CKFile::begin)) return nullptr;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
  if (!file->Read(bytes.data(), bytes.size())) return nullptr;
  return CzvTiffImage::FromTiff(bytes);
}

void CzvTiffLibrary::Install() {
  // Static because the installed pointer must stay valid after this returns; repeated calls
  // install the same object.
  static CzvTiffLibrary library;
  ombrel::CzvImage::s_SetLibrary(&library);
}

}  // namespace ombrix
