// Lines are not text: the long straight strokes of a pick (table rules, box sides, dimension,
// extension and leader lines) and the arrowheads at a line's ends are taken out of the
// picture before its characters are extracted, so that a row of values between extension
// lines is read as separate values and an arrowhead is never read as a character. A
// character touching a line keeps its own ink beside the line.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "text/character_recognition.h"

namespace {

// Drawings run no character stroke straight for this long (mm): longer runs are lines, looked
// past when the characters' size is measured.
constexpr double kRuleSurely = 6.0;
// A mark no wider across than this share of its length is a stroke's piece.
constexpr double kRuleThinMark = 0.2;
// A straight run longer than this many character sizes is a line. The widest characters ("W",
// "一") are about one size wide.
constexpr double kRuleLength = 1.6;
// Pixels a line's mask reaches past its ends, and either side of it (its ragged edge).
constexpr int kRuleEnd = 4;
constexpr int kRuleEdge = 1;
// A box's side is at least this many character sizes long.
constexpr double kRuleBoxSide = 0.8;
// What is left touching a line and no higher across it than this share of the size is a
// piece of the line: an arrowhead's halves, a tick, the line's ragged blobs.
constexpr double kRuleArrowAcross = 0.5;

struct RulePicture {
  std::vector<std::uint8_t>& ink;
  int w, h;
  std::uint8_t& at(int x, int y) const {
    return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
  }
};

std::size_t RuleIndex(int x, int y, int w) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

// The ink's straight runs of at least `length` pixels, along x (`across` false) or y.
std::vector<std::uint8_t> StraightRuns(const RulePicture& p, int length, bool vertical) {
  std::vector<std::uint8_t> out(p.ink.size(), 0);
  const int lines = vertical ? p.w : p.h, along = vertical ? p.h : p.w;
  for (int l = 0; l < lines; ++l) {
    int start = -1;
    for (int a = 0; a <= along; ++a) {
      const bool on = a < along && (vertical ? p.at(l, a) : p.at(a, l));
      if (on && start < 0) start = a;
      if (on || start < 0) continue;
      if (a - start >= length)
        for (int k = start; k < a; ++k) out[vertical ? RuleIndex(l, k, p.w) : RuleIndex(k, l, p.w)] = 1;
      start = -1;
    }
  }
  return out;
}

struct RuleBox {
  int x0, y0, x1, y1;
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
};

// The 8-connected marks of the image: each pixel's mark (-1 white) and the marks' boxes.
std::vector<RuleBox> RuleMarks(const std::vector<std::uint8_t>& image, int w, int h, std::vector<int>* label) {
  label->assign(image.size(), -1);
  std::vector<RuleBox> boxes;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < image.size(); ++start) {
    if (!image[start] || (*label)[start] >= 0) continue;
    const int id = static_cast<int>(boxes.size());
    RuleBox b{w, h, -1, -1};
    (*label)[start] = id;
    stack.assign(1, start);
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      const int x = static_cast<int>(i % static_cast<std::size_t>(w)), y = static_cast<int>(i / static_cast<std::size_t>(w));
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
      for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
          const std::size_t n = RuleIndex(nx, ny, w);
          if (image[n] && (*label)[n] < 0) (*label)[n] = id, stack.push_back(n);
        }
    }
    boxes.push_back(b);
  }
  return boxes;
}

// The size of the picture's characters: the largest mark, long lines aside, that is no
// stroke's piece (thin as a line) and within the recogniser's largest size; a few kanji fall
// into many smaller parts, so the largest counts, not the common size. The largest thin mark
// when there is no other; 0 without marks.
int RuleCharacterSize(const RulePicture& p, int surely, int maxSize) {
  std::vector<std::uint8_t> rest = p.ink;
  const std::vector<std::uint8_t> longH = StraightRuns(p, surely, false), longV = StraightRuns(p, surely, true);
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (longH[i] || longV[i]) rest[i] = 0;
  std::vector<int> label;
  int size = 0, thin = 0;
  for (const RuleBox& b : RuleMarks(rest, p.w, p.h, &label)) {
    const int larger = std::max(b.w(), b.h());
    if (maxSize > 0 && larger > maxSize) continue;
    int& largest = std::min(b.w(), b.h()) > kRuleThinMark * larger ? size : thin;
    largest = std::max(largest, larger);
  }
  return size ? size : thin;
}

// The mask widened by `along` pixels past a line's ends and `edge` either side.
std::vector<std::uint8_t> WidenRules(const std::vector<std::uint8_t>& mask, int w, int h, bool vertical, int along,
                                int edge) {
  std::vector<std::uint8_t> out(mask.size(), 0);
  const int rx = vertical ? edge : along, ry = vertical ? along : edge;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!mask[RuleIndex(x, y, w)]) continue;
      for (int ny = std::max(y - ry, 0); ny <= std::min(y + ry, h - 1); ++ny)
        for (int nx = std::max(x - rx, 0); nx <= std::min(x + rx, w - 1); ++nx) out[RuleIndex(nx, ny, w)] = 1;
    }
  return out;
}

}  // namespace

void textSeparateLines(std::vector<std::uint8_t>& ink, int w, int h, double dpi, int maxSize) {
  if (w <= 0 || h <= 0) return;
  const RulePicture p{ink, w, h};
  const int surely = static_cast<int>(kRuleSurely / 25.4 * (dpi > 0 ? dpi : 300));
  const int size = RuleCharacterSize(p, surely, maxSize);
  const int length = std::max(static_cast<int>(kRuleLength * size), 8);
  if (size == 0 || length > std::max(w, h)) return;
  const std::vector<std::uint8_t> lineH = StraightRuns(p, length, false), lineV = StraightRuns(p, length, true);
  const std::vector<std::uint8_t> wideH = WidenRules(lineH, w, h, false, kRuleEnd, kRuleEdge);
  std::vector<std::uint8_t> wideV = WidenRules(lineV, w, h, true, kRuleEnd, kRuleEdge);
  // The lines within their own length: ink left beside these is a line's piece when thin across
  // it; past a line's end only when small both ways (a ragged end, a speck), so that a character
  // standing just past the end (a deviation over an extension line) stays.
  const std::vector<std::uint8_t> besideH = WidenRules(lineH, w, h, false, 0, kRuleEdge);
  std::vector<std::uint8_t> besideV = WidenRules(lineV, w, h, true, 0, kRuleEdge);
  // The short sides of a box around a row of text: vertical strokes at least a character long
  // that meet a horizontal line at their top and at their foot; or cross one.
  const int side = std::max(3, static_cast<int>(kRuleBoxSide * size));
  const auto meets = [&](int x, int from, int to) {
    for (int y = std::max(from, 0); y <= std::min(to, h - 1); ++y)
      if (wideH[RuleIndex(x, y, w)]) return true;
    return false;
  };
  // An extension line crossing a dimension line: a vertical stroke at least a character long
  // that runs on past a horizontal line on either side (characters stand beside a line, not
  // across it), though shorter than a line.
  const auto crosses = [&](int x, int from, int to) {
    int first = -1, last = -1;
    for (int y = from; y < to; ++y)
      if (lineH[RuleIndex(x, y, w)]) last = y, first = first < 0 ? y : first;
    return first >= 0 && first - from >= kRuleEnd && to - 1 - last >= kRuleEnd;
  };
  for (int x = 0; x < w; ++x) {
    int start = -1;
    for (int y = 0; y <= h; ++y) {
      const bool on = y < h && ink[RuleIndex(x, y, w)];
      if (on && start < 0) start = y;
      if (on || start < 0) continue;
      if (y - start >= side && ((meets(x, start - 2, start + 1) && meets(x, y - 2, y)) || crosses(x, start, y)))
        for (int k = start; k < y; ++k)
          for (int nx = std::max(x - kRuleEdge, 0); nx <= std::min(x + kRuleEdge, w - 1); ++nx)
            wideV[RuleIndex(nx, k, w)] = besideV[RuleIndex(nx, k, w)] = 1;
      start = -1;
    }
  }
  // 1: beside a horizontal line, 2: beside a vertical one, 3: past a line's end
  std::vector<std::uint8_t> touched(ink.size(), 0);
  for (std::size_t i = 0; i < ink.size(); ++i) {
    if (!ink[i]) continue;
    if (wideH[i] || wideV[i]) {
      touched[i] = besideH[i] ? 1 : besideV[i] ? 2 : 3;
      ink[i] = 0;
    }
  }
  // What is left touching a line: a piece of it when it stays within a thin band along the
  // line (an arrowhead cut in two by the line, an open arrowhead's strokes).
  std::vector<int> label;
  const std::vector<RuleBox> marks = RuleMarks(ink, w, h, &label);
  std::vector<std::uint8_t> piece(marks.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int m = label[RuleIndex(x, y, w)];
      if (m < 0) continue;
      for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
          const std::uint8_t t = touched[RuleIndex(nx, ny, w)];
          const RuleBox& b = marks[static_cast<std::size_t>(m)];
          if ((t == 1 && b.h() <= kRuleArrowAcross * size) || (t == 2 && b.w() <= kRuleArrowAcross * size) ||
              (t == 3 && std::max(b.w(), b.h()) <= kRuleArrowAcross * size))
            piece[static_cast<std::size_t>(m)] = 1;
        }
    }
  for (std::size_t i = 0; i < ink.size(); ++i)
    if (label[i] >= 0 && piece[static_cast<std::size_t>(label[i])]) ink[i] = 0;
}
