#include "plenmarch/batchjob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "figures/figservices.h"
#include "figures/linefigs.h"
#include "plenmarch/runstate.h"
#include "hostscope.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qimaging/tiffpages.h"
#include "recognition/conversion.h"
#include "shell/units.h"

namespace plenmarch {

using quillarc::CDPoint;
using quillarc::CRasterLayer;

namespace {

struct ExtensionFormat {
  const char* extension;
  int format;
};
constexpr ExtensionFormat kFormats[] = {
    {".tif", 10}, {".tiff", 10}, {".cg4", 6}, {".g3", 4},   {".g4", 5},   {".b4", 33}, {".mmr", 34},
    {".rnl", 3},  {".dsi", 13},  {".c4", 32}, {".img", 25}, {".pcx", 20}, {".rlc", 7}, {".cit", 31},
};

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
                   double* widthTable) {
  quillarc::LayerImages images{layer.m_image, layer.m_selImage, layer.m_work1, layer.m_work2};
  const int converted = quillarc::Vectorize(images, target, settings, widthTable, 1);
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

bool NearAxis(double t) {
  return t <= 5 || (t >= 85 && t <= 95) || (t >= 175 && t <= 185) || (t >= 265 && t <= 275) || t >= 355;
}

}  // namespace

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
  dpiX_ = dpiY_ = 200.0;
  ppmmX_ = ppmmY_ = 200.0 / 25.4;
  layers_.clear();
  current_ = 0;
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
  BatchRunState& run = RunState();
  bool converted = false;
  PumpPendingMessages();
  if (Load(input, outputFolder, std::move(settings))) {
    ++run.stepsDone;
    PumpPendingMessages();
    converted = ApplyRasterEdits() && !rasterOutput_.empty();
    if (converted && !AbortRequested()) {
      PumpPendingMessages();
      if (settings_.VECT) converted = VectorizeAndWrite();
      ++run.stepsDone;
    } else {
      converted = false;
    }
  }
  FreeLayerImages();
  ClearFigures();
  PumpPendingMessages();
  return converted ? 1 : 0;
}

bool CBatchJob::LoadFile() {
  if (IsTiffExtension(qbase::ExtensionOf(input_)) && qimaging::TiffPageCount(input_) > 1) {
    RunState().busy = 0;
    bool loaded = LoadAllPages();
    RunState().busy = 1;
    if (!loaded) return false;
  } else {
    auto layer = std::make_unique<CRasterLayer>();
    if (!layer->Load(input_)) {
      ShowJobMessage(kMsgCannotRead);
      return false;
    }
    layers_.push_back(std::move(layer));
  }
  current_ = 0;
  layers_[0]->GetResolution(&dpiX_, &dpiY_);
  ppmmX_ = dpiX_ / 25.4;
  ppmmY_ = dpiY_ / 25.4;
  PumpPendingMessages();
  for (std::size_t i = 0; i < layers_.size(); ++i) layers_[i]->SetName("LAYER" + std::to_string(i + 1));
  return true;
}

// Every page becomes a layer, all of the largest page's size with the smaller pages
// centred. A page the kit cannot read whole fails the file: no partial drawing.
bool CBatchJob::LoadAllPages() {
  const int count = qimaging::TiffPageCount(input_);
  double largestW = 0, largestH = 0;
  for (int page = 0; page < count; ++page) {
    PumpPendingMessages();
    auto layer = std::make_unique<CRasterLayer>();
    if (!layer->Load(input_, page)) {
      layers_.clear();
      ShowJobMessage(kMsgCannotRead);
      return false;
    }
    double w = 0, h = 0;
    layer->GetImageSize(&w, &h);
    largestW = std::max(largestW, w);
    largestH = std::max(largestH, h);
    layer->m_colour = page % 7 * 2;
    layers_.push_back(std::move(layer));
  }
  for (auto& layer : layers_) {
    double w = 0, h = 0;
    layer->GetImageSize(&w, &h);
    if ((w != largestW || h != largestH) &&
        !layer->Resize(largestW, largestH, CDPoint((largestW - w) / 2, (largestH - h) / 2))) {
      layers_.clear();
      ShowJobMessage(kMsgCannotRead);
      return false;
    }
  }
  return true;
}

bool CBatchJob::ApplyRasterEdits() {
  BatchRunState& run = RunState();
  if (AbortRequested()) return false;
  PumpPendingMessages();
  // Each edit (when on) counts one step; an abort between them skips the save.
  auto step = [&](bool on, auto edit) {
    if (on) edit();
    ++run.stepsDone;
    if (AbortRequested()) return false;
    PumpPendingMessages();
    return true;
  };
  const CBatchSettings& s = settings_;
  if (!step(s.HORIVERT != 0, [&] { Deskew(); })) return false;
  if (!step(s.FILTER != 0, [&] { RemoveSpeckles(s.FILTERW * ppmmX_, s.FILTERH * ppmmX_); })) return false;
  if (!step(s.ROTATE != 0, [&] { Rotate(s.ROTATEANG); })) return false;
  if (!step(s.DPI != 0, [&] { ResampleLayers(s.DPIVAL); })) return false;
  const std::string target = qbase::JoinPath(outputFolder_, qbase::FileNameOf(input_));
  SaveRaster(target);
  ++run.stepsDone;
  return true;
}

void CBatchJob::RemoveSpeckles(double widthPx, double heightPx) {
  for (auto& layer : layers_) {
    PumpPendingMessages();
    layer->Speckle(1, widthPx, heightPx);
    if (layer->SelectAll(0, 0)) layer->EraseSelection();
    layer->Speckle(0, 0, 0);
  }
}

void CBatchJob::Rotate(double degrees) {
  for (auto& layer : layers_) layer->Turn(degrees * 0.017453292);
}

void CBatchJob::SelectCurrentLayer() {
  if (rasterSelectionMode_) {
    layers_[static_cast<std::size_t>(current_)]->SelectAll(1, 0);
  } else {
    figures_.SelectAll(1, nullptr);
  }
}

void CBatchJob::ResampleLayers(double dpi) {
  double width = 0, height = 0;
  layers_[static_cast<std::size_t>(current_)]->GetImageSize(&width, &height);
  SelectCurrentLayer();
  if (dpiX_ == dpi) return;
  const double f = dpi / dpiX_;
  const double newWidth = std::trunc(width * f), newHeight = std::trunc(f * height);
  dpiX_ = dpiY_ = dpi;
  ppmmX_ = ppmmY_ = dpi / 25.4;
  const int savedMode = rasterSelectionMode_;
  rasterSelectionMode_ = 1;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    current_ = static_cast<int>(i);
    CRasterLayer& layer = *layers_[i];
    PumpPendingMessages();
    rastSetImageDPI(layer.m_image, dpi, dpi);
    if (f > 1) layer.Resize(newWidth, newHeight, CDPoint(0, 0));
    SelectCurrentLayer();
    layer.SelectAll(0, 0);
    layer.ScaleSelection(f, f, CDPoint(0, 0), 0);
    SelectCurrentLayer();
    if (f <= 1) layer.Resize(newWidth, newHeight, CDPoint(0, 0));
  }
  current_ = 0;
  rasterSelectionMode_ = savedMode;
}

void CBatchJob::Deskew() {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    PumpPendingMessages();
    CDPoint p1, p2;
    FindSkewLine(static_cast<int>(i), &p1, &p2);
    ClearFigures();
    const double d = DirectionDegrees(p1, p2);
    const bool vertical = (d > 45 && d < 135) || (d > 225 && d < 315);
    layers_[i]->RotateAlongLine(p1, p2, vertical ? 1 : 0);
  }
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
  search.mode = 0;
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
  layer.SelectAll(1, 1);
  // The figures are page millimetres; the search measures in pixels.
  double best = 0;
  for (int k = 0; k < figures_.GetCount(); ++k) {
    const auto* line = dynamic_cast<const quillarc::CFigLine*>(figures_.GetAt(k));
    if (!line) continue;
    const CDPoint a(line->m_start.x * ppmmX_, line->m_start.y * ppmmY_);
    const CDPoint b(line->m_end.x * ppmmX_, line->m_end.y * ppmmY_);
    const double extent = std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
    if (extent < best || extent < 10 || !NearAxis(DirectionDegrees(a, b))) continue;
    best = extent;
    *p1 = a;
    *p2 = b;
    if (extent > limit) break;
  }
  return converted != 0;
}

}  // namespace plenmarch
