/*
 * Supplies the stage tests with bitmaps, shortcuts through the stages, reference results and
 * consistency checks. A Bitmap is turned into objects by Grab, then into a frame by FrameOf or
 * StagesOf, and finally into a graph by TraceOf; each stage takes over the frame of the one
 * before. ReferenceObjects and ChamferReference compute by plain searches over pixels what the
 * object search and the distance transform work out on runs. The Check functions walk the linked
 * structures and compare their stored counts, bounds and back pointers with what is really there.
 * Much of the code reads pixels just outside a bitmap and counts on Bitmap::at giving white there.
 */
#include "tests/stage_test_support.h"

#include <algorithm>
#include <queue>
#include <random>
#include <tuple>

#include "objects/centre_location.h"
#include "objects/distance_transform.h"
#include "objects/thinning.h"

namespace vrtest {

// The longest row sets the width and shorter rows are filled up with white. Any character other
// than '#' is white, digits included.
Bitmap FromAscii(const std::vector<std::string>& rows) {
  std::int32_t width = 0;
  for (const auto& r : rows) width = std::max<std::int32_t>(width, static_cast<std::int32_t>(r.size()));
  Bitmap b(width, static_cast<std::int32_t>(rows.size()));
  for (std::int32_t y = 0; y < b.height; ++y) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(rows[y].size()); ++x) b.set(x, y, rows[y][x] == '#');
  }
  return b;
}

// The same seed repeats the same bitmap within one standard library. The generator's numbers are
// fixed by the C++ standard but the distribution's are not, so another library may give other
// pixels.
Bitmap RandomBitmap(std::int32_t width, std::int32_t height, double density, unsigned seed) {
  Bitmap b(width, height);
  std::mt19937 random(seed);
  std::bernoulli_distribution black(density);
  for (auto& p : b.pixels) p = black(random);
  return b;
}

// Hands out one row per call as pairs of first column and column after the last, closed by two -1
// values, and null once the rows are used up. The row "##.#" gives 0, 2, 3, 4, -1, -1. The buffer
// is used again for the next row, so a result holds only until the next call.
const std::int32_t* BitmapRows::operator()() {
  if (row_ >= bitmap_.height) return nullptr;
  runs_.clear();
  for (std::int32_t x = 0; x < bitmap_.width;) {
    if (!bitmap_.at(x, row_)) {
      ++x;
      continue;
    }
    // The scan along the run has no width test of its own; a run that reaches the right edge ends
    // because the pixel beyond it reads as white.
    const std::int32_t first = x;
    while (bitmap_.at(x, row_)) ++x;
    runs_.push_back(first);
    runs_.push_back(x);
  }
  runs_.push_back(-1);
  runs_.push_back(-1);
  ++row_;
  return runs_.data();
}

VrObjectSet* Grab(const Bitmap& bitmap, double resolution) {
  BitmapRows rows(bitmap);
  // Passed by reference so that the grabber advances this very row source instead of a copy of it.
  // The source has to live only until the call returns.
  return VrObjectGrabber(std::ref(rows), 0, 0, bitmap.width, bitmap.height, resolution);
}

// A total order over all five fields lets two lists of objects be sorted and compared whatever
// order they were found in.
bool ObjectSummary::operator<(const ObjectSummary& o) const {
  return std::tie(first_row, min_col, max_col, last_row, pixels) <
         std::tie(o.first_row, o.min_col, o.max_col, o.last_row, o.pixels);
}

namespace {

// The length of the black run of row y through x (0 on white).
std::int32_t RunThrough(const Bitmap& b, std::int32_t x, std::int32_t y) {
  if (!b.at(x, y)) return 0;
  // Both ends move outwards until they meet white, which the pixels outside the bitmap also count
  // as, so the walk ends at the edges.
  std::int32_t a = x, e = x;
  while (b.at(a - 1, y)) --a;
  while (b.at(e + 1, y)) ++e;
  return e - a + 1;
}

// The rows, up to `limit`, of the white channel through the white pixel (x, y): walking up and
// down from it, each next row must hold a white run of one or two pixels touching the last one
// diagonally or straight, with black on both sides; rows outside the bitmap end the walk.
std::int32_t WhiteChannelRows(const Bitmap& b, std::int32_t x, std::int32_t y, std::int32_t limit) {
  // Starts with the row of (x, y) itself. The count runs on through both directions, so limit
  // bounds the whole channel and not each half.
  std::int32_t rows = 1;
  for (const std::int32_t step : {-1, 1}) {
    std::int32_t from = x, to = x;
    for (std::int32_t yy = y + step; rows < limit && yy >= 0 && yy < b.height; yy += step) {
      // Looks for the first white pixel from one column left of the last run to one column right
      // of it, which allows a diagonal touch. If all of these are black, the channel ends here.
      std::int32_t start = from - 1;
      while (start <= to + 1 && b.at(start, yy)) ++start;
      if (start > to + 1) break;
      // The run is widened only until it spans three pixels, which is enough to know that it is
      // too wide for a channel.
      std::int32_t left = start, right = start;
      while (!b.at(left - 1, yy) && right - left < 2) --left;
      while (!b.at(right + 1, yy) && right - left < 2) ++right;
      if (right - left > 1 || !b.at(left - 1, yy) || !b.at(right + 1, yy)) break;
      // The next row has to touch this run, so a channel may drift sideways from row to row.
      from = left, to = right;
      ++rows;
    }
  }
  return rows;
}

}  // namespace

// Fills single white pixels between two black runs of a row unless they belong to a long enough
// white channel. All tests read the input and only the copy is written, so a filled pixel cannot
// cause or prevent the filling of another.
Bitmap CloseGaps(const Bitmap& input) {
  constexpr std::int32_t kReach = 32;
  Bitmap b = input;
  for (std::int32_t y = 0; y < b.height; ++y) {
    for (std::int32_t x = 1; x + 1 < b.width; ++x) {
      if (input.at(x, y) || !input.at(x - 1, y) || !input.at(x + 1, y)) continue;
      // The span is the left run, the gap and the right run together, at most 32. Runs of 5 and 3
      // give 9, so a channel of up to 9 rows is filled and one of 10 stays open.
      const std::int32_t size = std::min(kReach, RunThrough(input, x - 1, y) + 1 + RunThrough(input, x + 1, y));
      // Counting to size + 1 rows is enough to tell a channel that is too long, without walking it
      // to its end.
      if (WhiteChannelRows(input, x, y, size + 1) <= size) b.set(x, y);
    }
  }
  return b;
}

Bitmap FromImage(rastImage image) {
  Bitmap b(static_cast<std::int32_t>(rastGetImageWidth(image)), static_cast<std::int32_t>(rastGetImageHeight(image)));
  // One buffer, sized for the image width, serves all rows and is freed after the last.
  std::int32_t* runs = alloc_sline(b.width);
  for (std::int32_t y = 0; y < b.height; ++y) {
    rastGetRowRuns(image, y, 0, b.width - 1, runs);
    // The pairs are first column and column after the last, ended by -1, the same layout as
    // BitmapRows produces.
    for (const std::int32_t* r = runs; r[0] != -1; r += 2)
      for (std::int32_t x = r[0]; x < r[1]; ++x) b.set(x, y);
  }
  free_sline(runs);
  return b;
}

// Smooths random noise by a vote in the square around each pixel, which leaves rounded patches
// instead of specks.
Bitmap RandomBlobs(std::int32_t width, std::int32_t height, int radius, unsigned seed) {
  const Bitmap noise = RandomBitmap(width, height, 0.5, seed);
  Bitmap b(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      int black = 0, all = 0;
      for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx, ++all) black += noise.at(x + dx, y + dy);
      // More than 53 percent of the square must be black: with radius 2 that is at least 14 of 25
      // pixels. Positions outside the bitmap count in the total but are never black, so the border
      // tends towards white.
      b.set(x, y, black * 100 > all * 53);
    }
  }
  return b;
}

// Finds the objects by flood fill over eight neighbours, after the same closing of gaps that is
// expected of the object search. The sorted result can be compared directly with Summaries.
std::vector<ObjectSummary> ReferenceObjects(const Bitmap& input) {
  const Bitmap b = CloseGaps(input);
  std::vector<std::int32_t> label(b.pixels.size(), -1);
  std::vector<ObjectSummary> out;
  std::vector<std::pair<std::int32_t, std::int32_t>> stack;
  for (std::int32_t y = 0; y < b.height; ++y) {
    for (std::int32_t x = 0; x < b.width; ++x) {
      if (!b.at(x, y) || label[static_cast<std::size_t>(y) * b.width + x] >= 0) continue;
      ObjectSummary s{x, x, y, y, 0};
      const auto id = static_cast<std::int32_t>(out.size());
      stack.assign(1, {x, y});
      // A pixel is labelled when it is pushed, not when it is popped, so it enters the stack once
      // and is counted once.
      label[static_cast<std::size_t>(y) * b.width + x] = id;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        ++s.pixels;
        s.min_col = std::min(s.min_col, px);
        s.max_col = std::max(s.max_col, px);
        s.first_row = std::min(s.first_row, py);
        s.last_row = std::max(s.last_row, py);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const std::int32_t nx = px + dx, ny = py + dy;
            // This test also keeps the index below in range, since positions outside the bitmap
            // are white and are skipped.
            if (!b.at(nx, ny)) continue;
            auto& l = label[static_cast<std::size_t>(ny) * b.width + nx];
            if (l >= 0) continue;
            l = id;
            stack.push_back({nx, ny});
          }
        }
      }
      out.push_back(s);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A null list gives an empty result.
std::vector<ObjectSummary> Summaries(const VrObject* first) {
  std::vector<ObjectSummary> out;
  for (const VrObject* o = first; o != nullptr; o = o->next) {
    out.push_back({o->min_col, o->max_col, o->first_row, o->last_row, o->pixel_count});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Recounts everything the objects store about themselves. The function returns void because the
// ASSERT macros leave it by a plain return.
void CheckObjectSet(const VrObjectSet* set) {
  ASSERT_NE(set, nullptr);
  std::int32_t count = 0;
  const VrObject* prev = nullptr;
  for (const VrObject* o = set->objects; o != nullptr; o = o->next) {
    ++count;
    ASSERT_EQ(o->prev, prev);
    prev = o;
    std::int64_t pixels = 0;
    const VrRunChain* chain_prev = nullptr;
    std::int32_t min_col = INT32_MAX, max_col = INT32_MIN, first_row = INT32_MAX, last_row = INT32_MIN;
    for (const VrRunChain* c = o->first_chain; c != nullptr; c = c->next) {
      ASSERT_EQ(c->prev, chain_prev);
      chain_prev = c;
      ASSERT_LE(c->first_row, c->last_row);
      // The rows of a chain must follow one another without a gap, starting at first_row.
      std::int32_t rows = 0, expected = c->first_row;
      VrForEachChainRun(c, [&](std::int32_t row, std::int32_t first, std::int32_t length) {
        EXPECT_EQ(row, expected++);
        EXPECT_GT(length, 0);
        pixels += length;
        min_col = std::min(min_col, first);
        max_col = std::max(max_col, first + length - 1);
        ++rows;
      });
      // The run loop would pass a chain that stops early, so the number of rows seen is checked as
      // well.
      ASSERT_EQ(rows, c->last_row - c->first_row + 1) << "chain shorter than its rows";
      first_row = std::min(first_row, c->first_row);
      last_row = std::max(last_row, c->last_row);
      std::int32_t blocks = 0;
      const VrRunBlock* last = nullptr;
      for (const VrRunBlock* b = c->first_block; b != nullptr; b = b->next) {
        ++blocks;
        last = b;
      }
      // The rows divided by the slots of a block, rounded up, so a chain has neither an empty
      // block at its end nor one too few.
      EXPECT_EQ(blocks, (rows + VR_RUN_BLOCK_SLOTS - 1) / VR_RUN_BLOCK_SLOTS);
      EXPECT_EQ(last, c->current_block);
    }
    EXPECT_EQ(o->last_chain, chain_prev);
    EXPECT_EQ(pixels, o->pixel_count);
    EXPECT_EQ(min_col, o->min_col);
    EXPECT_EQ(max_col, o->max_col);
    EXPECT_EQ(first_row, o->first_row);
    EXPECT_EQ(last_row, o->last_row);
  }
  EXPECT_EQ(count, set->count);
}

// Paints the runs at the columns and rows they store. Grab starts at 0, 0, so the result lines up
// with the bitmap that was grabbed.
Bitmap ObjectPixels(const VrObject* object, std::int32_t width, std::int32_t height) {
  Bitmap b(width, height);
  for (const VrRunChain* c = object->first_chain; c != nullptr; c = c->next) {
    VrForEachChainRun(c, [&](std::int32_t row, std::int32_t first, std::int32_t length) {
      for (std::int32_t x = first; x < first + length; ++x) b.set(x, row);
    });
  }
  return b;
}

// Cells that the frame does not cover keep the value outside. A run without a value array gives 0,
// so choose an outside value other than 0 to tell the two apart.
ValueGrid FrameValues(VrFrame* frame, std::int32_t width, std::int32_t height, std::int32_t outside) {
  ValueGrid grid{width, height, std::vector<std::int32_t>(static_cast<std::size_t>(width) * height, outside)};
  std::int32_t row = frame->first_row;
  for (FrameRecd* r = frame->first; r != nullptr; r = r->next, ++row) {
    VrForEachFrameRun(r, [&](VrFrameRun& run) {
      for (std::int32_t i = 0; i < run.length; ++i) {
        const std::int32_t x = run.first + i;
        // Pixels beyond the right or bottom edge of the grid are dropped, so the grid may be
        // smaller than the frame.
        if (x < width && row < height) {
          grid.values[static_cast<std::size_t>(row) * width + x] = run.values != nullptr ? run.values[i] : 0;
        }
      }
    });
  }
  return grid;
}

void CheckFrame(VrFrame* frame) {
  ASSERT_NE(frame, nullptr);
  std::int64_t pixels = 0;
  std::int32_t rows = 0;
  const FrameRecd* prev = nullptr;
  for (FrameRecd* r = frame->first; r != nullptr; r = r->next) {
    ASSERT_EQ(r->prev, prev);
    prev = r;
    ++rows;
    EXPECT_GE(r->run_count, 1);
    EXPECT_EQ(r->back, nullptr);
    // The first overflow block points back at the row record and later ones at the block before,
    // two different types, hence the void pointer.
    const void* back = r;
    for (const VrFrameBlock* b = r->overflow; b != nullptr; b = b->next) {
      EXPECT_EQ(b->back, back);
      back = b;
    }
    // Starting at -2 lets a first run begin at column 0, since the check asks for first > end + 1,
    // here -1. After a run that ends at column 4 the next may start at 6 but not at 5.
    std::int32_t end = -2, count = 0;
    VrForEachFrameRun(r, [&](VrFrameRun& run) {
      ++count;
      EXPECT_GT(run.length, 0);
      EXPECT_GT(static_cast<std::int32_t>(run.first), end + 1) << "runs unsorted or touching";
      EXPECT_GE(run.first, frame->min_col);
      EXPECT_LE(run.first + run.length - 1, frame->max_col);
      end = run.first + run.length - 1;
      pixels += run.length;
    });
    EXPECT_EQ(count, r->run_count);
  }
  EXPECT_EQ(frame->last, prev);
  // With one record per row this also rules out rows missing from the middle of the frame.
  EXPECT_EQ(rows, frame->last_row - frame->first_row + 1);
  EXPECT_EQ(pixels, frame->pixel_count);
}

// The bitmap must hold exactly one object. Its set can be freed before returning, because the
// frame does not refer to it.
VrFrame* FrameOf(const Bitmap& bitmap, bool fill_pinholes) {
  VrObjectSet* set = Grab(bitmap);
  EXPECT_NE(set, nullptr);
  EXPECT_EQ(set->count, 1);
  VrFrame* frame = VrFrameCreator(set->objects, fill_pinholes);
  VrFreeObjectSet(set);
  return frame;
}

// Shortest distances to white with steps of 10 straight and 14 diagonal, found by always settling
// the nearest pixel first. In a solid 5 by 5 square the border pixels get 10, the ring inside them
// 20 and the centre 30.
std::vector<std::int32_t> ChamferReference(const Bitmap& b) {
  const std::int32_t w = b.width, h = b.height;
  std::vector<std::int32_t> dist(static_cast<std::size_t>(w) * h, INT32_MAX);
  using Item = std::pair<std::int32_t, std::int32_t>;  // distance, index
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const auto i = static_cast<std::size_t>(y) * w + x;
      if (!b.at(x, y)) {
        dist[i] = 0;
        continue;
      }
      // Seeds: black pixels next to the white outside or to a white pixel.
      std::int32_t best = INT32_MAX;
      // A pixel with any straight white neighbour starts at 10, one with only diagonal white
      // neighbours at 14. Inner pixels stay at INT32_MAX until the queue reaches them.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && !b.at(x + dx, y + dy)) best = std::min(best, dx && dy ? 14 : 10);
      if (best != INT32_MAX) {
        dist[i] = best;
        queue.push({best, static_cast<std::int32_t>(i)});
      }
    }
  }
  while (!queue.empty()) {
    auto [d, i] = queue.top();
    queue.pop();
    // The queue cannot lower an entry in place, so a pixel is pushed again when its distance
    // improves. An entry that no longer matches dist is an outdated one.
    if (d != dist[static_cast<std::size_t>(i)]) continue;
    const std::int32_t x = i % w, y = i / w;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        // White neighbours are skipped as well as the pixel itself, so they keep distance 0.
        if (!(dx || dy) || !b.at(x + dx, y + dy)) continue;
        const auto j = static_cast<std::size_t>(y + dy) * w + x + dx;
        const std::int32_t nd = d + (dx && dy ? 14 : 10);
        if (nd < dist[j]) {
          dist[j] = nd;
          queue.push({nd, static_cast<std::int32_t>(j)});
        }
      }
    }
  }
  return dist;
}

// The distance transform is always run; upto 2 adds the centre location, 3 the connecting and 4
// the thinning. The object is only read, so the caller may run it again.
VrFrame* StagesOf(const VrObject* object, int upto) {
  VrFrame* frame = VrDistTransform(VrFrameCreator(object));
  if (upto >= 2) frame = vrCenterLocate(frame);
  if (upto >= 3) frame = vrConnect(frame);
  if (upto >= 4) frame = VrThinning(frame);
  return frame;
}

VrFrame* StagesOf(const Bitmap& bitmap, int upto) {
  VrObjectSet* set = Grab(bitmap);
  EXPECT_NE(set, nullptr);
  EXPECT_EQ(set->count, 1);
  // The set must live until the frame has been created from its object, and can go afterwards.
  VrFrame* frame = StagesOf(set->objects, upto);
  VrFreeObjectSet(set);
  return frame;
}

// The frame passes straight into the tracer, which leaves the caller only the graph to free.
VrTraceGraph* TraceOf(const VrObject* object) { return VrTracer(StagesOf(object, 4)); }
VrTraceGraph* TraceOf(const Bitmap& bitmap) { return VrTracer(StagesOf(bitmap, 4)); }

// Rebuilds the path by adding up the codes from the start vertex, giving steps + 1 pixels; a
// closed link has its first pixel again at the end.
std::vector<std::pair<std::int32_t, std::int32_t>> LinkPixels(VrTraceLink* link) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  std::int32_t x = link->start->x, y = link->start->y;
  out.push_back({x, y});
  std::int32_t i = 0;
  VrForEachTraceEntry(link, [&](VrTraceEntry& e) {
    // Entry 0 is the marker for the start, whose pixel is already in the list, so it must not be
    // taken as a step.
    if (i++ == 0) return;
    // Only the low three bits give the direction, which also keeps the index within the eight
    // entries of the step tables.
    const int code = e.code & 7;
    x += kVrTraceDx[code];
    y += kVrTraceDy[code];
    out.push_back({x, y});
  });
  return out;
}

std::int32_t CountLinks(const VrTraceGraph* graph) {
  std::int32_t n = 0;
  for (const VrTraceLink* l = graph->links; l != nullptr; l = l->next) ++n;
  return n;
}

std::int32_t CountVertices(const VrTraceGraph* graph) {
  std::int32_t n = 0;
  for (const VrTraceVertex* v = graph->vertices; v != nullptr; v = v->next) ++n;
  return n;
}

// Collects both lists first, then checks every link against the vertices and every vertex slot
// against the links, so a one-sided connection is found from either side.
void CheckGraph(VrTraceGraph* graph) {
  ASSERT_NE(graph, nullptr);
  std::vector<VrTraceLink*> links;
  const VrTraceLink* prev = nullptr;
  for (VrTraceLink* l = graph->links; l != nullptr; l = l->next) {
    ASSERT_EQ(l->prev, prev);
    prev = l;
    links.push_back(l);
  }
  std::vector<VrTraceVertex*> vertices;
  const VrTraceVertex* vprev = nullptr;
  for (VrTraceVertex* v = graph->vertices; v != nullptr; v = v->next) {
    ASSERT_EQ(v->prev, vprev);
    vprev = v;
    vertices.push_back(v);
  }
  auto known_vertex = [&](VrTraceVertex* v) {
    return std::find(vertices.begin(), vertices.end(), v) != vertices.end();
  };
  for (VrTraceLink* l : links) {
    // Membership is tested by pointer before the vertex is read, so a link to a vertex that is not
    // listed stops the check here.
    ASSERT_TRUE(known_vertex(l->start)) << "start vertex not in the list";
    ASSERT_TRUE(known_vertex(l->end)) << "end vertex not in the list";
    std::int32_t at_start = 0, at_end = 0;
    for (std::int32_t i = 0; i < l->start->link_count; ++i) at_start += VrTraceVertexSlot(l->start, i)->link == l;
    for (std::int32_t i = 0; i < l->end->link_count; ++i) at_end += VrTraceVertexSlot(l->end, i)->link == l;
    if (l->start == l->end) {
      EXPECT_EQ(at_start, 2) << "a closed link is listed twice by its vertex";
    } else {
      EXPECT_EQ(at_start, 1);
      EXPECT_EQ(at_end, 1);
    }
    std::int32_t entries = 0, straight = 0;
    VrForEachTraceEntry(l, [&](VrTraceEntry& e) {
      if (entries++ == 0) {
        EXPECT_EQ(e.code, VR_TRACE_FIRST_CODE);
        return;
      }
      // The top bit is masked off, so an entry with nothing but that bit set still counts as
      // having no width.
      EXPECT_NE(e.width & 0x7FFF, 0) << "a used entry without width";
      // Even codes are the straight directions and odd ones the diagonals.
      straight += (e.code & 7) % 2 == 0;
    });
    EXPECT_EQ(entries, l->steps + 1);
    EXPECT_EQ(straight, l->straight);
    const auto pixels = LinkPixels(l);
    // Replaying the codes from the start must land on the end vertex, which catches a wrong code
    // that the counts alone would miss.
    EXPECT_EQ(pixels.back(), std::make_pair(l->end->x, l->end->y)) << "codes do not end on the end vertex";
  }
  for (VrTraceVertex* v : vertices) {
    for (std::int32_t i = 0; i < v->link_count; ++i) {
      const VrTraceSlot* slot = VrTraceVertexSlot(v, i);
      // Slots of any other kind fail here, so a graph with records attached cannot be checked with
      // this function.
      ASSERT_EQ(slot->kind, VR_SLOT_LINK);
      // The slot's pointer is looked up in the list before the next check follows it.
      ASSERT_TRUE(std::find(links.begin(), links.end(), slot->link) != links.end()) << "slot of a freed link";
      EXPECT_TRUE(slot->link->start == v || slot->link->end == v);
    }
  }
}

}  // namespace vrtest
