// Line carriers taken from the ink: a traced centre line is a chain of whole pixels, and on
// an oblique stroke that chain lies up to half a diagonal step off the stroke's centre. The
// midpoints of the ink runs across the stroke, one per row (steep lines) or column (shallow
// ones), average that rounding out.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rastkit/rastkit.h"

struct V_LinkExtended;

// Refits the carrier of every line and composed line of the current object in extended form
// through the midpoints of the ink runs that cross it, away from its ends, and moves its end
// points onto the new carrier. Runs longer or shorter than the stroke's cut by more than two
// pixels (a crossing, a touching stroke, a hole) are left out; a line keeps its carrier when
// fewer than eight runs are left or the refit would move it by a pixel or more, and keeps its
// direction (only moving across) with fewer than forty.
void Centre_lines_on_ink(rastImage image);

// Refits the circle of every arc, circle and their composed kinds that nothing owns through
// the middles of the radial ink runs along it (runs longer or shorter than the stroke by more
// than two pixels left out, then middles a pixel off the first fit). An arc keeps its circle
// when it is small (under 16 pixels or six strokes of radius), when ink is found along less
// than half of it, when the old circle fits the middles at least as well as the new one (root
// mean square distance), or when the new one would leave the old by more than the stroke (at
// least a pixel) anywhere along the arc. The end points stay where they
// are: the joints are closed onto the new circle afterwards. The middles stay at hand for
// Fit_fillet_to_side.
void Centre_arcs_on_ink(rastImage image);

// Refits the circle of an arc that lies off its ink (its circle pulled away by a piece the
// gap closer took in) through the middles of the radial ink runs of the stroke's cut found
// within a sixteenth of its radius (three strokes at least) along its sweep, and moves its
// ends onto the new circle. False, leaving it as it is, when the arc is small, ink is found
// along less than three quarters of it, or less than three quarters of it lies within a
// pixel of the new circle.
bool Refit_arc_onto_ink(rastImage image, V_LinkExtended& arc);

// Refits a fillet and its side together, where the side ran on into the fillet: the middles
// of the ink runs across the side beyond the foot of the circle's centre on it are the
// fillet's, the rest give the side's carrier (middles a pixel off dropped), and the circle,
// touching that carrier, is fitted through the fillet's middles (the radial runs along the
// arc that the last Centre_arcs_on_ink read, with those of the side). `joint_at_start` tells
// which end of the side is the joint. False, leaving both as they are, when that call read
// no ink along the arc (small or off the ink), the side's far end would move by a pixel or
// more, or the touching circle fits worse than the present one fits the arc's own middles by
// more than a tenth of a pixel (root mean square).
bool Fit_fillet_to_side(rastImage image, V_LinkExtended& arc, V_LinkExtended& line, bool joint_at_start);

// Refits the circle of an arc that leaves the line tangentially from its side, where the two
// strokes run as one ink for a while and the middle of that ink, between the two, drew the
// arc's circle wide: through the middles of the radial ink runs along the arc that lie clear
// of the line's stroke (middles a stroke off the first fit dropped, then a pixel off), along
// the arc and on to where the far end's line (if given) touches the circle, since that line
// may have taken the last of the arc's ink; the arc's ends move onto the new circle. False,
// leaving the arc as it is, when the arc is small, ink is found along less than half of it
// clear of the line, less than three quarters of the middles lie within a pixel of the new
// circle or they lie closer to the old one, or the new circle leaves the old by more than the
// stroke (at least a pixel) anywhere along the arc.
bool Fit_arc_beside_line(rastImage image, V_LinkExtended& arc, const V_LinkExtended& line,
                         const V_LinkExtended* far_line);

// Refits a fillet between two sides from its ink: its circle touches both sides' carriers,
// so only the radius and how far each carrier lies off its ink are fitted (a short fillet's
// own ink tells its circle poorly: over 35 degrees a free fit of a 10 mm round strays by
// half a millimetre), through the middles of the radial ink runs along the inner four
// fifths of its sweep and of the runs across each side from where it touches the circle
// over one radius (short of its far end by two strokes), middles a pixel off dropped.
// `sx`, `sy` and `ex`, `ey` (extended integers) become where the circle touches the side at
// the arc's start and at its end. False, leaving the arc as it is, when the sides are
// within 15 degrees of parallel, the arc turns by 75 degrees or more between them (its own
// ink tells the circle better than the sides then), ink is found along less than half of
// the sweep, a side's carrier would move by more than half the stroke and a pixel, less
// than three quarters of the arc's middles lie within a pixel of the new circle or (with
// `against_own`) they lie closer to the old one, or the radius would change by more than a
// quarter. `middles`, when given, gets the arc's middles (pixels).
bool Fit_fillet_between_sides(rastImage image, V_LinkExtended& arc, const V_LinkExtended& start_side,
                              const V_LinkExtended& end_side, std::int32_t* sx, std::int32_t* sy, std::int32_t* ex,
                              std::int32_t* ey, std::vector<std::pair<double, double>>* middles = nullptr,
                              bool against_own = true);

// Whether the ink of a line turns at a slight kink that the line, straight from end to end,
// does not follow: the middles of the ink runs across it (at most 512, beyond two pixels of
// the carrier left out) are fitted far better by two lines, each at least 64 pixels and 16
// strokes long, than by one (F statistic of 30 or more), and where those two lines meet lies
// half a pixel or more off the line joining their ends. That meeting point, in extended
// integers, is the kink.
bool Kink_on_ink(rastImage image, const V_LinkExtended& x, std::int32_t* kx, std::int32_t* ky);

// The middles of the radial ink runs of the stroke's cut (`width` pixels, runs longer or
// shorter by more than two pixels left out) found within `reach` pixels of the circle about
// (cx, cy) of radius r, read about every pixel along it from angle a0 by `sweep` (radians),
// as points; `read` gets the number of places read.
void Radial_ink_middles(rastImage image, double cx, double cy, double r, double a0, double sweep, double width,
                        double reach, std::vector<double>* xs, std::vector<double>* ys, int* read);

// The circle through points by least squares; false when there are fewer than eight or they
// lie on a line.
bool Fit_circle_to_points(const std::vector<double>& xs, const std::vector<double>& ys, double* cx, double* cy,
                          double* r);
