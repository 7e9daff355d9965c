/*
 * Draws lines of text with Qt, saves them as a one-bit TIFF page and returns where the ink of each
 * character lies, as the truth that recognition can be measured against. WriteTextPage lays the
 * text out upright, then puts the drawing and the truth corners through one transform, so both
 * stay aligned when the page is turned. DrawLines adds rules, dimension lines or tables in that
 * same upright frame, before the specks are scattered and the image is reduced to black and white.
 * RowPicks later derives a rectangle for each row from the returned truth. The remaining helpers
 * check for fonts and Tesseract's models.
 */
#include "ocrsys/textpage.h"

#include <leptonica/allheaders.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#ifndef OCRSYS_TESSDATA
// Used when the build defines no folder; ModelFolder prefers TESSDATA_PREFIX to it.
#define OCRSYS_TESSDATA "/usr/share/tesseract-ocr/5/tessdata"
#endif

// Fontconfig keeps its caches for the life of the process: those are its allocations, not
// a test's. Every test that draws pages links this file. Weak: a program that links the
// window tests' support too takes its list, which holds this one.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace ocrsys::testing {

// An application that already exists is kept. Otherwise one is made and left alive until the
// process ends. argc and argv are static because QGuiApplication refers to them for its whole
// life.
void EnsureGui() {
  if (QGuiApplication::instance()) return;
  static int argc = 1;
  static char name[] = "ocrsys_tests";
  static char* argv[] = {name, nullptr};
  // The platform is chosen when the application is constructed, so this must come first. A value
  // set by the user wins over "offscreen", which needs no display.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

bool HaveFont(const QString& family) {
  EnsureGui();
  return QFontDatabase::families().contains(family);
}

namespace {

// The lines the spec asks for beside the rows of text, drawn in the rows' upright frame.
void DrawLines(QPainter& painter, const TextSpec& spec,
               const std::vector<std::vector<std::pair<QPointF, QString>>>& placed, const std::vector<QRectF>& inks,
               double pitch) {
  // Pixels in a millimetre: 300 dpi gives about 11.8, so the 0.3 mm pen is about 3.5 pixels wide.
  const double mm = spec.dpi / 25.4, em = spec.pixelSize;
  painter.setPen(QPen(Qt::black, 0.3 * mm, Qt::SolidLine, Qt::FlatCap));
  painter.setBrush(Qt::NoBrush);
  for (std::size_t i = 0; i < inks.size(); ++i) {
    const QRectF& ink = inks[i];
    // A row without ink gets no lines, but it still counts in i, which keeps the turns below in
    // step with RowPicks.
    if (ink.isEmpty()) continue;
    const double off = spec.extensionGap > 0 && spec.lines == TextSpec::Lines::kDimension ? spec.extensionGap * mm : em;
    const double left = ink.left() - off, right = ink.right() + off, under = ink.bottom() + mm;
    TextSpec::Lines lines = spec.lines;
    double offset = spec.lineOffset * mm;
    if (lines == TextSpec::Lines::kInTurn) {
      constexpr TextSpec::Lines kTurns[3] = {TextSpec::Lines::kUnder, TextSpec::Lines::kOver, TextSpec::Lines::kAfter};
      // The side changes every two rows: 0 and 1 under, 2 and 3 over, 4 and 5 after, then under
      // again. Even rows are 1 mm off and odd rows 2 mm, in place of the spec's offset. RowPicks
      // repeats this arithmetic, so change both together.
      lines = kTurns[i / 2 % 3];
      offset = (i % 2 == 0 ? 1 : 2) * mm;
    }
    switch (lines) {
      case TextSpec::Lines::kUnder:
        painter.drawLine(QPointF(left, ink.bottom() + offset), QPointF(right, ink.bottom() + offset));
        break;
      case TextSpec::Lines::kOver:
        painter.drawLine(QPointF(left, ink.top() - offset), QPointF(right, ink.top() - offset));
        break;
      case TextSpec::Lines::kAfter: {
        const double x = ink.right() + offset;
        painter.drawLine(QPointF(x, ink.top() - em), QPointF(x, ink.bottom() + em));
        break;
      }
      case TextSpec::Lines::kDimension:
        painter.drawLine(QPointF(left, under), QPointF(right, under));
        for (const double x : {left, right}) {
          const double reach = spec.extensionReach > 0 ? spec.extensionReach * mm : em;
          painter.drawLine(QPointF(x, ink.top() - reach), QPointF(x, under + reach));
        }
        // Arrowheads 3 mm long and 1 mm wide, their tips on the extension lines: filled in
        // even rows, open in odd ones.
        for (const double x : {left, right}) {
          // The head's back lies inwards from its tip: to the right of the left extension line, to
          // the left of the right one.
          const double back = x + (x == left ? 3 : -3) * mm;
          const QPointF tip(x, under), upper(back, under - 0.5 * mm), lower(back, under + 0.5 * mm);
          if (i % 2 == 0) {
            QPainterPath arrow;
            arrow.moveTo(tip), arrow.lineTo(upper), arrow.lineTo(lower), arrow.closeSubpath();
            painter.fillPath(arrow, Qt::black);
          } else {
            painter.drawLine(tip, upper), painter.drawLine(tip, lower);
          }
        }
        break;
      case TextSpec::Lines::kBoxed: painter.drawRect(ink.adjusted(-em / 4, -em / 4, em / 4, em / 4)); break;
      case TextSpec::Lines::kRuled: {
        // The row's band: half the pitch either side of its ink's middle; the table spans every row.
        const double middle = (ink.top() + ink.bottom()) / 2, top = middle - pitch / 2, bottom = middle + pitch / 2;
        double tableLeft = left, tableRight = right;
        for (const QRectF& r : inks)
          tableLeft = std::min(tableLeft, r.left() - em), tableRight = std::max(tableRight, r.right() + em);
        painter.drawLine(QPointF(tableLeft, top), QPointF(tableRight, top));
        painter.drawLine(QPointF(tableLeft, bottom), QPointF(tableRight, bottom));
        for (const double x : {tableLeft, tableRight}) painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        const auto& row = placed[i];
        // A run of four or more spaces between two texts marks a column border, drawn halfway
        // between the start of the run and the start of the next text: a run from x 200 to text at
        // 280 gives 240. Leading and trailing runs give none. Each pass moves k on by at least
        // one, so the loop ends.
        for (std::size_t k = 0; k < row.size();) {
          std::size_t end = k;
          while (end < row.size() && row[end].second == " ") ++end;
          if (end - k >= 4 && k > 0 && end < row.size()) {
            const double x = (row[k].first.x() + row[end].first.x()) / 2;
            painter.drawLine(QPointF(x, top), QPointF(x, bottom));
          }
          k = end > k ? end : k + 1;
        }
        break;
      }
      case TextSpec::Lines::kNone:
      // Already replaced by one of the three sides above, so nothing is left to draw here.
      case TextSpec::Lines::kInTurn: break;
    }
  }
}

}  // namespace

// The result has one entry for each input line, blank ones included, so indexes match. Corners run
// top left, bottom left, bottom right, top right as the character itself stands, also after
// turning. If the file cannot be written, the page returned is empty.
TextPage WriteTextPage(const std::string& path, const std::vector<QString>& lines, const TextSpec& spec) {
  EnsureGui();
  QFont font(spec.family);
  font.setPixelSize(spec.pixelSize);
  // Hinting would bend the drawn glyphs away from the plain outlines that the truth boxes are
  // taken from.
  font.setHintingPreference(QFont::PreferNoHinting);
  const QFontMetricsF metrics(font);
  QFont smallFont(font);  // of stacked texts
  // At 40 pixels the small face has 24. The lower limit of 1 is there because Qt needs a pixel
  // size above zero.
  smallFont.setPixelSize(std::max(1, static_cast<int>(std::lround(0.6 * spec.pixelSize))));
  const QFontMetricsF smallMetrics(smallFont);
  const double pitch = spec.pixelSize * spec.lineGap;

  // Upright layout: each character at its advance (down a column in vertical writing, one
  // em and a tenth apart, columns left to right), the ink box from its outline.
  TextPage page;
  std::vector<std::vector<std::pair<QPointF, QString>>> placed(lines.size());  // base line starts
  std::vector<std::vector<bool>> small(lines.size());                          // drawn in the small face
  double textWidth = 0, textHeight = 0;
  std::vector<QRectF> inkBoxes;  // each line's ink, upright
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double across = pitch * static_cast<double>(i);
    QPointF at = spec.vertical ? QPointF(spec.margin + across, spec.margin + metrics.ascent())
                               : QPointF(spec.margin, spec.margin + metrics.ascent() + across);
    std::vector<TruthChar> chars;
    // A character's place, its ink's truth and its drawing.
    const auto put = [&](QPointF where, const QString& s, const QFont& face) {
      QPainterPath outline;
      outline.addText(where, face, s);
      const QRectF box = outline.boundingRect();
      // Spaces get no truth but are still placed below, because DrawLines looks for runs of them.
      // An entry of chars therefore need not have the same index in placed.
      if (!s.trimmed().isEmpty() && !box.isEmpty())
        chars.push_back({s, {box.topLeft(), box.bottomLeft(), box.bottomRight(), box.topRight()}});
      placed[i].push_back({where, s});
      // The face is recognised by its address, so callers must pass smallFont itself and not a
      // copy.
      small[i].push_back(&face == &smallFont);
    };
    const QString& line = lines[i];
    for (qsizetype k = 0; k < line.size(); ++k) {
      const QString s(line[k]);
      const qsizetype split = line.indexOf(kStackSplit, k), close = line.indexOf(kStackClose, k);
      // indexOf gives -1 for a missing mark, so an incomplete or misordered stack fails this test
      // and its opening mark is drawn as a plain character. With marks at 2, 5 and 8, characters 3
      // and 4 go above, 6 and 7 below.
      if (!spec.vertical && line[k] == kStackOpen && split > k && close > split) {
        // The stacked pair: the lower on the base line, the upper 0.55 em above it.
        double wide = 0;
        for (const auto& [text, rise] : {std::pair(line.mid(k + 1, split - k - 1), 0.55 * spec.pixelSize),
                                         std::pair(line.mid(split + 1, close - split - 1), 0.0)}) {
          QPointF where(at.x(), at.y() - rise);
          for (const QChar c : text) {
            put(where, QString(c), smallFont);
            where.rx() += smallMetrics.horizontalAdvance(c);
          }
          wide = std::max(wide, where.x() - at.x());
        }
        // The text goes on after the wider of the two parts, and the loop's own step then passes
        // the closing mark.
        at.rx() += wide;
        k = close;
        continue;
      }
      put(at, s, font);
      if (spec.vertical)
        at.ry() += spec.pixelSize * 1.1;
      else
        at.rx() += metrics.horizontalAdvance(s);
    }
    textWidth = std::max(textWidth, spec.vertical ? spec.margin + across + pitch + spec.margin : at.x() + spec.margin);
    textHeight = std::max(textHeight, spec.vertical ? at.y() - metrics.ascent() + spec.margin
                                                    : 2 * spec.margin + pitch * static_cast<double>(lines.size()));
    QRectF ink;
    // Corners 0 and 2 span the upright box only while the truth is unturned, so this must happen
    // before the corners are mapped below.
    for (const TruthChar& ch : chars) ink |= QRectF(ch.corners[0], ch.corners[2]);
    inkBoxes.push_back(ink);
    page.lines.push_back(std::move(chars));
  }

  // The page, large enough for the turned text unless a size is given; the text sits at its
  // centre and turns about it.
  const double a = spec.angle * M_PI / 180;
  const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
  // The box around the turned text: 1000 by 200 at 30 degrees needs 967 by 674 pixels. A width or
  // height of 0 in the spec asks for this size.
  page.width = spec.width ? spec.width : static_cast<int>(std::ceil(textWidth * c + textHeight * s));
  page.height = spec.height ? spec.height : static_cast<int>(std::ceil(textWidth * s + textHeight * c));
  // The step added last acts on a point first: the text's centre moves to the origin, the text
  // turns there, then it moves to the page's centre. A positive angle thus turns the text
  // anticlockwise.
  QTransform place;
  place.translate(page.width / 2.0, page.height / 2.0);
  place.rotate(-spec.angle);  // Qt turns clockwise as seen for positive degrees
  place.translate(-textWidth / 2.0, -textHeight / 2.0);
  for (auto& line : page.lines)
    for (TruthChar& ch : line)
      for (QPointF& p : ch.corners) p = place.map(p);

  QImage image(page.width, page.height, QImage::Format_Grayscale8);
  image.fill(255);
  {
    // The block ends the painter, and with it the drawing, before the pixels are accessed directly
    // below.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setTransform(place);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (std::size_t i = 0; i < placed.size(); ++i)
      for (std::size_t k = 0; k < placed[i].size(); ++k) {
        painter.setFont(small[i][k] ? smallFont : font);
        painter.drawText(placed[i][k].first, placed[i][k].second);
      }
    if (!spec.vertical && spec.lines != TextSpec::Lines::kNone) DrawLines(painter, spec, placed, inkBoxes, pitch);
  }

  // Taking remainders of the raw generator, with no library distribution, gives the same specks
  // for the same seed and page size everywhere. Changing the order of the three draws would move
  // them all. Specks are 2 to 4 pixels wide, are cut at the page's edge and do not appear in the
  // truth.
  std::minstd_rand speck(spec.seed);
  for (int k = 0; k < spec.specks; ++k) {
    const int x = static_cast<int>(speck() % static_cast<unsigned>(page.width));
    const int y = static_cast<int>(speck() % static_cast<unsigned>(page.height));
    const int size = 2 + static_cast<int>(speck() % 3);
    for (int j = y; j < std::min(y + size, page.height); ++j)
      for (int i = x; i < std::min(x + size, page.width); ++i) image.scanLine(j)[i] = 0;
  }

  // A new Pix is all zeros, which is white at one bit a pixel, so only ink needs setting. Greys
  // from smoothing split at 128: 127 becomes ink, 128 stays paper.
  Pix* pix = pixCreate(page.width, page.height, 1);
  for (int j = 0; j < page.height; ++j) {
    const uchar* row = image.constScanLine(j);
    l_uint32* out = pixGetData(pix) + static_cast<std::ptrdiff_t>(j) * pixGetWpl(pix);
    for (int i = 0; i < page.width; ++i)
      if (row[i] < 128) SET_DATA_BIT(out, i);
  }
  // The resolution is saved in the TIFF, so a reader can learn the text's real size.
  pixSetResolution(pix, spec.dpi, spec.dpi);
  const bool written = pixWrite(path.c_str(), pix, IFF_TIFF_G4) == 0;
  pixDestroy(&pix);
  if (!written) return {};
  return page;
}

// Rectangles around each row's ink and its line, for unturned pages drawn with kInTurn: corners 0
// and 2 must still be top left and bottom right. At 254 dpi a millimetre is 10 pixels, so row 3,
// whose line is over it at 2 mm, grows by 27 pixels at the top and 5 on the other sides. Rounding
// goes outwards.
std::vector<QRect> RowPicks(const TextPage& page, const TextSpec& spec) {
  std::vector<QRect> out;
  const double mm = spec.dpi / 25.4;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    QRectF ink;
    for (const TruthChar& c : page.lines[i]) ink |= QRectF(c.corners[0], c.corners[2]);
    // The line's place as DrawLines puts it: under, over, after; 1 mm, then 2 mm.
    const double reach = (i % 2 == 0 ? 1 : 2) * mm + 0.7 * mm;
    const std::size_t side = i / 2 % 3;
    out.push_back(ink.adjusted(-0.5 * mm, side == 1 ? -reach : -0.5 * mm, side == 2 ? reach : 0.5 * mm,
                               side == 0 ? reach : 0.5 * mm)
                      .toAlignedRect());
  }
  return out;
}

// An empty TESSDATA_PREFIX counts as unset.
std::string ModelFolder() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
  return OCRSYS_TESSDATA;
}

// Returns an empty string when all three model files exist, otherwise a message that names the
// absent ones. It does not open them, so a damaged model goes unnoticed here.
std::string MissingModels() {
  std::string missing;
  for (const char* model : {"eng", "jpn", "jpn_vert"})
    if (!std::filesystem::exists(std::filesystem::path(ModelFolder()) / (std::string(model) + ".traineddata")))
      missing += std::string(missing.empty() ? "" : ", ") + model;
  if (missing.empty()) return {};
  return "Tesseract's models (" + missing + ") are missing from " + ModelFolder() +
         ": scripts/setup installs tesseract-ocr-eng, tesseract-ocr-jpn and tesseract-ocr-jpn-vert";
}

}  // namespace ocrsys::testing
