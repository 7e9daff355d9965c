/*
 * Finds dashed lines, arcs and circles among composed records and applies their style. Each pass
 * gathers the end points of one owner's member pieces and deletes the pieces; the points are then
 * put in order along the owner's line or circle, which also fills in dash and gap lengths. The
 * longest run of regular dashes supplies a mean dash and gap, and these decide whether the owner
 * as a whole becomes dashed or is cut into solid and dashed pieces. The order of calls matters:
 * the run search needs ordered members with lengths, and the split needs the run lengths that the
 * search stores.
 */
#include "finish/line_styles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

#include "r2v/vrfgeom.h"
#include "database/database.h"
#include "database/integer_geometry.h"

namespace {

// Type codes must stay below 16, as a higher bit is lost in the cast to the 16-bit mask.
constexpr std::uint16_t Bit(int type) { return static_cast<std::uint16_t>(1u << type); }
constexpr std::uint16_t kStyledTypes = Bit(V_LINE) | Bit(V_LINE_ARC) | Bit(V_ARC) | Bit(V_COMPOSED_LINE) |
                                       Bit(V_CIRCLE) | Bit(V_COMPOSED_LINE_ARC) | Bit(V_COMPOSED_ARC) |
                                       Bit(V_COMPOSED_CIRCLE);

// Windows of a run of regular dashes.
constexpr int kMaxWindow = 20;
// These limits test only the member that opens a run. Later ones need only fit its windows, so a
// run opened by a dash of 240 may hold one of 260.
constexpr int kMinDash = 10, kMaxDash = 250, kMinGap = 5, kMaxGap = 125;
constexpr int kMinRun = 3;

// A member piece's first owner (the composed record it belongs to), in either layout.
V_Record* FirstOwner(V_Record* r) {
  if (V_Is_extended(r)) return r->u.xlink.owner;
  return r->u.link.owner[0];
}

// Line-like composed records (types 5 and 7) carry a line; the others a circle.
bool OnLineCarrier(const V_Record* owner) { return V_Type_in(owner, V_STRAIGHT_TYPES); }

std::int32_t RoundDist(std::int64_t dx, std::int64_t dy) {
  return static_cast<std::int32_t>(std::lround(std::hypot(static_cast<double>(dx), static_cast<double>(dy))));
}
std::int32_t RoundDist(VrPoint a, VrPoint b) { return RoundDist(std::int64_t{a.x} - b.x, std::int64_t{a.y} - b.y); }

VrPoint Start(const VrDashMember& m) { return {m.sx, m.sy}; }
VrPoint End(const VrDashMember& m) { return {m.ex, m.ey}; }
bool Same(VrPoint a, VrPoint b) { return a.x == b.x && a.y == b.y; }

void Turn(VrDashMember& m) {
  std::swap(m.sx, m.ex);
  std::swap(m.sy, m.ey);
}

// The arc length between two points of the owner's circle, the angle taken about the
// centre with the difference folded into (-pi, pi].
std::int32_t ArcDistance(VrPoint p, VrPoint q, const V_Record* owner) {
  const V_Circular& c = V_Circle_carrier(owner, V_Is_extended(owner));
  const double ap = normalize_angle(std::atan2(double(p.y) - c.cy, double(p.x) - c.cx));
  const double aq = normalize_angle(std::atan2(double(q.y) - c.cy, double(q.x) - c.cx));
  // Folding measures the shorter way round: at radius 100, angles of 350 and 10 degrees differ by
  // 340, which folds to -20 and gives 35 pixels.
  double d = ap - aq;
  while (d > std::numbers::pi) d -= 2 * std::numbers::pi;
  while (d <= -std::numbers::pi) d += 2 * std::numbers::pi;
  return std::abs(static_cast<std::int32_t>(std::lround(c.r * d)));
}

// Keeps the current object on the owner's object while the split pieces are made.
class CurrentObject {
 public:
  // A null object leaves the current one in place; the destructor puts back what was current at
  // construction in either case.
  explicit CurrentObject(V_Record* object) : saved_(V_Get_current_object()) {
    if (object != nullptr) V_Set_current_object(object);
  }
  CurrentObject(const CurrentObject&) = delete;
  CurrentObject& operator=(const CurrentObject&) = delete;
  ~CurrentObject() { V_Set_current_object(saved_); }

 private:
  V_Record* saved_;
};

bool IsPatternDash(const VrDashMember& m) { return m.run < 0; }

}  // namespace

void ExtractLineStyles(R2vAlignmentCallback callback) {
  for (;;) {
    VrMemberList list;
    V_Record* owner = nullptr;
    V_Record* owner_object = nullptr;
    V_Scan_start(kStyledTypes, 0);
    while (V_Record* r = V_Scan_next()) {
      V_Record* first = FirstOwner(r);
      if (first == nullptr) continue;
      // The first owned record met fixes the owner for this pass; pieces of other owners wait for
      // later passes.
      if (owner == nullptr) {
        owner = first;
        owner_object = V_Get_scan_object();
      }
      if (first != owner) continue;
      // The callback serves only as a switch: when it is null the pieces are deleted unrecorded.
      // The end points must be copied before the record is deleted.
      if (callback != nullptr) {
        const VrPoint s = V_Start_point(r), e = V_End_point(r);
        list.Append({s.x, s.y, e.x, e.y, 0, 0, 0});
      }
      V_Delete_record(r);
    }
    V_Scan_end();
    // A pass that gets beyond this has deleted at least one owned piece, and the new styled pieces
    // have no owner, so the outer loop runs out.
    if (owner == nullptr) return;
    if (callback != nullptr) {
      CurrentObject bind(owner_object);
      AnalyseDashPattern(&list, owner);
    }
  }
}

int AnalyseDashPattern(VrMemberList* list, V_Record* owner) {
  VrMemberList& m = *list;
  const std::int32_t n = m.size();
  if (n < kMinRun) return 0;
  if (OnLineCarrier(owner)) {
    OrderLineMembers(list);
  } else {
    OrderArcMembers(list, owner);
  }

  // Runs of members whose dashes and gaps stay within the windows set by a run's first.
  std::int32_t best_first = 0, best_length = 0;
  std::int32_t run_first = 0;
  std::int32_t dash_lo = 0, dash_hi = -1, gap_lo = 0, gap_hi = -1;
  bool stop = true;
  // Every member receives its run's length, at least 1, so that a negative value can later mark a
  // pattern dash. On a tie the earlier run stays the best.
  auto close_run = [&](std::int32_t end) {
    const std::int32_t length = end - run_first;
    for (std::int32_t i = run_first; i < end; ++i) m[i].run = length;
    if (length > best_length) {
      best_length = length;
      best_first = run_first;
    }
  };
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t q = m[i].dash, r = m[i].gap;
    if (stop || q < dash_lo || q > dash_hi) {
      if (i > 0) close_run(i);
      run_first = i;
      // The window is half the length either way, capped at 20: a dash of 30 admits 15 to 45, a
      // dash of 100 admits 80 to 120.
      const std::int32_t d = std::min(q / 2, kMaxWindow), e = std::min(r / 2, kMaxWindow);
      dash_lo = q - d;
      dash_hi = q + d;
      gap_lo = r - e;
      gap_hi = r + e;
      // An opening member that fails these tests stays a run of one, since the next member then
      // opens another. A dash of 60 with a gap of 9 fails, because 60 exceeds 6 * 9.
      stop = !(q >= kMinDash && q <= kMaxDash && r >= kMinGap && r <= kMaxGap && q <= 6 * r && r <= 2 * q);
    } else if (r < gap_lo || r > gap_hi) {
      // The dash fitted, so this member still belongs to the run; only the next one starts afresh.
      stop = true;
    }
  }
  close_run(n);
  if (best_length < kMinRun) return 0;

  std::int64_t dashes = 0, gaps = 0;
  for (std::int32_t i = best_first; i < best_first + best_length; ++i) {
    dashes += m[i].dash;
    // The gap after the run's last dash lies outside the pattern, hence the divisor best_length -
    // 1, which is at least 2 here. Dashes 30, 32 and 28 with gaps 10 and 12 give means of 30 and
    // 11.
    if (i + 1 < best_first + best_length) gaps += m[i].gap;
  }
  SplitByDashPattern(list, static_cast<std::int32_t>(dashes / best_length),
                     static_cast<std::int32_t>(gaps / (best_length - 1)), owner);
  return 1;
}

void OrderLineMembers(VrMemberList* list) {
  VrMemberList& m = *list;
  const std::int32_t n = m.size();
  if (n == 0) return;
  std::int32_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
  for (std::int32_t i = 0; i < n; ++i) {
    xmin = std::min({xmin, m[i].sx, m[i].ex});
    xmax = std::max({xmax, m[i].sx, m[i].ex});
    ymin = std::min({ymin, m[i].sy, m[i].ey});
    ymax = std::max({ymax, m[i].sy, m[i].ey});
  }
  const bool along_x = std::int64_t{xmax} - xmin >= std::int64_t{ymax} - ymin;
  auto key = [along_x](const VrDashMember& e) { return along_x ? e.sx : e.sy; };
  for (std::int32_t i = 0; i < n; ++i) {
    // Turning must come before the sort, whose key is the start coordinate.
    if (along_x ? m[i].ex < m[i].sx : m[i].ey < m[i].sy) Turn(m[i]);
  }
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t best = i;
    for (std::int32_t k = i + 1; k < n; ++k) {
      if (key(m[k]) < key(m[best])) best = k;
    }
    std::swap(m[i], m[best]);
  }
  for (std::int32_t i = 0; i < n; ++i) {
    m[i].dash = RoundDist(Start(m[i]), End(m[i]));
    m[i].gap = i + 1 < n ? RoundDist(End(m[i]), Start(m[i + 1])) : 0;
  }
}

void OrderArcMembers(VrMemberList* list, V_Record* owner) {
  VrMemberList& m = *list;
  const std::int32_t n = m.size();
  if (n == 0) return;
  const VrPoint origin = V_Start_point(owner);
  std::int32_t front = -1;
  // A member ending on the owner's start is looked for first and turned; one starting there is
  // taken only if none ends there. With neither, the first member listed stays in front.
  for (std::int32_t i = 0; i < n && front < 0; ++i) {
    if (Same(End(m[i]), origin)) {
      Turn(m[i]);
      front = i;
    }
  }
  for (std::int32_t i = 0; i < n && front < 0; ++i) {
    if (Same(Start(m[i]), origin)) front = i;
  }
  if (front > 0) std::swap(m[0], m[front]);

  // Members 0 to j are final; the one with the nearest free end follows. These are straight
  // distances, and on a tie the earlier candidate, and its start before its end, wins.
  for (std::int32_t j = 0; j + 1 < n; ++j) {
    const VrPoint from = End(m[j]);
    std::int32_t best = -1, best_dist = INT32_MAX;
    bool turn = false;
    for (std::int32_t k = j + 1; k < n; ++k) {
      const std::int32_t ds = RoundDist(Start(m[k]), from);
      if (ds < best_dist) {
        best = k;
        best_dist = ds;
        turn = false;
      }
      const std::int32_t de = RoundDist(End(m[k]), from);
      if (de < best_dist) {
        best = k;
        best_dist = de;
        turn = true;
      }
    }
    std::swap(m[j + 1], m[best]);
    if (turn) Turn(m[j + 1]);
  }
  for (std::int32_t i = 0; i < n; ++i) {
    m[i].dash = ArcDistance(Start(m[i]), End(m[i]), owner);
    m[i].gap = i + 1 < n ? ArcDistance(End(m[i]), Start(m[i + 1]), owner) : 0;
  }
}

void SplitByDashPattern(VrMemberList* list, std::int32_t mean_dash, std::int32_t mean_gap, V_Record* owner) {
  VrMemberList& m = *list;
  const std::int32_t n = m.size();
  // With a mean dash of 30, t is 20, so lengths from 10 to 50 count as pattern dashes, in
  // whichever run they lie.
  const std::int32_t t = static_cast<std::int32_t>(std::lround(0.66 * mean_dash));
  const std::int32_t lo = mean_dash - t, hi = mean_dash + t;
  const std::int32_t reach = mean_dash + mean_gap;
  bool long_dash = false;
  for (std::int32_t i = 0; i < n; ++i) {
    if (m[i].dash > hi) {
      long_dash = true;
    } else if (m[i].dash >= lo) {
      m[i].run = -m[i].run;
    }
  }
  // Members shorter than lo do not prevent this: without one longer than hi the whole owner is
  // dashed and no pieces are made.
  if (!long_dash) {
    owner->cls = 1;
    return;
  }

  // From here on cur is where the last piece ended, so each new piece starts where the previous
  // one stopped.
  VrPoint cur = Start(m[0]);
  std::int32_t i = 0;
  for (;;) {
    VrPoint prev = cur;
    while (i < n && !IsPatternDash(m[i])) ++i;
    if (i == n) break;
    // The solid stretch ends one pattern period before the first dash of the dashed stretch.
    cur = Start(m[i]);
    std::int32_t back = 0;
    if (i > 0) {
      back = m[i - 1].dash + m[i - 1].gap;
      // A short fragment just before the dash may not fill a period, so earlier members are added
      // until back reaches lo; the cap at reach then limits a long solid member to one period.
      for (std::int32_t k = i - 1; back < lo && k > 0; --k) back += m[k - 1].gap + m[k - 1].dash;
      back = std::min(back, reach);
    }
    if (back > 0) cur = MoveAlongCarrier(prev, cur, back, -1, owner);
    // When the first member is a dash both points are equal and no solid piece results.
    CreateStyledPiece(prev, cur, 0, owner);

    // The dashed stretch runs one period past its last dash.
    prev = cur;
    while (i < n && IsPatternDash(m[i])) ++i;
    // The stretch holds at least one dash, so i - 1 is a valid index here and in the loop below.
    cur = End(m[i - 1]);
    std::int32_t ahead = 0;
    for (std::int32_t k = i; k < n && ahead < lo; ++k) ahead += m[k - 1].gap + m[k].dash;
    ahead = std::min(ahead, reach);
    if (ahead > 0) cur = MoveAlongCarrier(prev, cur, ahead, +1, owner);
    CreateStyledPiece(prev, cur, 1, owner);
  }
  // What remains after the last dashed stretch is solid; nothing remains when that stretch ended
  // the list.
  if (!Same(cur, End(m[n - 1]))) CreateStyledPiece(cur, End(m[n - 1]), 0, owner);
  owner->cls = 255;
}

VrPoint MoveAlongCarrier(VrPoint from, VrPoint point, std::int32_t distance, int direction, const V_Record* owner) {
  if (OnLineCarrier(owner)) {
    const double dx = double(point.x) - from.x, dy = double(point.y) - from.y;
    const double length = std::hypot(dx, dy);
    if (length == 0) return point;
    // From (0, 0) to (100, 0), a distance of 41 with direction -1 gives s = -0.41 and the point
    // (59, 0).
    const double s = direction * double(distance) / length;
    return {static_cast<std::int32_t>(std::lround(point.x + s * dx)),
            static_cast<std::int32_t>(std::lround(point.y + s * dy))};
  }
  const V_Circular& c = V_Circle_carrier(owner, V_Is_extended(owner));
  if (c.r <= 0) return point;
  // The y arguments are swapped so that the angle is measured with y upwards, matching the minus
  // sign in the returned y. On a circle `from` plays no part.
  const double phi = angle_of_vector(c.cx, point.y, point.x, c.cy);
  const double psi = phi + direction * double(distance) / c.r;
  // Both coordinates from the angle: the x taken as round(R sin psi) / tan psi would
  // magnify the rounding of y near the horizontal diameter.
  return {static_cast<std::int32_t>(c.cx + std::lround(c.r * std::cos(psi))),
          static_cast<std::int32_t>(c.cy - std::lround(c.r * std::sin(psi)))};
}

void CreateStyledPiece(VrPoint from, VrPoint to, int cls, const V_Record* owner) {
  if (Same(from, to)) return;
  std::int16_t type = V_LINE;
  if (V_Type(owner) == V_COMPOSED_ARC) type = V_ARC;
  if (V_Type(owner) == V_COMPOSED_CIRCLE) type = V_CIRCLE;
  V_Record* piece = V_Create_record(type);
  const bool ext = V_Is_extended(owner);
  // The flag must agree with ext, which selects the carrier layout written below.
  if (ext) piece->type |= V_EXTENDED;
  piece->cls = static_cast<std::uint8_t>(cls);
  piece->u.link.width = owner->u.link.width;
  V_Set_start_point(piece, from.x, from.y);
  V_Set_end_point(piece, to.x, to.y);
  if (type == V_LINE) {
    V_Straight& line = V_Line_carrier(piece, ext);
    line.x = static_cast<std::int32_t>((std::int64_t{from.x} + to.x) / 2);
    line.y = static_cast<std::int32_t>((std::int64_t{from.y} + to.y) / 2);
    UnitDirection(std::int64_t{from.x} - to.x, std::int64_t{from.y} - to.y, &line.dx, &line.dy);
  } else {
    V_Circle_carrier(piece, ext) = V_Circle_carrier(owner, ext);
  }
  V_Link_record(piece);
}
