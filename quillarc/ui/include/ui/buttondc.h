// Toolbar button painting: one button at a time into a work picture of the button's
// size, from the bar's glyph strip, in the system's button colours. Disabled glyphs are
// embossed, checked ones sit on a checkerboard, indeterminate ones are shadowed; the
// hot button has a raised border, checked and pressed ones a sunken one.
#pragma once

#include <QImage>
#include <cstdint>

#include "qui/dc.h"

namespace quillarc {

// The state word of a button: (state byte << 16) | style byte, enabled as 0x40000,
// and the hot mark.
enum : std::uint32_t {
  kPaintSeparator = 0x1,
  kPaintChecked = 0x10000,
  kPaintPressed = 0x20000,
  kPaintEnabled = 0x40000,
  kPaintIndeterminate = 0x100000,
  kPaintWrap = 0x200000,
  kPaintHot = 0x2000000,
};

// The four system colours the buttons are drawn in (read once, from the toolkit).
struct ButtonColors {
  qui::COLORREF face, shadow, highlight, frame;
};
const ButtonColors& ButtonColorCache();
void RefreshButtonColors();

class CToolButtonDC {
 public:
  // Prepares drawing into target at rect, with glyph imageIndex (-1 none) of strip.
  bool BeginButton(QImage* target, const QImage* strip, int imageIndex, const qui::CRect& rect,
                   qui::CSize imageSize = {16, 16});
  void DrawButton(std::uint32_t state, const qui::CRect& rect, bool horizontal);
  void EndButton();

 private:
  void DrawFace(std::uint32_t state, int width, int height);
  void CreateMask(int width, int height);
  void DrawDisabled(std::uint32_t state, int width, int height);
  void DrawChecked(int width, int height);
  void DrawIndeterminate(int width, int height);
  qui::CBrush DitherBrush() const;

  QImage* target_ = nullptr;
  const QImage* strip_ = nullptr;
  int imageIndex_ = -1;
  qui::CSize imageSize_{16, 16};
  QImage work_;
  QImage mask_;
};

}  // namespace quillarc
