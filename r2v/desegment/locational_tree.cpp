#include "desegment/locational_tree.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "database/block_pool.h"
#include "database/engine_context.h"
#include "database/database.h"
#include "jobs/error_log.h"

struct VrLocationalBucket {
  VrLocationalBucket* next;
  std::int16_t count;   // slots filled since the last compaction
  std::int16_t packed;  // 1 when no slot below count is empty
  V_Record* slot[4];
};

inline constexpr int kGroupSide = 16;

struct VrLocationalCells {
  VrLocationalBucket* head[kGroupSide * kGroupSide];
};

struct VrLocationalBlock {
  VrLocationalBlock* next;
};

namespace {

constexpr char kSource[] = "vrlcread";
constexpr char kTreeNoMemory[] = "Locational_tree - out of memory";
constexpr char kReadNoMemory[] = "Open_locational_read() - out of memory";
constexpr std::int32_t kMinCell = 32;
constexpr std::int32_t kSquareMax = 65535;

VrLocationalRead& Read() { return VrContext().locational; }

void* Allocate(std::size_t bytes, const char* message) {
  void* block = V_Calloc(1, bytes);
  if (block == nullptr) Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, message, nullptr, 0);
  return block;
}

// --- Tree -----------------------------------------------------------------------------

// A first block of 16 KiB, so that a small tree stays small, then blocks of a MiB, which the
// kit keeps mapped for reuse once they are freed (memory new to the process is slow to touch).
constexpr std::size_t kFirstBlock = (std::size_t{16} << 10) - 64;
constexpr std::size_t kLaterBlock = (std::size_t{1} << 20) - 64;
constexpr std::size_t kBlockHeader = (sizeof(VrLocationalBlock) + 15) / 16 * 16;

// A zeroed node or bucket from the tree's blocks.
void* TreePiece(Locational_tree* tree, std::size_t bytes) {
  bytes = (bytes + 15) / 16 * 16;
  if (static_cast<std::size_t>(tree->block_end - tree->block_next) < bytes) {
    const std::size_t size = tree->blocks == nullptr ? kFirstBlock : kLaterBlock;
    auto* block = static_cast<VrLocationalBlock*>(V_Malloc(size));
    if (block == nullptr) Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, kTreeNoMemory, nullptr, 0);
    *block = VrLocationalBlock{tree->blocks};
    tree->blocks = block;
    tree->block_next = reinterpret_cast<char*>(block) + kBlockHeader;
    tree->block_end = reinterpret_cast<char*>(block) + size;
  }
  void* piece = tree->block_next;
  tree->block_next += bytes;
  std::memset(piece, 0, bytes);
  return piece;
}

void FreeTree(Locational_tree* tree) {
  V_Free(tree->groups);
  for (VrLocationalBlock* b = tree->blocks; b != nullptr;) {
    VrLocationalBlock* next = b->next;
    V_Free(b);
    b = next;
  }
  V_Free(tree);
}

Locational_tree* CreateTree(std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax) {
  auto* tree = static_cast<Locational_tree*>(Allocate(sizeof(Locational_tree), kTreeNoMemory));
  tree->xmin = xmin;
  tree->ymin = ymin;
  tree->xmax = xmax;
  tree->ymax = ymax;
  tree->width = xmax - xmin;
  tree->height = ymax - ymin;
  std::int32_t s = 32768;
  while (s > kMinCell && s > tree->width && s > tree->height) s >>= 1;
  tree->root_size = s;
  int k = 0;
  for (; k < 12 && (s >> k) >= kMinCell; ++k) tree->level_size[k] = s >> k;
  tree->depth = k - 1;
  tree->key_scale = 2 * (s / 4095);
  if (tree->key_scale == 0) tree->key_scale = 1;
  tree->cell_size = std::max(s >> 11, kMinCell);
  tree->next_live = Read().live;
  Read().live = tree;
  tree->columns = tree->width / tree->cell_size + 1;
  tree->rows = tree->height / tree->cell_size + 1;
  tree->group_columns = (tree->columns + kGroupSide - 1) / kGroupSide;
  tree->group_rows = (tree->rows + kGroupSide - 1) / kGroupSide;
  tree->groups = static_cast<VrLocationalCells**>(Allocate(
      sizeof(VrLocationalCells*) * static_cast<std::size_t>(tree->group_columns) * tree->group_rows, kTreeNoMemory));
  return tree;
}

Locational_tree* BuildOver(std::uint16_t mask, std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax,
                           std::uint16_t ymax) {
  Locational_tree* tree = CreateTree(xmin, ymin, xmax, ymax);
  VrScanState scan{};
  V_Scan_start(scan, mask, 1);
  while (V_Record* r = V_Scan_next(scan)) {
    const VrPoint s = V_Start_point(r, false);
    const VrPoint e = V_End_point(r, false);
    const std::uint32_t ks = Locational_cell_key(tree, s.x, s.y);
    const std::uint32_t ke = Locational_cell_key(tree, e.x, e.y);
    Insert_into_locational_tree(r, ks, tree);
    if (ke != ks) Insert_into_locational_tree(r, ke, tree);
  }
  V_Scan_end(scan);
  return tree;
}

VrLocationalBucket* NewBucket(Locational_tree* tree, V_Record* record) {
  VrLocationalBucket* b = tree->spare_buckets;
  if (b != nullptr) {
    tree->spare_buckets = b->next;
    *b = VrLocationalBucket{};
  } else {
    b = static_cast<VrLocationalBucket*>(TreePiece(tree, sizeof(VrLocationalBucket)));
  }
  b->slot[0] = record;
  b->count = 1;
  b->packed = 1;
  return b;
}

// Closes every empty slot by moving the later records down, keeping their order; count
// becomes the number of records held. (Closing one empty slot per position and moving on
// could leave a record above the lowered count, where the next insert overwrote it.)
void Compact(VrLocationalBucket* b) {
  int n = 0;
  for (V_Record* r : b->slot) {
    if (r != nullptr) b->slot[n++] = r;
  }
  for (int i = n; i < 4; ++i) b->slot[i] = nullptr;
  b->count = static_cast<std::int16_t>(n);
  b->packed = 1;
}

void BucketInsert(Locational_tree* tree, VrLocationalBucket*& head, V_Record* record) {
  if (head == nullptr) {
    head = NewBucket(tree, record);
    return;
  }
  if (head->count == 4 && head->packed == 0) Compact(head);
  for (VrLocationalBucket* b = head;; b = b->next) {
    if (b->count < 4) {
      b->slot[b->count++] = record;
      return;
    }
    if (b->next == nullptr) {
      b->next = NewBucket(tree, record);
      return;
    }
  }
}

bool Empty(const VrLocationalBucket* b) {
  return b->slot[0] == nullptr && b->slot[1] == nullptr && b->slot[2] == nullptr && b->slot[3] == nullptr;
}

// An open polygon read holds bucket pointers: buckets emptied under it stay in the chain.
bool MayFree(const VrLocationalBucket* b) { return b->next == nullptr && Empty(b) && Read().mode != 1; }

void FreeBucket(Locational_tree* tree, VrLocationalBucket* b) {
  b->next = tree->spare_buckets;
  tree->spare_buckets = b;
}

void BucketRemove(Locational_tree* tree, VrLocationalBucket*& ref, V_Record* record) {
  VrLocationalBucket* b = ref;
  if (b == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    if (b->slot[i] != record) continue;
    b->slot[i] = nullptr;
    b->packed = 0;
    if (i == 3 && MayFree(b)) {
      ref = nullptr;
      FreeBucket(tree, b);
    }
    return;
  }
  BucketRemove(tree, b->next, record);
  if (MayFree(b)) {
    ref = nullptr;
    FreeBucket(tree, b);
  }
}

// The bucket list of the leaf cell with origin (x, y) relative to the tree, made with its
// group when `create`; null outside the tree or in a group not made.
VrLocationalBucket** CellAt(Locational_tree* tree, std::int32_t x, std::int32_t y, bool create) {
  const std::int32_t a = x / tree->cell_size, b = y / tree->cell_size;
  if (x < 0 || y < 0 || a >= tree->columns || b >= tree->rows) return nullptr;
  VrLocationalCells*& group = tree->groups[(b / kGroupSide) * tree->group_columns + a / kGroupSide];
  if (group == nullptr) {
    if (!create) return nullptr;
    group = static_cast<VrLocationalCells*>(TreePiece(tree, sizeof(VrLocationalCells)));
  }
  return &group->head[(b % kGroupSide) * kGroupSide + a % kGroupSide];
}

// The leaf cells named by the key, each with the record entered or taken out.
template <typename Leaf>
void ForEachCell(std::uint32_t key, Locational_tree* tree, bool create, Leaf leaf) {
  if (key == LOCATIONAL_OUTSIDE || tree == nullptr) return;
  const std::int32_t x0 = static_cast<std::int32_t>(key >> 20) * tree->key_scale;
  const std::int32_t y0 = static_cast<std::int32_t>((key >> 8) & 0xFFF) * tree->key_scale;
  const std::int32_t step = tree->level_size[tree->depth];
  for (int i = 0; i < 4; ++i) {
    if ((key & (0x80u >> i)) == 0) continue;
    const std::int32_t x = x0 + ((i & 2) ? step : 0);
    const std::int32_t y = y0 + ((i & 1) ? step : 0);
    if (VrLocationalBucket** head = CellAt(tree, x, y, create)) leaf(*head);
  }
}

// --- Cursor ---------------------------------------------------------------------------

void Append(VrLocationalBucket* b) {
  VrLocationalRead& read = Read();
  for (; b != nullptr; b = b->next) {
    if (read.cursor_length == read.cursor_capacity) {
      const int capacity = std::max(16, read.cursor_capacity * 2);
      auto* grown = static_cast<VrLocationalBucket**>(V_Malloc(sizeof(VrLocationalBucket*) * capacity));
      if (grown == nullptr) Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, kReadNoMemory, nullptr, 0);
      if (read.cursor_length > 0) std::memcpy(grown, read.cursor, sizeof(VrLocationalBucket*) * read.cursor_length);
      V_Free(read.cursor);
      read.cursor = grown;
      read.cursor_capacity = capacity;
    }
    read.cursor[read.cursor_length++] = b;
  }
}

// Appends the buckets of the leaf cells under the square of side 2g at (ox, oy) that meet the
// window [lox, hix] x [loy, hiy] (edges included), in the quadtree's order: at each level the
// quarter at low x and low y first, then low x and high y, high x and low y, high x and high y.
// The cells themselves come from the grid, so that a read does not chase the tree's nodes.
void Visit(Locational_tree* tree, std::int32_t ox, std::int32_t oy, std::int32_t g, std::int32_t lox, std::int32_t hix,
           std::int32_t loy, std::int32_t hiy) {
  if (g < tree->cell_size) {
    if (VrLocationalBucket** head = CellAt(tree, ox, oy, false)) Append(*head);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    const std::int32_t cx = ox + ((i & 2) ? g : 0);
    const std::int32_t cy = oy + ((i & 1) ? g : 0);
    if (lox > cx + g || hix < cx || loy > cy + g || hiy < cy) continue;
    if (cx >= tree->columns * tree->cell_size || cy >= tree->rows * tree->cell_size) continue;
    Visit(tree, cx, cy, g / 2, lox, hix, loy, hiy);
  }
}

void ResetCursor() {
  VrLocationalRead& read = Read();
  read.cursor_length = 0;
  read.cursor_position = 0;
  read.slot = 0;
}

// Asks for the parts of a record that a read and the passes' candidate tests look at: its
// type word, junctions and end points, and its accumulator pointer.
void PrefetchRecord(const V_Record* r) {
  const char* p = reinterpret_cast<const char*>(r);
  __builtin_prefetch(p + offsetof(V_Record, type));
  __builtin_prefetch(p + offsetof(V_Record, u.link.ey));
  __builtin_prefetch(p + offsetof(V_Record, u.link.regres));
}

// The records of the bucket after the one being read are asked for while this one is read
// (the buckets themselves when the read opened), so that a read waits on memory about once
// and not once a record.
void PrefetchBucket(const VrLocationalBucket* b) {
  for (const V_Record* r : b->slot) {
    if (r != nullptr) PrefetchRecord(r);
  }
}

V_Record* CursorNext() {
  VrLocationalRead& read = Read();
  while (read.cursor_position < read.cursor_length) {
    VrLocationalBucket* b = read.cursor[read.cursor_position];
    if (read.slot == 0) {
      if (read.cursor_position == 0) PrefetchBucket(b);
      if (read.cursor_position + 1 < read.cursor_length) PrefetchBucket(read.cursor[read.cursor_position + 1]);
    }
    while (read.slot < 4) {
      V_Record* r = b->slot[read.slot++];
      if (r != nullptr) return r;
    }
    ++read.cursor_position;
    read.slot = 0;
  }
  return nullptr;
}

// --- Read polygon ---------------------------------------------------------------------

// Clips the polygon against one side of the coordinate square (axis 0: x, 1: y; keep the
// side where the coordinate is >= bound when low, <= bound otherwise).
int ClipSide(const VrPoint* in, int n, VrPoint* out, int axis, std::int32_t bound, bool low) {
  auto coord = [axis](const VrPoint& p) -> std::int64_t { return axis == 0 ? p.x : p.y; };
  auto keep = [&](const VrPoint& p) { return low ? coord(p) >= bound : coord(p) <= bound; };
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const VrPoint& a = in[i];
    const VrPoint& b = in[(i + 1) % n];
    const bool ka = keep(a);
    const bool kb = keep(b);
    if (ka) out[m++] = a;
    if (ka != kb) {
      const std::int64_t ca = coord(a), cb = coord(b);
      const std::int64_t oa = axis == 0 ? a.y : a.x, ob = axis == 0 ? b.y : b.x;
      const std::int64_t other = oa + (ob - oa) * (bound - ca) / (cb - ca);
      out[m++] = axis == 0 ? VrPoint{bound, static_cast<std::int32_t>(other)}
                           : VrPoint{static_cast<std::int32_t>(other), bound};
    }
  }
  return m;
}

// The octant of a vertex code around the test point, in the windows' rotational sense.
int Octant(int code) {
  switch (code) {
    case 1: return 1;
    case 9: return 2;
    case 8: return 3;
    case 10: return 4;
    case 2: return 5;
    case 6: return 6;
    case 4: return 7;
    case 5: return 8;
    default: return 0;
  }
}

bool PointCounts(const VrPoint& p) {
  const VrLocationalRead& read = Read();
  if (p.x < read.bxmin || p.x > read.bxmax || p.y < read.bymin || p.y > read.bymax) return false;
  return Locational_point_in_polygon(p.x, p.y, read.polygon, read.count);
}

// --- Once-only reads ------------------------------------------------------------------
//
// A once-only read remembers the records it returned in a small hash table keyed by address,
// whose entries carry the read's number, so that opening the next read forgets them without
// clearing anything. (Marking the records themselves would write to every record a read
// returns and, each time the 16-bit mark wrapped, rewrite every record of the database.)

VrReadSeen* SeenTable(VrLocationalRead& read) { return read.seen_heap != nullptr ? read.seen_heap : read.seen_inline; }
int SeenCapacity(const VrLocationalRead& read) {
  return read.seen_heap != nullptr ? read.seen_capacity : VR_READ_SEEN_INLINE;
}

std::size_t SeenSlot(const V_Record* r, int capacity) {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(r)) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(bits >> 32) & static_cast<std::size_t>(capacity - 1);
}

// Enters r unless the open read has returned it; true when it was entered.
bool EnterSeen(VrReadSeen* table, int capacity, std::uint32_t read_number, const V_Record* r) {
  for (std::size_t i = SeenSlot(r, capacity);; i = (i + 1) & static_cast<std::size_t>(capacity - 1)) {
    VrReadSeen& e = table[i];
    if (e.read != read_number) {
      e = VrReadSeen{r, read_number};
      return true;
    }
    if (e.record == r) return false;
  }
}

void GrowSeen(VrLocationalRead& read) {
  const int capacity = SeenCapacity(read) * 2;
  auto* grown = static_cast<VrReadSeen*>(V_Calloc(static_cast<std::size_t>(capacity), sizeof(VrReadSeen)));
  if (grown == nullptr) Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, kReadNoMemory, nullptr, 0);
  const VrReadSeen* old = SeenTable(read);
  for (int i = 0, n = SeenCapacity(read); i < n; ++i) {
    if (old[i].read == read.read_number) EnterSeen(grown, capacity, read.read_number, old[i].record);
  }
  V_Free(read.seen_heap);
  read.seen_heap = grown;
  read.seen_capacity = capacity;
}

// A new read number; entries of earlier reads no longer count. Numbers wrap after 2^32 - 1
// reads: then the table is emptied.
void StartSeen(VrLocationalRead& read) {
  read.seen_count = 0;
  if (++read.read_number != 0) return;
  std::fill_n(SeenTable(read), SeenCapacity(read), VrReadSeen{});
  read.read_number = 1;
}

bool PassesFilters(V_Record* r) {
  VrLocationalRead& read = Read();
  if (read.once) {
    if (!EnterSeen(SeenTable(read), SeenCapacity(read), read.read_number, r)) return false;
    if (++read.seen_count * 2 > SeenCapacity(read)) GrowSeen(read);
  }
  if (read.type_filter && !V_Type_in(r, read.type_mask)) return false;
  return true;
}

}  // namespace

Locational_tree* Build_locational_tree(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax, std::uint16_t ymax) {
  return BuildOver(0x000E, xmin, ymin, xmax, ymax);
}

Locational_tree* Build_locational_tree_wide(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax,
                                            std::uint16_t ymax) {
  return BuildOver(LOCATIONAL_WIDE_TYPES, xmin, ymin, xmax, ymax);
}

void Destroy_locational_tree(Locational_tree* tree) {
  if (tree == nullptr) return;
  VrLocationalRead& read = Read();
  for (Locational_tree** p = &read.live; *p != nullptr; p = &(*p)->next_live) {
    if (*p == tree) {
      *p = tree->next_live;
      break;
    }
  }
  // A polygon read over the tree and the current-tree setting would name freed memory.
  if (read.current == tree) {
    if (read.mode == 1) Close_locational_read();
    read.current = nullptr;
  }
  FreeTree(tree);
}

Locational_tree* Set_locational_tree(Locational_tree* tree) {
  Read().current = tree;
  return tree;
}

Locational_tree* Get_locational_tree() { return Read().current; }

std::uint32_t Locational_cell_key(const Locational_tree* tree, std::int32_t x, std::int32_t y) {
  const std::int32_t u = x - tree->xmin;
  const std::int32_t v = y - tree->ymin;
  if (u < 0 || u > tree->width || v < 0 || v > tree->height) return LOCATIONAL_OUTSIDE;
  const std::int32_t c = tree->cell_size;
  const std::int32_t a = u / c;
  const std::int32_t b = v / c;
  std::uint32_t quadrant;
  if (a % 2 == 0) {
    quadrant = b % 2 == 0 ? 0x80 : 0x40;
  } else {
    quadrant = b % 2 == 0 ? 0x20 : 0x10;
  }
  const std::uint32_t kx = static_cast<std::uint32_t>(c * (a & ~1) / tree->key_scale);
  const std::uint32_t ky = static_cast<std::uint32_t>(c * (b & ~1) / tree->key_scale);
  return (kx << 20) | (ky << 8) | quadrant | static_cast<std::uint32_t>(tree->depth);
}

void Insert_into_locational_tree(V_Record* record, std::uint32_t key, Locational_tree* tree) {
  ForEachCell(key, tree, true, [record, tree](VrLocationalBucket*& head) { BucketInsert(tree, head, record); });
}

void Remove_from_locational_tree(V_Record* record, std::uint32_t key, Locational_tree* tree) {
  ForEachCell(key, tree, false, [record, tree](VrLocationalBucket*& head) { BucketRemove(tree, head, record); });
}

void Set_deseg_types(std::uint16_t mask) { Read().type_mask = mask; }
std::uint16_t Get_deseg_types() { return Read().type_mask; }

void Open_locational_read(V_Record* junction, const VrPoint* polygon, int count, int type_filter, int once) {
  Close_locational_read();
  VrLocationalRead& read = Read();
  read.type_filter = type_filter != 0;
  read.once = once != 0;
  if (read.once) StartSeen(read);
  if (count <= 0) {
    read.mode = 2;
    read.junction = junction;
    read.link_index = 0;
    if (junction != nullptr && V_Type(junction) == V_NODE) {
      for (const V_Record* r : junction->u.node.link) {
        if (r != nullptr) PrefetchRecord(r);
      }
    } else if (junction != nullptr && V_Type(junction) == V_BLOB) {
      const int n = std::min<int>(junction->u.blob.nlinks, V_BLOB_INLINE_LINKS);
      for (int i = 0; i < n; ++i) {
        if (junction->u.blob.link[i] != nullptr) PrefetchRecord(junction->u.blob.link[i]);
      }
    }
    return;
  }
  read.mode = 1;
  ResetCursor();
  // Bounding box of the input polygon.
  std::int32_t bx0 = polygon[0].x, by0 = polygon[0].y, bx1 = bx0, by1 = by0;
  for (int i = 1; i < count; ++i) {
    bx0 = std::min(bx0, polygon[i].x);
    bx1 = std::max(bx1, polygon[i].x);
    by0 = std::min(by0, polygon[i].y);
    by1 = std::max(by1, polygon[i].y);
  }
  const int room = count + 9;
  read.polygon = static_cast<VrPoint*>(Allocate(sizeof(VrPoint) * room, kReadNoMemory));
  if (bx0 >= 0 && by0 >= 0 && bx1 <= kSquareMax && by1 <= kSquareMax) {
    std::copy(polygon, polygon + count, read.polygon);
    read.count = count;
  } else {
    auto* scratch = static_cast<VrPoint*>(V_Malloc(sizeof(VrPoint) * room));
    if (scratch == nullptr) Err_Log(kSource, __LINE__, ERR_FATAL, ERR_NO_MEMORY, kReadNoMemory, nullptr, 0);
    int n = ClipSide(polygon, count, scratch, 0, 0, true);
    n = ClipSide(scratch, n, read.polygon, 0, kSquareMax, false);
    n = ClipSide(read.polygon, n, scratch, 1, 0, true);
    n = ClipSide(scratch, n, read.polygon, 1, kSquareMax, false);
    V_Free(scratch);
    read.count = n < 3 ? 0 : n;
    bx0 = std::clamp(bx0, 0, kSquareMax);
    bx1 = std::clamp(bx1, 0, kSquareMax);
    by0 = std::clamp(by0, 0, kSquareMax);
    by1 = std::clamp(by1, 0, kSquareMax);
  }
  read.polygon[read.count] = VrPoint{-1, -1};
  if (read.count > 0 && bx1 - bx0 == kSquareMax) {
    read.polygon[0] = {bx0, by0};
    read.polygon[1] = {bx0, by1};
    read.polygon[2] = {bx1, by1};
    read.polygon[3] = {bx1, by0};
    read.polygon[4] = {-1, -1};
    read.count = 4;
  }
  read.bxmin = bx0;
  read.bymin = by0;
  read.bxmax = bx1;
  read.bymax = by1;
  Locational_tree* tree = read.current;
  if (read.count == 0 || tree == nullptr) return;
  const std::int32_t lox = bx0 - tree->xmin, hix = bx1 - tree->xmin;
  const std::int32_t loy = by0 - tree->ymin, hiy = by1 - tree->ymin;
  if (hix < 0 || lox > tree->width || hiy < 0 || loy > tree->height) return;
  Visit(tree, 0, 0, tree->root_size, lox, hix, loy, hiy);
  for (int i = 0; i < read.cursor_length; ++i) __builtin_prefetch(read.cursor[i]);
}

V_Record* Next_locational_read() {
  VrLocationalRead& read = Read();
  if (read.mode == 2) {
    while (V_Record* link = V_Get_topo_ref(read.junction, static_cast<std::int16_t>(read.link_index))) {
      ++read.link_index;
      if (link->u.link.start_junction != read.junction && link->u.link.end_junction != read.junction) continue;
      if (PassesFilters(link)) return link;
    }
    return nullptr;
  }
  if (read.mode != 1) return nullptr;
  while (V_Record* r = CursorNext()) {
    if (!PassesFilters(r)) continue;
    if (PointCounts(V_Start_point(r, false)) || PointCounts(V_End_point(r, false))) return r;
  }
  return nullptr;
}

void Close_locational_read() {
  VrLocationalRead& read = Read();
  V_Free(read.polygon);
  read.polygon = nullptr;
  read.count = 0;
  ResetCursor();
  read.junction = nullptr;
  read.mode = 0;
}

void Square_read_window(std::uint16_t x, std::uint16_t y, std::int16_t r, VrPoint* polygon, int* count) {
  const std::int32_t x0 = x - r, x1 = x + r, y0 = y - r, y1 = y + r;
  polygon[0] = {x0, y0};
  polygon[1] = {x0, y1};
  polygon[2] = {x1, y1};
  polygon[3] = {x1, y0};
  polygon[4] = {-1, -1};
  *count = 4;
}

void End_read_window(const V_Record* record, int start, VrPoint* polygon, int* count, std::int16_t m) {
  const VrPoint e = start ? V_Start_point(record, false) : V_End_point(record, false);
  const VrPoint o = start ? V_End_point(record, false) : V_Start_point(record, false);
  const V_Straight& line = V_Line_carrier(record, false);
  std::int64_t dx = line.dx, dy = line.dy;
  if ((e.x < o.x && dx > 0) || (e.x > o.x && dx < 0)) dx = -dx;
  if ((e.y < o.y && dy > 0) || (e.y > o.y && dy < 0)) dy = -dy;
  const std::int64_t ax = e.x + dx * m / 32767, ay = e.y + dy * m / 32767;
  const std::int64_t hx = dx * 10 / 32767, hy = dy * 10 / 32767;
  const std::int64_t gx = (dx * m / 5) / 32767, gy = (dy * m / 5) / 32767;
  auto at = [](std::int64_t x, std::int64_t y) {
    return VrPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  };
  polygon[0] = at(e.x - hx + hy, e.y - hy - hx);
  polygon[1] = at(e.x - hx - hy, e.y - hy + hx);
  polygon[2] = at(ax - gx - gy, ay - gy + gx);
  polygon[3] = at(ax - gx + gy, ay - gy - gx);
  polygon[4] = {-1, -1};
  *count = 4;
}

bool Locational_point_in_polygon(std::int32_t x, std::int32_t y, const VrPoint* polygon, int count) {
  if (count < 1) return false;
  auto code = [x, y](const VrPoint& p) {
    return (p.y > y ? 8 : 0) | (p.y < y ? 4 : 0) | (p.x > x ? 2 : 0) | (p.x < x ? 1 : 0);
  };
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    const VrPoint& a = polygon[i];
    const VrPoint& b = polygon[(i + 1) % count];
    const int ca = code(a), cb = code(b);
    if (ca == 0 || cb == 0) return true;
    int d = Octant(cb) - Octant(ca);
    if (d > 4) d -= 8;
    if (d < -4) d += 8;
    if ((ca | cb) == 15) {
      const std::int64_t c =
          static_cast<std::int64_t>(b.x - a.x) * (b.y - y) - static_cast<std::int64_t>(b.y - a.y) * (b.x - x);
      if (c == 0) return true;
      d = c < 0 ? -4 : 4;
    } else if (d == 4 || d == -4) {
      d = 4;
    }
    sum += d;
  }
  return sum >= 8;
}

void Release_locational_state() {
  VrLocationalRead& read = Read();
  Close_locational_read();
  V_Free(read.cursor);
  read.cursor = nullptr;
  read.cursor_capacity = 0;
  V_Free(read.seen_heap);
  read.seen_heap = nullptr;
  read.seen_capacity = 0;
  while (read.live != nullptr) {
    Locational_tree* tree = read.live;
    read.live = tree->next_live;
    FreeTree(tree);
  }
  read.current = nullptr;
}
