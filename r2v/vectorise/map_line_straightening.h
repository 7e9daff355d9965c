// Straightening of MAP's handed-out point lists (x, y pairs in pixels): a traced list of whole
// pixels zig-zags along a straight stroke, and noise leaves dents and bumps in it.
#pragma once

#include <vector>

// A handed-out point list made straight where its stroke is straight. The traced vertices are
// whole pixels, so a straight stroke's list zig-zags a pixel either way: the list is cut into
// the longest runs of vertices that lie within `tolerance` pixels of the line fitted through
// them, and each vertex between two runs moves to where their lines meet (when that lies
// within twice the tolerance of it, else halfway between its feet on the two lines). Whole
// runs that together are 150 tolerances long or more and lie within a strip twice the
// tolerance wide are one run, on the strip's middle line (a bump of a long side's ink leaves
// a vertex off its least-squares line). The first and last vertex stay on their junctions.
// True when the list changed.
bool VrMapStraighten(std::vector<double>* xy, double tolerance);

// Drops the vertices of a list that stand out from it by less than its stroke: a vertex whose
// segments are both shorter than the stroke is wide (and a pixel) and that lies within half
// the stroke (and a pixel) of the line through its neighbours marks a dent or a bump of the
// ink's edge, not a turn of the stroke, and kept a straight side from being straightened
// whole. The first and last vertex stay.
void VrMapDropBlips(std::vector<double>* xy, double width);

// Rounds the corners of a straightened list where a chain of chords, each shorter than half
// the sides on either side of it, turns from one side to the other by 20 to 160 degrees: a
// side's straightening runs on into its bend (the bend's first vertices lie within the
// tolerance of the side's line), so the side ended past the point where the bend begins. The
// chain is replaced by chords (one more than it had) of the circle tangent to both sides'
// lines through the chain's middle, from tangent point to tangent point, when every new vertex stays within
// half the stroke and a pixel (at least two pixels) of the chain; the sides then end at the
// tangent points. `width` is the stroke's width in pixels. Answers the corners rounded.
int VrMapRoundCorners(std::vector<double>* xy, double width);
