#include "recognition/textrecognition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "figures/figgroup.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/rasterdisplay.h"
#include "figures/rasterlayer.h"
#include "figures/textlayout.h"
#include "qui/dc.h"
#include "qui/msgbox.h"
#include "r2v/rasticr.h"
#include "recognition/conversion.h"
#include "recognition/recogdialogs.h"
#include "recognition/texttraining.h"
#include "shell/displaycolors.h"
#include "shell/paths.h"
#include "shell/quidevice.h"
#include "shell/settings.h"
#include "shell/units.h"

namespace quillarc {

namespace {

constexpr double kPi = 3.141592653589793;

int* gLock = nullptr;
double* gLockHeight = nullptr;
OcrTextRoad gOcrRoad;

// The resolution of the page being read (the conversion context keeps pixels per mm).
double DocumentDpi() { return GetConversionContext().unitsPerMmX * 25.4; }

// The locked height in pixels of the new-document resolution, rounded.
int LockedFontHeight() {
  return static_cast<int>(ConvertToPixel(kUnitMm, TextSizeLockHeight(), GetDefaultResolution()) + 0.5);
}

// Appends the text figure of a confirmed line; false (the figure deleted) when it cannot be
// set or appended.
bool AddTextFigure(const LogFont& font, const std::string& text, const double* anchor, bool lockHeight) {
  auto fig = std::make_unique<CFigText>();
  if (!SetFromTextResult(fig.get(), font, text, anchor[0], anchor[1])) return false;
  if (lockHeight) fig->m_height = TextSizeLockHeight();
  CFigGroup* target = GetConversionContext().targetList;
  if (!target || target->AddFigure(fig.get()) <= 0) return false;
  fig.release();
  return true;
}

// Copies the dialog's character into the engine's 8-byte label.
void CopyLabel(char* label, const std::string& text) {
  std::memset(label, 0, 8);
  std::memcpy(label, text.data(), std::min<std::size_t>(text.size(), 8));
}

template <typename Drawer>
CharDrawer AsDrawer(Drawer draw) {
  return [draw](int w, int h, void (*run)(int, int, int)) { draw(w, h, run); };
}

// The layer is busy while a run reads it: its images are the engine's and the run's
// dialogs are open over the view, so the view draws the layer from the picture of the view
// its command took before the run (nothing without one) instead of asking the engine.
class BusyLayer {
 public:
  explicit BusyLayer(CRasterLayer* layer) : layer_(layer) {
    layer_->m_cached = 1;
    const QImage& view = TextImageContext().view;
    if (view.isNull()) return;
    SetViewSnapshotPainter([view](CDC* dc) {
      auto* device = dynamic_cast<QuiDevice*>(dc);
      if (!device || !device->Target()) return false;
      return device->Target()->BitBlt(0, 0, view.width(), view.height(), view, 0, 0, qui::SRCCOPY);
    });
  }
  ~BusyLayer() {
    SetViewSnapshotPainter(nullptr);
    layer_->m_cached = 0;
  }
  BusyLayer(const BusyLayer&) = delete;
  BusyLayer& operator=(const BusyLayer&) = delete;

 private:
  CRasterLayer* layer_;
};

// Runs the engine's text command for the layer's pick with the callbacks of the run. A
// layer already being read is refused: the text context has room for one run.
int RunText(CRasterLayer* layer, CFigGroup* target, bool area) {
  if (!layer || layer->m_cached) return 0;
  const BusyLayer busy(layer);
  RasterLending lent(layer, false);
  if (!lent) return 0;
  layer->SetCallback();
  ConversionContext& c = GetConversionContext();
  c.unitsPerMmX = rastGetImageColumnDPI(reditSlots.curImage) / 25.4;
  c.unitsPerMmY = rastGetImageRowDPI(reditSlots.curImage) / 25.4;
  InitTextRecognitionAngle(TextRecognitionAngle() * 180.0 / kPi);
  const ConvertTextSettings& s = ConvertTextSetting();
  reditTextConvert r{};
  r.char_alignment = s.alignmentRatio;
  r.spacesize = s.spaceRatio;
  r.recogthresh = 100.0;
  r.ambiguous = nullptr;
  r.numAmbiguous = 0;
  r.callback =
      area ? reinterpret_cast<reditTextFn>(&OnTextStringArea) : reinterpret_cast<reditTextFn>(&OnTextStringSelection);
  r.icrflag = s.learn;
  r.delraster = s.deleteRaster;
  r.maxSpaces = 1;
  TextCharSizeLimits(DocumentDpi(), &r.minCharSize, &r.maxCharSize);
  r.ptrVerifyFunction = area ? reinterpret_cast<reditTextFn>(&OnVerifyCharacterArea)
                             : reinterpret_cast<reditTextFn>(&OnVerifyCharacterSelection);
  r.wordflag = 0;
  r.wordlowsim = 0;
  r.wordhighsim = 100;
  r.ptrWordVerifyFunction = nullptr;
  r.touchflag = 0;
  bool arrived = false;
  const std::int32_t status = RunConversion(CallRasterEdit, REDIT_CONVERT_TEXT, &r, target, &arrived);
  // The configured orientations come back whatever the run did.
  InitTextRecognitionOrientations();
  return arrived && (!area || status == 0) ? 1 : 0;
}

}  // namespace

RecognitionImageContext& TextImageContext() {
  static RecognitionImageContext context;
  return context;
}

TextTargetDocument& TextTarget() {
  static TextTargetDocument target;
  return target;
}

void SetTextSizeLock(int* lock, double* height) {
  gLock = lock;
  gLockHeight = height;
}

int& TextSizeLockSwitch() {
  static int own = 0;
  return gLock ? *gLock : own;
}

double& TextSizeLockHeight() {
  static double own = 3.0;
  return gLockHeight ? *gLockHeight : own;
}

std::function<int()>& OcrUndoOpener() {
  static std::function<int()> opener;
  return opener;
}

int& TextRecognitionCancelled() {
  static int cancelled = 0;
  return cancelled;
}

double& TextRecognitionAngle() {
  static double angle = 0.0;
  return angle;
}

int InitTextRecognitionAngle(double degrees) {
  // Folded into [0, 360): 359.6 degrees is the upright orientation 0, not 360.
  int angle = static_cast<int>(std::trunc(degrees + 0.5)) % 360;
  if (angle < 0) angle += 360;
  std::int16_t orientation = static_cast<std::int16_t>(angle);
  reditICRInit init{&orientation, 1};
  return CallRasterEdit(REDIT_TEXT_ICR_INIT, &init) == 0 ? 1 : 0;
}

int InitTextRecognitionOrientations() {
  std::vector<std::int16_t>& list = TextTraining().orientations;
  reditICRInit init{list.data(), static_cast<std::int32_t>(list.size())};
  return CallRasterEdit(REDIT_TEXT_ICR_INIT, &init) == 0 ? 1 : 0;
}

double FontHeightFactor() {
  const PaperSettings& paper = DefaultPaperSettings();
  const double dpi = GetDefaultResolution();
  const double w = ConvertToPixel(kUnitMm, paper.width, dpi), h = ConvertToPixel(kUnitMm, paper.height, dpi);
  return h > 0 ? w / h : 1.0;
}

int RecognizedFontHeight(double h) { return static_cast<int>(std::trunc((h + 3) * FontHeightFactor() + 0.5)); }

void TextCharSizeLimits(double dpi, int* minSize, int* maxSize) {
  const ConvertTextSettings& s = ConvertTextSetting();
  *minSize = static_cast<std::int32_t>(std::trunc(ConvertToPixel(kUnitMm, s.minCharSize, dpi)));
  *maxSize = static_cast<std::int32_t>(std::trunc(ConvertToPixel(kUnitMm, s.maxCharSize, dpi)));
}

int SetFromTextResult(CFigText* fig, const LogFont& font, const std::string& text, double x, double y) {
  const ConversionContext& c = GetConversionContext();
  fig->SetAttr(0);
  fig->m_text = text;
  const double a = font.lfEscapement * kPi / 1800.0;
  fig->m_direction = CDPoint(std::cos(a), -std::sin(a));
  fig->m_fontIndex = TextFontTable().FindOrAdd(FontEntryOf(font));
  const double dpi = DocumentDpi();
  const int h = std::abs(font.lfHeight);
  QImage scratch(1, 1, QImage::Format_RGB32);
  qui::CDC dc(&scratch);
  QuiDevice device(&dc);
  int width = 0, height = 0;
  MeasureTextBlock(&device, text, fig->m_fontIndex, h, &width, &height);
  fig->m_width = ConvertToMm(kUnitPixel, width, dpi);
  // The text's height is its font's: the block's measure adds the line's leading.
  fig->m_height = ConvertToMm(kUnitPixel, h, dpi);
  const TextTargetDocument& doc = TextTarget();
  if (!doc.active) return 0;
  fig->SetLayer(doc.layer);
  fig->SetColour(doc.colour);
  // From the characters' lower left to the text's base point: back along the reading
  // direction by a eleventh of the height and down across it by a sixth.
  const double mmX = x / c.unitsPerMmX, mmY = y / c.unitsPerMmY;
  const CDPoint d = fig->m_direction, down(-d.y, d.x);
  const double hm = fig->m_height;
  fig->m_position = CDPoint(mmX - hm / 11 * d.x + hm / 6 * down.x, mmY - hm / 11 * d.y + hm / 6 * down.y);
  return 1;
}

// ---- the selection run: one dialog per line ----

void OnTextStringSelection(int count, char** strings, double* heights, double* anchors, double angle, int) {
  if (count > 0) GetConversionContext().noResultYet = 0;
  int skipped = 0;
  for (int i = 0; i < count; ++i) {
    CDlgRecogString dialog;
    dialog.SetProgress(count, i + 1);
    const std::vector<std::vector<bool>>& unsure = rastTextUnsureBytes();
    dialog.SetText(
        strings[i], -RecognizedFontHeight(heights[i]),
        static_cast<std::size_t>(i) < unsure.size() ? unsure[static_cast<std::size_t>(i)] : std::vector<bool>());
    const int answer = dialog.DoModal(nullptr);
    if (answer == static_cast<int>(kCtrlRecogAbort)) {
      TextRecognitionCancelled() = 1;
      return;
    }
    if (answer != qui::IDOK) {
      ++skipped;
      continue;
    }
    LogFont font = dialog.m_font;
    font.lfEscapement = static_cast<std::int32_t>(std::trunc(angle * 10 + 0.5));
    const bool lock = TextSizeLockSwitch() != 0;
    if (lock) font.lfHeight = LockedFontHeight();
    RelabelSamples(strings[i], dialog.m_text, angle);
    if (!AddTextFigure(font, dialog.m_text, anchors + 2 * i, lock)) return;
  }
  if (count > 0 && skipped == count) TextRecognitionCancelled() = 1;
}

// ---- the rectangle run: one dialog for all lines ----

void LayoutRecognizedLines(int count, char** strings, const double* heights, const double* anchors,
                           std::vector<qui::CPoint>* points, std::vector<LogFont>* fonts) {
  RecognitionImageContext& image = TextImageContext();
  const ConversionContext& c = GetConversionContext();
  const double dpi = DocumentDpi(), a = TextRecognitionAngle();
  LogFont templ = RecognitionFont();
  templ.lfQuality = 1;         // draft
  templ.lfPitchAndFamily = 1;  // fixed pitch
  templ.lfEscapement = static_cast<std::int32_t>(std::trunc(a * 1800 / kPi));
  if (image.after.isNull())
    image.after = QImage(std::max(image.width, 1), std::max(image.height, 1), QImage::Format_RGB32);
  qui::CDC qdc(&image.after);
  QuiDevice dc(&qdc);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(DisplayColors().colors[DisplayColors().defaultColorIndex]);
  const CDPoint d(std::cos(a), -std::sin(a)), down(-d.y, d.x);
  auto toDevice = [&](double mm) {
    return image.worldToDeviceLength ? image.worldToDeviceLength(mm) : static_cast<int>(mm);
  };
  auto extentIn = [&](LogFont font, int width, const char* text) {
    font.lfWidth = width;
    dc.SelectFont(font);
    return dc.GetTextExtent(text);
  };
  for (int i = 0; i < count; ++i) {
    // The line as its text will be stored (the size and place the view draws it at): its
    // font's height and its length at the document's resolution, its base point.
    LogFont font = templ;
    font.lfHeight = -RecognizedFontHeight(heights[i]);
    const double hm = ConvertToMm(kUnitPixel, -font.lfHeight, dpi);
    const double wm = ConvertToMm(kUnitPixel, extentIn(font, 0, strings[i]).cx, dpi);
    const CDPoint p(anchors[2 * i] / c.unitsPerMmX - hm / 11 * d.x + hm / 6 * down.x,
                    anchors[2 * i + 1] / c.unitsPerMmY - hm / 11 * d.y + hm / 6 * down.y);
    // In the view's units, the characters stretched or narrowed to the stored length (one
    // probe width gives the rate at which the length follows the character width).
    font.lfHeight = -std::max(toDevice(hm), 1);
    const int width = toDevice(wm);
    const int natural = extentIn(font, 0, strings[i]).cx;
    if (width > 0 && natural > 0 && std::abs(natural - width) > 1) {
      const int probe = std::max(-font.lfHeight, 16);
      const int probed = extentIn(font, probe, strings[i]).cx;
      if (probed > 0)
        font.lfWidth = std::max(1, static_cast<int>(std::lround(static_cast<double>(probe) * width / probed)));
    }
    fonts->push_back(font);
    const DeviceSize extent = extentIn(font, font.lfWidth, strings[i]);
    int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    if (image.worldToDevice) image.worldToDevice(p, &x, &y);
    // From the bottom of the character cells to their top-left, then into the region.
    x -= static_cast<int>(extent.cy * std::sin(a) + 0.5) + image.x;
    y -= static_cast<int>(extent.cy * std::cos(a) + 0.5) + image.y;
    points->push_back({x, y});
    dc.TextOut(x, y, strings[i]);
  }
}

void OnTextStringArea(int count, char** strings, double* heights, double* anchors, double, int) {
  if (count <= 0) return;
  GetConversionContext().noResultYet = 0;
  RecognitionImageContext& image = TextImageContext();
  std::vector<qui::CPoint> points;
  std::vector<LogFont> fonts;
  LayoutRecognizedLines(count, strings, heights, anchors, &points, &fonts);
  std::vector<double> shown(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) shown[static_cast<std::size_t>(i)] = -((heights[i] + 3) * FontHeightFactor() + 0.5);
  CDlgRecogImage dialog;
  dialog.SetImages(image.width, image.height, &image.before, &image.after);
  dialog.SetCharacters(count, points, fonts, strings, shown.data(), rastTextUnsureBytes());
  if (dialog.DoModal(nullptr) != qui::IDOK) {
    TextRecognitionCancelled() = 1;
    return;
  }
  const double degrees = TextRecognitionAngle() * 180.0 / kPi;
  for (int i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (!dialog.m_texts[k].empty() && dialog.m_learn[k]) RelabelSamples(strings[i], dialog.m_texts[k], degrees);
    LogFont font = dialog.m_fonts[k];
    font.lfHeight = -RecognizedFontHeight(heights[i]);
    if (!AddTextFigure(font, dialog.m_texts[k], anchors + 2 * i, false)) return;
  }
}

// ---- doubtful characters ----

int OnVerifyCharacterSelection(int, char* label, int, double*, double* angle, int confidence,
                               int (*neighbourhood)(int, int, void (*)(int, int, int)),
                               void (*character)(int, int, void (*)(int, int, int)), int* train) {
  *train = 0;
  if (!neighbourhood || !character) {
    CopyLabel(label, "?");
    return 1;
  }
  PendingCharAngle() = *angle;
  PendingCharConfidence() = confidence;
  std::string text(label, strnlen(label, 8));
  const int answer = ShowCharUnitDialog(AsDrawer(neighbourhood), AsDrawer(character), &text, 2);
  CopyLabel(label, text);
  if (answer == 1) *train = ConvertTextSetting().learn;
  return answer;
}

int OnVerifyCharacterArea(int, char* label, int, double*, double* angle, int confidence,
                          int (*neighbourhood)(int, int, void (*)(int, int, int)),
                          void (*character)(int, int, void (*)(int, int, int)), int* train) {
  *train = 0;
  const ConvertTextSettings& s = ConvertTextSetting();
  if (label[0] && s.checkConfidence && confidence >= s.confidenceThreshold) {
    *train = 1;
    return 1;
  }
  if (!neighbourhood || !character) {
    CopyLabel(label, "?");
    return 1;
  }
  PendingCharAngle() = *angle;
  PendingCharConfidence() = confidence;
  std::string text(label, strnlen(label, 8));
  const int answer = ShowCharUnitDialog(AsDrawer(neighbourhood), AsDrawer(character), &text, 2);
  CopyLabel(label, text);
  *angle = PendingCharAngle();
  if (answer == 1) *train = 1;
  return answer;
}

// ---- the layer's runs ----

int CRasterLayer::RecognizeText(CFigGroup* target) { return RunText(this, target, false); }

int CRasterLayer::RecognizeTextArea(CFigGroup* target) { return RunText(this, target, true); }

void SetOcrTextRoad(const OcrTextRoad& road) { gOcrRoad = road; }
const OcrTextRoad& GetOcrTextRoad() { return gOcrRoad; }
bool OcrTextRoadAvailable() { return gOcrRoad.available && gOcrRoad.recognizeArea && gOcrRoad.available(); }

}  // namespace quillarc
