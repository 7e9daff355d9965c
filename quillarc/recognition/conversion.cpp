/*
 * Runs raster-to-vector conversions: it reads and writes the settings as comma-separated integers,
 * fills the engine's records, and passes them with the images to the engine. Vectorize is the main
 * path: it loads the global image slots, picks the contour or the convert record by mode, and lets
 * RunConversion make the call and judge the outcome. The engine reports back through callbacks, so
 * the conversion context, the slots and the progress state are shared globals, which rules out
 * overlapping runs.
 */
#include "recognition/conversion.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

#include "r2v/rastr2v.h"
#include "rastkit/kitalloc.h"
#include "raster/reditservices.h"
#include "shell/units.h"

namespace quillarc {

namespace {

// One instance for the whole process, built with its defaults on first use, so reading before any
// set call is valid.
ConversionSettings& Settings() {
  static ConversionSettings settings;
  return settings;
}

// The decimal integers of a comma-separated list; false unless every field is one.
bool ParseIntegers(std::string_view value, std::vector<long>* out) {
  out->clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = value.find(',', start);
    // Leading blanks are dropped because from_chars does not skip them. A trailing blank or an
    // empty field still fails the whole list: "1, 2" parses, "1,2," does not.
    std::string_view field =
        value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    long n = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), n);
    if (error != std::errc{} || end != field.data() + field.size()) return false;
    out->push_back(n);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

int ZeroOrOne(long v) { return v == 1 ? 1 : 0; }

}  // namespace

// Anything but exactly eight integers gives all defaults. Within a full list, smoothing outside
// 1..10 or a width outside 0.3..10 keeps only its own default: 200 is 0.2 and is ignored, 2500
// becomes 2.5.
ConversionSettings ParseConvertSettings(std::string_view value) {
  ConversionSettings s;
  std::vector<long> v;
  if (!ParseIntegers(value, &v) || v.size() != 8) return s;
  s.mode = R2vModeOfNumber(ZeroOrOne(v[0]));
  if (v[1] >= 1 && v[1] <= 10) s.smoothing = static_cast<int>(v[1]);
  const double width = v[2] / 1000.0;
  if (width >= 0.3 && width <= 10.0) s.maxLineWidth = width;
  s.erase = static_cast<int>(v[3]);
  s.snapAngleTolerance = v[4] / 1000.0;
  s.snapMinLength = v[5] / 1000.0;
  s.snapHorizontalVertical = ZeroOrOne(v[6]);
  s.promoteAlignments = ZeroOrOne(v[7]);
  return s;
}

std::string FormatConvertSettings(const ConversionSettings& s) {
  char text[160];
  // Fractions are stored as whole thousandths, truncated toward zero, so 1.2345 is written as
  // 1234. Eight ints of at most 11 characters and seven commas fit the buffer.
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d,%d,%d", R2vModeNumber(s.mode), s.smoothing,
                static_cast<int>(s.maxLineWidth * 1000), s.erase, static_cast<int>(s.snapAngleTolerance * 1000),
                static_cast<int>(s.snapMinLength * 1000), s.snapHorizontalVertical, s.promoteAlignments);
  return text;
}

// A list of several numbers or a malformed value counts as 0, as does any number other than 1.
int ParseEdgeSetting(std::string_view value) {
  std::vector<long> v;
  return ParseIntegers(value, &v) && v.size() == 1 ? ZeroOrOne(v[0]) : 0;
}

void SetConversionSettings(const ConversionSettings& settings) { Settings() = settings; }
const ConversionSettings& GetConversionSettings() { return Settings(); }

ConversionContext& GetConversionContext() {
  static ConversionContext context;
  return context;
}

void SetConversionDivisors(rastImage image) {
  ConversionContext& c = GetConversionContext();
  // DPI / 25.4 is pixels per mm, and each pixel counts 1024 units: 300 DPI gives about 12094.5
  // units per mm. The axes are kept apart because their resolutions may differ.
  c.unitsPerMmX = rastGetImageColumnDPI(image) / 25.4 * 1024;
  c.unitsPerMmY = rastGetImageRowDPI(image) / 25.4 * 1024;
}

void MakeClosedRectangle(double x1, double y1, double x2, double y2, gPoint out[5]) {
  out[0] = {x1, y1};
  out[1] = {x1, y2};
  out[2] = {x2, y2};
  out[3] = {x2, y1};
  out[4] = {x1, y1};
}

// The record keeps a pointer to the caller's rectangle, so that array must live until the run has
// ended.
void FillConvertRecord(reditConvert* r, gPoint rectangle[5], int composedSegments, int promoteAlignments, int erase,
                       int vertexCount) {
  *r = reditConvert{};
  r->orthoTolerance = 5.0;
  r->orthoUseWidth = 1;
  r->gridTolerance = 5.0;
  r->gridUseWidth = 1;
  r->composedSegments = composedSegments;
  r->function = OnR2vResult;
  r->promoteAlignments = promoteAlignments;
  r->blobJunctions = 0;
  r->alignmentFunction = nullptr;
  r->snapLimit = 0;
  r->erase = erase;
  r->spatialGap = promoteAlignments != 0 ? 50 : 0;
  MakeClosedRectangle(0, 0, 0, 0, rectangle);
  r->rectifyInfo.vertCount = vertexCount;
  r->rectifyInfo.closed = 0;
  r->rectifyInfo.reserved = 1;
  r->rectifyInfo.vertices = rectangle;
}

void FillContourRecord(reditContour* r, double maxLineWidth, double* widthTable, double smoothing, int erase) {
  *r = reditContour{};
  // The width table is referenced, not copied, and must outlive the run.
  r->lineWidthMax = maxLineWidth;
  r->widthTable = widthTable;
  r->smoothing = smoothing;
  r->textOption = 0.0;
  r->composeSegments = 1;
  r->layerFill = 1;
  r->textString = 1;
  r->function = OnR2vResult;
  r->erase = erase;
  r->reserved = 0;
  r->units = 'M';
}

namespace {
// The engine's statuses: 20 a run that ended with its result handed out, 27 memory ran out.
constexpr std::int32_t kConversionEnded = 20, kConversionOutOfMemory = 27;

// The engine's run routine during a conversion: nothing is shown.
void NoDisplay(int, int, int) {}
}  // namespace

std::int32_t RunConversion(EngineEntry entry, std::int32_t code, void* record, CFigGroup* target, bool* resultArrived) {
  ConversionContext& c = GetConversionContext();
  c.targetList = target;
  if (auto install = reditServices().setProgressCallback) install(OnR2vProgress);
  rastSetHeartbeatCallback(OnR2vHeartbeat);
  // Both flags must be reset before the engine is entered, since they are read as the outcome of
  // this run once it returns.
  c.noResultYet = 1;
  c.resultLost = false;
  // Figures already in the target belong to the caller; a failed run cuts the list back to this
  // count and no further.
  const int first = target != nullptr ? target->GetCount() : 0;
  const std::size_t failedBefore = KitFailedAllocations();
  std::int32_t status = entry(code, record);
  // The counter is only compared with its value before the run, so allocation failures from
  // earlier work do not fail this one.
  c.resultLost = c.resultLost || KitFailedAllocations() != failedBefore;
  // A result the figure list could not take (memory ran out) fails the run as memory: the
  // engine takes the refusal only as a stop, and would report a run with figures missing.
  if (c.resultLost && (status == 0 || status == kConversionEnded)) status = kConversionOutOfMemory;
  c.resultLost = false;
  rastSetHeartbeatCallback(nullptr);
  *resultArrived = c.noResultYet == 0;
  c.targetList = nullptr;
  // A job that fails part way (memory, an internal error) has handed out some of its
  // entities already; they go again, so that a failed run leaves no half drawing beside the
  // raster it gave back.
  if (status != 0 && target != nullptr && target->GetCount() > first) target->SetCount(first);
  return status;
}

double OutputMaxLineWidth(const OutputConversion& output) {
  return ConvertToMm(kUnitPixel, output.maxLineWidth, output.resolution);
}

void OutputWidthTable(const OutputConversion& output, const double documentTable[16], double table[16]) {
  for (int k = 0; k < 16; ++k) {
    if (output.outputKind != 3) {
      table[k] = documentTable[k];
      continue;
    }
    // The table lists the odd widths first, then the even ones: k = 3 takes width number 7, k = 9
    // takes number 4.
    const int number = k < 8 ? 2 * k + 1 : 2 * (k - 8) + 2;  // 1-based layer width
    table[k] = ConvertToMm(kUnitPixel, output.layerWidths[number - 1], output.resolution);
  }
}

// Returns 1 only when the status is 0 and a result arrived. The records, the rectangle and the
// display function are locals the engine sees by address, which works because the run ends before
// this returns.
int Vectorize(LayerImages& images, CFigGroup* target, const ConversionSettings& settings, double* widthTable,
              int composedSegments, std::int32_t* engineStatus) {
  reditSlots = reditImageSlots{images.current, images.pick, images.work1, images.work2};
  reditFunction display{};
  display.address = NoDisplay;
  RasterEdit(REDIT_FUNCTION, &display);
  SetConversionDivisors(images.current);
  reditConvert convert;
  reditContour contour;
  gPoint rectangle[5];
  if (settings.mode == R2vMode::kMap) {
    FillContourRecord(&contour, settings.maxLineWidth, widthTable, settings.smoothing, settings.erase);
  } else {
    FillConvertRecord(&convert, rectangle, composedSegments, settings.promoteAlignments, settings.erase, 5);
  }
  bool arrived = false;
  const std::int32_t status = settings.mode == R2vMode::kMap
                                  ? RunConversion(RasterEdit, REDIT_CONTOUR, &contour, target, &arrived)
                                  : RunConversion(RasterEdit, REDIT_CONVERT, &convert, target, &arrived);
  // The engine works on the slots and may leave other images there, so they are read back before
  // the slots are cleared, on failure as well.
  images = LayerImages{reditSlots.curImage, reditSlots.pickImage, reditSlots.workImage1, reditSlots.workImage2};
  reditSlots = reditImageSlots{};
  if (engineStatus) *engineStatus = status;
  return status == 0 && arrived ? 1 : 0;
}

namespace {
using ProgressClock = std::chrono::steady_clock;
// A heartbeat passes the last percentage on again once this long has gone without a report.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// The steady clock keeps the interval right when the system time is changed.
ConversionProgressHook g_progressHook = nullptr;
std::int32_t g_lastPercent = 0;
ProgressClock::time_point g_lastReport;
}  // namespace

// Starting the clock here means the first heartbeat passes on 0 only after a full interval, never
// a percentage left from the previous run.
void SetConversionProgressHook(ConversionProgressHook hook) {
  g_progressHook = hook;
  g_lastPercent = 0;
  g_lastReport = ProgressClock::now();
}

void OnR2vProgress(std::int32_t code) {
  if (!g_progressHook) return;
  g_lastPercent = code;
  g_lastReport = ProgressClock::now();
  g_progressHook(code);
}

// After a report of 40 at 0 ms, a heartbeat at 30 ms is dropped and one at 60 ms repeats 40.
void OnR2vHeartbeat() {
  if (!g_progressHook) return;
  const auto now = ProgressClock::now();
  if (now - g_lastReport < kProgressInterval) return;
  // Restarting the interval limits the repeats too; otherwise each later heartbeat would call the
  // hook.
  g_lastReport = now;
  g_progressHook(g_lastPercent);
}

}  // namespace quillarc
