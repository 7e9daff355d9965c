// The raster line recogniser: given two points picked on a raster line, finds the straight
// stroke between them (its centre line, end points and width) and exactly its pixels,
// separated from strokes that touch it. It works in a band of half-width 30 around the
// picked segment, turned into a run picture whose rows cross the line (transposed when the
// line is flatter than 45 degrees), finds the stroke width as the most frequent run length,
// fits the centre line through run centres twice and separates the stroke from touching
// blobs with the passes of recog.h.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "rastkit/select.h"
#include "recog.h"
#include "tiles.h"

using namespace rastkit;

namespace {

constexpr int kMargin = 30;

struct Band {
  std::int32_t rowCol[8];       // the parallelogram as (row, column) pairs
  std::int32_t x0, y0, x1, y1;  // its box
  bool flat;                    // flatter than 45 degrees: worked on transposed
};

// A parallelogram of perpendicular half-width `margin` around the segment, reaching `margin`
// beyond both ends along the major axis. Integer quotients truncate.
Band LineBandPolygon(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t margin) {
  Band b{};
  const std::int64_t dx = x2 - x1, dy = y2 - y1;
  const auto len = static_cast<std::int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  std::int64_t v[8];  // (x, y) of the four vertices
  b.flat = std::llabs(dy) < std::llabs(dx);
  if (b.flat) {
    const bool firstLeft = x2 >= x1;
    const std::int64_t ax = firstLeft ? x1 : x2, ay = firstLeft ? y1 : y2, bx = firstLeft ? x2 : x1,
                       by = firstLeft ? y2 : y1;
    const std::int64_t s = margin * (by - ay) / (bx - ax), h = margin * len / (bx - ax);
    const std::int64_t xl = ax - margin, yl = ay - s, xr = bx + margin, yr = by + s;
    const std::int64_t w[8] = {xl, yl + h, xl, yl - h, xr, yr - h, xr, yr + h};
    std::copy(w, w + 8, v);
    b.x0 = static_cast<std::int32_t>(xl), b.x1 = static_cast<std::int32_t>(xr);
    b.y0 = static_cast<std::int32_t>(ay >= by ? yr - h : yl - h);
    b.y1 = static_cast<std::int32_t>(ay >= by ? yl + h : yr + h);
  } else {
    const bool firstTop = y2 >= y1;
    const std::int64_t ax = firstTop ? x1 : x2, ay = firstTop ? y1 : y2, bx = firstTop ? x2 : x1,
                       by = firstTop ? y2 : y1;
    const std::int64_t s = margin * (bx - ax) / (by - ay), h = margin * len / (by - ay);
    const std::int64_t xt = ax - s, yt = ay - margin, xb = bx + s, yb = by + margin;
    const std::int64_t w[8] = {xt - h, yt, xt + h, yt, xb + h, yb, xb - h, yb};
    std::copy(w, w + 8, v);
    b.y0 = static_cast<std::int32_t>(yt), b.y1 = static_cast<std::int32_t>(yb);
    b.x0 = static_cast<std::int32_t>(ax >= bx ? xb - h : xt - h);
    b.x1 = static_cast<std::int32_t>(ax >= bx ? xt + h : xb + h);
  }
  for (int i = 0; i < 4; ++i) {
    b.rowCol[2 * i] = static_cast<std::int32_t>(v[2 * i + 1]);
    b.rowCol[2 * i + 1] = static_cast<std::int32_t>(v[2 * i]);
  }
  return b;
}

struct PictureDeleter {
  void operator()(PPicture* p) const { FreePPicture(p); }
};
using Picture = std::unique_ptr<PPicture, PictureDeleter>;

struct Fitted {
  int x1, y1, x2, y2, width;
};

// The recogniser proper, in the working orientation, relative to the band's origin.
class LineFitter {
 public:
  LineFitter(PPicture* band, PPicture* rest, PPicture* result) : p_(band), s_(rest), r_(result) {
    rec_.touches = [this](int first, int row, int length) {
      const int x = LineX(rec_.fit, row), t = rec_.fit.touchTolerance;
      return first - t <= x && x <= first + length + t - 1;
    };
    rec_.position = [this](int row) { return LineX(rec_.fit, row); };
  }

  bool Fit(int x1, int y1, int x2, int y2, int tolerance, int endMode, bool smoothing, Fitted* out) {
    if (y1 == y2) return false;
    const int ylo = std::min(y1, y2), yhi = std::max(y1, y2);
    if (smoothing && !CloseRuns(p_, s_)) return false;
    ClearWidthHistogram(rec_);
    if (!CollectNearPickLine(x1, y1, x2, y2, ylo, yhi, tolerance)) return false;
    const int m1 = WidthMode(rec_);
    if (m1 > kMargin * 3 / 2) return false;
    int widest = m1 + 4;
    ResetMoments(rec_, false);
    SampleRuns(rec_, s_, widest, false);
    if (!FitLine(4)) return false;
    if (!SplitTouching(rec_, s_, r_, ylo, yhi, widest)) return false;
    ClearWidthHistogram(rec_);
    if (!RepairRows(rec_, p_, s_, r_, ylo, yhi, widest)) return false;
    const int m2 = WidthMode(rec_);
    widest = m2 + 4;
    ResetMoments(rec_, false);
    SampleRowHeads(rec_, r_, ylo, yhi, m2, false);
    if (!FitLine(3)) return false;
    if (!ReassignRuns(rec_, p_, s_, r_, ylo, yhi, widest) || !BridgeGaps(rec_, p_, s_, r_, ylo, yhi, m2, widest) ||
        !TakeBlobSkirts(rec_, s_, r_, ylo, yhi, m2))
      return false;

    int Y1 = kOpen, Y2 = kOpen;
    if (endMode == 0) {
      TrimShortEnds(ylo, yhi, widest);
    } else if (endMode == 1) {
      if (!DropEndPiece(ylo, yhi, 1) || !DropEndPiece(yhi, ylo, -1)) return false;
    } else if (!EndAtBlob(ylo, yhi, 1, m2, &Y1) || !EndAtBlob(yhi, ylo, -1, m2, &Y2)) {
      return false;
    }
    if (!CleanEnds(rec_, p_, s_, r_, ylo, yhi, widest)) return false;
    if (endMode == 1) {
      if (FirstRow(r_, ylo, yhi, 1) == kOpen) return false;
      EndsBeyondBlobs(ylo, yhi, &Y1, &Y2);
    } else if (endMode == 2 && !SettleOpenEnds(ylo, yhi, &Y1, &Y2)) {
      return false;
    }
    if (!RepairCrossings(rec_, p_, s_, r_, ylo, yhi, widest)) return false;
    if (endMode == 0) {
      Y1 = FirstRow(r_, ylo, yhi, 1);
      if (Y1 == kOpen) return false;
      Y2 = FirstRow(r_, yhi, Y1, -1);
    }

    // Width across the line, rounded; the ends pulled in by half of it along the rows.
    const FitModel& f = rec_.fit;
    const long u =
        static_cast<long>(rastRoundedSqrt(static_cast<std::int64_t>(f.a) * f.a + static_cast<std::int64_t>(f.b) * f.b));
    const long v = static_cast<long>(m2) * 10 * std::abs(f.a) / u;
    out->width = static_cast<int>(v / 10 + (v % 10 > 4 ? 1 : 0));
    const int s = static_cast<int>((v * std::abs(f.a) / u) / 20);
    Y1 += s, Y2 -= s;
    out->y1 = Y1, out->y2 = Y2;
    out->x1 = LineX(f, Y1), out->x2 = LineX(f, Y2);
    return true;
  }

 private:
  static constexpr int kOpen = -0x7FFFFFFF;

  bool FitLine(int touchTolerance) {
    FitLineFromMoments(rec_);
    FitModel& f = rec_.fit;
    if (f.a == 0) return false;
    f.c = f.meanX * f.a - f.meanY * f.b;
    f.touchTolerance = touchTolerance;
    return true;
  }

  // The runs of the band within `tolerance` columns of the picked segment go to the rest
  // picture; their lengths make the first width histogram.
  bool CollectNearPickLine(int x1, int y1, int x2, int y2, int ylo, int yhi, int tolerance) {
    for (int row = std::max(ylo, 0); row <= yhi && row < p_->rows; ++row) {
      const long v = (static_cast<long>(y2 - y1) * x1 + static_cast<long>(x1 - x2) * (y1 - row)) / (y2 - y1);
      for (const PRun* p = p_->heads[row]; p; p = p->next) {
        const int len = p->last - p->first + 1;
        if (p->first - tolerance <= v && v <= p->first + len + tolerance - 1) {
          if (!BlackPSlice(s_, p->first, row, len)) return false;
          if (len < 100) ++rec_.histogram[len];
        }
      }
    }
    return true;
  }

  // The first row from `from` towards `to` with a run in the picture, or kOpen.
  static int FirstRow(const PPicture* pic, int from, int to, int step) {
    for (int i = from;; i += step) {
      if (Head(pic, i)) return i;
      if (i == to) return kOpen;
    }
  }

  void DropRow(PPicture* pic, int row) {
    if (Head(pic, row)) WhitePSlice(pic, 0, row, pic->width);
  }

  // End mode 0: a piece at either end cut off by an empty row within `widest` rows goes.
  void TrimShortEnds(int ylo, int yhi, int widest) {
    if (ylo + widest >= yhi) return;
    for (int step : {1, -1}) {
      const int from = step > 0 ? ylo : yhi;
      if (!Head(r_, from)) continue;
      for (int k = 0; k < widest; ++k) {
        const int i = from + step * k;
        if (Head(r_, i)) continue;
        for (int j = from; j != i; j += step) DropRow(r_, j);
        break;
      }
    }
  }

  // End mode 1: the piece at the end `from` up to the first empty row goes; false when no
  // row is empty before `to`.
  bool DropEndPiece(int from, int to, int step) {
    if (!Head(r_, from)) return true;
    int i = from;
    while (Head(r_, i)) {
      if (i == to) return false;
      i += step;
    }
    if (i == to) return false;
    for (int j = from; j != i; j += step) DropRow(r_, j);
    return true;
  }

  // End mode 2: the end lies at the blob where the stroke's end piece stops.
  bool EndAtBlob(int from, int to, int step, int mode, int* end) {
    if (!Head(r_, from)) {
      if (Head(s_, from)) *end = from;
      return true;
    }
    int j = from;
    while (Head(r_, j)) {
      DropRow(r_, j);
      j += step;
      if (j == to) return false;
    }
    *end = Head(s_, j) ? j : j - step * mode;
    return true;
  }

  // End mode 1: the ends reach through the blobs beyond the first and last result rows.
  void EndsBeyondBlobs(int ylo, int yhi, int* Y1, int* Y2) {
    *Y1 = ylo, *Y2 = yhi;
    const int r1 = FirstRow(r_, ylo, yhi - 1, 1);
    if (r1 != kOpen) {
      *Y1 = ylo - 1;
      for (int i = r1 - 1; i >= ylo; --i)
        if (!Head(s_, i)) {
          *Y1 = i;
          break;
        }
    }
    const int r2 = FirstRow(r_, yhi, ylo + 1, -1);
    if (r2 != kOpen) {
      *Y2 = yhi + 1;
      for (int i = r2 + 1; i <= yhi; ++i)
        if (!Head(s_, i)) {
          *Y2 = i;
          break;
        }
    }
  }

  // End mode 2: open ends settle at the first and last rows of the rest picture.
  bool SettleOpenEnds(int ylo, int yhi, int* Y1, int* Y2) {
    const bool bothOpen = *Y1 == kOpen && *Y2 == kOpen;
    if (*Y1 == kOpen) {
      *Y1 = FirstRow(s_, ylo, yhi - 1, 1);
      if (*Y1 == kOpen) return false;
    }
    if (*Y2 == kOpen) {
      *Y2 = FirstRow(s_, yhi, ylo + 1, -1);
      if (*Y2 == kOpen) *Y2 = *Y1;  // only row ylo holds rest runs: a one-row end
    }
    if (bothOpen) {
      for (int i = *Y1; i < *Y2; ++i)
        if (!Head(s_, i)) return true;
      return false;
    }
    return true;
  }

  PPicture* p_;
  PPicture* s_;
  PPicture* r_;
  Recognition rec_;
};

}  // namespace

extern "C" int SelectLineTPicture(TPicture* source, TPicture* work, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                  std::int32_t y2, int endMode, int smoothing, int widthHint, std::int32_t* X1,
                                  std::int32_t* Y1, std::int32_t* X2, std::int32_t* Y2, std::int32_t* width) {
  const int tolerance = widthHint == 0 ? 7 : widthHint <= 3 ? 3 : static_cast<std::int16_t>(widthHint);
  const Band band = LineBandPolygon(x1, y1, x2, y2, kMargin);
  const std::int64_t W = std::int64_t{band.x1} - band.x0 + 1, H = std::int64_t{band.y1} - band.y0 + 1;
  const std::int32_t cx0 = std::max(band.x0, 0), cy0 = std::max(band.y0, 0);
  const std::int32_t cx1 = std::min(band.x1, source->columns - 1), cy1 = std::min(band.y1, source->rows - 1);
  if (cx0 >= cx1 || cy0 >= cy1 || W > 32767 || H > 32767) return 0;
  auto fail = [&]() {
    rastClearImage(work);
    return 0;
  };
  if (!FillPolygonTPicture(work, band.rowCol, 4, 1) || !rastAndImage(work, source, 0)) return fail();

  // The band as a run picture in image orientation, then turned so that rows cross the line.
  Picture image(AllocPPicture(static_cast<int>(H), static_cast<int>(W)));
  std::int32_t* runs = alloc_sline(source->columns);
  if (!image || !runs) {
    free_sline(runs);
    return fail();
  }
  bool ok = true;
  // Every row of the clipped box is read, its last one too, so that a stroke on the
  // page's last row or column is taken whole.
  for (std::int32_t y = cy0; y <= cy1 && ok; ++y) {
    rastGetRowRuns(work, y, cx0, cx1, runs);
    for (int i = 0; runs[i] >= 0 && ok; i += 2)
      ok = BlackPSlice(image.get(), runs[i] - band.x0, y - band.y0, runs[i + 1] - runs[i]) != 0;
  }
  free_sline(runs);
  rastClearImage(work);
  if (!ok) return fail();
  const int rows = static_cast<int>(band.flat ? W : H), cols = static_cast<int>(band.flat ? H : W);
  Picture P(band.flat ? AllocPPicture(rows, cols) : image.release());
  if (!P || (band.flat && !MirrorPPicture(image.get(), P.get()))) return fail();
  image.reset();
  Picture S(AllocPPicture(rows, cols)), R(AllocPPicture(rows, cols));
  if (!S || !R) return fail();

  // Picks relative to the band, in the working orientation.
  auto rel = [&](std::int32_t x, std::int32_t y, int* wx, int* wy) {
    *wx = band.flat ? y - band.y0 : x - band.x0;
    *wy = band.flat ? x - band.x0 : y - band.y0;
  };
  int px1, py1, px2, py2;
  rel(x1, y1, &px1, &py1);
  rel(x2, y2, &px2, &py2);
  Fitted fit{};
  {
    LineFitter fitter(P.get(), S.get(), R.get());
    if (!fitter.Fit(px1, py1, px2, py2, tolerance, endMode, smoothing != 0, &fit)) return fail();
  }
  P.reset();
  S.reset();

  // The stroke back in image orientation into the work picture.
  Picture out(band.flat ? AllocPPicture(static_cast<int>(H), static_cast<int>(W)) : R.release());
  if (!out || (band.flat && !MirrorPPicture(R.get(), out.get()))) return fail();
  for (int row = 0; row < out->rows; ++row)
    for (const PRun* p = out->heads[row]; p; p = p->next)
      if (!rastSetRowRun(work, row + band.y0, p->first + band.x0, p->last + band.x0, 1)) return fail();
  // The passes fill small gaps of the stroke in the run pictures; only the source's own
  // pixels are the line's. A fit that keeps none of them found nothing.
  if (!rastAndImage(work, source, 0) || rastImageIsAllWhite(work)) return fail();
  auto back = [&](int wx, int wy, std::int32_t* x, std::int32_t* y) {
    *x = (band.flat ? wy : wx) + band.x0;
    *y = (band.flat ? wx : wy) + band.y0;
  };
  back(fit.x1, fit.y1, X1, Y1);
  back(fit.x2, fit.y2, X2, Y2);
  *width = fit.width;
  return 1;
}
