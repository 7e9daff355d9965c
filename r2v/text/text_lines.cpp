// Text line assembly: each character gets its anchor (the corner where its line starts)
// and its box in the frame of an orientation; the characters of that orientation are
// ordered into lines, with spaces where the gaps call for them.
#include <algorithm>
#include <cmath>

#include "text/character_recognition.h"

namespace {

// A character read with less confidence, or beating a character of another shape by fewer
// confidence points, is unsure. Points kept by their place (confidence 50) are not.
constexpr int kUnsureConfidence = 50;
constexpr int kUnsureMargin = 3;

struct Turn {
  float c, s;
  explicit Turn(double degrees) {
    const float t = static_cast<float>(degrees / 360.0 * 6.283185307);
    c = std::cos(t);
    s = std::sin(t);
  }
  // p turned about (cx, cy) in pixel coordinates (y down).
  gPoint Apply(gPoint p, double cx, double cy) const {
    const double dx = p.x - cx, dy = p.y - cy;
    return {cx + dx * c + dy * s, cy - dx * s + dy * c};
  }
};

struct Box : TextBox {
  void Add(gPoint p) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
};

void SetFrame(CharResult& r, const TextBox& b) {
  r.minX = b.minX;
  r.maxX = b.maxX;
  r.minY = b.minY;
  r.maxY = b.maxY;
}

}  // namespace

bool textUnsure(const CharResult& r) { return r.confidence < kUnsureConfidence || r.margin < kUnsureMargin; }

TextBox textFrameBox(const std::vector<gPoint>& pixels, int angle) {
  const Turn back(-angle);
  Box b;
  for (const gPoint& p : pixels) b.Add(back.Apply(p, 0, 0));
  return b;
}

namespace {

// Every result's box in the frame of the angle: its pixels turned by -angle about the
// origin, the whole set moved so that no box reaches below 1. Answers the move.
gPoint FrameBoxes(std::vector<CharItem>& chars, int angle) {
  double least = 0, leastY = 0;
  for (CharItem& ch : chars) {
    const TextBox b = textFrameBox(ch.node.pixels, angle);
    SetFrame(ch.result, b);
    least = std::min(least, b.minX);
    leastY = std::min(leastY, b.minY);
  }
  const double dx = least < 0 ? std::trunc(1 - least) : 0, dy = leastY < 0 ? std::trunc(1 - leastY) : 0;
  for (CharItem& ch : chars) {
    ch.result.minX += dx;
    ch.result.maxX += dx;
    ch.result.minY += dy;
    ch.result.maxY += dy;
  }
  return {dx, dy};
}

bool OverlapsVertically(const CharResult& a, const CharResult& b) { return a.minY < b.maxY && a.maxY > b.minY; }

bool Narrow(const CharResult& r) { return 0.3 * (r.maxY - r.minY) > r.maxX - r.minX; }

// Repeats passes of neighbour swaps until one swaps nothing (bounded, in case the rule is
// not an order on some layout). The passes reorder `order`, indices into the characters;
// `swapping(k)` is told of each swap of k and k + 1 before it.
template <typename Swap, typename Swapping>
void SwapPasses(std::vector<std::size_t>& order, Swap shouldSwap, Swapping swapping) {
  const std::size_t n = order.size();
  for (std::size_t pass = 0; pass <= 2 * n + 2; ++pass) {
    bool swapped = false;
    for (std::size_t k = 0; k + 1 < n; ++k)
      if (shouldSwap(k)) {
        swapping(k);
        std::swap(order[k], order[k + 1]);
        swapped = true;
      }
    if (!swapped) return;
  }
}

// Whether `next` shares a line with `o` and lies further left.
bool LeftOnLine(const CharResult& next, const CharResult& o) {
  return OverlapsVertically(next, o) && next.minX < o.minX && next.maxX < o.maxX;
}

// Top to bottom, then characters that share a line with an earlier one move before it when
// they lie further left. For the second, each character keeps the count of the earlier ones
// it lies left of, mended at every swap, so that a pass costs one check per character and a
// page of specks stays quadratic.
void OrderForLines(std::vector<CharItem>& chars) {
  const std::size_t n = chars.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  auto at = [&](std::size_t k) -> const CharResult& { return chars[order[k]].result; };
  SwapPasses(
      order, [&](std::size_t k) { return at(k + 1).maxY < at(k).minY; }, [](std::size_t) {});
  std::vector<std::size_t> leftOfEarlier(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t s = 0; s < i; ++s) leftOfEarlier[i] += LeftOnLine(at(i), at(s));
  SwapPasses(
      order, [&](std::size_t k) { return leftOfEarlier[k + 1] > 0; },
      [&](std::size_t k) {
        leftOfEarlier[k + 1] -= LeftOnLine(at(k + 1), at(k));
        leftOfEarlier[k] += LeftOnLine(at(k), at(k + 1));
        std::swap(leftOfEarlier[k], leftOfEarlier[k + 1]);
      });
  std::vector<CharItem> ordered;
  ordered.reserve(n);
  for (std::size_t i : order) ordered.push_back(std::move(chars[i]));
  chars.swap(ordered);
}

struct Line {
  std::string text;
  double anchorX, anchorY;
  std::int64_t heightSum = 0, count = 0;
  std::vector<const CharResult*> from;  // the character each one came from
};

// The character a line holds when it holds one alone (a line of one character).
const CharResult* Alone(const Line& l) {
  if (l.from.empty()) return nullptr;
  for (const CharResult* r : l.from)
    if (r != l.from.front()) return nullptr;
  return l.from.front();
}

// A gap below a character, as a share of the taller of two, that still stands in one column.
constexpr double kColumnGap = 0.5;

// Where a column's text stands: the upper left of its top character, the corner a vertical
// text starts its base side at (the character's anchor, its lower left, moved up its height).
gPoint ColumnAnchor(const CharResult& r) {
  const Turn forth(r.angle);
  const gPoint up = forth.Apply({0, -(r.maxY - r.minY)}, 0, 0);
  return {r.anchorX + up.x, r.anchorY + up.y};
}

// Vertical writing: characters set one under another, each a line of its own, become one line
// that reads down the column, in the place of its top character. Two characters stand in one
// column when their spans across the column overlap by half the narrower and the gap between
// them is under half the taller one.
void JoinColumns(std::vector<Line>& lines) {
  std::vector<std::size_t> alone;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (Alone(lines[i])) alone.push_back(i);
  std::sort(alone.begin(), alone.end(),
            [&](std::size_t a, std::size_t b) { return Alone(lines[a])->minY < Alone(lines[b])->minY; });
  std::vector<bool> joined(lines.size(), false);
  for (std::size_t k = 0; k < alone.size(); ++k) {
    const std::size_t head = alone[k];
    if (joined[head]) continue;
    const CharResult* last = Alone(lines[head]);
    for (std::size_t m = k + 1; m < alone.size(); ++m) {
      const std::size_t i = alone[m];
      const CharResult* r = Alone(lines[i]);
      if (joined[i]) continue;
      const double tall = std::max(last->maxY - last->minY, r->maxY - r->minY);
      const double gap = r->minY - last->maxY;
      if (gap > kColumnGap * tall) break;  // sorted by top: nothing further down joins
      const double across = std::min(last->maxX, r->maxX) - std::max(last->minX, r->minX);
      if (gap < 0 || across < 0.5 * std::min(last->maxX - last->minX, r->maxX - r->minX)) continue;
      Line& into = lines[head];
      if (last == Alone(into)) {  // the head starts a column now
        const gPoint at = ColumnAnchor(*last);
        into.anchorX = at.x;
        into.anchorY = at.y;
      }
      into.text += lines[i].text;
      into.heightSum += lines[i].heightSum;
      into.count += lines[i].count;
      into.from.insert(into.from.end(), lines[i].from.begin(), lines[i].from.end());
      joined[i] = true;
      last = r;
    }
  }
  std::vector<Line> kept;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!joined[i]) kept.push_back(std::move(lines[i]));
  lines.swap(kept);
}

// Adds the character's label to the line.
void Append(Line& line, const CharResult& r) {
  for (int i = 0; i < kLabelBytes && r.label[i]; ++i) {
    line.text.push_back(r.label[i]);
    line.from.push_back(&r);
    line.heightSum += r.height;
    ++line.count;
  }
}

// The columns of vertical writing the characters were found standing in, each read down from
// its top character, in its place; a column is cut where the white below a character is wider
// than half the taller of the two (two words set in one column).
void ColumnLines(const std::vector<CharItem>& chars, const std::vector<bool>& taken, std::vector<Line>& lines) {
  std::vector<std::vector<const CharResult*>> columns;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (!taken[k] || chars[k].column < 0) continue;
    const std::size_t c = static_cast<std::size_t>(chars[k].column);
    if (columns.size() <= c) columns.resize(c + 1);
    columns[c].push_back(&chars[k].result);
  }
  for (std::vector<const CharResult*>& column : columns) {
    std::stable_sort(column.begin(), column.end(),
                     [](const CharResult* a, const CharResult* b) { return a->minY < b->minY; });
    const CharResult* last = nullptr;
    for (const CharResult* r : column) {
      if (!last || r->minY - last->maxY > kColumnGap * std::max(last->maxY - last->minY, r->maxY - r->minY)) {
        const gPoint at = ColumnAnchor(*r);
        lines.push_back({"", at.x, at.y, 0, 0, {}});
      }
      Append(lines.back(), *r);
      last = r;
    }
  }
}

// The rows of a value's stacked deviations are read as lines of their own, each from its
// first character, when both rows of the stack hold a digit; a stack without one goes back
// to the lines.
template <typename Reads>
std::vector<bool> StackedValues(const std::vector<CharItem>& chars, Reads reads) {
  std::vector<int> digits;  // by stack row
  for (const CharItem& ch : chars) {
    if (ch.stack < 0 || !reads(ch.result)) continue;
    const auto row = static_cast<std::size_t>(ch.stack);
    if (digits.size() <= row) digits.resize(row + 1, 0);
    digits[row] += ch.result.label[0] >= '0' && ch.result.label[0] <= '9';
  }
  std::vector<bool> out(chars.size(), false);
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const int s = chars[k].stack;
    if (s < 0 || !reads(chars[k].result)) continue;
    const auto upper = static_cast<std::size_t>(s - s % 2);
    out[k] = upper + 1 < digits.size() && digits[upper] > 0 && digits[upper + 1] > 0;
  }
  return out;
}

void StackLines(const std::vector<CharItem>& chars, const std::vector<bool>& inStack, std::vector<Line>& lines) {
  std::vector<std::vector<const CharResult*>> rows;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (!inStack[k]) continue;
    const auto row = static_cast<std::size_t>(chars[k].stack);
    if (rows.size() <= row) rows.resize(row + 1);
    rows[row].push_back(&chars[k].result);
  }
  for (std::vector<const CharResult*>& row : rows) {
    if (row.empty()) continue;
    std::stable_sort(row.begin(), row.end(), [](const CharResult* a, const CharResult* b) { return a->minX < b->minX; });
    lines.push_back({"", row.front()->anchorX, row.front()->anchorY, 0, 0, {}});
    for (const CharResult* r : row) Append(lines.back(), *r);
  }
}

}  // namespace

void textCharBoxes(std::vector<CharItem>& chars) {
  for (CharItem& ch : chars) {
    CharResult& r = ch.result;
    Box axis;
    for (const gPoint& p : ch.node.pixels) axis.Add({std::trunc(p.x), std::trunc(p.y)});
    ch.node.centreX = static_cast<unsigned>(axis.minX + axis.maxX) >> 1;
    ch.node.centreY = static_cast<unsigned>(axis.minY + axis.maxY) >> 1;
    if (r.angle == 0) {
      SetFrame(r, axis);
      r.anchorX = axis.minX;
      r.anchorY = axis.maxY;
      continue;
    }
    const double cx = ch.node.centreX, cy = ch.node.centreY;
    Box turned;
    turned.Add({cx, cy});
    const Turn back(-r.angle), forth(r.angle);
    for (const gPoint& p : ch.node.pixels) turned.Add(back.Apply(p, cx, cy));
    const gPoint anchor = forth.Apply({turned.minX, turned.maxY}, cx, cy);
    r.anchorX = anchor.x;
    r.anchorY = anchor.y;
    SetFrame(r, turned);
  }
}

void textAssembleLines(std::vector<CharItem>& chars, TextLines* out, double alignment, double spaceSize, int angle,
                       int maxSpaces, const WordCheck& check) {
  const double share = alignment < 0 ? 0 : alignment / 100;
  const double s0 = spaceSize <= 0 ? 1.0 : spaceSize;
  const gPoint moved = FrameBoxes(chars, angle);
  OrderForLines(chars);

  std::vector<Line> lines;
  auto reads = [&](const CharResult& r) { return r.angle == angle && r.label[0] != 0; };
  // Characters in columns of vertical writing are read down their columns, apart from the lines.
  std::vector<bool> inColumn(chars.size());
  for (std::size_t k = 0; k < chars.size(); ++k) inColumn[k] = chars[k].column >= 0 && reads(chars[k].result);
  const std::vector<bool> inStack = StackedValues(chars, reads);
  auto takes = [&](std::size_t k) { return reads(chars[k].result) && !inColumn[k] && !inStack[k]; };
  const CharResult* prev = nullptr;
  double lastRatio = -100, ratio = -100;
  long spaces = 0;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const CharResult& r = chars[k].result;
    if (!takes(k)) continue;
    bool newLine = true;
    double gap = 0, unit = 1;
    if (prev) {
      gap = r.minX - prev->maxX;
      double space = lastRatio > 0 ? (2 * s0 + lastRatio) / 3 : s0;
      if (Narrow(r) || Narrow(*prev)) space *= 1.9;
      const double m = std::max({r.size, prev->size, 1});
      unit = m * space;
      if (std::trunc(std::fabs(gap) / unit) <= maxSpaces) {
        ratio = std::fabs(gap) / m;
        for (std::size_t s = 0; s < k; ++s) {
          const CharResult& o = chars[s].result;
          if (!takes(s) || !OverlapsVertically(o, r)) continue;
          const double hr = r.maxY - r.minY, hs = o.maxY - o.minY;
          if (hr > 0 && hs > 0) {
            const double v = std::min(r.maxY, o.maxY) - std::max(r.minY, o.minY);
            if (v / hr < share || v / hs < share) {
              newLine = true;
              break;
            }
          }
          newLine = false;
        }
      }
    }
    if (newLine) {
      lines.push_back({"", r.anchorX, r.anchorY, 0, 0, {}});
    } else {
      const double n = std::trunc(gap / unit);
      spaces = n > maxSpaces || n < 0 ? 1 : static_cast<long>(n);
      for (long i = 0; i < spaces; ++i) {
        lines.back().text.push_back(' ');
        lines.back().from.push_back(&r);
        lines.back().heightSum += r.height;
        ++lines.back().count;
      }
    }
    lastRatio = spaces == 0 ? ratio : -100;
    Append(lines.back(), r);
    prev = &r;
  }
  JoinColumns(lines);
  ColumnLines(chars, inColumn, lines);
  StackLines(chars, inStack, lines);
  for (const Line& l : lines) {
    out->strings.push_back(l.text);
    out->heights.push_back(l.count ? static_cast<double>(l.heightSum / l.count) : 0.0);
    out->anchors.push_back(l.anchorX);
    out->anchors.push_back(l.anchorY);
    std::vector<bool> unsure;
    for (std::size_t b = 0; b < l.text.size(); ++b) unsure.push_back(l.text[b] != ' ' && textUnsure(*l.from[b]));
    out->unsure.push_back(std::move(unsure));
    if (!check.on) continue;
    const Turn forth(angle);
    std::vector<std::array<double, 4>> corners;
    for (const CharResult* r : l.from) {
      const gPoint a = forth.Apply({r->minX - moved.x, r->minY - moved.y}, 0, 0);
      const gPoint b = forth.Apply({r->maxX - moved.x, r->maxY - moved.y}, 0, 0);
      corners.push_back({a.x, b.x, a.y, b.y});
    }
    out->corners.push_back(std::move(corners));
  }
  if (check.on) textCheckWords(out, check, angle);
}
