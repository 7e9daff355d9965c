/*
 * Pairs up records that carry on into one another across a four-way blob and has owner ends
 * reconciled at lines that look like pieces of a curve. Link_crossings_and_curves drives it in two
 * scans: lines that pass Line_is_curve_piece go to Reconcile_owner_ends, then each plain four-link
 * blob goes to Resolve_four_way_crossing. That builds four arms, marks the pairs that are both
 * opposite in direction and fit one line, and picks a pairing by how many pairs were marked, with
 * Find_straight_through as the geometric check. The result is kept in the records themselves, as
 * continuation pointers set on both sides.
 */
#include "vectorise/map_linking.h"

#include <algorithm>
#include <climits>

#include "database/database.h"
#include "desegment/direction_vectors.h"
#include "jobs/error_log.h"
#include "database/integer_geometry.h"
#include "desegment/locational_tree.h"
#include "vectorise/map_composition.h"
#include "vectorise/least_squares.h"

namespace {

// Exclusive upper bound on the residual of a joint line fit: 511 still passes, 512 does not.
constexpr int kResidualLimit = 512;
constexpr int kInternal63 = 63;

V_LinkPixel& L(V_Record* r) { return r->u.link; }
bool Closed(V_Record* r) { return L(r).start_junction == L(r).end_junction; }

int LinkCount(V_Record* j) { return V_Type(j) == V_NODE ? 2 : j->u.blob.nlinks; }
V_Record* Ref(V_Record* j, int i) { return V_Get_topo_ref(j, static_cast<std::int16_t>(i)); }

// The second point Set_direction_vector gives at the record's end at junction j.
VrPoint Direction_away_from(V_Record* r, V_Record* j) {
  // Only the start junction is compared, so a record that does not touch j is read at its end.
  // Closed records start and end at the same junction and would always be read at their start,
  // which is why callers skip them.
  std::uint16_t x1, y1, x2, y2;
  Set_direction_vector(L(r).start_junction == j ? 1 : 0, r, &x1, &y1, &x2, &y2);
  return {x2, y2};
}

double Cos(VrPoint a, VrPoint c, VrPoint e) { return Cos_angle_scaled(a.x, a.y, c.x, c.y, e.x, e.y) / 32767.0; }

// Looks at the two branches that r meets at j, where e is r's end at j and f its far end. Exactly
// two usable branches must remain once r, crossovers and closed records are left out.
bool Junction_sides_agree(V_Record* j, V_Record* r, VrPoint e, VrPoint f) {
  V_Record* branches[2];
  int n = 0;
  for (int i = 0; i < std::min(3, LinkCount(j)); ++i) {
    V_Record* b = Ref(j, i);
    if (b == nullptr || b == r || V_Type(b) == V_CROSSOVER || Closed(b)) continue;
    if (n == 2) return false;
    branches[n++] = b;
  }
  if (n != 2) return false;
  const VrPoint q1 = Direction_away_from(branches[0], j), q2 = Direction_away_from(branches[1], j);
  // -32268 / 32767 is about -0.985, the cosine of 170 degrees: two branches that run this nearly
  // straight through e are turned down.
  if (Cos_angle_scaled(q1.x, q1.y, e.x, e.y, q2.x, q2.y) < -32268) return false;
  vr_int ix = 0, iy = 0;
  if (intersect_lines_2pt(e.x, e.y, f.x, f.y, q1.x, q1.y, q2.x, q2.y, &ix, &iy) != 1) return false;
  return Point_between_ends(ix, iy, e.x, e.y, f.x, f.y) == 0;
}

// Keeps the branches at a three-link blob whose cosine against r is at most `limit`, and needs two
// of them. `cosine` is written only when the answer is true.
bool Best_two_branches(V_Record* j, V_Record* r, double limit, VrPoint e, VrPoint f, double* cosine) {
  if (V_Type(j) != V_BLOB || j->u.blob.nlinks != 3) return false;
  struct Branch {
    VrPoint q;
    double cos;
  };
  Branch kept[3];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    V_Record* b = Ref(j, i);
    if (b == nullptr || b == r || V_Type(b) == V_CROSSOVER || Closed(b)) continue;
    const VrPoint q = Direction_away_from(b, j);
    const double c = Cos(q, e, f);
    if (c <= limit) kept[n++] = {q, c};
  }
  if (n < 2) return false;
  if (n == 3) {
    // The two smallest cosines, the earlier on ties.
    int drop = 0;
    // With >= the later of two equal cosines is dropped: for -0.9, -0.7, -0.7 `drop` goes to 1 and
    // then 2, so the first two stay.
    for (int i = 1; i < 3; ++i) {
      if (kept[i].cos >= kept[drop].cos) drop = i;
    }
    std::copy(kept + drop + 1, kept + 3, kept + drop);
  }
  *cosine = Cos(kept[0].q, e, kept[1].q);
  return true;
}

// A link of a four-way blob as the crossing resolution sees it.
struct Arm {
  V_Record* record;  // the link or its first owner
  bool at_start;     // the record starts at the blob
  V_Record* line;    // what stands for it in fits: itself, or a curve's line at the blob
};

// True when c and d lie on opposite sides of the line through e and p. The second point of each
// pair is tested against the reversed line, so being left of it means being on the other side.
bool Line_separates_points(VrPoint e, VrPoint p, VrPoint c, VrPoint d) {
  return (point_left_of_line(c.x, c.y, e.x, e.y, p.x, p.y) && point_left_of_line(d.x, d.y, p.x, p.y, e.x, e.y)) ||
         (point_left_of_line(d.x, d.y, e.x, e.y, p.x, p.y) && point_left_of_line(c.x, c.y, p.x, p.y, e.x, e.y));
}

int IndexOf(const Arm* arms, V_Record* r) {
  for (int i = 0; i < 4; ++i) {
    if (arms[i].record == r) return i;
  }
  return -1;
}

int Get_index_in_4_junc(const Arm* arms, V_Record* r) {
  const int i = IndexOf(arms, r);
  if (i < 0) Err_Rtn("Get_index_in_4_junc", kInternal63);
  return i;
}

// Arm j is accepted as the continuation of arm i when it lies straight across the blob. If another
// arm does, the pair still passes when the two remaining arms differ in direction by more than
// VR_ANGLE_100. With no arm straight across, it fails.
bool Pair_continues(V_Record* blob, const Arm* arms, int i, int j, std::int32_t angle_a) {
  (void)angle_a;
  bool partner_start = false;
  V_Record* s = Find_straight_through(blob, arms[i].record, arms[i].at_start, &partner_start);
  if (s == nullptr) return false;
  if (s == arms[j].record) return true;
  int others[2], n = 0;
  for (int k = 0; k < 4; ++k) {
    if (k != i && k != j) others[n++] = k;
  }
  return Direction_angle_diff(arms[others[0]].record, arms[others[0]].at_start ? 1 : 0, arms[others[1]].record,
                              arms[others[1]].at_start ? 1 : 0) > VR_ANGLE_100;
}

void LinkArms(const Arm* arms, int i, int j) {
  Link_continuations(arms[i].record, arms[i].at_start, arms[j].record, arms[j].at_start);
}

}  // namespace

// Upper limit on a branch's cosine, stricter for longer lines: length 12 gives -0.5, length 13
// gives -0.65.
double Bend_limit_for_length(int length) {
  if (length <= 5) return -0.15;
  if (length <= 12) return -0.5;
  return -0.65;
}

bool Straight_enough(double cosine, int length) {
  static constexpr int kSteps[28] = {6,  9,  12, 15, 18,  21,  24,  27,  30,  35,  40,  45,  50,  55,
                                     60, 70, 80, 90, 100, 110, 120, 130, 150, 175, 200, 250, 500, INT_MAX};
  static constexpr double kMinCos[28] = {-1.0,  0.61,  0.72,  0.784, 0.853, 0.877, 0.906, 0.908, 0.92,  0.931,
                                         0.931, 0.948, 0.958, 0.958, 0.962, 0.972, 0.976, 0.976, 0.984, 0.985,
                                         0.987, 0.989, 0.989, 0.989, 0.989, 0.994, 0.994, 0.997};
  // Picks the first step above length / 3 in whole numbers. Length 30 gives 10, which passes 6 and
  // 9 and stops at 12, so the cosine must reach 0.72. Below length 18 the first entry, -1.0, lets
  // any cosine through.
  int i = 0;
  while (i < 27 && kSteps[i] <= length / 3) ++i;
  return cosine >= kMinCos[i];
}

// Two tests can say yes, and failing the first still leaves the second. Both need three links at
// either end, so a line that ends at a V_NODE is never a curve piece.
int Line_is_curve_piece(V_Record* line) {
  if (Closed(line)) return 0;
  V_Record* js = L(line).start_junction;
  V_Record* je = L(line).end_junction;
  if (js == nullptr || je == nullptr) return 0;
  const VrPoint s = V_Start_point(line, false), e = V_End_point(line, false);
  if (LinkCount(js) == 3 && LinkCount(je) == 3) {
    const std::int32_t points = L(line).regres != nullptr ? L(line).regres->count : 0;
    // A line without a regression counts as having no points and so as short. With 5 points, width
    // 20 gives 25 / 20 = 1.25, which is short, and width 10 gives 2.5, which is not.
    const bool short_piece = points < 5 || points * 5.0 / std::max<int>(L(line).width, 1) < 1.5;
    if (short_piece && Junction_sides_agree(js, line, s, e) && Junction_sides_agree(je, line, e, s)) return 1;
  }
  const int length = L(line).pntlength;
  const double limit = Bend_limit_for_length(length);
  double c1 = 0, c2 = 0;
  if (!Best_two_branches(js, line, limit, s, e, &c1) || !Best_two_branches(je, line, limit, e, s, &c2)) return 0;
  return Straight_enough(c1, length) && Straight_enough(c2, length) ? 1 : 0;
}

// Fits one line to the summed regressions of both records. `residual` stays unwritten when either
// has none, but is written for a fit that is then rejected, negative results included.
int Pair_fits_one_line(V_Record* a, V_Record* b, int* residual) {
  if (L(a).regres == nullptr || L(b).regres == nullptr) return 0;
  V_Regres sum;
  Sum_regres(L(a).regres, L(b).regres, &sum);
  Line_fit_result fit;
  const int r = Fit_regres_line(&sum, VR_FIT_RESIDUAL, &fit);
  *residual = r;
  return r >= 0 && r < kResidualLimit ? 1 : 0;
}

void Link_continuations(V_Record* a, bool a_start, V_Record* b, bool b_start) {
  Continuation(a, a_start) = b;
  Continuation(b, b_start) = a;
}

// Finds the record whose end at the blob, joined to this record's end, has the other two ends on
// opposite sides. An owned link is stood for by its first owner, and a link owned by `record`
// counts as `record`. Null comes back when the four links do not give exactly three other records,
// and `partner_start` is then left alone.
V_Record* Find_straight_through(V_Record* blob, V_Record* record, bool at_start, bool* partner_start) {
  if (V_Type(blob) != V_BLOB || blob->u.blob.nlinks != 4 || blob->u.blob.shapes != nullptr) return nullptr;
  V_Record* others[3];
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    V_Record* link = Ref(blob, i);
    if (link == nullptr || V_Type(link) == V_CROSSOVER) return nullptr;
    if (link == record || L(link).owner[0] == record) continue;
    V_Record* r = link;
    if (V_Is_owned(link) && L(link).owner[0] != nullptr) {
      // With two owners there is no single record to stand for the link, so the whole blob is
      // given up.
      if (L(link).owner[1] != nullptr) return nullptr;
      r = L(link).owner[0];
    }
    if (Closed(r) || n == 3) return nullptr;
    others[n++] = r;
  }
  if (n != 3) return nullptr;
  auto end_at_blob = [&](V_Record* r) {
    return L(r).start_junction == blob ? V_Start_point(r, false) : V_End_point(r, false);
  };
  const VrPoint e = at_start ? V_Start_point(record, false) : V_End_point(record, false);
  const VrPoint p[3] = {end_at_blob(others[0]), end_at_blob(others[1]), end_at_blob(others[2])};
  for (int k = 0; k < 3; ++k) {
    if (Line_separates_points(e, p[k], p[(k + 1) % 3], p[(k + 2) % 3])) {
      *partner_start = L(others[k]).start_junction == blob;
      return others[k];
    }
  }
  return nullptr;
}

// The caller must pass a blob with four links, since four references are read here without a
// check. One unusable arm leaves the whole blob unlinked.
void Resolve_four_way_crossing(V_Record* blob, std::int32_t angle_a, std::int32_t angle_b) {
  Arm arms[4];
  for (int i = 0; i < 4; ++i) {
    V_Record* link = Ref(blob, i);
    if (link == nullptr || V_Type(link) == V_CROSSOVER || Closed(link)) return;
    V_Record* r = link;
    if (V_Is_owned(link)) {
      r = L(link).owner[0];
      if (r == nullptr || (L(r).start_junction != blob && L(r).end_junction != blob)) return;
    }
    const bool at_start = L(r).start_junction == blob;
    V_Record* line = r;
    // A curve is represented in fits by its line next to the blob, while directions and
    // continuations still use the curve itself.
    if (V_Type(r) == V_CURVE) line = at_start ? L(r).geom.curve.first_line : L(r).geom.curve.last_line;
    if (line == nullptr) return;
    arms[i] = {r, at_start, line};
  }
  bool marked[4][4] = {};
  int residual[4][4] = {};
  int degree[4] = {};
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      if (Short_direction_angle_diff(arms[i].record, arms[i].at_start ? 1 : 0, arms[j].record,
                                     arms[j].at_start ? 1 : 0) <= VR_ANGLE_160) {
        continue;
      }
      if (Pair_fits_one_line(arms[i].line, arms[j].line, &residual[i][j]) == 0) continue;
      marked[i][j] = marked[j][i] = true;
      // The fit fills only [i][j] with i < j; the choice between two partners below reads the row
      // of the shared arm, which may be the higher index.
      residual[j][i] = residual[i][j];
      ++degree[i];
      ++degree[j];
      ++n;
    }
  }
  if (n == 1) {
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        if (!marked[i][j]) continue;
        if (Pair_continues(blob, arms, j, i, angle_a)) return LinkArms(arms, i, j);
      }
    }
  } else if (n == 2) {
    // Two marked pairs either share no arm, and both are linked, or share one arm of degree 2 that
    // must choose.
    if (std::all_of(degree, degree + 4, [](int d) { return d == 1; })) {
      for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
          if (marked[i][j]) LinkArms(arms, i, j);
        }
      }
      return;
    }
    const int h = static_cast<int>(std::find(degree, degree + 4, 2) - degree);
    int partners[2], k = 0;
    for (int i = 0; i < 4 && k < 2; ++i) {
      if (marked[h][i]) partners[k++] = i;
    }
    // The first partner is kept unless the second's residual is at least 100 smaller: 299 against
    // 200 keeps the first, 300 against 200 takes the second.
    const int chosen = residual[h][partners[0]] < residual[h][partners[1]] + 100 ? partners[0] : partners[1];
    if (Pair_continues(blob, arms, h, chosen, angle_a)) return LinkArms(arms, h, chosen);
  } else if (n == 3) {
    const int* three = std::find(degree, degree + 4, 3);
    if (three == degree + 4) {
      for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
          // Without an arm of degree 3, the pairs form a chain or a triangle. A chain 0-1, 1-2,
          // 2-3 has degrees 1, 2, 2, 1, so 0-1 and 2-3 are linked and the middle pair is not. A
          // triangle has no arm of degree 1 and links nothing.
          if (marked[i][j] && (degree[i] == 1 || degree[j] == 1)) LinkArms(arms, i, j);
        }
      }
      return;
    }
    const int h = static_cast<int>(three - degree);
    bool partner_start = false;
    if (V_Record* s = Find_straight_through(blob, arms[h].record, arms[h].at_start, &partner_start)) {
      const int j = IndexOf(arms, s);
      if (j >= 0) LinkArms(arms, h, j);
    }
    return;
  } else if (n == 4) {
    bool partner_start = false;
    V_Record* s = Find_straight_through(blob, arms[0].record, arms[0].at_start, &partner_start);
    if (s == nullptr) return;
    const int si = IndexOf(arms, s);
    if (marked[0][1]) {
      LinkArms(arms, 0, si != 1 ? 1 : (marked[0][2] ? 2 : 3));
    } else {
      LinkArms(arms, 0, si == 2 ? 3 : 2);
    }
    return;
  }
  // Search for a partner of links 0, 1 and 2 in turn.
  for (int i = 0; i < 3; ++i) {
    // Reached with no marked pair, with five or six, or when a single or shared pair failed
    // Pair_continues. The first arm whose candidate passes ends the work on this blob.
    bool touch_start = false;
    V_Record* only[1] = {arms[i].record};
    V_Record* c =
        Find_chain_candidate(blob, arms[i].record, arms[i].at_start, 0, only, 1, angle_a, angle_b, &touch_start);
    if (c == nullptr) continue;
    const int j = Get_index_in_4_junc(arms, c);
    if (Pair_continues(blob, arms, i, j, angle_a)) return LinkArms(arms, i, j);
  }
  bool partner_start = false;
  V_Record* s = Find_straight_through(blob, arms[0].record, arms[0].at_start, &partner_start);
  const int si = s != nullptr ? IndexOf(arms, s) : -1;
  if (si < 0) return;
  int rest[2], k = 0;
  for (int i = 1; i < 4; ++i) {
    // The partner found for arm 0 is never arm 0 itself, so exactly two indices are left for
    // `rest`.
    if (i != si) rest[k++] = i;
  }
  V_Record* u = Find_straight_through(blob, arms[rest[0]].record, arms[rest[0]].at_start, &partner_start);
  // The last two arms must also lie straight across from each other, or neither pair is linked.
  // Past this point each pair is held to angle_a separately, so one may be linked without the
  // other.
  if (u != arms[rest[1]].record) return;
  auto diff = [&](int i, int j) {
    return Direction_angle_diff(arms[i].record, arms[i].at_start ? 1 : 0, arms[j].record, arms[j].at_start ? 1 : 0);
  };
  if (diff(0, si) >= angle_a) LinkArms(arms, 0, si);
  if (diff(rest[0], rest[1]) >= angle_a) LinkArms(arms, rest[0], rest[1]);
}

void Link_crossings_and_curves(std::uint16_t candidate_mask, std::int32_t angle_a, std::int32_t angle_b) {
  // The line scan comes before the blob scan because crossings read owners and their end
  // junctions, which reconciling may have changed. Purging waits until both scans are over.
  Set_deseg_types(candidate_mask);
  V_Scan_start(1u << V_LINE, 0);
  while (V_Record* line = V_Scan_next()) {
    if (Line_is_curve_piece(line) != 0) Reconcile_owner_ends(line);
  }
  V_Scan_start(1u << V_BLOB, 0);
  while (V_Record* blob = V_Scan_next()) {
    if (blob->u.blob.nlinks == 4 && blob->u.blob.shapes == nullptr) Resolve_four_way_crossing(blob, angle_a, angle_b);
  }
  V_Scan_end();
  Purge_deleted_owners();
}
