// A drawing device that keeps what is drawn on it: every stroke with the pen and raster
// operation it was drawn with, every polygon, and every pen and text colour selected.
#pragma once

#include <algorithm>
#include <vector>

#include "shell/device.h"

namespace quillarc::testing {

// Equality covers pen and raster operation as well as both ends, and a stroke drawn backwards is a
// different one.
struct Stroke {
  DevicePoint from, to;
  Pen pen;
  int rop = R2_COPYPEN;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// Selecting a pen, brush, font, colour or mode swaps in the new value and returns the old one, so
// a drawing routine can put back what it found. Strokes, polygons and texts are stored with the
// state in force at that moment. Nothing clears the lists, so counts run over the device's whole
// life. Clipping is tracked but does not trim what is recorded.
class RecordingDevice : public CDC {
 public:
  Pen SelectPen(const Pen& pen) override {
    // Putting an earlier pen back counts too, so a select and restore pair adds two entries.
    selectedPens.push_back(pen);
    return std::exchange(pen_, pen);
  }
  Brush SelectBrush(const Brush& brush) override { return std::exchange(brush_, brush); }
  int SetROP2(int rop) override { return std::exchange(rop_, rop); }
  int GetROP2() const override { return rop_; }
  ColorRef SetTextColor(ColorRef color) override {
    textColors.push_back(color);
    return std::exchange(textColor_, color);
  }
  ColorRef SetBkColor(ColorRef color) override { return std::exchange(bkColor_, color); }
  int SetBkMode(int mode) override { return std::exchange(bkMode_, mode); }
  ColorRef GetTextColor() const override { return textColor_; }
  int SetTextAlign(int align) override { return std::exchange(align_, align); }
  LogFont SelectFont(const LogFont& font) override { return std::exchange(font_, font); }
  // Each character is |height| / 2 wide (a double-byte one twice that), cells |height| high.
  void TextOut(int x, int y, const std::string& cp932) override { texts.push_back({x, y, cp932, font_, align_}); }
  DeviceSize GetTextExtent(const std::string& cp932) const override {
    const int h = font_.lfHeight < 0 ? -font_.lfHeight : font_.lfHeight;
    // Multiplying before halving keeps the loss under one pixel for the whole string: 3 bytes at
    // height 15 give 45 / 2 = 22, not 21.
    return DeviceSize{static_cast<int>(cp932.size()) * h / 2, h};
  }
  const LogFont& CurrentFont() const { return font_; }
  void MoveTo(int x, int y) override { at_ = {x, y}; }
  void LineTo(int x, int y) override {
    strokes.push_back({at_, {x, y}, pen_, rop_});
    at_ = {x, y};
  }
  void Polygon(const DevicePoint* points, int count) override {
    polygons.emplace_back(points, points + count);
    // Kept index for index with polygons.
    polygonBrushes.push_back(brush_);
  }
  void IntersectClipRect(const DeviceRect& rect) override {
    // Only the clip from before the latest call is kept, so SelectClipRgn steps back one
    // narrowing.
    saved_ = clip;
    clip = {std::max(clip.left, rect.left), std::max(clip.top, rect.top), std::min(clip.right, rect.right),
            std::min(clip.bottom, rect.bottom)};
  }
  void SelectClipRgn() override { clip = saved_; }
  // Leaves clip alone, so GetClipBox does not reflect the rings.
  void SetClipPolygons(const std::vector<std::vector<DevicePoint>>& rings) override { clipRings.push_back(rings); }
  void FillRect(const DeviceRect& rect, ColorRef color) override { fills.push_back({rect, color}); }
  DeviceRect GetClipBox() const override { return clip; }
  DeviceCaps GetDeviceCaps() const override { return caps; }

  const Pen& CurrentPen() const { return pen_; }
  // The points a continuous run of strokes passes, from the first stroke's start.
  std::vector<DevicePoint> Path() const {
    std::vector<DevicePoint> path;
    if (!strokes.empty()) path.push_back(strokes.front().from);
    // Takes end points only, so a MoveTo between strokes is lost: (0, 0) to (1, 0), then (5, 5) to
    // (6, 5), gives (0, 0), (1, 0), (6, 5).
    for (const Stroke& s : strokes) path.push_back(s.to);
    return path;
  }

  struct Text {
    int x, y;
    std::string text;
    LogFont font;
    int align;
  };
  std::vector<Text> texts;
  std::vector<Stroke> strokes;
  // Every SetClipPolygons call, and every FillRect.
  std::vector<std::vector<std::vector<DevicePoint>>> clipRings;
  std::vector<std::pair<DeviceRect, ColorRef>> fills;
  std::vector<std::vector<DevicePoint>> polygons;
  std::vector<Brush> polygonBrushes;
  std::vector<Pen> selectedPens;
  std::vector<ColorRef> textColors;
  DeviceRect clip{-100000, -100000, 100000, 100000};
  DeviceCaps caps;

 private:
  Pen pen_;
  Brush brush_;
  int rop_ = R2_COPYPEN;
  ColorRef textColor_ = 0, bkColor_ = 0xFFFFFF;
  int bkMode_ = OPAQUE;
  int align_ = TA_TOP;
  LogFont font_;
  DevicePoint at_;
  // Relies on clip being declared first; until IntersectClipRect runs, SelectClipRgn brings back
  // these starting bounds.
  DeviceRect saved_ = clip;
};

}  // namespace quillarc::testing
