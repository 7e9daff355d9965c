// The linear and diameter dimension figures: terminators, the dimension line,
// the extension lines and their origins.
#include <cmath>
#include <cstring>

#include "base/textformat.h"
#include "dimension/dim_analysis.h"

namespace tessaly::dim {
namespace {

// Working state shared by every step below. Each step reads roles, slots and heads that earlier
// steps left here, so the calls must keep the order set in analyseLinearFigure and
// classifyLinearFigure.
DimContext& c = context();

// Logs and nothing more: the caller must itself return false or -1. joinExtensionAndDimensionLines
// also uses it for notices after which the analysis goes on.
void refuse(const char* format) { logDimNote(LogText(format, c.blockName).c_str()); }
void refuseWith(const char* format, int n) { logDimNote(LogText(format, c.blockName, n).c_str()); }

// Compares each axis on its own, so two points can lie up to about 1.41 times tol apart on the
// diagonal and still match.
bool within(Point2D a, Point2D b, double tol) { return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol; }

Point2D headCentroid(int head) { return {c.heads[head].cx, c.heads[head].cy}; }

Point2D segStart(int s) { return nodePoint(c.segments[s].start); }
Point2D segEnd(int s) { return nodePoint(c.segments[s].end); }

// Role lists for nextSegmentWithRole, ended by -1. Arrow and triangle sides are in none of them,
// so once countTerminators has marked those sides they no longer compete as dimension or extension
// lines.
const int kLineRoles[] = {kRoleUndefined, kRoleDimensionLine, kRoleExtensionLine, -1};
const int kCandidateRoles[] = {kRoleUndefined, kRoleDimensionLine, -1};
const int kExtensionRoles[] = {kRoleUndefined, kRoleExtensionLine, -1};

// Kind 9 marks a free slot. The others set here are 1 for a circle, 2 for an insert, 3 for an
// arrow head and 8 for a collected circle of kind 4; fitExtensionLines later turns 8 into 1 and 9
// into 0.
TerminatorSlot emptySlot() {
  TerminatorSlot s{};
  s.kind = 9;
  s.size = c.defaultTerminatorSize;
  s.head = -1;
  return s;
}

// The distance from an arrow head's tip to the line through its corners.
double headSize(int head) {
  const ArrowHead& h = c.heads[head];
  return distanceToLineOrPoint(nodePoint(h.corners[0]), nodePoint(h.corners[1]), nodePoint(h.tip));
}

}  // namespace

// ------------------------------------------------------------ terminators

TerminatorCount collectTerminators() {
  // Resets both slots, then fills them in a fixed order: collected circles, then CIRCLE and INSERT
  // entities. countTerminators gives what is left to arrow heads, so this must run first. The
  // found count goes on after both slots are full, which lets the caller see a surplus.
  TerminatorCount count{0, 0};
  c.slots[0] = c.slots[1] = emptySlot();
  c.slotsUsed = 0;
  for (int i = 0; i < c.circleCount; ++i) {
    const CircleTerminator& t = c.circles[i];
    // A circle of kind 4 occupies a slot but is not counted as a terminator, so a figure with just
    // such a dot still goes the way of figures with fewer than two terminators.
    if (t.kind != 4) ++count.found;
    if (c.slotsUsed >= 2) continue;
    TerminatorSlot& s = c.slots[c.slotsUsed++];
    s.kind = t.kind == 4 ? 8 : 1;
    s.x = t.x;
    s.y = t.y;
    s.size = t.size;
  }
  for (int e = nextEntity(-1); e >= 0; e = nextEntity(e)) {
    int type = entityType(e);
    if (type == DT_ARC) {
      Point2D centre = groupPoint(e, 10);
      double radius = groupReal(e, 40, 0.0);
      // Arcs are compared with the first one only: pieces of the same circle count once, each
      // differing arc adds one. Two pieces of one circle and one other arc give 2.
      if (count.arcs == 0) {
        c.arcCentre = centre;
        c.arcRadius = radius;
        count.arcs = 1;
      } else if (!within(centre, c.arcCentre, c.distTol) || std::fabs(radius - c.arcRadius) > c.distTol) {
        ++count.arcs;
      }
    } else if (type == DT_CIRCLE) {
      Point2D centre = groupPoint(e, 10);
      double size = 2 * groupReal(e, 40, 0.0);
      // A circle concentric with a slot of kind 1 is another ring of the same terminator: it may
      // enlarge the slot's size but is not counted, or a double ring would pass for two
      // terminators.
      TerminatorSlot* ring = nullptr;
      for (int k = 0; k < c.slotsUsed; ++k)
        if (c.slots[k].kind == 1 && within({c.slots[k].x, c.slots[k].y}, centre, c.distTol)) ring = &c.slots[k];
      if (ring) {
        if (size > ring->size) ring->size = size;
        continue;
      }
      ++count.found;
      if (c.slotsUsed < 2) {
        TerminatorSlot& s = c.slots[c.slotsUsed++];
        s.kind = 1;
        s.x = centre.x;
        s.y = centre.y;
        s.size = size;
      }
    } else if (type == DT_INSERT) {
      ++count.found;
      if (c.slotsUsed < 2) {
        TerminatorSlot& s = c.slots[c.slotsUsed++];
        Point2D at = groupPoint(e, 10);
        s.kind = 2;
        s.x = at.x;
        s.y = at.y;
        // The insert's size is its X scale, 1 when the group is absent.
        s.size = groupReal(e, 41, 1.0);
        int name = findDimGroup(e, 2);
        // Names are cut to the job's name length (at most 62 bytes).
        std::snprintf(s.name, sizeof s.name, "%s", name >= 0 && c.list[name].text ? c.list[name].text : "");
      }
    }
  }
  return count;
}

// The angle at the tip in degrees, from the dot product of the two sides. Tip (0,0) with corners
// (3,1) and (3,-1) gives 8/10, about 36.9 degrees. A side shorter than distTol gives 0.
double arrowApexAngle(int head) {
  const ArrowHead& h = c.heads[head];
  Point2D tip = nodePoint(h.tip);
  Point2D a = vecSub2D(nodePoint(h.corners[0]), tip), b = vecSub2D(nodePoint(h.corners[1]), tip);
  double la = vecLength2D(a), lb = vecLength2D(b);
  if (la < c.distTol || lb < c.distTol) return 0;
  // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
  double cosine = std::max(-1.0, std::min(1.0, vecDot2D(a, b) / (la * lb)));
  return std::acos(cosine) * kRadToDeg;
}

// True when the first head's tip is a corner of the second and their centroids coincide: one
// triangle recorded twice with different tips.
bool sameTriangle(int h1, int h2) {
  const ArrowHead &a = c.heads[h1], &b = c.heads[h2];
  Point2D tip = nodePoint(a.tip);
  bool tipAtCorner = vecDistance2D(tip, nodePoint(b.corners[0])) <= c.distTol ||
                     vecDistance2D(tip, nodePoint(b.corners[1])) <= c.distTol;
  return tipAtCorner && within(headCentroid(h1), headCentroid(h2), c.distTol);
}

// Puts arrow heads into the slots still free and returns their number plus found. Heads beyond the
// second slot are still counted, so that the caller can refuse three or more. A closed equilateral
// triangle recorded once for each corner counts as 1.
int countTerminators(int found) {
  int counted = 0;
  for (int h = 0; h < c.headCount; ++h) {
    if (c.heads[h].state == 9) continue;
    if (c.slotsUsed < 2) {
      TerminatorSlot& s = c.slots[c.slotsUsed++];
      s.kind = 3;
      s.head = h;
      Point2D tip = nodePoint(c.heads[h].tip);
      s.x = tip.x;
      s.y = tip.y;
    }
    ++counted;
    // Only a head with an apex of about 60 degrees can be an equilateral triangle with an
    // ambiguous tip. Any other head has a definite tip; its base line, if drawn, is marked so that
    // it is not taken for a dimension or extension line.
    if (std::fabs(arrowApexAngle(h) - 60) >= c.angTol) {
      // An open head's corners joined by a line: the base of a closed head.
      const ArrowHead& head = c.heads[h];
      for (int s = nextLiveSegment(-1); s >= 0; s = nextLiveSegment(s)) {
        const FigureSegment& seg = c.segments[s];
        if ((seg.start == head.corners[0] && seg.end == head.corners[1]) ||
            (seg.start == head.corners[1] && seg.end == head.corners[0]))
          c.segments[s].role = kRoleTriangleSide;
      }
      continue;
    }
    for (int other = h + 1; other < c.headCount; ++other) {
      if (c.heads[other].state == 9 || std::fabs(arrowApexAngle(other) - 60) >= c.angTol) continue;
      if (!sameTriangle(h, other)) continue;
      // State 1 keeps this head as the triangle's representative; state 9 makes the outer loop
      // skip the duplicates, which stay stored because orientClosedTriangle may need one of them.
      c.heads[h].state = 1;
      c.heads[other].state = 9;
    }
  }
  // Runs after the merging, when the states are final: state 0 is an open or unambiguous head, 1
  // and 9 belong to a merged triangle.
  for (int h = 0; h < c.headCount; ++h) {
    int role = c.heads[h].state == 0 ? kRoleArrowSide : kRoleTriangleSide;
    for (int side : c.heads[h].sides) c.segments[side].role = role;
  }
  return counted + found;
}

// An equilateral triangle does not show which corner is its tip, so the corner nearest the line
// a-b is chosen, or in mode 3 the one nearest the circle around a with the given radius. Returns
// the tip's node, or -1 when no duplicate head has that tip. Heads without a 60 degree apex keep
// their tip.
int orientClosedTriangle(int head, int mode, Point2D a, Point2D b, double radius) {
  if (std::fabs(arrowApexAngle(head) - 60) >= c.angTol) return c.heads[head].tip;
  const ArrowHead& h = c.heads[head];
  int points[3] = {h.tip, h.corners[0], h.corners[1]};
  int best = points[0];
  double bestDistance = 0;
  for (int k = 0; k < 3; ++k) {
    Point2D p = nodePoint(points[k]);
    // In mode 3, with radius 10, a corner 10.2 from the centre scores 0.2 and wins over one at 12,
    // which scores 2. On a tie the earlier point stays, so the present tip is preferred.
    double d = mode == 3 ? std::fabs(vecDistance2D(a, p) - radius) : distanceToLineOrPoint(a, b, p);
    if (k == 0 || d < bestDistance) {
      best = points[k];
      bestDistance = d;
    }
  }
  if (best == h.tip) return best;
  for (int twin = 0; twin < c.headCount; ++twin) {
    if (twin == head || c.heads[twin].tip != best || c.heads[twin].state != 9) continue;
    // The records are exchanged instead of the index, because the terminator slot keeps referring
    // to this head index. The states travel with the records and must be set again afterwards.
    std::swap(c.heads[head], c.heads[twin]);
    c.heads[head].state = 1;
    c.heads[twin].state = 9;
    for (int side : c.heads[head].sides) c.segments[side].role = kRoleArrowSide;
    return c.heads[head].tip;
  }
  refuse("＊ 寸法線 %s は、閉じた正三角形の矢印形端末記号の向きが、図形分析できません。");
  return -1;
}

// ---------------------------------------------------------- line finding

namespace {

// The number of parallel pairs (their segments become extension line
// candidates), -1 refused.
int findParallelPairs() {
  // The walk below compares each line only with the one before it, so parallel lines must first be
  // brought next to each other. Directions 0, 90, 90 form a run of 1 and a run of 2, hence one
  // pair.
  sortSegments(compareSegmentsByDirection);
  int first = nextSegmentWithRole(-1, kLineRoles);
  if (first < 0) {
    refuse("＊ 寸法線 %s は、線が無いので図形分析できません。");
    return -1;
  }
  int pairs = 0, runStart = first, run = 1;
  // Ends a run of parallel lines: one line is ignored, two become extension line candidates, three
  // or more refuse the figure. The new role is still in kLineRoles, so the outer walk is not
  // disturbed.
  auto closeRun = [&](int next) {
    if (run == 2) {
      c.segments[runStart].role = kRoleExtensionLine;
      c.segments[nextSegmentWithRole(runStart, kLineRoles)].role = kRoleExtensionLine;
      ++pairs;
    } else if (run >= 3) {
      refuse("＊ 寸法線 %s は、３本以上の線が平行なので図形分析できません。");
      return false;
    }
    runStart = next;
    run = 1;
    return true;
  };
  int previous = first;
  for (int s = nextSegmentWithRole(first, kLineRoles); s >= 0; s = nextSegmentWithRole(s, kLineRoles)) {
    if (std::fabs(c.segments[s].angle - c.segments[previous].angle) < c.angTol) {
      ++run;
    } else if (!closeRun(s)) {
      return -1;
    }
    previous = s;
  }
  // The last run has no following line to close it, so it is closed here.
  return closeRun(-1) ? pairs : -1;
}

// Records each crossing on both segments, with the class seen from its own side and the index of
// the other. The inner walk starts after a, so each pair is tested once. findLinesFromParallelPair
// relies on these counts.
bool computeLineIntersections() {
  if (nextSegmentWithRole(-1, kLineRoles) < 0) {
    refuse("＊ 寸法線 %s は、線が無いので図形分析できません。");
    return false;
  }
  for (int a = nextSegmentWithRole(-1, kLineRoles); a >= 0; a = nextSegmentWithRole(a, kLineRoles))
    for (int b = nextSegmentWithRole(a, kLineRoles); b >= 0; b = nextSegmentWithRole(b, kLineRoles)) {
      if (std::fabs(c.segments[a].angle - c.segments[b].angle) <= c.angTol) continue;
      Point2D at;
      int clsA, clsB;
      if (!classifySegmentCrossing(a, b, c.distTol, &at, &clsA, &clsB)) continue;
      FigureSegment &A = c.segments[a], &B = c.segments[b];
      if (A.crossingCount >= 4 || B.crossingCount >= 4) {
        refuse("＊ 寸法線 %s に、交点を３個以上持つ線があり、図形分析できません。");
        return false;
      }
      A.crossings[A.crossingCount++] = {clsA, at, b};
      B.crossings[B.crossingCount++] = {clsB, at, a};
    }
  return true;
}

// The reference point of a slot: an arrow head's centroid, else its position.
Point2D slotReference(const TerminatorSlot& s) { return s.kind == 3 ? headCentroid(s.head) : Point2D{s.x, s.y}; }

// Turns a closed triangle head of the slot towards the line a-b; the slot sits at its tip.
bool orientSlot(TerminatorSlot& s, Point2D a, Point2D b) {
  if (s.kind != 3) return true;
  int tip = orientClosedTriangle(s.head, 1, a, b, 0);
  if (tip < 0) return false;
  s.x = c.nodes[tip].x;
  s.y = c.nodes[tip].y;
  return true;
}

bool dimensionLineFromTerminators(Point2D* d1, Point2D* d2) {
  // Centroids are used because they stay the same whichever corner of a closed triangle turns out
  // to be the tip. The line through them gives the direction needed to choose those tips.
  Point2D r1 = slotReference(c.slots[0]), r2 = slotReference(c.slots[1]);
  for (TerminatorSlot& s : c.slots)
    if (!orientSlot(s, r1, r2)) return false;
  // A head pointing along the dimension line has its tip on the line through the centroids; a tip
  // off that line means a tilted arrow.
  for (const TerminatorSlot& s : c.slots)
    if (s.kind == 3 && distanceToLineOrPoint(r1, r2, {s.x, s.y}) > c.distTol) {
      refuse("＊ 寸法線 %s は、傾きの不正な矢があるため、図形分析できません。");
      return false;
    }
  double angle, constant;
  lineAngleAndConstant(r1, r2, &angle, &constant);
  int lines = 0;
  for (int s = nextSegmentWithRole(-1, kCandidateRoles); s >= 0; s = nextSegmentWithRole(s, kCandidateRoles)) {
    FigureSegment& seg = c.segments[s];
    // Angle and constant describe the whole line, not its extent, so two collinear pieces count as
    // two dimension lines and are refused below. None at all is accepted: the terminators alone
    // give the ends.
    if (std::fabs(seg.constant - constant) > c.distTol || std::fabs(seg.angle - angle) > c.angTol) continue;
    seg.role = kRoleDimensionLine;
    ++lines;
  }
  if (lines > 1) {
    refuseWith("＊ 寸法線 %s は、寸法線が %d 本あるため、図形分析できません。", lines);
    return false;
  }
  *d1 = {c.slots[0].x, c.slots[0].y};
  *d2 = {c.slots[1].x, c.slots[1].y};
  return true;
}

// Chooses the dimension line's ends from its crossings with the extension lines. A free slot takes
// them as they are, a kind 8 dot only decides which comes first, and any other terminator keeps
// its own position and pairs with the farther crossing: one at (0,0) with crossings (0.1,0) and
// (50,0) gives (0,0) and (50,0).
void fitExtensionLines(Point2D x1, Point2D x2, Point2D* d1, Point2D* d2) {
  TerminatorSlot& first = c.slots[0];
  if (first.kind == 9 && c.slots[1].kind == 9) {
    *d1 = x1;
    *d2 = x2;
  } else if (first.kind == 8) {
    Point2D dot{first.x, first.y};
    bool firstNearer = vecDistance2D(dot, x1) <= vecDistance2D(dot, x2);
    *d1 = firstNearer ? x1 : x2;
    *d2 = firstNearer ? x2 : x1;
  } else {
    *d1 = {first.x, first.y};
    *d2 = vecDistance2D(*d1, x1) >= vecDistance2D(*d1, x2) ? x1 : x2;
  }
  // Kinds 8 and 9 serve only the choice above, so this comes last.
  for (TerminatorSlot& s : c.slots) s.kind = s.kind == 8 ? 1 : s.kind == 9 ? 0 : s.kind;
}

// For figures with fewer than two terminators and exactly one parallel pair: the pair are the
// extension lines, and at most one other line may remain, as the dimension line.
bool findLinesFromParallelPair(int found, Point2D* d1, Point2D* d2) {
  int dimension = -1, extensions[2], count = 0;
  for (int s = nextSegmentWithRole(-1, kLineRoles); s >= 0; s = nextSegmentWithRole(s, kLineRoles)) {
    if (c.segments[s].role != kRoleExtensionLine) {
      if (dimension >= 0) {
        refuse("＊ 寸法線 %s は、寸法線候補が２本以上あり図形分析できません。");
        return false;
      }
      dimension = s;
      c.segments[s].role = kRoleDimensionLine;
    } else {
      if (count == 2) {
        refuse("＊ 寸法線 %s は、寸法補助線候補が３本以上あり図形分析できません。");
        return false;
      }
      extensions[count++] = s;
    }
  }
  if (count != 2) {
    refuseWith("＊ 寸法線 %s の、寸法補助線候補数 %d は不正です。", count);
    return false;
  }
  // Only the two extension lines are left to cross, so two crossings mean that the dimension line
  // meets both.
  if (dimension >= 0 && c.segments[dimension].crossingCount != 2) {
    refuseWith("＊ 寸法線 %s は、寸法補助線候補との交点が %d 個あり、図形分析できません。",
               c.segments[dimension].crossingCount);
    return false;
  }
  const FigureSegment &e0 = c.segments[extensions[0]], &e1 = c.segments[extensions[1]];
  if (e0.crossingCount == 1 && e1.crossingCount == 1 && (e0.crossings[0].cls == 1) != (e1.crossings[0].cls == 1)) {
    refuse("＊ 寸法線 %s は、寸法補助線候補と寸法線候補との交差が不適切で、図形分析できません。");
    return false;
  }
  TerminatorSlot& first = c.slots[0];
  if (first.kind == 3) {
    Point2D a, b;
    if (dimension >= 0) {
      a = segStart(dimension);
      b = segEnd(dimension);
    } else {
      // Without a drawn dimension line the arrow is expected to touch an extension line, so its
      // tip is sought towards the one nearer its centroid.
      Point2D centroid = headCentroid(first.head);
      int nearer = distanceToLineOrPoint(segStart(extensions[0]), segEnd(extensions[0]), centroid) <=
                           distanceToLineOrPoint(segStart(extensions[1]), segEnd(extensions[1]), centroid)
                       ? extensions[0]
                       : extensions[1];
      a = segStart(nearer);
      b = segEnd(nearer);
    }
    if (!orientSlot(first, a, b)) return false;
  }
  Point2D a, b;
  if (dimension >= 0) {
    a = segStart(dimension);
    b = segEnd(dimension);
  } else if (first.kind != 3) {
    refuseWith("＊ 寸法線 %s は、補助線が２本、矢で無い端末が %d 個なため、図形分析できません。", found);
    return false;
  } else {
    // The arrow's axis, from tip to centroid, stands in for the missing dimension line. It is
    // valid only after orientSlot has settled the tip.
    a = {first.x, first.y};
    b = headCentroid(first.head);
  }
  Point2D x[2];
  for (int k = 0; k < 2; ++k) {
    double fromC, fromD;
    if (!intersectLinesWithParameters(a, b, segStart(extensions[k]), segEnd(extensions[k]), &x[k], &fromC, &fromD)) {
      refuse("＊ 寸法線 %s は、寸法補助線と寸法線との交点が不明なため、図形分析できません。");
      return false;
    }
  }
  fitExtensionLines(x[0], x[1], d1, d2);
  return true;
}

// Measures the arrow heads and refuses one whose base line has no crossing with the dimension
// line, as when it points across it. Two arrows must also agree in size within distTol.
bool checkArrowDirections(Point2D d1, Point2D d2) {
  for (TerminatorSlot& s : c.slots) {
    if (s.kind != 3) {
      s.size = 0;
      continue;
    }
    const ArrowHead& h = c.heads[s.head];
    s.size = headSize(s.head);
    Point2D at;
    if (!intersectSegmentLines(d1, d2, nodePoint(h.corners[0]), nodePoint(h.corners[1]), &at)) {
      refuse("＊ 寸法線 %s の矢印は、向きが不正で図形分析できません。");
      return false;
    }
  }
  if (c.slots[0].kind == 3 && c.slots[1].kind == 3 && std::fabs(c.slots[0].size - c.slots[1].size) > c.distTol) {
    logDimNote(LogText("＊ 寸法線 %s は、２個の端末矢の大きさが異なる（ 距離差＝%lg ） ため、図形分析できません。",
                       c.blockName, std::fabs(c.slots[0].size - c.slots[1].size))
                   .c_str());
    return false;
  }
  return true;
}

// Moves nothing. It fails only when a dimension line is drawn although both ends coincide; without
// a drawn line, coinciding ends are accepted.
bool locateTerminatorsOnDimLine(Point2D d1, Point2D d2) {
  const int roles[] = {kRoleDimensionLine, -1};
  return !(nextSegmentWithRole(-1, roles) >= 0 && vecDistance2D(d1, d2) < c.distTol);
}

// How one side's extension line was settled.
struct ExtensionSide {
  int line = -1;  // its extension line
  // True once the origin end is known; joinExtensionAndDimensionLines clears it again if that end
  // lies on the dimension line.
  bool decided = false;
  double distance = 0;  // from the dimension line to the origin end found
  // Unit direction from the dimension line towards the origin.
  Point2D u{0, 0};
};

// The end of the extension line s that is its origin, seen from its crossing x
// with the dimension line: the end lying about the overshoot past the
// dimension line is not the origin.
void chooseOriginEnd(int s, Point2D x, double fraction, Point2D* e, ExtensionSide& side, const char* extendNote) {
  Point2D start = segStart(s), end = segEnd(s);
  double a = vecDistance2D(start, x), b = vecDistance2D(end, x);
  if (fraction < 0 || fraction > 1) {
    logDimNote(LogText(extendNote, c.blockName).c_str());
    bool startNearer = a <= b;
    *e = startNearer ? start : end;
    side.distance = startNearer ? a : b;
    side.decided = true;
    return;
  }
  // With an overshoot of 2 and ends 2 and 30 from the crossing, the differences are 0 and 28, so
  // the end at 30 is the origin. On equal differences the farther end wins; ends equally far leave
  // the side undecided and e unchanged.
  double da = std::fabs(a - c.overshoot), db = std::fabs(b - c.overshoot);
  if (da < db || (da == db && b > a)) {
    *e = end;
    side.distance = b;
    side.decided = true;
  } else if (da > db || (da == db && a > b)) {
    *e = start;
    side.distance = a;
    side.decided = true;
  } else {
    side.distance = a;
  }
}

// Finds at most one extension line for each end of the dimension line and derives the origins. A
// side without a line starts with its origin on the dimension line.
bool joinExtensionAndDimensionLines(Point2D d1, Point2D d2, Point2D* e1, Point2D* e2, bool found[2]) {
  Point2D d[2] = {d1, d2}, e[2] = {d1, d2};
  ExtensionSide side[2];
  int perSide[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    for (int s = nextSegmentWithRole(-1, kExtensionRoles); s >= 0; s = nextSegmentWithRole(s, kExtensionRoles)) {
      Point2D a = segStart(s), b = segEnd(s);
      // A line through both ends runs along the dimension line, so it is no extension line.
      if (distanceToLineOrPoint(a, b, d[k]) > c.distTol || distanceToLineOrPoint(a, b, d[1 - k]) <= c.distTol) continue;
      FigureSegment& seg = c.segments[s];
      // An undefined line becomes an extension line only if neither end sits on d[k]; one that
      // ends there is taken out of the figure instead of being counted.
      if (seg.role == kRoleUndefined && vecDistance2D(a, d[k]) > c.distTol && vecDistance2D(b, d[k]) > c.distTol)
        seg.role = kRoleExtensionLine;
      if (seg.role == kRoleExtensionLine) {
        if (side[k].line < 0) side[k].line = s;
        ++perSide[k];
      } else {
        seg.role = kRoleRemoved;
      }
    }
  }
  found[0] = side[0].line >= 0;
  found[1] = side[1].line >= 0;
  *e1 = d1;
  *e2 = d2;
  if (perSide[0] + perSide[1] > 2 || perSide[0] > 1 || perSide[1] > 1) {
    refuse("＊ 寸法線 %s は、寸法補助線の数が不正なため、図形分析できません。");
    return false;
  }
  if (perSide[0] + perSide[1] == 0) return true;
  for (int k = 0; k < 2; ++k) {
    if (side[k].line < 0) continue;
    Point2D x;
    double fromStart, fromEnd;
    if (!intersectLinesWithParameters(d1, d2, segStart(side[k].line), segEnd(side[k].line), &x, &fromStart, &fromEnd)) {
      refuse("＊ 寸法線 %s は、寸法補助線と寸法線との交点が不明なため、図形分析できません。");
      return false;
    }
    chooseOriginEnd(side[k].line, x, fromStart, &e[k], side[k],
                    "： 寸法線 %s は、寸法補助線と寸法線とが交わらないため、延長します。");
  }
  for (int k = 0; k < 2; ++k) {
    if (!side[k].decided) continue;
    double length = vecDistance2D(e[k], d[k]);
    // An origin this close to the dimension line gives no reliable direction, and dividing by its
    // length could fail.
    if (length <= c.distTol) {
      side[k].decided = false;
      continue;
    }
    side[k].u = vecScale2D(1 / length, vecSub2D(e[k], d[k]));
  }
  // Taken before directions are borrowed, so the origin offset below is not applied to a side that
  // only follows the other.
  bool moved[2] = {side[0].decided, side[1].decided};
  if (side[0].decided != side[1].decided) {
    refuse("： 寸法線 %s は、一方の補助線方向が求まらないため、もう一方に合わせます。");
    int o = side[0].decided ? 1 : 0;
    side[o].u = side[1 - o].u;
    // The side keeps its own distance along the borrowed direction. Without a line the distance is
    // 0 and the origin stays on the dimension line.
    e[o] = vecAdd2D(d[o], vecScale2D(side[o].line >= 0 ? side[o].distance : 0, side[o].u));
  } else if (!side[0].decided) {
    refuse("： 寸法線 %s は、寸法補助線の方向が求まらないため、任意に定めます。");
    // At least one side has a line here, since the case of none returned earlier. The direction
    // goes towards that line's start, or its end when the start lies on the dimension line, and
    // serves both sides.
    int k = side[0].line >= 0 ? 0 : 1;
    Point2D toward = vecSub2D(segStart(side[k].line), d[k]);
    if (vecLength2D(toward) <= c.distTol) toward = vecSub2D(segEnd(side[k].line), d[k]);
    Point2D u = vecNormalize2D(toward);
    for (int j = 0; j < 2; ++j) {
      side[j].u = u;
      e[j] = vecAdd2D(d[j], vecScale2D(side[j].line >= 0 ? side[j].distance : 0, u));
      moved[j] = true;
    }
  }
  for (int k = 0; k < 2; ++k)
    if (moved[k]) e[k] = vecAdd2D(e[k], vecScale2D(c.originOffset, side[k].u));
  *e1 = e[0];
  *e2 = e[1];
  return true;
}

}  // namespace

// Mode 1 accepts up to two terminators and falls back on a parallel pair when there are fewer;
// other modes need exactly two. Terminators must be counted first, because that takes the arrow
// sides out of the line candidates.
bool classifyLinearFigure(int mode, Point2D* d1, Point2D* d2) {
  TerminatorCount t = collectTerminators();
  if (t.arcs > 0) {
    refuse("＊ 寸法線 %s は、円弧があるため、図形分析できません。");
    return false;
  }
  int b = countTerminators(t.found);
  int pairs = 0;
  if (mode == 1) {
    if (b >= 3) {
      refuseWith("＊ 寸法線 %s は、端末記号が %d 個と判定されたため、図形分析しません。", b);
      return false;
    }
    if (b <= 1) {
      pairs = findParallelPairs();
      if (pairs < 0) return false;
      if (pairs >= 2) {
        refuseWith("＊ 寸法線 %s は、平行な線が %d 組あるため、図形分析できません。", pairs);
        return false;
      }
    }
  } else if (b != 2) {
    refuseWith("＊ 寸法線 %s は、端末記号が %d 個と判定されたため、図形分析できません。", b);
    return false;
  }
  // Crossings are stored by segment index, so they are computed after findParallelPairs has sorted
  // the segments.
  if (!computeLineIntersections()) return false;
  if (b == 2) {
    if (!dimensionLineFromTerminators(d1, d2)) return false;
  } else if (pairs == 1) {
    if (!findLinesFromParallelPair(t.found, d1, d2)) return false;
  } else {
    refuseWith("＊ 寸法線 %s（端末記号 %d 個）は、寸法補助線が２本でないため、図形分析できません。", b);
    return false;
  }
  if (!checkArrowDirections(*d1, *d2)) return false;
  return mode != 1 || locateTerminatorsOnDimLine(*d1, *d2);
}

// Runs the whole linear analysis. The result is filled step by step, so it is meaningful only when
// true is returned.
bool analyseLinearFigure(LinearResult& out) {
  double textHeight;
  if (!collectFigureElements(0, &textHeight)) return false;
  if (!classifyLinearFigure(1, &out.d1, &out.d2)) return false;
  if (!joinExtensionAndDimensionLines(out.d1, out.d2, &out.e1, &out.e2, out.extension)) return false;
  // A guessed kind is accepted only if the analysis explained every line of the figure.
  if (c.guessedMode && countUndefinedLines() != 0) {
    refuse("： 寸法線 %s には、未定義な線が残っています。");
    return false;
  }
  if (textHeight >= 0) {
    for (const TerminatorSlot& s : c.slots)
      if ((s.kind == 1 || s.kind == 8) && s.size > textHeight) {
        refuse("＊ 寸法線 %s は、文字が端末より小さいので、寸法線と見なしません。");
        return false;
      }
  } else if (!out.extension[0] || !out.extension[1]) {
    refuse("＊ 寸法線 %s は、補助線が1本以下で文字が無いため、寸法線と見なしません。");
    return false;
  }
  double a = std::atan2(out.d2.y - out.d1.y, out.d2.x - out.d1.x) * kRadToDeg;
  int n = out.extension[0] + out.extension[1];
  Point2D d[2] = {out.d1, out.d2}, e[2] = {out.e1, out.e2};
  if (n == 2) {
    double a1 = normalizeDeg(lineAngle2D(d[0], e[0]) * kRadToDeg);
    double a2 = normalizeDeg(lineAngle2D(d[1], e[1]) * kRadToDeg);
    double diff = normalizeDeg(a1 - a2);
    // Both extension lines must be parallel, pointing the same or opposite ways. 360 is tested
    // because a difference of -0.01 may be normalized to 359.99.
    auto near = [&](double v) { return std::fabs(diff - v) <= c.angTol; };
    if (!near(0) && !near(180) && !near(360)) return false;
  }
  double w = 90;
  if (n >= 1) {
    // The direction from an origin to its dimension line end: the first side
    // whose origin lies off the dimension line (a side derived with no length has none).
    int k = vecDistance2D(e[0], d[0]) > c.distTol ? 0 : 1;
    // The extension direction relative to the dimension line: a dimension line at 30 degrees and a
    // direction of 120 give 90, which is not oblique.
    w = normalizeDeg(normalizeDeg(lineAngle2D(e[k], d[k]) * kRadToDeg) - a);
  }
  // An extension direction along the dimension line cannot be a real slant, so it falls back to
  // perpendicular.
  if (std::fabs(w - 180) < c.angTol || std::fabs(w) < c.angTol) w = 90;
  out.subKind = 0;
  out.oblique = 90;
  // 270 is also perpendicular, with the origins on the other side. A value of 60 is oblique:
  // subKind is 4 when both sides have extension lines with equal offsets, otherwise 5.
  if (std::fabs(w - 90) >= c.angTol && std::fabs(w - 270) >= c.angTol) {
    out.subKind = 5;
    if (n == 2) {
      Point2D o1 = vecSub2D(d[0], e[0]), o2 = vecSub2D(d[1], e[1]);
      if (within(o1, o2, c.distTol)) out.subKind = 4;
    }
    out.oblique = w;
  }
  return true;
}

// Mode 2 demands exactly two terminators and skips the search for extension lines; the text height
// is not used.
bool analyseDiameterFigure(Point2D* d1, Point2D* d2) {
  double textHeight;
  return collectFigureElements(0, &textHeight) && classifyLinearFigure(2, d1, d2);
}

}  // namespace tessaly::dim
