// The drawing files through the readers the document's open uses. The input is one drawing
// file; when it holds the line "\n--RVR--\n", what follows is the .rvr raster companion of a
// .rvd. The bytes before it are read as d.rvx (either layered generation), d.rvz (generation 3
// only) and d.rvd with its d.rvr. A layered drawing read whole, of up to four megapixels of
// pages, is written back with its generation's writer and must read again.
#include <string>
#include <string_view>

#include "app/drawingfile.h"
#include "figures/rasterlayer.h"
#include "fuzz_support.h"
#include "rastkit/rastkit.h"

using namespace quillarc;

namespace {

bool SmallPages(const DrawingFileContents& c) {
  double pixels = 0;
  for (const auto& layer : c.layers)
    if (layer && layer->m_image)
      pixels += static_cast<double>(rastGetImageWidth(layer->m_image)) * rastGetImageHeight(layer->m_image);
  return pixels <= 4.0 * 1024 * 1024;
}

void WriteBack(const DrawingFileContents& c) {
  if (!SmallPages(c)) return;
  const std::string copy = fuzz::WorkFolder() + "/copy.rvx";
  const int written = WriteLayeredDrawing(copy, c.header, c.names, c.figures, [&](int i, PageSource* page) {
    return i >= 0 && i < static_cast<int>(c.layers.size()) &&
           UseLayerPage(*c.layers[static_cast<std::size_t>(i)], page);
  });
  if (written != 0) return;
  DrawingFileContents again;
  if (ReadLayeredDrawing(copy, true, &again) != 0) fuzz::Fail("a drawing written back cannot be read again");
  if (again.layers.size() != c.layers.size()) fuzz::Fail("a drawing written back changed its layer count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kSplit = "\n--RVR--\n";
  const std::size_t split = bytes.find(kSplit);
  const std::size_t drawingSize = split == std::string_view::npos ? size : split;
  for (const char* name : {"d.rvx", "d.rvz", "d.rvd"}) fuzz::PutFile(name, data, drawingSize);
  if (split != std::string_view::npos)
    fuzz::PutFile("d.rvr", data + split + kSplit.size(), size - split - kSplit.size());
  else
    fuzz::PutFile("d.rvr", data, 0);
  const std::string folder = fuzz::WorkFolder() + "/";
  {
    DrawingFileContents c;
    if (ReadLayeredDrawing(folder + "d.rvx", true, &c) == 0) WriteBack(c);
  }
  {
    DrawingFileContents c;
    ReadLayeredDrawing(folder + "d.rvz", false, &c);
  }
  {
    DrawingFileContents c;
    ReadRvdDrawing(folder + "d.rvd", &c);
  }
  return 0;
}
