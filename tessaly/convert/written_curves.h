// SPLINEs and ELLIPSEs whose POLYLINE the conversion leaves for the writer:
// the curve stays in its place, marked, and its POLYLINE, VERTEXes and SEQEND
// are built only while it is written (held for the whole drawing, some forty
// data sets per curve, they took most of a converted drawing's memory).
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

// Leaves the curve, about to become one POLYLINE in its place, for the writer
// when nothing between now and the writing would look at the POLYLINE or
// change it but for what the second pass gives every POLYLINE (66 and the
// elevation point), which the writer gives it too: the conversion allows it
// (explosionsMayWaitForWriter), POLYLINE_CNV and DONUT_CNV are 0, the curve's
// layer is present and its attributes hold the second pass's version rules.
// tolerance: a SPLINE's, kept to build it with; a SPLINE whose tolerance
// differs from that of those already left is built at once. True when left.
bool leaveCurveForWriter(int slot, Dat& curve, const double* tolerance);

// Registers the curves' writer explosion and their settling step.
void installWrittenCurves();

}  // namespace tessaly
