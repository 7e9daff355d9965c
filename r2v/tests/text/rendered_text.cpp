#include "rendered_text.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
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

void EnsureApplication() {
  if (QGuiApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "icr_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // lives as long as the test program
}

std::string gTruth;
long gLargest = 0;

}  // namespace

void ConfirmAs(const std::string& label, long ink) {
  gTruth = label;
  gLargest = ink;
}

int Confirm(int, char* label, int size, double*, double*, int, IcrShowRasterFn, IcrShowPointsFn, int* train) {
  if (gCharDisplay.pointCount * 2 < gLargest) return -1;
  std::memset(label, 0, static_cast<std::size_t>(size));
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

rastImage RenderText(const QString& text, const Render& how) {
  EnsureApplication();
  QFont font(how.family);
  font.setPixelSize(how.pixelSize);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setLetterSpacing(QFont::PercentageSpacing, how.spacing);
  QFontMetrics metrics(font);
  // A column stands its characters one em apart, as vertical writing sets them.
  const int column = metrics.height();
  const QRect box = how.vertical ? QRect(0, -metrics.ascent(), metrics.horizontalAdvance(QChar(0x56FD)) + 2,
                                         column * static_cast<int>(text.size()))
                                 : metrics.boundingRect(text);
  QTransform turn;
  turn.rotate(-how.angle);
  const QRect turned = turn.mapRect(box);
  const int w = turned.width() + 2 * how.margin, h = turned.height() + 2 * how.margin;
  QImage image(w, h, QImage::Format_Grayscale8);
  image.fill(255);
  {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.translate(how.margin - turned.left(), how.margin - turned.top());
    p.setTransform(turn, true);
    if (!how.vertical)
      p.drawText(0, 0, text);
    else
      for (int k = 0; k < static_cast<int>(text.size()); ++k) p.drawText(0, k * column, QString(text[k]));
  }
  std::mt19937 rng(how.seed);
  std::uniform_real_distribution<double> chance(0, 1);
  auto ink = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && image.constScanLine(y)[x] < 128; };
  rastImage out = rastAllocImage(static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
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
    for (int row = y; row < std::min(y + s, h); ++row) rastSetRowRun(out, row, x, std::min(x + s, w) - 1, 1);
  }
  return out;
}

namespace {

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

std::size_t EditDistance(const std::string& a, const std::string& b) { return Distance(a, b); }
std::size_t EditDistance(const std::u16string& a, const std::u16string& b) { return Distance(a, b); }

std::string WithoutSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

}  // namespace icrtest
