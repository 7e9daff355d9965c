/*
 * Draws a piece of text by taking its outline from Qt, mapping it onto the cell with one affine
 * transform and filling it into a mask no larger than the clipped bounds. The mask's set pixels
 * then go to SetPixels in the text colour.
 */
#include "ombrel_qt/glyphdc.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

#include "qbase/cp932.h"

namespace ombrel {

QString CKGlyphDC::FixedFace(const std::string& cp932Face) {
  const QString face = QString::fromStdString(qbase::ToUtf8(cp932Face));
  return face.contains(QStringLiteral("明朝")) || face.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive)
             ? QStringLiteral("IPAMincho")
             : QStringLiteral("IPAGothic");
}

void CKGlyphDC::GlyphOut(const std::string& cp932, const CGlyphCell& cell) {
  const QString text = QString::fromStdString(qbase::ToUtf8(cp932));
  if (text.trimmed().isEmpty()) return;
  const LOGFONT& lf = GetFont();
  // Outlines are taken at a fixed size and mapped onto the cell.
  QFont font(FixedFace(std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName))));
  // The size cancels out, because the transform divides by the advance and height measured at this
  // same size.
  font.setPixelSize(256);
  font.setBold(lf.lfWeight >= 700);
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetricsF metrics(font);
  const double advance = metrics.horizontalAdvance(text), ascent = metrics.ascent(), descent = metrics.descent();
  // Written as negations so that NaN is refused too; both values are divisors below.
  if (!(advance > 0.0) || !(ascent + descent > 0.0)) return;
  QPainterPath path;
  path.addText(0.0, 0.0, font, text);
  // Em box (x right, y down from the baseline) onto the cell: start-bottom corner at the
  // descent, the advance along `across`, the ascent plus descent along `up`.
  const double h = ascent + descent;
  // Checking two corners: (0, descent) lands on origin, and (advance, -ascent) on origin + across
  // + up.
  const QTransform onto(cell.across.x / advance, cell.across.y / advance, -cell.up.x / h, -cell.up.y / h,
                        cell.origin.x + cell.up.x * descent / h, cell.origin.y + cell.up.y * descent / h);
  const QPainterPath mapped = onto.map(path);
  const QRectF bounds = mapped.boundingRect();
  const CRect& clip = ClipRect();
  const int left = std::max(clip.left, static_cast<int>(std::floor(bounds.left())));
  const int top = std::max(clip.top, static_cast<int>(std::floor(bounds.top())));
  // The extra column, like the extra row below, leaves room for pixels on the rounded edge.
  const int right = std::min(clip.right, static_cast<int>(std::ceil(bounds.right())) + 1);
  const int bottom = std::min(clip.bottom, static_cast<int>(std::ceil(bounds.bottom())) + 1);
  if (left >= right || top >= bottom) return;
  QImage mask(right - left, bottom - top, QImage::Format_Alpha8);
  mask.fill(0);
  {
    // The inner scope ends the painter before the mask is read.
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(-left, -top);
    painter.fillPath(mapped, Qt::black);
  }
  std::vector<CPoint> pixels;
  for (int y = 0; y < mask.height(); ++y) {
    const uchar* row = mask.constScanLine(y);
    for (int x = 0; x < mask.width(); ++x)
      if (row[x]) pixels.push_back({left + x, top + y});
  }
  SetPixels(pixels, TextColor());
}

}  // namespace ombrel
