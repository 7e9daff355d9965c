// Test support: strokes drawn into a test page with the kit's drawing calls, and the text of
// the engine's error log.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "qbase/files.h"
#include "rastkit/rastkit.h"
#include "jobs/error_log.h"

// One stroke of a page, drawn with the page's drawing context; pens are widths in pixels.
using Draw = std::function<void(rastImage, rastGC)>;

inline Draw Line(double x1, double y1, double x2, double y2, int pen = 3) {
  return [=](rastImage image, rastGC gc) {
    rastSetGCLineWidth(gc, pen);
    const gLine l{x1, y1, x2, y2};
    rastLine(image, &l, gc);
  };
}

inline Draw Circle(double cx, double cy, double r, int pen = 3) {
  return [=](rastImage image, rastGC gc) {
    rastSetGCLineWidth(gc, pen);
    const gCirc c{cx, cy, r};
    rastDrawCircle(image, &c, gc);
  };
}

// From angle `from` to angle `to` (radians).
inline Draw Arc(double cx, double cy, double r, double from, double to, int pen) {
  return [=](rastImage image, rastGC gc) {
    rastSetGCLineWidth(gc, pen);
    const gArc a{cx, cy, r, from, to};
    rastDrawArc(image, &a, gc);
  };
}

// The error log's whole text (empty when there is none).
inline std::string ReadLog() {
  std::ifstream in(qbase::NativePath(Err_Log_path()));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
