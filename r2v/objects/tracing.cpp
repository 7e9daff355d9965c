#include "objects/tracing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "objects/stage.h"

namespace {

constexpr char kNoMemory[] = "VrTracer - Insufficient memory";

enum CellState : std::uint8_t { kPlain = 1, kVertex = 2, kOnLink = 3 };

struct Cell {
  CellState state;
  std::int16_t width;
  std::int32_t x;
  std::int32_t y;
  VrTraceVertex* vertex;
  VrTraceLink* link;
};

struct Segment {
  std::int32_t first;
  std::int32_t last;
  Cell* cells;
};

// The centre pixels of one row as maximal stretches of nonzero values.
class Row {
 public:
  void Init(std::int32_t room) {
    segments_ = VrStageAlloc<Segment>(static_cast<std::size_t>(room));
    cells_ = VrStageAlloc<Cell>(static_cast<std::size_t>(room));
  }
  void Free() {
    vrFree(segments_);
    vrFree(cells_);
  }
  void Load(FrameRecd* record, std::int32_t y) {
    count_ = 0;
    pos_ = 0;
    if (record == nullptr) return;
    std::int32_t used = 0;
    VrForEachFrameRun(record, [&](VrFrameRun& run) {
      if (run.values == nullptr) return;
      for (std::int32_t i = 0; i < run.length; ++i) {
        if (run.values[i] == 0) continue;
        const std::int32_t x = run.first + i;
        if (count_ == 0 || segments_[count_ - 1].last != x - 1) segments_[count_++] = Segment{x, x, cells_ + used};
        segments_[count_ - 1].last = x;
        cells_[used++] = Cell{kPlain, run.values[i], x, y, nullptr, nullptr};
      }
    });
  }
  std::int32_t count() const { return count_; }
  Segment& segment(std::int32_t i) { return segments_[i]; }

  // The cell at a column, or null.
  Cell* VrTraceCellAt(std::int32_t x) {
    const Segment* s = Seek(x);
    return s != nullptr && x >= s->first ? s->cells + (x - s->first) : nullptr;
  }
  // The leftmost cell in columns f..l, or null.
  Cell* FirstIn(std::int32_t f, std::int32_t l) {
    const Segment* s = Seek(f);
    if (s == nullptr || s->first > l) return nullptr;
    return s->cells + (std::max(f, s->first) - s->first);
  }

 private:
  // The first segment ending at or after x, or null.
  const Segment* Seek(std::int32_t x) {
    if (count_ == 0) return nullptr;
    while (pos_ > 0 && segments_[pos_ - 1].last >= x) --pos_;
    while (pos_ < count_ && segments_[pos_].last < x) ++pos_;
    return pos_ < count_ ? &segments_[pos_] : nullptr;
  }

  Segment* segments_ = nullptr;
  Cell* cells_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t pos_ = 0;
};

void Append(VrTraceGraph* graph, VrTraceVertex* vertex, VrTraceVertex*& tail) {
  vertex->prev = tail;
  (tail != nullptr ? tail->next : graph->vertices) = vertex;
  tail = vertex;
}

void FreeBlocks(VrTraceLink* link) {
  for (VrTraceCodeBlock* block = link->first; block != nullptr;) {
    VrTraceCodeBlock* next = block->next;
    vrFree(block);
    block = next;
  }
}

void UnlinkVertex(VrTraceGraph* graph, VrTraceVertex* vertex) {
  (vertex->prev != nullptr ? vertex->prev->next : graph->vertices) = vertex->next;
  if (vertex->next != nullptr) vertex->next->prev = vertex->prev;
}

void FreeVertex(VrTraceVertex* vertex) {
  vrFree(vertex->more);
  vrFree(vertex);
}

void Attach(VrTraceVertex* vertex, VrTraceLink* link) {
  if (!VrTraceVertexAttach(vertex, VrTraceLinkSlot(link))) throw VrStageNoMemory{};
}

// Appends an entry to a link's blocks.
void Push(VrTraceLink* link, std::int32_t index, VrTraceEntry entry) {
  const std::int32_t slot = index % VR_TRACE_BLOCK_ENTRIES;
  if (link->first == nullptr) {
    link->first = link->last = VrStageAlloc<VrTraceCodeBlock>();
  } else if (slot == 0) {
    auto* block = VrStageAlloc<VrTraceCodeBlock>();
    block->back = link->last;
    link->last->next = block;
    link->last = block;
  }
  link->last->entry[slot] = entry;
}

std::int16_t Reverse(std::int16_t code) { return static_cast<std::int16_t>((code + 4) % 8); }

// A place in a link's entries that steps to the next or the previous entry through the
// blocks' links, instead of walking the blocks from the first for each entry.
struct EntryCursor {
  VrTraceCodeBlock* block;
  std::int32_t slot;
  const VrTraceEntry& operator*() const { return block->entry[slot]; }
  void Next() {
    if (++slot == VR_TRACE_BLOCK_ENTRIES) {
      block = block->next;
      slot = 0;
    }
  }
  void Back() {
    if (slot-- == 0) {
      block = block->back;
      slot = VR_TRACE_BLOCK_ENTRIES - 1;
    }
  }
};

EntryCursor CursorAt(VrTraceLink* link, std::int32_t i) {
  VrTraceCodeBlock* block = link->first;
  for (; i >= VR_TRACE_BLOCK_ENTRIES; i -= VR_TRACE_BLOCK_ENTRIES) block = block->next;
  return EntryCursor{block, i};
}

class Tracer {
 public:
  explicit Tracer(VrTraceGraph* graph) : graph_(graph) {}

  // The frame's rows come from its own memory blocks, which go back together when the scan is
  // done rather than row by row. The row buffers hold as many cells as the fullest row has
  // centre pixels (never more than the frame's width), plus one.
  void Scan(VrFrame* frame) {
    std::int32_t room = 1;
    for (FrameRecd* r = frame->first; r != nullptr; r = r->next) {
      std::int32_t n = 0;
      VrForEachFrameRun(r, [&](VrFrameRun& run) { n += run.values != nullptr ? run.length : 0; });
      room = std::max(room, n + 1);
    }
    for (Row& row : rows_) row.Init(room);
    Row* above = &rows_[0];
    Row* current = &rows_[1];
    Row* below = &rows_[2];
    std::int32_t y = frame->first_row;
    current->Load(frame->first, y);
    for (FrameRecd* record = frame->first; record != nullptr; record = record->next, ++y) {
      below->Load(record->next, y + 1);
      for (std::int32_t s = 0; s < current->count(); ++s) Segment(current->segment(s), *above, *below);
      Row* spare = above;
      above = current;
      current = below;
      below = spare;
    }
    // A link whose last pixel had no continuation ends in a vertex of its own: the rules leave
    // none open, but a shape they did not foresee may, and every link needs its end.
    for (VrTraceLink* link = graph_->links; link != nullptr; link = link->next) {
      if (link->end != nullptr) continue;
      VrTraceVertex* vertex = MakeVertex(link->tip_x, link->tip_y, VrTraceLinkEntry(link, link->steps)->width);
      link->end = vertex;
      Attach(vertex, link);
    }
  }

  ~Tracer() {
    for (Row& row : rows_) row.Free();
  }

 private:
  VrTraceVertex* MakeVertex(std::int32_t x, std::int32_t y, std::int16_t width) {
    auto* vertex = VrStageAlloc<VrTraceVertex>();
    Append(graph_, vertex, vertex_tail_);
    vertex->x = x;
    vertex->y = y;
    vertex->width = width;
    return vertex;
  }

  // Makes a plain cell a vertex; a link cell too, where the rules meet an unforeseen shape and
  // a step would otherwise take a pixel over from the link already through it.
  void VrTraceNewVertex(Cell* cell) {
    if (cell->state == kVertex) return;
    cell->vertex = MakeVertex(cell->x, cell->y, cell->width);
    cell->state = kVertex;
  }

  VrTraceLink* StartLink(VrTraceVertex* vertex) {
    auto* link = VrStageAlloc<VrTraceLink>();
    link->prev = link_tail_;
    (link_tail_ != nullptr ? link_tail_->next : graph_->links) = link;
    link_tail_ = link;
    link->start = vertex;
    Attach(vertex, link);
    Push(link, 0, VrTraceEntry{VR_TRACE_FIRST_CODE, vertex->width});
    link->tip_x = vertex->x;
    link->tip_y = vertex->y;
    return link;
  }

  // A link is extended only from the pixel it has reached: a step from anywhere else (a pixel
  // the link has passed, or a plain one) starts a new link at a vertex made there, so that no
  // link jumps between pixels that are not neighbours.
  void VrTraceAddStep(Cell* from, Cell* to, std::int16_t code) {
    VrTraceLink* link = nullptr;
    if (from->state == kOnLink && from->link->end == nullptr && from->link->tip_x == from->x &&
        from->link->tip_y == from->y) {
      link = from->link;
    } else {
      VrTraceNewVertex(from);
      link = StartLink(from->vertex);
    }
    if (to->state == kOnLink) VrTraceNewVertex(to);
    ++link->steps;
    if (code % 2 == 0) ++link->straight;
    std::int16_t width = to->width;
    if (to->state == kVertex) {
      link->end = to->vertex;
      Attach(to->vertex, link);
      width = to->vertex->width;
    } else {
      to->state = kOnLink;
      to->link = link;
    }
    Push(link, link->steps, VrTraceEntry{code, width});
    link->tip_x = to->x;
    link->tip_y = to->y;
  }

  void Segment(::Segment& s, Row& above, Row& below) {
    const std::int32_t f = s.first, l = s.last;
    Cell* ul = above.VrTraceCellAt(f - 1);
    Cell* u = above.FirstIn(f, l);
    Cell* ur = above.VrTraceCellAt(l + 1);
    Cell* ll = below.VrTraceCellAt(f - 1);
    Cell* lo = below.FirstIn(f, l);
    Cell* lr = below.VrTraceCellAt(l + 1);
    Cell* first = s.cells;
    Cell* last = s.cells + (l - f);
    if (f == l) {
      if (ul != nullptr && ur != nullptr && u == nullptr) {
        VrTraceNewVertex(first);
        VrTraceAddStep(ul, first, 1);
        VrTraceAddStep(ur, first, 3);
      } else if (ul == nullptr && u == nullptr && ur == nullptr) {
        VrTraceNewVertex(first);
      } else {
        if ((ll == nullptr && lo == nullptr && lr == nullptr) || (ll != nullptr && lr != nullptr && lo == nullptr)) {
          VrTraceNewVertex(first);
        }
        if (u != nullptr) {
          VrTraceAddStep(u, first, 2);
        } else if (ul != nullptr) {
          VrTraceAddStep(ul, first, 1);
        } else {
          VrTraceAddStep(ur, first, 3);
        }
      }
      return;
    }
    if (u != nullptr || lo != nullptr) {
      if (Cell* a = above.VrTraceCellAt(f)) {
        VrTraceNewVertex(first);
        VrTraceAddStep(a, first, 2);
      } else if (below.VrTraceCellAt(f) != nullptr) {
        VrTraceNewVertex(first);
        if (ul != nullptr) VrTraceAddStep(ul, first, 1);
      } else if (ul != nullptr) {
        if (ll != nullptr) VrTraceNewVertex(first);
        VrTraceAddStep(ul, first, 1);
      } else {
        VrTraceNewVertex(first);
      }
      if (above.VrTraceCellAt(l) != nullptr) {
        VrTraceNewVertex(last);
      } else if (below.VrTraceCellAt(l) != nullptr) {
        VrTraceNewVertex(last);
        if (ur != nullptr) VrTraceAddStep(ur, last, 3);
      } else if (ur != nullptr) {
        VrTraceNewVertex(last);
        VrTraceAddStep(ur, last, 3);
      } else if (lr == nullptr) {
        VrTraceNewVertex(last);
      }
      for (std::int32_t c = f + 1; c <= l; ++c) {
        Cell* p = s.cells + (c - f);
        if (Cell* a = above.VrTraceCellAt(c)) {
          VrTraceNewVertex(p);
          VrTraceAddStep(a, p, 2);
        } else if (below.VrTraceCellAt(c) != nullptr) {
          VrTraceNewVertex(p);
        }
        VrTraceAddStep(p - 1, p, 0);
      }
      return;
    }
    const bool has_ul = ul != nullptr, has_ur = ur != nullptr, has_ll = ll != nullptr, has_lr = lr != nullptr;
    if ((!has_ul && !has_ll) || (has_ul && has_ll) || (has_ul && has_ur && !has_ll && !has_lr)) VrTraceNewVertex(first);
    if ((!has_ur && !has_lr) || (has_ur && has_lr) || (has_ll && has_lr && !has_ul && !has_ur)) VrTraceNewVertex(last);
    bool right_to_left = has_ll;
    if (has_ul) {
      VrTraceAddStep(ul, first, 1);
      if (has_ur) VrTraceAddStep(ur, last, 3);
      right_to_left = has_ur && !has_lr;
    } else if (has_ur) {
      VrTraceAddStep(ur, last, 3);
      right_to_left = true;
    }
    if (right_to_left) {
      for (Cell* p = last; p > first; --p) VrTraceAddStep(p, p - 1, 4);
    } else {
      for (Cell* p = first; p < last; ++p) VrTraceAddStep(p, p + 1, 0);
    }
  }

  VrTraceGraph* graph_;
  VrTraceVertex* vertex_tail_ = nullptr;
  VrTraceLink* link_tail_ = nullptr;
  Row rows_[3];
};

// The vertex at the other end of a link.
VrTraceVertex* FarEnd(const VrTraceLink* link, const VrTraceVertex* from) {
  return link->start == from ? link->end : link->start;
}

// The link in a two-link vertex's other slot than `link`.
VrTraceLink* OtherLink(VrTraceVertex* vertex, const VrTraceLink* link) {
  VrTraceLink* a = VrTraceVertexSlot(vertex, 0)->link;
  VrTraceLink* b = VrTraceVertexSlot(vertex, 1)->link;
  return a == link ? b : a;
}

bool TwoLinks(VrTraceVertex* vertex) {
  return vertex->link_count == 2 && VrTraceVertexSlot(vertex, 0)->kind == VR_SLOT_LINK &&
         VrTraceVertexSlot(vertex, 1)->kind == VR_SLOT_LINK;
}

// Replaces the slot of `old_link` in the vertex, at or after `from`, by `link`.
void Replace(VrTraceVertex* vertex, const VrTraceLink* old_link, VrTraceLink* link, std::int32_t from = 0) {
  const std::int32_t i = VrTraceVertexFind(vertex, old_link, from);
  if (i >= 0) VrTraceVertexSlot(vertex, i)->link = link;
}

// The links of a chain through two-link vertices around `link`, in walking order, and the
// vertex the walk starts at.
struct Chain {
  VrTraceLink** links = nullptr;
  std::int32_t count = 0;
  std::int32_t room = 0;
  ~Chain() { vrFree(links); }
  void Add(VrTraceLink* link) {
    if (count == room) {
      const std::int32_t grown = std::max(16, room * 2);
      auto* more = VrStageAlloc<VrTraceLink*>(static_cast<std::size_t>(grown));
      if (count > 0) std::memcpy(more, links, sizeof(VrTraceLink*) * static_cast<std::size_t>(count));
      vrFree(links);
      links = more;
      room = grown;
    }
    links[count++] = link;
  }
};

void Join(VrTraceGraph* graph, VrTraceLink* link, Chain& chain) {
  chain.count = 0;
  VrTraceVertex* v = link->start;
  VrTraceLink* came = link;
  bool looped = false;
  while (TwoLinks(v)) {
    VrTraceLink* other = OtherLink(v, came);
    if (other == link) {
      looped = true;
      break;
    }
    chain.Add(other);
    v = FarEnd(other, v);
    came = other;
  }
  VrTraceVertex* start = v;
  std::reverse(chain.links, chain.links + chain.count);
  chain.Add(link);
  if (!(looped && v == link->end)) {
    v = link->end;
    came = link;
    while (TwoLinks(v)) {
      VrTraceLink* other = OtherLink(v, came);
      if (other == link || other == chain.links[0]) break;
      chain.Add(other);
      v = FarEnd(other, v);
      came = other;
    }
  }
  if (chain.count < 2) return;

  // The joined link goes in at the head of the list at once, so that a failure frees it
  // with the graph.
  auto* joined = VrStageAlloc<VrTraceLink>();
  joined->next = graph->links;
  if (graph->links != nullptr) graph->links->prev = joined;
  graph->links = joined;
  joined->start = start;
  Push(joined, 0, VrTraceEntry{VR_TRACE_FIRST_CODE, start->width});
  auto* inner = VrStageAlloc<VrTraceVertex*>(static_cast<std::size_t>(chain.count));
  VrScopeGuard release([inner] { vrFree(inner); });
  VrTraceVertex* at = start;
  for (std::int32_t k = 0; k < chain.count; ++k) {
    VrTraceLink* piece = chain.links[k];
    const bool forward = piece->start == at;
    EntryCursor place = CursorAt(piece, forward ? 0 : piece->steps);
    for (std::int32_t i = 1; i <= piece->steps; ++i) {
      VrTraceEntry entry;
      if (forward) {
        place.Next();
        entry = *place;
      } else {
        // Walked from the end: entry j = steps - i + 1 turned round, with the width of j - 1.
        const std::int16_t code = Reverse((*place).code);
        place.Back();
        entry = VrTraceEntry{code, (*place).width};
      }
      Push(joined, joined->steps + i, entry);
    }
    joined->steps += piece->steps;
    joined->straight += piece->straight;
    at = forward ? piece->end : piece->start;
    inner[k] = at;
  }
  joined->end = at;
  Replace(start, chain.links[0], joined);
  Replace(at, chain.links[chain.count - 1], joined);
  for (std::int32_t k = 0; k + 1 < chain.count; ++k) {
    UnlinkVertex(graph, inner[k]);
    FreeVertex(inner[k]);
  }
  // The pieces stay in the list, marked dead, until the pass ends: the pass steps on from the
  // link it joined, which is one of them.
  for (std::int32_t k = 0; k < chain.count; ++k) chain.links[k]->start = chain.links[k]->end = nullptr;
}

}  // namespace

VrTraceSlot* VrTraceVertexSlot(VrTraceVertex* vertex, std::int32_t i) {
  return i < VR_TRACE_INLINE_SLOTS ? &vertex->slot[i] : &vertex->more[i - VR_TRACE_INLINE_SLOTS];
}

bool VrTraceVertexAttach(VrTraceVertex* vertex, VrTraceSlot slot) {
  const std::int32_t i = vertex->link_count;
  if (i >= VR_TRACE_INLINE_SLOTS && i - VR_TRACE_INLINE_SLOTS >= vertex->more_capacity) {
    const std::int32_t grown = std::max(8, vertex->more_capacity * 2);
    auto* more = static_cast<VrTraceSlot*>(vrCalloc(static_cast<std::size_t>(grown), sizeof(VrTraceSlot)));
    if (more == nullptr) return false;
    if (vertex->more_capacity > 0) {
      std::memcpy(more, vertex->more, sizeof(VrTraceSlot) * static_cast<std::size_t>(vertex->more_capacity));
    }
    vrFree(vertex->more);
    vertex->more = more;
    vertex->more_capacity = grown;
  }
  *VrTraceVertexSlot(vertex, i) = slot;
  ++vertex->link_count;
  return true;
}

void VrTraceVertexDetach(VrTraceVertex* vertex, std::int32_t i) {
  for (std::int32_t k = i; k + 1 < vertex->link_count; ++k) {
    *VrTraceVertexSlot(vertex, k) = *VrTraceVertexSlot(vertex, k + 1);
  }
  --vertex->link_count;
}

std::int32_t VrTraceVertexFind(VrTraceVertex* vertex, const VrTraceLink* link, std::int32_t from) {
  for (std::int32_t i = from; i < vertex->link_count; ++i) {
    const VrTraceSlot* slot = VrTraceVertexSlot(vertex, i);
    if (slot->kind == VR_SLOT_LINK && slot->link == link) return i;
  }
  return -1;
}

VrTraceEntry* VrTraceLinkEntry(VrTraceLink* link, std::int32_t i) {
  VrTraceCodeBlock* block = link->first;
  for (; i >= VR_TRACE_BLOCK_ENTRIES; i -= VR_TRACE_BLOCK_ENTRIES) block = block->next;
  return &block->entry[i];
}

void VrTraceDetachLink(VrTraceGraph*, VrTraceLink* link) {
  for (VrTraceVertex* vertex : {link->start, link->end}) {
    if (vertex == nullptr) continue;
    const std::int32_t i = VrTraceVertexFind(vertex, link);
    if (i >= 0) VrTraceVertexDetach(vertex, i);
  }
}

void VrTraceFreeLink(VrTraceGraph* graph, VrTraceLink* link) {
  (link->prev != nullptr ? link->prev->next : graph->links) = link->next;
  if (link->next != nullptr) link->next->prev = link->prev;
  FreeBlocks(link);
  vrFree(link);
}

namespace {

// The width of the stroke a spur leaves at its junction: the junction's own, or where wider
// that of the other links two steps away from it (the centre pixel a bump branches off at
// can lie nearer the edge than the stroke's middle does).
std::int32_t StrokeWidthAt(VrTraceVertex* junction, const VrTraceLink* spur) {
  std::int32_t width = junction->width;
  for (std::int32_t i = 0; i < junction->link_count; ++i) {
    const VrTraceSlot* slot = VrTraceVertexSlot(junction, i);
    if (slot->kind != VR_SLOT_LINK || slot->link == spur) continue;
    VrTraceLink* other = slot->link;
    const std::int32_t k = std::min<std::int32_t>(2, other->steps);
    const VrTraceEntry* e = VrTraceLinkEntry(other, other->start == junction ? k : other->steps - k);
    width = std::max<std::int32_t>(width, e->width & 0x7FFF);
  }
  return width;
}

// Walks up to n steps of a link from one of its vertices, calling f(code, width) for each
// step with its code in walking order and the width of the pixel it reaches; the steps taken.
template <class F>
std::int32_t WalkFrom(VrTraceLink* link, const VrTraceVertex* from, std::int32_t n, F&& f) {
  n = std::min(n, link->steps);
  const bool forward = link->start == from;
  EntryCursor place = CursorAt(link, forward ? 0 : link->steps);
  for (std::int32_t i = 0; i < n; ++i) {
    std::int16_t code = 0;
    if (forward) {
      place.Next();
      code = static_cast<std::int16_t>((*place).code & 7);
    } else {
      // Walked from the end: the step turned round reaches the pixel of the entry before.
      code = Reverse(static_cast<std::int16_t>((*place).code & 7));
      place.Back();
    }
    f(code, (*place).width & 0x7FFF);
  }
  return n;
}

// A stroke's first steps from a junction: the sum of their moves and the mean width of the
// pixels they reach (0 where it ends before).
struct Arm {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::int32_t mean_width = 0;
};

// The first `steps` steps from a vertex along a link, and on through the vertices the link
// reaches before, along the link that keeps nearest to the course so far: one that runs on
// before one that ends free, and of two that keep it alike the longer.
Arm ArmOf(VrTraceLink* link, VrTraceVertex* from, std::int32_t steps) {
  Arm arm;
  std::int32_t widths = 0, walked = 0;
  while (link != nullptr && walked < steps) {
    const std::int32_t n = WalkFrom(link, from, steps - walked, [&](std::int16_t code, std::int32_t width) {
      arm.dx += kVrTraceDx[code];
      arm.dy += kVrTraceDy[code];
      widths += width;
    });
    if (n == 0) break;
    walked += n;
    VrTraceLink* came = link;
    from = FarEnd(link, from);
    link = nullptr;
    std::int64_t best = 0;
    bool best_ends = true;
    for (std::int32_t i = 0; walked < steps && i < from->link_count; ++i) {
      const VrTraceSlot* slot = VrTraceVertexSlot(from, i);
      if (slot->kind != VR_SLOT_LINK || slot->link == came) continue;
      std::int64_t along = 0;
      WalkFrom(slot->link, from, 3, [&](std::int16_t code, std::int32_t) {
        along += kVrTraceDx[code] * arm.dx + kVrTraceDy[code] * arm.dy;
      });
      if (along < 0) continue;
      // A link ending free before the steps are done is a bump beside the stroke's course.
      const bool ends = FarEnd(slot->link, from)->link_count == 1 && slot->link->steps < steps - walked;
      if (link == nullptr || (best_ends && !ends) ||
          (ends == best_ends && (along > best || (along == best && slot->link->steps > link->steps)))) {
        best = along;
        best_ends = ends;
        link = slot->link;
      }
    }
  }
  arm.mean_width = widths / steps;
  return arm;
}

// Whether a spur leaves its junction off the side of a stroke: the junction's two other
// links run on in nearly opposite directions and keep the stroke's width over a stroke's
// width or more. The corner spurs of a filled area's skeleton fail it: the links beside
// them narrow as they run to the area's other corners or out into a thinner line. Where it
// holds, `course` is the stroke's direction there (a unit vector).
bool OffTheSideOfAStroke(VrTraceVertex* junction, const VrTraceLink* spur, std::int32_t stroke, double course[2]) {
  if (junction->link_count != 3) return false;
  const std::int32_t steps = std::max(3, stroke / 5);
  Arm arms[2];
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < 3; ++i) {
    const VrTraceSlot* slot = VrTraceVertexSlot(junction, i);
    if (slot->kind != VR_SLOT_LINK) return false;
    if (slot->link == spur) continue;
    if (n == 2) return false;
    arms[n++] = ArmOf(slot->link, junction, steps);
  }
  if (n != 2) return false;
  for (const Arm& arm : arms) {
    if (arm.mean_width < stroke - std::max(10, stroke / 4)) return false;
  }
  // At least 120 degrees apart.
  const double dot = static_cast<double>(arms[0].dx) * arms[1].dx + static_cast<double>(arms[0].dy) * arms[1].dy;
  const double norms = std::hypot(arms[0].dx, arms[0].dy) * std::hypot(arms[1].dx, arms[1].dy);
  if (norms == 0 || dot > -0.5 * norms) return false;
  const double dx = arms[0].dx - arms[1].dx, dy = arms[0].dy - arms[1].dy, length = std::hypot(dx, dy);
  course[0] = dx / length;
  course[1] = dy / length;
  return true;
}

// How far a spur from `junction` to its free end `tip` reaches beyond the edge of a stroke
// of the width given (x 10).
std::int32_t Reach(const VrTraceLink* spur, const VrTraceVertex* tip, std::int32_t stroke) {
  return 14 * spur->steps - 4 * spur->straight - std::abs(tip->width - stroke);
}

// Whether a spur is a bump off the side of a stroke: it leaves the junction off the side of
// a stroke, runs no longer than one and a half times the stroke's width, and its tip lies
// no further than half the stroke beyond the stroke's edge, measured across the stroke's
// course (a bump that leans along the stroke runs longer than it stands out).
bool IsSideBump(VrTraceLink* spur, const VrTraceVertex* tip, VrTraceVertex* junction) {
  const std::int32_t stroke = StrokeWidthAt(junction, spur);
  double course[2];
  if (14 * spur->steps - 4 * spur->straight > 3 * stroke || !OffTheSideOfAStroke(junction, spur, stroke, course)) {
    return false;
  }
  const double across = 10 * std::abs(course[0] * (tip->y - junction->y) - course[1] * (tip->x - junction->x));
  return across - std::abs(tip->width - stroke) <= stroke;
}

// Whether a spur is a bump of its stroke: it reaches no further than the threshold beyond
// the stroke's edge, or it is a bump off the stroke's side. Measuring against the stroke's
// width at the junction, rather than the spur's own start width, departs from the plain
// length rule on purpose: thick strokes no longer grow ticks from their skeleton's corners,
// at the price that a real stub standing up to 5 px beyond a 9 px line's edge is pruned too.
bool IsBump(VrTraceLink* spur, const VrTraceVertex* tip, VrTraceVertex* junction, std::int32_t threshold) {
  return Reach(spur, tip, StrokeWidthAt(junction, spur)) <= threshold || IsSideBump(spur, tip, junction);
}

// Detaches and frees a link, marks both its vertices pruned and frees those left bare.
void Prune(VrTraceGraph* graph, VrTraceLink* link) {
  VrTraceVertex* a = link->start;
  VrTraceVertex* b = link->end;
  for (VrTraceVertex* v : {a, b}) v->type = static_cast<std::uint16_t>((v->type & ~0x03FF) | VR_TRACE_PRUNED);
  VrTraceDetachLink(graph, link);
  for (VrTraceVertex* v : {a, b}) {
    if (v->link_count == 0) {
      UnlinkVertex(graph, v);
      FreeVertex(v);
    }
  }
  VrTraceFreeLink(graph, link);
}

}  // namespace

void VrTracePruneSpurs(VrTraceGraph* graph, std::int32_t threshold) {
  for (VrTraceLink* link = graph->links; link != nullptr;) {
    VrTraceLink* next = link->next;
    VrTraceVertex* a = link->start;
    VrTraceVertex* b = link->end;
    const auto free_end = [](const VrTraceVertex* v) { return v->link_count == 1 && (v->type & 0x03FF) == 0; };
    const bool spur = (free_end(a) && b->link_count != 1) || (free_end(b) && a->link_count != 1);
    const VrTraceVertex* tip = free_end(a) ? a : b;
    VrTraceVertex* junction = tip == a ? b : a;
    if (spur && IsBump(link, tip, junction, threshold)) {
      const bool left_one = junction->link_count == 2;
      Prune(graph, link);
      // Two bumps side by side fork off one stem: once both are pruned, a stem left off the
      // side of a stroke is a bump of it too, and left there it would cut the stroke in two.
      if (left_one && VrTraceVertexSlot(junction, 0)->kind == VR_SLOT_LINK) {
        VrTraceLink* stem = VrTraceVertexSlot(junction, 0)->link;
        VrTraceVertex* base = FarEnd(stem, junction);
        if (base != junction && IsSideBump(stem, junction, base)) {
          if (stem == next) next = next->next;
          Prune(graph, stem);
        }
      }
    }
    link = next;
  }
}

void VrTraceJoinLinks(VrTraceGraph* graph) {
  Chain chain;
  for (VrTraceLink* link = graph->links; link != nullptr; link = link->next) {
    if (link->start != nullptr) Join(graph, link, chain);
  }
  for (VrTraceLink* link = graph->links; link != nullptr;) {
    VrTraceLink* next = link->next;
    if (link->start == nullptr) VrTraceFreeLink(graph, link);
    link = next;
  }
}

void VrFreeTraceGraph(VrTraceGraph* graph) {
  if (graph == nullptr) return;
  for (VrTraceLink* link = graph->links; link != nullptr;) {
    VrTraceLink* next = link->next;
    FreeBlocks(link);
    vrFree(link);
    link = next;
  }
  for (VrTraceVertex* vertex = graph->vertices; vertex != nullptr;) {
    VrTraceVertex* next = vertex->next;
    FreeVertex(vertex);
    vertex = next;
  }
  VrFreeRidgeHalves(graph->halves);
  vrFree(graph);
}

VrTraceGraph* VrTracer(VrFrame* frame) {
  VrTraceGraph* graph = nullptr;
  try {
    graph = VrStageAlloc<VrTraceGraph>();
    graph->pixel_count = frame->pixel_count;
    graph->min_col = frame->min_col;
    graph->max_col = frame->max_col;
    graph->first_row = frame->first_row;
    graph->last_row = frame->last_row;
    {
      Tracer tracer(graph);
      tracer.Scan(frame);
    }
    graph->halves = frame->halves;
    frame->halves = nullptr;
    VrFreeFrame(frame);
    frame = nullptr;
    const bool small = graph->max_col - graph->min_col <= 49 && graph->last_row - graph->first_row <= 49;
    VrTracePruneSpurs(graph, small ? 10 : 20);
    VrTraceJoinLinks(graph);
    return graph;
  } catch (const VrStageNoMemory&) {
  }
  VrFreeFrame(frame);
  VrFreeTraceGraph(graph);
  VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, kNoMemory);
  return nullptr;
}
