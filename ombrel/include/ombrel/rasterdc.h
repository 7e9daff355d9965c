// CKRasterDC: the drawing surface over an RGB bitmap of our own, for bitmap output,
// tests, and the pixel buffer a window shows. Each primitive touches every pixel once,
// so XOR and NOT-XOR drawings erase themselves when drawn again; nothing is drawn
// outside the clip rectangle. Text is measured by a fixed cell (each byte half the
// character height wide); glyphs are not drawn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ombrel/dc.h"

namespace ombrel {

namespace detail {
// Storage for large bitmaps on 2 MB pages where the system offers them: a line drawn
// down a page touches a new row, 4 KB pages apart, at every pixel, and with small pages
// nearly every step misses the address cache.
void* AllocateBitmapPixels(std::size_t bytes);
void FreeBitmapPixels(void* p, std::size_t bytes);

template <class T>
struct BitmapAllocator {
  using value_type = T;
  BitmapAllocator() = default;
  template <class U>
  BitmapAllocator(const BitmapAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateBitmapPixels(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { FreeBitmapPixels(p, n * sizeof(T)); }
  friend bool operator==(const BitmapAllocator&, const BitmapAllocator&) { return true; }
};
}  // namespace detail

class CKRasterDC;

// Row-major RGB pixels. A raster surface may hold back thin lines it has been given;
// every read or write through the bitmap draws them first.
class CKBitmap {
 public:
  CKBitmap(int width, int height, COLORREF fill = 0xFFFFFF);
  CKBitmap(const CKBitmap& other);
  CKBitmap& operator=(const CKBitmap& other);
  ~CKBitmap();
  int Width() const { return width_; }
  int Height() const { return height_; }
  COLORREF At(int x, int y) const {
    Settle();
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
  }
  COLORREF& At(int x, int y) {
    Settle();
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
  }
  // Pixels not equal to `background`.
  int CountNot(COLORREF background) const;
  // Row-major pixels: (x, y) is at y * Width() + x.
  COLORREF* Data() {
    Settle();
    return pixels_.data();
  }
  void Fill(COLORREF color);

 private:
  friend class CKRasterDC;
  void Settle() const {
    if (pending_) DrawPending();
  }
  void DrawPending() const;

  int width_, height_;
  std::vector<COLORREF, detail::BitmapAllocator<COLORREF>> pixels_;
  // The surface holding lines not yet drawn into these pixels.
  mutable CKRasterDC* pending_ = nullptr;
};

class CKRasterDC : public CDC {
 public:
  explicit CKRasterDC(CKBitmap* bitmap);
  ~CKRasterDC() override;
  CKRasterDC(const CKRasterDC&) = delete;
  CKRasterDC& operator=(const CKRasterDC&) = delete;

  CPen SelectPen(const CPen& pen) override;
  CBrush SelectBrush(const CBrush& brush) override;
  int SetROP2(int rop) override;
  int GetROP2() const override { return rop_; }
  COLORREF SetTextColor(COLORREF color) override;
  COLORREF SetBkColor(COLORREF color) override;
  int SetBkMode(int mode) override;
  int SetTextAlign(int align) override;
  LOGFONT SelectFont(const LOGFONT& font) override;
  bool HasFont() const override { return hasFont_; }
  const LOGFONT& GetFont() const override { return font_; }
  void TextOut(int, int, const std::string&) override {}
  CSize GetTextExtent(const std::string& cp932) const override;

  void MoveTo(int x, int y) override { at_ = {x, y}; }
  void LineTo(int x, int y) override;
  void Polyline(const CPoint* points, int count) override;
  void Polygon(const CPoint* points, int count) override;
  void PutPixels(int left, int top, const CKBitmap& pixels) override;
  void PolyPolygon(const CPoint* points, const int* counts, int polygons) override;

  // Narrows drawing to the rectangle (left and top inclusive, right and bottom exclusive).
  void SetClipRect(const CRect& rect);
  const CPen& CurrentPen() const { return pen_; }
  // Thin lines set in one colour are held back, up to this many segments, and drawn in
  // bands of rows so that the stores of a band stay in the cache; 0 draws every line at
  // once. The pixels are the same either way.
  void SetHeldSegments(std::size_t segments);
  // Draws the lines held back.
  void DrawHeldLines();

 protected:
  // Sets the pixels inside the clip to the colour by the raster operation, each once.
  void SetPixels(const std::vector<CPoint>& points, COLORREF color);
  COLORREF TextColor() const { return textColor_; }
  const CRect& ClipRect() const { return clip_; }

 private:
  friend class CKBitmap;
  void AddLine(CPoint a, CPoint b, std::vector<std::int64_t>& pixels, const COLORREF* direct = nullptr);
  // Whether the raster operation sets a colour (the same however often a pixel is drawn), and which.
  bool SetsColour(COLORREF* value) const;
  void Apply(std::vector<std::int64_t>& pixels, COLORREF color);
  // The pixel list of one primitive, emptied; its storage is kept between primitives.
  std::vector<std::int64_t>& Scratch() {
    scratch_.clear();
    return scratch_;
  }
  // Even-odd fill of the pixel centres inside the rings, then their outlines.
  void FillRings(const CPoint* points, const int* counts, int rings);

  CKBitmap* bitmap_;
  CRect clip_;
  CPen pen_;
  CBrush brush_;
  int rop_ = R2_COPYPEN;
  COLORREF textColor_ = 0, bkColor_ = 0xFFFFFF;
  int bkMode_ = OPAQUE, align_ = TA_TOP;
  LOGFONT font_;
  bool hasFont_ = false;
  CPoint at_;
  std::vector<std::int64_t> scratch_;

  // A thin line between two pixels inside the clip, part way through Bresenham's steps:
  // at (x, y) with the error term err, running to (bx, by) without it.
  struct HeldLine {
    std::int32_t x, y, bx, by, dx, dy, err;
    std::int8_t sx, sy;
  };
  std::vector<HeldLine> held_;
  COLORREF heldColour_ = 0;
  std::size_t heldLimit_ = std::size_t(1) << 16;
  std::vector<std::vector<HeldLine>> bands_;
};

}  // namespace ombrel
