// Record combining for the spatial desegmentation passes (pixel form): one record absorbs
// a neighbour at their common junction, takes over its points and far end, refits its
// carrier and keeps the current locational tree up to date; the clean-up then points the
// junctions at the absorbing records and deletes the absorbed ones.
#pragma once

#include <cstdint>

#include "database/records.h"

// Working flags of the desegmentation passes.
inline constexpr std::uint16_t VR_DESEG_LINE_RUN = 0x01;      // member of a composed line
inline constexpr std::uint16_t VR_DESEG_LINE_RUN_2 = 0x02;    // member of a composed line, flagged before
inline constexpr std::uint16_t VR_DESEG_ARC_RUN = 0x04;       // member of a composed arc
inline constexpr std::uint16_t VR_DESEG_ARC_RUN_2 = 0x08;     // member of a composed arc, flagged before
inline constexpr std::uint16_t VR_DESEG_ABSORBED = 0x10;      // absorbed by record combining, due for deletion
inline constexpr std::uint16_t VR_DESEG_SIMPLE_CHAIN = 0x20;  // member of a simple chain, seeded no more

inline constexpr int VR_COMBINE_LINES = 1;
inline constexpr int VR_COMBINE_ARCS = 3;

// A absorbs B at their common junction J, as lines (kind 1) or arcs (kind 3). For arcs,
// *forward tells whether A runs in its run's direction; A is turned so that the old joint
// lies on the arc between its ends and *forward follows. Returns 1. Another kind ends the
// job through the internal-error exit.
int Combine_recs(V_Record* a, V_Record* b, V_Record* j, int kind, int* forward);
// Points every junction at the absorbers of the absorbed links it names and deletes the
// absorbed records of the masked types.
void Combining_cleanup(std::uint16_t type_mask);
// Sum of pntlength x width over the sum of pntlength, truncated; the plain mean width when
// every pntlength is 0; 0 for no records.
std::uint16_t Weighted_mean_width(V_Record* const* records, int count);
// Exchanges a pixel-form link's start and end (points and junctions).
void Reverse_pixel_link(V_Record* link);
