/*
 * Carries out the operations on a raster layer by filling a command record, lending the layer's
 * four images to the engine's slots and sending the command. RasterLending brackets the engine
 * calls, and since a second lending is refused while one is held, methods built from other
 * methods, such as ScalePage or MoveRotateScale, must not hold one across those calls. Engine
 * status 0 means success and is turned into the 1 that the methods return. Transforms exchange
 * slot images to build a new selection, and several operations pass raster through temporary files
 * to make it float.
 */
#include "figures/rasterlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "rastkit/rasterfile.h"
#include "rastkit/rastfile.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc {

int g_layerRecords = 0;

namespace {

// A function-local static is built on first use, so the entry also works when called during the
// start-up of other globals.
RasterEditEntry& Entry() {
  static RasterEditEntry entry = [](std::int32_t code, void* record) { return RasterEdit(code, record); };
  return entry;
}

RasterMessageHook g_messageHook = nullptr;

// True while a layer's images are lent.
bool g_lent = false;

bool SlotsEmpty() {
  return !reditSlots.curImage && !reditSlots.pickImage && !reditSlots.workImage1 && !reditSlots.workImage2;
}

void EmptyRunRoutine(int, int, int) {}

using Lending = RasterLending;

std::int32_t Send(std::int32_t code, void* record = nullptr) { return CallRasterEdit(code, record); }

// Refuses a path that does not fit with its terminator, so 255 bytes is the longest accepted; a
// cut path would name another file.
bool CopyName(char (&target)[256], const std::string& path) {
  if (path.size() >= sizeof target) return false;
  std::memcpy(target, path.c_str(), path.size() + 1);
  return true;
}

gPoint ToG(CDPoint p) { return gPoint{p.x, p.y}; }

// Halves go upwards for negative values too: 2.5 gives 3 and -2.5 gives -2.
std::int32_t RoundHalfUp(double v) { return static_cast<std::int32_t>(std::floor(v + 0.5)); }

// Opening truncates an existing file, so a write that fails later has already lost the old
// contents.
std::FILE* OpenForWriting(const std::string& path) {
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "wb+");
  if (!file) ShowRasterMessage(kMessageCannotSave);
  return file;
}

}  // namespace

std::int32_t CallRasterEdit(std::int32_t code, void* record) { return Entry()(code, record); }

// Both tests are needed: the display fills the slots without setting g_lent, and a layer without
// images leaves the slots empty although it is lent. When refused, layer_ stays null, which makes
// the object false and its Return a no-op.
RasterLending::RasterLending(CRasterLayer* layer, bool prepare) {
  if (g_lent || !SlotsEmpty()) return;
  g_lent = true;
  layer_ = layer;
  layer->AttachToEngine();
  if (prepare) {
    layer->SetCallback();
    layer->ZoomToImage();
  }
}

// Can be called early to get the images back before the layer's flags are updated; the destructor
// then finds layer_ null and does nothing.
void RasterLending::Return() {
  if (!layer_) return;
  layer_->DetachFromEngine();
  layer_ = nullptr;
  g_lent = false;
}

// Takes the current entry out before putting the new one in. Nested objects must end in reverse
// order, or an outer entry is put back too late.
ScopedRasterEditEntry::ScopedRasterEditEntry(RasterEditEntry entry) : previous_(std::move(Entry())) {
  Entry() = std::move(entry);
}
ScopedRasterEditEntry::~ScopedRasterEditEntry() { Entry() = std::move(previous_); }

void SetRasterMessageHook(RasterMessageHook hook) { g_messageHook = hook; }
void ShowRasterMessage(int messageId) {
  if (g_messageHook) g_messageHook(messageId);
}

int WriteImageFile(const std::string& path, rastImage image, int format) {
  std::FILE* file = OpenForWriting(path);
  if (!file) return 0;
  int ok = image ? rastExportImage(file, image, format, nullptr, nullptr, nullptr) : 0;
  // Buffered data may only reach the disk on closing, so a failed close counts as a failed write.
  if (std::fclose(file) != 0) ok = 0;
  return ok;
}

int WriteImageWindowFile(const std::string& path, rastImage image, int format) {
  std::FILE* file = OpenForWriting(path);
  if (!file) return 0;
  gExtents window{};
  int ok = image && rastGetImageBounds(image, &window);
  reditStatus status{};
  // The status describes the image in the current slot, which is why the caller must hold the
  // images lent.
  Send(REDIT_STATUS, &status);
  // The bounds are exclusive; the window is inclusive and inside the lent image.
  window.xmax = std::min(window.xmax - 1, REDIT_STATUS_WIDTH(&status) - 1);
  window.ymax = std::min(window.ymax - 1, REDIT_STATUS_HEIGHT(&status) - 1);
  // An image without black pixels or a window outside the current image leaves nothing to write
  // and counts as failure.
  if (ok && (window.xmax < window.xmin || window.ymax < window.ymin)) ok = 0;
  if (ok) ok = rastExportImageWindow(file, image, format, nullptr, nullptr, &window);
  if (std::fclose(file) != 0) ok = 0;
  return ok;
}

CRasterLayer::CRasterLayer() { ++g_layerRecords; }

CRasterLayer::~CRasterLayer() { FreeImages(); }

void CRasterLayer::SetName(const std::string& name) {
  std::size_t length = 0;
  while (length < name.size()) {
    // A lead byte takes its trail byte along. With 39 bytes stored, a two-byte character would
    // reach 41 and is left out whole, so the name ends at 39; a lone lead byte at the end is
    // dropped as well.
    std::size_t next = length + (qbase::IsLeadByte(static_cast<unsigned char>(name[length])) ? 2 : 1);
    if (next > sizeof m_name - 1 || next > name.size()) break;
    length = next;
  }
  std::memcpy(m_name, name.data(), length);
  m_name[length] = '\0';
}

// The members keep their old pointers while the images are lent. The engine may replace an image
// in its slot, so after a command the slots are the ones to trust until DetachFromEngine copies
// them back.
CRasterLayer* CRasterLayer::AttachToEngine() {
  reditSlots.curImage = m_image;
  reditSlots.pickImage = m_selImage;
  reditSlots.workImage1 = m_work1;
  reditSlots.workImage2 = m_work2;
  return this;
}

CRasterLayer* CRasterLayer::DetachFromEngine() {
  m_image = reditSlots.curImage;
  m_selImage = reditSlots.pickImage;
  m_work1 = reditSlots.workImage1;
  m_work2 = reditSlots.workImage2;
  // Emptying the slots gives ownership back to the layer alone and lets the next lending start.
  reditSlots = {};
  return this;
}

void CRasterLayer::SetCallback() {
  reditFunction function{};
  REDIT_FUNCTION_ADDRESS(&function) = EmptyRunRoutine;
  Send(REDIT_FUNCTION, &function);
}

// Viewport and canvas get the same size, so the engine works at one device pixel per image pixel.
void CRasterLayer::ZoomToImage() {
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  reditZoom zoom{};
  REDIT_ZOOM_VIEWPORT(&zoom) = gExtents{0, 0, width, height};
  REDIT_ZOOM_CANVAS_NROWS(&zoom) = static_cast<std::int32_t>(height);
  REDIT_ZOOM_CANVAS_NCOLS(&zoom) = static_cast<std::int32_t>(width);
  Send(REDIT_ZOOM, &zoom);
}

void CRasterLayer::GetImageSize(double* width, double* height) const {
  *width = rastGetImageWidth(m_image);
  *height = rastGetImageHeight(m_image);
}

void CRasterLayer::GetResolution(double* x, double* y) const {
  *x = m_image ? rastGetImageColumnDPI(m_image) : 0;
  *y = m_image ? rastGetImageRowDPI(m_image) : 0;
}

void CRasterLayer::SetResolution(double x, double y) {
  // The kit takes the row resolution first, hence y before x.
  for (rastImage image : {m_image, m_selImage, m_work1, m_work2})
    if (image) rastSetImageDPI(image, y, x);
}

// Needs an image with a resolution above zero in both axes, since it divides by them; 300 dpi
// gives about 0.0847 mm per pixel.
void CRasterLayer::GetMmPerPixel(double* x, double* y) const {
  double dx = 0, dy = 0;
  GetResolution(&dx, &dy);
  *x = 25.399999 / dx;
  *y = 25.399999 / dy;
}

// Measures the black pixels of the selection image, not of the page. Without a selection image it
// returns 0 and leaves bounds untouched.
int CRasterLayer::GetImageBounds(gExtents* bounds) const {
  if (!m_selImage) return 0;
  return rastGetImageBounds(m_selImage, bounds);
}

int CRasterLayer::GetSizeMm(int* width, int* height) {
  reditStatus status{};
  {
    Lending lent(this);
    if (!lent) return 0;
    Send(REDIT_STATUS, &status);
  }
  auto mm = [](double pixels, double dpi) {
    // Rounds to whole millimetres and answers at least 1, also when the resolution is unknown:
    // 2480 pixels at 300 dpi are 209.97 mm and give 210.
    int v = dpi > 0 ? static_cast<int>(pixels / (dpi / 25.4) + 0.5) : 0;
    return v == 0 ? 1 : v;
  };
  *width = mm(REDIT_STATUS_WIDTH(&status), REDIT_STATUS_COLUMN_DPI(&status));
  *height = mm(REDIT_STATUS_HEIGHT(&status), REDIT_STATUS_ROW_DPI(&status));
  return 1;
}

void CRasterLayer::UpdateSelectionFlag() { m_hasSelection = m_selImage && !rastImageIsAllWhite(m_selImage) ? 1 : 0; }

void CRasterLayer::NormalizeWindow(CDPoint* corner1, CDPoint* corner2) const {
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  // The corners are sorted axis by axis before clamping, so that the lower limit meets the smaller
  // value and the page size the larger one.
  if (corner1->x > corner2->x) std::swap(corner1->x, corner2->x);
  if (corner1->y > corner2->y) std::swap(corner1->y, corner2->y);
  corner1->x = std::max(corner1->x, 0.0);
  corner1->y = std::max(corner1->y, 0.0);
  corner2->x = std::min(corner2->x, width);
  corner2->y = std::min(corner2->y, height);
}

// The box starts inside out so that the first point sets all four sides; with no points it stays
// inside out.
void CRasterLayer::PointsBounds(int count, const CDPoint* points, gExtents* box) {
  *box = gExtents{3.4e38, 3.4e38, -3.4e38, -3.4e38};
  for (int i = 0; i < count; ++i) {
    box->xmin = std::min(box->xmin, points[i].x);
    box->ymin = std::min(box->ymin, points[i].y);
    box->xmax = std::max(box->xmax, points[i].x);
    box->ymax = std::max(box->ymax, points[i].y);
  }
}

void CRasterLayer::FreeImages() {
  // The destructor calls this again after an explicit call, so counted_ makes sure that a layer is
  // taken off the count once.
  if (!counted_) return;
  counted_ = false;
  --g_layerRecords;
  rastImage* images[] = {&m_image, &m_selImage, &m_work1, &m_work2};
  bool any = false;
  for (rastImage* image : images) any = any || *image;
  // The engine is closed only by the last layer and only while its slots are free. Otherwise
  // closing would disturb images another layer has lent, so this layer frees its own directly.
  if (g_layerRecords > 0 || g_lent || !SlotsEmpty()) {
    for (rastImage* image : images) {
      rastFreeImage(*image);
      *image = nullptr;
    }
    return;
  }
  // The last layer of the process: the engine closes and frees its images.
  if (any) {
    AttachToEngine();
    Send(REDIT_CLOSE);
    // The closed images must not stay in the slots, or the next lending would be refused.
    reditSlots = {};
  }
  for (rastImage* image : images) *image = nullptr;
}

int CRasterLayer::Create(double width, double height, double xDpi, double yDpi) {
  reditCreate create{};
  REDIT_CREATE_WIDTH(&create) = width;
  REDIT_CREATE_HEIGHT(&create) = height;
  // The engine's row resolution is the y one and its column resolution the x one, as the kit
  // reads them back (GetResolution), so x and y never trade places.
  REDIT_CREATE_ROW_DPI(&create) = yDpi;
  REDIT_CREATE_COL_DPI(&create) = xDpi;
  Lending lent(this);
  if (!lent || Send(REDIT_CREATE, &create) != 0) return 0;
  // The new images have to come back from the slots before the flags describe them; a failed
  // create leaves both flags as they were.
  lent.Return();
  m_hasSelection = 0;
  m_empty = 1;
  return 1;
}

int CRasterLayer::Load(const std::string& path, int page) {
  reditLoad load{};
  if (!CopyName(REDIT_LOAD_FN(&load), path)) return 0;
  load.option = page;
  Lending lent(this);
  if (!lent || Send(REDIT_LOAD, &load) != 0) return 0;
  lent.Return();
  m_hasSelection = 0;
  m_empty = 0;
  return 1;
}

bool RasterFileResolution(const std::string& path, int page, double* xdpi, double* ydpi) {
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "rb");
  if (!file) return false;
  bool read = false;
  {
    // The inner block ends the decoder and its context before the stream they read from is closed.
    rastkit::RastFileContext context;
    context.stream = file;
    context.page = page;
    if (const auto decoder = rastkit::RastRowDecoder::Open(context, 0)) {
      *xdpi = decoder->xdpi(), *ydpi = decoder->ydpi();
      read = true;
    }
  }
  std::fclose(file);
  return read;
}

void CRasterLayer::TakeGivenAxisForBoth(const std::string& path, int page) {
  double x = 0, y = 0;
  // Acts only when exactly one axis is given: 300 by 0 becomes 300 by 300, while 300 by 200 and 0
  // by 0 are left alone.
  if (!RasterFileResolution(path, page, &x, &y) || (x > 0) == (y > 0)) return;
  SetResolution(x > 0 ? x : y, x > 0 ? x : y);
}

int CRasterLayer::Save(const std::string& path, double angle, int format) {
  reditSave save{};
  if (!CopyName(REDIT_SAVE_FN(&save), path)) return 0;
  REDIT_SAVE_ANGLE(&save) = angle;
  REDIT_SAVE_FMT(&save) = format;
  Lending lent(this);
  return lent && Send(REDIT_SAVE, &save) == 0;
}

int CRasterLayer::Turn(double angle) {
  reditTurn turn{};
  REDIT_TURN_ANGLE(&turn) = angle;
  Lending lent(this);
  return lent && Send(REDIT_TURN, &turn) == 0;
}

int CRasterLayer::Invert() {
  Lending lent(this);
  if (!lent) return 0;
  // Puts the engine in add mode first, so that a remove mode left by an earlier command does not
  // affect this one.
  Send(REDIT_ADD);
  return Send(REDIT_INVERT) == 0;
}

int CRasterLayer::Resize(double width, double height, CDPoint origin) {
  reditResize resize{};
  REDIT_RESIZE_WIDTH(&resize) = width;
  REDIT_RESIZE_HEIGHT(&resize) = height;
  REDIT_RESIZE_ORIGIN(&resize) = ToG(origin);
  Lending lent(this);
  if (!lent) return 0;
  Send(REDIT_ADD);
  return Send(REDIT_RESIZE, &resize) == 0;
}

int CRasterLayer::ScalePage(double fx, double fy) {
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  // The canvas grows before the scale where an axis grows and is cut to size after; the
  // whole image is picked, scaled about the origin and let go.
  const double newWidth = std::trunc(width * fx), newHeight = std::trunc(fy * height);
  bool ok = true;
  if (fx > 1 || fy > 1) ok = Resize(std::max(width, newWidth), std::max(height, newHeight), CDPoint(0, 0)) != 0;
  // Any older pick is dropped before the whole page is picked. The result is ignored because
  // having nothing to drop also answers 0.
  SelectAll(1, 0);
  SelectAll(0, 0);
  ok = ok && ScaleSelection(fx, fy, CDPoint(0, 0), 0) != 0;
  SelectAll(1, 0);
  // The resize stands before the && so that it runs even when an earlier step failed, while the
  // failure is still reported.
  if (fx <= 1 || fy <= 1) ok = Resize(newWidth, newHeight, CDPoint(0, 0)) != 0 && ok;
  return ok ? 1 : 0;
}

int CRasterLayer::Speckle(int on, double widthLimit, double heightLimit) {
  Lending lent(this);
  if (!lent) return 0;
  if (!on) return Send(REDIT_SPECK_END) == 0;
  reditSpeckle speckle{};
  REDIT_SPECKLE_HEIGHT(&speckle) = heightLimit;
  REDIT_SPECKLE_WIDTH(&speckle) = widthLimit;
  REDIT_SPECKLE_MODE(&speckle) = 1;
  return Send(REDIT_SPECKLE, &speckle) == 0;
}

int CRasterLayer::CancelPick() {
  Lending lent(this);
  if (!lent) return 0;
  std::int32_t status = Send(REDIT_CANCEL);
  // The follow-up command is sent whatever the cancel answered; the first status decides the
  // result.
  Send(REDIT_PICK_SELECT);
  return status == 0;
}

int CRasterLayer::ReselectPrevious() {
  Lending lent(this);
  if (!lent) return 0;
  Send(REDIT_ADD);
  return Send(REDIT_PREVIOUS) == 0;
}

int CRasterLayer::EraseSelection() {
  Lending lent(this);
  if (!lent) return 0;
  std::int32_t status = Send(REDIT_ERASE);
  Send(REDIT_PICK_SELECT);
  return status == 0;
}

int CRasterLayer::SaveAndErase() {
  Lending lent(this);
  // The erase is sent only once the snapshot is on disk, so a failed write costs no raster.
  if (!lent || !WriteImageWindowFile(RasterSnapshotPath(), m_selImage, kSnapshotFormat)) return 0;
  return Send(REDIT_ERASE) == 0;
}

int CRasterLayer::SaveSelectionToTemp() {
  Lending lent(this);
  return lent && WriteImageWindowFile(RasterSnapshotPath(), m_selImage, kSnapshotFormat);
}

// Drops the current pick, then pastes the file with its bottom-left at insert. The layer's own
// resolution goes along in the record, and with reselect the previous pick command follows.
int CRasterLayer::Paste(CDPoint insert, const std::string& path, bool reselect) {
  double xDpi = 0, yDpi = 0;
  GetResolution(&xDpi, &yDpi);
  reditPaste paste{};
  if (!CopyName(REDIT_PASTE_FN(&paste), path)) return 0;
  REDIT_PASTE_INSERT(&paste) = ToG(insert);
  REDIT_PASTE_FMT(&paste) = kSnapshotFormat;
  REDIT_PASTE_ROW_DPI(&paste) = yDpi;  // rows by y, columns by x, as in Create
  REDIT_PASTE_COLUMN_DPI(&paste) = xDpi;
  Lending lent(this);
  if (!lent) return 0;
  // The old floating selection has to go first, since the paste becomes the new one.
  Send(REDIT_CANCEL);
  Send(REDIT_PICK_SELECT);
  std::int32_t status = Send(REDIT_PASTE, &paste);
  Send(REDIT_ADD);
  if (reselect) Send(REDIT_PREVIOUS);
  // The selection flag below is read from m_selImage, which holds the engine's result only after
  // the images are back.
  lent.Return();
  // A paste that failed reports it and leaves the layer's empty flag alone.
  if (status != 0) return 0;
  m_empty = 0;
  UpdateSelectionFlag();
  return 1;
}

int CRasterLayer::PasteImageFile(const std::string& path) {
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  // Rows count downwards, so the page's bottom-left corner is y = height.
  return Paste(CDPoint(0.0, height), path, true);
}

// The point's y is one past the pasted raster's last row: at most the page's height, so
// raster whose last row is the page's last row stays on its rows.
int CRasterLayer::PasteImageFileAt(CDPoint point, const std::string& path) {
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  point.y = std::min(point.y, height);
  return Paste(point, path, true);
}

int CRasterLayer::PasteImageFileAtNoReselect(CDPoint point, const std::string& path) {
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  point.y = std::min(point.y, height);
  return Paste(point, path, false);
}

// Puts a blank image of the page's size in the current slot for the command to write into, then
// makes it the pick. The page pointer is kept aside and must be back in its slot on each path
// before the lending ends, or the layer would take the result for its page.
int CRasterLayer::Transform(std::int32_t code, void* record) {
  Lending lent(this);
  if (!lent) return 0;
  rastImage page = reditSlots.curImage;
  reditStatus status{};
  Send(REDIT_STATUS, &status);
  rastImage target = rastAllocImage(static_cast<std::uint32_t>(REDIT_STATUS_HEIGHT(&status)),
                                    static_cast<std::uint32_t>(REDIT_STATUS_WIDTH(&status)));
  // Nothing has been exchanged yet, so the lending simply returns the images as they came.
  if (!target) return 0;
  rastSetImageDPI(target, REDIT_STATUS_ROW_DPI(&status), REDIT_STATUS_COLUMN_DPI(&status));
  reditSlots.curImage = target;
  std::int32_t result = Send(code, record);
  if (result != 0) {
    // The selection stays as it was when the transform fails.
    if (reditSlots.curImage != page) rastFreeImage(reditSlots.curImage);
    reditSlots.curImage = page;
    return 0;
  }
  // The old pick is replaced here and no other pointer will free it, so it is released before the
  // slot is overwritten.
  if (reditSlots.pickImage) rastFreeImage(reditSlots.pickImage);
  reditSlots.pickImage = reditSlots.curImage;
  reditSlots.curImage = page;
  Send(REDIT_ADD);
  Send(REDIT_PREVIOUS);
  return 1;
}

int CRasterLayer::MoveSelection(CDPoint from, CDPoint to, int preserve) {
  reditMove move{};
  REDIT_MOVE_POINT1(&move) = ToG(from);
  REDIT_MOVE_POINT2(&move) = ToG(to);
  REDIT_MOVE_PRESERVE(&move) = preserve;
  return Transform(REDIT_MOVE, &move);
}

int CRasterLayer::RotateSelection(CDPoint centre, double angle, int preserve) {
  reditRotate rotate{};
  REDIT_ROTATE_ANGLE(&rotate) = angle;
  REDIT_ROTATE_POINT(&rotate) = ToG(centre);
  REDIT_ROTATE_PRESERVE(&rotate) = preserve;
  return Transform(REDIT_ROTATE, &rotate);
}

int CRasterLayer::ScaleSelection(double xFactor, double yFactor, CDPoint point, int preserve) {
  reditScale scale{};
  // The engine's scanline factor runs across rows, so it is the y factor, and the pixel factor is
  // the x one.
  REDIT_SCALE_SCANLINE(&scale) = yFactor;
  REDIT_SCALE_PIXEL(&scale) = xFactor;
  REDIT_SCALE_POINT(&scale) = ToG(point);
  REDIT_SCALE_PRESERVE(&scale) = preserve;
  return Transform(REDIT_SCALE, &scale);
}

int CRasterLayer::MirrorSelection(int kind, double x, double y, int preserve) {
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  reditMirror mirror{};
  constexpr double kVertical = std::numbers::pi / 2;
  // Kinds 0 and 1 mirror about the page's middle, 2 and 3 about a given position; 0 and 2 use a
  // vertical axis, 1 and 3 a horizontal one. On a page 1000 wide, kind 0 puts the axis at x = 500.
  // An unknown kind returns before anything is touched.
  switch (kind) {
    case 0: mirror.angle = kVertical, mirror.point = {width / 2, 0}; break;
    case 1: mirror.angle = 0, mirror.point = {x, height / 2}; break;
    case 2: mirror.angle = kVertical, mirror.point = {x, 0}; break;
    case 3: mirror.angle = 0, mirror.point = {x, y}; break;
    default: return 0;
  }
  REDIT_MIRROR_PRESERVE(&mirror) = preserve;
  return Transform(REDIT_MIRROR, &mirror);
}

// Writes the selection to the snapshot file and pastes it back as a floating one. The whole image
// is written, not its black window, because a cropped file would lose its distance from the page's
// bottom-left, where the paste puts it.
int CRasterLayer::SnapshotAndPasteBack() {
  return WriteImageFile(RasterSnapshotPath(), m_selImage, kSnapshotFormat) && PasteImageFile(RasterSnapshotPath());
}

int CRasterLayer::MirrorAboutLine(CDPoint point, double dy, double dx, int noSnapshot) {
  if (!noSnapshot && !SnapshotAndPasteBack()) return 0;
  reditMirror mirror{};
  // The direction comes as dy, dx. Horizontal and vertical lines get exact angles; others get the
  // negated slope angle, so dy = 1, dx = 1 gives -pi/4.
  REDIT_MIRROR_ANGLE(&mirror) = dy != 0 ? (dx != 0 ? -std::atan2(dy, dx) : std::numbers::pi / 2) : 0.0;
  REDIT_MIRROR_POINT(&mirror) = ToG(point);
  return Transform(REDIT_MIRROR, &mirror);
}

// Picks the whole page and turns it about p1 by the line's slope, measured from the horizontal, or
// from the vertical when negate is set. The pick is let go afterwards whether or not the turn
// worked.
int CRasterLayer::RotateAlongLine(CDPoint p1, CDPoint p2, int negate) {
  if (!SelectAll(0, 0)) return 0;
  double dx = p2.x - p1.x, dy = p2.y - p1.y;
  double angle = 0;
  if (!negate) {
    // The line is flipped to point right, so the order in which its ends were given does not
    // matter: (0,0) to (100,10) and back both give about 0.0997.
    if (dx < 0) dx = -dx, dy = -dy;
    angle = std::atan2(dy, dx);
  } else {
    if (dy < 0) dx = -dx, dy = -dy;
    // Measured from the y axis: (0,0) to (10,100) gives about -0.0997.
    angle = -std::atan2(dx, dy);
  }
  int result = RotateSelection(p1, angle, 0);
  SelectAll(1, 0);
  return result;
}

int CRasterLayer::MoveRotateScale(CDPoint from, CDPoint to, CDPoint centre, double angle, double sx, double sy,
                                  int noSnapshot) {
  if (!noSnapshot && !SnapshotAndPasteBack()) return 0;
  const bool rotate = angle != 0.0, scale = !(sx == 1.0 && sy == 1.0);
  // Shrinking comes first, about from; enlarging comes last, about to. Without a turn both orders
  // agree: with from (10,10), to (110,10) and factor 0.5, the point (30,10) ends at (120,10)
  // either way. The x factor alone picks the order. When a step fails, the steps before it stay
  // applied.
  if (sx < 1) {
    if (scale && !ScaleSelection(sx, sy, from, 0)) return 0;
    if (!MoveSelection(from, to, 0)) return 0;
    if (rotate && !RotateSelection(centre, angle, 0)) return 0;
  } else {
    if (!MoveSelection(from, to, 0)) return 0;
    if (rotate && !RotateSelection(centre, angle, 0)) return 0;
    if (scale && !ScaleSelection(sx, sy, to, 0)) return 0;
  }
  return 1;
}

// Warps the page so that the source points go to the targets, and leaves the result floating over
// the unchanged page. The page is saved to a temporary file, its image is lent as the pick while
// the warp runs, and the page is then loaded again before the warped raster is pasted.
int CRasterLayer::TransformByPoints(const CDPoint* sources, const CDPoint* targets, int count) {
  if (count <= 0 || !sources || !targets) return 0;
  const std::string pageFile = qbase::CreateTempFile(TempFolderPath(), "tw", ".tif");
  if (pageFile.empty()) return 0;
  // Deletes the temporary file on each return from here on; it refers to pageFile, which is
  // declared earlier and so outlives it.
  struct Remove {
    const std::string& path;
    ~Remove() { qbase::RemoveFile(path); }
  } remove{pageFile};
  if (!WriteImageFile(pageFile, m_image, kSnapshotFormat)) return 0;
  // The selection image (cleared) receives the warp of the page.
  std::swap(m_image, m_selImage);
  {
    Lending lent(this);
    if (!lent) {
      std::swap(m_image, m_selImage);
      return 0;
    }
    Send(REDIT_ERASE);
    Send(REDIT_PICK_SELECT);
  }
  // The record only points to these arrays, so they must live until the warp command has returned.
  std::vector<gPoint> from(static_cast<std::size_t>(count)), to(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    from[static_cast<std::size_t>(i)] = ToG(sources[i]);
    to[static_cast<std::size_t>(i)] = ToG(targets[i]);
  }
  reditWarp warp{};
  REDIT_WARP_MODE(&warp) = 1;
  REDIT_WARP_NUMBER_OF_POINTS(&warp) = static_cast<std::uint32_t>(count);
  warp.sourcePoints = from.data();
  warp.destPoints = to.data();
  // Kept until the end, so that a failed warp still goes through the reload and the page is back
  // when 0 is returned.
  std::int32_t status = 1;
  {
    Lending lent(this);
    if (!lent) return 0;
    status = Send(REDIT_WARP, &warp);
  }
  if (!WriteImageFile(RasterSnapshotPath(), m_image, kSnapshotFormat)) {
    // The warped raster cannot be kept: the page comes back as it was, nothing floating,
    // rather than being left cleared (the caller drops its undo record on failure).
    if (Load(pageFile) && m_selImage) rastClearImage(m_selImage);
    UpdateSelectionFlag();
    return 0;
  }
  // Loading also clears the selection flag, so it has to come before the paste, which sets it.
  if (!Load(pageFile)) return 0;
  PasteImageFile(RasterSnapshotPath());
  return status == 0;
}

// Asks the engine for the bounds of the pick, whereas GetImageBounds reads the selection image
// directly; box is written only on success.
int CRasterLayer::GetBounds(gExtents* box) {
  if (!m_selImage) return 0;
  Lending lent(this);
  if (!lent) return 0;
  reditStatus status{};
  Send(REDIT_STATUS, &status);
  reditBounds bounds{};
  if (Send(REDIT_BOUNDS, &bounds) != 0) return 0;
  *box = REDIT_BOUNDS_PICK(&bounds);
  return 1;
}

// Shared path of the selection methods: sets the mode, sends the shape, and refreshes the
// selection flag. With needMode the shape is sent only if the mode command answered 0; otherwise
// status keeps its 1 and the call fails.
int CRasterLayer::SelectShape(std::int32_t code, void* record, int remove, bool needMode) {
  std::int32_t status = 1;
  {
    Lending lent(this);
    if (!lent) return 0;
    std::int32_t mode = Send(remove ? REDIT_REMOVE : REDIT_ADD);
    if (!needMode || mode == 0) status = Send(code, record);
    // Add is the resting mode; without this the next command would go on removing.
    if (remove) Send(REDIT_ADD);
  }
  // Runs after the lending has ended, because the flag is read from the layer's own pointer.
  UpdateSelectionFlag();
  return status == 0;
}

int CRasterLayer::SelectObjectAt(CDPoint point, int remove) {
  reditObject object{};
  REDIT_OBJECT_POINT(&object) = ToG(point);
  return SelectShape(REDIT_OBJECT, &object, remove, false);
}

int CRasterLayer::SelectWindow(CDPoint p1, CDPoint p2, int remove) {
  NormalizeWindow(&p1, &p2);
  reditWindow window{};
  REDIT_WINDOW_EXTENTS(&window) = gExtents{p1.x, p1.y, p2.x, p2.y};
  return SelectShape(REDIT_WINDOW, &window, remove, true);
}

int CRasterLayer::SelectTextWindow(CDPoint p1, CDPoint p2, int remove) {
  NormalizeWindow(&p1, &p2);
  reditTextWindow window{};
  window.Window = gExtents{p1.x, p1.y, p2.x, p2.y};
  window.CharSizeMin = static_cast<std::uint32_t>(RoundHalfUp(GeneralSetting().selTextMin));
  window.CharSizeMax = static_cast<std::uint32_t>(RoundHalfUp(GeneralSetting().selTextMax));
  return SelectShape(REDIT_TEXTWINDOW, &window, remove, true);
}

int CRasterLayer::SelectTextLine(CDPoint p1, CDPoint p2, int remove) {
  NormalizeWindow(&p1, &p2);
  double dpi = 200;
  GetDocumentDpi(&dpi);
  reditTextLine line{};
  line.SourceLine = gLine{p1.x, p1.y, p2.x, p2.y};
  line.CharSizeMin = static_cast<std::uint32_t>(RoundHalfUp(GeneralSetting().selTextMin));
  // The upper limit is set for 200 dpi and grows with the document's resolution, with a quarter
  // added: a setting of 40 gives 50 at 200 dpi and 100 at 400.
  line.CharSizeMax = static_cast<std::uint32_t>(RoundHalfUp(GeneralSetting().selTextMax / 200 * 1.25 * dpi));
  return SelectShape(REDIT_TEXTLINE, &line, remove, true);
}

int CRasterLayer::SelectPolygon(int count, const CDPoint* points, int insideOnly, int remove) {
  if (count <= 0 || !points) return 0;
  // The polygon record points into this vector, which therefore has to live until SelectShape
  // returns.
  std::vector<gPoint> vertices(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) vertices[static_cast<std::size_t>(i)] = ToG(points[i]);
  gPgon polygon{};
  PointsBounds(count, points, &G_PGON_EXTENTS(&polygon));
  G_PGON_VERTCNT(&polygon) = count;
  G_PGON_CLOSED(&polygon) = 1;
  G_PGON_VERTLST(&polygon) = vertices.data();
  if (insideOnly) {
    reditPInside inside{polygon};
    return SelectShape(REDIT_PINSIDE, &inside, remove, false);
  }
  reditPolygon shape{polygon};
  return SelectShape(REDIT_POLYGON, &shape, remove, false);
}

int CRasterLayer::SelectCrossing(CDPoint p1, CDPoint p2, int remove) {
  NormalizeWindow(&p1, &p2);
  reditCrossing crossing{};
  REDIT_CROSSING_EXTENTS(&crossing) = gExtents{p1.x, p1.y, p2.x, p2.y};
  return SelectShape(REDIT_CROSSING, &crossing, remove, false);
}

int CRasterLayer::SelectLine(reditLine* block, int remove) { return SelectShape(REDIT_LINE, block, remove, false); }

int CRasterLayer::SelectArc(reditArc* block, int remove) { return SelectShape(REDIT_ARC, block, remove, false); }

int CRasterLayer::SelectCircle(reditCircle* block, int remove) {
  REDIT_CIRCLE_WIDTH(block) = 1;
  return SelectShape(REDIT_CIRCLE, block, remove, false);
}

int CRasterLayer::SelectPolyline(CDPoint p1, CDPoint p2, int remove) {
  // Only copies are sorted for the extents; the vertices keep the caller's points. Sorting x and y
  // of (90,10) to (10,50) would give (10,10) to (90,50), the other diagonal.
  CDPoint c1 = p1, c2 = p2;
  NormalizeWindow(&c1, &c2);
  gPoint vertices[2] = {ToG(p1), ToG(p2)};
  reditPLine pline{};
  G_PLINE_EXTENTS(&REDIT_PLINE_SOURCE(&pline)) = gExtents{c1.x, c1.y, c2.x, c2.y};
  G_PLINE_VERTCNT(&REDIT_PLINE_SOURCE(&pline)) = 2;
  G_PLINE_VERTLST(&REDIT_PLINE_SOURCE(&pline)) = vertices;
  REDIT_PLINE_WIDTH(&pline) = 1;
  return SelectShape(REDIT_PLINE, &pline, remove, false);
}

int CRasterLayer::SelectAll(int remove, int refresh) {
  if (remove && !HasSelection()) {
    // With refresh the stored flag is not relied on: it is worked out again from the selection
    // image before the removal is given up.
    if (!refresh) return 0;
    UpdateSelectionFlag();
    if (!HasSelection()) return 0;
  }
  // A layer with no flag bits set, and so not visible, cannot be selected as a whole.
  if (m_flags == 0) return 0;
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  return SelectWindow(CDPoint(0, 0), CDPoint(std::trunc(width), std::trunc(height)), remove);
}

// Unlike SelectAll it also works on a hidden layer, and it answers 1 whenever there was a
// selection to remove, whatever the engine answered.
int CRasterLayer::ClearSelection() {
  if (!HasSelection()) return 0;
  double width = 0, height = 0;
  GetImageSize(&width, &height);
  SelectWindow(CDPoint(0, 0), CDPoint(std::trunc(width), std::trunc(height)), 1);
  return 1;
}

}  // namespace quillarc
