/*
 * Sorts every link of a traced graph into thin and thick stretches by the widths along its path.
 * Small graphs are settled by size alone. In larger ones, VrAnalyzer runs one Analysis over the
 * links in turn, with a shared histogram buffer. The commonest width gives a band, runs of entries
 * inside it become thin stretches, the ends near junctions are made thick again, and tapers are
 * marked last. That order matters: the trims move transition marks, and the taper pass reads which
 * side of a mark is thick from their final sequence.
 */
#include "objects/link_analysis.h"

#include <algorithm>
#include <cstdlib>

#include "objects/stage.h"

namespace {

constexpr char kNoMemory[] = "VrAnalyzer - Insufficient memory";

// Bit 15 holds a mark in codes and widths alike, so both must pass through here before any
// arithmetic or comparison.
std::int16_t Masked(std::int16_t value) { return static_cast<std::int16_t>(value & 0x7FFF); }
// Tenths to whole pixels, halves upward: 34 gives 3, 35 gives 4.
std::int16_t Rounded(std::int16_t width) { return static_cast<std::int16_t>((Masked(width) + 5) / 10); }

void SetKind(VrTraceLink* link, int kind) {
  link->type = static_cast<std::uint16_t>((link->type & ~VR_LINK_KIND_MASK) | (kind << VR_LINK_KIND_SHIFT));
}

// A link's entries by index: 0 the first entry, steps the last.
class Entries {
 public:
  ~Entries() { vrFree(items_); }
  // Reads steps + 1 entries, so the link's step count must agree with its entry list. The pointers
  // lead into the link itself: marks set through them change the graph.
  void Load(VrTraceLink* link) {
    const std::int32_t n = link->steps + 1;
    if (n > room_) {
      vrFree(items_);
      // Cleared before allocating: if that throws, the destructor must not free the old array a
      // second time.
      items_ = nullptr;
      room_ = 0;
      items_ = VrStageAlloc<VrTraceEntry*>(static_cast<std::size_t>(n));
      room_ = n;
    }
    count_ = 0;
    VrForEachTraceEntry(link, [&](VrTraceEntry& e) { items_[count_++] = &e; });
  }
  VrTraceEntry& operator[](std::int32_t i) const { return *items_[i]; }
  std::int32_t last() const { return count_ - 1; }

  bool Transition(std::int32_t i) const { return i > 0 && (items_[i]->code & VR_TRANSITION_MARK) != 0; }
  void Mark(std::int32_t i) { items_[i]->code = static_cast<std::int16_t>(items_[i]->code | VR_TRANSITION_MARK); }
  void Unmark(std::int32_t i) { items_[i]->code = Masked(items_[i]->code); }
  // Entry 0 has no step leading to it, hence -1 and no transition there. A link that starts thin
  // says so by its kind instead.
  std::int16_t Code(std::int32_t i) const { return i > 0 ? Masked(items_[i]->code) : -1; }
  std::int16_t Width(std::int32_t i) const { return Masked(items_[i]->width); }
  std::int32_t StepLength(std::int32_t i) const { return Code(i) % 2 == 0 ? 10 : 14; }
  void Taper(std::int32_t i, bool on) {
    items_[i]->width = static_cast<std::int16_t>(on ? items_[i]->width | VR_TAPER_MARK : Masked(items_[i]->width));
  }

 private:
  VrTraceEntry** items_ = nullptr;
  std::int32_t room_ = 0;
  std::int32_t count_ = 0;
};

class Analysis {
 public:
  Analysis(const vrRecogParam* param, VrWidthCount* histogram)
      : max_line_width_(param->MaxLineWidth), histogram_(histogram) {}

  void Link(VrTraceLink* link) {
    // Path length in tenths of a pixel: 10 for each step counted in straight, 14 for the others.
    // With 10 steps, 6 of them straight, 140 - 24 = 116. If the two end widths together cover
    // that, no line is left between them.
    const std::int32_t length = 14 * link->steps - 4 * link->straight;
    if (Masked(link->start->width) + Masked(link->end->width) >= length) return SetKind(link, 0);
    VrAnalyzeWidthHistogram(link, histogram_);
    SetKind(link, 1);
    counter_ = 0;
    std::int16_t mode = -1;
    std::int32_t best = 0;
    // On a tie the width met first along the link wins, as the comparison is strict.
    for (const VrWidthCount* h = histogram_; h->width != -1; ++h) {
      if (h->count > best) {
        best = h->count;
        mode = h->width;
      }
    }
    if (best < 4 || mode > max_line_width_ / 2) return SetKind(link, 0);
    // The line must be long for its width: mode 5 needs at least 10 entries in the band. The call
    // also sets low_ and high_, which Stretches relies on.
    if (VrAnalyzeWidthBand(histogram_, mode, &low_, &high_) / 2 < mode) return SetKind(link, 0);
    e_.Load(link);
    Stretches(link);
    if (link->start->link_count != 2) {
      if (link->start->link_count != 1) VrAnalyzeStartTrim(link);
      if (link->end->link_count != 1) {
        // Either way the argument says whether the link currently ends thin: an odd number of
        // switches after a thick start, an even number after a thin one.
        const bool odd = counter_ % 2 != 0;
        VrAnalyzeEndTrim(link, VrLinkKind(link) == 1 ? odd : !odd);
      }
    }
    Tapers(link);
  }

 private:
  bool InBand(std::int32_t i) const {
    const std::int16_t w = Rounded(e_[i].width);
    return w >= low_ && w <= high_;
  }
  void Stretches(VrTraceLink* link) {
    std::int32_t open = -1, length = 0;
    // Runs one past the last entry so that a stretch still open there is closed too.
    for (std::int32_t i = 0; i <= e_.last() + 1; ++i) {
      const bool inside = i <= e_.last() && InBand(i);
      if (inside) {
        if (open < 0) {
          open = i;
          length = 0;
        } else {
          length += e_.StepLength(i);
        }
        continue;
      }
      // A single entry has length 0; it is no stretch, and would divide by zero below.
      if (open >= 0 && length != 0) {
        const std::int32_t last = i - 1;
        const std::int32_t d = std::abs(e_.Width(open) - e_.Width(last));
        // The widths at both ends may differ by less than 3/10 of the length. A difference of 20
        // passes over length 70 (200 / 70 = 2) but fails over 66 (200 / 66 = 3).
        if (d * 10 / length < 3) Thin(link, open, last, i <= e_.last() ? i : -1);
      }
      open = -1;
    }
  }

  void Thin(VrTraceLink* link, std::int32_t first, std::int32_t last, std::int32_t closer) {
    if (first == 0) {
      SetKind(link, 2);
    } else {
      e_.Mark(e_.Transition(first) && first + 1 <= e_.last() ? first + 1 : first);
      ++counter_;
    }
    if (closer >= 0) {
      e_.Mark(e_.Code(closer) == 0 || e_.Transition(closer) ? last : closer);
      ++counter_;
    }
  }

  // The band of widths around the mode that counts as the line's own width; answers the
  // number of entries within it.
  static std::int32_t VrAnalyzeWidthBand(const VrWidthCount* histogram, std::int16_t mode, std::int16_t* low,
                                         std::int16_t* high) {
    *low = static_cast<std::int16_t>(std::max(0, mode - 2));
    *high = static_cast<std::int16_t>(mode + 1);
    // For mode 5 the band is 3 to 6, for mode 1 it is 0 to 2.
    std::int32_t in_band = 0;
    for (const VrWidthCount* h = histogram; h->width != -1; ++h) {
      if (h->width >= *low && h->width <= *high) in_band += h->count;
    }
    return in_band;
  }

  // Makes the link begin thick for about 0.72 of its start width, at least 14. Marks within that
  // reach are removed; if the link was thin at that point, a new mark there lets the thin stretch
  // resume. With width 50 the reach is 36: steps of 10 pass it at entry 4, so the boundary is
  // entry 3. A link shorter than the reach loses all its marks.
  void VrAnalyzeStartTrim(VrTraceLink* link) {
    const std::int32_t reach = std::max(14, Masked(link->start->width) * 72 / 100);
    std::int32_t removed = 0, length = 0, boundary = -1;
    for (std::int32_t i = 1; i <= e_.last(); ++i) {
      if (e_.Transition(i)) {
        e_.Unmark(i);
        ++removed;
        --counter_;
      }
      if (e_.Width(i) != 0) length += e_.StepLength(i);
      if (length > reach) {
        boundary = i - 1;
        break;
      }
    }
    const bool kind1 = VrLinkKind(link) == 1;
    if (!kind1) SetKind(link, 1);
    if (boundary >= 1 && (removed % 2 != 0) == kind1) {
      e_.Mark(boundary);
      ++counter_;
    }
  }

  void VrAnalyzeEndTrim(VrTraceLink* link, bool parity) {
    const std::int32_t reach = std::max(14, Masked(link->end->width) * 72 / 100);
    std::int32_t removed = 0, length = 0;
    for (std::int32_t i = e_.last(); i >= 1; --i) {
      if (e_.Transition(i)) {
        e_.Unmark(i);
        ++removed;
      }
      length += e_.StepLength(i);
      if (length > reach) {
        // Each removed mark flips the state, so this asks whether the link is thin just before the
        // reach. If so, the mark switches it to thick for the rest.
        if ((removed % 2 == 0) == parity) e_.Mark(i);
        return;
      }
    }
  }

  void Tapers(VrTraceLink* link) {
    const int kind = VrLinkKind(link);
    if (kind != 1 && kind != 2) return;
    // Marks alternate, so the thick side lies before the first mark in kind 1 and after it in kind
    // 2, then changes sides each time.
    bool before = kind == 1;
    bool any = false;
    for (std::int32_t k = 1; k <= e_.last(); ++k) {
      if (!e_.Transition(k)) continue;
      any = true;
      if (before) {
        VrAnalyzeTaperBefore(k);
      } else {
        VrAnalyzeTaperAfter(k);
      }
      before = !before;
    }
    if (kind == 1 && !any) SetKind(link, 0);
  }

  // Walks back from the mark into the thick stretch until it meets the stretch's greatest width or
  // has gone further than the width at k. With 20 at k and 26, 33, 40 behind it at steps of 10,
  // the entries of 26 and 33 are marked and 40 ends the walk.
  void VrAnalyzeTaperBefore(std::int32_t k) {
    const std::int16_t a = e_.Width(k);
    std::int16_t c = -1;
    for (std::int32_t j = k - 1; j >= 0 && !e_.Transition(j); --j) c = std::max(c, e_.Width(j));
    std::int32_t length = 0;
    for (std::int32_t j = k; j > 0;) {
      length += e_.StepLength(j);
      --j;
      if (e_.Transition(j) || e_.Width(j) == c || length > a) break;
      e_.Taper(j, true);
    }
  }

  void VrAnalyzeTaperAfter(std::int32_t k) {
    // The last thin entry's width limits how far the taper may reach.
    const std::int16_t r = e_.Width(k - 1);
    std::int16_t m = 0;
    for (std::int32_t j = k; j <= e_.last() && (j == k || !e_.Transition(j)); ++j) m = std::max(m, e_.Width(j));
    if (e_.Width(k) == m) return;
    e_.Taper(k, true);
    std::int32_t length = 0, passed = k, j = k + 1;
    bool open_end = true;
    for (; j <= e_.last(); ++j) {
      if (e_.Transition(j)) break;
      if (e_.Width(j) == m) {
        open_end = false;
        break;
      }
      length += e_.StepLength(j);
      if (length > r) {
        open_end = false;
        break;
      }
      e_.Taper(j, true);
      passed = j;
    }
    if (open_end) e_.Taper(passed, false);
  }

  std::int16_t max_line_width_;
  VrWidthCount* histogram_;
  Entries e_;
  std::int16_t low_ = 0, high_ = 0;
  // Transition marks set on the current link; its parity, with the kind, tells how the link ends.
  // The end trim no longer updates it.
  std::int32_t counter_ = 0;
};

}  // namespace

void VrAnalyzeWidthHistogram(VrTraceLink* link, VrWidthCount* histogram) {
  std::int32_t n = 0;
  VrForEachTraceEntry(link, [&](VrTraceEntry& e) {
    if (Masked(e.width) == 0) return;
    const std::int16_t w = Rounded(e.width);
    for (std::int32_t i = 0; i < n; ++i) {
      if (histogram[i].width == w) {
        ++histogram[i].count;
        return;
      }
    }
    // Once the table is full, further new widths go uncounted; the buffer needs one more place for
    // the end mark.
    if (n < VR_HISTOGRAM_WIDTHS) histogram[n++] = VrWidthCount{w, 1};
  });
  histogram[n].width = -1;
}

VrTraceGraph* VrAnalyzer(VrTraceGraph* graph, const vrRecogParam* param) {
  if (graph->links == nullptr) return graph;
  const std::int32_t width = graph->max_col - graph->min_col + 1;
  const std::int32_t height = graph->last_row - graph->first_row + 1;
  if (width <= param->TextMax && height <= param->TextMax) {
    for (VrTraceLink* link = graph->links; link != nullptr; link = link->next) SetKind(link, 2);
    return graph;
  }
  if (width <= 50 && height <= 50) {
    for (VrTraceLink* link = graph->links; link != nullptr; link = link->next) {
      // Ten per step is the least the path can measure: a link of 8 steps is thin throughout if
      // both end widths are below 80.
      const std::int32_t limit = 10 * link->steps;
      SetKind(link, Masked(link->start->width) < limit && Masked(link->end->width) < limit ? 2 : 0);
    }
    return graph;
  }
  VrWidthCount* histogram = nullptr;
  try {
    histogram = VrStageAlloc<VrWidthCount>(VR_HISTOGRAM_WIDTHS + 1);
    Analysis analysis(param, histogram);
    for (VrTraceLink* link = graph->links; link != nullptr; link = link->next) analysis.Link(link);
    vrFree(histogram);
    return graph;
  } catch (const VrStageNoMemory&) {
  }
  // Links handled before memory ran out keep their new kinds and marks.
  vrFree(histogram);
  VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, kNoMemory);
  return nullptr;
}
