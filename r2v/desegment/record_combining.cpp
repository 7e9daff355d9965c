/*
 * Joins linked records pair by pair, leaving each absorbed one in place as a forwarding entry
 * until a later sweep deletes it. Combine_recs adds the neighbour's regression sums to the
 * survivor, refits the line or circle, and moves the survivor's end outwards. The locational tree
 * files a record under the cells of its end points, so each move of an end is matched there. An
 * absorbed record's first owner is its absorber, and Combining_cleanup follows that link to
 * correct the junctions before it deletes anything.
 */
#include "desegment/record_combining.h"

#include <utility>

#include "database/database.h"
#include "jobs/error_log.h"
#include "database/integer_geometry.h"
#include "desegment/locational_tree.h"
#include "vectorise/least_squares.h"

namespace {

bool EndsAt(const V_Record* r, const V_Record* j) {
  return r->u.link.start_junction == j || r->u.link.end_junction == j;
}

std::uint32_t KeyOf(const Locational_tree* tree, VrPoint p) {
  return tree == nullptr ? LOCATIONAL_OUTSIDE : Locational_cell_key(tree, p.x, p.y);
}

// Moves one end of a record in the tree: it leaves the old end's cell and enters the new
// end's, unless its other end keeps it in that cell.
void MoveEnd(V_Record* r, VrPoint old_end, VrPoint new_end, VrPoint other_end) {
  Locational_tree* tree = Get_locational_tree();
  if (tree == nullptr) return;
  const std::uint32_t other = KeyOf(tree, other_end);
  const std::uint32_t from = KeyOf(tree, old_end);
  const std::uint32_t to = KeyOf(tree, new_end);
  if (from == to) return;
  // With both ends in cell 5 and one moving to cell 7, the record stays in 5 for its other end and
  // is added to 7.
  if (from != other) Remove_from_locational_tree(r, from, tree);
  if (to != other) Insert_into_locational_tree(r, to, tree);
}

// An absorber may itself have been absorbed later, so the chain is followed to the first record
// without the flag.
V_Record* Absorber(V_Record* r) {
  while (r != nullptr && (r->type & VR_DESEG_ABSORBED) != 0) r = r->u.link.owner[0];
  return r;
}

}  // namespace

void Reverse_pixel_link(V_Record* link) {
  V_LinkPixel& l = link->u.link;
  std::swap(l.sx, l.ex);
  std::swap(l.sy, l.ey);
  std::swap(l.start_junction, l.end_junction);
}

// J must be an end junction of both records: only the start is compared with J, and the end is
// taken to be there otherwise.
int Combine_recs(V_Record* a, V_Record* b, V_Record* j, int kind, int* forward) {
  if (kind != VR_COMBINE_LINES && kind != VR_COMBINE_ARCS) Err_Rtn_57("Combine_recs()");
  V_LinkPixel& la = a->u.link;
  // Owners of A that end at the joint no longer hold A.
  for (int i = 0; i < V_PIXEL_OWNERS && la.owner[i] != nullptr;) {
    if (EndsAt(la.owner[i], j)) {
      // The index stays put after a removal, so that an owner moved up into this slot is tested
      // too.
      V_Remove_owner(a, la.owner[i]);
    } else {
      ++i;
    }
  }

  if (kind == VR_COMBINE_ARCS) {
    if (*forward == 0) {
      Reverse_pixel_link(a);
      *forward = 1;
    }
    if (V_Type(a) != V_ARC) V_Change_record_type(a, V_ARC);
  } else if (V_Type(a) != V_LINE) {
    V_Change_record_type(a, V_LINE);
  }

  if (la.regres == nullptr) la.regres = V_Create_regres();
  if (b->u.link.regres != nullptr) Sum_regres(la.regres, b->u.link.regres, la.regres);
  if (kind == VR_COMBINE_LINES) {
    Line_fit_result fit{};
    // Where no fit is possible the previous geometry stays.
    if (Fit_regres_line(la.regres, 0, &fit) != VR_NO_FIT) la.geom.line = V_Straight{fit.x, fit.y, fit.dx, fit.dy};
  } else {
    Circle_fit_result fit{};
    if (Fit_regres_circle(la.regres, 0, &fit) != VR_NO_FIT) la.geom.circle = V_Circular{fit.x, fit.y, fit.r};
  }

  // A's end at the joint moves to B's far end.
  const V_LinkPixel& lb = b->u.link;
  const bool b_starts_here = lb.start_junction == j;
  V_Record* k = b_starts_here ? lb.end_junction : lb.start_junction;
  const VrPoint far = b_starts_here ? V_End_point(b, false) : V_Start_point(b, false);
  VrPoint joint;
  if (la.start_junction == j) {
    joint = V_Start_point(a, false);
    la.start_junction = k;
    MoveEnd(a, joint, far, V_End_point(a, false));
    V_Set_start_point(a, far.x, far.y);
  } else {
    joint = V_End_point(a, false);
    la.end_junction = k;
    MoveEnd(a, joint, far, V_Start_point(a, false));
    V_Set_end_point(a, far.x, far.y);
  }
  if (k != nullptr) V_Replace_topo_references(k, b, a);
  // J goes on naming A although A now passes through it. When B is a loop, K equals J and is
  // already done.
  if (j != nullptr && j != k) V_Replace_topo_references(j, b, a);

  b->type = static_cast<std::uint16_t>(b->type | VR_DESEG_ABSORBED |
                                       (kind == VR_COMBINE_LINES ? VR_DESEG_LINE_RUN : VR_DESEG_ARC_RUN) | V_OWNED);
  // This slot is the forwarding link that Absorber reads; the other owners are cleared.
  b->u.link.owner[0] = a;
  for (int i = 1; i < V_PIXEL_OWNERS; ++i) b->u.link.owner[i] = nullptr;

  if (kind == VR_COMBINE_ARCS) {
    const V_Circular& c = la.geom.circle;
    auto onto = [&c](VrPoint p) {
      vr_int x = p.x, y = p.y;
      // A point that cannot be projected is kept as it is.
      if (project_point_on_circle(p.x, p.y, c.cx, c.cy, c.r, &x, &y) == 0) return p;
      return VrPoint{x, y};
    };
    // All three points are projected before A changes, since the calls below need the old ends as
    // well as the new.
    const VrPoint s = onto(V_Start_point(a, false));
    const VrPoint e = onto(V_End_point(a, false));
    const VrPoint m = onto(joint);
    // The tree keys its cells by end points: move A there as well.
    MoveEnd(a, V_Start_point(a, false), s, V_End_point(a, false));
    V_Set_start_point(a, s.x, s.y);
    // The start has already moved, so the other end passed here is its new position.
    MoveEnd(a, V_End_point(a, false), e, s);
    V_Set_end_point(a, e.x, e.y);
    // The order of the ends selects which of the circle's two arcs is meant. Swapping them leaves
    // the tree valid, as the cells stay the same.
    if (point_left_of_line(m.x, m.y, s.x, s.y, e.x, e.y)) {
      Reverse_pixel_link(a);
      *forward = 0;
    }
  }

  Locational_tree* tree = Get_locational_tree();
  if (tree != nullptr) {
    const std::uint32_t ks = KeyOf(tree, V_Start_point(b, false));
    const std::uint32_t ke = KeyOf(tree, V_End_point(b, false));
    Remove_from_locational_tree(b, ks, tree);
    // With both ends in one cell B was filed there once, so it is removed once.
    if (ke != ks) Remove_from_locational_tree(b, ke, tree);
  }
  return 1;
}

void Combining_cleanup(std::uint16_t type_mask) {
  // Blobs, and nodes inside combined runs, name the absorbers in place of absorbed links.
  VrScanState scan{};
  V_Scan_start(scan, (1u << V_BLOB) | (1u << V_NODE), 0);
  while (V_Record* junction = V_Scan_next(scan)) {
    for (std::int16_t i = 0;; ++i) {
      V_Record* link = V_Get_topo_ref(junction, i);
      if (link == nullptr) break;
      if (V_Type(link) > V_ARC || (link->type & VR_DESEG_ABSORBED) == 0) continue;
      V_Replace_topo_references(junction, link, Absorber(link));
    }
  }
  V_Scan_end(scan);
  // Deletion waits until the junctions are redirected, because Absorber reads through the absorbed
  // records.
  V_Scan_start(type_mask, 0);
  while (V_Record* r = V_Scan_next()) {
    if ((r->type & VR_DESEG_ABSORBED) != 0) V_Delete_record(r);
  }
  V_Scan_end();
}

std::uint16_t Weighted_mean_width(V_Record* const* records, int count) {
  std::uint64_t weighted = 0, points = 0, widths = 0;
  for (int i = 0; i < count; ++i) {
    const V_LinkPixel& l = records[i]->u.link;
    weighted += static_cast<std::uint64_t>(l.pntlength) * l.width;
    points += l.pntlength;
    widths += l.width;
  }
  if (count <= 0) return 0;
  // Lengths 30 and 10 with widths 10 and 25 give 550 / 40, truncated to 13.
  return static_cast<std::uint16_t>(points == 0 ? widths / count : weighted / points);
}
