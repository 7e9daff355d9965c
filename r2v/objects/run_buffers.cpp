/*
 * Draws shapes into a raster kept as sorted run lists, one per row. Each shape is broken into
 * horizontal spans, which Span passes on to be merged into a row's list or cut out of it; these
 * two operations alone keep the runs sorted and apart. Reading uses a cursor stored in the buffer,
 * and since drawing may free the run it points to, a walk must be rewound after drawing. When a
 * run cannot be allocated, the buffer is destroyed and an exception leaves the drawing call, so
 * the caller's pointer is then dead.
 */
#include "objects/run_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "database/integer_geometry.h"
#include "objects/stage.h"

namespace {

constexpr char kNoMemory[] = "VrRaster - Insufficient memory";

[[noreturn]] void NoMemory(VrRasterBuffer* buffer) {
  VrRasterDestroy(buffer);
  VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, kNoMemory);
  // A fatal handler that returns must not lead back into the destroyed buffer.
  throw VrFatalError(ERR_FATAL, kNoMemory);
}

VrRasterRun* NewRun(VrRasterBuffer* buffer, int first, int last) {
  auto* run = static_cast<VrRasterRun*>(vrCalloc(1, sizeof(VrRasterRun)));
  if (run == nullptr) NoMemory(buffer);
  run->first = static_cast<std::uint16_t>(first);
  run->last = static_cast<std::uint16_t>(last);
  return run;
}

// Leaves the links of the removed run as they were; the callers free it straight away.
void Unlink(VrRasterRun** head, VrRasterRun* run) {
  (run->prev != nullptr ? run->prev->next : *head) = run->next;
  if (run->next != nullptr) run->next->prev = run->prev;
}

void InsertBefore(VrRasterRun** head, VrRasterRun* at, VrRasterRun* run) {
  run->next = at;
  run->prev = at->prev;
  (at->prev != nullptr ? at->prev->next : *head) = run;
  at->prev = run;
}

// A span must fit as a whole: at width 100, first 95 with length 5 ends in column 99 and passes,
// while length 6 is refused.
bool Refused(const VrRasterBuffer* buffer, int first, int row, int length) {
  return buffer == nullptr || row < 0 || row >= buffer->rows || length <= 0 || first < 0 || first >= buffer->width ||
         first + length - 1 >= buffer->width;
}

// Drops the result of the call, which is how a shape crossing the edge loses single spans and
// still goes on.
void Span(int set, VrRasterBuffer* buffer, int first, int row, int length) {
  if (set) {
    VrRaster(buffer, first, row, length);
  } else {
    VrRasterClearRun(buffer, first, row, length);
  }
}

// The disc's row pairs y +- c each get the widest span computed for them.
class RowPairs {
 public:
  RowPairs(int set, VrRasterBuffer* buffer, int y) : set_(set), buffer_(buffer), y_(y) {}
  void Step(int count, int first, int length) {
    // A pair of rows is drawn only when the count changes. The disc's spans widen from step to
    // step, so the one held last for a count is the widest, and each row pair is drawn once.
    if (held_ && count != count_) Draw();
    count_ = count;
    first_ = first;
    length_ = length;
    held_ = true;
  }
  void Close() {
    if (held_) Draw();
    held_ = false;
  }

 private:
  void Draw() {
    Span(set_, buffer_, first_, y_ + count_, length_);
    Span(set_, buffer_, first_, y_ - count_, length_);
  }
  int set_;
  VrRasterBuffer* buffer_;
  int y_;
  bool held_ = false;
  int count_ = 0, first_ = 0, length_ = 0;
};

// One span per row from the leftmost to the rightmost crossing of the non-horizontal edges
// (both ends of an edge inclusive), for rows with two crossings or more.
void FillPolygon(int set, VrRasterBuffer* buffer, const int* xs, const int* ys, int count) {
  // Needs at least one vertex. The table covers the polygon's own rows, even those outside the
  // buffer, whose spans are refused later.
  const int low = *std::min_element(ys, ys + count);
  const int high = *std::max_element(ys, ys + count);
  const auto rows = static_cast<std::size_t>(high - low + 1);
  auto* spans = static_cast<std::int32_t*>(vrMalloc(rows * 3 * sizeof(std::int32_t)));
  if (spans == nullptr) NoMemory(buffer);
  // The guard also frees the table when a Span call below runs out of memory and throws.
  VrScopeGuard release([spans] { vrFree(spans); });
  for (std::size_t r = 0; r < rows; ++r) {
    // Three values per row: smallest crossing, largest crossing and their number. The extreme
    // start values let the first crossing replace both.
    spans[3 * r] = INT32_MAX;
    spans[3 * r + 1] = INT32_MIN;
    spans[3 * r + 2] = 0;
  }
  for (int k = 0; k < count; ++k) {
    int ax = xs[k], ay = ys[k], bx = xs[(k + 1) % count], by = ys[(k + 1) % count];
    // A horizontal edge would divide by zero below. Its row still gets crossings from the ends of
    // the sloping edges that meet it.
    if (ay == by) continue;
    if (ay > by) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    for (int y = ay; y <= by; ++y) {
      // The edge is followed from its upper end, in 64 bits so that the product cannot overflow.
      // From (10,0) to (20,4), row 1 gives 1 * 10 / 4 + 10 = 12.
      const auto x = static_cast<std::int32_t>(std::int64_t{y - ay} * (bx - ax) / (by - ay) + ax);
      std::int32_t* span = spans + 3 * static_cast<std::size_t>(y - low);
      span[0] = std::min(span[0], x);
      span[1] = std::max(span[1], x);
      ++span[2];
    }
  }
  for (std::size_t r = 0; r < rows; ++r) {
    const std::int32_t* span = spans + 3 * r;
    // A lone tip counts twice, once for each edge meeting there, and so is drawn as one pixel.
    if (span[2] >= 2) Span(set, buffer, span[0], low + static_cast<int>(r), span[1] - span[0] + 1);
  }
}

}  // namespace

VrRasterBuffer* VrRasterCreate(std::uint16_t rows, std::uint16_t width) {
  auto* buffer = static_cast<VrRasterBuffer*>(vrCalloc(1, sizeof(VrRasterBuffer)));
  if (buffer != nullptr) {
    // At least one entry is requested, so a buffer with 0 rows does not depend on what a
    // zero-sized allocation returns.
    buffer->row_table = static_cast<VrRasterRun**>(vrCalloc(std::max<std::size_t>(rows, 1), sizeof(VrRasterRun*)));
    if (buffer->row_table == nullptr) {
      vrFree(buffer);
      buffer = nullptr;
    }
  }
  if (buffer == nullptr) {
    VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, kNoMemory);
    return nullptr;
  }
  buffer->rows = rows;
  buffer->width = width;
  buffer->cursor_row = 0xFFFF;
  buffer->empty = 1;
  return buffer;
}

int VrRasterDestroy(VrRasterBuffer* buffer) {
  if (buffer == nullptr) return 0;
  for (std::uint32_t row = 0; row < buffer->rows; ++row) {
    for (VrRasterRun* run = buffer->row_table[row]; run != nullptr;) {
      VrRasterRun* next = run->next;
      vrFree(run);
      run = next;
    }
  }
  vrFree(buffer->row_table);
  vrFree(buffer);
  return 1;
}

void VrRasterRewind(VrRasterBuffer* buffer) {
  if (buffer == nullptr) return;
  buffer->cursor_row = 0xFFFF;
  buffer->cursor = nullptr;
}

int VrRasterNextRun(VrRasterBuffer* buffer, std::uint16_t* first, std::uint16_t* row, std::uint16_t* length) {
  if (buffer == nullptr || buffer->empty) return 0;
  // Moves on past rows without runs. At the end the cursor row stays on the last row, so further
  // calls keep answering 0 until a rewind.
  while (buffer->cursor == nullptr) {
    const std::uint32_t next = buffer->cursor_row == 0xFFFF ? 0u : buffer->cursor_row + 1u;
    if (next >= buffer->rows) {
      buffer->cursor_row = static_cast<std::uint16_t>(buffer->rows == 0 ? 0xFFFF : buffer->rows - 1);
      return 0;
    }
    buffer->cursor_row = static_cast<std::uint16_t>(next);
    buffer->cursor = buffer->row_table[next];
  }
  const VrRasterRun* run = buffer->cursor;
  *first = run->first;
  *row = buffer->cursor_row;
  *length = static_cast<std::uint16_t>(run->last - run->first + 1);
  buffer->cursor = run->next;
  return 1;
}

int VrRaster(VrRasterBuffer* buffer, int first, int row, int length) {
  if (Refused(buffer, first, row, length)) return 0;
  const int last = first + length - 1;
  VrRasterRun** head = &buffer->row_table[row];
  VrRasterRun* r = *head;
  VrRasterRun* tail = nullptr;
  // Skips runs with at least one white column before the span. A run that merely touches it stops
  // the search, because touching runs must become one.
  while (r != nullptr && r->last + 1 < first) {
    tail = r;
    r = r->next;
  }
  if (r == nullptr) {
    VrRasterRun* run = NewRun(buffer, first, last);
    run->prev = tail;
    (tail != nullptr ? tail->next : *head) = run;
  } else if (last < r->first - 1) {
    InsertBefore(head, r, NewRun(buffer, first, last));
  } else {
    r->first = static_cast<std::uint16_t>(std::min<int>(r->first, first));
    r->last = static_cast<std::uint16_t>(std::max<int>(r->last, last));
    // The widened run may now reach its successors. With runs 10-14 and 20-24, adding 15-19 first
    // gives 10-19, and then 20 <= 20 absorbs the second run to give 10-24.
    while (r->next != nullptr && r->next->first <= r->last + 1) {
      VrRasterRun* gone = r->next;
      r->last = std::max(r->last, gone->last);
      Unlink(head, gone);
      vrFree(gone);
    }
  }
  buffer->empty = 0;
  return 1;
}

int VrRasterClearRun(VrRasterBuffer* buffer, int first, int row, int length) {
  if (Refused(buffer, first, row, length)) return 0;
  const int last = first + length - 1;
  VrRasterRun** head = &buffer->row_table[row];
  for (VrRasterRun* r = *head; r != nullptr && last >= r->first;) {
    VrRasterRun* next = r->next;
    if (r->last < first) {
      // before the span
    } else if (r->first < first && r->last > last) {
      // The span lies inside the run: clearing 12-14 from 10-20 leaves 10-11 and a new run 15-20.
      // The right part must be made before r->last is cut, as it takes its end from there. Later
      // runs start beyond the span, so the loop can stop.
      VrRasterRun* right = NewRun(buffer, last + 1, r->last);
      r->last = static_cast<std::uint16_t>(first - 1);
      right->prev = r;
      right->next = r->next;
      if (r->next != nullptr) r->next->prev = right;
      r->next = right;
      break;
    } else if (r->first < first) {
      r->last = static_cast<std::uint16_t>(first - 1);
    } else if (r->last > last) {
      r->first = static_cast<std::uint16_t>(last + 1);
    } else {
      Unlink(head, r);
      vrFree(r);
    }
    r = next;
  }
  return 1;
}

int VrRasterFillRect(int set, VrRasterBuffer* buffer, int x1, int y1, int x2, int y2) {
  if (buffer == nullptr || y1 < 0 || y1 >= buffer->rows || y2 < y1 || x2 < x1) return 0;
  // Only the first row was checked above; rows below the buffer are refused one at a time by Span,
  // and the answer is still 1.
  for (int y = y1; y <= y2; ++y) Span(set, buffer, x1, y, x2 - x1 + 1);
  return 1;
}

int VrRasterDrawDisc(int set, VrRasterBuffer* buffer, int x, int y, int diameter) {
  if (buffer == nullptr) return 0;
  if (diameter < 2) {
    Span(set, buffer, x, y, 1);
    return 1;
  }
  int r = diameter / 2;
  int e = -r;
  int i = -1;
  RowPairs pairs(set, buffer, y);
  do {
    // The added odd numbers make e follow the square of i; once it turns positive, the half width
    // r shrinks by one. Diameter 10 starts at r = 5 and keeps it for i = 0 to 2, giving rows 10
    // wide; at i = 3, e reaches 3 and r becomes 4, giving rows 8 wide. The row pairs then add
    // widths 6 and 4 at distances 4 and 5.
    e += 2 * i + 1;
    ++i;
    if (e > 0) {
      e += 2 - 2 * r;
      --r;
    }
    Span(set, buffer, x - r, y + i, 2 * r);
    if (i != 0) Span(set, buffer, x - r, y - i, 2 * r);
    pairs.Step(r, x - i, 2 * i);
  } while (i + 1 < r);
  pairs.Close();
  return 1;
}

int VrRasterDrawLine(int set, VrRasterBuffer* buffer, int x1, int y1, int x2, int y2, int width) {
  if (buffer == nullptr) return 0;
  const std::int64_t dx = std::int64_t{x2} - x1;
  const std::int64_t dy = std::int64_t{y2} - y1;
  if (width <= 1) {
    const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    if (n == 0) {
      Span(set, buffer, x1, y1, 1);
      return 1;
    }
    // One pixel per step along the longer axis. Adding 0.499 rounds exact halves down: from (0,0)
    // to (4,2) the rows are 0, 0, 1, 1, 2.
    for (std::int64_t i = 0; i <= n; ++i) {
      const auto x = static_cast<int>(std::trunc(x1 + 0.499 + static_cast<double>(i) * dx / n));
      const auto y = static_cast<int>(std::trunc(y1 + 0.499 + static_cast<double>(i) * dy / n));
      Span(set, buffer, x, y, 1);
    }
    return 1;
  }
  VrRasterDrawDisc(set, buffer, x1, y1, width);
  VrRasterDrawDisc(set, buffer, x2, y2, width);
  const int h = width / 2;
  if (dy == 0) {
    // The band starts at row 0 when it reaches above it: a top row wrapped to 16 bits would
    // refuse the whole band and leave only the end discs of a line along the top edge.
    const int top = std::max(0, y1 - h);
    if (top <= y1 + h) VrRasterFillRect(set, buffer, std::min(x1, x2), top, std::max(x1, x2), y1 + h);
    return 1;
  }
  if (dx == 0) {
    // Drawn row by row, so that a line starting above row 0 loses only the rows outside;
    // VrRasterFillRect would refuse it whole.
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) Span(set, buffer, x1 - h, y, 2 * h + 1);
    return 1;
  }
  const auto length =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy))));
  // The line's direction turned by a right angle and scaled to twice the half width, then halved
  // with odd values rounded away from zero. From (0,0) to (30,40) at width 6, h is 3 and length
  // 50, so qx is -4 and qy is 3, raised to 4; the offsets are -2 and 2.
  std::int64_t qx = -2 * h * dy / length;
  std::int64_t qy = 2 * h * dx / length;
  if (qx % 2 != 0) qx += qx > 0 ? 1 : -1;
  if (qy % 2 != 0) qy += qy > 0 ? 1 : -1;
  const auto ox = static_cast<int>(qx / 2);
  const auto oy = static_cast<int>(qy / 2);
  // Vertices may lie outside the 16-bit range near the edges; the fill refuses those spans.
  const int xs[4] = {x1 + ox, x2 + ox, x2 - ox, x1 - ox};
  const int ys[4] = {y1 + oy, y2 + oy, y2 - oy, y1 - oy};
  FillPolygon(set, buffer, xs, ys, 4);
  return 1;
}

int VrRasterDrawArc(int set, VrRasterBuffer* buffer, int cx, int cy, int ex, int ey, int sx, int sy, int width) {
  if (buffer == nullptr) return 0;
  double sweep = sweep_angle(cx, cy, ex, ey, sx, sy);
  // A zero sweep becomes a full turn only if both points lie off the centre; otherwise it stays
  // zero and a single disc is drawn at the start point.
  if (sweep == 0 && !(sx == cx && sy == cy) && !(ex == cx && ey == cy)) sweep = 2 * M_PI;
  const std::int64_t radius = std::llabs(std::int64_t{sx} - cx) + std::llabs(std::int64_t{sy} - cy);
  // Each step turns by 16 / 51.2 = 0.3125 pixels over the radius, and 3.2 steps per pixel of arc
  // make up the sweep. The radius is the sum of the column and row distances; it cancels out of
  // the total angle. For radius 100 a full turn takes 2011 steps.
  const auto m = static_cast<std::int64_t>(51.2 * radius + 0.5);
  const auto n = static_cast<std::int64_t>(sweep * 3.2 * radius + 0.5);
  std::int64_t ex_term = m / 2, ey_term = m / 2;
  std::int64_t x = sx, y = sy, px = -10, py = -10;
  for (std::int64_t i = 0; i <= n; ++i) {
    const std::int64_t f = 16 * (cy - y);
    ex_term += std::llabs(f);
    if (ex_term > m) {
      x += f > 0 ? 1 : -1;
      ex_term -= m;
    }
    // Uses the x just moved, not the old one; stepping both from old values would let the walk
    // spiral outwards.
    const std::int64_t g = 16 * (x - cx);
    ey_term += std::llabs(g);
    if (ey_term > m) {
      y += g > 0 ? 1 : -1;
      ey_term -= m;
    }
    // Many steps stay on the same pixel, and the disc is drawn only after a move.
    if (x != px || y != py) {
      VrRasterDrawDisc(set, buffer, static_cast<int>(x), static_cast<int>(y), width);
      px = x;
      py = y;
    }
  }
  return 1;
}

int VrRasterFillPolygon(int set, VrRasterBuffer* buffer, const VrRasterPoint* vertices, int count) {
  if (buffer == nullptr) return 0;
  // An empty polygon must stop here, since FillPolygon looks for the lowest and highest of its
  // rows.
  if (vertices == nullptr || count <= 0) return 1;
  auto* xy = static_cast<int*>(vrMalloc(2 * static_cast<std::size_t>(count) * sizeof(int)));
  if (xy == nullptr) NoMemory(buffer);
  VrScopeGuard release([xy] { vrFree(xy); });
  for (int k = 0; k < count; ++k) {
    xy[k] = vertices[k].x;
    xy[count + k] = vertices[k].y;
  }
  FillPolygon(set, buffer, xy, xy + count, count);
  return 1;
}
