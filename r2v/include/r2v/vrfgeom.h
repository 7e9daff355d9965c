// Floating-point geometry of points, segments, circles and arcs: angle normalisation and
// tests, circles through three points, line/circle intersections and nearest points.
// Every near-equality uses the absolute tolerance 1e-8. An arc runs from its start angle
// to its end angle in increasing angle, through angle 0 when the end is not greater than
// the start. Segments are assumed non-degenerate and radii positive.
#pragma once

struct FPoint {
  double x, y;
};
struct FSegment {
  FPoint a, b;
};
struct FCircle {
  double cx, cy, r;
};
struct FArc {
  double cx, cy, r;
  double start, end;  // radians
};

inline constexpr double kFGeomTolerance = 1e-8;

double normalize_angle(double angle);
int angle_between(double low, double high, double angle);
int angle_in_arc(const FArc& arc, double angle);
// The normalised angle of (point - centre); 0 when both differences are below 1e-8.
double angle_to_point(double cx, double cy, const FPoint& point);
int point_on_circle(const FCircle& circle, const FPoint& point);
int point_on_arc(const FArc& arc, const FPoint& point);
void arc_end_points(const FArc& arc, FPoint* start, FPoint* end);
// 1, or 0 (nothing written) for collinear points.
int circle_through_3_points(const FPoint& p1, const FPoint& p2, const FPoint& p3, FCircle* out);
// The intersections of the line through the segment with the circle; their number.
int line_circle_intersections(const FSegment& line, const FCircle& circle, FPoint out[2]);
// The intersections with the line through the point and the centre; 0 for the centre.
int circle_radial_intersections(const FCircle& circle, const FPoint& point, FPoint out[2]);
int arc_radial_intersections(const FArc& arc, const FPoint& point, FPoint out[2]);
// Nearest points; the results are the squared distances.
double nearest_point_on_circle(const FCircle& circle, const FPoint& point, FPoint* out);
double nearest_point_on_arc(const FArc& arc, const FPoint& point, FPoint* out);
double foot_on_line(const FSegment& line, const FPoint& point, FPoint* foot);
int point_between(const FSegment& segment, const FPoint& point);
FPoint nearer_end_point(const FSegment& segment, const FPoint& point);
double nearest_point_on_segment(const FSegment& segment, const FPoint& point, FPoint* out);
