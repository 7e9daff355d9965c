// Stroke selection: from a picked point, the stroke under it is traced both ways by scanning
// lines across it (image rows for a steep stroke, image columns for a flat one), one run per
// scan line, up to where it ends, meets another stroke at a junction, or leaves the window.
// A run that suddenly widens means the stroke turned: the tracer turns to scan the other
// way. Where a scan line shows strokes splitting or merging, each branch is probed for a
// limited distance (the branch tolerance T) to tell a junction from a burr.
//
// Sizes: S, the reach of a scan (runs are listed within S/2 of the stroke), is the row
// resolution (200 dpi when the image has none), no more than the window's width or height;
// T is a tenth of the resolution, at most S/2.
//
// Column scans read the picture's columns directly, tile by tile, so nothing is transposed.
// Probes draw into a scratch picture kept for the whole selection, so a probe stops where an
// earlier one went; branches traced for real wait on a stack instead of nesting.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "rastkit/select.h"
#include "tiles.h"

using namespace rastkit;

namespace {

struct Run {
  std::int32_t first = 0, end = 0;  // end is the column after the last
  std::int32_t Length() const { return end - first; }
};

// One tracing state. Lines are image rows (columns when `columns` is set); run columns run
// along the line.
struct Tracer {
  bool columns = false;
  std::int32_t line = 0, limit = 0, dir = 1;
  Run cur, prev;
  std::int32_t refWidth = 0;
  std::vector<Run> list, prevList;  // runs of the current and the previous line
  std::size_t cursor = 0;           // in `list`, after the run taken
  // While the line lies in [clampLine0, clampLine1], runs are listed only within
  // [clampLo, clampHi]; clampLine0 < 0 means no clamp.
  std::int32_t clampLine0 = -1, clampLine1 = -1, clampLo = 0, clampHi = 0;
  TPicture* out = nullptr;
};

bool Touches(const Run& r, const Run& to) { return r.end >= to.first && r.first <= to.end; }

class SegmentSelection {
 public:
  SegmentSelection(TPicture* image, TPicture* selection, TPicture* scratch, const std::int32_t window[4])
      : image_(image), selection_(selection), scratch_(scratch) {
    std::copy(window, window + 4, w_);
    double dpi = std::trunc(rastGetImageRowDPI(image));
    if (!(dpi >= 1)) dpi = 200;
    s_ = static_cast<std::int32_t>(std::min({dpi, static_cast<double>(w_[2] - w_[0]), static_cast<double>(w_[3] - w_[1])}));
    t_ = dpi / 10 > s_ / 2 ? s_ / 2 : static_cast<std::int32_t>(dpi / 10);
    rowBuffer_.resize(static_cast<std::size_t>(image->columns) + 4);
  }

  // 1 when the stroke was traced both ways, 0 when nothing was found or a draw failed.
  int Select(std::int32_t x, std::int32_t y) {
    // The window is inclusive on every side (the entry clips it to the picture), so the
    // point may lie on its right and bottom edges too.
    if (x < w_[0] || x > w_[2] || y < w_[1] || y > w_[3]) return 0;
    std::int32_t sx, sy;
    if (!LocateStart(x, y, &sx, &sy)) return 0;
    Tracer rows;
    rows.out = selection_;
    rows.line = sy;
    rows.cur = {sx, sx + 1};
    Tracer cols = rows;
    cols.columns = true;
    cols.line = sx;
    cols.cur = {sy, sy + 1};
    FetchFirstRun(rows);
    FetchFirstRun(cols);
    Tracer& start = Spread(cols) < Spread(rows) ? cols : rows;
    return TraceSegment(start) ? 1 : 0;
  }

 private:
  std::int32_t LineMin(const Tracer& t) const { return t.columns ? w_[0] : w_[1]; }
  std::int32_t LineMax(const Tracer& t) const { return t.columns ? w_[2] : w_[3]; }
  std::int32_t RunMin(const Tracer& t) const { return t.columns ? w_[1] : w_[0]; }
  std::int32_t RunMax(const Tracer& t) const { return t.columns ? w_[3] : w_[2]; }

  // The black runs of `line` between run columns lo and hi (inclusive).
  void ListRuns(bool columns, std::int32_t line, std::int32_t lo, std::int32_t hi, std::vector<Run>& out) {
    out.clear();
    if (lo > hi) return;
    if (!columns) {
      rastGetRowRuns(image_, line, lo, hi, rowBuffer_.data());
      for (std::size_t i = 0; rowBuffer_[i] >= 0; i += 2) out.push_back({rowBuffer_[i], rowBuffer_[i + 1]});
      return;
    }
    // Down a column: uniform tiles are passed 32 rows at a time.
    const std::size_t tx = static_cast<std::size_t>(line / 32);
    const std::uint32_t bit = 1u << (31 - line % 32);
    std::int32_t open = -1;
    for (std::int32_t y = lo; y <= hi;) {
      const TileEntry e = image_->tiles[static_cast<std::size_t>(y / 32) * image_->tileColumns + tx];
      const std::int32_t tileEnd = std::min(hi, (y / 32) * 32 + 31);
      if (!IsStored(e)) {
        const bool black = IsBlack(e);
        if (black && open < 0) open = y;
        if (!black && open >= 0) out.push_back({open, y}), open = -1;
        y = tileEnd + 1;
        continue;
      }
      const std::uint32_t* words = Words(e);
      for (; y <= tileEnd; ++y) {
        const bool black = (RowBits(words[y % 32]) & bit) != 0;
        if (black && open < 0) open = y;
        if (!black && open >= 0) out.push_back({open, y}), open = -1;
      }
    }
    if (open >= 0) out.push_back({open, hi + 1});
  }

  // Does the picture hold black pixels on the tracer's line under the run?
  bool Marked(const Tracer& t, TPicture* pic, const Run& r) {
    if (!t.columns) {
      rastGetRowRuns(pic, t.line, r.first, r.end - 1, rowBuffer_.data());
      return rowBuffer_[0] >= 0;
    }
    for (std::int32_t y = r.first; y < r.end; ++y)
      if (TPicturePixelIsBlack(pic, t.line, y)) return true;
    return false;
  }

  bool Mark(const Tracer& t, TPicture* pic, const Run& r) {
    if (!t.columns) return rastSetRowRun(pic, t.line, r.first, r.end - 1, 1) != 0;
    return FillRectangleTPicture(pic, t.line, r.first, t.line, r.end - 1, 1) != 0;
  }

  // Lists the tracer's line around its current run (the clamp narrowing it) and puts the
  // cursor at the first run touching the current run. False when the line is outside.
  bool FetchLine(Tracer& t) {
    if (t.line < LineMin(t) || t.line > LineMax(t)) return false;
    std::swap(t.list, t.prevList);
    std::int32_t lo = std::max(t.cur.first - s_ / 2, RunMin(t));
    std::int32_t hi = std::min(t.cur.end + s_ / 2, RunMax(t));
    if (t.clampLine0 >= 0 && t.line >= t.clampLine0 && t.line <= t.clampLine1)
      lo = std::max(lo, t.clampLo), hi = std::min(hi, t.clampHi);
    ListRuns(t.columns, t.line, lo, hi, t.list);
    t.cursor = 0;
    while (t.cursor < t.list.size() && !Touches(t.list[t.cursor], t.cur)) ++t.cursor;
    return true;
  }

  // Takes the run at the cursor when it touches the previous run.
  bool NextRun(Tracer& t) {
    if (t.cursor >= t.list.size() || t.list[t.cursor].first > t.prev.end ||
        t.list[t.cursor].end < t.prev.first)
      return false;
    t.cur = t.list[t.cursor++];
    return true;
  }

  // The run through the tracer's one-pixel run on its line becomes current and previous.
  bool FetchFirstRun(Tracer& t) {
    if (!FetchLine(t)) return false;
    t.prev = t.cur;
    if (!NextRun(t)) return false;
    t.prev = t.cur;
    return true;
  }

  // How far the stroke spreads along the tracer's lines within five lines either way.
  std::int32_t Spread(const Tracer& start) {
    std::int32_t lo = start.cur.first, hi = start.cur.end;
    std::vector<Run> runs;
    for (int dir : {-1, 1}) {
      std::int32_t reach = start.cur.end;
      for (int k = 1; k <= 5; ++k) {
        const std::int32_t line = start.line + dir * k;
        if (line < LineMin(start) || line > LineMax(start)) break;
        ListRuns(start.columns, line, std::max(start.cur.first - s_ / 2, RunMin(start)),
                 std::min(start.cur.end + s_ / 2, RunMax(start)), runs);
        auto r = std::find_if(runs.begin(), runs.end(), [&](const Run& q) { return Touches(q, start.cur); });
        if (r == runs.end()) break;
        std::int32_t reached = r->end;
        lo = std::min(lo, r->first);
        for (; r != runs.end() && r->first <= reach; ++r) {
          lo = std::min(lo, r->first), hi = std::max(hi, r->end);
          reached = std::max(reached, r->end);
        }
        reach = reached;
      }
    }
    return hi - lo;
  }

  // The nearest black pixel (city-block) in a square around the point: rows y - S/4 to
  // y + S/4 both included, so the search reaches as far above the point as below it.
  bool LocateStart(std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy) {
    const std::int32_t q = s_ / 4;
    const std::int32_t lo = std::max(x - q - s_ / 2, w_[0]), hi = std::min(x + q + s_ / 2, w_[2]);
    std::int32_t best = 1000;
    bool any = false;
    *sx = x, *sy = y;
    std::vector<Run> runs;
    for (std::int32_t row = std::max(y - q, w_[1]); row <= std::min(y + q, w_[3]); ++row) {
      ListRuns(false, row, lo, hi, runs);
      for (const Run& r : runs) {
        any = true;
        const std::int32_t c = std::clamp(x, r.first, r.end - 1);
        const std::int32_t d = std::abs(row - y) + std::abs(c - x);
        if (d < best) best = d, *sx = c, *sy = row;
      }
    }
    return any;
  }

  // Grew by more than the tolerance: 3 both sides, 1 left, 2 right; shrank: 48 both sides,
  // 32 left, 16 right; else 0.
  int ClassifyRunChange(const Run& cur, const Run& prev, std::int32_t w) const {
    const std::int32_t tol = std::max(t_, w);
    if (std::abs(cur.Length() - w) <= tol) return 0;
    std::int32_t c = cur.first - prev.first, d = cur.end - prev.end;
    if (std::abs(c) <= tol) c = 0;
    if (std::abs(d) <= tol) d = 0;
    if (cur.Length() > w) return c < 0 && d > 0 ? 3 : c < 0 ? 1 : 2;
    return c > 0 && d < 0 ? 48 : c > 0 ? 32 : 16;
  }

  // The crosswise tracer at a turn of the stroke: it starts on the widened run's end on the
  // side the stroke turned away from and walks its columns, clamped to the side of the old
  // scan line that the stroke went on to while it crosses the old stroke.
  Tracer TurnTracer(const Tracer& t, int code) const {
    Tracer n;
    n.columns = !t.columns;
    n.out = t.out;
    n.dir = code == 1 ? -1 : 1;
    n.line = code == 1 ? t.cur.end - 1 : t.cur.first;
    n.limit = code == 1 ? t.cur.first : t.cur.end - 1;
    n.cur = {t.line, t.line + 1};
    n.refWidth = t.refWidth;
    n.clampLine0 = t.prev.first, n.clampLine1 = t.prev.end - 1;
    n.clampLo = t.dir > 0 ? t.line : RunMin(n);
    n.clampHi = t.dir > 0 ? RunMax(n) : t.line;
    return n;
  }

  // Confirms a turn: walking back from the turn line, the stroke must end soon without
  // spreading far beyond the turn line's run. The tracer then stands on the last line of it.
  bool CheckTurn(Tracer& n, std::int32_t p) {
    Tracer w = n;
    w.dir = -n.dir;
    const std::int32_t b = n.cur.first, c = n.cur.end, allowed = std::max(2 * n.refWidth, 3);
    const std::int64_t steps = std::llabs(static_cast<std::int64_t>(n.limit) - n.line) + 4;
    std::int64_t sumD = 0, sumG = 0, minD = b, maxG = c;
    Run lastRun = n.cur;
    std::int32_t lastLine = n.line;
    for (std::int64_t k = 1; k <= steps; ++k) {
      if (k > 1) {
        w.line += w.dir;
        w.prev = w.cur;
        if (!FetchLine(w) || !NextRun(w)) {
          n.line = lastLine, n.cur = lastRun;
          return true;
        }
      }
      sumD += w.cur.first - p;
      sumG += w.cur.end - p - 1;
      minD = std::min(minD, b + sumD), maxG = std::max(maxG, c + sumG);
      if (std::max<std::int64_t>(0, maxG - c) + std::max<std::int64_t>(0, b - minD) > allowed) return false;
      lastRun = w.cur, lastLine = w.line;
    }
    return false;
  }

  // The branches at a junction: behind, the other runs of the previous line touching the
  // current run; ahead, the current run and the further runs of its line touching the
  // previous one. Writing marks them and queues them for tracing; measuring follows each
  // in the scratch picture. Answers how many reach the tolerance.
  int ProbeBranches(const Tracer& t, std::int32_t a, bool write, bool behind) {
    Tracer c = t;
    Run ref;
    std::vector<Run> branches;
    if (behind) {
      c.dir = -t.dir;
      c.line = t.line - t.dir;
      ref = t.cur;
      if (!FetchLine(c)) return 0;
      c.list.erase(std::remove_if(c.list.begin(), c.list.end(), [&](const Run& r) { return r.first == t.prev.first; }),
                   c.list.end());
      for (const Run& r : c.list)
        if (Touches(r, ref)) branches.push_back(r);
    } else {
      ref = t.prev;
      branches.push_back(t.cur);
      for (std::size_t i = t.cursor; i < t.list.size() && Touches(t.list[i], ref); ++i) branches.push_back(t.list[i]);
    }
    int count = 0;
    for (const Run& r : branches) {
      Tracer b = c;
      b.cur = r, b.prev = ref;
      if (!write) b.out = scratch_;
      if (!behind)
        b.list.erase(std::remove_if(b.list.begin(), b.list.end(),
                                    [&](const Run& q) { return q.first != r.first && Touches(q, ref); }),
                     b.list.end());
      if (write && !Mark(b, b.out, r)) return failed_ = true, count;
      b.line += b.dir;
      if (write) {
        pending_.push_back(std::move(b));
        continue;
      }
      // The line stepped onto counts as walked, so that nested probes (behind, then ahead,
      // then behind again on dense raster) always end.
      if (a <= 1 || FollowStroke(b, a - 1, false) >= a - 1) ++count;
    }
    return count;
  }

  // Follows the stroke one scan line at a time. Measuring (write false) answers how far it
  // got, stopping at the tolerance a; writing draws the runs into the output and answers a
  // when the stroke ends in a junction, blob or crossing.
  std::int32_t FollowStroke(Tracer t, std::int32_t a, bool write) {
    Run first;
    std::int32_t minStart = 0, maxEnd = 0, measure = 0;
    for (std::int32_t walked = 0;; ++walked) {
      if (!FetchLine(t)) return measure;
      t.prev = t.cur;
      t.refWidth = t.prev.Length();
      if (!NextRun(t) || Marked(t, t.out, t.cur)) return measure;
      const int code = ClassifyRunChange(t.cur, t.prev, t.refWidth);
      if (walked == 0) first = t.cur, minStart = t.cur.first, maxEnd = t.cur.end;
      minStart = std::min(minStart, t.cur.first), maxEnd = std::max(maxEnd, t.cur.end);
      if (!write) {
        measure = std::max(0, maxEnd - first.end) + std::max(0, first.first - minStart) + walked;
        if (measure >= a) return measure;
      } else if (code == 1 || code == 2) {
        const std::int32_t p = t.line;
        Tracer n = TurnTracer(t, code);
        if (!FetchLine(n)) return measure;
        n.prev = n.cur;
        if (!NextRun(n) || !CheckTurn(n, p) || !FetchFirstRun(n)) return measure;
        t = std::move(n);
        walked = -1;
        continue;
      } else if (code == 3) {
        return a;
      }

      // A probe marks its run before it probes further branches, so that no run of the
      // scratch picture is probed twice: on dense raster every line forks.
      if (!write && !Mark(t, t.out, t.cur)) return failed_ = true, -1;
      int sum = 0;
      std::int32_t behind = 0;
      for (const Run& r : t.prevList)
        if (r.first <= t.cur.end && r.end >= t.cur.first) ++behind;
      if (behind >= 2) {
        sum = ProbeBranches(t, a - measure, false, true);
        if (sum > 1) return a;
      }
      const bool fork = t.cursor < t.list.size() && t.list[t.cursor].first <= t.prev.end;
      if (sum == 1 || fork) {
        sum += ProbeBranches(t, a - measure, false, false);
        if (sum > 1) return a;
      }
      if (!write && sum > 0) return a;
      if (write && sum == 1) {
        if (behind >= 2) ProbeBranches(t, a, true, true);
        if (fork) {
          ProbeBranches(t, a, true, false);
          return a;
        }
      }
      if (failed_ || (write && !Mark(t, t.out, t.cur))) {
        failed_ = true;
        return -1;
      }
      t.line += t.dir;
    }
  }

  bool TraceSegment(const Tracer& start) {
    if (!Mark(start, start.out, start.cur)) return false;
    for (int dir : {1, -1}) {  // the stack takes -1 first
      Tracer t = start;
      t.dir = dir;
      t.line += dir;
      pending_.push_back(std::move(t));
    }
    while (!pending_.empty() && !failed_) {
      Tracer t = std::move(pending_.back());
      pending_.pop_back();
      FollowStroke(std::move(t), t_, true);
    }
    return !failed_;
  }

  TPicture* image_;
  TPicture* selection_;
  TPicture* scratch_;
  std::int32_t w_[4];
  std::int32_t s_ = 0, t_ = 0;
  std::vector<std::int32_t> rowBuffer_;
  std::vector<Tracer> pending_;
  bool failed_ = false;
};

}  // namespace

extern "C" int SelectSegmentTPicture(TPicture* image, TPicture* selection, const std::int32_t window[4], std::int32_t x,
                                     std::int32_t y) {
  TPicture* scratch = rastAllocRegisterImage(selection);
  if (!scratch) return 0;
  int result = 0;
  try {
    SegmentSelection s(image, selection, scratch, window);
    result = s.Select(x, y);
  } catch (const std::bad_alloc&) {
    Fail(RAST_ERR_MEMORY);
    result = 0;
  }
  rastFreeImage(scratch);
  return result;
}
