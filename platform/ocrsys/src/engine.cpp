// The image, recognition and result calls over Tesseract's C++ interface.
#include "engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <numbers>

#include "charset.h"
#include "layout.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "symbols.h"

#ifndef OCRSYS_TESSDATA
#define OCRSYS_TESSDATA "/usr/share/tesseract-ocr/5/tessdata"
#endif

namespace ocrsys {

Engine& State() {
  static Engine engine;
  return engine;
}

int Read(tesseract::TessBaseAPI* api) {
  Engine& e = State();
  if (e.cancelled) return -1;
  if (!e.progress) return api->Recognize(nullptr);
  // Tesseract asks whether to stop after each word it reads, right after telling its progress.
  tesseract::ETEXT_DESC monitor;
  monitor.cancel_this = &e;
  monitor.cancel = [](void* state, int) {
    Engine& engine = *static_cast<Engine*>(state);
    return engine.cancelled;
  };
  monitor.progress_callback2 = [](tesseract::ETEXT_DESC* m, int, int, int, int) {
    Engine& engine = *static_cast<Engine*>(m->cancel_this);
    if (!engine.cancelled && engine.progress && engine.progress(m->progress, engine.progressUser) == 0)
      engine.cancelled = true;
    return true;
  };
  const int result = api->Recognize(&monitor);
  return e.cancelled ? -1 : result;
}

namespace {

std::string Datapath() {
  std::string path;
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
    path = prefix;
  else
    path = OCRSYS_TESSDATA;
  if (path.back() != '/') path += '/';
  return path;
}

bool HaveModel(const std::string& datapath, const std::string& language) {
  return qbase::IsFile(qbase::SystemPath(datapath + language + ".traineddata"));
}

// The language of a parameter block: "eng", "jpn", or "jpn_vert" for vertical writing.
// Japanese and English text is read by the Japanese model alone, its alphanumeric runs read
// again by the English one afterwards: with both models at once, Tesseract takes kanji words
// it is unsure of for English ones ("尺度" read as "RE", a column "一般公差" as "SSH").
std::string Language(const YndRecogParam& p) {
  if (p.mode == 2) return "eng";
  return p.style == 3 ? "jpn_vert" : "jpn";
}

// Started Tesseracts kept for later reads: one per reading set-up a session switches between.
constexpr std::size_t kStartedKept = 4;

void Stop(tesseract::TessBaseAPI* api) {
  api->End();
  delete api;
}

void StopStarted() {
  Engine& e = State();
  for (const Engine::Started& s : e.started) Stop(s.api);
  e.started.clear();
  e.api = nullptr;
}

// The Tesseract for the language with the system word list on or off and the loaded user
// words, kept from an earlier read or started now; null when Tesseract cannot start.
tesseract::TessBaseAPI* StartedTesseract(Engine& e, const std::string& language, int wordCheck) {
  std::string key = language + '\n' + std::to_string(wordCheck);
  for (const std::string& w : e.words) key += '\n' + w;
  const auto kept = std::find_if(e.started.begin(), e.started.end(), [&](const auto& s) { return s.key == key; });
  if (kept != e.started.end()) {
    std::rotate(kept, kept + 1, e.started.end());  // the most recently used last
    return e.started.back().api;
  }
  std::vector<std::string> names = {"debug_file", "load_system_dawg"};
  std::vector<std::string> values = {"/dev/null", wordCheck ? "1" : "0"};
  const std::string words = WriteUserWordsFile();
  if (!words.empty()) {
    names.push_back("user_words_file");
    values.push_back(qbase::NativePath(words).string());
  }
  auto* api = new tesseract::TessBaseAPI;
  const int started =
      api->Init(e.datapath.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
  if (!words.empty()) qbase::RemoveFile(words);
  if (started != 0) {
    Stop(api);
    return nullptr;
  }
  // The kept Tesseracts stop when the program (or this library) ends, before Tesseract's own
  // shared dictionary cache, which their first start made, goes.
  static const bool stopAtExit = std::atexit(StopStarted) == 0;
  (void)stopAtExit;
  if (e.started.size() >= kStartedKept) {  // the oldest goes, unless it is the read's own
    const auto oldest = e.started.begin() + (e.started.front().api == e.api ? 1 : 0);
    Stop(oldest->api);
    e.started.erase(oldest);
  }
  e.started.push_back({key, api});
  return api;
}

void DropImage(Engine& e) {
  pixDestroy(&e.original);
  pixDestroy(&e.turned);
  e.turn = 0;
  e.resolution = 0;
}

// The turned canvas: large enough for the whole page, the page's centre at its centre.
struct Turn {
  double c, s;            // cosine and sine of the angle
  double cx, cy, tx, ty;  // centres of the page and of the canvas
  int width, height;      // of the canvas
};

Turn TurnOf(const Engine& e) {
  const double w = pixGetWidth(e.original), h = pixGetHeight(e.original);
  const double a = e.turn * std::numbers::pi / 180.0;
  Turn t{std::cos(a), std::sin(a), w / 2, h / 2, 0, 0, 0, 0};
  t.width = std::max(1, static_cast<int>(std::ceil(std::abs(w * t.c) + std::abs(h * t.s) - 1e-6)));
  t.height = std::max(1, static_cast<int>(std::ceil(std::abs(w * t.s) + std::abs(h * t.c) - 1e-6)));
  t.tx = t.width / 2.0;
  t.ty = t.height / 2.0;
  return t;
}

bool Turned(const Engine& e) { return std::fmod(e.turn, 360.0) != 0.0; }

// Turns a bilevel page counter-clockwise (as seen, y down) by sampling each canvas pixel's
// centre in the page; white where the page does not reach.
Pix* TurnPage(Pix* page, const Turn& t) {
  Pix* out = pixCreate(t.width, t.height, 1);
  if (!out) return nullptr;
  pixCopyResolution(out, page);
  const int w = pixGetWidth(page), h = pixGetHeight(page);
  const l_uint32* src = pixGetData(page);
  const int swpl = pixGetWpl(page);
  l_uint32* dst = pixGetData(out);
  const int dwpl = pixGetWpl(out);
  for (int j = 0; j < t.height; ++j) {
    const double y = j + 0.5 - t.ty;
    double sx = (0.5 - t.tx) * t.c - y * t.s + t.cx;
    double sy = (0.5 - t.tx) * t.s + y * t.c + t.cy;
    l_uint32* row = dst + static_cast<std::ptrdiff_t>(j) * dwpl;
    for (int i = 0; i < t.width; ++i, sx += t.c, sy += t.s) {
      const int si = static_cast<int>(std::floor(sx)), sj = static_cast<int>(std::floor(sy));
      if (si < 0 || sj < 0 || si >= w || sj >= h) continue;
      if (GET_DATA_BIT(src + static_cast<std::ptrdiff_t>(sj) * swpl, si)) SET_DATA_BIT(row, i);
    }
  }
  return out;
}

// Maps a point of a line's boxes back into the turned image: upright lines are there
// already; the boxes of a line read turned are in the frame of the turned window.
void UnreadPoint(const Engine& e, double x, double y, double* tx, double* ty) {
  *tx = x;
  *ty = y;
  if (e.quarter == 0) return;
  // pixRotateOrth: a quarter turn clockwise takes (x, y) of a w x h image to (h - 1 - y, x).
  const double wx = e.quarter == 1 ? y : e.readWidth - 1 - y;
  const double wy = e.quarter == 1 ? e.readHeight - 1 - x : x;
  *tx = wx + e.readLeft;
  *ty = wy + e.readTop;
}

// Moves the boxes of one line, given in the frame its text was read in, so that its centre
// (as the wrapper computes it from the first and the last box) lies where it lies on the
// unturned page, and marks them with the line's own turn.
void PlaceLine(YndResultRecord* first, YndResultRecord* end) {
  if (first == end) return;
  const Engine& e = State();
  const YndResultRecord& a = *first;
  const YndResultRecord& b = *(end - 1);
  const int left = std::min(a.left, a.right), top = std::min(a.top, a.bottom);
  const int right = std::max(b.left, b.right), bottom = std::max(b.top, b.bottom);
  const int cx = left + (right - left) / 2, cy = top + (bottom - top) / 2;
  double tx = 0, ty = 0, ox = 0, oy = 0;
  UnreadPoint(e, cx, cy, &tx, &ty);
  UnturnPoint(tx, ty, &ox, &oy);
  const int dx = static_cast<int>(std::lround(ox)) - cx, dy = static_cast<int>(std::lround(oy)) - cy;
  const auto turn = static_cast<std::uint16_t>(e.quarter == 1 ? 90 : e.quarter == 3 ? -90 : 0);
  for (YndResultRecord* r = first; r != end; ++r) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    r->turn = turn;
  }
}

// The share of the image's ink that lies in the boxes of the characters read; (dx, dy) is
// where the image's corner lies in the boxes' frame.
double Coverage(Pix* image, const std::vector<TextLine>& lines, int dx, int dy) {
  l_int32 ink = 0;
  pixCountPixels(image, &ink, nullptr);
  if (ink == 0) return 1;
  Pix* boxes = pixCreateTemplate(image);
  if (!boxes) return 0;
  for (const TextLine& line : lines)
    for (const Word& w : line.words)
      for (const Glyph& g : w.glyphs)
        pixRasterop(boxes, g.left - dx, g.top - dy, g.right - g.left + 1, g.bottom - g.top + 1, PIX_SET, nullptr, 0, 0);
  pixAnd(boxes, boxes, image);
  l_int32 covered = 0;
  pixCountPixels(boxes, &covered, nullptr);
  pixDestroy(&boxes);
  return static_cast<double>(covered) / ink;
}

// A speck is no larger either way than this share of the height of the character it clings to.
constexpr double kSpeckShare = 0.3;

// Tesseract gives a word's first character the box of every blob it took into the word, a
// speck before it among them. The box starts after a speck it holds at its left: ink no
// larger either way than a speckle beside the box's height, a blank column after it.
void TrimLeadingSpecks(Pix* image, std::vector<TextLine>& lines, int dx, int dy) {
  const int w = pixGetWidth(image), h = pixGetHeight(image), wpl = pixGetWpl(image);
  const l_uint32* data = pixGetData(image);
  for (TextLine& line : lines)
    for (Word& word : line.words) {
      if (word.glyphs.empty()) continue;
      Glyph& g = word.glyphs.front();
      const int x0 = std::max(g.left - dx, 0), x1 = std::min(g.right - dx, w - 1);
      const int y0 = std::max(g.top - dy, 0), y1 = std::min(g.bottom - dy, h - 1);
      const double limit = kSpeckShare * (g.bottom - g.top + 1);
      int inkTop = y1 + 1, inkBottom = y0 - 1, x = x0;
      const auto inked = [&](int column) {
        bool any = false;
        for (int y = y0; y <= y1; ++y)
          if (GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, column)) {
            any = true;
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y);
          }
        return any;
      };
      while (x <= x1 && !inked(x)) ++x;
      const int first = x;
      while (x <= x1 && inked(x)) ++x;
      if (x > x1 || x - first > limit || inkBottom - inkTop + 1 > limit) continue;
      const int blank = x;
      inkTop = y1 + 1, inkBottom = y0 - 1;
      while (x <= x1 && !inked(x)) ++x;
      if (x <= x1 && x > blank) g.left = x + dx;
    }
}

// A character's box reaches no further above its line's characters, or below them, than this
// share of their height.
constexpr double kLineReach = 0.5;

// The models now and then give a character of a tight block of lines a box reaching into the
// next line (the "1" of "1. ..." taking in the top of the "2" under it), and the line is then
// placed between the two. A box reaching further than kLineReach of the line's height past
// the middle top or bottom of the line's characters is cut to its ink within that band. Lines
// of fewer than three characters have no middle to go by. It runs once the reads that go by
// the models' boxes are done, so that only where the texts stand changes. (dx, dy) is where
// the image's corner lies in the boxes' frame.
void FitGlyphsToLine(Pix* image, std::vector<TextLine>& lines, int dx, int dy) {
  const int w = pixGetWidth(image), h = pixGetHeight(image), wpl = pixGetWpl(image);
  const l_uint32* data = pixGetData(image);
  for (TextLine& line : lines) {
    std::vector<int> tops, bottoms;
    for (const Word& word : line.words)
      for (const Glyph& g : word.glyphs) tops.push_back(g.top), bottoms.push_back(g.bottom);
    if (tops.size() < 3) continue;
    const auto middle = [](std::vector<int>& v) {
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const int top = middle(tops), bottom = middle(bottoms);
    const int reach = static_cast<int>(kLineReach * (bottom - top + 1));
    const int bandTop = top - reach, bandBottom = bottom + reach;
    for (Word& word : line.words)
      for (Glyph& g : word.glyphs) {
        if (g.top >= bandTop && g.bottom <= bandBottom) continue;
        const int x0 = std::max(g.left - dx, 0), x1 = std::min(g.right - dx, w - 1);
        const int y0 = std::max(std::max(g.top, bandTop) - dy, 0),
                  y1 = std::min(std::min(g.bottom, bandBottom) - dy, h - 1);
        int inkTop = -1, inkBottom = -1;
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x)
            if (GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x)) {
              inkTop = inkTop < 0 ? y : inkTop;
              inkBottom = y;
              break;
            }
        if (inkTop >= 0) g.top = inkTop + dy, g.bottom = inkBottom + dy;
      }
  }
}

// A plus-minus sign's bar stands under its cross no further than this share of the digits'
// height, and is no taller than this share of it and at least this share of the cross's width.
constexpr double kBarReach = 0.45;
constexpr double kBarHeight = 0.25;
constexpr double kBarWidth = 0.6;
// A bar running on longer than this share of the cross's width is a line, not the sign's.
constexpr double kBarRunOn = 1.5;

// The models read a plus-minus sign as "+" (its bar taken for a speck or a stroke of its
// own): a "+" whose cross stands on a bar of its own width, blank paper between them, is "±",
// and a mark read for the bar goes. (dx, dy) is where the image's corner lies in the boxes' frame.
void ReadPlusMinus(Pix* image, std::vector<TextLine>& lines, int dx, int dy) {
  const int w = pixGetWidth(image), h = pixGetHeight(image), wpl = pixGetWpl(image);
  const l_uint32* data = pixGetData(image);
  for (TextLine& line : lines) {
    std::vector<int> heights;
    for (const Word& word : line.words)
      for (const Glyph& g : word.glyphs)
        if (g.utf8.size() == 1 && g.utf8[0] >= '0' && g.utf8[0] <= '9') heights.push_back(g.bottom - g.top + 1);
    if (heights.empty()) continue;
    std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
    const int digit = heights[heights.size() / 2];
    for (Word& word : line.words)
      for (std::size_t k = 0; k < word.glyphs.size(); ++k) {
        Glyph& g = word.glyphs[k];
        // What the models take the sign for: a plus, or a digit or letter of its outline.
        static constexpr std::string_view kReadFor[] = {"+", "0", "o", "t", "4"};
        // A "2" or "#" only with a value after it: they end texts ("1:2") where no sign stands.
        const bool beforeValue = k + 1 < word.glyphs.size() && word.glyphs[k + 1].utf8.size() == 1 &&
                                 word.glyphs[k + 1].utf8[0] >= '0' && word.glyphs[k + 1].utf8[0] <= '9';
        if (std::find(std::begin(kReadFor), std::end(kReadFor), g.utf8) == std::end(kReadFor) &&
            !((g.utf8 == "2" || g.utf8 == "#") && beforeValue))
          continue;
        const int x0 = std::max(g.left - dx, 0), x1 = std::min(g.right - dx, w - 1);
        const int y0 = std::max(g.top - dy, 0),
                  y1 = std::min(g.bottom - dy + static_cast<int>(kBarReach * digit), h - 1);
        if (x1 < x0 || y1 < y0) continue;
        // The runs of inked rows in the glyph's columns, top to bottom: the cross, then the bar.
        struct Run {
          int top, bottom, left, right;
        };
        std::vector<Run> runs;
        bool inRun = false;
        for (int y = y0; y <= y1; ++y) {
          const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
          int left = x1 + 1, right = x0 - 1;
          for (int x = x0; x <= x1; ++x)
            if (GET_DATA_BIT(row, x)) left = std::min(left, x), right = std::max(right, x);
          if (left > right) {
            inRun = false;
            continue;
          }
          if (!inRun) runs.push_back({y, y, left, right});
          Run& r = runs.back();
          r.bottom = y, r.left = std::min(r.left, left), r.right = std::max(r.right, right);
          inRun = true;
        }
        if (runs.size() < 2) continue;
        const Run &cross = runs[0], &bar = runs[1];
        const int crossWidth = cross.right - cross.left + 1;
        if (bar.bottom - bar.top + 1 > kBarHeight * digit || bar.right - bar.left + 1 < kBarWidth * crossWidth ||
            cross.bottom - cross.top + 1 < 2 * (bar.bottom - bar.top + 1))
          continue;
        // The sign's own bar ends about where its cross ends; a line under the text (a
        // dimension line) runs on past the glyph's columns.
        const int middle = (bar.top + bar.bottom) / 2;
        const l_uint32* barRow = data + static_cast<std::ptrdiff_t>(middle) * wpl;
        int barLeft = bar.right, barRight = bar.left;
        for (int x = bar.left; x <= bar.right; ++x)
          if (GET_DATA_BIT(barRow, x)) barLeft = std::min(barLeft, x), barRight = std::max(barRight, x);
        while (barLeft > 0 && GET_DATA_BIT(barRow, barLeft - 1)) --barLeft;
        while (barRight + 1 < w && GET_DATA_BIT(barRow, barRight + 1)) ++barRight;
        if (barRight - barLeft + 1 > kBarRunOn * crossWidth) continue;
        g.utf8 = "\xC2\xB1";
        g.bottom = std::max(g.bottom, bar.bottom + dy);
        // A mark read for the bar, beside the sign within its columns.
        const auto isBar = [&](const Glyph& m) {
          return (m.utf8 == "_" || m.utf8 == "-" || m.utf8 == "\xE2\x80\x94" || m.utf8 == "\xE2\x80\x93") &&
                 m.top - dy >= cross.bottom && m.left - dx >= x0 - 1 && m.right - dx <= x1 + 1;
        };
        if (k + 1 < word.glyphs.size() && isBar(word.glyphs[k + 1]))
          word.glyphs.erase(word.glyphs.begin() + static_cast<std::ptrdiff_t>(k + 1));
        if (k > 0 && isBar(word.glyphs[k - 1])) {
          word.glyphs.erase(word.glyphs.begin() + static_cast<std::ptrdiff_t>(k - 1));
          --k;
        }
      }
  }
}

// The sizes of the image's marks (8-connected pieces of ink), a size being the larger of
// width and height, with their boxes.
std::vector<Box> MarkBoxes(Pix* image) {
  std::vector<Box> out;
  Boxa* boxa = pixConnCompBB(image, 8);
  for (int i = 0; boxa && i < boxaGetCount(boxa); ++i) {
    Box b{};
    boxaGetBoxGeometry(boxa, i, &b.x, &b.y, &b.w, &b.h);
    out.push_back(b);
  }
  boxaDestroy(&boxa);
  return out;
}

bool IsDigitGlyph(const Glyph& g) { return g.utf8.size() == 1 && g.utf8[0] >= '0' && g.utf8[0] <= '9'; }

// A decimal point is a mark of its own no larger either way than this share of the digits'
// height and at least this share of it, no further above their base line than this share.
constexpr double kPointLargest = 0.3;
constexpr double kPointLeast = 0.06;
constexpr double kPointRise = 0.15;
// Digits either side of a point stand at least this share of their height apart.
constexpr double kPointGap = 0.25;

// The models drop a value's decimal point ("1.2" read as "12", "+0.1" as "+01"), most often
// in faces whose point is small or round: a small mark of its own on the digits' base line
// between two digits read side by side in a word, with nothing read over it, is the point.
// (dx, dy) is where the image's corner lies in the boxes' frame.
void ReadDecimalPoints(Pix* image, std::vector<TextLine>& lines, int dx, int dy) {
  std::vector<Box> marks;
  for (TextLine& line : lines)
    for (Word& word : line.words)
      for (std::size_t k = 0; k + 1 < word.glyphs.size(); ++k) {
        const Glyph &a = word.glyphs[k], &b = word.glyphs[k + 1];
        if (!IsDigitGlyph(a) || !IsDigitGlyph(b)) continue;
        const int digit = std::max(a.bottom - a.top, b.bottom - b.top) + 1;
        const int base = std::max(a.bottom, b.bottom) - dy;
        const int from = (a.left + a.right) / 2 - dx, to = (b.left + b.right) / 2 - dx;
        if (marks.empty()) marks = MarkBoxes(image);
        // One small mark on the base line between the digits' middles: two leave it unsure.
        const Box* point = nullptr;
        int count = 0;
        for (const Box& m : marks) {
          const int cx = m.x + m.w / 2, foot = m.y + m.h - 1, size = std::max(m.w, m.h);
          if (cx <= from || cx >= to || size > kPointLargest * digit || foot < base - kPointRise * digit ||
              m.y > base + 1)
            continue;
          ++count;
          if (size >= kPointLeast * digit && m.w <= 2 * m.h && m.h <= 2 * m.w) point = &m;
        }
        // The digits stand apart by the point's width: a speck that falls between two digits
        // set at their usual pitch is no point.
        if (!point || count != 1 || b.left - a.right - 1 < kPointGap * digit || point->x + dx <= a.right ||
            point->x + point->w - 1 + dx >= b.left)
          continue;
        Glyph dot;
        dot.utf8 = ".";
        dot.left = point->x + dx, dot.top = point->y + dy;
        dot.right = point->x + point->w - 1 + dx, dot.bottom = point->y + point->h - 1 + dy;
        dot.confidence = std::min(a.confidence, b.confidence);
        word.glyphs.insert(word.glyphs.begin() + static_cast<std::ptrdiff_t>(k + 1), dot);
        ++k;
      }
}

// A zero's ring holds white from near its top to near its bottom, however a slash or a dot
// inside parts it; a "9" holds white in its upper half only.
constexpr double kRingReach = 0.3;

// Faces with a slashed or dotted zero have it read as "9" ("B0405" read as "B9495"):
// such a digit whose white inside runs from its top part to its bottom part is "0". (dx, dy)
// is where the image's corner lies in the boxes' frame.
void ReadSlashedZeros(Pix* image, std::vector<TextLine>& lines, int dx, int dy) {
  for (TextLine& line : lines)
    for (Word& word : line.words)
      for (Glyph& g : word.glyphs) {
        if (g.utf8 != "9") continue;
        const int h = g.bottom - g.top + 1;
        Box* box = boxCreate(g.left - dx, g.top - dy, g.right - g.left + 1, h);
        Pix* glyph = box ? pixClipRectangle(image, box, nullptr) : nullptr;
        boxDestroy(&box);
        Pix* holes = glyph ? pixHolesByFilling(glyph, 4) : nullptr;
        // pixHolesByFilling answers the ink with its holes filled: the holes are what it adds.
        Pix* white = holes ? pixSubtract(nullptr, holes, glyph) : nullptr;
        int y0 = h, y1 = -1;
        Box* extent = nullptr;
        if (white && pixClipToForeground(white, nullptr, &extent) == 0 && extent) {
          l_int32 x, y, bw, bh;
          boxGetGeometry(extent, &x, &y, &bw, &bh);
          y0 = y, y1 = y + bh - 1;
        }
        boxDestroy(&extent);
        for (Pix** p : {&glyph, &holes, &white}) pixDestroy(p);
        if (y1 >= 0 && y0 <= kRingReach * h && y1 >= (1 - kRingReach) * h - 1) g.utf8 = "0";
      }
}

// The ninth decile of the marks' sizes: the size of the image's characters, specks and the
// odd larger piece aside; 0 without marks.
int CharacterSize(const std::vector<Box>& boxes) {
  std::vector<int> sizes;
  for (const Box& b : boxes) sizes.push_back(std::max(b.w, b.h));
  if (sizes.empty()) return 0;
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() * 9 / 10), sizes.end());
  return sizes[sizes.size() * 9 / 10];
}

// Drawings run no character stroke straight for this long (mm): longer runs are lines,
// looked past when the characters' size is measured.
constexpr double kSurelyLine = 6.0;
// A mark no wider across than this share of its length is a stroke's piece.
constexpr double kThinMark = 0.2;
// A straight run longer than this many character sizes is a line: a table's or a box's
// rule, a dimension, extension or leader line. The widest characters ("W", "一") are about
// one size wide.
constexpr double kLineLength = 1.6;

// Pixels a line's mask reaches past its ends.
constexpr int kLineEnd = 9;
// A box's side is at least this many character sizes long.
constexpr double kBoxSide = 0.8;

// The short sides of boxes around a row of text: vertical strokes at least a character long
// that meet a horizontal line at their top and at their foot join the vertical lines' mask
// `wideV` (`wideH` holds the horizontal lines').
void BoxSides(Pix* image, Pix* wideH, Pix* wideV, int size) {
  const int side = std::max(3, static_cast<int>(kBoxSide * size));
  Pix* strokes = pixOpenBrick(nullptr, image, 1, side);
  if (!strokes) return;
  const std::vector<Box> boxes = MarkBoxes(strokes);
  const int h = pixGetHeight(image);
  const auto meets = [&](const Box& b, int from, int to) {
    from = std::max(from, 0), to = std::min(to, h - 1);
    if (to < from) return false;
    Box* box = boxCreate(b.x, from, b.w, to - from + 1);
    l_int32 count = 0;
    if (box) pixCountPixelsInRect(wideH, box, &count, nullptr);
    boxDestroy(&box);
    return count > 0;
  };
  for (const Box& b : boxes)
    if (meets(b, b.y - 2, b.y + 1) && meets(b, b.y + b.h - 2, b.y + b.h + 1))
      pixRasterop(wideV, b.x - 1, b.y, b.w + 2, b.h, PIX_SET, nullptr, 0, 0);
  pixDestroy(&strokes);
}

// An upright stroke crossing a horizontal line is a line when it is this many character sizes
// long: a character's lone bar crossed by a line running through its text (the bar of a "±"
// turned a quarter) is shorter.
constexpr double kCrossingStroke = 1.0;

// Upright strokes shorter than a line that cross a horizontal one: extension lines, which
// reach only a little past their dimension line and past the value beside them, and so fall
// short of a line's length where the window holds larger characters (5 mm values). A stroke at
// least kCrossingStroke character sizes long, across a line of `wideH` with ink of it above and
// below that line, joins the vertical lines' mask `wideV`. Horizontal strokes are left alone:
// vertical lines run through the texts of a page's other rows, and a character's bar ("H",
// "十") crossed by one is no line.
void CrossingStrokes(Pix* image, Pix* wideH, Pix* wideV, int size) {
  Pix* strokes = pixOpenBrick(nullptr, image, 1, std::max(3, static_cast<int>(kCrossingStroke * size)));
  if (!strokes) return;
  const l_uint32* data = pixGetData(wideH);
  const int wpl = pixGetWpl(wideH);
  for (const Box& b : MarkBoxes(strokes)) {
    // A stroke touching a vertical line already (a character's stem beside an extension line)
    // is left as it is.
    Box* box = boxCreate(b.x, b.y, b.w, b.h);
    l_int32 inMask = 0;
    if (box) pixCountPixelsInRect(wideV, box, &inMask, nullptr);
    boxDestroy(&box);
    if (inMask > 0) continue;
    // The first and the last row of the stroke's box that a horizontal line reaches.
    int first = -1, last = -1;
    for (int y = b.y; y < b.y + b.h; ++y)
      for (int x = b.x; x < b.x + b.w; ++x)
        if (GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x)) {
          first = first < 0 ? y : first;
          last = y;
          break;
        }
    if (first > b.y && last >= 0 && last < b.y + b.h - 1)
      pixRasterop(wideV, b.x - 1, b.y, b.w + 2, b.h, PIX_SET, nullptr, 0, 0);
  }
  pixDestroy(&strokes);
}

// What is left touching a line and no higher across it than this share of the character size
// is a piece of the line: an arrowhead cut in two by the line, an open arrowhead's strokes, a
// tick or a ragged blob of the line.
constexpr double kArrowAcross = 0.5;

// Takes the pieces of the lines (masks `wideH` and `wideV`) out of `image`, the image without
// its lines.
void WithoutArrowheads(Pix* image, Pix* wideH, Pix* wideV, int size) {
  Pixa* marks = nullptr;
  Boxa* boxes = pixConnComp(image, &marks, 8);
  const auto touches = [](Pix* lines, const Box& b) {
    Box* around = boxCreate(b.x - 1, b.y - 1, b.w + 2, b.h + 2);
    l_int32 count = 0;
    if (around) pixCountPixelsInRect(lines, around, &count, nullptr);
    boxDestroy(&around);
    return count > 0;
  };
  for (int i = 0; boxes && marks && i < boxaGetCount(boxes); ++i) {
    Box b{};
    boxaGetBoxGeometry(boxes, i, &b.x, &b.y, &b.w, &b.h);
    const bool piece =
        (b.h <= kArrowAcross * size && touches(wideH, b)) || (b.w <= kArrowAcross * size && touches(wideV, b));
    if (!piece) continue;
    Pix* mark = pixaGetPix(marks, i, L_CLONE);
    if (mark) pixRasterop(image, b.x, b.y, b.w, b.h, PIX_DST & PIX_NOT(PIX_SRC), mark, 0, 0);
    pixDestroy(&mark);
  }
  boxaDestroy(&boxes);
  pixaDestroy(&marks);
}

// The window (`region` of `page`) without its long straight strokes, horizontal and vertical:
// the rules of tables and boxes, dimension, extension and leader lines. A character touching
// a line keeps its ink beside the line; the line's own ink goes, with a pixel either side of
// it (its ragged edge). With `around`, a stroke is measured over the page around the window
// too, so that a line the window cuts short (a line beside a text's end in a pick that hugs
// the text) is a line as well. `resolution` in dots an inch, 0 when not known.
Pix* WithoutLines(Pix* page, Box* region, int resolution, bool around) {
  Pix* image = pixClipRectangle(page, region, nullptr);
  if (!image) return nullptr;
  const int surely = static_cast<int>(kSurelyLine / 25.4 * (resolution > 0 ? resolution : 300));
  Pix* longH = pixOpenBrick(nullptr, image, surely, 1);
  Pix* longV = longH ? pixOpenBrick(nullptr, image, 1, surely) : nullptr;
  Pix* rest = longV ? pixSubtract(nullptr, image, longH) : nullptr;
  if (rest) pixSubtract(rest, rest, longV);
  // Ink left touching those lines is theirs, not a character: an arrowhead joined to the
  // short extension line its tip touches stands taller than the values, and would make a
  // short dimension line beside them too short to count as a line.
  Pix* touching = nullptr;
  if (rest) {
    Pix* both = pixOr(nullptr, longH, longV);
    Pix* near = both ? pixDilateBrick(nullptr, both, 3, 3) : nullptr;
    Pix* seed = near ? pixAnd(nullptr, near, rest) : nullptr;
    touching = seed ? pixSeedfillBinary(nullptr, seed, rest, 8) : nullptr;
    for (Pix** p : {&both, &near, &seed}) pixDestroy(p);
  }
  Pix* apart = touching ? pixSubtract(nullptr, rest, touching) : nullptr;
  // The largest mark that is not a stroke's piece (thin as a line): a few kanji fall into
  // many smaller parts, so the largest one counts, not the common size. Marks touching a line
  // count only when no other mark is left.
  const auto largest = [](Pix* marks) {
    int size = 0, thin = 0;
    for (const Box& b : marks ? MarkBoxes(marks) : std::vector<Box>{}) {
      const int larger = std::max(b.w, b.h);
      int& most = std::min(b.w, b.h) > kThinMark * larger ? size : thin;
      most = std::max(most, larger);
    }
    return size == 0 ? thin : size;
  };
  int size = largest(apart);
  if (size == 0) size = largest(rest);
  for (Pix** p : {&longH, &longV, &rest, &touching, &apart}) pixDestroy(p);
  const int length = std::max(static_cast<int>(kLineLength * size), 8);
  if (size == 0) return image;
  // The page around the window, a line's length either way: a run that leaves the window
  // is measured whole.
  const int reach = around ? length : 0;
  l_int32 x = 0, y = 0, w = 0, h = 0;
  boxGetGeometry(region, &x, &y, &w, &h);
  const int left = std::max(0, x - reach), top = std::max(0, y - reach);
  const int right = std::min(pixGetWidth(page), x + w + reach), bottom = std::min(pixGetHeight(page), y + h + reach);
  if (length > std::max(right - left, bottom - top)) return image;
  Box* measuredBox = boxCreate(left, top, right - left, bottom - top);
  Pix* measured = measuredBox ? pixClipRectangle(page, measuredBox, nullptr) : nullptr;
  boxDestroy(&measuredBox);
  Pix* lineH = measured ? pixOpenBrick(nullptr, measured, length, 1) : nullptr;
  Pix* lineV = lineH ? pixOpenBrick(nullptr, measured, 1, length) : nullptr;
  // A line's ragged edge and its ends' rounding go with it.
  Pix* wideH = lineV ? pixDilateBrick(nullptr, lineH, kLineEnd, 3) : nullptr;
  Pix* wideV = wideH ? pixDilateBrick(nullptr, lineV, 3, kLineEnd) : nullptr;
  if (wideV) BoxSides(measured, wideH, wideV, size);
  if (wideV) CrossingStrokes(measured, wideH, wideV, size);
  Pix* cleared = wideV ? pixSubtract(nullptr, measured, wideH) : nullptr;
  if (cleared) pixSubtract(cleared, cleared, wideV);
  if (cleared) WithoutArrowheads(cleared, wideH, wideV, size);
  Box* inside = cleared ? boxCreate(x - left, y - top, w, h) : nullptr;
  Pix* out = inside ? pixClipRectangle(cleared, inside, nullptr) : nullptr;
  boxDestroy(&inside);
  for (Pix** p : {&measured, &lineH, &lineV, &wideH, &wideV, &cleared}) pixDestroy(p);
  if (!out) return image;
  pixDestroy(&image);
  return out;
}

// A band of text no taller than this many character sizes, at least this many times as wide
// as it is tall, is a row of upright text; marks no larger than this share of the size are
// specks and count for nothing.
constexpr double kRowHeight = 1.6;
constexpr double kRowWidth = 1.5;
constexpr double kRowSpeck = 0.2;
// Marks of at least this share of the size count as glyphs in the lean test; a glyph leans
// when one side is this many times the other.
constexpr double kRowGlyph = 0.5;
constexpr double kRowLean = 1.15;

// The bands of overlapping rows the marks (sorted by their tops) stand in, as boxes.
std::vector<Box> RowBands(const std::vector<Box>& marks) {
  std::vector<Box> bands;
  for (std::size_t i = 0; i < marks.size();) {
    int top = marks[i].y, bottom = marks[i].y + marks[i].h - 1, left = marks[i].x, right = marks[i].x + marks[i].w - 1;
    std::size_t j = i + 1;
    for (; j < marks.size() && marks[j].y <= bottom; ++j) {
      bottom = std::max(bottom, marks[j].y + marks[j].h - 1);
      left = std::min(left, marks[j].x), right = std::max(right, marks[j].x + marks[j].w - 1);
    }
    bands.push_back({left, top, right - left + 1, bottom - top + 1});
    i = j;
  }
  return bands;
}

// The image's marks larger than specks, sorted by their tops; `size` gets the character size.
std::vector<Box> TextMarks(Pix* image, int* size) {
  const std::vector<Box> boxes = MarkBoxes(image);
  *size = CharacterSize(boxes);
  std::vector<Box> marks;
  for (const Box& b : boxes)
    if (std::max(b.w, b.h) > kRowSpeck * *size) marks.push_back(b);
  std::sort(marks.begin(), marks.end(), [](const Box& a, const Box& b) { return a.y < b.y; });
  return marks;
}

// True when the image's ink stands in rows of upright text: its marks gathered into bands of
// overlapping rows, each band a row's height and wider than tall. Text turned a quarter
// stands in columns of characters one above another: tall or narrow bands.
bool UprightRows(Pix* image) {
  int size = 0;
  const std::vector<Box> marks = TextMarks(image, &size);
  if (size == 0) return false;
  // A quarter turn lays a character on its side: letters and digits, taller than wide when
  // upright, then lie wider than tall, and each one alone makes a short wide band.
  int tall = 0, wide = 0;
  for (const Box& b : marks) {
    if (std::max(b.w, b.h) < kRowGlyph * size) continue;
    if (b.h > kRowLean * b.w) ++tall;
    if (b.w > kRowLean * b.h) ++wide;
  }
  if (wide > tall) return false;
  const std::vector<Box> bands = RowBands(marks);
  for (const Box& b : bands)
    if (b.h > kRowHeight * size || b.w < kRowWidth * b.h) return false;
  return !bands.empty();
}

// True when the image's ink (specks aside) stands in one band of rows wider than tall: a
// single row of text, which may be kanji whose parts lean either way.
bool SingleRow(Pix* image) {
  int size = 0;
  const std::vector<Box> bands = RowBands(TextMarks(image, &size));
  return bands.size() == 1 && bands[0].w >= kRowWidth * bands[0].h;
}

void ReadStackedDeviations(Engine& e, Pix* image, Pix* lines, const YndRecogParam& param, std::vector<TextLine>& found,
                           int dx, int dy);

// The words of a read that are values: digits with at most signs, points and degree signs.
// Turned upside down a value reads as letters among digits ("60 +0.2" as "zor 09"), as
// surely as the right way up.
int ValueWords(const std::vector<TextLine>& lines) {
  int n = 0;
  for (const TextLine& line : lines)
    for (const Word& w : line.words) {
      bool digit = false, other = w.glyphs.empty();
      for (const Glyph& g : w.glyphs) {
        digit = digit || IsDigitGlyph(g);
        other = other || !(IsDigitGlyph(g) || g.utf8 == "." || g.utf8 == "+" || g.utf8 == "-" || g.utf8 == "\u00b1" ||
                           g.utf8 == "\u00b0");
      }
      n += digit && !other;
    }
  return n;
}

// A read of upright text is taken as it stands when its characters are this sure on the
// average and their boxes hold this share of the window's ink.
constexpr double kSureRead = 80;
constexpr double kCoveredRead = 0.8;

// Reads the image into the engine's lines, with the parameters' layout. Horizontal text
// (outside the column setting) that reads doubtfully as it stands, or leaves much of the
// window's ink unread, is read a quarter turn either way as well, and the read that is
// surest over the most ink is kept: a drawing's texts run up or down its sheet as often as
// across it. `margin` is the white the window was padded with on every side.
bool ReadWindow(Engine& e, Pix* image, int margin, Pix* ruled, const YndRecogParam& param) {
  const bool horizontal = param.style != 3, tryTurns = horizontal && param.dangumi == 0;
  // The read's worth: its characters' mean confidence times the share of ink they cover;
  // negative when Tesseract failed.
  const auto recognise = [&](Pix* pix, int quarter, std::vector<TextLine>* lines, bool* doubtful) {
    e.api->SetImage(pix);
    if (e.resolution > 0) e.api->SetSourceResolution(e.resolution);
    if (Read(e.api) != 0) return -1.0;
    std::unique_ptr<tesseract::ResultIterator> it(e.api->GetIterator());
    // Upright, the boxes go straight into the turned image; turned, they stay in the frame
    // they were read in and only each line's centre is taken back.
    const int dx = quarter == 0 ? e.readLeft : 0, dy = quarter == 0 ? e.readTop : 0;
    *lines = ReadLines(it.get(), dx, dy);
    it.reset();  // the symbol checks may read again
    if (horizontal) {
      TrimLeadingSpecks(pix, *lines, dx, dy);
      ReadPlusMinus(pix, *lines, dx, dy);
      ReadDecimalPoints(pix, *lines, dx, dy);
      ReadSlashedZeros(pix, *lines, dx, dy);
      ReadSymbolInk(e.api, pix, *lines, dx, dy);
    }
    // A turned read reads its stacked deviations too before it is weighed (the upright read's
    // are read once it is chosen).
    if (horizontal && quarter != 0) {
      const tesseract::PageSegMode mode = e.api->GetPageSegMode();
      Pix* turnedRuled = ruled ? pixRotateOrth(ruled, quarter) : nullptr;
      ReadStackedDeviations(e, pix, turnedRuled, param, *lines, dx, dy);
      pixDestroy(&turnedRuled);
      // The stacks' reader may be this read's own Tesseract.
      e.api->SetPageSegMode(mode);
      e.api->SetVariable("tessedit_char_whitelist", Whitelist(param.charMask).c_str());
    }
    const double sureness = Sureness(*lines), coverage = Coverage(pix, *lines, dx, dy);
    if (doubtful) *doubtful = sureness < kSureRead || coverage < kCoveredRead;
    return sureness * coverage;
  };
  bool doubtful = false;
  double best = recognise(image, 0, &e.lines, &doubtful);
  if (best < 0) return false;
  // Japanese read as a block loses or misreads words of a lone row now and then (the first
  // word of "継電器 接点図" left out, then the rest read a quarter turned): a lone row is read
  // again as one line, as the row it is, and the worthier read kept. A line needs no layout
  // analysis and so no margin: the window is read as it was handed over, for the models read
  // some faces differently with a few pixels more white around them.
  if (tryTurns && param.mode != 2 && SingleRow(image)) {
    const int w = pixGetWidth(image) - 2 * margin, h = pixGetHeight(image) - 2 * margin;
    Box* inside = w > 0 && h > 0 ? boxCreate(margin, margin, w, h) : nullptr;
    Pix* window = inside ? pixClipRectangle(image, inside, nullptr) : nullptr;
    boxDestroy(&inside);
    if (window) {
      const tesseract::PageSegMode mode = e.api->GetPageSegMode();
      e.api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
      e.readLeft += margin, e.readTop += margin;
      std::vector<TextLine> row;
      bool rowDoubtful = false;
      const double worth = recognise(window, 0, &row, &rowDoubtful);
      e.readLeft -= margin, e.readTop -= margin;
      e.api->SetPageSegMode(mode);
      pixDestroy(&window);
      if (worth > best) {
        best = worth;
        e.lines = std::move(row);
        doubtful = rowDoubtful;
      }
    }
  }
  // Rows of upright text read doubtfully stay upright: a turned read of them may cover more
  // ink and read surer, and wrong (a ruled parts list, "設計" read as one turned kanji).
  if (!tryTurns || !doubtful || UprightRows(image)) return true;
  // Of the two turned reads, the one with more values is the right way up; with as many, the
  // worthier one. It is taken when it is worth more than the upright read.
  std::vector<TextLine> turnedLines[2];
  double worth[2] = {-1, -1};
  for (const int k : {0, 1}) {
    Pix* turned = pixRotateOrth(image, k == 0 ? 3 : 1);
    worth[k] = turned ? recognise(turned, k == 0 ? 3 : 1, &turnedLines[k], nullptr) : -1;
    pixDestroy(&turned);
    if (worth[k] < 0) return false;
  }
  const int values[2] = {ValueWords(turnedLines[0]), ValueWords(turnedLines[1])};
  const int k = values[0] != values[1] ? (values[1] > values[0] ? 1 : 0) : (worth[1] > worth[0] ? 1 : 0);
  if (worth[k] > best) {
    e.lines = std::move(turnedLines[k]);
    e.quarter = k == 0 ? 3 : 1;
  }
  return true;
}

// True when the image's column x holds no ink from row top to row bottom.
bool BlankColumn(Pix* image, int x, int top, int bottom) {
  const l_uint32* data = pixGetData(image);
  const int wpl = pixGetWpl(image);
  for (int y = top; y <= bottom; ++y)
    if (GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x)) return false;
  return true;
}

// A line's box: its characters' boxes. The line holds a character.
void FitLineBox(TextLine& line) {
  const Glyph& first = line.words.front().glyphs.front();
  line.left = first.left, line.top = first.top, line.right = first.right, line.bottom = first.bottom;
  for (const Word& word : line.words)
    for (const Glyph& g : word.glyphs) {
      line.left = std::min(line.left, g.left);
      line.top = std::min(line.top, g.top);
      line.right = std::max(line.right, g.right);
      line.bottom = std::max(line.bottom, g.bottom);
    }
}

// Japanese text runs on without spaces, and Tesseract takes a row of title-block words for
// one: upright lines are cut between two characters, one of them Japanese, where blank
// paper wider than the line's Japanese characters are high stands between them (a
// full-width space or more), while a space before a value ("尺度 1:2") is narrower.
constexpr double kSeparateJapanese = 1.0;

void CutAtBlankPaper(Engine& e, Pix* image) {
  const int w = pixGetWidth(image), h = pixGetHeight(image);
  std::vector<TextLine> out;
  for (TextLine& line : e.lines) {
    std::vector<int> heights, japanese;  // of every character, of the Japanese ones
    for (const Word& word : line.words)
      for (const Glyph& g : word.glyphs) {
        heights.push_back(g.bottom - g.top + 1);
        if (IsCjk(FirstCodePoint(g.utf8))) japanese.push_back(g.bottom - g.top + 1);
      }
    if (heights.empty()) continue;
    if (!japanese.empty()) heights = std::move(japanese);
    std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
    const double limit = kSeparateJapanese * heights[heights.size() / 2];
    const int top = std::max(line.top - e.readTop, 0), bottom = std::min(line.bottom - e.readTop, h - 1);
    // True when blank paper wider than the limit lies between the two characters' middles.
    const auto apart = [&](const Glyph& a, const Glyph& b) {
      const int from = std::max((a.left + a.right) / 2 - e.readLeft, 0);
      const int to = std::min((b.left + b.right) / 2 - e.readLeft, w - 1);
      int run = 0;
      for (int x = from; x <= to; ++x) {
        run = BlankColumn(image, x, top, bottom) ? run + 1 : 0;
        if (run > limit) return true;
      }
      return false;
    };
    TextLine piece;
    const Glyph* last = nullptr;
    for (Word& word : line.words) {
      Word part;
      for (Glyph& g : word.glyphs) {
        if (last && (IsCjk(FirstCodePoint(g.utf8)) || IsCjk(FirstCodePoint(last->utf8))) && apart(*last, g)) {
          if (!part.glyphs.empty()) piece.words.push_back(std::move(part));
          part = Word{};
          out.push_back(std::move(piece));
          piece = TextLine{};
        }
        part.glyphs.push_back(g);
        last = &g;
      }
      if (!part.glyphs.empty()) piece.words.push_back(std::move(part));
    }
    if (!piece.words.empty()) out.push_back(std::move(piece));
  }
  for (TextLine& line : out) FitLineBox(line);
  e.lines = std::move(out);
}

// The alphanumeric set: ASCII letters, digits and signs, and their full-width forms.
bool IsAlphanumericSet(char32_t c) { return (c >= 0x21 && c <= 0x7E) || (c >= 0xFF01 && c <= 0xFF5E); }
bool IsLetterOrDigit(char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Japanese models take Latin letters for the digits and kanji they know better ("SS400"
// after a kanji word read as "9400"): each run of the alphanumeric set in upright Japanese
// text, letters or digits among it, is read again by the English model alone over its own
// strip of the image.
constexpr double kSureAlphanumeric = 60;

void ReadAlphanumericRuns(Engine& e, Pix* image, const YndRecogParam& param) {
  tesseract::TessBaseAPI* english = StartedTesseract(e, "eng", param.wordCheck == 0 ? 0 : 1);
  if (!english) return;
  english->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  english->SetVariable("tessedit_char_whitelist", Whitelist(param.charMask).c_str());
  const int w = pixGetWidth(image), h = pixGetHeight(image);
  for (TextLine& line : e.lines)
    for (Word& word : line.words)
      for (std::size_t begin = 0; begin < word.glyphs.size();) {
        std::vector<Glyph>& g = word.glyphs;
        std::size_t end = begin;
        bool letters = false;
        while (end < g.size() && IsAlphanumericSet(FirstCodePoint(g[end].utf8))) {
          letters = letters || IsLetterOrDigit(FirstCodePoint(g[end].utf8));
          ++end;
        }
        if (end == begin || !letters) {
          begin = std::max(end, begin + 1);
          continue;
        }
        // The run's strip: the line's height, between the widest blank gaps that part it from
        // its neighbours (their boxes may stop short of their ink).
        const int height = line.bottom - line.top + 1;
        const int top = std::max(line.top - e.readTop - height / 8, 0);
        const int bottom = std::min(line.bottom - e.readTop + height / 8, h - 1);
        const auto widestGap = [&](int from, int to) {  // its first and last column; none: {-1, -1}
          std::pair<int, int> best{-1, -1};
          for (int x = std::max(from, 0), run = 0; x <= std::min(to, w - 1); ++x) {
            run = BlankColumn(image, x, top, bottom) ? run + 1 : 0;
            if (run > best.second - best.first + 1 || (run > 0 && best.first < 0)) best = {x - run + 1, x};
          }
          return best;
        };
        const auto middle = [&](const Glyph& c) { return (c.left + c.right) / 2 - e.readLeft; };
        int left = g[begin].left - e.readLeft - height / 4, right = g[end - 1].right - e.readLeft + height / 4;
        if (begin > 0)
          if (const auto gap = widestGap(middle(g[begin - 1]), middle(g[begin])); gap.first >= 0) left = gap.first;
        if (end < g.size())
          if (const auto gap = widestGap(middle(g[end - 1]), middle(g[end])); gap.first >= 0) right = gap.second;
        left = std::max(left, 0);
        right = std::min(right, w - 1);
        if (right <= left || bottom <= top) {
          begin = end;
          continue;
        }
        Box* box = boxCreate(left, top, right - left + 1, bottom - top + 1);
        Pix* strip = pixClipRectangle(image, box, nullptr);
        boxDestroy(&box);
        Pix* rimmed =
            strip ? pixAddBlackOrWhiteBorder(strip, height / 2, height / 2, height / 2, height / 2, L_GET_WHITE_VAL)
                  : nullptr;
        pixDestroy(&strip);
        std::vector<Glyph> read;
        if (rimmed) {
          english->SetImage(rimmed);
          if (e.resolution > 0) english->SetSourceResolution(e.resolution);
          if (Read(english) == 0) {
            std::unique_ptr<tesseract::ResultIterator> it(english->GetIterator());
            for (TextLine& l : ReadLines(it.get(), e.readLeft + left - height / 2, e.readTop + top - height / 2))
              for (Word& rw : l.words) read.insert(read.end(), rw.glyphs.begin(), rw.glyphs.end());
          }
        }
        // The English read replaces the run when it is sure, of the set, and surer than the
        // Japanese read of the run.
        double english = 0, japanese = 0;
        for (const Glyph& r : read) english += r.confidence;
        for (std::size_t k = begin; k < end; ++k) japanese += g[k].confidence;
        english /= std::max<double>(1, static_cast<double>(read.size()));
        japanese /= static_cast<double>(end - begin);
        const bool sure = !read.empty() && english >= kSureAlphanumeric && english > japanese &&
                          std::all_of(read.begin(), read.end(),
                                      [](const Glyph& r) { return IsAlphanumericSet(FirstCodePoint(r.utf8)); });
        pixDestroy(&rimmed);
        if (sure) {
          g.erase(g.begin() + static_cast<std::ptrdiff_t>(begin), g.begin() + static_cast<std::ptrdiff_t>(end));
          g.insert(g.begin() + static_cast<std::ptrdiff_t>(begin), read.begin(), read.end());
          end = begin + read.size();
        }
        begin = end;
      }
}

// A dimension's deviations stand beside its value, two small values one over the other
// ("50" with "+0.1" over "-0.05"): read as a row, the upper one runs into the value's line or
// is lost. A stacked pair is two marks no taller than kStackSmall and no shorter than
// kStackLeast of the value's digits, one over the other with white between them no higher
// than kStackGap of the taller, within kStackReach of the value's height after the value's
// last mark, beside its height. Small marks run on from the pair to the right while they stand
// closer than a small mark's height.
constexpr double kStackSmall = 0.8;
constexpr double kStackLeast = 0.35;
constexpr double kStackGap = 0.5;
constexpr double kStackReach = 3.0;

// A stack's ink in the image: its columns, the rows of its upper and lower values.
struct Stack {
  int left = 0, right = 0, top = 0, split = 0, bottom = 0;  // split: the lower value's first row
};

std::vector<Stack> FindStacks(Pix* image) {
  const std::vector<Box> marks = MarkBoxes(image);
  const auto right = [](const Box& b) { return b.x + b.w - 1; };
  const auto foot = [](const Box& b) { return b.y + b.h - 1; };
  std::vector<Stack> out;
  std::vector<const Box*> after;
  for (const Box& v : marks) {
    const auto beside = [&](const Box& b) { return b.y <= foot(v) && foot(b) >= v.y; };
    const auto small = [&](const Box& b) { return b.h <= kStackSmall * v.h; };
    // The small marks after the value, up to the first larger mark beside it.
    int stop = INT_MAX;
    for (const Box& b : marks)
      if (b.x > right(v) && !small(b) && beside(b)) stop = std::min(stop, b.x);
    after.clear();
    for (const Box& b : marks)
      if (b.x > right(v) && b.x < stop && small(b)) after.push_back(&b);
    int upperFoot = INT_MIN, lowerTop = INT_MAX, last = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    const auto stacked = [&](const Box& b) {
      return b.x <= right(v) + kStackReach * v.h && b.h >= kStackLeast * v.h && beside(b);
    };
    std::vector<const Box*> pairable;
    std::copy_if(after.begin(), after.end(), std::back_inserter(pairable), [&](const Box* b) { return stacked(*b); });
    for (const Box* a : pairable)
      for (const Box* b : pairable) {
        if (a == b) continue;
        const int white = b->y - foot(*a) - 1;
        if (white < 1 || white > kStackGap * std::max(a->h, b->h) ||
            std::min(right(*a), right(*b)) < std::max(a->x, b->x))
          continue;
        upperFoot = std::max(upperFoot, foot(*a)), lowerTop = std::min(lowerTop, b->y);
        last = std::max({last, right(*a), right(*b)});
        top = std::min(top, a->y), bottom = std::max(bottom, foot(*b));
      }
    if (last == INT_MIN || upperFoot >= lowerTop) continue;
    // The values' other marks (signs, points, the last digits): in the stack's rows, running
    // on to the right.
    const int reach = (bottom - top + 1) / 4, step = lowerTop - upperFoot + (bottom - top + 1) / 2;
    for (bool grew = true; grew;) {
      grew = false;
      for (const Box* b : after)
        if (b->y >= top - reach && foot(*b) <= bottom + reach && right(*b) > last && b->x <= last + step)
          last = right(*b), grew = true;
    }
    out.push_back({right(v) + 1, last, top, (upperFoot + lowerTop + 1) / 2, bottom});
  }
  return out;
}

// True when the mark (x, y, w, h) of the image is a plus sign: away from its middle rows every
// row holds one run of ink about its middle, and away from its middle columns every column
// does ("4", read for a plus by the models, has rows of two runs and a stem off its middle).
bool PlusShaped(Pix* image, const Box& m) {
  if (m.w < 3 || m.h < 3 || 2 * m.w < m.h || 2 * m.h < m.w) return false;
  const l_uint32* data = pixGetData(image);
  const int wpl = pixGetWpl(image);
  const auto ink = [&](int x, int y) { return GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x) != 0; };
  // Runs of ink along a row (across) or a column: one, centred within a fifth of the extent.
  const auto oneCentredRun = [&](bool across, int at) {
    const int n = across ? m.w : m.h;
    int runs = 0, first = -1, last = -1;
    bool in = false;
    for (int i = 0; i < n; ++i) {
      const bool on = across ? ink(m.x + i, at) : ink(at, m.y + i);
      if (on && !in) ++runs, first = first < 0 ? i : first;
      if (on) last = i;
      in = on;
    }
    if (runs == 0) return true;  // a white row above or below the bar is the stroke's gap
    return runs == 1 && std::abs((first + last) - (n - 1)) <= 2 * n / 5 && last - first + 1 <= n / 2;
  };
  int wideRows = 0, wideColumns = 0;
  for (int y = m.y; y < m.y + m.h; ++y)
    if (!oneCentredRun(true, y)) ++wideRows;
  for (int x = m.x; x < m.x + m.w; ++x)
    if (!oneCentredRun(false, x)) ++wideColumns;
  // The bar and the stem: the few rows and columns that run wide.
  return wideRows <= std::max(2, m.h / 3) && wideColumns <= std::max(2, m.w / 3);
}

// A deviation reads as a number: a sign and digits with at most one point, or "0" alone,
// unsigned only when zero; a zero starts no longer whole part ("-07" is "-0.07" with its point
// lost).
bool DeviationShaped(const std::string& text) {
  std::size_t i = 0;
  const bool sign = !text.empty() && (text[0] == '+' || text[0] == '-');
  i += sign;
  if (i + 1 < text.size() && text[i] == '0' && text[i + 1] >= '0' && text[i + 1] <= '9') return false;
  bool point = false, digits = false, nonzero = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point && digits && i + 1 < text.size()) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digits = true;
    nonzero = nonzero || c != '0';
  }
  return digits && (sign || !nonzero);
}

// The sign of a deviation from its ink where the model dropped it or took it for a digit:
// the first mark of the strip (x0 to x1, y0 to y1 of the image) before the first character
// read, or under it when that is a "4", "t" or "+", becomes "-" when it is a flat bar and "+"
// when it is a plus. (dx, dy) is where the image's corner lies in the boxes' frame.
void ReadDeviationSign(Pix* image, int x0, int y0, int x1, int y1, TextLine& line, int dx, int dy) {
  if (line.words.empty() || line.words.front().glyphs.empty()) return;
  Box* box = boxCreate(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
  Pix* strip = box ? pixClipRectangle(image, box, nullptr) : nullptr;
  boxDestroy(&box);
  if (!strip) return;
  std::vector<Box> marks = MarkBoxes(strip);
  pixDestroy(&strip);
  std::sort(marks.begin(), marks.end(), [](const Box& a, const Box& b) { return a.x < b.x; });
  int tallest = 0;
  for (const Box& m : marks) tallest = std::max(tallest, m.h);
  // The first mark of some size: specks and a stray point before the sign aside.
  const auto first = std::find_if(marks.begin(), marks.end(), [&](const Box& m) { return 3 * m.w >= tallest; });
  if (first == marks.end()) return;
  Box m = *first;
  m.x += x0, m.y += y0;
  std::vector<Glyph>& glyphs = line.words.front().glyphs;
  Glyph& g = glyphs.front();
  const bool before = m.x + m.w - 1 + dx < g.left + (g.right - g.left) / 3;
  const bool readFor = g.utf8 == "4" || g.utf8 == "t" || g.utf8 == "+";
  if (!before && !(readFor && m.x + dx <= g.right && m.x + m.w - 1 + dx >= g.left)) return;
  const bool bar = m.h <= tallest / 4 + 1 && m.w >= 2 * m.h && m.y + m.h - 1 < y0 + tallest;
  std::string sign = bar ? "-" : PlusShaped(image, m) ? "+" : "";
  if (sign.empty()) return;
  if (!before) {
    g.utf8 = sign;
    return;
  }
  Glyph read;
  read.utf8 = sign;
  read.left = m.x + dx, read.top = m.y + dy, read.right = m.x + m.w - 1 + dx, read.bottom = m.y + m.h - 1 + dy;
  read.confidence = g.confidence;
  if (g.utf8 != "+" && g.utf8 != "-") glyphs.insert(glyphs.begin(), read);
}

// The digits of a strip (x0 to x1, y0 to y1 of the image): its marks at least half as tall as
// its tallest, the sign, the point and specks aside. The models drop a digit of a small value
// now and then ("-0.05" read as "-0.5"); a read with another count of digits is unsure.
std::ptrdiff_t DigitMarks(Pix* image, int x0, int y0, int x1, int y1) {
  Box* box = boxCreate(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
  Pix* strip = box ? pixClipRectangle(image, box, nullptr) : nullptr;
  boxDestroy(&box);
  if (!strip) return -1;
  const std::vector<Box> marks = MarkBoxes(strip);
  pixDestroy(&strip);
  int tallest = 0;
  for (const Box& m : marks) tallest = std::max(tallest, m.h);
  return std::count_if(marks.begin(), marks.end(), [&](const Box& m) {
    return 2 * m.h >= tallest && !PlusShaped(image, {m.x + x0, m.y + y0, m.w, m.h});
  });
}

// Reads each stack found in the upright window's image on its own: the upper and the lower
// value each as a line of the English model (signs, digits and points only), in place of what
// the window's read made of their ink, when both read surely as deviations. A stack that does
// not read so beside a value read as digits is left out: the value stands alone rather than
// run together with its deviations into another number ("50" with "+0.1" over "-0.05" read as
// "50.005"), and the user adds them. The reads go into `found`, whose boxes have the image's
// corner at (dx, dy). `lines` holds the ink taken out of the image as lines
// (null when none): a stack a line runs through has lost the strokes under the line (a "0"
// the extension line of the row above crosses goes whole, and "+0.1" reads "+1"), so it is unsure.
void ReadStackedDeviations(Engine& e, Pix* image, Pix* lines, const YndRecogParam& param, std::vector<TextLine>& found,
                           int dx, int dy) {
  const std::vector<Stack> stacks = FindStacks(image);
  if (stacks.empty()) return;
  tesseract::TessBaseAPI* english = StartedTesseract(e, "eng", param.wordCheck == 0 ? 0 : 1);
  if (!english) return;
  english->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  english->SetVariable("tessedit_char_whitelist", " +-.0123456789");
  for (const Stack& s : stacks) {
    std::vector<TextLine> read;
    l_int32 crossed = 0;
    if (lines) {
      Box* box = boxCreate(s.left, s.top, s.right - s.left + 1, s.bottom - s.top + 1);
      if (box) pixCountPixelsInRect(lines, box, &crossed, nullptr);
      boxDestroy(&box);
    }
    for (const auto& [from, to] : {std::pair(s.top, s.split - 1), std::pair(s.split, s.bottom)}) {
      if (crossed > 0) break;
      const int rim = std::max(4, (to - from + 1) / 2);
      Box* box = boxCreate(s.left, from, s.right - s.left + 1, to - from + 1);
      Pix* strip = pixClipRectangle(image, box, nullptr);
      boxDestroy(&box);
      Pix* rimmed = strip ? pixAddBlackOrWhiteBorder(strip, rim, rim, rim, rim, L_GET_WHITE_VAL) : nullptr;
      pixDestroy(&strip);
      TextLine line;
      if (rimmed) {
        english->SetImage(rimmed);
        if (e.resolution > 0) english->SetSourceResolution(e.resolution);
        if (Read(english) == 0) {
          std::unique_ptr<tesseract::ResultIterator> it(english->GetIterator());
          for (TextLine& l : ReadLines(it.get(), dx + s.left - rim, dy + from - rim))
            line.words.insert(line.words.end(), l.words.begin(), l.words.end());
        }
      }
      pixDestroy(&rimmed);
      // One number: the words of the strip run together.
      for (std::size_t k = 1; k < line.words.size(); ++k)
        line.words[0].glyphs.insert(line.words[0].glyphs.end(), line.words[k].glyphs.begin(),
                                    line.words[k].glyphs.end());
      line.words.resize(std::min<std::size_t>(line.words.size(), 1));
      std::vector<TextLine> one(1, std::move(line));
      ReadDecimalPoints(image, one, dx, dy);
      ReadSlashedZeros(image, one, dx, dy);
      ReadDeviationSign(image, s.left, from, s.right, to, one[0], dx, dy);
      double sure = 0;
      std::string text;
      for (const Word& w : one[0].words)
        for (const Glyph& g : w.glyphs) sure += g.confidence, text += g.utf8;
      if (!DeviationShaped(text) ||
          DigitMarks(image, s.left, from, s.right, to) !=
              std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          sure / static_cast<double>(text.size()) < kSureAlphanumeric)
        break;
      FitLineBox(one[0]);
      read.push_back(std::move(one[0]));
    }
    // What the window's read made of the stack's ink: the characters that start in it.
    const int left = dx + s.left, right = dx + s.right;
    const int top = dy + s.top, bottom = dy + s.bottom;
    const auto inStack = [&](const Glyph& g) {
      const int y = (g.top + g.bottom) / 2;
      return g.left >= left && g.left <= right && y >= top && y <= bottom;
    };
    if (read.size() != 2) {
      // Unsure: the stack goes only beside a value read as digits, and only when the window
      // read no Japanese over it (the strokes of a kanji stand stacked too).
      bool value = false, latin = true;
      for (const TextLine& line : found)
        for (const Word& w : line.words)
          for (const Glyph& g : w.glyphs) {
            if (inStack(g))
              latin = latin && !IsCjk(FirstCodePoint(g.utf8));
            else if (IsDigitGlyph(g) && g.right >= left - (bottom - top) && g.left < left && g.bottom >= top &&
                     g.top <= bottom)
              value = true;
          }
      if (!value || !latin) continue;
    }
    // The value's last character may have been given a box over the stack too; it ends
    // before the stack.
    for (TextLine& line : found) {
      for (Word& w : line.words) {
        std::erase_if(w.glyphs, inStack);
        for (Glyph& g : w.glyphs)
          if (g.left < left && g.right >= left && g.bottom >= top && g.top <= bottom) g.right = left - 1;
      }
      std::erase_if(line.words, [](const Word& w) { return w.glyphs.empty(); });
      if (!line.words.empty()) FitLineBox(line);
    }
    std::erase_if(found, [](const TextLine& l) { return l.words.empty(); });
    for (TextLine& line : read) found.push_back(std::move(line));
  }
}

// The boxes of the window's marks (its 8-connected pieces of ink) and the size of its
// characters: the largest mark's, specks and the odd long stroke aside (the ninth decile
// of the marks' sizes, a size being the larger of width and height); 0 without ink.
struct Marks {
  std::vector<Box> boxes;  // x, y, w, h
  double size = 0;
};

Marks MarksOf(Pix* window) {
  Marks out;
  Boxa* boxa = pixConnCompBB(window, 8);
  if (!boxa) return out;
  std::vector<int> sizes;
  for (int i = 0; i < boxaGetCount(boxa); ++i) {
    Box b{};
    boxaGetBoxGeometry(boxa, i, &b.x, &b.y, &b.w, &b.h);
    out.boxes.push_back(b);
    sizes.push_back(std::max(b.w, b.h));
  }
  boxaDestroy(&boxa);
  if (sizes.empty()) return out;
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() * 9 / 10), sizes.end());
  out.size = sizes[sizes.size() * 9 / 10];
  return out;
}

// A mark no larger either way than this share of the window's character size is a speck
// when it stands alone: further than this share of the character size from any larger mark.
constexpr double kSpeckSize = 0.15;
constexpr double kSpeckReach = 0.5;

// A colon set upright in a column of vertical writing stands in a full character's cell: its
// dots may lie further than the reach from the digits above and below it. Two small marks of
// about one size, one straight above the other and less than the reach apart, are a colon's
// dots when larger ink stands above them and below them within a character's size (twice the
// reach) down and the reach across (a narrow "1" stands off the middle); those not kept go
// into `out`. Lone specks seldom fall
// into such a pair. Horizontal text needs none of this: its colons stand by their digits.
void KeepColonDots(Pix* out, Pix* large, Pix* small, Pix* kept, int reach) {
  Pix* lost = pixSubtract(nullptr, small, kept);
  Boxa* lostBoxes = lost ? pixConnCompBB(lost, 8) : nullptr;
  Boxa* keptBoxes = lostBoxes ? pixConnCompBB(kept, 8) : nullptr;
  std::vector<Box> dots;  // the lost marks, then the kept ones
  for (Boxa* boxa : {lostBoxes, keptBoxes})
    for (int i = 0; boxa && i < boxaGetCount(boxa); ++i) {
      Box b{};
      boxaGetBoxGeometry(boxa, i, &b.x, &b.y, &b.w, &b.h);
      dots.push_back(b);
    }
  const std::size_t lostCount = lostBoxes ? static_cast<std::size_t>(boxaGetCount(lostBoxes)) : 0;
  boxaDestroy(&lostBoxes);
  boxaDestroy(&keptBoxes);
  const auto pair = [&](const Box& a, const Box& b) {
    const int sa = std::max(a.w, a.h), sb = std::max(b.w, b.h);
    const int gap = std::max(b.y - (a.y + a.h), a.y - (b.y + b.h));
    return 2 * sa >= sb && 2 * sb >= sa && a.x <= b.x + b.w - 1 && b.x <= a.x + a.w - 1 && gap >= 0 && gap <= reach;
  };
  // True when larger ink lies in the rectangle from (x0, y0) to (x1, y1), ends included.
  const auto inkIn = [&](int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    if (x1 < x0 || y1 < y0) return false;
    Box* box = boxCreate(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    Pix* part = box ? pixClipRectangle(large, box, nullptr) : nullptr;
    l_int32 empty = 1;
    if (part) pixZero(part, &empty);
    boxDestroy(&box);
    pixDestroy(&part);
    return !empty;
  };
  const auto between = [&](const Box& a, const Box& b) {
    const int x0 = std::min(a.x, b.x) - reach, x1 = std::max(a.x + a.w, b.x + b.w) - 1 + reach;
    const int top = std::min(a.y, b.y), bottom = std::max(a.y + a.h, b.y + b.h) - 1;
    return inkIn(x0, top - 2 * reach, x1, top - 1) && inkIn(x0, bottom + 1, x1, bottom + 2 * reach);
  };
  std::vector<bool> keep(lostCount, false);
  for (std::size_t i = 0; i < lostCount; ++i)
    for (std::size_t j = 0; j < dots.size() && !keep[i]; ++j) {
      if (j == i || !pair(dots[i], dots[j])) continue;
      if (between(dots[i], dots[j])) keep[i] = true;
      if (j < lostCount && keep[i]) keep[j] = true;
    }
  for (std::size_t i = 0; i < lostCount; ++i)
    if (keep[i])
      pixRasterop(out, dots[i].x, dots[i].y, dots[i].w, dots[i].h, PIX_SRC | PIX_DST, lost, dots[i].x, dots[i].y);
  pixDestroy(&lost);
}

// The window without its lone specks. Dots that belong to text (a decimal point, the dots of
// a kanji, a voicing mark) stand close to larger ink and stay; a speck in the open reaches
// Tesseract's line recogniser otherwise, which reads it as a mark or lets it turn the
// language of the word beside it ("設計" read as Latin letters). In `columns` of vertical
// writing an upright colon's dots stay too.
Pix* WithoutLoneSpecks(Pix* window, bool columns) {
  const Marks marks = MarksOf(window);
  const int limit = static_cast<int>(kSpeckSize * marks.size);
  if (limit < 1) return pixClone(window);
  const int reach = static_cast<int>(kSpeckReach * marks.size);
  Pix* large = pixSelectBySize(window, limit + 1, limit + 1, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr);
  Pix* near = large ? pixDilateBrick(nullptr, large, 2 * reach + 1, 2 * reach + 1) : nullptr;
  Pix* small = large ? pixSubtract(nullptr, window, large) : nullptr;
  Pix* seeds = near && small ? pixAnd(nullptr, small, near) : nullptr;
  Pix* kept = seeds ? pixSeedfillBinary(nullptr, seeds, small, 8) : nullptr;
  Pix* out = kept ? pixOr(nullptr, large, kept) : nullptr;
  if (out && columns) KeepColonDots(out, large, small, kept, reach);
  for (Pix** p : {&large, &near, &small, &seeds, &kept}) pixDestroy(p);
  return out;
}

// A column of vertical writing: the box of its ink, without specks, in the window.
struct Column {
  int left, top, right, bottom;
};

// Ink within this share of the character size of a column, across, belongs to it; marks no
// larger either way than this share make no column of their own (two specks run together
// stand larger than a lone one) but join one they stand by, bridging the gap in it that
// they fill (a colon's dots between two digits).
constexpr double kColumnGap = 0.5;
constexpr double kColumnMark = 0.25;
// Blank paper taller than this share of the character size, down a column, ends it: a
// full-width space or more parts two texts (a title block's second row of cells under its
// first), while the strokes of one character and the pitch between characters stand closer.
constexpr double kColumnBreak = 1.5;

// The window's columns: its marks gathered where they overlap across or stand closer than
// half a character (the strokes of one kanji stand apart) and lie less than a character
// apart down the page, small marks left out. A column is a run of characters, not a band
// of the window: a cell's word and the word of the cell under it are two columns. They come
// in the order vertical writing reads: rows of columns top to bottom (a column joins a row
// when its top lies above the bottom of the row's first column), right to left in a row.
std::vector<Column> FindColumns(Pix* window) {
  const Marks marks = MarksOf(window);
  std::vector<Column> ink;
  std::vector<bool> large;  // by mark, sorted as `ink`
  for (const Box& b : marks.boxes) ink.push_back({b.x, b.y, b.x + b.w - 1, b.y + b.h - 1});
  // Union of the marks that stand close both ways; the marks sorted by left end, so that the
  // search for partners stops at the first one too far right.
  std::sort(ink.begin(), ink.end(), [](const Column& a, const Column& b) { return a.left < b.left; });
  for (const Column& m : ink)
    large.push_back(std::max(m.right - m.left, m.bottom - m.top) + 1 > kColumnMark * marks.size);
  std::vector<std::size_t> parent(ink.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  const double across = kColumnGap * marks.size, down = kColumnBreak * marks.size;
  // Marks join through the box of their column so far: one kanji's strokes overlap the
  // column's span across even when they miss each other.
  std::vector<Column> box = ink;
  bool joined = true;
  while (joined) {
    joined = false;
    for (std::size_t i = 0; i < ink.size(); ++i)
      for (std::size_t j = i + 1; j < ink.size(); ++j) {
        const std::size_t a = root(i), b = root(j);
        if (a == b || (!large[a] && !large[b])) continue;
        const Column &p = box[a], &q = box[b];
        // A small mark joins only a column whose span across it lies in, and stretches none sideways
        // towards its neighbour.
        const double reach = large[a] && large[b] ? across : 0;
        const bool nearAcross = q.left <= p.right + reach && p.left <= q.right + reach;
        const bool nearDown = q.top <= p.bottom + down && p.top <= q.bottom + down;
        if (!nearAcross || !nearDown) continue;
        parent[b] = a;
        large[a] = large[a] || large[b];
        box[a] = {std::min(p.left, q.left), std::min(p.top, q.top), std::max(p.right, q.right),
                  std::max(p.bottom, q.bottom)};
        joined = true;
      }
  }
  std::vector<Column> out;
  for (std::size_t i = 0; i < ink.size(); ++i)
    if (root(i) == i && large[i]) out.push_back(box[i]);
  std::stable_sort(out.begin(), out.end(), [](const Column& a, const Column& b) { return a.top < b.top; });
  for (std::size_t row = 0; row < out.size();) {
    std::size_t end = row + 1;
    while (end < out.size() && out[end].top <= out[row].bottom) ++end;
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(row), out.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Column& a, const Column& b) { return a.left > b.left; });
    row = end;
  }
  return out;
}

// The boxes Tesseract gives the characters of a column read as a line follow their ink only
// roughly (one may span the column): the characters share the column's height in equal
// cells, top to bottom, as the even pitch of vertical writing sets them, each cell shrunk to
// the ink inside it. The boxes land in the frame where the window's corner is (left, top).
void PlaceInCells(Pix* window, const Column& c, TextLine& column, int left, int top) {
  std::size_t count = 0;
  for (const Word& w : column.words) count += w.glyphs.size();
  const double cell = static_cast<double>(c.bottom - c.top + 1) / static_cast<double>(count);
  const l_uint32* data = pixGetData(window);
  const int wpl = pixGetWpl(window);
  std::size_t k = 0;
  for (Word& w : column.words)
    for (Glyph& g : w.glyphs) {
      const int top0 = c.top + static_cast<int>(std::lround(static_cast<double>(k) * cell));
      const int bottom0 = c.top + static_cast<int>(std::lround(static_cast<double>(++k) * cell)) - 1;
      int inkLeft = c.right + 1, inkRight = c.left - 1, inkTop = bottom0 + 1, inkBottom = top0 - 1;
      for (int y = top0; y <= bottom0; ++y)
        for (int x = c.left; x <= c.right; ++x) {
          if (!GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x)) continue;
          inkLeft = std::min(inkLeft, x);
          inkRight = std::max(inkRight, x);
          inkTop = std::min(inkTop, y);
          inkBottom = std::max(inkBottom, y);
        }
      if (inkLeft > inkRight) inkLeft = c.left, inkRight = c.right, inkTop = top0, inkBottom = bottom0;
      g.left = left + inkLeft, g.top = top + inkTop, g.right = left + inkRight, g.bottom = top + inkBottom;
    }
}

// A piece of a column's ink no larger either way than this share of the column's character
// size (its width, or its pieces' middle height when larger: a column of narrow digits) is a
// part of a character (a colon's dot, the dot of an "i").
constexpr double kPartOfCharacter = 0.35;

// The characters of a column's span (columns x0 to x1, rows y0 to y1 of the window) set
// side by side on a strip of their own, centred across it, a quarter of their height apart
// with a rim of half their height: their ink cut at blank rows, the small parts joined to
// each other (a colon) or else to their nearer neighbour; `placed` gets each character's box
// and its place on the strip. Null without ink.
struct StripPiece {
  int top, bottom, left, right;  // in the window
  int at;                        // its left end on the strip
};

Pix* UprightStrip(Pix* window, int x0, int x1, int y0, int y1, std::vector<StripPiece>* placed) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, pixGetWidth(window) - 1), y1 = std::min(y1, pixGetHeight(window) - 1);
  if (x1 < x0 || y1 < y0) return nullptr;
  struct Piece {
    int top, bottom, left, right;
    bool joined = false;
  };
  std::vector<Piece> pieces;
  const l_uint32* data = pixGetData(window);
  const int wpl = pixGetWpl(window);
  bool inPiece = false;
  for (int y = y0; y <= y1; ++y) {
    int left = x1 + 1, right = x0 - 1;
    for (int x = x0; x <= x1; ++x)
      if (GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x))
        left = std::min(left, x), right = std::max(right, x);
    if (left > right) {
      inPiece = false;
      continue;
    }
    if (!inPiece) pieces.push_back({y, y, left, right});
    Piece& p = pieces.back();
    p.bottom = y, p.left = std::min(p.left, left), p.right = std::max(p.right, right);
    inPiece = true;
  }
  if (pieces.empty()) return nullptr;
  std::vector<int> heights;
  for (const Piece& p : pieces) heights.push_back(p.bottom - p.top + 1);
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
  const double part = kPartOfCharacter * std::max(x1 - x0 + 1, heights[heights.size() / 2]);
  const auto small = [&](const Piece& p) {
    return !p.joined && std::max(p.bottom - p.top + 1, p.right - p.left + 1) <= part;
  };
  const auto join = [](Piece& into, const Piece& p) {
    into = {std::min(into.top, p.top), std::max(into.bottom, p.bottom), std::min(into.left, p.left),
            std::max(into.right, p.right), true};
  };
  std::vector<Piece> merged;
  for (const Piece& p : pieces) {
    if (!merged.empty() && small(p) && (small(merged.back()) || merged.back().joined) &&
        std::max(merged.back().bottom - merged.back().top + 1, merged.back().right - merged.back().left + 1) <=
            2 * part)
      join(merged.back(), p);
    else
      merged.push_back(p);
  }
  for (std::size_t i = 0; i < merged.size() && merged.size() > 1;) {
    if (!small(merged[i])) {
      ++i;
      continue;
    }
    const int above = i > 0 ? merged[i].top - merged[i - 1].bottom : INT_MAX;
    const int below = i + 1 < merged.size() ? merged[i + 1].top - merged[i].bottom : INT_MAX;
    Piece& into = above <= below ? merged[i - 1] : merged[i + 1];
    join(into, merged[i]);
    merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(i));
  }
  int height = 0, width = 0;
  for (const Piece& p : merged) height = std::max(height, p.bottom - p.top + 1);
  const int gap = std::max(2, height / 4), rim = std::max(2, height / 2);
  for (const Piece& p : merged) width += p.right - p.left + 1 + gap;
  Pix* strip = pixCreate(width - gap + 2 * rim, height + 2 * rim, 1);
  if (!strip) return nullptr;
  int x = rim;
  placed->clear();
  for (const Piece& p : merged) {
    const int w = p.right - p.left + 1, h = p.bottom - p.top + 1;
    pixRasterop(strip, x, rim + (height - h) / 2, w, h, PIX_SRC, window, p.left, p.top);
    placed->push_back({p.top, p.bottom, p.left, p.right, x});
    x += w + gap;
  }
  return strip;
}

// The runs of inked rows, top to bottom, in a strip piece's box of the window.
int InkRuns(Pix* window, const StripPiece& p) {
  const l_uint32* data = pixGetData(window);
  const int wpl = pixGetWpl(window);
  int runs = 0;
  bool inRun = false;
  for (int y = p.top; y <= p.bottom; ++y) {
    bool ink = false;
    for (int x = p.left; x <= p.right && !ink; ++x) ink = GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x);
    runs += ink && !inRun;
    inRun = ink;
  }
  return runs;
}

// In Japanese and English, a column's runs of the alphanumeric set (letters or digits among
// them) are read again by the English model alone: their characters stand upright one under
// another, so they are set side by side on a strip of their own and read as one line. The
// vertical model's confidence in Latin letters it read upright says little, so a sure English
// read of the set replaces the run, each character at the ink it was read from. A column that the
// vertical model read as more than the set (upright Latin letters and digits taken for kana)
// is read whole that way too, when it read no kanji, and the English read replaces it when
// surer. (left, top) is
// where the window lies in the boxes' frame.
constexpr const char* kColumnValues = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-:./()+=%#&,'";

void ReadAlphanumericCells(Engine& e, Pix* window, TextLine& column, int left, int top, const YndRecogParam& param) {
  tesseract::TessBaseAPI* english = nullptr;
  std::vector<StripPiece> pieces;  // of the last strip read
  // The English read of the column's span from row `from` to row `to` (the boxes' frame) with
  // its characters in equal cells of the span, and their mean confidence; 0 when not sure.
  const auto readEnglish = [&](int from, int to, std::vector<Glyph>* read) {
    read->clear();
    pieces.clear();
    if (!english) english = StartedTesseract(e, "eng", param.wordCheck == 0 ? 0 : 1);
    Pix* strip = english ? UprightStrip(window, column.left - left, column.right - left, from - top, to - top, &pieces)
                         : nullptr;
    if (!strip) return 0.0;
    english->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    // A title block's values: no currency sign, which the model takes an upright "S" for.
    const std::string whitelist = Whitelist(param.charMask);
    english->SetVariable("tessedit_char_whitelist", whitelist.empty() ? kColumnValues : whitelist.c_str());
    english->SetImage(strip);
    if (e.resolution > 0) english->SetSourceResolution(e.resolution);
    if (Read(english) == 0) {
      std::unique_ptr<tesseract::ResultIterator> it(english->GetIterator());
      for (TextLine& l : ReadLines(it.get(), 0, 0))
        for (Word& rw : l.words) read->insert(read->end(), rw.glyphs.begin(), rw.glyphs.end());
    }
    pixDestroy(&strip);
    double sure = 0;
    for (const Glyph& r : *read) sure += r.confidence;
    sure /= std::max<double>(1, static_cast<double>(read->size()));
    if (read->empty() || sure < kSureAlphanumeric ||
        !std::all_of(read->begin(), read->end(),
                     [](const Glyph& r) { return IsAlphanumericSet(FirstCodePoint(r.utf8)); }) ||
        !std::any_of(read->begin(), read->end(),
                     [](const Glyph& r) { return IsLetterOrDigit(FirstCodePoint(r.utf8)); }))
      return 0.0;
    // Each character read goes to the box of the piece its middle lies on (the last piece
    // starting left of it).
    for (Glyph& r : *read) {
      const int middle = (r.left + r.right) / 2;
      const StripPiece* p = &pieces.front();
      for (const StripPiece& q : pieces)
        if (q.at <= middle) p = &q;
      r.left = left + p->left, r.right = left + p->right, r.top = top + p->top, r.bottom = top + p->bottom;
    }
    return sure;
  };
  // The pieces of the last strip read again one at a time, each as a single character, into
  // `read`; their mean confidence, 0 when some piece gave no one sure character of the set.
  const auto readPieces = [&](std::vector<Glyph>* read) {
    read->clear();
    english->SetPageSegMode(tesseract::PSM_SINGLE_CHAR);
    int tallest = 0;
    for (const StripPiece& p : pieces) tallest = std::max(tallest, p.bottom - p.top + 1);
    for (const StripPiece& p : pieces) {
      const int w = p.right - p.left + 1, h = p.bottom - p.top + 1, rim = std::max(2, h / 2);
      Pix* one = pixCreate(w + 2 * rim, h + 2 * rim, 1);
      if (!one) return 0.0;
      pixRasterop(one, rim, rim, w, h, PIX_SRC, window, p.left, p.top);
      english->SetImage(one);
      pixDestroy(&one);
      if (e.resolution > 0) english->SetSourceResolution(e.resolution);
      std::vector<Glyph> got;
      if (Read(english) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(english->GetIterator());
        for (TextLine& l : ReadLines(it.get(), 0, 0))
          for (Word& rw : l.words) got.insert(got.end(), rw.glyphs.begin(), rw.glyphs.end());
      }
      if (got.size() != 1 || got[0].confidence < kSureAlphanumeric || !IsAlphanumericSet(FirstCodePoint(got[0].utf8)))
        return 0.0;
      // A letter alone has no line to tell its case by where its small and capital forms are
      // alike: the tallest piece of the strip does (a capital "S" stands as tall as a digit).
      char& c = got[0].utf8[0];
      if (got[0].utf8.size() == 1 && std::strchr("cosuvwxzCOSUVWXZ", c))
        c = static_cast<char>(5 * h >= 4 * tallest ? std::toupper(c) : std::tolower(c));
      got[0].left = left + p.left, got[0].right = left + p.right, got[0].top = top + p.top,
      got[0].bottom = top + p.bottom;
      read->push_back(got[0]);
    }
    double sure = 0;
    for (const Glyph& r : *read) sure += r.confidence;
    return sure / std::max<double>(1, static_cast<double>(read->size()));
  };
  std::vector<Glyph*> g;
  double japanese = 0;
  for (Word& w : column.words)
    for (Glyph& c : w.glyphs) {
      g.push_back(&c);
      japanese += c.confidence;
    }
  if (g.empty()) return;
  japanese /= static_cast<double>(g.size());
  std::vector<Glyph> read;
  if (!std::all_of(g.begin(), g.end(), [](const Glyph* c) { return IsAlphanumericSet(FirstCodePoint(c->utf8)); })) {
    // A kanji read stays: the English model reads any two kanji as two letters ("尺度" as "RE").
    const auto kanji = [](const Glyph* c) {
      const char32_t u = FirstCodePoint(c->utf8);
      return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF);
    };
    if (std::none_of(g.begin(), g.end(), kanji) && readEnglish(column.top, column.bottom, &read) > japanese)
      column.words = {Word{std::move(read)}};
    return;
  }
  // The column is of the set: its runs holding a letter or digit.
  std::vector<std::vector<Glyph>> replaced(g.size());  // by a run's first glyph
  std::vector<bool> dropped(g.size(), false);
  for (std::size_t begin = 0; begin < g.size();) {
    std::size_t end = begin;
    bool letters = false;
    while (end < g.size() && IsAlphanumericSet(FirstCodePoint(g[end]->utf8))) {
      letters = letters || IsLetterOrDigit(FirstCodePoint(g[end]->utf8));
      ++end;
    }
    if (end == begin || !letters) {
      begin = std::max(end, begin + 1);
      continue;
    }
    // The span of the run's cells; the column's own ends where the run reaches them.
    const int from = begin == 0 ? column.top : g[begin]->top;
    const int to = end == g.size() ? column.bottom : g[end - 1]->bottom;
    if (readEnglish(from, to, &read) <= 0) {
      read.clear();
    } else {
      // Each piece of the strip is one upright character: a read that gives some piece none or
      // more than one misread the run ("A3" in a serif face read as "A838"). Such an English
      // read goes when the vertical model gave one character a piece; when both did, each
      // piece keeps the surer of the two readings (the English model takes a serif "S" standing
      // alone for a "5", the vertical model an upright "A3" for "Ho").
      const std::size_t length = end - begin;
      // A line read that gives the pieces more or fewer characters than there are ("SS400" at
      // 2.5 mm read as "8400", "A3" in a serif face as "A838") gives way to a read of each piece
      // on its own.
      if (read.size() != pieces.size()) {
        std::vector<Glyph> each;
        if (readPieces(&each) > 0) read = std::move(each);
      }
      if (length == pieces.size() && read.size() != pieces.size()) read.clear();
      if (length == pieces.size() && read.size() == pieces.size())
        for (std::size_t k = 0; k < length; ++k) {
          // Where one model reads a colon and the other a full stop, the ink tells: a colon's
          // piece is two dots one over the other (at 200 dpi a Mincho colon is read as a stop).
          const char32_t mine = FirstCodePoint(g[begin + k]->utf8), theirs = FirstCodePoint(read[k].utf8);
          const auto stop = [](char32_t u) { return u == '.' || u == 0xFF0E; };
          const auto colon = [](char32_t u) { return u == ':' || u == 0xFF1A; };
          if ((stop(mine) && colon(theirs)) || (colon(mine) && stop(theirs))) {
            if (colon(mine) == (InkRuns(window, pieces[k]) >= 2)) read[k].utf8 = g[begin + k]->utf8;
            continue;
          }
          if (g[begin + k]->confidence > read[k].confidence) {
            read[k].utf8 = g[begin + k]->utf8;
            read[k].confidence = g[begin + k]->confidence;
          }
        }
    }
    if (!read.empty()) {
      replaced[begin] = std::move(read);
      for (std::size_t k = begin + 1; k < end; ++k) dropped[k] = true;
    }
    begin = end;
  }
  // The runs read again go in for their first glyph; the rest of each such run goes.
  std::size_t k = 0;
  for (Word& w : column.words) {
    std::vector<Glyph> kept;
    for (Glyph& c : w.glyphs) {
      if (!replaced[k].empty())
        kept.insert(kept.end(), replaced[k].begin(), replaced[k].end());
      else if (!dropped[k])
        kept.push_back(c);
      ++k;
    }
    w.glyphs = std::move(kept);
  }
  std::erase_if(column.words, [](const Word& w) { return w.glyphs.empty(); });
  // Both models take an upright "1" standing alone for an "l" ("A1" read as "Al"): in a value
  // of capitals, digits and signs, with no small letter but "l", an "l" is a one.
  const auto small = [](const Glyph& c) {
    const char32_t u = FirstCodePoint(c.utf8);
    return (u >= 'a' && u <= 'z') || (u >= 0xFF41 && u <= 0xFF5A);
  };
  bool ones = false;
  for (const Word& w : column.words)
    for (const Glyph& c : w.glyphs) {
      if (!IsAlphanumericSet(FirstCodePoint(c.utf8)) || (small(c) && c.utf8 != "l")) return;
      ones = ones || c.utf8 == "l";
    }
  for (Word& w : column.words)
    for (Glyph& c : w.glyphs)
      if (ones && c.utf8 == "l") c.utf8 = "1";
}

// Reads a window of vertical writing a column at a time, into the engine's lines in the
// frame of the turned image; (left, top) is where the window lies there. Each column is cut
// to its ink with a thin white rim, turned a quarter counter-clockwise so that its text runs
// along a line, and read as one line as it stands: Tesseract's layout analysis of a vertical
// block drops a column of many-stroked kanji as noise (their strokes count as dots beside
// the column's estimated x-height), and which column it drops shifts with the white around
// the block.
// A column is taken as first read when every character of it is this sure.
constexpr double kSureColumn = 90;

// A page of this many dots per inch or fewer is of low resolution.
constexpr int kLowResolution = 200;

bool ReadColumns(Engine& e, Pix* window, int left, int top, const YndRecogParam& param) {
  e.lines.clear();
  e.api->SetPageSegMode(tesseract::PSM_RAW_LINE);
  // At 200 dpi and less the strokes of a Mincho face are hairlines a pixel thick, and the
  // vertical model misreads its characters surely (an upright "SS400" read as "S5400" or
  // dropped, "普通公差" as "湯通公差"): in Japanese and English, columns of a page of low
  // resolution are read with their ink a pixel thicker. Japanese alone is read as it stands:
  // there the thicker ink misreads about as many kanji as it mends.
  const bool thicken = param.mode == 3 && e.resolution > 0 && e.resolution <= kLowResolution;
  for (const Column& c : FindColumns(window)) {
    const int width = c.right - c.left + 1, height = c.bottom - c.top + 1;
    Box* box = boxCreate(c.left, c.top, width, height);
    Pix* cut = pixClipRectangle(window, box, nullptr);
    boxDestroy(&box);
    if (!cut) return false;
    // The column's words read with a rim of the given width, and the confidence of the least
    // sure of their characters; negative when Tesseract failed.
    const auto read = [&](int rim, std::vector<Word>* words) {
      Pix* rimmed = pixAddBlackOrWhiteBorder(cut, rim, rim, rim, rim, L_GET_WHITE_VAL);
      if (rimmed && thicken) {
        Pix* thick = pixDilateBrick(nullptr, rimmed, 2, 2);
        pixDestroy(&rimmed);
        rimmed = thick;
      }
      Pix* line = rimmed ? pixRotateOrth(rimmed, 3) : nullptr;
      pixDestroy(&rimmed);
      if (!line) return -1.0;
      e.api->SetImage(line);
      pixDestroy(&line);
      if (e.resolution > 0) e.api->SetSourceResolution(e.resolution);
      if (Read(e.api) != 0) return -1.0;
      std::unique_ptr<tesseract::ResultIterator> it(e.api->GetIterator());
      words->clear();
      double least = 100;
      for (TextLine& l : ReadLines(it.get(), 0, 0))
        for (Word& w : l.words) {
          for (const Glyph& g : w.glyphs) least = std::min<double>(least, g.confidence);
          words->push_back(std::move(w));
        }
      return words->empty() ? 0.0 : least;
    };
    // How the line recogniser takes a column's strokes shifts with the white around it: a
    // column with a doubtful character is read again with a wider rim, and the read whose
    // least sure character is surest kept.
    TextLine column;
    double best = -1;
    for (const int rim : {std::max(2, width / 8), width / 4, width / 2}) {
      std::vector<Word> words;
      const double sureness = read(rim, &words);
      if (sureness < 0) {
        pixDestroy(&cut);
        return false;
      }
      if (sureness > best) {
        best = sureness;
        column.words = std::move(words);
      }
      if (best >= kSureColumn) break;
    }
    pixDestroy(&cut);
    if (column.words.empty()) continue;
    column.left = left + c.left, column.top = top + c.top;
    column.right = left + c.right, column.bottom = top + c.bottom;
    PlaceInCells(window, c, column, left, top);
    if (param.mode == 3) ReadAlphanumericCells(e, window, column, left, top, param);
    if (!column.words.empty()) e.lines.push_back(std::move(column));
  }
  return true;
}

// Reads the window (its corner at (left, top) of the turned image) from `unlined`, the window
// without its lines, into the engine's lines.
bool ReadUnlined(Engine& e, Pix* window, Pix* unlined, int left, int top, int right, int bottom,
                 const YndRecogParam& param) {
  Pix* lines = unlined ? pixSubtract(nullptr, window, unlined) : nullptr;
  Pix* clipped = unlined ? WithoutLoneSpecks(unlined, param.style == 3) : nullptr;
  if (!clipped) {
    pixDestroy(&lines);
    return false;
  }
  e.quarter = 0;
  bool read = false;
  if (param.style == 3) {
    e.readLeft = left;
    e.readTop = top;
    e.readWidth = right - left + 1;
    e.readHeight = bottom - top + 1;
    read = ReadColumns(e, clipped, left, top, param);
  } else {
    // The region is read with a white margin of an eighth of an inch around it: a pick's
    // window hugs its ink, and Tesseract's layout analysis misses text that touches the edge.
    const int margin = e.resolution > 0 ? std::max(8, e.resolution / 8) : 32;
    // White in the image's own depth: 0 is white only in a one-bit image.
    Pix* padded = pixAddBlackOrWhiteBorder(clipped, margin, margin, margin, margin, L_GET_WHITE_VAL);
    if (padded) {
      e.readLeft = left - margin;
      e.readTop = top - margin;
      e.readWidth = pixGetWidth(padded);
      e.readHeight = pixGetHeight(padded);
      Pix* paddedLines =
          lines ? pixAddBlackOrWhiteBorder(lines, margin, margin, margin, margin, L_GET_WHITE_VAL) : nullptr;
      read = ReadWindow(e, padded, margin, paddedLines, param);
      if (read && e.quarter == 0) ReadStackedDeviations(e, padded, paddedLines, param, e.lines, e.readLeft, e.readTop);
      pixDestroy(&paddedLines);
      if (read && param.mode != 2 && e.quarter == 0) {
        CutAtBlankPaper(e, padded);
        ReadAlphanumericRuns(e, padded, param);
      }
      if (read && e.quarter == 0) FitGlyphsToLine(padded, e.lines, e.readLeft, e.readTop);
    }
    pixDestroy(&padded);
  }
  pixDestroy(&clipped);
  pixDestroy(&lines);
  return read;
}

// A character more than this share of whose box's ink is a cut line's is the line read as
// text; a kanji whose box took in the line beside it holds less.
constexpr double kCutLineShare = 0.5;

// True when the window (its corner at (left, top) of the turned image) holds lines it cuts
// short, the ink `unlined` holds and `uncut` does not, and its read took a quarter turn (a
// tall cut line among short rows makes them look turned), or its result (`horizontal` rows
// or columns, cleaned as it is handed out) holds nothing or a character that is a cut line.
bool ReadSpoiledByCutLines(const Engine& e, Pix* unlined, Pix* uncut, int left, int top, bool horizontal) {
  Pix* cut = pixSubtract(nullptr, unlined, uncut);
  l_int32 empty = 1;
  if (cut) pixZero(cut, &empty);
  bool any = false, onCut = false;
  std::vector<TextLine> result = !empty && e.quarter == 0 ? e.lines : std::vector<TextLine>{};
  CleanLines(result, horizontal);
  for (const TextLine& line : result)
    for (const Word& word : line.words)
      for (const Glyph& g : word.glyphs) {
        any = true;
        Box* box = boxCreate(g.left - left, g.top - top, g.right - g.left + 1, g.bottom - g.top + 1);
        l_int32 onLine = 0, ink = 0;
        if (box) pixCountPixelsInRect(cut, box, &onLine, nullptr), pixCountPixelsInRect(unlined, box, &ink, nullptr);
        boxDestroy(&box);
        onCut = onCut || onLine > kCutLineShare * ink;
      }
  pixDestroy(&cut);
  return !empty && (e.quarter != 0 || !any || onCut);
}

}  // namespace

Pix* TurnedImage() {
  Engine& e = State();
  if (!e.original) return nullptr;
  if (!e.turned) e.turned = Turned(e) ? TurnPage(e.original, TurnOf(e)) : pixClone(e.original);
  return e.turned;
}

void UnturnPoint(double x, double y, double* ox, double* oy) {
  const Engine& e = State();
  if (!e.original || !Turned(e)) {
    *ox = x;
    *oy = y;
    return;
  }
  const Turn t = TurnOf(e);
  const double X = x + 0.5 - t.tx, Y = y + 0.5 - t.ty;
  *ox = X * t.c - Y * t.s + t.cx - 0.5;
  *oy = X * t.s + Y * t.c + t.cy - 0.5;
}

}  // namespace ocrsys

using ocrsys::Engine;
using ocrsys::Fail;
using ocrsys::State;
using ocrsys::Succeed;

extern "C" {

std::int32_t YndInit(std::int32_t* error) {
  Engine& e = State();
  setMsgSeverity(L_SEVERITY_NONE);  // Leptonica reports through our results, not on stderr
  e.datapath = ocrsys::Datapath();
  e.initialised = ocrsys::HaveModel(e.datapath, "eng") && ocrsys::HaveModel(e.datapath, "jpn");
  return e.initialised ? Succeed(error) : Fail(error, kYndNoModel);
}

std::int32_t YndEnd() {
  Engine& e = State();
  // The started Tesseracts stay for the next start of the engine; only this session's state goes.
  if (e.api) e.api->Clear();
  e.api = nullptr;
  e.recognised = false;
  e.lines.clear();
  ocrsys::DropImage(e);
  YndUnloadUsrWrdDic();
  e.initialised = false;
  return 1;
}

std::int32_t YndLoadImage(const char* path, std::int16_t kind, std::uint16_t* page, std::int32_t, std::int32_t* error) {
  Engine& e = State();
  if (!e.initialised) return Fail(error, kYndNotInitialised);
  if (!path || kind != 1 || (page && *page != 0)) return Fail(error, kYndBadArgument);
  ocrsys::DropImage(e);
  e.recognised = false;
  const std::string native = qbase::NativePath(path).string();
  Pix* pix = pixRead(native.c_str());
  if (!pix) return Fail(error, kYndUnreadable);
  if (pixGetDepth(pix) != 1) {
    Pix* bilevel = pixConvertTo1(pix, 128);
    pixDestroy(&pix);
    if (!bilevel) return Fail(error, kYndUnreadable);
    pix = bilevel;
  }
  e.original = pix;
  e.resolution = std::max(pixGetXRes(pix), pixGetYRes(pix));
  return Succeed(error);
}

std::int32_t YndSkewImage(double angle, std::int32_t, std::int32_t* error) {
  Engine& e = State();
  if (!e.initialised) return Fail(error, kYndNotInitialised);
  if (!e.original) return Fail(error, kYndNoImage);
  if (!std::isfinite(angle)) return Fail(error, kYndBadArgument);
  if (angle != 0) {
    e.turn = std::fmod(e.turn + angle, 360.0);
    pixDestroy(&e.turned);  // turned once, from the original, when next needed
  }
  return Succeed(error);
}

std::int32_t YndRecog(std::int16_t kind, const YndRecogParam* param, std::int32_t, std::int32_t* error) {
  Engine& e = State();
  if (!e.initialised) return Fail(error, kYndNotInitialised);
  if (kind != 1 || !param) return Fail(error, kYndBadArgument);
  Pix* image = ocrsys::TurnedImage();
  if (!image) return Fail(error, e.original ? kYndEngineFailed : kYndNoImage);
  e.recognised = false;

  const std::string language = ocrsys::Language(*param);
  for (std::size_t from = 0; from <= language.size();) {
    const std::size_t plus = std::min(language.find('+', from), language.size());
    if (!ocrsys::HaveModel(e.datapath, language.substr(from, plus - from))) return Fail(error, kYndNoModel);
    from = plus + 1;
  }
  // Asked before Tesseract starts: the first start of the Japanese models takes long.
  e.cancelled = e.progress && e.progress(0, e.progressUser) == 0;
  if (e.cancelled) return Fail(error, kYndCancelled);
  e.api = ocrsys::StartedTesseract(e, language, param->wordCheck == 0 ? 0 : 1);
  if (!e.api) return Fail(error, kYndNoModel);

  // Drawings carry separate texts scattered over the window: alphanumeric text is read as
  // sparse text, each text found on its own. Japanese is read as one block (sparse layout
  // takes the separate parts of a kanji for texts of their own) and cut into its texts
  // afterwards; the column setting reads a page; vertical writing is read column by column.
  tesseract::PageSegMode mode = param->mode == 2 ? tesseract::PSM_SPARSE_TEXT : tesseract::PSM_SINGLE_BLOCK;
  if (param->dangumi != 0) mode = tesseract::PSM_AUTO;
  e.api->SetPageSegMode(mode);
  e.api->SetVariable("tessedit_char_whitelist", ocrsys::Whitelist(param->charMask).c_str());
  const int w = pixGetWidth(image), h = pixGetHeight(image);
  // The block is packed: its fields are read by value, never bound to references.
  const int left = std::clamp(static_cast<int>(param->left), 0, w - 1);
  const int top = std::clamp(static_cast<int>(param->top), 0, h - 1);
  const int right = std::clamp(static_cast<int>(param->right), 0, w - 1);
  const int bottom = std::clamp(static_cast<int>(param->bottom), 0, h - 1);
  if (right < left || bottom < top) return Fail(error, kYndBadArgument);
  Box* region = boxCreate(left, top, right - left + 1, bottom - top + 1);
  Pix* window = pixClipRectangle(image, region, nullptr);
  // Lines are not text: the window's long straight strokes go before its specks are told.
  Pix* unlined = window ? ocrsys::WithoutLines(image, region, e.resolution, false) : nullptr;
  // Without the lines the window cuts short as well, measured over the page around it; a
  // window of the whole page cuts none.
  const bool wholePage = left == 0 && top == 0 && right == w - 1 && bottom == h - 1;
  Pix* uncut = unlined && !wholePage ? ocrsys::WithoutLines(image, region, e.resolution, true) : nullptr;
  boxDestroy(&region);
  bool read = unlined && ocrsys::ReadUnlined(e, window, unlined, left, top, right, bottom, *param);
  // A line the window cuts short stays unless it spoils the read: read as characters of its
  // own ("|", "cy"), swallowing the text beside it (nothing read) or turning it ("重量" read
  // as "面" and "間"). Standing as tall as the window, it makes Tesseract's row taller than
  // the text's ink, which reads some kanji surer ("重量", not "車量").
  if (read && uncut && ocrsys::ReadSpoiledByCutLines(e, unlined, uncut, left, top, param->style != 3))
    read = ocrsys::ReadUnlined(e, window, uncut, left, top, right, bottom, *param);
  for (Pix** p : {&window, &unlined, &uncut}) pixDestroy(p);
  if (e.cancelled) {
    e.cancelled = false;
    e.lines.clear();
    return Fail(error, kYndCancelled);
  }
  if (!read) return Fail(error, kYndEngineFailed);
  e.param = *param;
  e.recognised = true;
  return Succeed(error);
}

std::int32_t YndSetProgress(YndProgressProc proc, void* user, std::int32_t* error) {
  Engine& e = State();
  e.progress = proc;
  e.progressUser = user;
  return Succeed(error);
}

void* YndGetResult(std::int16_t kind, std::int32_t* error) {
  Engine& e = State();
  if (kind != 2) {
    Fail(error, kYndBadArgument);
    return nullptr;
  }
  if (!e.recognised) {
    Fail(error, kYndNoResult);
    return nullptr;
  }
  const YndRecogParam& p = e.param;
  std::vector<ocrsys::TextLine> lines = e.lines;
  ocrsys::CleanLines(lines, p.style != 3);

  std::vector<YndResultRecord> records;
  for (const ocrsys::TextLine& line : lines) {
    const std::size_t lineStart = records.size();
    for (std::size_t w = 0; w < line.words.size(); ++w) {
      const std::vector<ocrsys::Glyph>& glyphs = line.words[w].glyphs;
      // A word of Latin text after another: a space between them.
      if (w > 0 && p.spaceChar == 1) {
        const ocrsys::Glyph& last = line.words[w - 1].glyphs.back();
        const ocrsys::Glyph& next = glyphs.front();
        if (!ocrsys::IsCjk(ocrsys::FirstCodePoint(last.utf8)) && !ocrsys::IsCjk(ocrsys::FirstCodePoint(next.utf8))) {
          const int gapLeft = std::min(last.right + 1, next.left);
          records.push_back(YndRecord(p.halfSymbol == 1 ? 0x20 : 0x8140, gapLeft, next.top,
                                      std::max(gapLeft, next.left - 1), next.bottom));
        }
      }
      for (const ocrsys::Glyph& g : glyphs) {
        const std::string cp932 = ocrsys::FoldWidths(qbase::FromUtf8(g.utf8), p);
        for (std::size_t i = 0; i < cp932.size(); i = qbase::CharNext(cp932, i)) {
          std::uint16_t code = static_cast<unsigned char>(cp932[i]);
          if (qbase::CharLength(cp932, i) == 2)
            code = static_cast<std::uint16_t>(code << 8 | static_cast<unsigned char>(cp932[i + 1]));
          if (code == '\t' || code < 0x20) code = '?';  // a tab or a control code would cut the line
          records.push_back(YndRecord(code, g.left, g.top, g.right, g.bottom));
          records.back().sure = static_cast<std::uint16_t>(1 + std::clamp(std::lround(g.confidence), 0L, 100L));
        }
      }
    }
    ocrsys::PlaceLine(records.data() + lineStart, records.data() + records.size());
    if (p.crIns == 1) records.push_back(YndRecord(0x0D0A, 0, 0, 0, 0));
  }
  records.push_back(YndRecord(0, 0, 0, 0, 0));

  const std::size_t bytes = records.size() * sizeof(YndResultRecord);
  void* block = std::malloc(sizeof(YndResultHeader) + bytes);
  if (!block) {
    Fail(error, kYndEngineFailed);
    return nullptr;
  }
  YndResultHeader header{static_cast<std::uint32_t>(bytes), 0};
  std::memcpy(block, &header, sizeof header);
  std::memcpy(YndRecords(block), records.data(), bytes);
  Succeed(error);
  return block;
}

std::int32_t YndFreeImage() {
  ocrsys::DropImage(State());
  return 1;
}

std::int32_t YndFreeResult() {
  Engine& e = State();
  if (e.api) e.api->Clear();
  e.recognised = false;
  e.lines.clear();
  return 1;
}

std::int32_t YndSetEnv(YndEnv env, std::int32_t* error) {
  State().env = env;
  return Succeed(error);
}

std::int32_t YndGetEnv(YndEnv* env, std::int32_t* error) {
  if (!env) return Fail(error, kYndBadArgument);
  *env = State().env;
  return Succeed(error);
}

std::int32_t YndSetImage(const void* packed, std::int32_t, std::int32_t* error) {
  Engine& e = State();
  if (!e.initialised) return Fail(error, kYndNotInitialised);
  if (!packed) return Fail(error, kYndBadArgument);
  const auto* bytes = static_cast<const unsigned char*>(packed);
  auto u32 = [&](int at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  std::int32_t width = 0, height = 0;
  std::memcpy(&width, bytes + 4, 4);
  std::memcpy(&height, bytes + 8, 4);
  const std::uint32_t headerSize = u32(0);
  const int bits = bytes[14] | bytes[15] << 8;
  if (headerSize != 40 || bits != 1 || width <= 0 || width > 65535 || height == 0 || std::abs(height) > 65535 ||
      u32(16) != 0)
    return Fail(error, kYndBadArgument);
  // Palette entry 0 is black when its colour is darker than entry 1's.
  const int dark0 = bytes[40] + bytes[41] + bytes[42], dark1 = bytes[44] + bytes[45] + bytes[46];
  const bool zeroIsBlack = dark0 < dark1;
  const int rows = std::abs(height), stride = (width + 31) / 32 * 4;
  Pix* pix = pixCreate(width, rows, 1);
  if (!pix) return Fail(error, kYndEngineFailed);
  const unsigned char* data = bytes + 48;
  for (int j = 0; j < rows; ++j) {
    const unsigned char* src = data + static_cast<std::ptrdiff_t>(height > 0 ? rows - 1 - j : j) * stride;
    l_uint32* row = pixGetData(pix) + static_cast<std::ptrdiff_t>(j) * pixGetWpl(pix);
    for (int i = 0; i < width; ++i) {
      const bool one = src[i >> 3] & (0x80 >> (i & 7));
      if (one != zeroIsBlack) SET_DATA_BIT(row, i);
    }
  }
  const int ppm = static_cast<int>(u32(24));
  if (ppm > 0)
    pixSetResolution(pix, static_cast<int>(std::lround(ppm * 0.0254)), static_cast<int>(std::lround(ppm * 0.0254)));
  ocrsys::DropImage(e);
  e.recognised = false;
  e.original = pix;
  e.resolution = pixGetXRes(pix);
  return Succeed(error);
}

std::int32_t YndSaveImage(const char* path, std::int16_t kind, std::int32_t, std::int32_t, std::int32_t* error) {
  if (!path || kind != 1) return Fail(error, kYndBadArgument);
  Pix* image = ocrsys::TurnedImage();
  if (!image) return Fail(error, kYndNoImage);
  const std::string native = qbase::NativePath(path).string();
  return pixWrite(native.c_str(), image, IFF_TIFF_G4) == 0 ? Succeed(error) : Fail(error, kYndWriteFailed);
}

std::int32_t YndSaveResult(const char* path, std::int16_t kind, std::int32_t, std::int32_t, std::int32_t* error) {
  if (!path || kind != 1) return Fail(error, kYndBadArgument);
  void* block = YndGetResult(2, error);
  if (!block) return 0;
  std::string text;
  for (const YndResultRecord* r = YndRecords(block); r->code != 0; ++r) {
    if (r->code == 0x0D0A)
      text += '\n';
    else if (r->code >= 0x100)
      text += {static_cast<char>(r->code >> 8), static_cast<char>(r->code & 0xFF)};
    else
      text += static_cast<char>(r->code);
  }
  std::free(block);
  return qbase::WriteFileSafely(path, text) ? Succeed(error) : Fail(error, kYndWriteFailed);
}

}  // extern "C"
