// Centre location and connection: the ridge pixels of a frame's distance map become its
// centre set.
//
// vrCenterLocate compares each pixel's distance with its eight neighbours (0 larger, 1
// equal, 2 smaller, weights 3^0 to 3^7 counter-clockwise from the right) and marks the
// pixel (bit 15) when the ridge table holds the pattern. vrConnect then closes the gaps of
// the ridge by climbing the distance map, top-down and bottom-up, and rewrites the frame:
// each centre pixel keeps its distance, every other pixel becomes 0, and a run without a
// centre pixel loses its value array.
#pragma once

#include <cstdint>

#include "objects/frames.h"

inline constexpr int VR_RIDGE_TABLE_BYTES = 821;
inline constexpr std::uint16_t VR_CENTRE_MARK = 0x8000;

// Copies the ridge table: bit (7 - c mod 8) of byte c / 8 for pattern code c.
void vrCenterTable(unsigned char* table);
// The pattern code of a value among its eight neighbours (right, upper-right, upper,
// upper-left, left, lower-left, lower, lower-right), marks ignored.
int vrCenterPattern(std::uint16_t value, const std::uint16_t neighbours[8]);
// True when the code is a centre code.
bool vrIsCenterCode(int code);

// Marks the centre pixels of every run and answers the frame.
VrFrame* vrCenterLocate(VrFrame* frame);
// Connects the centre pixels and rewrites the frame. Out of memory for the row lists:
// the frame is freed and "vrConnect - Insufficient memory" (level 6, code 6) is logged.
VrFrame* vrConnect(VrFrame* frame);
