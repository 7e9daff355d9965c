// Text picks: the lettering of a window (81) or of a band along a line (80). Inside the
// region the objects of character size are kept, the lines, arcs and circles that the CAD
// vectoriser finds there go back to the raster as linework, larger objects up to five
// character sizes join the candidates, whatever crosses the region's border is dropped, and
// the rest is picked.
//
// The caller's record receives the corrected character sizes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "rastkit/kitalloc.h"
#include "reditengine.h"

namespace {

ReditEngine& E = gRedit;

bool Failed(int result) { return result == 0; }
bool OutOfMemory() { return rastGetLastError() == RAST_ERR_MEMORY; }
std::int32_t MemoryOr7() { return OutOfMemory() ? kReditNoMemory : kReditNothing; }

// One line, arc or circle the vectoriser found, in whole pixels.
struct TextPickEntity {
  std::int32_t kind;  // 1 line, 2 arc, 3 circle
  std::int32_t values[8];
  TextPickEntity* next;
};

// The entities of the running text pick, the last found on top.
TextPickEntity* gEntities = nullptr;
bool gCollectorOutOfMemory = false;

void FreeEntities() {
  while (gEntities) {
    TextPickEntity* next = gEntities->next;
    KitFree(gEntities);
    gEntities = next;
  }
}

// The vectoriser's kinds: 17 to 19 are classed (dashed) lines, arcs and circles, and 256 flags
// a line; they count as the plain kinds, since dashed strokes are linework too.
std::int32_t BaseKind(std::int32_t kind) {
  if (kind & 256) kind -= 256;
  if (kind >= 17 && kind <= 19) kind -= 16;
  return kind;
}

int Collect(std::int32_t kind, void* values) {
  kind = BaseKind(kind);
  if (kind < 1 || kind > 3 || !values) return 0;
  auto* entity = static_cast<TextPickEntity*>(KitAlloc(sizeof(TextPickEntity)));
  if (!entity) {
    gCollectorOutOfMemory = true;
    return kReditNoMemory;
  }
  const auto* v = static_cast<const std::int32_t*>(values);
  const int count = kind == 1 ? 5 : kind == 2 ? 8 : 4;
  entity->kind = kind;
  for (int i = 0; i < 8; ++i) entity->values[i] = i < count ? v[i] / 1024 : 0;
  entity->next = gEntities;
  gEntities = entity;
  return 0;
}

void NoProgress(std::int32_t) {}

void CorrectOrder(std::uint32_t& lo, std::uint32_t& hi) {
  if (hi < lo) std::swap(lo, hi);
  if (lo == hi) {
    if (hi < std::numeric_limits<std::uint32_t>::max())
      ++hi;
    else
      --lo;
  }
}

std::uint32_t SizeBelow(double side) { return static_cast<std::uint32_t>(std::max(0.0, std::trunc(side - 1))); }

struct Region {
  gExtents window;  // normalised
  gPline border;    // closed polyline along the region's edge
  std::uint32_t sizeMin, sizeMax;
};

// A mark's box (inclusive) and a run of its pixels in a row.
struct SmallMarkBox {
  int left, top, right, bottom;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
struct SmallMarkRun {
  int y, first, last;
};

// The 8-connected marks of the image within columns x0..x1 and rows y0..y1, with their runs
// when `runs` is given.
std::vector<SmallMarkBox> MarkBoxes(rastImage image, int x0, int y0, int x1, int y1,
                                    std::vector<std::vector<SmallMarkRun>>* runs = nullptr) {
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<int> label(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -2);  // -2 white, -1 unlabelled
  std::int32_t* row = alloc_sline(static_cast<std::int32_t>(rastGetImageWidth(image)));
  if (!row) return {};
  for (int y = y0; y <= y1; ++y) {
    rastGetRowRuns(image, y, x0, x1, row);
    for (const std::int32_t* r = row; r[0] >= 0; r += 2)
      for (int x = std::max<int>(r[0], x0); x < std::min<int>(r[1], x1 + 1); ++x)
        label[static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x - x0)] = -1;
  }
  free_sline(row);
  std::vector<SmallMarkBox> boxes;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < label.size(); ++start) {
    if (label[start] != -1) continue;
    const int id = static_cast<int>(boxes.size());
    SmallMarkBox box{w, h, -1, -1};
    label[start] = id;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t at = stack.back();
      stack.pop_back();
      const int x = static_cast<int>(at % static_cast<std::size_t>(w)),
                y = static_cast<int>(at / static_cast<std::size_t>(w));
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const std::size_t n =
              static_cast<std::size_t>(ny) * static_cast<std::size_t>(w) + static_cast<std::size_t>(nx);
          if (label[n] == -1) label[n] = id, stack.push_back(n);
        }
    }
    boxes.push_back({box.left + x0, box.top + y0, box.right + x0, box.bottom + y0});
  }
  if (runs) {
    runs->assign(boxes.size(), {});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int id = label[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
        if (id < 0) continue;
        auto& list = (*runs)[static_cast<std::size_t>(id)];
        if (!list.empty() && list.back().y == y + y0 && list.back().last == x + x0 - 1)
          ++list.back().last;
        else
          list.push_back({y + y0, x + x0, x + x0});
      }
  }
  return boxes;
}

// A small mark between two characters stands no further from either than this share of
// their height, no larger than this share of it, and inside the band of their rows.
constexpr double kSmallMarkGap = 0.8;
constexpr double kSmallMarkSize = 0.5;
constexpr double kSmallMarkBand = 0.15;

// A sign's bar before a value ("-0.05", a deviation stacked beside its value, which stands a
// space away): at most as long as the character after it is high, no thicker than kSignThick
// of it, its middle within the character's middle band, no further from it than kSmallMarkGap.
constexpr double kSignThick = 0.25;
constexpr double kSignFromTop = 0.3;
constexpr double kSignFromFoot = 0.25;

// True when the mark stands between two characters of a row, or of a column of text turned a
// quarter: a character before it and one after it, their rows overlapping, the mark inside
// their band; or as a sign's bar before a character.
bool BetweenCharacters(const SmallMarkBox& m, const std::vector<SmallMarkBox>& characters) {
  for (const bool across : {true, false}) {
    // Along the row: x when `across`, else y; the band runs the other way.
    const auto lo = [&](const SmallMarkBox& b) { return across ? b.left : b.top; };
    const auto hi = [&](const SmallMarkBox& b) { return across ? b.right : b.bottom; };
    const auto bandLo = [&](const SmallMarkBox& b) { return across ? b.top : b.left; };
    const auto bandHi = [&](const SmallMarkBox& b) { return across ? b.bottom : b.right; };
    const double length = hi(m) - lo(m) + 1, thick = bandHi(m) - bandLo(m) + 1;
    for (const SmallMarkBox& b : characters) {
      const double hb = bandHi(b) - bandLo(b) + 1, middle = (bandLo(m) + bandHi(m)) / 2.0;
      if (lo(b) <= hi(m) || lo(b) - hi(m) > kSmallMarkGap * hb || length < 2 * thick) continue;
      if (length <= hb && thick <= kSignThick * hb && middle >= bandLo(b) + kSignFromTop * hb &&
          middle <= bandHi(b) - kSignFromFoot * hb)
        return true;
    }
    for (const SmallMarkBox& a : characters) {
      const double ha = bandHi(a) - bandLo(a) + 1;
      if (hi(a) >= lo(m) || lo(m) - hi(a) > kSmallMarkGap * ha) continue;
      for (const SmallMarkBox& b : characters) {
        const double hb = bandHi(b) - bandLo(b) + 1, band = std::max(ha, hb);
        if (lo(b) <= hi(m) || lo(b) - hi(m) > kSmallMarkGap * hb) continue;
        if (bandLo(a) > bandHi(b) || bandLo(b) > bandHi(a)) continue;
        if (std::max(m.width(), m.height()) > kSmallMarkSize * band) continue;
        if (bandLo(m) >= std::min(bandLo(a), bandLo(b)) - kSmallMarkBand * band &&
            bandHi(m) <= std::max(bandHi(a), bandHi(b)) + kSmallMarkBand * band)
          return true;
      }
    }
  }
  return false;
}

// The region's raster is in W1 and out of the current image.
class TextCore {
 public:
  explicit TextCore(const Region& region) : r_(region) {}
  ~TextCore() {
    rastFreeImage(chars_);
    rastFreeImage(linework_);
    FreeEntities();
  }

  std::int32_t Run() {
    rastSetGCColor(E.gc, 1);
    rastPackWhiteImage(W1());
    chars_ = rastAllocRegisterImage(W1());
    linework_ = rastAllocRegisterImage(W1());
    if (!chars_ || !linework_) {
      std::int32_t status = MemoryOr7();
      rastOrImage(C(), W1(), 1);
      return status;
    }
    const ReditServices& s = reditServices();
    rastSetLastError(0);
    if (Failed(s.selectWindowObjects(W1(), chars_, &r_.window, 1, r_.sizeMin, r_.sizeMax, 0)) && OutOfMemory()) {
      rastOrImage(C(), W1(), 1);
      rastOrImage(C(), chars_, 1);
      return kReditNoMemory;
    }
    rastSetLastError(0);
    if (Failed(rastAndNotImage(W1(), chars_, 0))) return Restore(kReditNoMemory);

    if (std::int32_t status = Vectorise()) return Restore(status);
    while (gEntities) {
      TextPickEntity* entity = gEntities;
      gEntities = entity->next;
      std::int32_t status = TakeLinework(*entity);
      KitFree(entity);
      if (status) return Restore(status);
    }
    return Finish();
  }

 private:
  // Gives the region back to the current image: 27 for memory, else 7.
  std::int32_t Restore(std::int32_t status) {
    rastOrImage(C(), W1(), 1);
    rastOrImage(C(), W2(), 1);
    rastOrImage(C(), chars_, 1);
    return status;
  }

  std::int32_t Vectorise() {
    const ReditServices& s = reditServices();
    FreeEntities();
    gCollectorOutOfMemory = false;
    if (s.setProgressCallback) s.setProgressCallback(NoProgress);
    gPgon noRectify{};
    R2vCadParams params;
    params.rectifyInfo = &noRectify;
    params.orthoTolerance = 0.0;
    params.gridTolerance = 0.0;
    params.resultCallback = Collect;
    std::int32_t status = s.cadConvert(W1(), params);
    if (gCollectorOutOfMemory) return kReditNoMemory;
    // A conversion that failed found no linework to give back: the pick ends with the region
    // restored rather than taking its lines as text. 20: the region has no black pixel
    // left, so nothing to give back as linework.
    return status == kReditNoImage ? 0 : status;
  }

  // Linework longer than a character goes back to the current image (and is noted in W2).
  std::int32_t TakeLinework(const TextPickEntity& e) {
    const ReditServices& s = reditServices();
    const double sizeMax = r_.sizeMax;
    const std::int32_t* v = e.values;
    rastClearImage(linework_);
    rastSetLastError(0);
    double width = 0;
    int found;
    if (e.kind == 1) {
      double length = std::hypot(static_cast<double>(v[2]) - v[0], static_cast<double>(v[3]) - v[1]);
      if (!(length > sizeMax && length >= 5)) return 0;
      gLine line{double(v[0]), double(v[1]), double(v[2]), double(v[3])}, fitted{};
      found = s.selectLine(W1(), linework_, &line, 0, 0, 0, &fitted, &width);
    } else if (e.kind == 2) {
      double a0 = std::atan2(double(v[1]) - v[4], double(v[3]) - v[0]);
      double a1 = std::atan2(double(v[1]) - v[6], double(v[5]) - v[0]);
      double sweep = a1 - a0;
      if (sweep < 0) sweep += 6.283185307;
      double length = v[2] * sweep;
      if (!(length >= sizeMax * 3.141592654 && length >= 5)) return 0;
      gArc arc{double(v[0]), double(v[1]), double(v[2]), a0, a1}, fitted{};
      found = s.selectArc(W1(), linework_, &arc, 0, 0, 0, &fitted, &width);
    } else {
      double length = v[2] * 6.28318530718;
      if (!(length >= sizeMax * 3.141592654 && length >= 5)) return 0;
      gCirc circle{double(v[0]), double(v[1]), double(v[2])}, fitted{};
      found = s.selectCircle(W1(), linework_, &circle, 1, 1, &fitted, &width);
    }
    if (Failed(found)) return rastGetLastError() == 0 ? 0 : MemoryOr7();
    if (Failed(rastOrImage(C(), linework_, 0)) || Failed(rastOrImage(W2(), linework_, 0))) return MemoryOr7();
    return 0;
  }

  std::int32_t Finish() {
    const ReditServices& s = reditServices();
    rastSetLastError(0);
    bool ok = !Failed(rastAndNotImage(W1(), W2(), 0));
    if (ok) {
      rastClearImage(linework_);
      double larger = 5.0 * r_.sizeMax;
      ok = !Failed(s.selectWindowObjects(W1(), linework_, &r_.window, 1, r_.sizeMin, larger, 0)) || !OutOfMemory();
      ok = ok && !Failed(rastOrImage(chars_, linework_, 0));
    }
    if (ok) {
      rastSetLastError(0);
      ok = !Failed(s.selectObjectPolyLines(chars_, W2(), &r_.border, &r_.window, E.gc)) || !OutOfMemory();
      ok = ok && !Failed(rastAndNotImage(chars_, W2(), 0)) && !Failed(rastOrImage(C(), W2(), 0));
    }
    ok = ok && !Failed(rastAndNotImage(W1(), chars_, 0));
    ok = ok && KeepSmallMarks();
    if (!ok) {
      std::int32_t status = MemoryOr7();
      Restore(status);
      return status;
    }
    rastOrImage(C(), W1(), 1);
    rastClearImage(W2());
    if (Failed(rastOrImage(W1(), chars_, 0)) || Failed(rastOrImage(W2(), chars_, 0)) ||
        Failed(rastOrImage(P(), chars_, 0))) {
      std::int32_t status = MemoryOr7();
      rastAndNotImage(P(), chars_, 0);
      rastClearImage(W1());
      rastClearImage(W2());
      rastOrImage(C(), chars_, 1);
      return status;
    }
    rastAndNotImage(W1(), C(), 0);
    return 0;
  }

  // The marks smaller than the least character size left in W1 that stand between two
  // picked characters (a decimal point, a colon's dots) join the characters: the recogniser
  // reads them where they stand ("1.2", not "12"). False when memory ran out.
  bool KeepSmallMarks() {
    if (r_.sizeMin < 1) return true;
    rastClearImage(linework_);
    rastSetLastError(0);
    if (Failed(reditServices().selectWindowObjects(W1(), linework_, &r_.window, 1, 0, r_.sizeMin - 1.0, 0)))
      return !OutOfMemory();
    const int width = static_cast<int>(rastGetImageWidth(chars_)),
              height = static_cast<int>(rastGetImageHeight(chars_));
    const int x0 = std::clamp(static_cast<int>(std::floor(r_.window.xmin)), 0, width - 1);
    const int x1 = std::clamp(static_cast<int>(std::ceil(r_.window.xmax)), 0, width - 1);
    const int y0 = std::clamp(static_cast<int>(std::floor(r_.window.ymin)), 0, height - 1);
    const int y1 = std::clamp(static_cast<int>(std::ceil(r_.window.ymax)), 0, height - 1);
    if (x1 < x0 || y1 < y0) return true;
    const std::vector<SmallMarkBox> characters = MarkBoxes(chars_, x0, y0, x1, y1);
    std::vector<std::vector<SmallMarkRun>> marks;
    const std::vector<SmallMarkBox> small = MarkBoxes(linework_, x0, y0, x1, y1, &marks);
    for (std::size_t i = 0; i < small.size(); ++i) {
      if (!BetweenCharacters(small[i], characters)) continue;
      for (const SmallMarkRun& run : marks[i])
        if (Failed(rastSetRowRun(chars_, run.y, run.first, run.last, 1)) ||
            Failed(rastSetRowRun(W1(), run.y, run.first, run.last, 0)))
          return false;
    }
    return true;
  }

  Region r_;
  rastImage chars_ = nullptr;
  rastImage linework_ = nullptr;
};

// Takes the filled region (W2 holds it) out of the current image into W1.
std::int32_t TakeRegion() {
  rastSetLastError(0);
  if (Failed(rastImageAndImage(W1(), W2(), C()))) {
    std::int32_t status = MemoryOr7();
    rastClearImage(W1());
    rastClearImage(W2());
    return status;
  }
  rastClearImage(W2());
  if (Failed(rastAndNotImage(C(), W1(), 0))) {
    std::int32_t status = MemoryOr7();
    rastOrImage(C(), W1(), 1);
    return status;
  }
  return 0;
}

std::int32_t TextWindow(reditTextWindow* r) {
  Region region{};
  region.window = r->Window;
  reditClampWindow(&region.window, C());
  const gExtents& w = region.window;
  const double width = w.xmax - w.xmin, height = w.ymax - w.ymin;
  if (!(width > 0) || !(height > 0)) return 0;
  CorrectOrder(r->CharSizeMin, r->CharSizeMax);
  if (width <= r->CharSizeMin) r->CharSizeMin = SizeBelow(width);
  if (height <= r->CharSizeMin) r->CharSizeMin = SizeBelow(height);
  if (r->CharSizeMax >= width && r->CharSizeMax >= height) r->CharSizeMax = SizeBelow(std::max(width, height));
  region.sizeMin = r->CharSizeMin;
  region.sizeMax = r->CharSizeMax;

  gPoint corners[5] = {{w.xmin, w.ymin}, {w.xmin, w.ymax}, {w.xmax, w.ymax}, {w.xmax, w.ymin}, {w.xmin, w.ymin}};
  region.border = {w, 5, 1, 0, corners};
  rastSetGCColor(E.gc, 1);
  rastSetLastError(0);
  if (Failed(rastDrawFilledRectangle(W2(), &w, E.gc))) {
    std::int32_t status = MemoryOr7();
    rastClearImage(W2());
    return status;
  }
  if (std::int32_t status = TakeRegion()) return status;
  return TextCore(region).Run();
}

std::int32_t TextLine(reditTextLine* r) {
  CorrectOrder(r->CharSizeMin, r->CharSizeMax);
  const gLine& l = r->SourceLine;
  const double m = r->CharSizeMax;
  Region region{};
  region.window = {std::min(l.x1, l.x2) - m, std::min(l.y1, l.y2) - m, std::max(l.x1, l.x2) + m,
                   std::max(l.y1, l.y2) + m};
  reditClampWindow(&region.window, C());
  const gExtents& w = region.window;
  if (!(w.xmax - w.xmin > 0) || !(w.ymax - w.ymin > 0)) return 0;
  region.sizeMin = r->CharSizeMin;
  region.sizeMax = r->CharSizeMax;

  // The band of width M along the line, its corners kept inside the window.
  const double a = std::atan2(l.y2 - l.y1, l.x2 - l.x1);
  const double ox = -std::sin(a) * m / 2, oy = std::cos(a) * m / 2;
  gPoint corners[5] = {{l.x1 + ox, l.y1 + oy}, {l.x2 + ox, l.y2 + oy}, {l.x2 - ox, l.y2 - oy}, {l.x1 - ox, l.y1 - oy}};
  for (int i = 0; i < 4; ++i) {
    corners[i].x = std::clamp(corners[i].x, w.xmin, w.xmax);
    corners[i].y = std::clamp(corners[i].y, w.ymin, w.ymax);
  }
  corners[4] = corners[0];
  region.border = {w, 5, 1, 0, corners};
  rastSetGCColor(E.gc, 1);
  rastSetLastError(0);
  if (Failed(rastDrawFilledPolygon(W2(), &region.border, E.gc))) {
    std::int32_t status = MemoryOr7();
    rastClearImage(W2());
    return status;
  }
  if (std::int32_t status = TakeRegion()) return status;
  return TextCore(region).Run();
}

bool Coord(double v) { return std::isfinite(v) && std::abs(v) <= 1e9; }

}  // namespace

bool reditTextPickReady(std::int32_t code, void* record) {
  const ReditServices& s = reditServices();
  if (!s.cadConvert || !s.selectWindowObjects || !s.selectObjectPolyLines || !s.selectLine || !s.selectArc ||
      !s.selectCircle)
    return false;
  if (code == REDIT_TEXTLINE) {
    const gLine& l = static_cast<reditTextLine*>(record)->SourceLine;
    return Coord(l.x1) && Coord(l.y1) && Coord(l.x2) && Coord(l.y2);
  }
  return true;
}

std::int32_t reditTextPick(std::int32_t code, void* record) {
  if (!E.gc) E.gc = rastAllocGC();
  if (!E.gc) return kReditNoMemory;
  if (code == REDIT_TEXTLINE) return TextLine(static_cast<reditTextLine*>(record));
  return TextWindow(static_cast<reditTextWindow*>(record));
}
