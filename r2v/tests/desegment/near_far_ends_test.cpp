// Near and far ends of candidates at the ends of an arc run.
#include "desegment/near_far_ends.h"

#include <cmath>

#include "tests/junctions/junction_test_support.h"

namespace vrtest {
namespace {

using NearFarTest = VrEngineTest;

// A point of the circle about (500, 500) with radius 100 at the angle in degrees.
VrPoint NearFarAt(double degrees, int r = 100) {
  // Rounding to whole pixels puts 0 degrees at (600, 500) and 90 degrees at (500, 600), the two
  // ends of the run both tests use.
  const double a = degrees * M_PI / 180;
  return {static_cast<int>(std::lround(500 + r * std::cos(a))), static_cast<int>(std::lround(500 + r * std::sin(a)))};
}

// Value-initialised, so whatever is not set here stays zero.
V_Record Record(int type, VrPoint s, VrPoint e, int r = 100) {
  V_Record rec{};
  rec.type = static_cast<std::uint16_t>(type << V_TYPE_SHIFT);
  V_Set_start_point(&rec, s.x, s.y);
  V_Set_end_point(&rec, e.x, e.y);
  rec.u.link.geom.circle = {500, 500, r};
  return rec;
}

// Packed points hold x in the low 16 bits and y in the high ones: 0x01F20258 is (600, 498).
VrPoint Unpack(std::uint32_t p) { return {static_cast<int>(p & 0xFFFF), static_cast<int>(p >> 16)}; }

TEST_F(NearFarTest, CandidatesAtTheRunsEnd) {
  // The run covers 0 to 90 degrees, from its start at 90 to its end at 0 (decreasing angle):
  // beyond its end lie the negative angles.
  const V_Record run = Record(V_ARC, NearFarAt(90), NearFarAt(0));
  struct Case {
    const char* what;
    int type;
    VrPoint s, e;
    bool taken;
    VrPoint near;
  };
  // An arc with one end inside the run is taken when less of it lies inside than beyond: 5 to -20
  // has 5 degrees inside and 20 beyond, while 20 to -5 has 20 inside and 5 beyond and is refused.
  // The refused rows leave near empty because it is not compared.
  const Case cases[] = {
      {"line going on", V_LINE, {600, 498}, {590, 440}, true, {600, 498}},
      {"line doubling back", V_LINE, {590, 540}, {599, 510}, false, {}},
      {"arc inside the sector", V_ARC, NearFarAt(60), NearFarAt(30), true, NearFarAt(30)},
      {"arc going on", V_ARC, NearFarAt(-5), NearFarAt(-40), true, NearFarAt(-5)},
      {"arc wholly behind", V_ARC, NearFarAt(150), NearFarAt(120), false, {}},
      {"one end beyond", V_ARC, NearFarAt(-160), NearFarAt(170), true, NearFarAt(-160)},
      {"one end inside, nearer the end", V_ARC, NearFarAt(100), NearFarAt(10), true, NearFarAt(10)},
      {"one end inside, nearer the start", V_ARC, NearFarAt(100), NearFarAt(80), false, {}},
      {"across the end", V_ARC, NearFarAt(5), NearFarAt(-20), true, NearFarAt(5)},
      {"across the end, mostly inside", V_ARC, NearFarAt(20), NearFarAt(-5), false, {}},
  };
  for (const Case& t : cases) {
    const V_Record c = Record(t.type, t.s, t.e);
    std::uint32_t near = 0, far = 0;
    const int got = Get_near_and_far_points(&run, &c, 0, &near, &far);
    EXPECT_EQ(got, t.taken ? 1 : 0) << t.what;
    // A failed EXPECT_EQ does not stop the loop, so the points are read only when the call took
    // the candidate and the case expects it.
    if (got && t.taken) {
      EXPECT_EQ(Unpack(near), t.near) << t.what;
      EXPECT_EQ(Unpack(far), (Unpack(near) == t.s ? t.e : t.s)) << t.what;
    }
  }
}

// Passing 1 instead of 0 asks about the run's start at 90 degrees, so the angles beyond it are now
// those above 90.
TEST_F(NearFarTest, CandidatesAtTheRunsStartMirrorThoseAtItsEnd) {
  const V_Record run = Record(V_ARC, NearFarAt(90), NearFarAt(0));
  struct Case {
    VrPoint s, e;
    bool taken;
    VrPoint near;
  };
  // The last two cases weigh the parts on each side of the start: 110 to 85 has 20 degrees beyond
  // and 5 inside and is taken, 110 to 60 has 20 beyond and 30 inside and is not.
  for (const Case& t : {Case{NearFarAt(130), NearFarAt(95), true, NearFarAt(95)}, Case{NearFarAt(-20), NearFarAt(-60), false, {}},
                        Case{NearFarAt(110), NearFarAt(85), true, NearFarAt(85)}, Case{NearFarAt(110), NearFarAt(60), false, {}}}) {
    const V_Record c = Record(V_ARC, t.s, t.e);
    std::uint32_t near = 0, far = 0;
    EXPECT_EQ(Get_near_and_far_points(&run, &c, 1, &near, &far), t.taken ? 1 : 0);
    if (t.taken) {
      EXPECT_EQ(Unpack(near), t.near);
    }
  }
  // These are the two points of the accepted arc from 130 to 95, swapped and given the type
  // V_CIRCLE, and the call must refuse them.
  const V_Record circle_piece = Record(V_CIRCLE, NearFarAt(95), NearFarAt(130));
  std::uint32_t near = 0, far = 0;
  EXPECT_EQ(Get_near_and_far_points(&run, &circle_piece, 1, &near, &far), 0);
}

}  // namespace
}  // namespace vrtest
