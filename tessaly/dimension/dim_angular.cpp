// The angular dimension figure: the dimension arc with a terminator at each
// end, the extension lines towards the arc's centre, and a point on the arc.
#include <algorithm>
#include <cmath>

#include "base/textformat.h"
#include "dimension/dim_analysis.h"

namespace tessaly::dim {
namespace {

// Recovers the definition points of an angular dimension from its drawn figure.
// analyseAngularFigure fills the context's tables, takes the arc and the two terminator points t,
// then finds for each t an extension line and its far point p. After that it places a point on the
// arc, puts the two sides in the order met along the arc, and checks the p points against the
// centre. The steps share the one context and must run in this order, because each builds on the
// segment roles, slots or results left by earlier ones.
DimContext& c = context();

void note(const char* format) { logDimNote(LogText(format, c.blockName).c_str()); }

Point2D segStart(int s) { return nodePoint(c.segments[s].start); }
Point2D segEnd(int s) { return nodePoint(c.segments[s].end); }

// The extension line of one terminator: line is its segment or -1, distance runs from the
// terminator's foot on that line to the chosen end, and u is the unit direction from t to p. While
// decided is false, u has not been taken from the line itself.
struct Side {
  int line = -1;
  bool decided = false;
  double distance = 0;
  Point2D u{0, 0};
};

bool analyseAngularTerminators(AngularResult& out) {
  TerminatorCount t = collectTerminators();
  if (t.arcs != 1 && t.arcs != 2) {
    logDimNote(LogText("＊ 角度寸法線 %s は、円弧が %d 個なため、図形分析できません。", c.blockName, t.arcs).c_str());
    return false;
  }
  int b = countTerminators(t.found);
  if (b != 2) {
    logDimNote(
        LogText("＊ 角度寸法線 %s は、端末記号が %d 個と判定されたため、図形分析しません。", c.blockName, b).c_str());
    return false;
  }
  out.centre = c.arcCentre;
  out.radius = c.arcRadius;
  for (int k = 0; k < 2; ++k) {
    TerminatorSlot& s = c.slots[k];
    // An arrow head's slot is moved to its tip, and its size becomes the height of the tip above
    // the line through the two corners. Other kinds keep the values already in the slot.
    if (s.kind == 3) {
      int tip = orientClosedTriangle(s.head, 3, out.centre, out.centre, out.radius);
      if (tip < 0) return false;
      s.x = c.nodes[tip].x;
      s.y = c.nodes[tip].y;
      const ArrowHead& h = c.heads[s.head];
      s.size = distanceToLineOrPoint(nodePoint(h.corners[0]), nodePoint(h.corners[1]), nodePoint(tip));
    }
    out.t[k] = {s.x, s.y};
  }
  return true;
}

bool findAngularExtensionLines(AngularResult& out, Side side[2]) {
  out.p[0] = out.t[0];
  out.p[1] = out.t[1];
  int perSide[2] = {0, 0};
  const int undefined[] = {kRoleUndefined, -1};
  for (int k = 0; k < 2; ++k) {
    for (int s = nextSegmentWithRole(-1, undefined); s >= 0; s = nextSegmentWithRole(s, undefined)) {
      double own = distanceToLineOrPoint(segStart(s), segEnd(s), out.t[k]);
      double other = distanceToLineOrPoint(segStart(s), segEnd(s), out.t[1 - k]);
      // A line belongs to a side only if it passes its terminator and misses the other one, so a
      // line through both is given to neither. The new role also hides it from the search for the
      // other side.
      if (own <= c.distTol && other > c.distTol) {
        c.segments[s].role = kRoleExtensionLine;
        if (side[k].line < 0) side[k].line = s;
        ++perSide[k];
      } else if (own <= 1.0 && other > 1.0) {
        logDimNote(
            LogText("： 角度寸法線 %s は、距離精度を %f より大きくすると、補助線が１本増えます。", c.blockName, own)
                .c_str());
      }
    }
  }
  // Two lines on one side are refused even when the other side has none.
  if (perSide[0] + perSide[1] > 2 || perSide[0] > 1 || perSide[1] > 1) {
    note("＊ 角度寸法線 %s は、補助線数が３以上なため、図形分析できません。");
    return false;
  }
  // With no line at all, p stays equal to t and u stays zero; the caller then skips the centre
  // check.
  if (perSide[0] + perSide[1] == 0) return true;
  for (int k = 0; k < 2; ++k) {
    int s = side[k].line;
    if (s < 0) continue;
    Point2D a = segStart(s), b = segEnd(s), x;
    double t;
    if (vecDistance2D(a, b) < c.distTol || !segmentParameter(a, b, out.t[k], &t)) {
      note("＊ 角度寸法線 %s は、補助線が短すぎるため、図形分析できません。");
      return false;
    }
    x = vecAdd2D(a, vecScale2D(t, vecSub2D(b, a)));
    double da = vecDistance2D(a, x), db = vecDistance2D(b, x);
    side[k].decided = true;
    // Both ends lie on the same side of the foot here, so the direction is settled without
    // comparing against the overshoot.
    if (t < 0 || t > 1) {
      note("： 角度寸法線 %s は、補助線と寸法線とが交わらないため、線を延長して分析します。");
      out.p[k] = da <= db ? a : b;
      side[k].distance = std::min(da, db);
      continue;
    }
    // The end whose distance from the foot is nearer the overshoot is the overshooting one, and p
    // is the opposite end. With overshoot 2, da 2 and db 30, na is 0 and nb 28, so p is b. On a
    // tie the farther end wins; equal distances leave the side undecided.
    double na = std::fabs(da - c.overshoot), nb = std::fabs(db - c.overshoot);
    if (na < nb || (na == nb && db > da)) {
      out.p[k] = b;
      side[k].distance = db;
    } else if (na > nb || (na == nb && da > db)) {
      out.p[k] = a;
      side[k].distance = da;
    } else {
      side[k].decided = false;
      side[k].distance = da;
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (!side[k].decided) continue;
    double length = vecDistance2D(out.p[k], out.t[k]);
    // A p on top of t gives no direction, and the division below needs a length above zero.
    if (length <= c.distTol) {
      side[k].decided = false;
      continue;
    }
    side[k].u = vecScale2D(1 / length, vecSub2D(out.p[k], out.t[k]));
  }
  // Taken before the guesses below, so a side that merely follows the other one gets no origin
  // offset. When both are guessed, the flags are set again.
  bool moved[2] = {side[0].decided, side[1].decided};
  auto towardCentre = [&](int k) { return vecScale2D(1 / out.radius, vecSub2D(out.centre, out.t[k])); };
  if (side[0].decided != side[1].decided) {
    note("： 角度寸法線 %s は、一方の補助線方向が求まらないため、もう一方に合わせます。");
    int i = side[0].decided ? 0 : 1, o = 1 - i;
    // A positive product means the known line runs from its terminator towards the centre; the
    // other side then does the same, otherwise it points outward. Without a line of its own its p
    // stays at t.
    bool inward = vecDot2D(side[i].u, vecSub2D(out.centre, out.t[i])) > 0;
    side[o].u = inward ? towardCentre(o) : vecScale2D(-1, towardCentre(o));
    out.p[o] = vecAdd2D(out.t[o], vecScale2D(side[o].line >= 0 ? side[o].distance : 0, side[o].u));
  } else if (!side[0].decided) {
    note("： 角度寸法線 %s は、補助線方向が求まらないため、中心側に定めます。");
    for (int k = 0; k < 2; ++k) {
      side[k].u = towardCentre(k);
      out.p[k] = vecAdd2D(out.t[k], vecScale2D(side[k].line >= 0 ? side[k].distance : 0, side[k].u));
      moved[k] = true;
    }
  }
  for (int k = 0; k < 2; ++k)
    if (moved[k]) out.p[k] = vecAdd2D(out.p[k], vecScale2D(c.originOffset, side[k].u));
  return true;
}

struct ArcEntry {
  double start, end;
  int kind;        // 1 arc, 2 terminator
  int terminator;  // the side of a terminator entry
  double gap;
};

double midAngle(const ArcEntry& e) { return normalizeDeg((e.start + e.end) / 2); }

// The point on the arc halfway between the terminators, found as the middle of
// the sweep that leaves out the largest gap between the arcs and terminators.
bool findArcAngles(AngularResult& out, int order[2]) {
  ArcEntry entries[49];
  int n = 0;
  for (int e = nextEntity(-1); e >= 0; e = nextEntity(e)) {
    if (entityType(e) != DT_ARC) continue;
    // The 49 entries hold at most 47 arcs plus the two terminators. A further arc only costs the
    // arc point, not the whole analysis.
    if (n == 47) return false;
    ArcEntry& a = entries[n++];
    a.start = normalizeDeg(groupReal(e, 50, 0.0));
    a.end = normalizeDeg(groupReal(e, 51, 0.0));
    // An arc from 350 to 10 becomes 350 to 370, so its middle falls on the arc and not at 180.
    if (a.end < a.start) a.end += 360;
    a.kind = 1;
    a.terminator = -1;
  }
  for (int k = 0; k < 2; ++k) {
    ArcEntry& t = entries[n++];
    t.start = t.end = normalizeDeg(lineAngle2D(out.centre, out.t[k]) * kRadToDeg);
    t.kind = 2;
    t.terminator = k;
  }
  // Insertion sort: ties within the angle tolerance keep their order.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0; --j) {
      double previous = midAngle(entries[j - 1]), here = midAngle(entries[j]);
      if (std::fabs(previous - here) <= c.angTol || previous < here) break;
      std::swap(entries[j - 1], entries[j]);
    }
  int largest = 0;
  for (int i = 0; i < n; ++i) {
    const ArcEntry& previous = entries[(i + n - 1) % n];
    double gap = normalizeDeg(entries[i].start - previous.end);
    // Entries that touch or overlap by a rounding error give a gap near 0 or near 360; both count
    // as none.
    if (gap < c.angTol || 360 - gap < c.angTol) gap = 0;
    entries[i].gap = gap;
    if (gap > entries[largest].gap) largest = i;
  }
  // Starts the list just after the largest gap, so walking it from the front never crosses that
  // gap.
  std::rotate(entries, entries + largest, entries + n);
  const ArcEntry* first = nullptr;
  const ArcEntry* second = nullptr;
  for (int i = 0; i < n && !second; ++i)
    if (entries[i].kind == 2) (first ? second : first) = &entries[i];
  double end = second->end;
  // Terminators met at 350 and then 20 give an end of 380 and a middle of 365, which is 5 degrees.
  if (end < first->start) end += 360;
  double theta = (first->start + end) / 2 * kDegToRad;
  out.arcPoint = {out.centre.x + out.radius * std::cos(theta), out.centre.y + out.radius * std::sin(theta)};
  order[0] = first->terminator;
  order[1] = second->terminator;
  return true;
}

// The slots move along with the points so that slot k still describes t[k]; the caller swaps its
// own Side array to match.
void exchangeSides(AngularResult& out) {
  std::swap(out.t[0], out.t[1]);
  std::swap(out.p[0], out.p[1]);
  std::swap(c.slots[0], c.slots[1]);
}

// Extension lines that reach past the centre start at the centre.
bool checkCentre(AngularResult& out, const Side side[2]) {
  Point2D a[2], b[2];
  for (int k = 0; k < 2; ++k) {
    a[k] = out.t[k];
    // If p coincides with t, a point one unit along u stands in for it to give the line a
    // direction.
    b[k] = vecDistance2D(out.p[k], out.t[k]) > c.distTol ? out.p[k] : vecAdd2D(out.t[k], side[k].u);
  }
  auto moveToCentre = [&](int k) {
    out.p[k] = out.centre;
    logDimNote(
        LogText("： 角度寸法線 %s の補助線%dの始点が、中心点を越えないように補正しました。", c.blockName, k).c_str());
  };
  Point2D at;
  int cls[2];
  if (classifyCrossing(a[0], b[0], a[1], b[1], c.distTol, &at, &cls[0], &cls[1])) {
    // Class 1 or 2 puts the crossing within the stretch from t to p, so that p reaches or passes
    // it.
    for (int k = 0; k < 2; ++k)
      if (cls[k] == 1 || cls[k] == 2) moveToCentre(k);
    return true;
  }
  // Without a crossing, the lines are accepted only if both run through the centre, as with
  // terminators on opposite ends of a diameter.
  if (distanceToLineOrPoint(a[0], b[0], out.centre) > c.distTol ||
      distanceToLineOrPoint(a[1], b[1], out.centre) > c.distTol) {
    note("＊ 角度寸法線 %s の２つの補助線は平行であり、図形分析できません。");
    return false;
  }
  for (int k = 0; k < 2; ++k) {
    double t;
    if (segmentParameter(a[k], b[k], out.centre, &t) && t >= 0 && t <= 1) moveToCentre(k);
  }
  return true;
}

}  // namespace

bool analyseAngularFigure(AngularResult& out) {
  double textHeight;
  if (!collectFigureElements(1, &textHeight)) return false;
  if (!analyseAngularTerminators(out)) return false;
  Side side[2];
  if (!findAngularExtensionLines(out, side)) return false;
  int order[2];
  // A false result is no refusal: the sides keep their order and the analysis goes on without an
  // arc point.
  out.hasArcPoint = findArcAngles(out, order);
  // Each terminator entry carries its side, so the order found is always one
  // of the two: there is no third case that keeps the data order with a note.
  if (out.hasArcPoint && order[0] == 1) {
    exchangeSides(out);
    std::swap(side[0], side[1]);
  }
  if (side[0].line < 0 && side[1].line < 0) return true;
  if (!checkCentre(out, side)) return false;
  for (Point2D& p : out.p)
    if (vecDistance2D(p, out.centre) <= c.distTol) {
      int k = &p - out.p;
      p = vecAdd2D(out.centre, vecScale2D(c.distTol / out.radius, vecSub2D(out.centre, out.t[k])));
    }
  return true;
}

}  // namespace tessaly::dim
