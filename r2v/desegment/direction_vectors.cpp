/*
 * Reduces the end of a record to a vector from that end toward its interior, and measures angles
 * between such vectors in integers where 2147483647 is a full turn. Vector does the work for both
 * the long and the short form, going down through polylines and linestyles until it reaches a line
 * or curve. AngleDiff compares two of its results. Reclassify_arcs measures from junction centres
 * instead, using LeavingAngle at both ends of a piece to find rounded corners, and it needs a
 * bound database to scan.
 */
#include "desegment/direction_vectors.h"

#include <cmath>

#include "database/engine_context.h"
#include "database/database.h"
#include "jobs/error_log.h"
#include "database/integer_geometry.h"
#include "junctions/junction_utilities.h"

namespace {

// Half of the full turn below, rounded down; a right angle is about 536870911.
constexpr std::int32_t kHalfTurn = 1073741823;
constexpr std::int32_t kFullTurn = 2147483647;

// Takes 64-bit values because two coordinate differences of 65535 already give 8589672450, too
// much for 32 bits.
std::int64_t DistSq(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

// The x coordinate sits in the low half and y in the high half: 0x00050003 is the point (3, 5).
void Unpack(std::uint32_t p, std::uint16_t* x, std::uint16_t* y) {
  *x = static_cast<std::uint16_t>(p & 0xFFFF);
  *y = static_cast<std::uint16_t>(p >> 16);
}

bool SamePoint(VrPoint a, VrPoint b) { return a.x == b.x && a.y == b.y; }

void Vector(bool shortest, int end_flag, V_Record* r, std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2,
            std::uint16_t* y2) {
  const char* name = shortest ? "Set_short_direction_vector()" : "Set_direction_vector()";
  const int type = V_Type(r);
  switch (type) {
    case V_LINE:
    case V_LINE_ARC:
    case V_COMPOSED_LINE: {
      // Leaves the switch, not just this test, and so ends in the error below; a polyline whose
      // end member is a line-like arc gets there too in the short form.
      if (shortest && type == V_LINE_ARC) break;
      const VrPoint s = V_Start_point(r, false), e = V_End_point(r, false);
      const VrPoint a = end_flag ? s : e, b = end_flag ? e : s;
      *x1 = static_cast<std::uint16_t>(a.x);
      *y1 = static_cast<std::uint16_t>(a.y);
      *x2 = static_cast<std::uint16_t>(b.x);
      *y2 = static_cast<std::uint16_t>(b.y);
      return;
    }
    case V_CURVE: {
      const int from_start = end_flag ? 1 : 0;
      const VrPoint end = end_flag ? V_Start_point(r, false) : V_End_point(r, false);
      *x1 = static_cast<std::uint16_t>(end.x);
      *y1 = static_cast<std::uint16_t>(end.y);
      Unpack(V_Get_lnpoints_pnt(r, 1, from_start), x2, y2);
      if (!shortest) {
        // A second point too close to the end gives a coarse direction, so the third is taken
        // instead. The floor of 10 keeps w at 2 or more, never zero. At width 10 the divisor is 4:
        // a distance of 4 gives 16 / 4 = 4 and moves on to the third point, a distance of 5 gives
        // 25 / 4 = 6 and stays with the second.
        const std::int64_t w = std::max<int>(r->u.link.width, 10) / 5;
        if (DistSq(end.x, end.y, *x2, *y2) / (w * w) <= 5) Unpack(V_Get_lnpoints_pnt(r, 2, from_start), x2, y2);
      }
      return;
    }
    case V_POLYLINE: {
      if (end_flag) {
        // A member that runs with the polyline starts where the polyline starts, so its direction
        // serves directly as the end flag. At the far end the sense is reversed: there a member
        // running backwards has its start on the polyline's end.
        Vector(shortest, static_cast<int>(V_Get_member_direction(r, 0)), V_Get_polyline_member(r, 0), x1, y1, x2, y2);
      } else {
        Vector(shortest, V_Get_member_direction_from_end(r, 0) == 0 ? 1 : 0, V_Get_polyline_member_from_end(r, 0), x1,
               y1, x2, y2);
      }
      return;
    }
    case V_LINESTYLE: {
      if (shortest) break;
      if (end_flag) {
        V_Record* m = V_Get_linestyle_member(r, 0);
        // The member's orientation is found by comparing coordinates: if its start is not the
        // linestyle's start, its other end is taken to be.
        Vector(false, SamePoint(V_Start_point(m, false), V_Start_point(r, false)) ? 1 : 0, m, x1, y1, x2, y2);
      } else {
        V_Record* m = V_Get_linestyle_member_from_end(r, 0);
        Vector(false, SamePoint(V_End_point(m, false), V_End_point(r, false)) ? 0 : 1, m, x1, y1, x2, y2);
      }
      return;
    }
    default: break;
  }
  Err_Rtn(name, VR_ERR_DIRECTION);
}

std::int32_t AngleDiff(bool shortest, V_Record* a, int end_a, V_Record* b, int end_b) {
  std::uint16_t ax1, ay1, ax2, ay2, bx1, by1, bx2, by2;
  Vector(shortest, end_a, a, &ax1, &ay1, &ax2, &ay2);
  Vector(shortest, end_b, b, &bx1, &by1, &bx2, &by2);
  const std::int64_t d =
      std::llabs(static_cast<std::int64_t>(angle_scaled(ax1, ay1, ax2, ay2)) - angle_scaled(bx1, by1, bx2, by2));
  // Takes the shorter way round: angles 100 and 2147483547 differ by 2147483447, which becomes
  // 200. Both vectors point away from their ends, so two lines that continue each other straight
  // through a joint give about half a turn, not 0.
  return static_cast<std::int32_t>(d > kHalfTurn ? kFullTurn - d : d);
}

// The angle at which the line leaving junction j turns least from the direction toward the
// arc piece's centre; false when no line leaves j.
bool LeavingAngle(V_Record* j, const V_Record* piece, std::int32_t* angle) {
  if (j == nullptr) return false;
  const VrPoint jc = V_Junction_centre(j);
  const V_Circular& c = piece->u.link.geom.circle;
  const std::int32_t a = angle_scaled(jc.x, jc.y, c.cx, c.cy);
  bool found = false;
  std::int64_t best = 0;
  for (std::int16_t i = 0;; ++i) {
    V_Record* r = V_Get_topo_ref(j, i);
    if (r == nullptr) break;
    if (V_Type(r) != V_LINE) continue;
    VrPoint far;
    if ((r->type & 0x01) != 0) {
      far = V_End_point(r, false);
    } else {
      r->type |= 0x01;
      far = r->u.link.start_junction == j ? V_End_point(r, false) : V_Start_point(r, false);
    }
    const std::int32_t h = angle_scaled(jc.x, jc.y, far.x, far.y);
    std::int64_t offset = static_cast<std::int64_t>(h) - a;
    // Offsets are counted in one rotational sense only, from 0 up to a full turn. With a =
    // 2147483000 and h = 353 the offset is 1000, while a line just on the other side of the centre
    // direction counts as almost a full turn.
    if (offset < 0) offset += kFullTurn;
    if (!found || offset < best) {
      best = offset;
      *angle = h;
      found = true;
    }
  }
  // The mark sits in the type word of shared records. Left on, a line joining both junctions of
  // the piece would be met as marked at the second one and have its end point taken without a look
  // at its junctions.
  for (std::int16_t i = 0;; ++i) {
    V_Record* r = V_Get_topo_ref(j, i);
    if (r == nullptr) break;
    r->type &= static_cast<std::uint16_t>(~0x01u);
  }
  return found;
}

}  // namespace

void Set_direction_vector(int end_flag, V_Record* record, std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2,
                          std::uint16_t* y2) {
  Vector(false, end_flag, record, x1, y1, x2, y2);
}

void Set_short_direction_vector(int end_flag, V_Record* record, std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2,
                                std::uint16_t* y2) {
  Vector(true, end_flag, record, x1, y1, x2, y2);
}

std::int32_t Direction_angle_diff(V_Record* a, int end_a, V_Record* b, int end_b) {
  return AngleDiff(false, a, end_a, b, end_b);
}

std::int32_t Short_direction_angle_diff(V_Record* a, int end_a, V_Record* b, int end_b) {
  return AngleDiff(true, a, end_a, b, end_b);
}

std::int32_t Cos_angle_scaled(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                              std::int32_t ey) {
  const std::int64_t ux = static_cast<std::int64_t>(ax) - cx, uy = static_cast<std::int64_t>(ay) - cy;
  const std::int64_t vx = static_cast<std::int64_t>(ex) - cx, vy = static_cast<std::int64_t>(ey) - cy;
  const double lu = std::sqrt(static_cast<double>(ux * ux + uy * uy));
  const double lv = std::sqrt(static_cast<double>(vx * vx + vy * vy));
  // A ray without length yields 0, which a caller cannot tell from a right angle. For A (10, 0), C
  // (0, 0) and E (10, 10) the result is 23169.
  if (lu == 0 || lv == 0) return 0;
  return static_cast<std::int32_t>(static_cast<double>(ux * vx + uy * vy) / (lu * lv) * 32767);
}

int Point_between_ends(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                       std::int32_t ey) {
  const std::int64_t ce = DistSq(cx, cy, ex, ey);
  // Accepts the overlap of two discs, not just the segment: with C (0, 0) and E (10, 0), the point
  // (5, 8) passes with 89 against 100 and (5, 9) fails with 106.
  return DistSq(ax, ay, cx, cy) <= ce && DistSq(ax, ay, ex, ey) <= ce ? 1 : 0;
}

int Point_not_beyond(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t fx,
                     std::int32_t fy) {
  const std::int64_t af = DistSq(ax, ay, fx, fy);
  // Being strict, the test gives 1 when C coincides with A or F, since its distance to the other
  // one then equals theirs.
  return DistSq(cx, cy, ax, ay) < af && DistSq(cx, cy, fx, fy) < af ? 0 : 1;
}

void Reclassify_arcs() {
  V_Scan_start(static_cast<std::uint16_t>(1u << V_LINE_ARC), 1);
  while (V_Record* r = V_Scan_next()) {
    // Refuses a piece that turns under 45 degrees on its circle: a chamfer between two lines,
    // its ends bent into theirs, fits a flat circle and is no rounded corner.
    const V_LinkPixel& l = r->u.link;
    // A chord is 2 r sin of half the angle, so at radius 100 a piece with a chord of 70 is skipped
    // and one of 80 goes on.
    if (std::hypot(l.ex - l.sx, l.ey - l.sy) < 0.7654 * l.geom.circle.r) continue;  // 2 sin 22.5 degrees
    std::int32_t hs = 0, he = 0;
    if (!LeavingAngle(r->u.link.start_junction, r, &hs)) continue;
    if (!LeavingAngle(r->u.link.end_junction, r, &he)) continue;
    std::int64_t d = static_cast<std::int64_t>(he) - hs;
    if (d < 0) d += kFullTurn;
    // The bounds are 80 and 100 degrees of the full turn, both excluded. From hs = 2000000000 to
    // he = 389387264 the wrapped difference is 536870911, or 90 degrees, and passes; the same
    // lines taken in the opposite order give 270 degrees and do not.
    if (d > 477218588 && d < 596523235) vrjunc::Change_type_in_scan_object(r, V_ARC);
  }
  V_Scan_end();
}
