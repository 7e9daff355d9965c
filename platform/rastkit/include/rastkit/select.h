// The workers behind the kit's selection entries (rastSelect* in rastkit.h), on tiled
// pictures with whole-pixel arguments. Windows are four int32 (x minimum, y minimum,
// x maximum, y maximum), inclusive, and must lie inside the picture (the entries clamp
// them). Point lists are `count` pairs (x, y) of int32.
#pragma once

#include <cstdint>

#include "rastkit/rastkit.h"

extern "C" {

// Span seed fill: moves the 8-connected object of `color` (1 black objects, 0 white
// regions) under each seed, cut at the window, out of `image` into `selection` (black):
// colour 1 clears the taken pixels in the image, colour 0 sets them black. A seed outside
// the window or on the other colour takes nothing (an earlier seed may have taken its
// object already). What the selection held before stays. 1 when every seed was processed;
// 0 when memory ran out (error 1), the pixels this call moved then put back into the image
// and the selection left empty.
int SelectObjectTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                         std::int32_t count, const std::int32_t* seeds);

// Every object of `color` that the polyline through the vertices crosses inside the
// window, taken together as one seed fill (the polyline's stretches over the other colour
// bridge the objects while the fill runs and are not taken). The selection is emptied
// first. 1 when the selection holds something afterwards; 0 when nothing was crossed
// (fewer than two vertices, or the polyline outside the window) or memory ran out
// (error 1; the image is then as it was).
int SelectObjectPolyLinesTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                                  std::int32_t count, const std::int32_t* vertices);

// Labelling: draws into `selection` the 8-connected objects of `color` (nonzero: black)
// whose box lies wholly inside the window, never within the last four columns or rows of
// the picture. Window objects are kept when (width >= sizeMin or height >= sizeMin) and
// both are <= sizeMax, or with `outside` set when that does not hold; speckles when width
// and height are both <= sizeMax. Width and height are last minus first column and row;
// objects are measured up to sizeMax pixels beyond the window. The image is only read.
// 1 when an object was kept and drawn; 0 when none was (the selection untouched) or memory
// ran out (error 1; the selection is then cleared).
int SelectWindowObjectsTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                                std::int32_t sizeMin, std::int32_t sizeMax, int outside);
int SelectSpecklesTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], int color,
                           std::int32_t sizeMax);
}
