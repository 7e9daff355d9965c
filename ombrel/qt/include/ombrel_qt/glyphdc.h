// CKGlyphDC: Ombrel's raster surface that also draws characters. Each character fills the
// cell the drawing device measured for it: the fixed-pitch IPA face (Gothic, or Mincho for
// the Mincho faces) is scaled so that its advance spans the cell's width and its ascent and
// descent the cell's height, leant and turned with the cell. Glyphs are set pixel by pixel
// in the text colour by the raster operation and the clip, as lines are.
#pragma once

#include <QString>
#include <string>

#include "ombrel/rasterdc.h"

namespace ombrel {

class CKGlyphDC : public CKRasterDC {
 public:
  explicit CKGlyphDC(CKBitmap* bitmap) : CKRasterDC(bitmap) {}
  bool DrawsGlyphs() const override { return true; }
  void GlyphOut(const std::string& cp932, const CGlyphCell& cell) override;

  // The installed fixed-pitch face that draws a face of the drawing's font table.
  static QString FixedFace(const std::string& cp932Face);
};

}  // namespace ombrel
