/*
 * Runs a recognition on a copy scaled to square pixels and turns its results back into the page's
 * own pixels. The constructor makes the copy and puts HandOn in front of the caller's callback;
 * HandOn finds the scale factors through the static current_, divides the coordinates by them and
 * calls on. The destructor restores the former relay and frees the copy, so the job must outlive
 * the recognition, and nested jobs must end in reverse order.
 */
#include "jobs/square_pixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "r2v/rastr2v.h"

SquarePixelJob::Relay* SquarePixelJob::current_ = nullptr;

SquarePixelJob::SquarePixelJob(rastImage image, R2vResultCallback callback) : image_(image), callback_(callback) {
  const double across = rastGetImageColumnDPI(image), down = rastGetImageRowDPI(image);
  // Written as a negated comparison so that a NaN resolution is turned away too.
  if (!(across > 0) || !(down > 0) || !std::isfinite(across) || !std::isfinite(down) || across == down) return;
  const double finer = std::max(across, down);
  copy_ = rastScaleImage(image, finer / across, finer / down);
  if (copy_ == nullptr) return;
  // The factors of the sizes the copy has (rounded), which its pixels show.
  relay_.callback = callback;
  // At 204 x 98 dpi, 1001 rows scale to 2083.7; a copy of 2084 rows gives fy = 2084 / 1001.
  relay_.fx = double(rastGetImageWidth(copy_)) / rastGetImageWidth(image);
  relay_.fy = double(rastGetImageHeight(copy_)) / rastGetImageHeight(image);
  rastSetImageDPI(copy_, finer, finer);
  image_ = copy_;
  if (callback != nullptr) {
    previous_ = current_;
    current_ = &relay_;
    callback_ = HandOn;
  }
}

SquarePixelJob::~SquarePixelJob() {
  // The callback is HandOn just where the constructor installed the relay.
  if (callback_ == HandOn) current_ = previous_;
  if (copy_ != nullptr) rastFreeImage(copy_);
}

int SquarePixelJob::HandOn(std::int32_t kind, void* values) {
  const Relay& r = *current_;
  int base = kind & 0xFF;
  if (base > R2V_CLASS_KIND) base -= R2V_CLASS_KIND;
  if (base == R2V_POLYLINE) {
    // Width (pixels x 1024), count, then the points in pixels.
    const double* in = static_cast<const double*>(values);
    // A negative or NaN count becomes 0; a count of 3 copies 2 + 6 values.
    const double count = in[1] > 0 ? std::floor(in[1]) : 0;
    std::vector<double> out(in, in + 2 + 2 * static_cast<std::size_t>(count));
    out[0] /= r.fx;
    for (std::size_t i = 2; i < out.size(); i += 2) out[i] /= r.fx, out[i + 1] /= r.fy;
    return r.callback(kind, out.data());
  }
  // Pixels x 1024 in int32: which values are points (x, y) and which lengths, by kind.
  struct Layout {
    int size;
    std::vector<int> points, lengths;
  };
  // A point entry is the index of its x, with y in the next place.
  static const Layout kLine{5, {0, 2}, {4}}, kArc{8, {0, 3, 5}, {2, 7}}, kCircle{4, {0}, {2, 3}},
      kShape{6, {0, 2, 4}, {}};
  const Layout* layout = base == R2V_LINE     ? &kLine
                         : base == R2V_ARC    ? &kArc
                         : base == R2V_CIRCLE ? &kCircle
                         : base == R2V_SHAPE  ? &kShape
                                              : nullptr;
  if (layout == nullptr) return r.callback(kind, values);
  const std::int32_t* in = static_cast<const std::int32_t*>(values);
  std::int32_t out[8];
  std::copy(in, in + layout->size, out);
  auto scaled = [](std::int32_t v, double f) { return static_cast<std::int32_t>(std::lround(v / f)); };
  for (int i : layout->points) out[i] = scaled(in[i], r.fx), out[i + 1] = scaled(in[i + 1], r.fy);
  for (int i : layout->lengths) out[i] = scaled(in[i], r.fx);
  return r.callback(kind, out);
}
