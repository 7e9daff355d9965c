// Saving a document: as one of its drawing files, or as a raster file with the figures
// burnt into the page (a layered TIFF on request). Every target is written as a
// temporary file beside it that replaces it only when complete.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>

#include "app/document.h"
#include "app/drawingfile.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"
#include "rastkit/tiffwriter.h"
#include "shell/bitmaps.h"
#include "tiffhold/qltiff.h"

namespace quillarc {
namespace {

constexpr unsigned kMessageLayeredSave = 50220;
constexpr int kMessageImportFailed = 50026;
constexpr int kMessageExportFailed = 50027;
constexpr unsigned kMessageSaveAsCaption = 50203;

// A page over a multi-page TIFF goes where the user says in Tiffhold's window (replacing,
// inserting or appending at the page shown); it reports its own failures. Any other target
// is replaced (the caller confirmed overwriting it). A page window that cannot be created
// is said here (components need no per-thread initialisation, so that is the one step
// before the window that can fail).
int ReplaceSinglePage(const std::string& target, const std::string& pageFile) {
  if (IsMultiPageTiff(target)) {
    bool created = false;
    const int placed = tiffhold::SaveTiff(target, pageFile, &created);
    if (!created) qui::MessageBox("TiffholdのCreateInstanceに失敗", std::string(), qui::MB_OK);
    return placed;
  }
  return qbase::ReplaceWithTemporary(pageFile, target) ? 1 : 0;
}

TiffPagePlacer g_placePage = &ReplaceSinglePage;

// Rewrites file in the kit's format (read back, then written over itself).
int ConvertRasterFile(const std::string& file, int format) {
  std::FILE* in = std::fopen(qbase::NativePath(file).c_str(), "rb");
  if (!in) return kMsgCannotSaveFile;
  rastkit::OwnedImage image(rastImportImage(in, 0, nullptr, nullptr, nullptr, 0));
  std::fclose(in);
  if (!image) return kMessageImportFailed;
  std::FILE* out = std::fopen(qbase::NativePath(file).c_str(), "wb");
  if (!out) return kMsgCannotSaveFile;
  const int written = rastExportImage(out, image.get(), format, nullptr, nullptr, nullptr);
  const bool closed = std::fclose(out) == 0;
  return written && closed ? 0 : kMessageExportFailed;
}

// The document's texts burnt into its current layer as a paste of its own, for a raster
// save: Undo takes them out again, and the undo history is then the user's as it was
// before (the burn is no step the user made and is offered neither as undo nor redo).
class TextBurn {
 public:
  TextBurn(CImgPDoc* doc, int allLayers) : doc_(doc) {
    CRasterLayer* layer = doc->Layer(doc->m_currentLayer);
    if (!layer || !HasText(*doc, allLayers)) return;
    CUndoManager& undo = doc->m_undo;
    saved_.record = std::move(undo.m_record);
    saved_.layer = undo.m_layer;
    saved_.flags = {undo.m_undo1, undo.m_undo2, undo.m_redo1, undo.m_redo2};
    saved_.values = {undo.m_creatorCommand, undo.m_value, undo.m_srcLayer, undo.m_dstLayer};
    saved_.modes = {undo.m_savedSelectionMode, undo.m_savedFilterSelect, undo.m_savedRasterSelectAction};
    held_ = true;
    undo.m_layer = layer;
    if (!undo.CreateRecord(UndoRasterPaste, nullptr, 0)) return;
    PageBitmap texts;
    pasted_ =
        doc->RenderToDib(&texts, kRenderAllFigures, 1, allLayers) && PastePage(layer, texts, doc->m_dpiX, doc->m_dpiY);
    undo.FinishRecord(pasted_ ? 1 : 0);
  }
  ~TextBurn() { Undo(); }
  TextBurn(const TextBurn&) = delete;
  TextBurn& operator=(const TextBurn&) = delete;

  void Undo() {
    if (!held_) return;
    held_ = false;
    CUndoManager& undo = doc_->m_undo;
    if (pasted_) undo.Undo();
    undo.m_record = std::move(saved_.record);
    undo.m_layer = saved_.layer;
    std::tie(undo.m_undo1, undo.m_undo2, undo.m_redo1, undo.m_redo2) = saved_.flags;
    std::tie(undo.m_creatorCommand, undo.m_value, undo.m_srcLayer, undo.m_dstLayer) = saved_.values;
    std::tie(undo.m_savedSelectionMode, undo.m_savedFilterSelect, undo.m_savedRasterSelectAction) = saved_.modes;
  }

 private:
  static bool HasText(const CImgPDoc& doc, int allLayers) {
    for (int i = 0; i < doc.m_figures.GetCount(); ++i) {
      const CFigure* fig = doc.m_figures.GetAt(i);
      if (fig->GetType() != kFigText) continue;
      const CRasterLayer* layer = doc.Layer(fig->GetLayer());
      if (!allLayers || !layer || layer->m_flags) return true;
    }
    return false;
  }
  CImgPDoc* doc_;
  bool held_ = false, pasted_ = false;
  struct {
    std::unique_ptr<CUndoRecord> record;
    CRasterLayer* layer = nullptr;
    std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> flags, values;
    std::tuple<std::int32_t, std::int32_t, std::int32_t> modes;
  } saved_;
};

bool IsBitmapExtension(const std::string& ext) {
  return ext == ".BMP" || ext == ".bmp" || ext == ".DIB" || ext == ".dib";
}

std::string ExtensionFrom(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = qbase::FindLastSeparator(path);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

}  // namespace

void SetTiffPagePlacer(TiffPagePlacer placer) { g_placePage = placer ? placer : &ReplaceSinglePage; }
int PlaceTiffPage(const std::string& target, const std::string& pageFile) { return g_placePage(target, pageFile); }

int RasterFormatForExtension(const std::string& ext) {
  if (ext == ".cg4" || ext == ".CG4") return 6;
  if (ext == ".g4" || ext == ".G4") return 5;
  if (ext == ".g3" || ext == ".G3") return 4;
  static const struct {
    const char* ext;
    int format;
  } kFormats[] = {{".b4", 33},  {".rnl", 3}, {".dsi", 13}, {".c4", 32}, {".img", 25},
                  {".pcx", 20}, {".rlc", 7}, {".mmr", 34}, {".cit", 31}};
  for (const auto& f : kFormats)
    if (qbase::EqualNoCase(ext, f.ext)) return f.format;
  return 10;
}

bool CImgPDoc::OnSaveDocument(const char* pathText) {
  const std::string path = pathText ? pathText : "";
  const int remembered = m_currentLayer;
  const int generation = DrawingFileGeneration(path);
  // An old drawing's raster goes to its companion file, which is checked alike.
  if (RefusedOutputName(path) || (generation && generation < 3 && RefusedOutputName(CompanionPath(path)))) return false;
  UnlockFiles();
  if (!CanOverwrite(path, 1)) return false;
  const std::string ext = ExtensionFrom(path);
  int result = 0;
  if (generation) {
    result = generation == 4 ? WriteRvxFile(path) : generation == 3 ? WriteRvzFile(path) : WriteRvdFile(path);
    if (result) SetModifiedFlag(0);
    m_currentLayer = remembered;
  } else {
    result = SaveRasterFile(path, ext);
    m_currentLayer = remembered;
    if (result && IsModified()) SetModifiedFlag(m_figures.GetCount() == 0 ? 0 : 2);
  }
  if (result && !qbase::EqualNoCase(ext, ".bmp")) SetPathName(path, !DocumentCreationState().backupInProgress);
  LockFiles(path);
  return result != 0;
}

int CImgPDoc::SaveRasterFile(const std::string& path, const std::string& ext) {
  const bool tiff = ext == ".TIF" || ext == ".tif" || ext == ".TIFF" || ext == ".tiff";
  bool layered = false;
  if (tiff && LayerCount() > 1 &&
      qui::MessageBoxId(kMessageLayeredSave, qui::MB_YESNO | qui::MB_ICONEXCLAMATION) == qui::IDYES) {
    layered = true;
    m_currentLayer = 0;
  }
  // The save dialog does not ask about a name ending in "TIF"; a save as over such a file
  // that Tiffhold's window does not take (a scan, often this document's own) asks here,
  // and only an explicit Yes replaces it (Enter answers No).
  if (qbase::EqualNoCase(ext, ".tif") && !g_inPlaceSave && qbase::IsFile(path) && (layered || !IsMultiPageTiff(path)) &&
      !ConfirmReplace(path, kMessageSaveAsCaption))
    return 0;
  const std::string folder = GetFolderOfPath(path);
  qbase::RemoveStaleTempFiles(folder, "QUL", ".tmp", qbase::kStaleTempAge);
  const std::string temp = qbase::CreateTempFile(folder, "QUL", ".tmp");
  if (temp.empty()) {
    ShowFileMessage(path, kMsgCannotSaveFile);
    return 0;
  }
  auto fail = [&](int message, int error = 0) {
    qbase::RemoveFile(temp);
    if (message) ShowFileMessage(path, message, error);
    return 0;
  };
  // Texts are drawn in a pass of their own: for the time of the render they are burnt
  // into the current layer, the other figures are drawn over the raster, and the burn is
  // undone whatever the render gave.
  int message = 0;
  {
    TextBurn burn(this, layered ? 0 : 1);
    PageBitmap page;
    const bool rendered =
        RenderToDib(&page, kRenderRaster | kRenderAllFigures | kRenderSelectedFigures, 0, layered ? 0 : 1);
    burn.Undo();
    if (!rendered) return fail(0);
    if (IsBitmapExtension(ext)) {
      BitmapInfoHeader header;
      static_assert(sizeof header == sizeof page.info.bmiHeader);
      std::memcpy(static_cast<void*>(&header), &page.info.bmiHeader, sizeof header);
      const std::uint32_t colours[2] = {0xFFFFFF, 0x000000};
      if (!WriteDibToBmp(temp, header, colours, page.bits.data())) return fail(0);
    } else {
      // The writer shows no message of its own here (no hook is installed, so that the
      // drawing files, which report their own failures, get one message): say it here.
      errno = 0;
      if (!WriteTiffFile(temp.c_str(), &page.info, page.bits.data(), m_dpiX, m_dpiY, 4, 0))
        return fail(kMsgCannotSaveFile, errno);
      message = ConvertRasterFile(temp, RasterFormatForExtension(ext));
    }
  }
  if (message) return fail(message);
  if (!tiff) {
    if (!qbase::ReplaceWithTemporary(temp, path)) return fail(kMsgCannotSaveFile);
    return 1;
  }
  if (qbase::IsFile(path) && !layered && (!g_inPlaceSave || IsMultiPageTiff(path))) {
    const int placed = PlaceTiffPage(path, temp);
    qbase::RemoveFile(temp);
    return placed > 0 ? 1 : 0;
  }
  // Further layers become pages of the new file before it takes the target's name.
  if (layered && !AppendLayersAsTiffPages(temp)) return fail(kMsgCannotSaveFile);
  if (!qbase::ReplaceWithTemporary(temp, path)) return fail(kMsgCannotSaveFile);
  return 1;
}

}  // namespace quillarc
