/*
 * Draws lines, polylines, polygons and single pixels into a bitmap in memory, within a clip
 * rectangle and with the current pen, brush and raster operation. Shapes become lists of pixel
 * indices that Apply combines with the bitmap; lines that simply set a colour skip the list and
 * are written straight in. Thin lines of that kind lying wholly inside the clip can also be held
 * back and drawn together, band by band. The bitmap then points to the device holding them, and
 * they must be drawn before its pixels are read or set in another way.
 */
#include "ombrel/rasterdc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace ombrel {

namespace detail {

namespace {
constexpr std::size_t kLargePage = std::size_t(2) << 20;
}

// aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 3 MiB become
// 4. Failure throws bad_alloc as operator new does, so callers handle one kind of error.
void* AllocateBitmapPixels(std::size_t bytes) {
  if (bytes < kLargePage) return ::operator new(bytes);
  const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* p = std::aligned_alloc(kLargePage, rounded);
  if (!p) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint: refused, the pages stay small
  return p;
}

// bytes must be the count given at allocation, because it decides which of the two allocators the
// block came from.
void FreeBitmapPixels(void* p, std::size_t bytes) {
  if (bytes < kLargePage)
    ::operator delete(p);
  else
    std::free(p);
}

}  // namespace detail

CKBitmap::CKBitmap(int width, int height, COLORREF fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

// The comma expression settles other first; lines still held for it would be missing from the
// copied pixels.
CKBitmap::CKBitmap(const CKBitmap& other) : width_(other.width_), height_(other.height_), pixels_((other.Settle(), other.pixels_)) {}

CKBitmap& CKBitmap::operator=(const CKBitmap& other) {
  if (this != &other) {
    Settle();
    other.Settle();
    width_ = other.width_, height_ = other.height_, pixels_ = other.pixels_;
  }
  return *this;
}

// Emptying the held list keeps a device that outlives the bitmap from drawing into freed pixels in
// its destructor.
CKBitmap::~CKBitmap() {
  if (pending_) pending_->held_.clear();
}

void CKBitmap::DrawPending() const { pending_->DrawHeldLines(); }

void CKBitmap::Fill(COLORREF color) {
  // Lines held back would be painted over: they are dropped.
  if (pending_) pending_->held_.clear(), pending_ = nullptr;
  std::fill(pixels_.begin(), pixels_.end(), color);
}

int CKBitmap::CountNot(COLORREF background) const {
  Settle();
  return static_cast<int>(std::count_if(pixels_.begin(), pixels_.end(), [&](COLORREF c) { return c != background; }));
}

CKRasterDC::CKRasterDC(CKBitmap* bitmap) : bitmap_(bitmap), clip_{0, 0, bitmap->Width(), bitmap->Height()} {}

CKRasterDC::~CKRasterDC() { DrawHeldLines(); }

void CKRasterDC::SetHeldSegments(std::size_t segments) {
  DrawHeldLines();
  heldLimit_ = segments;
}

namespace {
// Rows per band: a band of an A3 page at 200 dpi is about 420 KB.
constexpr int kBandRows = 32;
}  // namespace

// The held lines all set one colour, so the order they are drawn in does not change a
// pixel. Lines running down are walked band by band from the top, lines running up from
// the bottom; a line leaving its band is carried on from where it stopped in the next
// one, so it steps through exactly the pixels it would have drawn at once.
void CKRasterDC::DrawHeldLines() {
  if (held_.empty()) return;
  if (bitmap_->pending_ == this) bitmap_->pending_ = nullptr;
  COLORREF* data = bitmap_->pixels_.data();
  const std::int64_t width = bitmap_->Width();
  const COLORREF value = heldColour_;
  const int count = (bitmap_->Height() + kBandRows - 1) / kBandRows;
  if (bands_.size() < static_cast<std::size_t>(count)) bands_.resize(count);
  // Walks the line while its row stays inside [top, bottom); answers whether it is done.
  auto walk = [&](HeldLine& l, int top, int bottom) {
    std::int32_t x = l.x, y = l.y, err = l.err;
    const std::int32_t dx = l.dx, dy = l.dy, sx = l.sx, sy = l.sy;
    std::int64_t at = y * width + x;
    const std::int64_t stepY = sy * width;
    while (x != l.bx || y != l.by) {
      if (y < top || y >= bottom) {
        // The state is saved before the pixel in this row is set, so the next band sets it, and
        // sets it once.
        l.x = x, l.y = y, l.err = err;
        return false;
      }
      data[at] = value;
      const std::int32_t e2 = 2 * err;
      if (e2 >= dy) err += dy, x += sx, at += sx;
      if (e2 <= dx) err += dx, y += sy, at += stepY;
    }
    return true;
  };
  for (const HeldLine& l : held_)
    if (l.sy > 0) bands_[l.y / kBandRows].push_back(l);
  for (int k = 0; k < count; ++k) {
    std::vector<HeldLine>& band = bands_[k];
    // A line that leaves is copied into the next band with its updated state. The last band has
    // none to pass on, because held lines end inside the bitmap, so the index k + 1 stays in
    // range.
    for (HeldLine& l : band)
      if (!walk(l, k * kBandRows, (k + 1) * kBandRows)) bands_[k + 1].push_back(l);
    band.clear();
  }
  // Horizontal lines have an sy of -1 and so belong to this pass, where they finish in the band
  // they start in.
  for (const HeldLine& l : held_)
    if (l.sy < 0) bands_[l.y / kBandRows].push_back(l);
  for (int k = count - 1; k >= 0; --k) {
    std::vector<HeldLine>& band = bands_[k];
    for (HeldLine& l : band)
      if (!walk(l, k * kBandRows, (k + 1) * kBandRows)) bands_[k - 1].push_back(l);
    band.clear();
  }
  held_.clear();
}

// The setters here return the previous value, so a caller can put it back when done.
CPen CKRasterDC::SelectPen(const CPen& pen) { return std::exchange(pen_, pen); }
CBrush CKRasterDC::SelectBrush(const CBrush& brush) { return std::exchange(brush_, brush); }
int CKRasterDC::SetROP2(int rop) { return std::exchange(rop_, rop); }
COLORREF CKRasterDC::SetTextColor(COLORREF color) { return std::exchange(textColor_, color); }
COLORREF CKRasterDC::SetBkColor(COLORREF color) { return std::exchange(bkColor_, color); }
int CKRasterDC::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }
int CKRasterDC::SetTextAlign(int align) { return std::exchange(align_, align); }

LOGFONT CKRasterDC::SelectFont(const LOGFONT& font) {
  hasFont_ = true;
  return std::exchange(font_, font);
}

// Half the height per byte makes a single-byte character half as wide as a two-byte one: 8 and 16
// pixels at height 16.
CSize CKRasterDC::GetTextExtent(const std::string& cp932) const {
  const int h = std::abs(font_.lfHeight);
  return {static_cast<int>(cp932.size()) * h / 2, h};
}

// Cut to the bitmap as well, so a pixel that passes the clip test is also a valid index into its
// memory.
void CKRasterDC::SetClipRect(const CRect& rect) {
  clip_ = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, bitmap_->Width()),
           std::min(rect.bottom, bitmap_->Height())};
}

// Bresenham's line from a to b without b; a pen wider than one pixel stamps a square.
// With `direct` the pixels are set to that colour at once instead of being listed.
void CKRasterDC::AddLine(CPoint a, CPoint b, std::vector<std::int64_t>& pixels, const COLORREF* direct) {
  // For an even width the extra pixel lies to the right and below: width 2 spans 0 to 1, width 3
  // spans -1 to 1, width 4 spans -1 to 2. Width 0 counts as 1.
  const int w = std::max(pen_.width, 1), lo = -(w - 1) / 2, hi = w / 2;
  // Held lines of another colour, or of another surface, are drawn before this one.
  if (direct && bitmap_->pending_ && (bitmap_->pending_ != this || *direct != heldColour_)) bitmap_->DrawPending();
  // Taken from pixels_ and not through Data(), which would draw this device's held lines of the
  // same colour too early.
  COLORREF* data = bitmap_->pixels_.data();
  const std::int64_t width = bitmap_->Width();
  auto stamp = [&](std::int64_t x, std::int64_t y) {
    for (int dy = lo; dy <= hi; ++dy)
      for (int dx = lo; dx <= hi; ++dx) {
        const std::int64_t px = x + dx, py = y + dy;
        if (px < clip_.left || px >= clip_.right || py < clip_.top || py >= clip_.bottom) continue;
        if (direct)
          data[py * width + px] = *direct;
        else
          pixels.push_back(py * width + px);
      }
  };
  // Segments that lie wholly outside the clip cost nothing.
  if ((a.x < clip_.left - w && b.x < clip_.left - w) || (a.x >= clip_.right + w && b.x >= clip_.right + w) ||
      (a.y < clip_.top - w && b.y < clip_.top - w) || (a.y >= clip_.bottom + w && b.y >= clip_.bottom + w))
    return;
  // A segment far longer than the surface is first cut to the clip widened by the pen
  // (Liang and Barsky), so that its steps stay few; the cut end is then drawn too.
  bool drawEnd = false;
  // Shorter segments are walked uncut, since a cut end is rounded and can shift the steps between.
  // For a bitmap of 100 by 100 and a thin pen the limit is 804.
  const double span = 4.0 * (bitmap_->Width() + bitmap_->Height()) + 4.0 * w;
  if (std::fabs(double(b.x) - a.x) + std::fabs(double(b.y) - a.y) > span) {
    const double x0 = a.x, y0 = a.y, ddx = double(b.x) - a.x, ddy = double(b.y) - a.y;
    double t0 = 0.0, t1 = 1.0;
    // The entries stand for left, right, top and bottom; a point at t is within a border when t *
    // p <= q. A level line from x = -1000 to 9000 over a clip of 0 to 100 with w = 1 gets t0 =
    // 0.0999 and t1 = 0.1101, that is x from -1 to 101.
    const double p[4] = {-ddx, ddx, -ddy, ddy};
    const double q[4] = {x0 - (clip_.left - w), (clip_.right + w) - x0, y0 - (clip_.top - w), (clip_.bottom + w) - y0};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0.0) {
        if (q[i] < 0.0) return;
        continue;
      }
      const double r = q[i] / p[i];
      if (p[i] < 0.0)
        t0 = std::max(t0, r);
      else
        t1 = std::min(t1, r);
    }
    if (t0 > t1) return;
    drawEnd = t1 < 1.0;
    const CPoint ca{static_cast<std::int32_t>(std::lround(x0 + t0 * ddx)),
                    static_cast<std::int32_t>(std::lround(y0 + t0 * ddy))};
    const CPoint cb{static_cast<std::int32_t>(std::lround(x0 + t1 * ddx)),
                    static_cast<std::int32_t>(std::lround(y0 + t1 * ddy))};
    a = ca, b = cb;
  }
  std::int64_t x = a.x, y = a.y;
  const std::int64_t dx = std::llabs(std::int64_t(b.x) - a.x), dy = -std::llabs(std::int64_t(b.y) - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // err weighs the two steps against each other, and both are taken at once for a diagonal. From
  // (0, 0) to (3, 1), dx is 3, dy is -1 and err starts at 2; the walk passes (0, 0), (1, 0) and
  // (2, 1) and stops on reaching (3, 1).
  std::int64_t err = dx + dy;
  if (w == 1 && direct) {
    // The common thin line set in one colour: straight into the bitmap.
    const COLORREF value = *direct;
    auto inside = [this](CPoint p) {
      return p.x >= clip_.left && p.x < clip_.right && p.y >= clip_.top && p.y < clip_.bottom;
    };
    if (inside(a) && inside(b)) {
      // Every pixel between two inside ends is inside.
      if (heldLimit_ > 0) {
        // The first held line registers this device with the bitmap, so that the lines can be
        // drawn before its pixels are used otherwise. Held lines of another colour were drawn
        // above, so one colour serves the whole list.
        if (held_.empty()) bitmap_->pending_ = this, heldColour_ = value;
        held_.push_back({a.x, a.y, b.x, b.y, static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy),
                         static_cast<std::int32_t>(err), static_cast<std::int8_t>(sx), static_cast<std::int8_t>(sy)});
        if (held_.size() >= heldLimit_) DrawHeldLines();
        return;
      }
      std::int64_t at = y * width + x;
      const std::int64_t stepX = sx, stepY = sy * width;
      while (x != b.x || y != b.y) {
        data[at] = value;
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx, at += stepX;
        if (e2 <= dx) err += dx, y += sy, at += stepY;
      }
      return;
    }
    while (x != b.x || y != b.y) {
      if (x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom) data[y * width + x] = value;
      const std::int64_t e2 = 2 * err;
      if (e2 >= dy) err += dy, x += sx;
      if (e2 <= dx) err += dx, y += sy;
    }
    if (drawEnd) stamp(x, y);
    return;
  }
  while (x != b.x || y != b.y) {
    stamp(x, y);
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
  if (drawEnd) stamp(x, y);
}

void CKRasterDC::Apply(std::vector<std::int64_t>& pixels, COLORREF color) {
  COLORREF* data = bitmap_->Data();  // draws the held lines first
  // Setting a colour gives the same result however often a pixel is touched; the other
  // operations touch each pixel once.
  if (rop_ == R2_COPYPEN || rop_ == R2_BLACK || rop_ == R2_WHITE) {
    const COLORREF value = rop_ == R2_BLACK ? 0 : rop_ == R2_WHITE ? 0xFFFFFF : color;
    for (std::int64_t at : pixels) data[at] = value;
    return;
  }
  // Stamps and crossing segments can list a pixel twice, and a second R2_XORPEN would undo the
  // first.
  std::sort(pixels.begin(), pixels.end());
  pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
  for (std::int64_t at : pixels) {
    COLORREF& d = data[at];
    switch (rop_) {
      case R2_XORPEN: d = (d ^ color) & 0xFFFFFF; break;
      case R2_NOTXORPEN: d = ~(d ^ color) & 0xFFFFFF; break;
      case R2_NOT: d = ~d & 0xFFFFFF; break;
      default: d = color; break;
    }
  }
}

// Copies without regard to rop_, pen or brush; the loops run over the overlap of clip and source,
// which may be empty.
void CKRasterDC::PutPixels(int left, int top, const CKBitmap& pixels) {
  const int x0 = std::max(clip_.left, left), x1 = std::min(clip_.right, left + pixels.Width());
  const int y0 = std::max(clip_.top, top), y1 = std::min(clip_.bottom, top + pixels.Height());
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) bitmap_->At(x, y) = pixels.At(x - left, y - top);
}

void CKRasterDC::SetPixels(const std::vector<CPoint>& points, COLORREF color) {
  std::vector<std::int64_t>& pixels = Scratch();
  for (const CPoint& p : points)
    if (p.x >= clip_.left && p.x < clip_.right && p.y >= clip_.top && p.y < clip_.bottom)
      pixels.push_back(std::int64_t(p.y) * bitmap_->Width() + p.x);
  Apply(pixels, color);
}

bool CKRasterDC::SetsColour(COLORREF* value) const {
  if (rop_ != R2_COPYPEN && rop_ != R2_BLACK && rop_ != R2_WHITE) return false;
  *value = rop_ == R2_BLACK ? 0 : rop_ == R2_WHITE ? 0xFFFFFF : pen_.color;
  return true;
}

void CKRasterDC::LineTo(int x, int y) {
  if (pen_.style != PS_NULL) {
    std::vector<std::int64_t>& pixels = Scratch();
    COLORREF value;
    const bool direct = SetsColour(&value);
    AddLine(at_, {x, y}, pixels, direct ? &value : nullptr);
    if (!direct) Apply(pixels, pen_.color);
  }
  at_ = {x, y};
}

void CKRasterDC::Polyline(const CPoint* points, int count) {
  if (count <= 0) return;
  if (pen_.style != PS_NULL) {
    std::vector<std::int64_t>& pixels = Scratch();
    COLORREF value;
    const bool direct = SetsColour(&value);
    // AddLine leaves out the end of an uncut segment, so a shared vertex is set by the segment
    // that starts there. Without a direct colour the segments are collected first and applied
    // once, so crossings are not combined twice.
    for (int i = 0; i + 1 < count; ++i) AddLine(points[i], points[i + 1], pixels, direct ? &value : nullptr);
    if (!direct) Apply(pixels, pen_.color);
  }
  at_ = points[count - 1];
}

void CKRasterDC::Polygon(const CPoint* points, int count) { FillRings(points, &count, 1); }

void CKRasterDC::PolyPolygon(const CPoint* points, const int* counts, int polygons) {
  FillRings(points, counts, polygons);
}

// Fills by the even-odd rule over all rings together, so a ring within another leaves a hole, then
// draws the outlines with the pen over the fill.
void CKRasterDC::FillRings(const CPoint* points, const int* counts, int rings) {
  struct Edge {
    CPoint a, b;
  };
  std::vector<Edge> edges;
  const CPoint* ring = points;
  for (int r = 0; r < rings; ring += counts[r], ++r) {
    if (counts[r] < 2) continue;
    for (int i = 0; i < counts[r]; ++i) edges.push_back({ring[i], ring[(i + 1) % counts[r]]});
  }
  if (edges.empty()) return;
  if (!brush_.null) {
    std::vector<std::int64_t>& pixels = Scratch();
    int top = edges[0].a.y, bottom = edges[0].a.y;
    for (const Edge& e : edges) top = std::min(top, e.a.y), bottom = std::max(bottom, e.a.y);
    top = std::max(top, clip_.top), bottom = std::min(bottom, clip_.bottom - 1);
    std::vector<double> xs;
    for (int y = top; y <= bottom; ++y) {
      xs.clear();
      // Rows are sampled at half heights, which integer vertices never hit, so a closed ring
      // crosses a row an even number of times. Level edges fail the test below and cause no
      // division by zero.
      const double cy = y + 0.5;
      for (const Edge& e : edges) {
        if ((e.a.y <= cy) == (e.b.y <= cy)) continue;
        xs.push_back(e.a.x + (cy - e.a.y) * double(e.b.x - e.a.x) / double(e.b.y - e.a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
        // A pixel is filled when its centre is at or right of the left crossing and left of the
        // right one. Crossings at 0 and 4 give pixels 0 to 3, and a shape starting at 4 shares no
        // column with it.
        const int x0 = std::max(clip_.left, static_cast<int>(std::ceil(xs[k] - 0.5)));
        const int x1 = std::min(clip_.right - 1, static_cast<int>(std::ceil(xs[k + 1] - 0.5)) - 1);
        for (int x = x0; x <= x1; ++x) pixels.push_back(std::int64_t(y) * bitmap_->Width() + x);
      }
    }
    Apply(pixels, brush_.color);
  }
  if (pen_.style != PS_NULL) {
    std::vector<std::int64_t>& pixels = Scratch();
    for (const Edge& e : edges) AddLine(e.a, e.b, pixels);
    Apply(pixels, pen_.color);
  }
}

}  // namespace ombrel
