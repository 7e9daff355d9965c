// The passes the line and circle recognisers run over run pictures whose rows cross the
// entity: sampling for the fits, splitting touching runs off, repairing rows, reassigning
// runs by the model and by their neighbours, bridging short gaps, taking the tapering skirts
// of blobs, and cleaning the ends. A stretch is a maximal run of consecutive rows in which a
// picture has runs; it is examined at the first empty row after it.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "recog.h"
#include "rastkit/rastkit.h"

namespace rastkit {

namespace {

int Length(const PRun* p) { return p->last - p->first + 1; }
int Centre(const PRun* p) { return p->first + Length(p) / 2; }

PRun* LastRun(PRun* p) {
  while (p && p->next) p = p->next;
  return p;
}

int Count(const PRun* p) {
  int n = 0;
  for (; p; p = p->next) ++n;
  return n;
}

bool Fill(PPicture* pic, int first, int last, int row) { return BlackPSlice(pic, first, row, last - first + 1) != 0; }
bool Clear(PPicture* pic, int first, int last, int row) { return WhitePSlice(pic, first, row, last - first + 1) != 0; }

bool MoveRun(PPicture* from, PPicture* to, int first, int last, int row) {
  return Fill(to, first, last, row) && Clear(from, first, last, row);
}

// Moves every run of the row.
bool MoveRow(PPicture* from, PPicture* to, int row) {
  for (PRun* p = Head(from, row); p; p = p->next)
    if (!Fill(to, p->first, p->last, row)) return false;
  return Clear(from, 0, from->width - 1, row);
}

bool MoveHead(PPicture* from, PPicture* to, int row) {
  PRun* p = Head(from, row);
  return MoveRun(from, to, p->first, p->last, row);
}

void DropRow(PPicture* pic, int row) {
  if (Head(pic, row)) Clear(pic, 0, pic->width - 1, row);
}

bool Touches(const Recognition& r, const PRun* p, int row) { return r.touches(p->first, row, Length(p)); }

// The band has in `row` a run whose first and last columns are each within 2 of c's.
bool BandContinues(const PPicture* band, const PRun* c, int row) {
  for (const PRun* p = Head(band, row); p; p = p->next)
    if (std::abs(p->first - c->first) <= 2 && std::abs(p->last - c->last) <= 2) return true;
  return false;
}

// Some run of the row overlaps p's columns.
bool Overlaps(const PPicture* pic, int row, const PRun* p) {
  for (const PRun* q = Head(pic, row); q; q = q->next)
    if (q->first <= p->last && q->last >= p->first) return true;
  return false;
}

// Calls f(s, e) for each stretch s..e of the picture's rows within a..z that ends before z
// (an empty row follows it); false as soon as f answers false.
template <class F>
bool ForStretches(const PPicture* pic, int a, int z, F f) {
  for (int row = a, s = -1; row <= z; ++row) {
    if (Head(pic, row)) {
      if (s < 0) s = row;
      continue;
    }
    if (s >= 0 && !f(s, row - 1)) return false;
    s = -1;
  }
  return true;
}

int RoundedSqrt(long v) { return static_cast<int>(rastRoundedSqrt(v)); }

// p is suspicious when, under it, the neighbour row of the band breaks into two or more
// pieces that the neighbour's own assigned run does not span.
bool NeighbourRowAgrees(const PPicture* band, const PPicture* rest, const PPicture* result, const PRun* p, int a) {
  const PRun* n = Head(band, a);
  while (n && n->last < p->first) n = n->next;
  if (!n || n->last >= p->last) return true;
  const PRun* c = nullptr;
  for (const PRun* q = n->next; q && q->first <= p->last; q = q->next) c = q;
  if (!c) return true;
  const PRun* assigned = Head(result, a) ? Head(result, a) : Head(rest, a);
  if (!assigned) return true;
  return assigned->first < n->first && assigned->last > c->last;
}

}  // namespace

void ClearWidthHistogram(Recognition& r) { std::fill(std::begin(r.histogram), std::end(r.histogram), 0); }

int WidthMode(const Recognition& r) {
  int best = -1;
  for (int i = 0; i < 100; ++i)
    if (r.histogram[i] > 0 && (best < 0 || r.histogram[i] >= r.histogram[best])) best = i;
  return best + 1;
}

int RunWidth(const Recognition& r, int first, int length) {
  if (r.fit.radius == 0) return length;
  const long d = std::abs(first + length / 2 - r.fit.cx);
  const long w = static_cast<long>(length) * d / r.fit.radius;
  return w < 2 ? 1 : static_cast<int>(w);
}

bool CloseRuns(PPicture* picture, PPicture* scratch) {
  if (!GrowPPicture(picture, scratch)) return false;
  ClearPPicture(picture);
  const bool ok = ShrinkPPicture(scratch, picture) != 0;
  ClearPPicture(scratch);
  return ok;
}

void SampleRuns(Recognition& r, const PPicture* picture, int longest, bool swap) {
  for (int row = 0; row < picture->rows; ++row)
    for (const PRun* p = picture->heads[row]; p; p = p->next)
      if (Length(p) <= longest) swap ? AddMomentPoint(r, row, Centre(p)) : AddMomentPoint(r, Centre(p), row);
}

void SampleRowHeads(Recognition& r, const PPicture* picture, int r0, int r1, int widest, bool swap) {
  for (int row = std::max(r0, 0); row <= r1 && row < picture->rows; ++row) {
    const PRun* p = picture->heads[row];
    if (!p) continue;
    const int w = RunWidth(r, p->first, Length(p));
    if (w >= 1 && w <= widest) swap ? AddMomentPoint(r, row, Centre(p)) : AddMomentPoint(r, Centre(p), row);
  }
}

bool SplitTouching(Recognition& r, PPicture* from, PPicture* to, int r0, int r1, int widest) {
  std::vector<PRun> runs;
  for (int row = std::max(r0, 0); row <= r1 && row < from->rows; ++row) {
    runs.clear();
    for (const PRun* p = from->heads[row]; p; p = p->next) runs.push_back(*p);
    for (const PRun& p : runs) {
      const int length = Length(&p);
      if (r.touches(p.first, row, length)) {
        const int w = RunWidth(r, p.first, length);
        if (w >= 1 && w <= widest && !MoveRun(from, to, p.first, p.last, row)) return false;
      } else if (!Clear(from, p.first, p.last, row)) {
        return false;
      }
    }
  }
  return true;
}

bool RepairRows(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int widest) {
  const int a = std::max(r0, 0), z = std::min(r1, rest->rows - 1);
  for (int row = a; row <= z; ++row) {
    PRun* s = Head(rest, row);
    if (!s) continue;
    PRun* q = Head(result, row);
    const int sFirst = s->first, sLast = LastRun(s)->last;
    if (!q) {
      if (s->next && !(Fill(band, sFirst, sLast, row) && Fill(rest, sFirst, sLast, row))) return false;
      continue;
    }
    const int qFirst = q->first, qLast = LastRun(q)->last;
    const int first = std::min(sFirst, qFirst), last = std::max(sLast, qLast);
    if (qLast - qFirst + 1 < 3) {
      if (!(Fill(band, first, last, row) && Fill(rest, first, last, row) && Clear(result, first, last, row)))
        return false;
    } else if (!Clear(rest, first, last, row)) {
      return false;
    }
  }
  auto count = [&](int w) {
    if (w >= 1 && w < 100) ++r.histogram[w];
  };
  for (int row = a; row <= z; ++row) {
    PRun* q = Head(result, row);
    if (!q) continue;
    const int k = Count(q);
    if (k == 1) {
      count(RunWidth(r, q->first, Length(q)));
      continue;
    }
    PRun* second = q->next;
    const int first = q->first, last = LastRun(q)->last;
    const int w = RunWidth(r, first, last - first + 1);
    if (w < 1) continue;
    if (w <= widest) {
      if (!(Fill(band, first, last, row) && Fill(result, first, last, row))) return false;
      count(w);
      continue;
    }
    if (k == 2) {
      const bool t1 = Touches(r, q, row), t2 = Touches(r, second, row);
      if (t1 != t2) {
        const PRun keep = t1 ? *q : *second, drop = t1 ? *second : *q;
        if (!Clear(result, drop.first, drop.last, row)) return false;
        count(RunWidth(r, keep.first, Length(&keep)));
        continue;
      }
    }
    if (!(Fill(band, first, last, row) && Fill(rest, first, last, row) && Clear(result, first, last, row)))
      return false;
  }
  return true;
}

bool ReassignRuns(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int widest) {
  r0 = std::max(r0, 0);
  r1 = std::min(r1, band->rows - 1);
  if (r1 < 0) return true;
  for (int row = r0; row <= r1; ++row) {
    if (PRun* p = Head(result, row)) {
      if (!Touches(r, p, row) && !MoveHead(result, rest, row)) return false;
    } else if (PRun* s = Head(rest, row)) {
      const int w = RunWidth(r, s->first, Length(s));
      if (Touches(r, s, row) && w >= 1 && w <= widest && !MoveHead(rest, result, row)) return false;
    }
  }
  for (int row = r0; row <= r1; ++row) {
    PRun* p = Head(result, row);
    if (!p) continue;
    if ((row > r0 && !NeighbourRowAgrees(band, rest, result, p, row - 1)) ||
        (row < r1 && !NeighbourRowAgrees(band, rest, result, p, row + 1)))
      if (!MoveHead(result, rest, row)) return false;
  }
  return true;
}

bool BridgeGaps(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int mode,
                int widest) {
  (void)r;  // the passes share one form
  const int a = std::max(r0, 0), z = std::min(r1, result->rows - 1);
  // Result stretches: too short, or a short piece between two blobs, go to the rest.
  const bool pieces = ForStretches(result, a, z, [&](int s, int e) {
    int d = 1;
    if (e != 0) {
      const long delta = Centre(Head(result, e)) - Centre(Head(result, s));
      d = RoundedSqrt(delta * delta + static_cast<long>(e - s + 1) * (e - s + 1));
    }
    const bool betweenBlobs = s != 0 && Head(rest, s - 1) && Head(rest, e + 1);
    if (d < 3 || (d <= mode && betweenBlobs))
      for (int i = s; i <= e; ++i)
        if (!MoveRow(result, rest, i)) return false;
    return true;
  });
  if (!pieces) return false;
  // Rest stretches of at most two rows next to the stroke close its short gaps.
  return ForStretches(rest, a, z, [&](int s, int e) {
    bool narrow = true;
    for (int i = s; i <= e; ++i) narrow = narrow && Length(Head(rest, i)) <= mode + widest;
    if (e - s + 1 <= 2 && s != 0 && narrow && (Head(result, s - 1) || Head(result, e + 1)) &&
        NeighbourRowAgrees(band, rest, result, Head(rest, s), s - 1) &&
        NeighbourRowAgrees(band, rest, result, Head(rest, e), e + 1))
      for (int i = s; i <= e; ++i)
        if (!MoveRow(rest, result, i)) return false;
    return true;
  });
}

bool TakeBlobSkirts(Recognition& r, PPicture* rest, PPicture* result, int r0, int r1, int mode) {
  const int a = std::max(r0, 0), z = std::min(r1, rest->rows - 1);
  auto width = [&](const PRun* p) { return RunWidth(r, p->first, Length(p)); };
  // Walks from row j in steps of `step` moving the rows whose width tapers from g; the row
  // at which it stopped.
  auto walk = [&](int j, int step, int g, bool stopAtMode, bool* ok) {
    bool equalBefore = false;
    for (; j >= a && j <= z; j += step) {
      const PRun* q = Head(result, j);
      if (!q || Length(q) <= mode) break;
      const int l = width(q);
      if (stopAtMode && l <= mode) break;
      if (l < g - 2 || l > g) break;
      if (l == g && equalBefore) break;
      equalBefore = l == g;
      if (!MoveRow(result, rest, j)) {
        *ok = false;
        break;
      }
      g = l;
    }
    return j;
  };
  int startOf = -1, largest = 0;
  for (int row = a; row <= z; ++row) {
    if (const PRun* p = Head(rest, row)) {
      if (startOf < 0) startOf = row, largest = 0;
      largest = std::max(largest, width(p));
      continue;
    }
    if (startOf < 0) continue;
    int s;
    const int e = row - 1;
    s = std::exchange(startOf, -1);
    if (largest >= 2 * mode + 10) continue;
    bool ok = true;
    const int up = width(Head(rest, s));
    if (up > mode) walk(s - 1, -1, up, false, &ok);
    if (!ok) return false;
    const int down = width(Head(rest, e));
    if (down > mode) {
      const int stop = walk(e + 1, 1, down, true, &ok);
      if (!ok) return false;
      row = std::max(row, stop + 1);
    }
  }
  return true;
}

bool CleanEnds(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int widest) {
  const int a = std::max(r0, 0), z = std::min(r1, rest->rows - 1);
  // Rest stretches of thin runs are debris: dropped.
  ForStretches(rest, a, z, [&](int s, int e) {
    bool thin = true;
    for (int i = s; i <= e; ++i) thin = thin && Length(Head(rest, i)) <= widest;
    if (thin)
      for (int i = s; i <= e; ++i) DropRow(rest, i);
    return true;
  });
  const bool lineMode = r.fit.radius == 0;
  auto centre = [&](int row) { return Centre(Head(result, row)); };
  // Drops rows from `from` towards `to` until one whose centre lies within 1 of the model.
  auto trim = [&](int from, int to) {
    const int step = from <= to ? 1 : -1;
    for (int i = from;; i += step) {
      if (Head(result, i) && std::abs(centre(i) - r.position(i)) <= 1) return i;
      DropRow(result, i);
      if (i == to) return to + step;
    }
  };
  // Closes the piece s..e: moved to the rest when it drifts from the model by more than
  // 0.35 columns per row, else its loose ends trimmed back to the model.
  auto close = [&](int s, int e, bool looseStart, bool looseEnd) {
    int d = 100;
    if (s != e) d = (centre(e) - centre(s)) * 100 / (e - s) - (r.position(e) - r.position(s)) * 100 / (e - s);
    if (d < -35 || d > 35) {
      for (int i = s; i <= e; ++i)
        if (!MoveRow(result, rest, i)) return false;
      return true;
    }
    if (!lineMode) return true;
    int start = s;
    if (looseStart) start = trim(s, e);
    if (looseEnd && start < e) trim(e, start);
    return true;
  };
  return ForStretches(result, a, z, [&](int s, int e) {
    const int row = e + 1;
    int start = s;
    const PRun* c0 = Head(result, s);
    bool loose = s != a && !Overlaps(rest, s - 1, c0) && BandContinues(band, c0, s - 1);
    for (int i = s + 1; i <= e && start != 0; ++i) {
      const PRun* c = Head(result, i);
      const PRun* q = Head(result, i - 1);
      if (!(q->last < c->first - 2 || c->last + 2 < q->first)) continue;
      if (BandContinues(band, q, i)) {
        if (!close(start, i - 1, loose, true)) return false;
        start = i;
      } else if (BandContinues(band, c, i - 1)) {
        start = i;
        loose = true;
      }
    }
    const PRun* last = Head(result, e);
    const bool looseEnd = !Overlaps(rest, row, last) && BandContinues(band, last, row);
    return close(start, e, loose, looseEnd);
  });
}

}  // namespace rastkit
