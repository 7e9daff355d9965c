// A drawing surface that keeps what is drawn on it: every stroke with its pen and raster
// operation, every polygon with its brush, every text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ombrel/dc.h"

namespace ombrel::testing {

struct Stroke {
  CPoint from, to;
  CPen pen;
  int rop;
};

class RecordingDC : public CDC {
 public:
  CPen SelectPen(const CPen& pen) override { return std::exchange(pen_, pen); }
  CBrush SelectBrush(const CBrush& brush) override { return std::exchange(brush_, brush); }
  int SetROP2(int rop) override { return std::exchange(rop_, rop); }
  int GetROP2() const override { return rop_; }
  COLORREF SetTextColor(COLORREF c) override { return std::exchange(textColor_, c); }
  COLORREF SetBkColor(COLORREF c) override { return std::exchange(bkColor_, c); }
  int SetBkMode(int mode) override { return std::exchange(bkMode_, mode); }
  int SetTextAlign(int align) override { return std::exchange(align_, align); }
  LOGFONT SelectFont(const LOGFONT& font) override {
    hasFont_ = true;
    return std::exchange(font_, font);
  }
  bool HasFont() const override { return hasFont_; }
  const LOGFONT& GetFont() const override { return font_; }
  void TextOut(int x, int y, const std::string& text) override { texts.push_back({{x, y}, text, textColor_, align_}); }
  // Each byte is 10 units wide and the cell 20 high, unless textWidth is set.
  CSize GetTextExtent(const std::string& text) const override {
    return {textWidth >= 0 ? textWidth : static_cast<int>(text.size()) * 10, 20};
  }
  bool IsPrinting() const override { return printing; }
  void MoveTo(int x, int y) override { at_ = {x, y}; }
  void LineTo(int x, int y) override {
    strokes.push_back({at_, {x, y}, pen_, rop_});
    at_ = {x, y};
  }
  // Each platform polyline as one list of points, and its pieces as strokes.
  void Polyline(const CPoint* pts, int n) override {
    polylines.emplace_back(pts, pts + n);
    CDC::Polyline(pts, n);
  }
  void Polygon(const CPoint* pts, int n) override {
    polygons.emplace_back(pts, pts + n);
    brushes.push_back(brush_);
  }

  const CPen& Pen() const { return pen_; }
  int Rop() const { return rop_; }
  int BkMode() const { return bkMode_; }
  int Align() const { return align_; }
  COLORREF TextColor() const { return textColor_; }

  struct Text {
    CPoint at;
    std::string text;
    COLORREF color;
    int align;
  };
  std::vector<Stroke> strokes;
  std::vector<std::vector<CPoint>> polygons, polylines;
  std::vector<CBrush> brushes;
  std::vector<Text> texts;
  int textWidth = -1;
  bool printing = false;

 private:
  CPen pen_;
  CBrush brush_;
  int rop_ = R2_COPYPEN;
  COLORREF textColor_ = 0, bkColor_ = 0xFFFFFF;
  int bkMode_ = OPAQUE, align_ = TA_TOP;
  LOGFONT font_;
  bool hasFont_ = false;
  CPoint at_;
};

}  // namespace ombrel::testing
