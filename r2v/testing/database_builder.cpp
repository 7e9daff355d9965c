/*
 * Builds result records field by field in pixel form, then checks how they refer to each other.
 * Each link's ideal stroke is sampled into pixels, which fill the accumulator that line fits and
 * composed sums read. The record is then put into the current object's chain and its junctions are
 * given references to it. Builder and checks share the library's global object list: the
 * constructor swaps in a fresh one and the destructor puts the old one back. Build junctions
 * first, then links, then the composed records, polylines and crossovers over them, and convert
 * last.
 */
#include "database_builder.h"

#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

#include "database/block_pool.h"
#include "database/integer_geometry.h"
#include "junctions/junctions.h"
#include "vectorise/least_squares.h"

namespace vrtest {

namespace {

// Coordinates are cut to 16 bits, so pixels must lie in 0 to 65535. The caller stores the
// accumulator in a record.
V_Regres* StrokeOf(const std::vector<Px>& pixels) {
  V_Regres* acc = V_Create_regres();
  for (Px p : pixels) Add_regres_point(acc, static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y));
  return acc;
}

// Takes one pixel per step along the longer axis, both ends included. From (0,0) to (4,2) n is 4,
// giving (0,0), (1,1), (2,1), (3,2), (4,2). Equal ends give n = 0 and a single pixel, and the test
// on n avoids dividing by zero.
std::vector<Px> SegmentPixels(Px a, Px b) {
  const int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
  std::vector<Px> out;
  for (int i = 0; i <= n; ++i) {
    const double t = n == 0 ? 0 : static_cast<double>(i) / n;
    out.push_back(
        {static_cast<int>(std::lround(a.x + (b.x - a.x) * t)), static_cast<int>(std::lround(a.y + (b.y - a.y) * t))});
  }
  return out;
}

// The sine is added to y, so 90 degrees gives (c.x, c.y + r), which is below the centre where y
// runs down.
Px OnCircle(Px c, int r, double degrees) {
  const double a = degrees * M_PI / 180;
  return {static_cast<int>(std::lround(c.x + r * std::cos(a))), static_cast<int>(std::lround(c.y + r * std::sin(a)))};
}

// Uses about one step per pixel of arc length, at least two: r = 10 over 90 degrees is 15.7 long,
// so 16 steps and 17 points. Rounding can yield the same pixel twice in a row, and both copies
// count in the accumulator.
std::vector<Px> ArcPixels(Px c, int r, double a0, double a1) {
  const int steps = std::max(2, static_cast<int>(std::ceil(r * (a1 - a0) * M_PI / 180)));
  std::vector<Px> out;
  for (int i = 0; i <= steps; ++i) out.push_back(OnCircle(c, r, a0 + (a1 - a0) * i / steps));
  return out;
}

// The accumulator must be filled before this runs, and the record must still be in pixel form.
void FitLine(V_Record* r) {
  Line_fit_result fit{};
  Fit_regres_line(r->u.link.regres, 0, &fit);
  r->u.link.geom.line = {fit.x, fit.y, fit.dx, fit.dy};
}

}  // namespace

// Filling the first null slot keeps the owners free of gaps, a rule TopologyProblems checks.
void DbBuilder::AddOwner(V_Record* piece, V_Record* owner) {
  for (auto& slot : piece->u.link.owner) {
    if (slot == nullptr) {
      slot = owner;
      break;
    }
  }
  piece->type |= V_OWNED;
}

// The global list head and current object are saved before the list is emptied, so the new object
// starts a list of its own. Builders that overlap in time must end in reverse order for the saved
// values to fit.
DbBuilder::DbBuilder() {
  saved_first_ = V_Get_object_anchor()->next;
  saved_current_ = V_Get_current_object();
  db_ = vrCreateVrDatabaseHandle();
  V_Set_first_object(nullptr);
  object_ = V_Create_object();
  V_Set_current_object(object_);
  db_->objects = object_;
}

// The list head is read again from the anchor because AddObject changes the database's object
// field. The saved globals go back only after the free, so that the anchor is not left on freed
// objects.
DbBuilder::~DbBuilder() {
  db_->objects = V_Get_object_anchor()->next;
  V_Scan_end();
  vrFreeVrDatabase(db_);
  V_Set_first_object(saved_first_);
  V_Set_current_object(saved_current_);
}

// object() goes on returning the first object; only the current object, which receives new
// records, changes.
V_Record* DbBuilder::AddObject() {
  V_Record* o = V_Create_object();
  V_Set_current_object(o);
  db_->objects = o;
  return o;
}

V_Record* DbBuilder::Blob(int x, int y, int width) { return Junction(V_BLOB, x, y, width); }
V_Record* DbBuilder::Node(int x, int y, int width) { return Junction(V_NODE, x, y, width); }

// Blobs are filled through the node view as well, and TopologyProblems reads their centres the
// same way.
V_Record* DbBuilder::Junction(std::int16_t type, int x, int y, int width) {
  V_Record* j = V_Create_record(type);
  j->u.node.cx = x;
  j->u.node.cy = y;
  j->u.node.width = static_cast<std::uint16_t>(width);
  V_Link_record(j);
  return j;
}

// A null junction is skipped, so a link can be built with an open end, which TopologyProblems then
// reports. On a node the first reference takes link[0] and the next link[1]; a blob's references
// go through the library call. Called twice with the same pair, it records both ends of a loop.
void DbBuilder::Attach(V_Record* junction, V_Record* link) {
  if (junction == nullptr) return;
  if (V_Type(junction) == V_NODE) {
    V_Record** slot = junction->u.node.link[0] == nullptr ? &junction->u.node.link[0] : &junction->u.node.link[1];
    *slot = link;
  } else {
    V_Add_topo_ref(junction, link);
  }
}

V_Record* DbBuilder::Line(V_Record* s, V_Record* e, Px a, Px b, int width, std::int16_t type) {
  V_Record* r = V_Create_record(type);
  V_LinkPixel& l = r->u.link;
  l.width = static_cast<std::uint16_t>(width);
  l.start_junction = s;
  l.end_junction = e;
  l.sx = static_cast<std::uint16_t>(a.x);
  l.sy = static_cast<std::uint16_t>(a.y);
  l.ex = static_cast<std::uint16_t>(b.x);
  l.ey = static_cast<std::uint16_t>(b.y);
  l.regres = StrokeOf(SegmentPixels(a, b));
  l.pntlength = static_cast<std::uint16_t>(l.regres->count);
  // This type keeps a circle rather than a line: the midpoint of the ends in integer division,
  // with radius 0. Ends (0,0) and (10,5) give the centre (5,2).
  if (type == V_LINE_ARC) {
    l.geom.circle = {(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
  } else {
    FitLine(r);
  }
  V_Link_record(r);
  Attach(s, r);
  Attach(e, r);
  return r;
}

V_Record* DbBuilder::Arc(V_Record* s, V_Record* e, Px centre, int r, double a0, double a1, int width,
                         std::int16_t type) {
  V_Record* rec = V_Create_record(type);
  V_LinkPixel& l = rec->u.link;
  l.width = static_cast<std::uint16_t>(width);
  l.start_junction = s;
  l.end_junction = e;
  // The ends come from the same rounding as the accumulated pixels, so the stored end points lie
  // on the drawn stroke.
  const Px p0 = OnCircle(centre, r, a0), p1 = OnCircle(centre, r, a1);
  l.sx = static_cast<std::uint16_t>(p0.x);
  l.sy = static_cast<std::uint16_t>(p0.y);
  l.ex = static_cast<std::uint16_t>(p1.x);
  l.ey = static_cast<std::uint16_t>(p1.y);
  l.regres = StrokeOf(ArcPixels(centre, r, a0, a1));
  l.pntlength = static_cast<std::uint16_t>(l.regres->count);
  l.geom.circle = {centre.x, centre.y, r};
  V_Link_record(rec);
  Attach(s, rec);
  Attach(e, rec);
  return rec;
}

// Passing j as both ends makes Arc attach the record twice, the two references TopologyProblems
// asks of a loop.
V_Record* DbBuilder::Circle(V_Record* j, Px centre, int r, double a0, int width) {
  return Arc(j, j, centre, r, a0, a0 + 360, width, V_CIRCLE);
}

// Needs at least one piece. The start is taken from the first piece and the end from the last
// without regard to direction, so every piece must already run from the composed record's start to
// its end. The junctions get no reference to the new record: they hold its pieces instead.
V_Record* DbBuilder::Compose(std::int16_t type, const std::vector<V_Record*>& pieces) {
  V_Record* c = V_Create_record(type);
  V_LinkPixel& l = c->u.link;
  V_Record* first = pieces.front();
  V_Record* last = pieces.back();
  l.width = first->u.link.width;
  l.start_junction = first->u.link.start_junction;
  l.end_junction = last->u.link.end_junction;
  l.sx = first->u.link.sx;
  l.sy = first->u.link.sy;
  l.ex = last->u.link.ex;
  l.ey = last->u.link.ey;
  l.regres = V_Create_regres();
  for (V_Record* p : pieces) {
    // The running sum is both input and output, so the accumulator ends up with the pixels of
    // every piece, and a pixel shared by two neighbours counts twice.
    Sum_regres(l.regres, p->u.link.regres, l.regres);
    AddOwner(p, c);
  }
  l.pntlength = static_cast<std::uint16_t>(l.regres->count);
  if (type == V_COMPOSED_ARC || type == V_COMPOSED_CIRCLE) {
    // The circle is copied, not refitted, so the pieces should all lie on the first one's circle.
    l.geom.circle = first->u.link.geom.circle;
  } else {
    FitLine(c);
  }
  V_Link_record(c);
  return c;
}

// Needs k of at least 1 and at least k points, since the member lines take the first and last k of
// them.
V_Record* DbBuilder::Curve(V_Record* s, V_Record* e, const std::vector<Px>& points, int width, int k) {
  V_Record* c = V_Create_record(V_CURVE);
  V_LinkPixel& l = c->u.link;
  const int n = static_cast<int>(points.size());
  l.width = static_cast<std::uint16_t>(width);
  l.start_junction = s;
  l.end_junction = e;
  l.sx = static_cast<std::uint16_t>(points.front().x);
  l.sy = static_cast<std::uint16_t>(points.front().y);
  l.ex = static_cast<std::uint16_t>(points.back().x);
  l.ey = static_cast<std::uint16_t>(points.back().y);
  l.pntlength = static_cast<std::uint16_t>(n);
  l.geom.curve.npoints = n;
  V_Points** tail = &l.geom.curve.points;
  void* back = c;
  // Points are stored in linked blocks, x in the low 16 bits and y in the high 16: (3,2) becomes 3
  // + 2 * 65536 = 131075. The first block's back pointer names the curve itself, later ones the
  // block before. The last block may be partly filled, and npoints tells where the points end.
  for (int i = 0; i < n; i += V_CURVE_BLOCK_POINTS) {
    auto* block = static_cast<V_Points*>(V_Calloc(1, sizeof(V_Points)));
    for (int k2 = 0; k2 < V_CURVE_BLOCK_POINTS && i + k2 < n; ++k2) {
      block->pnt[k2] =
          static_cast<std::uint32_t>(points[i + k2].x) | (static_cast<std::uint32_t>(points[i + k2].y) << 16);
    }
    block->back = back;
    back = block;
    *tail = block;
    tail = &block->next;
  }
  // A member line starts at the curve record and ends at the real junction, so both members run
  // outwards. With 10 points and k = 3, the first goes from point 2 to point 0 and the last from
  // point 7 to point 9. Members are not linked into an object chain; they are reached only through
  // the curve.
  auto member = [&](Px from, Px to, V_Record* junction, const std::vector<Px>& pixels) {
    V_Record* m = V_Create_record(V_LINE);
    V_LinkPixel& ml = m->u.link;
    ml.width = static_cast<std::uint16_t>(width);
    ml.start_junction = c;
    ml.end_junction = junction;
    ml.sx = static_cast<std::uint16_t>(from.x);
    ml.sy = static_cast<std::uint16_t>(from.y);
    ml.ex = static_cast<std::uint16_t>(to.x);
    ml.ey = static_cast<std::uint16_t>(to.y);
    ml.regres = StrokeOf(pixels);
    FitLine(m);
    return m;
  };
  l.geom.curve.first_line = member(points[k - 1], points[0], s, std::vector<Px>(points.begin(), points.begin() + k));
  l.geom.curve.last_line = member(points[n - k], points[n - 1], e, std::vector<Px>(points.end() - k, points.end()));
  l.geom.curve.first_piece_points = k;
  l.geom.curve.last_piece_points = k;
  V_Link_record(c);
  Attach(s, c);
  Attach(e, c);
  return c;
}

// Needs at least one member and a direction for each, as the two lists are walked in step.
V_Record* DbBuilder::Polyline(std::initializer_list<V_Record*> members, std::initializer_list<bool> forward) {
  V_Record* poly = V_Create_record(V_POLYLINE);
  V_Listlink* first = nullptr;
  V_Listlink* prev = nullptr;
  auto dir = forward.begin();
  for (V_Record* m : members) {
    V_Listlink* l = V_Create_listlink();
    l->member = m;
    l->flags = *dir++ ? V_MEMBER_FORWARD : 0;
    m->u.link.member_link = l;
    m->u.link.polyline_owner = poly;
    m->type |= 0x0800;
    if (first == nullptr) first = l;
    if (prev != nullptr) {
      prev->next = l;
      l->prev = prev;
    }
    prev = l;
  }
  // Closes the list into a ring in both directions; a single member becomes its own neighbour.
  prev->next = first;
  first->prev = prev;
  V_LinkPixel& pl = poly->u.link;
  pl.geom.members.first = first;
  pl.geom.members.count = static_cast<std::int32_t>(members.size());
  V_Record* m0 = first->member;
  V_Record* m1 = prev->member;
  // A member that runs backwards enters the polyline at its own end, so its start and end swap
  // roles. If the first member is reversed, the polyline starts at that member's end junction and
  // end point.
  const bool f0 = first->flags & V_MEMBER_FORWARD, f1 = prev->flags & V_MEMBER_FORWARD;
  pl.start_junction = f0 ? m0->u.link.start_junction : m0->u.link.end_junction;
  pl.sx = f0 ? m0->u.link.sx : m0->u.link.ex;
  pl.sy = f0 ? m0->u.link.sy : m0->u.link.ey;
  pl.end_junction = f1 ? m1->u.link.end_junction : m1->u.link.start_junction;
  pl.ex = f1 ? m1->u.link.ex : m1->u.link.sx;
  pl.ey = f1 ? m1->u.link.ey : m1->u.link.sy;
  pl.width = m0->u.link.width;
  V_Link_record(poly);
  return poly;
}

// Each link must meet the blob at one end: an end that is not the start is taken to be the end
// junction. The nodes and the vector are not put into object chains and are reached only through
// the crossover.
V_Record* DbBuilder::Crossover(V_Record* blob, V_Record* link1, V_Record* link2, Px a, Px b) {
  V_Record* vec = V_Create_record(V_LINE);
  V_Record* n1 = V_Create_record(V_NODE);
  V_Record* n2 = V_Create_record(V_NODE);
  for (auto [node, at, l0, l1] : {std::tuple{n1, a, link1, vec}, std::tuple{n2, b, vec, link2}}) {
    node->u.node.width = 10;
    node->u.node.cx = at.x;
    node->u.node.cy = at.y;
    node->u.node.link[0] = l0;
    node->u.node.link[1] = l1;
  }
  V_LinkPixel& v = vec->u.link;
  v.width = 10;
  v.start_junction = n1;
  v.end_junction = n2;
  v.sx = static_cast<std::uint16_t>(a.x);
  v.sy = static_cast<std::uint16_t>(a.y);
  v.ex = static_cast<std::uint16_t>(b.x);
  v.ey = static_cast<std::uint16_t>(b.y);
  v.regres = StrokeOf(SegmentPixels(a, b));
  FitLine(vec);
  // Moves each link's blob end to its node, then drops the blob's references to the link, so that
  // both sides still agree. The links' end coordinates stay as they were.
  for (auto [link, node] : {std::pair{link1, n1}, std::pair{link2, n2}}) {
    V_LinkPixel& l = link->u.link;
    if (l.start_junction == blob) {
      l.start_junction = node;
    } else {
      l.end_junction = node;
    }
    V_Remove_topo_references(blob, link);
  }
  V_Record* c = V_Create_record(V_CROSSOVER);
  c->u.cross.link1 = link1;
  c->u.cross.ivec = vec;
  c->u.cross.link2 = link2;
  c->u.cross.blob = blob;
  c->u.cross.width = 10;
  V_Link_record(c);
  // Attached twice, so the blob names the crossover once for each of the two links it gave up.
  Attach(blob, c);
  Attach(blob, c);
  return c;
}

// Owners are selected first because a pixel record has several owner slots and an extended one a
// single owner. The building methods write the pixel form, so call this after the last of them.
void DbBuilder::Convert() {
  Select_dominant_owners();
  Convert_db_to_extended_integer();
  db_->extended = 1;
}

// Walks the global object list, so it sees the objects of the builder in use. The type is used
// directly as a chain index and must be below V_OBJECT_CHAINS.
std::vector<V_Record*> RecordsOfType(int type) {
  std::vector<V_Record*> out;
  for (V_Record* o = V_Get_object_anchor()->next; o != nullptr; o = o->next) {
    for (V_Record* r = o->u.object.chain[type]; r != nullptr; r = r->next) out.push_back(r);
  }
  return out;
}

// A node always yields two entries, null for an unused slot; a blob yields as many as it counts. A
// loop appears twice.
std::vector<V_Record*> Links(V_Record* junction) {
  std::vector<V_Record*> out;
  const int n = V_Type(junction) == V_BLOB ? junction->u.blob.nlinks : 2;
  for (int i = 0; i < n; ++i) out.push_back(V_Get_topo_ref(junction, static_cast<std::int16_t>(i)));
  return out;
}

// The first pass gathers every reachable record, and only then are references tested, since a
// record may name one from a later chain or object.
std::vector<std::string> TopologyProblems() {
  std::vector<std::string> problems;
  std::set<const V_Record*> live;
  std::vector<V_Record*> junctions, links, lists;
  auto name = [](const V_Record* r) {
    std::ostringstream s;
    s << "type " << (r != nullptr ? V_Type(r) : -1) << " @" << static_cast<const void*>(r);
    return s.str();
  };
  for (int type = 0; type < V_OBJECT_CHAINS; ++type) {
    for (V_Record* r : RecordsOfType(type)) {
      live.insert(r);
      if (V_Type(r) != type) problems.push_back(name(r) + " in chain " + std::to_string(type));
      if (type == V_BLOB || type == V_NODE) junctions.push_back(r);
      if (type == V_POLYLINE || type == V_LINESTYLE) lists.push_back(r);
      if ((type >= V_LINE && type <= V_COMPOSED_CIRCLE && type != V_POLYLINE) || type == V_CONNECTOR) {
        links.push_back(r);
      }
      // Member lines stand in no chain, so they are added by hand; which view to read depends on
      // the record's form.
      if (type == V_CURVE) {
        const bool ext = V_Is_extended(r);
        live.insert(ext ? r->u.xlink.geom.curve.first_line : r->u.link.geom.curve.first_line);
        live.insert(ext ? r->u.xlink.geom.curve.last_line : r->u.link.geom.curve.last_line);
      }
      if (type == V_CROSSOVER && r->u.cross.ivec != nullptr) {
        V_Record* v = r->u.cross.ivec;
        live.insert(v);
        // The crossover's inner nodes are in no chain either. Adding them to the junctions gives
        // them the same checks as the others.
        for (V_Record* n : {v->u.link.start_junction, v->u.link.end_junction}) {
          live.insert(n);
          junctions.push_back(n);
        }
      }
    }
  }
  auto in_range = [](const V_Record* r, std::int64_t v) {
    return v >= 0 && v <= (V_Is_extended(r) ? VR_COORD_MAX : 65535);
  };
  for (V_Record* j : junctions) {
    if (!in_range(j, j->u.node.cx) || !in_range(j, j->u.node.cy)) problems.push_back(name(j) + " centre out of range");
    if (V_Type(j) == V_BLOB) {
      int have = 0;
      for (V_Continue* c = j->u.blob.cont; c != nullptr; c = c->next) ++have;
      const int n = j->u.blob.nlinks;
      // A blob holds 11 links itself and 19 in each continue record, rounded up: 11 links need
      // none, 12 to 30 need one, 31 need two.
      const int need = n > 11 ? (n - 11 + 18) / 19 : 0;
      if (have != need) problems.push_back(name(j) + " holds " + std::to_string(have) + " continue records");
    }
    for (V_Record* r : Links(j)) {
      if (r == nullptr) {
        problems.push_back(name(j) + " holds a null link");
        continue;
      }
      if (live.count(r) == 0) {
        problems.push_back(name(j) + " holds dead " + name(r));
        continue;
      }
      if (V_Type(r) == V_CROSSOVER) {
        if (r->u.cross.blob != j) problems.push_back(name(r) + " does not name its blob " + name(j));
        continue;
      }
      // A link named an odd number of times must have this junction as an end. An even count, such
      // as a loop's two, passes here; the pass over the links below checks loops from their own
      // side.
      int c = 0;
      for (V_Record* q : Links(j)) c += q == r;
      if (c % 2 == 1 && r->u.link.start_junction != j && r->u.link.end_junction != j) {
        problems.push_back(name(r) + " does not point back to " + name(j));
      }
    }
  }
  for (V_Record* l : links) {
    const bool ext = V_Is_extended(l);
    V_Record* ends[2] = {l->u.link.start_junction, l->u.link.end_junction};
    for (V_Record* j : ends) {
      if (j == nullptr || live.count(j) == 0 || (V_Type(j) != V_BLOB && V_Type(j) != V_NODE)) {
        problems.push_back(name(l) + " names a dead or missing junction");
        continue;
      }
      if (V_Type_in(l, V_COMPOSED_TYPES)) continue;  // junctions hold a composed record's pieces
      int c = 0;
      for (V_Record* q : Links(j)) c += q == l;
      // A loop must be held twice, once for each end; other links once at each junction.
      if (c < (ends[0] == ends[1] ? 2 : 1)) problems.push_back(name(j) + " does not hold " + name(l));
    }
    const VrPoint s = V_Start_point(l, ext), e = V_End_point(l, ext);
    if (!in_range(l, s.x) || !in_range(l, s.y) || !in_range(l, e.x) || !in_range(l, e.y)) {
      problems.push_back(name(l) + " end out of range");
    }
    std::vector<V_Record*> owners;
    if (ext) {
      if (l->u.xlink.piece_type != 0) problems.push_back(name(l) + " keeps split pieces");
      if (l->u.xlink.owner != nullptr) owners.push_back(l->u.xlink.owner);
    } else {
      for (int i = 0; i < V_PIXEL_OWNERS; ++i) {
        if (l->u.link.owner[i] != nullptr) {
          // Slots A, null, B are reported at B, because the slot before it is empty.
          if (i > 0 && l->u.link.owner[i - 1] == nullptr) problems.push_back(name(l) + " has a gap in its owners");
          owners.push_back(l->u.link.owner[i]);
        }
      }
    }
    for (V_Record* o : owners) {
      if (live.count(o) == 0 || !V_Type_in(o, V_COMPOSED_TYPES))
        problems.push_back(name(l) + " owned by dead " + name(o));
    }
    if (V_Type(l) == V_CURVE) {
      for (bool first : {true, false}) {
        V_Record* m = ext ? (first ? l->u.xlink.geom.curve.first_line : l->u.xlink.geom.curve.last_line)
                          : (first ? l->u.link.geom.curve.first_line : l->u.link.geom.curve.last_line);
        if (m == nullptr || m->u.link.start_junction != l || m->u.link.end_junction != ends[first ? 0 : 1]) {
          problems.push_back(name(l) + " member line disagrees with its curve");
        }
      }
    }
  }
  for (V_Record* p : lists) {
    const V_MemberList& list = V_Members(p);
    int n = 0;
    V_Listlink* l = list.first;
    // The bound ends the walk on a ring that never returns to its first link. An intact list of
    // three stops with n = 3 on coming back to the first; an empty one leaves n at 0.
    while (l != nullptr && n <= list.count + 1) {
      ++n;
      if (l->next == nullptr || l->next->prev != l) {
        problems.push_back(name(p) + " member list broken");
        break;
      }
      if (live.count(l->member) == 0) problems.push_back(name(p) + " lists dead " + name(l->member));
      if (l->member != nullptr && V_Member_link(l->member) != l) {
        problems.push_back(name(l->member) + " does not name its list link");
      }
      l = l->next;
      if (l == list.first) break;
    }
    if (n != list.count)
      problems.push_back(name(p) + " counts " + std::to_string(list.count) + " members of " + std::to_string(n));
  }
  return problems;
}

}  // namespace vrtest
