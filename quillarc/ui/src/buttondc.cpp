/*
 * Paints one toolbar button or separator off screen and copies the finished picture to the target
 * in one step, so no half-drawn state shows. BeginButton must succeed before DrawButton, and
 * EndButton releases the images. DrawFace lays down background, edge and glyph; the disabled,
 * checked and indeterminate looks are then made from a mask read back from that picture. The
 * colours come from a cache shared by the process.
 */
#include "ui/buttondc.h"

#include <QApplication>
#include <QPalette>

namespace quillarc {
namespace {

ButtonColors& Cache() {
  // A face of 0xFFFFFFFF marks the cache as not filled yet; ButtonColorCache tests for it and
  // loads the palette on first use.
  static ButtonColors colors{0xFFFFFFFFu, 0, 0, 0};
  return colors;
}

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;

}  // namespace

// Call this again after a palette change, since the cache otherwise keeps its first colours.
void RefreshButtonColors() {
  QPalette palette = QApplication::palette();
  Cache() = {qui::FromQColor(palette.color(QPalette::Button)), qui::FromQColor(palette.color(QPalette::Dark)),
             qui::FromQColor(palette.color(QPalette::Light)), qui::FromQColor(palette.color(QPalette::Shadow))};
}

const ButtonColors& ButtonColorCache() {
  if (Cache().face == 0xFFFFFFFFu) RefreshButtonColors();
  return Cache();
}

// Target and strip are kept as pointers, so both must outlive the drawing. A null strip is
// accepted and gives a button without a glyph.
bool CToolButtonDC::BeginButton(QImage* target, const QImage* strip, int imageIndex, const qui::CRect& rect,
                                qui::CSize imageSize) {
  if (!target || rect.IsRectEmpty()) return false;
  ButtonColorCache();
  target_ = target;
  strip_ = strip;
  imageIndex_ = imageIndex;
  imageSize_ = imageSize;
  work_ = QImage(rect.Width(), rect.Height(), QImage::Format_RGB32);
  mask_ = QImage(rect.Width(), rect.Height(), QImage::Format_RGB32);
  return !work_.isNull() && !mask_.isNull();
}

void CToolButtonDC::EndButton() {
  work_ = QImage();
  mask_ = QImage();
  target_ = nullptr;
}

qui::CBrush CToolButtonDC::DitherBrush() const {
  // A checkerboard of face and highlight.
  const ButtonColors& c = ButtonColorCache();
  QImage pattern(8, 8, QImage::Format_RGB32);
  // Pixel (0, 0) is face and (1, 0) highlight; the even size lets the pattern tile without a seam.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pattern.setPixel(x, y, qui::ToQColor(((x + y) & 1) ? c.highlight : c.face).rgb());
  return qui::CBrush{false, c.face, pattern};
}

// The rectangle must have the size given to BeginButton, because the work and mask images were
// made to that size. After EndButton the null target makes this return at once.
void CToolButtonDC::DrawButton(std::uint32_t state, const qui::CRect& rect, bool horizontal) {
  if (!target_ || !rect.ToQt().intersects(target_->rect())) return;
  const ButtonColors& c = ButtonColorCache();
  int w = rect.Width(), h = rect.Height();
  qui::CDC work(&work_);
  if (state & kPaintSeparator) {
    work.FillSolidRect(qui::CRect(0, 0, w, h), c.face);
    // The groove is a shadow line with a highlight line beside it: a width of 8 puts them at x = 4
    // and 5. A separator that wraps a horizontal row shows only the face.
    if (horizontal && !(state & kPaintWrap)) {
      work.FillSolidRect(qui::CRect(w / 2, 0, w / 2 + 1, h), c.shadow);
      work.FillSolidRect(qui::CRect(w / 2 + 1, 0, w / 2 + 2, h), c.highlight);
    } else if (!horizontal) {
      work.FillSolidRect(qui::CRect(0, h / 2, w, h / 2 + 1), c.shadow);
      work.FillSolidRect(qui::CRect(0, h / 2 + 1, w, h / 2 + 2), c.highlight);
    }
  } else {
    // The order matters: a disabled button loses hot and pressed first, so a checked one under the
    // pointer can't turn pressed in the next step.
    if (!(state & kPaintEnabled)) state &= ~(kPaintHot | kPaintPressed);
    if ((state & kPaintChecked) && (state & kPaintHot)) state |= kPaintPressed;
    if (state & kPaintIndeterminate) state &= ~kPaintHot;
    DrawFace(state, w, h);
    // A pressed button keeps the plain face, so a checked button loses its checkerboard while the
    // pointer is on it.
    if (!(state & kPaintPressed)) {
      if (!(state & kPaintEnabled))
        DrawDisabled(state, w, h);
      else if (state & kPaintIndeterminate)
        DrawIndeterminate(w, h);
      else if (state & kPaintChecked)
        DrawChecked(w, h);
    }
  }
  qui::CDC target(target_);
  target.BitBlt(rect.left, rect.top, w, h, work_, 0, 0, qui::SRCCOPY);
}

void CToolButtonDC::DrawFace(std::uint32_t state, int w, int h) {
  const ButtonColors& c = ButtonColorCache();
  qui::CDC dc(&work_);
  dc.FillSolidRect(qui::CRect(0, 0, w, h), c.face);
  // A 16 by 16 glyph on a 24 by 23 button starts at (3, 3); the sunken states below shift it to
  // (4, 4).
  int x = (w - imageSize_.cx - 1) / 2, y = (h - imageSize_.cy - 1) / 2;
  qui::CRect inner(2, 2, w - 2, h - 2);
  if (state & (kPaintChecked | kPaintPressed | kPaintIndeterminate)) {
    dc.FillSolidRect(qui::CRect(0, 0, w, 1), c.shadow);
    dc.FillSolidRect(qui::CRect(0, 0, 1, h), c.shadow);
    dc.FillSolidRect(qui::CRect(0, h - 1, w, h), c.highlight);
    dc.FillSolidRect(qui::CRect(w - 1, 0, w, h), c.highlight);
    inner = qui::CRect(1, 1, w - 1, h - 1);
    ++x;
    ++y;
  } else if (state & kPaintHot) {
    dc.FillSolidRect(qui::CRect(0, 0, w, 1), c.highlight);
    dc.FillSolidRect(qui::CRect(0, 0, 1, h), c.highlight);
    dc.FillSolidRect(qui::CRect(0, h - 1, w, h), c.shadow);
    dc.FillSolidRect(qui::CRect(w - 1, 0, w, h), c.shadow);
  }
  if (imageIndex_ < 0 || !strip_) return;
  dc.IntersectClipRect(inner);
  // Glyphs lie side by side in the strip, so index 3 with 16-pixel images is read from x = 48. The
  // clip set before keeps a large glyph off the edges.
  dc.BitBlt(x, y, imageSize_.cx, imageSize_.cy, *strip_, imageIndex_ * imageSize_.cx, 0, qui::SRCCOPY);
}

// Must run while work_ still holds the drawn face. Glyph pixels that happen to have the face or
// highlight colour count as background.
void CToolButtonDC::CreateMask(int w, int h) {
  // 1 (white) where the button shows face or highlight, 0 on the glyph's drawn pixels.
  const ButtonColors& c = ButtonColorCache();
  QRgb face = qui::ToQColor(c.face).rgb(), highlight = qui::ToQColor(c.highlight).rgb();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      QRgb p = work_.pixel(x, y);
      mask_.setPixel(x, y, p == face || p == highlight ? kWhite : kBlack);
    }
}

void CToolButtonDC::DrawDisabled(std::uint32_t state, int w, int h) {
  const ButtonColors& c = ButtonColorCache();
  CreateMask(w, h);
  qui::CDC dc(&work_);
  dc.FillSolidRect(qui::CRect(0, 0, w, h), c.face);
  dc.SelectBrush(qui::CBrush{false, c.highlight, {}});
  // This raster operation paints the brush where the mask is black and keeps the target where it
  // is white. The highlight copy, one pixel down and right, goes first so that the shadow copy
  // covers it and the glyph looks engraved.
  dc.BitBlt(1, 1, w - 1, h - 1, mask_, 0, 0, 0x00B8074A);
  dc.SelectBrush(qui::CBrush{false, c.shadow, {}});
  dc.BitBlt(0, 0, w, h, mask_, 0, 0, 0x00B8074A);
  if (state & kPaintChecked) {
    // The mask grows by one pixel, and the checkerboard goes where it is white.
    QImage shifted = mask_.copy();
    qui::CDC grow(&mask_);
    // The AND leaves black wherever the glyph or its shifted copy is: a glyph pixel at (5, 5) also
    // blackens (6, 6). The checkerboard thus spares the engraved highlight too. The source is a
    // copy because the mask itself is being written.
    grow.BitBlt(1, 1, w - 1, h - 1, shifted, 0, 0, qui::SRCAND);
    dc.SelectBrush(DitherBrush());
    dc.BitBlt(0, 0, w, h, mask_, 0, 0, 0x00E20746);
  }
}

void CToolButtonDC::DrawChecked(int w, int h) {
  CreateMask(w, h);
  qui::CDC dc(&work_);
  dc.SelectBrush(DitherBrush());
  // Here the brush goes where the mask is white and the rest is kept, so the glyph keeps its
  // colours.
  dc.BitBlt(0, 0, w, h, mask_, 0, 0, 0x00E20746);
}

void CToolButtonDC::DrawIndeterminate(int w, int h) {
  CreateMask(w, h);
  qui::CDC dc(&work_);
  dc.SelectBrush(qui::CBrush{false, ButtonColorCache().shadow, {}});
  // The glyph is flattened to the shadow colour first, then the same mask puts the checkerboard
  // around it.
  dc.BitBlt(0, 0, w, h, mask_, 0, 0, 0x00B8074A);
  dc.SelectBrush(DitherBrush());
  dc.BitBlt(0, 0, w, h, mask_, 0, 0, 0x00E20746);
}

}  // namespace quillarc
