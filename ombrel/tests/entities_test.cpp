// The entity classes: construction and defaults, transforms, extents against closed
// forms (before and after transforms), duplication, and what they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/entities.h"
#include "ombrel/geometry.h"
#include "ombrel/transform.h"
#include "ombrel/vecarith.h"
#include "recording_dc.h"
#include "testutil.h"

namespace ombrel {
namespace {

using testing::RecordingDC;

// Every test starts from the same environment reload. The static device pointers of CKDC are not
// reset here, so a test that sets them has to clear them itself.
class Entities : public ::testing::Test {
 protected:
  void SetUp() override { kMixLoadEnv(nullptr, 0); }
};

// Points sampled on a curve never leave it, so this box can only fall short of the true extent.
// For a full turn in 20000 steps an extreme lies at most 1.57e-4 rad from a sample, which loses
// about 1.2e-8 of the radius.
CKDReg2D BoxOf(const std::vector<tagDVT2D>& pts) {
  CKDReg2D r;
  CKDReg2D::kGetPolyReg2D(static_cast<int>(pts.size()), pts.data(), &r);
  return r;
}

::testing::AssertionResult SameEntityBox(const CKDReg2D& got, const CKDReg2D& want, double tol) {
  // The comparisons are inclusive, so a tolerance of 0 asks for equal values. A NaN in either box
  // makes its comparison false and the check fails.
  if (std::fabs(got.xmin - want.xmin) <= tol && std::fabs(got.ymin - want.ymin) <= tol &&
      std::fabs(got.xmax - want.xmax) <= tol && std::fabs(got.ymax - want.ymax) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.xmin << ", " << got.ymin << ", " << got.xmax << ", " << got.ymax
                                       << ") instead of (" << want.xmin << ", " << want.ymin << ", " << want.xmax
                                       << ", " << want.ymax << ")";
}

// The angle is in radians, counterclockwise from the x axis, and is not limited to one turn.
tagDVT2D Polar(tagDVT2D c, double r, double a) { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }

// Both ends are included, so n steps give n + 1 points. Callers pass t0 below t1 even for
// clockwise curves, since only the set of points matters to a box.
std::vector<tagDVT2D> Sample(const std::function<tagDVT2D(double)>& f, double t0, double t1, int n = 20000) {
  std::vector<tagDVT2D> pts;
  for (int i = 0; i <= n; ++i) pts.push_back(f(t0 + (t1 - t0) * i / n));
  return pts;
}

// The caller owns the result. The angles serve only to place the end points, so equal angles give
// coinciding ends, and ccw = 0 takes the other way round between the same two points.
CMxArc* MakeArc(tagDVT2D c, double r, double a0, double a1, int ccw) {
  auto* arc = new CMxArc();
  arc->centre = c, arc->radius = r, arc->dir = ccw;
  arc->start = Polar(c, r, a0), arc->end = Polar(c, r, a1);
  // The fields were written directly, so the cached region has to be brought up to date before
  // ckGetReg2D is asked for it.
  arc->ckCalReg2D(nullptr, nullptr);
  return arc;
}

TEST_F(Entities, FactoryAndTypeCodes) {
  struct Case {
    int code, type;
  } cases[] = {{1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},  {9, 9},
               {10, 10}, {21, 21}, {22, 22}, {24, 24}, {11, 54}, {54, 54}, {55, 55}};
  // The type reported is the creation code itself except for 11, which comes back as 54.
  for (const Case& c : cases) {
    std::unique_ptr<CMxEnt> e(CMxEnt::ckCreate(c.code));
    ASSERT_TRUE(e) << c.code;
    EXPECT_EQ(e->ckType(), c.type);
    EXPECT_EQ(e->m_figSwitch, 1);
    EXPECT_EQ(e->ckGetAttr(), 0u);
  }
  // A symbol text made for code 11 is the symbol text class, not a plain annotation text.
  std::unique_ptr<CMxEnt> syText(CMxEnt::ckCreate(11));
  EXPECT_NE(dynamic_cast<CMxSyText*>(syText.get()), nullptr);
  // A code with no class behind it yields null instead of a default entity, so callers have to
  // check the result.
  for (int code : {0, 8, 25, 26, 27, 53, 56, 99}) EXPECT_EQ(CMxEnt::ckCreate(code), nullptr) << code;
  // Sub-entities have a code range of their own: code 1 creates type 257, and passing that type
  // back as a code gives null.
  std::unique_ptr<CMxSubEnt> sub(CMxSubEnt::ckCreate(1));
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->ckType(), 257);
  EXPECT_EQ(sub->m_subValue, -1);
  EXPECT_EQ(CMxSubEnt::ckCreate(257), nullptr);
  EXPECT_EQ(CMxEnt::s_ckIsTangentable(5), 1);
  EXPECT_EQ(CMxEnt::s_ckIsTangentable(2), 0);
  EXPECT_EQ(CKObjMix::kIsClipTextEntity(20), 1);
  EXPECT_EQ(CKObjMix::kIsClipTextEntity(21), 0);
}

TEST_F(Entities, SelectionAndAttributeWord) {
  CMxLine line;
  // 0x8001 is 32769. The top bit must survive the trip through the attribute word without turning
  // the unsigned result into a sign-extended value.
  line.ckSetAttr(0x8001);
  EXPECT_EQ(line.ckGetAttr(), 32769u);
  EXPECT_EQ(line.ckIsCLine(), 1);
  // ckSelOff and ckSelOn return 1 only when they change something: the first call finds nothing
  // selected, and the second ckSelOn finds it already done. Selection is bit 1, hence 0x8001
  // becoming 0x8003.
  EXPECT_EQ(line.ckSelOff(), 0);
  EXPECT_EQ(line.ckSelOn(), 1);
  EXPECT_EQ(line.ckSelOn(), 0);
  EXPECT_EQ(line.ckGetAttr(), 0x8003u);
  EXPECT_EQ(line.ckSelOff(), 1);
  // The return value is the word as it was before masking, 0x8001. What stays stored is 0x8001 &
  // 0x0001 = 1.
  EXPECT_EQ(line.m_attr.ckMaskAND_EntAttr(0x0001), 0x8001);
  EXPECT_EQ(line.ckGetAttr(), 1u);
}

TEST_F(Entities, DefaultsLoadSavePushAndPop) {
  CMxBase db;
  const CMxDef fresh;
  EXPECT_EQ(fresh.ckGetDefRCmode(), 1);
  EXPECT_EQ(fresh.ckIsDefDimDir(), 1);
  EXPECT_EQ(fresh.ckIsDefZeroDisp(), 0);
  EXPECT_EQ(fresh.ckGetDefCommaFlag(), 0);
  EXPECT_EQ(fresh.ckIsDefArcType(), 0);
  CMxDef d;
  // The comma flag occupies bits 4 and 5. Storing 2 and then 1 must leave 0x10; without clearing
  // the field first the two would combine to 0x30.
  d.ckSetDefCommaFlag(2);
  d.ckSetDefCommaFlag(1);
  EXPECT_EQ(d.m_flags & 0x30, 0x10);
  // 7 does not fit the two-bit field and is stored as 0, not cut down to its low bits, which would
  // give 0x30.
  d.ckSetDefCommaFlag(7);
  EXPECT_EQ(d.m_flags & 0x30, 0);

  db.m_def.ckSetDefColor(4);
  db.m_def.ckSetDefRCMode(2);
  db.m_picInfo.ckSetDefLayer(9);
  CMxLine line;
  line.ckLoadDef(&db, 1);  // the line has no defaults of its own
  EXPECT_EQ(line.m_attr.m_color, 0);
  // Part 0 is the common part. One default colour fills both m_color and m_color2, while the layer
  // comes from m_picInfo and not from m_def.
  line.ckLoadDef(&db, 0);
  EXPECT_EQ(line.m_attr.m_color, 4);
  EXPECT_EQ(line.m_attr.m_color2, 4);
  EXPECT_EQ(line.m_attr.m_colorC, 18);
  EXPECT_EQ(line.m_attr.m_layer, 9);
  EXPECT_EQ(line.ckIsCLine(), 1);  // line mode 2

  CMxPoint point;
  db.m_def.ckSetDefPntInf(1);
  point.m_mark = 7;
  point.ckLoadDef(&db, 0);
  EXPECT_EQ(point.m_mark, 7);  // part 0 leaves the mark alone
  // Part -1 takes in the class's own defaults as well, so the mark goes from 7 to the default 1.
  point.ckLoadDef(&db, -1);
  EXPECT_EQ(point.m_mark, 1);

  CMxHole hole;
  hole.ckLoadDef(&db, 1);
  EXPECT_EQ(hole.m_attr.m_pen2, 2);  // from the hole defaults
  // Values unlike the defaults, so the save below can be seen to reach them. The pen goes to the
  // hole's own record, but the colour goes to the general default, and an attribute word of 0 is
  // stored as line mode 1 in place of the 2 set earlier.
  hole.m_attr.m_pen2 = 5, hole.m_attr.m_color = 6, hole.m_attr.m_attr = 0;
  hole.ckSaveDef(&db, 1);
  EXPECT_EQ(db.m_def.m_hole.pen2, 5);
  EXPECT_EQ(db.m_def.ckGetDefColor(), 6);
  EXPECT_EQ(db.m_def.ckGetDefRCmode(), 1);

  // Taken after all the changes above, so the pop has to bring back this state and not the
  // defaults of a new CMxDef.
  const CMxDef saved = db.m_def;
  ASSERT_EQ(db.ckPushDef(), 1);
  db.m_def.ckGetDefText()->height = 99;
  db.m_def.ckSetDefOleInf(2);
  ASSERT_EQ(db.ckPopDef(), 1);
  // memcmp looks at the whole object, padding included, so this holds only while the push, the pop
  // and the copy above keep every byte.
  EXPECT_EQ(std::memcmp(&db.m_def, &saved, sizeof(CMxDef)), 0);
  // One push allows one pop. With nothing left on the stack the call returns 0.
  EXPECT_EQ(db.ckPopDef(), 0);
}

TEST_F(Entities, DuplicationOwnsItsPropertyList) {
  CMxLine line;
  line.m_start = {1, 2}, line.m_end = {3, 4};
  // Bits 0 and 1 follow the state of the property list. ckDup corrects them in the source entity
  // too, which is why the checks below look at line and not at the copy.
  line.m_flags = 3;
  std::unique_ptr<CMxLine> noList(static_cast<CMxLine*>(line.ckDup()));
  EXPECT_EQ(noList->m_pProp, nullptr);
  EXPECT_EQ(line.m_flags, 0);  // no list: bits 0 and 1 cleared

  // The line takes over the list; nothing in this test deletes it.
  line.m_pProp = new CMxProp;
  line.m_flags = 3;
  std::unique_ptr<CMxLine> emptyList(static_cast<CMxLine*>(line.ckDup()));
  EXPECT_EQ(emptyList->m_pProp, nullptr);
  EXPECT_EQ(line.m_flags, 1);  // an empty list: only bit 1 cleared

  // Names are unique and not empty: a second "name" is refused without replacing the first value,
  // as the copy shows below.
  ASSERT_EQ(line.m_pProp->ckAddItem("name", "value"), 1);
  EXPECT_EQ(line.m_pProp->ckAddItem("name", "again"), 0);
  EXPECT_EQ(line.m_pProp->ckAddItem("", "x"), 0);
  EXPECT_EQ(line.m_pProp->ckAddItem("name-longer-than-16", "x"), 1);  // kept as its first 16 characters
  std::unique_ptr<CMxLine> copy(static_cast<CMxLine*>(line.ckDupMxEnt()));
  ASSERT_NE(copy->m_pProp, nullptr);
  EXPECT_NE(copy->m_pProp, line.m_pProp);
  EXPECT_STREQ(copy->m_pProp->ckGetValue(0), "value");
  EXPECT_PT_NEAR(copy->m_end, 3, 4, 0);
  CMxLine assigned;
  // If assignment only copied the pointer, both lines would hold the same list at the end of the
  // test.
  assigned = line;  // a copy outside ckDup owns its own list too
  EXPECT_NE(assigned.m_pProp, line.m_pProp);
  // Two of the four additions were refused, so the list holds "name" and the shortened
  // "name-longer-than".
  EXPECT_EQ(line.ckGetPropCn(), 2);
}

TEST_F(Entities, LinesQueriesAndEnds) {
  CMxLine line;
  line.m_start = {0, 0}, line.m_end = {4, 0};
  tagDVT2D dir, out[3];
  EXPECT_EQ(line.ckGetTangentDir({}, &dir), 1);
  EXPECT_PT_NEAR(dir, 1, 0, 0);
  // A null output asks only for the number of points.
  EXPECT_EQ(line.ckGetFeatureVts(nullptr), 2);
  // The two ends come first and the midpoint (2, 0) is third.
  EXPECT_EQ(line.czGetAlignXVts(out), 3);
  EXPECT_PT_NEAR(out[2], 2, 0, 0);
  ASSERT_NE(line.ckGetTermVt(), nullptr);
  EXPECT_PT_NEAR(line.ckGetTermVt()[1], 4, 0, 0);
  // The point need not lie on the line: its foot is used, so (1, 5) gives (1 * 4 + 5 * 0) / 16 =
  // 0.25.
  EXPECT_NEAR(line.ckGetT({1, 5}), 0.25, 1e-15);
  // A move of 5e-7 on each axis counts as no change and is reported as 0, while 2e-6 is taken. The
  // exact check after two reversals shows that the new end is stored as given.
  EXPECT_EQ(line.ckChxTermVt(0, {5e-7, 5e-7}), 0);
  EXPECT_EQ(line.ckChxTermVt(0, {2e-6, 2e-6}), 1);
  line.ckReverseDir();
  line.ckReverseDir();
  EXPECT_PT_NEAR(line.m_start, 2e-6, 2e-6, 0);
  // A line without length has no direction. The result reads (1, 0), the same as for a horizontal
  // line, so only the return value 0 tells the two apart.
  CMxLine dot;
  dot.m_start = dot.m_end = {1, 1};
  EXPECT_EQ(dot.ckGetTangentDir({}, &dir), 0);
  EXPECT_PT_NEAR(dir, 1, 0, 0);
  // Distance 1 and factor 2 together move the line by 2, and the negative sign picks the left,
  // which is +y for a line running along +x. The tolerance of 1e-5 allows for the start having
  // been shifted by 2e-6 above.
  EXPECT_EQ(line.ckOffset(-1, 2), 1);  // to the left of the direction
  EXPECT_NEAR(line.m_start.y, 2, 1e-5);
  EXPECT_NEAR(line.m_end.y, 2, 1e-5);

  CMxSubLine sub({0, 0}, {3, 4});
  // Filled with 9s so that a box that was never written cannot pass for the expected one.
  CKDReg2D r(9, 9, 9, 9);
  // The qualified call bypasses the overload of CMxSubLine and reaches the base, which has no
  // extent to give and returns 0.
  EXPECT_EQ(sub.CKObjMix::ckGetReg2D(&r), 0);
  EXPECT_EQ(sub.ckGetReg2D(&r, nullptr), 1);
  EXPECT_TRUE(SameEntityBox(r, CKDReg2D(0, 0, 3, 4), 0));
  // The new entity is a full one of type 1 with a clear attribute word, and the caller owns it.
  std::unique_ptr<CMxEnt> made(sub.ckCreateCMxEnt());
  EXPECT_EQ(made->ckType(), 1);
  EXPECT_EQ(made->ckGetAttr(), 0u);
}

TEST_F(Entities, CircleHoleAndPointQueries) {
  CMxCirc c;
  c.m_centre = {1, 2}, c.m_radius = 3;
  int count = 0, closed = -1;
  const unsigned char* kinds = nullptr;
  const tagDVT2D* pts = c.ckGetPaFeatureVts(&count, &kinds, &closed);
  // The centre comes first, then the points at 0, 90, 180 and 270 degrees.
  ASSERT_EQ(count, 5);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(kinds[0], 0xFE);
  EXPECT_EQ(kinds[4], 0);
  const double expected[5][2] = {{1, 2}, {4, 2}, {1, 5}, {-2, 2}, {1, -1}};
  for (int i = 0; i < 5; ++i) EXPECT_PT_NEAR(pts[i], expected[i][0], expected[i][1], 0);
  tagDVT2D dir;
  // The point may lie off the circle; only its direction from the centre counts. (10, 2) is
  // straight to the right, so the counterclockwise tangent is (0, 1).
  EXPECT_EQ(c.ckGetTangentDir({10, 2}, &dir), 1);
  EXPECT_PT_NEAR(dir, 0, 1, 1e-15);
  // The tolerance extends the radius and its limit is inclusive: 4.5 is 3.5 from the centre,
  // exactly 3 + 0.5, and 4.6 is just beyond.
  EXPECT_EQ(c.ckIsInSide({4.5, 2}, 0.5), 1);
  EXPECT_EQ(c.ckIsInSide({4.6, 2}, 0.5), 0);
  EXPECT_EQ(c.ckGetTermVt(), nullptr);
  // With no end point given the range is a full turn.
  EXPECT_NEAR(c.ckGetDT(0, 0.5, nullptr), k2Pi, 0);

  CMxHole hole;
  hole.m_radius = 1;
  hole.m_angle = 0.25;
  // The mirrored angle is pi minus the old one, then brought into one turn: from 3.5 it becomes
  // -0.358, and adding 2 pi gives 5.925.
  hole._ckMirror(0);
  EXPECT_DOUBLE_EQ(hole.m_angle, kPi - 0.25);
  hole.m_angle = 3.5;
  hole._ckMirror(0);
  EXPECT_DOUBLE_EQ(hole.m_angle, kPi - 3.5 + k2Pi);
  // At this size neighbouring doubles are much further apart than 2 pi, so adding a turn at a time
  // would leave the value unchanged.
  hole.m_angle = -1e300;  // no endless loop for a wild angle
  hole.ckRotate({0, 0}, 0, 1, nullptr);
  EXPECT_GE(hole.m_angle, 0.0);

  CMxPoint p;
  p.m_pos = {3, 4};
  CKDReg2D r;
  // Without a device a point's box is the point itself, so both static pointers are cleared before
  // that case is checked.
  CKDC::sm_pcKDC = nullptr, CKDC::sm_pcRegKDC = nullptr;
  p.ckGetReg2D(&r);
  EXPECT_TRUE(SameEntityBox(r, CKDReg2D(3, 4, 3, 4), 0));
  CKDC dc;
  // At 4 units per millimetre the margin of 0.5 mm is two device units, so the box of a point
  // depends on the zoom.
  dc.kInit(0, 0, 4, -4);
  CKDC::sm_pcRegKDC = &dc;
  p.ckGetReg2D(&r);
  EXPECT_TRUE(SameEntityBox(r, CKDReg2D(2.5, 3.5, 3.5, 4.5), 1e-15));
  // dc is a local, and the static pointer would outlive it into the next test.
  CKDC::sm_pcRegKDC = nullptr;
}

// Two records are clones when their fields agree bit for bit: a sign of zero tells them apart, and the
// padding after an arc's direction word does not.
TEST_F(Entities, RecordsAreClonesBitForBit) {
  CMxCirc c1, c2;
  c1.m_centre = {1, 2}, c1.m_radius = 3;
  c2.m_centre = {1, 2}, c2.m_radius = 3;
  EXPECT_EQ(c1.ckIsClone(&c2), 1);
  // The next double above 3 is the smallest possible change, so no tolerance can be hiding in the
  // comparison.
  c2.m_radius = std::nextafter(3.0, 4.0);
  EXPECT_EQ(c1.ckIsClone(&c2), 0);
  // -0.0 == 0.0 holds for doubles, so a field by field == would call these two equal.
  c2.m_radius = 3, c2.m_centre.x = -0.0, c1.m_centre.x = 0.0;
  EXPECT_EQ(c1.ckIsClone(&c2), 0);
  tagDVT2D axes[4];
  // The centre is now (0, 2), and the points follow the quadrants counterclockwise from the right:
  // (0, 5) is the top and (-3, 2) the left.
  ASSERT_EQ(c1._ckGetSegMiddleVt(axes), 4);
  EXPECT_PT_NEAR(axes[1], 0, 5, 0);
  EXPECT_PT_NEAR(axes[2], -3, 2, 0);

  alignas(_CMxArc) unsigned char bytesA[sizeof(_CMxArc)], bytesB[sizeof(_CMxArc)];
  // The two buffers get different bytes before the records are built in them, so the padding
  // differs while all fields agree. A memcmp over the whole record would fail here.
  std::memset(bytesA, 0xA5, sizeof bytesA), std::memset(bytesB, 0, sizeof bytesB);
  auto *a = new (bytesA) _CMxArc, *b = new (bytesB) _CMxArc;
  for (_CMxArc* arc : {a, b})
    arc->centre = {0, 0}, arc->start = {1, 0}, arc->end = {0, 1}, arc->radius = 1, arc->dir = 1;
  EXPECT_EQ(a->ckIsClone(b), 1);
  b->dir = 0;
  EXPECT_EQ(a->ckIsClone(b), 0);

  alignas(_CMxEarc) unsigned char bytesE[sizeof(_CMxEarc)], bytesF[sizeof(_CMxEarc)];
  std::memset(bytesE, 0x5A, sizeof bytesE), std::memset(bytesF, 0, sizeof bytesF);
  auto *e = new (bytesE) _CMxEarc, *f = new (bytesF) _CMxEarc;
  // The centre and the angle are not assigned, so the two records match only because construction
  // sets those fields despite the different fill bytes.
  for (_CMxEarc* arc : {e, f}) arc->a = 2, arc->b = 1, arc->start = {2, 0}, arc->end = {0, 1}, arc->dir = 1;
  EXPECT_EQ(e->ckIsClone(f), 1);
  // Far below any geometric tolerance, yet a different bit pattern.
  f->angle = 1e-300;
  EXPECT_EQ(e->ckIsClone(f), 0);

  _CMxOval o1, o2;
  o1.a = o2.a = 2, o1.b = o2.b = 1;
  EXPECT_EQ(o1.ckIsClone(&o2), 1);
  o2.centre.y = 1;
  EXPECT_EQ(o1.ckIsClone(&o2), 0);
}

TEST_F(Entities, ArcBoxes) {
  std::unique_ptr<CMxArc> ccw(MakeArc({0, 0}, 1, 0, kPi / 2, 1)), cw(MakeArc({0, 0}, 1, 0, kPi / 2, 0));
  CKDReg2D r;
  // Counterclockwise from (1, 0) to (0, 1) stays in the first quadrant and crosses no further axis
  // point, so the ends alone give the box.
  ccw->ckGetReg2D(&r);
  EXPECT_TRUE(SameEntityBox(r, CKDReg2D(0, 0, 1, 1), 1e-15));
  cw->ckGetReg2D(&r);  // from (1, 0) clockwise to (0, 1): three quarters
  EXPECT_TRUE(SameEntityBox(r, CKDReg2D(-1, -1, 1, 1), 1e-15));
  // Coinciding ends mean a full circle, not an empty arc: the box is 2 - 3 = -1 to 2 + 3 = 5 on
  // both axes, and there are four middle points as for a circle.
  std::unique_ptr<CMxArc> full(MakeArc({2, 2}, 3, 1, 1, 1));
  full->ckGetReg2D(&r);
  EXPECT_TRUE(SameEntityBox(r, CKDReg2D(-1, -1, 5, 5), 0));
  tagDVT2D mid[4];
  EXPECT_EQ(full->ckGetMiddleVts(mid), 4);
  // The ends are 100 * 5e-5 = 0.005 apart, close enough to be treated as one, so even the point on
  // the opposite side belongs to the arc.
  std::unique_ptr<CMxArc> tiny(MakeArc({0, 0}, 100, 0, 5e-5, 1));
  EXPECT_EQ(tiny->ckIsInSide({-100, 0}, 0), 1);  // counts as closed
  tagDVT2D d1, d2;
  // Reversing swaps the ends and the direction, so the old start is now the end. The tangent at
  // that same point turns from (0, 1) to (0, -1).
  ccw->ckGetTangentDir(ccw->start, &d1);
  ccw->ckReverseDir();
  ccw->ckGetTangentDir(ccw->end, &d2);
  EXPECT_PT_NEAR(d2, -d1.x, -d1.y, 1e-15);
  ccw->ckGetReg2D(&r, 1);
  EXPECT_TRUE(SameEntityBox(r, CKDReg2D(0, 0, 1, 1), 1e-15));

  // Every start and sweep against the sampled arc.
  for (int k = 0; k < 48; ++k) {
    // The start runs to 0.3 + 47 * 0.61, about 29 rad and more than four turns, while the sweep
    // stays between 0.2 and 5.6, so no arc here closes on itself.
    const double a0 = 0.3 + k * 0.61, sweep = 0.2 + (k % 7) * 0.9;
    const int ccwDir = k % 2;
    std::unique_ptr<CMxArc> arc(MakeArc({5, -3}, 2, a0, ccwDir ? a0 + sweep : a0 - sweep, ccwDir));
    arc->ckGetReg2D(&r);
    // A clockwise arc from a0 covers the same points as a counterclockwise one that starts at a0 -
    // sweep, so both can be sampled upwards.
    const double from = ccwDir ? a0 : a0 - sweep;
    EXPECT_TRUE(SameEntityBox(r,
                        BoxOf(Sample(
                            [&](double t) {
                              return Polar({5, -3}, 2, t);
                            },
                            from, from + sweep)),
                        1e-6))
        << a0 << " " << sweep << " " << ccwDir;
  }
}

// Box of the entity after a transform, against the box of its sampled curve carried by the same transform.
struct TransformCase {
  const char* name;
  // Makes a new entity on each call, owned by the caller. The extents test calls it twice per
  // transform: once for the entity to transform and once for an untouched one to compare with.
  std::function<CMxEnt*()> make;
  // Points of the untransformed curve in closed form, independent of the entity's own code. Their
  // box must equal the curve's box under every transform.
  std::function<std::vector<tagDVT2D>()> samples;
};

// The shape lambdas capture by value because they are called after this function has returned.
std::vector<TransformCase> Shapes() {
  const tagDVT2D c{2, 1};
  auto ellipse = [c](double a, double b, double phi, double t) {
    // t is the ellipse parameter and not the polar angle of the point. The point is built on the
    // axes, turned by phi and then moved to the centre.
    const double x = a * std::cos(t), y = b * std::sin(t);
    return tagDVT2D{c.x + std::cos(phi) * x - std::sin(phi) * y, c.y + std::sin(phi) * x + std::cos(phi) * y};
  };
  const std::vector<tagDVT2D> knots = {{0, 0}, {4, 3}, {7, -1}, {3, -4}, {1, -2}};
  return {
      {"line",
       [] {
         auto* l = new CMxLine();
         l->m_start = {1, 2}, l->m_end = {-3, 5};
         return l;
       },
       [] {
         // The ends are enough here, since a transformed line still has its extremes at its ends.
         return std::vector<tagDVT2D>{{1, 2}, {-3, 5}};
       }},
      {"circle",
       [c] {
         auto* e = new CMxCirc();
         e->m_centre = c, e->m_radius = 3;
         return e;
       },
       [c] { return Sample([c](double t) { return Polar(c, 3, t); }, 0, k2Pi); }},
      {"arc", [c] { return MakeArc(c, 2.5, 0.4, 2.2, 1); },
       [c] { return Sample([c](double t) { return Polar(c, 2.5, t); }, 0.4, 2.2); }},
      {"clockwise arc", [c] { return MakeArc(c, 2.5, 0.4, 2.2, 0); },
       [c] { return Sample([c](double t) { return Polar(c, 2.5, t); }, 2.2 - k2Pi, 0.4); }},
      {"ellipse",
       [c] {
         auto* e = new CMxOval();
         e->centre = c, e->a = 4, e->b = 1.5, e->angle = 0.7;
         return e;
       },
       [=] { return Sample([=](double t) { return ellipse(4, 1.5, 0.7, t); }, 0, k2Pi); }},
      {"elliptic arc",
       [=] {
         auto* e = new CMxEarc();
         e->centre = c, e->a = 4, e->b = 1.5, e->angle = 0.7, e->dir = 1;
         e->start = ellipse(4, 1.5, 0.7, 2.0), e->end = ellipse(4, 1.5, 0.7, 5.5);
         // The region is cached and the fields were set one by one, so it is computed once they
         // are all in place.
         e->ckCalReg2D(nullptr, nullptr);
         return e;
       },
       [=] { return Sample([=](double t) { return ellipse(4, 1.5, 0.7, t); }, 2.0, 5.5); }},
      {"clockwise elliptic arc",
       [=] {
         auto* e = new CMxEarc();
         // Going clockwise from 2.0 to 5.5 means running down to 5.5 - 2 pi = -0.783. The samples
         // therefore span 2.783 and not the 3.5 of the case before.
         e->centre = c, e->a = 4, e->b = 1.5, e->angle = 0.7, e->dir = 0;
         e->start = ellipse(4, 1.5, 0.7, 2.0), e->end = ellipse(4, 1.5, 0.7, 5.5);
         e->ckCalReg2D(nullptr, nullptr);
         return e;
       },
       [=] { return Sample([=](double t) { return ellipse(4, 1.5, 0.7, t); }, 5.5 - k2Pi, 2.0); }},
      {"hole",
       [c] {
         auto* e = new CMxHole();
         e->m_centre = c, e->m_radius = 2, e->m_angle = 0.3;
         return e;
       },
       // The cross reaches 1.1 r: the box of the circle of 1.1 r (an axis-aligned box after any turn).
       [c] {
         return std::vector<tagDVT2D>{{c.x - 2.2, c.y - 2.2}, {c.x + 2.2, c.y + 2.2}};
       }},
      {"closed spline",
       [knots] {
         auto* s = new CMxSpline();
         // Form 1 makes the curve run on from the last knot back to the first, as the cyclic
         // indices of the samples assume.
         s->m_form = 1;
         s->ckSetKnots(static_cast<int>(knots.size()), knots.data());
         s->ckCalReg2D(nullptr, nullptr);
         return s;
       },
       // Cyclic Catmull-Rom: the same curve written in its matrix form.
       [knots] {
         std::vector<tagDVT2D> pts;
         const int n = static_cast<int>(knots.size());
         for (int i = 0; i < n; ++i) {
           // Piece i runs from p1 to p2, with p0 and p3 only shaping the tangents. Adding n before
           // the modulus keeps the index of the first piece from going negative: 0 + 5 - 1 gives
           // knot 4.
           const tagDVT2D p0 = knots[(i + n - 1) % n], p1 = knots[i], p2 = knots[(i + 1) % n], p3 = knots[(i + 2) % n];
           for (int k = 0; k <= 4000; ++k) {
             const double t = k / 4000.0, t2 = t * t, t3 = t2 * t;
             // At t = 0 this reduces to b and at t = 1 to cc, so neighbouring pieces meet exactly
             // at the knots.
             auto f = [&](double a, double b, double cc, double d) {
               return 0.5 *
                      (2 * b + (-a + cc) * t + (2 * a - 5 * b + 4 * cc - d) * t2 + (-a + 3 * b - 3 * cc + d) * t3);
             };
             pts.push_back({f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)});
           }
         }
         return pts;
       }},
  };
}

TEST_F(Entities, ExtentsBeforeAndAfterTransforms) {
  // The first slot stays as constructed and acts as the identity, which checks the boxes before
  // any transform.
  std::vector<std::pair<const char*, CKTrans>> transforms(6);
  transforms[0].first = "none";
  transforms[1].first = "move";
  transforms[1].second.ckInitAsMove(3, -7);
  transforms[2].first = "rotate";
  transforms[2].second.ckInitAsRotate({-1, 4}, std::sin(1.1), std::cos(1.1));
  transforms[3].first = "scale";
  transforms[3].second.ckInitAsScale({5, 5}, 2.5);
  transforms[4].first = "mirror";
  transforms[4].second.ckInitAsMirror({1, 1}, std::sin(0.4), std::cos(0.4));
  transforms[5].first = "all";
  transforms[5].second.ckInitAs({1, -2}, {4, 4}, std::sin(-2.0), std::cos(-2.0), 0.5, 1, 0);
  for (const TransformCase& shape : Shapes()) {
    for (const auto& [name, t] : transforms) {
      std::unique_ptr<CMxEnt> e(shape.make());
      e->ckTrans(t, nullptr);
      std::vector<tagDVT2D> pts = shape.samples();
      // The samples are carried over in place and boxed afterwards. Transforming the original box
      // instead would give too large a result after a rotation.
      t.ckTransVt2Ds(static_cast<int>(pts.size()), pts.data());
      CKDReg2D got;
      e->ckGetReg2D(&got);  // the cached region must already be current
      CKDReg2D want = BoxOf(pts);
      if (e->ckType() == kTypeHole) {  // its box stays axis-aligned about the moved centre
        // The two sample corners are symmetric about the hole, so their midpoint still lands on
        // the moved centre after a rotation or mirror, although the box they span no longer has
        // the right size.
        tagDVT2D centre;
        // The half size is 1.1 * 2 = 2.2, times the scale only if the transform has its scale bit,
        // 2, set. With a scale of 2.5 that is 5.5 on each side.
        want.kGetCenterVt(&centre);
        want = CKDReg2D(centre.x - 2.2 * std::fabs(t.m_effective & 2 ? t.m_scale : 1.0),
                        centre.y - 2.2 * std::fabs(t.m_effective & 2 ? t.m_scale : 1.0),
                        centre.x + 2.2 * std::fabs(t.m_effective & 2 ? t.m_scale : 1.0),
                        centre.y + 2.2 * std::fabs(t.m_effective & 2 ? t.m_scale : 1.0));
      }
      // A spline's region is the box of its samples, an eighth of the mean knot distance apart.
      const double tol = e->ckType() == kTypeSpline ? 0.05 : 1e-5;
      EXPECT_TRUE(SameEntityBox(got, want, tol)) << shape.name << " / " << name;
      // And undone by the reversed transform.
      CKTrans back;
      ASSERT_EQ(t.ckGetReverseTrans(&back), 1);
      e->ckTrans(back, nullptr);
      // Compared with a new entity and not with the samples: both boxes come from the same code,
      // so the sampling error drops out and 1e-9 is enough even for the spline.
      std::unique_ptr<CMxEnt> fresh(shape.make());
      CKDReg2D original, restored;
      fresh->ckGetReg2D(&original);
      e->ckGetReg2D(&restored);
      EXPECT_TRUE(SameEntityBox(restored, original, 1e-9)) << shape.name << " / " << name << " reversed";
    }
  }
}

TEST_F(Entities, EllipseScaleAndTangents) {
  CMxOval o;
  o.centre = {3, 4}, o.a = 2, o.b = 1, o.angle = 0.5;
  // Scaling about the ellipse's own centre leaves the centre and the angle exactly as they were
  // and doubles both axes.
  o.ckScale({3, 4}, 2, nullptr);
  EXPECT_PT_NEAR(o.centre, 3, 4, 0);
  EXPECT_EQ(o.a, 4);
  EXPECT_EQ(o.b, 2);
  EXPECT_EQ(o.angle, 0.5);
  tagDVT2D dir;
  // The centre has no direction on the curve, so the call returns 0 and the result reads (1, 0).
  EXPECT_EQ(o.ckGetTangentDir({3, 4}, &dir), 0);
  EXPECT_PT_NEAR(dir, 1, 0, 0);
  // The angle changes sign and is brought back into one turn: -0.5 becomes 2 pi - 0.5.
  o._ckMirror(0);
  EXPECT_DOUBLE_EQ(o.angle, k2Pi - 0.5);

  CMxEarc e;
  e.centre = {0, 0}, e.a = 2, e.b = 1, e.angle = 0, e.start = {2, 0}, e.end = {0, 1}, e.dir = 1;
  const CMxEarc before = e;
  // Reversing swaps fields and computes nothing, so two reversals give back the same values with
  // no tolerance.
  e.ckReverseDir();
  e.ckReverseDir();
  EXPECT_PT_NEAR(e.start, before.start.x, before.start.y, 0);
  EXPECT_PT_NEAR(e.end, before.end.x, before.end.y, 0);
  EXPECT_EQ(e.dir, before.dir);
  ASSERT_NE(e.ckGetTermVt(), nullptr);
  tagDVT2D mid;
  // The middle is halfway in the ellipse parameter. The ends are at 0 and pi / 2, so it is at pi /
  // 4, or (1.414, 0.707).
  e._ckGetSegMiddleVt(&mid);
  EXPECT_PT_NEAR(mid, 2 * std::cos(kPi / 4), std::sin(kPi / 4), 1e-12);

  // Pieces of an ellipse between two of its points, either way round.
  CMxOval whole;
  whole.centre = {0, 0}, whole.a = 2, whole.b = 1, whole.angle = 0;
  CKDReg2D r;
  // The first argument is 0 for counterclockwise here, the opposite of the dir field, where 1 is
  // counterclockwise. The 1 before each point says that the point is given.
  whole.ckGetSegReg2D(0, 1, {2, 0}, 1, {0, 1}, &r);
  EXPECT_PT_NEAR(r.kGetVtMin(), 0, 0, 1e-12);
  EXPECT_PT_NEAR(r.kGetVtMax(), 2, 1, 1e-12);
  whole.ckGetSegReg2D(1, 1, {2, 0}, 1, {0, 1}, &r);  // the other three quarters
  EXPECT_PT_NEAR(r.kGetVtMin(), -2, -1, 1e-12);
  tagDVT2D pts[4];
  // With neither end given the piece is the whole ellipse, which has four middle points. Between
  // (2, 0) and (-2, 0) there is one, at the top.
  EXPECT_EQ(whole.ckGetSegMiddleVt(0, 0, {}, 0, {}, pts), 4);
  EXPECT_EQ(whole.ckGetSegMiddleVt(0, 1, {2, 0}, 1, {-2, 0}, pts), 1);
  EXPECT_PT_NEAR(pts[0], 0, 1, 1e-12);
  EXPECT_NEAR(e.ckGetDT(0, 0, &e.end), kPi / 2, 1e-12);
  EXPECT_EQ(e.ckGetDT(0, 0, nullptr), k2Pi);
}

TEST_F(Entities, SplineCachesAndKnots) {
  CMxSpline s;
  EXPECT_EQ(s.m_nKnots, 0);
  EXPECT_EQ(s.m_pKnots, nullptr);
  // There are no knots and no caches yet, so dropping the caches has to cope with null pointers.
  s.ckInvalidTmp();
  const tagDVT2D two[] = {{0, 0}, {1, 1}}, three[] = {{0, 0}, {1, 1}, {2, 0}};
  // Two knots still form a curve with ends. With three the curve has none and ckGetTermVt returns
  // null, which callers have to check.
  s.ckSetKnots(2, two);
  EXPECT_NE(s.ckGetTermVt(), nullptr);
  s.ckSetKnots(3, three);
  EXPECT_EQ(s.ckGetTermVt(), nullptr);
  s.ckCalDda(nullptr, nullptr);
  EXPECT_EQ(s.m_pDda, nullptr);  // the working list lives only while the curve is sampled
  // The two chords of length sqrt(2) are summed, divided by three knots and then by 8, about
  // 0.118. The closing distance of 2 from the last knot to the first is not part of the sum.
  EXPECT_NEAR(s.m_ddaStep, 2 * std::sqrt(2.0) / 24, 1e-15);
  s.ckMove(1, 0);
  CKDReg2D r;
  s.ckGetReg2D(&r);
  EXPECT_NEAR(r.xmin, 1, 1e-12);  // the region follows the knots
  EXPECT_NEAR(r.xmax, 3, 1e-12);

  // A duplicate gets knots of its own, so changing or destroying one spline leaves the other
  // intact. Copying and assignment follow the same rule.
  std::unique_ptr<CMxSpline> dup(static_cast<CMxSpline*>(s.ckDup()));
  EXPECT_NE(dup->m_pKnots, s.m_pKnots);
  EXPECT_EQ(dup->m_pDda, nullptr);
  CMxSpline copy(s);
  EXPECT_NE(copy.m_pKnots, s.m_pKnots);
  copy = *dup;
  EXPECT_EQ(copy.m_nKnots, 3);
}

TEST_F(Entities, PointListsAreInDeviceUnitsWithADevice) {
  CKDC dc;
  // x maps to 10 x and y to 100 - 10 y, so a millimetre is 10 units and device y runs downwards.
  dc.kInit(0, 100, 10, -10);
  _CMxLine line;
  line.m_start = {1, 1}, line.m_end = {5, 2};
  _CMxCirc circ;
  circ.m_centre = {5, 5}, circ.m_radius = 2;
  _CMxArc arc;
  arc.centre = {5, 5}, arc.start = {7, 5}, arc.end = {5, 7}, arc.radius = 2, arc.dir = 1;
  _CMxOval oval;
  oval.centre = {5, 5}, oval.a = 2, oval.b = 1, oval.angle = 0;
  _CMxEarc earc;
  earc.centre = {5, 5}, earc.start = {7, 5}, earc.end = {5, 6}, earc.a = 2, earc.b = 1, earc.angle = 0, earc.dir = 1;
  // How far a millimetre point lies off the curve.
  auto onCircle = [](tagDVT2D p) { return std::hypot(p.x - 5, p.y - 5) - 2; };
  // Dividing x by the long half axis turns the ellipse into a unit circle, so the result is 0
  // exactly on the curve, though elsewhere it is not a distance in millimetres.
  auto onEllipse = [](tagDVT2D p) { return std::hypot((p.x - 5) / 2, p.y - 5) - 1; };
  auto onLine = [](tagDVT2D p) { return (p.y - 1) - (p.x - 1) / 4; };
  struct Case {
    const char* what;
    std::function<int(tagDVT2D*, const CKDC*)> dda;
    std::function<double(tagDVT2D)> off;
  } cases[] = {
      {"line", [&](tagDVT2D* o, const CKDC* d) { return line.ckGetDda(o, d); }, onLine},
      {"circle", [&](tagDVT2D* o, const CKDC* d) { return circ.ckGetDda(o, d); }, onCircle},
      {"arc", [&](tagDVT2D* o, const CKDC* d) { return arc.ckGetDda(o, d); }, onCircle},
      {"ellipse", [&](tagDVT2D* o, const CKDC* d) { return oval.ckGetDda(o, d); }, onEllipse},
      {"elliptic arc", [&](tagDVT2D* o, const CKDC* d) { return earc.ckGetDda(o, d); }, onEllipse},
  };
  for (const Case& c : cases) {
    for (const CKDC* device : {static_cast<const CKDC*>(nullptr), static_cast<const CKDC*>(&dc)}) {
      // The first call, with no output, returns the number of points. The second must return the
      // same number for the same device, or it would write past the vector.
      std::vector<tagDVT2D> pts(static_cast<std::size_t>(c.dda(nullptr, device)));
      ASSERT_GE(pts.size(), 2u) << c.what;
      ASSERT_EQ(c.dda(pts.data(), device), static_cast<int>(pts.size())) << c.what;
      for (tagDVT2D p : pts) {
        // With a device the points come back in device units and are converted in place. Without
        // one they are already millimetres.
        if (device) dc.kDCtoMM(p, &p);
        EXPECT_NEAR(c.off(p), 0, 1e-9) << c.what << (device ? " on the device" : "");
      }
    }
  }
}

TEST_F(Entities, DrawingThroughTheDevice) {
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 100, 10, -10);
  dc.m_pDC = &out;
  CMxBase db;

  CMxLine line;
  line.ckLoadDef(&db, -1);
  line.m_start = {1, 1}, line.m_end = {5, 2};
  // ckDrawAttr sets the pen and says whether to draw at all. ckDraw is a separate step and uses
  // the pen it left, so the order matters.
  ASSERT_EQ(line.ckDrawAttr(&dc, &db, 1), 1);
  EXPECT_EQ(out.Pen().color, CKUi::sm_rgbs[0]);  // default colour 1 is index 0
  line.ckDraw(&dc);
  ASSERT_EQ(out.strokes.size(), 1u);
  // (1, 1) becomes (10, 100 - 10) and (5, 2) becomes (50, 100 - 20).
  EXPECT_EQ(out.strokes[0].from, (CPoint{10, 90}));
  EXPECT_EQ(out.strokes[0].to, (CPoint{50, 80}));

  line.m_attr.m_color = 2;
  line.ckDrawAttr(&dc, &db, 1);
  EXPECT_EQ(out.Pen().color, CKUi::sm_rgbs[1]);
  line.m_attr.m_attr = 0x8000;  // pop-in entity, hidden unless the display shows them
  db.m_env.kSetEnvPopinDisp(0);
  EXPECT_EQ(line.ckDrawAttr(&dc, &db, 1), 0);
  db.m_env.kSetEnvPopinDisp(1);
  EXPECT_EQ(line.ckDrawAttr(&dc, &db, 1), 1);
  // A pop-in entity that is shown ignores its own colour 2 and takes table entry 26 and line type
  // 16.
  EXPECT_EQ(out.Pen().color, CKUi::sm_rgbs[26]);
  EXPECT_EQ(dc.m_lineType, 16);
  line.m_attr.m_attr = 0, line.m_attr.m_color = 200;  // out of range from a file
  EXPECT_EQ(line.ckDrawAttr(&dc, &db, 1), 1);
  EXPECT_EQ(out.Pen().color, CKUi::sm_rgbs[0]);

  // A circle of radius 2 mm is 20 device units: a closed polyline on the circle.
  out.strokes.clear();
  CMxCirc circle;
  circle.m_centre = {5, 5}, circle.m_radius = 2;
  circle.ckDraw(&dc);
  ASSERT_GT(out.strokes.size(), 8u);
  EXPECT_EQ(out.strokes.front().from, out.strokes.back().to);
  // Rounding to whole units moves a point by at most half a unit on each axis, 0.707 in all, so
  // 0.75 is the smallest convenient limit.
  for (const auto& s : out.strokes) EXPECT_NEAR(std::hypot(s.from.x - 50, s.from.y - 50), 20, 0.75);

  // A hole draws its circle and four arms, each in two pieces.
  out.strokes.clear();
  CMxHole hole;
  hole.ckLoadDef(&db, -1);
  hole.m_centre = {5, 5}, hole.m_radius = 2, hole.m_angle = 0;
  // Set before the hole is drawn; the line and the circle above were drawn without a base on the
  // device.
  dc.m_pBase = &db;
  hole.ckDraw(&dc);
  int arms = 0;
  // Each arm begins with a stroke from the centre, so counting the strokes that start at (50, 50)
  // counts the arms and leaves out their second pieces and the circle.
  for (const auto& s : out.strokes) arms += s.from == CPoint{50, 50};
  EXPECT_EQ(arms, 4);
  // Each arm goes on past the circle to 1.1 times the radius.
  const CPoint ends[] = {{72, 50}, {50, 72}, {28, 50}, {50, 28}};
  for (const CPoint& end : ends) {
    bool reached = false;
    // Either end of a stroke may be the tip, so the check does not depend on the direction in
    // which the outer piece is drawn.
    for (const auto& s : out.strokes) reached = reached || s.to == end || s.from == end;
    EXPECT_TRUE(reached) << end.x << "," << end.y;
  }
  EXPECT_EQ(hole.m_attr.m_ltype, db.m_def.ckGetDefLType());

  // Point marks: a cross is two diagonals, mark 0 draws nothing.
  out.strokes.clear();
  CMxPoint point;
  point.m_pos = {1, 1}, point.m_mark = 3;
  point.ckDraw(&dc);
  ASSERT_EQ(out.strokes.size(), 2u);
  // The point is at (10, 90) on the device, and the diagonal runs from 2 units before it to 3
  // units after it.
  EXPECT_EQ(out.strokes[0].from, (CPoint{8, 88}));
  EXPECT_EQ(out.strokes[0].to, (CPoint{13, 93}));
  out.strokes.clear();
  point.m_mark = 0;
  point.ckDraw(&dc);
  EXPECT_TRUE(out.strokes.empty());

  // An arc runs from its start to its end.
  out.strokes.clear();
  std::unique_ptr<CMxArc> arc(MakeArc({5, 5}, 2, 0, kPi, 1));
  arc->ckDraw(&dc);
  ASSERT_FALSE(out.strokes.empty());
  EXPECT_EQ(out.strokes.front().from, (CPoint{70, 50}));
  EXPECT_EQ(out.strokes.back().to, (CPoint{30, 50}));
  for (const auto& s : out.strokes) EXPECT_LE(s.to.y, 50);  // the upper half (device y runs down)
}

TEST_F(Entities, DegenerateInputFailsWithoutCrashing) {
  const double nan = std::nan(""), inf = INFINITY;
  std::unique_ptr<CMxArc> arc(MakeArc({0, 0}, 0, 0, 1, 1));
  CKDReg2D r;
  arc->ckGetReg2D(&r);
  EXPECT_TRUE(SameEntityBox(r, CKDReg2D(0, 0, 0, 0), 0));  // radius 0: the centre
  // A NaN centre and an infinite radius have no meaningful box or drawing, so nothing is asserted:
  // the calls only have to return.
  std::unique_ptr<CMxArc> wild(MakeArc({nan, 0}, inf, 0, 1, 1));
  wild->ckCalReg2D(&r, nullptr);
  RecordingDC out;
  CKDC dc;
  dc.kInit(0, 0, 1, 1);
  dc.m_pDC = &out;
  wild->ckDraw(&dc);
  CMxCirc circle;
  circle.m_radius = nan;
  circle.ckDraw(&dc);
  CMxOval oval;
  oval.a = inf, oval.b = 1;
  oval.ckDraw(&dc);
  tagDVT2D dir;
  // A point that is not a number has no projection, and the call reports that with 0.
  EXPECT_EQ(oval.ckGetNearPrjVt({nan, 0}, &dir), 0);
  CMxSpline spline;
  // Coinciding knots make the mean knot distance 0, and the sampling step is derived from it. The
  // curve must still come to an end, with the knot itself as its box.
  const tagDVT2D knots[] = {{0, 0}, {0, 0}, {0, 0}};
  spline.ckSetKnots(3, knots);
  spline.ckCalReg2D(&r, nullptr);
  EXPECT_TRUE(SameEntityBox(r, CKDReg2D(0, 0, 0, 0), 0));
  spline.ckDraw(&dc);
}

TEST_F(Entities, LineCrossingAnArcsCircle) {
  CMxLine line;
  line.m_start = {-10, 3}, line.m_end = {10, 3};                 // horizontal: both crossings keep y exactly
  std::unique_ptr<CMxArc> arc(MakeArc({0, 0}, 5, 0.1, 0.2, 1));  // the span is not consulted
  // p goes in as a hint and comes out as the crossing nearest to it. The circle of radius 5 meets
  // y = 3 at x = -4 and x = 4, and (-9, 0) is closer to the first.
  tagDVT2D p{-9, 0};
  ASSERT_EQ(kVecCalcCrossLC1Pnt(&line, arc.get(), &p), 1);
  EXPECT_EQ(p.y, 3.0);
  EXPECT_NEAR(p.x, -4, 1e-12);
  line.m_start = {7, -10}, line.m_end = {7, 10};
  p = {0, 0};
  // x = 7 lies outside the radius of 5. The call returns 0 and leaves the hint in p as it was.
  EXPECT_EQ(kVecCalcCrossLC1Pnt(&line, arc.get(), &p), 0);
  EXPECT_PT_NEAR(p, 0, 0, 0);
  line.m_start = {3, -10}, line.m_end = {3, 10};  // vertical
  // The crossings are at (3, 4) and (3, -4), and the hint above the circle selects the upper one.
  p = {0, 9};
  ASSERT_EQ(kVecCalcCrossLC1Pnt(&line, arc.get(), &p), 1);
  EXPECT_EQ(p.x, 3.0);
  EXPECT_NEAR(p.y, 4, 1e-12);
}

}  // namespace
}  // namespace ombrel
