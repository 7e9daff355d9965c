// Integer plane geometry on result records: distances, feet of perpendiculars,
// intersections of lines and circles, the choice of one of two intersection points near a
// junction, mid-lines between carriers, unit directions and angles.
//
// Coordinates are signed 32-bit in either form of the records (pixels or pixels x 1024);
// the work is done in double precision. A produced point is in range when both coordinates
// lie within 0 to 0x3FFFC00. Result codes of the intersection and projection routines:
// 0 no point, 1 one point in range, 2 one point out of range, 3 two points in range, 4 two
// points of which exactly one in range, 5 two points out of range.
//
// Records are read through their extended flag; a routine that takes two records reads
// both in the layout of the first. The straight family (types 1, 2, 5, 7, 14) is the line
// through the stored point with the stored unit direction; the circular family (3, 6, 8,
// 10) is the circle of the stored centre and radius.
#pragma once

#include <cstdint>

#include "database/records.h"

using vr_int = std::int32_t;

inline constexpr vr_int VR_COORD_MAX = 0x3FFFC00;

// The tolerance of the line/circle and circle/circle intersections: 1 in pixel form,
// 1024 in extended-integer form.
void Set_intersect_tolerance(vr_int tolerance);

int point_in_span_box(vr_int x, vr_int y, vr_int x1, vr_int y1, vr_int x2, vr_int y2);
int point_is_nearer(vr_int x0, vr_int y0, vr_int xa, vr_int ya, vr_int xb, vr_int yb);
double dist_sq(vr_int x1, vr_int y1, vr_int x2, vr_int y2);
double dist_sq_to_junction_end(vr_int x, vr_int y, const V_Record* record, const V_Record* junction);
double dist_sq_to_nearest_end(vr_int x, vr_int y, const V_Record* record);
V_Record* nearest_end_junction(vr_int x, vr_int y, const V_Record* record);
void nearest_end_point(vr_int x, vr_int y, const V_Record* record, vr_int* ox, vr_int* oy);
double dist_sq_to_line(vr_int x, vr_int y, vr_int px, vr_int py, vr_int ux, vr_int uy);
double dist_sq_to_line_2pt(vr_int x, vr_int y, vr_int x1, vr_int y1, vr_int x2, vr_int y2);
// r squared when (x, y) is the centre.
double dist_sq_to_circle(vr_int x, vr_int y, vr_int cx, vr_int cy, vr_int r);
// The largest double for records of neither family.
double dist_sq_to_record(vr_int x, vr_int y, const V_Record* record);
double record_count_sq(const V_Record* record);

int point_left_of_line(vr_int x, vr_int y, vr_int x1, vr_int y1, vr_int x2, vr_int y2);
int point_within_line_span(vr_int x, vr_int y, const V_Record* record);
int point_within_arc_span(vr_int x, vr_int y, const V_Record* record);
int point_within_record(vr_int x, vr_int y, const V_Record* record);
int records_overlap(const V_Record* a, const V_Record* b);

// Foot of the perpendicular, truncated; 1 or 2 (0 for a zero direction).
int project_point_on_line(vr_int x, vr_int y, vr_int px, vr_int py, vr_int ux, vr_int uy, vr_int* ox, vr_int* oy);
// Nearest point of the circle, rounded; 0 (nothing written) for the centre.
int project_point_on_circle(vr_int x, vr_int y, vr_int cx, vr_int cy, vr_int r, vr_int* ox, vr_int* oy);
int project_point_on_record(vr_int x, vr_int y, const V_Record* record, vr_int* ox, vr_int* oy);

int intersect_lines_2pt(vr_int x1, vr_int y1, vr_int x2, vr_int y2, vr_int x3, vr_int y3, vr_int x4, vr_int y4,
                        vr_int* ox, vr_int* oy);
int intersect_lines_dir(vr_int px1, vr_int py1, vr_int ux1, vr_int uy1, vr_int px2, vr_int py2, vr_int ux2, vr_int uy2,
                        vr_int* ox, vr_int* oy);
int intersect_line_2pt_circle(vr_int cx, vr_int cy, vr_int r, vr_int x1, vr_int y1, vr_int x2, vr_int y2, vr_int* ox1,
                              vr_int* oy1, vr_int* ox2, vr_int* oy2);
int intersect_line_dir_circle(vr_int px, vr_int py, vr_int ux, vr_int uy, vr_int cx, vr_int cy, vr_int r, vr_int* ox1,
                              vr_int* oy1, vr_int* ox2, vr_int* oy2);
int intersect_circles(vr_int cx1, vr_int cy1, vr_int r1, vr_int cx2, vr_int cy2, vr_int r2, vr_int* ox1, vr_int* oy1,
                      vr_int* ox2, vr_int* oy2);
// One point near the junction: 0 none, 1 a line/line point or the chosen one of two,
// 2 the single touching point of a line/circle or circle/circle pair.
int intersect_records(const V_Record* junction, const V_Record* a, const V_Record* b, vr_int* ox, vr_int* oy);
int intersect_with_member_records(const V_Record* junction, const V_Record* record, const V_Record* crossover,
                                  vr_int* ox, vr_int* oy, V_Record** member);
int intersect_member_records(const V_Record* junction, const V_Record* crossover_a, const V_Record* crossover_b,
                             vr_int* ox, vr_int* oy, V_Record** member_a, V_Record** member_b);

// A line (point and unit direction) between two carriers; 1, or 0 when there is none.
int midline_of_records(const V_Record* a, const V_Record* b, vr_int* ox, vr_int* oy, std::int16_t* oux,
                       std::int16_t* ouy);
int midline_of_lines(vr_int px1, vr_int py1, vr_int ux1, vr_int uy1, vr_int px2, vr_int py2, vr_int ux2, vr_int uy2,
                     vr_int* ox, vr_int* oy, std::int16_t* oux, std::int16_t* ouy);
// 0 for a line through the circle's centre.
int midline_of_line_and_circle(vr_int px, vr_int py, vr_int ux, vr_int uy, vr_int cx, vr_int cy, vr_int r, vr_int* ox,
                               vr_int* oy, std::int16_t* oux, std::int16_t* ouy);
int midline_of_circles(vr_int cx1, vr_int cy1, vr_int r1, vr_int cx2, vr_int cy2, vr_int r2, vr_int* ox, vr_int* oy,
                       std::int16_t* oux, std::int16_t* ouy);

// 1, or 0 (nothing written) for collinear points.
int circle_through_3_points_int(vr_int x1, vr_int y1, vr_int x2, vr_int y2, vr_int x3, vr_int y3, vr_int* ocx,
                                vr_int* ocy, vr_int* orad);
// The direction of (dx, dy) as two 16-bit components of length 32767; (0, 0) for (0, 0).
void unit_direction(vr_int dx, vr_int dy, std::int16_t* ux, std::int16_t* uy);
// The same for differences of two coordinates, which need 33 bits.
void UnitDirection(std::int64_t dx, std::int64_t dy, std::int16_t* ux, std::int16_t* uy);
// The direction angle of (x2 - x1, y2 - y1), 0 to 2 pi, single precision.
float angle_of_vector(vr_int x1, vr_int y1, vr_int x2, vr_int y2);
// That angle scaled to 0 .. 2147483647.
std::int32_t angle_scaled(vr_int x1, vr_int y1, vr_int x2, vr_int y2);
// The sweep from the first to the second point about the centre, in (0, 2 pi]; 0 when
// either point is the centre.
float sweep_angle(vr_int cx, vr_int cy, vr_int x1, vr_int y1, vr_int x2, vr_int y2);
