// Where the link ends of one junction go: one common point, a compromise point, or each
// end on its own carrier with the junction broken up; and the junctions with crossing
// records.
#include <algorithm>
#include <cmath>
#include <optional>

#include "junctions/junctions.h"
#include "junctions/junction_utilities.h"

using namespace vrjunc;

namespace {

struct Pt {
  vr_int x, y;
};

// A fixed link keeps its carrier: the rules look for meeting points on that carrier and make the
// other link give way.
bool Fixed(const V_Record* r) { return (r->type & VJ_FIXED) != 0; }
bool Marked(const V_Record* r, std::uint16_t f) { return (r->type & f) != 0; }
// The flags share the type word with other bits, so they are set and cleared bit by bit.
void Mark(V_Record* r, std::uint16_t f) { r->type |= f; }
void Unmark(V_Record* r, std::uint16_t f) { r->type &= static_cast<std::uint16_t>(~f); }
bool LineCarrier(const V_Record* r) { return V_Type_in(r, V_STRAIGHT_TYPES); }

// Half the junction's width, squared. Widths are in fifths of a pixel and coordinates in 1024ths,
// so a width of 20 is 4 pixels and gives a reach of 2048 units.
double JunctionReachSq(const V_Record* j) { return Sq((Width(j) / 10) * 1024.0); }
// Two full stroke widths, squared: a width of 20 reaches 8192 units, or 8 pixels.
double EndReachSq(const V_Record* link) { return Sq((Width(link) / 5) * 2048.0); }
bool WithinCarrier(Pt p, const V_Record* link) { return dist_sq_to_record(p.x, p.y, link) <= Link_tolerance_sq(link); }
double DistToEndAt(Pt p, const V_Record* link, const V_Record* j) {
  const VrPoint e = End_at(link, j);
  return dist_sq(p.x, p.y, e.x, e.y);
}
// Is the link's end at j its end nearer to p?
bool NearerEndAt(Pt p, const V_Record* link, const V_Record* j) {
  // Turns down a crossing that belongs to the link's far end. A link with both ends at j passes
  // whichever end is nearer.
  const VrPoint s = V_Start_point(link, true), e = V_End_point(link, true);
  const bool start_nearer = point_is_nearer(p.x, p.y, s.x, s.y, e.x, e.y);
  return start_nearer ? X(link).start_junction == j : X(link).end_junction == j;
}
double DistToNearestEnd(Pt p, const V_Record* link) { return dist_sq_to_nearest_end(p.x, p.y, link); }

// Projection onto a record's carrier, in range only.
std::optional<Pt> Project(Pt p, const V_Record* link) {
  Pt q{};
  // Code 2 is a foot outside the coordinate range. Snap_link_end_to_carrier clamps such a foot,
  // but here it counts as none.
  if (project_point_on_record(p.x, p.y, link, &q.x, &q.y) != 1) return std::nullopt;
  return q;
}

// Finds a meeting point on the line through (px, py) with direction (ux, uy). It tries the middle
// between that point and the foot of the junction's centre, then the foot itself, then the average
// of the feet of the two link ends. The first one within tolerance of both carriers wins.
std::optional<Pt> MeetOnLine(V_Record* j, V_Record* a, V_Record* b, vr_int px, vr_int py, vr_int ux, vr_int uy) {
  const double ta = Link_tolerance_sq(a), tb = Link_tolerance_sq(b);
  const VrPoint c = V_Junction_centre(j);
  auto on_both = [&](Pt p) { return dist_sq_to_record(p.x, p.y, a) <= ta && dist_sq_to_record(p.x, p.y, b) <= tb; };
  Pt q{};
  if (project_point_on_line(c.x, c.y, px, py, ux, uy, &q.x, &q.y) != 0) {
    const Pt m{Mid(px, q.x), Mid(py, q.y)};
    // The distances are squared, so the factor 16 allows four times the link tolerance from the
    // nearest end. It keeps the middle point from landing far along the carriers, where they may
    // still run close together.
    if (In_range(m.x, m.y) && DistToNearestEnd(m, a) <= 16 * ta && DistToNearestEnd(m, b) <= 16 * tb && on_both(m)) {
      return m;
    }
    if (In_range(q.x, q.y) && on_both(q)) return q;
  }
  std::int64_t sx = 0, sy = 0;
  int k = 0;
  for (V_Record* r : {a, b}) {
    const VrPoint e = End_at(r, j);
    Pt f{};
    // An end without a foot is left out, so the average may rest on a single end.
    if (project_point_on_line(e.x, e.y, px, py, ux, uy, &f.x, &f.y) == 0) continue;
    sx += f.x;
    sy += f.y;
    ++k;
  }
  if (k == 0) return std::nullopt;
  const Pt avg{static_cast<vr_int>(sx / k), static_cast<vr_int>(sy / k)};
  if (In_range(avg.x, avg.y) && on_both(avg)) return avg;
  return std::nullopt;
}

// Finds a meeting point on the fixed circle. The crossing of the two carriers, moved onto the
// circle, is preferred if it is near an end of both links; otherwise the junction's centre is
// moved onto the circle. Both candidates must lie within tolerance of both carriers.
std::optional<Pt> MeetOnCircle(V_Record* j, V_Record* fixed, V_Record* other) {
  const V_Circular& c = X(fixed).geom.circle;
  const double ta = Link_tolerance_sq(fixed), tb = Link_tolerance_sq(other);
  auto on_both = [&](Pt p) {
    return dist_sq_to_record(p.x, p.y, fixed) <= ta && dist_sq_to_record(p.x, p.y, other) <= tb;
  };
  Pt p{};
  if (intersect_records(j, fixed, other, &p.x, &p.y) != 0) {
    Pt q{};
    if (project_point_on_circle(p.x, p.y, c.cx, c.cy, c.r, &q.x, &q.y) != 0 && In_range(q.x, q.y) &&
        DistToNearestEnd(q, fixed) <= 16 * ta && DistToNearestEnd(q, other) <= 16 * tb && on_both(q)) {
      return q;
    }
  }
  const VrPoint jc = V_Junction_centre(j);
  Pt q{};
  if (project_point_on_circle(jc.x, jc.y, c.cx, c.cy, c.r, &q.x, &q.y) != 0 && In_range(q.x, q.y) && on_both(q)) {
    return q;
  }
  return std::nullopt;
}

// With one fixed link the meeting is sought on that link's line or circle, and with none on the
// midline between the two carriers, so that both give way. Two fixed links have no compromise, as
// neither may move.
std::optional<Pt> FixedPairMeeting(V_Record* j, V_Record* a, V_Record* b) {
  if (Fixed(a) && Fixed(b)) return std::nullopt;
  if (Fixed(a) || Fixed(b)) {
    V_Record* f = Fixed(a) ? a : b;
    V_Record* o = f == a ? b : a;
    if (V_Type_in(f, kBasicLines) || LineCarrier(f)) {
      const V_Straight& l = X(f).geom.line;
      return MeetOnLine(j, a, b, l.x, l.y, l.dx, l.dy);
    }
    return MeetOnCircle(j, f, o);
  }
  vr_int px, py;
  std::int16_t ux, uy;
  if (midline_of_records(a, b, &px, &py, &ux, &uy) == 0) return std::nullopt;
  return MeetOnLine(j, a, b, px, py, ux, uy);
}

// With one fixed link, the foot of the point on that link's carrier is the sole candidate. With
// two free links the middle of the two feet comes first: feet at (1000, 2000) and (1040, 2000)
// give (1020, 2000). The point itself is the second choice.
std::optional<Pt> MeetNearPoint(V_Record* a, V_Record* b, Pt point) {
  if (Fixed(a) && Fixed(b)) return std::nullopt;
  auto on_both = [&](Pt p) { return WithinCarrier(p, a) && WithinCarrier(p, b); };
  if (Fixed(a) || Fixed(b)) {
    const std::optional<Pt> c = Project(point, Fixed(a) ? a : b);
    if (c && on_both(*c)) return c;
    return std::nullopt;
  }
  Pt pa{}, pb{};
  const bool ok = project_point_on_record(point.x, point.y, a, &pa.x, &pa.y) != 0 &&
                  project_point_on_record(point.x, point.y, b, &pb.x, &pb.y) != 0;
  if (!ok) return std::nullopt;
  const Pt c{Mid(pa.x, pb.x), Mid(pa.y, pb.y)};
  if (In_range(c.x, c.y) && on_both(c)) return c;
  if (In_range(point.x, point.y) && on_both(point)) return point;
  return std::nullopt;
}

std::optional<Pt> CentreMeeting(V_Record* j, V_Record* a, V_Record* b) {
  const VrPoint c = V_Junction_centre(j);
  return MeetNearPoint(a, b, {c.x, c.y});
}
std::optional<Pt> EndMidpointMeeting(V_Record* j, V_Record* a, V_Record* b) {
  const VrPoint ea = End_at(a, j), eb = End_at(b, j);
  return MeetNearPoint(a, b, {Mid(ea.x, eb.x), Mid(ea.y, eb.y)});
}

// The fixed-pair, junction-centre and end-midpoint meetings in the order that suits the pair.
std::optional<Pt> AnyMeeting(V_Record* j, V_Record* a, V_Record* b, bool arcs_first) {
  std::optional<Pt> p;
  // The first success wins, so the order decides where several meetings exist. The midpoint of the
  // ends comes last in both orders because it follows the traced ends, which may stop short of the
  // junction.
  if (arcs_first) {
    if (!(p = CentreMeeting(j, a, b))) p = FixedPairMeeting(j, a, b);
  } else {
    if (!(p = FixedPairMeeting(j, a, b))) p = CentreMeeting(j, a, b);
  }
  if (!p) p = EndMidpointMeeting(j, a, b);
  return p;
}

// A line that nearly touches an arc at the junction (a fillet's side) without touching it
// exactly: their carriers cross, if at all, at so shallow an angle that a fraction of a pixel
// across the line slides the crossing along it, and an arc refitted through that end leaves
// its ink. The two meet where the line touches the circle (the foot of the centre on the
// line, moved onto the circle), neither refitted through it, when that point is within the
// end reach of both ends. `loose`: the carrier may miss touching by up to a stroke, for a
// crossing that lies beyond the ends' reach.
std::optional<Pt> TangentMeeting(V_Record* j, V_Record* a, V_Record* b, bool loose = false) {
  constexpr std::uint16_t kArcs = Bit(V_ARC) | Bit(V_COMPOSED_ARC);
  V_Record* line = LineCarrier(a) ? a : LineCarrier(b) ? b : nullptr;
  V_Record* arc = V_Type_in(a, kArcs) ? a : V_Type_in(b, kArcs) ? b : nullptr;
  if (line == nullptr || arc == nullptr || !V_Is_extended(line) || !V_Is_extended(arc)) return std::nullopt;
  const V_Straight& l = X(line).geom.line;
  const V_Circular& c = X(arc).geom.circle;
  // The direction is stored as a unit vector times 32767. Dividing restores unit length, so t is a
  // distance along the line in coordinate units.
  const double ux = l.dx / 32767.0, uy = l.dy / 32767.0;
  const double t = (static_cast<double>(c.cx) - l.x) * ux + (static_cast<double>(c.cy) - l.y) * uy;
  const double fx = l.x + t * ux, fy = l.y + t * uy;
  const double d = std::hypot(fx - c.cx, fy - c.cy);
  // Within a quarter of the stroke (at least a pixel) of touching, or loose a stroke, on an
  // arc of at least two strokes' radius; widths are in fifths of a pixel.
  const double misfit = std::abs(d - c.r), width = Width(arc) / 5.0 * 1024;
  // With an arc width of 20, or 4096 units, the misfit may be 1024, or 4096 if loose, and the
  // radius must be at least 8192. If d is zero the foot lies on the centre, which gives no
  // direction in which to move it onto the circle and would divide by zero below.
  if (d <= 0 || c.r < 2 * width || misfit > std::max(1024.0, loose ? width : width / 4)) return std::nullopt;
  const Pt p{static_cast<vr_int>(std::lround(c.cx + (fx - c.cx) * c.r / d)),
             static_cast<vr_int>(std::lround(c.cy + (fy - c.cy) * c.r / d))};
  if (!In_range(p.x, p.y) || DistToEndAt(p, line, j) > EndReachSq(line) || DistToEndAt(p, arc, j) > EndReachSq(arc)) {
    return std::nullopt;
  }
  return p;
}

// Moves the end onto its carrier but takes back the placed flag that the move sets, so that later
// checks still treat the end as having found no partner.
void SnapUnplaced(V_Record* j, V_Record* link) {
  Snap_link_end_to_carrier(j, link);
  Clear_link_end_placed(j, link);
}

}  // namespace

// --- Placing --------------------------------------------------------------------------

void Set_link_end(V_Record* j, V_Record* link, vr_int x, vr_int y, bool exact, V_Record* other) {
  // Callers pass exact as true for a point that may lie off the link's carrier, such as an average
  // or a clamped foot, and as false for a crossing of carriers, through which the link need not be
  // refitted. The flags are added and not cleared here, so a later inexact placing does not remove
  // an earlier exact mark.
  const bool start = At_start(link, j);
  SetPoint(link, start, x, y);
  link->type |= start ? (VJ_START_PLACED | (exact ? VJ_START_EXACT : 0)) : (VJ_END_PLACED | (exact ? VJ_END_EXACT : 0));
  VrJunctionWork& w = Work();
  // A link has at most one recorded move. A second placing overwrites the first, even when other
  // is null, so the list holds the latest position.
  for (int i = 0; i < w.nmoves; ++i) {
    if (w.moves[i].link == link) {
      w.moves[i] = {x, y, link, other};
      return;
    }
  }
  // Moves without a target record are not added. When the list is full the end is still moved, but
  // later steps that read the moves do not see it.
  if (other != nullptr && w.nmoves < VR_JUNCTION_MOVES) w.moves[w.nmoves++] = {x, y, link, other};
}

void Clear_link_end_placed(V_Record* j, V_Record* link) { Unmark(link, Placed_flag(link, j)); }

void Snap_link_end_to_carrier(V_Record* j, V_Record* link) {
  const VrPoint e = End_at(link, j);
  Pt q{};
  const int code = project_point_on_record(e.x, e.y, link, &q.x, &q.y);
  if (code == 0) return;
  // A clamped foot may no longer lie on the carrier, hence exact. With code 0 there is no foot,
  // and the end stays where it is.
  if (code == 2) {
    Set_link_end(j, link, Clamp(q.x), Clamp(q.y), true, nullptr);
  } else {
    Set_link_end(j, link, q.x, q.y, false, nullptr);
  }
}

// A point is near if it lies within half the junction's width of the centre, or on the stroke of a
// link in the current work list. The work list must therefore hold the links of j when this is
// called.
bool Point_near_junction(vr_int x, vr_int y, V_Record* j) {
  const VrPoint c = V_Junction_centre(j);
  if (dist_sq(x, y, c.x, c.y) <= JunctionReachSq(j)) return true;
  const VrJunctionWork& w = Work();
  for (int i = 0; i < w.nlinks; ++i) {
    const V_Record* l = w.links[i];
    if (WithinCarrier({x, y}, l) && point_within_record(x, y, l)) return true;
  }
  return false;
}

namespace {

// How much farther than the end reach two straight links' carriers may cross beyond their
// ends at j: where two strokes meet at an acute angle their ink runs together, the traced
// ends stop where the strokes part, and the apex lies about half a stroke over the sine of
// half the angle beyond them. 1 for a wide angle or an arc, at most 4.
double ApexReachScale(const V_Record* j, const V_Record* a, const V_Record* b) {
  auto straight = [](const V_Record* r) { return V_Type_in(r, kBasicLines) || LineCarrier(r); };
  if (!straight(a) || !straight(b)) return 1;
  // The links' directions away from j.
  auto away = [j](const V_Record* r, double* ux, double* uy) {
    const VrPoint e = End_at(r, j);
    const VrPoint f = At_start(r, j) ? V_End_point(r, true) : V_Start_point(r, true);
    const double dx = static_cast<double>(f.x) - e.x, dy = static_cast<double>(f.y) - e.y, len = std::hypot(dx, dy);
    // A link without length has no direction; the scale then stays 1.
    if (len <= 0) return false;
    *ux = dx / len, *uy = dy / len;
    return true;
  };
  double ax, ay, bx, by;
  if (!away(a, &ax, &ay) || !away(b, &bx, &by)) return 1;
  // Half the angle comes from the dot product without an arc cosine. At 60 degrees the product is
  // 0.5, the half sine 0.5 and the scale 2; at 180 degrees the scale is 1. The floor of 0.25
  // avoids a division by zero for parallel strokes and sets the limit of 4.
  const double half_sine = std::sqrt(std::max(0.0, (1 - (ax * bx + ay * by)) / 2));
  return std::clamp(1 / std::max(half_sine, 0.25), 1.0, 4.0);
}

}  // namespace

// Returns the code of the crossing, or 0 if it is out of range, at a far end or beyond the reach.
// The outputs are written only on success, so a caller must test the code before using them.
int Intersect_link_pair(V_Record* j, V_Record* a, V_Record* b, vr_int* ox, vr_int* oy) {
  Pt p{};
  const int code = intersect_records(j, a, b, &p.x, &p.y);
  if (code == 0 || !NearerEndAt(p, a, j) || !NearerEndAt(p, b, j) || !In_range(p.x, p.y)) return 0;
  // A code 2 point is treated as one that may miss the carriers. A single fixed link draws it onto
  // its own carrier; two fixed links cannot both be satisfied, so the crossing is dropped.
  if (code == 2 && (Fixed(a) || Fixed(b))) {
    if (Fixed(a) && Fixed(b)) return 0;
    const std::optional<Pt> q = Project(p, Fixed(a) ? a : b);
    if (!q) return 0;
    p = *q;
  }
  // Squared because the reaches it multiplies are squared: a scale of 2 becomes a factor of 4.
  const double apex = Sq(ApexReachScale(j, a, b));
  if (!Point_near_junction(p.x, p.y, j) &&
      !(DistToEndAt(p, a, j) <= EndReachSq(a) * apex && DistToEndAt(p, b, j) <= EndReachSq(b) * apex)) {
    return 0;
  }
  *ox = p.x;
  *oy = p.y;
  return code;
}

// --- Rules ----------------------------------------------------------------------------

void Resolve_two_links(V_Record* j, V_Record* a, V_Record* b) {
  // Tries a tangent meeting first unless the crossing has code 2, then the crossing itself, then a
  // compromise point. If none exists, both ends are snapped to their own carriers and left
  // unplaced, which tells the caller that the links do not meet.
  Pt p{};
  bool exact = false;
  std::optional<Pt> meet;
  const int code = Intersect_link_pair(j, a, b, &p.x, &p.y);
  if (code != 2) {
    // Of two crossings of a line's carrier and a circle it runs along within a stroke, the
    // nearer to the ends can lie many strokes beyond them, and which is nearer turns on a
    // pixel: a line ending where it touches a slot's end took 8 degrees of the arc.
    const bool far = code == 1 && (DistToEndAt(p, a, j) > EndReachSq(a) || DistToEndAt(p, b, j) > EndReachSq(b));
    if (const std::optional<Pt> touch = TangentMeeting(j, a, b, far)) {
      Set_link_end(j, a, touch->x, touch->y, false, nullptr);
      Set_link_end(j, b, touch->x, touch->y, false, nullptr);
      return;
    }
  }
  if (code != 0) {
    meet = p;
    exact = code == 2;
  } else {
    const bool arcs = V_Type_in(a, kArcKinds) && V_Type_in(b, kArcKinds);
    meet = AnyMeeting(j, a, b, arcs);
    // A compromise point need not lie on either carrier, so free links are marked exact. A fixed
    // link is left out of that below, because its carrier must stay as it is.
    exact = true;
  }
  if (!meet) {
    SnapUnplaced(j, a);
    SnapUnplaced(j, b);
    return;
  }
  Set_link_end(j, a, meet->x, meet->y, exact && !Fixed(a), nullptr);
  Set_link_end(j, b, meet->x, meet->y, exact && !Fixed(b), nullptr);
}

// Looks for one point shared by as many links as possible. Links that do not fit keep their ends
// unplaced, which is what Split_crowded_junction looks for.
void Resolve_many_links(V_Record* j) {
  VrJunctionWork& w = Work();
  V_Record* fixed[2] = {};
  int nfixed = 0;
  for (int i = 0; i < w.nlinks; ++i) {
    if (!Fixed(w.links[i])) continue;
    // The count runs past two although just two records are stored, so that three or more fixed
    // links can be told apart. Nothing is placed for those.
    if (nfixed < 2) fixed[nfixed] = w.links[i];
    ++nfixed;
  }
  if (nfixed >= 3) return;
  // Two fixed links settle the point by their crossing. Another link joins it if its carrier
  // passes within tolerance, and is then marked exact.
  if (nfixed == 2) {
    Pt p{};
    if (Intersect_link_pair(j, fixed[0], fixed[1], &p.x, &p.y) == 0) return;
    Set_link_end(j, fixed[0], p.x, p.y, false, nullptr);
    Set_link_end(j, fixed[1], p.x, p.y, false, nullptr);
    for (int i = 0; i < w.nlinks; ++i) {
      V_Record* l = w.links[i];
      if (l != fixed[0] && l != fixed[1] && WithinCarrier(p, l)) Set_link_end(j, l, p.x, p.y, true, nullptr);
    }
    return;
  }
  V_Record* f = nfixed == 1 ? fixed[0] : nullptr;
  struct Contribution {
    double x = 0, y = 0, weight = 0;
    bool any = false;
  };
  // Indexed like w.links, so a link's share can be subtracted again when it is set aside.
  Contribution c[VR_JUNCTION_LINKS];
  for (int i = 0; i < w.nlinks; ++i) {
    V_Record* l = w.links[i];
    if (l == f) continue;
    for (int k = 0; k < w.nlinks; ++k) {
      V_Record* m = w.links[k];
      // With a fixed link, only crossings with that link count. Without one, a pair is met twice,
      // once from either side, so both links get a share.
      if (m == l || (f != nullptr && m != f)) continue;
      Pt p{};
      if (intersect_records(j, l, m, &p.x, &p.y) == 0) continue;
      if (!NearerEndAt(p, m, j) || !Point_near_junction(p.x, p.y, j)) continue;
      // Long links weigh more because their carriers are better determined. Without a fixed link
      // the weight is the geometric mean: lengths 4 and 9 give 6, times 1024.
      const double weight = f != nullptr
                                ? static_cast<double>(Link_length(l)) * 1024
                                : std::floor(std::sqrt(static_cast<double>(Link_length(l)) * Link_length(m))) * 1024;
      c[i].x += p.x * weight;
      c[i].y += p.y * weight;
      c[i].weight += weight;
      c[i].any = true;
    }
  }
  // The fixed link gets no contribution of its own but counts as a participant, so one crossing
  // link is enough to reach two.
  int k = f != nullptr ? 1 : 0;
  double sx = 0, sy = 0, total = 0;
  for (int i = 0; i < w.nlinks; ++i) {
    if (!c[i].any) continue;
    ++k;
    sx += c[i].x;
    sy += c[i].y;
    total += c[i].weight;
  }
  Pt p{};
  const VrPoint centre = V_Junction_centre(j);
  // Averages the crossings, sets aside the links whose carriers miss the average, takes out their
  // shares and averages again. A pass that sets none aside ends the loop, so p then fits the links
  // that remain.
  while (total != 0 && k >= 2) {
    p = {static_cast<vr_int>(sx / total), static_cast<vr_int>(sy / total)};
    // An average more than half the junction's width from the centre sets aside every remaining
    // link, so nothing is placed.
    const bool far = dist_sq(p.x, p.y, centre.x, centre.y) > JunctionReachSq(j);
    bool any = false;
    for (int i = 0; i < w.nlinks; ++i) {
      V_Record* l = w.links[i];
      if (Marked(l, VJ_ASIDE) || (!far && WithinCarrier(p, l))) continue;
      Mark(l, VJ_ASIDE);
      any = true;
      if (c[i].any) {
        sx -= c[i].x;
        sy -= c[i].y;
        total -= c[i].weight;
        --k;
      }
    }
    if (!any) break;
  }
  // The count is tested besides the total because subtracting in floating point can leave a small
  // remainder after the last share is gone.
  if (total != 0 && k >= 2 && In_range(p.x, p.y)) {
    for (int i = 0; i < w.nlinks; ++i) {
      V_Record* l = w.links[i];
      if (!Marked(l, VJ_ASIDE)) Set_link_end(j, l, p.x, p.y, l != f, nullptr);
    }
  }
  // The mark is reused by other steps, so it must not outlast this one.
  for (int i = 0; i < w.nlinks; ++i) Unmark(w.links[i], VJ_ASIDE);
}

// Breaks the junction up. Ends that already have a place are gathered in one new junction, at the
// position of the last of them. Every other link then looks for its best partner among the links,
// or gets an end junction of its own.
void Split_crowded_junction(V_Record* j) {
  VrJunctionWork& w = Work();
  V_Record* placed[VR_JUNCTION_LINKS];
  int nplaced = 0;
  for (int i = 0; i < w.nlinks; ++i) {
    if (Placed_at(w.links[i], j)) placed[nplaced++] = w.links[i];
  }
  if (nplaced > 0) {
    const VrPoint e = End_at(placed[nplaced - 1], j);
    V_Record* n = New_junction(e.x, e.y, nplaced);
    for (int i = 0; i < nplaced; ++i) V_Set_topo_ref(n, static_cast<std::int16_t>(i), placed[i]);
  }
  for (int i = 0; i < w.nlinks; ++i) {
    V_Record* a = w.links[i];
    // Tested again for each link, because an earlier round may have placed this one as the partner
    // in a corner.
    if (IndexOf(placed, nplaced, a) >= 0 || Placed_at(a, j)) continue;
    const VrPoint ea = End_at(a, j);
    V_Record* best = nullptr;
    Pt best_p{};
    bool best_is_t = false;
    for (int k = 0; k < w.nlinks; ++k) {
      V_Record* b = w.links[k];
      if (b == a) continue;
      Pt p{};
      if (intersect_records(j, a, b, &p.x, &p.y) == 0 || !In_range(p.x, p.y) || !NearerEndAt(p, a, j)) continue;
      // Four stroke widths of b, squared: a width of 20 gives 16384 units, or 16 pixels.
      const double reach = Sq((Width(b) / 5) * 4 * 1024.0);
      const double da = dist_sq(ea.x, ea.y, p.x, p.y);
      if (!(da < reach)) continue;
      // A meeting inside b's extent is a T even as the first candidate and even near b's end: b
      // is split there and keeps its stretch past the meeting, which taking the meeting as a
      // corner would cut off. A meeting outside the extent is a corner only near b's end.
      const bool is_t = point_within_record(p.x, p.y, b) != 0;
      // Both sides are squared, so the end may be about 1.4 times the reach away, some 22 pixels
      // for a reach of 16.
      const bool corner = DistToNearestEnd(p, b) < 2 * reach;
      const bool nearer = best != nullptr && da < dist_sq(ea.x, ea.y, best_p.x, best_p.y);
      bool take;
      // A T replaces a corner even if it is farther away, and a corner does not replace a T.
      // Between two of a kind the nearer one wins.
      if (best == nullptr) {
        take = is_t || corner;
      } else if (is_t) {
        take = !best_is_t || nearer;
      } else {
        take = !best_is_t && corner && nearer;
      }
      if (take) {
        best = b;
        best_p = p;
        best_is_t = is_t;
      }
    }
    if (best == nullptr) {
      SnapUnplaced(j, a);
      New_end_junction(j, a);
    } else if (best_is_t) {
      // In a T just the end of a moves. Passing best as the target records on which link it
      // landed.
      Set_link_end(j, a, best_p.x, best_p.y, false, best);
    } else {
      Set_link_end(j, a, best_p.x, best_p.y, false, nullptr);
      // In a corner both links end at the point, so the partner's end moves too and the pair gets
      // a junction of its own.
      Set_link_end(j, best, best_p.x, best_p.y, false, nullptr);
      Add_to_new_blob(best);
      New_pair_junction(best_p.x, best_p.y, a, best);
    }
  }
}

namespace {

// The point where a link meets a special near the junction, and the record it lies on (a
// crossover's member, or the special itself).
bool CrossingCandidate(V_Record* j, V_Record* link, V_Record* special, Pt* p, V_Record** target) {
  if (V_Type(special) == V_CROSSOVER) {
    if (intersect_with_member_records(j, link, special, &p->x, &p->y, target) == 0) return false;
  } else {
    // A crossing on the carrier beyond the special's own extent is no crossing with its ink.
    if (intersect_records(j, link, special, &p->x, &p->y) == 0 || !point_within_record(p->x, p->y, special)) {
      return false;
    }
    *target = special;
  }
  return In_range(p->x, p->y) && NearerEndAt(*p, link, j);
}

// The nearest crossing of a link with the specials within the reach: returns whether one
// was placed.
bool PlaceAtNearestCrossing(V_Record* j, V_Record* link, double reach, bool ordinary_ends) {
  const VrJunctionWork& w = Work();
  const VrPoint e = End_at(link, j);
  bool found = false;
  double best_d = 0;
  Pt best{};
  V_Record* best_target = nullptr;
  bool best_exact = false;
  for (int i = 0; i < w.nspecials; ++i) {
    V_Record* s = w.specials[i];
    Pt p{};
    V_Record* target = nullptr;
    bool exact = false;
    // With ordinary_ends false, a plain special counts just where the link crosses it within its
    // extent. With it true, the link may also be drawn to the special's nearest end.
    if (V_Type(s) == V_CROSSOVER || !ordinary_ends) {
      if (!CrossingCandidate(j, link, s, &p, &target)) continue;
    } else {
      if (intersect_records(j, link, s, &p.x, &p.y) == 0 || !In_range(p.x, p.y) || !NearerEndAt(p, link, j)) continue;
      target = s;
      if (!point_within_record(p.x, p.y, s)) {
        // A fixed link cannot be bent to the end of another record. For a free link that end must
        // lie within reach of the link's carrier, and the placing is marked exact because the
        // carrier may miss it.
        if (Fixed(link)) continue;
        Pt q{};
        nearest_end_point(p.x, p.y, s, &q.x, &q.y);
        if (!(dist_sq_to_record(q.x, q.y, link) <= reach) || !In_range(q.x, q.y)) continue;
        p = q;
        exact = true;
      }
    }
    const double d = dist_sq(e.x, e.y, p.x, p.y);
    // The reach is squared, so 400 stands for 20 times the distance: a reach of 2 pixels allows
    // the end to move 40.
    if (d > 400 * reach || d > Crossing_reach_sq(link, target)) continue;
    if (!found || d < best_d) {
      found = true;
      best_d = d;
      best = p;
      best_target = target;
      best_exact = exact;
    }
  }
  // The target goes into the recorded moves, where RecordedMoveSnapping and TargetAveraging find
  // the links that ended on the same record.
  if (found) Set_link_end(j, link, best.x, best.y, best_exact, best_target);
  return found;
}

}  // namespace

// Needs at least one link and one special in the work list, as it reads the first of both
// unchecked. If no crossing is close enough, the link is snapped to its carrier and given its own
// end junction.
void Resolve_link_and_crossing(V_Record* j) {
  VrJunctionWork& w = Work();
  V_Record* link = w.links[0];
  V_Record* s = w.specials[0];
  Pt p{};
  V_Record* target = nullptr;
  bool crossing = CrossingCandidate(j, link, s, &p, &target);
  // Where two strokes meet at a corner the crossing may lie just past the other line's
  // traced end, which stops short of the ink's end: within its width it is still its ink.
  if (!crossing && V_Type(s) != V_CROSSOVER && intersect_records(j, link, s, &p.x, &p.y) != 0 &&
      In_range(p.x, p.y) && NearerEndAt(p, link, j)) {
    Pt q{};
    nearest_end_point(p.x, p.y, s, &q.x, &q.y);
    // Half the special's width: at a width of 20 the crossing may lie 2 pixels past the traced
    // end.
    crossing = dist_sq(p.x, p.y, q.x, q.y) <= Sq((Width(s) / 10) * 1024.0);
    target = s;
  }
  if (crossing) {
    const VrPoint e = End_at(link, j);
    const double d = dist_sq(e.x, e.y, p.x, p.y);
    // The end may move by up to 20 half widths, 40 pixels for a width of 20, and no farther than
    // the crossing reach of the pair.
    if (d <= 400 * Sq((Width(link) / 10) * 1024.0) && d <= Crossing_reach_sq(link, s)) {
      Set_link_end(j, link, p.x, p.y, false, target);
    }
  }
  if (!Placed_at(link, j)) {
    SnapUnplaced(j, link);
    New_end_junction(j, link);
  }
}

void Move_junction_to_link_end(V_Record* j, V_Record* link) {
  const VrPoint e = End_at(link, j);
  j->u.node.cx = e.x;
  j->u.node.cy = e.y;
  j->u.node.width = 10;
}

// Ends at the same position keep j, which is moved there. Otherwise both get their own end
// junctions before j is replaced, since the new ones are made from j.
void Resolve_two_links_apart(V_Record* j, V_Record* a, V_Record* b) {
  const VrPoint ea = End_at(a, j), eb = End_at(b, j);
  if (ea.x == eb.x && ea.y == eb.y) {
    j->u.node.cx = ea.x;
    j->u.node.cy = ea.y;
    j->u.node.width = 10;
    return;
  }
  New_end_junction(j, a);
  New_end_junction(j, b);
  replace_junction(j);
}

// --- Junctions with crossing records --------------------------------------------------

void Create_crossing_junctions(V_Record* j) {
  // Works in two passes: the first makes a junction where two specials cross, the second gives
  // junctions to the ends that specials have at j. Specials handled here are marked fixed, so
  // later steps fit the links to them and not the reverse.
  VrJunctionWork& w = Work();
  for (int i = 0; i < w.nspecials; ++i) {
    for (int k = i + 1; k < w.nspecials; ++k) {
      V_Record* s = w.specials[i];
      V_Record* t = w.specials[k];
      Pt p{};
      // For a crossover these are replaced by the member that is really crossed; a plain special
      // stands for itself.
      V_Record* ms = s;
      V_Record* mt = t;
      const bool sx = V_Type(s) == V_CROSSOVER, tx = V_Type(t) == V_CROSSOVER;
      bool found;
      if (sx && tx) {
        found = intersect_member_records(j, s, t, &p.x, &p.y, &ms, &mt) != 0;
      } else if (sx) {
        found = intersect_with_member_records(j, t, s, &p.x, &p.y, &ms) != 0;
      } else if (tx) {
        found = intersect_with_member_records(j, s, t, &p.x, &p.y, &mt) != 0;
      } else {
        found = intersect_records(j, s, t, &p.x, &p.y) != 0 && point_within_record(p.x, p.y, s) &&
                point_within_record(p.x, p.y, t);
      }
      if (!found || !In_range(p.x, p.y)) continue;
      // Both records run through the point and meet it from two sides, so each takes two of the
      // four places. The split points record where they are to be divided.
      V_Record* n = New_junction(p.x, p.y, 4);
      V_Set_topo_ref(n, 0, ms);
      V_Set_topo_ref(n, 1, ms);
      V_Set_topo_ref(n, 2, mt);
      V_Set_topo_ref(n, 3, mt);
      Add_split_point(ms, n);
      Add_split_point(mt, n);
      Mark(s, VJ_FIXED);
      Mark(t, VJ_FIXED);
    }
  }
  for (int i = 0; i < w.nspecials; ++i) {
    V_Record* s = w.specials[i];
    if (V_Type(s) == V_CROSSOVER) {
      for (V_Record* l : {s->u.cross.link1, s->u.cross.link2}) {
        if (l != nullptr && (X(l).start_junction == j || X(l).end_junction == j)) New_end_junction(j, l);
      }
      continue;
    }
    V_LinkExtended& x = X(s);
    // A special with just one end at j is left alone by this pass.
    if (x.start_junction != j || x.end_junction != j) continue;
    const int type = V_Type(s);
    // A closed circle has no separate ends, so one blob serves as start and end and is referenced
    // twice. Its seam is first moved onto the circle; if there is no projection, the old start
    // point is used.
    if (type == V_CIRCLE || (type == V_COMPOSED_CIRCLE && x.opened == 0)) {
      Pt q{x.sx, x.sy};
      project_point_on_circle(x.sx, x.sy, x.geom.circle.cx, x.geom.circle.cy, x.geom.circle.r, &q.x, &q.y);
      V_Record* n = Must(V_Create_record(V_BLOB));
      n->type |= V_EXTENDED;
      n->u.blob.cx = q.x;
      n->u.blob.cy = q.y;
      n->u.blob.width = x.width;
      In_scan_object([&] { V_Link_record(n); });
      Add_ref(n, s);
      Add_ref(n, s);
      x.start_junction = x.end_junction = n;
      x.sx = x.ex = q.x;
      x.sy = x.ey = q.y;
    } else {
      // An open record gets a junction for each end, as wide as its own stroke.
      V_Record* a = New_junction(x.sx, x.sy, 1);
      V_Set_topo_ref(a, 0, s);
      a->u.blob.width = x.width;
      V_Record* b = New_junction(x.ex, x.ey, 1);
      V_Set_topo_ref(b, 0, s);
      b->u.blob.width = x.width;
    }
    Mark(s, VJ_FIXED);
  }
}

namespace {

// Places fixed links first, and just at true crossings, because they cannot be bent to a nearby
// end. The moves recorded here are what the next step snaps free links to.
void OwnedCrossingEnds(V_Record* j) {
  const VrJunctionWork& w = Work();
  for (int i = 0; i < w.nlinks; ++i) {
    V_Record* l = w.links[i];
    if (Fixed(l) && !Placed_at(l, j)) PlaceAtNearestCrossing(j, l, Sq((Width(l) / 10) * 1024.0), false);
  }
}

// Lets a free, unplaced link join the nearest recorded move if that lies within half its stroke
// width of the carrier. Both links are marked shared, which keeps TargetAveraging from pulling
// them apart again.
void RecordedMoveSnapping(V_Record* j) {
  VrJunctionWork& w = Work();
  for (int i = 0; i < w.nlinks; ++i) {
    V_Record* l = w.links[i];
    if (Fixed(l) || Placed_at(l, j)) continue;
    int best = -1;
    double best_d = 0;
    for (int m = 0; m < w.nmoves; ++m) {
      const double d = dist_sq_to_record(w.moves[m].x, w.moves[m].y, l);
      if (best < 0 || d < best_d) {
        best = m;
        best_d = d;
      }
    }
    if (best < 0 || !(best_d < Sq((Width(l) / 10) * 1024.0))) continue;
    // Copied because Set_link_end may rewrite the list of moves.
    const VrJunctionMove m = w.moves[best];
    Set_link_end(j, l, m.x, m.y, true, m.other);
    Mark(l, VJ_SHARED);
    Mark(m.link, VJ_SHARED);
  }
}

// Takes the links still unplaced, with a full stroke width as reach and with the ends of specials
// allowed.
void CrossingEnds(V_Record* j) {
  const VrJunctionWork& w = Work();
  for (int i = 0; i < w.nlinks; ++i) {
    V_Record* l = w.links[i];
    if (!Placed_at(l, j)) PlaceAtNearestCrossing(j, l, Sq((Width(l) / 5) * 1024.0), true);
  }
}

// Links that landed separately on the same target are drawn together at one point of it, an
// average weighted by squared length: lengths 3 and 1 count 9 to 1.
void TargetAveraging(V_Record* j) {
  VrJunctionWork& w = Work();
  V_Record* done[VR_JUNCTION_MOVES];
  int ndone = 0;
  for (int mi = 0; mi < w.nmoves; ++mi) {
    V_Record* target = w.moves[mi].other;
    if (target == nullptr || IndexOf(done, ndone, target) >= 0) continue;
    done[ndone++] = target;
    // Links placed in one round are marked shared and leave the group. Those set aside form the
    // next group, until a round places nothing.
    for (;;) {
      V_Record* group[VR_JUNCTION_MOVES];
      int n = 0;
      for (int k = 0; k < w.nmoves; ++k) {
        V_Record* l = w.moves[k].link;
        if (w.moves[k].other == target && !Fixed(l) && !Marked(l, VJ_SHARED) && IndexOf(w.links, w.nlinks, l) >= 0 &&
            IndexOf(group, n, l) < 0) {
          group[n++] = l;
        }
      }
      double sx = 0, sy = 0, total = 0;
      int k = 0;
      bool contributes[VR_JUNCTION_MOVES] = {};
      for (int g = 0; g < n; ++g) {
        // An unplaced member adds nothing to the average but may still join the point if its
        // carrier passes close by.
        if (!Placed_at(group[g], j)) continue;
        const VrPoint e = End_at(group[g], j);
        const double weight = Sq(static_cast<double>(Link_length(group[g])) * 1024);
        sx += e.x * weight;
        sy += e.y * weight;
        total += weight;
        contributes[g] = true;
        ++k;
      }
      Pt p{};
      while (total != 0 && k >= 2) {
        p = {static_cast<vr_int>(sx / total), static_cast<vr_int>(sy / total)};
        bool any = false;
        for (int g = 0; g < n; ++g) {
          if (Marked(group[g], VJ_ASIDE) || WithinCarrier(p, group[g])) continue;
          Mark(group[g], VJ_ASIDE);
          any = true;
          if (contributes[g]) {
            const VrPoint e = End_at(group[g], j);
            // The end has not moved since the sum was made, so this is the same weight that was
            // added.
            const double weight = Sq(static_cast<double>(Link_length(group[g])) * 1024);
            sx -= e.x * weight;
            sy -= e.y * weight;
            total -= weight;
            --k;
          }
        }
        if (!any) break;
      }
      const bool placed = total != 0 && k >= 2;
      if (placed) {
        for (int g = 0; g < n; ++g) {
          if (Marked(group[g], VJ_ASIDE)) continue;
          Set_link_end(j, group[g], p.x, p.y, true, target);
          Mark(group[g], VJ_SHARED);
        }
      }
      for (int g = 0; g < n; ++g) Unmark(group[g], VJ_ASIDE);
      if (!placed) break;
    }
  }
}

void RefitLinks() {
  const VrJunctionWork& w = Work();
  for (int i = 0; i < w.nlinks; ++i) Refit_link(w.links[i]);
}

// Settles how the links meet one another after the crossings are done: the first pass decides pair
// by pair who ends on whom, the second finds compromise points for what is still free, and the
// third closes the rest. The marks steer the passes and are cleared at the end.
void LinkPairing(V_Record* j) {
  VrJunctionWork& w = Work();
  // Here the mark means that the end was placed before pairing began. Settling a link removes it.
  for (int i = 0; i < w.nlinks; ++i) {
    if (Placed_at(w.links[i], j)) Mark(w.links[i], VJ_ASIDE);
  }
  for (int i = 0; i < w.nlinks; ++i) {
    for (int k = i + 1; k < w.nlinks; ++k) {
      V_Record* r = w.links[i];
      V_Record* s = w.links[k];
      if (Marked(r, VJ_SHARED)) continue;
      Pt p{};
      const bool have = intersect_records(j, r, s, &p.x, &p.y) != 0 && In_range(p.x, p.y);
      if (!have) {
        // Two free links whose carriers do not cross, at least one of them an arc, can still meet
        // at a compromise point. With more links this is left to the second pass.
        if (w.nlinks == 2 && !Marked(r, VJ_SHARED) && !Marked(s, VJ_SHARED) && !Fixed(r) && !Fixed(s) &&
            (V_Type_in(r, kArcKinds) || V_Type_in(s, kArcKinds))) {
          if (const std::optional<Pt> q = FixedPairMeeting(j, r, s)) {
            Set_link_end(j, r, q->x, q->y, true, nullptr);
            Set_link_end(j, s, q->x, q->y, true, nullptr);
            New_pair_junction(q->x, q->y, r, s);
          }
        }
        continue;
      }
      if (!NearerEndAt(p, r, j) || !NearerEndAt(p, s, j)) continue;
      const bool pr = Placed_at(r, j), ps = Placed_at(s, j);
      const bool ir = point_within_record(p.x, p.y, r) != 0, is = point_within_record(p.x, p.y, s) != 0;
      const bool fr = !Marked(r, VJ_PAIRED), fs = !Marked(s, VJ_PAIRED);
      const bool nr = !Marked(r, VJ_ASIDE), ns = !Marked(s, VJ_ASIDE);
      // Long means more than 20 stroke widths: at a width of 20, or 4 pixels, a length above 80.
      auto is_long = [&](V_Record* l) {
        return Sq(static_cast<double>(Link_length(l)) * 1024) > 400 * Sq((Width(l) / 5) * 1024.0);
      };
      const bool lr = is_long(r), ls = is_long(s);
      // A link ends if the crossing lies within its extent and is cut there; it joins if the
      // crossing lies beyond its extent and it is stretched to it.
      bool s_ends = false, r_ends = false, s_joins = false, r_joins = false;
      if (!pr && !ps) {
        if (ir && is) r_ends = s_ends = true;
      } else if (pr && ps && fr && fs && ir && is) {
        // Of two links already placed and not yet paired, the short one ends on the long one. If
        // both are long, the one whose nearest end is farther from the crossing ends there, and r
        // does on a tie. Two short ones form a corner.
        if (lr && !ls) {
          s_ends = true;
        } else if (ls && !lr) {
          r_ends = true;
        } else if (lr && ls) {
          if (DistToNearestEnd(p, s) > DistToNearestEnd(p, r)) {
            s_ends = true;
          } else {
            r_ends = true;
          }
        } else {
          r_ends = s_ends = true;
        }
      } else if (pr && ps && fr && ir) {
        r_ends = !lr;
        if (!is) {
          // Stretching a link that was placed before pairing would pull it off its crossing, so in
          // that case r is not cut either.
          if (ns) {
            s_joins = true;
          } else {
            r_ends = false;
          }
        }
      } else if (pr && ps && fs && is) {
        s_ends = !ls;
        if (!ir) {
          if (nr) {
            r_joins = true;
          } else {
            s_ends = false;
          }
        }
      } else if (pr && !ps && ir) {
        r_ends = fr && !lr;
        if (is) {
          s_ends = true;
        } else if (ns) {
          s_joins = true;
        } else {
          r_ends = false;
        }
      } else if (ps && !pr && is) {
        s_ends = fs && !ls;
        if (ir) {
          r_ends = true;
        } else if (nr) {
          r_joins = true;
        } else {
          s_ends = false;
        }
      }
      auto settle = [&](V_Record* l, bool joins) {
        Mark(l, VJ_PAIRED);
        Unmark(l, VJ_ASIDE);
        (void)joins;
      };
      if ((r_ends && s_ends && !Marked(s, VJ_SHARED)) || (r_ends && s_joins) || (r_joins && (s_ends || s_joins))) {
        // Read before the ends are set, because setting them marks both as placed.
        const bool rp = Placed_at(r, j), sp = Placed_at(s, j);
        Set_link_end(j, r, p.x, p.y, false, nullptr);
        Set_link_end(j, s, p.x, p.y, false, nullptr);
        if (r_joins && rp) Add_to_new_blob(r);
        if (s_joins && sp) Add_to_new_blob(s);
        New_pair_junction(p.x, p.y, r, s);
        settle(r, r_joins);
        settle(s, s_joins);
      } else if (!Marked(s, VJ_SHARED) && !r_ends && !r_joins && (s_ends || s_joins)) {
        const bool sp = Placed_at(s, j);
        Set_link_end(j, s, p.x, p.y, false, r);
        if (s_joins && sp) Add_to_new_blob(s);
        settle(s, s_joins);
      } else if (!s_ends && !s_joins && (r_ends || r_joins)) {
        const bool rp = Placed_at(r, j);
        Set_link_end(j, r, p.x, p.y, false, s);
        if (r_joins && rp) Add_to_new_blob(r);
        settle(r, r_joins);
      }
    }
  }
  // For pairs of free links that still have no place, the point may lie off both carriers, so both
  // are marked exact. After one success r has its place and the search for it stops.
  for (int i = 0; i < w.nlinks; ++i) {
    V_Record* r = w.links[i];
    if (Placed_at(r, j) || Fixed(r)) continue;
    for (int k = i + 1; k < w.nlinks; ++k) {
      V_Record* s = w.links[k];
      if (Placed_at(s, j) || Fixed(s)) continue;
      std::optional<Pt> p = FixedPairMeeting(j, r, s);
      if (!p) p = CentreMeeting(j, r, s);
      if (!p) p = EndMidpointMeeting(j, r, s);
      if (!p) continue;
      Set_link_end(j, r, p->x, p->y, true, nullptr);
      Set_link_end(j, s, p->x, p->y, true, nullptr);
      New_pair_junction(p->x, p->y, r, s);
      break;
    }
  }
  // Whatever is left gets an end junction on its own carrier, so no link leaves without a
  // junction. Clearing the marks here matters because the next junction's rules test the same
  // bits.
  for (int i = 0; i < w.nlinks; ++i) {
    V_Record* r = w.links[i];
    if (!Placed_at(r, j)) {
      SnapUnplaced(j, r);
      New_end_junction(j, r);
    }
    Unmark(r, VJ_PAIRED | VJ_SHARED | VJ_ASIDE);
  }
  RefitLinks();
}

// The order matters. Fixed links supply the moves that free links snap to, averaging needs the
// targets recorded by the steps before it, and the links are refitted before pairing so that
// pairing crosses the carriers as they now run.
void CrossingSequence(V_Record* j) {
  OwnedCrossingEnds(j);
  RecordedMoveSnapping(j);
  CrossingEnds(j);
  TargetAveraging(j);
  RefitLinks();
  LinkPairing(j);
}

}  // namespace

void Resolve_single_crossing(V_Record* j) { CrossingSequence(j); }

void Resolve_multiple_crossings(V_Record* j) {
  VrJunctionWork& w = Work();
  // With two specials and exactly one new junction, their crossing is the natural meeting point.
  // Free links whose carriers pass over it are attached to it directly.
  if (w.nspecials == 2 && w.new_junctions != nullptr && w.new_junctions->next == nullptr) {
    V_Record* n = w.new_junctions;
    const Pt c{n->u.blob.cx, n->u.blob.cy};
    for (int i = 0; i < w.nlinks; ++i) {
      V_Record* l = w.links[i];
      if (Fixed(l) || !WithinCarrier(c, l)) continue;
      Set_link_end(j, l, c.x, c.y, true, nullptr);
      Add_ref(n, l);
      // Shared keeps averaging from moving the end again, and both marks keep pairing from
      // treating it as open. LinkPairing clears them at its end.
      Mark(l, VJ_SHARED | VJ_PAIRED);
    }
  }
  CrossingSequence(j);
}
