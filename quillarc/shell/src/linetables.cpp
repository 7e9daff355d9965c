/*
 * Holds the line type, dash pattern and line width tables shared by the whole program, with the
 * current line type and width index. The settings code fills them through the mutable references
 * returned here. Drawing code reads dash lengths one element at a time and wraps at the cycle
 * length, drawing even elements and skipping odd ones.
 */
#include "shell/linetables.h"

namespace quillarc {

namespace {
CLineTypeTable lineTypes;
CDashPatterns dashPatterns;
CLineWidthTable lineWidths;
int currentLineType = 0;
int currentLineWidthIndex = 0;
}  // namespace

bool CDashPatterns::operator==(const CDashPatterns& other) const {
  for (int t = 0; t < kLineTypeCount; ++t) {
    for (int k = 0; k < kDashEntries; ++k) {
      if (rows[t][k] != other.rows[t][k]) return false;
    }
  }
  return true;
}

// Thresholds are exclusive upper bounds, so a width equal to one moves on to the next index. A
// width below none of them gets the last index.
int CLineWidthTable::IndexOf(double width) const {
  for (int i = 0; i < kLineWidthCount - 1; ++i) {
    if (width < thresholds[i]) return i;
  }
  return kLineWidthCount - 1;
}

CLineTypeTable& LineTypeTable() { return lineTypes; }
CDashPatterns& DashPatterns() { return dashPatterns; }
CLineWidthTable& LineWidthTable() { return lineWidths; }

double GetLineWidthValue(int index) { return lineWidths.widths[index]; }
double DashLength(int lineType, int k) { return dashPatterns.rows[lineType][k]; }

int DashCycleLength(int lineType) {
  switch (lineType) {
    case 1:
    case 2: return 2;
    case 3: return 4;
    case 4: return 6;
    default: return 1;
  }
}

int GetCurrentLineType() { return currentLineType; }
int GetCurrentLineWidthIndex() { return currentLineWidthIndex; }
void SetCurrentLineType(int lineType) { currentLineType = lineType; }
void SetCurrentLineWidthIndex(int index) { currentLineWidthIndex = index; }

}  // namespace quillarc
