/*
 * Turns scanned seed records into polylines in four stages: grow a chain from both ends of a seed,
 * put its members in walking order, cut it where the width class changes, and build one polyline
 * for each run of two or more. A step outward follows a stored continuation or, failing that, a
 * candidate that picks the current member in return. The type mask set at the start of a pass is
 * what the candidate search reads back, and width classes must be installed before a pass, because
 * the cutting stage raises an error without them. Building rewires junctions, ownership and member
 * rings, so their back references have to change together.
 */
#include "vectorise/map_composition.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "desegment/record_combining.h"
#include "database/engine_context.h"
#include "database/database.h"
#include "desegment/vector_desegmentation.h"
#include "desegment/direction_vectors.h"
#include "jobs/error_log.h"
#include "database/integer_geometry.h"
#include "desegment/locational_tree.h"
#include "vectorise/least_squares.h"

namespace {

// Size of the candidate array in Find_chain_candidate; Collect_candidates refuses further records
// once it is reached.
constexpr int kMaxCandidates = 30;
constexpr int kMaxLength = 32767;
// In fifths of a pixel like the other widths, so 10 is two pixels.
constexpr int kConnectorWidth = 10;
constexpr int kInternal63 = 63;

// While growing, members holds the seed, then the start-side records from the seed outward, then
// the end-side records. With A and B found at the start and C at the end, it reads S A B C and
// start_side is 3; turning round the first three gives the walking order B A S C.
struct Chain {
  V_Record* start_junction;
  V_Record* end_junction;
  std::int32_t length;
  int count;
  // Number of members, seed included, once the start side has finished growing.
  int start_side;
  V_Record* members[VR_CHAIN_MAX_MEMBERS];
  int forward[VR_CHAIN_MAX_MEMBERS];  // 1: walked from its start junction
};

// The leading candidate of one search. When ambiguous is set, Find_chain_candidate returns nothing
// rather than this record.
struct Best {
  V_Record* record = nullptr;
  bool from_start = false;
  std::int32_t value = 0;
  bool ambiguous = false;
};

V_LinkPixel& L(V_Record* r) { return r->u.link; }
VrPoint Start(V_Record* r) { return V_Start_point(r, false); }
VrPoint End(V_Record* r) { return V_End_point(r, false); }
VrPoint EndAt(V_Record* r, bool at_start) { return at_start ? Start(r) : End(r); }
V_Record* JunctionAt(V_Record* r, bool at_start) { return at_start ? L(r).start_junction : L(r).end_junction; }
int Length(V_Record* r) { return L(r).pntlength; }
// Whole pixels, rounded down, so a width below 5 gives 0; callers that divide by the result must
// rule that out first.
int PixelWidth(V_Record* r) { return L(r).width / 5; }
double Sq(double v) { return v * v; }
double DistSq(VrPoint a, VrPoint b) { return Sq(a.x - b.x) + Sq(a.y - b.y); }

// A null junction counts as 0, so it fails the "exactly one link" test that gap mode uses for free
// ends. A node counts as two links.
int LinkCount(V_Record* j) {
  if (j == nullptr) return 0;
  return V_Type(j) == V_NODE ? 2 : j->u.blob.nlinks;
}

bool InChain(V_Record* const* chain, int count, V_Record* r) {
  return std::find(chain, chain + count, r) != chain + count;
}

// An owner of type V_LINESTYLE does not count, so such a record may still join a chain.
bool InPolyline(V_Record* r) {
  V_Record* owner = L(r).polyline_owner;
  return owner != nullptr && V_Type(owner) != V_LINESTYLE;
}

// The point further in from an end (Set_direction_vector's second point) and the end itself.
void DirectionAt(V_Record* r, bool at_start, VrPoint* end, VrPoint* inner) {
  std::uint16_t x1, y1, x2, y2;
  Set_direction_vector(at_start ? 1 : 0, r, &x1, &y1, &x2, &y2);
  *end = {x1, y1};
  *inner = {x2, y2};
}

std::int32_t AngleDiff(V_Record* a, bool a_start, V_Record* b, bool b_start) {
  return Direction_angle_diff(a, a_start ? 1 : 0, b, b_start ? 1 : 0);
}

// Gap mode: whether c's nearer end lies within reach of m's end; the end c touches with.
bool Ends_within_reach(V_Record* m, bool m_start, V_Record* c, bool* c_start) {
  const std::int64_t s = L(m).width + L(c).width;
  // The larger of two squared distances: the summed widths in pixels, or the diagonal of a square
  // whose side is the mean width plus 2. Widths 20 and 20 give s = 40, so max(8², 2·6²) = 72,
  // about 8.5 pixels; for thin lines the second term wins, for 50 and 50 the first does (400
  // against 288).
  const double reach = std::max<double>(Sq(static_cast<double>(s / 5)), 2 * Sq(static_cast<double>(s / 10 + 2)));
  const VrPoint p = EndAt(m, m_start);
  const double ds = DistSq(p, Start(c)), de = DistSq(p, End(c));
  if (ds > reach && de > reach) return false;
  *c_start = ds <= reach && ds <= de;
  return true;
}

// Junction mode: whether c, touching junction j, plausibly continues m's end there.
bool Continuation_plausible(V_Record* j, V_Record* m, bool m_start, V_Record* c, bool* c_start) {
  // The mean width of the two records in pixels. Widths 20 and 30 give d = 5, so near is 25 and
  // limit is 125, both squared distances.
  const std::int64_t d = (static_cast<std::int64_t>(L(m).width) + L(c).width) / 10;
  const double near = static_cast<double>(d * d), limit = 5 * near;
  // A record with both ends on one junction cannot be told apart by junction, so the end nearer to
  // m's end is taken as the touching one.
  if (L(c).start_junction != L(c).end_junction) {
    *c_start = L(c).start_junction == j;
  } else {
    const VrPoint p = EndAt(m, m_start);
    *c_start = DistSq(Start(c), p) < DistSq(End(c), p);
  }
  VrPoint p0, p1, c0, c1;
  DirectionAt(m, m_start, &p0, &p1);
  DirectionAt(c, *c_start, &c0, &c1);
  vr_int ix = 0, iy = 0;
  const bool crossing = intersect_lines_2pt(p1.x, p1.y, p0.x, p0.y, c0.x, c0.y, c1.x, c1.y, &ix, &iy) == 1;
  bool bm = false, bc = false;
  if (crossing) {
    // Crossing carriers that share the same end point are accepted at once, without any distance
    // or angle test.
    if (p0.x == c0.x && p0.y == c0.y) return true;
    bm = Point_not_beyond(ix, iy, p0.x, p0.y, p1.x, p1.y) != 0;
    bc = Point_not_beyond(ix, iy, c0.x, c0.y, c1.x, c1.y) != 0;
    const double dm = DistSq({ix, iy}, p0), dc = DistSq({ix, iy}, c0);
    // Where the crossing point is beyond both ends, the two records run towards a common corner
    // and are accepted at any distance. An end that the crossing is not beyond must lie within one
    // mean width of it.
    if (!bm && !bc) return true;
    if (bm && bc && dm <= near && dc <= near) return true;
    if (bm && !bc && dm <= near) return true;
    if (bc && !bm && dc <= near) return true;
  }
  // What remains passes only if nearly straight: the angle between the two directions must exceed
  // 150 degrees, with 180 meaning straight on. The sideways offset is then tested against limit.
  if (AngleDiff(m, m_start, c, *c_start) <= VR_ANGLE_150) return false;
  const double em = static_cast<std::int64_t>(dist_sq_to_line_2pt(p0.x, p0.y, c0.x, c0.y, c1.x, c1.y));
  const double ec = static_cast<std::int64_t>(dist_sq_to_line_2pt(c0.x, c0.y, p0.x, p0.y, p1.x, p1.y));
  if (crossing) {
    if (bm && bc) return false;
    if (bm) return em <= limit;
    if (bc) return ec <= limit;
    return false;
  }
  // Without a crossing point there is no side to choose, so it is enough that one end lies close
  // to the other record's line.
  return em <= limit || ec <= limit;
}

// Whether x lies wholly at least as near to p as y's touching end.
bool Candidate_end_not_nearer(V_Record* x, bool x_start, V_Record* y, bool y_start, VrPoint p) {
  if (V_Type(x) == V_POLYLINE || (V_Type(x) == V_CURVE && Length(x) > 10)) return false;
  // Compares x's far end with y's touching end. If x reaches from 1 to 3 pixels away from p and y
  // starts at 4, then 9 <= 16 and x fits in between, so it has to come before y in a chain.
  const VrPoint far = x_start ? End(x) : Start(x);
  const VrPoint touch = y_start ? Start(y) : End(y);
  return DistSq(p, far) <= DistSq(p, touch);
}

// Position goes before angle: a candidate lying between p and the other one wins whatever its
// value. Only when neither lies in front of the other are the values compared.
void Keep_best_candidate(Best& best, V_Record* c, bool c_start, std::int32_t value, std::int32_t angle_b, VrPoint p) {
  if (best.record == nullptr) {
    best = {c, c_start, value, false};
    return;
  }
  if (Candidate_end_not_nearer(c, c_start, best.record, best.from_start, p)) {
    best.record = c;
    best.from_start = c_start;
    best.value = value;
    return;
  }
  if (Candidate_end_not_nearer(best.record, best.from_start, c, c_start, p)) return;
  // Values within angle_b of each other are too close to choose between: with a band of 20
  // degrees, 170 and 155 are ambiguous. The subtraction is done in 64 bits so that it cannot
  // overflow.
  best.ambiguous = std::abs(static_cast<std::int64_t>(value) - best.value) <= angle_b;
  if (value > best.value) {
    best.record = c;
    best.from_start = c_start;
    best.value = value;
  }
}

// Junction mode: a candidate at j as itself, or an owned piece as its one owner at j.
V_Record* Chain_candidate_at(V_Record* j, V_Record* r) {
  // An unowned record, or one with a polyline_owner, is returned as it is. Otherwise the one owner
  // touching j takes its place; with no such owner, or with two, the piece gives no candidate.
  if (!V_Is_owned(r) || L(r).polyline_owner != nullptr) return r;
  V_Record* found = nullptr;
  for (V_Record* owner : L(r).owner) {
    if (owner == nullptr) break;
    if (L(owner).start_junction != j && L(owner).end_junction != j) continue;
    if (found != nullptr) return nullptr;
    found = owner;
  }
  return found;
}

// Fills out, which must have room for kMaxCandidates, and returns the count. The type mask comes
// from Get_deseg_types, so it must be set beforehand. Duplicates are dropped because several
// pieces at a junction can lead to the same owner.
int Collect_candidates(V_Record* j, V_Record* m, bool m_start, int gap, V_Record* const* chain, int count,
                       V_Record** out) {
  const std::uint16_t mask = Get_deseg_types();
  int n = 0;
  auto take = [&](V_Record* r) {
    if (r == nullptr || n >= kMaxCandidates || !V_Type_in(r, mask) || InChain(chain, count, r)) return;
    if (std::find(out, out + n, r) != out + n) return;
    out[n++] = r;
  };
  if (gap != 0) {
    VrPoint window[5];
    int corners = 0;
    const VrPoint p = EndAt(m, m_start);
    // The window size is four pixel widths of m: a width of 25 is 5 pixels and gives 20.
    Square_read_window(static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y),
                       static_cast<std::int16_t>(PixelWidth(m) * 4), window, &corners);
    Open_locational_read(nullptr, window, corners, 1, 1);
    while (V_Record* r = Next_locational_read()) {
      if (!V_Is_owned(r)) take(r);
    }
    Close_locational_read();
    return n;
  }
  // A full list takes nothing more: the junction's further links need not be looked at.
  for (int i = 0, links = LinkCount(j); i < links && n < kMaxCandidates; ++i)
    take(Chain_candidate_at(j, V_Get_topo_ref(j, static_cast<std::int16_t>(i))));
  return n;
}

}  // namespace

// --- Width classes ---------------------------------------------------------------------

int Set_width_classes(const std::uint8_t* list) {
  VrEngineContext& c = VrContext();
  c.width_class_count = 0;
  // The count is tested before the list is read, so a list of eight classes needs no closing 255.
  // A list that starts with 255 leaves no classes, and snap_val then raises its error.
  while (c.width_class_count < 8 && list[c.width_class_count] != 255) {
    c.width_classes[c.width_class_count] = list[c.width_class_count];
    ++c.width_class_count;
  }
  return c.width_class_count;
}

int snap_val(int w) {
  const VrEngineContext& c = VrContext();
  const int n = c.width_class_count;
  if (n == 0) Err_Rtn_57("snap_val()");
  if (w <= c.width_classes[0]) return c.width_classes[0];
  if (w >= c.width_classes[n - 1]) return c.width_classes[n - 1];
  for (int i = 1; i < n; ++i) {
    if (c.width_classes[i] > w) {
      // With classes 2, 4 and 8, a width of 5 is 1 from 4 and 3 from 8 and becomes 4; a width of 6
      // is 2 from both and becomes 8.
      return w - c.width_classes[i - 1] < c.width_classes[i] - w ? c.width_classes[i - 1] : c.width_classes[i];
    }
  }
  // Not reached in normal use: the clamps above leave w below the last class, so the loop finds a
  // larger one.
  Err_Rtn_57("snap_val()");
}

// a must be an installed class other than the last, or the error is raised. Width_class_changes
// keeps to this by passing the lower of two different classes first.
int Adjacent_snap_values(int a, int b) {
  const VrEngineContext& c = VrContext();
  for (int i = 0; i + 1 < c.width_class_count; ++i) {
    if (c.width_classes[i] == a) return c.width_classes[i + 1] == b ? 1 : 0;
  }
  Err_Rtn_57("Adjacent_snap_values()");
}

int Width_class_changes(V_Record* a, V_Record* b) {
  const int wa = PixelWidth(a), wb = PixelWidth(b);
  if (snap_val(wa) == snap_val(wb)) return 0;
  V_Record* p = L(a).width >= L(b).width ? a : b;
  V_Record* q = p == a ? b : a;
  const int wp = PixelWidth(p), wq = PixelWidth(q);
  // A wide record that is short for its width forces no split. At 5 pixels wide it needs 50
  // points: 49 / 5 is 9 and still returns 0.
  if (wp == 0 || Length(p) / wp <= 9) return 0;
  const int cp = snap_val(wp), cq = snap_val(wq);
  // Tolerance applies only when both widths lie strictly between two neighbouring classes. With
  // classes 4 and 12, widths 8 and 7 snap to 12 and 4 but differ by just 1, not more than half the
  // class distance of 4, so the chain stays whole; 11 and 5 differ by 6 and split it.
  if (wp >= cp || cq >= wq || Adjacent_snap_values(cq, cp) == 0) return 1;
  return (cp - cq) / 2.0 >= wp - wq ? 0 : 1;
}

// Returns a reference to the slot itself, so callers can also write the link through it. Slot 0
// belongs to the start, slot 1 to the end.
V_Record*& Continuation(V_Record* record, bool at_start) { return L(record).continuation[at_start ? 0 : 1]; }

// --- Chain growing -----------------------------------------------------------------------

V_Record* Find_chain_candidate(V_Record* j, V_Record* m, bool m_start, int gap, V_Record* const* chain, int chain_count,
                               std::int32_t angle_a, std::int32_t angle_b, bool* touch_start) {
  // Gaps are bridged only from a free end, whose junction holds a single link; the candidate's
  // touching end must meet the same condition below.
  if (gap != 0 && LinkCount(j) != 1) return nullptr;
  V_Record* candidates[kMaxCandidates];
  const int n = Collect_candidates(j, m, m_start, gap, chain, chain_count, candidates);
  const VrPoint p = EndAt(m, m_start);
  Best best;
  for (int i = 0; i < n; ++i) {
    V_Record* c = candidates[i];
    bool c_start = false;
    if (gap != 0) {
      if (!Ends_within_reach(m, m_start, c, &c_start) || LinkCount(JunctionAt(c, c_start)) != 1) continue;
    } else {
      if (!Continuation_plausible(j, m, m_start, c, &c_start) || Continuation(c, c_start) != nullptr) continue;
    }
    std::int32_t value = 0;
    // At a junction with two links there is only one way on, so the angle is neither measured nor
    // limited and the value stays 0.
    if (gap != 0 || LinkCount(j) != 2) {
      value = AngleDiff(m, m_start, c, c_start);
      if (value < angle_a) continue;
    }
    Keep_best_candidate(best, c, c_start, value, angle_b, p);
  }
  if (best.record == nullptr || best.ambiguous) return nullptr;
  // If the winner is already in a polyline the search ends empty; it does not fall back to the
  // second best.
  if (gap == 0 && InPolyline(best.record)) return nullptr;
  *touch_start = best.from_start;
  return best.record;
}

namespace {

// One step from the chain's end junction j beyond member m's end there.
V_Record* Extend_chain_step(V_Record* j, V_Record* m, bool m_start, int gap, const Chain& chain, std::int32_t a,
                            std::int32_t b, bool* touch_start) {
  if (gap == 0) {
    // A stored continuation is followed without the plausibility, angle or mutual checks below.
    // Meeting a record already in the chain ends the growth, which keeps a closed loop from
    // running round again.
    if (V_Record* next = Continuation(m, m_start)) {
      if (InChain(chain.members, chain.count, next) || InPolyline(next)) return nullptr;
      *touch_start = L(next).start_junction == j;
      return next;
    }
  }
  bool c_start = false;
  V_Record* c = Find_chain_candidate(j, m, m_start, gap, chain.members, chain.count, a, b, &c_start);
  if (c == nullptr) return nullptr;
  bool back_start = false;
  V_Record* only[1] = {c};
  // The choice must be mutual: searching back from c has to lead to m. Only c is excluded in that
  // search, because passing the whole chain would hide m itself.
  if (Find_chain_candidate(JunctionAt(c, c_start), c, c_start, gap, only, 1, a, b, &back_start) != m) return nullptr;
  *touch_start = c_start;
  return c;
}

// Does not check the capacity; the growing loop tests the count before each step. The length is
// capped at kMaxLength.
void Append(Chain& chain, V_Record* r, bool forward) {
  chain.members[chain.count] = r;
  chain.forward[chain.count] = forward ? 1 : 0;
  ++chain.count;
  chain.length = std::min(chain.length + Length(r), kMaxLength);
}

void Grow_polyline_chain(V_Record* seed, Chain& chain, int gap, std::int32_t a, std::int32_t b) {
  for (const bool start_side : {true, false}) {
    V_Record* m = seed;
    bool m_start = start_side;
    // A reference into the chain, so each step moves the chain's own outer junction along. Both
    // sides share the member limit, and a long start side leaves less room for the end side.
    V_Record*& end = start_side ? chain.start_junction : chain.end_junction;
    while (chain.count < VR_CHAIN_MAX_MEMBERS) {
      bool touch_start = false;
      V_Record* r = Extend_chain_step(end, m, m_start, gap, chain, a, b, &touch_start);
      if (r == nullptr) break;
      // The flag is relative to walking the whole chain from start to end. On the start side a
      // record touching with its own start is walked backward, since its start comes last; on the
      // end side the same touch means forward.
      Append(chain, r, start_side ? !touch_start : touch_start);
      end = JunctionAt(r, !touch_start);
      m = r;
      m_start = !touch_start;
    }
    if (start_side) chain.start_side = chain.count;
  }
}

// --- Polyline building -----------------------------------------------------------------

V_Record* WalkedStartJunction(V_Record* r, bool forward) { return JunctionAt(r, forward); }
V_Record* WalkedEndJunction(V_Record* r, bool forward) { return JunctionAt(r, !forward); }
VrPoint WalkedStart(V_Record* r, bool forward) { return EndAt(r, forward); }
VrPoint WalkedEnd(V_Record* r, bool forward) { return EndAt(r, !forward); }

V_Regres* TwoPointRegres(VrPoint a, VrPoint b) {
  V_Regres* regres = V_Create_regres();
  if (regres == nullptr) throw VrFatalError(ERR_FATAL, "V_Create_regres() - out of memory");
  Add_regres_point(regres, static_cast<std::uint16_t>(a.x), static_cast<std::uint16_t>(a.y));
  Add_regres_point(regres, static_cast<std::uint16_t>(b.x), static_cast<std::uint16_t>(b.y));
  return regres;
}

V_Record* NewRecord(std::int16_t type) {
  V_Record* r = V_Create_record(type);
  if (r == nullptr) throw VrFatalError(ERR_FATAL, "V_Create_record() - out of memory");
  return r;
}

V_Listlink* NewListlink() {
  V_Listlink* l = V_Create_listlink();
  if (l == nullptr) throw VrFatalError(ERR_FATAL, "V_Create_listlink() - out of memory");
  return l;
}

// A straight record from a to b between two junctions, its carrier through the midpoint.
void SetStraight(V_Record* r, V_Record* from, V_Record* to, VrPoint a, VrPoint b) {
  V_LinkPixel& l = L(r);
  l.width = kConnectorWidth;
  l.start_junction = from;
  l.end_junction = to;
  V_Set_start_point(r, a.x, a.y);
  V_Set_end_point(r, b.x, b.y);
  l.geom.line.x = (a.x + b.x) / 2;
  l.geom.line.y = (a.y + b.y) / 2;
  unit_direction(a.x - b.x, a.y - b.y, &l.geom.line.dx, &l.geom.line.dy);
  l.regres = TwoPointRegres(a, b);
}

// Replaces the ownership bits and keeps the rest of the type word.
void MarkOwned(V_Record* r) { r->type = static_cast<std::uint16_t>((r->type & ~V_OWNED_MASK) | V_OWNED); }

// The ring under construction.
struct Ring {
  // An open, null-ended list while members are added; attach in Create_polyline_from_run closes it
  // into a circle.
  V_Listlink* first = nullptr;
  V_Listlink* last = nullptr;
  std::int32_t count = 0;
  void Push(V_Listlink* l) {
    l->prev = last;
    l->next = nullptr;
    (last != nullptr ? last->next : first) = l;
    last = l;
  }
};

// The link and the member point at each other, and polyline_owner is what InPolyline tests later.
void AddMember(Ring& ring, V_Record* poly, V_Record* member, bool forward) {
  V_Listlink* l = NewListlink();
  l->member = member;
  l->flags = forward ? V_MEMBER_FORWARD : 0;
  L(member).member_link = l;
  L(member).polyline_owner = poly;
  ring.Push(l);
  ++ring.count;
}

// Moves a polyline's member links into the ring, reversed and flipped when walked backward.
void SpliceMembers(Ring& ring, V_Record* poly, V_Record* member, bool forward) {
  V_MemberList& list = L(member).geom.members;
  // The links are collected first because Push rewrites prev and next, which would break a walk
  // over the old list.
  std::vector<V_Listlink*> links;
  if (V_Listlink* l = list.first) {
    do {
      links.push_back(l);
      l = l->next;
    } while (l != nullptr && l != list.first);
  }
  if (!forward) std::reverse(links.begin(), links.end());
  for (V_Listlink* l : links) {
    // Turning the order round also turns each member: A forward, B backward becomes B forward, A
    // backward.
    if (!forward) l->flags ^= V_MEMBER_FORWARD;
    L(l->member).polyline_owner = poly;
    ring.Push(l);
  }
  ring.count += list.count;
  // The same link objects now belong to the ring, so the old polyline must let go of them before
  // it is deleted.
  list.first = nullptr;
  list.count = 0;
}

// The junction's link that is the record or one of whose first four owners it is.
V_Record* Get_blob_ref_corr_to_entity(V_Record* blob, V_Record* record) {
  const int n = LinkCount(blob);
  for (int i = 0; i < n; ++i) {
    if (V_Get_topo_ref(blob, static_cast<std::int16_t>(i)) == record) return record;
  }
  for (int i = 0; i < n; ++i) {
    V_Record* link = V_Get_topo_ref(blob, static_cast<std::int16_t>(i));
    // A crossover keeps its data in u.cross, so it has no owner list to read through L.
    if (link == nullptr || V_Type(link) == V_CROSSOVER) continue;
    for (V_Record* owner : L(link).owner) {
      if (owner == record) return link;
    }
  }
  Err_Rtn("Get_blob_ref_corr_to_entity()", kInternal63);
}

void Split_owned_link(V_Record* piece, V_Record* member) {
  V_Record* copy = NewRecord(V_LINE);
  // Saved because the structure copy overwrites it; the new record keeps its own top four type
  // bits and takes the lower twelve from the piece.
  const std::uint16_t type = copy->type;
  *copy = *piece;
  // The copied neighbours belong to the piece's place in the record list, so they are cleared
  // before the copy is linked in.
  copy->prev = copy->next = nullptr;
  copy->type = static_cast<std::uint16_t>((piece->type & 0x0FFF) | (type & 0xF000));
  // The copy gets its own regression object with the same contents, as the pointer taken over from
  // the piece would leave two records sharing one.
  L(copy).regres = V_Create_regres();
  if (L(copy).regres == nullptr) {
    V_Free_record(copy);
    throw VrFatalError(ERR_FATAL, "V_Create_regres() - out of memory");
  }
  if (L(piece).regres != nullptr) *L(copy).regres = *L(piece).regres;
  L(copy).member_link = nullptr;
  L(copy).polyline_owner = nullptr;
  L(copy).continuation[0] = L(copy).continuation[1] = nullptr;
  V_Link_record(copy);
  V_Remove_owner(copy, member);
  for (V_Record* j : {L(piece).start_junction, L(piece).end_junction}) {
    if (j == nullptr) continue;
    // A node has just two links, so it becomes a blob before the copy is added as a further one.
    if (V_Type(j) == V_NODE) V_Node_to_blob(j);
    V_Add_topo_ref(j, copy);
    if (L(piece).start_junction == L(piece).end_junction) break;
  }
}

// After this the piece belongs to member alone, while the copy made by the split carries the other
// owners. A piece without other owners is left as it is.
void Ensure_blob_link_is_member(V_Record* piece, V_Record* member) {
  bool other = false;
  for (V_Record* owner : L(piece).owner) other = other || (owner != nullptr && owner != member);
  if (!other) return;
  Split_owned_link(piece, member);
  for (V_Record*& owner : L(piece).owner) owner = nullptr;
  L(piece).owner[0] = member;
}

// The record standing at a walked end of a member: a polyline's end member, walked on.
V_Record* EndEntity(V_Record* r, bool at_walked_end, bool forward, bool* entity_forward) {
  *entity_forward = forward;
  while (V_Type(r) == V_POLYLINE) {
    V_MemberList& list = L(r).geom.members;
    // The last link is wanted at the walked end going forward and at the walked start going
    // backward; the other two cases take the first. In the closed ring the last link is
    // first->prev.
    const bool last = at_walked_end == forward;
    V_Listlink* l = last ? list.first->prev : list.first;
    const bool member_forward = (l->flags & V_MEMBER_FORWARD) != 0;
    *entity_forward = forward ? member_forward : !member_forward;
    forward = *entity_forward;
    r = l->member;
  }
  return r;
}

// Puts the node in place of the blob as the record's junction at one end (a curve's line
// there too, and the piece standing for the record at the blob).
void ReplaceJunction(V_Record* r, bool at_start, V_Record* blob, V_Record* node, V_Record* piece) {
  (at_start ? L(r).start_junction : L(r).end_junction) = node;
  if (V_Type(r) == V_CURVE) {
    V_Record* line = at_start ? L(r).geom.curve.first_line : L(r).geom.curve.last_line;
    if (line != nullptr && L(line).end_junction == blob) L(line).end_junction = node;
  }
  if (piece != r) {
    if (L(piece).start_junction == blob) {
      L(piece).start_junction = node;
    } else if (L(piece).end_junction == blob) {
      L(piece).end_junction = node;
    }
  }
}

// Between P (ending at blob B) and C: a crossover, an intermediate line and two nodes.
void BuildCrossing(Ring& ring, V_Record* poly, V_Record* p, bool p_forward, V_Record* c, bool c_forward) {
  bool pf = false, cf = false;
  p = EndEntity(p, true, p_forward, &pf);
  c = EndEntity(c, false, c_forward, &cf);
  V_Record* b = WalkedEndJunction(p, pf);
  V_Record* l1 = Get_blob_ref_corr_to_entity(b, p);
  V_Record* l2 = Get_blob_ref_corr_to_entity(b, c);
  // One link standing for both records means there are no two strands to separate at this blob.
  if (l1 == l2) return;
  // A crossover names the lines its nodes hold; a curve's node holds the curve, not the
  // curve's end line, so a curve gets no crossing (its members stay apart instead of leaving
  // a node that does not hold the crossover's line).
  if (V_Type(p) == V_CURVE || V_Type(c) == V_CURVE) return;
  if (l1 != p) Ensure_blob_link_is_member(l1, p);
  if (l2 != c) Ensure_blob_link_is_member(l2, c);
  V_Record* x = NewRecord(V_CROSSOVER);
  V_Link_record(x);
  V_Record* line = NewRecord(V_LINE);
  x->u.cross.ivec = line;
  V_Record* n1 = NewRecord(V_NODE);
  V_Record* n2 = NewRecord(V_NODE);
  L(line).start_junction = n1;
  L(line).end_junction = n2;
  const VrPoint a = WalkedEnd(p, pf), z = WalkedStart(c, cf);
  for (auto [node, at] : {std::pair{n1, a}, std::pair{n2, z}}) {
    node->u.node.width = kConnectorWidth;
    node->u.node.cx = at.x;
    node->u.node.cy = at.y;
  }
  ReplaceJunction(p, !pf, b, n1, l1);
  ReplaceJunction(c, cf, b, n2, l2);
  SetStraight(line, n1, n2, a, z);
  // The path now runs l1, n1, line, n2, l2. The blob's entries for l1 and l2 are handed to the
  // crossover further down, so the blob no longer leads to either directly.
  V_Set_topo_ref(n1, 0, l1);
  V_Set_topo_ref(n1, 1, line);
  V_Set_topo_ref(n2, 0, line);
  V_Set_topo_ref(n2, 1, l2);
  auto curve_line = [](V_Record* r, bool at_start) {
    if (V_Type(r) != V_CURVE) return r;
    return at_start ? L(r).geom.curve.first_line : L(r).geom.curve.last_line;
  };
  x->u.cross.width = kConnectorWidth;
  x->u.cross.link1 = curve_line(p, !pf);
  x->u.cross.link2 = curve_line(c, cf);
  x->u.cross.blob = b;
  V_Replace_first_topo_reference(b, l1, x);
  V_Replace_first_topo_reference(b, l2, x);
  MarkOwned(line);
  // Added here, before the caller adds c, so that the intermediate line falls between the two
  // members in the ring.
  AddMember(ring, poly, line, true);
}

void Create_polyline_from_run(V_Record* const* members, const int* forward, int count, V_Record* start_junction,
                              V_Record* end_junction, int gap) {
  for (int i = 0; i < count; ++i) {
    // Polylines among the members are not marked: their links move into the new ring and they are
    // deleted at the end.
    if (V_Type(members[i]) != V_POLYLINE) MarkOwned(members[i]);
  }
  V_Record* poly = NewRecord(V_POLYLINE);
  V_Link_record(poly);
  V_LinkPixel& pl = L(poly);
  pl.width = Weighted_mean_width(members, count);
  std::int64_t points = 0;
  for (int i = 0; i < count; ++i) points += Length(members[i]);
  // Summed in 64 bits and capped, so a long run cannot wrap round in the 16-bit field.
  pl.pntlength = static_cast<std::uint16_t>(std::min<std::int64_t>(points, kMaxLength));
  pl.start_junction = start_junction;
  pl.end_junction = end_junction;
  const VrPoint s = WalkedStart(members[0], forward[0]), e = WalkedEnd(members[count - 1], forward[count - 1]);
  V_Set_start_point(poly, s.x, s.y);
  V_Set_end_point(poly, e.x, e.y);
  Ring ring;
  std::vector<V_Record*> spliced;
  // The ring is the polyline's from its first link on, also when a step below fails: the
  // members name their links, and the drawing frees the links with the polyline.
  auto attach = [&] {
    if (ring.first == nullptr) return;
    ring.first->prev = ring.last;
    ring.last->next = ring.first;
    pl.geom.members.first = ring.first;
    pl.geom.members.count = ring.count;
  };
  try {
    for (int i = 0; i < count; ++i) {
      V_Record* m = members[i];
      if (i > 0) {
        V_Record* prev = members[i - 1];
        if (gap != 0) {
          V_Record* connector = NewRecord(V_CONNECTOR);
          V_Link_record(connector);
          V_Record* from = WalkedEndJunction(prev, forward[i - 1]);
          V_Record* to = WalkedStartJunction(m, forward[i]);
          SetStraight(connector, from, to, WalkedEnd(prev, forward[i - 1]), WalkedStart(m, forward[i]));
          for (V_Record* j : {from, to}) {
            if (j != nullptr && V_Type(j) == V_NODE) V_Node_to_blob(j);
            if (j != nullptr) V_Add_topo_ref(j, connector);
          }
          MarkOwned(connector);
          AddMember(ring, poly, connector, true);
        } else {
          const VrPoint pe = WalkedEnd(prev, forward[i - 1]), ms = WalkedStart(m, forward[i]);
          V_Record* b = WalkedEndJunction(prev, forward[i - 1]);
          // A crossing is needed only where the two end points differ at a blob; members sharing a
          // point simply follow each other.
          if ((pe.x != ms.x || pe.y != ms.y) && b != nullptr && V_Type(b) == V_BLOB) {
            BuildCrossing(ring, poly, prev, forward[i - 1], m, forward[i]);
          }
        }
      }
      if (V_Type(m) == V_POLYLINE) {
        SpliceMembers(ring, poly, m, forward[i]);
        // Deletion waits until the loop is over, because the next round still reads this record's
        // end point and junction as prev.
        spliced.push_back(m);
      } else {
        AddMember(ring, poly, m, forward[i]);
      }
    }
  } catch (...) {
    attach();
    throw;
  }
  attach();
  Locational_tree* tree = Get_locational_tree();
  for (V_Record* m : spliced) {
    if (tree != nullptr) {
      // The tree is keyed by position, so the entries at both ends must be taken out while the
      // record still holds its coordinates.
      Remove_from_locational_tree(m, Locational_cell_key(tree, L(m).sx, L(m).sy), tree);
      Remove_from_locational_tree(m, Locational_cell_key(tree, L(m).ex, L(m).ey), tree);
    }
    V_Delete_record(m);
  }
}

void Split_chain_by_width(Chain& chain, int gap) {
  int from = 0;
  bool split = false;
  for (int i = 0; i < chain.count; ++i) {
    // The comparison with the next member comes before the run is built, since building may delete
    // polylines among its members.
    const bool cut = i + 1 == chain.count || Width_class_changes(chain.members[i], chain.members[i + 1]) != 0;
    if (!cut) continue;
    if (i + 1 < chain.count) split = true;
    const int n = i + 1 - from;
    if (n >= 2) {
      // An uncut chain keeps its own outer junctions; after a cut each run takes those of its
      // first and last member. Five members with a change after the second give runs of two and
      // three; a change after the fourth leaves the fifth as it was.
      V_Record* s = split ? WalkedStartJunction(chain.members[from], chain.forward[from]) : chain.start_junction;
      V_Record* e = split ? WalkedEndJunction(chain.members[i], chain.forward[i]) : chain.end_junction;
      Create_polyline_from_run(chain.members + from, chain.forward + from, n, s, e, gap);
    }
    from = i + 1;
  }
}

}  // namespace

void Compose_polylines_pass(int gap, int min_ratio, std::int32_t angle_a, std::int32_t angle_b, int seed_type,
                            std::uint16_t candidate_mask) {
  Set_deseg_types(candidate_mask);
  V_Scan_start(static_cast<std::uint16_t>(1u << seed_type), 1);
  while (V_Record* seed = V_Scan_next()) {
    // The width test must come before the division, as a width below 5 is 0 pixels. Records
    // already taken into an earlier chain are skipped as owned. With a width of 25 and min_ratio
    // 3, a seed needs 15 points.
    if (V_Is_owned(seed) || L(seed).width < 5 || Length(seed) / PixelWidth(seed) < min_ratio) continue;
    Chain chain{};
    chain.start_junction = L(seed).start_junction;
    chain.end_junction = L(seed).end_junction;
    Append(chain, seed, true);
    Grow_polyline_chain(seed, chain, gap, angle_a, angle_b);
    if (chain.count <= 1) continue;
    // Only the start-side part, seed included, was collected from the inside out; the end side is
    // already in walking order.
    Reverse_record_run(chain.members, chain.forward, chain.start_side);
    Split_chain_by_width(chain, gap);
  }
  V_Scan_end();
}
