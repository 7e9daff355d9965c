// Test support for the per-object stages: rasters from ASCII art, row sources over them,
// a dense reference labelling, and structure checks of what each stage hands on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "objects/frames.h"
#include "objects/object_grabbing.h"
#include "objects/tracing.h"

namespace vrtest {

// A bilevel raster held as one byte per pixel ('#' or 1 black).
struct Bitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;

  Bitmap() = default;
  Bitmap(std::int32_t w, std::int32_t h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
  bool at(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && pixels[static_cast<std::size_t>(y) * width + x] != 0;
  }
  void set(std::int32_t x, std::int32_t y, bool black = true) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<std::size_t>(y) * width + x] = black;
  }
  std::int64_t count() const {
    std::int64_t n = 0;
    for (auto p : pixels) n += p != 0;
    return n;
  }
};

// Rows of '#' (black) and anything else (white); rows may differ in length.
Bitmap FromAscii(const std::vector<std::string>& rows);
// Random black pixels with the given probability (0..1), seeded.
Bitmap RandomBitmap(std::int32_t width, std::int32_t height, double density, unsigned seed);

// The bitmap with the white pixels between two black ones of their row made black where the
// grabber bridges them: unless the pixel lies in a narrow white channel running on for more
// rows than the two runs and the pixel are wide.
Bitmap CloseGaps(const Bitmap& bitmap);
// The black pixels of a kit image.
Bitmap FromImage(rastImage image);
// Smooth random blobs: thresholded box-filtered noise, seeded.
Bitmap RandomBlobs(std::int32_t width, std::int32_t height, int radius, unsigned seed);

// A row source over the bitmap: each row's runs, ended by (-1, -1).
class BitmapRows {
 public:
  explicit BitmapRows(const Bitmap& bitmap) : bitmap_(bitmap) {}
  const std::int32_t* operator()();

 private:
  const Bitmap& bitmap_;
  std::int32_t row_ = 0;
  std::vector<std::int32_t> runs_;
};

// The grabber on the whole bitmap, window (0, 0, width, height).
VrObjectSet* Grab(const Bitmap& bitmap, double resolution = 300);

// Box and pixel count of one object.
struct ObjectSummary {
  std::int32_t min_col, max_col, first_row, last_row, pixels;
  bool operator<(const ObjectSummary& o) const;
  bool operator==(const ObjectSummary& o) const = default;
};
// The objects of a dense 8-connected labelling after one-pixel gaps within rows are closed,
// sorted.
std::vector<ObjectSummary> ReferenceObjects(const Bitmap& bitmap);
// The objects of a list, sorted.
std::vector<ObjectSummary> Summaries(const VrObject* first);

// Chains hold one run per row with runs inside the object's box; pixel counts equal
// their sums; chain list links are consistent; the set's count equals its list.
void CheckObjectSet(const VrObjectSet* set);
// The pixels of an object's chains (touching runs of one row merged).
Bitmap ObjectPixels(const VrObject* object, std::int32_t width, std::int32_t height);

// A frame's values on a dense grid in image coordinates; pixels outside the runs read
// `outside`, runs without an array read 0.
struct ValueGrid {
  std::int32_t width = 0, height = 0;
  std::vector<std::int32_t> values;
  std::int32_t at(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? values[static_cast<std::size_t>(y) * width + x] : -1;
  }
};
ValueGrid FrameValues(VrFrame* frame, std::int32_t width, std::int32_t height, std::int32_t outside = -1);

// Frame rows are consecutive records with runs sorted, disjoint and not touching, inside the
// frame's box, overflow blocks linked back, and run lengths summing to the pixel count.
void CheckFrame(VrFrame* frame);

// The object of a bitmap holding one 8-connected object (after gap closing), grabbed and
// framed; the set is freed.
VrFrame* FrameOf(const Bitmap& bitmap, bool fill_pinholes = false);

// Dense 10/14 shortest-path distance of every black pixel to the nearest white one (outside
// the bitmap is white); white pixels get 0.
std::vector<std::int32_t> ChamferReference(const Bitmap& bitmap);

// The stages in order on one object, up to the one named: 1 frame and distances, 2 centre
// location, 3 connection, 4 thinning. The object is left as it was.
VrFrame* StagesOf(const VrObject* object, int upto);
// The same on a bitmap of one object.
VrFrame* StagesOf(const Bitmap& bitmap, int upto);
// Frame, distances, centres, connection, thinning and tracing of one object.
VrTraceGraph* TraceOf(const VrObject* object);
VrTraceGraph* TraceOf(const Bitmap& bitmap);

// Links listed by both of their vertices and vertices by their links, step and straight
// counts equal to the entries, codes walked from the start vertex ending on the end vertex,
// list links consistent.
void CheckGraph(VrTraceGraph* graph);
// The pixels a link passes, start and end included.
std::vector<std::pair<std::int32_t, std::int32_t>> LinkPixels(VrTraceLink* link);
std::int32_t CountLinks(const VrTraceGraph* graph);
std::int32_t CountVertices(const VrTraceGraph* graph);

}  // namespace vrtest
