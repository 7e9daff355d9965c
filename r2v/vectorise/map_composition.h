// MAP polyline composition (pixel form): lines and curves that follow one another become
// polyline records (type 9) whose member lists keep the pieces. Chains grow from seed
// records at both ends, along the continuation links that crossing linking wrote
// (map_linking.h) or through candidates at the chain's end junction (gap 0), or across gaps
// between free ends found through the current locational tree; a chain is split where the
// line width changes its class, and each run of at least two members becomes a polyline.
// Between members a polyline gets a connector (gap mode) or, where two members meet at a
// blob without sharing their end point, a crossover with an intermediate line between two
// nodes.
//
// Lengths are point counts, widths fifths of a pixel, angles 32-bit codes (a full turn is
// 2147483647).
#pragma once

#include <cstdint>

#include "database/records.h"

inline constexpr int VR_CHAIN_MAX_MEMBERS = 100;
inline constexpr std::int32_t VR_ANGLE_20 = 119304647;
inline constexpr std::int32_t VR_ANGLE_30 = 178956970;
inline constexpr std::int32_t VR_ANGLE_100 = 596523235;
inline constexpr std::int32_t VR_ANGLE_150 = 894784852;
inline constexpr std::int32_t VR_ANGLE_160 = 954437176;

// --- Width classes ---------------------------------------------------------------------

// Installs up to eight classes (pixels, ascending) from a list ended by 255; their count.
int Set_width_classes(const std::uint8_t* list);
// The class nearest to a width in pixels (the upper one on a tie).
int snap_val(int width);
// 1 when class b directly follows class a.
int Adjacent_snap_values(int a, int b);
// 1 when a chain must be split between consecutive members a and b.
int Width_class_changes(V_Record* a, V_Record* b);

// --- Continuation links ----------------------------------------------------------------

// The record continuing a line or curve beyond its start (or end).
V_Record*& Continuation(V_Record* record, bool at_start);

// --- Composition -----------------------------------------------------------------------

// One pass over the unowned records of the seed type, candidates of the mask: gap 0 joins
// pieces at junctions (angles a and b: least turn and ambiguity band), a gap above 0 also
// bridges free ends. Seeds need length / pixel width of at least min_ratio.
void Compose_polylines_pass(int gap, int min_ratio, std::int32_t angle_a, std::int32_t angle_b, int seed_type,
                            std::uint16_t candidate_mask);

// The best continuation of `member` (ending at junction j with its start when at_start) among
// the candidates at j (gap 0) or in the window around its end (gap above 0), or null; a chain
// of the given records is left out. *touch_start tells whether the result touches at its start.
V_Record* Find_chain_candidate(V_Record* j, V_Record* member, bool at_start, int gap, V_Record* const* chain,
                               int chain_count, std::int32_t angle_a, std::int32_t angle_b, bool* touch_start);
