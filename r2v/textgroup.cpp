// Strokes grouped into characters: extraction makes one node of each connected component,
// so a character of several strokes (the dot of "i", kana such as "い" or "こ", most kanji)
// arrives in pieces. Pieces that belong to one character cell are joined here before the
// characters are named.
#include <algorithm>
#include <memory>
#include <numeric>

#include "icr.h"

namespace {

// How far a joined character may reach beyond the cell, and how near side-by-side pieces
// must stand, as shares of the cell.
constexpr double kCellSlack = 1.15;
// A pick whose pieces all fit a cell this much larger is one character: alone, a character's
// pieces give the cell their own, smaller extents.
constexpr double kWholeSlack = 1.3;
constexpr double kSideGap = 0.3;

double Width(const TextBox& b) { return b.maxX - b.minX + 1; }
double Height(const TextBox& b) { return b.maxY - b.minY + 1; }

TextBox Union(const TextBox& a, const TextBox& b) {
  return {std::min(a.minX, b.minX), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY), std::max(a.maxY, b.maxY)};
}

double Overlap(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0) + 1; }

struct Piece {
  TextBox box;
  bool alive = true;
  int confidence = -1;  // of the piece named alone; -1 not named (or outside the size limits)
};

class Grouping {
 public:
  Grouping(std::vector<CharItem>& chars, int angle, int minSize, int maxSize)
      : chars_(chars), minSize_(minSize), maxSize_(maxSize) {
    for (const CharItem& ch : chars) pieces_.push_back({textFrameBox(ch.node.pixels, angle), true, -1});
    std::vector<double> extents;
    double largest = 0;
    for (const Piece& p : pieces_) largest = std::max({largest, Width(p.box), Height(p.box)});
    for (const Piece& p : pieces_) {
      const double e = std::max(Width(p.box), Height(p.box));
      if (e >= 0.5 * largest) extents.push_back(e);
    }
    std::sort(extents.begin(), extents.end());
    cell_ = extents[extents.size() / 2];
  }

  void Run() {
    TextBox all = pieces_[0].box;
    for (const Piece& p : pieces_) all = Union(all, p.box);
    if (Width(all) <= kWholeSlack * cell_ && Height(all) <= kWholeSlack * cell_) {
      for (std::size_t j = 1; j < pieces_.size(); ++j) Join(0, j);
      return;
    }
    // Stacked pieces first: they are joined by their places alone.
    for (bool joined = true; joined;) {
      joined = false;
      for (std::size_t i = 0; i < pieces_.size(); ++i)
        for (std::size_t j = i + 1; pieces_[i].alive && j < pieces_.size(); ++j)
          if (pieces_[j].alive && Stacked(pieces_[i].box, pieces_[j].box)) {
            Join(i, j);
            joined = true;
          }
    }
    // Then side by side, from the start of the line: each piece with its nearest neighbour
    // further on, while the classifiers prefer the joined glyph.
    for (std::size_t i = 0; i < pieces_.size(); ++i) pieces_[i].confidence = Confidence(chars_[i].node);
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
          const double gap = b.minX - a.maxX;
          if (gap >= bestGap || !Fits(Union(a, b))) continue;
          if (Overlap(a.minY, a.maxY, b.minY, b.maxY) < 0.3 * std::min(Height(a), Height(b))) continue;
          bestGap = gap;
          best = j;
        }
        if (best == i) break;
        CharNode joined;
        joined.pixels = chars_[i].node.pixels;
        joined.pixels.insert(joined.pixels.end(), chars_[best].node.pixels.begin(), chars_[best].node.pixels.end());
        const int confidence = Confidence(joined);
        if (confidence <= Weighted(i, best)) {
          refused.push_back(best);
          continue;
        }
        Join(i, best);
        pieces_[i].confidence = confidence;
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
  bool Fits(const TextBox& b) const { return Width(b) <= kCellSlack * cell_ && Height(b) <= kCellSlack * cell_; }
  // One above the other: their spans along the line overlap by half the narrower piece, and
  // together they stay within a cell.
  bool Stacked(const TextBox& a, const TextBox& b) const {
    return Overlap(a.minX, a.maxX, b.minX, b.maxX) >= 0.5 * std::min(Width(a), Width(b)) && Fits(Union(a, b));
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
  // The confidence of the best sample for the pixels; -1 when they make no glyph.
  int Confidence(const CharNode& node) const {
    icrSample* made = nullptr;
    int x = 0, y = 0;
    if (icrMakeSample(node, &made, "?", 0, 0, 5, minSize_, maxSize_, &x, &y) != 1) return -1;
    std::unique_ptr<icrSample> glyph(made);
    IcrClassifier** list = icrEngineList();
    char label[kLabelBytes];
    int confidence = 0, angle = 0, size = 0;
    icrClassify(list ? *list : nullptr, *glyph, label, &confidence, &angle, &size, nullptr, nullptr, icrRotations());
    return label[0] ? confidence : -1;
  }

  std::vector<CharItem>& chars_;
  std::vector<Piece> pieces_;
  int minSize_, maxSize_;
  double cell_ = 0;
};

}  // namespace

void textGroupStrokes(std::vector<CharItem>& chars, int minSize, int maxSize) {
  const std::vector<icrRotation>& rotations = icrRotations();
  if (chars.size() < 2 || rotations.size() != 1) return;
  Grouping grouping(chars, rotations[0].angle, minSize, maxSize);
  grouping.Run();
  grouping.Collect();
}
