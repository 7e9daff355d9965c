// The entity group: identifiers, counters by kind, regions as entities come and go,
// destruction order, the factory, and ranges outside the list refused unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/display.h"
#include "ombrel/entgrp.h"
#include "ombrel/entities.h"
#include "ombrel/subents.h"
#include "ombrel/text.h"
#include "testutil.h"

namespace ombrel {
namespace {

// Traced lines report here only while a test has set the pointer. It must be null again before the
// test's vector goes out of scope, because the fixture's drawing destroys its remaining lines
// after the test body has ended.
std::vector<unsigned>* g_destroyed = nullptr;

// A line that reports its identifier when destroyed.
class TracedLine : public CMxLine {
 public:
  ~TracedLine() override {
    if (g_destroyed) g_destroyed->push_back(ckGetID());
  }
};

// An entity of the image kind with a fixed box.
class FakeImage : public CMxEnt {
 public:
  int ckType() const override { return 55; }
  // The box ignores any move of the drawing, which keeps its corner at 110 a fixed mark in the
  // region test.
  int ckGetReg2D(CKDReg2D* r) override {
    *r = CKDReg2D(100, 100, 110, 110);
    return 1;
  }
};

CMxLine* GroupLine(double x0, double y0, double x1, double y1, bool cline = false) {
  auto* l = new TracedLine;
  l->m_start = {x0, y0}, l->m_end = {x1, y1};
  // Bit 0 marks a construction line, which the group leaves out of its ordinary region.
  if (cline) l->m_attr.m_attr |= 1;
  return l;
}

bool SameBox(const CKDReg2D& r, double x0, double y0, double x1, double y1) {
  return r.xmin == x0 && r.ymin == y0 && r.xmax == x1 && r.ymax == y1;
}

class EntityGroup : public ::testing::Test {
 protected:
  void SetUp() override { kMixLoadEnv(nullptr, 0); }
  CMxBase db;
};

TEST_F(EntityGroup, ANewGroupIsEmpty) {
  CKDReg2D r;
  EXPECT_EQ(db.ckGetEntCn(), 0);
  EXPECT_EQ(db.ckGetReg2D(&r), 0);
  EXPECT_EQ(db.ckGetReg2DCline(&r), 0);
  EXPECT_EQ(db.ckGetEntPtrLast(), nullptr);
  EXPECT_EQ(db.ckGetEntPtr(0), nullptr);
  for (int c : db.ckGetGrpCn().m_cn) EXPECT_EQ(c, 0);
  EXPECT_EQ(db.ckType(), 200);
}

TEST_F(EntityGroup, IdentifiersAndCounters) {
  for (int i = 0; i < 3; ++i) db.ckInc(GroupLine(0, 0, 1, i), 1, 0, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(db.ckGetEntPtr(i)->ckGetID(), unsigned(i + 1));
  // In this mode an entity keeps the identifier it brings; before, the group gave out 1, 2, 3
  // itself.
  db.m_idMode = 2;
  CMxLine* kept = GroupLine(0, 0, 1, 1);
  kept->ckSetID(77);
  db.ckInc(kept, 1, 0, nullptr);
  EXPECT_EQ(kept->ckGetID(), 77u);
  CMxLine* inserted = GroupLine(0, 0, 2, 2);
  inserted->ckSetID(5);
  EXPECT_EQ(db.ckInsert(1, inserted, 1), 1);
  EXPECT_EQ(db.ckGetEntPtr(1), inserted);
  EXPECT_EQ(inserted->ckGetID(), 5u);
  // A refused insert does not take ownership, so the pointer stays with the test and is freed
  // there.
  std::unique_ptr<CMxLine> stray(GroupLine(0, 0, 1, 1));
  EXPECT_EQ(db.ckInsert(9, stray.get(), 1), 0);
  EXPECT_EQ(db.ckGetEntCn(), 5);
  EXPECT_EQ(db.ckGetGrpCn().kGet(1), 5);

  CMxGrpCn cn;
  EXPECT_EQ(cn.kInc(11), 1);
  // The return value is the new count, so 2 here shows that kind 11 was counted in the same place.
  // Kind 8 has no counter and gives 0.
  EXPECT_EQ(cn.kInc(54), 2);  // symbol texts of both codes share a counter
  EXPECT_EQ(cn.kInc(8), 0);
  cn.kInc(12), cn.kInc(20), cn.kInc(21);
  EXPECT_EQ(cn.kGetDimCn(), 2);
  EXPECT_EQ(cn.kGetExLlinCn(), 1);
  EXPECT_EQ(cn.kGetExFontCn(), 4);
}

TEST_F(EntityGroup, RegionsFollowTheEntities) {
  CKDReg2D r;
  db.ckInc(GroupLine(0, 0, 1, 1, true), 1, 0, &r);
  EXPECT_TRUE(SameBox(r, 0, 0, 1, 1));
  EXPECT_EQ(db.ckGetReg2D(&r), 0);  // construction lines only
  // The second argument decides whether construction lines count. With 0 nothing is left to
  // measure, and the call returns 0.
  EXPECT_EQ(db.ckReGetReg2D(&r, 0), 0);
  ASSERT_EQ(db.ckReGetReg2D(&r, 1), 1);
  EXPECT_TRUE(SameBox(r, 0, 0, 1, 1));

  db.ckInc(GroupLine(2, 3, 4, 5), 1, 0, nullptr);
  ASSERT_EQ(db.ckGetReg2D(&r), 1);
  EXPECT_TRUE(SameBox(r, 2, 3, 4, 5));
  ASSERT_EQ(db.ckGetReg2DCline(&r), 1);
  EXPECT_TRUE(SameBox(r, 0, 0, 4, 5));

  db.ckInc(new FakeImage, 0, 0, nullptr);
  db.m_revision = 7;  // older drawings leave images out of their regions
  db.ckReGetReg2D(&r, 0);
  EXPECT_TRUE(SameBox(r, 2, 3, 4, 5));
  db.m_revision = 8;
  db.ckReGetReg2D(&r, 0);
  EXPECT_TRUE(SameBox(r, 2, 3, 110, 110));

  db.ckChxMxEntGrpOrgVt(10, 20);
  ASSERT_EQ(db.ckGetReg2DCline(&r), 1);
  // The first line's corner moved from (0, 0) to (10, 20), while the upper corner stays at 110
  // because the image does not move.
  EXPECT_TRUE(SameBox(r, 10, 20, 110, 110));
  // An index may also be given as its complement: ~1 still means entity 1. The result joins (10,
  // 20)-(11, 21) and (12, 23)-(14, 25), so a construction line named in the list does count.
  const int some[] = {0, ~1};
  ASSERT_EQ(db.ckGetReg2D(2, some, &r), 1);
  EXPECT_TRUE(SameBox(r, 10, 20, 14, 25));
  const int firsts[] = {1, 7}, counts[] = {1, 1};
  ASSERT_EQ(db.ckGetReg2D(2, firsts, counts, &r), 1);  // the second range lies outside
  EXPECT_TRUE(SameBox(r, 12, 23, 14, 25));
  ASSERT_EQ(db.ckGetReg2D_ZoomAll(&r, 0), 1);
  EXPECT_TRUE(SameBox(r, 12, 23, 110, 110));
}

TEST_F(EntityGroup, RemovingDestroysTheLastFirst) {
  std::vector<unsigned> destroyed;
  g_destroyed = &destroyed;
  for (int i = 0; i < 5; ++i) db.ckInc(GroupLine(i, 0, i + 1, 1), 1, 0, nullptr);
  CKDReg2D r;
  ASSERT_EQ(db.ckDec(2, &r), 1);
  // Removal works from the end of the list, so identifier 5 goes before 4.
  EXPECT_EQ(destroyed, (std::vector<unsigned>{5, 4}));
  EXPECT_EQ(db.ckGetEntCn(), 3);
  // The region returned covers the removed lines, those starting at x = 3 and 4, while the group's
  // own region shrinks to the three that stay.
  EXPECT_TRUE(SameBox(r, 3, 0, 5, 1));
  db.ckGetReg2D(&r);
  EXPECT_TRUE(SameBox(r, 0, 0, 3, 1));
  EXPECT_EQ(db.ckGetGrpCn().kGet(1), 3);

  // Ranges outside the list are refused and change nothing.
  EXPECT_EQ(db.ckDec(4, &r), 0);
  EXPECT_EQ(db.ckDec(-1, nullptr), 0);
  EXPECT_EQ(db.ckGetEntCn(), 3);
  const int bad[] = {0, 3};
  // One index outside the list refuses the whole call, unlike the list of ranges in ckGetReg2D,
  // where such a range is skipped.
  EXPECT_EQ(db.ckCalReg2D(2, bad, &r), 0);
  EXPECT_EQ(db.ckUpdateEnts(4, bad, &r), 0);
  EXPECT_EQ(db.ckSetLayer(1, 3, 9), 0);
  // Entity 1 lies inside the refused range 1..3 and still has its old layer, so the range is
  // checked before anything is changed.
  EXPECT_EQ(db.ckGetEntPtr(1)->m_attr.m_layer, 0);
  EXPECT_EQ(db.ckSetLayer(1, 2, 9), 1);
  EXPECT_EQ(db.ckGetEntPtr(2)->m_attr.m_layer, 9);
  // Refused and completed calls alike must leave the update depth balanced.
  EXPECT_EQ(db.m_updateDepth, 0);
  // The three remaining lines are destroyed after this vector, so the reporting has to stop here.
  g_destroyed = nullptr;
}

TEST_F(EntityGroup, FactoryMakesEveryBuiltKind) {
  const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 54, 55};
  for (int kind : kinds) {
    CMxEnt* e = CMxEnt::ckCreate(kind);
    ASSERT_NE(e, nullptr) << kind;
    EXPECT_EQ(e->ckType(), kind);
    db.ckInc(e, 1, 0, nullptr);
  }
  EXPECT_EQ(CMxEnt::ckCreate(8), nullptr);
  // Find by identifier, delete from the end and add again through the factory.
  for (int i = 0; i < db.ckGetEntCn(); ++i) EXPECT_EQ(db.ckGetEntPtr(i)->ckType(), kinds[i]);
  const int n = db.ckGetEntCn();
  db.ckDec(1, nullptr);
  db.ckInc(CMxEnt::ckCreate(kinds[n - 1]), 1, 0, nullptr);
  // Identifiers are not used again: of 24 entities the last was removed, and its replacement gets
  // 25 and not 24.
  EXPECT_EQ(db.ckGetEntPtrLast()->ckGetID(), unsigned(n + 1));
  EXPECT_EQ(db.ckGetGrpCn().kGet(kinds[n - 1]), 1);
}

// An entity with a font reference.
class Lettered : public CMxLine {
 public:
  _CMxFont* ckVGet_CMxFont() override { return &font; }
  _CMxFont font;
};

TEST_F(EntityGroup, PiecesBecomeEntitiesAndFontsFollowTheirNames) {
  CMxSubGrp pieces;
  pieces.ckStackLine(0, {0, 0}, {4, 0});
  pieces.ckStackLine(1, {4, 0}, {4, 3});
  _CMxEntAttr attr;
  attr.m_color = 5, attr.m_layer = 3;
  CKDReg2D r;
  // The region has to be prepared first, because the call extends it by each piece: here to the
  // box around both lines.
  r.kPreReg();
  ASSERT_EQ(db.ckIncMxSubGrp(pieces, &attr, &r), 2);
  EXPECT_TRUE(SameBox(r, 0, 0, 4, 3));
  EXPECT_EQ(db.ckGetEntPtr(1)->ckType(), 1);
  EXPECT_EQ(db.ckGetEntPtr(1)->m_attr.m_color, 5);
  EXPECT_EQ(db.ckGetEntPtr(1)->ckGetID(), 2u);

  Lettered e;
  e.font.m_fontId = 0;
  // The result is the id that was replaced, or -1 when nothing had to change. A caller keeps it to
  // restore the font later.
  EXPECT_EQ(db.ckModifyMixFont(&e), -1);
  e.font.m_fontId = 7;  // beyond the drawing's three fonts
  EXPECT_EQ(db.ckModifyMixFont(&e), 7);
  EXPECT_EQ(e.font.m_fontId, 0);
  CMxFont other;
  other.ckAddFont("stroke", 0);
  other.ckAddFont("x", 1);
  // The table is built so that entry 2 has the same name in both and entry 1 does not. Fonts are
  // matched by name, so id 2 finds its partner and id 1 falls back to 0.
  other.ckAddFont(db.m_font.ckGetFontName(2), 1);
  e.font.m_fontId = 2;
  ASSERT_EQ(db.ckModifyV4Font(&e, &other), 2);
  EXPECT_EQ(e.font.m_fontId, 2);
  e.font.m_fontId = 1;  // a name the other table lacks
  const int saved = db.ckModifyV4Font(&e, &other);
  EXPECT_EQ(e.font.m_fontId, 0);
  db.ckModifyBakV4Font(&e, &saved);
  EXPECT_EQ(e.font.m_fontId, 1);

  kGlobalGetFont()->ckEmpty();
  kGlobalGetFont()->ckAddFont("stroke", 0);
  kGlobalGetFont()->ckAddFont("Serif", 1);
  // The id now refers to the global table. The font's name is looked up there and added behind the
  // drawing's fonts 0 to 2, so the entity's id becomes 3.
  e.font.m_fontId = 1;
  db._ckOnIncMxEntWithFont(&e.font);
  EXPECT_EQ(e.font.m_fontId, 3);
  EXPECT_STREQ(db.m_font.ckGetFontName(3), "Serif");
  // The global table outlives this test and is left empty for the next one.
  kGlobalGetFont()->ckEmpty();
}

}  // namespace
}  // namespace ombrel
