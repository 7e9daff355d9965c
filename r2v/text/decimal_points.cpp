// Points in lines: a decimal point is smaller than the least character size a run reads, so
// the size limit alone would drop it and "120.5" would be read "1205". A small round piece
// that stands on the foot of a line between two characters is kept as a doubtful ".", a
// small tall one that hangs from the foot as a doubtful ","; the verify function sees them
// like any other character; so is a short solid bar at a line's middle between two
// characters, a hyphen ("2-M6"). Specks away from a line's foot, or at its ends, stay dropped.
#include <algorithm>

#include "text/character_recognition.h"

namespace {

// How a point stands beside a character of height h: at most this share of h high, as far
// from it as this share of h, its foot within these shares of h of the character's foot.
constexpr double kPointHeight = 0.4;
constexpr double kPointGap = 0.8;
constexpr double kFootAbove = 0.25;
constexpr double kFootBelow = 0.15;
// The share of its box a point's ink fills (a dot is round and solid).
constexpr double kPointInk = 0.4;
// A comma: at most this share of the character's height high, reaching at most this share
// below the foot, its top no higher than this share above it.
constexpr double kCommaHeight = 0.5;
constexpr double kCommaBelow = 0.4;
constexpr double kCommaTop = 0.3;
// A hyphen: a solid bar at least this many times as wide as high, no wider than this share of
// the character's height, its middle within these shares of the character's height from
// the character's top and foot.
constexpr double kHyphenRatio = 2.0;
constexpr double kHyphenWidth = 0.8;
constexpr double kHyphenFromTop = 0.3;
constexpr double kHyphenFromFoot = 0.25;
// The confidence a kept point is handed on with: doubtful, so that it is verified.
constexpr int kPointConfidence = 50;

double Width(const TextBox& b) { return b.maxX - b.minX + 1; }
double Height(const TextBox& b) { return b.maxY - b.minY + 1; }
double Extent(const TextBox& b) { return std::max(Width(b), Height(b)); }

enum class Mark { kNone, kPoint, kComma, kHyphen };

Mark Shape(const TextBox& b, std::size_t ink) {
  const double w = Width(b), h = Height(b);
  if (w <= 2 * h && h <= 2 * w && static_cast<double>(ink) >= kPointInk * w * h) return Mark::kPoint;
  return h > w ? Mark::kComma : Mark::kNone;
}

// Whether the mark p stands at the foot of the character c, on its left (side < 0) or right.
bool Beside(const TextBox& p, Mark mark, const TextBox& c, int side) {
  const double h = Height(c);
  const double gap = side < 0 ? c.minX - p.maxX : p.minX - c.maxX;
  if (gap <= 0 || gap > kPointGap * h) return false;
  if (mark == Mark::kPoint)
    return Height(p) <= kPointHeight * h && p.maxY >= c.maxY - kFootAbove * h && p.maxY <= c.maxY + kFootBelow * h &&
           p.minY <= c.maxY;  // wholly below the foot it is a worn piece off a corner
  if (mark == Mark::kHyphen) {
    const double middle = (p.minY + p.maxY) / 2;
    return Width(p) <= kHyphenWidth * h && middle >= c.minY + kHyphenFromTop * h &&
           middle <= c.maxY - kHyphenFromFoot * h;
  }
  return Height(p) <= kCommaHeight * h && p.maxY > c.maxY && p.maxY <= c.maxY + kCommaBelow * h &&
         p.minY >= c.maxY - kCommaTop * h;
}

}  // namespace

bool textMarkBeside(const TextBox& mark, std::size_t ink, const TextBox& c) {
  const Mark shape = Shape(mark, ink);
  return shape != Mark::kNone && (Beside(mark, shape, c, 1) || Beside(mark, shape, c, -1));
}

void textKeepPoints(std::vector<CharItem>& chars, int minSize) {
  for (const icrRotation& rotation : icrRotations()) {
    std::vector<TextBox> boxes;
    boxes.reserve(chars.size());
    for (const CharItem& ch : chars) boxes.push_back(textFrameBox(ch.node.pixels, rotation.angle));
    std::vector<std::size_t> characters;  // the pieces of a character's size, that a mark may stand beside
    for (std::size_t j = 0; j < chars.size(); ++j)
      if (Extent(boxes[j]) >= minSize) characters.push_back(j);
    for (std::size_t i = 0; i < chars.size(); ++i) {
      CharResult& r = chars[i].result;
      // A stacked deviation's bar is its sign at any size: the classifiers name no bar alone.
      const bool stacked = chars[i].stack >= 0;
      if (r.label[0] || (Extent(boxes[i]) >= minSize && !stacked)) continue;
      Mark mark = Shape(boxes[i], chars[i].node.pixels.size());
      if (mark == Mark::kNone && Width(boxes[i]) >= kHyphenRatio * Height(boxes[i]) &&
          static_cast<double>(chars[i].node.pixels.size()) >= kPointInk * Width(boxes[i]) * Height(boxes[i]))
        mark = Mark::kHyphen;
      if (mark == Mark::kNone || (Extent(boxes[i]) >= minSize && mark != Mark::kHyphen)) continue;
      bool left = false, right = false;
      const auto place = [&] {
        left = right = false;
        for (std::size_t k = 0; k < characters.size() && !(left && right); ++k) {
          const TextBox& c = boxes[characters[k]];
          left = left || Beside(boxes[i], mark, c, 1);
          right = right || Beside(boxes[i], mark, c, -1);
        }
      };
      place();
      // A deviation stacked beside a value starts with its sign: a bar before its first digit,
      // in a small face as short as a point (4 x 2 pixels) but standing at the digits' middle.
      if (stacked && mark == Mark::kPoint && !(left && right) && Width(boxes[i]) > Height(boxes[i])) {
        mark = Mark::kHyphen;
        place();
        if (!right) mark = Mark::kPoint, place();
      }
      if (!right || !(left || (stacked && mark == Mark::kHyphen))) continue;
      SetLabel(r.label, mark == Mark::kPoint ? "." : mark == Mark::kComma ? "," : "-");
      r.confidence = kPointConfidence;
      r.size = static_cast<int>(Extent(boxes[i]));
      int angle = rotation.angle % 360;
      r.angle = angle < 0 ? angle + 360 : angle;
    }
  }
}
