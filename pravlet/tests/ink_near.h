// How much of one picture's ink lies near the other's: the measure the preview tests hold
// pictures of the same drawing to.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace pravlet::testing {

// The bounding box of the pixels that are not background (black).
inline QRect Ink(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) box |= QRect(x, y, 1, 1);
  return box;
}

struct InkCount {
  int ink = 0;   // pixels of ours that are not background (black)
  int near = 0;  // of those, the ones within `reach` pixels of ink of theirs
};

// Theirs counts as ink where a channel is above `threshold` (ours: anything but black).
inline InkCount InkNear(const QImage& ours, const QImage& theirs, int reach = 2, int threshold = 64) {
  InkCount count;
  auto inkOf = [&](QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) > threshold; };
  for (int y = 0; y < ours.height(); ++y)
    for (int x = 0; x < ours.width(); ++x) {
      if ((ours.pixel(x, y) & 0xFFFFFF) == 0) continue;
      ++count.ink;
      bool found = false;
      for (int dy = -reach; dy <= reach && !found; ++dy)
        for (int dx = -reach; dx <= reach && !found; ++dx) {
          const int u = x + dx, v = y + dy;
          found = u >= 0 && v >= 0 && u < theirs.width() && v < theirs.height() && inkOf(theirs.pixel(u, v));
        }
      count.near += found;
    }
  return count;
}

// ezdxf's own rendering of the drawing (its drawing add-on with matplotlib, fitted as the
// preview fits it, tools/exchange/dxfrender.py) into width x height pixels, written to png;
// a null image when ezdxf could not render it.
inline QImage EzdxfPicture(const std::string& drawing, const std::string& png, int width, int height) {
  const std::string command = std::string(QUILLARCH_PYTHON) + " " + QUILLARCH_SOURCE_DIR +
                              "/tools/exchange/dxfrender.py '" + drawing + "' '" + png + "' " +
                              std::to_string(width) + " " + std::to_string(height) + " 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

}  // namespace pravlet::testing
