// The last look at what the CAD hand-out gives out: every figure against its own ink.
#pragma once

#include <vector>

#include "finish/arc_chains.h"
#include "rastkit/rastkit.h"

// Figures of kinds 1 to 3 (lines, arcs and circles of no class) are measured along their
// length against the page's ink (a sample is on ink when a black pixel lies within half the
// stroke and a pixel of it across the figure). An arc or circle more than a quarter of whose
// length lies over paper is taken from where its ink is: an arc whose other way round its
// circle lies on ink (its ends passed each other and it was made to run the long way round)
// turns; otherwise it keeps the longest stretch of its ink, paper no longer than the stroke and
// two pixels bridged, when that stretch is two strokes long or more, and goes otherwise. Lines
// of under half a pixel, arcs whose ends lie within half a pixel and circles or arcs of under
// half a pixel's radius are no figures and go (an arc whose ends met round more than half
// its circle is that circle).
void Keep_figures_on_ink(std::vector<Chain_figure>& figures, rastImage image);
