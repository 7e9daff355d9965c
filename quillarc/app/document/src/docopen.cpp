// Opening a file into a document: a drawing file of any generation, or a raster file
// whose pages become the drawing's layers. Files another process holds may be opened
// read-only; a multi-page TIFF is read whole or one chosen page. A file that cannot be
// read is refused with a message naming it, and the document keeps nothing of it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "app/document.h"
#include "app/drawingfile.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qimaging/tiffpages.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "rastkit/rasterfile.h"
#include "rastkit/rastkit.h"
#include "shell/settings.h"
#include "shell/units.h"
#include "tiffhold/qltiff.h"

namespace quillarc {
namespace {

constexpr unsigned kMessageCannotRead = 50015;
constexpr unsigned kMessageInUse = 50210;
constexpr unsigned kMessageMultiPage = 50219;

// The page selector component shows the pages and writes the one the user picks into a
// temporary file. It tells the user itself why a page could not be taken, so anything but
// a page counts as cancelled here.
int SelectPageWithTiffhold(const std::string& path, std::string* pageFile) {
  const std::string temp = qbase::CreateTempFile(qbase::TempFolder(), "PG", ".tif");
  if (temp.empty()) return 0;
  if (tiffhold::LoadTiff(path, temp) != 1) {
    qbase::RemoveFile(temp);
    return -1;
  }
  *pageFile = temp;
  return 1;
}

TiffPageSelector g_selectPage = &SelectPageWithTiffhold;

// In use: another process holds the file's lock (it cannot be locked exclusively).
bool InUse(const std::string& path) {
  const int fd = ::open(qbase::NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return busy;
}

// The reason a raster file could not be read, in words (CP932), from its first bytes,
// its name and the kit's status.
std::string ReadFailureReason(const std::string& path, int status) {
  const std::optional<std::uint64_t> size = qbase::FileSize(path);
  if (!size) return "ﾌｧｲﾙを開くことができません。";
  if (*size == 0) return "ﾌｧｲﾙが空です。";
  char head[4] = {};
  std::FILE* f = std::fopen(qbase::NativePath(path).c_str(), "rb");
  const std::size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
  if (f) std::fclose(f);
  const bool tiffMagic = got == 4 && ((std::memcmp(head, "II*\0", 4) == 0) || std::memcmp(head, "MM\0*", 4) == 0);
  std::string ext = qbase::ExtensionOf(path);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::string tooLarge = ImageTooLargeReason(status); !tooLarge.empty()) return tooLarge;
  if (!tiffMagic && (ext == ".tif" || ext == ".tiff")) return "TIFF ﾌｧｲﾙではありません。";
  if (tiffMagic) return "ﾌｧｲﾙが途中で終わっているか、壊れています。";
  if (status == rastkit::RAST_BAD_HEADER || status == rastkit::RAST_BAD_DATA || status == rastkit::RAST_EOP ||
      status == rastkit::RAST_STREAM_IO)
    return "ﾌｧｲﾙの内容が壊れています。";
  return "このﾌﾟﾛｸﾞﾗﾑが読み込まない形式のﾌｧｲﾙです。";
}

// Says that the file cannot be read, with its name and the reason.
void ReportReadFailure(const std::string& path, int status) {
  g_openReported = 1;
  qui::MessageBox(
      qbase::FileNameOf(path) + "\n" + qui::LoadString(kMessageCannotRead) + "\n" + ReadFailureReason(path, status),
      std::string(), qui::MB_OK | qui::MB_ICONSTOP);
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The extension from the last '.' of the file name ("" when there is none).
std::string ExtensionFrom(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = qbase::FindLastSeparator(path);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

}  // namespace

int g_pageSelectCancelled = 0;
int g_openReported = 0;

void SetTiffPageSelector(TiffPageSelector selector) { g_selectPage = selector ? selector : &SelectPageWithTiffhold; }
int SelectTiffPage(const std::string& path, std::string* pageFile) { return g_selectPage(path, pageFile); }

// Drawing extensions are taken in any case: "plan.Rvx" read as a raster would come up without its figures,
// and a plain Save would then replace the drawing with a raster TIFF.
int DrawingFileGeneration(const std::string& path) {
  const std::string ext = Upper(ExtensionFrom(path));
  if (ext.empty() || ext == ".RVD") return 2;
  if (ext == ".RVX") return 4;
  if (ext == ".RVZ") return 3;
  return 0;
}

bool CImgPDoc::OnOpenDocument(const char* pathText) {
  const std::string path = pathText ? pathText : "";
  std::string pageFile;
  bool allPages = false;
  bool inUse = InUse(path);
  const std::string ext = Upper(ExtensionFrom(path));
  if (!ext.empty() && ext != ".RVD" && ext != ".RVR") {
    if ((ext == ".TIF" || ext == ".TIFF") && IsMultiPageTiff(path)) {
      if (DocumentCreationState().quietMode == 1 ||
          qui::MessageBoxId(kMessageMultiPage, qui::MB_YESNO | qui::MB_ICONEXCLAMATION) == qui::IDYES) {
        allPages = true;
      } else {
        const int chosen = SelectTiffPage(path, &pageFile);
        if (chosen <= 0) {
          g_pageSelectCancelled = chosen < 0 ? 1 : 0;
          return false;
        }
      }
    }
  } else {
    const std::string stem = ext.empty() ? path : path.substr(0, path.size() - ext.size());
    // A drawing without extension keeps its raster in name + ".rvr" (the file its reader
    // loads and its lock holds), so that is the companion tested, not name + ".rvd".
    const std::string companion = stem + (ext == ".RVD" || ext.empty() ? ".rvr" : ".rvd");
    if (qbase::IsFile(companion) && InUse(companion)) inUse = true;
  }
  auto dropPage = [&] {
    if (!pageFile.empty()) qbase::RemoveFile(pageFile);
  };
  if (inUse) {
    const std::string text = qbase::FileNameOf(path) + " " + qui::LoadString(kMessageInUse);
    // A document made for a command's own work reads the file without asking.
    if (DocumentCreationState().quietMode != 1 &&
        qui::MessageBox(text, std::string(), qui::MB_YESNO | qui::MB_ICONEXCLAMATION) != qui::IDYES) {
      g_openReported = 1;
      dropPage();
      return false;
    }
    m_readOnly = 1;
  }
  const std::string source = pageFile.empty() ? path : pageFile;
  if (!qui::CDocument::OnOpenDocument(source.c_str())) {
    dropPage();
    return false;
  }
  const int generation = DrawingFileGeneration(path);
  int loaded = 0;
  if (generation == 4) {
    loaded = ReadRvxFile(path);
  } else if (generation == 3) {
    loaded = ReadRvzFile(path);
  } else if (generation == 2) {
    loaded = ReadRvdFile(path);
  } else {
    loaded = OpenRasterFile(source, allPages);
  }
  dropPage();
  // A drawing that cannot be read is not kept as an empty document (nor is the new-page
  // dialog put up in its place): the open fails, after the reader's message, and the
  // framework discards the document.
  if (!loaded) {
    FreeLayers();
    m_figures.Clear();
    m_readOnly = 0;
    return false;
  }
  LockFiles(path);
  m_undo.m_layer = Layer(m_currentLayer);
  double w = 0, h = 0;
  Layer(m_currentLayer)->GetImageSize(&w, &h);
  m_pixPerMmX = m_dpiX / 25.4;
  m_pixPerMmY = m_dpiY / 25.4;
  m_pageWidth = static_cast<int>(w / m_pixPerMmX);
  m_pageHeight = static_cast<int>(h / m_pixPerMmY);
  m_paperCode = 12;
  m_landscape = 1;
  if (m_pageWidth < m_pageHeight && w < h) {
    std::swap(m_pageWidth, m_pageHeight);
    m_landscape = 0;
  }
  m_paperCode = PaperCodeForSize(m_pageWidth, m_pageHeight);
  PlaceAllFrames();
  ResetZoomAllViews();
  // A drawing of figures alone opens in vector selection: a raster selection would pick
  // nothing there.
  bool holdsRaster = false;
  for (int i = 0; i < LayerCount() && !holdsRaster; ++i)
    if (const CRasterLayer* layer = Layer(i); layer && layer->m_image && !rastImageIsAllWhite(layer->m_image))
      holdsRaster = true;
  if (!holdsRaster && m_figures.GetCount() > 0) m_selectionMode = 1;
  // The mouse selects from the first click on.
  StartDefaultSelect();
  if (GeneralSetting().surveyMode && m_gridPlaceX == 0.0 && m_gridPlaceY == 0.0 && m_gridAngle == 0.0 &&
      m_gridFlipY == 0) {
    m_gridOriginX = m_gridOriginY = 0;
    m_gridPlaceX = 0.0;
    m_gridPlaceY = m_pageHeight;
    m_gridFlipY = 1;
    m_gridStepX = m_gridStepY = 100;
    m_gridPlaced = 0;
  }
  NotifyLayerTableChanged();
  return true;
}

int CImgPDoc::OpenRasterFile(const std::string& path, bool allPages) {
  if (!allPages) {
    auto layer = std::make_unique<CRasterLayer>();
    rastSetLastError(0);
    if (layer->Load(path)) {
      layer->TakeGivenAxisForBoth(path, 0);
      FreeLayers();
      layer->GetResolution(&m_dpiX, &m_dpiY);
      layer->SetName("LAYER1");
      m_layers.push_back(std::move(layer));
      m_currentLayer = 0;
      return 1;
    }
    // A file the kit cannot read as one page may still be a TIFF whose pages it can;
    // a page too large for memory is said to be so at once.
    const int error = rastGetLastError();
    if (!ImageTooLargeReason(error).empty() || qimaging::TiffPageCount(path) < 1) {
      ReportReadFailure(path, error);
      return 0;
    }
  }
  if (!LoadAllTiffPages(this, path, nullptr)) {
    if (!g_openReported) ReportReadFailure(path, rastkit::RAST_BAD_DATA);
    return 0;
  }
  for (int i = 0; i < LayerCount(); ++i)
    m_layers[static_cast<std::size_t>(i)]->SetName("LAYER" + std::to_string(i + 1));
  return 1;
}

}  // namespace quillarc
