#include "desegment/near_far_ends.h"

#include "database/integer_geometry.h"

namespace {

std::int64_t D2(VrPoint a, VrPoint b) {
  const std::int64_t dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

std::uint32_t Pack(VrPoint p) {
  return (static_cast<std::uint32_t>(p.y & 0xFFFF) << 16) | static_cast<std::uint32_t>(p.x & 0xFFFF);
}

struct Sides {
  VrPoint c;  // the run's centre
  VrPoint p;  // the run's end at the side
  VrPoint q;  // its other end
  bool end_side;

  // The point lies beyond P, continuing the run.
  bool Beyond(VrPoint e) const {
    return end_side ? point_left_of_line(c.x, c.y, e.x, e.y, p.x, p.y) == 0
                    : point_left_of_line(c.x, c.y, p.x, p.y, e.x, e.y) == 0;
  }
};

// The crossings of the candidate's circle with the line through a and the run's centre that
// lie within the candidate's extent; the first is kept.
int arc_intersect_points_line(const V_Record* cand, VrPoint a, VrPoint c, VrPoint* first) {
  const V_Circular& k = cand->u.link.geom.circle;
  vr_int x[2], y[2];
  const int code = intersect_line_2pt_circle(k.cx, k.cy, static_cast<std::int16_t>(k.r), a.x, a.y, c.x, c.y, &x[0],
                                             &y[0], &x[1], &y[1]);
  // Codes 1 and 2: a tangent point; 3 to 5: a pair.
  const int n = code == 0 ? 0 : code <= 2 ? 1 : 2;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (!point_within_arc_span(x[i], y[i], cand)) continue;
    if (count == 0) *first = {x[i], y[i]};
    ++count;
  }
  return count;
}

// The ends of the candidate oriented as near and far, answered 1.
struct Orientation {
  VrPoint cs, ce;  // the candidate's start and end
  std::uint32_t* near;
  std::uint32_t* far;
  const Sides& s;

  int Result(VrPoint n, VrPoint f) const {
    *near = Pack(n);
    *far = Pack(f);
    return 1;
  }
  int NearerFirst() const { return D2(cs, s.p) <= D2(ce, s.p) ? Result(cs, ce) : Result(ce, cs); }
};

// An arc candidate with neither end inside the run's sector: it continues the run only with
// an end beyond P.
int Case_of_zero_points_in_sector(const Orientation& o) {
  const bool s_beyond = o.s.Beyond(o.cs), e_beyond = o.s.Beyond(o.ce);
  if (!s_beyond && !e_beyond) return 0;
  if (s_beyond != e_beyond) return s_beyond ? o.Result(o.cs, o.ce) : o.Result(o.ce, o.cs);
  return o.NearerFirst();
}

// An arc candidate with one end (x) inside the run's sector and the other (y) outside.
int Case_of_one_point_in_sector(const V_Record* candidate, const Orientation& o, VrPoint x, VrPoint y) {
  const Sides& s = o.s;
  const int beyond = (s.Beyond(o.cs) ? 1 : 0) + (s.Beyond(o.ce) ? 1 : 0);
  if (beyond == 0) return D2(x, s.p) < D2(x, s.q) ? o.Result(x, y) : 0;
  if (beyond == 2) return o.NearerFirst();
  VrPoint i1{}, i2{};
  const int k1 = arc_intersect_points_line(candidate, s.p, s.c, &i1);
  const int k2 = arc_intersect_points_line(candidate, s.q, s.c, &i2);
  const bool y_first_by_q = D2(x, s.q) <= D2(x, s.p);
  const VrPoint qn = y_first_by_q ? y : x, qf = y_first_by_q ? x : y;
  switch (k1 * 3 + k2) {
    case 0: return D2(x, s.p) < D2(x, s.q) ? o.Result(x, y) : 0;
    case 1: {
      const int left = s.end_side ? point_left_of_line(i2.x, i2.y, s.p.x, s.p.y, s.c.x, s.c.y)
                                  : point_left_of_line(i2.x, i2.y, s.c.x, s.c.y, s.p.x, s.p.y);
      return left ? 0 : o.Result(x, y);
    }
    case 3: return D2(qn, s.p) < D2(qf, s.p) ? o.Result(qn, qf) : 0;
    case 4:
    case 8: return o.Result(qn, qf);
    case 5: return D2(x, s.q) < D2(x, s.p) ? o.Result(y, x) : 0;
    case 7: return D2(x, s.p) < D2(x, s.q) ? o.Result(x, y) : 0;
    default: return 0;  // (0, 2) and (2, 0)
  }
}

}  // namespace

int Get_near_and_far_points(const V_Record* run, const V_Record* candidate, int side, std::uint32_t* near,
                            std::uint32_t* far) {
  const V_Circular& circle = run->u.link.geom.circle;
  const VrPoint rs = V_Start_point(run, false), re = V_End_point(run, false);
  const Sides s{{circle.cx, circle.cy}, side == 0 ? re : rs, side == 0 ? rs : re, side == 0};
  const VrPoint cs = V_Start_point(candidate, false), ce = V_End_point(candidate, false);
  const Orientation o{cs, ce, near, far, s};

  const int type = V_Type(candidate);
  if (type == V_LINE || type == V_LINE_ARC || type == V_COMPOSED_LINE) {
    const VrPoint n = D2(cs, s.p) <= D2(ce, s.p) ? cs : ce;
    const int left = s.end_side ? point_left_of_line(s.c.x, s.c.y, n.x, n.y, s.p.x, s.p.y)
                                : point_left_of_line(s.c.x, s.c.y, s.p.x, s.p.y, n.x, n.y);
    if (left) return 0;
    return o.NearerFirst();
  }
  if (type != V_ARC && type != V_COMPOSED_ARC) return 0;

  const bool s_inside = point_within_arc_span(cs.x, cs.y, run) != 0;
  const bool e_inside = point_within_arc_span(ce.x, ce.y, run) != 0;
  if (s_inside && e_inside) return o.NearerFirst();
  if (!s_inside && !e_inside) return Case_of_zero_points_in_sector(o);
  return s_inside ? Case_of_one_point_in_sector(candidate, o, cs, ce) : Case_of_one_point_in_sector(candidate, o, ce, cs);
}
