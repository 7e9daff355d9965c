// The point queries of the figure list answer through the spatial index exactly what
// the plain scan of every figure answers, on seeded drawings of every figure type, and
// go on doing so after the list changes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "figures/fake_services.h"
#include "figures/figfill.h"
#include "figures/figgroup.h"
#include "figures/figguide.h"
#include "figures/figindex.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "figures/selection.h"
#include "figures/snap.h"
#include "qbase/binio.h"

using namespace quillarc;

namespace {

// Side of the square the figures' base points are drawn from; shapes may stick out of it a little.
constexpr double kSide = 250;

// Makes one figure of a random type near a random point and hands it over to the caller. Cases 6
// and 7 share the elliptical types and the default makes guides, so a new type needs its own case
// and a larger modulus. The draws all come from rng, so adding or moving one changes every figure
// after it.
CFigure* RandomFigure(std::mt19937& rng) {
  std::uniform_real_distribution<double> at(0, kSide), off(-15, 15), size(0.5, 12), angle(0, 6.283);
  const CDPoint p(at(rng), at(rng));
  auto around = [&] { return p + CDPoint(off(rng), off(rng)); };
  // Arc ends are computed from the centre and radius, so they lie on the circle up to rounding.
  auto onCircle = [&](CDPoint c, double r) {
    const double t = angle(rng);
    return c + CDPoint(std::cos(t), std::sin(t)) * r;
  };
  CFigure* fig = nullptr;
  switch (rng() % 10) {
    case 0: {
      auto* l = new CFigLine;
      l->m_start = p;
      l->m_end = around();
      fig = l;
      break;
    }
    case 1: {
      auto* a = new CFigArc;
      a->m_centre = p;
      a->m_radius = size(rng);
      a->m_start = onCircle(p, a->m_radius);
      a->m_end = onCircle(p, a->m_radius);
      a->m_direction = static_cast<int>(rng() % 2);
      fig = a;
      break;
    }
    case 2: {
      auto* c = new CFigCirc;
      c->m_centre = p;
      c->m_radius = size(rng);
      fig = c;
      break;
    }
    case 3: {
      auto* a = new CFigArrow;
      a->m_p[0] = p;
      a->m_p[1] = around();
      a->m_p[2] = around();
      fig = a;
      break;
    }
    case 4: {
      auto* t = new CFigText;
      t->m_position = p;
      t->m_width = size(rng) * 2;
      t->m_height = size(rng) / 3;
      const double d = angle(rng);
      // The cosine and sine of one angle give a direction of length 1.
      t->m_direction = {std::cos(d), std::sin(d)};
      t->m_text = "AB 12";
      fig = t;
      break;
    }
    case 5: {
      auto* poly = new CFigPoly;
      for (int v = 0; v < 5; ++v) poly->m_vertices.push_back(around());
      poly->SetOpen(static_cast<int>(rng() % 2));
      fig = poly;
      break;
    }
    case 6:
    case 7: {
      CEllipticFigure* e = rng() % 2 ? static_cast<CEllipticFigure*>(new CFigOval) : new CFigEArc;
      // The semi-axes range over 0.75 to 18 and 0.25 to 6, so either of the two can be the longer
      // one.
      e->m_centre = p;
      e->m_a = size(rng) * 1.5;
      e->m_b = size(rng) / 2;
      e->m_rotation = angle(rng);
      if (e->GetType() == kFigEArc) {
        auto* arc = static_cast<CFigEArc*>(e);
        // The end points are taken from the ellipse itself, which is why centre, axes and rotation
        // are set before this.
        arc->m_start = arc->PointAt(angle(rng));
        arc->m_end = arc->PointAt(angle(rng));
        arc->m_direction = static_cast<int>(rng() % 2);
      }
      fig = e;
      break;
    }
    case 8: {
      auto* fill = new CFigFill;
      CFillLoop loop;
      for (int v = 0; v < 4; ++v) loop.AddPoint(around());
      fill->AddRegion(loop);
      fig = fill;
      break;
    }
    // around() strays at most 15 from p, so after adding 40 the second point lies 25 to 55 to the
    // right and never falls on the first.
    default: fig = new CFigGuide(p, around() + CDPoint(40, 0)); break;
  }
  // Layers 0 to 5; the fixture below hides 2 and 5, so about a third of the figures are on hidden
  // layers.
  fig->SetLayer(static_cast<int>(rng() % 6));
  return fig;
}

// Figures of every type on six layers, every 7th run of three grouped.
void BuildDrawing(CFigGroup& list, unsigned seed, int count) {
  std::mt19937 rng(seed);
  for (int i = 0; i < count; ++i) list.AddFigure(RandomFigure(rng));
  // With 400 figures the runs are 0 to 2, 21 to 23 and so on up to 378 to 380; the bound keeps i +
  // 2 inside the list.
  for (int i = 0; i + 3 < count; i += 21) list.MarkRunAsGroup(i, i + 2);
}

// Half the points close to a figure's key point, half anywhere (some off the drawing).
std::vector<CDPoint> QueryPoints(CFigGroup& list, unsigned seed, int n) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> any(-30, kSide + 30), jitter(-2.5, 2.5);
  std::vector<CDPoint> pts;
  for (int k = 0; k < n; ++k) {
    // The test for an empty list also keeps the modulo below from dividing by zero.
    if (k % 2 || list.GetCount() == 0) {
      pts.emplace_back(any(rng), any(rng));
      continue;
    }
    CDPoint keys[8];
    const CFigure* fig = list.GetAt(static_cast<int>(rng() % static_cast<unsigned>(list.GetCount())));
    const int m = std::min(fig->GetKeyPoints(nullptr), 8);
    fig->GetKeyPoints(keys);
    // A figure that reports no key points gets a random base instead, since there is nothing to
    // choose from.
    const CDPoint base = m > 0 ? keys[rng() % static_cast<unsigned>(m)] : CDPoint(any(rng), any(rng));
    pts.push_back(base + CDPoint(jitter(rng), jitter(rng)));
  }
  return pts;
}

// Every point query's answer at p, as text to compare.
std::string Answers(CFigGroup& list, CDPoint p) {
  std::ostringstream out;
  // 17 significant digits tell any two different doubles apart, so equal text means equal numbers
  // and not merely close ones.
  out.precision(17);
  // Figures are written as list positions, which can be read in a failure message where a pointer
  // could not; -1 marks a pointer that is not in the list.
  auto figure = [&](const CFigure* f) {
    for (int i = 0; i < list.GetCount(); ++i) {
      if (list.GetAt(i) == f) return i;
    }
    return -1;
  };
  int index = -1;
  double d2 = 0;
  // A query that finds nothing writes no line, so an answer found by only one of the two ways
  // shows up as a difference too.
  if (list.NearestFigureIndex(&p, &index, &d2)) out << "nfi " << index << ' ' << d2 << '\n';
  CFigure* fig = nullptr;
  CDPoint pt;
  for (int mode = 0; mode < 3; ++mode) {
    if (list.FindNearest(&p, &fig, &pt, &d2, mode)) {
      out << "fn" << mode << ' ' << figure(fig) << ' ' << pt.x << ' ' << pt.y << ' ' << d2 << '\n';
    }
  }
  if (list.NearestPoint(&p, &fig, &pt, &d2)) out << "np " << figure(fig) << ' ' << pt.x << ' ' << pt.y << '\n';
  if (list.NearestEndPoint(&p, &fig, &pt, &d2)) out << "ne " << figure(fig) << ' ' << pt.x << ' ' << pt.y << '\n';
  CDPoint keys[2];
  for (int mode = 0; mode < 3; ++mode) {
    const int linear = list.SnapToNearestLinear(&p, keys, nullptr, mode);
    out << "lin" << mode << ' ' << linear;
    // The keys are written only after a hit, because the array is shared by the three modes and
    // could still hold the points of an earlier one.
    if (linear >= 0) out << ' ' << keys[0].x << ' ' << keys[0].y << ' ' << keys[1].x << ' ' << keys[1].y;
    out << '\n';
  }
  std::uint8_t visible[64];
  // Only layer 4 is hidden here. The snap request carries its own table, apart from the layers 2
  // and 5 hidden through the services.
  for (int i = 0; i < 64; ++i) visible[i] = i == 4 ? 0 : 1;
  // 31 sets the five lowest flag bits together; the other two sets try the flags in pairs.
  for (int flags : {31, kSnapKeyPoint | kSnapVertex, kSnapIntersection | kSnapNearest}) {
    SnapRequest r;
    CDPoint snapped;
    r.flags = flags;
    r.point = p;
    r.result = &snapped;
    r.layerVisible = visible;
    r.guideVisible = 1;
    out << "snap" << flags << ' ' << FindSnapPoint(list, r) << ' ' << snapped.x << ' ' << snapped.y << '\n';
  }
  return out.str();
}

// Compares index and scan at every point; the number of differing points.
int CountDifferences(CFigGroup& list, const std::vector<CDPoint>& pts, std::string* first) {
  int differ = 0;
  for (const CDPoint& p : pts) {
    const std::string indexed = Answers(list, p);
    // The switch is static and so reaches every list. It is set back before the next point, or
    // that point's first answer would come from the scan as well and the comparison would prove
    // nothing.
    CFigIndex::SetScanOnly(true);
    const std::string scanned = Answers(list, p);
    CFigIndex::SetScanOnly(false);
    // The increment is reached only when the texts differ, so it counts each differing point while
    // the report is written for the first one alone.
    if (indexed != scanned && differ++ == 0) {
      std::ostringstream where;
      where << "at " << p.x << ' ' << p.y << "\nindex:\n" << indexed << "scan:\n" << scanned;
      *first = where.str();
    }
  }
  return differ;
}

// Holds the drawing that a test changes step by step; Check compares index and scan after each
// step. The parameter seeds the drawing, the query points and the later additions. Members are
// destroyed in reverse order, so the list goes before the services.
struct IndexAgainstScan : ::testing::TestWithParam<unsigned> {
  IndexAgainstScan() {
    SetPickTolerance(2.0);
    services.hidden.set(2);
    services.hidden.set(5);
  }
  // The static switch outlives the test, so it is put back here for the tests that follow.
  ~IndexAgainstScan() override { CFigIndex::SetScanOnly(false); }
  void Check(const char* after, int points) {
    std::string first;
    // The seed depends only on the parameter and the number of points: for parameter 1 it is 1031
    // for 1000 points and 231 for 200. Points near figures still move with the drawing, because
    // they are taken from the list as it stands.
    EXPECT_EQ(CountDifferences(list, QueryPoints(list, GetParam() * 31 + points, points), &first), 0)
        << after << ", first difference " << first;
  }
  fakes::FakeServices services;
  CFigGroup list;
};

TEST_P(IndexAgainstScan, EveryQueryAgreesThroughChanges) {
  BuildDrawing(list, GetParam(), 400);
  // Guides are shown for seeds 1 and 3 and hidden for seed 2, so dropping the even seed would lose
  // that case.
  list.m_guidesShown = GetParam() % 2 ? 1 : 0;
  Check("built", 1000);

  // An offset seed keeps the added figures from repeating the first ones of the drawing.
  std::mt19937 rng(GetParam() + 100);
  for (int i = 0; i < 40; ++i) list.AddFigure(RandomFigure(rng));
  Check("added", 200);

  CFigSelection sel;
  for (int i = 5; i < list.GetCount(); i += 53) list.SelectAt(i, &sel);
  list.TranslateSelected(37.5, -12.25);
  list.RotateSelected({150, 150}, 0.7);
  Check("moved", 200);

  CFigGroup clip;
  list.CopySelected({250, 250}, &clip);
  list.SelectAllVisible(1, &sel);
  list.PasteGroup(nullptr, &sel, 0, 0.0, clip);
  Check("pasted", 200);

  std::vector<CFigure*> taken;
  list.SelectAllVisible(1, &sel);
  for (int i = 3; i < list.GetCount(); i += 17) list.SelectAt(i, &sel);
  // The pointers are gathered while the figures can still be reached through the list, since the
  // test frees them itself once DeleteSelected has run.
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.GetAt(i)->IsSelected()) taken.push_back(list.GetAt(i));
  }
  list.DeleteSelected(&sel);
  for (CFigure* f : taken) delete f;
  Check("deleted", 200);

  for (int i = 1; i < list.GetCount(); i += 29) {
    CFigure* f = list.GetAt(i);
    f->Move(-80, 45);
    const CDPoint base(10, 10);
    f->Scale(&base, 1.5);
    // Move and Scale act on the figure itself, so the list learns of the new place only through
    // this call, which has to follow both.
    list.NoteEdited(i);
  }
  Check("edited in place", 200);

  qbase::ByteWriter w;
  list.WriteBlock(w, FigureFileVersion::kRvx);
  qbase::ByteReader r(w.data());
  ASSERT_EQ(list.ReadBlock(r, FigureFileVersion::kRvx), kBlockOk);
  Check("read back", 200);
}

INSTANTIATE_TEST_SUITE_P(Seeds, IndexAgainstScan, ::testing::Values(1u, 2u, 3u));

// A figure edited in place without a note keeps its old cells: the note is what lets
// the index follow, and it costs no rebuild.
TEST(FigureIndex, FollowsNotedEditsAndSkipsFarFigures) {
  fakes::FakeServices services;
  SetPickTolerance(2.0);
  CFigGroup list;
  std::mt19937 rng(9);
  for (int i = 0; i < 2000; ++i) {
    auto* l = new CFigLine;
    // Braces evaluate from left to right, so x is drawn before y.
    l->m_start = {std::uniform_real_distribution<double>(0, 1000)(rng),
                  std::uniform_real_distribution<double>(0, 1000)(rng)};
    l->m_end = l->m_start + CDPoint(3, 0);
    list.AddFigure(l);
  }
  std::vector<int> near;
  const CDPoint probe(500.5, 500.5);
  list.SpatialIndex().Near(probe, 2.0, &near);
  // 2000 lines on 1000 by 1000 units make 20 the average for a patch of 100 by 100.
  EXPECT_LT(near.size(), 20u);  // a few cells' worth, not the list
  auto* moved = static_cast<CFigLine*>(list.GetAt(7));
  moved->m_start = {500, 500};
  moved->m_end = {503, 500};
  list.NoteEdited(7);
  // Read after the note and before the query: the index must catch up to exactly this count, and
  // the query itself must not count as a change.
  const std::uint64_t before = list.GetChangeCount();
  int index = -1;
  double d2;
  // The probe is 0.5 above or below the moved line, well within the pick tolerance of 2.0.
  ASSERT_EQ(list.NearestFigureIndex(&probe, &index, &d2), 1);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(list.SpatialIndex().SyncedAt(), before);
}

}  // namespace
