// The locational tree: a quadtree over the pixel coordinates of a result database in
// pixel form whose leaf cells (32 pixels square) hold the link records with an end point
// in them (the cells are kept in a grid, read in the quadtree's order); and the locational read, which returns one
// record per call: the records with an end point inside a small convex window, or the links of one junction, filtered
// by record type and, for once-only reads, by whether the same read already returned them.
//
// One read is open at a time; its state, the current tree and every tree still alive live
// in the engine context, and a context reset frees them. Out of memory while a tree grows
// or a read opens is fatal to the job.
#pragma once

#include <cstdint>

#include "database/records.h"

struct VrLocationalBlock;
struct VrLocationalBucket;
struct VrLocationalCells;

struct Locational_tree {
  std::int32_t root_size;  // S: the root square has side 2S
  std::int32_t cell_size;  // C: side of the leaf cells
  std::int32_t key_scale;  // K: divides relative coordinates into 12 key bits
  std::int32_t depth;      // D: index of the last level
  std::int32_t level_size[12];
  std::int32_t xmin, xmax, ymin, ymax;
  std::int32_t width, height;
  // The leaf cells, by groups of 16 x 16 made when a record first enters one: the group of
  // cell (a, b) is groups[(b / 16) * group_columns + a / 16].
  VrLocationalCells** groups;
  std::int32_t columns, rows;  // cells
  std::int32_t group_columns, group_rows;
  // Cell groups and buckets are cut from blocks the tree owns, in the order the tree grows,
  // and freed with it; buckets emptied out wait in a list for reuse.
  VrLocationalBlock* blocks;
  char* block_next;
  char* block_end;
  VrLocationalBucket* spare_buckets;
  Locational_tree* next_live;  // the engine context's list of trees not yet destroyed
};

inline constexpr std::uint32_t LOCATIONAL_OUTSIDE = 15;      // the key of a point outside the tree
inline constexpr std::uint16_t LOCATIONAL_WIDE_TYPES = 958;  // types 1, 2, 3, 4, 5, 7, 8, 9

// A tree over the bounds holding every record of types 1 to 3 that is not owned, at the
// cells of its start and end points.
Locational_tree* Build_locational_tree(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax, std::uint16_t ymax);
// The same over the types of LOCATIONAL_WIDE_TYPES.
Locational_tree* Build_locational_tree_wide(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax,
                                            std::uint16_t ymax);
// Frees the tree's nodes and buckets; the records are not touched.
void Destroy_locational_tree(Locational_tree* tree);
Locational_tree* Set_locational_tree(Locational_tree* tree);
Locational_tree* Get_locational_tree();

std::uint32_t Locational_cell_key(const Locational_tree* tree, std::int32_t x, std::int32_t y);
void Insert_into_locational_tree(V_Record* record, std::uint32_t key, Locational_tree* tree);
void Remove_from_locational_tree(V_Record* record, std::uint32_t key, Locational_tree* tree);

// The candidate type mask (bit t for type t) of the reads' type filter.
void Set_deseg_types(std::uint16_t mask);
std::uint16_t Get_deseg_types();

// Opens a read, closing an open one: with count 0 a junction read of the junction, else a
// read of the polygon (count vertices in the windows' rotational sense) through the
// current tree. With once, every record is returned at most once by this read.
void Open_locational_read(V_Record* junction, const VrPoint* polygon, int count, int type_filter, int once);
// The next record of the open read, or null when it is exhausted or no read is open.
V_Record* Next_locational_read();
void Close_locational_read();

// Read windows: four corners in the windows' rotational sense followed by (-1, -1); the
// polygon needs room for five points; count is 4.
void Square_read_window(std::uint16_t x, std::uint16_t y, std::int16_t r, VrPoint* polygon, int* count);
// The trapezoid looking outward from the start (start flag set) or end of a line record: it
// begins 10 pixels behind the end with a half width of 10 and widens to m/5 at 4m/5 beyond it.
void End_read_window(const V_Record* record, int start, VrPoint* polygon, int* count, std::int16_t m);

// Whether the point lies inside or on the polygon (count vertices, windows' sense).
bool Locational_point_in_polygon(std::int32_t x, std::int32_t y, const VrPoint* polygon, int count);

// Frees every live tree and the open read's storage (engine context reset).
void Release_locational_state();
