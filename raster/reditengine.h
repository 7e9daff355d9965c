// The raster edit engine's state and the helpers its command modules share (private to
// the engine).
#pragma once

#include <cstdint>
#include <vector>

#include "raster/redit.h"
#include "raster/reditreset.h"
#include "raster/reditservices.h"
#include "rastkit/owned_image.h"

// Statuses of RasterEdit.
enum ReditStatus : std::int32_t {
  kReditOk = 0,
  kReditShutDown = 1,
  kReditWriteFailed = 6,
  kReditNothing = 7,
  kReditKitTooLarge = 9,
  kReditNoPrevious = 14,
  kReditPicksMade = 15,
  kReditNoUnpick = 17,
  kReditNoPick = 18,
  kReditFile = 19,
  kReditNoImage = 20,
  kReditTransformFailed = 21,
  kReditDrawNoMemory = 22,
  kReditRange = 23,
  kReditFailed = 24,
  kReditReadFailed = 25,
  kReditWarning = 26,
  kReditNoMemory = 27,
  kReditRotateFailed = 28,
  kReditScaleFailed = 29,
};

// One raster layer's record.
struct reditLayer {
  rastImage image;  // the layer's current image while another layer is current
  rastGC gc;
  double rowDpi;
  double columnDpi;
  std::int32_t color;
  std::int32_t hilite;
  std::int32_t visible;
  double insertX;
  double insertY;
  double inchesPerUnit;
  std::int32_t canvasOffsX, canvasOffsY, canvasNrows, canvasNcols;
  gExtents viewport;
  char* fileInfo;  // KitAlloc'ed; owned by the engine's fileInfo while the layer is current
};

struct ReditDisplay {
  gExtents viewport{};
  std::int32_t canvasNrows = 0, canvasNcols = 0, canvasOffsX = 0, canvasOffsY = 0;
};

// The scaled selection of code 49, read by drawing, zooming and saving the selection.
struct ReditSelection {
  gExtents window{};  // the window actually used
  double scale = 0;
  double angle = 0;
  double columns = 0, rows = 0;  // size of the scaled image
  std::int32_t sidesExchanged = 0;
};

struct ReditEngine {
  // Images not lent by the caller.
  rastImage drawTarget = nullptr;
  rastImage shownImage = nullptr;
  rastImage pasteImage = nullptr;
  double pasteUnits = 1.0;
  rastGC gc = nullptr;

  std::int32_t fileFormat = 0;
  char* fileInfo = nullptr;  // KitAlloc'ed description of the file read

  double defaultRowDpi = 200.0;
  double defaultColumnDpi = 200.0;

  reditFunction displayFunctions{};
  std::int32_t colorFg = 0, colorBg = 0, colorHl = 0;
  reditColorFn colorCallback = nullptr;
  std::int32_t rasterShown = 1;
  ReditDisplay display;
  std::int32_t pairFirst = 0, pairSecond = 0;

  // Pick state.
  std::int32_t pickOpen = 0;
  std::int32_t pickCount = 0;
  std::int32_t pickOp = 0;  // 1 none, 25 adding, 31 removing
  std::int32_t lastPickCode = 0;
  std::int32_t lastPickOp = 0;
  std::int32_t pickUndone = 0;
  std::int32_t pickCutMode = 0;
  std::int32_t pickEntMode = 0;
  std::int32_t showEntities = 0;
  std::int32_t speckleMode = 0;
  double speckleMaxWidth = 0, speckleMaxHeight = 0;
  std::int32_t speckleBlack = 0;
  std::int32_t wholeChanged = 0;

  std::int32_t selectionScaled = 0;
  ReditSelection selection;
  std::int32_t rasterizeBlack = 1;  // 51's colour: what 52 does with the drawing

  std::int32_t shutDown = 0;
  bool traceOff = false;
  int callDepth = 0;  // RasterEdit calls running

  std::vector<reditLayer*> layers;
  reditLayer* curLayer = nullptr;
  std::int32_t curLayerIndex = 0;

  // Held for the character recognition.
  IcrClassifier* classifiers = nullptr;
  std::int16_t* orientations = nullptr;
  std::int32_t numOrientations = 0;
};

extern ReditEngine gRedit;

// Slot shorthands.
inline rastImage& C() { return reditSlots.curImage; }
inline rastImage& P() { return reditSlots.pickImage; }
inline rastImage& W1() { return reditSlots.workImage1; }
inline rastImage& W2() { return reditSlots.workImage2; }

// Runs a command from inside the engine (traced, past the re-entry guard).
std::int32_t reditNestedCall(std::int32_t code, void* record);

// Writes the trace of one call when GTXTRACE names a file.
void reditTrace(std::int32_t code, const void* record);

// State and layers.
void reditClampWindow(gExtents* window, rastImage image);
bool reditBuildImageSet();                         // pick and work images registered to the current image
void reditCloseImages();                           // frees the current layer's images, gc and file information
std::int32_t reditShutdown();                      // code 53
reditLayer* reditLayerAt(std::int32_t index);      // existing record or null
reditLayer* reditLayerCreate(std::int32_t index);  // growing the table; null when out of memory
std::int32_t reditLayerCommand(std::int32_t code, void* record);

// Display.
void reditSetDisplayColours(std::int32_t first, std::int32_t second);
void reditDisplayImage(rastImage image);
void reditShow(rastImage image, std::int32_t first, std::int32_t second);  // set the pair, then display
std::int32_t reditDisplayCommand(std::int32_t code, void* record);

// Pick mode.
std::int32_t reditPickCommand(std::int32_t code, void* record);
std::int32_t reditPickByShape(std::int32_t code, void* record);
void reditSwapIn(std::int32_t code);
// Picks by recognised raster (object, stroke, polyline, crossing and inside, line, circle,
// arc) and text picks (80, 81). The Ready checks come first: false when a selection entry
// is missing or the record holds non-finite or far-off values (the pick then answers 24).
bool reditShapePickReady(std::int32_t code, void* record);
std::int32_t reditShapePick(std::int32_t code, void* record);
bool reditTextPickReady(std::int32_t code, void* record);
std::int32_t reditTextPick(std::int32_t code, void* record);
// Gives an open pick back to the current image with move forms (no memory needed) and
// closes pick mode: commands that drop the pick image never lose picked raster.
void reditGiveBackPick();
void reditSetPickColours();
int reditSettleWholePick();
std::int32_t reditMergePick();
std::int32_t reditErase();
std::int32_t reditCancel();
void reditExchange(rastImage& a, rastImage& b);
// Swaps an image slot with an owned image: the slot takes the owned image, the handle the slot's.
void reditExchange(rastImage& slot, rastkit::OwnedImage& image);

// Files, conversion, measurements.
std::int32_t reditFileCommand(std::int32_t code, void* record);
// Writes the image to the named file through a temporary renamed over it: 0, 19 or 6.
// 19 when the name is empty or no file can be written under it, else 0; nothing is written.
std::int32_t reditCheckWriteName(const char (&fn)[256]);
std::int32_t reditWriteImageFile(const char (&fn)[256], rastImage image, std::int32_t fmt);
std::int32_t reditConvertCommand(std::int32_t code, void* record);
std::int32_t reditMeasureCommand(std::int32_t code, void* record);
std::int32_t reditTransformCommand(std::int32_t code, void* record);  // 7, 10, 13, 21, 49, 66, 73, 74
std::int32_t reditWholeCommand(std::int32_t code, void* record);      // 22, 23, 46, 62, 63, 64
std::int32_t reditDrawCommand(std::int32_t code, void* record);       // shapes with pick mode closed
std::int32_t reditRasterizeCommand(std::int32_t code, void* record);  // 51, 52

// Whole pixels from record values: false for NaN, infinities and values outside int32.
bool reditToInt(double v, std::int32_t* out);
