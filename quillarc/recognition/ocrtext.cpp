#include "recognition/ocrtext.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProgressDialog>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "figures/figgroup.h"
#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "figures/rasterlayer.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qui/cursor.h"
#include "qui/dialog.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "rastkit/rastfile.h"
#include "recognition/ocrdialog.h"
#include "recognition/textrecognition.h"
#include "shell/device.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

OcrWindow Clamp(OcrWindow w, int width, int height) {
  if (w.left < 0) w.left = 0;
  if (w.top < 0) w.top = 0;
  if (width <= w.right) w.right = width - 1;
  if (height <= w.bottom) w.bottom = height - 1;
  return w;
}

TextFontEntry EntryOf(const qui::LOGFONT& f) {
  LogFont font;
  font.lfHeight = f.lfHeight;
  font.lfWidth = f.lfWidth;
  font.lfEscapement = f.lfEscapement;
  font.lfOrientation = f.lfOrientation;
  font.lfWeight = f.lfWeight;
  font.lfItalic = f.lfItalic;
  font.lfUnderline = f.lfUnderline;
  font.lfStrikeOut = f.lfStrikeOut;
  font.lfCharSet = f.lfCharSet;
  font.lfOutPrecision = f.lfOutPrecision;
  font.lfClipPrecision = f.lfClipPrecision;
  font.lfQuality = f.lfQuality;
  font.lfPitchAndFamily = f.lfPitchAndFamily;
  std::copy(std::begin(f.lfFaceName), std::end(f.lfFaceName), font.lfFaceName);
  return FontEntryOf(font);
}

// The caller's wait cursor is lifted while the user works in the dialog and comes back
// after it.
class NormalCursorScope {
 public:
  NormalCursorScope() {
    while (const QCursor* cursor = QGuiApplication::overrideCursor()) {
      lifted_.push_back(*cursor);
      QGuiApplication::restoreOverrideCursor();
    }
  }
  ~NormalCursorScope() {
    for (auto it = lifted_.rbegin(); it != lifted_.rend(); ++it) QGuiApplication::setOverrideCursor(*it);
  }
  NormalCursorScope(const NormalCursorScope&) = delete;
  NormalCursorScope& operator=(const NormalCursorScope&) = delete;

 private:
  std::vector<QCursor> lifted_;
};

// The read's progress in a dialog whose Cancel stops the engine at its next report.
class ReadProgress {
 public:
  explicit ReadProgress(COcrEngine& engine)
      : engine_(engine), dialog_(qui::ToQt("文字を認識しています..."), qui::ToQt("ｷｬﾝｾﾙ"), 0, 100) {
    qui::ShowWorkProgress(dialog_);
    engine_.SetProgress(&Report, this);
  }
  ~ReadProgress() { engine_.SetProgress(nullptr, nullptr); }
  ReadProgress(const ReadProgress&) = delete;
  ReadProgress& operator=(const ReadProgress&) = delete;

 private:
  static std::int32_t Report(std::int32_t percent, void* user) {
    QProgressDialog& dialog = static_cast<ReadProgress*>(user)->dialog_;
    // A recognition reads several times over: the bar keeps its furthest point and reaches
    // 100 only when the dialog goes.
    const int value = std::clamp<int>(percent, 0, 99);
    if (value > dialog.value()) dialog.setValue(value);
    QCoreApplication::processEvents();
    return dialog.wasCanceled() ? 0 : 1;
  }

  COcrEngine& engine_;
  QProgressDialog dialog_;
};

int RunDialog(COcrEngine& engine) {
  NormalCursorScope normal;
  if (OcrTextServices().runResultDialog) return OcrTextServices().runResultDialog(engine);
  CDlgOcrResult dialog(engine);
  return dialog.DoModal(nullptr);
}

// The text figure of line i; null when the line has no text.
CFigText* MakeText(COcrEngine& engine, CRasterLayer* layer, int i, double kx, double ky) {
  COcrLineList& lines = engine.GetLines();
  qui::LOGFONT font;
  const char* text = lines.GetLineText(i, &font);
  const OcrChar* chars = lines.GetChars(i, 0);
  if (!text || !chars) return nullptr;
  double w = 0, h = 0;
  lines.GetLineExtent(i, &w, &h);
  auto fig = std::make_unique<CFigText>();
  // The drawn flag stays as made: the draw pass alone sets and clears it.
  fig->m_text = text;
  fig->m_width = w / kx;
  fig->m_height = engine.IsCharSizeFixed() == 1 ? engine.GetFixedCharSize() : h / ky;
  // A column read in Japanese, or in Japanese and English, is vertical text.
  const bool vertical = engine.GetMode() != 2 && engine.GetStyle() == 3;
  fig->m_position = {chars[0].corners[1].x / kx, chars[0].corners[1].y / ky};
  if (vertical) {
    const VerticalColumnPlace place = PlaceVerticalColumn(*lines.GetLine(i), kx, ky);
    if (engine.IsCharSizeFixed() != 1) fig->m_height = place.size;
    fig->m_position = {place.top.x + (place.size - fig->m_height) / 2, place.top.y};
    fig->m_width = place.length;
  }
  fig->SetLayer(OcrTextServices().currentLayerIndex ? OcrTextServices().currentLayerIndex() : 0);
  fig->SetColour(layer->m_colour);
  font.lfHeight = -static_cast<int>((fig->m_height * ky + 3) * OcrPaperRatio() + 0.5);
  const auto viewWidth = [&] {
    if (OcrTextServices().viewWidthMm) fig->m_width = OcrTextServices().viewWidthMm(*fig);
  };
  if (vertical) {
    if (font.lfFaceName[0] != '@') {
      // The vertical family of the face when it is installed, else the default vertical face.
      const std::string wanted = std::string("@") + font.lfFaceName;
      const std::vector<std::string> families = CollectFontFamilies();
      const bool have = std::find(families.begin(), families.end(), wanted) != families.end();
      qbase::CopyCut(font.lfFaceName, sizeof font.lfFaceName, have ? wanted : std::string("@ＭＳ ゴシック"));
      // The width stays the column's length: the characters are spread over it when drawn.
      fig->m_fontIndex = TextFontTable().FindOrAdd(EntryOf(font));
    } else {
      fig->m_fontIndex = TextFontTable().FindOrAdd(EntryOf(font));
    }
    const double a = 270 * std::numbers::pi / 180;
    fig->m_direction = {std::cos(a), std::sin(-a)};
  } else {
    fig->m_fontIndex = TextFontTable().FindOrAdd(EntryOf(font));
    // The default skew angle, and the line's own turn when its text runs up or down the page.
    const double a = (engine.GetSkewAngle() + YndTurn(*chars[0].record)) * std::numbers::pi / 180;
    fig->m_direction = {std::cos(a), std::sin(-a)};
    viewWidth();
  }
  return fig.release();
}

// The corners of every character of the result, in page pixels.
std::vector<std::array<CDPoint, 4>> CharacterBoxes(COcrLineList& lines) {
  std::vector<std::array<CDPoint, 4>> boxes;
  for (int i = 0; i < lines.GetLineCount(); ++i)
    if (const OcrLine* line = lines.GetLine(i))
      for (const OcrChar& c : line->chars) boxes.push_back({c.corners[0], c.corners[1], c.corners[2], c.corners[3]});
  return boxes;
}

// Marks the pixels of a quadrilateral grown by `grow` pixels on each side into a mask of
// the page region at (left, top), `width` wide.
void MarkQuad(const std::array<CDPoint, 4>& quad, double grow, int left, int top, int width, int height,
              std::vector<std::uint8_t>* mask) {
  double minY = quad[0].y, maxY = quad[0].y;
  for (const CDPoint& p : quad) {
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const int first = std::max(static_cast<int>(std::floor(minY - grow)), top);
  const int last = std::min(static_cast<int>(std::ceil(maxY + grow)), top + height - 1);
  for (int row = first; row <= last; ++row) {
    // The span on the row's centre line, held inside the quadrilateral's rows.
    const double y = std::clamp(row + 0.5, minY, maxY);
    double from = 1e300, to = -1e300;
    for (std::size_t k = 0; k < 4; ++k) {
      const CDPoint p = quad[k], q = quad[(k + 1) % 4];
      if (y < std::min(p.y, q.y) || y > std::max(p.y, q.y)) continue;
      const double x = p.y == q.y ? std::min(p.x, q.x) : p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
      from = std::min(from, x);
      to = std::max(to, p.y == q.y ? std::max(p.x, q.x) : x);
    }
    if (to < from) continue;
    const int x0 = std::max(static_cast<int>(std::floor(from - grow)), left);
    const int x1 = std::min(static_cast<int>(std::ceil(to + grow)), left + width - 1);
    for (int x = x0; x <= x1; ++x) (*mask)[static_cast<std::size_t>(row - top) * width + (x - left)] = 1;
  }
}

// Erases the letters read from the pick. The engine's boxes may miss a letter's edge by a
// pixel or two, so a piece of ink lying wholly near the boxes (within a quarter of a
// character's height) goes whole; ink that runs on beyond them, a frame line the letters
// touch or the window caught, loses only what lies inside a box and otherwise stays picked.
void EraseLetters(CRasterLayer* layer, const std::vector<std::array<CDPoint, 4>>& boxes) {
  if (!layer->m_selImage || boxes.empty()) return;
  const int pageWidth = static_cast<int>(rastGetImageWidth(layer->m_selImage));
  const int pageHeight = static_cast<int>(rastGetImageHeight(layer->m_selImage));
  std::vector<double> grow;
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const std::array<CDPoint, 4>& box : boxes) {
    grow.push_back(std::hypot(box[1].x - box[0].x, box[1].y - box[0].y) / 4 + 1);
    for (const CDPoint& p : box) {
      minX = std::min(minX, p.x - grow.back());
      maxX = std::max(maxX, p.x + grow.back());
      minY = std::min(minY, p.y - grow.back());
      maxY = std::max(maxY, p.y + grow.back());
    }
  }
  // The region holds the grown boxes and a pixel more, so ink touching its edge runs on.
  const int left = std::max(static_cast<int>(std::floor(minX)) - 1, 0);
  const int top = std::max(static_cast<int>(std::floor(minY)) - 1, 0);
  const int right = std::min(static_cast<int>(std::ceil(maxX)) + 1, pageWidth - 1);
  const int bottom = std::min(static_cast<int>(std::ceil(maxY)) + 1, pageHeight - 1);
  if (right < left || bottom < top) return;
  const int w = right - left + 1, h = bottom - top + 1;
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<std::uint8_t> ink(size, 0), near(size, 0), inside(size, 0);
  std::int32_t* runs = alloc_sline(pageWidth);
  for (int y = top; y <= bottom; ++y) {
    if (!rastGetRowRuns(layer->m_selImage, y, left, right, runs)) continue;
    for (const std::int32_t* r = runs; r[0] != -1; r += 2)
      for (int x = std::max(r[0], left); x < std::min(r[1], right + 1); ++x)
        ink[static_cast<std::size_t>(y - top) * w + (x - left)] = 1;
  }
  free_sline(runs);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    MarkQuad(boxes[i], grow[i], left, top, w, h, &near);
    MarkQuad(boxes[i], 1, left, top, w, h, &inside);
  }
  // Each 8-connected piece of ink, found from its first pixel.
  std::vector<std::uint8_t> seen(size, 0);
  std::vector<std::size_t> piece, stack;
  for (std::size_t start = 0; start < size; ++start) {
    if (!ink[start] || seen[start]) continue;
    piece.clear();
    stack.assign(1, start);
    seen[start] = 1;
    bool wholly = true;
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      piece.push_back(i);
      wholly = wholly && near[i];
      const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const std::size_t n = static_cast<std::size_t>(ny) * w + nx;
          if (ink[n] && !seen[n]) {
            seen[n] = 1;
            stack.push_back(n);
          }
        }
    }
    for (std::size_t i : piece)
      if (wholly || inside[i])
        rastSetRowRun(layer->m_selImage, top + static_cast<int>(i / w), left + static_cast<int>(i % w),
                      left + static_cast<int>(i % w), 0);
  }
  layer->UpdateSelectionFlag();
}

// Writes the window of the pick to "OCRWORK.TIF" (the old file removed first, so that a
// failed export never leaves the previous run's image to be read) and runs the engine.
int ReadWindow(CRasterLayer* layer, CFigGroup* target, const OcrWindow& w, bool turned) {
  const std::string path = qbase::TempFolder() + "OCRWORK.TIF";
  qbase::RemoveFile(path);
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "wb");
  if (!file) return 0;
  const gExtents window{w.left, w.top, w.right, w.bottom};
  int exported = rastExportImageWindow(file, layer->m_selImage, 10, nullptr, nullptr, &window);
  if (std::fclose(file) != 0) exported = 0;
  if (!exported) return 0;
  COcrEngine& engine = OcrEngine();
  if (!turned) engine.SetSkewAngle(0);
  const qui::CRect rect(static_cast<int>(w.left), static_cast<int>(w.top), static_cast<int>(w.right),
                        static_cast<int>(w.bottom));
  engine.PrepareImage(layer, rect);
  std::vector<std::array<CDPoint, 4>> letters;
  const int result = RunOcrEngine(layer, target, &letters);
  if (result && ConvertTextSetting().deleteRaster) EraseLetters(layer, letters);
  if (result && !ConvertTextSetting().deleteRaster) layer->ClearSelection();
  return result;
}

bool PickBounds(CRasterLayer* layer, gExtents* bounds, int* width, int* height) {
  if (!layer || !layer->m_selImage || !layer->m_image) return false;
  if (!rastGetImageBounds(layer->m_selImage, bounds)) return false;
  *width = static_cast<int>(rastGetImageWidth(layer->m_image));
  *height = static_cast<int>(rastGetImageHeight(layer->m_image));
  return bounds->xmax > bounds->xmin && bounds->ymax > bounds->ymin;
}

}  // namespace

VerticalColumnPlace PlaceVerticalColumn(const OcrLine& line, double kx, double ky) {
  VerticalColumnPlace place;
  if (line.chars.empty()) return place;
  const OcrChar &first = line.chars.front(), &last = line.chars.back();
  double left = first.corners[0].x, right = left;
  for (const OcrChar& ch : line.chars) {
    const CDPoint* c = ch.corners;
    place.size = std::max({place.size, std::hypot((c[3].x - c[0].x) / kx, (c[3].y - c[0].y) / ky),
                           std::hypot((c[1].x - c[0].x) / kx, (c[1].y - c[0].y) / ky)});
    for (const CDPoint& p : ch.corners) {
      left = std::min(left, p.x);
      right = std::max(right, p.x);
    }
  }
  place.top = {(left + right) / 2 / kx - place.size / 2, first.corners[0].y / ky};
  place.length = (last.corners[1].y - first.corners[0].y) / ky;
  return place;
}

OcrTextHost& OcrTextServices() {
  static OcrTextHost host;
  return host;
}

OcrWindow OcrSelectionWindow(const gExtents& b, int width, int height) {
  const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
  return Clamp({b.xmin - 0.1 * w, b.ymin - 0.1 * h, b.xmax + 0.1 * w, b.ymax + 0.1 * h}, width, height);
}

OcrWindow OcrAreaWindow(const gExtents& b, int width, int height) {
  const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
  OcrWindow window;
  if (w > h) {
    const double p = (1.1 * w - h) / 2;
    window = {b.xmin - 0.1 * w, b.ymin - p, b.xmax + 0.1 * w, b.ymax + p};
  } else {
    const double p = (1.1 * h - w) / 2;
    window = {b.xmin - p, b.ymin - 0.1 * h, b.xmax + p, b.ymax + 0.1 * h};
  }
  return Clamp(window, width, height);
}

int RecognizeTextOcr(CRasterLayer* layer, CFigGroup* target) {
  gExtents bounds{};
  int width = 0, height = 0;
  if (!PickBounds(layer, &bounds, &width, &height)) return 0;
  return ReadWindow(layer, target, OcrSelectionWindow(bounds, width, height), false);
}

int RecognizeTextAreaOcr(CRasterLayer* layer, CFigGroup* target) {
  gExtents bounds{};
  int width = 0, height = 0;
  if (!PickBounds(layer, &bounds, &width, &height)) return 0;
  return ReadWindow(layer, target, OcrAreaWindow(bounds, width, height), true);
}

int RunOcrEngine(CRasterLayer* layer, CFigGroup* target, std::vector<std::array<CDPoint, 4>>* letters) {
  COcrEngine& engine = OcrEngine();
  if (!engine.LoadOcrEngine()) return 0;
  if (engine.GetMode() == 2)
    engine.SetAlphanumericPreset();
  else
    engine.SetJapanesePreset();
  int result = 0;
  const std::string dictionary = UserDictionaryPath();
  bool read = false;
  {
    // A read takes seconds (the first Japanese one far longer, while the models load): the
    // busy cursor and the progress dialog show for it, and the dialog's Cancel stops it.
    qui::CWaitCursor wait;
    ReadProgress progress(engine);
    read = engine.PrepareUserDictionary(dictionary, 1) && engine.LoadUserWordDictionary(dictionary) &&
           engine.LoadImage(qbase::TempFolder() + "OCRWORK.TIF", 1) && engine.SkewImage(engine.GetSkewAngle()) &&
           (engine.SetRegion(0, 0, 65535, 65535), true) && engine.Recognize() && engine.GetResult();
  }
  // A cancelled read is abandoned, not failed: the command takes nothing back and keeps the pick.
  if (!read && engine.Cancelled()) TextRecognitionCancelled() = 1;
  if (read) {
    // The caller's undo step opens only once the lines are confirmed: a read cancelled,
    // failed or turned down changes nothing, and the last step stays undoable.
    if (RunDialog(engine) == qui::IDOK && (!OcrUndoOpener() || OcrUndoOpener()())) {
      const double dpiX = rastGetImageColumnDPI(layer->m_image), dpiY = rastGetImageRowDPI(layer->m_image);
      const double kx = dpiX / 25.4, ky = dpiY / 25.4;
      for (int i = 0; i < engine.GetLines().GetLineCount(); ++i)
        if (CFigText* fig = MakeText(engine, layer, i, kx, ky)) target->AddFigure(fig);
      result = 1;
      if (letters) *letters = CharacterBoxes(engine.GetLines());
    }
    if (result) engine.AddUserWords(engine.GetLines());
    engine.UnloadUserWordDictionary();
  }
  engine.FreeImage();
  engine.End();
  return result;
}

// The Japanese families installed, each also under its "@" name: fonts here have no
// separate vertical families, and each Japanese face sets vertical text itself.
std::vector<std::string> CollectFontFamilies() {
  std::vector<std::string> out;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
    const std::string name = qui::FromQt(family);
    out.push_back(name);
    out.push_back("@" + name);
  }
  return out;
}

}  // namespace quillarc
