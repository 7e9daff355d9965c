/*
 * Walks the record graph of the database in use and writes a line per broken rule it meets.
 * Checker runs four member functions in a fixed order. Scan feeds them records chain by chain, and
 * Report, which emits the lines, also clears result_, which Run reads to decide whether to go on.
 * The order matters because later groups read links whose type an earlier group has tested. Around
 * this, DBG_vr_data_consistent picks a level and logs, DBG_vr_check_database binds the handle's
 * objects through Bound, and DBG_vr_check tests the fault marker.
 */
#include "database/database_check.h"

#include <cstdarg>
#include <cstdio>

#include "database/engine_context.h"
#include "database/database_dump.h"
#include "jobs/error_log.h"

namespace {

constexpr char kSource[] = "vrdebug.cpp";
constexpr std::uint16_t kBlobLinkTypes = 0x65FE;  // 1 to 8, 10, 13, 14
constexpr std::uint16_t kNodeLinkTypes = 0x45FE;  // the same less 13
constexpr std::uint16_t kLineTypes = 0x004E;      // 1, 2, 3, 6
// Shares no type with kLineTypes. That ends the recursion between RecordCheck and Owners after one
// step: an accepted owner has one of these types, and records of these types have no owners
// examined.
constexpr std::uint16_t kComposedTypes = 0x05A0;  // 5, 7, 8, 10
constexpr std::uint16_t kCountedTypes = 0x005E;   // 1, 2, 3, 4, 6
// Upper bound for coordinates in extended records, equal to 0xFFFF shifted left by 10 bits.
constexpr std::int32_t kExtendedMax = 0x3FFFC00;

VrDebugSink g_sink = nullptr;
void* g_sink_context = nullptr;

unsigned long Address(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }

// Type numbers must stay within 0 to 15 to fit the 16-bit masks: type 6 gives 0x0040, while 16
// would be cut to 0.
std::uint16_t Bit(int type) { return static_cast<std::uint16_t>(1u << type); }

class Checker {
 public:
  explicit Checker(std::uint16_t level) : level_(level) {}

  int Run() {
    // Junctions has to precede BackReferences: it reports null or wrongly typed positions, and
    // BlobBackReferences then reads the junction fields of listed links without testing their type
    // against the accepted ones again.
    for (auto group : {&Checker::Chains, &Checker::Junctions, &Checker::BackReferences, &Checker::Links}) {
      result_ = 1;
      (this->*group)();
      if (result_ == 0) return 0;
    }
    return 1;
  }

 private:
  // Clearing result_ here means that a finding cannot be printed without failing the run. Text
  // beyond 255 characters is cut, and the buffer is local, so a sink that keeps the line must copy
  // it.
  void Report(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    result_ = 0;
    if (g_sink != nullptr) {
      g_sink(line, g_sink_context);
    } else {
      std::fputs(line, stdout);
      std::fflush(stdout);
    }
  }

  // Visits every record of the masked types with the chain type it was found in.
  template <class F>
  void Scan(std::uint16_t mask, F&& f) {
    VrScanState scan{};
    V_Scan_start(scan, mask, 0);
    while (V_Record* r = V_Scan_next(scan)) f(r, static_cast<int>(scan.type));
    V_Scan_end(scan);
  }

  // Expects a blob or a node; any other record would be read as a blob. A negative nlinks counts
  // as 0, so loops over the positions do nothing.
  static int Positions(V_Record* j) {
    if (V_Type(j) == V_NODE) return 2;
    return j->u.blob.nlinks > 0 ? j->u.blob.nlinks : 0;
  }
  // Counts the positions of j that hold r by comparing pointers. A node with r in both link[0] and
  // link[1] gives 2.
  static int TimesListed(V_Record* j, V_Record* r) {
    int c = 0;
    for (int i = 0, n = Positions(j); i < n; ++i) c += DBG_Get_topo_ref(j, static_cast<std::int16_t>(i)) == r;
    return c;
  }
  static bool IsJunction(const V_Record* j) { return V_Type(j) == V_BLOB || V_Type(j) == V_NODE; }

  // --- Group 1 -----------------------------------------------------------------------

  void Chains() {
    // q trails o by one step, so the first object must have a null prev. For objects A and B the
    // tests are A.prev == null, then B.prev == A. A chain that loops back also ends here, because
    // the record reached again has a prev that differs from q.
    V_Record* q = nullptr;
    for (V_Record* o = V_Get_object_anchor()->next; o != nullptr; q = o, o = o->next) {
      if (o->prev != q) {
        Report("DBG: object 0x%lx does not point to previous object 0x%lx\n", Address(o), Address(q));
        return;
      }
      for (int t = 0; t < V_OBJECT_CHAINS; ++t) {
        V_Record* p = nullptr;
        for (V_Record* r = o->u.object.chain[t]; r != nullptr; p = r, r = r->next) {
          if (r->prev != p) {
            Report("DBG: element 0x%lx does not point to previous element 0x%lx\n", Address(r), Address(p));
            return;
          }
        }
      }
    }
  }

  // --- Group 2 -----------------------------------------------------------------------

  void Junctions() {
    Scan(Bit(V_BLOB), [&](V_Record* b, int) {
      if (V_Type(b) != V_BLOB) Report("DBG: record 0x%lx in blob chain has wrong type\n", Address(b));
      RecordCheck(b);
    });
    Scan(Bit(V_BLOB), [&](V_Record* b, int) { BlobPositions(b); });
    Scan(Bit(V_NODE), [&](V_Record* n, int) {
      if (V_Type(n) != V_NODE) Report("DBG: record 0x%lx in node chain has wrong type\n", Address(n));
      RecordCheck(n);
    });
    Scan(Bit(V_NODE), [&](V_Record* n, int) {
      PositionCheck(n, n->u.node.link[0], 0);
      PositionCheck(n, n->u.node.link[1], 1);
    });
  }

  void BlobPositions(V_Record* b) {
    const V_Blob& blob = b->u.blob;
    const int n = blob.nlinks;
    // Number of continue records needed, rounded up. One link beyond the inline slots gives (1 +
    // V_CONTINUE_LINKS - 1) / V_CONTINUE_LINKS = 1; V_CONTINUE_LINKS + 1 links beyond them give 2.
    const int k = n > V_BLOB_INLINE_LINKS ? (n - V_BLOB_INLINE_LINKS + V_CONTINUE_LINKS - 1) / V_CONTINUE_LINKS : 0;
    if (k == 0) {
      for (int i = 0; i < n; ++i) PositionCheck(b, blob.link[i], i);
      // A negative nlinks also lands in this branch with k = 0. The loop and this slot test are
      // then skipped, and the cont test alone remains.
      if (n >= 0 && n <= 10 && blob.link[n] != nullptr) {
        Report("DBG: blob 0x%lx has too many links 0x%lx\n", Address(b), Address(blob.link[n]));
      }
      if (blob.cont != nullptr) {
        Report("DBG: blob 0x%lx has too many continue records 0x%lx\n", Address(b), Address(blob.cont));
      }
      return;
    }
    for (int i = 0; i < V_BLOB_INLINE_LINKS; ++i) PositionCheck(b, blob.link[i], i);
    int position = V_BLOB_INLINE_LINKS;
    V_Continue* cont = blob.cont;
    // cont is tested at the top of the round, before its links are read, so a list that is too
    // short ends in a report and not in a null access.
    for (int c = 0; c < k; ++c, cont = cont->next) {
      if (cont == nullptr) {
        Report("DBG: blob 0x%lx has insufficient continue records\n", Address(b));
        return;
      }
      int used = 0;
      // position runs on across the records while used restarts at 0. The loop can stop early just
      // in the last record, whose next slot must then be null; a completely full last record has
      // no such slot to test.
      for (; used < V_CONTINUE_LINKS && position < n; ++used, ++position) PositionCheck(b, cont->link[used], position);
      if (used < V_CONTINUE_LINKS && cont->link[used] != nullptr) {
        Report("DBG: blob 0x%lx has too many links 0x%lx\n", Address(b), Address(cont->link[used]));
      }
    }
    if (cont != nullptr) {
      Report("DBG: blob 0x%lx has too many continue records 0x%lx\n", Address(b), Address(cont));
    }
  }

  // The value checks run after the type is accepted. Whether the link points back to j is left to
  // the third group.
  void PositionCheck(V_Record* j, V_Record* link, int position) {
    if (link == nullptr) {
      Report("DBG: junction 0x%lx points to null link #%d\n", Address(j), position);
      return;
    }
    const std::uint16_t accepted = V_Type(j) == V_NODE ? kNodeLinkTypes : kBlobLinkTypes;
    if (!V_Type_in(link, accepted)) {
      Report("DBG: junction 0x%lx points to link 0x%lx #%d of wrong type\n", Address(j), Address(link), position);
      return;
    }
    RecordCheck(link);
  }

  // --- Group 3 -----------------------------------------------------------------------

  void BackReferences() {
    Scan(Bit(V_BLOB), [&](V_Record* b, int) { BlobBackReferences(b); });
    Scan(Bit(V_NODE), [&](V_Record* n, int) { NodeBackReferences(n); });
  }

  // Visits positions, not distinct links, so a link listed three times is examined three times and
  // can give the same line three times.
  void BlobBackReferences(V_Record* b) {
    for (int i = 0, n = Positions(b); i < n; ++i) {
      V_Record* l = DBG_Get_topo_ref(b, static_cast<std::int16_t>(i));
      if (l == nullptr) continue;
      // A crossover must fill exactly two positions. For other links the parity of c decides: with
      // c = 1 or 3 the link must have b as its start or end junction, while c = 2 passes without a
      // look at its ends.
      const int c = TimesListed(b, l);
      if (V_Type(l) == V_CROSSOVER) {
        if (c != 2) {
          Report("DBG: junction 0x%lx points to crossover 0x%lx an invalid nr of times\n", Address(b), Address(l));
        }
        if (l->u.cross.blob != b) {
          Report("DBG: crossover 0x%lx does not point back to junction 0x%lx\n", Address(l), Address(b));
        }
      } else if (c % 2 == 1 && l->u.link.start_junction != b && l->u.link.end_junction != b) {
        Report("DBG: link 0x%lx does not point back to junction 0x%lx\n", Address(l), Address(b));
      }
    }
  }

  void NodeBackReferences(V_Record* n) {
    // Equal links, two nulls included, are not examined further, in line with the even count that
    // BlobBackReferences lets pass.
    if (n->u.node.link[0] == n->u.node.link[1]) return;
    for (V_Record* l : n->u.node.link) {
      if (l != nullptr && l->u.link.start_junction != n && l->u.link.end_junction != n) {
        Report("DBG: link 0x%lx does not point back to junction 0x%lx\n", Address(l), Address(n));
      }
    }
  }

  // --- Group 4 -----------------------------------------------------------------------

  void Links() {
    // The mask covers types 1 to 10, 13 and 14. Scan passes the chain a record was found in, and
    // the record's own type must match it. The next mask drops type 13.
    Scan(0x67FE, [&](V_Record* r, int chain) {
      if (V_Type(r) != chain) Report("DBG: record 0x%lx in line chain #%d has wrong type\n", Address(r), chain);
    });
    Scan(0x47FE, [&](V_Record* r, int) { LinkJunctions(r); });
    Scan(Bit(V_CROSSOVER), [&](V_Record* x, int) { Crossover(x); });
    Scan(Bit(V_CURVE), [&](V_Record* c, int) { Curve(c); });
    Scan(Bit(V_POLYLINE), [&](V_Record* p, int) { Members(p, false); });
    Scan(Bit(V_LINESTYLE), [&](V_Record* s, int) { Members(s, true); });
  }

  // null_text takes the record's address alone, type_text the record's and then the junction's.
  // True means that j can be read as a junction; value findings from RecordCheck do not change the
  // result.
  bool JunctionValid(V_Record* r, V_Record* j, const char* null_text, const char* type_text) {
    if (j == nullptr) {
      Report(null_text, Address(r));
      return false;
    }
    if (!IsJunction(j)) {
      Report(type_text, Address(r), Address(j));
      return false;
    }
    RecordCheck(j);
    return true;
  }

  // Works in the opposite direction to BackReferences: it starts at the link, and so finds one
  // that its junction does not list at all.
  void LinkJunctions(V_Record* r) {
    V_Record* s = r->u.link.start_junction;
    V_Record* e = r->u.link.end_junction;
    const bool s_ok = JunctionValid(r, s, "DBG: link 0x%lx points to null start junction\n",
                                    "DBG: link 0x%lx points to start junction 0x%lx of wrong type\n");
    const bool e_ok = JunctionValid(r, e, "DBG: link 0x%lx points to null end junction\n",
                                    "DBG: link 0x%lx points to end junction 0x%lx of wrong type\n");
    if (!V_Type_in(r, kCountedTypes)) return;
    // A link with both ends at one junction must take two positions there. A count of 1 is
    // reported as too few; a count of 3 is reported at level 214 but accepted at 350.
    if (s_ok && e_ok && s == e) {
      const int c = TimesListed(s, r);
      if (c < 2) {
        Report("DBG: junction 0x%lx does not point to link 0x%lx enough times\n", Address(s), Address(r));
      } else if (level_ <= 214 && c > 2) {
        Report("DBG: junction 0x%lx points to link 0x%lx too many times\n", Address(s), Address(r));
      }
      return;
    }
    // Two different ends are judged separately, so a bad start junction does not hide a missing
    // listing at the end junction. One position per end is required.
    for (auto [j, ok] : {std::pair{s, s_ok}, std::pair{e, e_ok}}) {
      if (!ok) continue;
      const int c = TimesListed(j, r);
      if (c == 0) {
        Report("DBG: junction 0x%lx does not point back to link 0x%lx\n", Address(j), Address(r));
      } else if (level_ <= 214 && c > 1) {
        Report("DBG: junction 0x%lx points to link 0x%lx too many times\n", Address(j), Address(r));
      }
    }
  }

  // A member record of a crossover: null, of a wrong type, or checked.
  bool Part(V_Record* x, V_Record* part, std::uint16_t types, const char* null_text, const char* type_text) {
    if (part == nullptr) {
      Report(null_text, Address(x));
      return false;
    }
    if (!V_Type_in(part, types)) {
      Report(type_text, Address(x), Address(part));
      return false;
    }
    RecordCheck(part);
    return true;
  }

  void Crossover(V_Record* x) {
    const V_Crossover& c = x->u.cross;
    const std::uint16_t line_types = Bit(V_LINE) | Bit(V_COMPOSED_LINE);
    Part(x, c.link1, line_types, "DBG: crossover 0x%lx points to null link1\n",
         "DBG: crossover 0x%lx points to link1 0x%lx of wrong type\n");
    Part(x, c.link2, line_types, "DBG: crossover 0x%lx points to null link2\n",
         "DBG: crossover 0x%lx points to link2 0x%lx of wrong type\n");
    Part(x, c.ivec, Bit(V_LINE), "DBG: crossover 0x%lx points to null intvec\n",
         "DBG: crossover 0x%lx points to intvec 0x%lx of wrong type\n");
    if (Part(x, c.blob, Bit(V_BLOB), "DBG: crossover 0x%lx points to null blob\n",
             "DBG: crossover 0x%lx points to blob 0x%lx of wrong type\n")) {
      if (TimesListed(c.blob, x) == 0) {
        Report("DBG: blob 0x%lx does not point back to crossover 0x%lx\n", Address(c.blob), Address(x));
      } else {
        // Also covers a blob reached through this pointer that the scan of the blob chains did not
        // meet.
        BlobBackReferences(c.blob);
      }
    }
    if (c.ivec == nullptr) return;
    struct End {
      V_Record* node;
      V_Record* link;
      const char *null_text, *type_text, *link_text, *vector_text;
    };
    // The start node goes with link1 and the end node with link2. A node has two slots, which must
    // hold that link and the ivec, in either order.
    for (const End& end :
         {End{c.ivec->u.link.start_junction, c.link1, "DBG: intvec 0x%lx points to null node1\n",
              "DBG: intvec 0x%lx points to node1 0x%lx of wrong type\n",
              "DBG: node1 0x%lx does not point to link1 0x%lx\n", "DBG: node1 0x%lx does not point to intvec 0x%lx\n"},
          End{c.ivec->u.link.end_junction, c.link2, "DBG: intvec 0x%lx points to null node2\n",
              "DBG: intvec 0x%lx points to node2 0x%lx of wrong type\n",
              "DBG: node2 0x%lx does not point to link2 0x%lx\n",
              "DBG: node2 0x%lx does not point to intvec 0x%lx\n"}}) {
      if (!Part(c.ivec, end.node, Bit(V_NODE), end.null_text, end.type_text)) continue;
      V_Record* const* links = end.node->u.node.link;
      const bool has_link = links[0] == end.link || links[1] == end.link;
      const bool has_vector = links[0] == c.ivec || links[1] == c.ivec;
      if (!has_link) Report(end.link_text, Address(end.node), Address(end.link));
      if (!has_vector) Report(end.vector_text, Address(end.node), Address(c.ivec));
      if (has_link && has_vector) NodeBackReferences(end.node);
    }
  }

  // Both lines of a curve have the curve itself as start_junction. Their end_junction is shared
  // with the curve: first_line ends at the curve's start junction, last_line at its end junction.
  void Curve(V_Record* curve) {
    const bool ext = V_Is_extended(curve);
    V_Record* first = ext ? curve->u.xlink.geom.curve.first_line : curve->u.link.geom.curve.first_line;
    V_Record* last = ext ? curve->u.xlink.geom.curve.last_line : curve->u.link.geom.curve.last_line;
    struct End {
      V_Record* line;
      V_Record* junction;
      const char *null_text, *type_text, *back_text, *same_text;
    };
    for (const End& end : {End{first, curve->u.link.start_junction, "DBG: curve 0x%lx points to null line1\n",
                               "DBG: curve 0x%lx points to line1 0x%lx of wrong type\n",
                               "DBG: curve line1 0x%lx does not point back to curve 0x%lx\n",
                               "DBG: curve 0x%lx and line1 0x%lx do not point to same junction\n"},
                           End{last, curve->u.link.end_junction, "DBG: curve 0x%lx points to null line2\n",
                               "DBG: curve 0x%lx points to line2 0x%lx of wrong type\n",
                               "DBG: curve line2 0x%lx does not point back to curve 0x%lx\n",
                               "DBG: curve 0x%lx and line2 0x%lx do not point to same junction\n"}}) {
      if (end.line == nullptr) {
        Report(end.null_text, Address(curve));
        continue;
      }
      if (V_Type(end.line) != V_LINE) {
        Report(end.type_text, Address(curve), Address(end.line));
        continue;
      }
      if (end.line->u.link.start_junction != curve) {
        Report(end.back_text, Address(end.line), Address(curve));
      }
      if (end.line->u.link.end_junction != end.junction) {
        Report(end.same_text, Address(curve), Address(end.line));
      } else {
        RecordCheck(end.line);
      }
    }
  }

  // Expects a closed ring of listlinks with exactly list.count entries. An empty list does not
  // pass: with first null and count 0, the first round reports the null listlink and the final
  // test reports the chain as well.
  void Members(V_Record* owner, bool linestyle) {
    const char* name = linestyle ? "linestyle" : "polyline";
    const std::uint16_t types = linestyle ? (Bit(V_LINE) | Bit(V_COMPOSED_LINE) | Bit(V_CURVE) | Bit(V_POLYLINE))
                                          : (Bit(V_LINE) | Bit(V_COMPOSED_LINE) | Bit(V_CURVE) | Bit(V_CONNECTOR));
    const V_MemberList& list = V_Members(owner);
    V_Listlink* link = list.first;
    int visited = 0;
    bool closed = false;
    // One step more than count bounds the walk when the ring does not return to first, yet still
    // exposes a surplus entry. With count 3, a ring of 3 closes at visited = 3 and passes; a ring
    // of 4 closes at visited = 4 and fails the final comparison.
    for (int step = 0; step <= list.count; ++step) {
      if (link == nullptr) {
        Report("DBG: %s 0x%lx has null listlink\n", name, Address(owner));
        break;
      }
      V_Record* m = link->member;
      if (m == nullptr) {
        Report("DBG: %s 0x%lx has listlink 0x%lx pointing to null member\n", name, Address(owner), Address(link));
      } else if (!V_Type_in(m, types)) {
        Report("DBG: %s 0x%lx has member 0x%lx of wrong type\n", name, Address(owner), Address(m));
      } else if ((linestyle ? V_Linestyle_owner(m) : V_Polyline_owner(m)) != owner) {
        Report("DBG: %s 0x%lx has member 0x%lx that does not show %s as owner\n", name, Address(owner), Address(m),
               name);
      }
      // The prev pointers are compared for linestyles but not for polylines. A null next is left
      // to the following round or to the test after the loop.
      if (linestyle && link->next != nullptr && link->next->prev != link) {
        Report("DBG: linestyle 0x%lx has invalid listlink chain \n", Address(owner));
      }
      link = link->next;
      ++visited;
      if (link == list.first) {
        closed = true;
        break;
      }
    }
    if (!closed || visited != list.count) Report("DBG: %s 0x%lx has invalid listlink chain \n", name, Address(owner));
  }

  // --- Record check ------------------------------------------------------------------

  void RecordCheck(V_Record* r) {
    const bool ext = V_Is_extended(r);
    const std::int64_t high = ext ? kExtendedMax : 0xFFFF;
    const int type = V_Type(r);
    if (type == V_BLOB || type == V_NODE) {
      // Width and center are read through u.node for blobs too, so both layouts must keep these
      // fields in the same place.
      if (r->u.node.width < 10) Report("DBG: record 0x%lx has invalid width 0x%lx\n", Address(r), r->u.node.width);
      if (r->u.node.cx < 0 || r->u.node.cx > high) {
        // Going through 32 unsigned bits keeps a negative value at eight hex digits: -1 prints as
        // 0xffffffff.
        Report("DBG: record 0x%lx has invalid center x 0x%lx\n", Address(r),
               static_cast<unsigned long>(static_cast<std::uint32_t>(r->u.node.cx)));
      }
      if (r->u.node.cy < 0 || r->u.node.cy > high) {
        Report("DBG: record 0x%lx has invalid center y 0x%lx\n", Address(r),
               static_cast<unsigned long>(static_cast<std::uint32_t>(r->u.node.cy)));
      }
      return;
    }
    if (!V_Type_in(r, kLineTypes | kComposedTypes | Bit(V_CURVE) | Bit(V_POLYLINE))) return;
    if (V_Type_in(r, kLineTypes)) Owners(r, ext);
    if (V_Type_in(r, kLineTypes | kComposedTypes)) {
      const V_Regres* acc = ext ? r->u.xlink.regres : r->u.link.regres;
      if (acc != nullptr && (acc->count < 0 || acc->count > 65535)) {
        Report("DBG: record 0x%lx has invalid regres data\n", Address(r));
      }
    }
    if (r->u.link.width < 10) Report("DBG: record 0x%lx has invalid width 0x%lx\n", Address(r), r->u.link.width);
    if (!ext) return;
    const V_LinkExtended& x = r->u.xlink;
    const std::int32_t values[] = {x.sx, x.sy, x.ex, x.ey};
    const char* texts[] = {
        "DBG: record 0x%lx has invalid start x 0x%lx\n", "DBG: record 0x%lx has invalid start y 0x%lx\n",
        "DBG: record 0x%lx has invalid end x 0x%lx\n", "DBG: record 0x%lx has invalid end y 0x%lx\n"};
    for (int i = 0; i < 4; ++i) {
      if (values[i] < 0 || values[i] > kExtendedMax) {
        Report(texts[i], Address(r), static_cast<unsigned long>(static_cast<std::uint32_t>(values[i])));
      }
    }
  }

  // An extended record has a single owner, put into a local array so that both layouts share the
  // loop below.
  void Owners(V_Record* r, bool ext) {
    V_Record* single[1] = {ext ? r->u.xlink.owner : nullptr};
    V_Record** owners = ext ? single : r->u.link.owner;
    const int count = ext ? 1 : V_PIXEL_OWNERS;
    bool gap = false;
    for (int i = 0; i < count; ++i) {
      V_Record* o = owners[i];
      if (o == nullptr) {
        gap = true;
        continue;
      }
      // Owners must fill the slots from the front. The row A, null, null passes, while A, null, B
      // is reported on reaching B. Resetting gap gives one line per hole.
      if (gap) Report("DBG: line 0x%lx has NULL owner\n", Address(r));
      gap = false;
      if (!V_Type_in(o, kComposedTypes)) {
        Report("DBG: line 0x%lx has owner 0x%lx of wrong type\n", Address(r), Address(o));
        continue;
      }
      RecordCheck(o);
    }
  }

  std::uint16_t level_;
  // Stays 1 while the current group has found nothing; Run sets it back before the next group.
  int result_ = 1;
};

// Binds a database's objects as the database in use for the scope.
class Bound {
 public:
  // The old first and current objects are read in the initialisers, before the body replaces them,
  // and the destructor puts them back on leaving the scope.
  explicit Bound(VrDatabase* db) : first_(V_Get_object_anchor()->next), current_(V_Get_current_object()) {
    V_Set_first_object(db->objects);
    V_Set_current_object(db->objects);
  }
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  ~Bound() {
    V_Set_first_object(first_);
    V_Set_current_object(current_);
  }

 private:
  V_Record* first_;
  V_Record* current_;
};

}  // namespace

// The setting applies to the whole process until the next call. context is handed back to the sink
// unchanged, so it must remain valid while the sink is installed.
void DBG_Set_sink(VrDebugSink sink, void* context) {
  g_sink = sink;
  g_sink_context = context;
}

V_Record* DBG_Get_topo_ref(V_Record* junction, std::int16_t i) {
  if (V_Type(junction) != V_BLOB && V_Type(junction) != V_NODE) Err_Rtn_57("Error: DBG_Get_topo_ref(): default case");
  return V_Get_topo_ref(junction, i);
}

int DBG_vr_check_groups(std::uint16_t level) { return Checker(level).Run(); }

int DBG_vr_check(std::uint16_t level) {
  // DBG_vr_check_database and DBG_vr_data_consistent come through here, so the marker governs them
  // too.
  if (VrContext().fault_junction == nullptr) return 1;
  return DBG_vr_check_groups(level);
}

int DBG_vr_check_database(VrDatabase* db, std::uint16_t level) {
  // Returns before Bound is created, so an empty database leaves the objects in use untouched.
  if (db->objects == nullptr) return 1;
  Bound bound(db);
  return DBG_vr_check(level);
}

int DBG_vr_data_consistent(const char*, long, VrDatabase* db) {
  // Both levels lie above 214, so the tests for surplus listings in LinkJunctions stay off for
  // this caller.
  const std::uint16_t level = db->junctions_processed != 0 ? 351 : 350;
  const int consistent = DBG_vr_check_database(db, level);
  if (consistent == 0) {
    Err_Log(kSource, __LINE__, ERR_WARNING, ERR_OTHER,
            "Error found in call to DBG_vr_data_consistent \nat indicated file and line", nullptr, 0);
  }
  // The heap result can add a second warning but does not enter the return value, which comes from
  // the record check alone.
  if (check_malloc_mem() == 0) {
    Err_Log(kSource, __LINE__, ERR_WARNING, ERR_OTHER,
            " check_malloc_mem() error\nError found in call to DBG_vr_data_consistent \nat indicated file and line",
            nullptr, 0);
  }
  return consistent;
}
