// Finishing composed records in the CAD result of the database in use: promotion puts the
// composed lines, arcs and circles into the topology in place of their member pieces (pixel
// form, before the conversion to extended integers); composition afterwards keeps either the
// composed records or the pieces (either form).
#pragma once

#include <vector>

#include "r2v/r2vcallbacks.h"
#include "database/records.h"

// Composed arcs leaving at most 100 pixels of their circle open become composed circles;
// nodes become blobs; each blob refers to the composed owners of the pieces it joined (once
// at an end of the owner, twice where the owner passes through); the pieces are deleted, with
// line-style recognition when the callback (never called) is non-null; composed types become
// plain types. A blob joining more than 1024 owned pieces or owners ends the job.
void PromoteAlignments(R2vAlignmentCallback callback);
void CloseNearlyFullArcs();

// With the switch set, every line, arc or circle with an owned mark is deleted (the junctions
// that referred to it refer to its owner instead); with it clear, the composed records are
// deleted and their pieces kept, freed of their owner. Composed and line-like types then become
// lines, arcs and circles. Other record types are untouched.
void ComposeSegments(int composed_segments);

// Frees the pieces of the given composed lines, arcs or circles (composed or, after promotion,
// plain types; either form) of their ownership by them and deletes the records, taking them
// out of their junctions' link lists: the pieces stand in their place as they were found.
void DissolveCompositions(const std::vector<V_Record*>& owners);
