// The DXF text writer: a figure list as DXF text of release 14 ("AC1014") or 12J
// ("AC1009"), streamed piece by piece. Figures are in millimetres of the page with y
// downwards; a point (x, y) is written as (x u s, (H - y) u s) with H the page height,
// u 1/25.4 for inch output (else 1) and s the drawing-scale factor.
//
// What the output holds follows the settings handed in (CnvParams): the layer mode
// CNVTYPE (0 one layer, 1 by drawing layer, 2 by figure type, 3 by width class), layer
// names or numbers (ENABLELAYER), the unit (CNVUNIT), the release (OUTTYPE 2 or more:
// R12J, which has no ELLIPSE, HATCH, CLASSES, IMAGE or OBJECTS), groups as blocks with
// INSERTs (OUTBLOCK) and the raster as an IMAGE with its definition (OUTRASTIMAGE).
//
// Every piece is checked: a short write, a fill without boundary loops or a failing
// close fails the run. The writer never shows a message; a file that cannot be
// created is reported through the message hook.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <span>
#include <string>

#include "exchange/cnvparams.h"

namespace quillarc {

class CFigGroup;
class CFigure;

// One drawing layer as the output sees it.
struct OutputLayer {
  std::uint32_t flags = 1;  // bit 0: visible
  int colour = 0;           // colour number (half the layer's colour code)
  std::string name;         // up to 40 bytes, code page 932
};

// The raster referenced as an image: its size in millimetres (its pixel count times the
// millimetres per pixel, so that the image's size in pixels is the file's) and its
// millimetres per pixel.
struct DxfRasterImage {
  double widthMm = 0;
  double heightMm = 0;
  double mmPerPixelX = 0.0;
  double mmPerPixelY = 0.0;
};

// Everything one run writes.
struct DxfWriteRecord {
  std::span<const OutputLayer> layers;  // indexed by layer index
  CFigGroup* figures = nullptr;
  double pageWidth = 0.0;                  // mm
  double pageHeight = 0.0;                 // mm
  const DxfRasterImage* raster = nullptr;  // the first raster layer, or none
  std::string targetPath;                  // names the image file (".\<name>.tif") beside the target
};

inline constexpr int kDxfMessageCannotSave = 50016;  // "ファイルを保存することができません"
using DxfWriterMessageFn = void (*)(int id, const char* text);
// The hook that reports a file that cannot be created; none at first.
void SetDxfWriterMessageHook(DxfWriterMessageFn hook);

class CDxfTextWriter {
 public:
  explicit CDxfTextWriter(const CnvParams& params);
  ~CDxfTextWriter();
  CDxfTextWriter(const CDxfTextWriter&) = delete;
  CDxfTextWriter& operator=(const CDxfTextWriter&) = delete;

  // Creates the file (CP932 path). 0 while a stream is open, or when the file cannot
  // be created (reported through the hook).
  int Open(const char* path);
  // Takes an open stream as the output (closed by Close). 0 while a stream is open.
  int Attach(std::FILE* stream);
  // The whole file; the raster is referenced when OUTRASTIMAGE is 1, a raster is given
  // and the release is 14. 1 on success.
  int Write(const DxfWriteRecord& record);
  // The whole file without a raster.
  int WriteDxfFile(std::span<const OutputLayer> layers, CFigGroup& figures, double pageWidth, double pageHeight);
  // Closes the stream; 0 when the close fails (data not written) or none was open.
  int Close();

  // The drawing scale numerator : denominator; while the scale flag is set, s is
  // denominator / numerator (scales that are not positive leave s at 1).
  void SetDrawingScale(int numerator, int denominator);
  void SetScaleFlag(int flag) { m_scaleFlag = flag; }
  void SetLayerCount(int count) { m_layerCount = count; }
  void SetCurrentLayer(int index) { m_currentLayer = index; }
  // The clock of $TDCREATE and $TDUPDATE (the current time at first).
  void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

 private:
  class Run;
  std::FILE* m_stream = nullptr;
  CnvParams m_params;
  int m_scaleNumerator = 1;
  int m_scaleDenominator = 1;
  int m_scaleFlag = 0;
  int m_layerCount = 0;
  int m_currentLayer = 0;
  std::function<std::time_t()> m_clock;
};

// The Julian day number of the date in Japan time (UTC + 9 h) at t, plus 5e-9.
double DxfJulianDate(std::time_t t);

}  // namespace quillarc
