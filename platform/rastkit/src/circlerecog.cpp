// The circle and arc recognisers. Given a guessed circle, or three points picked on a raster
// arc, they cut the raster down to a ring of half-width 30 around the guess (for an arc, to
// the part of the ring along the picked arc), turn it into a run picture and its transpose,
// and fit the circle over four overlapping halves: the left and right halves in the band
// picture, whose rows cross them, the top and bottom halves in the transpose. Each half is
// cleaned with the passes of recog.h; the moments of all four feed one circle fit.
//
// Arcs run from their start to their end with decreasing direction angle atan2(y - cy,
// x - cx), y pointing down: counter-clockwise as seen on the screen.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "rastkit/select.h"
#include "recog.h"
#include "tiles.h"

using namespace rastkit;

namespace {

constexpr int kMargin = 30;
constexpr std::int32_t kEmptyFirst = 32767, kEmptyLast = 0;

struct PictureDeleter {
  void operator()(PPicture* p) const { FreePPicture(p); }
};
using Picture = std::unique_ptr<PPicture, PictureDeleter>;

struct Range {
  std::int32_t first = kEmptyFirst, last = kEmptyLast;
  bool Holds(std::int32_t row) const { return row >= first && row <= last; }
};

struct Ranges {
  Range left[2], right[2];
};

// Quadrant of a point about the centre: 0 above left, 1 below left, 2 above right, 3 below
// right (a point on the centre's row counts as below, on its column as right).
int Quadrant(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy) {
  return (x < cx ? 0 : 2) + (y < cy ? 0 : 1);
}

// The rows of the left and right halves that an arc from s to e passes.
Ranges ArcHalfRanges(std::int32_t sx, std::int32_t sy, std::int32_t ex, std::int32_t ey, std::int32_t cx, std::int32_t cy,
                     std::int32_t r) {
  Ranges g;
  const std::int32_t top = std::max(cy - r, 0), bottom = std::min(cy + r, 32767);
  auto set = [](Range& range, std::int32_t a, std::int32_t b) { range = {a, b}; };
  if (sx == ex && sy == ey) {
    set(g.left[0], top, bottom);
    set(g.right[0], top, bottom);
    return g;
  }
  const int qs = Quadrant(sx, sy, cx, cy), qe = Quadrant(ex, ey, cx, cy);
  auto nearlyWhole = [&] {  // left in two pieces, right whole
    set(g.left[0], top, ey);
    set(g.left[1], sy, bottom);
    set(g.right[0], top, bottom);
  };
  auto rightSplit = [&] {  // left whole, right in two pieces
    set(g.left[0], top, bottom);
    set(g.right[0], top, sy);
    set(g.right[1], ey, bottom);
  };
  switch (qs) {
    case 0:
      if (qe == 0) {
        if (sx < ex || ey < sy) nearlyWhole();
        else set(g.left[0], sy, ey);
      } else if (qe == 1) {
        set(g.left[0], sy, ey);
      } else {
        set(g.left[0], sy, bottom);
        set(g.right[0], ey, bottom);
      }
      break;
    case 1:
      if (qe == 0) {
        nearlyWhole();
      } else if (qe == 1) {
        if (ex < sx || ey < sy) nearlyWhole();
        else set(g.left[0], sy, ey);
      } else {
        set(g.left[0], sy, bottom);
        set(g.right[0], ey, bottom);
      }
      break;
    case 2:
      if (qe <= 1) {
        set(g.left[0], top, ey);
        set(g.right[0], top, sy);
      } else if (qe == 2) {
        if (sx < ex || sy < ey) rightSplit();
        else set(g.right[0], ey, sy);
      } else {
        rightSplit();
      }
      break;
    default:
      if (qe <= 1) {
        set(g.left[0], top, ey);
        set(g.right[0], top, sy);
      } else if (qe == 2) {
        set(g.right[0], ey, sy);
      } else if (ex < sx || sy < ey) {
        rightSplit();
      } else {
        set(g.right[0], ey, sy);
      }
      break;
  }
  return g;
}

Range Merge(const Range r[2]) { return {std::min(r[0].first, r[1].first), std::max(r[0].last, r[1].last)}; }

std::int64_t Sq(std::int64_t v) { return v * v; }

int RoundedSqrt(std::int64_t v) { return static_cast<int>(rastRoundedSqrt(v)); }

// One half of the circle: its rest and result pictures (absent for a half an arc does not
// need), the band it is searched in, its side and its rows.
struct Half {
  PPicture* band = nullptr;
  PPicture* rest = nullptr;
  PPicture* result = nullptr;
  int side = -1;
  bool transposed = false;
  Range range;
};

struct Point {
  std::int32_t x = 0, y = 0;
};

struct FitOutput {
  Point start, end;
  bool startFound = false, endFound = false;
  std::int32_t cx = 0, cy = 0, radius = 0, width = 0;
};

class CircleFitter {
 public:
  // halves: left, right (band P), top, bottom (band PT).
  CircleFitter(PPicture* p, PPicture* pt, Half halves[4]) : p_(p), pt_(pt), h_(halves) {
    rec_.touches = [this](int first, int row, int length) { return CircleTouches(first, row, length); };
    rec_.position = [this](int row) { return CircleX(row); };
  }

  bool Fit(Point p1, Point p2, Point p3, Point c, bool circle, int w, int endMode, bool smoothing, FitOutput* out) {
    FitModel& f = rec_.fit;
    const int r0 = RoundedSqrt(Sq(p1.x - c.x) + Sq(p1.y - c.y));
    if (r0 == 0) return false;
    const Ranges lr = circle ? ArcHalfRanges(c.x, c.y, c.x, c.y, c.x, c.y, r0)
                             : ArcHalfRanges(p1.x, p1.y, p3.x, p3.y, c.x, c.y, r0);
    const Ranges tb = circle ? ArcHalfRanges(c.y, c.x, c.y, c.x, c.y, c.x, r0)
                             : ArcHalfRanges(p3.y, p3.x, p1.y, p1.x, c.y, c.x, r0);
    if (smoothing) {
      if (PPicture* s = h_[0].rest ? h_[0].rest : h_[1].rest; s && !CloseRuns(p_, s)) return false;
      if (PPicture* s = h_[2].rest ? h_[2].rest : h_[3].rest; s && pt_ && !CloseRuns(pt_, s)) return false;
    }
    ClearWidthHistogram(rec_);
    f.innerSquared = static_cast<std::int32_t>(Sq(std::max(r0 - w, 0)));
    f.outerSquared = static_cast<std::int32_t>(Sq(r0 + w));
    f.radius = r0;
    if (!CollectAnnulusRuns(p_, h_[0].rest, h_[1].rest, c.x, c.y, r0, lr) ||
        (pt_ && !CollectAnnulusRuns(pt_, h_[2].rest, h_[3].rest, c.y, c.x, r0, tb)))
      return false;
    h_[0].range = Merge(lr.left), h_[1].range = Merge(lr.right);
    h_[2].range = Merge(tb.left), h_[3].range = Merge(tb.right);

    const int m1 = WidthMode(rec_);
    if (m1 > kMargin * 3 / 2) return false;
    int tol = m1 + 4;
    ResetMoments(rec_, true);
    for (const Half* h = h_; h != h_ + 4; ++h)
      if (h->rest) SampleRuns(rec_, h->rest, tol, h->transposed);
    if (!FitCircle(p1, p2, p3)) return false;

    // Split the runs near the fitted circle off, within the reach of the centre row.
    SetAnnulus(m1, 4);
    const int b = f.radius * 8 / 10;
    if (!EachHalf([&](Half& h, int c) { return SplitTouching(rec_, h.rest, h.result, c - b, c + b, tol); }))
      return false;
    ClearWidthHistogram(rec_);
    const int hw = (m1 + 1) / 2;
    f.innerSquared = static_cast<std::int32_t>(Sq(std::max(f.radius - hw, 0)));
    f.outerSquared = static_cast<std::int32_t>(Sq(f.radius + hw));
    const bool repaired = EachHalf([&](Half& h, int) {
      h.range.first = std::max(h.range.first, 0);
      h.range.last = std::min<std::int32_t>(h.range.last, h.rest->rows - 1);
      return RepairRows(rec_, h.band, h.rest, h.result, h.range.first, h.range.last, tol);
    });
    if (!repaired) return false;
    const int m2 = WidthMode(rec_);
    tol = m2 + 4;
    ResetMoments(rec_, true);
    EachHalf([&](Half& h, int) {
      SampleRowHeads(rec_, h.result, h.range.first, h.range.last, m2, h.transposed);
      return true;
    });
    if (!FitCircle(p1, p2, p3)) return false;

    SetAnnulus(m2, 3);
    const int reach = f.radius * 8 / 10;
    const bool cleaned =
        EachHalf([&](Half& h, int c) {
          return ReassignRuns(rec_, h.band, h.rest, h.result, c - reach, c + reach, tol);
        }) &&
        EachHalf([&](Half& h, int) {
          return BridgeGaps(rec_, h.band, h.rest, h.result, h.range.first, h.range.last, m2, tol);
        }) &&
        EachHalf([&](Half& h, int) { return TakeBlobSkirts(rec_, h.rest, h.result, h.range.first, h.range.last, m2); });
    if (!cleaned) return false;
    if (!circle) TrimArcEnds(p1, p3, reach, tol);
    if (!EachHalf([&](Half& h, int) {
          return CleanEnds(rec_, h.band, h.rest, h.result, h.range.first, h.range.last, tol);
        }))
      return false;
    if (!circle && endMode != 2) ArcEnds(p1, p3, out);
    if (!EachHalf([&](Half& h, int) {
          return RepairCrossings(rec_, h.band, h.rest, h.result, h.range.first, h.range.last, tol);
        }))
      return false;
    out->cx = f.cx, out->cy = f.cy, out->radius = f.radius, out->width = m2;
    return true;
  }

 private:
  // Runs f(half, centre row) on the halves present, in the order left, right, top, bottom,
  // with the model's side set to the half's and, for the transposed halves, the centre's
  // coordinates exchanged so that they see it in their own; false as soon as f fails.
  template <class F>
  bool EachHalf(F f) {
    FitModel& m = rec_.fit;
    for (int i = 0; i < 4; ++i) {
      Half& h = h_[i];
      if (!h.rest) continue;
      const int centreRow = h.transposed ? m.cx : m.cy;
      m.side = h.side;
      if (h.transposed) std::swap(m.cx, m.cy);
      const bool ok = f(h, centreRow);
      if (h.transposed) std::swap(m.cx, m.cy);
      if (!ok) return false;
    }
    return true;
  }

  bool FitCircle(Point p1, Point p2, Point p3) {
    FitCircleFromMoments(rec_);
    const FitModel& f = rec_.fit;
    if (f.radius == 0) return false;
    for (Point p : {p1, p2, p3})
      if (RoundedSqrt(Sq(p.x - f.cx) + Sq(p.y - f.cy)) - f.radius > kMargin) return false;
    return true;
  }

  void SetAnnulus(int mode, int k) {
    FitModel& f = rec_.fit;
    f.c = f.radius * f.radius;
    const int h = (mode + 1) / 2;
    f.innerSquared = static_cast<std::int32_t>(Sq(std::max(f.radius - h - k, 0)));
    f.outerSquared = static_cast<std::int32_t>(Sq(f.radius + h + k));
  }

  int CircleX(int row) const {
    const FitModel& f = rec_.fit;
    return f.cx + f.side * RoundedSqrt(std::llabs(f.c - Sq(row - f.cy)));
  }

  bool CircleTouches(int first, int row, int length) const {
    const FitModel& f = rec_.fit;
    const int mid = first + length / 2;
    if (f.side > 0 ? !(f.cx < mid) : !(mid < f.cx)) return false;
    const std::int64_t d1 = Sq(f.cx - first) + Sq(f.cy - row), d2 = Sq(first + length - 1 - f.cx) + Sq(f.cy - row);
    return (d1 >= f.innerSquared || d2 >= f.innerSquared) && (d1 <= f.outerSquared || d2 <= f.outerSquared);
  }

  // The runs of the band that reach into the annulus go to the rest picture of their half
  // (left of the centre column or right of it, within that half's rows); their radial
  // widths make the first width histogram.
  bool CollectAnnulusRuns(PPicture* band, PPicture* left, PPicture* right, int cx, int cy, int r, const Ranges& g) {
    const FitModel& f = rec_.fit;
    const int a = std::max(std::min({g.left[0].first, g.left[1].first, g.right[0].first, g.right[1].first}), 0);
    const int z = std::min<int>(std::max({g.left[0].last, g.left[1].last, g.right[0].last, g.right[1].last}),
                                band->rows - 1);
    for (int row = a; row <= z; ++row) {
      for (const PRun* p = band->heads[row]; p; p = p->next) {
        const int first = p->first, length = p->last - p->first + 1;
        PPicture* to = nullptr;
        int width = 0;
        if (first + length < cx) {
          if (!(g.left[0].Holds(row) || g.left[1].Holds(row))) continue;
          to = left, width = static_cast<int>(static_cast<std::int64_t>(length) * (cx - p->last) / r);
        } else if (first > cx) {
          if (!(g.right[0].Holds(row) || g.right[1].Holds(row))) continue;
          to = right, width = static_cast<int>(static_cast<std::int64_t>(length) * (first - cx) / r);
        } else {
          continue;
        }
        if (!to) continue;
        const std::int64_t d1 = Sq(cx - first) + Sq(cy - row), d2 = Sq(p->last - cx) + Sq(cy - row);
        if ((d1 < f.innerSquared && d2 < f.innerSquared) || (d1 > f.outerSquared && d2 > f.outerSquared)) continue;
        if (!BlackPSlice(to, first, row, length)) return false;
        if (width >= 0 && width < 100) ++rec_.histogram[width];
      }
    }
    return true;
  }

  // Drops a short piece of the result at a pick: from row a towards row b, when the stroke
  // stops at an empty row within c rows. A piece that runs on to row b is kept: it is the
  // stroke itself, not a stub beside the pick.
  static void TrimArcEndPiece(PPicture* pic, int a, int b, int c) {
    if (!pic || a < 0 || a >= pic->rows || !Head(pic, a)) return;
    const int step = a <= b ? 1 : -1;
    b = std::clamp(b, 0, pic->rows - 1);
    int i = a, walked = 0;
    for (; walked < c; i += step, ++walked) {
      if (!Head(pic, i)) break;
      if (i == b) return;
    }
    if (walked >= c) return;
    for (int j = a; j != i; j += step) DropPPictureRow(pic, j);
  }

  void TrimArcEnds(Point s, Point e, int b, int tol) {
    const FitModel& f = rec_.fit;
    const Half &L = h_[0], &R = h_[1], &T = h_[2], &B = h_[3];
    auto nearRow = [&](int y) { return f.cy - b < y && y < f.cy + b; };
    auto nearCol = [&](int x) { return f.cx - b < x && x < f.cx + b; };
    if (s.x < f.cx && nearRow(s.y))
      TrimArcEndPiece(L.result, std::max(s.y, L.range.first), std::min(L.range.last, f.cy + b), tol);
    if (e.x < f.cx && nearRow(e.y))
      TrimArcEndPiece(L.result, std::min(L.range.last, e.y), std::max(f.cy - b, L.range.first), tol);
    if (f.cx < s.x && nearRow(s.y))
      TrimArcEndPiece(R.result, std::min(R.range.last, s.y), std::max(f.cy - b, R.range.first), tol);
    if (f.cx < e.x && nearRow(e.y))
      TrimArcEndPiece(R.result, std::max(e.y, R.range.first), std::min(R.range.last, f.cy + b), tol);
    if (s.y < f.cy && nearCol(s.x))
      TrimArcEndPiece(T.result, std::min(T.range.last, s.x), std::max(f.cx - b, T.range.first), tol);
    if (e.y < f.cy && nearCol(e.x))
      TrimArcEndPiece(T.result, std::max(e.x, T.range.first), std::min(T.range.last, f.cx + b), tol);
    if (f.cy < s.y && nearCol(s.x))
      TrimArcEndPiece(B.result, std::max(s.x, B.range.first), std::min(B.range.last, f.cx + b), tol);
    if (f.cy < e.y && nearCol(e.x))
      TrimArcEndPiece(B.result, std::min(B.range.last, e.x), std::max(f.cx - b, B.range.first), tol);
  }

  // The first row from `from` towards `to` (not examined) with a run; -1 when none.
  static int FirstRowWithRun(const PPicture* pic, int from, int to) {
    if (!pic) return -1;
    from = std::clamp(from, 0, pic->rows - 1);
    to = std::clamp(to, 0, pic->rows - 1);
    const int step = from <= to ? 1 : -1;
    for (int i = from; i != to; i += step)
      if (Head(pic, i)) return i;
    return -1;
  }

  // The fitted arc's ends: the first recognised row of the halves met from each pick along
  // the arc (from the start) or against it (from the end), put on the fitted circle.
  void ArcEnds(Point s, Point e, FitOutput* out) {
    const FitModel& f = rec_.fit;
    const std::int64_t r2 = f.c;
    auto onCircle = [&](int half, int row) {
      const bool rows = half < 2;
      const int d = RoundedSqrt(std::llabs(r2 - Sq(row - (rows ? f.cy : f.cx))));
      switch (half) {
        case 0: return Point{f.cx - d, row};
        case 1: return Point{f.cx + d, row};
        case 2: return Point{row, f.cy - d};
        default: return Point{row, f.cy + d};
      }
    };
    // One search: for each half its direction (+1 increasing), the from of steps 0 and 1,
    // its first (start of the walk for steps 2 to 4) and its to.
    struct Walk {
      int dir, from0, from1, first, to, centre;
    };
    auto search = [&](const int order[8], int q, const Walk walks[4], Point* at) {
      for (int n = 0; n <= 4; ++n) {
        const int half = order[q + n];
        const Walk& w = walks[half];
        const int from = n == 0 ? w.from0 : n == 1 ? w.from1 : w.first;
        const int to = n == 4 ? w.centre : w.to;
        if (!(w.dir > 0 ? from < to : from > to)) continue;
        const int row = FirstRowWithRun(h_[half].result, from, to);
        if (row < 0) continue;
        *at = onCircle(half, row);
        return true;
      }
      return false;
    };
    const Range &L = h_[0].range, &R = h_[1].range, &T = h_[2].range, &B = h_[3].range;
    const int startOrder[8] = {2, 0, 3, 1, 2, 0, 3, 1}, endOrder[8] = {0, 2, 1, 3, 0, 2, 1, 3};
    const int qs = s.x < f.cx ? (s.y < f.cy ? 0 : 1) : (s.y >= f.cy ? 2 : 3);
    const Walk fromStart[4] = {
        {1, std::max(s.y, f.cy), s.y, L.first, L.last, f.cy},
        {-1, std::min(s.y, f.cy), s.y, R.last, R.first, f.cy},
        {-1, std::min(s.x, f.cx), s.x, T.last, T.first, f.cx},
        {1, std::max(s.x, f.cx), s.x, B.first, B.last, f.cx},
    };
    out->startFound = search(startOrder, qs, fromStart, &out->start);
    const int qe = e.y < f.cy ? (e.x < f.cx ? 0 : 1) : (e.x >= f.cx ? 2 : 3);
    const Walk fromEnd[4] = {
        {-1, std::min(e.y, f.cy), e.y, L.last, L.first, f.cy},
        {1, std::max(e.y, f.cy), e.y, R.first, R.last, f.cy},
        {1, std::max(e.x, f.cx), e.x, T.first, T.last, f.cx},
        {-1, std::min(e.x, f.cx), e.x, B.last, B.first, f.cx},
    };
    out->endFound = search(endOrder, qe, fromEnd, &out->end);
  }

  PPicture* p_;
  PPicture* pt_;
  Half* h_;
  Recognition rec_;
};

// The nearest point of the circle to the pick (none for a pick on the centre).
bool NearestCirclePoint(Point pick, std::int32_t cx, std::int32_t cy, std::int32_t r, Point* out) {
  const double dx = pick.x - cx, dy = pick.y - cy, l = std::sqrt(dx * dx + dy * dy);
  if (l == 0) return false;
  auto round = [](double v) { return static_cast<std::int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); };
  *out = {round(cx + r * dx / l), round(cy + r * dy / l)};
  return true;
}

// The band of the box as a run picture relative to its corner; the work picture cleared.
// Every row of the clipped box is read, its last one too, so that a stroke on the page's
// last row is taken whole.
Picture BandPicture(TPicture* work, std::int32_t x0, std::int32_t y0, int rows, int width, const std::int32_t clip[4]) {
  Picture p(AllocPPicture(rows, width));
  std::int32_t* runs = alloc_sline(work->columns);
  bool ok = p && runs;
  for (std::int32_t y = clip[1]; ok && y <= clip[3]; ++y) {
    rastGetRowRuns(work, y, clip[0], clip[2], runs);
    for (int i = 0; runs[i] >= 0 && ok; i += 2) ok = BlackPSlice(p.get(), runs[i] - x0, y - y0, runs[i + 1] - runs[i]);
  }
  free_sline(runs);
  rastClearImage(work);
  if (!ok) p.reset();
  return p;
}

// Draws the halves' results into the work picture: rows of the left and right halves are
// raster rows, those of the top and bottom halves raster columns. Smoothing and the passes
// fill small gaps of the stroke in the run pictures; only the source's own pixels are kept.
// False as well when no pixel is left: a circle fitted over crossing debris whose runs the
// passes all gave to the rest pictures is no recognition, though the fit itself succeeded.
bool DrawResults(TPicture* work, const Half halves[4], std::int32_t x0, std::int32_t y0, TPicture* source) {
  for (int i = 0; i < 4; ++i) {
    const PPicture* r = halves[i].result;
    if (!r) continue;
    for (int row = 0; row < r->rows; ++row)
      for (const PRun* p = r->heads[row]; p; p = p->next) {
        const bool ok = halves[i].transposed
                            ? FillRectangleTPicture(work, row + x0, p->first + y0, row + x0, p->last + y0, 1)
                            : rastSetRowRun(work, row + y0, p->first + x0, p->last + x0, 1);
        if (!ok) return false;
      }
  }
  return rastAndImage(work, source, 0) != 0 && !rastImageIsAllWhite(work);
}

int WidthTolerance(int hint) { return hint == 0 ? 7 : hint <= 3 ? 3 : static_cast<std::int16_t>(hint); }

// The pictures of one recognition: the band, its transpose and the halves' rest and result.
struct HalfPictures {
  Picture p, pt, rest[4], result[4];
  Half halves[4];

  // need: which halves (left, right, top, bottom) are searched.
  bool Make(Picture band, const bool need[4]) {
    p = std::move(band);
    const int rows = p->rows, width = p->width;
    if (need[2] || need[3]) {
      pt.reset(AllocPPicture(width, rows));
      if (!pt || !MirrorPPicture(p.get(), pt.get())) return false;
    }
    for (int i = 0; i < 4; ++i) {
      Half& h = halves[i];
      h.side = i % 2 ? 1 : -1;
      h.transposed = i >= 2;
      h.band = h.transposed ? pt.get() : p.get();
      if (!need[i]) continue;
      rest[i].reset(h.transposed ? AllocPPicture(width, rows) : AllocPPicture(rows, width));
      result[i].reset(h.transposed ? AllocPPicture(width, rows) : AllocPPicture(rows, width));
      if (!rest[i] || !result[i]) return false;
      h.rest = rest[i].get(), h.result = result[i].get();
    }
    return true;
  }
};

// The box ordered and clipped to the picture; false when nothing of it is left.
bool ClipBox(const TPicture* pic, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
             std::int32_t out[4]) {
  x0 = std::max<std::int64_t>(x0, 0), y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min<std::int64_t>(x1, pic->columns - 1), y1 = std::min<std::int64_t>(y1, pic->rows - 1);
  if (!(x0 < x1 && y0 < y1)) return false;
  out[0] = static_cast<std::int32_t>(x0), out[1] = static_cast<std::int32_t>(y0);
  out[2] = static_cast<std::int32_t>(x1), out[3] = static_cast<std::int32_t>(y1);
  return true;
}

// A filled circle of radius R + 30 with a hole of radius R - 30.
bool DrawRing(TPicture* pic, std::int32_t cx, std::int32_t cy, std::int32_t R) {
  if (!DrawFilledCircleTPicture(pic, cx, cy, R + kMargin, 1)) return false;
  return R - kMargin <= 0 || DrawFilledCircleTPicture(pic, cx, cy, R - kMargin, 0);
}


// The arc from s to e widened by M pixels of arc length at both ends, as two points on the
// circle of radius R; false when the widened arc is the whole circle.
bool WidenedSectorEnds(std::int64_t cx, std::int64_t cy, Point s, Point e, int M, std::int64_t R, Point* s1,
                       Point* e1) {
  const float twoPi = 6.2831853f;
  auto angle = [&](Point p) {
    if (p.x == cx) return p.y < cy ? 4.712389f : 1.5707964f;
    float a = std::atan2(static_cast<float>(p.y - cy), static_cast<float>(p.x - cx));
    return a < 0 ? a + twoPi : a;
  };
  const float t = angle(s), u = angle(e), d = static_cast<float>(M) / static_cast<float>(R);
  const float sweep = t > u ? t - u : t - u + twoPi;
  if (sweep + 2 * d >= twoPi) return false;
  auto at = [&](float a) {
    return Point{static_cast<std::int32_t>(std::trunc(static_cast<float>(cx) + static_cast<float>(R) * std::cos(a))),
                 static_cast<std::int32_t>(std::trunc(static_cast<float>(cy) + static_cast<float>(R) * std::sin(a)))};
  };
  *s1 = at(t + d), *e1 = at(u - d);
  return true;
}

// The point moved along its ray from the centre from radius `from` to radius `to`.
Point ScaleFromCentre(std::int64_t cx, std::int64_t cy, Point p, std::int64_t from, std::int64_t to) {
  return {static_cast<std::int32_t>(cx + (p.x - cx) * to / from), static_cast<std::int32_t>(cy + (p.y - cy) * to / from)};
}

// The region around the picked arc: a polygon (vertices x, y) whose intersection with the
// ring of radii R - M and R + M is the part of the ring along the arc widened by M pixels of
// arc length, and its box clipped to the picture. False when the box is empty.
bool ArcRegionPolygon(const TPicture* pic, std::int32_t cx, std::int32_t cy, Point s, Point e, int M, std::int32_t R,
                      std::vector<Point>* polygon, std::int32_t box[4]) {
  const std::int64_t RM = std::int64_t{R} + M;
  Point s1, e1;
  polygon->clear();
  if (!WidenedSectorEnds(cx, cy, s, e, M, R, &s1, &e1)) {
    if (!ClipBox(pic, cx - RM, cy - RM, cx + RM, cy + RM, box)) return false;
    *polygon = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
    return true;
  }
  Point si{cx, cy}, ei{cx, cy};
  std::int32_t inner[4] = {cx, cy, cx, cy}, outer[4];
  if (M < R) {
    si = ScaleFromCentre(cx, cy, s1, R, R - M), ei = ScaleFromCentre(cx, cy, e1, R, R - M);
    ArcBoundingBox(si.x, si.y, ei.x, ei.y, cx, cy, R - M, inner);
  }
  const Point so = ScaleFromCentre(cx, cy, s1, R, RM), eo = ScaleFromCentre(cx, cy, e1, R, RM);
  ArcBoundingBox(so.x, so.y, eo.x, eo.y, cx, cy, static_cast<std::int32_t>(RM), outer);
  if (!ClipBox(pic, std::min(inner[0], outer[0]), std::min(inner[1], outer[1]), std::max(inner[2], outer[2]),
               std::max(inner[3], outer[3]), box))
    return false;
  const auto xl = static_cast<std::int32_t>(cx - RM), xr = static_cast<std::int32_t>(cx + RM);
  const auto yt = static_cast<std::int32_t>(cy - RM), yb = static_cast<std::int32_t>(cy + RM);
  std::vector<Point>& v = *polygon;
  switch (Quadrant(so.x, so.y, cx, cy) * 4 + Quadrant(eo.x, eo.y, cx, cy)) {
    case 0:
      if (so.x < eo.x || eo.y < so.y) v = {{eo.x, yt}, {xr, yt}, {xr, yb}, {xl, yb}, {xl, so.y}};
      else v = {{eo.x, so.y}};
      break;
    case 1: v = {{xl, eo.y}, {xl, so.y}}; break;
    case 2: v = {{xr, eo.y}, {xr, yb}, {xl, yb}, {xl, so.y}}; break;
    case 3: v = {{eo.x, yb}, {xl, yb}, {xl, so.y}}; break;
    case 4: v = {{eo.x, yt}, {xr, yt}, {xr, yb}, {so.x, yb}}; break;
    case 5:
      if (eo.x < so.x || eo.y < so.y) v = {{xl, eo.y}, {xl, yt}, {xr, yt}, {xr, yb}, {so.x, yb}};
      else v = {{so.x, eo.y}};
      break;
    case 6: v = {{xr, eo.y}, {xr, yb}, {so.x, yb}}; break;
    case 7: v = {{eo.x, yb}, {so.x, yb}}; break;
    case 8: v = {{eo.x, yt}, {so.x, yt}}; break;
    case 9: v = {{xl, eo.y}, {xl, yt}, {so.x, yt}}; break;
    case 10:
      if (so.x < eo.x || so.y < eo.y) v = {{xr, eo.y}, {xr, yb}, {xl, yb}, {xl, yt}, {so.x, yt}};
      else v = {{so.x, eo.y}};
      break;
    case 11: v = {{eo.x, yb}, {xl, yb}, {xl, yt}, {so.x, yt}}; break;
    case 12: v = {{eo.x, yt}, {xr, yt}, {xr, so.y}}; break;
    case 13: v = {{xl, eo.y}, {xl, yt}, {xr, yt}, {xr, so.y}}; break;
    case 14: v = {{xr, eo.y}, {xr, so.y}}; break;
    default:
      if (eo.x < so.x || so.y < eo.y) v = {{eo.x, yb}, {xl, yb}, {xl, yt}, {xr, yt}, {xr, so.y}};
      else v = {{eo.x, so.y}};
      break;
  }
  v.insert(v.end(), {so, si, ei, eo});
  return true;
}

}  // namespace

extern "C" {

int CircleThroughThreePoints(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                             std::int32_t y3, std::int32_t* cx, std::int32_t* cy, std::int32_t* radius) {
  *cx = *cy = *radius = 0;
  const std::int64_t ax = std::int64_t{x1} - x3, ay = std::int64_t{y1} - y3;
  const std::int64_t bx = std::int64_t{x2} - x3, by = std::int64_t{y2} - y3;
  const auto D = static_cast<float>(2 * (bx * ay - ax * by));
  const auto A = static_cast<float>(ax * ax + ay * ay), B = static_cast<float>(bx * bx + by * by);
  if (D == 0) return 0;
  const float fx = static_cast<float>(x3) + (static_cast<float>(ay) * B - static_cast<float>(by) * A) / D;
  const float fy = static_cast<float>(y3) + (static_cast<float>(bx) * A - static_cast<float>(ax) * B) / D;
  if (!(std::abs(fx) < 2e9f && std::abs(fy) < 2e9f)) return 0;  // as good as collinear
  *cx = static_cast<std::int32_t>(std::trunc(fx));
  *cy = static_cast<std::int32_t>(std::trunc(fy));
  const auto dx = static_cast<float>(std::int64_t{x3} - *cx), dy = static_cast<float>(std::int64_t{y3} - *cy);
  const float r = std::trunc(std::sqrt(dx * dx + dy * dy));
  *radius = r < 2e9f ? static_cast<std::int32_t>(r) : 2000000000;
  return 1;
}

void ArcBoundingBox(std::int32_t p1x, std::int32_t p1y, std::int32_t p2x, std::int32_t p2y, std::int32_t cx,
                    std::int32_t cy, std::int32_t r, std::int32_t box[4]) {
  const std::int32_t whole[4] = {cx - r, cy - r, cx + r, cy + r};
  if (p1x == p2x && p1y == p2y) {
    std::copy(whole, whole + 4, box);
    return;
  }
  box[0] = std::min(p1x, p2x), box[1] = std::min(p1y, p2y);
  box[2] = std::max(p1x, p2x), box[3] = std::max(p1y, p2y);
  enum { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8, kAll = 15 };
  const int q1 = Quadrant(p1x, p1y, cx, cy), q2 = Quadrant(p2x, p2y, cx, cy);
  int extremes = 0;
  switch (q1 * 4 + q2) {
    case 0: extremes = (p1x < p2x || p2y < p1y) ? kAll : 0; break;
    case 1: extremes = kLeft; break;
    case 2: extremes = kBottom | kRight | kLeft; break;
    case 3: extremes = kBottom | kLeft; break;
    case 4: extremes = kBottom | kRight | kTop; break;
    case 5: extremes = (p2x < p1x || p2y < p1y) ? kAll : 0; break;
    case 6: extremes = kBottom | kRight; break;
    case 7: extremes = kBottom; break;
    case 8: extremes = kTop; break;
    case 9: extremes = kTop | kLeft; break;
    case 10: extremes = (p1x < p2x || p1y < p2y) ? kAll : 0; break;
    case 11: extremes = kBottom | kTop | kLeft; break;
    case 12: extremes = kRight | kTop; break;
    case 13: extremes = kRight | kTop | kLeft; break;
    case 14: extremes = kRight; break;
    default: extremes = (p2x < p1x || p1y < p2y) ? kAll : 0; break;
  }
  if (extremes & kLeft) box[0] = whole[0];
  if (extremes & kTop) box[1] = whole[1];
  if (extremes & kRight) box[2] = whole[2];
  if (extremes & kBottom) box[3] = whole[3];
}

int SelectCircleTPicture(TPicture* source, TPicture* work, std::int32_t cx, std::int32_t cy, std::int32_t R,
                         int smoothing, int widthHint, std::int32_t* X, std::int32_t* Y, std::int32_t* radius,
                         std::int32_t* width) {
  const int w = WidthTolerance(widthHint);
  const std::int64_t m = 2 * (std::int64_t{R} + kMargin) + 1;
  const std::int64_t x0 = std::int64_t{cx} - R - kMargin, y0 = std::int64_t{cy} - R - kMargin;
  std::int32_t clip[4];
  if (R < 1 || m >= 32768 || !ClipBox(source, x0, y0, x0 + m - 1, y0 + m - 1, clip)) return 0;
  auto fail = [&] {
    rastClearImage(work);
    return 0;
  };
  if (!DrawRing(work, cx, cy, R) || !rastAndImage(work, source, 0)) return fail();
  Picture band = BandPicture(work, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<int>(m),
                             static_cast<int>(m), clip);
  if (!band) return fail();
  HalfPictures pics;
  const bool all[4] = {true, true, true, true};
  if (!pics.Make(std::move(band), all)) return fail();
  const int c = R + kMargin;
  FitOutput out;
  {
    CircleFitter fitter(pics.p.get(), pics.pt.get(), pics.halves);
    if (!fitter.Fit({2 * R + kMargin, c}, {kMargin, c}, {c, 2 * R + kMargin}, {c, c}, true, w, 0, smoothing != 0,
                    &out))
      return fail();
  }
  if (!DrawResults(work, pics.halves, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), source))
    return fail();
  *X = out.cx + static_cast<std::int32_t>(x0);
  *Y = out.cy + static_cast<std::int32_t>(y0);
  *radius = out.radius;
  *width = out.width;
  return 1;
}

int SelectArcTPicture(TPicture* source, TPicture* work, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                      std::int32_t y2, std::int32_t x3, std::int32_t y3, int endMode, int smoothing, int widthHint,
                      std::int32_t* SX, std::int32_t* SY, std::int32_t* MX, std::int32_t* MY, std::int32_t* EX,
                      std::int32_t* EY, std::int32_t* width) {
  const int w = WidthTolerance(widthHint);
  std::int32_t cx, cy, R;
  if (!CircleThroughThreePoints(x1, y1, x2, y2, x3, y3, &cx, &cy, &R)) return Fail(RAST_ERR_GEOMETRY);
  // A circle this large cannot be fitted in a run picture; nearly collinear picks give it.
  if (std::int64_t{R} + kMargin > 32767) return Fail(RAST_ERR_GEOMETRY);
  Point s{x1, y1}, m{x2, y2}, e{x3, y3};
  if ((std::int64_t{x3} - x1) * (std::int64_t{y2} - y1) - (std::int64_t{y3} - y1) * (std::int64_t{x2} - x1) < 0)
    std::swap(s, e);
  auto fail = [&] {
    rastClearImage(work);
    return 0;
  };
  std::vector<Point> polygon;
  std::int32_t box[4];
  if (!ArcRegionPolygon(source, cx, cy, s, e, kMargin, R, &polygon, box)) return 0;
  {
    std::vector<std::int32_t> rowColumn;
    for (Point p : polygon) rowColumn.insert(rowColumn.end(), {p.y, p.x});
    TPicture* ring = rastAllocRegisterImage(source);
    const bool ok = ring && DrawRing(ring, cx, cy, R) &&
                    FillPolygonTPicture(work, rowColumn.data(), static_cast<std::int32_t>(polygon.size()), 1) &&
                    rastAndImage(work, ring, 0) && rastAndImage(work, source, 0);
    rastFreeImage(ring);
    if (!ok) return fail();
  }
  const std::int32_t x0 = box[0], y0 = box[1];
  const std::int64_t W = std::int64_t{box[2]} - x0 + 1, H = std::int64_t{box[3]} - y0 + 1;
  if (W > 32767 || H > 32767) return fail();
  const bool need[4] = {box[0] < cx - R / 2, cx + R / 2 < box[2], box[1] < cy - R / 2, cy + R / 2 < box[3]};
  Picture band = BandPicture(work, x0, y0, static_cast<int>(H), static_cast<int>(W), box);
  if (!band) return fail();
  HalfPictures pics;
  if (!pics.Make(std::move(band), need)) return fail();
  const Point c{cx - x0, cy - y0}, rs{s.x - x0, s.y - y0}, rm{m.x - x0, m.y - y0}, re{e.x - x0, e.y - y0};
  FitOutput out;
  {
    CircleFitter fitter(pics.p.get(), pics.pt.get(), pics.halves);
    if (!fitter.Fit(rs, rm, re, c, false, w, endMode, smoothing != 0, &out)) return fail();
  }
  // Ends that were not found (or not asked for) are the circle's points nearest the picks.
  if (!out.startFound && !NearestCirclePoint(rs, out.cx, out.cy, out.radius, &out.start)) return fail();
  if (!out.endFound && !NearestCirclePoint(re, out.cx, out.cy, out.radius, &out.end)) return fail();
  Point mid;
  auto same = [](Point a, Point b) { return a.x == b.x && a.y == b.y; };
  if (!NearestCirclePoint(rm, out.cx, out.cy, out.radius, &mid) || same(mid, out.start) || same(mid, out.end))
    return fail();
  if (!DrawResults(work, pics.halves, x0, y0, source)) return fail();
  *SX = out.start.x + x0, *SY = out.start.y + y0;
  *MX = mid.x + x0, *MY = mid.y + y0;
  *EX = out.end.x + x0, *EY = out.end.y + y0;
  *width = out.width;
  return 1;
}

}  // extern "C"
