// Strokes grouped into characters: extraction makes one node of each connected component,
// so a character of several strokes (the dot of "i", kana such as "い" or "こ", most kanji)
// arrives in pieces. Pieces that belong to one character cell are joined here before the
// characters are named.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>

#include "text/character_recognition.h"

namespace {

// How far a joined character may reach beyond the cell, and how near side-by-side pieces
// must stand, as shares of the cell.
constexpr double kCellSlack = 1.25;
// A pick whose pieces all fit a cell this much larger than its largest piece is one
// character: alone, a character's pieces give the cell their own, smaller extents. Across the
// reading direction the allowance is larger, for a stroke stacked over the main one (the
// top of "う" or "ら" adds half as much again).
constexpr double kWholeSlack = 1.4;
constexpr double kWholeStack = 1.5;
constexpr double kSideGap = 0.5;
// Pieces whose inks come this near (pixels, either axis) are one stroke broken by a thin or
// worn line, as a poor scan breaks the hairlines of a Mincho face.
constexpr int kBreakGap = 3;
// A piece smaller than this share of the cell is no character of its own beside a stroke it
// nearly touches.
constexpr double kFragment = 0.5;
// A character beyond the page's cell is about as wide as high: this ratio either way at most.
constexpr double kSquare = 1.15;

double Width(const TextBox& b) { return b.maxX - b.minX + 1; }
double Height(const TextBox& b) { return b.maxY - b.minY + 1; }

bool LetterOrDigit(const char* label) {
  return label[0] && !label[1] && std::isalnum(static_cast<unsigned char>(label[0]));
}

TextBox Union(const TextBox& a, const TextBox& b) {
  return {std::min(a.minX, b.minX), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY), std::max(a.maxY, b.maxY)};
}

double Overlap(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0) + 1; }

// Whether a pixel of `a` lies within `gap` pixels (on both axes) of a pixel of `b`: b's ink
// is drawn into a bitmap of the part of its box that a's box, widened by the gap, reaches.
bool Near(const std::vector<gPoint>& a, const TextBox& boxA, const std::vector<gPoint>& b, const TextBox& boxB,
          int gap) {
  const int x0 = static_cast<int>(std::max(boxA.minX - gap, boxB.minX));
  const int x1 = static_cast<int>(std::min(boxA.maxX + gap, boxB.maxX));
  const int y0 = static_cast<int>(std::max(boxA.minY - gap, boxB.minY));
  const int y1 = static_cast<int>(std::min(boxA.maxY + gap, boxB.maxY));
  if (x0 > x1 || y0 > y1) return false;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  for (const gPoint& p : b) {
    const int x = static_cast<int>(p.x) - x0, y = static_cast<int>(p.y) - y0;
    if (x >= 0 && y >= 0 && x < w && y < h) ink[static_cast<std::size_t>(y) * w + x] = 1;
  }
  for (const gPoint& p : a) {
    const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
    if (px < x0 - gap || px > x1 + gap || py < y0 - gap || py > y1 + gap) continue;
    for (int y = std::max(py - gap, y0); y <= std::min(py + gap, y1); ++y)
      for (int x = std::max(px - gap, x0); x <= std::min(px + gap, x1); ++x)
        if (ink[static_cast<std::size_t>(y - y0) * w + (x - x0)]) return true;
  }
  return false;
}

struct Piece {
  TextBox box;
  bool alive = true;
  int confidence = -1;           // of the piece named alone; -1 not named (or outside the size limits)
  char label[kLabelBytes] = {};  // its name then (set in the side-by-side pass)
};

class Grouping {
 public:
  Grouping(std::vector<CharItem>& chars, int angle, int minSize, int maxSize)
      : chars_(chars), minSize_(minSize), maxSize_(maxSize) {
    for (const CharItem& ch : chars) pieces_.push_back({textFrameBox(ch.node.pixels, angle), true, -1});
    std::vector<double> extents;
    for (const Piece& p : pieces_) largest_ = std::max({largest_, Width(p.box), Height(p.box)});
    for (const Piece& p : pieces_) {
      const double e = std::max(Width(p.box), Height(p.box));
      if (e >= 0.5 * largest_) extents.push_back(e);
    }
    std::sort(extents.begin(), extents.end());
    cell_ = extents[extents.size() / 2];
  }

  void Run() {
    TextBox all = pieces_[0].box;
    for (const Piece& p : pieces_) all = Union(all, p.box);
    if ((Width(all) <= kWholeSlack * largest_ && Height(all) <= kWholeStack * largest_) || OneSquareCell(all)) {
      for (std::size_t j = 1; j < pieces_.size(); ++j) Join(0, j);
      return;
    }
    MendBreaks();
    // Stacked pieces next: they are joined by their places alone while they fit the page's cell.
    for (bool joined = true; joined;) {
      joined = false;
      for (std::size_t i = 0; i < pieces_.size(); ++i)
        for (std::size_t j = i + 1; pieces_[i].alive && j < pieces_.size(); ++j)
          if (pieces_[j].alive && Stacked(i, j)) {
            Join(i, j);
            pieces_[i].confidence = -1;
            joined = true;
          }
    }
    // Then side by side, from the start of the line: each piece with its nearest neighbour
    // further on, while the classifiers prefer the joined glyph.
    for (std::size_t i = 0; i < pieces_.size(); ++i)
      pieces_[i].confidence = Confidence(chars_[i].node, pieces_[i].label);
    std::vector<std::size_t> order(pieces_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return pieces_[a].box.minX < pieces_[b].box.minX; });
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::size_t i = order[k];
      std::vector<std::size_t> refused;
      while (pieces_[i].alive) {
        std::size_t best = i;
        double bestGap = 1e300;
        for (std::size_t m = k + 1; m < order.size(); ++m) {
          const std::size_t j = order[m];
          const TextBox &a = pieces_[i].box, &b = pieces_[j].box;
          if (b.minX > a.maxX + kSideGap * cell_) break;
          if (!pieces_[j].alive || std::find(refused.begin(), refused.end(), j) != refused.end()) continue;
          if (PointBeside(i, j) || PointBeside(j, i)) continue;
          const double gap = b.minX - a.maxX;
          if (gap >= bestGap || !Fits(i, j)) continue;
          if (Overlap(a.minY, a.maxY, b.minY, b.maxY) < 0.3 * std::min(Height(a), Height(b))) continue;
          bestGap = gap;
          best = j;
        }
        if (best == i) break;
        CharNode joined;
        joined.pixels = chars_[i].node.pixels;
        joined.pixels.insert(joined.pixels.end(), chars_[best].node.pixels.begin(), chars_[best].node.pixels.end());
        char label[kLabelBytes] = {};
        const int confidence = Confidence(joined, label);
        // A letter or digit is one stroke: two letters or digits side by side are never one
        // (with many faces' samples, "RA" finds an "m" and "TY" an "h" more like them than
        // either piece). A large kanji's pieces may each read as a letter ("削" as "H", "I",
        // "J"): refused as a pair, they may still be one character with the piece beyond.
        if (confidence <= Weighted(i, best) ||
            (LetterOrDigit(label) && LetterOrDigit(pieces_[i].label) && LetterOrDigit(pieces_[best].label))) {
          if (JoinThird(i, best, order, k)) continue;
          refused.push_back(best);
          continue;
        }
        Join(i, best);
        pieces_[i].confidence = confidence;
        std::memcpy(pieces_[i].label, label, kLabelBytes);
      }
    }
  }

  void Collect() {
    std::vector<CharItem> kept;
    for (std::size_t i = 0; i < pieces_.size(); ++i)
      if (pieces_[i].alive) kept.push_back(std::move(chars_[i]));
    chars_.swap(kept);
  }

 private:
  // A pick of many small pieces within a square (a kanji of several radicals drawn alone,
  // whose largest piece is far smaller than the character) is one character when the
  // classifiers name it whole with more confidence than its pieces, weighted by their ink;
  // two narrow letters side by side stay apart.
  bool OneSquareCell(const TextBox& all) {
    if (Width(all) > kWholeSlack * Height(all) || Height(all) > kWholeStack * Width(all)) return false;
    CharNode whole;
    double sum = 0, ink = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const std::vector<gPoint>& pixels = chars_[i].node.pixels;
      whole.pixels.insert(whole.pixels.end(), pixels.begin(), pixels.end());
      sum += static_cast<double>(Confidence(chars_[i].node)) * static_cast<double>(pixels.size());
      ink += static_cast<double>(pixels.size());
    }
    return Confidence(whole) > sum / ink;
  }
  // Pieces that nearly touch are joined while they fit a cell: always when one of them is a
  // fragment within the page's cell, else when the classifiers prefer the joined glyph (two
  // narrow letters set close stay apart).
  void MendBreaks() {
    const std::size_t n = pieces_.size();
    std::vector<TextBox> boxes(n);  // in image pixels
    for (std::size_t i = 0; i < n; ++i) boxes[i] = textFrameBox(chars_[i].node.pixels, 0);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return boxes[a].minX < boxes[b].minX; });
    std::vector<std::pair<std::size_t, std::size_t>> near;
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t m = k + 1; m < n; ++m) {
        const std::size_t i = order[k], j = order[m];
        if (boxes[j].minX > boxes[i].maxX + kBreakGap) break;
        if (boxes[j].minY > boxes[i].maxY + kBreakGap || boxes[i].minY > boxes[j].maxY + kBreakGap) continue;
        if (Near(chars_[i].node.pixels, boxes[i], chars_[j].node.pixels, boxes[j], kBreakGap))
          near.emplace_back(std::min(i, j), std::max(i, j));
      }
    if (near.empty()) return;
    // Each original piece's current owner, as joins move pixels into the first piece.
    std::vector<std::size_t> owner(n);
    std::iota(owner.begin(), owner.end(), 0);
    auto root = [&](std::size_t i) {
      while (owner[i] != i) i = owner[i] = owner[owner[i]];
      return i;
    };
    for (bool joined = true; joined;) {
      joined = false;
      for (const auto& [a, b] : near) {
        const std::size_t i = root(a), j = root(b);
        if (i == j) continue;
        const bool inCell = Fits(Union(pieces_[i].box, pieces_[j].box));
        if (!inCell && !InLineSquare(i, j)) continue;
        const double small = std::min(Extent(pieces_[i].box), Extent(pieces_[j].box));
        if (PointBeside(i, j) || PointBeside(j, i)) continue;
        if ((!inCell || small >= kFragment * cell_) && !Prefers(i, j)) continue;
        const std::size_t into = std::min(i, j), from = std::max(i, j);
        Join(into, from);
        pieces_[into].confidence = -1;
        owner[from] = into;
        joined = true;
      }
    }
  }
  static double Extent(const TextBox& b) { return std::max(Width(b), Height(b)); }
  // Three pieces side by side that only together make a character of the line's square (a
  // kanji's radical and a right part of two strokes, each read alone as a letter).
  bool JoinThird(std::size_t i, std::size_t j, const std::vector<std::size_t>& order, std::size_t k0) {
    const TextBox ij = Union(pieces_[i].box, pieces_[j].box);
    std::size_t best = i;
    double bestGap = 1e300;
    for (std::size_t m = k0 + 1; m < order.size(); ++m) {
      const std::size_t k = order[m];
      const TextBox& b = pieces_[k].box;
      if (b.minX > ij.maxX + kSideGap * cell_) break;
      if (k == j || !pieces_[k].alive) continue;
      if (Overlap(ij.minY, ij.maxY, b.minY, b.maxY) < 0.3 * std::min(Height(ij), Height(b))) continue;
      const TextBox u = Union(ij, b);
      const double line = std::max({Height(pieces_[i].box), Height(pieces_[j].box), Height(b)});
      if (Height(u) > kCellSlack * line || Width(u) > kSquare * Height(u) || Height(u) > kSquare * Width(u)) continue;
      const double gap = std::max(0.0, b.minX - ij.maxX);
      if (gap < bestGap) bestGap = gap, best = k;
    }
    if (best == i) return false;
    if (pieces_[best].confidence < 0) pieces_[best].confidence = Confidence(chars_[best].node, pieces_[best].label);
    CharNode all;
    for (std::size_t p : {i, j, best})
      all.pixels.insert(all.pixels.end(), chars_[p].node.pixels.begin(), chars_[p].node.pixels.end());
    char label[kLabelBytes] = {};
    const int confidence = Confidence(all, label);
    double sum = 0, ink = 0;
    for (std::size_t p : {i, j, best}) {
      const double n = static_cast<double>(chars_[p].node.pixels.size());
      sum += pieces_[p].confidence * n, ink += n;
    }
    if (confidence <= sum / ink || !label[0] || LetterOrDigit(label)) return false;
    Join(i, j);
    Join(i, best);
    pieces_[i].confidence = confidence;
    std::memcpy(pieces_[i].label, label, kLabelBytes);
    return true;
  }
  // A decimal point or comma set close beside a character is no piece of it.
  bool PointBeside(std::size_t mark, std::size_t c) const {
    return Extent(pieces_[mark].box) < kFragment * cell_ &&
           textMarkBeside(pieces_[mark].box, chars_[mark].node.pixels.size(), pieces_[c].box);
  }
  bool Fits(const TextBox& b) const { return Width(b) <= kCellSlack * cell_ && Height(b) <= kCellSlack * cell_; }
  // Two pieces fit one character within the page's cell, or, beyond it, within the square of
  // the line they stand in: the cell is taken from the commonest characters (Latin letters in
  // a mixed title block), and a kanji set beside them is larger, its radicals as high as its
  // line. Two letters side by side make a piece wider than high and stay apart.
  bool Fits(std::size_t i, std::size_t j) const {
    const TextBox u = Union(pieces_[i].box, pieces_[j].box);
    return Fits(u) || InLineSquare(i, j);
  }
  bool InLineSquare(std::size_t i, std::size_t j) const {
    const TextBox u = Union(pieces_[i].box, pieces_[j].box);
    const double line = std::max(Height(pieces_[i].box), Height(pieces_[j].box));
    return Height(u) <= kCellSlack * line && Width(u) <= kSquare * Height(u) && Height(u) <= kSquare * Width(u);
  }
  // One above the other: their spans along the line overlap by half the narrower piece, and
  // together they stay within a cell; beyond the page's cell only when the classifiers prefer
  // the joined glyph, within the square of the largest piece when neither is a fragment (a
  // page of kanji in many parts, "量" in three, sets the cell smaller than a whole character).
  bool Stacked(std::size_t i, std::size_t j) {
    const TextBox &a = pieces_[i].box, &b = pieces_[j].box;
    if (Overlap(a.minX, a.maxX, b.minX, b.maxX) < 0.5 * std::min(Width(a), Width(b))) return false;
    const TextBox u = Union(a, b);
    if (Fits(u)) return true;
    if (Width(u) <= kCellSlack * largest_ && Height(u) <= kCellSlack * largest_ &&
        std::min(Extent(a), Extent(b)) >= kFragment * cell_ && Prefers(i, j))
      return true;
    return InLineSquare(i, j) && Prefers(i, j);
  }
  // Whether the classifiers name the two pieces joined with more confidence than apart.
  bool Prefers(std::size_t i, std::size_t j) {
    if (pieces_[i].confidence < 0) pieces_[i].confidence = Confidence(chars_[i].node);
    if (pieces_[j].confidence < 0) pieces_[j].confidence = Confidence(chars_[j].node);
    CharNode both;
    both.pixels = chars_[i].node.pixels;
    both.pixels.insert(both.pixels.end(), chars_[j].node.pixels.begin(), chars_[j].node.pixels.end());
    return Confidence(both) > Weighted(i, j);
  }
  void Join(std::size_t into, std::size_t from) {
    std::vector<gPoint>& to = chars_[into].node.pixels;
    const std::vector<gPoint>& add = chars_[from].node.pixels;
    to.insert(to.end(), add.begin(), add.end());
    pieces_[into].box = Union(pieces_[into].box, pieces_[from].box);
    pieces_[from].alive = false;
  }
  // The pieces' confidences weighted by their ink: what the joined glyph must beat.
  double Weighted(std::size_t i, std::size_t j) const {
    const double a = static_cast<double>(chars_[i].node.pixels.size());
    const double b = static_cast<double>(chars_[j].node.pixels.size());
    return (pieces_[i].confidence * a + pieces_[j].confidence * b) / (a + b);
  }
  // The confidence of the best sample for the pixels (and its label); -1 when they make no
  // glyph.
  int Confidence(const CharNode& node, char* named = nullptr) const {
    icrSample* made = nullptr;
    int x = 0, y = 0;
    if (icrMakeSample(node, &made, "?", 0, 0, 5, minSize_, maxSize_, &x, &y) != 1) return -1;
    std::unique_ptr<icrSample> glyph(made);
    IcrClassifier** list = icrEngineList();
    char label[kLabelBytes];
    int confidence = 0, angle = 0, size = 0;
    icrClassify(list ? *list : nullptr, *glyph, label, &confidence, &angle, &size, nullptr, nullptr, icrRotations());
    if (named) std::memcpy(named, label, kLabelBytes);
    return label[0] ? confidence : -1;
  }

  std::vector<CharItem>& chars_;
  std::vector<Piece> pieces_;
  int minSize_, maxSize_;
  double cell_ = 0;
  double largest_ = 0;  // the largest extent of a piece
};

}  // namespace

namespace {

// A column is this many times as high as it is wide at least (a kana such as "う" drawn alone
// is 1.7), and as wide as this share of its
// tallest piece; a character slot of a column is at most this many widths high.
constexpr double kColumnRatio = 1.9;
constexpr double kColumnWidth = 0.6;
constexpr double kSlotHeight = 1.1;
// Pieces smaller than this share of a column's tallest piece (specks, the dots of a kanji) are
// left out when the white between its characters is measured.
constexpr double kColumnSpeck = 0.3;

// Characters to be grouped together: the pieces of one slot of a column, or everything that
// stands in no column (-1).
struct Slot {
  std::vector<CharItem> chars;
  int column = -1;
};

// A run of pieces whose spans along x overlap: a column's candidate.
struct Run {
  std::vector<std::size_t> pieces;
  TextBox box;
  double tallest = 0;
  double largest = 0;  // the largest extent of a piece
  bool cut = false;    // a part of a longer run
};

// A run's ink without its small pieces (specks, the dots of a kanji): its box, its rows of
// ink apart and the largest white between them.
struct Shape {
  TextBox box;
  int rows = 0;
  double gap = 0;
  int characters = 0;  // rows holding a piece of the least character size
};

Shape ShapeOf(const Run& run, const std::vector<TextBox>& boxes, int minSize) {
  std::vector<const TextBox*> big;
  for (std::size_t i : run.pieces)
    if (std::max(Width(boxes[i]), Height(boxes[i])) >= kColumnSpeck * run.tallest) big.push_back(&boxes[i]);
  std::sort(big.begin(), big.end(), [](const TextBox* a, const TextBox* b) { return a->minY < b->minY; });
  Shape shape;
  double bottom = -1e300;
  bool character = false;  // the row so far holds one
  for (const TextBox* b : big) {
    if (b->minY > bottom) {
      if (shape.rows++) shape.gap = std::max(shape.gap, b->minY - bottom - 1);
      character = false;
    }
    if (!character && std::max(Width(*b), Height(*b)) >= minSize) character = true, ++shape.characters;
    bottom = std::max(bottom, b->maxY);
    shape.box = Union(shape.box, *b);
  }
  return shape;
}

// Vertical writing: the pick's pieces fall into runs along x; a run one character wide and
// several high, whose characters stand closer one under another than to the runs beside it,
// is a column (in a grid of horizontal lines the white between lines is the wider). A column
// is cut into character slots at rows without ink, each slot as high as the column is wide, so
// that the strokes of characters set one under another are never grouped together. The
// pieces of no column share one slot. A run whose pieces are all under the least character
// size holds no character (a colon's two dots stand one over the other) and is no column.
std::vector<Slot> ColumnSlots(std::vector<CharItem>& chars, int angle, int minSize) {
  std::vector<TextBox> boxes;
  for (const CharItem& ch : chars) boxes.push_back(textFrameBox(ch.node.pixels, angle));
  std::vector<std::size_t> order(chars.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return boxes[a].minX < boxes[b].minX; });
  std::vector<Run> runs;
  for (std::size_t i : order) {
    if (runs.empty() || boxes[i].minX > runs.back().box.maxX) runs.emplace_back();
    Run& run = runs.back();
    run.pieces.push_back(i);
    run.box = Union(run.box, boxes[i]);
    run.tallest = std::max(run.tallest, Height(boxes[i]));
    run.largest = std::max({run.largest, Width(boxes[i]), Height(boxes[i])});
  }
  // The white to the nearest run beside a run that stands level with it and holds characters
  // of its size.
  const auto besideGap = [&](std::size_t r) {
    double gap = 1e300;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const TextBox &a = runs[r].box, &b = runs[k].box;
      if (k == r || runs[k].tallest < kColumnSpeck * runs[r].tallest || Overlap(a.minY, a.maxY, b.minY, b.maxY) <= 0 ||
          Overlap(a.minX, a.maxX, b.minX, b.maxX) > 0)
        continue;
      gap = std::min(gap, a.minX > b.maxX ? a.minX - b.maxX - 1 : b.minX - a.maxX - 1);
    }
    return gap;
  };
  // A run is cut where the white down it is as wide as the white beside it: a title block's
  // columns stand in cells one under another, and the words of two cells are two columns
  // (read as one run, the white between the cells outweighs the white between the columns).
  // A part so cut is a column only with two characters of the least size in it, not a
  // character over a point or a speck.
  std::vector<Run> cut;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const double beside = besideGap(r);
    std::vector<std::size_t> down = runs[r].pieces;
    std::sort(down.begin(), down.end(), [&](std::size_t a, std::size_t b) { return boxes[a].minY < boxes[b].minY; });
    double bottom = -1e300;  // of the pieces so far
    const std::size_t first = cut.size();
    for (std::size_t i : down) {
      if (cut.size() == first || boxes[i].minY - bottom - 1 >= beside) {
        cut.emplace_back();
        cut.back().cut = cut.size() > first + 1;
        cut[first].cut = cut.back().cut;
      }
      Run& run = cut.back();
      run.pieces.push_back(i);
      run.box = Union(run.box, boxes[i]);
      run.tallest = std::max(run.tallest, Height(boxes[i]));
      run.largest = std::max({run.largest, Width(boxes[i]), Height(boxes[i])});
      bottom = std::max(bottom, boxes[i].maxY);
    }
  }
  runs = std::move(cut);
  std::vector<std::size_t> found;
  std::vector<double> widths;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    const Shape shape = ShapeOf(run, boxes, minSize);
    const double width = Width(shape.box);
    if (run.largest >= minSize && shape.rows >= 2 && (!run.cut || shape.characters >= 2) &&
        Height(shape.box) >= kColumnRatio * width && width >= kColumnWidth * run.tallest && shape.gap < besideGap(r)) {
      found.push_back(r);
      widths.push_back(width);
    }
  }
  // The columns of a block share their characters' size: a column of narrow characters (a
  // proportional face sets "品" narrower than high) is cut at the block's usual width.
  std::sort(widths.begin(), widths.end());
  const double usual = widths.empty() ? 0 : widths[widths.size() / 2];
  std::vector<Slot> slots(1);  // slots[0]: the pieces of no column, in their order
  std::vector<bool> inColumn(chars.size(), false);
  int columns = 0;
  for (std::size_t r : found) {
    const Run& run = runs[r];
    const double width = std::max(Width(run.box), usual);
    std::vector<std::size_t> down = run.pieces;
    std::sort(down.begin(), down.end(), [&](std::size_t a, std::size_t b) { return boxes[a].minY < boxes[b].minY; });
    // Runs of rows with ink, from the top; a slot takes runs while it stays within its height.
    const std::size_t first = slots.size();
    double slotTop = 0, runBottom = -1e300;
    for (std::size_t i : down) {
      const TextBox& b = boxes[i];
      const bool newRun = b.minY > runBottom;
      if (slots.size() == first || (newRun && b.maxY - slotTop + 1 > kSlotHeight * width)) {
        slots.push_back({{}, columns});
        slotTop = b.minY;
      }
      runBottom = std::max(newRun ? b.maxY : runBottom, b.maxY);
      slots.back().chars.push_back(std::move(chars[i]));
      inColumn[i] = true;
    }
    ++columns;
  }
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (!inColumn[i]) slots[0].chars.push_back(std::move(chars[i]));
  return slots;
}

// A dimension's deviations stand beside its value, two rows of small values one over the other
// ("50" with "+0.1" over "-0.05"): grouped and read with the value's row, the upper and lower
// marks join into one ("+" over "-" as ":") and the rows run into each other. A stacked pair is
// two pieces no taller than kStackSmall and no shorter than kStackLeast of the value's height,
// one over the other with white between them no higher than kStackGap of the taller, within
// kStackReach of the value's height after it, beside it. The pairs stand higher together than
// kStackTall of the value, its foot level with theirs (a kanji's parts over one another stay
// within their line). Small pieces run on from the pairs to the right while they stand closer
// than a small piece's height.
constexpr double kStackSmall = 0.8;
constexpr double kStackLeast = 0.35;
constexpr double kStackGap = 0.5;
constexpr double kStackReach = 3.0;
constexpr double kStackTall = 1.15;
constexpr double kStackFoot = 0.25;

// Whether the classifiers name the pixels a digit, or a letter drawn as one ("O", "I", "l":
// their words settle them later).
bool NamedDigit(const CharNode& node, int minSize, int maxSize) {
  icrSample* made = nullptr;
  int x = 0, y = 0;
  if (icrMakeSample(node, &made, "?", 0, 0, 5, minSize, maxSize, &x, &y) != 1) return false;
  std::unique_ptr<icrSample> glyph(made);
  IcrClassifier** list = icrEngineList();
  char label[kLabelBytes] = {};
  int confidence = 0, angle = 0, size = 0;
  icrClassify(list ? *list : nullptr, *glyph, label, &confidence, &angle, &size, nullptr, nullptr, icrRotations());
  return label[0] && !label[1] && std::strchr("0123456789OoIl", label[0]);
}

// Each piece's stack row (2k upper, 2k + 1 lower of stack k; -1 none). The value and a piece
// of each row must be named digits (a kanji's parts stacked beside a kana are no stack). A
// stack with a row of pieces all under the least size is read no further (kUnread): the
// classifiers name none of them, and its pieces joined would make a kanji.
constexpr int kUnread = -2;
template <typename Digit>
std::vector<int> StackRows(const std::vector<TextBox>& boxes, Digit digit, int minSize) {
  std::vector<int> row(boxes.size(), -1);
  int stacks = 0;
  for (std::size_t vi = 0; vi < boxes.size(); ++vi) {
    const TextBox& v = boxes[vi];
    const double h = Height(v);
    if (row[vi] >= 0) continue;
    const auto beside = [&](const TextBox& b) { return b.minY <= v.maxY && b.maxY >= v.minY; };
    const auto small = [&](const TextBox& b) { return Height(b) <= kStackSmall * h; };
    // The small pieces after the value, up to the first larger piece beside it.
    double stop = 1e300;
    for (const TextBox& b : boxes)
      if (b.minX > v.maxX && !small(b) && beside(b)) stop = std::min(stop, b.minX);
    std::vector<std::size_t> after;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].minX > v.maxX && boxes[i].minX < stop && small(boxes[i]) && row[i] < 0) after.push_back(i);
    double upperFoot = -1e300, lowerTop = 1e300, last = -1e300, top = 1e300, bottom = -1e300;
    for (std::size_t ai : after)
      for (std::size_t bi : after) {
        const TextBox &a = boxes[ai], &b = boxes[bi];
        if (ai == bi || a.minX > v.maxX + kStackReach * h || b.minX > v.maxX + kStackReach * h) continue;
        if (Height(a) < kStackLeast * h || Height(b) < kStackLeast * h || !beside(a) || !beside(b)) continue;
        const double white = b.minY - a.maxY - 1;
        if (white < 1 || white > kStackGap * std::max(Height(a), Height(b)) || Overlap(a.minX, a.maxX, b.minX, b.maxX) < 1)
          continue;
        upperFoot = std::max(upperFoot, a.maxY), lowerTop = std::min(lowerTop, b.minY);
        last = std::max({last, a.maxX, b.maxX});
        top = std::min(top, a.minY), bottom = std::max(bottom, b.maxY);
      }
    if (last < v.minX || upperFoot >= lowerTop || bottom - top + 1 < kStackTall * h ||
        std::abs(bottom - v.maxY) > kStackFoot * h || !digit(vi))
      continue;
    const double reach = (bottom - top + 1) / 4, step = lowerTop - upperFoot + (bottom - top + 1) / 2;
    const auto within = [&](const TextBox& b) { return b.minY >= top - reach && b.maxY <= bottom + reach; };
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t i : after)
        if (within(boxes[i]) && boxes[i].maxX > last && boxes[i].minX <= last + step) last = boxes[i].maxX, grew = true;
    }
    const double split = (upperFoot + lowerTop) / 2;
    std::vector<std::size_t> in[2];
    for (std::size_t i : after)
      if (within(boxes[i]) && boxes[i].maxX <= last) in[(boxes[i].minY + boxes[i].maxY) / 2 < split ? 0 : 1].push_back(i);
    // Sizes as glyphs are made: the box's extent less one.
    const auto tooSmall = [&](const std::vector<std::size_t>& r) {
      return std::all_of(r.begin(), r.end(),
                         [&](std::size_t i) { return std::max(Width(boxes[i]), Height(boxes[i])) - 1 < minSize; });
    };
    const bool named[2] = {std::any_of(in[0].begin(), in[0].end(), digit),
                           std::any_of(in[1].begin(), in[1].end(), digit)};
    if ((!named[0] && !tooSmall(in[0])) || (!named[1] && !tooSmall(in[1]))) continue;
    if (named[0] && named[1]) {
      for (int r = 0; r < 2; ++r)
        for (std::size_t i : in[r]) row[i] = 2 * stacks + r;
      ++stacks;
    } else {
      for (int r = 0; r < 2; ++r)
        for (std::size_t i : in[r]) row[i] = kUnread;
    }
  }
  return row;
}

// A column's slot holds one character: its pieces are joined into one, but for specks that
// stand apart from its larger pieces (the dots under "熱" stand close below them).
void JoinSlot(std::vector<CharItem>& slot, int angle) {
  std::vector<TextBox> boxes;
  double tallest = 0;
  for (const CharItem& ch : slot) {
    boxes.push_back(textFrameBox(ch.node.pixels, angle));
    tallest = std::max({tallest, Width(boxes.back()), Height(boxes.back())});
  }
  const auto small = [&](std::size_t i) {
    return std::max(Width(boxes[i]), Height(boxes[i])) < kColumnSpeck * tallest;
  };
  TextBox large;
  for (std::size_t i = 0; i < slot.size(); ++i)
    if (!small(i)) large = Union(large, boxes[i]);
  std::size_t main = 0;
  while (small(main)) ++main;  // the tallest piece is never small
  std::vector<CharItem> kept;
  for (std::size_t i = 0; i < slot.size(); ++i) {
    const TextBox& b = boxes[i];
    const double reach = kColumnSpeck * tallest;
    const bool inside = b.minX >= large.minX - reach && b.maxX <= large.maxX + reach && b.minY >= large.minY - reach &&
                        b.maxY <= large.maxY + reach;
    if (i != main && (!small(i) || inside)) {
      std::vector<gPoint>& to = slot[main].node.pixels;
      to.insert(to.end(), slot[i].node.pixels.begin(), slot[i].node.pixels.end());
      slot[i].node.pixels.clear();
    }
  }
  for (std::size_t i = 0; i < slot.size(); ++i)
    if (!slot[i].node.pixels.empty()) kept.push_back(std::move(slot[i]));
  slot.swap(kept);
}

}  // namespace

void textGroupStrokes(std::vector<CharItem>& chars, int minSize, int maxSize) {
  const std::vector<icrRotation>& rotations = icrRotations();
  if (chars.size() < 2 || rotations.size() != 1) return;
  std::vector<Slot> slots = ColumnSlots(chars, rotations[0].angle, minSize);
  // The rows of stacked deviations among the pieces of no column, each a slot of its own.
  {
    std::vector<TextBox> boxes;
    for (const CharItem& ch : slots[0].chars) boxes.push_back(textFrameBox(ch.node.pixels, rotations[0].angle));
    const std::vector<int> rows = StackRows(
        boxes, [&](std::size_t i) { return NamedDigit(slots[0].chars[i].node, minSize, maxSize); }, minSize);
    std::vector<CharItem> rest;
    std::vector<std::size_t> slotOf;  // by stack row, into slots
    for (std::size_t i = 0; i < rows.size(); ++i) {
      CharItem& ch = slots[0].chars[i];
      if (rows[i] == kUnread) {  // each piece alone, no character
        slots.push_back({});
        slots.back().chars.push_back(std::move(ch));
        continue;
      }
      if (rows[i] < 0) {
        rest.push_back(std::move(ch));
        continue;
      }
      const auto r = static_cast<std::size_t>(rows[i]);
      if (slotOf.size() <= r) slotOf.resize(r + 1, 0);
      if (!slotOf[r]) slotOf[r] = slots.size(), slots.push_back({});
      ch.stack = rows[i];
      slots[slotOf[r]].chars.push_back(std::move(ch));
    }
    slots[0].chars.swap(rest);
  }
  chars.clear();
  for (Slot& slot : slots) {
    if (slot.column >= 0) {
      JoinSlot(slot.chars, rotations[0].angle);
    } else if (slot.chars.size() > 1 && slot.chars[0].stack < 0) {
      // A stack's row holds values: digits, signs and points of one piece each, never joined.
      Grouping grouping(slot.chars, rotations[0].angle, minSize, maxSize);
      grouping.Run();
      grouping.Collect();
    }
    for (CharItem& ch : slot.chars) {
      ch.column = slot.column;
      chars.push_back(std::move(ch));
    }
  }
}
