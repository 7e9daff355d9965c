// Letter case by height in the line: a glyph keeps a character's shape, not its size, so the
// classifiers cannot tell "o" from "O" or a degree sign from either. The characters beside
// one in its line that can be told apart by shape give the line's capital and small-letter
// heights and its foot; the character's own height and foot decide.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <map>

#include "icr.h"

namespace {

// Capitals that are their small letters scaled.
constexpr char kTwinCapitals[] = "COSVWXZ";
// Characters that stand as high as a capital, and small letters of no ascender or descender.
// ("I" is left out: it may be an "l" or the stem of an "i" whose dot was lost.)
constexpr char kCapitalHigh[] = "0123456789ABDEFGHJKLMNPQRTUYbdfhk";
constexpr char kSmallHigh[] = "aemnru";
constexpr char kDegree[] = "\x81\x8b";  // "°" in code page 932
// A neighbour is looked for this many of the character's heights either side along the line.
constexpr double kReach = 4.0;

double Height(const TextBox& b) { return b.maxY - b.minY + 1; }

bool OneOf(const char* label, const char* set) {
  return label[0] && !label[1] && std::strchr(set, label[0]) != nullptr;
}

struct Neighbours {
  const TextBox* capital = nullptr;
  const TextBox* small = nullptr;
  double capitalGap = 1e300, smallGap = 1e300;
  bool smallOnLeft = false;  // the nearest small letter stands before the character
};

// The nearest characters of each height class in the line of `self`.
Neighbours InLine(const std::vector<CharItem>& chars, const std::vector<TextBox>& boxes, std::size_t self) {
  const TextBox& b = boxes[self];
  const double reach = kReach * Height(b);
  Neighbours found;
  for (std::size_t j = 0; j < chars.size(); ++j) {
    const CharResult& o = chars[j].result;
    if (j == self || o.angle != chars[self].result.angle) continue;
    const TextBox& c = boxes[j];
    if (c.minY > b.maxY || c.maxY < b.minY) continue;
    const double gap = std::max(c.minX - b.maxX, b.minX - c.maxX);
    if (gap > reach) continue;
    if (OneOf(o.label, kCapitalHigh) && gap < found.capitalGap) {
      found.capitalGap = gap;
      found.capital = &c;
    } else if (OneOf(o.label, kSmallHigh) && gap < found.smallGap) {
      found.smallGap = gap;
      found.small = &c;
      found.smallOnLeft = c.maxX < b.minX;
    }
  }
  return found;
}

// Whether a character of box b stands as high as the line's small letters.
bool Small(const TextBox& b, const Neighbours& n) {
  if (n.capital) return Height(b) < 0.8 * Height(*n.capital);
  return n.small && Height(b) < 1.2 * Height(*n.small);
}

}  // namespace

void textSettleCase(std::vector<CharItem>& chars) {
  std::map<int, std::vector<TextBox>> framed;  // the boxes in the frame of each angle met
  for (std::size_t i = 0; i < chars.size(); ++i) {
    CharResult& r = chars[i].result;
    const std::string label = LabelText(r.label);
    const bool ring = label == "O" || label == kDegree;
    if (!ring && label != "I" && !OneOf(r.label, kTwinCapitals)) continue;
    std::vector<TextBox>& boxes = framed[r.angle];
    if (boxes.empty())
      for (const CharItem& ch : chars) boxes.push_back(textFrameBox(ch.node.pixels, r.angle));
    const Neighbours n = InLine(chars, boxes, i);
    const TextBox& b = boxes[i];
    const TextBox* ref = n.capital ? n.capital : n.small;
    if (label == "I") {
      // A bar after a small letter is an "l" (a capital "I" starts its word).
      if (n.small && n.smallOnLeft && n.smallGap < n.capitalGap) SetLabel(r.label, "l");
    } else if (ring && ref && b.maxY < ref->maxY - 0.3 * Height(*ref) && Height(b) < 0.6 * Height(*ref)) {
      SetLabel(r.label, kDegree);  // a small ring at the top of the line
    } else if (label == kDegree) {
      if (ref) SetLabel(r.label, Small(b, n) ? "o" : "O");  // a ring down to the line's foot
    } else if (Small(b, n)) {
      r.label[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r.label[0])));
    }
  }
}
