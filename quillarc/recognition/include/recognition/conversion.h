// The road from a program's vectorise command into the raster edit engine and back: the
// conversion settings the host keeps (profile value "Convert"), the conversion context the
// result callback reads (target figure list, engine units per millimetre, whether a result
// arrived), the CAD and MAP command records, the run itself, and the result callback that
// turns every recognised entity into a figure in page millimetres.
//
// Shared by Quillarc and the batch editor; no toolkit. One conversion runs at a time: the
// context is process-wide and valid during the engine call only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "figures/figgroup.h"
#include "geometry/points.h"
#include "r2v/r2vmode.h"
#include "raster/redit.h"

namespace quillarc {

// The eight conversion settings; lengths in mm, angles in degrees.
struct ConversionSettings {
  R2vMode mode = R2vMode::kCad;
  int smoothing = 5;
  double maxLineWidth = 5.0;
  int erase = 1;
  double snapAngleTolerance = 5.0;
  double snapMinLength = 10.0;
  int snapHorizontalVertical = 0;
  int promoteAlignments = 1;
};

// "Convert": eight decimal integers, lengths and angles times 1000. Anything but exactly
// eight numbers gives the defaults; out-of-range fields take their defaults.
ConversionSettings ParseConvertSettings(std::string_view value);
// The value as stored: "%d,%d,%d,%d,%d,%d,%d,%d", lengths and angles times 1000 truncated.
std::string FormatConvertSettings(const ConversionSettings& settings);
// "Edge": 1 when the value is exactly 1, else 0.
int ParseEdgeSetting(std::string_view value);

// The settings the result callback reads (mode and axis snap), installed by the host.
void SetConversionSettings(const ConversionSettings& settings);
const ConversionSettings& GetConversionSettings();

struct ConversionContext {
  CFigGroup* targetList = nullptr;
  double unitsPerMmX = 1.0;  // divisor of x values and lengths
  double unitsPerMmY = 1.0;  // divisor of y values
  std::int32_t noResultYet = 0;
  // A figure of the results could not be made or kept (memory ran out).
  bool resultLost = false;
};
ConversionContext& GetConversionContext();

// The divisors for an image: its column (x) and row (y) resolution / 25.4 x 1024.
void SetConversionDivisors(rastImage image);

// The closed rectangle (x1, y1), (x1, y2), (x2, y2), (x2, y1), (x1, y1).
void MakeClosedRectangle(double x1, double y1, double x2, double y2, gPoint out[5]);

// The CAD record: tolerances 5.0 with widths used, the three option words 0, promotion
// word 50 with promotion on, a window of zeros whose closed rectangle is the rectify
// polygon (`rectangle` holds its vertices; `vertexCount` 5, or 0 for edge editing).
void FillConvertRecord(reditConvert* record, gPoint rectangle[5], int composedSegments, int promoteAlignments,
                       int erase, int vertexCount);
// The MAP record: values in millimetres ('M'), text option 0, composing, layer fill and
// text strings on; `widthTable` (16 widths of which the engine reads 8) stays the caller's.
void FillContourRecord(reditContour* record, double maxLineWidth, double* widthTable, double smoothing, int erase);

// The layer images lent to the engine for one call (current, pick, two work images); the
// engine may replace any of them, and the fields hold what it gave back.
struct LayerImages {
  rastImage current = nullptr;
  rastImage pick = nullptr;
  rastImage work1 = nullptr;
  rastImage work2 = nullptr;
};

// The engine entry a run goes through (RasterEdit, or a layer's replaceable entry).
using EngineEntry = std::int32_t (*)(std::int32_t code, void* record);
// One conversion command with the images already lent: the target stored, OnR2vProgress
// and OnR2vHeartbeat installed and `noResultYet` raised for the engine call, the target cleared after. The
// engine's status; `resultArrived` tells whether any result callback came. A run that fails
// (nonzero status) takes the figures it added to the target out again.
std::int32_t RunConversion(EngineEntry entry, std::int32_t code, void* record, CFigGroup* target, bool* resultArrived);

// The vector output's conversion settings as its parameter file holds them (CNVMODE,
// CNVSMOOTH, MAXLINEWIDTH, CNVTYPE, LAYERWIDTH1..16): lengths in pixels at `resolution` dpi.
struct OutputConversion {
  R2vMode mode = R2vMode::kCad;
  int smoothing = 5;
  double maxLineWidth = 0.0;
  int outputKind = 0;  // 3: output layers by width class
  double layerWidths[16] = {};
  double resolution = 200.0;
};
// The output run's maximum line width in mm.
double OutputMaxLineWidth(const OutputConversion& output);
// The MAP width table of an output run: with output kind 3 the odd-numbered layer widths
// (1, 3, ..., 15) then the even-numbered ones, in mm; else the document's table. The engine
// reads the first eight entries.
void OutputWidthTable(const OutputConversion& output, const double documentTable[16], double table[16]);

// Converts the picked raster into figures appended to `target`, by the settings' mode (MAP
// with the 16-width table). 1 when the engine answered 0 and at least one result arrived;
// the engine's status goes to `engineStatus` when given.
int Vectorize(LayerImages& images, CFigGroup* target, const ConversionSettings& settings, double* widthTable,
              int composedSegments, std::int32_t* engineStatus = nullptr);

// The progress callback of every run: hands the percentage (0..100) to the host's hook.
void OnR2vProgress(std::int32_t code);
// The host's progress display (null: none, the default); set around a run.
using ConversionProgressHook = void (*)(std::int32_t percent);
void SetConversionProgressHook(ConversionProgressHook hook);
// The engine's heartbeat during every run: once 50 ms have gone by without a report, the
// last percentage goes to the host's hook again, so that a long step of the engine does not
// leave the host's window unpainted.
void OnR2vHeartbeat();
// The result callback: one figure per line, arc, circle or polyline; shapes (kind 4) and
// lines, arcs and circles of a class or with a flag are answered without a figure. 1 when a
// figure was added or the kind is ignored, else 0.
int OnR2vResult(std::int32_t kind, void* values);
// Horizontal (1) or vertical (2) within the angle tolerance (strict) for lines longer than
// the minimum length; the midpoint is written then. 0 otherwise.
int SnapLineToAxis(const CDPoint& p1, const CDPoint& p2, CDPoint* mid);

}  // namespace quillarc
