// Ombrel's readers of outside files. An input that begins with "[" is a font table (the ini
// file of old drawings' fonts, CMxFont::ckReadV4File), whose names are then looked up; any
// other is the TIFF picture of a raster image entity (ombrix's CzvTiffImage::FromTiff), which,
// when it reads, is mirrored, turned, reversed and written back and read again.
#include <cmath>
#include <vector>

#include "fuzz_support.h"
#include "ombrel/text.h"
#include "ombrix/tiffimage.h"

namespace {

// Edits are made only on pictures this small: a picture that reads may be as large as its
// file decodes to, and the edits' cost is not the reader's.
constexpr double kMostEditedPixels = 4e6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == '[') {
    const std::string path = fuzz::PutFile("fonts.ini", data, size);
    ombrel::CMxFont table;
    table.ckReadV4File(path.c_str());
    for (int id = -2; id < 40; ++id)
      if (table.ckGetFontName(id) == nullptr) fuzz::Fail("a font table without a name for an id");
    return 0;
  }
  std::unique_ptr<ombrix::CzvTiffImage> picture = ombrix::CzvTiffImage::FromTiff({data, data + size});
  if (picture == nullptr) return 0;
  if (static_cast<double>(picture->PixelWidth()) * picture->PixelHeight() > kMostEditedPixels) return 0;
  picture->MirrorLeftRight();
  picture->MirrorTopBottom();
  const double sine = std::sin(0.3), cosine = std::cos(0.3);
  picture->Rotate(&sine, &cosine);
  picture->Reverse();
  if (static_cast<double>(picture->PixelWidth()) * picture->PixelHeight() <= kMostEditedPixels &&
      ombrix::CzvTiffImage::FromTiff(picture->ToTiff()) == nullptr)
    fuzz::Fail("a picture written by the reader's own writer does not read back");
  return 0;
}
