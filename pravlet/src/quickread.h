// The drawing of a large DXF file read straight from its text, for a preview that must
// come quickly: only what the preview draws is taken (lines, circles, arcs, polylines,
// light polylines, solids, traces, 3-D faces, ellipses, splines, points, leaders,
// multi-lines, texts, multi-line texts, attributes, the tags of attribute definitions
// outside blocks, and hatches, with block references and dimensions drawn from their
// blocks), colours resolved as the import's readers resolve them; everything else is
// skipped unread.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render.h"

namespace pravlet {

struct QuickDrawing {
  Drawing drawing;                  // texts without their families
  std::vector<std::string> styles;  // the text style of each of drawing.texts
  // The font file and big-font file of each text style, by name as written.
  std::map<std::string, std::pair<std::string, std::string>> styleFonts;
};

// Reads the DXF text at path (a system path). False when the file cannot be read or is
// no DXF text (binary DXF, no group codes, no EOF and no ENTITIES section).
bool ReadDrawingQuickly(const std::string& path, QuickDrawing* out);

// The extents the DXF text at path gives in its header ($EXTMIN and $EXTMAX, x and y,
// as written); false when it gives none or is no DXF text.
bool ReadHeaderExtents(const std::string& path, double min[2], double max[2]);

}  // namespace pravlet
