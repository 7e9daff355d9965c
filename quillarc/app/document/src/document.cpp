/*
 * Holds a drawing's life from creation to closing: its paper, resolution, raster layers, file
 * locks and the conversions between pixels and mm. A new document takes its paper first, then the
 * resolution and the pixels per mm derived from it, and only then its layers, whose size depends
 * on all three. Layers belong to the document, while the undo manager keeps a plain pointer to one
 * of them that must be renewed when they are replaced. Selection queries branch on the selection
 * mode, between the current raster layer and the figures, and report in mm.
 */
#include "app/document.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/operate.h"
#include "ui/cmdlinebar.h"
#include "figures/rasterlayer.h"
#include "shell/displaycolors.h"
#include "shell/paths.h"
#include "shell/pens.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc {
namespace {

// The dialog pointer is never null, since its setter puts AcceptNewPageDefaults in place of null.
// The other two may be null and are tested before each call.
NewDocumentDialog g_newDocumentDialog = &AcceptNewPageDefaults;
LayerBoxUpdate g_layerBoxUpdate = nullptr;
CommandUsedHook g_commandUsed = nullptr;

// Indexed by paper code, in mm, with the longer side first; code 1 is 297 x 210.
constexpr int kPaperTable[12][2] = {{210, 148}, {297, 210}, {420, 297}, {594, 420}, {840, 594},  {1188, 840},
                                    {257, 182}, {364, 257}, {514, 364}, {728, 514}, {1028, 728}, {1456, 1028}};

// Locks path the way the drawing files are held: only when nobody else holds the
// file, then kept open with a shared lock so that others see it in use. -1 when not.
int LockOne(const std::string& path) {
  // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock on
  // after this process closed its own.
  int fd = ::open(qbase::NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // The exclusive lock succeeds only if no one holds even a shared one, and the same descriptor is
  // then turned to shared. That change is not atomic, so the second call can fail too and is
  // checked.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closing the descriptor releases its lock, and the -1 makes a repeated call do nothing.
void UnlockOne(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

}  // namespace

void SetNewDocumentDialog(NewDocumentDialog dialog) { g_newDocumentDialog = dialog ? dialog : &AcceptNewPageDefaults; }
bool AcceptNewPageDefaults(NewPageValues*) { return true; }
void SetLayerBoxUpdate(LayerBoxUpdate update) { g_layerBoxUpdate = update; }
void NotifyLayerTableChanged() {
  if (g_layerBoxUpdate) g_layerBoxUpdate();
}
void SetCommandUsedHook(CommandUsedHook hook) { g_commandUsed = hook; }

// One state for the whole process, made at first use, so what one caller sets is seen by the next
// document created.
DocumentCreation& DocumentCreationState() {
  static DocumentCreation state;
  return state;
}

// For a code outside 0 to 11 the outputs are left untouched, which SetPageSizeFromPaper relies on.
// The width is the longer side, whatever the orientation.
bool PaperTableSize(int code, int* width, int* height) {
  if (code < 0 || code >= 12) return false;
  *width = kPaperTable[code][0];
  *height = kPaperTable[code][1];
  return true;
}

CImgPDoc::CImgPDoc() {
  TakePaper(DefaultPaperSettings());
  m_dpiX = m_dpiY = GetDefaultResolution();
  m_pixPerMmX = m_dpiX / kMmPerInch;
  m_pixPerMmY = m_dpiY / kMmPerInch;
  m_cmdManager.m_document = this;
  m_undo.m_doc = this;
  // There are no layers yet; whoever creates them attaches the first one to the undo manager.
  m_undo.m_layer = nullptr;
  m_undo.m_figures = &m_figures;
  // Four screen pixels at the screen's physical pixel size.
  QScreen* screen = QGuiApplication::primaryScreen();
  // On a screen 508 mm and 1920 pixels wide this gives 508 * 4 / 1920, about 1.06 mm. Without a
  // usable screen the member keeps its initial value.
  if (screen && screen->size().width() > 0)
    m_minSelHalfSize = screen->physicalSize().width() * 4.0 / screen->size().width();
}

CImgPDoc::~CImgPDoc() {
  FreeLayers();
  UnlockFiles();
  // The command-line bar may still show this drawing's command: it shows the command of
  // the drawing now active, or none when this was the last.
  if (CCmdLineBar* bar = GetCommandLineBar()) {
    CImgPDoc* active = GetActiveDrawing();
    // This document may still count as the active one while it is destroyed, so its own command
    // must not be asked to update the bar.
    VCKOperate* command = active && active != this ? active->m_cmdManager.GetActiveCommand() : nullptr;
    if (command)
      command->UpdateCommandBar(0);
    else
      bar->UpdateForCommand(0);
  }
}

// The undo manager's pointer leads into m_layers, so it is cleared along with them and must be set
// again once new layers exist.
void CImgPDoc::FreeLayers() {
  for (const auto& layer : m_layers) layer->FreeImages();
  m_layers.clear();
  m_currentLayer = 0;
  m_undo.m_layer = nullptr;
}

// Copies the paper and margins and derives the page size, but leaves the resolution and the pixels
// per mm to the caller.
void CImgPDoc::TakePaper(const PaperSettings& paper) {
  m_paperCode = paper.paperCode;
  m_customWidth = paper.width;
  m_customHeight = paper.height;
  m_landscape = paper.orientation;
  m_marginLeft = paper.marginLeft;
  m_marginTop = paper.marginTop;
  m_marginRight = paper.marginRight;
  m_marginBottom = paper.marginBottom;
  SetPageSizeFromPaper();
}

// Width starts as the longer side, so portrait swaps the two: 297 x 210 becomes 210 wide and 297
// high. Custom sizes are swapped in the same way, and a code missing from the table falls back to
// the custom size.
void CImgPDoc::SetPageSizeFromPaper() {
  int width = m_customWidth, height = m_customHeight;
  if (m_paperCode != kPaperCustom) PaperTableSize(m_paperCode, &width, &height);
  if (m_landscape) {
    m_pageWidth = width;
    m_pageHeight = height;
  } else {
    m_pageWidth = height;
    m_pageHeight = width;
  }
}

// Needs the page size, margins and pixels per mm to be set already. Fractions of a pixel are cut
// off: 210 x 297 mm without margins at 300 dpi makes 2480 x 3507. The layer stays in the list even
// if its image could not be created; the return value tells.
bool CImgPDoc::MakeSingleLayer() {
  FreeLayers();
  m_layers.push_back(std::make_unique<CRasterLayer>());
  m_currentLayer = 0;
  int width = static_cast<int>((m_pageWidth - m_marginLeft - m_marginRight) * m_pixPerMmX);
  int height = static_cast<int>((m_pageHeight - m_marginTop - m_marginBottom) * m_pixPerMmY);
  return m_layers[0]->Create(width, height, m_dpiX, m_dpiY) != 0;
}

// Takes over the page, scale and layer structure of source, but neither its pixels nor its
// figures. A null source or one without layers is refused before anything changes.
bool CImgPDoc::CopyPageAndLayers(const CImgPDoc* source) {
  if (!source || source->m_layers.empty() || !qui::CDocument::OnNewDocument()) return false;
  m_paperCode = source->m_paperCode;
  m_customWidth = source->m_customWidth;
  m_customHeight = source->m_customHeight;
  m_landscape = source->m_landscape;
  m_marginLeft = source->m_marginLeft;
  m_marginTop = source->m_marginTop;
  m_marginRight = source->m_marginRight;
  m_marginBottom = source->m_marginBottom;
  m_pageWidth = source->m_pageWidth;
  m_pageHeight = source->m_pageHeight;
  // The first layer's real size and resolution override the page fields just copied, and the
  // pixels per mm below are derived from them.
  source->m_layers[0]->GetSizeMm(&m_pageWidth, &m_pageHeight);
  source->m_layers[0]->GetResolution(&m_dpiX, &m_dpiY);
  m_scaleNum = source->m_scaleNum;
  m_scaleDen = source->m_scaleDen;
  m_pixPerMmX = m_dpiX / kMmPerInch;
  m_pixPerMmY = m_dpiY / kMmPerInch;
  FreeLayers();
  m_currentLayer = 0;
  for (const auto& from : source->m_layers) {
    // Each blank layer has its source layer's pixel size: the page in whole millimetres
    // would lose a column or row (3508 pixels at 300 dpi are 297.01 mm).
    double width = 0, height = 0;
    from->GetImageSize(&width, &height);
    auto layer = std::make_unique<CRasterLayer>();
    if (layer->Create(width, height, m_dpiX, m_dpiY)) {
      layer->m_colour = from->m_colour;
      layer->SetName(from->m_name);
    }
    // Added even when Create failed, so that layer indexes keep matching those of the source.
    m_layers.push_back(std::move(layer));
  }
  m_undo.m_layer = m_layers[0].get();
  ResetZoomAllViews();
  return true;
}

// Serves three kinds of request: a blank page for a backup, a quiet copy of another document's
// page, and the user's new drawing, which goes through the dialog hook and updates the defaults.
bool CImgPDoc::OnNewDocument() {
  DocumentCreation& creation = DocumentCreationState();
  if (creation.quietMode == 1 || creation.backupInProgress) {
    // A backup wins over the quiet mode, so the copy is made only when no backup is running.
    if (!creation.backupInProgress) return CopyPageAndLayers(creation.quietSource);
    if (!qui::CDocument::OnNewDocument()) return false;
    m_pixPerMmX = m_dpiX / kMmPerInch;
    m_pixPerMmY = m_dpiY / kMmPerInch;
    MakeSingleLayer();
    return true;
  }
  // No empty drawing at start-up: the first request of the process makes none.
  if (!creation.firstRequestDone) {
    creation.firstRequestDone = true;
    return false;
  }
  if (!qui::CDocument::OnNewDocument()) return false;
  PaperSettings& paper = DefaultPaperSettings();
  NewPageValues values;
  values.resolution = GetDefaultResolution();
  values.paperCode = paper.paperCode;
  // The hook sees lengths in the user's display unit; they are turned back to mm after it returns.
  values.customWidth = MmToDisplayUnit(paper.width);
  values.customHeight = MmToDisplayUnit(paper.height);
  values.landscape = paper.orientation;
  values.marginLeft = MmToDisplayUnit(paper.marginLeft);
  values.marginTop = MmToDisplayUnit(paper.marginTop);
  values.marginRight = MmToDisplayUnit(paper.marginRight);
  values.marginBottom = MmToDisplayUnit(paper.marginBottom);
  // The stored defaults have not been touched yet, so a cancelled dialog leaves them as they were.
  if (!g_newDocumentDialog(&values)) return false;
  // The values become the defaults, then the document's page.
  SetDefaultResolution(values.resolution);
  paper.paperCode = values.paperCode;
  // The paper size is kept in whole mm, with any fraction cut off after the conversion, while the
  // margins keep theirs.
  paper.width = static_cast<int>(DisplayUnitToMm(values.customWidth));
  paper.height = static_cast<int>(DisplayUnitToMm(values.customHeight));
  paper.orientation = values.landscape;
  paper.marginLeft = DisplayUnitToMm(values.marginLeft);
  paper.marginTop = DisplayUnitToMm(values.marginTop);
  paper.marginRight = DisplayUnitToMm(values.marginRight);
  paper.marginBottom = DisplayUnitToMm(values.marginBottom);
  TakePaper(paper);
  if (GeneralSetting().surveyMode) {
    m_gridOriginX = m_gridOriginY = 0;
    m_gridPlaceX = 0.0;
    // Uses the page height that TakePaper has just set, so this block has to stay after that call.
    m_gridPlaceY = m_pageHeight;
    m_gridAngle = 0.0;
    m_gridFlipY = 1;
    m_gridStepX = m_gridStepY = 100;
    m_gridPlaced = 0;
  }
  m_dpiX = m_dpiY = GetDefaultResolution();
  m_scaleNum = m_scaleDen = 1;
  m_pixPerMmX = m_dpiX / kMmPerInch;
  m_pixPerMmY = m_dpiY / kMmPerInch;
  // Must follow the resolution and pixels per mm above, from which the layer's pixel size is
  // worked out.
  if (!MakeSingleLayer()) return false;
  m_layers[0]->SetName("LAYER1");
  m_undo.m_layer = m_layers[0].get();
  m_layers[0]->m_colour = DisplayColors().defaultColorIndex;
  PlaceAllFrames();
  ResetZoomAllViews();
  StartDefaultSelect();
  return true;
}

// Images and locks are released before the base class closes the document. The notification after
// it is a free function that needs nothing from this object.
void CImgPDoc::OnCloseDocument() {
  for (const auto& layer : m_layers) layer->FreeImages();
  UnlockFiles();
  qui::CDocument::OnCloseDocument();
  NotifyLayerTableChanged();
}

// Asks again until the document is unmodified or the user answers No or Cancel, so a save that
// failed or was abandoned brings the prompt back. True lets the closing go on, also with changes
// the user chose to drop.
bool CImgPDoc::SaveModified() {
  while (IsModified()) {
    m_savingFromPrompt = 0;
    int flag = IsModified();
    std::string text = GetTitle() + " 図面は\n" + qui::LoadString(flag == 2 ? 50201 : 50202);
    switch (qui::MessageBox(text, std::string(), qui::MB_YESNOCANCEL | qui::MB_ICONEXCLAMATION)) {
      case qui::IDNO: return true;
      case qui::IDCANCEL: return false;
      default:
        // Flag 2 is what a raster save leaves when the drawing has figures, as such a file does
        // not hold them as figures; this case therefore goes to Save As.
        if (flag == 2) {
          m_savingFromPrompt = 1;
          OnFileSaveAs();
        } else {
          OnFileSave();
        }
        break;
    }
  }
  return true;
}

int CImgPDoc::ApplyCursor() {
  if (!m_cmdManager.GetActiveCommand() || !m_cursor) return 0;
  qui::SetCursor(m_cursor);
  return 1;
}

bool CImgPDoc::OnCmdMsg(unsigned id, qui::CCmdUI* ui) {
  // The hook hears of real commands only, not of menu state queries, and before it is known
  // whether anyone handles them.
  if (!ui && g_commandUsed) g_commandUsed(id);
  // The running tools get the first chance at a command, and the base class sees only what they
  // decline.
  if (m_cmdManager.OnCmdMsg(id, ui)) return true;
  return qui::CDocument::OnCmdMsg(id, ui);
}

std::unique_ptr<CQlSrvrItem> CImgPDoc::OnGetEmbeddedItem() { return std::make_unique<CQlSrvrItem>(this); }

bool CImgPDoc::LockFiles(const std::string& path) {
  if (m_readOnly) return false;
  std::string target = path.empty() ? GetPathName() : path;
  if (target.empty()) return false;
  // Old locks go first because a second open of the same file conflicts with the first one's lock
  // even within one process, so locking the same path again would fail.
  UnlockFiles();
  m_fileLock = LockOne(target);
  std::string extension = qbase::ExtensionOf(target);
  if (extension.empty() || extension == "." || qbase::EqualNoCase(extension, ".rvd")) {
    size_t dot = target.find_last_of('.');
    size_t slash = target.find_last_of("/\\");
    // The dot counts only after the last separator: "plan.rvd" gives "plan", while "a.b/plan" is
    // kept whole. The companion then is "plan.rvr".
    std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? target.substr(0, dot) : target;
    m_companionLock = LockOne(stem + ".rvr");
  }
  // Only the main file decides the result; a companion that is absent or held elsewhere does not
  // make the call fail.
  return m_fileLock >= 0;
}

void CImgPDoc::UnlockFiles() {
  UnlockOne(&m_fileLock);
  UnlockOne(&m_companionLock);
}

CRasterLayer* CImgPDoc::AttachCurrentLayer() { return Layer(m_currentLayer); }

void CImgPDoc::GetPageSize(int* width, int* height) const {
  *width = *height = 0;
  if (CRasterLayer* layer = Layer(m_currentLayer); layer && layer->m_image) layer->GetSizeMm(width, height);
  // Without a layer image, or with one that rounds to no size, the page less its margins is used.
  if (*width <= 0 || *height <= 0) {
    *width = static_cast<int>(m_pageWidth - m_marginLeft - m_marginRight);
    *height = static_cast<int>(m_pageHeight - m_marginTop - m_marginBottom);
  }
}

// The range is 1 to 1000000 pixels expressed in the asked unit. At 254 dpi a pixel is 0.1 mm, so
// the minimum in mm is 0.1.
void CImgPDoc::GetInputRange(int unit, double* min, double* max) const {
  if (unit == kUnitPixel) {
    *min = 1.0;
    *max = 1000000.0;
    return;
  }
  auto convert = [&](double pixels) {
    switch (unit) {
      case kUnitCm: return ConvertToCm(kUnitPixel, pixels, m_dpiX);
      case kUnitMetre: return ConvertToMetre(kUnitPixel, pixels, m_dpiX);
      case kUnitInch: return ConvertToInch(kUnitPixel, pixels, m_dpiX);
      default: return ConvertToMm(kUnitPixel, pixels, m_dpiX);
    }
  };
  *min = convert(1.0);
  *max = convert(1000000.0) / GetScaleRatio();
}

bool CImgPDoc::HasSelection(int layer, bool withoutGuides) const {
  if (m_selectionMode != 1) return CRasterLayer::HasSelection(Layer(layer)) != 0;
  // With withoutGuides set, three selected figures of which three are guide lines count as no
  // selection. The layer argument matters only in raster mode.
  int total = m_selection.m_total - (withoutGuides ? m_selection.m_guideLines : 0);
  return total > 0;
}

// Keeps fractions of a mm, unlike GetPageSize, and gives an empty point when there is no current
// layer.
void CImgPDoc::GetLayerSizeMm(CDPoint* size) const {
  const CRasterLayer* layer = Layer(m_currentLayer);
  double width = 0, height = 0;
  if (layer) layer->GetImageSize(&width, &height);
  *size = layer ? CDPoint(width / m_pixPerMmX, height / m_pixPerMmY) : CDPoint();
}

void CImgPDoc::PixelRectToMm(const CBBox& pixels, CBBox* mm) const {
  *mm = pixels;
  mm->minx = pixels.minx / m_pixPerMmX;
  mm->maxx = pixels.maxx / m_pixPerMmX;
  mm->miny = pixels.miny / m_pixPerMmY;
  mm->maxy = pixels.maxy / m_pixPerMmY;
}

void CImgPDoc::PixelSizeToMm(double width, double height, double* widthMm, double* heightMm) const {
  *widthMm = width / m_pixPerMmX;
  *heightMm = height / m_pixPerMmY;
}

void CImgPDoc::MmToPixel(const CDPoint& mm, CDPoint* pixels) const {
  *pixels = CDPoint(mm.x * m_pixPerMmX, mm.y * m_pixPerMmY);
}

// Gives the selection's box in mm for either mode, or false when nothing is selected. The pixels
// per mm are tested because the raster bounds are divided by them.
bool CImgPDoc::GetSelectionExtent(CBBox* box, int layer) const {
  if (m_selectionMode == 0) {
    // The raster selection's pixel bounds, in mm.
    CRasterLayer* raster = const_cast<CImgPDoc*>(this)->Layer(layer);
    gExtents pixels{};
    if (!raster || !raster->HasSelection() || !raster->GetBounds(&pixels) || m_pixPerMmX <= 0 || m_pixPerMmY <= 0)
      return false;
    *box = CBBox(pixels.xmin / m_pixPerMmX, pixels.ymin / m_pixPerMmY, pixels.xmax / m_pixPerMmX,
                 pixels.ymax / m_pixPerMmY);
  } else if (m_selection.m_total <= 0 || !m_figures.GetSelectedBBox(box)) {
    return false;
  }
  // The raster pick's box is widened as the figures' is, not only in vector mode: a frame
  // round a pick a pixel or two thin keeps room for its handles; the centre stays.
  double halfWidth = (box->maxx - box->minx) / 2, halfHeight = (box->maxy - box->miny) / 2;
  // With a minimum of 1.0 and a half width of 0.2, both sides move out by 0.8, which makes the
  // half width exactly 1.0.
  if (halfWidth < m_minSelHalfSize) {
    box->minx -= m_minSelHalfSize - halfWidth;
    box->maxx += m_minSelHalfSize - halfWidth;
  }
  if (halfHeight < m_minSelHalfSize) {
    box->miny -= m_minSelHalfSize - halfHeight;
    box->maxy += m_minSelHalfSize - halfHeight;
  }
  return true;
}

bool CImgPDoc::GetSelectionCenter(CDPoint* center) const {
  CBBox box;
  if (!GetSelectionExtent(&box, m_currentLayer)) return false;
  *center = CDPoint((box.minx + box.maxx) / 2, (box.miny + box.maxy) / 2);
  return true;
}

bool CImgPDoc::SelectFigure(int index) {
  if (index < 0 || index >= m_figures.GetCount()) return false;
  return m_figures.SelectAt(index, &m_selection) != 0;
}

void CImgPDoc::PlaceAllFrames() {
  for (qui::CView* view : Views())
    if (auto* frame = dynamic_cast<qui::CFrameWnd*>(view->GetParentFrame())) PlaceDocumentFrame(frame, 0);
}

void CImgPDoc::ResetZoomAllViews() {
  // Sent as a command with no ui, so each view carries out the reset itself.
  for (qui::CView* view : Views()) view->OnCmdMsg(kZoomResetCommand, nullptr);
}

std::vector<std::string> CImgPDoc::LayerNames() const {
  std::vector<std::string> names;
  for (const auto& layer : m_layers) names.push_back(layer->m_name);
  return names;
}

}  // namespace quillarc
