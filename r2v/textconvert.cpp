// The text run: characters are cut from the picked raster, named by the open classifiers
// under every configured orientation, confirmed through the caller's verify function where
// they are doubtful (and learned when the caller asks), and assembled into lines for each
// orientation, which the caller's text callback receives.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "icr.h"
#include "textsegment.h"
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

// Names every character; false when the run ends (failure or the caller's abort).
bool ClassifyChars(std::vector<CharItem>& chars, const RunSettings& run) {
  IcrClassifier** list = icrEngineList();
  IcrClassifier* classifiers = list ? *list : nullptr;
  const int mode = run.learn && icrAnyTraining(classifiers) ? 1 : 3;
  for (CharItem& ch : chars) {
    CharResult& r = ch.result;
    icrSample* made = nullptr;
    int centreX = 0, centreY = 0;
    const int status = icrMakeSample(ch.node, &made, "?", 0, 0, 5, run.minSize, run.maxSize, &centreX, &centreY);
    if (status == 0) {
      rastSetLastError(KitErrorMessage(18, "ERROR: Failure in Character Recognition"));
      return false;
    }
    if (status < 0) {  // outside the size limits: no label, unless kept as a point of a line
      if (r.label[0] && !VerifyPoint(run, mode, ch, centreX, centreY)) return false;
      continue;
    }
    Glyph glyph(made);
    icrClassify(classifiers, *glyph, r.label, &r.confidence, &r.angle, &r.size, nullptr, nullptr, icrRotations());
    r.height = HeightAt(ch.node, r.angle, r.size);
    int train = 0;
    if (run.verify && !run.wordFlag &&
        (r.confidence <= run.threshold || Ambiguous(r.label, run.ambiguous, run.numAmbiguous))) {
      Verdict v = VerifyChar(run, mode, ch, centreX, centreY, &train);
      if (v != Verdict::kGoOn) return false;
    } else if (!r.label[0]) {
      SetLabel(r.label, "?");
    }
    if (train && run.learn) icrLearn(classifiers, glyph.release(), r.label, r.size, r.angle);
  }
  return true;
}

}  // namespace

int rastTextConvert(rastImage image, int charAlignment, double spaceSize, IcrTextFn callback, int recogThreshold,
                    int icrFlag, int maxSpaces, int minCharSize, int maxCharSize, char** ambiguous, int numAmbiguous,
                    IcrVerifyFn verify, int wordFlag, int wordLowSim, int wordHighSim, void (*wordVerify)(void),
                    int touchFlag) {
  try {
    std::vector<CharItem> chars;
    if (!textExtractChars(image, &chars) || chars.empty()) return 0;
    if (touchFlag && crsegActive() && !textSplitTouching(chars, maxCharSize, minCharSize)) return 0;
    textGroupStrokes(chars, minCharSize, maxCharSize);
    textKeepPoints(chars, minCharSize);
    const RunSettings run{recogThreshold, minCharSize, maxCharSize,   ambiguous,
                          numAmbiguous,   verify,      wordFlag != 0, icrFlag != 0};
    if (!ClassifyChars(chars, run)) return 0;
    textSettleCase(chars);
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
      callback(n, n ? strings.data() : nullptr, lines.heights.data(), lines.anchors.data(), rotation.angle, first);
      first = false;
    }
  } catch (const std::bad_alloc&) {
    rastSetLastError(KitErrorMessage(19, "ERROR: Memory allocation error"));
    return 0;
  }
  return 1;
}
