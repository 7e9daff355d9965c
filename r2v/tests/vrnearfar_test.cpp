// Near and far ends of candidates at the ends of an arc run.
#include "vrnearfar.h"

#include <cmath>

#include "vrjunctest.h"

namespace vrtest {
namespace {

using NearFarTest = VrEngineTest;

// A point of the circle about (500, 500) with radius 100 at the angle in degrees.
VrPoint At(double degrees, int r = 100) {
  // Rounding to whole pixels can leave the point up to half a pixel off the circle on each axis:
  // At(60) is (550, 587), from 586.6.
  const double a = degrees * M_PI / 180;
  return {static_cast<int>(std::lround(500 + r * std::cos(a))), static_cast<int>(std::lround(500 + r * std::sin(a)))};
}

// The circle is filled in for lines too; `r` must match the one given to At, or the ends lie off
// the arc.
V_Record Record(int type, VrPoint s, VrPoint e, int r = 100) {
  V_Record rec{};
  rec.type = static_cast<std::uint16_t>(type << V_TYPE_SHIFT);
  V_Set_start_point(&rec, s.x, s.y);
  V_Set_end_point(&rec, e.x, e.y);
  rec.u.link.geom.circle = {500, 500, r};
  return rec;
}

// x sits in the low 16 bits and y in the high 16, both read as unsigned, so a negative coordinate
// would not come back.
VrPoint Unpack(std::uint32_t p) { return {static_cast<int>(p & 0xFFFF), static_cast<int>(p >> 16)}; }

TEST_F(NearFarTest, CandidatesAtTheRunsEnd) {
  // The run covers 0 to 90 degrees, from its start at 90 to its end at 0 (decreasing angle):
  // beyond its end lie the negative angles.
  const V_Record run = Record(V_ARC, At(90), At(0));
  struct Case {
    const char* what;
    int type;
    VrPoint s, e;
    bool taken;
    // Compared only when `taken` is true; refused rows leave it empty.
    VrPoint near;
  };
  const Case cases[] = {
      {"line going on", V_LINE, {600, 498}, {590, 440}, true, {600, 498}},
      {"line doubling back", V_LINE, {590, 540}, {599, 510}, false, {}},
      {"arc inside the sector", V_ARC, At(60), At(30), true, At(30)},
      {"arc going on", V_ARC, At(-5), At(-40), true, At(-5)},
      {"arc wholly behind", V_ARC, At(150), At(120), false, {}},
      {"one end beyond", V_ARC, At(-160), At(170), true, At(-160)},
      {"one end inside, nearer the end", V_ARC, At(100), At(10), true, At(10)},
      {"one end inside, nearer the start", V_ARC, At(100), At(80), false, {}},
      {"across the end", V_ARC, At(5), At(-20), true, At(5)},
      {"across the end, mostly inside", V_ARC, At(20), At(-5), false, {}},
  };
  for (const Case& t : cases) {
    const V_Record c = Record(t.type, t.s, t.e);
    std::uint32_t near = 0, far = 0;
    // The third argument picks the end of the run: 0 its end point, 1 its start point.
    const int got = Get_near_and_far_points(&run, &c, 0, &near, &far);
    EXPECT_EQ(got, t.taken ? 1 : 0) << t.what;
    if (got && t.taken) {
      EXPECT_EQ(Unpack(near), t.near) << t.what;
      // The far point must be the candidate's other end, whichever of the two was near.
      EXPECT_EQ(Unpack(far), (Unpack(near) == t.s ? t.e : t.s)) << t.what;
    }
  }
}

// Reflection about 45 degrees turns angle a into 90 - a, so 130 to 95 here matches -40 to -5 at
// the run's end.
TEST_F(NearFarTest, CandidatesAtTheRunsStartMirrorThoseAtItsEnd) {
  const V_Record run = Record(V_ARC, At(90), At(0));
  struct Case {
    VrPoint s, e;
    bool taken;
    VrPoint near;
  };
  for (const Case& t : {Case{At(130), At(95), true, At(95)}, Case{At(-20), At(-60), false, {}},
                        Case{At(110), At(85), true, At(85)}, Case{At(110), At(60), false, {}}}) {
    const V_Record c = Record(V_ARC, t.s, t.e);
    std::uint32_t near = 0, far = 0;
    EXPECT_EQ(Get_near_and_far_points(&run, &c, 1, &near, &far), t.taken ? 1 : 0);
    if (t.taken) {
      EXPECT_EQ(Unpack(near), t.near);
    }
  }
  // These are the ends of the accepted first case, swapped, but under type V_CIRCLE, which is
  // refused.
  const V_Record circle_piece = Record(V_CIRCLE, At(95), At(130));
  std::uint32_t near = 0, far = 0;
  EXPECT_EQ(Get_near_and_far_points(&run, &circle_piece, 1, &near, &far), 0);
}

}  // namespace
}  // namespace vrtest
