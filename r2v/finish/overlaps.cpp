/*
 * Deletes closed links that none of their owners starts from, then settles each link that still
 * has two or more owners. For such a link, pairs of owners go through three rules in a fixed
 * order, and the first rule that applies changes the topology and makes the search start again.
 * Shared stretches are collected as a chain of links from junction to junction, and cuts are made
 * at one of those junctions or at a new node. Junction, end point and owner slots must change
 * together, since later walks read all three. Owners deleted on the way are only queued, and are
 * freed when the scan has ended.
 */
#include "finish/overlaps.h"

#include <algorithm>
#include <cstdlib>

#include "desegment/record_combining.h"
#include "database/engine_context.h"
#include "database/database.h"
#include "database/integer_geometry.h"
#include "junctions/junction_utilities.h"
#include "database/records.h"

namespace {

// Most links Walk records; a longer stretch makes it return false, and the pair is left as it is
// by the rules that walk.
constexpr int kMaxStretch = 20;

// Two parallel arrays of which the first n entries count. The junction the walk began at is not
// stored, and after[n - 1] is the far end.
struct Stretch {
  V_Record* link[kMaxStretch];
  V_Record* after[kMaxStretch];  // the junction reached after each link
  int n = 0;
  std::int64_t points = 0;
};

// A link without an accumulator weighs nothing.
int Points(const V_Record* r) { return r->u.link.regres != nullptr ? r->u.link.regres->count : 0; }

// Crossovers are ruled out first because they keep their owners in another part of the record, and
// the walk goes on to read link fields.
bool OwnedByBoth(V_Record* r, V_Record* p, V_Record* q) {
  return V_Type(r) != V_CROSSOVER && V_Is_owner(r, p) && V_Is_owner(r, q);
}

// For a link closed on j this gives j again.
V_Record* OtherJunction(const V_Record* r, const V_Record* j) {
  return r->u.link.start_junction == j ? r->u.link.end_junction : r->u.link.start_junction;
}

VrPoint PointAt(const V_Record* r, const V_Record* j) {
  return r->u.link.start_junction == j ? V_Start_point(r, false) : V_End_point(r, false);
}

// For example -3 becomes 0 and 70000 becomes 65535.
std::int32_t Clamp(std::int32_t v) { return std::clamp(v, 0, 65535); }

// The point moved onto the record's carrier: the foot on the line (type 1 or straight
// types) or the nearest point of the circle; clamped to the pixel range.
VrPoint OntoCarrier(VrPoint p, const V_Record* r) {
  vr_int x = p.x, y = p.y;
  if (V_Type(r) == V_LINE) {
    const V_Straight& l = r->u.link.geom.line;
    project_point_on_line(p.x, p.y, l.x, l.y, l.dx, l.dy, &x, &y);
  } else {
    const V_Circular& c = r->u.link.geom.circle;
    project_point_on_circle(p.x, p.y, c.cx, c.cy, c.r, &x, &y);
  }
  return {Clamp(x), Clamp(y)};
}

// Walks the links owned by both p and q from junction `from`; false when the stretch is
// longer than the walk holds.
bool Walk(V_Record* from, V_Record* p, V_Record* q, Stretch* s) {
  s->n = 0;
  s->points = 0;
  V_Record* cur = from;
  V_Record* prev = nullptr;
  for (;;) {
    V_Record* next = nullptr;
    for (std::int16_t i = 0;; ++i) {
      V_Record* r = V_Get_topo_ref(cur, i);
      if (r == nullptr) break;
      // Skipping the link just walked keeps the walk from turning back; the first other shared
      // link in the junction's order is taken.
      if (r == prev || !OwnedByBoth(r, p, q)) continue;
      next = r;
      break;
    }
    // Running out of shared links is the normal end, even with n still 0, so callers test n as
    // well as the result.
    if (next == nullptr) return true;
    // Tested before the arrays are written; a ring of shared links also ends here.
    if (s->n == kMaxStretch) return false;
    cur = OtherJunction(next, cur);
    s->link[s->n] = next;
    s->after[s->n] = cur;
    ++s->n;
    s->points += Points(next);
    prev = next;
  }
}

// A copy of the link with its own accumulator, linked into the scan object.
V_Record* CopyLink(V_Record* r) {
  V_Record* copy = V_Create_record(static_cast<std::int16_t>(V_Type(r)));
  copy->work = r->work;
  copy->cls = r->cls;
  copy->flag = r->flag;
  copy->type = r->type;
  copy->u.link = r->u.link;
  // The structure copy brought the original's accumulator pointer along. It is cleared before
  // linking, so the two records never share one accumulator.
  copy->u.link.regres = nullptr;
  // Linked before its accumulator is made, so that the database frees it if that fails.
  vrjunc::In_scan_object([&] { V_Link_record(copy); });
  if (r->u.link.regres != nullptr) {
    copy->u.link.regres = V_Create_regres();
    *copy->u.link.regres = *r->u.link.regres;
  }
  // The copy still has the same owners, junctions and end points as the original; the caller must
  // take the surplus owner off each piece and move the ends.
  return copy;
}

// Only the node's own link slots are filled here. The ends of a and b are attached by the caller.
V_Record* NewNode(VrPoint at, std::uint16_t width, V_Record* a, V_Record* b) {
  V_Record* n = V_Create_record(V_NODE);
  n->u.node.width = width;
  n->u.node.pntlength = 2;
  n->u.node.cx = at.x;
  n->u.node.cy = at.y;
  n->u.node.link[0] = a;
  n->u.node.link[1] = b;
  vrjunc::In_scan_object([&] { V_Link_record(n); });
  return n;
}

// Moves the junction and the point of one end together. The reference lists of the junctions are
// not touched; callers mend those themselves.
void SetEnd(V_Record* r, bool start, V_Record* j, VrPoint p) {
  if (start) {
    r->u.link.start_junction = j;
    V_Set_start_point(r, p.x, p.y);
  } else {
    r->u.link.end_junction = j;
    V_Set_end_point(r, p.x, p.y);
  }
}

bool OnOwner(V_Record* owner, V_Record* j) {
  return j == owner->u.link.start_junction || j == owner->u.link.end_junction || V_Owner_listed_twice(owner, j);
}

// Rule 1: R is the tip both owners share; it is split at its midpoint.
bool SharedTip(V_Record* r, V_Record* p, V_Record* q) {
  // As the owners share no end junction with each other, they must end at opposite ends of R.
  if (!V_Share_end_junction(r, p) || !V_Share_end_junction(r, q) || V_Share_end_junction(p, q)) return false;
  if (V_Type(p) == V_COMPOSED_CIRCLE || V_Type(q) == V_COMPOSED_CIRCLE) return false;
  const VrPoint rs = V_Start_point(r, false), re = V_End_point(r, false);
  // For an arc the midpoint of the chord lies off the curve, so it is moved onto the carrier.
  const VrPoint split = OntoCarrier({(rs.x + re.x) / 2, (rs.y + re.y) / 2}, r);
  V_Record* copy = CopyLink(r);
  V_Record* node = NewNode(split, r->u.link.width, r, copy);
  // Both junctions are saved here because R's end is overwritten below.
  V_Record* start = r->u.link.start_junction;
  V_Record* end = r->u.link.end_junction;
  // R keeps the start half and the copy the end half. With R from A to B, P ending at B and Q
  // starting at A, P now ends at the node and leaves the copy, while Q starts at the node and
  // leaves R.
  for (V_Record* o : {p, q}) {
    if (o->u.link.start_junction == start) {
      SetEnd(o, true, node, split);
      V_Remove_owner(r, o);
    } else if (o->u.link.end_junction == start) {
      SetEnd(o, false, node, split);
      V_Remove_owner(r, o);
    } else if (o->u.link.start_junction == end) {
      SetEnd(o, true, node, split);
      V_Remove_owner(copy, o);
    } else if (o->u.link.end_junction == end) {
      SetEnd(o, false, node, split);
      V_Remove_owner(copy, o);
    }
  }
  SetEnd(r, false, node, split);
  SetEnd(copy, true, node, split);
  // The far junction still lists R, which no longer reaches it.
  if (end != nullptr) V_Replace_first_topo_reference(end, r, copy);
  return true;
}

// Rule 2: an owner lying wholly on the other, made of exactly the shared stretch, goes.
bool ContainedOwner(V_Record* r, V_Record* p, V_Record* q) {
  V_Record* x = nullptr;
  // P is tested first, so when each lies on the other it is P that may go.
  if (OnOwner(q, p->u.link.start_junction) && OnOwner(q, p->u.link.end_junction)) {
    x = p;
  } else if (OnOwner(p, q->u.link.start_junction) && OnOwner(p, q->u.link.end_junction)) {
    x = q;
  } else {
    return false;
  }
  Stretch s;
  if (!Walk(x->u.link.start_junction, p, q, &s) || s.n == 0) return false;
  // The stretch must reach X's other end and hold exactly X's points: links of 40 and 25 points
  // need an X of 65. Otherwise X has material of its own and stays.
  if (s.after[s.n - 1] != x->u.link.end_junction || s.points != Points(x)) return false;
  for (int i = 0; i < s.n; ++i) V_Remove_owner(s.link[i], x);
  // R may lie off the walked stretch, so it is released separately.
  if (V_Is_owner(r, x)) V_Remove_owner(r, x);
  Queue_deleted_owner(x);
  return true;
}

// Turns a split piece to run like its owner o at the split point.
void OrientLike(V_Record* piece, V_Record* o, VrPoint split) {
  bool reverse;
  const VrPoint ps = V_Start_point(piece, false), pe = V_End_point(piece, false);
  // Directions are compared along the owner's longer axis. An owner from (10,5) to (90,15) gives
  // -80 in x; a piece from (60,11) to (40,9) gives 20, so it is reversed. A zero difference leaves
  // the piece alone.
  if (V_Type(o) == V_COMPOSED_LINE) {
    const VrPoint os = V_Start_point(o, false), oe = V_End_point(o, false);
    const bool by_x = std::abs(os.x - oe.x) > std::abs(os.y - oe.y);
    const std::int64_t own = by_x ? os.x - oe.x : os.y - oe.y;
    const std::int64_t mine = by_x ? ps.x - pe.x : ps.y - pe.y;
    reverse = (own > 0 && mine < 0) || (own < 0 && mine > 0);
  } else {
    const V_Circular& oc = o->u.link.geom.circle;
    // For a curved owner the test is the side of the line from piece start to split on which the
    // centres lie. An arc piece is reversed if its centre is on the other side from the owner's.
    const int o_left = point_left_of_line(oc.cx, oc.cy, ps.x, ps.y, split.x, split.y);
    if (V_Type(piece) == V_ARC) {
      const V_Circular& pc = piece->u.link.geom.circle;
      reverse = o_left != point_left_of_line(pc.cx, pc.cy, ps.x, ps.y, split.x, split.y);
    } else {
      reverse = o_left == 0;
    }
  }
  if (reverse) Reverse_pixel_link(piece);
}

// Rule 3: two owners overlapping along a stretch are cut back to a junction of it or to a
// node splitting one of its links.
bool PartialOverlap(V_Record* p, V_Record* q) {
  // A composed circle has no free end to cut back.
  if (V_Type(p) == V_COMPOSED_CIRCLE || V_Type(q) == V_COMPOSED_CIRCLE) return false;
  V_Record* ps = p->u.link.start_junction;
  V_Record* pe_j = p->u.link.end_junction;
  V_Record* qs = q->u.link.start_junction;
  V_Record* qe_j = q->u.link.end_junction;
  const bool q_through_ps = V_Owner_listed_twice(q, ps) != 0;
  const bool q_through_pe = V_Owner_listed_twice(q, pe_j) != 0;
  const bool p_through_qs = V_Owner_listed_twice(p, qs) != 0;
  const bool p_through_qe = V_Owner_listed_twice(p, qe_j) != 0;
  // Each owner must have an end inside the other, otherwise there is no stretch between two ends.
  if (!(q_through_ps || q_through_pe) || !(p_through_qs || p_through_qe)) return false;
  const bool p_start_on_q = q_through_ps;
  const bool q_start_on_p = p_through_qs;
  V_Record* p_end_on_q = p_start_on_q ? ps : pe_j;
  V_Record* q_end_on_p = q_start_on_p ? qs : qe_j;

  Stretch s;
  // The walk goes from P's inner end to Q's inner end, so low indexes lie near P's end and high
  // ones near Q's. All the cutting below depends on that order.
  if (!Walk(p_end_on_q, p, q, &s) || s.n == 0 || s.after[s.n - 1] != q_end_on_p) return false;
  // A third link of P or Q at an inner junction forks the stretch.
  for (int k = 0; k + 1 < s.n; ++k) {
    for (std::int16_t i = 0;; ++i) {
      V_Record* r = V_Get_topo_ref(s.after[k], i);
      if (r == nullptr) break;
      if (r == s.link[k] || r == s.link[k + 1] || V_Type(r) == V_CROSSOVER) continue;
      // Nothing has been changed yet, so refusing leaves both owners whole.
      if (V_Is_owner(r, p) || V_Is_owner(r, q)) return false;
    }
  }

  // The junction that halves the stretch's points best: blobs of more than two links first.
  int best_blob = -1, best_other = -1;
  std::int64_t blob_imbalance = 0, other_imbalance = 0, a = 0;
  for (int k = 0; k + 1 < s.n; ++k) {
    a += Points(s.link[k]);
    // Difference between the points on the two sides. Links of 30, 20 and 50 give 40 after the
    // first and 0 after the second, so the second junction wins.
    const std::int64_t imbalance = std::llabs(s.points - 2 * a);
    V_Record* j = s.after[k];
    const bool big_blob = V_Type(j) == V_BLOB && j->u.blob.nlinks > 2;
    int& best = big_blob ? best_blob : best_other;
    std::int64_t& value = big_blob ? blob_imbalance : other_imbalance;
    if (best < 0 || imbalance < value) {
      best = k;
      value = imbalance;
    }
  }
  int cut = -1;
  // Passes only if each side has more than a quarter of the points: of 100, a cut at 30 gives 80 <
  // 100 and is taken, a cut at 20 gives 120 and is not. A fitting blob wins even over a better
  // balanced junction of another kind.
  if (best_blob >= 0 && 2 * blob_imbalance < s.points) {
    cut = best_blob;
  } else if (best_other >= 0 && 2 * other_imbalance < s.points) {
    cut = best_other;
  }
  if (cut >= 0) {
    V_Record* j = s.after[cut];
    // Each owner takes the end point of the link it keeps at the junction: P keeps the links after
    // the cut, Q those up to it.
    SetEnd(p, p_start_on_q, j, PointAt(s.link[cut + 1], j));
    SetEnd(q, q_start_on_p, j, PointAt(s.link[cut], j));
    for (int k = 0; k <= cut; ++k) V_Remove_owner(s.link[k], p);
    for (int k = cut + 1; k < s.n; ++k) V_Remove_owner(s.link[k], q);
    return true;
  }

  // No junction will do: split the link on which the owners' ends' midpoint falls.
  const VrPoint pp = p_start_on_q ? V_Start_point(p, false) : V_End_point(p, false);
  const VrPoint qp = q_start_on_p ? V_Start_point(q, false) : V_End_point(q, false);
  vr_int mx = (pp.x + qp.x) / 2, my = (pp.y + qp.y) / 2;
  project_point_on_record(mx, my, p, &mx, &my);
  const VrPoint mid{Clamp(mx), Clamp(my)};
  int c = -1;
  VrPoint split{};
  // The first link whose span holds the foot is split.
  for (int k = 0; k < s.n && c < 0; ++k) {
    const VrPoint foot = OntoCarrier(mid, s.link[k]);
    const bool within = V_Type(s.link[k]) == V_LINE ? point_within_line_span(foot.x, foot.y, s.link[k])
                                                    : point_within_arc_span(foot.x, foot.y, s.link[k]);
    if (within) {
      c = k;
      split = foot;
    }
  }
  if (c < 0) return false;
  V_Record* l = s.link[c];
  V_Record* copy = CopyLink(l);
  V_Record* node = NewNode(split, l->u.link.width, l, copy);
  // Both pieces are turned while they still have the full extent of the link; once an end sits on
  // the split point, the direction test would have nothing to measure.
  OrientLike(copy, p, split);
  OrientLike(l, q, split);
  const bool q_moves_end = !q_start_on_p;
  SetEnd(q, q_start_on_p, node, split);
  V_Remove_owner(copy, q);
  // The link now runs like Q, so it meets the node with the same end that Q moved. The copy
  // follows P in the same way.
  SetEnd(l, !q_moves_end, node, split);
  const bool p_moves_end = !p_start_on_q;
  SetEnd(p, p_start_on_q, node, split);
  V_Remove_owner(l, p);
  SetEnd(copy, !p_moves_end, node, split);
  V_Record* other = p_moves_end ? copy->u.link.start_junction : copy->u.link.end_junction;
  // The junction at the copy's far end still lists the original link.
  if (other != nullptr && other != node) V_Replace_first_topo_reference(other, l, copy);
  for (int k = 0; k < c; ++k) V_Remove_owner(s.link[k], p);
  for (int k = c + 1; k < s.n; ++k) V_Remove_owner(s.link[k], q);
  return true;
}

bool SettlePair(V_Record* r, V_Record* p, V_Record* q) {
  // The first rule that succeeds stops the others, since its changes make the tests on P and Q out
  // of date.
  return SharedTip(r, p, q) || ContainedOwner(r, p, q) || PartialOverlap(p, q);
}

void SettleOwners(V_Record* r) {
  // Every rule takes an owner off a link or deletes one; the bound only guards the loop.
  for (int rounds = 0; rounds < 64; ++rounds) {
    bool changed = false;
    // Slots are read afresh in each round, as a rule may have emptied or shifted them.
    V_Record** owners = r->u.link.owner;
    for (int a = 0; a < 3 && !changed; ++a) {
      for (int b = a + 1; b < V_PIXEL_OWNERS && !changed; ++b) {
        if (owners[a] == nullptr || owners[b] == nullptr) continue;
        changed = SettlePair(r, owners[a], owners[b]);
      }
    }
    if (!changed) return;
  }
}

bool OwnerStartsAt(const V_Record* r, const V_Record* j) {
  for (const V_Record* o : r->u.link.owner) {
    if (o != nullptr && o->u.link.start_junction == j) return true;
  }
  return false;
}

}  // namespace

void Remove_closed_links() {
  V_Scan_start(0x000E, 0);
  while (V_Record* r = V_Scan_next()) {
    V_Record* j = r->u.link.start_junction;
    // A closed link stays if it has no owner, or if one of its owners starts at the same junction.
    if (j == nullptr || j != r->u.link.end_junction || r->u.link.owner[0] == nullptr || OwnerStartsAt(r, j)) continue;
    // A node has two fixed link slots, so it becomes a blob before references are taken out.
    if (V_Type(j) == V_NODE) vrjunc::Node_to_blob_in_scan_object(j);
    V_Remove_topo_references(j, r);
    V_Delete_record(r);
  }
  V_Scan_end();
  // Starts only when the closed links are gone, so the walks do not meet them.
  V_Scan_start(0x000E, 0);
  while (V_Record* r = V_Scan_next()) {
    if (r->u.link.owner[1] != nullptr) SettleOwners(r);
  }
  V_Scan_end();
  Purge_deleted_owners();
}
