#include "desegment/vector_desegmentation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "desegment/record_combining.h"
#include "database/engine_context.h"
#include "database/database.h"
#include "desegment/desegmentation_runs.h"
#include "database/integer_geometry.h"
#include "junctions/junction_utilities.h"
#include "desegment/locational_tree.h"
#include "vectorise/least_squares.h"

namespace {

struct Run {
  V_Record* start_junction;
  V_Record* end_junction;
  VrPoint start, end;
  std::uint16_t width;
  V_Straight line;
  V_Regres acc;
  int count;
  int front;
  V_Record* members[VR_DESEG_MAX_MEMBERS];
  int flags[VR_DESEG_MAX_MEMBERS];
};

struct Candidate {
  V_Record* record;
  VrPoint join;
  V_Regres acc;
  V_Straight line;
};

int Width(int w) { return std::max(w, 10); }

// Links of a junction for the seed rule: a node counts 2.
int LinkCount(const V_Record* j) {
  if (j == nullptr) return 0;
  return V_Type(j) == V_BLOB ? j->u.blob.nlinks : 2;
}

// Links of a junction for the simple-chain rule.
bool HasTwoLinks(V_Record* j) {
  if (j == nullptr) return false;
  if (V_Type(j) == V_NODE) return true;
  return j->u.blob.nlinks == 2;
}

std::int64_t Sq(std::int64_t v) { return v * v; }
std::int64_t DistSq(VrPoint a, VrPoint b) { return Sq(a.x - b.x) + Sq(a.y - b.y); }

double DistSqToLine(VrPoint p, const V_Straight& line) {
  return dist_sq_to_line(p.x, p.y, line.x, line.y, line.dx, line.dy);
}

bool IsMember(const Run& run, const V_Record* r) {
  return std::find(run.members, run.members + run.count, r) != run.members + run.count;
}

std::uint16_t RunWidth(const Run& run) {
  return static_cast<std::uint16_t>(Width(Weighted_mean_width(run.members, run.count)));
}

}  // namespace

int Deseg_directions_agree(const V_Straight& a, const V_Straight& b, unsigned ratio) {
  if (a.dx == 32767 || a.dy == 32767 || b.dx == 32767 || b.dy == 32767) return 1;
  if (ratio <= 10) return 1;
  const float dot =
      static_cast<float>(a.dx) * static_cast<float>(b.dx) + static_cast<float>(a.dy) * static_cast<float>(b.dy);
  const float c = std::fabs(dot / (32767.0f * 32767.0f));
  if (ratio <= 20) return c >= 0.999847f ? 1 : 0;
  if (ratio <= 40) return c >= 0.999986f ? 1 : 0;
  if (ratio <= 100) return c >= 0.9999999f ? 1 : 0;
  return c >= 0.999999999f ? 1 : 0;
}

namespace {

// The foot of f on the line from p through o lies strictly beyond p, away from o, judged
// along the axis on which o - p is longer.
bool Beyond(VrPoint p, VrPoint o, VrPoint f) {
  const std::int64_t dx = o.x - p.x, dy = o.y - p.y;
  const std::int64_t len = dx * dx + dy * dy;
  if (len == 0) return false;
  const std::int64_t dot = (f.x - p.x) * dx + (f.y - p.y) * dy;
  const std::int64_t along = std::llabs(dx) > std::llabs(dy) ? dx : dy;
  const std::int64_t offset = dot * along / len;  // foot - p on that axis, truncated
  return offset != 0 && (offset < 0) != (along < 0);
}

// A piece shorter than two stroke widths (candidate c, far end f) continues the run from o
// through p only where it goes on along the run at least as far as it goes across it, or
// stays within half the stroke of the run's course: the bridge of a few pixels between the
// two junctions where a stem meets a line's side runs across the stem's end, and a run up
// the stem took it, which left the line's halves apart.
bool Ahead(VrPoint p, VrPoint o, VrPoint f, const V_Record* c) {
  const int width = Width(c->u.link.width);
  if (static_cast<int>(c->u.link.pntlength) * 5 >= 2 * width) return true;
  const double dx = p.x - o.x, dy = p.y - o.y, len = std::hypot(dx, dy);
  if (len == 0) return true;
  const double along = ((f.x - p.x) * dx + (f.y - p.y) * dy) / len;
  const double across = std::abs((f.x - p.x) * dy - (f.y - p.y) * dx) / len;
  return along >= across || across <= width / 10.0;
}

// The best candidate at one side of the run (start side when `start`).
bool FindCandidate(Run& run, bool start, V_Record* last, std::int16_t gap, Candidate* out) {
  const VrPoint p = start ? run.start : run.end;
  const VrPoint o = start ? run.end : run.start;
  V_Record* j = start ? run.start_junction : run.end_junction;
  const std::int16_t limit = Get_deseg_limit();
  if (gap == 0) {
    if (j == nullptr) return false;
    Open_locational_read(j, nullptr, 0, 1, 1);
  } else {
    V_Record window{};
    window.type = static_cast<std::uint16_t>(V_LINE << V_TYPE_SHIFT);
    V_Set_start_point(&window, run.start.x, run.start.y);
    V_Set_end_point(&window, run.end.x, run.end.y);
    window.u.link.geom.line = run.line;
    VrPoint polygon[5];
    int count = 0;
    // The window's far edge lies at four fifths of its length. From a junction of three links
    // or more the gap is a crossing's ink, measured from the junction, and the window reaches
    // all of it: a line crossed by an arc at 17 degrees came back in two, its halves' facing
    // ends 45 pixels apart with a gap of 50 (400 dpi).
    const std::int16_t reach = LinkCount(j) > 2 ? static_cast<std::int16_t>(std::min(gap + gap / 4, 32767)) : gap;
    End_read_window(&window, start ? 1 : 0, polygon, &count, reach);
    Open_locational_read(nullptr, polygon, count, 1, 1);
  }
  const int w = RunWidth(run);
  const std::int64_t w5 = w / 5;
  const bool long_run = run.acc.count / std::max<std::int64_t>(w5, 1) > 20;
  bool found = false;
  int considered = 0;
  Candidate best{};
  std::int64_t best_near = 0, best_far = 0;
  std::uint64_t best_score = 0;
  while (V_Record* c = Next_locational_read()) {
    if (IsMember(run, c)) continue;
    const VrPoint cs = V_Start_point(c, false), ce = V_End_point(c, false);
    const bool near_is_start = DistSq(p, cs) <= DistSq(p, ce);
    const VrPoint near = near_is_start ? cs : ce, far = near_is_start ? ce : cs;
    if (!Beyond(p, o, far)) continue;
    if (!Ahead(p, o, far, c)) continue;
    if (dist_sq_to_line_2pt(far.x, far.y, p.x, p.y, o.x, o.y) >= 2500.0) continue;
    if (gap == 0) {
      const V_LinkPixel& l = c->u.link;
      const bool loop = l.start_junction == j && l.end_junction == j;
      if (!loop && (near_is_start ? l.start_junction : l.end_junction) != j) continue;
    }
    const std::int64_t near2 = DistSq(p, near), far2 = DistSq(p, far);
    if (found && near2 >= best_far) continue;
    const bool first = considered++ == 0;
    Candidate cand{c, near, {}, {}};
    if (c->u.link.regres != nullptr) {
      Sum_regres(&run.acc, c->u.link.regres, &cand.acc);
    } else {
      cand.acc = run.acc;
    }
    Line_fit_result fit{};
    std::int16_t residual = Fit_regres_line(&cand.acc, VR_FIT_RESIDUAL, &fit);
    cand.line = V_Straight{fit.x, fit.y, fit.dx, fit.dy};
    if (residual > limit && residual < 800 && long_run) {
      const std::int64_t w2 = w5 * w5;
      auto within = [w2](VrPoint q, const V_Straight& line) {
        return static_cast<std::int64_t>(DistSqToLine(q, line)) <= w2;
      };
      if (within(cs, run.line) && within(ce, run.line) && within(cs, cand.line) && within(ce, cand.line) &&
          within(run.start, cand.line) && within(run.end, cand.line)) {
        residual = first ? limit : 255;
      }
    }
    const std::int64_t d1 = std::llabs(o.x - far.x) + std::llabs(o.y - far.y);
    const std::int64_t d2 = std::llabs(near.x - far.x) + std::llabs(near.y - far.y);
    if (d2 == 0) continue;
    const unsigned ratio = static_cast<std::uint16_t>(d1 / d2);
    if (residual < 0 || (first ? residual > limit : residual >= limit)) continue;
    if (Deseg_directions_agree(run.line, cand.line, ratio) == 0) continue;
    if (ratio >= 11) {
      const auto d = Int_sqrt_wide(static_cast<std::uint64_t>(DistSqToLine(far, run.line)));
      if (d > static_cast<std::uint64_t>(last->u.link.width / 5)) continue;
    }
    const std::uint64_t q = static_cast<std::uint64_t>(DistSq(cs, ce));
    const std::uint64_t rr = static_cast<std::uint64_t>(std::max<int>(residual, 64));
    const std::uint64_t score =
        q <= 8388608 ? static_cast<std::uint64_t>(limit) * q / rr : static_cast<std::uint64_t>(limit) * (q / rr);
    if (!found || score > best_score || far2 <= best_near) {
      best = cand;
      best_near = near2;
      best_far = far2;
      best_score = score;
      found = true;
    }
  }
  Close_locational_read();
  if (!found) return false;
  const V_Record* const* owners = best.record->u.link.owner;
  int n = 0;
  for (; n < V_PIXEL_OWNERS && owners[n] != nullptr; ++n) {
    const VrPoint s = V_Start_point(owners[n], false), e = V_End_point(owners[n], false);
    if ((s.x == best.join.x && s.y == best.join.y) || (e.x == best.join.x && e.y == best.join.y)) return false;
  }
  if (n >= 3) return false;
  *out = best;
  return true;
}

// Grows one side until nothing continues it or the run is full.
void Grow(Run& run, bool start, std::int16_t gap) {
  V_Record* last = run.members[0];
  Candidate cand;
  while (run.count < VR_DESEG_MAX_MEMBERS && FindCandidate(run, start, last, gap, &cand)) {
    V_Record* c = cand.record;
    const VrPoint cs = V_Start_point(c, false);
    const bool joins_at_start = cs.x == cand.join.x && cs.y == cand.join.y;
    V_Record* far_junction = joins_at_start ? c->u.link.end_junction : c->u.link.start_junction;
    const VrPoint far = joins_at_start ? V_End_point(c, false) : cs;
    run.acc = cand.acc;
    run.line = cand.line;
    if (start) {
      run.start_junction = far_junction;
      run.start = far;
    } else {
      run.end_junction = far_junction;
      run.end = far;
    }
    run.members[run.count] = c;
    run.flags[run.count] = start ? (joins_at_start ? 0 : 1) : (joins_at_start ? 1 : 0);
    ++run.count;
    last = c;
  }
}

V_Record* Exit(const Run& run, int i) { return Run_exit(run, i); }

void Compose(const Run& run) {
  V_Record* composed = Compose_run(run, V_COMPOSED_LINE, VR_DESEG_LINE_RUN, VR_DESEG_LINE_RUN_2);
  composed->u.link.geom.line = run.line;
}

bool SeedOk(const V_Record* r, std::int16_t s) {
  const V_LinkPixel& l = r->u.link;
  if (LinkCount(l.start_junction) > 49 || LinkCount(l.end_junction) > 49) return false;
  if ((r->type & VR_DESEG_SIMPLE_CHAIN) != 0) return false;
  return static_cast<int>(l.pntlength) * 5 / Width(l.width) >= s;
}

// Two pieces make a line only when both are lines that no other run took and the run's line
// stays within half the stroke (and half a pixel of rounding) of each piece's ends: the two
// halves of a line cut by a crossing or a junction, not two lines meeting at a slight kink,
// nor a line and the flat end of an arc. Found across a gap, their nearer ends must lie within
// a stroke's width of each other: a line broken by a gap in its ink stays broken. Where both
// nearer ends lie at junctions of three links or more, the gap is the ink of a stroke crossing
// the line and may reach eight widths (a crossing at 7 degrees; a diagonal crossed at 26
// degrees by the end of a fillet and its side came back as two lines 37 pixels apart at
// 400 dpi, bent towards the crossing).
bool PairOfStraightPieces(const Run& run, int width, bool across_gap) {
  const double reach = width / 10.0 + 0.5;
  if (across_gap) {
    const V_Record *a = run.members[0], *b = run.members[1];
    std::int64_t nearest = INT64_MAX;
    bool inked = false;
    for (const bool a_start : {true, false}) {
      const VrPoint p = a_start ? V_Start_point(a, false) : V_End_point(a, false);
      const V_Record* pj = a_start ? a->u.link.start_junction : a->u.link.end_junction;
      for (const bool b_start : {true, false}) {
        const VrPoint q = b_start ? V_Start_point(b, false) : V_End_point(b, false);
        const V_Record* qj = b_start ? b->u.link.start_junction : b->u.link.end_junction;
        const std::int64_t d = DistSq(p, q);
        if (d < nearest) {
          nearest = d;
          inked = LinkCount(pj) > 2 && LinkCount(qj) > 2;
        }
      }
    }
    const double touch = (inked ? 8 : 1) * width / 5.0 + 1;
    if (static_cast<double>(nearest) > touch * touch) return false;
  }
  for (int i = 0; i < run.count; ++i) {
    V_Record* m = run.members[i];
    if (V_Type(m) != V_LINE || V_Is_owned(m)) return false;
    for (const VrPoint p : {V_Start_point(m, false), V_End_point(m, false)}) {
      if (DistSqToLine(p, run.line) > reach * reach) return false;
    }
  }
  return true;
}

void StartRun(Run& run, V_Record* seed) {
  Start_run(run, seed);
  if (V_Type(seed) == V_LINE || V_Type(seed) == V_COMPOSED_LINE) {
    run.line = seed->u.link.geom.line;
  } else {
    Line_fit_result fit{};
    Fit_regres_line(&run.acc, 0, &fit);
    run.line = V_Straight{fit.x, fit.y, fit.dx, fit.dy};
  }
}

}  // namespace

void Reverse_record_run(V_Record** records, int* flags, int count) {
  std::reverse(records, records + count);
  std::reverse(flags, flags + count);
}

void Set_deseg_limit(std::int16_t limit) { VrContext().deseg_limit = limit; }
std::int16_t Get_deseg_limit() { return VrContext().deseg_limit; }

// Beyond runs of three pieces, set on scanned pages: a second sweep joins pairs, short pieces
// and gaps at crossings follow the rules above, and covered compositions are dropped, so
// that a crossed line comes back as one line and a noisy stroke only once.
void Deseg_vectors_pass(std::int16_t t, std::uint16_t m, std::int16_t g, std::int16_t r, std::int16_t s,
                        std::int16_t c) {
  Set_deseg_types(m);
  auto run = std::make_unique<Run>();
  // Runs of three members or more first; then, over what they left, pairs: the two halves of
  // a line cut by a crossing or a junction, which a run needing three members never joins.
  for (const bool pairs : {false, true}) {
    V_Scan_start(static_cast<std::uint16_t>(1u << t), 1);
    while (V_Record* seed = V_Scan_next()) {
      Prefetch_next_link(seed);
      if (!SeedOk(seed, s)) continue;
      StartRun(*run, seed);
      Grow(*run, true, g);
      // The front count covers every start-side member, also when the start side filled the
      // run, so that reversing them orders the members from the run's start to its end.
      run->front = run->count;
      Grow(*run, false, g);
      if (pairs ? run->count != 2 : run->count < 3) continue;
      if (run->start_junction == run->end_junction) continue;
      const int w = Width(Weighted_mean_width(run->members, run->count));
      if (c == 1 && g == 0) {
        bool simple = HasTwoLinks(seed->u.link.start_junction);
        for (int i = 0; simple && i < run->count; ++i) simple = HasTwoLinks(Exit(*run, i));
        if (simple) {
          if (!pairs) {
            for (int i = 0; i < run->count; ++i) run->members[i]->type |= VR_DESEG_SIMPLE_CHAIN;
          }
          continue;
        }
      }
      if (static_cast<std::int64_t>(run->acc.count) * 5 / w < r) continue;
      if (pairs && !PairOfStraightPieces(*run, w, g != 0)) continue;
      Reverse_record_run(run->members, run->flags, run->front);
      if (g != 0) Merge_connected_members(*run, VR_COMBINE_LINES);
      if (run->count > 1) Compose(*run);
    }
    V_Scan_end();
  }
  if (g != 0) {
    Drop_covered_compositions();
    Combining_cleanup(m);
  }
}

void Drop_covered_compositions() {
  std::unordered_map<V_Record*, std::vector<V_Record*>> pieces;
  std::vector<V_Record*> owners;  // in the order first met, so that drops do not hang on addresses
  V_Scan_start((1u << V_LINE) | (1u << V_LINE_ARC) | (1u << V_ARC), 0);
  while (V_Record* r = V_Scan_next()) {
    if (!V_Is_owned(r)) continue;
    for (V_Record* o : r->u.link.owner) {
      if (o == nullptr) break;
      auto& list = pieces[o];
      if (list.empty()) owners.push_back(o);
      list.push_back(r);
    }
  }
  V_Scan_end();
  auto owns = [](const V_Record* piece, const V_Record* o) {
    return std::find(std::begin(piece->u.link.owner), std::end(piece->u.link.owner), o) != std::end(piece->u.link.owner);
  };
  auto same_ends = [](const V_Record* a, const V_Record* b) {
    const V_LinkPixel &x = a->u.link, &y = b->u.link;
    return (x.start_junction == y.start_junction && x.end_junction == y.end_junction) ||
           (x.start_junction == y.end_junction && x.end_junction == y.start_junction);
  };
  std::unordered_map<V_Record*, std::size_t> order;
  for (std::size_t i = 0; i < owners.size(); ++i) order[owners[i]] = i;
  std::vector<V_Record*> dropped, heir;
  std::vector<std::vector<V_Record*>> handed;  // for each record dropped, the pieces its heir takes over
  auto is_dropped = [&](const V_Record* r) { return std::find(dropped.begin(), dropped.end(), r) != dropped.end(); };
  // Whether p holds the piece, or will: a piece handed over from a record already dropped for it.
  auto held = [&](const V_Record* piece, const V_Record* p) {
    if (owns(piece, p)) return true;
    for (std::size_t i = 0; i < dropped.size(); ++i) {
      if (heir[i] == p && std::find(handed[i].begin(), handed[i].end(), piece) != handed[i].end()) return true;
    }
    return false;
  };
  // The pieces of o that p does not hold and that make another way between two junctions p
  // passes through (the other way round a hole in the stroke, or the other of two strokes
  // merging at p's end). A piece left hanging, one of its ends on no piece of p and on no other
  // such piece (a noise spur, a stroke across to a neighbour), goes to no one: p would branch
  // there, and junction processing cannot place that branch.
  auto ways_round = [&](V_Record* o, V_Record* p) {
    std::vector<const V_Record*> on_p;
    auto add_ends = [&](const V_Record* q) {
      on_p.push_back(q->u.link.start_junction);
      on_p.push_back(q->u.link.end_junction);
    };
    for (const V_Record* q : pieces[p]) add_ends(q);
    for (std::size_t i = 0; i < dropped.size(); ++i) {
      if (heir[i] != p) continue;
      for (const V_Record* q : handed[i]) add_ends(q);
    }
    std::vector<V_Record*> rest;
    for (V_Record* q : pieces[o]) {
      if (!held(q, p)) rest.push_back(q);
    }
    for (bool pruned = true; pruned;) {
      pruned = false;
      for (std::size_t k = 0; k < rest.size();) {
        auto anchored = [&](const V_Record* j) {
          if (j == nullptr) return false;
          if (std::find(on_p.begin(), on_p.end(), j) != on_p.end()) return true;
          for (const V_Record* q : rest) {
            if (q != rest[k] && (q->u.link.start_junction == j || q->u.link.end_junction == j)) return true;
          }
          return false;
        };
        if (anchored(rest[k]->u.link.start_junction) && anchored(rest[k]->u.link.end_junction)) {
          ++k;
        } else {
          rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
          pruned = true;
        }
      }
    }
    return rest;
  };
  for (V_Record* o : owners) {
    const std::vector<V_Record*>& mine = pieces[o];
    std::int64_t total = 0;
    int widest = 0;
    for (const V_Record* piece : mine) {
      total += piece->u.link.pntlength;
      widest = std::max<int>(widest, piece->u.link.width);
    }
    for (const V_Record* piece : mine) {
      bool drop = false;
      V_Record* keeper = nullptr;
      for (V_Record* p : piece->u.link.owner) {
        if (p == nullptr) break;
        if (p == o || V_Type(p) != V_Type(o) || is_dropped(p)) continue;
        std::int64_t shared = 0;
        for (const V_Record* q : mine) shared += held(q, p) ? q->u.link.pntlength : 0;
        auto longer = [&] {
          std::int64_t points = 0;
          for (const V_Record* q : pieces[p]) points += q->u.link.pntlength;
          return points > total;
        };
        // Every piece held by a longer one, or all but noise spurs no longer together than the
        // stroke is wide and a pixel (a run seeded from a spur that grew along a stroke another
        // run took whole); or the same two ends and most of its points (a second way round a
        // hole in the stroke), the one with fewer points going.
        const bool inside = (shared == total && pieces[p].size() > mine.size()) ||
                            (shared < total && 5 * (total - shared) <= widest + 5 && longer());
        const bool twin = same_ends(o, p) && 2 * shared >= total &&
                          (p->u.link.pntlength > o->u.link.pntlength ||
                           (p->u.link.pntlength == o->u.link.pntlength && order[p] < order[o]));
        if (inside || twin) {
          drop = true;
          keeper = p;
          break;
        }
      }
      if (drop) {
        handed.push_back(ways_round(o, keeper));
        dropped.push_back(o);
        heir.push_back(keeper);
        break;
      }
    }
  }
  // A piece handed over names the heir in the dropped record's place; any other is left to the
  // records that also own it, or to no one.
  for (std::size_t i = 0; i < dropped.size(); ++i) {
    V_Record* o = dropped[i];
    for (V_Record* piece : pieces[o]) {
      if (std::find(handed[i].begin(), handed[i].end(), piece) != handed[i].end() && !owns(piece, heir[i])) {
        *std::find(std::begin(piece->u.link.owner), std::end(piece->u.link.owner), o) = heir[i];
      } else {
        V_Remove_owner(piece, o);
      }
    }
    V_Take_record_out(o);
  }
  V_Free_records_named_nowhere(dropped);
}
