// The drawing database's head: a fresh drawing, revision strings, property lists, the
// reference frame, print settings and the origin change that moves everything but the
// relative origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrel/base.h"
#include "ombrel/display.h"
#include "ombrel/entities.h"
#include "testutil.h"

namespace ombrel {
namespace {

// Exercises the drawing object from its empty state through its settings to a change of origin,
// with property lists and revision texts tested on their own. Most setters are checked by reading
// back through the matching getter, since a getter may refuse, reset or limit what was stored. The
// printer query is shared by the whole process, so the last test counts its calls and removes it
// at the end. The order of statements there is part of what is tested.
TEST(Database, AFreshDrawing) {
  CMxBase db;
  EXPECT_EQ(db.m_revision, 8);
  EXPECT_EQ(db.ckIsMixFile(), 1);
  EXPECT_EQ(db.m_picInfo.ckGetDefLayer(), 1);
  EXPECT_EQ(db.m_picInfo.ckGetAllLayerDispFlag(), 0);
  EXPECT_EQ(db.m_picInfo.m_layers[254].m_name[0], 0);
  EXPECT_EQ(db.ckIsEmpty(), 1);
  EXPECT_EQ(db.m_pBase, &db);
  CKDReg2D r;
  // Without extents the reference frame yields no region; the origin test below sets its corners
  // and then gets 1.
  EXPECT_EQ(db.ckGetReg2DRef(&r), 0);
}

TEST(Database, RevisionStrings) {
  struct Case {
    const char* text;
    // Two different texts share number 8, so a number does not lead back to one text. The
    // comparison is case sensitive, and an unknown text gives 0.
    int number;
  } cases[] = {{"K-Lorn Orlandt V3.0/W", 1},
               {"K-Lorn Orlandt V5.2P/W", 7},
               {"K-Lorn Orlandt V6.0/W", 8},
               {"K-Lorn Quorvex V1.000", 8},
               {"k-lorn orlandt v6.0/w", 0},
               {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(CMxHead::s_ckRevisionStrToNum(c.text), c.number) << c.text;
  EXPECT_EQ(CMxHead::s_ckRevisionNumToStr(0), nullptr);
  EXPECT_EQ(CMxHead::s_ckRevisionNumToStr(9), nullptr);
  EXPECT_STREQ(CMxHead::s_ckRevisionNumToStr(4), "K-Lorn Orlandt V5.0/W");
}

TEST(Database, PropertyLists) {
  CMxProp p;
  ASSERT_EQ(p.ckAddItem("width", "10"), 1);
  ASSERT_EQ(p.ckAddItem("abcdefghijklmnopqr", "long"), 1);  // 18 characters: 16 kept
  EXPECT_STREQ(p.ckGetName(1), "abcdefghijklmnop");
  EXPECT_EQ(p.ckFindName("abcdefghijklmnopXYZ"), 1);  // only 16 characters compared
  // Refused as a duplicate: cut to 16 characters the name equals the one already stored.
  EXPECT_EQ(p.ckAddItem("abcdefghijklmnopZZ", "x"), 0);
  EXPECT_EQ(p.ckGetValue("abcdefghijklmnopqr"), nullptr);  // the whole name, exactly
  EXPECT_STREQ(p.ckGetValue("width"), "10");
  ASSERT_EQ(p.ckInsItem(0, "first", "1"), 1);
  EXPECT_STREQ(p.ckGetName(0), "first");
  std::string name, value;
  ASSERT_EQ(p.ckGetItem(1, name, value), 1);
  EXPECT_EQ(name + "=" + value, "width=10");
  // The list holds three items, so index 3 is just past the end.
  EXPECT_EQ(p.ckGetItem(3, name, value), 0);
  EXPECT_EQ(p.ckChxName("width", "first"), 0);  // the new name exists
  EXPECT_EQ(p.ckChxName("width", "height"), 1);
  EXPECT_EQ(p.ckChxItem(1, "first", "x"), 0);  // the name lives at another index
  EXPECT_EQ(p.ckChxItem(1, "height", "12"), 1);
  EXPECT_STREQ(p.ckGetValue("height"), "12");

  CMxProp copy;
  ASSERT_EQ(p._ckDup(&copy), 1);
  EXPECT_EQ(copy.ckIsSameProp(&p), 1);
  // Changing the copy must leave p alone; the comparison after it would still succeed if both
  // shared their items.
  copy.ckChxItem(0, "first", "2");
  EXPECT_EQ(copy.ckIsSameProp(&p), 0);

  std::vector<std::string> names{"first"}, values{"1"};
  // Name and value are matched as a pair: "first" with "1" is already there, so only the other two
  // items are added.
  EXPECT_EQ(p.ckMergeInto(names, values), 2);
  EXPECT_EQ(CMxProp::s_ckMergeInto("first", "9", names, values), 1);  // a known name, a new value
  // One pair at the start, two from the list and one more for "first" with "9" make four; the name
  // now stands twice.
  EXPECT_EQ(names.size(), 4u);

  EXPECT_EQ(p.ckDelItem("nothing"), 0);
  for (const char* n : {"first", "height", "abcdefghijklmnop"}) EXPECT_EQ(p.ckDelItem(n), 1) << n;
  EXPECT_EQ(p.m_nCount, 0);
  // An empty list has no duplicate: the result is null, so callers must test it.
  EXPECT_EQ(p.ckDup(), nullptr);

  // A list of 65535 items refuses more, so that its 16-bit count never wraps.
  CMxProp full;
  full.m_pItems = static_cast<char*>(std::calloc(0xFFFF, CMxProp::kItemSize));
  // The count is set by hand; one more item would turn 65535 into 0 in 16 bits.
  full.m_nCount = 0xFFFF;
  EXPECT_EQ(full.ckAddItem("one-more", "x"), 0);
  EXPECT_EQ(full.m_nCount, 0xFFFF);
}

TEST(Database, PrintSettings) {
  CMxBase db;
  tagDVT2D org{5, 5};
  db.ckSetPrintOrgVt(&org);
  tagDVT2D got{1, 1};
  EXPECT_EQ(db.ckGetPrintOrgVt(&got), 0);  // the origin switch is off
  // The refused call still writes its output: the (1, 1) put in before is gone.
  EXPECT_PT_NEAR(got, 0, 0, 0);
  db.m_env.m_printFlags = 1;
  double angle = 0.7;
  db.ckSetPrintAngle(&angle);
  EXPECT_EQ(db.ckGetPrintOrgVt(&got), 1);
  // The origin was stored while its switch was off and shows up once bit 0 is on.
  EXPECT_PT_NEAR(got, 5, 5, 0);
  db.ckGetPrintAngle(&angle);
  EXPECT_EQ(angle, 0.0);  // only bit 0: reset and overwritten
  EXPECT_EQ(db.m_env.m_printAngle, 0.0);
  // Bits 0 and 2 together let an angle through: 0.7 comes back, while 5.18 comes back as 0.
  db.m_env.m_printFlags = 5;
  for (double a : {0.7, 5.18}) {
    db.ckSetPrintAngle(&a);
    db.ckGetPrintAngle(&angle);
    EXPECT_EQ(angle, a == 5.18 ? 0.0 : a);
  }
  int type = 5;
  db.ckSetPrintBaseType(&type);
  db.ckGetPrintBaseType(&type);
  // A type of 5 reads back as 1, and 0 stays 0.
  EXPECT_EQ(type, 1);
  type = 0;
  db.ckSetPrintBaseType(&type);
  db.ckGetPrintBaseType(&type);
  EXPECT_EQ(type, 0);
  db._ckPrnSheetSizeOn(1);
  EXPECT_EQ(db.ckIsPrnSheetSizeOn(), 1);
  EXPECT_EQ(db.ckIsPrnSheetEnableDisp(), 1);
}

TEST(Database, OriginChangeMovesAllButTheRelativeOrigin) {
  kMixLoadEnv(nullptr, 0);
  CMxBase db;
  db.m_ref.m_lower = {0, 0}, db.m_ref.m_upper = {100, 50};
  CKDReg2D r;
  ASSERT_EQ(db.ckGetReg2DRef(&r), 1);
  EXPECT_EQ(r.xmax, 100);
  db.ckSetOrgVtRel({1, 1});
  db.ckSetCurrentVt({2, 2});
  auto* line = new CMxLine;
  line->m_start = {0, 0}, line->m_end = {10, 0};
  // The drawing keeps this very object, not a copy, which is why the moved end can be read through
  // the same pointer below.
  db.ckInc(line, 1, 0, nullptr);
  db.ckChxMxBaseOrgVt(3, 4);
  tagDVT2D p;
  db.ckGetOrgVtRel(p);
  EXPECT_PT_NEAR(p, 1, 1, 0);
  db.ckGetCurrentVt(p);
  // The current point moves with the drawing, (2, 2) plus (3, 4), while the relative origin above
  // stays at (1, 1).
  EXPECT_PT_NEAR(p, 5, 6, 0);
  EXPECT_PT_NEAR(db.m_ref.m_upper, 103, 54, 0);
  EXPECT_PT_NEAR(db.m_env.m_gridRef, 3, 4, 0);
  EXPECT_PT_NEAR(line->m_end, 13, 4, 0);
  db.ckGetReg2D(&r);
  EXPECT_EQ(r.xmin, 3);
  tagDVT2D four[4];
  db.m_ref.ckGetVt4(four);
  // Corner 1 is the lower right one: the x of the upper corner with the y of the lower.
  EXPECT_PT_NEAR(four[1], 103, 4, 0);
}

// Counts the calls of the fake query, which is how the test sees that the answer is cached.
int g_printerAsked = 0;
bool FakePrinter(double* x, double* y) {
  ++g_printerAsked;
  *x = 600, *y = 300;
  return true;
}

TEST(PrinterResolution, AskedOnceUnlessConverting) {
  // Must be made before the query is installed; had this drawing cached its empty answer, a and b
  // would never ask.
  CMxBase before;  // no query installed: nothing known, nothing cached
  EXPECT_EQ(before.kGetPrintPixX(), 0.0);
  CMxBase::s_kSetPrinterQuery(&FakePrinter);
  CMxBase converting(1);
  EXPECT_EQ(g_printerAsked, 0);
  EXPECT_EQ(converting.kGetPrintPixX(), 0.0);
  CMxBase a, b;
  // Making a asks the printer and b reuses the answer; the converting drawing before them did not
  // ask at all.
  EXPECT_EQ(g_printerAsked, 1);
  EXPECT_EQ(converting.ckGetConvertMode(), 1);  // drawings made later leave its mode alone
  EXPECT_EQ(a.ckGetConvertMode(), 0);
  EXPECT_EQ(b.kGetPrintPixX(), 600.0);
  EXPECT_EQ(b.kGetPrintPixY(), 300.0);
  // The query is static, so it is taken out again for the tests that follow.
  CMxBase::s_kSetPrinterQuery(nullptr);
}

}  // namespace
}  // namespace ombrel
