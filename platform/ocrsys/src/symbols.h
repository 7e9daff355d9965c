// Drawing symbols read from the ink where the models misread or drop them: the diameter sign
// before a value and the degree sign after one.
#pragma once

#include <leptonica/allheaders.h>

#include <vector>

#include "layout.h"

namespace tesseract {
class TessBaseAPI;
}

namespace ocrsys {

// Checks the marks of a horizontal read against the characters read over them. A mark shaped
// as a diameter sign (a bowl or ring with a stem through its middle) that stands just before
// a smaller mark and whose stem runs on below that mark's foot becomes "φ": the characters
// read over it give way to one "φ", or one is put before the character after it when nothing
// was read there. A small ring raised beside the top of a digit before it becomes "°" the
// same way. Where no digit follows a new "φ" in its word, `api` (when given) reads its ink
// again as one word. (dx, dy) is where the image's corner lies in the boxes' frame.
void ReadSymbolInk(tesseract::TessBaseAPI* api, Pix* image, std::vector<TextLine>& lines, int dx, int dy);

}  // namespace ocrsys
