// The line-type, dash-pattern and line-width tables: one program-wide instance each,
// built with their built-in values before start-up, then filled from the profile.
// All lengths are millimetres on the drawing.
#pragma once

#include <cstdint>

namespace quillarc {

inline constexpr int kLineTypeCount = 5;
inline constexpr int kLineWidthCount = 16;
inline constexpr int kDashEntries = 6;

// Line type -> pen style through two mapping arrays, both the identity.
struct CLineTypeTable {
  std::int32_t count = kLineTypeCount;
  std::int32_t first[kLineTypeCount] = {0, 1, 2, 3, 4};
  std::int32_t second[kLineTypeCount] = {0, 1, 2, 3, 4};
  int PenStyle(int lineType) const { return second[first[lineType]]; }
};

// Five rows (one per line type) of six alternating drawn and blank lengths.
struct CDashPatterns {
  double rows[kLineTypeCount][kDashEntries] = {{1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
                                               {5.0, 2.0, 1.0, 1.0, 1.0, 1.0},
                                               {1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
                                               {4.0, 1.0, 1.0, 1.0, 1.0, 1.0},
                                               {4.0, 1.0, 1.0, 1.0, 1.0, 1.0}};
  bool operator==(const CDashPatterns& other) const;
  bool operator!=(const CDashPatterns& other) const { return !(*this == other); }
};

// Sixteen widths and their class bounds: bound i (i < 15) is the midpoint of widths i
// and i + 1, bound 15 is 20.0.
struct CLineWidthTable {
  std::int32_t count = kLineWidthCount;
  double widths[kLineWidthCount] = {0.15, 0.3, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 6.0, 7.0, 8.0};
  double thresholds[kLineWidthCount] = {0.225, 0.4,  0.625, 0.875, 1.25, 1.75, 2.25, 2.75,
                                        3.25,  3.75, 4.25,  4.75,  5.5,  6.5,  7.5,  20.0};
  // The first index whose bound lies above the width (a width on a bound goes up); 15 when none.
  int IndexOf(double width) const;
};

CLineTypeTable& LineTypeTable();
CDashPatterns& DashPatterns();
CLineWidthTable& LineWidthTable();

// widths[index] of the line-width table (index 0..15 as stored in figures).
double GetLineWidthValue(int index);
// Entry k of the dash row of a line type.
double DashLength(int lineType, int k);
// How many dash entries a line type cycles through: 2 for types 1 and 2, 4 for 3, 6
// for 4, 1 for any other.
int DashCycleLength(int lineType);

// The line type and line-width index that new figures take.
int GetCurrentLineType();
int GetCurrentLineWidthIndex();
void SetCurrentLineType(int lineType);
void SetCurrentLineWidthIndex(int index);

}  // namespace quillarc
