// The text run: characters are cut from the picked raster, named by the open classifiers
// under every configured orientation, confirmed through the caller's verify function where
// they are doubtful (and learned when the caller asks), and assembled into lines for each
// orientation, which the caller's text callback receives.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "text/character_recognition.h"
#include "text/character_segmentation.h"
#include "r2v/chardisplay.h"

namespace {

struct GlyphDeleter {
  void operator()(icrSample* s) const { delete s; }
};
using Glyph = std::unique_ptr<icrSample, GlyphDeleter>;

// Extent of the character across its text direction: the box height upright or upside
// down, its width on its side, its size at any other angle; at least 1.
int HeightAt(const CharNode& node, int angle, int size) {
  int minX = 1000000, maxX = 0, minY = 1000000, maxY = 0;
  for (const gPoint& p : node.pixels) {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  int h = angle == 0 || angle == 180 ? maxY - minY : angle == 90 || angle == 270 ? maxX - minX : size;
  return std::max(h, 1);
}

bool Ambiguous(const char* label, char** ambiguous, int count) {
  for (int k = 0; ambiguous && k < count && ambiguous[k] && ambiguous[k][0]; ++k)
    if (SameLabel(label, ambiguous[k])) return true;
  return false;
}

struct RunSettings {
  int threshold, minSize, maxSize;
  char** ambiguous;
  int numAmbiguous;
  IcrVerifyFn verify;
  bool wordFlag, learn;
};

enum class Verdict { kGoOn, kAbort, kFailed };

// Asks the caller about the character; kAbort when the caller ends the run.
Verdict VerifyChar(const RunSettings& run, int mode, CharItem& ch, int centreX, int centreY, int* train) {
  CharResult& r = ch.result;
  std::vector<gPoint> points;
  try {
    points = ch.node.pixels;
  } catch (const std::bad_alloc&) {
    rastSetLastError(KitErrorMessage(19, "ERROR: Out of memory in Character Recognition"));
    return Verdict::kFailed;
  }
  gCharDisplay.centreX = centreX;
  gCharDisplay.centreY = centreY;
  gCharDisplay.unit = r.size;
  gCharDisplay.pointCount = static_cast<std::int32_t>(points.size());
  gCharDisplay.points = points.data();
  char buffer[kLabelBytes + 1] = {};
  std::memcpy(buffer, r.label, kLabelBytes);
  double height = r.height, angle = r.angle;
  *train = 0;
  const int answer = run.verify(mode, buffer, kLabelBytes, &height, &angle, r.confidence,
                                gCharDisplayFunctions.showRaster, gCharDisplayFunctions.showPoints, train);
  gCharDisplay.points = nullptr;
  gCharDisplay.pointCount = 0;
  if (answer == 0) return Verdict::kAbort;
  if (answer < 0) {
    std::memset(buffer, 0, sizeof buffer);
    *train = 0;
    height = 0.0;
  }
  std::memcpy(r.label, buffer, kLabelBytes);
  const int newAngle = std::isfinite(angle) ? static_cast<int>(std::trunc(angle)) : r.angle;
  const int newHeight = std::isfinite(height) ? static_cast<int>(std::clamp(std::trunc(height), -1e9, 1e9)) : r.height;
  if (newAngle != r.angle) {
    r.angle = newAngle;
    if (height != r.height)
      r.size = r.height = newHeight;
    else
      r.height = HeightAt(ch.node, r.angle, r.size);
    r.height = std::max(r.height, 1);
  } else if (height != r.height) {
    r.size = r.height = newHeight;
  }
  return Verdict::kGoOn;
}

// A point kept by its place in a line (it makes no glyph) goes to the verify function like
// any doubtful character; it is never learned. False when the run ends.
bool VerifyPoint(const RunSettings& run, int mode, CharItem& ch, int centreX, int centreY) {
  ch.result.height = HeightAt(ch.node, ch.result.angle, ch.result.size);
  int train = 0;
  return !run.verify || run.wordFlag || VerifyChar(run, mode, ch, centreX, centreY, &train) == Verdict::kGoOn;
}

// A page is read as at most one distinct glyph per this many square pixels of the box its
// characters cover (and never fewer than kLeastGlyphs): text of any size stays well within it,
// while a page of noise makes a new glyph of nearly every speck. Beyond it, the largest glyphs
// are named and the rest take no label, as pieces outside the size limits.
constexpr double kPixelsPerGlyph = 16 * 16;
constexpr std::size_t kLeastGlyphs = 256;

std::string GlyphCells(const icrSample& glyph) {
  return std::string(reinterpret_cast<const char*>(glyph.grid), sizeof glyph.grid);
}

// The classifiers' answers for the glyphs already named in a run: the answer depends on the
// glyph's cells alone, and a page of specks or a repeated character makes the same glyphs
// again and again. Forgotten when the classifiers learn.
class NamedGlyphs {
 public:
  void Name(IcrClassifier* classifiers, const icrSample& glyph, const std::string& cells, CharResult* r) {
    auto at = answers_.find(cells);
    if (at == answers_.end()) {
      Answer a{};
      icrClassify(classifiers, glyph, a.label, &a.confidence, &a.angle, &r->size, nullptr, &a.best, icrRotations(),
                  &a.margin);
      at = answers_.emplace(cells, a).first;
    }
    const Answer& a = at->second;
    std::memcpy(r->label, a.label, kLabelBytes);
    r->confidence = a.confidence;
    r->margin = a.margin;
    r->angle = a.angle;
    r->size = icrSizeFor(glyph, a.best);
  }
  void Forget() { answers_.clear(); }

 private:
  struct Answer {
    char label[kLabelBytes];
    int confidence, angle, margin;
    const icrSample* best;
  };
  std::unordered_map<std::string, Answer> answers_;
};

struct MadeGlyph {
  int status = -1;  // of icrMakeSample
  Glyph glyph;
  std::string cells;
  int centreX = 0, centreY = 0;
};

// The glyphs the page may name: all of them when their distinct ones stay within the page's
// allowance, else the distinct glyphs of the largest pieces up to it.
std::unordered_set<std::string> GlyphsToName(const std::vector<CharItem>& chars, const std::vector<MadeGlyph>& made) {
  std::unordered_set<std::string> distinct;
  TextBox page;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (made[k].status != 1) continue;
    distinct.insert(made[k].cells);
    const TextBox b = textFrameBox(chars[k].node.pixels, 0);
    page = {std::min(page.minX, b.minX), std::max(page.maxX, b.maxX), std::min(page.minY, b.minY),
            std::max(page.maxY, b.maxY)};
  }
  const double area = distinct.empty() ? 0 : (page.maxX - page.minX + 1) * (page.maxY - page.minY + 1);
  const std::size_t allowed = std::max(kLeastGlyphs, static_cast<std::size_t>(area / kPixelsPerGlyph));
  if (distinct.size() <= allowed) return distinct;
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < chars.size(); ++k)
    if (made[k].status == 1) order.push_back(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return made[a].glyph->gsize > made[b].glyph->gsize; });
  std::unordered_set<std::string> kept;
  for (std::size_t k : order) {
    if (kept.size() == allowed) break;
    kept.insert(made[k].cells);
  }
  return kept;
}

// Names every character; false when the run ends (failure or the caller's abort).
bool ClassifyChars(std::vector<CharItem>& chars, const RunSettings& run) {
  IcrClassifier** list = icrEngineList();
  IcrClassifier* classifiers = list ? *list : nullptr;
  const int mode = run.learn && icrAnyTraining(classifiers) ? 1 : 3;
  std::vector<MadeGlyph> made(chars.size());
  for (std::size_t k = 0; k < chars.size(); ++k) {
    MadeGlyph& m = made[k];
    icrSample* glyph = nullptr;
    m.status = icrMakeSample(chars[k].node, &glyph, "?", 0, 0, 5, run.minSize, run.maxSize, &m.centreX, &m.centreY);
    if (m.status == 0) {
      rastSetLastError(KitErrorMessage(18, "ERROR: Failure in Character Recognition"));
      return false;
    }
    m.glyph.reset(glyph);
    if (glyph) m.cells = GlyphCells(*glyph);
  }
  const std::unordered_set<std::string> toName = GlyphsToName(chars, made);
  NamedGlyphs named;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    CharItem& ch = chars[k];
    CharResult& r = ch.result;
    MadeGlyph& m = made[k];
    // Outside the size limits or the page's allowance: no label, unless kept as a point of a
    // line (or a stacked deviation's sign, which may be within them).
    if (m.status < 0 || !toName.count(m.cells) || r.label[0]) {
      if (r.label[0] && !VerifyPoint(run, mode, ch, m.centreX, m.centreY)) return false;
      continue;
    }
    named.Name(classifiers, *m.glyph, m.cells, &r);
    r.height = HeightAt(ch.node, r.angle, r.size);
    int train = 0;
    if (run.verify && !run.wordFlag &&
        (r.confidence <= run.threshold || Ambiguous(r.label, run.ambiguous, run.numAmbiguous))) {
      Verdict v = VerifyChar(run, mode, ch, m.centreX, m.centreY, &train);
      if (v != Verdict::kGoOn) return false;
    } else if (!r.label[0]) {
      SetLabel(r.label, "?");
    }
    if (train && run.learn) {
      icrLearn(classifiers, m.glyph.release(), r.label, r.size, r.angle);
      named.Forget();
    }
  }
  return true;
}

std::vector<std::vector<bool>>& Published() {
  static std::vector<std::vector<bool>> unsure;
  return unsure;
}

}  // namespace

const std::vector<std::vector<bool>>& rastTextUnsureBytes() { return Published(); }

IcrUnsureBytes::IcrUnsureBytes(std::vector<std::vector<bool>> unsure)
    : previous_(std::exchange(Published(), std::move(unsure))) {}

IcrUnsureBytes::~IcrUnsureBytes() { Published() = std::move(previous_); }

int rastTextConvert(rastImage image, int charAlignment, double spaceSize, IcrTextFn callback, int recogThreshold,
                    int icrFlag, int maxSpaces, int minCharSize, int maxCharSize, char** ambiguous, int numAmbiguous,
                    IcrVerifyFn verify, int wordFlag, int wordLowSim, int wordHighSim, void (*wordVerify)(void),
                    int touchFlag) {
  try {
    std::vector<CharItem> chars;
    if (!textExtractChars(image, &chars, maxCharSize) || chars.empty()) return 0;
    if (touchFlag && crsegActive() && !textSplitTouching(chars, maxCharSize, minCharSize)) return 0;
    textGroupStrokes(chars, minCharSize, maxCharSize);
    textKeepPoints(chars, minCharSize);
    const RunSettings run{recogThreshold, minCharSize, maxCharSize,   ambiguous,
                          numAmbiguous,   verify,      wordFlag != 0, icrFlag != 0};
    if (!ClassifyChars(chars, run)) return 0;
    textSettleZeros(chars);
    textSettleCase(chars);
    textSettleKana(chars);
    textCharBoxes(chars);
    WordCheck check;
    check.on = wordFlag != 0;
    check.low = wordLowSim;
    check.high = wordHighSim;
    check.verify = reinterpret_cast<IcrWordVerifyFn>(wordVerify);
    bool first = true;
    for (const icrRotation& rotation : icrRotations()) {
      TextLines lines;
      textAssembleLines(chars, &lines, charAlignment, spaceSize, rotation.angle, maxSpaces, check);
      if (!callback) return 0;
      std::vector<char*> strings;
      for (std::string& s : lines.strings) strings.push_back(s.data());
      const int n = static_cast<int>(strings.size());
      const IcrUnsureBytes published(std::move(lines.unsure));
      callback(n, n ? strings.data() : nullptr, lines.heights.data(), lines.anchors.data(), rotation.angle, first);
      first = false;
    }
  } catch (const std::bad_alloc&) {
    rastSetLastError(KitErrorMessage(19, "ERROR: Memory allocation error"));
    return 0;
  }
  return 1;
}
