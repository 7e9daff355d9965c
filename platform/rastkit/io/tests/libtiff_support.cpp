/*
 * Runs bilevel images through libtiff inside a memory buffer, so that its coder can check or feed
 * another one. Both directions write a complete one-strip TIFF, close it and reopen the same
 * buffer for reading. Encoding puts packed rows in and takes the raw strip out, and decoding puts
 * a raw strip in and takes packed rows out. The handle passed to the callbacks is a MemoryFile
 * local to the calling function, so its bytes survive TIFFClose and carry the image to the second
 * pass.
 */
#include "libtiff_support.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace rastkit::testing {

namespace {

// A growable in-memory file for TIFFClientOpen.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  toff_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  // A position past the end counts as nothing left, since the unsigned subtraction would wrap.
  // With 10 bytes and pos 8, a read of 4 takes 2.
  const toff_t left = f->pos < f->bytes.size() ? f->bytes.size() - f->pos : 0;
  const tmsize_t take = static_cast<tmsize_t>(std::min<toff_t>(left, static_cast<toff_t>(n)));
  if (take > 0) std::memcpy(buf, f->bytes.data() + f->pos, static_cast<std::size_t>(take));
  f->pos += static_cast<toff_t>(take);
  return take;
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  // Growing before the copy also covers a write after a seek past the end; resize fills the gap
  // with zeros.
  if (f->bytes.size() < f->pos + static_cast<toff_t>(n)) f->bytes.resize(f->pos + static_cast<toff_t>(n));
  std::memcpy(f->bytes.data() + f->pos, buf, static_cast<std::size_t>(n));
  f->pos += static_cast<toff_t>(n);
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  if (whence == SEEK_CUR) off += f->pos;
  if (whence == SEEK_END) off += f->bytes.size();
  f->pos = off;
  return off;
}
// Nothing is released here, because the buffer is read again after TIFFClose.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
// Returning 0 declines mapping, so libtiff reads through MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

TIFF* Open(MemoryFile& f, const char* mode) {
  return TIFFClientOpen("memory", mode, &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

void SetFields(TIFF* tif, std::int32_t width, std::int32_t height, ReferenceCoding coding) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_FILLORDER, coding.fillOrder);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, coding.compression);
  // This must follow the compression tag, because libtiff knows the Group 3 options only once that
  // codec is selected.
  if (coding.compression == COMPRESSION_CCITTFAX3) {
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, coding.t4options);
  }
}

}  // namespace

std::vector<std::uint8_t> LibtiffEncode(const BitRows& page, ReferenceCoding coding) {
  MemoryFile f;
  TIFF* tif = Open(f, "w");
  SetFields(tif, page.width, page.height, coding);
  TIFFWriteEncodedStrip(tif, 0, const_cast<std::uint8_t*>(page.bits.data()), static_cast<tmsize_t>(page.bits.size()));
  // Closing writes the directory, without which the buffer can't be opened for reading.
  TIFFClose(tif);
  f.pos = 0;
  tif = Open(f, "r");
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
  TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  TIFFClose(tif);
  return strip;
}

bool LibtiffDecode(const std::vector<std::uint8_t>& strip, std::int32_t width, std::int32_t height,
                   ReferenceCoding coding, BitRows& page) {
  MemoryFile f;
  TIFF* tif = Open(f, "w");
  SetFields(tif, width, height, coding);
  TIFFWriteRawStrip(tif, 0, const_cast<std::uint8_t*>(strip.data()), static_cast<tmsize_t>(strip.size()));
  TIFFClose(tif);
  f.pos = 0;
  tif = Open(f, "r");
  MakeBitRows(width, height, page);
  const tmsize_t got = TIFFReadEncodedStrip(tif, 0, page.bits.data(), static_cast<tmsize_t>(page.bits.size()));
  TIFFClose(tif);
  // Both a short result and the -1 of an error differ from the full page size.
  return got == static_cast<tmsize_t>(page.bits.size());
}

}  // namespace rastkit::testing
