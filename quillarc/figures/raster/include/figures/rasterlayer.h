// A raster layer: one raster page of a document (page image, selection image and the
// engine's two work images) with its display colour, visibility and name. Every raster
// operation of the program goes through a method here, which lends the four images to
// the raster edit engine's slots for the duration of its engine calls and takes them
// back afterwards; between operations the slots are null, and an operation started
// while another holds them is refused.
//
// Resolutions: the engine's row fields carry the vertical (y) resolution and its column
// fields the horizontal (x) one; the layer speaks of x and y.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "geometry/geometry.h"
#include "geometry/points.h"
#include "raster/redit.h"

namespace quillarc {

class CDC;
class CDrawContext;
class CFigGroup;
struct OutputConversion;

// The engine entry every layer operation calls (RasterEdit unless replaced).
using RasterEditEntry = std::function<std::int32_t(std::int32_t code, void* record)>;
std::int32_t CallRasterEdit(std::int32_t code, void* record);
// Replaces the entry while it lives (tests record or answer commands through it).
class ScopedRasterEditEntry {
 public:
  explicit ScopedRasterEditEntry(RasterEditEntry entry);
  ~ScopedRasterEditEntry();
  ScopedRasterEditEntry(const ScopedRasterEditEntry&) = delete;
  ScopedRasterEditEntry& operator=(const ScopedRasterEditEntry&) = delete;

 private:
  RasterEditEntry previous_;
};

// How the raster modules tell the user of a failure (message ids of the string table);
// the program installs its message box, nothing is shown without one.
using RasterMessageHook = void (*)(int messageId);
void SetRasterMessageHook(RasterMessageHook hook);
void ShowRasterMessage(int messageId);
inline constexpr int kMessageCannotSave = 50016;
// The kit format of every temporary raster file (TIFF).
inline constexpr int kSnapshotFormat = 10;

// Live layer records of the process (the last one's release closes the engine).
extern int g_layerRecords;

// Writes the whole image (1) or fails (0; message 50016 when the file cannot be opened).
int WriteImageFile(const std::string& path, rastImage image, int format);
// Writes the window of the image's black pixels, limited to the lent current image's
// size; callers hold a layer's images lent while they call it.
int WriteImageWindowFile(const std::string& path, rastImage image, int format);

struct CRasterLayer;

// Lends a layer's images to the engine's slots for the life of the object; refused (false)
// while another operation holds them. With `prepare` the layer's empty run routine and its
// whole-page viewport are installed too.
class RasterLending {
 public:
  explicit RasterLending(CRasterLayer* layer, bool prepare = true);
  ~RasterLending() { Return(); }
  RasterLending(const RasterLending&) = delete;
  RasterLending& operator=(const RasterLending&) = delete;
  explicit operator bool() const { return layer_ != nullptr; }
  void Return();

 private:
  CRasterLayer* layer_ = nullptr;
};

// The horizontal and vertical resolution in dots per inch that page (from 0) of a raster
// file gives itself, 0 for each it does not give (no tag, a unit of none); false when its
// header does not read.
bool RasterFileResolution(const std::string& path, int page, double* xdpi, double* ydpi);

struct CRasterLayer {
  rastImage m_image = nullptr;
  rastImage m_selImage = nullptr;
  rastImage m_work1 = nullptr;
  rastImage m_work2 = nullptr;
  int m_cached = 0;
  int m_colour = 0;
  int m_flags = 1;  // bit 0 visible
  char m_name[41] = {};
  int m_hasSelection = 0;
  int m_empty = 0;

  CRasterLayer();
  // Releases the images unless FreeImages already did.
  ~CRasterLayer();
  CRasterLayer(const CRasterLayer&) = delete;
  CRasterLayer& operator=(const CRasterLayer&) = delete;

  // Stores name cut to 40 bytes at a character boundary.
  void SetName(const std::string& name);

  // Lending: the four images into the engine's slots and back.
  CRasterLayer* AttachToEngine();
  CRasterLayer* DetachFromEngine();
  void SetCallback();
  void ZoomToImage();

  // Queries of the page image.
  void GetImageSize(double* width, double* height) const;
  // Dots per inch; over 25.4 they are the layer's pixels per mm (GetPixelsPerMm).
  void GetResolution(double* x, double* y) const;
  // Every image of the layer (the page, its pick and work images) at the resolution: the
  // vectoriser measures the pick by its own.
  void SetResolution(double x, double y);
  void GetMmPerPixel(double* x, double* y) const;
  int GetImageBounds(gExtents* bounds) const;
  int GetSizeMm(int* width, int* height);
  static int IsEmpty(const CRasterLayer* layer) { return !layer || layer->m_empty; }
  static int HasSelection(const CRasterLayer* layer) { return layer && layer->m_selImage ? layer->m_hasSelection : 0; }
  int IsEmpty() const { return IsEmpty(this); }
  int HasSelection() const { return HasSelection(this); }
  void UpdateSelectionFlag();
  void NormalizeWindow(CDPoint* corner1, CDPoint* corner2) const;
  static void PointsBounds(int count, const CDPoint* points, gExtents* box);

  void FreeImages();

  // Page operations.
  int Create(double width, double height, double xDpi, double yDpi);
  // Loads page `page` (from 0) of a raster file as the layer's image.
  int Load(const std::string& path, int page = 0);
  // After a Load of page `page` of the file: a page that gives its resolution for one axis
  // only was scanned at it in both, and takes it for both (the default the load puts in for
  // the other would make every circle an ellipse).
  void TakeGivenAxisForBoth(const std::string& path, int page);
  int Save(const std::string& path, double angle, int format);
  int Turn(double angle);
  int Invert();
  int Resize(double width, double height, CDPoint origin);
  // Scales the whole page about its origin, the canvas with it (in whole pixels); the
  // resolution stays as it is. 1 when it worked.
  int ScalePage(double xFactor, double yFactor);
  int Speckle(int on, double widthLimit, double heightLimit);
  int CancelPick();
  int ReselectPrevious();
  int EraseSelection();
  int SaveAndErase();
  int SaveSelectionToTemp();
  // Pastes a raster file as the floating selection: at the page's bottom-left, or with
  // its bottom-left at point. 1 when the paste worked; the layer is then not empty.
  int PasteImageFile(const std::string& path);
  int PasteImageFileAt(CDPoint point, const std::string& path);
  int PasteImageFileAtNoReselect(CDPoint point, const std::string& path);

  // Transforms of the selection (the page stays, the result floats as the selection).
  int MoveSelection(CDPoint from, CDPoint to, int preserve);
  int RotateSelection(CDPoint centre, double angle, int preserve);
  int ScaleSelection(double xFactor, double yFactor, CDPoint point, int preserve);
  int MirrorSelection(int kind, double x, double y, int preserve);
  int MirrorAboutLine(CDPoint point, double dy, double dx, int noSnapshot);
  int RotateAlongLine(CDPoint p1, CDPoint p2, int negate);
  int MoveRotateScale(CDPoint from, CDPoint to, CDPoint centre, double angle, double sx, double sy, int noSnapshot);
  int TransformByPoints(const CDPoint* sources, const CDPoint* targets, int count);
  int GetBounds(gExtents* box);

  // Selections.
  int SelectObjectAt(CDPoint point, int remove);
  int SelectWindow(CDPoint p1, CDPoint p2, int remove);
  int SelectTextWindow(CDPoint p1, CDPoint p2, int remove);
  int SelectTextLine(CDPoint p1, CDPoint p2, int remove);
  int SelectPolygon(int count, const CDPoint* points, int insideOnly, int remove);
  int SelectCrossing(CDPoint p1, CDPoint p2, int remove);
  int SelectLine(reditLine* block, int remove);
  int SelectArc(reditArc* block, int remove);
  int SelectCircle(reditCircle* block, int remove);
  int SelectPolyline(CDPoint p1, CDPoint p2, int remove);
  int SelectAll(int remove, int refresh);
  int ClearSelection();

  // Conversion of the picked raster into figures appended to `target` (the recognition
  // front end, library qlrecognition, defines these). Vectorize answers 1 when the engine
  // answered 0 and handed out at least one entity; the others 1 when the engine answered 0.
  int Vectorize(CFigGroup* target, int composedSegments);
  // Selects (deselect 0) or deselects (1) the whole page first.
  int VectorizeAll(CFigGroup* target, int composedSegments, int deselect);
  // Edge editing of the pick, converted afterwards when the "Edge" setting asks for it.
  int EdgeEdit(CFigGroup* target);
  // With `output` its mode, smoothing, maximum width and width classes instead of the
  // conversion settings; the raster is always erased and alignments never promoted.
  int VectorizeForOutput(CFigGroup* target, int composedSegments, int deselect, const OutputConversion* output);
  // A line, arc or circle picked from the raster (the record's recognised shape) as a
  // figure in the layer's colour; the picked raster is erased either way. 1 when added.
  int AddLineFromRaster(CFigGroup* target, const reditLine* record);
  int AddArcFromRaster(CFigGroup* target, const reditArc* record);
  int AddCircleFromRaster(CFigGroup* target, const reditCircle* record);
  // The pick read by the built-in character recognition into text figures appended to
  // `target`, the lines confirmed one by one (RecognizeText) or all together over the
  // picture of the rectangle being read (RecognizeTextArea; library qltextrecog). 1 when
  // lines arrived (for the rectangle also the engine answered 0).
  int RecognizeText(CFigGroup* target);
  int RecognizeTextArea(CFigGroup* target);

  // Display (rasterdisplay.cpp).
  void DrawInView(CDrawContext* context);
  void DrawRaster(CDC* dc, const gExtents& source, const DeviceRect& destination);
  void Draw(CDC* dc, const DeviceRect* source, const DeviceRect* destination, int mode);

 private:
  // Runs a selection shape command between the add/remove mode commands.
  int SelectShape(std::int32_t code, void* record, int remove, bool needMode);
  // The transform pattern: the command writes the transformed selection into a blank
  // image that then becomes the selection.
  int Transform(std::int32_t code, void* record);
  int Paste(CDPoint insert, const std::string& path, bool reselect);
  int SnapshotAndPasteBack();
  bool counted_ = true;
};

}  // namespace quillarc
