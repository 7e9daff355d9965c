/*
 * Draws text and whole drawing sheets with Qt and turns them into black and white rasters, so that
 * recognition can be tested against a known truth. Training renders one character at a time and
 * runs it through the normal conversion, where a callback answers with the label stored just
 * before in file-wide variables; this must therefore stay on one thread. Edit distances then
 * measure how far a result is from the truth. Noise and speckles come from seeded generators, so a
 * picture can be repeated.
 */
#include "rendered_text.h"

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
#include <cstring>
#include <random>
#include <vector>

#include "qbase/cp932.h"
#include "r2v/chardisplay.h"
#include "rastkit/owned_image.h"

namespace icrtest {

// Opened on the first call and shared afterwards. The result is a reference to the pointer, so
// callers can pass its address on to functions that take a list. A failed open leaves null, and
// later calls do not try again.
IcrClassifier*& ShippedClassifier() {
  static IcrClassifier* shipped = [] {
    IcrClassifier* list = nullptr;
    std::int32_t id = 0, n = 0, err = 0;
    const std::string path = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
    return rastIcrOpen(1, path.c_str(), &id, &n, &err, &list) == 0 ? list : nullptr;
  }();
  return shipped;
}

namespace {

// Fonts need a QGuiApplication. The platform must be set before it is constructed, and argc and
// argv are static because Qt keeps referring to them for as long as the application lives.
void EnsureApplication() {
  if (QGuiApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "icr_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // lives as long as the test program
}

// Set by ConfirmAs and read by Confirm, which has no parameter to receive them through. gLargest
// holds the ink of the whole character image.
std::string gTruth;
long gLargest = 0;

}  // namespace

void ConfirmAs(const std::string& label, long ink) {
  gTruth = label;
  gLargest = ink;
}

// Labels a component only if it has at least half the ink. For an "i" of 50 pixels, a dot of 8
// gets -1 and the stem of 42 gets the label. A character whose parts all lie below half is not
// learned.
int Confirm(int, char* label, int size, double*, double*, int, IcrShowRasterFn, IcrShowPointsFn, int* train) {
  if (gCharDisplay.pointCount * 2 < gLargest) return -1;
  std::memset(label, 0, static_cast<std::size_t>(size));
  // At most eight bytes are copied and no terminator is added; the memset before supplies it when
  // size leaves room.
  std::memcpy(label, gTruth.data(), std::min<std::size_t>(gTruth.size(), 8));
  *train = 1;
  return 1;
}

void IgnoreText(int, char**, double*, double*, double, int) {}

long Ink(rastImage image) {
  long n = 0;
  for (std::uint32_t y = 0; y < rastGetImageHeight(image); ++y)
    for (std::uint32_t x = 0; x < rastGetImageWidth(image); ++x)
      n += TPicturePixelIsBlack(image, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  return n;
}

// Switches classifier id to training, converts one image for each family, size and character, and
// switches it back. chars is walked in UTF-16 units, so a character outside the basic plane would
// be torn into two halves.
void Train(IcrClassifier** list, std::int32_t id, const QString& chars, const std::vector<QString>& families,
           const std::vector<int>& sizes) {
  const std::int16_t upright[1] = {0};
  rastIcrInit(upright, 1);
  rastIcrTrain(id, 1, list);
  for (const QString& family : families)
    for (int size : sizes)
      for (QChar c : chars) {
        Render how;
        how.family = family;
        how.pixelSize = size;
        rastkit::OwnedImage image(RenderText(QString(c), how));
        // Must come before the conversion, which calls Confirm while it runs. The label is in
        // CP932 bytes, so a kanji takes two.
        ConfirmAs(ToCp932(QString(c)), Ink(image.get()));
        rastTextConvert(image.get(), 50, 1, IgnoreText, 100, 1, 2, 2, 400, nullptr, 0, Confirm, 0, 0, 0, nullptr, 0);
      }
  rastIcrTrain(id, 0, list);
}

bool HaveFont(const QString& family) {
  EnsureApplication();
  return QFontDatabase::families().contains(family);
}

std::string ToCp932(const QString& text) { return qbase::FromUtf8(text.toUtf8().toStdString()); }

// Returns a new raster that the caller has to release; Train wraps it in an OwnedImage for that.
rastImage RenderText(const QString& text, const Render& how) {
  EnsureApplication();
  QFont font(how.family);
  font.setPixelSize(how.pixelSize);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setLetterSpacing(QFont::PercentageSpacing, how.spacing);
  QFontMetrics metrics(font);
  // A column stands its characters one em apart, as vertical writing sets them.
  const int column = metrics.height();
  // Text is placed by its baseline, so the box starts one ascent above zero. The width of a column
  // comes from one full-width ideograph, whatever the text holds.
  const QRect box = how.vertical ? QRect(0, -metrics.ascent(), metrics.horizontalAdvance(QChar(0x56FD)) + 2,
                                         column * static_cast<int>(text.size()))
                                 : metrics.boundingRect(text);
  QTransform turn;
  // Qt turns clockwise for positive angles as y grows downwards; the minus makes how.angle count
  // anticlockwise.
  turn.rotate(-how.angle);
  const QRect turned = turn.mapRect(box);
  const int w = turned.width() + 2 * how.margin, h = turned.height() + 2 * how.margin;
  QImage image(w, h, QImage::Format_Grayscale8);
  image.fill(255);
  {
    // The block ends the painter before the pixels are read below.
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    // The shift is set first and the turn combined into it, so points are turned and then moved.
    // With turned.left() at -3 and a margin of 10 the shift is 13, and the leftmost ink lands at
    // 10.
    p.translate(how.margin - turned.left(), how.margin - turned.top());
    p.setTransform(turn, true);
    if (!how.vertical)
      p.drawText(0, 0, text);
    else
      for (int k = 0; k < static_cast<int>(text.size()); ++k) p.drawText(0, k * column, QString(text[k]));
  }
  std::mt19937 rng(how.seed);
  std::uniform_real_distribution<double> chance(0, 1);
  // Outside the image counts as white. The lambda reads the QImage, which is not changed below, so
  // a flipped pixel never influences the border test of its neighbours.
  auto ink = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && image.constScanLine(y)[x] < 128; };
  rastImage out = rastAllocImage(static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Both sides of a border can flip, so ink is eaten away as well as added. A random number is
      // drawn only for border pixels and only with noise on; changing that would shift the
      // speckles that follow.
      bool black = ink(x, y);
      // Degradation: pixels on a border of the ink flip at random.
      if (how.noise > 0 &&
          (ink(x - 1, y) != black || ink(x + 1, y) != black || ink(x, y - 1) != black || ink(x, y + 1) != black) &&
          chance(rng) < how.noise)
        black = !black;
      if (black) rastSetRowRun(out, y, x, x, 1);
    }
  std::uniform_int_distribution<int> across(0, w - 1), down(0, h - 1), side(1, 3);
  for (int k = 0; k < how.speckles; ++k) {
    const int x = across(rng), y = down(rng), s = side(rng);
    // The end of a run is inclusive, hence the -1: with w = 100, x = 98 and s = 3 the run is 98 to
    // 99.
    for (int row = y; row < std::min(y + s, h); ++row) rastSetRowRun(out, row, x, std::min(x + s, w) - 1, 1);
  }
  return out;
}

namespace {

// Levenshtein distance that keeps a single row. Before it is overwritten, row[j] still belongs to
// the previous row, row[j - 1] is already new, and diag holds the old row[j - 1]. For "AB" against
// "B" the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
template <typename Text>
std::size_t Distance(const Text& a, const Text& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

// Counts bytes, so one wrong two-byte character can cost 2; the UTF-16 overload counts it as 1.
std::size_t EditDistance(const std::string& a, const std::string& b) { return Distance(a, b); }
std::size_t EditDistance(const std::u16string& a, const std::u16string& b) { return Distance(a, b); }

std::string WithoutSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// Sheet measures are in millimetres and become pixels here, 11.8 to the millimetre at 300 dpi.
// inks receives pixel boxes in drawing order: one for a text without tolerances, otherwise three,
// even if only one tolerance is set.
QImage DrawSheet(const Sheet& sheet, std::vector<QRectF>* inks) {
  EnsureApplication();
  const double px = sheet.dpi / 25.4;
  const int w = static_cast<int>(std::ceil(sheet.size.width() * px)),
            h = static_cast<int>(std::ceil(sheet.size.height() * px));
  QImage image(w, h, QImage::Format_Grayscale8);
  image.fill(255);
  {
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 0.35 * px, Qt::SolidLine, Qt::FlatCap));
    for (const QLineF& l : sheet.lines) p.drawLine(QLineF(l.p1() * px, l.p2() * px));
    for (const QPolygonF& a : sheet.arrowheads) {
      QPainterPath path;
      QPolygonF scaled;
      for (const QPointF& q : a) scaled << q * px;
      path.addPolygon(scaled);
      path.closeSubpath();
      p.fillPath(path, Qt::black);
    }
    for (const SheetText& t : sheet.texts) {
      QFont font(sheet.family);
      font.setPixelSize(std::max(1, static_cast<int>(std::lround(t.height * px))));
      font.setStyleStrategy(QFont::NoAntialias);
      font.setHintingPreference(QFont::PreferNoHinting);
      const QFontMetricsF metrics(font);
      QPainterPath outline;
      QPointF at = t.at * px;
      // For horizontal text t.at is the start of the baseline, for vertical text the top of the
      // first character, so the ascent is added.
      if (t.vertical) at.ry() += metrics.ascent();
      for (const QChar c : t.text) {
        outline.addText(at, font, QString(c));
        if (t.vertical)
          at.ry() += 1.1 * font.pixelSize();
        else
          at.rx() += metrics.horizontalAdvance(c);
      }
      p.fillPath(outline, Qt::black);
      if (inks) inks->push_back(outline.boundingRect());
      if (t.upper.isEmpty() && t.lower.isEmpty()) continue;
      QFont small(font);
      small.setPixelSize(std::max(1, static_cast<int>(std::lround(0.6 * font.pixelSize()))));
      // at already stands behind the last character. At 40 pixels the tolerances start 12 further
      // on in a 24 pixel font, the upper one raised by 22 and the lower one on the baseline.
      at.rx() += 0.3 * font.pixelSize();
      for (const auto& [text, rise] : {std::pair(t.upper, 0.55 * font.pixelSize()), std::pair(t.lower, 0.0)}) {
        QPainterPath stacked;
        stacked.addText(QPointF(at.x(), at.y() - rise), small, text);
        p.fillPath(stacked, Qt::black);
        if (inks) inks->push_back(stacked.boundingRect());
      }
    }
  }
  std::mt19937 rng(sheet.seed);
  std::uniform_int_distribution<int> across(0, w - 1), down(0, h - 1), side(2, 4);
  for (int k = 0; k < sheet.speckles; ++k) {
    const int x = across(rng), y = down(rng), s = side(rng);
    for (int row = y; row < std::min(y + s, h); ++row)
      for (int col = x; col < std::min(x + s, w); ++col) image.scanLine(row)[col] = 0;
  }
  return image;
}

rastImage ToRaster(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  rastImage out = rastAllocImage(static_cast<std::uint32_t>(grey.height()), static_cast<std::uint32_t>(grey.width()));
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x)
      if (row[x] < 128) {
        // Finds the last dark pixel of the run, and x then continues from there: dark pixels 3 to
        // 5 give one run, and the loop goes on at 6.
        int end = x;
        while (end + 1 < grey.width() && row[end + 1] < 128) ++end;
        rastSetRowRun(out, y, x, end, 1);
        x = end;
      }
  }
  return out;
}

// Builds a table with two stacked cells per column, all in millimetres. With mm = 5 a cell is 8
// wide and 27 tall, so two columns end at x = 21 and y = 59.
Sheet TitleColumnsSheet(const std::vector<std::pair<QString, QString>>& columns, const QString& family, double mm,
                        int dpi, std::vector<QRectF>* cells) {
  Sheet sheet;
  sheet.family = family;
  sheet.dpi = dpi;
  const double margin = 5, wide = 1.6 * mm;
  // A cell holds up to four characters and half an em above and below them.
  const double tall = (4 * 1.1 + 1) * mm;
  const double right = margin + wide * static_cast<double>(columns.size()), bottom = margin + 2 * tall;
  for (double y : {margin, margin + tall, bottom}) sheet.lines.push_back({margin, y, right, y});
  // There is one more vertical rule than there are columns; the last pass draws it and leaves
  // before columns is indexed.
  for (std::size_t k = 0; k <= columns.size(); ++k) {
    const double x = margin + wide * static_cast<double>(k);
    sheet.lines.push_back({x, margin, x, bottom});
    if (k == columns.size()) break;
    const auto& [upper, lower] = columns[k];
    for (int row = 0; row < 2; ++row)
      sheet.texts.push_back({row ? lower : upper, {x + 0.3 * mm, margin + tall * row + 0.5 * mm}, mm, true, {}, {}});
    // One box per column, covering both cells, and in millimetres, unlike the pixel boxes from
    // DrawSheet.
    if (cells) cells->push_back({x, margin, wide, 2 * tall});
  }
  sheet.size = {right + margin, bottom + margin};
  return sheet;
}

Sheet DimensionSheet(const std::vector<std::vector<Dimension>>& rows, const QString& family, double mm, int dpi) {
  Sheet sheet;
  sheet.family = family;
  sheet.dpi = dpi;
  // Dimension lines 8 mm apart, as drawings space them, or further for large values.
  const double margin = 8, pitch = std::max(8.0, 1.6 * mm);
  // Three rows with mm = 3 have a pitch of 8, which puts the part at 35 and the dimension lines at
  // 32, 24 and 16.
  const double part = margin + pitch * static_cast<double>(rows.size()) + 3;  // where the extension lines start
  double right = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The first row lies lowest, nearest the part; the extension lines run down to it.
    // Extension lines run from the part to 2 mm past the line, across the rows below.
    const double line = margin + pitch * static_cast<double>(rows.size() - r), foot = part;
    for (const Dimension& d : rows[r]) {
      // Dimension positions are multiples of the text height. x1 must not be less than x0, as only
      // x1 counts towards the sheet width and the arrowheads assume that order.
      const double x0 = margin + d.x0 * mm, x1 = margin + d.x1 * mm;
      right = std::max(right, x1);
      sheet.lines.push_back({x0, line, x1, line});
      for (double x : {x0, x1}) sheet.lines.push_back({x, line - 2, x, foot});
      for (double x : {x0, x1}) {
        // Tips touch the extension lines and the heads open 3 mm inwards. Even rows get filled
        // triangles and odd rows two open strokes, so a sheet with two or more rows shows both
        // styles.
        const double back = x + (x == x0 ? 3 : -3);
        if (r % 2 == 0) {
          sheet.arrowheads.push_back(
              QPolygonF({QPointF(x, line), QPointF(back, line - 0.5), QPointF(back, line + 0.5)}));
        } else {
          sheet.lines.push_back({x, line, back, line - 0.5});
          sheet.lines.push_back({x, line, back, line + 0.5});
        }
      }
      // The value about the middle: its width is near 0.6 em a character.
      const double wide = 0.6 * mm * static_cast<double>(d.value.size() + (d.upper.isEmpty() ? 0 : 2));
      // Between x0 = 10 and x1 = 40, "120" at mm = 3 is taken as 5.4 wide and starts at 22.3. Its
      // baseline lies 1 mm above the line.
      sheet.texts.push_back({d.value, {(x0 + x1 - wide) / 2, line - 1}, mm, false, d.upper, d.lower});
    }
  }
  sheet.size = {right + margin, part + margin};
  return sheet;
}

}  // namespace icrtest
