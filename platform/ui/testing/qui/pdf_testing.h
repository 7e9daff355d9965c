// Reading printed PDF files back with poppler's tools (pdfinfo, pdftoppm) and comparing
// the ink of two pictures within a distance.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cmath>
#include <string>
#include <vector>

namespace qui::testing {

// The tool's output, or a test failure naming the missing package.
inline QString RunPopplerTool(const QString& tool, const QStringList& args) {
  if (QStandardPaths::findExecutable(tool).isEmpty()) {
    ADD_FAILURE() << tool.toStdString() << " is missing: install poppler-utils (scripts/setup) to check printed pages";
    return {};
  }
  QProcess process;
  process.start(tool, args);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

struct PdfInfo {
  int pages = 0;
  double widthPt = 0, heightPt = 0;
};

inline PdfInfo ReadPdfInfo(const QString& path) {
  PdfInfo info;
  for (const QString& line : RunPopplerTool("pdfinfo", {path}).split('\n')) {
    if (line.startsWith("Pages:")) info.pages = line.mid(6).trimmed().toInt();
    if (line.startsWith("Page size:")) {
      const QStringList parts = line.mid(10).trimmed().split(' ', Qt::SkipEmptyParts);
      if (parts.size() >= 3) {
        info.widthPt = parts[0].toDouble();
        info.heightPt = parts[2].toDouble();
      }
    }
  }
  return info;
}

// Page 1 rendered in grey at dpi, without anti-aliasing; with a size, scaled to exactly
// that many pixels (the page's points need not give whole pixels).
inline QImage RenderPdfPage(const QString& path, int dpi, QSize size = {}) {
  const QString base = QDir::temp().filePath(QString("qui-pdf-%1").arg(QCoreApplication::applicationPid()));
  QStringList args = {"-r", QString::number(dpi), "-gray", "-aa", "no", "-aaVector", "no", "-singlefile"};
  if (!size.isEmpty())
    args << "-scale-to-x" << QString::number(size.width()) << "-scale-to-y" << QString::number(size.height());
  RunPopplerTool("pdftoppm", args << path << base);
  QImage image(base + ".pgm");
  QFile::remove(base + ".pgm");
  return image;
}

// Dark pixels (grey below the middle).
inline std::vector<QPoint> InkOf(const QImage& image) {
  std::vector<QPoint> ink;
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x)
      if (grey.constScanLine(y)[x] < 128) ink.emplace_back(x, y);
  return ink;
}

// How many ink pixels of a lie farther than distance from every ink pixel of b.
inline int InkFartherThan(const QImage& a, const QImage& b, double distance) {
  const QImage grey = b.convertToFormat(QImage::Format_Grayscale8);
  const int reach = static_cast<int>(std::ceil(distance));
  int far = 0;
  for (const QPoint& p : InkOf(a)) {
    bool near = false;
    for (int dy = -reach; dy <= reach && !near; ++dy)
      for (int dx = -reach; dx <= reach && !near; ++dx) {
        const int x = p.x() + dx, y = p.y() + dy;
        near = dx * dx + dy * dy <= distance * distance && x >= 0 && y >= 0 && x < grey.width() && y < grey.height() &&
               grey.constScanLine(y)[x] < 128;
      }
    if (!near) ++far;
  }
  return far;
}

}  // namespace qui::testing
