// The dimension data model: the attribute record's accessors, the exchange record from the
// drawing's defaults and the continuation rules, measured values by sub-kind, value points,
// moves, breaks, tiers, the angle's region with its centre, and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ombrel/base.h"
#include "ombrel/dim.h"
#include "testutil.h"

namespace ombrel {
namespace {

// Each test builds its records and entities directly, calls the model and compares fields, with no
// device involved. Sentinels such as -1 and 9 go into outputs first, so that a call which must
// leave them alone can be told from one that writes. A drawing object supplies the defaults, which
// a test may overwrite before loading them into an exchange record or an entity. State carries on
// inside a test, from one check to the next, so the order of its statements matters.
TEST(DimensionAttributes, AccessorsAndInsertStatus) {
  const unsigned status[17] = {1, 1, 3, 1, 1, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  CMxDimAttr a;
  for (int k = 0; k <= 16; ++k) {
    a.m_kind = static_cast<std::uint8_t>(k);
    EXPECT_EQ(a.ckGetEnableInsDimStatus(), status[k]) << k;
    EXPECT_EQ(a.ckIsDimBreakableKind(), k < 8) << k;
    EXPECT_EQ(a.ckIsDimScaleableKind(), k != 8 && k != 9) << k;
    EXPECT_EQ(a.kmIsRunDim(), k == 3 || k == 4) << k;
  }
  a.kmDimA_SetInsideDir();
  a.ckSetDimA_SideDir(2);  // only 1 sets the side
  EXPECT_EQ(a.kmDimA_dir(), 0);
  a.ckSetDimA_sw1(2);  // any non-zero value sets the switch
  EXPECT_EQ(a.kmDimA_sw1(), 1);
  a.ckSetDimA_atype(1);
  a.ckSetDimA_textFlag(1);
  // The three bits belong to the three switches set above. Comparing the whole field also shows
  // that the side bit was cleared by the call with 2.
  EXPECT_EQ(a.m_flags, 0x02 | 0x10 | 0x40);
  static_assert(sizeof(CMxDimAttr) == 10);
}

TEST(DimensionAttributes, ExchangeRecordFromDefaultsAndContinuation) {
  CMxBase db;
  CMxDimExAttr x;
  x.ckLoadDef(3, &db);
  EXPECT_EQ(x.m_kind, 3);
  EXPECT_EQ(x.m_term1, 3);
  EXPECT_EQ(x.m_term2, 1);
  EXPECT_EQ(x.m_side, 1);
  EXPECT_EQ(x.m_sequence, 2);
  EXPECT_EQ(x.m_levels, 1);
  EXPECT_EQ(x.m_tierOffset, 10.0);
  EXPECT_DOUBLE_EQ(x.m_angle, M_PI / 6);
  EXPECT_EQ(x.m_termSize, 3.0);
  EXPECT_EQ(x.m_outsideArrow, 6.0);
  EXPECT_EQ(x.m_d9, 5.0);
  EXPECT_STREQ(x.m_scaleText, "1/1");
  EXPECT_EQ(x.m_decimals, 3);
  EXPECT_EQ(x.m_zomit, 1);   // bit 3 of 0x000D
  EXPECT_EQ(x.m_atype, 0);   // bit 6
  EXPECT_EQ(x.m_separator, 0);
  EXPECT_EQ(x.m_one, 1);
  // Continuing turns kind 3 into 4, drops the first terminal from 3 to 0, lowers the sequence from
  // 2 to 1 and switches sw1 off, so the defaults have to be checked before this call.
  x.ckDefOnOpeInc(1, 1);
  EXPECT_EQ(x.m_kind, 4);
  EXPECT_EQ(x.m_term1, 0);
  EXPECT_EQ(x.m_sequence, 1);
  EXPECT_EQ(x.m_sw1, 0);

  struct Case {
    int kind, levels, continuing, sequence, sw1, levelsAfter;
  } cases[] = {
      {2, 2, 0, 3, 1, 2}, {2, 1, 0, 2, 1, 1}, {2, 3, 1, 1, 0, 3}, {1, 5, 0, 2, 1, 1}, {6, 5, 1, 1, 0, 1}, {0, 5, 1, 0, 1, 1},
  };
  // Only kind 2 keeps the level count it is given; kinds 0, 1 and 6 fall back from 5 to 1.
  // Continuing gives sequence 1 with sw1 off, except for kind 0, which stays at sequence 0 with
  // sw1 on.
  for (const Case& c : cases) {
    db.m_def.m_flags = 0x0020;  // separator 2, no zero omission
    // A fresh record each pass, because the continuation rules rewrite the loaded fields.
    CMxDimExAttr r;
    r.ckLoadDef(static_cast<std::uint8_t>(c.kind), &db);
    EXPECT_EQ(r.m_separator, 2);
    EXPECT_EQ(r.m_zomit, 0);
    r.ckDefOnOpeInc(c.levels, c.continuing);
    EXPECT_EQ(r.m_sequence, c.sequence) << c.kind << " " << c.levels << " " << c.continuing;
    EXPECT_EQ(r.m_sw1, c.sw1) << c.kind;
    EXPECT_EQ(r.m_levels, c.levelsAfter) << c.kind;
  }
}

TEST(Dimensions, MeasuredValuesByKind) {
  tagDVT2D p[14] = {};
  // The points give each family its own number: P2 to P3 is (3, 4), so 5, doubled to 10 for kind
  // 5; P11 to P3 is 12; P0 to P1 is the radius 10, doubled to 20 for kinds 13 and 16, times the
  // root of one half for 14, and times the right angle at P0 for 15.
  p[0] = {0, 0}, p[1] = {10, 0}, p[2] = {0, 10}, p[3] = {3, 14}, p[11] = {3, 2};
  struct Case {
    int kind;
    double value;
  } cases[] = {
      {0, 5},    {2, 5},         {6, 5},   {7, 5},           {3, 12}, {4, 12}, {5, 10},
      {8, 90},   {10, 10},       {12, 10}, {13, 20},         {16, 20}, {14, 10 * std::sqrt(0.5)},
      {15, 10 * M_PI / 2}, {17, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CMxDim::s_ckGetDimnAutoValue(static_cast<std::uint8_t>(c.kind), p), c.value, 1e-9) << c.kind;
  tagDVT2D a{-1, -1}, b{-1, -1};
  CMxDim::s_ckGetDimVtIts(3, p, &a, &b);
  EXPECT_TRUE(PtNear(a, 3, 2, 0) && PtNear(b, 3, 14, 0));
  CMxDim::s_ckGetDimVtIts(13, p, &a, &b);
  EXPECT_TRUE(PtNear(a, 0, 0, 0) && PtNear(b, 10, 0, 0));
  CMxDim::s_ckGetDimVtIts(8, p, &a, &b);  // angles leave them
  EXPECT_TRUE(PtNear(a, 0, 0, 0));

  CMxDimr r;  // the member form reads the entity's own points
  r.m_dimAttr.m_kind = 10;
  r.m_vts[1] = {3, 4};
  EXPECT_NEAR(r.ckGetDimnAutoValue(), 5, 1e-12);
}

TEST(Dimensions, TypesValuePointsAndMoves) {
  std::unique_ptr<CMxDim> kinds[] = {std::make_unique<CMxDiml>(), std::make_unique<CMxDima>(),
                                     std::make_unique<CMxDimo>(), std::make_unique<CMxDimr>(),
                                     std::make_unique<CMxDimb>(), std::make_unique<CMxDimd>(),
                                     std::make_unique<CMxDimc>(), std::make_unique<CMxDimk>(),
                                     std::make_unique<CMxDims>()};
  const int types[] = {12, 13, 14, 15, 16, 17, 18, 19, 20};
  const int points[] = {10, 9, 7, 3, 5, 4, 4, 9, 7};  // the kinds' shown points
  // How many leading points a move shifts. For the length these are P0 to P12; P13 holds a
  // leader's direction, which a shift must not change. The loop below checks just the shown
  // points, and these all lie within the count.
  const int moved[] = {13, 11, 9, 4, 5, 4, 5, 11, 9};
  const int value[] = {10, 9, 8, 2, 2, 2, 3, 9, 8};
  for (int k = 0; k < 9; ++k) {
    CMxDim& d = *kinds[k];
    EXPECT_EQ(d.ckType(), types[k]);
    EXPECT_EQ(d.ckIsDimEnt(), 1);
    int n = 0;
    // The pointer leads into the entity's own array, so the writes below change the entity itself.
    tagDVT2D* pts = d.ckGetPaFeatureVts(&n, nullptr, nullptr);
    // Stops the test before the loop could write by a wrong count.
    ASSERT_EQ(n, points[k]) << types[k];
    for (int i = 0; i < n; ++i) pts[i] = {double(i), 0};
    d.m_reg = CKDReg2D(0, 0, 1, 1);
    d.ckMove(100, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(pts[i].x, i + (i < moved[k] ? 100 : 0)) << types[k] << " P" << i;
    EXPECT_EQ(d.m_reg.xmax, 1);  // the box waits for the caller
    // Addresses are compared: the value point is the entity's own element, not a copy.
    EXPECT_EQ(d.ckGetVtVal(), &pts[value[k]]) << types[k];
  }
  CMxDiml l;
  // A text led along the dimension line hangs on one of its ends: mode 5 uses the first, P4, and
  // mode 4 the second, P5.
  l.m_dimAttr.m_leaderMode = 5;
  EXPECT_EQ(l.ckGetVtVal(), &l.m_vts[4]);
  l.m_dimAttr.m_leaderMode = 4;
  EXPECT_EQ(l.ckGetVtVal(), &l.m_vts[5]);

  CMxDima a;
  a.m_reg = CKDReg2D(5, 5, 6, 6);
  a.m_vts[0] = {-3, 2};
  CKDReg2D r;
  // With the flag set the centre P0 joins the stored box, so the lower corner goes from (5, 5) to
  // (-3, 2); without it the box comes back as stored.
  a.ckGetReg2D(&r, 1);
  EXPECT_TRUE(PtNear(r.kGetVtMin(), -3, 2, 0));
  a.ckGetReg2D(&r, 0);
  EXPECT_EQ(r.xmin, 5);
}

TEST(Dimensions, BreaksTiersAndCopies) {
  CMxDiml l;
  l.m_dimAttr.m_kind = 1;
  l.ckSetDimBreak(2.5, 1);
  double len = 0;
  unsigned char flag = 9;
  EXPECT_EQ(l.ckGetDimBreak(&len, &flag), 1);
  EXPECT_EQ(len, 2.5);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(l.m_ds[7], 2.5);
  // Kind 8 is not breakable, so the getter returns 0 and must leave both sentinels untouched.
  l.m_dimAttr.m_kind = 8;
  len = -1, flag = 9;
  EXPECT_EQ(l.ckGetDimBreak(&len, &flag), 0);
  EXPECT_EQ(len, -1);
  EXPECT_EQ(flag, 9);
  CMxDimo o;
  o.ckSetDimBreak(1.5, 0);
  // The slot of the break length differs by class: 7 for the length, 5 here and 4 for the next
  // one.
  EXPECT_EQ(o.m_ds[5], 1.5);
  CMxDims s;
  s.ckSetDimBreak(0.5, 1);
  EXPECT_EQ(s.m_ds[4], 0.5);

  l.m_dimAttr.m_levels = 3;
  l.m_ds[1] = 10;
  // Each call takes one level and one step of 2 off: the offset goes 10, 8, 6 and the levels 3, 2,
  // 1.
  l.ckDecDimLay(1, 2);
  l.ckDecDimLay(1, 2);
  EXPECT_EQ(l.m_ds[1], 6);
  ASSERT_TRUE(l.m_savedOffset);
  EXPECT_EQ(*l.m_savedOffset, 8);  // the offset before the second call
  EXPECT_EQ(l.m_dimAttr.m_levels, 1);
  s.m_dimAttr.m_levels = 1;
  s.m_ds[1] = 4;
  // Two levels of 1.5 take 3 off the offset 4.
  s.ckDecDimLay(2, 1.5);
  EXPECT_EQ(s.m_ds[1], 1);
  EXPECT_EQ(s.m_dimAttr.m_levels, 255);  // one byte, wrapping

  l.m_text.ckSetStr("12");
  l.m_fig = std::make_unique<CMxSubGrp>(1);
  std::unique_ptr<CKObjMix> dup(l.ckDup());
  auto* c = static_cast<CMxDiml*>(dup.get());
  // The copy starts without a figure, while the text and the saved offset get storage of their
  // own, so either entity can change or go without touching the other.
  EXPECT_EQ(c->m_fig, nullptr);
  EXPECT_NE(c->m_text.ckGetData(), l.m_text.ckGetData());
  ASSERT_TRUE(c->m_savedOffset);
  EXPECT_NE(c->m_savedOffset.get(), l.m_savedOffset.get());
  EXPECT_EQ(c->m_ds[1], 6);
  l.ckInvalidTmp();
  EXPECT_EQ(l.m_fig, nullptr);
}

TEST(Dimensions, ExchangeWithTheKindsOwnSizes) {
  CMxBase db;
  // Set to 2 so that the 1 expected after the get can't have come from the defaults.
  db.m_def.m_dim.valueScale = 2.0;
  db.m_def.m_dim.termSize = 3.0;
  CMxDimExAttr x;

  // The base: the value scale 1 and "1/1"; a put keeps the break flag. The length keeps its own mark size.
  CMxDiml l;
  l.m_dimAttr.ckSetDimA_bflag(1);
  l.m_dimAttr.m_leaderMode = 3;
  l.m_ds[3] = 9;
  l.ckGetCMxDimExAttr(&db, &x);
  EXPECT_EQ(x.m_termSize, 9.0);
  EXPECT_EQ(x.m_valueScale, 1.0);
  EXPECT_STREQ(x.m_scaleText, "1/1");
  EXPECT_EQ(x.m_break, 1);
  // These values differ from what the put must leave: levels 7 and sequence 3 end as 1 and 0, and
  // a break of 0 does not clear the entity's flag.
  x.m_break = 0, x.m_kind = 2, x.m_side = 2, x.m_levels = 7, x.m_sequence = 3;
  l.ckPutCMxDimExAttr(&x);
  EXPECT_EQ(l.m_dimAttr.kmDimA_bflag(), 1);
  EXPECT_EQ(l.m_dimAttr.m_kind, 2);
  EXPECT_EQ(l.m_dimAttr.kmDimA_dir(), 0);  // only 1 sets the side
  EXPECT_EQ(l.m_dimAttr.m_leaderMode, 0);
  EXPECT_EQ(l.m_dimAttr.m_levels, 1);
  EXPECT_EQ(l.m_dimAttr.m_sequence, 0);

  // An angle keeps its own sizes: after a get and a put both terminal sizes are the record's one.
  CMxDima a;
  // All sizes differ, to show which slot is read. The get takes 8 from slot 3 and 11 from slot 6;
  // the put writes them to their partners too, replacing 7 in slot 4 and 12 in slot 7.
  a.m_ds[0] = 1, a.m_ds[1] = 2, a.m_ds[2] = 4, a.m_ds[3] = 8, a.m_ds[4] = 7, a.m_ds[5] = 9, a.m_ds[6] = 11, a.m_ds[7] = 12;
  a.ckGetCMxDimExAttr(&db, &x);
  EXPECT_EQ(x.m_termSize, 8);
  EXPECT_EQ(x.m_outsideArrow, 11);
  EXPECT_EQ(x.m_d9, 9);
  // Unlike the length, the angle takes the leader mode and the break flag from the record.
  x.m_leaderMode = 4, x.m_break = 1;
  a.ckPutCMxDimExAttr(&x);
  EXPECT_EQ(a.m_ds[3], 8);
  EXPECT_EQ(a.m_ds[4], 8);
  EXPECT_EQ(a.m_ds[7], 11);
  EXPECT_EQ(a.m_dimAttr.m_leaderMode, 4);
  EXPECT_EQ(a.m_dimAttr.kmDimA_bflag(), 1);

  CMxDimd d;
  x.m_termSize = 2.5, x.m_outsideArrow = 4.5;
  d.ckPutCMxDimExAttr(&x);
  EXPECT_EQ(d.m_ds[0], 2.5);
  EXPECT_EQ(d.m_ds[1], 4.5);
  CMxDimc c;
  c.ckPutCMxDimExAttr(&x);
  EXPECT_EQ(c.m_ds[0], 2.5);
  // A new record, so the arrow length of 4.5 left in the other one can't hide where the 6 comes
  // from.
  CMxDimExAttr back;
  c.ckGetCMxDimExAttr(&db, &back);
  EXPECT_EQ(back.m_termSize, 2.5);
  EXPECT_EQ(back.m_outsideArrow, 6.0);  // the chamfer keeps no arrow length: the default's
}

TEST(Dimensions, AttributeAndTextDefaults) {
  CMxBase db;
  db.m_def.m_flags = 0x000E;  // low bits 2: construction lines
  db.m_def.m_dimTx.clip = 2;
  CMxDimr r;
  r.ckLoadDefAttr(&db, 0);
  EXPECT_EQ(r.m_attr.m_attr, 1);
  EXPECT_EQ(r.m_attr.m_color, db.m_def.m_dim.figColor);
  EXPECT_EQ(r.m_attr.m_color2, db.m_def.m_dimTx.color);
  EXPECT_EQ(r.m_attr.m_pen, db.m_def.m_dim.figPen);
  EXPECT_EQ(r.m_attr.m_pen2, db.m_def.m_dimTx.pen);
  EXPECT_EQ(r.m_attr.m_ltype, 0);
  r.ckLoadDefText(&db);
  EXPECT_EQ(r.m_text.m_placement, 4);
  EXPECT_EQ(r.m_text.m_height, double{db.m_def.m_dimTx.height});
  EXPECT_EQ(r.m_text.ckIsClipText(), 1);
  EXPECT_EQ(r.m_text.ckIsBoldText(), 0);  // a switch of 1 clears
  r.m_attr.m_color = 9;
  r.ckSaveDefAttr(&db);
  EXPECT_EQ(db.m_def.m_dim.figColor, 9);
  r.ckSaveDefText(&db);  // no text: the clip switch saved as 1
  EXPECT_EQ(db.m_def.m_dimTx.clip, 1);
  // With a text present its own clip state is saved, and 2 stands for on. The empty text has just
  // stored 1, so the 2 must come from this save.
  r.m_text.ckSetStr("R5");
  r.ckSaveDefText(&db);
  EXPECT_EQ(db.m_def.m_dimTx.clip, 2);
}

}  // namespace
}  // namespace ombrel
