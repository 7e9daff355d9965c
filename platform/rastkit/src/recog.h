// The entity recognisers' shared machinery: exact point moments with least-squares line and
// circle fits, and the passes over run pictures whose rows run across the entity. Three
// pictures of one orientation take part: the band (every black pixel of the search
// region), the rest (pixels near the entity not taken as it, above all the blobs where
// other strokes cross it) and the result (the runs taken as the entity). Each recognition
// owns one Recognition record, so fits and passes share no process-wide state.
#pragma once

#include <cstdint>
#include <functional>

#include "rastkit/ppicture.h"

namespace rastkit {

// Exact sums of the points added since the last reset (coordinates 0 .. 32767).
struct MomentSums {
  bool thirdOrder = false;  // also the third-order sums (circle fits)
  unsigned __int128 n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  unsigned __int128 sxxx = 0, syyy = 0, sxxy = 0, sxyy = 0;
};

// The last fit and the model the passes read. Line mode (radius 0): the line
// a·x = b·y + c with (a, -b) the unit normal times 32767. Circle mode: centre and radius.
struct FitModel {
  std::int32_t meanX = 0, meanY = 0, a = 0, b = 0;
  std::int32_t c = 0;               // line constant (line mode) or squared radius
  std::int32_t side = 0;            // circle mode: -1 left or top half, +1 right or bottom
  std::int32_t touchTolerance = 0;  // line mode: how far a run may miss the line
  std::int32_t outerSquared = 0, innerSquared = 0;
  std::int32_t cx = 0, cy = 0, radius = 0;
};

struct Recognition {
  MomentSums sums;
  FitModel fit;
  std::int32_t histogram[100] = {};
  // Does the run (first column, row, length) touch the model? The model's column in a row.
  std::function<bool(int first, int row, int length)> touches;
  std::function<int(int row)> position;
};

void ResetMoments(Recognition& r, bool thirdOrder);
void AddMomentPoint(Recognition& r, int x, int y);
// Total least squares through the mean: sets meanX, meanY, a, b (all 0 when there is no
// direction).
void FitLineFromMoments(Recognition& r);
// Algebraic least squares (x² + y² + Dx + Ey + F = 0): sets cx, cy, radius (all 0 when the
// points are collinear or the radius exceeds 32767).
void FitCircleFromMoments(Recognition& r);

// Line mode: the model's column in `row`, (row·b + c) / a truncated.
inline int LineX(const FitModel& f, int row) {
  return static_cast<int>((static_cast<std::int64_t>(row) * f.b + f.c) / f.a);
}

// --- Passes. Each answers true when done, false when a run node could not be had (the kit's
// error 1 then set).

void ClearWidthHistogram(Recognition& r);
// Index of the largest counter plus one (ties to the larger index); 0 when all are 0.
int WidthMode(const Recognition& r);
// The run's width across the entity: its length in line mode, radial in circle mode.
int RunWidth(const Recognition& r, int first, int length);
// 3 x 3 closing of `picture` through the empty `scratch`.
bool CloseRuns(PPicture* picture, PPicture* scratch);
// Adds the centre (first + length / 2, row) of every run no longer than `longest`.
void SampleRuns(Recognition& r, const PPicture* picture, int longest, bool swap);
// The same for the first run of each row from r0 to r1 whose width is 1 .. widest.
void SampleRowHeads(Recognition& r, const PPicture* picture, int r0, int r1, int widest, bool swap);
bool SplitTouching(Recognition& r, PPicture* from, PPicture* to, int r0, int r1, int widest);
bool RepairRows(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int widest);
bool ReassignRuns(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int widest);
bool BridgeGaps(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int mode, int widest);
bool TakeBlobSkirts(Recognition& r, PPicture* rest, PPicture* result, int r0, int r1, int mode);
bool CleanEnds(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int widest);
// Crossing repair, the last pass: carries the result through the blobs of the rest picture
// that interrupt it, along the stroke's straight edges (rows r0 to r1; widest: the width
// mode plus 4; the model position from `r`).
bool RepairCrossings(Recognition& r, PPicture* band, PPicture* rest, PPicture* result, int r0, int r1, int widest);

// The first run of a row (null for an empty row or a row outside the picture).
inline PRun* Head(const PPicture* p, int row) { return row >= 0 && row < p->rows ? p->heads[row] : nullptr; }

}  // namespace rastkit
