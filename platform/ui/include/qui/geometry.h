// Points, sizes and rectangles in the framework's form: a rectangle is left, top and
// the exclusive right, bottom edge, as the system's window code computes with them.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace qui {

struct CPoint {
  int x = 0, y = 0;
  CPoint() = default;
  CPoint(int px, int py) : x(px), y(py) {}
  explicit CPoint(const QPoint& p) : x(p.x()), y(p.y()) {}
  QPoint ToQt() const { return {x, y}; }
  bool operator==(const CPoint&) const = default;
};

struct CSize {
  int cx = 0, cy = 0;
  bool operator==(const CSize&) const = default;
};

struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  CRect() = default;
  CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  explicit CRect(const QRect& r)
      : left(r.left()), top(r.top()), right(r.left() + r.width()), bottom(r.top() + r.height()) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  QRect ToQt() const { return QRect(left, top, Width(), Height()); }
  bool operator==(const CRect&) const = default;
};

}  // namespace qui
