/*
 * Extracts the preview bitmap stored in a DWG file and decodes such a bitmap into a picture. The
 * first step finds the preview section, copies its bitmap entry and puts a file header in front,
 * checking only what it needs to read and copy. The second step takes those bytes and checks the
 * headers, colour table and row sizes before it touches a pixel. The pixel offset computed by the
 * first is therefore tested by the second. No state is kept between the two.
 */
#include "thumbnail.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "qbase/files.h"
#include "render.h"

namespace pravlet {

namespace {

// The start of a DWG file's preview section.
constexpr unsigned char kPreviewSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                                0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
// 64 MiB, checked before the buffer for the bitmap is allocated.
constexpr std::uint32_t kLargestPreview = 64u << 20;
// 16,777,216 pixels, such as 4096 x 4096; bounds the memory the decoded picture takes.
constexpr std::uint64_t kMostPixels = 1u << 24;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// False on a short read too. The stream then stays failed, so callers stop at the first false.
bool ReadAt(std::ifstream& in, std::uint64_t at, void* to, std::size_t n) {
  in.seekg(static_cast<std::streamoff>(at));
  return static_cast<bool>(in.read(static_cast<char*>(to), static_cast<std::streamsize>(n)));
}

}  // namespace

int GetDrawingThumbnail(const std::string& path, std::vector<unsigned char>* image) {
  if (!image) return 1;
  // Cleared up front and filled only just before success, so a failure past this point leaves it
  // empty.
  image->clear();
  std::string ext = qbase::ExtensionOf(path);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".dwg") return 1;
  std::ifstream in(qbase::NativePath(path), std::ios::binary);
  if (!in) return 1;
  in.seekg(0, std::ios::end);
  const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
  // Releases 13 and later: "AC10nn", and the preview section's address at 0x0D.
  unsigned char head[0x11];
  if (!ReadAt(in, 0, head, sizeof head) || std::memcmp(head, "AC10", 4) != 0) return 1;
  const std::uint64_t section = Le32(head + 0x0D);
  unsigned char start[16 + 4 + 1];
  // The sum is made in 64 bits, so an address near 4 GiB cannot wrap round to a small one.
  if (section + sizeof start > size || !ReadAt(in, section, start, sizeof start) ||
      std::memcmp(start, kPreviewSentinel, 16) != 0)
    return 1;
  // The entries: code (1 header data, 2 bitmap, 3 metafile), start and size.
  const int count = start[20];
  for (int i = 0; i < count; ++i) {
    unsigned char entry[9];
    if (!ReadAt(in, section + sizeof start + 9 * static_cast<std::uint64_t>(i), entry, sizeof entry)) return 1;
    // The first bitmap entry decides: if it proves unusable, no later entry is tried.
    if (entry[0] != 2) continue;
    const std::uint64_t at = Le32(entry + 1), length = Le32(entry + 5);
    // At least 40 bytes keeps the header reads below, the last ending at byte 36, inside the
    // buffer.
    if (length < 40 || length > kLargestPreview || at + length > size) return 1;
    std::vector<unsigned char> dib(length);
    if (!ReadAt(in, at, dib.data(), dib.size())) return 1;
    // The file header in front: the pixels follow the information header and the colour
    // table (whether they really do is the reader's check).
    const std::uint32_t bits = Le16(dib.data() + 14), used = Le32(dib.data() + 32);
    const std::uint64_t colours = used ? used : bits <= 8 ? (1u << bits) : 0;
    // With a 40-byte header and 3 colours: 14 + 40 + 4 * 3 = 66.
    const std::uint64_t offset = 14 + static_cast<std::uint64_t>(Le32(dib.data())) + 4 * colours;
    image->assign(14, 0);
    (*image)[0] = 'B';
    (*image)[1] = 'M';
    PutLe32(image->data() + 2, static_cast<std::uint32_t>(14 + length));
    // An offset too large for the field is capped, not cut to its low bits, so MakeThumbnailBitmap
    // still finds it beyond the image and refuses it.
    PutLe32(image->data() + 10, static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, 0xFFFFFFFFu)));
    image->insert(image->end(), dib.begin(), dib.end());
    return 0;
  }
  return 1;
}

QImage MakeThumbnailBitmap(const std::vector<unsigned char>& image) {
  const std::uint64_t n = image.size();
  // Only a bitmap file image: one starting "MZ" (a program file) holds no bitmap header to
  // read, so it is taken for no thumbnail rather than read as one.
  if (n < 14 + 40 || image[0] != 'B' || image[1] != 'M') return {};
  const unsigned char* p = image.data();
  const unsigned char* h = p + 14;
  const std::uint64_t offset = Le32(p + 10), headerSize = Le32(h);
  const std::int32_t width = static_cast<std::int32_t>(Le32(h + 4)), height = static_cast<std::int32_t>(Le32(h + 8));
  const unsigned planes = Le16(h + 12), bits = Le16(h + 14);
  const std::uint32_t compression = Le32(h + 16), used = Le32(h + 32);
  if (headerSize < 40 || 14 + headerSize > n) return {};
  // INT32_MIN is refused because its magnitude does not fit a 32-bit int.
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1 || compression != 0) return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  if (static_cast<std::uint64_t>(width) * rows > kMostPixels) return {};
  const std::uint64_t colours = bits <= 8 ? (used ? used : (1u << bits)) : 0;
  if (bits <= 8 && colours > (1u << bits)) return {};
  const std::uint64_t table = 14 + headerSize;
  // A gap between table and pixels is accepted, an overlap is not.
  if (table + 4 * colours > n || offset < table + 4 * colours) return {};
  // Rows are padded to 4 bytes: 5 pixels of 8 bits give (40 + 31) / 32 * 4 = 8.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  // Dividing the remaining bytes avoids a large product; testing offset first keeps n - offset
  // from wrapping.
  if (offset > n || rows > (n - offset) / rowBytes) return {};

  std::vector<QRgb> palette(colours);
  const QRgb background = ColourFromIndex(256) & 0xFFFFFF;
  for (std::uint64_t i = 0; i < colours; ++i) {
    const unsigned char* c = p + table + 4 * i;
    palette[i] = qRgb(c[2], c[1], c[0]);
    // The table stores blue, green, red. White, black, red thus ends as black, white, red once the
    // first entry is replaced below.
    if (i > 0 && (palette[i] & 0xFFFFFF) == background) palette[i] = qRgb(255, 255, 255) ^ background;
  }
  // Done after the loop, whatever the first entry held. The palette is empty at 24 and 32 bits.
  if (!palette.empty()) palette[0] = 0xFF000000u | background;

  QImage out(width, static_cast<int>(rows), QImage::Format_RGB32);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const unsigned char* row = p + offset + rowBytes * r;
    const int y = height < 0 ? static_cast<int>(r) : static_cast<int>(rows - 1 - r);  // bottom-up unless negative
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      if (bits >= 24) {
        // At 32 bits the fourth byte of a pixel is ignored.
        const unsigned char* px = row + static_cast<std::uint64_t>(x) * (bits / 8);
        line[x] = qRgb(px[2], px[1], px[0]);
        continue;
      }
      const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits;
      // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 starts at bit 4, so the
      // shift is 8 - 4 - 4 = 0 and the low half is taken.
      const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      // A table may be shorter than the indices allow; an index past its end shows as background.
      line[x] = index < colours ? palette[index] : palette[0];
    }
  }
  return out;
}

}  // namespace pravlet
