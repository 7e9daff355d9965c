// Single-figure conversions: entity types turned into simpler ones one data set
// at a time, as the settings or the output profile (OEMSPEC) ask. The two
// passes run over the BLOCK or ENTITIES list of slot 1, the first before the
// INSERT explosion and the second after it; the single conversions are also
// called by the down-conversion and the paper-space combination.
//
// Every conversion takes the slot, the list kind, the record index in that list
// and the data-set index in that record. The first data set that replaces an
// entity takes its handle and common attributes, the others its attributes only.
#pragma once

#include "db/geometry.h"
#include "tessaly/tessaly.h"

namespace tessaly {

// The first pass (message "単独図形の変換"): short lines, donuts, SOLID and TRACE
// outlines, and by OEMSPEC multilines, infinite lines, splines, leaders,
// tolerances and zombie entities.
void convertSingleFigures(int listKind);
// The second pass: polyline explosion, points to circles, attributes to texts and
// leader hooks.
void convertSingleFiguresLate(int listKind);

// A LINE shorter than 1e-6 becomes a POINT at its start; 1 whatever happened.
int shortLineToPoint(int slot, int listKind, int record, int index);
// A POINT becomes a CIRCLE of radius PNTCNV_R.
int pointToCircle(int slot, int listKind, int record, int index);
// A POLYLINE (with its VERTEX run and SEQEND) or LWPOLYLINE drawn as a ring
// becomes its circles (DONUT_CNV 1 the edges, 2 the centre line, 3 both): the
// number of circles, 0 when it is not a donut or yields no circle (it stays).
int convertDonut(int slot, int listKind, int record, int index);
// A SOLID or TRACE becomes its outline of LINEs, in blockMode 1 inside a new
// block "SOLID_n" or "TRACE_n" placed by an INSERT in its stead. 0 when it was
// degenerate and deleted; 1 otherwise (also for other types, left alone).
int outlineSolidOrTrace(int slot, int listKind, int record, int index, int blockMode);
// The SOLID_ and TRACE_ block counters start again at 0.
void resetSolidTraceCounters();
// A RAY or XLINE becomes the LINE of its part inside the box; without a
// direction it is deleted (0). 1 when replaced.
int clipInfiniteLine(int slot, int listKind, int record, int index, Point3D minimum, Point3D maximum);
// Where the ray from base along sign * direction leaves the box (x and y);
// the base itself when it leaves through neither side.
Point3D rayBoxExit(Point3D base, Point3D direction, int sign, Point3D minimum, Point3D maximum);
// An LWPOLYLINE becomes a POLYLINE with one VERTEX per vertex and a SEQEND
// (count + 2 data sets, the elevation kept as the POLYLINE's z). inPlace 1
// writes them over index .. index + count + 1, where the caller made room;
// inPlace 0 replaces the LWPOLYLINE. Returns 1 (0 for another type).
int lwpolylineToPolyline(int slot, int listKind, int record, int index, int inPlace);
// The data sets an LWPOLYLINE becomes (its vertices + 2), 0 for another data set.
int lwpolylineDatCount(const Dat& lwpolyline);
// Writes them into out[0 .. lwpolylineDatCount(src)), whose contents are
// overwritten, not freed; src itself is left as it is.
void writePolylineOf(const Dat& src, Dat* out);
// A 3DFACE becomes one LINE per visible edge; only the first takes its handle.
// The number of LINEs (0: every edge invisible, the face deleted).
int explode3dFace(int slot, int listKind, int record, int index);

// Whether the polyline explosion acts on this POLYLINE or LWPOLYLINE of the
// slot, with its version-test and inside-explosion flags. Under OEMSPEC 1 with
// the inside flag, a polyface or polygon mesh (flags 64 or more) sets
// POLYLINE_CNV to 1 on the way, as the explosion itself does.
bool explodePolylineActs(int slot, const Dat& polyline, int versionTest, int insideExplosion);

// Installs the two passes into the conversion job's steps.
void installSingleFigureSteps();

}  // namespace tessaly
