#include "desegment/arc_desegmentation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "desegment/record_combining.h"
#include "database/database.h"
#include "desegment/vector_desegmentation.h"
#include "desegment/desegmentation_runs.h"
#include "database/integer_geometry.h"
#include "junctions/junction_utilities.h"
#include "desegment/locational_tree.h"
#include "desegment/near_far_ends.h"
#include "vectorise/least_squares.h"

namespace {

constexpr int kMaxMembers = VR_DESEG_MAX_MEMBERS;
constexpr std::uint16_t kCandidateTypes = 14;  // types 1, 2, 3

std::int64_t Sq(std::int64_t v) { return v * v; }
std::int64_t DistSq(VrPoint a, VrPoint b) { return Sq(a.x - b.x) + Sq(a.y - b.y); }
bool Same(VrPoint a, VrPoint b) { return a.x == b.x && a.y == b.y; }
int Width(int w) { return std::max(w, 10); }
VrPoint Unpack(std::uint32_t p) { return {static_cast<std::int32_t>(p & 0xFFFF), static_cast<std::int32_t>(p >> 16)}; }
std::int32_t PointCount(const V_Record* r) { return r->u.link.regres != nullptr ? r->u.link.regres->count : 0; }
int LinkCount(const V_Record* j) {
  if (j == nullptr) return 0;
  return V_Type(j) == V_BLOB ? j->u.blob.nlinks : 2;
}

// The circle of the run being grown and the bounds derived from it.
struct ArcState {
  std::int32_t cx = 0, cy = 0, r = 0;
  std::int64_t r2 = 0;
  double outer = 0, inner = 0;
  std::uint32_t chord_limit = 0;

  void Set(std::int32_t x, std::int32_t y, std::int32_t radius) {
    cx = x;
    cy = y;
    r = radius;
    r2 = Sq(r);
    outer = (r + 100.0) * (r + 100.0);
    inner = r > 100 ? (r - 100.0) * (r - 100.0) : 0.0;
    chord_limit = static_cast<std::uint32_t>(std::int64_t{64} * r - 256);
  }
  // From a fitted circle: the bounds change only with the radius.
  void SetFitted(const Circle_fit_result& c) {
    if (c.r == r) {
      cx = c.x;
      cy = c.y;
    } else {
      Set(c.x, c.y, c.r);
    }
  }
  std::int64_t CentreDistSq(VrPoint p) const { return Sq(p.x - cx) + Sq(p.y - cy); }
};

struct ArcRun {
  V_Record* start_junction;
  V_Record* end_junction;
  VrPoint start, end;
  std::uint16_t width;
  V_Regres acc;
  int count;
  int front;
  V_Record* members[kMaxMembers];
  int flags[kMaxMembers];
  bool refit;
};

struct Candidate {
  V_Record* record;
  VrPoint near, far;
  V_Regres acc;
  Circle_fit_result circle;
  std::uint64_t score;
};

// The circle changes little enough from the old to the new points.
bool CircleChangeOk(std::int64_t old_r, std::int64_t old_n, std::int64_t new_r, std::int64_t new_n, int width) {
  const std::int64_t u = Width(width) / 5;
  const std::int64_t dr = std::llabs(old_r - new_r);
  if (old_r / u <= 5 && dr < u) return true;
  if (dr == 1) return true;
  if (old_r == 0 || old_n == 0) return false;
  return static_cast<double>(dr) / static_cast<double>(old_r) <=
         0.4 * static_cast<double>(new_n - old_n) / static_cast<double>(old_n);
}

// A straight record that points at the centre rather than running along the circle.
bool IsSpoke(const V_Record* r, const ArcState& s) {
  if (V_Type(r) != V_LINE && V_Type(r) != V_LINE_ARC) return false;
  const VrPoint a = V_Start_point(r, false), b = V_End_point(r, false);
  const auto d1 = static_cast<std::int64_t>(Int_sqrt_wide(static_cast<std::uint64_t>(s.CentreDistSq(a))));
  const auto d2 = static_cast<std::int64_t>(Int_sqrt_wide(static_cast<std::uint64_t>(s.CentreDistSq(b))));
  const auto chord = static_cast<double>(Int_sqrt_wide(static_cast<std::uint64_t>(DistSq(a, b))));
  const std::int64_t d = std::llabs(d1 - d2);
  return !(d == 1 || static_cast<double>(d) < 0.8 * chord);
}

// An owner and the state describe the same circle.
bool SameCircle(const V_Circular& o, const ArcState& s) {
  const std::int64_t m = std::min<std::int64_t>(o.r, s.r);
  return 4 * std::llabs(static_cast<std::int64_t>(o.r) - s.r) < m &&
         std::llabs(static_cast<std::int64_t>(o.cx) - s.cx) <= m &&
         std::llabs(static_cast<std::int64_t>(o.cy) - s.cy) <= m;
}

// A candidate's far end where its ink runs: a line's end pixel taken onto the line's own
// course. Where a side turns a corner its end pixel lies inside the corner, a few pixels off
// the side and perhaps back near a circle the side leaves.
struct FarEnd {
  double x, y;
};
FarEnd FarOnCourse(const V_Record* candidate, VrPoint far) {
  const V_Straight& line = candidate->u.link.geom.line;
  const bool has_course = (line.dx != 32767 || line.dy != 32767) && (line.dx != 0 || line.dy != 0);
  if (V_Type(candidate) != V_LINE || !has_course) return {static_cast<double>(far.x), static_cast<double>(far.y)};
  const double ux = line.dx / 32767.0, uy = line.dy / 32767.0;
  const double along = (far.x - line.x) * ux + (far.y - line.y) * uy;
  return {line.x + along * ux, line.y + along * uy};
}

// The circle passes the candidate's far end within half its stroke and a pixel (the ink's
// edge and the end's rounding to a whole pixel). A circle through a fillet and a straight
// piece of its side beyond it may fit their ragged pixels within the residual limit while
// it leaves the side's ink at the piece's far end.
bool PassesOnInk(const Circle_fit_result& c, FarEnd far, int width) {
  return std::abs(std::hypot(far.x - c.x, far.y - c.y) - c.r) <= std::max(Width(width) / 10.0, 1.0) + 1;
}

// The joint circle fits the run and the candidate about as well as each fits its own: its
// residual is at most 1.5 times the larger of theirs, or half a pixel. A long run may reach a
// residual of two pixels, which an arc of another circle running on along the run's tangent
// stays within: neighbouring hatch arcs of radii 1,100 and 870 pixels, each within a third of
// a pixel of its own circle, came back as one arc of radius 1,075 (400 dpi).
bool FitsAsWellAsApart(std::int16_t joint, const V_Regres& run, const V_Regres* candidate) {
  if (candidate == nullptr) return true;
  Circle_fit_result own{};
  const std::int16_t run_residual = Fit_regres_circle(&run, VR_FIT_RESIDUAL, &own);
  const std::int16_t candidate_residual = Fit_regres_circle(candidate, VR_FIT_RESIDUAL, &own);
  // A piece with no circle of its own (a straight one) or one off by whole pixels is left
  // to the run's limit.
  if (run_residual < 0 || candidate_residual < 0) return true;
  return joint <= std::max(1.5 * std::max(run_residual, candidate_residual), 128.0);
}

// The residual limit (1/256 pixel) for a run sweeping angle a about a circle of radius r.
int ResidualLimit(double a, std::int32_t r) {
  const double length = r * a;
  if (length >= 720) return 512;
  if (length <= 32) return 256;
  const int base = a <= std::numbers::pi ? 256 : static_cast<int>((a - std::numbers::pi) * 50.92958 + 256);
  return base + static_cast<int>((length - 32) / 688 * (512 - base));
}

class ArcPass {
 public:
  explicit ArcPass(std::int16_t gap) : gap_(gap) {}

  ArcRun run;
  ArcState state;

  void Start(V_Record* seed) {
    Start_run(run, seed);
    run.refit = false;
  }

  // Grows the run at its start side, then at its end side. The seed is where the run
  // starts again when its circle wanders off.
  void Grow(V_Record* seed) {
    seed_ = seed;
    saved_ = state;
    sweep_ = Sweep();
    Candidate c;
    for (;;) {
      if (!Find(true, run.members[run.count - 1], &c)) {
        FinishStart();
        break;
      }
      const float next = sweep_angle(c.circle.x, c.circle.y, c.far.x, c.far.y, run.end.x, run.end.y);
      if (next <= 0.8f * sweep_) {
        FinishStart();
        return;
      }
      sweep_ = next;
      Take(c, true);
      if (run.count >= kMaxMembers) {
        FinishStart();
        return;
      }
    }
    end_base_ = run.count;
    for (;;) {
      V_Record* last = run.count > end_base_ ? run.members[run.count - 1] : run.members[0];
      if (!Find(false, last, &c)) break;
      const float next = sweep_angle(c.circle.x, c.circle.y, run.start.x, run.start.y, c.far.x, c.far.y);
      if (next <= 0.8f * sweep_) break;
      sweep_ = next;
      Take(c, false);
      if (run.count >= kMaxMembers) break;
    }
    FinishEnd();
  }

  // Replaces a grown run by a composed record (type t of the pass, ratio limit p). The
  // record `temporary`, when given, must not end up in the database.
  void Commit(std::int16_t t, std::int16_t p, const V_Record* temporary) {
    if (run.count < 2) return;
    for (int i = 0; i < run.count; ++i) {
      if (run.members[i] == temporary) return;
    }
    if (t == V_LINE_ARC && !LineArcRunWanted()) return;
    const std::int64_t w = Width(Weighted_mean_width(run.members, run.count));
    if (p > static_cast<std::int64_t>(run.acc.count) * 5 / w) return;
    DeleteCoveredLines();
    Reverse_record_run(run.members, run.flags, run.front);
    if (gap_ != 0) {
      CombineMembers();
      if (run.count < 2) return;
    }
    Compose(t);
  }

 private:
  float Sweep() const { return sweep_angle(state.cx, state.cy, run.start.x, run.start.y, run.end.x, run.end.y); }

  bool IsMember(const V_Record* r) const {
    return std::find(run.members, run.members + run.count, r) != run.members + run.count;
  }
  bool Closed() const { return run.start_junction != nullptr && run.start_junction == run.end_junction; }

  void Take(const Candidate& c, bool start) {
    V_Record* r = c.record;
    const bool joins_at_start = Same(c.near, V_Start_point(r, false));
    V_Record* far_junction = joins_at_start ? r->u.link.end_junction : r->u.link.start_junction;
    run.acc = c.acc;
    state.SetFitted(c.circle);
    if (start) {
      run.start = c.far;
      run.start_junction = far_junction;
    } else {
      run.end = c.far;
      run.end_junction = far_junction;
    }
    run.members[run.count] = r;
    run.flags[run.count] = start ? (joins_at_start ? 0 : 1) : (joins_at_start ? 1 : 0);
    ++run.count;
  }

  void Refit() {
    Circle_fit_result fit{};
    if (Fit_regres_circle(&run.acc, 0, &fit) != VR_NO_FIT) state.SetFitted(fit);
  }

  // Takes the last member off the run; its end at that side moves back to the member now
  // outermost there.
  void DropLast(bool start) {
    V_Record* m = run.members[--run.count];
    if (m->u.link.regres != nullptr) Diff_regres(&run.acc, m->u.link.regres, &run.acc);
    const int o = start || run.count > end_base_ ? run.count - 1 : 0;
    const V_Record* outer = run.members[o];
    const bool at_end = start ? run.flags[o] == 0 : run.flags[o] != 0;
    const VrPoint p = at_end ? V_End_point(outer, false) : V_Start_point(outer, false);
    V_Record* j = at_end ? outer->u.link.end_junction : outer->u.link.start_junction;
    if (start) {
      run.start = p;
      run.start_junction = j;
    } else {
      run.end = p;
      run.end_junction = j;
    }
    Refit();
    sweep_ = Sweep();
  }

  bool Wandered() const {
    return Sq(static_cast<std::int64_t>(state.cx) - saved_.cx) + Sq(static_cast<std::int64_t>(state.cy) - saved_.cy) >
           saved_.r2;
  }

  // Whether the run without its seed describes a different circle.
  bool RestartWanted() const {
    if (run.count < 3) return true;
    V_Regres rest = run.acc;
    if (seed_->u.link.regres != nullptr) Diff_regres(&run.acc, seed_->u.link.regres, &rest);
    Circle_fit_result fit{};
    if (Fit_regres_circle(&rest, 0, &fit) == VR_NO_FIT) fit.r = 0;
    return !CircleChangeOk(fit.r, rest.count, state.r, run.acc.count, seed_->u.link.width);
  }

  void Restart() {
    Start(seed_);
    state = saved_;
    sweep_ = Sweep();
  }

  void FinishStart() {
    if (run.count > 1 && IsSpoke(run.members[run.count - 1], state)) DropLast(true);
    run.front = run.count;
    if (run.count >= 2 && (Wandered() || (run.refit && RestartWanted()))) Restart();
  }

  void FinishEnd() {
    if (run.count > end_base_ && IsSpoke(run.members[run.count - 1], state)) DropLast(false);
    if (run.count > end_base_ && (Wandered() || (run.refit && RestartWanted()))) Restart();
  }

  // The best candidate at one side of the run; last is the member last added there.
  bool Find(bool start, const V_Record* last, Candidate* out) {
    const ArcState s = state;
    const VrPoint p = start ? run.start : run.end;
    V_Record* j = start ? run.start_junction : run.end_junction;
    if (gap_ == 0) {
      if (j == nullptr) return false;
      Open_locational_read(j, nullptr, 0, 1, 1);
    } else {
      const std::int32_t w = gap_ <= s.r ? gap_ : std::min<std::int32_t>(s.r + s.r / 2, 32767);
      VrPoint polygon[27];
      const int n =
          Curved_end_window(V_Circular{s.cx, s.cy, s.r}, p, start ? 1 : 0, static_cast<std::int16_t>(w), polygon);
      if (n == 0) return false;
      Open_locational_read(nullptr, polygon, n, 1, 1);
    }
    V_Record as_arc{};
    as_arc.type = static_cast<std::uint16_t>(V_ARC << V_TYPE_SHIFT);
    V_Set_start_point(&as_arc, run.start.x, run.start.y);
    V_Set_end_point(&as_arc, run.end.x, run.end.y);
    as_arc.u.link.geom.circle = V_Circular{s.cx, s.cy, s.r};
    const bool closed = Closed();
    const bool open_topological = gap_ == 0 && !closed;
    // The centre lies left of the line from a to b.
    auto left = [&s](VrPoint a, VrPoint b) { return point_left_of_line(s.cx, s.cy, a.x, a.y, b.x, b.y) != 0; };

    bool found = false, too_many = false;
    Candidate best{};
    while (V_Record* c = Next_locational_read()) {
      if (IsMember(c)) continue;
      std::uint32_t pn = 0, pf = 0;
      if (Get_near_and_far_points(&as_arc, c, start ? 1 : 0, &pn, &pf) == 0) continue;
      const VrPoint near = Unpack(pn), far = Unpack(pf);
      const VrPoint cs = V_Start_point(c, false), ce = V_End_point(c, false);
      if (V_Type(c) == V_LINE && static_cast<std::uint64_t>(DistSq(cs, ce)) > s.chord_limit) continue;
      const auto in_band = [&s](VrPoint q) {
        const auto d = static_cast<double>(s.CentreDistSq(q));
        return d >= s.inner && d <= s.outer;
      };
      if (!in_band(cs) || !in_band(ce)) continue;
      const V_LinkPixel& l = c->u.link;
      if (gap_ == 0 && !(l.start_junction == j && l.end_junction == j) &&
          (Same(near, cs) ? l.start_junction : l.end_junction) != j) {
        continue;
      }
      if (closed && l.start_junction != l.end_junction) continue;
      if (static_cast<std::int64_t>(run.acc.count) + PointCount(c) > 32767) {
        too_many = true;
        break;
      }
      if (found && !open_topological) {
        const bool examine =
            start ? (!left(best.far, p) || left(best.far, near)) : (!left(p, best.far) || left(near, best.far));
        if (!examine) continue;
      }
      Candidate cand{c, near, far, {}, {}, 0};
      if (l.regres != nullptr) {
        Sum_regres(&run.acc, l.regres, &cand.acc);
      } else {
        cand.acc = run.acc;
      }
      const std::int16_t residual = Fit_regres_circle(&cand.acc, VR_FIT_RESIDUAL, &cand.circle);
      if (residual < 0) continue;
      const float a = start ? sweep_angle(cand.circle.x, cand.circle.y, far.x, far.y, run.end.x, run.end.y)
                            : sweep_angle(cand.circle.x, cand.circle.y, run.start.x, run.start.y, far.x, far.y);
      if (residual >= ResidualLimit(a, cand.circle.r)) continue;
      if (!FitsAsWellAsApart(residual, run.acc, l.regres)) continue;
      if (!RadiusConsistent(c, last, s, far)) continue;
      if (!PassesOnInk(cand.circle, FarOnCourse(c, far), l.width)) continue;
      const std::uint64_t n = static_cast<std::uint64_t>(cand.acc.count);
      const std::uint64_t rr = static_cast<std::uint64_t>(std::max<int>(residual, 64));
      cand.score = n < 4194304 ? n * 512 / rr : n / rr * 512;
      if (IsSpoke(c, s)) cand.score /= 4;
      if (!found) {
        best = cand;
        found = true;
        continue;
      }
      const bool before =
          !open_topological && (start ? left(far, p) && !left(far, best.near) : left(p, far) && !left(best.near, far));
      if (before || cand.score > best.score) best = cand;
    }
    Close_locational_read();
    if (too_many || !found) return false;

    const V_LinkPixel& b = best.record->u.link;
    if (b.owner[V_PIXEL_OWNERS - 1] != nullptr) return false;
    for (const V_Record* o : b.owner) {
      if (o == nullptr) break;
      if (V_Type(o) != V_COMPOSED_ARC && V_Type(o) != V_COMPOSED_CIRCLE) continue;
      const bool at_near = Same(V_Start_point(o, false), best.near) || Same(V_End_point(o, false), best.near);
      if (at_near && SameCircle(o->u.link.geom.circle, s)) return false;
    }
    if (!CircleChangeOk(s.r, run.acc.count, best.circle.r, best.acc.count, b.width)) {
      if (run.count > 2 || sweep_ > 0.523f) return false;
      run.refit = true;
    }
    *out = best;
    return true;
  }

  // A candidate small beside the run must end close to the run's circle: within a stroke
  // width (the width is in fifths of a pixel) when it has less than two fifths of the run's
  // points, within five when it has more and weighs in the joint circle nearly as much as
  // the run (a small fillet's seed piece holds its circle to a few pixels only). A straight
  // piece running on along an arc's tangent pulls the joint circle towards it while its end
  // has left the arc's circle by more than the stroke: a hatch boundary's arcs of radii 433
  // and 551 pixels came back as one arc of radius 540, the run taking the larger arc's
  // straight pieces, each ending 4 pixels off the circle of a 3-pixel stroke (200 dpi,
  // skewed).
  bool RadiusConsistent(const V_Record* c, const V_Record* last, const ArcState& s, VrPoint far) const {
    const double q = run.acc.count > 0 ? static_cast<double>(PointCount(c)) / run.acc.count : 1.0;
    if (q >= 0.5) return true;
    const auto d = static_cast<std::int64_t>(Int_sqrt_wide(static_cast<std::uint64_t>(s.CentreDistSq(far))));
    const std::int64_t e = std::llabs(static_cast<std::int64_t>(s.r) - d);
    const std::int64_t w = last->u.link.width;
    return q >= 0.4 ? e <= w : e <= Width(w) / 5;
  }

  // A run of line-like arcs is composed only where it replaces a composed line with its
  // very ends or takes in pieces that no composed record holds.
  bool LineArcRunWanted() const {
    const V_Record* const* owners = seed_->u.link.owner;
    for (int i = 0; i < 3 && owners[i] != nullptr; ++i) {
      if (V_Type(owners[i]) != V_COMPOSED_LINE) continue;
      const VrPoint s = V_Start_point(owners[i], false), e = V_End_point(owners[i], false);
      if ((Same(s, run.start) && Same(e, run.end)) || (Same(s, run.end) && Same(e, run.start))) return true;
    }
    for (int i = 0; i < run.count; ++i) {
      if (run.members[i]->u.link.owner[0] == nullptr) return true;
    }
    return false;
  }

  // Composed lines wholly made of members (short ones, whose chords stay within twice the
  // chord limit) are deleted: they are unlinked now and freed after the pass's scan.
  void DeleteCoveredLines() {
    struct Covered {
      V_Record* owner;
      std::int64_t points;
    };
    std::vector<Covered> owners;
    const std::uint64_t limit = 2 * static_cast<std::uint64_t>(state.chord_limit);
    for (int i = 0; i < run.count; ++i) {
      const V_Record* m = run.members[i];
      if (static_cast<std::uint64_t>(DistSq(V_Start_point(m, false), V_End_point(m, false))) > limit) continue;
      for (V_Record* o : m->u.link.owner) {
        if (o == nullptr) break;
        if (V_Type(o) != V_COMPOSED_LINE) continue;
        auto it = std::find_if(owners.begin(), owners.end(), [o](const Covered& c) { return c.owner == o; });
        if (it == owners.end()) it = owners.insert(owners.end(), Covered{o, 0});
        it->points += m->u.link.pntlength;
      }
    }
    Locational_tree* tree = Get_locational_tree();
    for (const Covered& c : owners) {
      if (c.owner->u.link.pntlength != c.points) continue;
      for (int i = 0; i < run.count; ++i) V_Remove_owner(run.members[i], c.owner);
      if (tree != nullptr) {
        const VrPoint s = V_Start_point(c.owner, false), e = V_End_point(c.owner, false);
        const std::uint32_t ks = Locational_cell_key(tree, s.x, s.y), ke = Locational_cell_key(tree, e.x, e.y);
        Remove_from_locational_tree(c.owner, ks, tree);
        if (ke != ks) Remove_from_locational_tree(c.owner, ke, tree);
      }
      Queue_deleted_owner(c.owner);
    }
  }

  // Members meeting at junctions are combined: a closed run's first member absorbs its last,
  // then neighbours absorb one another. A single member closing on itself becomes a circle.
  void CombineMembers() {
    while (run.count > 1) {
      V_Record* joint = Run_entry(run, 0);
      if (joint == nullptr || Run_exit(run, run.count - 1) != joint) break;
      int flag = run.flags[0];
      vrjunc::In_scan_object(
          [&] { Combine_recs(run.members[0], run.members[run.count - 1], joint, VR_COMBINE_ARCS, &flag); });
      run.flags[0] = flag;
      --run.count;
    }
    Merge_connected_members(run, VR_COMBINE_ARCS);
    if (run.count == 1) {
      V_Record* m = run.members[0];
      if (m->u.link.start_junction == m->u.link.end_junction && V_Type(m) != V_CIRCLE) {
        vrjunc::Change_type_in_scan_object(m, V_CIRCLE);
      }
      m->type =
          static_cast<std::uint16_t>(m->type | ((m->type & V_WORK_FLAGS) == 0 ? VR_DESEG_ARC_RUN : VR_DESEG_ARC_RUN_2));
    }
  }

  void Compose(std::int16_t t) {
    std::int16_t type = V_COMPOSED_ARC;
    if (Closed()) {
      type = V_COMPOSED_CIRCLE;
    } else if (t == V_LINE_ARC) {
      Line_fit_result fit{};
      const std::int16_t residual = Fit_regres_line(&run.acc, VR_FIT_RESIDUAL, &fit);
      if (residual >= 0 && residual <= 255) type = V_COMPOSED_LINE_ARC;
    }
    V_Record* composed = Compose_run(run, type, VR_DESEG_ARC_RUN, VR_DESEG_ARC_RUN_2);
    composed->u.link.geom.circle = V_Circular{state.cx, state.cy, state.r};
  }

  std::int16_t gap_;
  V_Record* seed_ = nullptr;
  ArcState saved_;
  float sweep_ = 0;
  int end_base_ = 1;
};

// A seed's circle has a radius of 10 pixels at least: on a speckled 200 dpi page the pieces
// of an arc of radius 1.8 mm (14 pixels) fit circles of 15 pixels or less, and most of its
// sweep was handed out as short lines.
bool SeedOk(const V_Record* r, std::int16_t s) {
  const V_LinkPixel& l = r->u.link;
  if (LinkCount(l.start_junction) >= 50 || LinkCount(l.end_junction) >= 50) return false;
  if ((r->type & (VR_DESEG_ARC_RUN | VR_DESEG_LINE_RUN_2)) != 0) return false;
  if (static_cast<int>(l.pntlength) * 6 / Width(l.width) < s) return false;
  return l.geom.circle.r >= 10;
}

// Length over width of a short line, in units of a fifth of its width.
int LengthRatio(const V_Record* r) { return r->u.link.pntlength / std::max(1, r->u.link.width / 5); }
bool ShortLine(const V_Record* r) {
  const int q = LengthRatio(r);
  return q >= 7 && q <= 25;
}

VrPoint NearerEnd(const V_Record* r, VrPoint to) {
  const VrPoint s = V_Start_point(r, false), e = V_End_point(r, false);
  return DistSq(s, to) <= DistSq(e, to) ? s : e;
}
VrPoint OtherEnd(const V_Record* r, VrPoint end) {
  const VrPoint s = V_Start_point(r, false);
  return Same(s, end) ? V_End_point(r, false) : s;
}

// The unowned short line of similar width whose nearer end lies closest to L's end at the
// given side, read through L's end window of length m.
V_Record* Neighbour(V_Record* line, bool start, std::int32_t m, const V_Record* chosen) {
  VrPoint polygon[5];
  int count = 0;
  End_read_window(line, start ? 1 : 0, polygon, &count, static_cast<std::int16_t>(std::min(m, 32767)));
  Open_locational_read(nullptr, polygon, count, 1, 0);
  const VrPoint end = start ? V_Start_point(line, false) : V_End_point(line, false);
  const int dw = std::max(20, line->u.link.width / 2);
  V_Record* best = nullptr;
  std::int64_t best_d = 0;
  while (V_Record* r = Next_locational_read()) {
    if (r == line || r == chosen || r->u.link.owner[0] != nullptr || !ShortLine(r)) continue;
    if (std::abs(static_cast<int>(r->u.link.width) - line->u.link.width) > dw) continue;
    const std::int64_t d = DistSq(NearerEnd(r, end), end);
    if (best == nullptr || d < best_d) {
      best = r;
      best_d = d;
    }
  }
  Close_locational_read();
  return best;
}

// Sets the pass's run up from the triple around `line`; false when it does not lie on one
// circle.
bool SetUpTriple(ArcPass& pass, V_Record* line) {
  V_Record* first = Neighbour(line, true, 2 * static_cast<std::int32_t>(line->u.link.pntlength), nullptr);
  if (first == nullptr) return false;
  V_Record* last = Neighbour(line, false, 2 * static_cast<std::int32_t>(line->u.link.pntlength), first);
  if (last == nullptr) return false;
  const VrPoint ls = V_Start_point(line, false), le = V_End_point(line, false);
  VrPoint first_near = NearerEnd(first, ls);
  VrPoint last_near = NearerEnd(last, le);
  const VrPoint fs = V_Start_point(first, false), lts = V_Start_point(last, false);
  const std::int64_t cross =
      static_cast<std::int64_t>(ls.x - fs.x) * (lts.y - ls.y) - static_cast<std::int64_t>(ls.y - fs.y) * (lts.x - ls.x);
  if (cross < 0) {
    std::swap(first, last);
    first_near = NearerEnd(first, le);
    last_near = NearerEnd(last, ls);
  }
  const VrPoint first_far = OtherEnd(first, first_near), last_far = OtherEnd(last, last_near);
  const int first_flag = Same(first_near, V_Start_point(first, false)) ? 1 : 0;
  const int last_flag = Same(last_near, V_End_point(last, false)) ? 1 : 0;
  // The line runs in the run's direction (from last toward first) when its end is the end
  // toward first, judged after any exchange of the neighbours. Taken from the line's end toward
  // the neighbour at its start before the exchange, the flag would be inverted wherever no
  // exchange is made, and combining would find the members' entry and exit junctions apart.
  const int line_flag = DistSq(le, first_near) < DistSq(ls, first_near) ? 1 : 0;

  const V_Straight& carrier = line->u.link.geom.line;
  vr_int cx = 0, cy = 0, r = 0;
  if (circle_through_3_points_int(first_far.x, first_far.y, carrier.x, carrier.y, last_far.x, last_far.y, &cx, &cy,
                                  &r) == 0) {
    return false;
  }
  const std::int64_t tolerance = Sq((first->u.link.width + 5) / 10);
  for (const V_Record* rec : {first, line, last}) {
    const V_Straight& k = rec->u.link.geom.line;
    for (const VrPoint q : {V_Start_point(rec, false), VrPoint{k.x, k.y}, V_End_point(rec, false)}) {
      if (static_cast<std::int64_t>(dist_sq_to_circle(q.x, q.y, cx, cy, r)) > tolerance) return false;
    }
  }
  // A circle that leaves the chord between the far ends by no more than the same tolerance
  // is three collinear lines, not an arc: it runs on along the gaps between them (the sides
  // of rectangles stacked a few millimetres apart came back as one wide arc over paper, and
  // the arc was withheld with its sides).
  const double half_chord_sq = static_cast<double>(DistSq(first_far, last_far)) / 4;
  const double radius = static_cast<double>(r);
  if (half_chord_sq < radius * radius &&
      radius - std::sqrt(radius * radius - half_chord_sq) <= std::sqrt(static_cast<double>(tolerance))) {
    return false;
  }

  ArcRun& run = pass.run;
  run.width = first->u.link.width;
  Clear_regres(&run.acc);
  for (const V_Record* rec : {first, line, last}) {
    if (rec->u.link.regres != nullptr) Sum_regres(&run.acc, rec->u.link.regres, &run.acc);
  }
  run.end = first_far;
  run.end_junction = first_flag == 0 ? first->u.link.start_junction : first->u.link.end_junction;
  run.start = last_far;
  run.start_junction = last_flag == 0 ? last->u.link.end_junction : last->u.link.start_junction;
  run.members[0] = first;
  run.members[1] = line;
  run.members[2] = last;
  run.flags[0] = first_flag;
  run.flags[1] = line_flag;
  run.flags[2] = last_flag;
  run.count = 3;
  run.front = 3;
  run.refit = false;
  pass.state.Set(cx, cy, r);
  for (const V_Record* rec : {first, line, last}) {
    const std::uint64_t chord = static_cast<std::uint64_t>(DistSq(V_Start_point(rec, false), V_End_point(rec, false)));
    if (chord > pass.state.chord_limit) return false;
  }
  return true;
}

}  // namespace

int Curved_end_window(const V_Circular& circle, VrPoint point, int start_side, std::int16_t length, VrPoint* polygon) {
  if (circle.r < 1) return 0;
  const double r = circle.r;
  const bool end_side = start_side == 0;
  const double w = std::max<int>(length, 10);
  double s0 = 10.0 / r;
  if (s0 > 0.42) s0 = std::sin(10.0 / r);
  const double c0 = std::sqrt(std::max(0.0, 1 - s0 * s0));
  const double vx = static_cast<double>(point.x) - circle.cx, vy = static_cast<double>(point.y) - circle.cy;
  double bx = end_side ? vx * c0 - vy * s0 : vx * c0 + vy * s0;
  double by = end_side ? vx * s0 + vy * c0 : vy * c0 - vx * s0;
  const double theta = (w - 10) / r;
  int n = static_cast<int>(theta * 12 / std::numbers::pi);
  n = std::clamp(n, 1, 12);
  double s = theta / n;
  if (theta > 0.42) s = std::sin(theta / n);
  const double c1 = std::sqrt(std::max(0.0, 1 - s * s));
  double h = std::min(10.0, r);
  auto at = [&circle](double x, double y) {
    return VrPoint{static_cast<std::int32_t>(std::lround(circle.cx + x)),
                   static_cast<std::int32_t>(std::lround(circle.cy + y))};
  };
  // Vertex k on the window's first edge and 2n + 1 - k on its second: outer then inner at
  // the end side, inner then outer at the start side.
  auto put = [&](int k) {
    const VrPoint outer = at(bx + bx * h / r, by + by * h / r);
    const VrPoint inner = at(bx - bx * h / r, by - by * h / r);
    polygon[k] = end_side ? outer : inner;
    polygon[2 * n + 1 - k] = end_side ? inner : outer;
  };
  put(0);
  for (int k = 1; k <= n; ++k) {
    const double x = bx, y = by;
    bx = end_side ? x * c1 + y * s : x * c1 - y * s;
    by = end_side ? y * c1 - x * s : x * s + y * c1;
    h = std::min(h + 20.0 / n, r);
    put(k);
  }
  return 2 * n + 2;
}

void Deseg_type_pass(std::int16_t t, std::uint16_t m, std::int16_t g, std::int16_t p, std::int16_t s) {
  Set_deseg_types(m);
  auto pass = std::make_unique<ArcPass>(g);
  V_Scan_start(static_cast<std::uint16_t>(1u << t), 0);
  while (V_Record* seed = V_Scan_next()) {
    Prefetch_next_link(seed);
    if (!SeedOk(seed, s)) continue;
    const V_Circular& c = seed->u.link.geom.circle;
    pass->state.Set(c.cx, c.cy, c.r);
    pass->Start(seed);
    pass->Grow(seed);
    pass->Commit(t, p, nullptr);
  }
  V_Scan_end();
  if (g > 0) Combining_cleanup(m);
  Purge_deleted_owners();
}

void Spatial_deseg_arcs(std::int16_t g) {
  if (g <= 0) return;
  Set_deseg_types(1u << V_LINE);
  auto pass = std::make_unique<ArcPass>(g);
  V_Scan_start(1u << V_LINE, 1);
  while (V_Record* line = V_Scan_next()) {
    if (!ShortLine(line) || !SetUpTriple(*pass, line)) continue;
    // The triple is grown from a composed record standing for it, which is never linked,
    // owned or read: it lives on the stack.
    V_Regres acc = pass->run.acc;
    V_Record seed{};
    const bool closed = pass->run.start_junction == pass->run.end_junction;
    seed.type = static_cast<std::uint16_t>((closed ? V_COMPOSED_CIRCLE : V_COMPOSED_ARC) << V_TYPE_SHIFT);
    V_LinkPixel& l = seed.u.link;
    l.width = pass->run.width;
    l.pntlength = static_cast<std::uint16_t>(std::min(acc.count, 32767));
    l.regres = &acc;
    l.start_junction = pass->run.start_junction;
    l.end_junction = pass->run.end_junction;
    V_Set_start_point(&seed, pass->run.start.x, pass->run.start.y);
    V_Set_end_point(&seed, pass->run.end.x, pass->run.end.y);
    l.geom.circle = V_Circular{pass->state.cx, pass->state.cy, pass->state.r};
    pass->Grow(&seed);
    pass->Commit(V_ARC, 10, &seed);
  }
  V_Scan_end();
  Combining_cleanup(kCandidateTypes);
  Purge_deleted_owners();
}
