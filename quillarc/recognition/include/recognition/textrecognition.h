// Text figures from the built-in character recognition: a raster layer's pick (or the pick
// inside a rectangle of the view) read by the raster edit engine's text command, every
// doubtful character shown to the user, the recognised lines confirmed or corrected in the
// recognition dialogs, corrections taught to the stored samples, and one text figure made
// per accepted line.
//
// One run at a time on the user-interface thread: the text context is process-wide and
// valid during the engine call; the callbacks run modal dialogs from inside it.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/points.h"
#include "qui/geometry.h"
#include "shell/device.h"

namespace quillarc {

class CFigGroup;
class CFigText;
struct CRasterLayer;

// What a rectangle run shows the user: the region of the view it reads, drawn before and
// after the recognition, and where the view puts world points. Filled by the command before
// CRasterLayer::RecognizeTextArea.
struct RecognitionImageContext {
  double angle = 0.0;         // base-line angle, radians, anticlockwise as seen
  int x = 0, y = 0;           // device position of the region in the view
  int width = 0, height = 0;  // device size of the region
  QImage before, after;       // the region as the view shows it
  QImage view;                // the whole view
  // The view's mapping of a world point (mm) to a device point, and of a length in mm to
  // device units; none: identity at one unit per mm.
  std::function<void(const CDPoint&, int*, int*)> worldToDevice;
  std::function<int(double)> worldToDeviceLength;
};
RecognitionImageContext& TextImageContext();

// The document the figures go into: 0 without an active one; else its current layer and
// that layer's colour, which new text figures take.
struct TextTargetDocument {
  int active = 0;
  int layer = 0;
  int colour = 0;
};
TextTargetDocument& TextTarget();

// The text-size lock the text dialogs share (switch and height in mm); the program hands
// its own pair, else the recognition keeps one of its own (off, 3.0 mm).
void SetTextSizeLock(int* lock, double* height);
int& TextSizeLockSwitch();
double& TextSizeLockHeight();

// Set when the user aborted or skipped every line of a run; the command reads and clears it.
int& TextRecognitionCancelled();
// The text angle of the next run, radians.
double& TextRecognitionAngle();

// The single orientation trunc(angle + 0.5) folded into [0, 360) for the next run: 1 when
// the engine took it.
int InitTextRecognitionAngle(double degrees);
// The configured orientations back (the program's training record): 1 when taken.
int InitTextRecognitionOrientations();

// Font height factor: the default paper's width over its height, each in pixels at the
// default resolution.
double FontHeightFactor();
// trunc((h + 3) x factor + 0.5): the font height in pixels of a line h pixels high.
int RecognizedFontHeight(double h);

// The text figure of a recognised line: font (its escapement gives the direction), text and
// anchor in image pixels (divided by the conversion context's pixels per mm); its size is
// the font's at the document's resolution, its anchor moved from the characters' lower
// left to the text's base point. 0 without an active document.
int SetFromTextResult(CFigText* fig, const LogFont& font, const std::string& text, double x, double y);

// The engine's callbacks of a run (text lines, doubtful characters).
void OnTextStringSelection(int count, char** strings, double* heights, double* anchors, double angle, int first);
void OnTextStringArea(int count, char** strings, double* heights, double* anchors, double angle, int first);
int OnVerifyCharacterSelection(int mode, char* label, int size, double* height, double* angle, int confidence,
                               int (*neighbourhood)(int, int, void (*)(int, int, int)),
                               void (*character)(int, int, void (*)(int, int, int)), int* train);
int OnVerifyCharacterArea(int mode, char* label, int size, double* height, double* angle, int confidence,
                          int (*neighbourhood)(int, int, void (*)(int, int, int)),
                          void (*character)(int, int, void (*)(int, int, int)), int* train);

// The recognised lines laid out over the region's after picture for the recognition image
// dialog: each line's top-left device point in the region and its font, drawn there.
void LayoutRecognizedLines(int count, char** strings, const double* heights, const double* anchors,
                           std::vector<qui::CPoint>* points, std::vector<LogFont>* fonts);

// Character sizes of the settings in pixels at the document's resolution, truncated.
void TextCharSizeLimits(double dpi, int* minSize, int* maxSize);

// The outside OCR engine's road for the text commands: whether the engine is there, the
// skew it assumes for the next reading, and the reading of a layer's pick into figures
// for the rectangle command and for the pick itself. The outside engine's module installs
// it; until then the built-in recognition reads.
// Each reading function calls OcrUndoOpener (when set) before it changes the drawing, and
// changes nothing when that answers 0.
struct OcrTextRoad {
  bool (*available)() = nullptr;
  void (*setSkewAngle)(double degrees) = nullptr;
  int (*recognizeArea)(CRasterLayer* layer, CFigGroup* target) = nullptr;
  int (*recognizeSelection)(CRasterLayer* layer, CFigGroup* target) = nullptr;
};
void SetOcrTextRoad(const OcrTextRoad& road);
// Opens the caller's undo step (1 when opened) once the engine's lines are confirmed: set by
// the text commands around a call of the road, so that a read cancelled, failed or turned
// down replaces no earlier step. Null: the caller opened its step already.
std::function<int()>& OcrUndoOpener();
const OcrTextRoad& GetOcrTextRoad();
bool OcrTextRoadAvailable();

}  // namespace quillarc
