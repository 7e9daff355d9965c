// MAP crossing and curve linking (pixel form), run once per object before the polyline
// composition: a short line between two three-way junctions that is only a piece of a
// crossing or of a curve gets its owners' ends reconciled, and at every four-way blob the
// pairs of branches that run straight through are joined by continuation links
// (map_composition.h), which the composition then follows.
#pragma once

#include <cstdint>

#include "database/records.h"

void Link_crossings_and_curves(std::uint16_t candidate_mask, std::int32_t angle_a, std::int32_t angle_b);
int Line_is_curve_piece(V_Record* line);
void Resolve_four_way_crossing(V_Record* blob, std::int32_t angle_a, std::int32_t angle_b);
// 1 when the two records fit one straight line (joint residual 0 to 511); the residual.
int Pair_fits_one_line(V_Record* a, V_Record* b, int* residual);
// Writes each record's continuation at its end at the junction to the other.
void Link_continuations(V_Record* a, bool a_start, V_Record* b, bool b_start);
// The link of a four-link blob that continues the record straight through (the one whose
// line from the record's end separates the other two); null when none.
V_Record* Find_straight_through(V_Record* blob, V_Record* record, bool at_start, bool* partner_start);
// Whether a cosine passes the straightness table for a record length.
bool Straight_enough(double cosine, int length);
double Bend_limit_for_length(int length);
