// Recognition on square pixels. The vectoriser fits lines, arcs and circles on the pixel
// grid; on a page whose pixels are not square (fax: 204 x 98 dpi) a drawn circle is an
// ellipse on that grid and breaks into arcs that miss their ink. Such a page is recognised
// on a copy scaled to square pixels at its finer resolution, and every result is handed
// out in the page's own pixels: points scaled back on each axis, radii and widths in
// column pixels (the unit the caller divides lengths by).
#pragma once

#include <cstdint>

#include "r2v/r2vcallbacks.h"
#include "rastkit/rastkit.h"

class SquarePixelJob {
 public:
  // A page with square pixels (or without a resolution) is taken as it is, and so is a
  // page whose copy cannot be made (its results are then those of its own grid).
  SquarePixelJob(rastImage image, R2vResultCallback callback);
  ~SquarePixelJob();
  SquarePixelJob(const SquarePixelJob&) = delete;
  SquarePixelJob& operator=(const SquarePixelJob&) = delete;

  // The picture to recognise and the callback that receives its results.
  rastImage image() const { return image_; }
  R2vResultCallback callback() const { return callback_; }

 private:
  struct Relay {
    R2vResultCallback callback;
    double fx, fy;  // copy pixels per page pixel, across and down
  };
  static int HandOn(std::int32_t kind, void* values);
  static Relay* current_;

  rastImage image_ = nullptr;
  rastImage copy_ = nullptr;
  R2vResultCallback callback_ = nullptr;
  Relay relay_{};
  Relay* previous_ = nullptr;
};
