// The writer of the CAD maker's format (".piw"): a figure list fed call by call to the
// maker's conversion interface (ombrant/ombrant.h), which builds the drawing and writes
// it. Figures are in millimetres of the page with y downwards; a point (x, y) is handed
// on as (x s, (H - y) s), H the page height and s the drawing-scale factor, and lengths
// as l s. Texts keep their sizes: s is the drawing's own scale, passed on with it.
//
// What the drawing holds follows the settings handed in (CnvParams): the layer mode
// CNVTYPE (0 one layer, 1 the drawing's layers, 2 one layer per figure type, 3 one per
// width class with the colours LAYERCOLn) and groups (OUTBLOCK). The writer never shows
// a message; a failure is answered with 0 and GetError says why, and GetOmissions counts
// the figures the format has no counterpart for, which the drawing goes without.
#pragma once

#include <ctime>
#include <functional>
#include <span>
#include <string>

#include "exchange/cnvparams.h"
#include "exchange/dxfwriter.h"

namespace quillarc {

class CFigGroup;

class CPiwWriter {
 public:
  explicit CPiwWriter(const CnvParams& params) : m_params(params) {}

  // The drawing scale numerator : denominator; while the scale flag is set (single-file
  // output), s is denominator / numerator (a scale that is not positive leaves s at 1).
  void SetDrawingScale(int numerator, int denominator) {
    m_scaleNumerator = numerator;
    m_scaleDenominator = denominator;
  }
  void SetScaleFlag(int flag) { m_scaleFlag = flag; }
  void SetLayerCount(int count) { m_layerCount = count; }
  void SetCurrentLayer(int index) { m_currentLayer = index; }
  // The clock of the drawing's creation and update dates (the current time at first).
  void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

  // Writes the figures as a drawing in the file at path (CP932). The drawing is written
  // to the path's name with the extension ".piw" and then moved to path. With withRaster
  // the TIFF of the same name with the extension ".tif", written by the caller, becomes
  // the drawing's picture and is deleted. 1 on success; 0 when the interface refused a
  // call or the file could not be written or moved, path then left as it was.
  int Write(std::span<const OutputLayer> layers, CFigGroup& figures, double pageWidth, double pageHeight,
            const std::string& path, int withRaster);
  const std::string& GetError() const { return m_error; }

  // The figures the last Write left out, by kind: texts without characters, fills and
  // polylines of fewer than two vertices.
  struct Omissions {
    int blankTexts = 0, fills = 0, pointPolylines = 0;
    bool Any() const { return blankTexts > 0 || fills > 0 || pointPolylines > 0; }
  };
  const Omissions& GetOmissions() const { return m_omissions; }

 private:
  class Run;
  CnvParams m_params;
  int m_scaleNumerator = 1;
  int m_scaleDenominator = 1;
  int m_scaleFlag = 0;
  int m_layerCount = 0;
  int m_currentLayer = 0;
  std::function<std::time_t()> m_clock;
  std::string m_error;
  Omissions m_omissions;
};

}  // namespace quillarc
