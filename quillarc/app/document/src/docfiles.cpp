// The document's drawing files and the pictures it makes of itself: one-bit renderings
// of its raster and figures, the raster companion of the old format and pages appended
// to TIFF files, and multi-page TIFF files read as layers.
#include <QImage>
#include <algorithm>
#include <cstring>

#include "app/document.h"
#include "app/drawingfile.h"
#include "app/view.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qimaging/tiffpages.h"
#include "qui/dc.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "rastkit/rastkit.h"
#include "rastkit/tiffwriter.h"
#include "shell/drawcontext.h"
#include "shell/filereasons.h"
#include "shell/quidevice.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

constexpr int kG4 = 4;
constexpr int kMessageTooManyLayers = 50032;
constexpr int kMessageExportFailed = 50027;
constexpr unsigned kMessageOverwrite = 50204;

// The layers that carry the main and index contour lines are known by these names.
const char* const kMainContourName = "主曲線レイヤ";
const char* const kIndexContourName = "計曲線レイヤ";

// ORs the rows of an image into the bitmap (clipped to both).
void OrImageRows(rastImage image, PageBitmap* page) {
  const int width = std::min<int>(static_cast<int>(rastGetImageWidth(image)), page->info.bmiHeader.biWidth);
  const int height = std::min<int>(static_cast<int>(rastGetImageHeight(image)), page->info.bmiHeader.biHeight);
  if (width <= 0 || height <= 0) return;
  std::vector<std::uint32_t> words(static_cast<std::size_t>((rastGetImageWidth(image) + 31) / 32));
  const std::size_t bytes = static_cast<std::size_t>((width + 7) / 8);
  for (int y = 0; y < height; ++y) {
    if (!rastGetRowWords(image, y, words.data())) continue;
    const auto* from = reinterpret_cast<const std::uint8_t*>(words.data());
    std::uint8_t* to = page->Row(y);
    for (std::size_t i = 0; i < bytes; ++i) to[i] |= from[i];
    // Bits past the page's width stay clear.
    if (width % 8) to[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
  }
}

// A layer's ink: its page and the raster selection the engine holds apart from the page
// while it is picked.
void OrLayerRows(const CRasterLayer& layer, PageBitmap* page) {
  OrImageRows(layer.m_image, page);
  if (layer.m_selImage) OrImageRows(layer.m_selImage, page);
}

}  // namespace

void ShowFileMessage(const std::string& path, int messageId, int errorCode) {
  g_openReported = 1;
  // A failed save says what stood in the way (folder, permission, full disk); a failed
  // read says so when the file is missing or unreadable.
  const bool writing = messageId == kMsgCannotSaveFile || messageId == kMessageExportFailed;
  const std::string text = qui::LoadString(static_cast<unsigned>(messageId));
  qui::MessageBox(
      writing ? WriteFailureMessageText(path, text, errorCode) : FileMessageText(path, text, ReadFailureReason(path)),
      std::string(), qui::MB_OK | qui::MB_ICONSTOP);
}

bool RefusedOutputName(const std::string& path) {
  // A link to the user's own file is followed, as saving over it is expected to replace
  // that file; a FIFO would hang the save and a dangling link would write outside its folder.
  const std::string problem = OutputNameProblem(path, true);
  if (problem.empty()) return false;
  qui::MessageBox(path + "\n" + qui::LoadString(kMsgCannotSaveFile) + "\n" + problem, std::string(),
                  qui::MB_OK | qui::MB_ICONSTOP);
  return true;
}

bool ConfirmReplace(const std::string& path, unsigned captionId) {
  return qui::MessageBox(path + " " + qui::LoadString(kMessageOverwrite),
                         captionId ? qui::LoadString(captionId) : std::string(),
                         qui::MB_YESNO | qui::MB_ICONWARNING | qui::MB_DEFBUTTON2) == qui::IDYES;
}

int CImgPDoc::CanOverwrite(const std::string& path, int showMessage) {
  if (!qbase::IsFile(path) || !qbase::IsReadOnly(path)) return 1;
  // The file named, and why it cannot be written (the file itself or a read-only place).
  if (showMessage)
    qui::MessageBox(WriteFailureMessageText(path, qui::LoadString(kMsgReadOnlyTarget)), std::string(),
                    qui::MB_OK | qui::MB_ICONSTOP);
  return 0;
}

bool CImgPDoc::RenderToDib(PageBitmap* out, int flags, int textPass, int allLayers) {
  CRasterLayer* current = Layer(m_currentLayer);
  if (!current || !current->m_image) return false;
  double width = 0, height = 0;
  current->GetImageSize(&width, &height);
  if (width < 1 || height < 1) return false;
  out->Reset(static_cast<int>(width), static_cast<int>(height), m_dpiX, m_dpiY);
  if (flags & kRenderRaster) {
    // At 1:1 the raster pass paints exactly the page's black bits.
    if (allLayers) {
      for (const auto& layer : m_layers)
        if (layer->m_flags && layer->m_image) OrLayerRows(*layer, out);
    } else {
      OrLayerRows(*current, out);
    }
  }
  if (!(flags & (kRenderAllFigures | kRenderSelectedFigures)) || m_figures.GetCount() == 0) return true;
  // The figures are drawn through a one-bit device over the same rows.
  const int w = out->info.bmiHeader.biWidth, h = out->info.bmiHeader.biHeight;
  QImage image(w, h, QImage::Format_Mono);
  if (image.isNull()) return false;
  // The text pass draws texts in the display background colour, on a table whose entry 1
  // is white: its ink ends up as set bits, as the other pass's black ink does.
  if (textPass == 1)
    image.setColorTable({0xFF000000u, 0xFFFFFFFFu});
  else
    image.setColorTable({0xFFFFFFFFu, 0xFF000000u});
  const std::size_t rowBytes = std::min<std::size_t>(out->Stride(), static_cast<std::size_t>(image.bytesPerLine()));
  for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), out->Row(y), rowBytes);
  {
    qui::CDC dc(&image);
    QuiDevice device(&dc);
    CDrawContext context;
    context.m_view = Views().empty() ? nullptr : dynamic_cast<CImgPView*>(Views().front());
    context.m_dc = &device;
    context.m_scaleX = m_dpiX / 25.4;
    context.m_scaleY = m_dpiY / 25.4;
    context.m_imgPerDevX = context.m_imgPerDevY = 1.0;
    context.m_colourDisplay = 0;
    int pageWidth = 0, pageHeight = 0;
    GetPageSize(&pageWidth, &pageHeight);
    context.m_page = {0, 0, static_cast<int>(pageWidth * context.m_scaleX),
                      static_cast<int>(pageHeight * context.m_scaleY)};
    std::vector<int> layerFlags;
    for (const auto& layer : m_layers) layerFlags.push_back(layer->m_flags);
    context.m_layerFlags = layerFlags.data();
    context.m_currentLayer = m_currentLayer;
    const int selectedOnly = (flags & kRenderAllFigures) ? 0 : 1;
    m_figures.DrawAll(&context, selectedOnly, textPass, allLayers);
  }
  for (int y = 0; y < h; ++y) std::memcpy(out->Row(y), image.constScanLine(y), rowBytes);
  return true;
}

DrawingHeader CImgPDoc::MakeDrawingHeader(std::int32_t stamp) const {
  DrawingHeader h;
  h.stamp = stamp;
  if (m_figures.GetCount() > 0) h.flags |= kHasFigures;
  for (const auto& layer : m_layers)
    if (!layer->IsEmpty()) h.flags |= kHasRaster;
  // Only the newest generation records that backup bookkeeping exists; readers ignore it.
  if (stamp == kStampRvx && !m_backupList.empty()) h.flags |= kHasBackupRecords;
  h.dpiX = m_dpiX;
  h.dpiY = m_dpiY;
  if (const CRasterLayer* current = Layer(m_currentLayer)) current->GetImageSize(&h.width, &h.height);
  h.scaleNum = m_scaleNum;
  h.scaleDen = m_scaleDen;
  h.layerCount = LayerCount();
  for (int i = 0; i < LayerCount() && i < kMaxDrawingLayers; ++i)
    h.colours[static_cast<std::size_t>(i)] = m_layers[static_cast<std::size_t>(i)]->m_colour;
  h.gridOriginX = m_gridOriginX;
  h.gridOriginY = m_gridOriginY;
  h.gridPlaceX = m_gridPlaceX;
  h.gridPlaceY = m_gridPlaceY;
  h.gridAngle = m_gridAngle;
  h.gridFlipY = m_gridFlipY;
  h.gridStepX = m_gridStepX;
  h.gridStepY = m_gridStepY;
  h.gridPlaced = m_gridPlaced;
  return h;
}

void CImgPDoc::ClearSelectionForSave() { ClearSelectionDroppingUndo(); }

int CImgPDoc::WriteLayeredFile(const std::string& path, std::int32_t stamp) {
  ClearSelectionForSave();
  const DrawingHeader header = MakeDrawingHeader(stamp);
  std::vector<std::string> names;
  for (const auto& layer : m_layers) names.emplace_back(layer->m_name);
  // The raster pass alone paints a layer's page bits at 1:1: the pages are written
  // straight from the layers' images.
  const int result = WriteLayeredDrawing(path, header, names, m_figures, [this](int i, PageSource* page) {
    m_currentLayer = i;
    const CRasterLayer* layer = Layer(i);
    return layer && UseLayerPage(*layer, page);
  });
  if (result) ShowFileMessage(path, result, LastDrawingWriteError());
  return result == 0;
}

int CImgPDoc::WriteRvxFile(const std::string& path) { return WriteLayeredFile(path, kStampRvx); }

int CImgPDoc::WriteRvzFile(const std::string& path) {
  return WriteLayeredFile(path, GeneralSetting().surveyMode ? kStampRvzSurvey : kStampRvz);
}

int CImgPDoc::WriteRvdFile(const std::string& path) {
  ClearSelectionForSave();
  DrawingHeader header = MakeDrawingHeader(kStampRvd);
  // With raster the header takes the size of layer 0, the page the .rvr is written from.
  if (header.flags & kHasRaster)
    if (const CRasterLayer* first = Layer(0)) first->GetImageSize(&header.width, &header.height);
  const int result = WriteRvdDrawing(path, header, m_figures,
                                     [&](const std::string& temporary) { return WriteRvrRaster(temporary) != 0; });
  if (result) ShowFileMessage(path, result, LastDrawingWriteError());
  return result == 0;
}

int CImgPDoc::WriteRvrRaster(const std::string& path) {
  m_currentLayer = 0;
  PageBitmap page;
  if (!RenderToDib(&page, kRenderRaster, 0, 1)) return 0;
  if (!WriteTiffFile(path.c_str(), &page.info, page.bits.data(), m_dpiX, m_dpiY, kG4, 0)) return 0;
  page = PageBitmap();
  return LayerCount() > 1 ? AppendLayersAsTiffPages(path) : 1;
}

int CImgPDoc::AppendLayersAsTiffPages(const std::string& path) {
  for (int i = 1; i < LayerCount(); ++i) {
    m_currentLayer = i;
    PageBitmap page;
    if (!RenderToDib(&page, kRenderRaster, 0, 0)) return 0;
    const std::string temp = qbase::CreateTempFile(qbase::TempFolder(), "PG", ".tif");
    if (temp.empty()) return 0;
    const bool ok = WriteTiffFile(temp.c_str(), &page.info, page.bits.data(), m_dpiX, m_dpiY, kG4, 0) &&
                    qimaging::AppendTiffPages(path, temp, 1, 1);
    qbase::RemoveFile(temp);
    if (!ok) return 0;
  }
  return 1;
}

void CImgPDoc::InstallDrawing(DrawingFileContents* contents, bool withGrid) {
  const DrawingHeader& h = contents->header;
  FreeLayers();
  m_layers = std::move(contents->layers);
  m_currentLayer = 0;
  m_dpiX = h.dpiX;
  m_dpiY = h.dpiY;
  m_pixPerMmX = m_dpiX / 25.4;
  m_pixPerMmY = m_dpiY / 25.4;
  m_scaleNum = h.scaleNum;
  m_scaleDen = h.scaleDen;
  if (withGrid) {
    m_gridOriginX = h.gridOriginX;
    m_gridOriginY = h.gridOriginY;
    m_gridPlaceX = h.gridPlaceX;
    m_gridPlaceY = h.gridPlaceY;
    m_gridAngle = h.gridAngle;
    m_gridFlipY = h.gridFlipY;
    m_gridStepX = h.gridStepX;
    m_gridStepY = h.gridStepY;
    m_gridPlaced = h.gridPlaced;
  }
  m_mainContourLayer = m_indexContourLayer = -1;
  for (int i = 0; i < LayerCount(); ++i) {
    const std::string name = m_layers[static_cast<std::size_t>(i)]->m_name;
    if (qbase::EqualNoCase(name, kMainContourName)) m_mainContourLayer = i;
    if (qbase::EqualNoCase(name, kIndexContourName)) m_indexContourLayer = i;
  }
  m_figures.SwapMembers(&contents->figures);
  m_undo.m_layer = Layer(0);
}

// The whole file is read aside before the document takes any of it: a file that fails
// part-way leaves no half-read drawing behind, and the caller reports the open as failed.
int CImgPDoc::ReadDrawingFile(const std::string& path, int generation) {
  DrawingFileContents contents;
  const int result = generation == 2   ? ReadRvdDrawing(path, &contents)
                     : generation == 4 ? ReadLayeredDrawing(path, true, &contents)
                                       : ReadLayeredDrawing(path, false, &contents);
  if (result) {
    ShowFileMessage(path, result);
    return 0;
  }
  InstallDrawing(&contents, StampHasGrid(contents.header.stamp));
  return 1;
}

int CImgPDoc::ReadRvxFile(const std::string& path) { return ReadDrawingFile(path, 4); }
int CImgPDoc::ReadRvzFile(const std::string& path) { return ReadDrawingFile(path, 3); }
int CImgPDoc::ReadRvdFile(const std::string& path) { return ReadDrawingFile(path, 2); }

int LoadAllTiffPages(CImgPDoc* document, const std::string& path, const std::int32_t* colours) {
  int count = qimaging::TiffPageCount(path);
  if (count < 1) return 0;
  if (count > kMaxLayers) {
    count = kMaxLayers;
    qui::MessageBoxId(kMessageTooManyLayers, qui::MB_OK | qui::MB_ICONEXCLAMATION);
  }
  std::vector<std::unique_ptr<CRasterLayer>> layers;
  int failedPage = 0;
  rastSetLastError(0);
  if (!LoadTiffPagesAsLayers(path, count, colours, &layers, &failedPage, true)) {
    const std::string reason = ImageTooLargeReason(rastGetLastError());
    const std::string page = failedPage > 0 ? " (" + std::to_string(failedPage) + ")" : std::string();
    g_openReported = 1;
    qui::MessageBox(qbase::FileNameOf(path) + page + "\n" + qui::LoadString(kMsgBadRasterData) +
                        (reason.empty() ? std::string() : "\n" + reason),
                    std::string(), qui::MB_OK | qui::MB_ICONSTOP);
    return 0;
  }
  DrawingFileContents contents;
  contents.layers = std::move(layers);
  double x = 0, y = 0;
  contents.layers[0]->GetResolution(&x, &y);
  contents.header.dpiX = x > 0 ? x : document->m_dpiX;
  contents.header.dpiY = y > 0 ? y : document->m_dpiY;
  contents.header.scaleNum = document->m_scaleNum;
  contents.header.scaleDen = document->m_scaleDen;
  contents.figures.SwapMembers(&document->m_figures);
  document->InstallDrawing(&contents, false);
  return 1;
}

}  // namespace quillarc
