// Direction vectors of records at their ends, the angles between them, point tests, and
// the reclassification of rounded corners traced as line-like arcs (pixel form).
#pragma once

#include <cstdint>

#include "database/records.h"

inline constexpr int VR_ERR_DIRECTION = 213;

// (x1, y1) the record's start (end flag set) or end point, (x2, y2) a point toward its
// interior: the other end of a line (types 1, 2, 5), the second or third stored point of a
// curve, through the first or last member of a polyline or linestyle. Other types end the
// job (internal error 213).
void Set_direction_vector(int end_flag, V_Record* record, std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2,
                          std::uint16_t* y2);
// The same with the nearest interior point: lines (types 1, 5), curves (always the second
// stored point) and polylines; other types end the job (internal error 213).
void Set_short_direction_vector(int end_flag, V_Record* record, std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2,
                                std::uint16_t* y2);
// The angle between the direction vectors of A at end a and B at end b, scaled: 0 to
// 1073741823 for 0 to pi.
std::int32_t Direction_angle_diff(V_Record* a, int end_a, V_Record* b, int end_b);
std::int32_t Short_direction_angle_diff(V_Record* a, int end_a, V_Record* b, int end_b);
// The cosine of the angle at C between the rays to A and to E, times 32767, truncated; 0
// when a ray has no length.
std::int32_t Cos_angle_scaled(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                              std::int32_t ey);
// 1 when A is no farther from C and from E than C is from E.
int Point_between_ends(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                       std::int32_t ey);
// 0 when C is strictly nearer to both A and F than A and F are to each other, else 1.
int Point_not_beyond(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t fx,
                     std::int32_t fy);

// Every unowned line-like arc (type 2) whose two junctions are left by lines at 80 to 100
// degrees to each other becomes an arc (type 3).
void Reclassify_arcs();
