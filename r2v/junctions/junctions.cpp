#include "junctions/junctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "database/engine_context.h"
#include "database/database.h"
#include "jobs/error_log.h"
#include "rastkit/tpicture.h"
#include "vectorise/ink_fit.h"
#include "rastkit/tpicture.h"
#include "junctions/junction_utilities.h"
#include "database/record_sort.h"

using namespace vrjunc;

// --- Preparation ----------------------------------------------------------------------

void Select_dominant_owners() {
  for (std::int16_t type = V_LINE; type <= V_ARC; ++type) {
    V_Scan_start(static_cast<std::uint16_t>(1u << type), 0);
    while (V_Record* r = V_Scan_next()) {
      if (!V_Is_owned(r) || V_Is_extended(r)) continue;
      V_Record** owners = r->u.link.owner;
      if (owners[1] == nullptr) continue;
      int best = 0;
      std::int32_t best_count = 0;
      for (int i = 0; i < V_PIXEL_OWNERS && owners[i] != nullptr; ++i) {
        const V_Regres* acc = owners[i]->u.link.regres;
        const std::int32_t count = acc != nullptr ? acc->count : 0;
        if (count > best_count) {
          best = i;
          best_count = count;
        }
      }
      owners[0] = owners[best];
      for (int i = 1; i < V_PIXEL_OWNERS; ++i) owners[i] = nullptr;
    }
  }
  V_Scan_end();
}

namespace {

void ConvertJunction(V_Record* j) {
  if (j == nullptr || V_Is_extended(j)) return;
  j->u.node.cx *= 1024;
  j->u.node.cy *= 1024;
  j->type |= V_EXTENDED;
}

// The pixel form holds a fitted carrier rounded to whole pixels; the extended form takes it
// at full precision from the record's points wherever those points still give the carrier
// the record holds (a pass that placed the carrier otherwise keeps its own).
void PreciseCarrier(const V_LinkPixel& p, int type, V_LinkExtended* x) {
  if (p.regres == nullptr || p.regres->count < 2) return;
  if (type == V_LINE || type == V_COMPOSED_LINE) {
    Line_fit_result fit{};
    double mx, my;
    if (Fit_regres_line(p.regres, 0, &fit) == VR_NO_FIT || fit.x != p.geom.line.x || fit.y != p.geom.line.y ||
        fit.dx != p.geom.line.dx || fit.dy != p.geom.line.dy || !Mean_regres(p.regres, &mx, &my)) {
      return;
    }
    x->geom.line.x = static_cast<std::int32_t>(std::lround(mx));
    x->geom.line.y = static_cast<std::int32_t>(std::lround(my));
    // The traced ends are whole pixels: they move onto the carrier (junction processing
    // places the ends it joins anew).
    for (auto [ex, ey] : {std::pair{&x->sx, &x->sy}, std::pair{&x->ex, &x->ey}}) {
      vr_int fx = *ex, fy = *ey;
      if (project_point_on_line(*ex, *ey, x->geom.line.x, x->geom.line.y, x->geom.line.dx, x->geom.line.dy, &fx, &fy) !=
          0) {
        *ex = std::clamp<vr_int>(fx, 0, 0x3FFFC00);
        *ey = std::clamp<vr_int>(fy, 0, 0x3FFFC00);
      }
    }
    return;
  }
  Circle_fit_result fit{};
  if (Fit_regres_circle(p.regres, 0, &fit) == VR_NO_FIT || fit.x != p.geom.circle.cx || fit.y != p.geom.circle.cy ||
      fit.r != p.geom.circle.r || Fit_regres_circle(p.regres, VR_FIT_EXTENDED, &fit) == VR_NO_FIT) {
    return;
  }
  // Half-pixel steps move the circle with its points (a stroke's centre half a pixel off its
  // centre pixels lies so along the whole stroke).
  const double n = p.regres->count;
  x->geom.circle = {fit.x + static_cast<std::int32_t>(std::lround(p.regres->half_x * 512.0 / n)),
                    fit.y + static_cast<std::int32_t>(std::lround(p.regres->half_y * 512.0 / n)), fit.r};
}

// Rewrites a link record's pixel layout into the extended one.
void ConvertLink(V_Record* r) {
  if (r == nullptr || V_Is_extended(r)) return;
  const V_LinkPixel p = r->u.link;
  V_LinkExtended x;
  std::memset(&x, 0, sizeof x);
  x.width = p.width;
  x.pntlength = p.pntlength;
  x.start_junction = p.start_junction;
  x.end_junction = p.end_junction;
  x.sx = p.sx * 1024;
  x.sy = p.sy * 1024;
  x.ex = p.ex * 1024;
  x.ey = p.ey * 1024;
  switch (V_Type(r)) {
    case V_LINE:
    case V_COMPOSED_LINE:
    case V_CONNECTOR:
      x.geom.line = p.geom.line;
      x.geom.line.x *= 1024;
      x.geom.line.y *= 1024;
      break;
    case V_CURVE:
      x.geom.curve.npoints = p.geom.curve.npoints;
      x.geom.curve.first_line = p.geom.curve.first_line;
      x.geom.curve.last_line = p.geom.curve.last_line;
      x.geom.curve.points = p.geom.curve.points;
      break;
    case V_POLYLINE:
    case V_LINESTYLE:
      x.geom.members.first = p.geom.members.first;
      x.geom.members.count = p.geom.members.count;
      break;
    default: x.geom.circle = {p.geom.circle.cx * 1024, p.geom.circle.cy * 1024, p.geom.circle.r * 1024}; break;
  }
  switch (V_Type(r)) {
    case V_LINE:
    case V_COMPOSED_LINE:
    case V_LINE_ARC:
    case V_ARC:
    case V_CIRCLE:
    case V_COMPOSED_LINE_ARC:
    case V_COMPOSED_ARC:
    case V_COMPOSED_CIRCLE: PreciseCarrier(p, V_Type(r), &x); break;
    default: break;
  }
  x.regres = p.regres;
  x.owner = p.owner[0];
  x.member_link = p.member_link;
  x.polyline_owner = p.polyline_owner;
  x.linestyle_owner = p.linestyle_owner;
  std::memset(&r->u, 0, sizeof r->u);
  std::memcpy(&r->u.xlink, &x, sizeof x);
  r->type |= V_EXTENDED;
}

// A line-like record: converted, then its carrier runs through the midpoint of its ends.
void ConvertLineLike(V_Record* r) {
  if (r == nullptr || V_Is_extended(r)) return;
  ConvertLink(r);
  V_LinkExtended& x = r->u.xlink;
  x.geom.line.x = Mid(x.sx, x.ex);
  x.geom.line.y = Mid(x.sy, x.ey);
  unit_direction(x.sx - x.ex, x.sy - x.ey, &x.geom.line.dx, &x.geom.line.dy);
}

void ConvertCurveMember(V_Record* line, std::int32_t points) {
  if (line == nullptr || V_Is_extended(line)) return;
  if (line->u.link.pntlength == 0 && points > 0) line->u.link.pntlength = static_cast<std::uint16_t>(points);
  if (V_Type(line) == V_LINE) {
    ConvertLineLike(line);
  } else {
    ConvertLink(line);
  }
}

}  // namespace

void Convert_db_to_extended_integer() {
  auto each = [](std::uint16_t mask, auto convert) {
    V_Scan_start(mask, 0);
    while (V_Record* r = V_Scan_next()) convert(r);
    V_Scan_end();
  };
  each(Bit(V_BLOB) | Bit(V_NODE), ConvertJunction);
  each(Bit(V_LINE) | Bit(V_COMPOSED_LINE), ConvertLink);
  each(Bit(V_CONNECTOR), ConvertLineLike);
  each(Bit(V_LINE_ARC) | Bit(V_ARC) | Bit(V_CIRCLE) | Bit(V_COMPOSED_LINE_ARC) | Bit(V_COMPOSED_ARC) |
           Bit(V_COMPOSED_CIRCLE),
       ConvertLink);
  each(Bit(V_CURVE), [](V_Record* curve) {
    if (V_Is_extended(curve)) return;
    const V_CurvePixel c = curve->u.link.geom.curve;
    ConvertLink(curve);
    ConvertCurveMember(c.first_line, c.first_piece_points);
    ConvertCurveMember(c.last_line, c.last_piece_points);
  });
  each(Bit(V_POLYLINE) | Bit(V_LINESTYLE), ConvertLink);
  each(Bit(V_CROSSOVER), [](V_Record* cross) {
    V_Record* vec = cross->u.cross.ivec;
    if (vec == nullptr) return;
    ConvertJunction(vec->u.link.start_junction);
    ConvertJunction(vec->u.link.end_junction);
    ConvertLineLike(vec);
  });
  Set_intersect_tolerance(1024);
}

// --- Work state and small operations --------------------------------------------------

void Clear_junction_moves() { Work().nmoves = 0; }

int Collect_junction_links(V_Record* j) {
  VrJunctionWork& w = Work();
  w.nlinks = 0;
  w.nspecials = 0;
  bool curves = false, crossovers = false;
  const int n = RefCount(j);
  for (int i = 0; i < n; ++i) {
    V_Record* r = Ref(j, i);
    if (r == nullptr) continue;
    if (V_Type(r) == V_CURVE) curves = true;
    if (V_Type(r) == V_CROSSOVER) {
      crossovers = true;
      if (IndexOf(w.specials, w.nspecials, r) < 0 && !Push(w.specials, w.nspecials, VR_JUNCTION_SPECIALS, r)) return 0;
    } else if (Remove(w.links, w.nlinks, r)) {
      if (!Push(w.specials, w.nspecials, VR_JUNCTION_SPECIALS, r)) return 0;
    } else if (Remove(w.specials, w.nspecials, r)) {
      if (!Push(w.links, w.nlinks, VR_JUNCTION_LINKS, r)) return 0;
    } else if (!Push(w.links, w.nlinks, VR_JUNCTION_LINKS, r)) {
      return 0;
    }
  }
  for (int i = 0; i < w.nlinks;) {
    V_Record* r = w.links[i];
    if (X(r).start_junction != j && X(r).end_junction != j) {
      Remove(w.links, w.nlinks, r);
      if (!Push(w.specials, w.nspecials, VR_JUNCTION_SPECIALS, r)) return 0;
    } else {
      ++i;
    }
  }
  if (curves) {
    for (int i = 0; i < w.nlinks;) {
      V_Record* r = w.links[i];
      if (V_Type(r) != V_CURVE) {
        ++i;
        continue;
      }
      V_Record* first = X(r).geom.curve.first_line;
      V_Record* member = first != nullptr && X(first).end_junction == j ? first : X(r).geom.curve.last_line;
      if (member == nullptr) {  // a curve without member lines has no end to place
        Remove(w.links, w.nlinks, r);
        continue;
      }
      w.links[i++] = member;
    }
    for (int i = 0; i < w.nspecials;) {
      V_Record* r = w.specials[i];
      if (V_Type(r) != V_CURVE) {
        ++i;
        continue;
      }
      Remove(w.specials, w.nspecials, r);
      for (V_Record* member : {X(r).geom.curve.first_line, X(r).geom.curve.last_line}) {
        if (member != nullptr && !Push(w.links, w.nlinks, VR_JUNCTION_LINKS, member)) return 0;
      }
    }
  }
  if (crossovers) {
    for (int i = 0; i < w.nspecials; ++i) {
      V_Record* s = w.specials[i];
      if (V_Type(s) != V_CROSSOVER) continue;
      Remove(w.links, w.nlinks, s->u.cross.link1);
      Remove(w.links, w.nlinks, s->u.cross.link2);
    }
  }
  return 1;
}

namespace {

// Projects an unplaced end of a straight record onto its carrier.
void ProjectOntoLine(V_Record* r, bool start) {
  V_LinkExtended& x = X(r);
  const VrPoint p = start ? VrPoint{x.sx, x.sy} : VrPoint{x.ex, x.ey};
  vr_int fx = p.x, fy = p.y;
  if (project_point_on_line(p.x, p.y, x.geom.line.x, x.geom.line.y, x.geom.line.dx, x.geom.line.dy, &fx, &fy) == 0)
    return;
  SetPoint(r, start, Clamp(fx), Clamp(fy));
}

void ProjectOntoCircle(V_Record* r, bool start) {
  V_LinkExtended& x = X(r);
  const VrPoint p = start ? VrPoint{x.sx, x.sy} : VrPoint{x.ex, x.ey};
  vr_int fx, fy;
  if (project_point_on_circle(p.x, p.y, x.geom.circle.cx, x.geom.circle.cy, x.geom.circle.r, &fx, &fy) == 0) return;
  SetPoint(r, start, Clamp(fx), Clamp(fy));
}

void RefitLine(V_Record* r) {
  if (!(r->type & (VJ_START_EXACT | VJ_END_EXACT))) return;
  if (!(r->type & VJ_START_PLACED)) {
    ProjectOntoLine(r, true);
  } else if (!(r->type & VJ_END_PLACED)) {
    ProjectOntoLine(r, false);
  }
  V_LinkExtended& x = X(r);
  x.geom.line.x = Mid(x.sx, x.ex);
  x.geom.line.y = Mid(x.sy, x.ey);
  unit_direction(x.sx - x.ex, x.sy - x.ey, &x.geom.line.dx, &x.geom.line.dy);
  r->type &= static_cast<std::uint16_t>(~(VJ_START_EXACT | VJ_END_EXACT));
}

void RefitArc(V_Record* r) {
  if (!(r->type & (VJ_START_EXACT | VJ_END_EXACT))) return;
  if (!(r->type & VJ_START_PLACED)) {
    ProjectOntoCircle(r, true);
  } else if (!(r->type & VJ_END_PLACED)) {
    ProjectOntoCircle(r, false);
  }
  r->type &= static_cast<std::uint16_t>(~(VJ_START_EXACT | VJ_END_EXACT));
  V_LinkExtended& x = X(r);
  const V_Circular old = x.geom.circle;
  const std::int32_t count = x.regres != nullptr ? x.regres->count : 0;
  const auto weight = static_cast<std::uint16_t>(std::clamp<std::int32_t>((32767 - count) / 2, 0, 32767));
  V_Regres start{}, end{}, sum{};
  Set_regres_point(static_cast<std::uint16_t>(x.sx / 1024), static_cast<std::uint16_t>(x.sy / 1024), weight, &start);
  Set_regres_point(static_cast<std::uint16_t>(x.ex / 1024), static_cast<std::uint16_t>(x.ey / 1024), weight, &end);
  Sum_regres(&start, &end, &sum);
  if (x.regres != nullptr) Sum_regres(&sum, x.regres, &sum);
  Circle_fit_result fit{};
  if (Fit_regres_circle(&sum, VR_FIT_EXTENDED, &fit) == VR_NO_FIT) {
    Convert_arc_to_line(r);
    return;
  }
  const double dx = static_cast<double>(x.sx) - x.ex, dy = static_cast<double>(x.sy) - x.ey;
  const auto chord = static_cast<std::int64_t>(Int_sqrt_wide(static_cast<std::uint64_t>(dx * dx + dy * dy)));
  V_Circular c{};
  if (chord > 2 * static_cast<std::int64_t>(fit.r)) {
    c.cx = static_cast<vr_int>((static_cast<std::int64_t>(x.sx) + x.ex + 1) / 2);
    c.cy = static_cast<vr_int>((static_cast<std::int64_t>(x.sy) + x.ey + 1) / 2);
    c.r = static_cast<vr_int>((chord + 1) / 2);
  } else {
    c = {fit.x, fit.y, fit.r};
    vr_int x1, y1, x2, y2;
    const int code = intersect_circles(x.sx, x.sy, fit.r, x.ex, x.ey, fit.r, &x1, &y1, &x2, &y2);
    if (code >= 3) {
      const bool second = point_is_nearer(fit.x, fit.y, x2, y2, x1, y1);
      c.cx = second ? x2 : x1;
      c.cy = second ? y2 : y1;
    } else if (code != 0) {
      c.cx = x1;
      c.cy = y1;
    }
    // Ends a short chord apart on an arc running round most of its circle (a circle opened
    // at one joint) fix no centre: the chord's direction, a pixel's rounding at either end,
    // turns the centre through the ends round the joint, off the ink by up to the diameter.
    // Such an arc keeps the circle its points fit.
    const double stroke = std::max(1024.0, x.width * 1024.0 / 5);
    if (2 * chord < fit.r && count >= M_PI * fit.r / 1024 && std::sqrt(dist_sq(c.cx, c.cy, fit.x, fit.y)) > stroke) {
      c = {fit.x, fit.y, fit.r};
    }
  }
  x.geom.circle = c;
  const double r2 = static_cast<double>(c.r) * c.r;
  if (dist_sq(c.cx, c.cy, old.cx, old.cy) >= r2 ||
      (!point_left_of_line(c.cx, c.cy, x.sx, x.sy, x.ex, x.ey) && c.r / 1024 > count)) {
    Convert_arc_to_line(r);
  }
}

}  // namespace

void vrjunc::Refit_link(V_Record* link) {
  if (V_Type_in(link, kArcKinds)) {
    RefitArc(link);
  } else {
    RefitLine(link);
  }
}

void Update_moved_records() {
  V_Scan_start(Bit(V_LINE) | Bit(V_LINE_ARC) | Bit(V_COMPOSED_LINE) | Bit(V_COMPOSED_LINE_ARC), 0);
  while (V_Record* r = V_Scan_next()) RefitLine(r);
  V_Scan_start(Bit(V_CURVE), 0);
  while (V_Record* c = V_Scan_next()) {
    if (X(c).geom.curve.first_line != nullptr) RefitLine(X(c).geom.curve.first_line);
    if (X(c).geom.curve.last_line != nullptr) RefitLine(X(c).geom.curve.last_line);
  }
  V_Scan_start(Bit(V_ARC) | Bit(V_COMPOSED_ARC), 0);
  while (V_Record* r = V_Scan_next()) RefitArc(r);
  V_Scan_end();
}

void Take_owner_geometry(V_Record* piece, V_Record* owner) {
  piece->type &= static_cast<std::uint16_t>(~V_OWNED_MASK);
  X(piece).owner = nullptr;
  const int otype = V_Type(owner);
  if (V_Type(piece) == V_ARC && (otype == V_COMPOSED_ARC || otype == V_COMPOSED_CIRCLE) &&
      X(owner).geom.circle.r / 10240 > X(piece).geom.circle.r) {
    return;
  }
  std::int16_t type;
  switch (otype) {
    case V_COMPOSED_LINE: type = V_LINE; break;
    case V_COMPOSED_LINE_ARC: type = V_LINE_ARC; break;
    case V_COMPOSED_ARC:
    case V_COMPOSED_CIRCLE: type = V_ARC; break;
    default: return;
  }
  if (type == V_ARC) {
    const V_LinkExtended& x = X(piece);
    Orient_arc_ends(piece, X(owner).geom.circle.cx, X(owner).geom.circle.cy, x.sx, x.sy, x.ex, x.ey);
  }
  if (V_Type(piece) != type) Change_type_in_scan_object(piece, type);
  X(piece).geom.circle = X(owner).geom.circle;  // the carrier's 12 bytes, a line's or a circle's
  if (X(owner).regres != nullptr) {
    if (X(piece).regres == nullptr) X(piece).regres = Must(V_Create_regres());
    *X(piece).regres = *X(owner).regres;
  }
  piece->type |= VJ_FIXED;
}

void Orient_arc_ends(V_Record* arc, vr_int cx, vr_int cy, vr_int sx, vr_int sy, vr_int ex, vr_int ey) {
  const int side = point_left_of_line(cx, cy, sx, sy, ex, ey);
  bool swap;
  if (V_Type(arc) == V_ARC) {
    swap = side != point_left_of_line(X(arc).geom.circle.cx, X(arc).geom.circle.cy, sx, sy, ex, ey);
  } else {
    swap = !side;
  }
  if (swap) Reverse_link(arc);
}

void Convert_arc_to_line(V_Record* arc) {
  V_LinkExtended& x = X(arc);
  V_Straight line{Mid(x.sx, x.ex), Mid(x.sy, x.ey), 0, 0};
  unit_direction(x.sx - x.ex, x.sy - x.ey, &line.dx, &line.dy);
  x.geom.line = line;
  Change_type_in_scan_object(arc, V_Type(arc) == V_COMPOSED_ARC ? V_COMPOSED_LINE : V_LINE);
}

// Whether a closed arc is a whole circle: its points run round at least half of it. Such an
// arc is a circle that a junction opened, not a sliver whose two ends meet.
bool Closed_arc_is_circle(const V_LinkExtended& x) {
  const double radius = x.geom.circle.r / 1024.0;
  return radius > std::max(1.0, x.width / 5.0) && x.regres != nullptr && x.regres->count >= M_PI * radius;
}

void Convert_closed_arcs() {
  std::vector<V_Record*> circles;
  V_Scan_start(Bit(V_ARC) | Bit(V_COMPOSED_ARC), 0);
  while (V_Record* r = V_Scan_next()) {
    const V_LinkExtended& x = X(r);
    if (std::llabs(static_cast<long long>(x.sx) - x.ex) <= 1024 &&
        std::llabs(static_cast<long long>(x.sy) - x.ey) <= 1024) {
      if (Closed_arc_is_circle(x)) {
        circles.push_back(r);
      } else {
        Convert_arc_to_line(r);
      }
    }
  }
  V_Scan_end();
  // Made into a line through its ends the circle would shrink to a point: it stays the circle
  // its ink shows.
  for (V_Record* r : circles) Change_type_in_scan_object(r, V_Type(r) == V_COMPOSED_ARC ? V_COMPOSED_CIRCLE : V_CIRCLE);
}

std::int64_t Link_length(const V_Record* link) {
  const V_LinkExtended& x = link->u.xlink;
  if (Is_curve_member(link)) {
    if (x.pntlength != 0) return x.pntlength;
    return x.regres != nullptr ? x.regres->count : 0;
  }
  if (V_Type(link) == V_CONNECTOR) {
    const std::int64_t dx = (static_cast<std::int64_t>(x.sx) - x.ex) / 1024;
    const std::int64_t dy = (static_cast<std::int64_t>(x.sy) - x.ey) / 1024;
    return static_cast<std::int64_t>(Int_sqrt_wide(static_cast<std::uint64_t>(dx * dx + dy * dy)));
  }
  return x.regres != nullptr ? std::max<std::int32_t>(x.regres->count, 0) : 0;
}

double Link_tolerance_sq(const V_Record* link) {
  double c = Width(link) / 10.0;
  const auto r = static_cast<std::int64_t>(static_cast<double>(Link_length(link)) / c);
  if (r < 10) c += 2;
  if (r < 6) c += 1;
  if (r < 3) c += 1;
  return Sq(c * 1024);
}

double Crossing_reach_sq(const V_Record* link, const V_Record* other) {
  double len = static_cast<double>(Link_length(link));
  if (V_Type_in(link, kBasicLines) && V_Type_in(other, kBasicLines)) {
    const V_Straight &a = link->u.xlink.geom.line, &b = other->u.xlink.geom.line;
    const double cross = std::fabs(static_cast<double>(a.dy) * b.dx - static_cast<double>(a.dx) * b.dy);
    if (cross / (32767.0 * 32767.0) > 0.766044443) len *= 2;
  }
  return Sq(len * 1024);
}

// --- New junctions and splitting ------------------------------------------------------

V_Record* New_junction(vr_int x, vr_int y, int nlinks) {
  V_Record* j = Must(V_Create_record(V_BLOB));
  VrJunctionWork& w = Work();
  j->type |= V_EXTENDED | VJ_NEW_JUNCTION;
  j->next = w.new_junctions;
  if (w.new_junctions != nullptr) w.new_junctions->prev = j;
  w.new_junctions = j;
  j->u.blob.cx = x;
  j->u.blob.cy = y;
  for (int have = 0; have < Continue_records_for(nlinks); ++have) Expand_or_fail(j);
  j->u.blob.nlinks = static_cast<std::int16_t>(nlinks);
  return j;
}

V_Record* New_end_junction(V_Record* junction, V_Record* link) {
  const VrPoint p = End_at(link, junction);
  V_Record* n = New_junction(p.x, p.y, 1);
  V_Set_topo_ref(n, 0, link);
  n->u.blob.width = X(link).width;
  return n;
}

V_Record* New_pair_junction(vr_int x, vr_int y, V_Record* a, V_Record* b) {
  V_Record* n = New_junction(x, y, 2);
  V_Set_topo_ref(n, 0, a);
  V_Set_topo_ref(n, 1, b);
  return n;
}

void Add_to_new_blob(V_Record* link) {
  for (V_Record* n = Work().new_junctions; n != nullptr; n = n->next) {
    if (Count_refs(n, link) != 1) continue;
    Add_ref(n, link);
    Add_split_point(link, n);
    return;
  }
}

namespace {

V_Record* MakeMarker(V_Record* r, std::int16_t piece_type, vr_int x, vr_int y, V_Record* junction) {
  static constexpr std::int16_t kPieceRecord[] = {V_LINE, V_LINE, V_LINE_ARC, V_ARC};
  V_Record* m = Must(V_Create_record(kPieceRecord[piece_type]));
  m->type |= V_EXTENDED;
  m->cls = r->cls;
  m->flag = r->flag;
  V_LinkExtended& mx = X(m);
  mx.sx = mx.ex = x;
  mx.sy = mx.ey = y;
  mx.start_junction = mx.end_junction = junction;
  mx.geom.circle = X(r).geom.circle;  // the carrier's 12 bytes
  return m;
}

void PushPiece(V_Record* r, V_Record* marker) {
  V_Record*& head = X(r).owner;
  marker->prev = nullptr;
  marker->next = head;
  if (head != nullptr) head->prev = marker;
  head = marker;
}

}  // namespace

void Add_split_point(V_Record* r, V_Record* junction) {
  V_LinkExtended& x = X(r);
  const VrPoint c = V_Junction_centre(junction);
  if (V_Type(r) == V_CIRCLE && x.piece_type == 0 && x.opened == 0) {
    x.sx = x.ex = c.x;
    x.sy = x.ey = c.y;
    x.start_junction = x.end_junction = junction;
    x.opened = 1;
    return;
  }
  if (x.piece_type == 0) {
    const int type = V_Type(r);
    const std::int16_t piece_type = type == V_LINE ? 1 : (type == V_ARC || type == V_CIRCLE) ? 3 : 2;
    V_Record* first = MakeMarker(r, piece_type, x.sx, x.sy, r);
    x.owner = nullptr;
    x.piece_type = piece_type;
    PushPiece(r, first);
  }
  PushPiece(r, MakeMarker(r, x.piece_type, c.x, c.y, junction));
}

void Create_split_junctions(V_Record* junction) {
  VrJunctionWork& w = Work();
  for (int i = 0; i < w.nmoves; ++i) {
    const VrJunctionMove m = w.moves[i];
    if (m.other == nullptr) continue;
    V_Record* n = New_junction(m.x, m.y, 3);
    V_Set_topo_ref(n, 0, m.other);
    V_Set_topo_ref(n, 1, m.other);
    V_Set_topo_ref(n, 2, m.link);
    Add_split_point(m.other, n);
    m.other->type |= VJ_FIXED;
  }
  replace_junction(junction);
}

namespace {

// Whether the record names the junction as one of its ends (a curve member line by its end).
bool NamesJunction(const V_Record* r, const V_Record* j) {
  if (V_Type(r) == V_CROSSOVER) return false;
  return r->u.xlink.start_junction == j || r->u.xlink.end_junction == j;
}

// After its links have moved to new junctions, a junction that some link still names keeps
// those links only; one that none names goes (a blob holding shapes stays).
void DropOrTrimJunction(V_Record* j, bool keep_shapes) {
  bool named = false;
  for (int i = 0, n = RefCount(j); i < n; ++i) {
    V_Record* r = Ref(j, i);
    if (r != nullptr && NamesJunction(r, j)) named = true;
  }
  const bool has_shapes = V_Type(j) == V_BLOB && j->u.blob.shapes != nullptr;
  if (!named && !(keep_shapes && has_shapes)) {
    V_Delete_record(j);
    return;
  }
  if (V_Type(j) == V_NODE) {
    V_Record* a = j->u.node.link[0];
    V_Record* b = j->u.node.link[1];
    if ((a == nullptr || NamesJunction(a, j)) && (b == nullptr || NamesJunction(b, j))) return;
    Node_to_blob_in_scan_object(j);
  }
  for (int i = 0; i < j->u.blob.nlinks;) {
    V_Record* r = Ref(j, i);
    if (r != nullptr && !NamesJunction(r, j)) {
      V_Remove_topo_references(j, r);
    } else {
      ++i;
    }
  }
}

// Points the link's end that names the old junction at the new one (a loop by the end lying on the
// new junction's centre); a curve's member line takes its curve's end along.
void MoveEndToJunction(V_Record* p, V_Record* old_junction, V_Record* n) {
  V_LinkExtended& x = X(p);
  if (x.start_junction == old_junction && x.end_junction == old_junction) {
    const VrPoint c = V_Junction_centre(n);
    if (x.sx == c.x && x.sy == c.y) {
      x.start_junction = n;
    } else {
      x.end_junction = n;
    }
  } else if (x.start_junction == old_junction) {
    x.start_junction = n;
  } else if (x.end_junction == old_junction) {
    x.end_junction = n;
  } else {
    return;
  }
  if (Is_curve_member(p)) {
    V_Record* curve = x.start_junction;
    if (X(curve).geom.curve.first_line == p) {
      X(curve).start_junction = n;
    } else {
      X(curve).end_junction = n;
    }
  }
}

}  // namespace

void replace_junction(V_Record* j) {
  VrJunctionWork& w = Work();
  if (w.new_junctions == nullptr) {
    if (V_Type(j) == V_BLOB && j->u.blob.shapes != nullptr) {
      for (int i = 0; i < w.nspecials; ++i) V_Remove_topo_references(j, w.specials[i]);
    }
    DropOrTrimJunction(j, true);
    return;
  }
  if (V_Type(j) == V_BLOB) {
    // The list is in creation order reversed; the first new junction is the list's last.
    V_Record* first = w.new_junctions;
    while (first->next != nullptr) first = first->next;
    first->u.blob.shapes = j->u.blob.shapes;
    j->u.blob.shapes = nullptr;
  }
  V_Record* last = nullptr;
  for (V_Record* n = w.new_junctions; n != nullptr; n = n->next) {
    last = n;
    n->u.blob.width = 10;
    for (int i = 0; i < n->u.blob.nlinks; ++i) {
      V_Record* p = Ref(n, i);
      if (p != nullptr && Count_refs(n, p) < 2) MoveEndToJunction(p, j, n);
    }
  }
  // A link split at a new junction where its own end at the old junction lies (within a pixel:
  // two placements of one meeting may round apart) also ends there: the end moves onto the
  // junction's centre, the new junction holds the link a third time, for that end, and
  // re-ordering turns the split into a zero-length piece that is dropped.
  constexpr double kSamePointSq = 1024.0 * 1024.0;
  for (V_Record* n = w.new_junctions; n != nullptr; n = n->next) {
    const VrPoint c = V_Junction_centre(n);
    for (int i = 0; i < n->u.blob.nlinks; ++i) {
      V_Record* p = Ref(n, i);
      if (p == nullptr || Count_refs(n, p) != 2 || !NamesJunction(p, j)) continue;
      const V_LinkExtended& x = X(p);
      const bool at_start = x.start_junction == j && dist_sq(x.sx, x.sy, c.x, c.y) <= kSamePointSq;
      const bool at_end = x.end_junction == j && dist_sq(x.ex, x.ey, c.x, c.y) <= kSamePointSq;
      if (!at_start && !at_end) continue;
      SetPoint(p, at_start, c.x, c.y);
      Add_ref(n, p);
      MoveEndToJunction(p, j, n);
    }
  }
  // A link split at a new junction whose end at the old junction no new junction took keeps
  // that end there, as links that no rule moved do: the old junction stays for them. The old
  // junction lists a curve by the curve, so a split member line takes the curve's place there,
  // as it does in the new junctions: re-ordering then ends the curve at the first split and
  // hands the old junction to the piece beyond the last.
  for (V_Record* n = w.new_junctions; n != nullptr; n = n->next) {
    for (int i = 0; i < n->u.blob.nlinks; ++i) {
      V_Record* p = Ref(n, i);
      if (p == nullptr || !NamesJunction(p, j)) continue;
      if (Count_refs(n, p) != 2) Fault(2, j, "juncproc in replace_junction");
      if (!Is_curve_member(p) || Count_refs(j, p) != 0) continue;
      V_Record* curve = X(p).start_junction;
      if (Count_refs(j, curve) == 0) Fault(2, j, "juncproc in replace_junction");
      V_Replace_first_topo_reference(j, curve, p);
    }
  }
  V_Record* first = w.new_junctions;
  w.new_junctions = nullptr;
  In_scan_object([&] { V_Insert_record(first, last); });
  DropOrTrimJunction(j, false);
}

namespace {

std::int32_t AngleKey(vr_int cx, vr_int cy, vr_int x, vr_int y) {
  const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
  double a;
  if (dx == 0) {
    a = dy < 0 ? 3 * M_PI / 2 : M_PI / 2;
  } else {
    a = std::atan2(dy, dx);
    if (a < 0) a += 2 * M_PI;
  }
  return static_cast<std::int32_t>(a * (2147483647.0 / (2 * M_PI)));
}

std::int32_t MarkerKey(V_Record* m, void* context) {
  V_Record* r = static_cast<V_Record*>(context);
  const V_LinkExtended &x = X(r), &mx = X(m);
  if (x.piece_type == 3) {
    const std::int32_t ref = AngleKey(x.geom.circle.cx, x.geom.circle.cy, x.sx, x.sy);
    std::int64_t key = static_cast<std::int64_t>(ref) - AngleKey(mx.geom.circle.cx, mx.geom.circle.cy, mx.sx, mx.sy);
    if (key < 0) key += 0x7fffffff;
    return static_cast<std::int32_t>(key);
  }
  const bool by_x = std::abs(x.geom.line.dx) > std::abs(x.geom.line.dy);
  const std::int64_t d = by_x ? static_cast<std::int64_t>(mx.sx) - x.sx : static_cast<std::int64_t>(mx.sy) - x.sy;
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::llabs(d), INT32_MAX));
}

// Hands a split link's place at a junction to the piece that now ends there. A junction that
// no longer lists the split link (an earlier merge or rebuild of its list dropped it) is
// rebuilt: the piece is added to its links, and the event is logged as a warning, so the page
// still converts. A free end (no junction) has nothing to hand over; only a piece end that
// names a record that is not a junction is an internal error.
void ReplaceRefOrRebuild(V_Record* junction, V_Record* old_link, V_Record* new_link) {
  if (junction == nullptr) return;
  if (!Is_junction(junction)) {
    Fault(1, junction, "counter overflow in re_order_split_line");
  }
  if (Count_refs(junction, old_link) != 0) {
    V_Replace_first_topo_reference(junction, old_link, new_link);
    return;
  }
  if (Count_refs(junction, new_link) == 0) Add_ref(junction, new_link);
  Err_Log("vrjunc.cpp", __LINE__, ERR_WARNING, ERR_OTHER,
          "re_order_split_line: a junction no longer listed the split link; its links were rebuilt", nullptr, 0);
}

bool HasMembership(V_Record* r) { return V_Polyline_owner(r) != nullptr || V_Linestyle_owner(r) != nullptr; }

}  // namespace

void re_order_split_line(V_Record* r) {
  V_LinkExtended& x = X(r);
  if (x.piece_type == 0 || (x.start_junction == nullptr && x.end_junction == nullptr)) return;
  x.owner = Sort_record_list(x.owner, MarkerKey, r, Compare_keys_ascending);
  V_Record* first = x.owner;
  while (first != nullptr && X(first).start_junction != r) first = first->next;
  if (first != nullptr && first != x.owner) {
    first->prev->next = first->next;
    if (first->next != nullptr) first->next->prev = first->prev;
    first->prev = nullptr;
    first->next = x.owner;
    x.owner->prev = first;
    x.owner = first;
  }
  V_Record* head = x.owner;
  X(head).sx = x.sx;
  X(head).sy = x.sy;
  X(head).start_junction = x.start_junction;

  const bool member = Is_curve_member(r);
  V_Record* curve = member ? x.start_junction : nullptr;
  const bool membership = member ? HasMembership(curve) : HasMembership(r);
  for (V_Record* m = head; m != nullptr; m = m->next) {
    V_LinkExtended& mx = X(m);
    mx.width = x.width;
    m->type |= VJ_START_PLACED | VJ_END_PLACED;
    if (membership) {
      m->type |= V_OWNED;
    } else if (!member) {
      mx.owner = r;
      m->type |= V_OWNED;
    }
    if (!(member && m == head)) ReplaceRefOrRebuild(mx.start_junction, r, m);
    if (m->next != nullptr) {
      mx.ex = X(m->next).sx;
      mx.ey = X(m->next).sy;
      mx.end_junction = X(m->next).start_junction;
    } else {
      mx.ex = x.ex;
      mx.ey = x.ey;
      mx.end_junction = x.end_junction;
    }
    ReplaceRefOrRebuild(mx.end_junction, r, m);
  }
  if (member) {
    V_LinkExtended& cx = X(curve);
    const V_LinkExtended& hx = X(head);
    if (cx.geom.curve.first_line == r) {
      cx.start_junction = hx.end_junction;
      cx.sx = hx.ex;
      cx.sy = hx.ey;
      curve->type |= VJ_START_PLACED;
    } else {
      cx.end_junction = hx.end_junction;
      cx.ex = hx.ex;
      cx.ey = hx.ey;
      curve->type |= VJ_END_PLACED;
    }
    x.end_junction = hx.end_junction;
    x.ex = hx.ex;
    x.ey = hx.ey;
    V_Replace_first_topo_reference(hx.end_junction, head, curve);
    x.owner = head->next;
    if (x.owner != nullptr) x.owner->prev = nullptr;
    V_Free_record(head);
    head = x.owner;
  } else if (!membership) {
    static constexpr std::int16_t kComposed[] = {-1, V_COMPOSED_LINE,  V_COMPOSED_LINE_ARC, V_COMPOSED_ARC, -1,
                                                 -1, V_COMPOSED_CIRCLE};
    const int type = V_Type(r);
    if (type < 7 && kComposed[type] >= 0) Change_type_in_scan_object(r, kComposed[type]);
  }
  if (head == nullptr) return;
  V_Record* tail = head;
  while (tail->next != nullptr) tail = tail->next;
  if (!(r->type & VJ_END_PLACED)) tail->type &= static_cast<std::uint16_t>(~VJ_END_PLACED);
  if (!member && !(r->type & VJ_START_PLACED)) head->type &= static_cast<std::uint16_t>(~VJ_START_PLACED);
}

namespace {

// List links for the pieces, in the given order, each naming the container as the source
// record's list did; the pieces' list fields are set.
std::vector<V_Listlink*> MemberLinks(const std::vector<V_Record*>& order, std::uint32_t forward, V_Record* source,
                                     V_Record* container) {
  std::vector<V_Listlink*> links;
  try {
    for (std::size_t i = 0; i < order.size(); ++i) links.push_back(Must(V_Create_listlink()));
  } catch (...) {
    for (V_Listlink* l : links) V_Dispose(l);
    throw;
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    links[i]->member = order[i];
    links[i]->flags = forward;
    V_Member_link(order[i]) = links[i];
    if (V_Polyline_owner(source) != nullptr) V_Polyline_owner(order[i]) = container;
    if (V_Linestyle_owner(source) != nullptr) V_Linestyle_owner(order[i]) = container;
  }
  return links;
}

std::vector<V_Record*> PieceOrder(V_Record* pieces) {
  std::vector<V_Record*> order;
  for (V_Record* p = pieces; p != nullptr; p = p->next) order.push_back(p);
  return order;
}

V_Record* ContainerOf(V_Record* r) {
  return V_Polyline_owner(r) != nullptr ? V_Polyline_owner(r) : V_Linestyle_owner(r);
}

// Replaces a member's list link by list links of the pieces, in the container's order;
// true when the member is out of the list (the caller deletes it).
bool ReplaceMemberByPieces(V_Record* r, std::vector<V_Record*> order) {
  V_Record* container = ContainerOf(r);
  V_Listlink* old = V_Member_link(r);
  if (container == nullptr || old == nullptr) return false;
  const std::uint32_t forward = old->flags & V_MEMBER_FORWARD;
  if (!forward) std::reverse(order.begin(), order.end());
  std::vector<V_Listlink*> links = MemberLinks(order, forward, r, container);
  Splice_list_links(container, old, links.data(), static_cast<int>(links.size()), true, true);
  V_Members(container).count += static_cast<std::int32_t>(links.size()) - 1;
  V_Dispose(old);
  V_Member_link(r) = nullptr;
  return true;
}

// Inserts list links of a curve member's pieces beside the curve's own list link.
void InsertBesideCurve(V_Record* curve, bool first_member, std::vector<V_Record*> order) {
  V_Record* container = ContainerOf(curve);
  V_Listlink* own = V_Member_link(curve);
  if (container == nullptr || own == nullptr) return;
  std::uint32_t forward = own->flags & V_MEMBER_FORWARD;
  if (first_member) forward ^= V_MEMBER_FORWARD;
  if (!forward) std::reverse(order.begin(), order.end());
  std::vector<V_Listlink*> links = MemberLinks(order, forward, curve, container);
  Splice_list_links(container, own, links.data(), static_cast<int>(links.size()), false, forward != 0);
  V_Members(container).count += static_cast<std::int32_t>(links.size());
}

}  // namespace

namespace {

// Every record that can name a junction, each once: the link records of the database, a curve's
// member lines and the pending split pieces of all of them. Records outside a junction's list
// can name it: split records whose pieces took their places in the lists, the containers and
// curves of those, curve member lines.
template <class F>
void EachNamingRecord(F f) {
  auto with_pieces = [&](V_Record* q) {
    if (q == nullptr) return;
    f(q);
    if (V_Is_extended(q) && X(q).piece_type != 0) {
      for (V_Record* p = X(q).owner; p != nullptr; p = p->next) f(p);
    }
  };
  constexpr std::uint16_t kLinks = 0x4FFE;  // types 1 to 11 and 14
  VrScanState scan{};
  V_Scan_start(scan, kLinks, 0);
  while (V_Record* q = V_Scan_next(scan)) {
    with_pieces(q);
    if (V_Is_extended(q) && V_Type(q) == V_CURVE) {
      with_pieces(X(q).geom.curve.first_line);
      with_pieces(X(q).geom.curve.last_line);
    }
  }
  V_Scan_end(scan);
}

void RenameEnds(V_Record* q, V_Record* from, V_Record* to) {
  if (X(q).start_junction == from) X(q).start_junction = to;
  if (X(q).end_junction == from) X(q).end_junction = to;
}

// While split pieces go into the database, junction merges can be many: the records naming
// each junction are then indexed once, so that a merge renames only those. A merge moves the
// merged junction's records to the junction kept; a record leaves the index before it is freed.
class JunctionNames {
 public:
  void Rename(V_Record* from, V_Record* to) {
    if (!built_) Build();
    auto it = names_.find(from);
    if (it == names_.end()) return;
    std::vector<V_Record*> records = std::move(it->second);
    names_.erase(it);
    std::vector<V_Record*>& kept = names_[to];
    for (V_Record* q : records) {
      RenameEnds(q, from, to);
      kept.push_back(q);
    }
  }
  void Forget(V_Record* q) {
    if (!built_) return;
    for (V_Record* j : {X(q).start_junction, X(q).end_junction}) {
      auto it = names_.find(j);
      if (it != names_.end()) std::erase(it->second, q);
    }
  }

 private:
  void Build() {
    built_ = true;
    EachNamingRecord([&](V_Record* q) {
      V_Record* s = X(q).start_junction;
      V_Record* e = X(q).end_junction;
      if (s != nullptr) names_[s].push_back(q);
      if (e != nullptr && e != s) names_[e].push_back(q);
    });
  }

  bool built_ = false;
  std::unordered_map<const V_Record*, std::vector<V_Record*>> names_;
};

JunctionNames* g_junction_names = nullptr;

// Records replaced by their split pieces while the pieces go into the database. A junction's
// list can still hold such a record: an entry a merge carried over from the junction it
// replaced, for a record that no longer names either. So they are taken out of the database
// at once but freed only at the end, after every junction has dropped its entries for them.
class RetiredRecords {
 public:
  RetiredRecords() { g_retired = this; }
  ~RetiredRecords() { g_retired = nullptr; }
  RetiredRecords(const RetiredRecords&) = delete;
  RetiredRecords& operator=(const RetiredRecords&) = delete;

  static bool Retire(V_Record* r) {
    if (g_retired == nullptr) return false;
    V_Take_record_out(r);
    g_retired->records_.push_back(r);
    return true;
  }
  void Free() {
    g_retired = nullptr;
    V_Free_records_named_nowhere(records_);
  }

 private:
  static inline RetiredRecords* g_retired = nullptr;
  std::vector<V_Record*> records_;
};

// The index for the split pieces' insertion into the database; merges outside it scan.
class JunctionNamesScope {
 public:
  JunctionNamesScope() { g_junction_names = &names_; }
  ~JunctionNamesScope() { g_junction_names = nullptr; }
  JunctionNamesScope(const JunctionNamesScope&) = delete;
  JunctionNamesScope& operator=(const JunctionNamesScope&) = delete;

 private:
  JunctionNames names_;
};

void ForgetNames(V_Record* q) {
  if (g_junction_names != nullptr) g_junction_names->Forget(q);
}

// Points every end that names junction `from` at `to`.
void RenameJunction(V_Record* from, V_Record* to) {
  if (g_junction_names != nullptr) {
    g_junction_names->Rename(from, to);
    return;
  }
  EachNamingRecord([&](V_Record* q) { RenameEnds(q, from, to); });
}

}  // namespace

void Insert_split_pieces(V_Record* r) {
  V_LinkExtended& x = X(r);
  if (x.piece_type == 0) return;
  for (V_Record* p = x.owner; p != nullptr;) {
    V_Record* next = p->next;
    V_LinkExtended& px = X(p);
    if (px.sx == px.ex && px.sy == px.ey) {
      if (px.start_junction != px.end_junction) Merge_junctions(px.start_junction, px.end_junction);
      V_Record* s = px.start_junction;
      if (V_Type(s) == V_NODE) Node_to_blob_in_scan_object(s);
      V_Remove_topo_references(s, p);
      if (p->prev != nullptr) p->prev->next = next;
      if (next != nullptr) next->prev = p->prev;
      if (x.owner == p) x.owner = next;
      ForgetNames(p);
      V_Free_record(p);
    }
    p = next;
  }
  if (x.owner == nullptr) {
    x.piece_type = 0;
    x.opened = 0;
    return;
  }
  const std::vector<V_Record*> pieces = PieceOrder(x.owner);
  bool replaced = false;
  if (Is_curve_member(r)) {
    V_Record* curve = x.start_junction;
    InsertBesideCurve(curve, X(curve).geom.curve.first_line == r, pieces);
  } else if (HasMembership(r)) {
    replaced = ReplaceMemberByPieces(r, pieces);
  }
  x.owner = nullptr;
  x.piece_type = 0;
  x.opened = 0;
  In_scan_object([&] { V_Insert_record(pieces.front(), pieces.back()); });
  for (V_Record* p : pieces) {
    const V_LinkExtended& px = X(p);
    if (V_Type(p) == V_ARC && std::llabs(static_cast<long long>(px.sx) - px.ex) <= 3072 &&
        std::llabs(static_cast<long long>(px.sy) - px.ey) <= 3072) {
      Convert_arc_to_line(p);
    }
  }
  if (replaced) {
    ForgetNames(r);
    if (!RetiredRecords::Retire(r)) V_Delete_record(r);
  }
}

void Merge_junctions(V_Record* a, V_Record* b) {
  if (a == b) return;
  if (V_Type(a) == V_NODE) Node_to_blob_in_scan_object(a);
  if (V_Type(b) == V_NODE) Node_to_blob_in_scan_object(b);
  a->u.blob.nelements = static_cast<std::int16_t>(a->u.blob.nelements + b->u.blob.nelements);
  for (int i = 0; i < b->u.blob.nlinks; ++i) Add_ref(a, Ref(b, i));
  VrFillShape** tail = &a->u.blob.shapes;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = b->u.blob.shapes;
  b->u.blob.shapes = nullptr;
  RenameJunction(b, a);
  V_Delete_record(b);
  // A link with the records that share its junction ends: a curve's member lines, the
  // owner and the container.
  auto with_relatives = [](V_Record* r, auto f) {
    f(r);
    if (V_Type(r) == V_CURVE) {
      f(X(r).geom.curve.first_line);
      f(X(r).geom.curve.last_line);
    }
    f(X(r).piece_type == 0 ? X(r).owner : nullptr);
    f(V_Polyline_owner(r));
    f(V_Linestyle_owner(r));
  };
  const int n = a->u.blob.nlinks;
  std::int64_t sx = 0, sy = 0;
  int ends = 0;
  for (int i = 0; i < n; ++i) {
    V_Record* r = Ref(a, i);
    if (r == nullptr || V_Type(r) == V_CROSSOVER) continue;
    with_relatives(r, [&](V_Record* q) {
      if (q == nullptr) return;
      if (X(q).start_junction == b) X(q).start_junction = a;
      if (X(q).end_junction == b) X(q).end_junction = a;
    });
    for (bool start : {true, false}) {
      if ((start ? X(r).start_junction : X(r).end_junction) != a) continue;
      const VrPoint p = start ? V_Start_point(r, true) : V_End_point(r, true);
      sx += p.x;
      sy += p.y;
      ++ends;
    }
  }
  if (ends == 0) return;
  const auto cx = static_cast<vr_int>(sx / ends), cy = static_cast<vr_int>(sy / ends);
  a->u.blob.cx = cx;
  a->u.blob.cy = cy;
  for (int i = 0; i < n; ++i) {
    V_Record* r = Ref(a, i);
    if (r == nullptr || V_Type(r) == V_CROSSOVER) continue;
    with_relatives(r, [&](V_Record* q) {
      if (q == nullptr) return;
      if (X(q).start_junction == a) SetPoint(q, true, cx, cy);
      if (X(q).end_junction == a) SetPoint(q, false, cx, cy);
    });
  }
}

// --- Driver ---------------------------------------------------------------------------

namespace {

constexpr std::uint16_t kJunctions = Bit(V_BLOB) | Bit(V_NODE);

void FreeNewJunctions() {
  VrJunctionWork& w = Work();
  while (w.new_junctions != nullptr) {
    V_Record* next = w.new_junctions->next;
    V_Free_record(w.new_junctions);
    w.new_junctions = next;
  }
}

// Runs one pass over every blob and node; junctions made during the pass are not visited.
template <class F>
void EachJunction(F pass) {
  V_Scan_start(kJunctions, 0);
  while (V_Record* j = V_Scan_next()) {
    if (j->type & VJ_NEW_JUNCTION) continue;
    pass(j);
  }
  V_Scan_end();
}

void OwnedPass(V_Record* j) {
  VrJunctionWork& w = Work();
  if (!Collect_junction_links(j) || w.nspecials > 0) return;
  bool any = false;
  for (int i = 0; i < w.nlinks; ++i) {
    V_Record* l = w.links[i];
    V_Record* owner = V_Is_owned(l) ? X(l).owner : nullptr;
    if (owner == nullptr) continue;
    if (X(owner).start_junction != j && X(owner).end_junction != j) return;
    any = true;
  }
  if (!any) return;
  for (int i = 0; i < w.nlinks; ++i) {
    V_Record* l = w.links[i];
    if (V_Is_owned(l) && X(l).owner != nullptr) w.links[i] = X(l).owner;
  }
  if (w.nlinks == 2) {
    Resolve_two_links(j, w.links[0], w.links[1]);
  } else if (w.nlinks >= 3) {
    Resolve_many_links(j);
  }
}

void PlainPass(V_Record* j) {
  VrJunctionWork& w = Work();
  if (!Collect_junction_links(j)) return;
  if (w.nlinks > 6) {
    for (int i = 0; i < w.nlinks; ++i) {
      Snap_link_end_to_carrier(j, w.links[i]);
      Clear_link_end_placed(j, w.links[i]);
    }
  } else if (w.nlinks == 1 && w.nspecials == 0) {
    Snap_link_end_to_carrier(j, w.links[0]);
  } else if (w.nlinks == 2) {
    Resolve_two_links(j, w.links[0], w.links[1]);
  } else if (w.nlinks >= 3) {
    Resolve_many_links(j);
  }
}

void CrossingPass(V_Record* j) {
  VrJunctionWork& w = Work();
  Clear_junction_moves();
  FreeNewJunctions();
  if (!Collect_junction_links(j) || w.nspecials == 0 || w.nlinks == 0) return;
  if (w.nspecials == 1 && w.nlinks == 1) return;
  Create_crossing_junctions(j);
  if (w.nspecials == 1) {
    Resolve_single_crossing(j);
  } else {
    Resolve_multiple_crossings(j);
  }
  Create_split_junctions(j);
}

void RemainingPass(V_Record* j) {
  VrJunctionWork& w = Work();
  Clear_junction_moves();
  FreeNewJunctions();
  if (!Collect_junction_links(j)) {
    if (V_Type(j) != V_BLOB) return;
    for (int i = 0; i < j->u.blob.nlinks;) {
      V_Record* r = Ref(j, i);
      if (r != nullptr && V_Type(r) == V_CROSSOVER) {
        V_Remove_topo_references(j, r);
      } else {
        ++i;
      }
    }
    return;
  }
  const int n = w.nlinks;
  if (n >= 7) {
    for (int i = 0; i < n; ++i) New_end_junction(j, w.links[i]);
    Create_crossing_junctions(j);
    Create_split_junctions(j);
  } else if (w.nspecials > 0) {
    Create_crossing_junctions(j);
    if (w.nspecials == 1 && n == 1) Resolve_link_and_crossing(j);
    Create_split_junctions(j);
  } else if (n == 1) {
    Move_junction_to_link_end(j, w.links[0]);
  } else if (n == 2) {
    Resolve_two_links_apart(j, w.links[0], w.links[1]);
  } else if (n >= 3) {
    Split_crowded_junction(j);
    Create_split_junctions(j);
  }
}

template <class F>
void EachRecord(std::uint16_t mask, F f) {
  V_Scan_start(mask, 0);
  while (V_Record* r = V_Scan_next()) f(r);
  V_Scan_end();
}

}  // namespace

void Resolve_junctions() {
  EachRecord(Bit(V_LINE_ARC) | Bit(V_COMPOSED_LINE_ARC), [](V_Record* r) {
    Line_fit_result fit{};
    V_Regres empty{};
    const V_Regres* acc = X(r).regres != nullptr ? X(r).regres : &empty;
    if (Fit_regres_line(acc, VR_FIT_EXTENDED, &fit) == VR_NO_FIT) fit = {};
    X(r).geom.line = {fit.x, fit.y, fit.dx, fit.dy};
  });
  EachRecord(Bit(V_CROSSOVER), [](V_Record* c) {
    V_Record* vec = c->u.cross.ivec;
    if (vec == nullptr) return;
    vec->type |= VJ_START_PLACED | VJ_END_PLACED;
    V_Record* nodes[2] = {X(vec).start_junction, X(vec).end_junction};
    V_Record* links[2] = {c->u.cross.link1, c->u.cross.link2};
    for (int i = 0; i < 2; ++i) {
      V_Record* l = links[i];
      if (l == nullptr || nodes[i] == nullptr) continue;
      l->type |= X(l).start_junction == nodes[i] ? VJ_START_PLACED | VJ_START_EXACT : VJ_END_PLACED | VJ_END_EXACT;
    }
  });
  Update_moved_records();
  Clear_junction_moves();
  EachJunction(OwnedPass);
  Update_moved_records();
  for (std::int16_t type = V_LINE; type <= V_ARC; ++type) {
    EachRecord(Bit(type), [](V_Record* r) {
      if (V_Is_owned(r) && X(r).owner != nullptr) Take_owner_geometry(r, X(r).owner);
    });
  }
  for (std::int16_t type : {V_COMPOSED_LINE, V_COMPOSED_LINE_ARC, V_COMPOSED_ARC, V_COMPOSED_CIRCLE}) {
    V_Delete_chain(type);
  }
  Clear_junction_moves();
  EachJunction(PlainPass);
  Update_moved_records();
  EachJunction(CrossingPass);
  Update_moved_records();
  EachJunction(RemainingPass);
  Update_moved_records();
  Clear_junction_moves();
  FreeNewJunctions();
}

void Finish_junction_processing() {
  EachRecord(Bit(V_CROSSOVER), [](V_Record* c) {
    V_Record* vec = c->u.cross.ivec;
    if (vec != nullptr) {
      V_Record* nodes[2] = {X(vec).start_junction, X(vec).end_junction};
      In_scan_object([&] {
        V_Link_record(vec);
        for (V_Record* n : nodes) {
          if (n != nullptr) V_Link_record(n);
        }
      });
      V_Record* links[2] = {c->u.cross.link1, c->u.cross.link2};
      for (int i = 0; i < 2; ++i) {
        V_Record* l = links[i];
        if (l == nullptr || nodes[i] == nullptr || !Is_curve_member(l)) continue;
        for (int k = 0; k < RefCount(nodes[i]); ++k) {
          if (Ref(nodes[i], k) == vec) continue;
          V_Set_topo_ref(nodes[i], static_cast<std::int16_t>(k), l);
          break;
        }
      }
    }
    c->u.cross.ivec = nullptr;
    V_Delete_record(c);
  });
  EachRecord(Bit(V_CIRCLE), [](V_Record* c) { X(c).opened = 0; });
  EachRecord(Bit(V_LINE) | Bit(V_LINE_ARC) | Bit(V_ARC) | Bit(V_CIRCLE) | Bit(V_CONNECTOR), [](V_Record* r) {
    if (X(r).piece_type == 0) return;
    re_order_split_line(r);
    if (V_Type(r) == V_CONNECTOR) Change_type_in_scan_object(r, V_COMPOSED_LINE);
  });
  EachRecord(Bit(V_CURVE), [](V_Record* curve) {
    V_LinkExtended& cx = X(curve);
    for (const bool first : {true, false}) {
      V_Record* m = first ? cx.geom.curve.first_line : cx.geom.curve.last_line;
      if (m == nullptr) continue;
      if (X(m).piece_type != 0) {
        re_order_split_line(m);
        continue;
      }
      V_Record* junction = X(m).end_junction;
      const bool placed = (m->type & VJ_END_PLACED) != 0;
      const std::uint16_t flag = first ? VJ_START_PLACED : VJ_END_PLACED;
      if (first) {
        cx.start_junction = junction;
        cx.sx = X(m).ex;
        cx.sy = X(m).ey;
      } else {
        cx.end_junction = junction;
        cx.ex = X(m).ex;
        cx.ey = X(m).ey;
      }
      curve->type = static_cast<std::uint16_t>(placed ? (curve->type | flag) : (curve->type & ~flag));
      if (junction != nullptr && Is_junction(junction)) V_Replace_topo_references(junction, m, curve);
    }
  });
  {
    JunctionNamesScope names;
    RetiredRecords retired;
    EachRecord(V_COMPOSED_TYPES, [](V_Record* r) {
      if (X(r).piece_type != 0) Insert_split_pieces(r);
    });
    EachRecord(Bit(V_POLYLINE) | Bit(V_LINESTYLE), [](V_Record* poly) {
      std::vector<V_Record*> members;
      V_Listlink* first = V_Members(poly).first;
      for (V_Listlink* l = first; l != nullptr;) {
        members.push_back(l->member);
        l = l->next;
        if (l == first) break;
      }
      for (V_Record* m : members) {
        if (m != nullptr && V_Type(m) != V_CURVE && X(m).piece_type != 0) Insert_split_pieces(m);
      }
    });
    EachRecord(Bit(V_CURVE), [](V_Record* curve) {
      for (V_Record* m : {X(curve).geom.curve.first_line, X(curve).geom.curve.last_line}) {
        if (m != nullptr && X(m).piece_type != 0) Insert_split_pieces(m);
      }
    });
    retired.Free();
  }
  EachRecord(Bit(V_POLYLINE), [](V_Record* poly) {
    V_Listlink* first = V_Members(poly).first;
    if (first == nullptr) return;
    V_LinkExtended& px = X(poly);
    auto take = [&](V_Record* m, bool use_start, bool poly_start) {
      const VrPoint p = use_start ? V_Start_point(m, true) : V_End_point(m, true);
      V_Record* junction = use_start ? X(m).start_junction : X(m).end_junction;
      const bool placed = (m->type & (use_start ? VJ_START_PLACED : VJ_END_PLACED)) != 0;
      const std::uint16_t flag = poly_start ? VJ_START_PLACED : VJ_END_PLACED;
      SetPoint(poly, poly_start, p.x, p.y);
      (poly_start ? px.start_junction : px.end_junction) = junction;
      poly->type = static_cast<std::uint16_t>(placed ? (poly->type | flag) : (poly->type & ~flag));
    };
    const bool first_forward = (first->flags & V_MEMBER_FORWARD) != 0;
    const bool last_forward = (first->prev->flags & V_MEMBER_FORWARD) != 0;
    take(first->member, first_forward, true);
    take(first->prev->member, !last_forward, false);
  });
}

void Process_junctions() {
  Resolve_junctions();
  Finish_junction_processing();
  Convert_closed_arcs();
}

namespace {

// The arc at junction j whose circle passes within `reach` (1/1024 pixel) of the piece's two
// ends and middle; none when no arc does.
bool LiesAlongArcAt(V_Record* j, V_Record* piece, double reach) {
  const VrPoint a = V_Start_point(piece, true), b = V_End_point(piece, true);
  const VrPoint m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  for (int i = 0, n = RefCount(j); i < n; ++i) {
    V_Record* arc = Ref(j, i);
    if (arc == nullptr || arc == piece || !V_Type_in(arc, Bit(V_ARC))) continue;
    const V_Circular& c = X(arc).geom.circle;
    bool along = true;
    for (const VrPoint& p : {a, m, b}) along = along && dist_sq_to_circle(p.x, p.y, c.cx, c.cy, c.r) <= reach * reach;
    if (along) return true;
  }
  return false;
}

}  // namespace

void Trim_line_ends_along_arcs() {
  std::vector<V_Record*> stubs;
  EachRecord(Bit(V_LINE), [&](V_Record* r) {
    V_Record* owner = X(r).owner;
    if (owner == nullptr || V_Type(owner) != V_COMPOSED_LINE) return;
    for (const bool start : {true, false}) {
      V_Record* outer = start ? X(r).start_junction : X(r).end_junction;
      V_Record* inner = start ? X(r).end_junction : X(r).start_junction;
      if (outer == nullptr || inner == nullptr || outer == inner || RefCount(outer) != 1 || Ref(outer, 0) != r)
        continue;
      if (X(owner).start_junction != outer && X(owner).end_junction != outer) continue;
      if (LiesAlongArcAt(inner, r, (Width(r) / 20.0 + 0.5) * 1024)) {
        stubs.push_back(r);
        return;
      }
    }
  });
  for (V_Record* r : stubs) {
    V_Record* owner = X(r).owner;
    const bool start = RefCount(X(r).start_junction) == 1;
    V_Record* outer = start ? X(r).start_junction : X(r).end_junction;
    V_Record* inner = start ? X(r).end_junction : X(r).start_junction;
    const VrPoint p = start ? V_End_point(r, true) : V_Start_point(r, true);
    const bool owner_start = X(owner).start_junction == outer;
    if (owner_start) {
      X(owner).start_junction = inner;
      X(owner).sx = p.x, X(owner).sy = p.y;
    } else {
      X(owner).end_junction = inner;
      X(owner).ex = p.x, X(owner).ey = p.y;
    }
    V_Remove_topo_references(inner, r);
    V_Remove_topo_references(outer, r);
    V_Delete_record(r);
    if (RefCount(outer) == 0) V_Delete_record(outer);
  }
}

namespace {

// A record's end whose junction holds nothing else.
struct FreeEnd {
  V_Record* record;
  bool start;
  VrPoint at;
};

bool IsFreeEnd(V_Record* r, bool start) {
  V_Record* j = start ? X(r).start_junction : X(r).end_junction;
  return j != nullptr && V_Type(j) == V_BLOB && RefCount(j) == 1 &&
         j != (start ? X(r).end_junction : X(r).start_junction);
}

// The ends of the unowned records of the mask (only the free ones with `free_only`).
std::vector<FreeEnd> Ends(std::uint16_t mask, bool free_only) {
  std::vector<FreeEnd> ends;
  EachRecord(mask, [&](V_Record* r) {
    if (V_Is_owned(r) || r->cls == 255) return;
    for (const bool start : {true, false}) {
      if (!free_only || IsFreeEnd(r, start))
        ends.push_back({r, start, start ? V_Start_point(r, true) : V_End_point(r, true)});
    }
  });
  return ends;
}

V_Record* JunctionOf(const FreeEnd& e) { return e.start ? X(e.record).start_junction : X(e.record).end_junction; }

void MoveEnd(const FreeEnd& e, double x, double y) {
  const auto px = static_cast<vr_int>(std::lround(x)), py = static_cast<vr_int>(std::lround(y));
  SetPoint(e.record, e.start, px, py);
  V_Record* j = e.start ? X(e.record).start_junction : X(e.record).end_junction;
  j->u.blob.cx = px;
  j->u.blob.cy = py;
}

// The foot of the circle's centre on the line of the end `l` (from its other end to l.at): how
// far along (0 at the other end, 1 at l.at) and the point; false when the line has no length.
bool FootOfCentre(const FreeEnd& l, const V_Circular& c, double* t, double* fx, double* fy) {
  const VrPoint o = l.start ? V_End_point(l.record, true) : V_Start_point(l.record, true);
  const double dx = static_cast<double>(l.at.x) - o.x, dy = static_cast<double>(l.at.y) - o.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 <= 0) return false;
  *t = ((static_cast<double>(c.cx) - o.x) * dx + (static_cast<double>(c.cy) - o.y) * dy) / len2;
  *fx = o.x + *t * dx, *fy = o.y + *t * dy;
  return true;
}

// Whether ink runs all the way from a to b (in 1/1024 pixel): a black pixel within a pixel of
// every pixel step. True without the page's image.
bool InkAlong(rastImage image, double ax, double ay, double bx, double by) {
  if (image == nullptr) return true;
  const int steps = static_cast<int>(std::ceil(std::hypot(bx - ax, by - ay) / 1024));
  for (int i = 0; i <= steps; ++i) {
    const double t = steps == 0 ? 0 : static_cast<double>(i) / steps;
    const auto x = static_cast<std::int32_t>(std::lround((ax + t * (bx - ax)) / 1024));
    const auto y = static_cast<std::int32_t>(std::lround((ay + t * (by - ay)) / 1024));
    bool black = false;
    for (int dy = -1; dy <= 1 && !black; ++dy) {
      for (int dx = -1; dx <= 1 && !black; ++dx) black = TPicturePixelIsBlack(image, x + dx, y + dy) == 1;
    }
    if (!black) return false;
  }
  return true;
}

}  // namespace

void Close_line_arc_joints(rastImage image) {
  constexpr std::uint16_t kLines = Bit(V_LINE) | Bit(V_COMPOSED_LINE), kArcs = Bit(V_ARC) | Bit(V_COMPOSED_ARC);
  // A fillet whose side ran on into it (the side's last piece took some of its ink) was
  // fitted to the rest of its ink only, and the side misses its circle: the two are fitted
  // again from their ink, the circle touching the side, when the side comes within half the
  // stroke of it where nothing else meets. Of an arc's two sides the one that misses most.
  if (image != nullptr) {
    struct Miss {
      FreeEnd arc, side;
      double by;
    };
    std::vector<Miss> misses;
    const std::vector<FreeEnd> sides = Ends(kLines, false);
    for (const FreeEnd& a : Ends(kArcs, false)) {
      if (RefCount(JunctionOf(a)) != 2) continue;
      for (const FreeEnd& l : sides) {
        if (JunctionOf(l) != JunctionOf(a) || l.at.x != a.at.x || l.at.y != a.at.y) continue;
        const V_Circular& c = X(a.record).geom.circle;
        double t, fx, fy;
        if (!FootOfCentre(l, c, &t, &fx, &fy)) continue;
        const double misfit = std::abs(std::hypot(fx - c.cx, fy - c.cy) - c.r);
        if (t > 0 && misfit > 512 && misfit <= std::max(1024.0, Width(a.record) / 10.0 * 1024) &&
            std::hypot(fx - l.at.x, fy - l.at.y) <= c.r / 2.0) {
          if (misses.empty() || misses.back().arc.record != a.record) {
            misses.push_back({a, l, misfit});
          } else if (misfit > misses.back().by) {
            misses.back() = {a, l, misfit};
          }
        }
      }
    }
    for (const Miss& m : misses) {
      // The joint moves to where the side touches the new circle: the foot of its centre.
      if (!Fit_fillet_to_side(image, X(m.arc.record), X(m.side.record), m.side.start)) continue;
      const FreeEnd side{m.side.record, m.side.start,
                         m.side.start ? V_Start_point(m.side.record, true) : V_End_point(m.side.record, true)};
      double t, fx, fy;
      if (!FootOfCentre(side, X(m.arc.record).geom.circle, &t, &fx, &fy)) continue;
      MoveEnd(m.arc, fx, fy);
      MoveEnd(side, fx, fy);
    }
  }
  // A joint a line shares with an arc lies on the arc's circle: an arc is handed out by its
  // centre and radius, its ends drawn on the circle, so a joint off it opens by that much.
  // An arc's end beside a junction where lines meet (a spur left there keeps the lines from
  // it) joins them the same way.
  std::vector<FreeEnd> lines = Ends(kLines, false);
  for (const FreeEnd& a : Ends(kArcs, false)) {
    const V_Circular& c = X(a.record).geom.circle;
    const double w = Width(a.record) / 5.0 * 1024;
    const double tolerance = std::max(1024.0, w / 2);
    const double d = std::hypot(static_cast<double>(a.at.x) - c.cx, static_cast<double>(a.at.y) - c.cy);
    if (d <= 0 || std::abs(d - c.r) > tolerance) continue;
    for (const FreeEnd& l : lines) {
      const double gx = static_cast<double>(l.at.x) - a.at.x, gy = static_cast<double>(l.at.y) - a.at.y;
      const bool same = JunctionOf(l) == JunctionOf(a) && gx == 0 && gy == 0;
      if (!same && (gx * gx + gy * gy > tolerance * tolerance || IsFreeEnd(l.record, l.start))) continue;
      double jx = static_cast<double>(l.at.x), jy = static_cast<double>(l.at.y);
      // Where a line touches the circle, the joint is the point where it touches: a line that
      // runs on past it took some of the fillet's ink, an arc that runs on past it some of the
      // line's. The line must touch the circle within half a pixel, and the joint moves there
      // by half the radius at most, where nothing else meets.
      const VrPoint o = l.start ? V_End_point(l.record, true) : V_Start_point(l.record, true);
      const double dx = jx - o.x, dy = jy - o.y, len2 = dx * dx + dy * dy;
      if (same && RefCount(JunctionOf(l)) == 2 && len2 > 0) {
        const double t = ((static_cast<double>(c.cx) - o.x) * dx + (static_cast<double>(c.cy) - o.y) * dy) / len2;
        const double fx = o.x + t * dx, fy = o.y + t * dy;
        if (t > 0 && std::hypot(fx - jx, fy - jy) <= c.r / 2.0 &&
            std::abs(std::hypot(fx - c.cx, fy - c.cy) - c.r) <= 512) {
          jx = fx, jy = fy;
        }
      }
      const double dl = std::hypot(jx - c.cx, jy - c.cy);
      if (dl <= 0 || std::abs(dl - c.r) > tolerance) continue;
      const double k = c.r / dl;
      const auto x = static_cast<vr_int>(std::lround(c.cx + (jx - c.cx) * k));
      const auto y = static_cast<vr_int>(std::lround(c.cy + (jy - c.cy) * k));
      SetPoint(l.record, l.start, x, y);
      SetPoint(a.record, a.start, x, y);
    }
  }
  lines = Ends(kLines, true);
  for (const FreeEnd& a : Ends(kArcs, true)) {
    const V_Circular& c = X(a.record).geom.circle;
    const double w = Width(a.record) / 5.0 * 1024;
    const double reach = 2 * w + 2048;
    FreeEnd* best = nullptr;
    double best_gap = reach, fx = 0, fy = 0;
    for (FreeEnd& l : lines) {
      if (l.record == nullptr) continue;
      const double gap = std::hypot(static_cast<double>(l.at.x) - a.at.x, static_cast<double>(l.at.y) - a.at.y);
      if (gap >= best_gap) continue;
      // The foot of the centre on the line must lie on the circle, within half the stroke,
      // and near both ends: the line touches the arc where the two ends stop short.
      double t, px, py;
      if (!FootOfCentre(l, c, &t, &px, &py)) continue;
      const double misfit = std::abs(std::hypot(px - c.cx, py - c.cy) - c.r);
      if (misfit > std::max(1024.0, w / 2)) continue;
      if (std::hypot(px - l.at.x, py - l.at.y) > reach || std::hypot(px - a.at.x, py - a.at.y) > reach) continue;
      best = &l;
      best_gap = gap;
      fx = px, fy = py;
    }
    if (best == nullptr) continue;
    // Both ends meet on the circle at the foot's radial projection.
    const double d = std::hypot(fx - c.cx, fy - c.cy);
    if (d <= 0) continue;
    const double x = c.cx + (fx - c.cx) * c.r / d, y = c.cy + (fy - c.cy) * c.r / d;
    MoveEnd(*best, x, y);
    MoveEnd(a, x, y);
    best->record = nullptr;
  }
}

namespace {

// Whether the path from a to b (extended integers) lies on the ink: each point along it, a
// pixel apart, with a black pixel within half the stroke and a pixel across it. Along the
// circle `c` the short way round when given, else straight.
bool PathOnInk(rastImage image, VrPoint a, VrPoint b, const V_Circular* c, double half) {
  const double ax = a.x / 1024.0, ay = a.y / 1024.0, bx = b.x / 1024.0, by = b.y / 1024.0;
  double a0 = 0, turn = 0, r = 0, cx = 0, cy = 0;
  if (c != nullptr) {
    cx = c->cx / 1024.0, cy = c->cy / 1024.0, r = c->r / 1024.0;
    a0 = std::atan2(ay - cy, ax - cx);
    turn = std::remainder(std::atan2(by - cy, bx - cx) - a0, 2 * M_PI);
  }
  const double length = c != nullptr ? std::abs(turn) * r : std::hypot(bx - ax, by - ay);
  const int n = static_cast<int>(std::ceil(length)), reach = static_cast<int>(std::ceil(half)) + 1;
  const auto w = static_cast<std::int32_t>(rastGetImageWidth(image));
  const auto h = static_cast<std::int32_t>(rastGetImageHeight(image));
  for (int i = 0; i <= n; ++i) {
    const double f = n == 0 ? 0 : static_cast<double>(i) / n;
    double x, y, ux, uy;  // the point and the direction across the path
    if (c != nullptr) {
      const double t = a0 + turn * f;
      ux = std::cos(t), uy = std::sin(t), x = cx + r * ux, y = cy + r * uy;
    } else {
      x = ax + (bx - ax) * f, y = ay + (by - ay) * f;
      ux = length > 0 ? -(by - ay) / length : 0, uy = length > 0 ? (bx - ax) / length : 0;
    }
    bool ink = false;
    for (int k = -reach; k <= reach && !ink; ++k) {
      const auto px = static_cast<std::int32_t>(std::floor(x + k * ux)), py = static_cast<std::int32_t>(std::floor(y + k * uy));
      ink = px >= 0 && py >= 0 && px < w && py < h && TPicturePixelIsBlack(image, px, py) == 1;
    }
    if (!ink) return false;
  }
  return true;
}

}  // namespace

void Join_arcs_leaving_lines_from_their_side(rastImage image) {
  constexpr std::uint16_t kLines = Bit(V_LINE) | Bit(V_COMPOSED_LINE), kArcs = Bit(V_ARC) | Bit(V_COMPOSED_ARC);
  std::vector<V_Record*> straight;
  EachRecord(kLines, [&](V_Record* r) {
    if (!V_Is_owned(r) && r->cls != 255) straight.push_back(r);
  });
  for (const FreeEnd& a : Ends(kArcs, false)) {
    V_Record* j = JunctionOf(a);
    if (j == nullptr || V_Type(j) != V_BLOB) continue;
    const V_Circular& c = X(a.record).geom.circle;
    const double w = std::max(1024.0, Width(a.record) / 5.0 * 1024);
    V_Record* touching = nullptr;
    double nearest = 1.5 * w + 1024;
    for (V_Record* l : straight) {
      const VrPoint s = V_Start_point(l, true), e = V_End_point(l, true);
      const double dx = static_cast<double>(e.x) - s.x, dy = static_cast<double>(e.y) - s.y;
      const double len = std::hypot(dx, dy);
      if (len <= 4 * w) continue;
      const double along = ((static_cast<double>(c.cx) - s.x) * dx + (static_cast<double>(c.cy) - s.y) * dy) / len;
      if (along < 2 * w || along > len - 2 * w) continue;
      const double fx = s.x + along * dx / len, fy = s.y + along * dy / len;
      const double d = std::hypot(fx - c.cx, fy - c.cy);
      if (d <= 0 || std::abs(d - c.r) > std::max(1024.0, w / 2)) continue;
      // A line with an end on the circle too is a chord of it, not a line it leaves.
      auto on_circle = [&](const VrPoint& p) {
        return std::abs(std::hypot(static_cast<double>(p.x) - c.cx, static_cast<double>(p.y) - c.cy) - c.r) <= w;
      };
      if (on_circle(s) || on_circle(e)) continue;
      const double across =
          std::abs((static_cast<double>(a.at.x) - s.x) * dy - (static_cast<double>(a.at.y) - s.y) * dx) / len;
      if (across >= nearest || std::hypot(fx - a.at.x, fy - a.at.y) > c.r / 2.0) continue;
      touching = l, nearest = across;
    }
    if (touching == nullptr) continue;
    bool alone = true;
    for (int i = 0, n = RefCount(j); i < n; ++i) {
      const V_Record* r = Ref(j, i);
      alone = alone && r != nullptr && (r == a.record || r == touching || X(r).owner == a.record || X(r).owner == touching);
    }
    if (!alone) continue;
    // The line alone sharing the arc's other end, if any; the two strokes' shared ink drew
    // the arc's circle off, so it is fitted again from its ink clear of the line.
    V_Record* far_j = a.start ? X(a.record).end_junction : X(a.record).start_junction;
    V_Record* far = nullptr;
    for (int i = 0, n = far_j != nullptr ? RefCount(far_j) : 0; i < n; ++i) {
      V_Record* r = Ref(far_j, i);
      if (r == nullptr || r == a.record || X(r).owner == a.record) continue;
      V_Record* l = V_Is_owned(r) ? X(r).owner : r;
      if (l == nullptr || !V_Type_in(l, kLines) || (far != nullptr && far != l)) {
        far = nullptr;
        break;
      }
      far = l;
    }
    if (image != nullptr) Fit_arc_beside_line(image, X(a.record), X(touching), far != nullptr ? &X(far) : nullptr);
    const V_Circular& fit = X(a.record).geom.circle;
    auto touch = [&](V_Record* l, double reach, double* x, double* y) {
      const VrPoint s = V_Start_point(l, true), e = V_End_point(l, true);
      const double dx = static_cast<double>(e.x) - s.x, dy = static_cast<double>(e.y) - s.y, len2 = dx * dx + dy * dy;
      if (len2 <= 0) return false;
      const double t = ((static_cast<double>(fit.cx) - s.x) * dx + (static_cast<double>(fit.cy) - s.y) * dy) / len2;
      const double fx = s.x + t * dx, fy = s.y + t * dy, d = std::hypot(fx - fit.cx, fy - fit.cy);
      if (d <= 0 || std::abs(d - fit.r) > reach) return false;
      *x = fx, *y = fy;
      return true;
    };
    double fx, fy;
    if (!touch(touching, std::max(1024.0, w / 2), &fx, &fy)) continue;
    const double d = std::hypot(fx - fit.cx, fy - fit.cy), tx = fit.cx + (fx - fit.cx) * fit.r / d,
                 ty = fit.cy + (fy - fit.cy) * fit.r / d;
    if (!InkAlong(image, a.at.x, a.at.y, tx, ty)) continue;
    MoveEnd(a, tx, ty);
    // The far joint moves to where its line touches the new circle (within half a pixel).
    const FreeEnd other{a.record, !a.start, a.start ? V_End_point(a.record, true) : V_Start_point(a.record, true)};
    if (far == nullptr || !touch(far, 512, &fx, &fy) || std::hypot(fx - other.at.x, fy - other.at.y) > fit.r / 2.0)
      continue;
    const bool far_start = X(far).start_junction == far_j;
    if (!far_start && X(far).end_junction != far_j) continue;
    const double e = std::hypot(fx - fit.cx, fy - fit.cy);
    SetPoint(far, far_start, static_cast<vr_int>(std::lround(fx)), static_cast<vr_int>(std::lround(fy)));
    MoveEnd(other, fit.cx + (fx - fit.cx) * fit.r / e, fit.cy + (fy - fit.cy) * fit.r / e);
  }
}

void Fit_arcs_beside_lines(rastImage image) {
  constexpr std::uint16_t kLines = Bit(V_LINE) | Bit(V_COMPOSED_LINE), kArcs = Bit(V_ARC) | Bit(V_COMPOSED_ARC);
  // The line that alone shares the junction of the arc's end, ending there or running through
  // it (listed twice), as its end nearest the junction.
  auto line_at = [](V_Record* arc, bool start, FreeEnd* side) {
    V_Record* j = start ? X(arc).start_junction : X(arc).end_junction;
    if (j == nullptr) return false;
    V_Record* line = nullptr;
    for (int i = 0, n = RefCount(j); i < n; ++i) {
      V_Record* r = Ref(j, i);
      if (r == arc) continue;
      if (r == nullptr || !V_Type_in(r, kLines) || V_Is_owned(r) || r->cls == 255 || (line != nullptr && r != line))
        return false;
      line = r;
    }
    if (line == nullptr || Count_refs(j, arc) != 1) return false;
    const VrPoint at = start ? V_Start_point(arc, true) : V_End_point(arc, true);
    const VrPoint s = V_Start_point(line, true), e = V_End_point(line, true);
    const bool near_start = X(line).start_junction == j ||
                            (X(line).end_junction != j && std::hypot(double(s.x) - at.x, double(s.y) - at.y) <=
                                                              std::hypot(double(e.x) - at.x, double(e.y) - at.y));
    *side = {line, near_start, near_start ? s : e};
    return true;
  };
  std::vector<V_Record*> refitted;
  for (const FreeEnd& a : Ends(kArcs, false)) {
    FreeEnd l;
    if ((!refitted.empty() && refitted.back() == a.record) || !line_at(a.record, a.start, &l)) continue;
    // The line touches the circle (within the stroke) at its end, and the arc's other end lies
    // back along the line from there: the arc leaves the line from its side.
    const V_Circular& c = X(a.record).geom.circle;
    const double w = std::max(1024.0, Width(a.record) / 5.0 * 1024);
    double t, fx, fy;
    if (!FootOfCentre(l, c, &t, &fx, &fy) || t <= 0) continue;
    if (std::abs(std::hypot(fx - c.cx, fy - c.cy) - c.r) > w || std::hypot(fx - l.at.x, fy - l.at.y) > 2 * w + 1024)
      continue;
    const VrPoint o = l.start ? V_End_point(l.record, true) : V_Start_point(l.record, true);
    const VrPoint e = a.start ? V_End_point(a.record, true) : V_Start_point(a.record, true);
    const double along = (static_cast<double>(e.x) - l.at.x) * (static_cast<double>(l.at.x) - o.x) +
                         (static_cast<double>(e.y) - l.at.y) * (static_cast<double>(l.at.y) - o.y);
    if (along >= 0) continue;
    FreeEnd far;
    const bool has_far = line_at(a.record, !a.start, &far);
    if (!Fit_arc_beside_line(image, X(a.record), X(l.record), has_far ? &X(far.record) : nullptr)) continue;
    refitted.push_back(a.record);
  }
  // Each end of an arc that a line touching its circle (within half a pixel) shares meets it
  // where it touches: the line's end moves to the foot of the centre on it, the arc's to the
  // point of the circle beside it (a line rectified to the page's axes stays on them). The
  // traced ends of a fillet stop where the two strokes' ink parts, short of that point.
  for (const FreeEnd& a : Ends(kArcs, false)) {
    const V_Circular& fit = X(a.record).geom.circle;
    FreeEnd side;
    if (!line_at(a.record, a.start, &side)) continue;
    // A line running through the junction only beside an arc fitted again above.
    if (JunctionOf(side) != JunctionOf(a) && std::find(refitted.begin(), refitted.end(), a.record) == refitted.end())
      continue;
    double t, fx, fy;
    if (!FootOfCentre(side, fit, &t, &fx, &fy) || t <= 0) continue;
    const double d = std::hypot(fx - fit.cx, fy - fit.cy);
    if (d <= 0 || std::abs(d - fit.r) > 512 || std::hypot(fx - a.at.x, fy - a.at.y) > fit.r / 2.0) continue;
    // A line whose far end lies on the circle too is a piece of the arc, not a side.
    const VrPoint o = side.start ? V_End_point(side.record, true) : V_Start_point(side.record, true);
    const double stroke = std::max(1024.0, Width(side.record) / 5.0 * 1024);
    if (std::abs(std::hypot(static_cast<double>(o.x) - fit.cx, static_cast<double>(o.y) - fit.cy) - fit.r) <= stroke)
      continue;
    const auto x = static_cast<vr_int>(std::lround(fit.cx + (fx - fit.cx) * fit.r / d));
    const auto y = static_cast<vr_int>(std::lround(fit.cy + (fy - fit.cy) * fit.r / d));
    // Both ends move over ink only.
    if (!InkAlong(image, a.at.x, a.at.y, x, y) || !InkAlong(image, side.at.x, side.at.y, fx, fy)) continue;
    SetPoint(side.record, side.start, static_cast<vr_int>(std::lround(fx)), static_cast<vr_int>(std::lround(fy)));
    SetPoint(a.record, a.start, x, y);
  }
  // An arc end that a line touching its circle shares (a slot's rounded end between its two
  // sides, a round that turns back along the line it leaves) meets the line where it touches:
  // the stroke partition breaks where the two strokes part, so the line runs on past the
  // touching point by as much as the arc stays within the stroke of it (a twelfth of a half
  // circle of 8 mm), and the arc is handed out short by that much at each end. Neither is
  // refitted; the line's end moves along its carrier, the arc's along its circle, by no more
  // than the length over which the circle stays within half the stroke of its tangent (a
  // short line's direction, a degree off, would move the foot on a large circle far).
  for (const FreeEnd& a : Ends(kArcs, false)) {
    FreeEnd l;
    if (!line_at(a.record, a.start, &l)) continue;
    const V_Circular& c = X(a.record).geom.circle;
    const double w = Width(a.record) / 5.0 * 1024;
    if (c.r < 2 * w) continue;
    double t, fx, fy;
    if (!FootOfCentre(l, c, &t, &fx, &fy) || t <= 0) continue;
    const double d = std::hypot(fx - c.cx, fy - c.cy), reach = std::sqrt(c.r * w) + w;
    if (d <= 0 || std::abs(d - c.r) > std::max(1024.0, w / 4) || std::hypot(fx - a.at.x, fy - a.at.y) > reach ||
        std::hypot(fx - l.at.x, fy - l.at.y) > reach)
      continue;
    // Where either grows, it grows over ink: an arc that stops where a line goes on beside it
    // (a door's swing at its jamb) stays where it stops.
    const VrPoint foot{static_cast<vr_int>(std::lround(fx)), static_cast<vr_int>(std::lround(fy))};
    const VrPoint touch{static_cast<vr_int>(std::lround(c.cx + (fx - c.cx) * c.r / d)),
                        static_cast<vr_int>(std::lround(c.cy + (fy - c.cy) * c.r / d))};
    const double half = std::max(1.0, Width(a.record) / 10.0);
    if (image != nullptr && (!PathOnInk(image, l.at, foot, nullptr, half) || !PathOnInk(image, a.at, touch, &c, half)))
      continue;
    SetPoint(l.record, l.start, foot.x, foot.y);
    SetPoint(a.record, a.start, touch.x, touch.y);
  }
}

void Fit_fillets_between_lines(rastImage image) {
  constexpr std::uint16_t kLines = Bit(V_LINE) | Bit(V_COMPOSED_LINE), kArcs = Bit(V_ARC) | Bit(V_COMPOSED_ARC);
  if (image == nullptr) return;
  // The line that alone shares the junction of the arc's end and ends there (or the composed
  // line holding the piece there), as that end.
  auto side_at = [](V_Record* arc, bool start, FreeEnd* side) {
    V_Record* j = start ? X(arc).start_junction : X(arc).end_junction;
    if (j == nullptr || RefCount(j) != 2) return false;
    V_Record* l = Ref(j, 0) == arc ? Ref(j, 1) : Ref(j, 0);
    if (l != nullptr && V_Is_owned(l)) l = X(l).owner;
    if (l == nullptr || l == arc || !V_Type_in(l, kLines) || V_Is_owned(l) || l->cls == 255) return false;
    const bool at_start = X(l).start_junction == j;
    if (!at_start && X(l).end_junction != j) return false;
    *side = {l, at_start, at_start ? V_Start_point(l, true) : V_End_point(l, true)};
    return true;
  };
  std::vector<V_Record*> arcs;
  EachRecord(kArcs, [&](V_Record* r) {
    if (!V_Is_owned(r) && r->cls != 255) arcs.push_back(r);
  });
  for (V_Record* arc : arcs) {
    FreeEnd s, e;
    if (!side_at(arc, true, &s) || !side_at(arc, false, &e) || s.record == e.record) continue;
    // Each side touches the circle (within the stroke) near the arc's end, and runs away
    // from the arc: its far end lies off the circle, back along the side.
    const V_Circular& c = X(arc).geom.circle;
    const double w = std::max(1024.0, Width(arc) / 5.0 * 1024);
    bool sides = true;
    for (const auto& [l, at] : {std::pair{s, V_Start_point(arc, true)}, std::pair{e, V_End_point(arc, true)}}) {
      double t, fx, fy;
      const VrPoint o = l.start ? V_End_point(l.record, true) : V_Start_point(l.record, true);
      sides = sides && FootOfCentre(l, c, &t, &fx, &fy) && t > 0 &&
              std::abs(std::hypot(fx - c.cx, fy - c.cy) - c.r) <= w &&
              std::hypot(fx - at.x, fy - at.y) <= c.r / 2.0 &&
              std::abs(std::hypot(double(o.x) - c.cx, double(o.y) - c.cy) - c.r) > w;
    }
    if (!sides) continue;
    const V_LinkExtended before = X(arc);
    std::int32_t sx, sy, ex, ey;
    if (!Fit_fillet_between_sides(image, X(arc), X(s.record), X(e.record), &sx, &sy, &ex, &ey)) continue;
    // The joints move to where the sides touch the new circle, over ink.
    const FreeEnd as{arc, true, V_Start_point(arc, true)}, ae{arc, false, V_End_point(arc, true)};
    if (!InkAlong(image, as.at.x, as.at.y, sx, sy) || !InkAlong(image, ae.at.x, ae.at.y, ex, ey) ||
        !InkAlong(image, s.at.x, s.at.y, sx, sy) || !InkAlong(image, e.at.x, e.at.y, ex, ey)) {
      X(arc) = before;
      continue;
    }
    MoveEnd(as, sx, sy);
    MoveEnd(s, sx, sy);
    MoveEnd(ae, ex, ey);
    MoveEnd(e, ex, ey);
  }
  // A fillet of under 75 degrees traced as a short line between its sides: the stroke
  // partition gave each side the ink it shares with the fillet and the little left bends
  // within a pixel or two of a chord. A line between two longer lines, each alone at one of
  // its ends and ending there, the path turning the same way at both joints and by 10 to 75
  // degrees in all, becomes the fillet touching both sides when the fillet's circle fits the
  // ink along it (Fit_fillet_between_sides, from the circle touching both sides through the
  // line's middle) at least twice as well as the three lines do (sum of squares): a chamfer's
  // ink lies on its lines.
  std::vector<V_Record*> pieces;
  EachRecord(kLines | Bit(V_LINE_ARC), [&](V_Record* r) {
    if (!V_Is_owned(r) && r->cls != 255) pieces.push_back(r);
  });
  constexpr double kDeg = M_PI / 180;
  for (V_Record* m : pieces) {
    FreeEnd s, e;
    if (!side_at(m, true, &s) || !side_at(m, false, &e) || s.record == e.record || s.record == m || e.record == m)
      continue;
    const VrPoint p = V_Start_point(m, true), q = V_End_point(m, true);
    const VrPoint os = s.start ? V_End_point(s.record, true) : V_Start_point(s.record, true);
    const VrPoint oe = e.start ? V_End_point(e.record, true) : V_Start_point(e.record, true);
    const double d1x = double(p.x) - os.x, d1y = double(p.y) - os.y, dmx = double(q.x) - p.x, dmy = double(q.y) - p.y;
    const double d2x = double(oe.x) - q.x, d2y = double(oe.y) - q.y;
    const double l1 = std::hypot(d1x, d1y), lm = std::hypot(dmx, dmy), l2 = std::hypot(d2x, d2y);
    if (lm <= 0 || l1 < lm || l2 < lm) continue;
    const double t1 = std::atan2(d1x * dmy - d1y * dmx, d1x * dmx + d1y * dmy);
    const double t2 = std::atan2(dmx * d2y - dmy * d2x, dmx * d2x + dmy * d2y);
    if (t1 * t2 <= 0 || std::abs(t1 + t2) < 10 * kDeg || std::abs(t1 + t2) >= 75 * kDeg) continue;
    // The sides' carriers n . x = k (pixels), n turned into the bend; the circle touching
    // both through the line's middle, the larger (the middle lies on its near side).
    const double turn = t1 > 0 ? 1 : -1;
    auto carrier = [&](V_Record* l, double dx, double dy, double* nx, double* ny, double* k) {
      const double len = std::hypot(dx, dy);
      *nx = -turn * dy / len, *ny = turn * dx / len;
      const VrPoint a = V_Start_point(l, true);
      *k = *nx * a.x / 1024.0 + *ny * a.y / 1024.0;
    };
    double ax, ay, ak, bx, by, bk;
    carrier(s.record, d1x, d1y, &ax, &ay, &ak);
    carrier(e.record, d2x, d2y, &bx, &by, &bk);
    const double det = ax * by - ay * bx;
    if (std::abs(det) < 1e-6) continue;
    const double vx = (ak * by - bk * ay) / det, vy = (ax * bk - bx * ak) / det;
    const double wx = (by - ay) / det, wy = (ax - bx) / det;
    // The line's middle lies inside the circle by the sagitta of its chord: the point the
    // circle passes through moves that far towards the sides' meeting point.
    const double cx0 = (p.x + q.x) / 2048.0 - vx, cy0 = (p.y + q.y) / 2048.0 - vy, cl = std::hypot(cx0, cy0);
    double r0 = 0;
    for (int round = 0; round < 3 && cl > 0; ++round) {
      const double sag = round == 0 ? 0 : std::min(cl / 2, lm * lm / 1048576.0 / (8 * r0));
      const double mx = cx0 * (1 - sag / cl), my = cy0 * (1 - sag / cl);
      const double qa = wx * wx + wy * wy - 1, qb = mx * wx + my * wy, qc = mx * mx + my * my;
      const double disc = qb * qb - qa * qc;
      if (qa <= 0 || disc < 0) {
        r0 = 0;
        break;
      }
      r0 = (qb + std::sqrt(disc)) / qa;
      if (!(r0 > 0)) break;
    }
    if (!(r0 > 0)) continue;
    // The fit starts from that circle, or one of 1.4 or 0.7 times its radius: a short
    // line's ends, where junction processing put them, tell the middle a pixel or two off.
    V_LinkExtended fillet = X(m);
    std::int32_t sx, sy, ex, ey;
    std::vector<std::pair<double, double>> ink;
    bool fitted = false;
    for (const double f : {1.0, 1.4, 0.7}) {
      const double r1 = r0 * f;
      fillet.geom.circle.cx = static_cast<vr_int>(std::lround((vx + r1 * wx) * 1024));
      fillet.geom.circle.cy = static_cast<vr_int>(std::lround((vy + r1 * wy) * 1024));
      fillet.geom.circle.r = static_cast<vr_int>(std::lround(r1 * 1024));
      fitted = Fit_fillet_between_sides(image, fillet, X(s.record), X(e.record), &sx, &sy, &ex, &ey, &ink, false);
      if (fitted) break;
    }
    if (!fitted) continue;
    // The fillet against the three lines, over the fillet's ink.
    const double cx = fillet.geom.circle.cx / 1024.0, cy = fillet.geom.circle.cy / 1024.0;
    const double cr = fillet.geom.circle.r / 1024.0;
    auto segment = [](double px, double py, VrPoint a, VrPoint b) {
      const double ax0 = a.x / 1024.0, ay0 = a.y / 1024.0, dx = b.x / 1024.0 - ax0, dy = b.y / 1024.0 - ay0;
      const double l2 = dx * dx + dy * dy;
      const double t = l2 > 0 ? std::clamp(((px - ax0) * dx + (py - ay0) * dy) / l2, 0.0, 1.0) : 0;
      return std::hypot(px - ax0 - t * dx, py - ay0 - t * dy);
    };
    double on_arc = 0, on_lines = 0;
    for (const auto& [x, y] : ink) {
      on_arc += std::pow(std::hypot(x - cx, y - cy) - cr, 2);
      on_lines += std::pow(std::min({segment(x, y, os, p), segment(x, y, p, q), segment(x, y, q, oe)}), 2);
    }
    if (2 * on_arc > on_lines) continue;
    if (!InkAlong(image, s.at.x, s.at.y, sx, sy) || !InkAlong(image, e.at.x, e.at.y, ex, ey)) continue;
    Change_type_in_scan_object(m, V_Type(m) == V_COMPOSED_LINE ? V_COMPOSED_ARC : V_ARC);
    X(m).geom.circle = fillet.geom.circle;
    MoveEnd({m, true, p}, sx, sy);
    MoveEnd(s, sx, sy);
    MoveEnd({m, false, q}, ex, ey);
    MoveEnd(e, ex, ey);
    // An arc runs from its end round to its start, angles growing (y down).
    const double as = std::atan2(sy / 1024.0 - cy, sx / 1024.0 - cx), ae = std::atan2(ey / 1024.0 - cy, ex / 1024.0 - cx);
    if (std::remainder(as - ae, 2 * M_PI) < 0) Reverse_link(m);
  }
}
