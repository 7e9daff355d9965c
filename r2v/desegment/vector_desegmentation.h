// Desegmentation of vectors (pixel form): runs of line records that continue one another in
// a straight line, long enough for their width, become one composed line owning them. In
// topological mode (gap 0) a run follows links that share a junction; with a gap it also
// jumps gaps, finding the next piece through the current locational tree in a window that
// looks outward from the run's end, and combines members that meet before composing.
#pragma once

#include <cstdint>

#include "database/records.h"

inline constexpr int VR_DESEG_MAX_MEMBERS = 100;

// Reverses the order of the first count records and of their flags (the flag values stay).
void Reverse_record_run(V_Record** records, int* flags, int count);

// Whether a candidate's direction b continues a run's direction a across a gap: ratio is the
// run's reach beyond the candidate over the candidate's length; above 10 the allowed turn
// narrows in bands (ratios up to 20, 40, 100 and beyond). 1 or 0.
int Deseg_directions_agree(const V_Straight& a, const V_Straight& b, unsigned ratio);

// The residual limit of the passes (the callers pass 256).
void Set_deseg_limit(std::int16_t limit);
std::int16_t Get_deseg_limit();

// Composed records over the same ink, of which one would be handed out as a second figure
// over the other's: one whose pieces another of its type holds as well (or takes over from
// a record dropped for it already), with more pieces
// besides (two sweeps that grew runs over the same pieces), and of two with the same two
// ends sharing most of their points (runs taking either way round a hole in the stroke), the
// one with fewer points, are dropped.
void Drop_covered_compositions();

// Seeds are the unowned records of type t with pntlength x 5 / width at least s;
// candidates the records of the types in mask m. A run is accepted when its points x 5 /
// its weighted mean width reach r; with c set (and gap 0) runs of simple chains are marked
// and left alone.
void Deseg_vectors_pass(std::int16_t t, std::uint16_t m, std::int16_t g, std::int16_t r, std::int16_t s,
                        std::int16_t c);
