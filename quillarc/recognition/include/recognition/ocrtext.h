// Text recognition through the outside OCR engine: the picked raster of a layer written to
// the temporary "OCRWORK.TIF", read by the engine, confirmed in the result dialog and made
// into one text figure per line (vertical Japanese lines with a vertical "@" face).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "geometry/points.h"
#include "rastkit/rastkit.h"
#include "recognition/ocrengine.h"

namespace quillarc {

class CFigGroup;
class CFigText;
struct CRasterLayer;

// What the road asks of the program around it. Each may stay null.
struct OcrTextHost {
  // The active document's current layer index (0 without a document).
  int (*currentLayerIndex)() = nullptr;
  // The width in mm of a text figure as the active view shows it; null keeps the width of
  // the recognised line.
  double (*viewWidthMm)(const CFigText& text) = nullptr;
  // Runs the result dialog over the engine: IDOK or IDCANCEL. Null: CDlgOcrResult.
  int (*runResultDialog)(COcrEngine& engine) = nullptr;
};
OcrTextHost& OcrTextServices();

// A recognition window in image pixels.
struct OcrWindow {
  double left = 0, top = 0, right = 0, bottom = 0;
};
// The pick's bounds enlarged by a tenth of their extent on each side, then clamped.
OcrWindow OcrSelectionWindow(const gExtents& bounds, int width, int height);
// A square-ish window: the longer side enlarged by a tenth at each end, the shorter one
// padded to 1.1 times the longer; then clamped.
OcrWindow OcrAreaWindow(const gExtents& bounds, int width, int height);

// The layer's pick read into text figures appended to target; 1 when the result dialog was
// confirmed; then, with the text conversion's "delete raster" switch on, the ink of the
// characters read is erased and the rest of the pick stays, else the pick is dropped. The
// selection run reads with no turn; the rectangle run with the engine's default
// skew angle (set by the command).
int RecognizeTextOcr(CRasterLayer* layer, CFigGroup* target);
int RecognizeTextAreaOcr(CRasterLayer* layer, CFigGroup* target);
// The engine run over "OCRWORK.TIF", the dialog and the figures; `letters` (when given)
// gets the corners of the characters made into figures, in page pixels.
int RunOcrEngine(CRasterLayer* layer, CFigGroup* target, std::vector<std::array<CDPoint, 4>>* letters = nullptr);

// Where the text figure of a vertical line stands, in mm (kx, ky: pixels per mm): the
// column down the page from its first character's top to its last one's bottom (`length`), the characters
// as large as the largest box either way (`size`; the first alone may be a flat one, 一),
// and the block, `size` wide, centred across the boxes with `top` its upper left corner.
struct VerticalColumnPlace {
  CDPoint top;
  double size = 0, length = 0;
};
VerticalColumnPlace PlaceVerticalColumn(const OcrLine& line, double kx, double ky);

// The font families of Japanese script; each Japanese family F also as its vertical "@F".
std::vector<std::string> CollectFontFamilies();

}  // namespace quillarc
