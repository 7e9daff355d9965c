// Tracing: a frame's thinned centre lines become a graph of vertices (end points and
// junctions) and links (the pixel chains between them), each link a sequence of direction
// codes with the line width at every step.
//
// Direction codes (x right, y down): 0 right, 1 down-right, 2 down, 3 down-left, 4 left,
// 5 up-left, 6 up, 7 up-right; even codes are straight steps (length 10), odd ones diagonal
// (14). A link's first entry is (-1, start vertex width); every further entry is a step and
// the width of the pixel it reaches, the last one the end vertex's.
//
// The frame is scanned once from its first row; short spurs are then pruned and links
// joined through vertices where only two meet. The frame is consumed: freed on success and
// on failure. The graph belongs to the caller (VrFreeTraceGraph).
#pragma once

#include <cstdint>

#include "objects/frames.h"

struct V_Record;
struct VrTraceLink;

inline constexpr int VR_TRACE_BLOCK_ENTRIES = 18;
inline constexpr int VR_TRACE_INLINE_SLOTS = 11;
inline constexpr std::uint16_t VR_TRACE_PRUNED = 0x0001;  // vertex type word: a spur was pruned here
inline constexpr std::int16_t VR_TRACE_FIRST_CODE = -1;

// What a vertex slot holds: a traced link, or a result record a vectoriser attached.
enum VrTraceSlotKind : std::uint8_t { VR_SLOT_LINK = 1, VR_SLOT_RECORD = 2 };

struct VrTraceSlot {
  VrTraceSlotKind kind;
  union {
    VrTraceLink* link;
    V_Record* record;
  };
};

struct VrTraceVertex {
  VrTraceVertex* prev;
  VrTraceVertex* next;
  std::uint16_t type;  // low 10 bits: the prune mark
  std::int32_t x;
  std::int32_t y;
  std::int16_t width;  // distance x 10
  std::int16_t link_count;
  VrTraceSlot slot[VR_TRACE_INLINE_SLOTS];
  VrTraceSlot* more;  // slots from the twelfth on
  std::int32_t more_capacity;
  V_Record* junction;  // the result junction a vectoriser made for the vertex, once a record links to it
};

struct VrTraceEntry {
  std::int16_t code;   // bit 15: transition mark (analysis)
  std::int16_t width;  // bit 15: taper mark (analysis); 0 marks a free entry
};

struct VrTraceCodeBlock {
  VrTraceEntry entry[VR_TRACE_BLOCK_ENTRIES];
  VrTraceCodeBlock* back;
  VrTraceCodeBlock* next;
};

struct VrTraceLink {
  VrTraceLink* prev;
  VrTraceLink* next;
  std::uint16_t type;  // bits 12 to 15: the kind set by analysis
  VrTraceVertex* start;
  VrTraceVertex* end;
  std::int32_t steps;
  std::int32_t straight;
  VrTraceCodeBlock* first;
  VrTraceCodeBlock* last;  // the block the next entry goes to or after
  std::int32_t tip_x;      // the pixel the link has reached while it is traced
  std::int32_t tip_y;
};

struct VrTraceGraph {
  VrTraceLink* links;
  VrTraceVertex* vertices;
  std::uint32_t pixel_count;
  std::uint16_t min_col;
  std::uint16_t max_col;
  std::uint16_t first_row;
  std::uint16_t last_row;
  VrRidgeHalves* halves;  // the frame's half-pixel centre pixels, freed with the graph
};

// Traces the frame and frees it. Out of memory: the frame and the partial graph are freed,
// then "VrTracer - Insufficient memory" (level 6, code 6) is logged; null where the handler
// returns.
VrTraceGraph* VrTracer(VrFrame* frame);
// Frees the graph with every vertex, link and code block (null is ignored).
void VrFreeTraceGraph(VrTraceGraph* graph);

// The i-th slot of a vertex (i below link_count).
VrTraceSlot* VrTraceVertexSlot(VrTraceVertex* vertex, std::int32_t i);
// Appends a slot, growing past the inline ones; false when memory runs out.
bool VrTraceVertexAttach(VrTraceVertex* vertex, VrTraceSlot slot);
// Removes the i-th slot, keeping the order of the others.
void VrTraceVertexDetach(VrTraceVertex* vertex, std::int32_t i);
// The i-th slot holding the link, or -1.
std::int32_t VrTraceVertexFind(VrTraceVertex* vertex, const VrTraceLink* link, std::int32_t from = 0);
inline VrTraceSlot VrTraceLinkSlot(VrTraceLink* link) {
  VrTraceSlot slot{VR_SLOT_LINK, {}};
  slot.link = link;
  return slot;
}

// The entry at index i of a link (0 is the first entry; steps is the last).
VrTraceEntry* VrTraceLinkEntry(VrTraceLink* link, std::int32_t i);
// Calls f(entry) for each entry of a link in order, the first entry included.
template <class F>
void VrForEachTraceEntry(VrTraceLink* link, F&& f) {
  std::int32_t left = link->steps + 1;
  for (VrTraceCodeBlock* block = link->first; block != nullptr && left > 0; block = block->next) {
    for (int k = 0; k < VR_TRACE_BLOCK_ENTRIES && left > 0; ++k, --left) f(block->entry[k]);
  }
}

// The steps of the codes: dx, dy of code c (0 to 7, marks cleared).
inline constexpr int kVrTraceDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr int kVrTraceDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Spur pruning and joining, as the tracer runs them after its scan.
void VrTracePruneSpurs(VrTraceGraph* graph, std::int32_t threshold);
void VrTraceJoinLinks(VrTraceGraph* graph);
// Detaches a link from both of its vertices.
void VrTraceDetachLink(VrTraceGraph* graph, VrTraceLink* link);
// Unlinks the link from the graph's list and frees it with its blocks.
void VrTraceFreeLink(VrTraceGraph* graph, VrTraceLink* link);
