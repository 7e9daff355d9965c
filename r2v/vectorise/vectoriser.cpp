/*
 * Turns a trace graph into a database object whose chains hold its lines, arcs, circles, curves,
 * nodes and blobs. Vectorizer::Run first walks the stroke links: thin stretches are cut into
 * segments, merged and made into records, while thick stretches go back into the graph as new
 * links. The filled-area pass then gathers touching thick links into one blob each, drops their
 * ink or paints it into a run map, and cuts that map into discs and polygons. The vertices still
 * left become blobs last. The passes share the graph, the work buffers and the object under
 * construction, so their order matters. The graph is consumed whether the call succeeds or fails.
 */
#include "vectorise/vectoriser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/block_pool.h"
#include "jobs/error_log.h"
#include "database/database.h"
#include "database/integer_geometry.h"

namespace {

// Size of the shared point, segment and column buffers. The two limits below stay under it so that
// a closing entry still fits.
constexpr int kPoints = 1000;
// ThinStretch stops gathering at 998 points and then adds the stretch's end point, so at most 999
// of the 1000 places are filled.
constexpr int kPieceListPoints = 998;
// vrTakeRunColumn takes at most 999 rows, which leaves index 999 for the 0xFFFF terminator.
constexpr int kColumnRuns = 999;
// On an entry's code this bit marks a change between a thin and a thick stretch. On a width it
// takes the entry out of the width maximum and of the painting.
constexpr std::uint16_t kMark = 0x8000;
// The low ten bits of a link's type hold the visited mark. The kind sits in the top four bits, so
// marking a link leaves its kind alone.
constexpr std::uint16_t kVisited = 0x03FF;
constexpr char kRunsNoMemory[] = "PRTITION2 - Insufficient memory";
constexpr char kShapeNoMemory[] = "FILLRCG - Insufficient memory";

// A failure already reported whose fatal handler returned: the call unwinds and answers null.
struct Abandon {};

// Answers a zeroed block, and much of the code relies on the zeros for null pointers and empty
// counts. When the fatal handler returns, the exception unwinds to Run, so callers need not test
// for null.
void* Allocate(std::size_t count, std::size_t size, const char* source, long line, const char* text) {
  void* block = vrCalloc(count, size);
  if (block != nullptr) return block;
  Err_Log(source, line, ERR_FATAL, ERR_NO_MEMORY, text, nullptr, 0);
  throw Abandon{};
}

std::uint16_t Clear15(std::int32_t v) { return static_cast<std::uint16_t>(v & 0x7FFF); }

std::uint16_t Clamp16(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 65535)); }

// Cursor over a link's entries from index 1 on.
struct Cursor {
  // The entries are stored in chained blocks, and k is the index within the current block.
  VrTraceCodeBlock* block = nullptr;
  int k = 0;
  std::int32_t left = 0;  // entries still to read
  bool Done() const { return left <= 0 || block == nullptr; }
  VrTraceEntry& Entry() const { return block->entry[k]; }
  void Next() {
    --left;
    if (++k == VR_TRACE_BLOCK_ENTRIES) {
      k = 0;
      block = block->next;
    }
  }
};

// Entry 0 is a header without a step, so the count starts at steps + 1 and one entry is skipped at
// once. A link with no steps gives a cursor that is done from the start.
Cursor EntriesOf(VrTraceLink* link) {
  Cursor c{link->first, 0, link->steps + 1};
  if (!c.Done()) c.Next();
  return c;
}

struct Options {
  bool map;
  const char* source;
  const char* no_memory;
};

// A junction the stroke pass links records to: a graph vertex or a node it made.
struct JRef {
  VrTraceVertex* vertex = nullptr;
  V_Record* node = nullptr;
};

class Vectorizer {
 public:
  // Small objects are treated as likely characters by size alone and reduced to lines at a
  // tolerance of one pixel. The two modes compare differently: MAP accepts an extent equal to
  // TextMax, or up to 50 pixels both ways, while CAD needs both extents strictly below the limit.
  // With TextMax 0 the CAD limit is 5, so a 4 by 4 object gets lines and a 5 by 4 object gets arcs
  // too.
  Vectorizer(VrTraceGraph* graph, const vrRecogParam* param, const Options& options)
      : graph_(graph), options_(options) {
    const std::int32_t w = graph->max_col - graph->min_col + 1;
    const std::int32_t h = graph->last_row - graph->first_row + 1;
    if (options.map) {
      const std::int32_t s = param->TextMax;
      lines_only_ = (w <= s && h <= s) || (w <= 50 && h <= 50);
      tolerance_ = lines_only_ ? 1 : param->Smoothing;
    } else {
      const std::int32_t s = param->TextMax == 0 ? 5 : param->TextMax;
      lines_only_ = w < s && h < s;
      tolerance_ = lines_only_ ? 1 : 2;
    }
  }

  // Answers the finished object, which the caller then owns, or null after a failure that has been
  // reported. The stroke pass must come first because it makes the thick links the filled-area
  // pass consumes, and the closed-arc pass last because it compares the junctions the earlier
  // passes settle.
  V_Record* Run() {
    try {
      object_ = NewRecord(V_OBJECT);
      object_->u.object.xmin = graph_->min_col;
      object_->u.object.ymin = graph_->first_row;
      object_->u.object.xmax = graph_->max_col;
      object_->u.object.ymax = graph_->last_row;
      x_ = Alloc<std::uint16_t>(kPoints);
      y_ = Alloc<std::uint16_t>(kPoints);
      breaks_ = Alloc<std::int16_t>(kPoints + 1);
      segments_ = Alloc<VrSegment>(kPoints);
      right_segments_ = Alloc<VrSegment>(kPoints);
      xr_ = Alloc<std::uint16_t>(kPoints);
      // StrokePass frees the link it is given, so the next one is read beforehand. The thick links
      // it makes go in at the head with type 0, which keeps them out of this walk and leaves them
      // for FilledAreaPass.
      for (VrTraceLink* e = graph_->links; e != nullptr;) {
        VrTraceLink* next = e->next;
        if (VrLinkKind(e) != 0) StrokePass(e);
        e = next;
      }
      FilledAreaPass();
      EndJunctionPass();
      if (!options_.map) ClosedArcPass();
    } catch (...) {
      // Any exception frees everything first. It is then rethrown to be sorted: Abandon becomes a
      // null answer, while others, such as std::bad_alloc from the vectors, go on to the caller.
      Release(true);
      try {
        throw;
      } catch (const Abandon&) {
        return nullptr;
      }
    }
    Release(false);
    return object_;
  }

 private:
  static int VrLinkKind(const VrTraceLink* link) { return link->type >> 12; }

  template <class T>
  T* Alloc(std::size_t count = 1, const char* text = nullptr) {
    return static_cast<T*>(
        Allocate(count, sizeof(T), options_.source, __LINE__, text != nullptr ? text : options_.no_memory));
  }

  // A record or accumulator from the engine's pools, where the database's records lie in the
  // order they are made.
  template <typename T>
  T* Pooled(V_Pool_kind kind) {
    void* block = V_Pool_calloc(kind);
    if (block == nullptr) {
      Err_Log(options_.source, __LINE__, ERR_FATAL, ERR_NO_MEMORY, options_.no_memory, nullptr, 0);
      throw Abandon{};
    }
    return static_cast<T*>(block);
  }

  // The type must be set at creation, because Append, Unlink and FillLink all choose by it.
  V_Record* NewRecord(int type) {
    auto* r = Pooled<V_Record>(V_POOL_RECORD);
    r->type = static_cast<std::uint16_t>(type << V_TYPE_SHIFT);
    return r;
  }

  // Appends to the end of the result object's chain of the record's type.
  void Append(V_Record* r) {
    // The kept tail makes an append independent of the chain's length. A record's type must not
    // change while it is in a chain, or Unlink would mend the ends of the wrong one.
    V_Record*& head = object_->u.object.chain[V_Type(r)];
    V_Record*& tail = tails_[V_Type(r)];
    r->next = nullptr;
    r->prev = tail;
    if (tail != nullptr) {
      tail->next = r;
    } else {
      head = r;
    }
    tail = r;
  }
  void Unlink(V_Record* r) {
    const int t = V_Type(r);
    if (r->prev != nullptr) {
      r->prev->next = r->next;
    } else {
      object_->u.object.chain[t] = r->next;
    }
    if (r->next != nullptr) {
      r->next->prev = r->prev;
    } else {
      tails_[t] = r->prev;
    }
    r->prev = r->next = nullptr;
  }

  // Frees the buffers and the graph in both cases, and the half-built object as well after a
  // failure. A pending record and the vertices' junction blobs are in no chain, so freeing the
  // object would miss them. The blobs must go before the graph, since the vertices hold the
  // pointers to them.
  void Release(bool failed) {
    vrFree(x_);
    vrFree(y_);
    vrFree(breaks_);
    vrFree(segments_);
    vrFree(right_segments_);
    vrFree(xr_);
    FreePieces();
    vrFree(group_);
    vrFreeRunMap(map_);
    map_ = nullptr;
    if (pending_ != nullptr) V_Free_record(pending_);
    for (VrTraceVertex* v = graph_->vertices; v != nullptr; v = v->next) {
      if (v->junction != nullptr) V_Free_record(v->junction);
      v->junction = nullptr;
    }
    VrFreeTraceGraph(graph_);
    if (failed && object_ != nullptr) {
      for (int t = 0; t < V_OBJECT_CHAINS; ++t) V_Free_chain(object_, static_cast<std::int16_t>(t));
      V_Free_record(object_);
      object_ = nullptr;
    }
  }

  void FreePieces() {
    if (pieces_ == nullptr) return;
    for (int i = 0; pieces_[i] != VR_PIECES_END; ++i) vrFree(pieces_[i]);
    vrFree(pieces_);
    pieces_ = nullptr;
  }

  // --- Vertices ---------------------------------------------------------------------

  VrTraceVertex* NewVertex(std::int32_t x, std::int32_t y, std::int16_t width) {
    // The new vertex goes to the head of the graph's list. Its prev pointer is null from the
    // zeroed allocation, which FreeVertex takes as the sign of the head.
    auto* v = Alloc<VrTraceVertex>();
    v->x = x;
    v->y = y;
    v->width = width;
    v->next = graph_->vertices;
    if (v->next != nullptr) v->next->prev = v;
    graph_->vertices = v;
    return v;
  }

  // Also frees the vertex's junction blob. Records must have been moved to another blob before
  // this, as Flood does, or the field cleared, as EndJunctionPass does.
  void FreeVertex(VrTraceVertex* v) {
    if (v->prev != nullptr) {
      v->prev->next = v->next;
    } else {
      graph_->vertices = v->next;
    }
    if (v->next != nullptr) v->next->prev = v->prev;
    if (v->junction != nullptr) V_Free_record(v->junction);
    vrFree(v->more);
    vrFree(v);
  }

  void Attach(VrTraceVertex* v, VrTraceSlot slot) {
    if (!VrTraceVertexAttach(v, slot)) {
      Err_Log(options_.source, __LINE__, ERR_FATAL, ERR_NO_MEMORY, options_.no_memory, nullptr, 0);
      throw Abandon{};
    }
  }

  // The slot naming `element` takes `slot`, or `slot` is appended when none does.
  void ReplaceOrAttach(VrTraceVertex* v, const VrTraceLink* element, VrTraceSlot slot) {
    // A link that starts and ends at one vertex has two slots there. Each call replaces one of
    // them, so the first and last elements made from the link each get their own. At a vertex made
    // in the middle of the link no slot names it, and the new slot is appended.
    const std::int32_t i = VrTraceVertexFind(v, element);
    if (i >= 0) {
      *VrTraceVertexSlot(v, i) = slot;
    } else {
      Attach(v, slot);
    }
  }

  // The blob that stands for a vertex in the records' junction fields.
  V_Record* JunctionOf(VrTraceVertex* v) {
    // Made on first use and kept by the vertex, so the records meeting there share one blob. It
    // enters the object's chain in EndJunctionPass, unless Flood first moves the records to a
    // filled area's blob.
    if (v->junction == nullptr) {
      V_Record* blob = NewRecord(V_BLOB);
      blob->u.blob.cx = v->x;
      blob->u.blob.cy = v->y;
      v->junction = blob;
    }
    return v->junction;
  }

  // Links a record to a junction in place of the traced element; answers the junction record.
  V_Record* LinkRecord(const JRef& j, V_Record* record) {
    if (j.vertex != nullptr) {
      V_Record* junction = JunctionOf(j.vertex);
      VrTraceSlot slot{VR_SLOT_RECORD, {}};
      slot.record = record;
      ReplaceOrAttach(j.vertex, element_, slot);
      return junction;
    }
    // A node joins two consecutive records of one stroke. EndRecord creates it with the record it
    // ends in link[0], so the record that starts there lands in link[1] and pntlength becomes 2.
    V_Node& n = j.node->u.node;
    if (n.pntlength == 0) {
      n.link[0] = record;
      n.pntlength = 1;
    } else if (n.pntlength == 1) {
      n.link[1] = record;
      n.pntlength = 2;
    }
    return j.node;
  }

  // --- Stroke pass ------------------------------------------------------------------

  void StrokePass(VrTraceLink* e) {
    // Splits one link into alternating thin and thick stretches. state_ names the stretch to do
    // next: 2 is thin, -1 means the link is used up, and other values are thick. current_ and the
    // position carry over from one stretch to the next.
    element_ = e;
    cursor_ = EntriesOf(e);
    current_ = JRef{e->start, nullptr};
    x_pos_ = e->start->x & 0xFFFF;
    y_pos_ = e->start->y & 0xFFFF;
    state_ = cursor_.Done() ? -1 : VrLinkKind(e);
    bool fresh = true;
    while (state_ != -1) {
      if (state_ == 2) {
        ThinStretch(fresh);
        // A thin stretch that leaves state 2 stopped because its point list was full. The next
        // call goes on with the same stroke, so its width sums must not be reset.
        fresh = state_ != 2;
      } else {
        ThickStretch();
        fresh = true;
      }
    }
    // A link without steps (never traced so) is only dropped from its vertices.
    for (VrTraceVertex* v : {e->start, e->end}) {
      // Repeated until no slot is found, because a closed link can hold two slots at one vertex.
      // The vertices must let go of the link before it is freed.
      for (std::int32_t i; v != nullptr && (i = VrTraceVertexFind(v, e)) >= 0;) VrTraceVertexDetach(v, i);
    }
    VrTraceFreeLink(graph_, e);
  }

  // Reads entries up to a mark, the end of the link or a full point list, keeping a point where
  // the direction changes. Those points are partitioned into segments, each segment becomes a
  // piece with the sums of its pixels, the pieces are merged, and the survivors become records. On
  // return current_ is where the next stretch begins.
  void ThinStretch(bool fresh) {
    // Only a free end of the link: at a junction the meeting of the links sets the end.
    const bool free_start = current_.vertex != nullptr && current_.vertex == element_->start &&
                            element_->start->link_count == 1;
    start_ = current_;
    JRef end{};
    if (fresh) {
      // A zero average marks the stroke as not yet measured. The sum starts with the width at the
      // start vertex, which is why the count starts at 1.
      average_ = 0;
      width_sum_ = current_.vertex != nullptr ? Clear15(current_.vertex->width) : 0;
      width_count_ = 1;
    }
    int n = 0;
    int previous_dir = -1;
    std::int32_t px = x_pos_, py = y_pos_;
    for (;;) {
      const VrTraceEntry entry = cursor_.Entry();
      width_sum_ += Clear15(entry.width);
      ++width_count_;
      const int dir = entry.code & 7;
      if (dir != previous_dir) {
        x_[n] = static_cast<std::uint16_t>(x_pos_);
        y_[n] = static_cast<std::uint16_t>(y_pos_);
        ++n;
        previous_dir = dir;
      }
      px = x_pos_;
      py = y_pos_;
      x_pos_ = (x_pos_ + kVrTraceDx[dir]) & 0xFFFF;
      y_pos_ = (y_pos_ + kVrTraceDy[dir]) & 0xFFFF;
      cursor_.Next();
      // The mark is tested before the end of the link. A mark on the last entry therefore still
      // gives a thick stretch, one without steps, from the new vertex to the link's own end.
      if (entry.code & kMark) {
        state_ = 1;
        end.vertex = NewVertex(x_pos_, y_pos_, static_cast<std::int16_t>(Clear15(entry.width)));
        average_ = static_cast<std::int16_t>(width_sum_ / width_count_);
        break;
      }
      if (cursor_.Done()) {
        state_ = -1;
        end.vertex = element_->end;
        average_ = static_cast<std::int16_t>(width_sum_ / width_count_);
        break;
      }
      // Here end names neither a vertex nor a node and state_ stays 2. EndRecord then closes the
      // last record with a new node, and the next call goes on from it.
      if (n >= kPieceListPoints) break;
    }
    std::int32_t lx = x_pos_, ly = y_pos_;
    // A closed stroke would end on its first point. The chord would have length zero, which
    // PRTITION counts as within tolerance, and the whole loop would come out as one segment.
    // Ending one pixel earlier gives the first chord a length.
    if (lx == x_[0] && ly == y_[0]) {
      lx = px;
      ly = py;
    }
    x_[n] = static_cast<std::uint16_t>(lx);
    y_[n] = static_cast<std::uint16_t>(ly);
    ++n;
    // Reached with zero when the list filled up before the stroke ended: the records made now take
    // the average of the widths read so far.
    if (average_ == 0) average_ = static_cast<std::int16_t>(width_sum_ / width_count_);
    PRTITION(breaks_, x_, y_, n, PartitionTolerance(), options_.source);
    // PRTITION has already reported its failed allocation, and with at least two points a first
    // break below 0 can mean nothing else.
    if (breaks_[0] < 0) throw Abandon{};
    vrBreaksToSegments(segments_, breaks_, x_, y_);
    MakePieces();
    // Merges hand the stroke's width on, and CAD takes a bent free end into its line, where
    // the residual tests alone decided: set on scanned pages, where lines at a slight kink
    // merged and a stroke's end cap left a short piece beside its line.
    if (lines_only_) {
      vrMergePiecesLines(&scratch_, segments_, pieces_, average_);
    } else if (options_.map) {
      for (int i = 0; pieces_[i] != VR_PIECES_END; ++i) pieces_[i]->curve = false;
      vrMergePiecesCurve(&scratch_, segments_, pieces_, average_);
    } else {
      vrMergePiecesArcs(&scratch_, segments_, pieces_, average_);
      // A moved boundary can let the next merge grow an arc further and so shift the best cut
      // again. Two rounds at most are made, and the loop stops early when no boundary moves.
      for (int pass = 0; pass < 2 && RecutAtFigureEnds(n); ++pass) {
        vrMergePiecesArcs(&scratch_, segments_, pieces_, average_);
      }
      // The far end counts as free only when this stretch reaches the end of the link and no other
      // link meets there. An end at a thick stretch or at a full list is not a stroke's cap.
      vrMergeEndHooks(segments_, pieces_, average_, free_start,
                      state_ == -1 && element_->end != nullptr && element_->end->link_count == 1);
    }
    MakeRecords(end);
    FreePieces();
    // A thick stretch starts at the transition; a continuation at the node ending this piece.
    current_ = state_ == 1 ? end : start_;
  }

  // MAP's smoothing is capped at half the stroke in whole pixels: a chord of the partition
  // never leaves the ink of the curve it stands for. Hairlines under two pixels keep the
  // smoothing as set.
  int PartitionTolerance() const {
    // average_ is half the stroke's width in tenths of a pixel. With a smoothing of 6 and an
    // average of 45 the tolerance is min(6, 4) = 4. Below 10 the division would give 0, so the cap
    // is skipped.
    if (!options_.map || lines_only_ || average_ < 10) return tolerance_;
    return std::min<int>(tolerance_, average_ / 10);
  }

  // Makes one piece per segment by walking its pixels again. The kept points lie where the
  // direction changes, so each leg runs in one of eight directions: from (3,5) to (6,8) it adds
  // (3,5), (4,6) and (5,7), and the segment's last point is added after the loop. A break's pixel
  // therefore counts in both pieces that meet there.
  void MakePieces() {
    int count = 0;
    while (segments_[count].sx != VR_SEGMENT_END) ++count;
    pieces_ = Alloc<VrPiece*>(static_cast<std::size_t>(count) + 1);
    // The terminator is set before any piece is allocated, so that FreePieces finds the end of the
    // array if a later allocation throws.
    pieces_[count] = VR_PIECES_END;
    for (int s = 0; s < count; ++s) {
      VrPiece* piece = pieces_[s] = Alloc<VrPiece>();
      piece->kind = VR_PIECE_LINE;
      Clear_regres(&piece->regres);
      fit_x_.clear();
      fit_y_.clear();
      for (int i = breaks_[s]; i < breaks_[s + 1]; ++i) {
        std::int32_t x = x_[i], y = y_[i];
        const std::int32_t tx = x_[i + 1], ty = y_[i + 1];
        while (x != tx || y != ty) {
          AddPoint(&piece->regres, x, y);
          x += (tx > x) - (tx < x);
          y += (ty > y) - (ty < y);
        }
      }
      AddPoint(&piece->regres, x_[breaks_[s + 1]], y_[breaks_[s + 1]]);
      Add_regres_points(&piece->regres, fit_x_.data(), fit_y_.data(), fit_x_.size());
    }
  }

  // The partition breaks a stroke where its chord strays furthest, not where it leaves a
  // circle or line, so a merged piece can straddle an arc's end, part arc and part line, and
  // the arc then grows only to it, the rest of it coming out as short lines. Each boundary of
  // the merged pieces beside an arc moves to the point of the two pieces' points where a fit
  // of each side as its own figure (arc or line) leaves the least square residual: the point
  // where the stroke leaves its circle. The pieces are then made anew from the points,
  // keeping their kinds, for the merge to run again. False when no boundary moved.
  bool RecutAtFigureEnds(int n) {
    std::vector<int> starts;
    std::vector<bool> arcs;
    bool any_arc = false;
    for (int i = NextPiece(pieces_, -1); i >= 0; i = NextPiece(pieces_, i)) {
      // Merging empties slots without moving the others, so slot i still matches break i, the
      // first point of the surviving piece.
      starts.push_back(breaks_[i]);
      arcs.push_back(pieces_[i]->kind != VR_PIECE_LINE);
      any_arc = any_arc || pieces_[i]->kind == VR_PIECE_ARC;
    }
    // Without a true arc, or with a single piece, there is no boundary to place. Line-like arcs
    // are fitted as circles below but do not start a re-cut by themselves.
    if (!any_arc || starts.size() < 2) return false;
    starts.push_back(n - 1);
    // prefix_[i]: the stroke's pixels before point i; a stretch from point a to point b
    // holds b's pixel too.
    prefix_.resize(static_cast<std::size_t>(n));
    V_Regres run{};
    Clear_regres(&run);
    for (int i = 0; i < n; ++i) {
      // With running sums, the fit of any stretch costs one subtraction instead of a walk over its
      // pixels, which matters because every point between two boundaries is tried. These sums hold
      // plain pixels, without the half steps AddPoint adds.
      prefix_[static_cast<std::size_t>(i)] = run;
      if (i + 1 == n) break;
      std::int32_t x = x_[i], y = y_[i];
      while (x != x_[i + 1] || y != y_[i + 1]) {
        Add_regres_point(&run, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
        x += (x_[i + 1] > x) - (x_[i + 1] < x);
        y += (y_[i + 1] > y) - (y_[i + 1] < y);
      }
    }
    // Answers the summed squared residual of points a to b as an arc or a line, or -1 when the
    // figure cannot be fitted. A negative line residual is scaled by -256, so -3 counts as 768.
    // Multiplying by the count lets the two sides of a boundary be added fairly.
    auto squares = [&](int a, int b, bool arc) {
      V_Regres acc{};
      Diff_regres(&prefix_[static_cast<std::size_t>(b)], &prefix_[static_cast<std::size_t>(a)], &acc);
      Add_regres_point(&acc, x_[b], y_[b]);
      Line_fit_result line{};
      Circle_fit_result circle{};
      const std::int16_t r =
          arc ? Fit_regres_circle(&acc, VR_FIT_RESIDUAL, &circle) : Fit_regres_line(&acc, VR_FIT_RESIDUAL, &line);
      if (r == VR_NO_FIT || (arc && r < 1)) return -1.0;
      const double rms = r >= 0 ? r : -256.0 * r;
      return rms * rms * acc.count;
    };
    bool moved = false;
    // Each boundary is placed between the start of its left piece, as already moved by the
    // previous round, and the still unmoved end of its right piece. The starts thus stay in rising
    // order and no piece loses all its points.
    for (std::size_t j = 0; j + 2 < starts.size(); ++j) {
      if (!arcs[j] && !arcs[j + 1]) continue;
      const int lo = starts[j], hi = starts[j + 2];
      int best = starts[j + 1];
      double least = -1;
      for (int m = lo + 1; m < hi; ++m) {
        const double a = squares(lo, m, arcs[j]), b = a < 0 ? -1 : squares(m, hi, arcs[j + 1]);
        if (b < 0) continue;
        // On a tie the present boundary wins, so equal fits do not count as a move.
        if (least < 0 || a + b < least || (a + b == least && m == starts[j + 1])) {
          least = a + b;
          best = m;
        }
      }
      // A boundary moves only when the points it passes fit their new figure by more than the
      // stroke's own scatter over them: on a turned page a level line's pixels lie in runs, and
      // a circle bent a little took a run of its line in for a residual a hundredth smaller.
      const int was = starts[j + 1];
      if (best != was) {
        const double a = squares(lo, was, arcs[j]), b = a < 0 ? -1 : squares(was, hi, arcs[j + 1]);
        const double passed = std::abs(prefix_[static_cast<std::size_t>(was)].count -
                                       prefix_[static_cast<std::size_t>(best)].count);
        const double scatter = least / (prefix_[static_cast<std::size_t>(hi)].count -
                                        prefix_[static_cast<std::size_t>(lo)].count + 1);
        // Suppose the best cut sums to 4000 over 40 pixels, a scatter of 100 per pixel. A move
        // past 6 pixels must then lower the sum by at least 600, or the old boundary is kept.
        // Where the old boundary gave no fit at all, b is negative and the move stands.
        if (b >= 0 && a + b - least < passed * scatter) best = was;
      }
      moved = moved || best != starts[j + 1];
      starts[j + 1] = best;
    }
    if (!moved) return false;
    FreePieces();
    // The breaks are reduced to the piece boundaries, so each merged piece becomes a single
    // segment and the vertices inside it are gone. MakeRecords allows for this when it looks for a
    // piece's middle.
    for (std::size_t j = 0; j < starts.size(); ++j) breaks_[j] = static_cast<std::int16_t>(starts[j]);
    breaks_[starts.size()] = -1;
    vrBreaksToSegments(segments_, breaks_, x_, y_);
    MakePieces();
    for (std::size_t j = 0; j + 1 < starts.size(); ++j) {
      Circle_fit_result circle{};
      VrPiece* piece = pieces_[j];
      // Line-like arcs restart as arcs, and the coming merge tests them against a line again. A
      // piece whose circle cannot be fitted stays the line MakePieces made it.
      if (!arcs[j] || Fit_regres_circle(&piece->regres, 0, &circle) == VR_NO_FIT) continue;
      piece->kind = VR_PIECE_ARC;
      piece->fit[0] = circle.x;
      piece->fit[1] = circle.y;
      piece->fit[2] = circle.r;
    }
    return true;
  }

  // A traced pixel as a point of a fit (gathered, and summed once the piece is walked), with
  // its half-pixel steps where it is one side of a two-pixel ridge.
  void AddPoint(V_Regres* acc, std::int32_t x, std::int32_t y) {
    fit_x_.push_back(static_cast<std::uint16_t>(x));
    fit_y_.push_back(static_cast<std::uint16_t>(y));
    const VrRidgeHalves* halves = graph_->halves;
    if (halves == nullptr || halves->count == 0) return;
    // The trace moves a pixel at a time, so the search starts where the last one ended and
    // gallops from there (VrRidgeHalf's answer, in fewer steps).
    const std::uint32_t key = static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x & 0xFFFF);
    const VrHalfPixel* items = halves->items;
    const std::size_t count = static_cast<std::size_t>(halves->count);
    // half_at_ may come from a place far from this pixel, so the range is widened both ways with
    // doubling steps until it encloses the key. Going down from 10 the lower bound takes the
    // values 9, 7, 3 and 0.
    std::size_t lo = std::min(half_at_, count), hi = lo;
    for (std::size_t step = 1; lo > 0 && items[lo - 1].key >= key; step *= 2) lo = lo > step ? lo - step : 0;
    for (std::size_t step = 1; hi < count && items[hi].key < key; step *= 2) hi = std::min(count, hi + step);
    const VrHalfPixel* at =
        std::lower_bound(items + lo, items + hi, key, [](const VrHalfPixel& h, std::uint32_t k) { return h.key < k; });
    half_at_ = static_cast<std::size_t>(at - items);
    if (at != items + count && at->key == key) Add_regres_half(acc, at->dx, at->dy);
  }

  static int NextPiece(VrPiece** pieces, int i) {
    for (++i; pieces[i] != VR_PIECES_END; ++i) {
      if (pieces[i] != nullptr) return i;
    }
    return -1;
  }

  // Copies the shared part of a record from its piece and segment. The geometry follows the
  // record's type, so that must be set already: a line's packed direction is split into its two
  // signed halves, while an arc's three values are taken as they are.
  void FillLink(V_Record* r, const VrPiece* piece, const VrSegment& s) {
    V_LinkPixel& l = r->u.link;
    l.width = static_cast<std::uint16_t>(average_);
    l.pntlength = static_cast<std::uint16_t>(std::min<std::int32_t>(piece->regres.count, 65535));
    l.sx = s.sx;
    l.sy = s.sy;
    l.ex = s.ex;
    l.ey = s.ey;
    if (V_Type(r) == V_LINE) {
      l.geom.line.x = piece->fit[0];
      l.geom.line.y = piece->fit[1];
      l.geom.line.dx = static_cast<std::int16_t>(piece->fit[2] & 0xFFFF);
      l.geom.line.dy = static_cast<std::int16_t>(static_cast<std::uint32_t>(piece->fit[2]) >> 16);
    } else {
      l.geom.circle = V_Circular{piece->fit[0], piece->fit[1], piece->fit[2]};
    }
    // The record gets its own copy of the sums, because the pieces are freed as soon as the
    // stretch's records are made.
    l.regres = Pooled<V_Regres>(V_POOL_REGRES);
    *l.regres = piece->regres;
  }

  // The end of a record: the stroke's end junction, or a new node at its end point that
  // starts the next record.
  void EndRecord(V_Record* r, bool last, const JRef& end) {
    if (last && (end.vertex != nullptr || end.node != nullptr)) {
      r->u.link.end_junction = LinkRecord(end, r);
      return;
    }
    // Taken between two pieces, and also after the last piece when the point list was full and the
    // stretch has no end junction yet.
    V_Record* node = NewRecord(V_NODE);
    node->u.node.width = static_cast<std::uint16_t>(average_);
    node->u.node.pntlength = 1;
    node->u.node.cx = r->u.link.ex;
    node->u.node.cy = r->u.link.ey;
    node->u.node.link[0] = r;
    Append(node);
    r->u.link.end_junction = node;
    start_ = JRef{nullptr, node};
  }

  // Makes one record per surviving piece and chains them through nodes: start_ is the junction the
  // next record begins at, and EndRecord moves it on.
  void MakeRecords(const JRef& end) {
    for (int i = NextPiece(pieces_, -1); i >= 0;) {
      const int next = NextPiece(pieces_, i);
      VrPiece* piece = pieces_[i];
      // A curve takes in all the remaining pieces at once, so the loop ends there. A marked piece
      // with none after it keeps its own kind.
      if (options_.map && piece->curve && next >= 0) {
        MakeCurve(i, end);
        return;
      }
      // The number of original segments merged into this piece. For slot 2 with the next survivor
      // at 5 that is 3, and the middle is taken at break 2 + (3 + 1) / 2 = 4.
      const int k = (next >= 0 ? next : SegmentCount()) - i;
      // The middle break, or for a piece made whole by the re-cut its middle point.
      const int mid = k > 1 ? breaks_[i + (k + 1) / 2] : (breaks_[i] + breaks_[i + 1]) / 2;
      // The piece kind is used directly as the record type, so the two sets of numbers must stay
      // equal. Until Append runs, pending_ is what lets Release find the record.
      V_Record* r = pending_ = NewRecord(piece->kind);
      FillLink(r, piece, segments_[i]);
      // The start must be linked before EndRecord, which replaces start_ with the new node.
      r->u.link.start_junction = LinkRecord(start_, r);
      EndRecord(r, next < 0, end);
      // Comes after both junctions are set, because Orient may swap them together with the end
      // points.
      if (piece->kind != VR_PIECE_LINE) Orient(r, x_[mid], y_[mid]);
      if (V_Type(r) == V_ARC && r->u.link.start_junction == r->u.link.end_junction) {
        r->type = static_cast<std::uint16_t>((r->type & 0x0FFF) | (V_CIRCLE << V_TYPE_SHIFT));
      }
      Append(r);
      pending_ = nullptr;
      i = next;
    }
  }

  // Merged-away segments keep their entries, so this counts all slots of the partition and not
  // just the surviving pieces.
  int SegmentCount() const {
    int n = 0;
    while (segments_[n].sx != VR_SEGMENT_END) ++n;
    return n;
  }

  // Start and end of a circular record are chosen so that its middle lies to the same side
  // whichever way the stroke was traced.
  static void Orient(V_Record* r, std::int32_t mx, std::int32_t my) {
    // The three points are moved onto the circle for the test alone, and the stored ends remain
    // the traced pixels. A point that cannot be projected is used as it is.
    V_LinkPixel& l = r->u.link;
    const V_Circular& c = l.geom.circle;
    auto project = [&](std::int32_t x, std::int32_t y, std::int64_t* ox, std::int64_t* oy) {
      vr_int px = x, py = y;
      if (project_point_on_circle(x, y, c.cx, c.cy, c.r, &px, &py) == 0) {
        px = x;
        py = y;
      }
      *ox = Clamp16(px);
      *oy = Clamp16(py);
    };
    std::int64_t sx, sy, ex, ey, qx, qy;
    project(l.sx, l.sy, &sx, &sy);
    project(l.ex, l.ey, &ex, &ey);
    project(mx, my, &qx, &qy);
    // Tests on which side of the line from start to end the middle lies. With start (0,0), end
    // (10,0) and middle (5,-3) the left side is -30 and the right side 0, so the ends are swapped.
    // ClosedArcPass depends on this order.
    if ((qy - sy) * (ex - sx) < (ey - sy) * (qx - sx)) {
      std::swap(l.start_junction, l.end_junction);
      std::swap(l.sx, l.ex);
      std::swap(l.sy, l.ey);
    }
  }

  // --- Curves (MAP) -----------------------------------------------------------------

  void CurveLine(V_Record*& line, const VrPiece* piece, const VrSegment& s, V_Record* curve, V_Record* end_junction) {
    // Writing through the reference stores the line in its curve at once, where pending_ still
    // leads to it if FillLink throws. The line's start junction is the curve itself and its end
    // junction is the curve's outer one, the field Flood redirects.
    line = NewRecord(V_LINE);
    FillLink(line, piece, s);
    line->u.link.start_junction = curve;
    line->u.link.end_junction = end_junction;
  }

  // Makes one curve record of the pieces from first on, with the partition's vertices as its
  // points and a fitted line for each of its two end pieces.
  void MakeCurve(int first, const JRef& end) {
    const int count = SegmentCount();
    int last_piece = first;
    std::int64_t points = 0;
    for (int i = first; i >= 0; i = NextPiece(pieces_, i)) {
      points += pieces_[i]->regres.count;
      last_piece = i;
    }
    V_Record* curve = pending_ = NewRecord(V_CURVE);
    V_LinkPixel& l = curve->u.link;
    V_CurvePixel& c = l.geom.curve;
    l.width = static_cast<std::uint16_t>(average_);
    l.pntlength = static_cast<std::uint16_t>(std::min<std::int64_t>(points, 65535));
    l.sx = segments_[first].sx;
    l.sy = segments_[first].sy;
    l.ex = segments_[count - 1].ex;
    l.ey = segments_[count - 1].ey;
    // Each segment gives its start and the last one also its end: with first 0 and 4 segments
    // there are 5 points, and for k = 4 the index is held at segment 3, whose end is used.
    c.npoints = count - first + 1;
    c.first_piece_points = pieces_[first]->regres.count;
    c.last_piece_points = pieces_[last_piece]->regres.count;
    V_Points** link = &c.points;
    void* back = curve;
    for (int k = 0; k < c.npoints; ++k) {
      // Points are stored in chained blocks with x in the low and y in the high 16 bits. The first
      // block points back to the curve and each later one to the block before it.
      if (k % V_CURVE_BLOCK_POINTS == 0) {
        auto* block = Alloc<V_Points>();
        block->back = back;
        back = block;
        *link = block;
        link = &block->next;
      }
      const int s = first + std::min(k, count - first - 1);
      const std::uint32_t x = k < count - first ? segments_[s].sx : segments_[s].ex;
      const std::uint32_t y = k < count - first ? segments_[s].sy : segments_[s].ey;
      static_cast<V_Points*>(back)->pnt[k % V_CURVE_BLOCK_POINTS] = x | (y << 16);
    }
    l.start_junction = LinkRecord(start_, curve);
    const VrSegment& s0 = segments_[first];
    // The first segment is reversed, so that both end lines run outwards and finish at the curve's
    // own junctions.
    CurveLine(c.first_line, pieces_[first], VrSegment{s0.ex, s0.ey, l.sx, l.sy}, curve, l.start_junction);
    EndRecord(curve, true, end);
    const VrSegment& sl = segments_[count - 1];
    // Must follow EndRecord, which sets the end junction passed here.
    CurveLine(c.last_line, pieces_[last_piece], VrSegment{sl.sx, sl.sy, l.ex, l.ey}, curve, l.end_junction);
    Append(curve);
    pending_ = nullptr;
  }

  // --- Thick stretches --------------------------------------------------------------

  void ThickStretch() {
    // Copies the thick entries into a new link of type 0 and puts it in the graph in place of this
    // part of the traced element. current_ names a vertex here, either the link's start or the one
    // ThinStretch made at the mark.
    VrTraceVertex* start = current_.vertex;
    auto* t = Alloc<VrTraceLink>();
    t->next = graph_->links;
    if (t->next != nullptr) t->next->prev = t;
    graph_->links = t;
    t->first = t->last = Alloc<VrTraceCodeBlock>();
    t->first->entry[0] = VrTraceEntry{VR_TRACE_FIRST_CODE, start->width};
    t->start = start;
    ReplaceOrAttach(start, element_, VrTraceLinkSlot(t));
    bool ended = true;
    while (!cursor_.Done()) {
      const VrTraceEntry entry = cursor_.Entry();
      const int dir = entry.code & 7;
      x_pos_ = (x_pos_ + kVrTraceDx[dir]) & 0xFFFF;
      y_pos_ = (y_pos_ + kVrTraceDy[dir]) & 0xFFFF;
      cursor_.Next();
      if (entry.code & kMark) {
        // A mark on the very last entry starts no thin stretch, since nothing is left to trace.
        // The thick link then runs to the element's own end vertex.
        if (cursor_.Done()) break;
        state_ = 2;
        current_ = JRef{NewVertex(x_pos_, y_pos_, entry.width), nullptr};
        ended = false;
        break;
      }
      // Entry 0 is the header, so step n is stored at entry n, and a new block begins whenever
      // that index reaches a multiple of the block size.
      const std::int32_t index = t->steps + 1;
      if (index % VR_TRACE_BLOCK_ENTRIES == 0) {
        auto* block = Alloc<VrTraceCodeBlock>();
        block->back = t->last;
        t->last->next = block;
        t->last = block;
      }
      t->last->entry[index % VR_TRACE_BLOCK_ENTRIES] = VrTraceEntry{static_cast<std::int16_t>(dir), entry.width};
      ++t->steps;
      if (dir % 2 == 0) ++t->straight;
    }
    if (ended) {
      state_ = -1;
      current_ = JRef{element_->end, nullptr};
    }
    t->end = current_.vertex;
    // Done last, when the end is known. For a closed element with the same vertex at both ends,
    // the call at the start took one slot and this one takes the other.
    ReplaceOrAttach(t->end, element_, VrTraceLinkSlot(t));
  }

  // --- Filled areas -----------------------------------------------------------------

  static bool Visited(const VrTraceLink* e) { return (e->type & kVisited) != 0; }
  static void Visit(VrTraceLink* e) { e->type = static_cast<std::uint16_t>((e->type & ~kVisited) | 1); }

  // A link is marked as it is added, so it enters the group once however many vertices lead to it.
  // The array starts at 256 places and doubles.
  void AddToGroup(VrTraceLink* e) {
    if (group_size_ == group_capacity_) {
      const std::int32_t grown = std::max(256, group_capacity_ * 2);
      auto* more = Alloc<VrTraceLink*>(static_cast<std::size_t>(grown));
      if (group_size_ > 0) std::memcpy(more, group_, sizeof(VrTraceLink*) * static_cast<std::size_t>(group_size_));
      vrFree(group_);
      group_ = more;
      group_capacity_ = grown;
    }
    Visit(e);
    group_[group_size_++] = e;
  }

  void AddBlobLink(V_Record* blob, V_Record* link) {
    const int n = blob->u.blob.nlinks;
    // The first links lie in the blob record itself and the rest in continuation blocks. A new
    // block is needed exactly when the number past the inline ones is a multiple of a block's
    // size.
    if (n >= V_BLOB_INLINE_LINKS && (n - V_BLOB_INLINE_LINKS) % V_CONTINUE_LINKS == 0) {
      auto* cont =
          static_cast<V_Continue*>(Allocate(1, sizeof(V_Continue), options_.source, __LINE__, options_.no_memory));
      V_Continue** tail = &blob->u.blob.cont;
      while (*tail != nullptr) tail = &(*tail)->next;
      *tail = cont;
    }
    V_Set_topo_ref(blob, static_cast<std::int16_t>(n), link);
    blob->u.blob.nlinks = static_cast<std::int16_t>(n + 1);
  }

  // Moves the records linked at a vertex to the blob and gathers its unvisited links.
  // False when the vertex was freed.
  bool Flood(VrTraceVertex* j, V_Record* blob) {
    for (std::int32_t i = 0; i < j->link_count;) {
      VrTraceSlot* slot = VrTraceVertexSlot(j, i);
      if (slot->kind == VR_SLOT_LINK) {
        if (!Visited(slot->link)) AddToGroup(slot->link);
        ++i;
        continue;
      }
      V_Record* l = slot->record;
      AddBlobLink(blob, l);
      // A record that starts and ends at this vertex has two slots. The first one moves its start
      // to the blob, after which this comparison fails and the second one moves its end.
      const bool at_start = l->u.link.start_junction == j->junction;
      if (at_start) {
        l->u.link.start_junction = blob;
      } else {
        l->u.link.end_junction = blob;
      }
      if (V_Type(l) == V_CURVE) {
        // A curve's end lines hold the outer junction as well, so they must follow the move to the
        // blob.
        V_Record* line = at_start ? l->u.link.geom.curve.first_line : l->u.link.geom.curve.last_line;
        line->u.link.end_junction = blob;
      }
      // The index is not advanced after a detach, since another slot may now stand in this place.
      VrTraceVertexDetach(j, i);
      if (j->link_count == 0) {
        FreeVertex(j);
        return false;
      }
    }
    return true;
  }

  // Removes a thick link from its vertices (a vertex left without links goes) and frees it.
  void RemoveElement(VrTraceLink* e) {
    // A closed link is detached twice from its one vertex. The test b != a keeps a vertex just
    // freed as a from being read again as b.
    VrTraceVertex* a = e->start;
    VrTraceVertex* b = e->end;
    if (std::int32_t i = VrTraceVertexFind(a, e); i >= 0) VrTraceVertexDetach(a, i);
    if (std::int32_t i = VrTraceVertexFind(b, e); i >= 0) VrTraceVertexDetach(b, i);
    if (a->link_count == 0) FreeVertex(a);
    if (b != a && b->link_count == 0) FreeVertex(b);
    VrTraceFreeLink(graph_, e);
  }

  template <class F>
  static void WalkPositions(VrTraceLink* e, F&& f) {
    // The header carries a width but no step, so the first call gets the start position and later
    // ones move first. The start vertex must therefore still exist.
    std::int32_t x = e->start->x & 0xFFFF, y = e->start->y & 0xFFFF;
    bool header = true;
    VrForEachTraceEntry(e, [&](VrTraceEntry& entry) {
      if (!header) {
        const int dir = entry.code & 7;
        x += kVrTraceDx[dir];
        y += kVrTraceDy[dir];
      }
      header = false;
      f(x, y, static_cast<std::uint16_t>(entry.width));
    });
  }

  static std::uint16_t LinkWidth(const V_Record* r) { return r->u.link.width; }

  // Each round takes one connected area of thick links and makes one blob for it. Both ways out,
  // dropping and painting, remove every link of the group, so the list shrinks until it is empty.
  void FilledAreaPass() {
    while (graph_->links != nullptr) {
      group_size_ = 0;
      AddToGroup(graph_->links);
      V_Record* blob = NewRecord(V_BLOB);
      Append(blob);
      // The group doubles as a queue: Flood appends the unvisited links it meets at both vertices,
      // and this loop goes on until none are added.
      for (std::int32_t g = 0; g < group_size_; ++g) {
        VrTraceLink* e = group_[g];
        VrTraceVertex* end = e->end;
        const bool same = end == e->start;
        Flood(e->start, blob);
        if (!same) Flood(end, blob);
      }
      V_Blob& b = blob->u.blob;
      b.nelements = static_cast<std::int16_t>(std::min<std::int32_t>(group_size_, 32767));
      std::uint16_t m = 0;
      for (std::int32_t g = 0; g < group_size_; ++g) {
        VrForEachTraceEntry(group_[g], [&](VrTraceEntry& entry) {
          const auto v = static_cast<std::uint16_t>(entry.width);
          if (!(v & kMark)) m = std::max(m, v);
        });
      }
      b.width = m;
      const int k = b.nlinks;
      std::int32_t wb = m;
      if (k == 2) {
        V_Record* l0 = V_Get_topo_ref(blob, 0);
        V_Record* l1 = V_Get_topo_ref(blob, 1);
        if (V_Type(l0) != V_CURVE && V_Type(l1) != V_CURVE) {
          Sum_regres(l0->u.link.regres, l1->u.link.regres, &scratch_);
          Line_fit_result line{};
          const std::int16_t residual = Fit_regres_line(&scratch_, VR_FIT_RESIDUAL, &line);
          // Two strokes that do not fit one line within 255/256 pixel meet at a bend, and the
          // blob's width is reduced for the tests below, for example from 50 to 36.
          if (residual < 0 || residual > 255) wb = m * 72 / 100;
        }
      }
      // The centre and the widest value are read from the links' entries, so they must be taken
      // before the links are removed.
      Centre(blob, m);
      std::int32_t wl = 0, mn = 0;
      for (int i = 0; i < k; ++i) {
        const std::int32_t w = LinkWidth(V_Get_topo_ref(blob, static_cast<std::int16_t>(i)));
        wl = std::max(wl, w);
        mn = i == 0 ? w : std::min(mn, w);
      }
      bool drop;
      if (k < 1 || k > 8) {
        // Without usable neighbours the size alone decides: a width of 14 rounds to 1 and is
        // dropped, while 15 rounds to 2 and is kept.
        drop = (m + 5) / 10 < 2;
      } else {
        // The ink is dropped when the strokes explain it. With a widest stroke of 20, a blob of
        // one or two links is dropped up to 30, and one of three to eight links up to 40. The blob
        // record stays in either case and still joins its strokes.
        drop = (k <= 2 && wb <= wl + 10) || (k >= 3 && wb <= 2 * wl);
      }
      if (drop) {
        for (std::int32_t g = 0; g < group_size_; ++g) RemoveElement(group_[g]);
      } else {
        Paint(blob, k, wb, wl, mn);
      }
    }
  }

  // Takes the mean of the positions where the width is greatest, which lies in the middle of the
  // ink. If no entry has exactly that width, the mean of all positions is used.
  void Centre(V_Record* blob, std::uint16_t m) {
    std::int64_t sx = 0, sy = 0, n = 0, ax = 0, ay = 0, an = 0;
    for (std::int32_t g = 0; g < group_size_; ++g) {
      WalkPositions(group_[g], [&](std::int32_t x, std::int32_t y, std::uint16_t v) {
        ax += x;
        ay += y;
        ++an;
        if (v == m) {
          sx += x;
          sy += y;
          ++n;
        }
      });
    }
    if (n == 0) {
      sx = ax;
      sy = ay;
      n = an;
    }
    if (n > 0) {
      blob->u.blob.cx = static_cast<std::int32_t>(sx / n);
      blob->u.blob.cy = static_cast<std::int32_t>(sy / n);
    }
  }

  // Rebuilds the ink as a union of discs along the links, then takes it apart column by column
  // into fill shapes. The links are removed on the way, even when nothing can be painted.
  void Paint(V_Record* blob, int k, std::int32_t wb, std::int32_t wl, std::int32_t mn) {
    std::int32_t low = 0xFFFF, high = 0;
    for (std::int32_t g = 0; g < group_size_; ++g) {
      WalkPositions(group_[g], [&](std::int32_t, std::int32_t y, std::uint16_t v) {
        if (v & kMark) return;
        const std::int32_t r = (v + 5) / 10 - 1;
        low = std::min(low, y - r);
        high = std::max(high, y + r);
      });
    }
    low = std::max(low, 0);
    high = std::min(high, 0xFFFF);
    // When every entry is marked, low stays above high, no map is made, and the blob gets no
    // shapes.
    if (low <= high) map_ = vrCreateRunMap(static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high));
    for (std::int32_t g = 0; g < group_size_; ++g) {
      if (map_ != nullptr) {
        WalkPositions(group_[g], [&](std::int32_t x, std::int32_t y, std::uint16_t v) {
          if (v & kMark) return;
          const std::int32_t r = (v + 5) / 10 - 1;
          if (r > 0) vrPaintDiscSpans(map_, x, y, r);
        });
      }
      // Removal follows the walk over the same link, because freeing its vertices would take away
      // the start position.
      RemoveElement(group_[g]);
    }
    if (map_ == nullptr) return;
    blob->u.blob.pntlength = static_cast<std::uint16_t>(std::min<std::int64_t>(vrRunMapArea(map_), 65535));
    VrFillShape** tail = &blob->u.blob.shapes;
    for (;;) {
      std::int64_t pixels = 0;
      const std::int32_t n = vrTakeRunColumn(map_, x_, xr_, y_, &pixels);
      if (n == 0) break;
      // A column of a single row has no chord to partition. Its run has already left the map, so
      // skipping it cannot repeat the loop.
      if (n < 2) continue;
      // The outline is made coarser a pixel at a time until its corners, the segments of both
      // sides plus two, number below 255.
      for (int tolerance = 1;; ++tolerance) {
        vrPartitionToSegments(tolerance, segments_, x_, y_, n, options_.source);
        vrPartitionToSegments(tolerance, right_segments_, xr_, y_, n, options_.source);
        if (segments_[0].sx == VR_SEGMENT_END || right_segments_[0].sx == VR_SEGMENT_END) throw Abandon{};
        int count = 0;
        while (segments_[count].sx != VR_SEGMENT_END) ++count;
        for (int i = 0; right_segments_[i].sx != VR_SEGMENT_END; ++i) ++count;
        if (count + 2 < 255) break;
      }
      VrFillShape* shape = FILLRCG(segments_, right_segments_, pixels, blob);
      if (shape == nullptr) throw Abandon{};
      *tail = shape;
      tail = &shape->next;
      // Marks ink that may be no more than a widened stroke: at most twice the widest stroke and
      // with one link, or with two where the width over the narrower rounds to less than 2. For a
      // narrower stroke of 20 a width of 29 passes, and 30 gives (10 + 30) / 20 = 2 and fails.
      if (k >= 1 && k <= 8 && wb <= 2 * wl && (k == 1 || (k == 2 && mn > 0 && (mn / 2 + wb) / mn < 2))) {
        shape->code = shape->code == VR_SHAPE_DISC ? VR_SHAPE_LINE_DISC : VR_SHAPE_LINE_POLYGON;
      }
    }
    vrFreeRunMap(map_);
    map_ = nullptr;
  }

  void EndJunctionPass() {
    // FreeVertex takes the head off the list, so the loop ends with the last vertex.
    while (VrTraceVertex* j = graph_->vertices) {
      V_Record* blob = j->junction != nullptr ? j->junction : NewRecord(V_BLOB);
      // Cleared before the vertex is freed, since from here on the blob belongs to the object.
      // Records that already point to it stay valid, and the links back to them are added below.
      j->junction = nullptr;
      Append(blob);
      blob->u.blob.cx = j->x;
      blob->u.blob.cy = j->y;
      blob->u.blob.width = static_cast<std::uint16_t>(j->width);
      // A vertex with no links is a lone dot. It becomes a disc from a width of 15 on, which
      // rounds to a radius of 2; a smaller one leaves just the blob.
      if (j->link_count == 0) {
        const std::int32_t r = (Clear15(j->width) + 5) / 10;
        if (r > 1) {
          VrFillShape* disc = NewShape(0);
          disc->code = VR_SHAPE_DISC;
          std::uint16_t* v = VrShapeValues(disc);
          v[0] = static_cast<std::uint16_t>(j->x);
          v[1] = static_cast<std::uint16_t>(j->y);
          v[2] = static_cast<std::uint16_t>(r);
          blob->u.blob.shapes = disc;
        }
      }
      for (std::int32_t i = 0; i < j->link_count; ++i) {
        const VrTraceSlot* slot = VrTraceVertexSlot(j, i);
        if (slot->kind == VR_SLOT_RECORD && slot->record != nullptr) AddBlobLink(blob, slot->record);
      }
      FreeVertex(j);
    }
  }

  VrFillShape* NewShape(int points) {
    // The values follow the header in the same block: two per point and a terminator, or a fixed 8
    // for a disc. FILLRCG uses the same layout.
    const std::size_t values = points > 0 ? static_cast<std::size_t>(points) * 2 + 1 : 8;
    return static_cast<VrFillShape*>(Allocate(1, sizeof(VrFillShape) + values * sizeof(std::uint16_t), options_.source,
                                              __LINE__, options_.no_memory));
  }

  // MakeRecords turns an arc into a circle when its junctions are already the same. This catches
  // arcs whose two ends were brought to one blob later, by the filled-area pass.
  void ClosedArcPass() {
    for (V_Record* r = object_->u.object.chain[V_ARC]; r != nullptr;) {
      V_Record* next = r->next;
      const V_LinkPixel& l = r->u.link;
      if (l.start_junction == l.end_junction) {
        const std::int64_t sx = l.sx, sy = l.sy, ex = l.ex, ey = l.ey;
        const std::int64_t cx = l.geom.circle.cx, cy = l.geom.circle.cy;
        // After Orient the arc's middle lies on the positive side of its chord, so a centre on
        // that side means more than half a turn. With start (0,0), end (10,0) and centre (5,8) the
        // value is 80 and the arc becomes a circle, while a short arc touching one blob at both
        // ends stays an arc.
        if ((sy - ey) * (cx - ex) - (sx - ex) * (cy - ey) > 0) {
          // Must come before the type changes, since the type selects the chain to leave.
          Unlink(r);
          r->type = static_cast<std::uint16_t>((r->type & 0x0FFF) | (V_CIRCLE << V_TYPE_SHIFT));
          Append(r);
        }
      }
      r = next;
    }
  }

  VrTraceGraph* graph_;
  Options options_;
  bool lines_only_ = false;
  int tolerance_ = 2;
  std::vector<std::uint16_t> fit_x_, fit_y_;  // the pixels of the piece being made
  std::size_t half_at_ = 0;                   // where the last search of the ridge halves ended
  std::vector<V_Regres> prefix_;              // the stroke's pixels summed up to each point
  V_Record* object_ = nullptr;
  // The last record of each chain, kept in step by Append and Unlink.
  V_Record* tails_[V_OBJECT_CHAINS] = {};
  V_Record* pending_ = nullptr;  // a record made but not yet in its chain
  std::uint16_t* x_ = nullptr;
  std::uint16_t* y_ = nullptr;
  std::uint16_t* xr_ = nullptr;
  std::int16_t* breaks_ = nullptr;
  VrSegment* segments_ = nullptr;
  VrSegment* right_segments_ = nullptr;
  VrPiece** pieces_ = nullptr;
  V_Regres scratch_{};
  VrTraceLink* element_ = nullptr;
  Cursor cursor_;
  // current_ is where the next stretch begins; start_ is where the next record begins, and moves
  // on with every node made.
  JRef current_, start_;
  std::int32_t x_pos_ = 0, y_pos_ = 0;
  int state_ = -1;
  std::int64_t width_sum_ = 0, width_count_ = 1;
  // Half the stroke's width in tenths of a pixel, handed to the merges and stored as the records'
  // width.
  std::int16_t average_ = 0;
  VrTraceLink** group_ = nullptr;
  std::int32_t group_size_ = 0, group_capacity_ = 0;
  VrRunMap* map_ = nullptr;
};

// Leaves by the exception Run catches, so a caller of the run map functions needs no test for
// null.
void NoRuns() {
  Err_Log("vrcadvtr.cpp", __LINE__, ERR_FATAL, ERR_NO_MEMORY, kRunsNoMemory, nullptr, 0);
  throw Abandon{};
}

}  // namespace

// Takes over the graph and frees it in every outcome, so the caller must not use it afterwards.
V_Record* vrCadVectorizer(VrTraceGraph* graph, const vrRecogParam* param) {
  return Vectorizer(graph, param, Options{false, "vrcadvtr.cpp", "vrCadVectorizer - Insufficient memory"}).Run();
}

V_Record* vrMapVectorizer(VrTraceGraph* graph, const vrRecogParam* param) {
  return Vectorizer(graph, param, Options{true, "vrmapvtr.cpp", "vrMapVectorizer - Insufficient memory"}).Run();
}

// --- Run maps -------------------------------------------------------------------------

VrRunMap* vrCreateRunMap(std::uint16_t first_row, std::uint16_t last_row) {
  // Rows run from first_row to last_row inclusive, and last_row must not be the smaller. Each row
  // starts as an empty list.
  auto* map = static_cast<VrRunMap*>(vrCalloc(1, sizeof(VrRunMap)));
  if (map == nullptr) NoRuns();
  map->first_row = first_row;
  map->last_row = last_row;
  map->rows = static_cast<VrRun**>(vrCalloc(static_cast<std::size_t>(last_row - first_row) + 1, sizeof(VrRun*)));
  if (map->rows == nullptr) {
    vrFree(map);
    NoRuns();
  }
  return map;
}

void vrFreeRunMap(VrRunMap* map) {
  // Frees a whole list of maps, following next, with the runs of every row.
  while (map != nullptr) {
    VrRunMap* next = map->next;
    for (int row = 0; row <= map->last_row - map->first_row; ++row) {
      for (VrRun* run = map->rows[row]; run != nullptr;) {
        VrRun* after = run->next;
        vrFree(run);
        run = after;
      }
    }
    vrFree(map->rows);
    vrFree(map);
    map = next;
  }
}

// Adds a run to a row while keeping the row sorted, with at least one empty column between runs.
// Adding 5 to 7 to a row with 2 to 4 and 8 to 9 leaves the single run 2 to 9. Rows outside the map
// are ignored, which clips discs at its edge.
void PRTITION2(VrRunMap* map, std::int32_t row, std::int32_t first, std::int32_t last) {
  const std::int32_t index = row - map->first_row;
  if (index < 0 || row > map->last_row || last < first) return;
  first = std::clamp(first, 0, 0xFFFF);
  last = std::clamp(last, 0, 0xFFFF);
  VrRun** head = &map->rows[index];
  VrRun* before = nullptr;
  VrRun* run = *head;
  // Skips the runs that end at least one empty column before the new one; a run that merely
  // touches it is kept for joining.
  while (run != nullptr && run->last + 1 < first) {
    before = run;
    run = run->next;
  }
  if (run == nullptr || last < run->first - 1) {
    auto* added = static_cast<VrRun*>(vrCalloc(1, sizeof(VrRun)));
    if (added == nullptr) NoRuns();
    added->first = static_cast<std::uint16_t>(first);
    added->last = static_cast<std::uint16_t>(last);
    added->prev = before;
    added->next = run;
    if (before != nullptr) {
      before->next = added;
    } else {
      *head = added;
    }
    if (run != nullptr) run->prev = added;
    return;
  }
  run->first = static_cast<std::uint16_t>(std::min<std::int32_t>(run->first, first));
  run->last = static_cast<std::uint16_t>(std::max<std::int32_t>(run->last, last));
  // The widened run may now reach its followers, so they are taken in one after another until a
  // gap remains.
  while (run->next != nullptr && run->next->first - 1 <= run->last) {
    VrRun* absorbed = run->next;
    run->last = std::max(run->last, absorbed->last);
    run->next = absorbed->next;
    if (run->next != nullptr) run->next->prev = run;
    vrFree(absorbed);
  }
}

// Steps along an eighth of the circle and paints the four mirrored rows each time, where
// overlapping spans merge in the map. For r = 2 the passes d = 0 and d = 1 both keep e = 2, giving
// five pixels on the three middle rows and three on the outer two.
void vrPaintDiscSpans(VrRunMap* map, std::int32_t cx, std::int32_t cy, std::int32_t r) {
  std::int16_t e = static_cast<std::int16_t>(r), d = -1, err = static_cast<std::int16_t>(-r);
  do {
    err = static_cast<std::int16_t>(err + 2 * d + 1);
    ++d;
    if (err > 0) {
      err = static_cast<std::int16_t>(err - 2 * e + 2);
      --e;
    }
    PRTITION2(map, cy + d, cx - e, cx + e);
    PRTITION2(map, cy + e, cx - d, cx + d);
    PRTITION2(map, cy - d, cx - e, cx + e);
    PRTITION2(map, cy - e, cx - d, cx + d);
  } while (d + 1 < e);
}

std::int64_t vrRunMapArea(const VrRunMap* map) {
  std::int64_t area = 0;
  for (; map != nullptr; map = map->next) {
    for (int row = 0; row <= map->last_row - map->first_row; ++row) {
      for (const VrRun* run = map->rows[row]; run != nullptr; run = run->next) area += run->last - run->first + 1;
    }
  }
  return area;
}

std::int32_t vrTakeRunColumn(VrRunMap* map, std::uint16_t* left, std::uint16_t* right, std::uint16_t* rows,
                             std::int64_t* pixels) {
  *pixels = 0;
  // Takes one run from each row downwards as long as it shares a column with the run above, and
  // removes it from the map. Where the ink forks, the leftmost overlapping run is followed and the
  // others wait for a later call. An empty map gives 0.
  const int count = map->last_row - map->first_row + 1;
  int row = 0;
  while (row < count && map->rows[row] == nullptr) ++row;
  std::int32_t n = 0;
  std::int32_t first = 0, last = 0;
  for (; row < count && n < kColumnRuns; ++row) {
    VrRun* run = map->rows[row];
    if (n > 0) {
      while (run != nullptr && run->last < first) run = run->next;
      if (run == nullptr || run->first > last) break;
    }
    first = run->first;
    last = run->last;
    left[n] = run->first;
    right[n] = run->last;
    rows[n] = static_cast<std::uint16_t>(map->first_row + row);
    *pixels += run->last - run->first + 1;
    ++n;
    if (run->prev != nullptr) {
      run->prev->next = run->next;
    } else {
      map->rows[row] = run->next;
    }
    if (run->next != nullptr) run->next->prev = run->prev;
    vrFree(run);
  }
  // The terminator goes after the last row taken, so each array needs one place more than the
  // answer.
  left[n] = right[n] = rows[n] = 0xFFFF;
  return n;
}

// Turns the two sides of a column into a disc or a closed polygon. Each side must hold at least
// one segment, since the last ones are read before any test.
VrFillShape* FILLRCG(const VrSegment* left, const VrSegment* right, std::int64_t pixels, const V_Record* blob) {
  int nl = 0, nr = 0;
  while (left[nl].sx != VR_SEGMENT_END) ++nl;
  while (right[nr].sx != VR_SEGMENT_END) ++nr;
  std::int64_t xmin = 0xFFFF, xmax = 0;
  for (int i = 0; i < nl; ++i) xmin = std::min<std::int64_t>({xmin, left[i].sx, left[i].ex});
  for (int i = 0; i < nr; ++i) xmax = std::max<std::int64_t>({xmax, right[i].sx, right[i].ex});
  std::int64_t a = xmax - xmin + 1;
  std::int64_t b = static_cast<std::int64_t>(left[nl - 1].ey) - right[0].sy + 1;
  const std::int64_t fill = a > 0 && b > 0 ? pixels * 100 / (a * b) : 0;
  // Puts the longer side in a, so that the ratio below does not depend on the shape's direction.
  if (a < b) std::swap(a, b);
  // A disc fills about 78 percent of its box. A 10 by 10 box with 80 pixels gives a ratio of 10
  // and a fill of 80 and goes on to the outline tests.
  bool disc = b > 0 && a * 10 / b < 12 && fill > 74 && fill < 86 && nl >= 3 && nr >= 3;
  if (disc) {
    // The sign tells to which side of its chord an outline bends. A left side from (5,0) to (5,10)
    // with its middle at (0,5) gives 50, so both sides must bend outwards to pass.
    auto bulge = [](const VrSegment* s, int n) {
      const VrSegment& s0 = s[0];
      const VrSegment& sm = s[n / 2];
      const VrSegment& sl = s[n - 1];
      return (static_cast<std::int64_t>(sm.sy) - s0.sy) * (static_cast<std::int64_t>(sl.ex) - s0.sx) -
             (static_cast<std::int64_t>(sl.ey) - s0.sy) * (static_cast<std::int64_t>(sm.sx) - s0.sx);
    };
    disc = bulge(left, nl) > 0 && bulge(right, nr) < 0;
  }
  if (disc) {
    std::int64_t p = 0;
    for (const auto* list : {left, right}) {
      for (int i = 0; list[i].sx != VR_SEGMENT_END; ++i) {
        const double dx = static_cast<double>(list[i].ex) - list[i].sx;
        const double dy = static_cast<double>(list[i].ey) - list[i].sy;
        p += static_cast<std::int64_t>(std::sqrt(dx * dx + dy * dy));
      }
    }
    // The sides leave the top and bottom edges open, so their widths complete the perimeter.
    p += (static_cast<std::int64_t>(right[0].sx) - left[0].sx) +
         (static_cast<std::int64_t>(right[nr - 1].ex) - left[nl - 1].ex);
    // The squared perimeter over the area, rounded, is about 12.6 for a circle and 16 for a
    // square. A perimeter of 32 around 80 pixels gives 12.8, rounded to 13, and values from 10 to
    // 13 are accepted.
    std::int64_t q = pixels > 0 ? p * p / pixels : 0;
    if (pixels > 0 && 2 * (p * p % pixels) >= pixels) ++q;
    disc = q > 9 && q < 14;
  }
  // Each side has one more corner than it has segments, which makes the two extra points.
  const int points = disc ? 0 : nl + nr + 2;
  const std::size_t values = disc ? 8 : static_cast<std::size_t>(points) * 2 + 1;
  auto* shape = static_cast<VrFillShape*>(vrCalloc(1, sizeof(VrFillShape) + values * sizeof(std::uint16_t)));
  if (shape == nullptr) {
    Err_Log("vrcadvtr.cpp", __LINE__, ERR_FATAL, ERR_NO_MEMORY, kShapeNoMemory, nullptr, 0);
    return nullptr;
  }
  std::uint16_t* v = VrShapeValues(shape);
  if (disc) {
    shape->code = VR_SHAPE_DISC;
    // A disc takes the blob's own centre and widest value, with tenths rounded to whole pixels,
    // and not a fit of this outline.
    v[0] = static_cast<std::uint16_t>(blob->u.blob.cx);
    v[1] = static_cast<std::uint16_t>(blob->u.blob.cy);
    v[2] = static_cast<std::uint16_t>((blob->u.blob.width + 5) / 10);
    return shape;
  }
  shape->code = VR_SHAPE_POLYGON;
  shape->count = static_cast<std::int16_t>(points);
  int k = 0;
  auto put = [&](std::uint16_t x, std::uint16_t y) {
    v[k++] = x;
    v[k++] = y;
  };
  // The corners go down the left side and back up the right one, so the polygon closes without
  // crossing itself between the sides.
  for (int i = 0; i < nl; ++i) put(left[i].sx, left[i].sy);
  put(left[nl - 1].ex, left[nl - 1].ey);
  for (int i = nr - 1; i >= 0; --i) put(right[i].ex, right[i].ey);
  put(right[0].sx, right[0].sy);
  v[k] = 0xFFFF;
  return shape;
}
