#include "qui/dc.h"

#include <QFontMetrics>
#include <QPainter>
#include <QCoreApplication>
#include <QPainterPath>
#include <QStaticText>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "qui/text.h"
#include "qui/wnd.h"

namespace qui {
namespace {

constexpr QRgb kRgbMask = 0x00FFFFFF;

QRgb ToRgb(COLORREF c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Applies a binary raster operation of colour p to destination pixel d.
QRgb Rop2(int rop, QRgb p, QRgb d) {
  switch (rop) {
    case R2_XORPEN: return 0xFF000000u | ((p ^ d) & kRgbMask);
    case R2_NOTXORPEN: return 0xFF000000u | (~(p ^ d) & kRgbMask);
    case R2_NOT: return 0xFF000000u | (~d & kRgbMask);
    default: return 0xFF000000u | (p & kRgbMask);
  }
}

QRgb Rop3(std::uint32_t rop, QRgb s, QRgb d, QRgb p) {
  QRgb r;
  switch (rop) {
    case SRCCOPY: r = s; break;
    case SRCPAINT: r = s | d; break;
    case SRCAND: r = s & d; break;
    case SRCINVERT: r = s ^ d; break;
    case NOTSRCCOPY: r = ~s; break;
    case DSTINVERT: r = ~d; break;
    case PATCOPY: r = p; break;
    case PATINVERT: r = p ^ d; break;
    case BLACKNESS: r = 0; break;
    case WHITENESS: r = ~0u; break;
    case 0x00B8074A: r = ((d ^ p) & s) ^ p; break;
    case 0x00E20746: r = ((p ^ d) & s) ^ d; break;
    default: r = d; break;
  }
  return 0xFF000000u | (r & kRgbMask);
}

struct FaceMapping {
  const char* face;  // CP932
  const char* installed;
};
constexpr FaceMapping kFaces[] = {
    {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ 明朝", "IPAMincho"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"MS Gothic", "IPAGothic"}, {"MS Mincho", "IPAMincho"},
};

}  // namespace

QColor ToQColor(COLORREF color) { return QColor(QRgb(ToRgb(color))); }
COLORREF FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

QString MapFaceName(const std::string& cp932Face) {
  // A leading "@" names a vertical family; the fonts here have none, so the face itself is drawn.
  const std::string name = !cp932Face.empty() && cp932Face[0] == '@' ? cp932Face.substr(1) : cp932Face;
  for (const auto& face : kFaces)
    if (name == face.face) return QString::fromLatin1(face.installed);
  return name.empty() ? QStringLiteral("IPAPGothic") : ToQt(name);
}

QFont FontFromLogFont(const LOGFONT& lf) {
  std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
  QFont font(MapFaceName(face));
  // A negative height is the character height, a positive one the cell height; both
  // are pixels here.
  int height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  if (height > 0) font.setPixelSize(height);
  font.setWeight(static_cast<QFont::Weight>(lf.lfWeight >= 700 ? QFont::Bold : QFont::Normal));
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  font.setStyleStrategy(QFont::NoAntialias);
  // A width is the average character width: the face is stretched from its own to it.
  if (lf.lfWidth > 0) {
    const int natural = QFontMetrics(font).averageCharWidth();
    if (natural > 0) font.setStretch(std::clamp(static_cast<int>(std::lround(lf.lfWidth * 100.0 / natural)), 1, 4000));
  }
  return font;
}

CDC::CDC(QImage* image) : image_(image) {
  font_.setStyleStrategy(QFont::NoAntialias);
  if (!image_) return;
  if (image_->format() == QImage::Format_MonoLSB) *image_ = image_->convertToFormat(QImage::Format_Mono);
  if (image_->format() == QImage::Format_Mono) {
    mono_ = true;
    QList<QRgb> table = image_->colorTable();
    if (table.size() != 2) {
      table = {0xFF000000u, 0xFFFFFFFFu};
      image_->setColorTable(table);
    }
    monoTable_[0] = 0xFF000000u | table[0];
    monoTable_[1] = 0xFF000000u | table[1];
    auto sum = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
    monoLight_ = sum(monoTable_[1]) >= sum(monoTable_[0]) ? 1 : 0;
  } else if (image_->format() != QImage::Format_RGB32 && image_->format() != QImage::Format_ARGB32) {
    *image_ = image_->convertToFormat(QImage::Format_RGB32);
  }
}

int CDC::MonoIndex(QRgb color) const {
  return ((color ^ monoTable_[monoLight_]) & kRgbMask) == 0 ? monoLight_ : 1 - monoLight_;
}

void CDC::WriteMono(int x, int y, int index) {
  uchar* byte = image_->scanLine(y) + (x >> 3);
  const uchar bit = static_cast<uchar>(0x80u >> (x & 7));
  *byte = index ? (*byte | bit) : (*byte & ~bit);
}

QRgb CDC::ReadPixel(int x, int y) const {
  if (!mono_) return reinterpret_cast<const QRgb*>(image_->constScanLine(y))[x];
  return MonoColor((image_->constScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1);
}

void CDC::Plot(int x, int y, QRgb color, int rop) {
  if (!mono_) {
    auto* px = reinterpret_cast<QRgb*>(image_->scanLine(y)) + x;
    *px = Rop2(rop, color, *px);
    return;
  }
  // On one bit the operations work on ink: exclusive-or with ink flips a pixel.
  const int dark = 1 - monoLight_;
  const bool pen = MonoIndex(color) == dark;
  const bool ink = ((image_->constScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1) == dark;
  bool out = pen;
  switch (rop) {
    case R2_XORPEN: out = pen != ink; break;
    case R2_NOTXORPEN: out = pen == ink; break;
    case R2_NOT: out = !ink; break;
    default: break;
  }
  WriteMono(x, y, out ? dark : monoLight_);
}

template <class Paint>
void CDC::PaintArea(QRect area, Paint paint) {
  if (!mono_) {
    QPainter painter(image_);
    paint(painter);
    return;
  }
  area = area.intersected(image_->rect());
  if (area.isEmpty()) return;
  QImage part = image_->copy(area).convertToFormat(QImage::Format_RGB32);
  {
    QPainter painter(&part);
    painter.translate(-area.topLeft());
    paint(painter);
  }
  for (int y = 0; y < area.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
    for (int x = 0; x < area.width(); ++x) WriteMono(x + area.left(), y + area.top(), MonoIndex(row[x]));
  }
}

CPen CDC::SelectPen(const CPen& pen) { return std::exchange(pen_, pen); }
CBrush CDC::SelectBrush(const CBrush& brush) { return std::exchange(brush_, brush); }
QFont CDC::SelectFont(const QFont& font) {
  logFont_ = LOGFONT{};
  metrics_.reset();
  fromLogFont_ = false;
  return std::exchange(font_, font);
}

// Fonts realised from LOGFONTs, kept by the whole record: texts select the same few
// fonts over and over.
namespace {

using FontKey = std::array<char, sizeof(LOGFONT)>;
struct FontKeyHash {
  std::size_t operator()(const FontKey& key) const {
    return std::hash<std::string_view>()(std::string_view(key.data(), key.size()));
  }
};

// The toolkit objects kept for texts; emptied when the application ends, before the
// toolkit's own font caches go.
struct TextCaches {
  std::unordered_map<FontKey, QFont, FontKeyHash> fonts;
  std::unordered_map<std::string, QStaticText> laidOut;
  std::unordered_map<std::string, int> widths;
  // The pixels texts cover, as runs (row, first column, length) from the drawing point;
  // empty for a text drawn through the painter every time.
  std::unordered_map<std::string, std::vector<std::int32_t>> pixels;
  std::size_t pixelInts = 0;
  // Scratch for building keys without an allocation per text.
  std::string key;
};
thread_local TextCaches textCaches;

void ClearTextCaches() { textCaches = TextCaches{}; }

TextCaches& Caches() {
  static bool registered = false;
  if (!registered && QCoreApplication::instance()) {
    qAddPostRoutine(ClearTextCaches);
    registered = true;
  }
  return textCaches;
}

const QFont& RealisedFont(const LOGFONT& font) {
  auto& cache = Caches().fonts;
  FontKey key;
  std::memcpy(key.data(), &font, sizeof font);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  if (cache.size() >= 512) cache.clear();
  return cache.emplace(key, FontFromLogFont(font)).first->second;
}

// The key of a text in a font: the LOGFONT's bytes, then the text's.
std::string FontTextKey(const LOGFONT& font, const std::string& cp932) {
  std::string key(reinterpret_cast<const char*>(&font), sizeof font);
  return key += cp932;
}

bool textPixelsKept = true;

// Texts up to this height in pixels keep their pixels; larger ones are few in any view.
constexpr int kKeptTextHeight = 64;
constexpr std::size_t kKeptTextInts = std::size_t{4} << 20;
constexpr long long kKeptTextArea = 1 << 20;  // pixels of the canvas a text is drawn on once

}  // namespace

void CDC::KeepTextPixels(bool keep) { textPixelsKept = keep; }

LOGFONT CDC::SelectLogFont(const LOGFONT& font) {
  if (!fromLogFont_ || std::memcmp(&font, &logFont_, sizeof font) != 0) {
    font_ = RealisedFont(font);
    metrics_.reset();
    fromLogFont_ = true;
  }
  return std::exchange(logFont_, font);
}

const QFontMetrics& CDC::Metrics() const {
  if (!metrics_) metrics_.emplace(font_);
  return *metrics_;
}
int CDC::SetROP2(int mode) { return std::exchange(rop2_, mode); }
COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(textColor_, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(bkColor_, color); }
int CDC::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }
int CDC::SetMapMode(int mode) { return std::exchange(mapMode_, mode); }

CPoint CDC::LPtoDP(CPoint p) const {
  if (mapMode_ != MM_ANISOTROPIC || windowExt_.cx == 0 || windowExt_.cy == 0)
    return {p.x - windowOrg_.x + viewportOrg_.x, p.y - windowOrg_.y + viewportOrg_.y};
  auto map = [](int v, int org, int vext, int wext, int vorg) {
    return static_cast<int>(static_cast<long long>(v - org) * vext / wext) + vorg;
  };
  return {map(p.x, windowOrg_.x, viewportExt_.cx, windowExt_.cx, viewportOrg_.x),
          map(p.y, windowOrg_.y, viewportExt_.cy, windowExt_.cy, viewportOrg_.y)};
}

QRect CDC::DeviceRect(int left, int top, int right, int bottom) const {
  CPoint a = LPtoDP({left, top}), b = LPtoDP({right, bottom});
  return QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1));
}

void CDC::IntersectClipRect(const CRect& rect) {
  QRect device = DeviceRect(rect.left, rect.top, rect.right, rect.bottom);
  clip_ = clip_.isNull() ? device : clip_.intersected(device);
  raster_.valid = false;
}

void CDC::SelectClipRgn() {
  clip_ = QRect();
  raster_.valid = false;
}

void CDC::SetClipPolygons(const std::vector<std::vector<CPoint>>& rings) {
  raster_.valid = false;
  clipMask_ = QImage();
  clipMaskRect_ = QRect();
  if (rings.empty() || !image_) return;
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (const auto& ring : rings) {
    if (ring.empty()) continue;
    QPolygon polygon;
    for (const CPoint& p : ring) {
      CPoint d = LPtoDP(p);
      polygon << QPoint(d.x, d.y);
    }
    path.addPolygon(polygon);
    path.closeSubpath();
  }
  // The mask covers the rings' bounds only: a page-sized mask of a large printer page
  // would cost a byte a pixel.
  clipMaskRect_ = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(image_->rect());
  clipMask_ = QImage(clipMaskRect_.size().expandedTo(QSize(1, 1)), QImage::Format_Grayscale8);
  clipMask_.fill(0);
  QPainter painter(&clipMask_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.translate(-clipMaskRect_.topLeft());
  painter.fillPath(path, Qt::white);
}

// Draws the path (device coordinates) with the pen, and filled with the brush when
// asked, through the binary raster operation: the shape is painted into a coverage
// mask first, so every covered pixel is changed exactly once.
void CDC::StrokePath(const QPainterPath& path, bool fill) {
  if (!image_ || image_->isNull()) return;
  QRect area = image_->rect();
  if (!clip_.isNull()) area = area.intersected(clip_);
  QRect bounds =
      path.boundingRect().toAlignedRect().adjusted(-pen_.width - 1, -pen_.width - 1, pen_.width + 1, pen_.width + 1);
  area = area.intersected(bounds);
  if (area.isEmpty()) return;
  auto paint = [&](bool strokePass, QImage* mask) {
    mask->fill(0);
    QPainter painter(mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(-area.topLeft());
    if (strokePass) {
      if (pen_.style == PS_NULL) return;
      QPen pen(Qt::white, pen_.width <= 1 ? 0 : pen_.width);
      if (pen_.style == PS_DASH) pen.setStyle(Qt::DashLine);
      if (pen_.style == PS_DOT) pen.setStyle(Qt::DotLine);
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
    }
    painter.drawPath(path);
  };
  QImage mask(area.size(), QImage::Format_ARGB32);
  auto apply = [&](QRgb color, bool patterned) {
    for (int y = 0; y < area.height(); ++y) {
      const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      for (int x = 0; x < area.width(); ++x) {
        if (!(m[x] & 0xFF000000u) || MaskedOut(x + area.left(), y + area.top())) continue;
        QRgb p = color;
        if (patterned)
          p = brush_.pattern.pixel((x + area.left()) % brush_.pattern.width(),
                                   (y + area.top()) % brush_.pattern.height());
        Plot(x + area.left(), y + area.top(), p, rop2_);
      }
    }
  };
  if (fill && !brush_.null) {
    paint(false, &mask);
    apply(ToRgb(brush_.color), !brush_.pattern.isNull());
  }
  paint(true, &mask);
  apply(ToRgb(pen_.color), false);
}

QRect CDC::DrawableArea() const {
  if (!image_ || image_->isNull()) return QRect();
  return clip_.isNull() ? image_->rect() : image_->rect().intersected(clip_);
}

const CDC::LineRaster& CDC::Raster() {
  // A shared image must be detached before a write, and any other detach (a painter, a
  // scan line, a new image) changes the key: both fetch again.
  if (raster_.valid && image_->isDetached() && image_->cacheKey() == raster_.key) return raster_;
  raster_ = LineRaster{};
  raster_.area = DrawableArea();
  if (raster_.area.isEmpty()) return raster_;
  if (!mono_ && clipMask_.isNull()) {
    raster_.bits = image_->bits();
    raster_.stride = image_->bytesPerLine();
  }
  raster_.key = image_->cacheKey();
  raster_.valid = true;
  return raster_;
}

DeviceMeasures CDC::GetMeasures() const {
  DeviceMeasures m;
  if (image_) {
    m.horzRes = image_->width();
    m.vertRes = image_->height();
    m.horzSizeMm = static_cast<int>(image_->width() * 25.4 / 96);
    m.vertSizeMm = static_cast<int>(image_->height() * 25.4 / 96);
  }
  return m;
}

CRect CDC::GetClipBox() const {
  // Device to logical is the inverse of LPtoDP for the modes drawn here.
  QRect area = clip_.isNull() && image_ ? image_->rect() : clip_;
  auto back = [&](int v, int org, int vext, int wext, int vorg) {
    if (mapMode_ != MM_ANISOTROPIC || vext == 0 || wext == 0) return v - vorg + org;
    return static_cast<int>(static_cast<long long>(v - vorg) * wext / vext) + org;
  };
  return CRect(back(area.left(), windowOrg_.x, viewportExt_.cx, windowExt_.cx, viewportOrg_.x),
               back(area.top(), windowOrg_.y, viewportExt_.cy, windowExt_.cy, viewportOrg_.y),
               back(area.right() + 1, windowOrg_.x, viewportExt_.cx, windowExt_.cx, viewportOrg_.x),
               back(area.bottom() + 1, windowOrg_.y, viewportExt_.cy, windowExt_.cy, viewportOrg_.y));
}

// Pixel i of the line from a along the major axis has minor offset
// floor((2 i D + M) / 2M) with M the major and D the signed minor difference, that is
// the ideal line rounded half up. Only the major-axis range inside the drawable area is
// walked; the error term then advances by whole integers.
void CDC::CosmeticLine(CPoint a, CPoint b) {
  const LineRaster& raster = Raster();
  const QRect& area = raster.area;
  const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const long long major = xMajor ? std::llabs(dx) : std::llabs(dy);
  if (major == 0 || area.isEmpty()) return;
  const long long minorDelta = xMajor ? dy : dx;
  const int majorStep = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const long long majorStart = xMajor ? a.x : a.y, minorStart = xMajor ? a.y : a.x;
  const long long lo = xMajor ? area.left() : area.top(), hi = xMajor ? area.right() : area.bottom();
  const long long minorLo = xMajor ? area.top() : area.left(), minorHi = xMajor ? area.bottom() : area.right();
  // Steps i in [first, last) whose major coordinate lies inside [lo, hi].
  long long first = majorStep > 0 ? lo - majorStart : majorStart - hi;
  long long last = majorStep > 0 ? hi - majorStart + 1 : majorStart - lo + 1;
  first = std::max(first, 0LL);
  last = std::min(last, major);
  // Pattern pixels of the styled pens, on and off in turn.
  static constexpr int kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                       kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  std::span<const int> pattern;
  switch (pen_.style) {
    case PS_DASH: pattern = kDash; break;
    case PS_DOT: pattern = kDot; break;
    case PS_DASHDOT: pattern = kDashDot; break;
    case PS_DASHDOTDOT: pattern = kDashDotDot; break;
    default: break;
  }
  int period = 0;
  for (int v : pattern) period += v;
  const int phase = stylePhase_;
  auto patternOn = [&](long long i) {
    if (pattern.empty()) return true;
    long long pos = (phase + i) % period;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      if (pos < pattern[k]) return k % 2 == 0;
      pos -= pattern[k];
    }
    return false;
  };
  if (period) stylePhase_ = static_cast<int>((stylePhase_ + major) % period);
  if (first >= last) return;
  const long long twoM = 2 * major;
  // Quotient and remainder of the numerator at step first (no division from the start).
  long long q = 0, r = major;
  if (first > 0) {
    const long long n = 2 * first * minorDelta + major;
    q = n >= 0 ? n / twoM : -((-n + twoM - 1) / twoM);
    r = n - q * twoM;
  }
  const QRgb color = ToRgb(pen_.color);
  // 32-bit pixels straight into the buffer.
  uchar* const bits = raster.bits;
  const bool direct = bits != nullptr;
  const qsizetype stride = raster.stride;
  if (direct && pattern.empty()) {
    // Solid: an index walk, one step along the major axis and one across whenever the
    // error term wraps (|2D| <= 2M, so at most once a step).
    const qsizetype pixelsPerRow = stride / 4;
    const qsizetype majorStepPx = xMajor ? majorStep : majorStep * pixelsPerRow;
    const qsizetype minorStepPx = xMajor ? pixelsPerRow : 1;
    long long minor = minorStart + q;
    const long long m0 = majorStart + majorStep * first;
    QRgb* const base = reinterpret_cast<QRgb*>(bits);
    qsizetype at = xMajor ? minor * pixelsPerRow + m0 : m0 * pixelsPerRow + minor;  // read only when inside
    const long long d2 = 2 * minorDelta;
    // Every raster operation drawn here is d' = (d & keep) ^ flip on the colour bits.
    QRgb keep = kRgbMask, flip = color & kRgbMask;
    switch (rop2_) {
      case R2_XORPEN: break;
      case R2_NOTXORPEN: flip = ~color & kRgbMask; break;
      case R2_NOT: flip = kRgbMask; break;
      default: keep = 0; break;
    }
    // A copying pen stores without reading the pixel first: a line over a large image
    // misses the cache at nearly every pixel, and a read would wait for each miss.
    auto walk = [&](auto checked, auto copying) {
      const QRgb stored = 0xFF000000u | flip;
      for (long long i = first; i < last; ++i) {
        if (!checked || (minor >= minorLo && minor <= minorHi))
          base[at] = copying ? stored : 0xFF000000u | ((base[at] & keep) ^ flip);
        at += majorStepPx;
        r += d2;
        if (r >= twoM) {
          r -= twoM;
          ++minor;
          at += minorStepPx;
        } else if (r < 0) {
          r += twoM;
          --minor;
          at -= minorStepPx;
        }
      }
    };
    // Every pixel's minor coordinate lies between the two ends': when both are inside
    // the area, no pixel needs the test.
    const long long minorEnd = minorStart + minorDelta;
    const bool inside = std::min(minorStart, minorEnd) >= minorLo && std::max(minorStart, minorEnd) <= minorHi;
    if (keep == 0) {
      if (inside)
        walk(std::false_type{}, std::true_type{});
      else
        walk(std::true_type{}, std::true_type{});
    } else if (inside) {
      walk(std::false_type{}, std::false_type{});
    } else {
      walk(std::true_type{}, std::false_type{});
    }
    return;
  }
  for (long long i = first; i < last; ++i) {
    const long long minor = minorStart + q;
    if (minor >= minorLo && minor <= minorHi && patternOn(i)) {
      const long long m = majorStart + majorStep * i;
      const int x = static_cast<int>(xMajor ? m : minor), y = static_cast<int>(xMajor ? minor : m);
      if (direct) {
        QRgb* px = reinterpret_cast<QRgb*>(bits + y * stride) + x;
        *px = Rop2(rop2_, color, *px);
      } else if (!MaskedOut(x, y)) {
        Plot(x, y, color, rop2_);
      }
    }
    r += 2 * minorDelta;
    while (r >= twoM) {
      r -= twoM;
      ++q;
    }
    while (r < 0) {
      r += twoM;
      --q;
    }
  }
}

// Solid pens wider than a pixel: the pixels whose centres lie in the rectangle of the
// pen's width around the segment, grown by half the width at both ends (square ends),
// filled row by row. Each pixel is visited once, so exclusive-or twice restores.
void CDC::WideLine(CPoint a, CPoint b) {
  const QRect area = DrawableArea();
  if (area.isEmpty() || (a.x == b.x && a.y == b.y)) return;
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double length = std::hypot(dx, dy), ux = dx / length, uy = dy / length, half = pen_.width / 2.0;
  const double reach = half * (std::fabs(ux) + std::fabs(uy)) + 1;
  const int top = std::max(area.top(), static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
  const int bottom = std::min(area.bottom(), static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
  const QRgb color = ToRgb(pen_.color);
  const bool direct = !mono_ && clipMask_.isNull();
  uchar* const bits = direct ? image_->bits() : nullptr;
  const qsizetype stride = image_->bytesPerLine();
  // The copying operations (all but the three that read the destination) store without reading.
  const bool copying = rop2_ != R2_XORPEN && rop2_ != R2_NOTXORPEN && rop2_ != R2_NOT;
  constexpr double kHuge = 1e18;
  // The two conditions on a pixel (x, y): from <= coef x + offset(y) < to, offset linear in
  // y. Each bounds x by two lines in y, worked out once here rather than divided per row.
  struct Condition {
    double coef, offsetAt0, offsetSlope, from, to;
    double x0At0 = 0, x0Slope = 0, x1At0 = 0, x1Slope = 0;
    bool flat = false;
  };
  Condition conditions[2] = {
      {-uy, uy * a.x - ux * a.y, ux, -half, half},           // across the line
      {ux, -ux * a.x - uy * a.y, uy, -half, length + half},  // along it
  };
  for (Condition& c : conditions) {
    c.flat = std::fabs(c.coef) < 1e-12;
    if (c.flat) continue;
    const double inverse = 1.0 / c.coef;
    c.x0At0 = (c.from - c.offsetAt0) * inverse;
    c.x1At0 = (c.to - c.offsetAt0) * inverse;
    c.x0Slope = c.x1Slope = -c.offsetSlope * inverse;
    if (c.coef < 0) std::swap(c.x0At0, c.x1At0);
  }
  for (int y = top; y <= bottom; ++y) {
    double lo = -kHuge, hi = kHuge;
    for (const Condition& c : conditions) {
      if (c.flat) {
        const double offset = c.offsetAt0 + c.offsetSlope * y;
        if (offset < c.from || offset >= c.to) hi = -kHuge;
        continue;
      }
      lo = std::max(lo, c.x0At0 + c.x0Slope * y);
      hi = std::min(hi, c.x1At0 + c.x1Slope * y);
    }
    if (!(hi > lo)) continue;
    const int first = std::max(area.left(), static_cast<int>(std::ceil(std::max(lo, -kHuge / 2))));
    const int last = std::min(area.right(), static_cast<int>(std::ceil(std::min(hi, kHuge / 2))) - 1);
    if (first > last) continue;
    if (direct) {
      auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
      if (copying)
        std::fill(row + first, row + last + 1, Rop2(rop2_, color, 0));
      else
        for (int x = first; x <= last; ++x) row[x] = Rop2(rop2_, color, row[x]);
      continue;
    }
    for (int x = first; x <= last; ++x)
      if (!MaskedOut(x, y)) Plot(x, y, color, rop2_);
  }
}

void CDC::LineTo(int x, int y) {
  CPoint a = LPtoDP(current_), b = LPtoDP({x, y});
  if (IsCosmetic()) {
    CosmeticLine(a, b);
    current_ = {x, y};
    return;
  }
  if (pen_.style == PS_SOLID) {
    WideLine(a, b);
    current_ = {x, y};
    return;
  }
  QPainterPath path;
  path.moveTo(a.x, a.y);
  path.lineTo(b.x, b.y);
  StrokePath(path, false);
  current_ = {x, y};
}

void CDC::Polyline(const CPoint* points, int count) {
  if (!points || count < 2) return;
  if (IsCosmetic()) {
    CPoint saved = current_;
    MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
    current_ = saved;
    return;
  }
  QPainterPath path;
  CPoint first = LPtoDP(points[0]);
  path.moveTo(first.x, first.y);
  for (int i = 1; i < count; ++i) {
    CPoint p = LPtoDP(points[i]);
    path.lineTo(p.x, p.y);
  }
  StrokePath(path, false);
}

void CDC::Polygon(const CPoint* points, int count) {
  if (!points || count < 2) return;
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  CPoint first = LPtoDP(points[0]);
  path.moveTo(first.x, first.y);
  for (int i = 1; i < count; ++i) {
    CPoint p = LPtoDP(points[i]);
    path.lineTo(p.x, p.y);
  }
  path.closeSubpath();
  if (!IsCosmetic()) {
    StrokePath(path, true);
    return;
  }
  // The fill through the mask, then the outline pixel by pixel, each pixel once.
  CPen pen = SelectPen({PS_NULL, 0, pen_.color});
  StrokePath(path, true);
  SelectPen(pen);
  CPoint saved = current_;
  MoveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
  LineTo(points[0].x, points[0].y);
  current_ = saved;
}

void CDC::Rectangle(int left, int top, int right, int bottom) {
  QRect r = DeviceRect(left, top, right, bottom);
  QPainterPath path;
  path.addRect(r.x(), r.y(), r.width() - 1, r.height() - 1);
  StrokePath(path, true);
}

void CDC::Ellipse(int left, int top, int right, int bottom) {
  QRect r = DeviceRect(left, top, right, bottom);
  QPainterPath path;
  path.addEllipse(r.x(), r.y(), r.width() - 1, r.height() - 1);
  StrokePath(path, true);
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
  if (!image_) return;
  QRect r = DeviceRect(rect.left, rect.top, rect.right, rect.bottom).intersected(image_->rect());
  if (!clip_.isNull()) r = r.intersected(clip_);
  if (clipMask_.isNull() && !mono_) {
    QPainter(image_).fillRect(r, ToQColor(color));
    return;
  }
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (!MaskedOut(x, y)) Plot(x, y, ToRgb(color), R2_COPYPEN);
}

void CDC::FillRect(const CRect& rect, const CBrush& brush) {
  if (brush.null || !image_) return;
  if (brush.pattern.isNull()) {
    FillSolidRect(rect, brush.color);
    return;
  }
  QRect r = DeviceRect(rect.left, rect.top, rect.right, rect.bottom).intersected(image_->rect());
  if (!clip_.isNull()) r = r.intersected(clip_);
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      Plot(x, y, brush.pattern.pixel(x % brush.pattern.width(), y % brush.pattern.height()), R2_COPYPEN);
}

void CDC::SetPixel(int x, int y, COLORREF color) {
  CPoint p = LPtoDP({x, y});
  if (image_ && image_->rect().contains(p.x, p.y)) Plot(p.x, p.y, ToRgb(color), R2_COPYPEN);
}

COLORREF CDC::GetPixel(int x, int y) const {
  CPoint p = LPtoDP({x, y});
  if (!image_ || !image_->rect().contains(p.x, p.y)) return 0xFFFFFFFFu;  // CLR_INVALID
  return FromQColor(QColor(ReadPixel(p.x, p.y)));
}

// The text's layout kept per (LOGFONT, text): drawing then skips the shaping.
const QStaticText& CDC::LaidOut(const std::string& cp932, const QString& text) {
  auto& laidOut = Caches().laidOut;
  std::string key = FontTextKey(logFont_, cp932);
  auto it = laidOut.find(key);
  if (it == laidOut.end()) {
    if (laidOut.size() >= 4096) laidOut.clear();
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    staticText.prepare(QTransform(), font_);
    it = laidOut.emplace(std::move(key), std::move(staticText)).first;
  }
  return it->second;
}

// Draws the text in the text colour through the toolkit into a black image around its
// drawing point, and keeps the pixels it covered. Glyphs are drawn without smoothing at
// whole pixels, so moving the drawing point by whole pixels moves the same pixels; a
// text that paints anything but the pure colour, or reaches the image's edge, is not
// kept (an empty entry).
const std::vector<std::int32_t>& CDC::TextPixels(const std::string& cp932) {
  TextCaches& caches = Caches();
  std::string& key = caches.key;
  key.assign(reinterpret_cast<const char*>(&logFont_), sizeof logFont_);
  key.append(reinterpret_cast<const char*>(&textAlign_), sizeof textAlign_);
  key += cp932;
  auto it = caches.pixels.find(key);
  if (it != caches.pixels.end()) return it->second;
  if (caches.pixels.size() >= 4096 || caches.pixelInts >= kKeptTextInts) {
    caches.pixels.clear();
    caches.pixelInts = 0;
  }
  std::vector<std::int32_t> runs;
  const QFontMetrics& metrics = Metrics();
  if (metrics.height() <= kKeptTextHeight) {
    const QString text = ToQt(cp932);
    const int top = textAlign_ == 8 ? -metrics.height() : textAlign_ == 24 ? -metrics.ascent() : 0;
    QTransform turn;
    if (logFont_.lfEscapement != 0) turn.rotate(-logFont_.lfEscapement / 10.0);
    const int slack = metrics.maxWidth() + metrics.height() + 2;
    const QRect area = turn.mapRect(QRect(0, top, metrics.horizontalAdvance(text), metrics.height()))
                           .adjusted(-slack, -slack, slack, slack);
    // A long turned text would need a large canvas: it stays with the toolkit (not kept).
    const bool small = static_cast<long long>(area.width()) * area.height() <= kKeptTextArea;
    QImage canvas(small ? area.size() : QSize(1, 1), QImage::Format_RGB32);
    canvas.fill(0xFF000000u);
    if (small) {
      QPainter painter(&canvas);
      painter.setFont(font_);
      // Placed as a direct draw places it, the drawing point at -area's corner.
      QTransform place;
      place.translate(-area.left(), -area.top());
      if (logFont_.lfEscapement != 0) place.rotate(-logFont_.lfEscapement / 10.0);
      painter.setTransform(place, true);
      painter.setPen(QColor(Qt::white));
      painter.drawStaticText(QPointF(0, top), LaidOut(cp932, text));
    }
    bool keep = small;
    for (int y = 0; y < canvas.height() && keep; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
      for (int x = 0; x < canvas.width(); ++x) {
        const QRgb c = row[x] & kRgbMask;
        if (c == 0) continue;
        const bool edge = x == 0 || y == 0 || x == canvas.width() - 1 || y == canvas.height() - 1;
        if (c != kRgbMask || edge) {
          keep = false;
          break;
        }
        int end = x;
        while (end + 1 < canvas.width() && (row[end + 1] & kRgbMask) == kRgbMask) ++end;
        runs.insert(runs.end(), {y + area.top(), x + area.left(), end - x + 1});
        x = end;
      }
    }
    if (!keep) runs.clear();
  }
  if (!runs.empty()) {
    // The bounds first: top, left, bottom, right.
    int top = runs[0], left = runs[1], bottom = runs[0], right = runs[1] + runs[2] - 1;
    for (std::size_t i = 0; i < runs.size(); i += 3) {
      bottom = std::max(bottom, runs[i]);
      left = std::min(left, runs[i + 1]);
      right = std::max(right, runs[i + 1] + runs[i + 2] - 1);
    }
    runs.insert(runs.begin(), {top, left, bottom, right});
  }
  caches.pixelInts += runs.size() + 16;
  return caches.pixels.emplace(key, std::move(runs)).first->second;
}

void CDC::TextOut(int x, int y, const std::string& cp932) {
  if (!image_) return;
  CPoint p = LPtoDP({x, y});
  // A transparent text in a font from a LOGFONT on a 32-bit image, wholly inside the
  // drawable area: its kept pixels. Glyphs the toolkit cuts at an edge are left to it.
  if (textPixelsKept && !mono_ && bkMode_ != OPAQUE && fromLogFont_) {
    const std::vector<std::int32_t>& runs = TextPixels(cp932);
    const QRect area = DrawableArea();
    auto inside = [&](long long top, long long left, long long bottom, long long right) {
      return top >= area.top() && left >= area.left() && bottom <= area.bottom() && right <= area.right();
    };
    if (!runs.empty() && inside(static_cast<long long>(p.y) + runs[0], static_cast<long long>(p.x) + runs[1],
                                static_cast<long long>(p.y) + runs[2], static_cast<long long>(p.x) + runs[3])) {
      const QRgb color = ToRgb(textColor_);
      uchar* const bits = image_->bits();
      const qsizetype stride = image_->bytesPerLine();
      for (std::size_t i = 4; i < runs.size(); i += 3) {
        auto* line = reinterpret_cast<QRgb*>(bits + (p.y + runs[i]) * stride) + p.x + runs[i + 1];
        std::fill(line, line + runs[i + 2], color);
      }
      return;
    }
  }
  const QFontMetrics& metrics = Metrics();
  // Converted only where needed: a laid-out text kept from an earlier draw has its own.
  std::optional<QString> converted;
  auto text = [&]() -> const QString& {
    if (!converted) converted = ToQt(cp932);
    return *converted;
  };
  const int top = textAlign_ == 8 ? -metrics.height() : textAlign_ == 24 ? -metrics.ascent() : 0;
  QTransform place;
  place.translate(p.x, p.y);
  if (logFont_.lfEscapement != 0) place.rotate(-logFont_.lfEscapement / 10.0);
  // The text's cell is needed for an opaque background and for the area a one-bit
  // image is painted through; measuring shapes the text, so only then.
  const bool needCell = mono_ || bkMode_ == OPAQUE;
  const QRect cell(0, top, needCell ? metrics.horizontalAdvance(text()) : 0, metrics.height());
  QRect area;
  if (mono_) {
    const int slack = metrics.maxWidth() + 2;
    area = place.mapRect(cell).adjusted(-slack, -slack, slack, slack);
  }
  PaintArea(area, [&](QPainter& painter) {
    if (!clip_.isNull()) painter.setClipRect(clip_);
    painter.setFont(font_);
    painter.setTransform(place, true);
    if (bkMode_ == OPAQUE) painter.fillRect(cell, ToQColor(bkColor_));
    painter.setPen(ToQColor(textColor_));
    if (!fromLogFont_) {
      painter.drawText(0, top + metrics.ascent(), text());
      return;
    }
    painter.drawStaticText(QPointF(0, top), LaidOut(cp932, text()));
  });
}

int CDC::DrawText(const std::string& cp932, const CRect& rect, unsigned format) {
  if (!image_) return 0;
  QRect r = DeviceRect(rect.left, rect.top, rect.right, rect.bottom);
  int flags = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  if (!(format & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
  QRect used;
  PaintArea(r, [&](QPainter& painter) {
    if (!clip_.isNull()) painter.setClipRect(clip_);
    painter.setClipRect(r, Qt::IntersectClip);
    painter.setFont(font_);
    painter.setPen(ToQColor(textColor_));
    painter.drawText(r, flags, ToQt(cp932), &used);
  });
  return used.height();
}

CSize CDC::GetTextExtent(const std::string& cp932) const {
  const QFontMetrics& metrics = Metrics();
  if (!fromLogFont_) return {metrics.horizontalAdvance(ToQt(cp932)), metrics.height()};
  // Widths of texts in fonts made from LOGFONTs, kept by both: measuring shapes the text,
  // and drawings repeat their labels.
  auto& widths = Caches().widths;
  std::string key = FontTextKey(logFont_, cp932);
  auto it = widths.find(key);
  if (it == widths.end()) {
    if (widths.size() >= 4096) widths.clear();
    it = widths.emplace(std::move(key), metrics.horizontalAdvance(ToQt(cp932))).first;
  }
  return {it->second, metrics.height()};
}

bool CDC::BitBlt(int x, int y, int cx, int cy, const QImage& source, int sx, int sy, std::uint32_t rop) {
  if (!image_ || cx <= 0 || cy <= 0) return false;
  CPoint d0 = LPtoDP({x, y});
  QImage src = source.isNull() ? QImage() : source.convertToFormat(QImage::Format_RGB32);
  QRgb pattern = ToRgb(brush_.color);
  QRect area = image_->rect();
  if (!clip_.isNull()) area = area.intersected(clip_);
  for (int j = 0; j < cy; ++j) {
    int dy = d0.y + j;
    if (dy < area.top() || dy > area.bottom()) continue;
    for (int i = 0; i < cx; ++i) {
      int dx = d0.x + i;
      if (dx < area.left() || dx > area.right()) continue;
      QRgb s = 0xFFFFFFFFu;
      if (!src.isNull()) {
        int px = sx + i, py = sy + j;
        if (px < 0 || py < 0 || px >= src.width() || py >= src.height()) continue;
        s = src.pixel(px, py);
      }
      QRgb p = pattern;
      if (!brush_.pattern.isNull()) p = brush_.pattern.pixel(dx % brush_.pattern.width(), dy % brush_.pattern.height());
      const QRgb r = Rop3(rop, s, ReadPixel(dx, dy), p);
      if (mono_)
        WriteMono(dx, dy, MonoIndex(r));
      else
        reinterpret_cast<QRgb*>(image_->scanLine(dy))[dx] = r;
    }
  }
  return true;
}

bool CDC::StretchBlt(int x, int y, int cx, int cy, const QImage& source, int sx, int sy, int scx, int scy,
                     std::uint32_t rop) {
  if (source.isNull() || cx <= 0 || cy <= 0 || scx <= 0 || scy <= 0) return false;
  QImage part = source.copy(sx, sy, scx, scy).scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return BitBlt(x, y, cx, cy, part, 0, 0, rop);
}

CClientDC::CClientDC(CWnd* wnd) : CDC(wnd ? wnd->PixelBuffer() : nullptr), wnd_(wnd) {}

CClientDC::~CClientDC() {
  if (wnd_) wnd_->ShowBuffer();
}

}  // namespace qui
