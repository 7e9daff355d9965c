// Returning the raster edit engine to its start state, for hosts and tests that run many
// editing sessions in one process.
#pragma once

// Frees every image and record the engine holds, the images left in the lent slots
// included, and returns the engine to its start state.
void reditResetEngine();
