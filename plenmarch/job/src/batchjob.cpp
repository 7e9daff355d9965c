#include "plenmarch/batchjob.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#include "figures/figservices.h"
#include "figures/linefigs.h"
#include "plenmarch/runstate.h"
#include "hostscope.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/tempfiles.h"
#include "qimaging/tiffpages.h"
#include "raster/redit.h"
#include "rastkit/rastkit.h"
#include "recognition/conversion.h"
#include "shell/units.h"

namespace plenmarch {

using quillarc::CDPoint;
using quillarc::CRasterLayer;
using quillarc::RasterFileResolution;

namespace {

struct ExtensionFormat {
  const char* extension;
  int format;
};
constexpr ExtensionFormat kFormats[] = {
    {".tif", 10}, {".tiff", 10}, {".cg4", 6}, {".g3", 4},   {".g4", 5},   {".b4", 33}, {".mmr", 34},
    {".rnl", 3},  {".dsi", 13},  {".c4", 32}, {".img", 25}, {".pcx", 20}, {".rlc", 7}, {".cit", 31},
};

// The raster engine's status for an allocation that failed.
constexpr std::int32_t kReditOutOfMemory = 27;

// The job whose layers the figure model and the unit queries see during a conversion.
CBatchJob* g_activeJob = nullptr;

// The figure model's questions answered from the job: new figures go on the page's
// layer in its colour, and widths fall into the settings' width classes.
class JobServices : public quillarc::FigureServices {
 public:
  explicit JobServices(CBatchJob* job) : job_(job) {}
  bool GetCurrentLayer(int* layer, int* colour) override {
    job_->GetCurrentLayer(layer, colour);
    return *layer >= 0;
  }
  bool GetLayerVisibility(std::uint8_t visible[64]) override {
    std::fill(visible, visible + 64, 1);
    return true;
  }
  int LineWidthIndexOf(double widthMm) override {
    const CBatchSettings& s = job_->Settings();
    const double toMm = s.CNVUNIT == 1 ? 25.4 : 1.0;
    for (int i = 0; i < kWidthClassCount; ++i)
      if (widthMm <= s.LAYERWIDTH[i] * toMm) return i;
    return kWidthClassCount - 1;
  }

 private:
  CBatchJob* job_;
};

}  // namespace

HostScope::HostScope(CBatchJob* job)
    : services_(std::make_unique<JobServices>(job)), previous_(quillarc::GetFigureServices()) {
  g_activeJob = job;
  quillarc::SetFigureServices(services_.get());
  quillarc::ActiveDocumentQueries queries;
  queries.documentDpi = [](double* dpi) { return g_activeJob && g_activeJob->GetResolution(dpi); };
  quillarc::SetActiveDocumentQueries(queries);
}

int VectorizeLayer(CRasterLayer& layer, quillarc::CFigGroup* target, const quillarc::ConversionSettings& settings,
                   double* widthTable, std::int32_t* engineStatus) {
  quillarc::LayerImages images{layer.m_image, layer.m_selImage, layer.m_work1, layer.m_work2};
  const int converted = quillarc::Vectorize(images, target, settings, widthTable, 1, engineStatus);
  layer.m_image = images.current;
  layer.m_selImage = images.pick;
  layer.m_work1 = images.work1;
  layer.m_work2 = images.work2;
  layer.UpdateSelectionFlag();
  return converted;
}

HostScope::~HostScope() {
  quillarc::SetActiveDocumentQueries({});
  quillarc::SetFigureServices(previous_);
  g_activeJob = nullptr;
}

namespace {

double DirectionDegrees(const CDPoint& p1, const CDPoint& p2) {
  double a = std::atan2(p2.y - p1.y, p2.x - p1.x);
  if (a < 0) a += 2 * std::numbers::pi;
  return a * 180.0 / std::numbers::pi;
}

// Within `within` degrees of an axis, for a direction t in [0, 360).
bool NearAxis(double t, double within) {
  const double off = std::fmod(t, 90.0);
  return off <= within || off >= 90 - within;
}

// The largest skew the batch turns a page by, in degrees: a page turned further is left as
// it is and the log says by how much it is turned.
constexpr double kMaxSkewDegrees = 5.0;

// The black pixels of a near-horizontal (or, with the axes swapped, near-vertical) line
// measured column by column, for a least-squares fit of its centre line y = a + b x.
class LineSampler {
 public:
  LineSampler(rastImage image, bool vertical) : image_(image), vertical_(vertical) {
    const double w = rastGetImageWidth(image), h = rastGetImageHeight(image);
    along_ = vertical ? h : w;
    across_ = vertical ? w : h;
  }
  double Length() const { return along_; }

  enum Result { kNone, kFound, kCrossed };
  // The centre of the black run nearest to the predicted centre within half pixels of it;
  // none when the run is longer than maxRun, crossed when it runs through the whole band
  // (a crossing stroke or a filled area: the line may go on beneath it).
  Result Sample(int u, double predicted, double half, int maxRun, double* centre, int* length) const {
    const int lo = static_cast<int>(std::floor(predicted - half)), hi = static_cast<int>(std::ceil(predicted + half));
    if (lo < 0 || hi >= across_) return kNone;
    double best = 1e9;
    Result found = kNone;
    for (int v = lo; v <= hi;) {
      if (!Black(u, v)) {
        ++v;
        continue;
      }
      const int first = v;
      while (v <= hi && Black(u, v)) ++v;
      const int last = v - 1;
      const double c = (first + last) / 2.0;
      if (std::abs(c - predicted) >= best) continue;
      best = std::abs(c - predicted);
      found = first == lo && last == hi                               ? kCrossed
              : first > lo && last < hi && last - first + 1 <= maxRun ? kFound
                                                                      : kNone;
      *centre = c;
      *length = last - first + 1;
    }
    return found;
  }

 private:
  bool Black(int u, int v) const {
    const gPoint p = vertical_ ? gPoint{double(v), double(u)} : gPoint{double(u), double(v)};
    return rastPixelIsBlack(image_, &p) != 0;
  }
  rastImage image_;
  bool vertical_;
  double along_ = 0, across_ = 0;
};

struct LineFit {
  double a = 0, b = 0;  // v = a + b u
  double uMin = 0, uMax = 0;
  std::size_t count = 0;
};

LineFit FitLine(const std::vector<std::pair<double, double>>& points) {
  LineFit f;
  f.count = points.size();
  if (points.size() < 2) return f;
  double su = 0, sv = 0, suu = 0, suv = 0;
  f.uMin = f.uMax = points[0].first;
  for (const auto& [u, v] : points) {
    su += u, sv += v, suu += u * u, suv += u * v;
    f.uMin = std::min(f.uMin, u), f.uMax = std::max(f.uMax, u);
  }
  const double n = static_cast<double>(points.size()), d = n * suu - su * su;
  if (d <= 0) return f;
  f.b = (n * suv - su * sv) / d;
  f.a = (sv - f.b * su) / n;
  return f;
}

// The skew line measured on the raster itself: the vectoriser's end points can be a
// pixel off, which on a short line is a tenth of a degree or more and would turn a
// straight page. The line's centre is sampled in every column along the whole stroke
// (followed beyond the search window while it continues), fitted by least squares, and
// fitted again without the samples more than a pixel off. Only the longest unbroken run
// of samples on the fitted line counts: the straight part of a curve or scattered
// strokes that happen to line up are short runs. False, with the line as it was, when
// fewer than 20 columns could be measured.
bool MeasureSkewLine(rastImage image, CDPoint* p1, CDPoint* p2, bool vertical) {
  LineSampler sampler(image, vertical);
  auto u = [vertical](const CDPoint& p) { return vertical ? p.y : p.x; };
  auto v = [vertical](const CDPoint& p) { return vertical ? p.x : p.y; };
  if (u(*p2) == u(*p1)) return false;
  const double slope = (v(*p2) - v(*p1)) / (u(*p2) - u(*p1));
  std::vector<std::pair<double, double>> points;
  std::vector<int> lengths;
  // First along the vectoriser's segment, in a band wide enough for its error.
  const int from = static_cast<int>(std::ceil(std::min(u(*p1), u(*p2)))),
            to = static_cast<int>(std::floor(std::max(u(*p1), u(*p2))));
  for (int k = from; k <= to; ++k) {
    double c = 0;
    int length = 0;
    if (sampler.Sample(k, v(*p1) + slope * (k - u(*p1)), 6, 11, &c, &length) == LineSampler::kFound) {
      points.emplace_back(k, c);
      lengths.push_back(length);
    }
  }
  if (points.size() < 20) return false;
  LineFit fit = FitLine(points);
  std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
  const int thickness = lengths[lengths.size() / 2];
  // Then along the fitted line both ways from the segment's middle, in a narrow band,
  // until the stroke has been missing for 25 columns. Columns where a stroke crosses the
  // band are not missing: a frame cut by a grid goes on beyond each crossing.
  points.clear();
  const int middle = (from + to) / 2;
  // crossedBefore[k]: the crossed columns before column k.
  std::vector<int> crossedBefore(static_cast<std::size_t>(sampler.Length()) + 1, 0);
  std::vector<char> crossed(static_cast<std::size_t>(sampler.Length()), 0);
  for (int step : {1, -1}) {
    int missed = 0;
    for (int k = step > 0 ? middle : middle - 1; k >= 0 && k < sampler.Length() && missed <= 25; k += step) {
      double c = 0;
      int length = 0;
      const auto result = sampler.Sample(k, fit.a + fit.b * k, thickness / 2.0 + 2, thickness + 2, &c, &length);
      if (result == LineSampler::kFound) {
        points.emplace_back(k, c);
        missed = 0;
      } else if (result == LineSampler::kCrossed) {
        crossed[static_cast<std::size_t>(k)] = 1;
      } else {
        ++missed;
      }
    }
  }
  for (std::size_t k = 0; k < crossed.size(); ++k) crossedBefore[k + 1] = crossedBefore[k] + crossed[k];
  if (points.size() < 20) return false;
  fit = FitLine(points);
  std::erase_if(points, [&](const auto& q) { return std::abs(q.second - (fit.a + fit.b * q.first)) > 1.0; });
  std::sort(points.begin(), points.end());
  // The longest run whose samples are at most 3 columns apart, not counting the columns
  // a crossing stroke covers.
  auto joined = [&](double a, double b) {
    const int from = static_cast<int>(a) + 1, to = static_cast<int>(b);
    return b - a - (crossedBefore[static_cast<std::size_t>(to)] - crossedBefore[static_cast<std::size_t>(from)]) <= 3;
  };
  std::size_t runFrom = 0, runTo = 0;
  for (std::size_t first = 0, i = 1; i <= points.size(); ++i) {
    if (i < points.size() && joined(points[i - 1].first, points[i].first)) continue;
    if (i - first > runTo - runFrom) runFrom = first, runTo = i;
    first = i;
  }
  points.assign(points.begin() + static_cast<std::ptrdiff_t>(runFrom),
                points.begin() + static_cast<std::ptrdiff_t>(runTo));
  if (points.size() < 20) return false;
  fit = FitLine(points);
  auto at = [&](double k) {
    const double c = fit.a + fit.b * k;
    return vertical ? CDPoint(c, k) : CDPoint(k, c);
  };
  *p1 = at(fit.uMin);
  *p2 = at(fit.uMax);
  return true;
}

// How far the image's ink would stand past its left or right edge (x) and past its top or
// bottom (y), in pixels, once turned counter-clockwise by angle about the centre (pixel
// centres taken, and half a pixel beyond them); 0 where it stays within.
CDPoint TurnedInkOverhang(rastImage image, CDPoint centre, double angle) {
  const std::uint32_t width = rastGetImageWidth(image), height = rastGetImageHeight(image);
  const std::uint32_t words = (width + 31) / 32;
  std::vector<std::uint32_t> row(words + 1);
  const double c = std::cos(angle), s = std::sin(angle);
  double overX = 0, overY = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!rastGetRowWords(image, static_cast<std::int32_t>(y), row.data())) continue;
    for (std::uint32_t w = 0; w < words; ++w) {
      if (!row[w]) continue;
      for (std::uint32_t x = w * 32; x < std::min(width, w * 32 + 32); ++x) {
        const gPoint p{double(x), double(y)};
        if (!rastPixelIsBlack(image, &p)) continue;
        const double dx = x + 0.5 - centre.x, dy = y + 0.5 - centre.y;
        const double tx = centre.x + c * dx - s * dy, ty = centre.y + s * dx + c * dy;
        overX = std::max({overX, 0.5 - tx, tx + 0.5 - width});
        overY = std::max({overY, 0.5 - ty, ty + 0.5 - height});
      }
    }
  }
  return CDPoint(overX, overY);
}

}  // namespace

const JobStepInfo kJobSteps[8] = {
    {"load", false, true},       {"deskew", false, true},      {"speckles", false, true}, {"rotation", false, true},
    {"resolution", false, true}, {"save raster", false, true}, {"vectorise", true, true}, {"end", false, false},
};

int ProgressTotal(bool vectorise) {
  int total = 0;
  for (const JobStepInfo& step : kJobSteps)
    if ((vectorise || !step.vectorOnly) && (vectorise || step.inTotalWithoutVect)) ++total;
  return total;
}

bool IsTiffExtension(const std::string& extension) {
  return qbase::EqualNoCase(extension, ".tif") || qbase::EqualNoCase(extension, ".tiff");
}

int RasterFormatOfExtension(const std::string& extension) {
  for (const ExtensionFormat& f : kFormats)
    if (qbase::EqualNoCase(extension, f.extension)) return f.format;
  return 10;
}

std::string VectorExtension(int outputType) {
  static const char* const kExtensions[] = {".dxf", ".dwg", ".dxf", ".dwg", ".piw"};
  return outputType >= 0 && outputType <= 4 ? kExtensions[outputType] : ".dxf";
}

CBatchJob::CBatchJob() : converter_(qbase::ExecutableFolder() + "mevrand") {}

CBatchJob::~CBatchJob() = default;

void CBatchJob::ClearFigures() { figures_.Clear(); }

void CBatchJob::Reset() {
  input_.clear();
  outputFolder_.clear();
  rasterOutput_.clear();
  vectorOutput_.clear();
  oldVectorRemoved_ = false;
  dpiX_ = dpiY_ = 200.0;
  ppmmX_ = ppmmY_ = 200.0 / 25.4;
  layers_.clear();
  current_ = 0;
  firstUnreadPage_ = 0;
  skippedPages_.clear();
  pageOfLayer_.clear();
  filterEmptied_.clear();
  ClearFigures();
}

bool CBatchJob::GetResolution(double* dpi) const {
  if (layers_.empty()) return false;
  *dpi = dpiX_;
  return true;
}

void CBatchJob::GetCurrentLayer(int* index, int* colour) const {
  if (layers_.empty()) {
    *index = *colour = -1;
    return;
  }
  *index = current_;
  *colour = layers_[static_cast<std::size_t>(current_)]->m_colour;
}

bool CBatchJob::Load(const std::string& input, const std::string& outputFolder, CBatchSettings settings) {
  Reset();
  settings_ = std::move(settings);
  input_ = input;
  outputFolder_ = outputFolder;
  return LoadFile();
}

void CBatchJob::FreeLayerImages() {
  for (auto& layer : layers_) layer->FreeImages();
}

int CBatchJob::ConvertFile(const std::string& input, const std::string& outputFolder, CBatchSettings settings) {
  // Every engine call is watched for its out-of-memory status, which a layer operation
  // reports only as a failure.
  outOfMemory_ = false;
  const quillarc::ScopedRasterEditEntry watch([this](std::int32_t code, void* record) {
    const std::int32_t status = RasterEdit(code, record);
    if (status == kReditOutOfMemory) outOfMemory_ = true;
    return status;
  });
  try {
    PumpPendingMessages();
    if (Load(input, outputFolder, std::move(settings))) return ConvertWatched();
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    ShowJobMessage(kMsgOutOfMemory, "変換中" + MemoryLimitNote());
  }
  FreeLayerImages();
  ClearFigures();
  PumpPendingMessages();
  return 0;
}

int CBatchJob::ConvertWatched() {
  BatchRunState& run = RunState();
  ++run.stepsDone;
  PumpPendingMessages();
  // Both output names are looked at before anything is written, so that no raster is
  // written beside a vector file that cannot be.
  const bool edited = CheckOutputNames() && ApplyRasterEdits();
  bool converted = edited && !rasterOutput_.empty();
  // The vector file is made only after its raster: when the raster could not be written,
  // the message names the vector file that is missing as well, and why.
  if (edited && !converted && settings_.VECT)
    ShowJobMessage(kMsgCannotSave, VectorTarget() + "\nラスタを保存できなかったため、ベクタファイルも作りません");
  if (converted && !AbortRequested()) {
    PumpPendingMessages();
    if (settings_.VECT) converted = VectorizeAndWrite();
    ++run.stepsDone;
  } else {
    converted = false;
  }
  FreeLayerImages();
  ClearFigures();
  PumpPendingMessages();
  return converted ? 1 : 0;
}

namespace {

// A path the raster kit cannot take and no short link could stand in for.
std::string PathTooLongReason() {
  return "パスが長すぎます（ラスタの読み込みは255バイトまでのパスを受け付けます。一時フォルダに代わりの短い名前を作れま"
         "せんでした）";
}

// Why the directory of a page does not read, for the message that names the page.
std::string ChainBreakReason(qimaging::TiffChainBreak kind) {
  switch (kind) {
    case qimaging::TiffChainBreak::kPastEnd: return "TIFFのディレクトリの位置がファイルの終わりより先です";
    case qimaging::TiffChainBreak::kCut: return "ファイルがTIFFのディレクトリの途中で終わっています";
    default: return "TIFFのディレクトリが壊れています";
  }
}

}  // namespace

namespace {

// The raster kit takes a file's path in a record of 256 bytes. A longer path (deep folders
// on a file server) reaches it as a short link to the scan; the extension stays, as the kit
// reads some formats by it.
qbase::ShortPath KitPath(const std::string& path) {
  const std::string ext = qbase::ExtensionOf(path);
  return qbase::ShortPath(path, 255, "plenmarch-", ext.size() <= 16 ? ext : std::string());
}

}  // namespace

// Counted a row of words at a time.
std::uint64_t InkPixels(rastImage image) {
  const std::uint32_t width = rastGetImageWidth(image), height = rastGetImageHeight(image);
  const std::uint32_t words = (width + 31) / 32;
  std::vector<std::uint32_t> row(words + 1);
  std::uint64_t ink = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0u);
    if (!rastGetRowWords(image, static_cast<std::int32_t>(y), row.data())) continue;
    for (std::uint32_t w = 0; w < words; ++w) ink += static_cast<std::uint64_t>(std::popcount(row[w]));
  }
  return ink;
}

bool CBatchJob::LoadFile() {
  SetWorkStage("loading");
  // A TIFF is read page by page along its chain of directories; where the chain breaks
  // off, the pages before the break are converted and the break is named.
  qimaging::TiffChain chain;
  if (IsTiffExtension(qbase::ExtensionOf(input_))) chain = qimaging::InspectTiffChain(input_);
  const bool broken = chain.pages >= 1 && chain.brokenAt != qimaging::TiffChainBreak::kNone;
  if (chain.pages > 1 || broken) {
    if (broken) firstUnreadPage_ = chain.pages + 1;
    RunState().busy = 0;
    bool loaded = LoadAllPages(chain.pages);
    RunState().busy = 1;
    if (!loaded) {
      firstUnreadPage_ = 0;
      return false;
    }
    if (broken) {
      ShowJobMessage(kMsgPageNotRead, std::to_string(firstUnreadPage_) +
                                          "ページ目から先: " + ChainBreakReason(chain.brokenAt) + "。読み込めた" +
                                          std::to_string(chain.pages) + "ページだけを変換します");
    }
  } else {
    auto layer = std::make_unique<CRasterLayer>();
    const qbase::ShortPath kitPath = KitPath(input_);
    if (kitPath.path().empty()) {
      ShowJobMessage(kMsgCannotRead, PathTooLongReason());
      return false;
    }
    if (!layer->Load(kitPath.path())) {
      ShowJobMessage(kMsgCannotRead,
                     outOfMemory_ ? "メモリが足りません" + MemoryLimitNote() : ReadFailureReason(input_));
      return false;
    }
    layers_.push_back(std::move(layer));
    TakeGivenAxisForBoth(0);
    if (IsTiffExtension(qbase::ExtensionOf(input_))) NoteOrientation(0);
    WarnIfInverted(0);
  }
  current_ = 0;
  TakeLayerResolution();
  NoteMissingResolution();
  PumpPendingMessages();
  // Layer n holds the output raster's page n: with pages left out, a later page of the
  // scan moves up in both, and the log pairs it.
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    layers_[i]->SetName("LAYER" + std::to_string(i + 1));
    if (i < pageOfLayer_.size() && pageOfLayer_[i] != int(i + 1))
      ReportJobNote("note" + PageNote(int(i)) + ": is the raster's page " + std::to_string(i + 1) + " and LAYER" +
                    std::to_string(i + 1));
  }
  return true;
}

void CBatchJob::TakeGivenAxisForBoth(int layer) {
  const std::size_t i = static_cast<std::size_t>(layer);
  layers_[i]->TakeGivenAxisForBoth(input_, i < pageOfLayer_.size() ? pageOfLayer_[i] - 1 : 0);
}

void CBatchJob::TakeLayerResolution() {
  layers_[0]->GetResolution(&dpiX_, &dpiY_);
  ppmmX_ = dpiX_ / 25.4;
  ppmmY_ = dpiY_ / 25.4;
}

// A scan that gives no resolution of its own is measured at the resolution the load put in
// its place, and every length of its vectors follows from it: the run's log says which.
void CBatchJob::NoteMissingResolution() {
  double x = 0, y = 0;
  const int page = pageOfLayer_.empty() ? 0 : pageOfLayer_[0] - 1;
  if (!RasterFileResolution(input_, page, &x, &y) || (x > 0 && y > 0)) return;
  const char* which = x > 0 ? "vertical " : y > 0 ? "horizontal " : "";
  char text[256];
  std::snprintf(text, sizeof text,
                ": the scan gives no %sresolution (no tag, unit none, or 0): converted at %g x %g dpi; its "
                "vectors' sizes are true only if it was scanned at that resolution",
                which, dpiX_, dpiY_);
  ReportJobNote("warning" + PageNote(0) + text);
}

std::string CBatchJob::PageNote(int layer) const {
  const std::size_t i = static_cast<std::size_t>(layer);
  const int page = i < pageOfLayer_.size() ? pageOfLayer_[i] : layer + 1;
  return layers_.size() > 1 || firstUnreadPage_ || !skippedPages_.empty() ? " (page " + std::to_string(page) + ")"
                                                                          : std::string();
}

// A TIFF whose orientation tag says its rows are stored otherwise than top first, left to
// right, is converted as its rows are stored: the run's log says so.
void CBatchJob::NoteOrientation(int layer) {
  const std::size_t i = static_cast<std::size_t>(layer);
  const int page = i < pageOfLayer_.size() ? pageOfLayer_[i] : layer + 1;
  const int orientation = TiffPageOrientation(input_, page - 1);
  if (orientation == 0) return;
  static const char* const kMeaning[] = {"",
                                         "",
                                         "mirrored left to right",
                                         "turned by 180 degrees",
                                         "mirrored top to bottom",
                                         "mirrored along its diagonal",
                                         "turned by 90 degrees clockwise",
                                         "mirrored along its other diagonal",
                                         "turned by 90 degrees counter-clockwise"};
  ReportJobNote("warning" + PageNote(layer) + ": the TIFF's orientation tag is " + std::to_string(orientation) +
                " (to be shown " + kMeaning[orientation] +
                "), which the conversion does not apply: the raster and its vectors keep the rows as stored");
}

// A page scanned inverted (white lines on black) converts into the outlines of its black
// areas, slowly: the run's log says so as soon as the page is read.
void CBatchJob::WarnIfInverted(int layer) {
  rastImage image = layers_[static_cast<std::size_t>(layer)]->m_image;
  const double area = double(rastGetImageWidth(image)) * double(rastGetImageHeight(image));
  if (area <= 0) return;
  const double share = double(InkPixels(image)) / area;
  if (share <= 0.5) return;
  ReportJobNote("warning" + PageNote(layer) + ": ink covers " + std::to_string(int(share * 100)) +
                " % of the page: it looks inverted (white on black), and its vectors would trace the black areas' "
                "outlines, not its lines");
}

// Every page becomes a layer, all of the largest page's size with the smaller pages
// centred. A page the kit cannot read whole fails the file: no partial drawing.
bool CBatchJob::LoadAllPages(int count) {
  double largestW = 0, largestH = 0;
  const qbase::ShortPath kitPath = KitPath(input_);
  if (kitPath.path().empty()) {
    ShowJobMessage(kMsgCannotRead, PathTooLongReason());
    return false;
  }
  for (int page = 0; page < count; ++page) {
    PumpPendingMessages();
    SetWorkPage(page + 1, count);
    auto layer = std::make_unique<CRasterLayer>();
    if (!layer->Load(kitPath.path(), page)) {
      // A colour or grey page among bilevel ones is left out, as the pages past a break
      // are: the others are converted, and the page is named.
      if (!TiffPageColourReason(input_, page).empty()) {
        skippedPages_.push_back(page + 1);
        continue;
      }
      layers_.clear();
      pageOfLayer_.clear();
      skippedPages_.clear();
      ShowJobMessage(kMsgCannotRead,
                     (outOfMemory_ ? "メモリが足りません" + MemoryLimitNote() : ReadFailureReason(input_)) + " (" +
                         std::to_string(page + 1) + "ページ目)");
      return false;
    }
    layer->m_colour = page % 7 * 2;
    layers_.push_back(std::move(layer));
    pageOfLayer_.push_back(page + 1);
    TakeGivenAxisForBoth(LayerCount() - 1);
  }
  if (layers_.empty()) {
    // Every page is colour or grey: nothing to convert.
    skippedPages_.clear();
    ShowJobMessage(kMsgCannotRead, ReadFailureReason(input_));
    return false;
  }
  for (const int page : skippedPages_)
    ShowJobMessage(kMsgPageNotRead, std::to_string(page) + "ページ目: " + TiffPageColourReason(input_, page - 1) +
                                        "。このページを除いて変換します");
  for (std::size_t i = 0; i < layers_.size(); ++i) NoteOrientation(static_cast<int>(i));
  for (int layer = 0; layer < LayerCount(); ++layer) WarnIfInverted(layer);
  // Every page is measured at the first page's resolution: a page scanned at another is
  // scaled to it first, so that its figures keep their size and land on its own ink.
  double baseX = 0, baseY = 0;
  layers_[0]->GetResolution(&baseX, &baseY);
  // A later page that gives no resolution is one of the same drawing: it is taken at the
  // first page's (the load put 200 dpi in its place, which would scale it), and said so.
  for (int i = 1; i < LayerCount(); ++i) {
    double x = 0, y = 0;
    if (!RasterFileResolution(input_, pageOfLayer_[static_cast<std::size_t>(i)] - 1, &x, &y) || x > 0 || y > 0)
      continue;
    layers_[static_cast<std::size_t>(i)]->SetResolution(baseX, baseY);
    char text[256];
    std::snprintf(text, sizeof text,
                  ": the page gives no resolution (no tag, unit none, or 0): taken at the first page's %g x %g dpi; "
                  "its vectors' sizes are true only if it was scanned at that resolution",
                  baseX, baseY);
    ReportJobNote("warning" + PageNote(i) + text);
  }
  for (int i = 1; i < LayerCount() && baseX > 0 && baseY > 0; ++i) {
    CRasterLayer& layer = *layers_[static_cast<std::size_t>(i)];
    double x = 0, y = 0;
    layer.GetResolution(&x, &y);
    if (x <= 0 || y <= 0 || (x == baseX && y == baseY)) continue;
    SetWorkPage(i + 1, LayerCount());
    if (!layer.ScalePage(baseX / x, baseY / y) || outOfMemory_) {
      layers_.clear();
      ShowJobMessage(
          kMsgCannotRead,
          (outOfMemory_ ? "メモリが足りません" + MemoryLimitNote() : std::string("解像度をそろえられません")) + " (" +
              std::to_string(pageOfLayer_[static_cast<std::size_t>(i)]) + "ページ目)");
      return false;
    }
    layer.SetResolution(baseX, baseY);
    char text[200];
    std::snprintf(text, sizeof text, ": scanned at %g x %g dpi, scaled to the first page's %g x %g dpi", x, y, baseX,
                  baseY);
    ReportJobNote("note" + PageNote(i) + text);
  }
  for (auto& layer : layers_) {
    double w = 0, h = 0;
    layer->GetImageSize(&w, &h);
    largestW = std::max(largestW, w);
    largestH = std::max(largestH, h);
  }
  for (auto& layer : layers_) {
    double w = 0, h = 0;
    layer->GetImageSize(&w, &h);
    if ((w != largestW || h != largestH) &&
        !layer->Resize(largestW, largestH, CDPoint((largestW - w) / 2, (largestH - h) / 2))) {
      layers_.clear();
      ShowJobMessage(kMsgCannotRead, outOfMemory_ ? "メモリが足りません" + MemoryLimitNote() : std::string());
      return false;
    }
  }
  return true;
}

bool CBatchJob::ApplyRasterEdits() {
  BatchRunState& run = RunState();
  if (AbortRequested()) return false;
  PumpPendingMessages();
  // Each edit (when on) counts one step; an abort between them skips the save, and so does
  // an edit that ran out of memory or took every page's ink.
  auto step = [&](bool on, auto edit, const char* name) {
    if (on) edit();
    if (on && EditFailed(name)) return false;
    SetWorkPage(0, 0);
    ++run.stepsDone;
    if (AbortRequested()) return false;
    PumpPendingMessages();
    return true;
  };
  const CBatchSettings& s = settings_;
  if (!step(
          s.HORIVERT != 0, [&] { SetWorkStage("deskewing"), Deskew(); }, "傾き補正"))
    return false;
  if (!step(
          s.FILTER != 0,
          [&] { SetWorkStage("removing speckles"), RemoveSpeckles(s.FILTERW * ppmmX_, s.FILTERH * ppmmX_); },
          "ゴミ取り"))
    return false;
  if (!step(
          s.ROTATE != 0, [&] { SetWorkStage("rotating"), Rotate(s.ROTATEANG); }, "回転"))
    return false;
  if (!step(
          s.DPI != 0, [&] { SetWorkStage("changing the resolution"), ResampleLayers(s.DPIVAL); }, "解像度変換"))
    return false;
  const std::string target = qbase::JoinPath(outputFolder_, qbase::FileNameOf(input_));
  SetWorkStage("saving the raster");
  SaveRaster(target);
  ++run.stepsDone;
  return true;
}

void CBatchJob::RemoveSpeckles(double widthPx, double heightPx) {
  emptiedByFilter_.clear();
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    PumpPendingMessages();
    SetWorkPage(static_cast<int>(i + 1), LayerCount());
    CRasterLayer* layer = layers_[i].get();
    const bool inked = !rastImageIsAllWhite(layer->m_image);
    layer->Speckle(1, widthPx, heightPx);
    if (layer->SelectAll(0, 0)) layer->EraseSelection();
    layer->Speckle(0, 0, 0);
    if (inked && rastImageIsAllWhite(layer->m_image)) emptiedByFilter_.push_back(static_cast<int>(i));
  }
}

bool CBatchJob::EditFailed(const char* edit) {
  if (outOfMemory_) {
    ShowJobMessage(kMsgOutOfMemory, std::string(edit) + "中" + MemoryLimitNote());
    return true;
  }
  if (emptiedByFilter_.empty()) return false;
  // A page the filter emptied is a page of specks no larger than the filter's size: said,
  // and when every page went so, the file is not written (an empty raster under the scan's
  // name would pass for a blank scan and replace an earlier output).
  char sizes[64];
  std::snprintf(sizes, sizeof sizes, "FILTERW=%g, FILTERH=%g", settings_.FILTERW, settings_.FILTERH);
  if (static_cast<int>(emptiedByFilter_.size()) < LayerCount()) {
    for (const int layer : emptiedByFilter_)
      ReportJobNote("warning" + PageNote(layer) + ": speckle removal took all its ink (it held only specks within " +
                    sizes + " mm); its layer stays empty");
    filterEmptied_ = std::move(emptiedByFilter_);
    emptiedByFilter_.clear();
    return false;
  }
  emptiedByFilter_.clear();
  ShowJobMessage(kMsgFilterTookAllInk,
                 std::string("インクは ") + sizes + " mm 以下の点だけでした。FILTERW と FILTERH を小さくしてください");
  return true;
}

// Exact radians: 90, 180 and 270 degrees then reach the kit as the quarter turns it makes
// pixel for pixel (a rounded factor would resample the page and jog its lines).
void CBatchJob::Rotate(double degrees) {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    SetWorkPage(static_cast<int>(i + 1), LayerCount());
    layers_[i]->Turn(degrees * std::numbers::pi / 180);
  }
  // A quarter turn swaps the axes' resolutions.
  if (!layers_.empty()) TakeLayerResolution();
}

void CBatchJob::SelectCurrentLayer() {
  if (rasterSelectionMode_) {
    layers_[static_cast<std::size_t>(current_)]->SelectAll(1, 0);
  } else {
    figures_.SelectAll(1, nullptr);
  }
}

void CBatchJob::ResampleLayers(double dpi) {
  SelectCurrentLayer();
  if (dpiX_ == dpi && dpiY_ == dpi) return;
  // Each axis goes from its own resolution to the target: pixels of unequal size (fax,
  // 204 x 98 dpi) become square and the page keeps its size in millimetres.
  const double fx = dpi / dpiX_, fy = dpi / dpiY_;
  dpiX_ = dpiY_ = dpi;
  ppmmX_ = ppmmY_ = dpi / 25.4;
  const int savedMode = rasterSelectionMode_;
  rasterSelectionMode_ = 1;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    current_ = static_cast<int>(i);
    CRasterLayer& layer = *layers_[i];
    PumpPendingMessages();
    SetWorkPage(static_cast<int>(i + 1), LayerCount());
    rastSetImageDPI(layer.m_image, dpi, dpi);
    layer.ScalePage(fx, fy);
  }
  current_ = 0;
  rasterSelectionMode_ = savedMode;
}

void CBatchJob::Deskew() {
  // First every layer's line and turn, then one common growth of the pages where a turn
  // would carry ink past an edge (the layers stay one size), then the turns.
  struct Turn {
    CDPoint p1, p2;
    bool vertical = false, on = false;
  };
  std::vector<Turn> turns(layers_.size());
  double growX = 0, growY = 0;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    PumpPendingMessages();
    SetWorkPage(static_cast<int>(i + 1), LayerCount());
    Turn& t = turns[i];
    FindSkewLine(static_cast<int>(i), &t.p1, &t.p2);
    ClearFigures();
    const std::string page = PageNote(static_cast<int>(i));
    if (t.p1.x == t.p2.x && t.p1.y == t.p2.y) {
      // The skew is looked for in the page's top left fifth only: a long line elsewhere on
      // the page is not seen, and the note says where it looked.
      double w = 0, h = 0;
      layers_[i]->GetImageSize(&w, &h);
      ReportJobNote("deskew skipped" + page + ": no straight stroke near an axis of at least " +
                    std::to_string(int(std::min(w, h) / 5)) +
                    " pixels (a fifth of the page's smaller side) reaches into the page's top left fifth (" +
                    std::to_string(int(w / 5)) + " x " + std::to_string(int(h / 5)) +
                    " pixels), where the skew is measured");
      continue;
    }
    const double d = DirectionDegrees(t.p1, t.p2);
    t.vertical = (d > 45 && d < 135) || (d > 225 && d < 315);
    // A page whose turn would move no pixel by a whole pixel is straight: it is left as
    // it is rather than resampled.
    double w = 0, h = 0;
    layers_[i]->GetImageSize(&w, &h);
    double dx = t.p2.x - t.p1.x, dy = t.p2.y - t.p1.y;
    if (t.vertical ? dy < 0 : dx < 0) dx = -dx, dy = -dy;
    // The turn that lays the line on its axis, counter-clockwise on the pixel grid.
    const double angle = t.vertical ? std::atan2(dx, dy) : -std::atan2(dy, dx);
    if (std::abs(angle) * std::max(w, h) < 1.0) continue;
    const double degrees = std::abs(angle) * 180 / std::numbers::pi;
    // A twentieth of a degree over is the measure's own error.
    if (degrees > kMaxSkewDegrees + 0.05) {
      char text[160];
      std::snprintf(text, sizeof text,
                    ": the page is turned by %.2f degrees, more than the %g degree limit of the deskew", degrees,
                    kMaxSkewDegrees);
      ReportJobNote("deskew skipped" + page + text);
      continue;
    }
    t.on = true;
    // The turn goes about the page's centre, where it moves the least ink outwards.
    const CDPoint centre(w / 2, h / 2);
    t.p2 = quillarc::PointAdd(centre, quillarc::PointSub(t.p2, t.p1));
    t.p1 = centre;
    const CDPoint over = TurnedInkOverhang(layers_[i]->m_image, centre, angle);
    growX = std::max(growX, over.x);
    growY = std::max(growY, over.y);
  }
  if (growX > 0 || growY > 0) {
    // Two pixels beyond the ink's reach cover the resampling's rounding.
    const double mx = growX > 0 ? std::ceil(growX) + 2 : 0, my = growY > 0 ? std::ceil(growY) + 2 : 0;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
      double w = 0, h = 0;
      layers_[i]->GetImageSize(&w, &h);
      if (!layers_[i]->Resize(w + 2 * mx, h + 2 * my, CDPoint(mx, my))) {
        ReportJobNote("deskew skipped: the page could not be grown to keep its ink");
        return;
      }
      turns[i].p1 = quillarc::PointAdd(turns[i].p1, CDPoint(mx, my));
      turns[i].p2 = quillarc::PointAdd(turns[i].p2, CDPoint(mx, my));
    }
    double w = 0, h = 0;
    layers_[0]->GetImageSize(&w, &h);
    ReportJobNote("deskew grew the page to " + std::to_string(int(w)) + " x " + std::to_string(int(h)) +
                  " pixels to keep its ink");
  }
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (turns[i].on) layers_[i]->RotateAlongLine(turns[i].p1, turns[i].p2, turns[i].vertical ? 1 : 0);
}

bool CBatchJob::FindSkewLine(int index, CDPoint* p1, CDPoint* p2) {
  CRasterLayer& layer = *layers_[static_cast<std::size_t>(index)];
  *p1 = *p2 = CDPoint(0, 0);
  double w = 0, h = 0;
  layer.GetImageSize(&w, &h);
  const double limit = std::min(w, h) / 5;
  if (!layer.SelectWindow(CDPoint(0, 0), CDPoint(std::trunc(w / 5), std::trunc(h / 5)), 0)) layer.SelectAll(0, 0);
  // A CAD conversion of the window that keeps the raster: snap, promotion and the
  // width limit off.
  quillarc::ConversionSettings search;
  search.mode = R2vMode::kCad;
  search.smoothing = 0;
  search.maxLineWidth = 5.0;
  search.erase = 0;
  search.snapHorizontalVertical = 0;
  search.promoteAlignments = 0;
  quillarc::SetConversionSettings(search);
  ClearFigures();
  HostScope host(this);
  double widths[kWidthClassCount] = {};
  const int converted = VectorizeLayer(layer, &figures_, search, widths);
  // The window's pick goes back into the page: picking the whole page and letting go
  // joins it, so the page is whole again whether it is turned after or not.
  layer.SelectAll(0, 0);
  layer.SelectAll(1, 0);
  // The figures are page millimetres; the search measures in pixels. Every line of
  // extent 10 or more within 10 degrees of an axis is a candidate, the longest first: a
  // page turned beyond the deskew's limit is measured too, so that the log can say so.
  struct Candidate {
    CDPoint a, b;
    double extent;
    bool vertical;
    double length = 0, skew = 0;  // measured on the raster; skew in radians, counter-clockwise
  };
  std::vector<Candidate> candidates;
  for (int k = 0; k < figures_.GetCount(); ++k) {
    const auto* line = dynamic_cast<const quillarc::CFigLine*>(figures_.GetAt(k));
    if (!line) continue;
    const CDPoint a(line->m_start.x * ppmmX_, line->m_start.y * ppmmY_);
    const CDPoint b(line->m_end.x * ppmmX_, line->m_end.y * ppmmY_);
    const double extent = std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)), d = DirectionDegrees(a, b);
    if (extent >= 10 && NearAxis(d, 10))
      candidates.push_back({a, b, extent, (d > 45 && d < 135) || (d > 225 && d < 315)});
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) { return x.extent > y.extent; });
  if (candidates.size() > 12) candidates.resize(12);
  // Each is measured along its whole stroke; only a straight stroke of at least a fifth
  // of the page's smaller side, the length the search takes as enough, is evidence of a
  // skew. A page without one (contour lines, free curves) is left as it is. A line drawn
  // a degree or two off the axis must not turn a straight page: the skew taken is the
  // one the most measured length agrees on (within 0.1 degree).
  for (Candidate& c : candidates) {
    if (!MeasureSkewLine(layer.m_image, &c.a, &c.b, c.vertical)) continue;
    const double du = c.vertical ? c.b.y - c.a.y : c.b.x - c.a.x, dv = c.vertical ? c.b.x - c.a.x : c.b.y - c.a.y;
    if (std::hypot(du, dv) < limit) continue;
    c.length = std::hypot(du, dv);
    c.skew = c.vertical ? -std::atan2(dv, du) : std::atan2(dv, du);
  }
  const double tolerance = 0.1 * std::numbers::pi / 180;
  double bestSupport = 0;
  const Candidate* best = nullptr;
  for (const Candidate& c : candidates) {
    if (c.length == 0) continue;
    double support = 0;
    for (const Candidate& o : candidates)
      if (o.length > 0 && std::abs(o.skew - c.skew) <= tolerance) support += o.length;
    if (support > bestSupport || (support == bestSupport && best && c.length > best->length)) {
      bestSupport = support;
      best = &c;
    }
  }
  if (best) {
    *p1 = best->a;
    *p2 = best->b;
  }
  return converted != 0;
}

}  // namespace plenmarch
