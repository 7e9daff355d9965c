#include "vectorise/stroke_partition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "database/block_pool.h"
#include "jobs/error_log.h"

namespace {

// Index of the next surviving piece after i, or -1 at the end.
int NextPiece(VrPiece** pieces, int i) {
  for (++i; pieces[i] != VR_PIECES_END; ++i) {
    if (pieces[i] != nullptr) return i;
  }
  return -1;
}

void SetLineFit(VrPiece* piece, const Line_fit_result& line) {
  piece->fit[0] = line.x;
  piece->fit[1] = line.y;
  piece->fit[2] = static_cast<std::int32_t>(static_cast<std::uint16_t>(line.dx) |
                                            (static_cast<std::uint32_t>(static_cast<std::uint16_t>(line.dy)) << 16));
}

// Piece `from` is merged into piece `into`: its segment end moves over and it is freed.
void Absorb(VrSegment* segments, VrPiece** pieces, int into, int from) {
  segments[into].ex = segments[from].ex;
  segments[into].ey = segments[from].ey;
  vrFree(pieces[from]);
  pieces[from] = nullptr;
}

void FitLines(VrPiece** pieces) {
  for (int i = NextPiece(pieces, -1); i >= 0; i = NextPiece(pieces, i)) {
    if (pieces[i]->kind != VR_PIECE_LINE) continue;
    Line_fit_result line{};
    Fit_regres_line(&pieces[i]->regres, 0, &line);
    SetLineFit(pieces[i], line);
  }
}

}  // namespace

bool VerticesNearFit(const V_Regres* acc, const VrSegment* segments, int first, int last, double reach) {
  Line_fit_result fit{};
  if (Fit_regres_line(acc, VR_FIT_EXTENDED, &fit) == VR_NO_FIT) return false;
  const double ux = fit.dx / 32767.0, uy = fit.dy / 32767.0;
  auto near = [&](std::uint16_t x, std::uint16_t y) {
    return std::abs((x * 1024.0 - fit.x) * uy - (y * 1024.0 - fit.y) * ux) <= reach;
  };
  if (!near(segments[first].sx, segments[first].sy)) return false;
  for (int i = first; i <= last; ++i) {
    if (!near(segments[i].ex, segments[i].ey)) return false;
  }
  return true;
}

namespace {

// An arc of no more points than twice the stroke's width (half_width in tenths of a pixel)
// cannot be told from a wiggle of a ragged stroke's centre: between two lines it is one.
bool ShortArc(const VrPiece* piece, std::int32_t half_width) {
  return piece->kind == VR_PIECE_ARC && piece->regres.count * 10 <= 4 * half_width;
}

void MergeLines(V_Regres* scratch, VrSegment* segments, VrPiece** pieces, std::int32_t half_width) {
  // Half the stroke plus half a pixel for the vertices' own rounding to whole pixels.
  const double reach = half_width > 0 ? (std::max(half_width, 10) / 10.0 + 0.5) * 1024 : 0;
  for (int base = NextPiece(pieces, -1); base >= 0; base = NextPiece(pieces, base)) {
    VrPiece* b = pieces[base];
    if (b->kind != VR_PIECE_LINE && b->kind != VR_PIECE_LINE_ARC) continue;
    for (int next = NextPiece(pieces, base); next >= 0; next = NextPiece(pieces, next)) {
      // A short arc goes into the line only together with the line after it, under the
      // joint fit's residual and the vertex test: a straight stroke stays one line where its
      // noise bent a few pixels of its centre.
      int last = next;
      if (pieces[next]->kind == VR_PIECE_ARC) {
        last = NextPiece(pieces, next);
        if (reach == 0 || !ShortArc(pieces[next], half_width) || last < 0 || pieces[last]->kind == VR_PIECE_ARC) {
          break;
        }
        V_Regres both{};
        Sum_regres(&pieces[next]->regres, &pieces[last]->regres, &both);
        Sum_regres(&b->regres, &both, scratch);
      } else {
        Sum_regres(&b->regres, &pieces[next]->regres, scratch);
      }
      Line_fit_result line{};
      const std::int16_t residual = Fit_regres_line(scratch, VR_FIT_RESIDUAL, &line);
      if (residual < 0 || residual > 255) break;
      if (reach > 0 && !VerticesNearFit(scratch, segments, base, last, reach)) break;
      b->kind = VR_PIECE_LINE;
      SetLineFit(b, line);
      b->regres = *scratch;
      if (last != next) Absorb(segments, pieces, base, next);
      Absorb(segments, pieces, base, last);
      next = last;
    }
  }
}

// Points a circle through merged pieces needs before it may fit them beyond half a pixel:
// through fewer ragged points the radius is not held (two short pieces of a noisy 5 mm
// fillet at 200 dpi gave a radius of 3.9 mm).
constexpr int kRaggedArcPoints = 30;

// The spread of a point rounded to whole pixels, a pixel over the root of twelve (1/256 pixel).
constexpr double kPixelRounding = 74;

// The widest root-mean-square residual (1/256 pixel) of a circle through merged pieces: half
// a pixel, or on a ragged stroke 1.25 times the stroke's own raggedness, the residual of its
// pieces (of ten points or more) about their own lines or circles, whichever fits closer.
// A piece's own line took two of its points' freedoms, so the raggedness is the sum of the
// squares over its points less two (about a ten-point piece's own line the residual falls a
// tenth short of the stroke's raggedness, and a fillet of short ragged pieces failed).
// Beyond the half pixel a curve's trace also rounds to whole pixels in every direction, which
// the level and upright lines that weigh most in the raggedness do not show: their spreads
// add (a noisy 200 dpi quarter round of 8 mm lay 0.57 pixel about its circle where its
// stroke's lines lay 0.32 pixel about theirs, and came out as lines). Only a circle through
// kLongArcPoints or more takes the rounding in: the dashes of a noisy dashed circle, taken
// for arcs by it, were joined across their gaps into a circle over paper and withheld.
constexpr int kLongArcPoints = 40;

struct ArcLimits {
  int ragged, rounded;  // without and with the rounding
  int For(std::int32_t count) const {
    return count >= kLongArcPoints ? rounded : count >= kRaggedArcPoints ? ragged : 127;
  }
};

ArcLimits ArcResidualLimit(VrPiece** pieces) {
  double squares = 0, points = 0;
  for (int i = NextPiece(pieces, -1); i >= 0; i = NextPiece(pieces, i)) {
    const V_Regres& acc = pieces[i]->regres;
    if (acc.count < 10) continue;
    Line_fit_result line{};
    Circle_fit_result circle{};
    const std::int16_t by_line = Fit_regres_line(&acc, VR_FIT_RESIDUAL, &line);
    const std::int16_t by_circle = Fit_regres_circle(&acc, VR_FIT_RESIDUAL, &circle);
    int residual = by_line >= 0 ? by_line : 32767;
    if (by_circle >= 0) residual = std::min<int>(residual, by_circle);
    if (residual > 1000) continue;
    squares += static_cast<double>(residual) * residual * acc.count;
    points += acc.count - 2;
  }
  if (points == 0) return {127, 127};
  const int ragged = static_cast<int>(1.25 * std::sqrt(squares / points));
  if (ragged <= 127) return {127, 127};
  return {ragged, static_cast<int>(1.25 * std::sqrt(squares / points + kPixelRounding * kPixelRounding))};
}

}  // namespace

void vrMaxChordDeviation(int first, int last, const std::uint16_t* x, const std::uint16_t* y, int* distance,
                         int* index) {
  const std::int64_t cx = static_cast<std::int64_t>(x[last]) - x[first];
  const std::int64_t cy = static_cast<std::int64_t>(y[last]) - y[first];
  std::int64_t best = -1;
  int best_index = first;
  for (int i = first; i <= last; ++i) {
    const std::int64_t c = std::llabs((static_cast<std::int64_t>(y[i]) - y[first]) * cx -
                                      cy * (static_cast<std::int64_t>(x[i]) - x[first]));
    if (c >= best) {
      best = c;
      best_index = i;
    }
  }
  const double chord = std::sqrt(static_cast<double>(cx * cx + cy * cy));
  *distance = chord > 0 ? static_cast<int>(static_cast<double>(best) / chord) : 0;
  *index = best_index;
}

void PRTITION(std::int16_t* breaks, const std::uint16_t* x, const std::uint16_t* y, int count, int tolerance,
              const char* source) {
  int emitted = 0;
  if (count <= 1) {
    if (count == 1) breaks[emitted++] = 0;
    breaks[emitted] = -1;
    return;
  }
  auto* stack = static_cast<int*>(vrMalloc(sizeof(int) * static_cast<std::size_t>(count - 1)));
  if (stack == nullptr) {
    Err_Log(source, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "PRTITION - Insufficient memory", nullptr, 0);
    breaks[0] = -1;
    return;
  }
  int depth = 0;
  int first = 0, last = count - 1;
  for (;;) {
    int d, m;
    vrMaxChordDeviation(first, last, x, y, &d, &m);
    // A stretch that cannot be split further (a zero chord, or a tolerance of 0 or less
    // against points on the chord) counts as within the tolerance.
    const bool within = d < tolerance || d == 0 || m <= first || m >= last;
    if (within) {
      breaks[emitted++] = static_cast<std::int16_t>(first);
      if (depth == 0) break;
      first = last;
      last = stack[--depth];
    } else {
      stack[depth++] = last;
      last = m;
    }
  }
  breaks[emitted++] = static_cast<std::int16_t>(count - 1);
  breaks[emitted] = -1;
  vrFree(stack);
}

void vrBreaksToSegments(VrSegment* segments, const std::int16_t* breaks, const std::uint16_t* x,
                        const std::uint16_t* y) {
  int n = 0;
  for (int i = 0; breaks[i] >= 0 && breaks[i + 1] >= 0; ++i) {
    segments[n++] = {x[breaks[i]], y[breaks[i]], x[breaks[i + 1]], y[breaks[i + 1]]};
  }
  segments[n] = {VR_SEGMENT_END, 0, 0, 0};
}

void vrPartitionToSegments(int tolerance, VrSegment* segments, const std::uint16_t* x, const std::uint16_t* y,
                           int count, const char* source) {
  auto* breaks = static_cast<std::int16_t*>(vrMalloc(sizeof(std::int16_t) * static_cast<std::size_t>(count + 1)));
  if (breaks == nullptr) {
    Err_Log(source, __LINE__, ERR_FATAL, ERR_NO_MEMORY, "PRTITION - Insufficient memory", nullptr, 0);
    segments[0] = {VR_SEGMENT_END, 0, 0, 0};
    return;
  }
  struct Release {
    std::int16_t* p;
    ~Release() { vrFree(p); }
  } release{breaks};
  PRTITION(breaks, x, y, count, tolerance, source);
  vrBreaksToSegments(segments, breaks, x, y);
}

void vrMergePiecesArcs(V_Regres* scratch, VrSegment* segments, VrPiece** pieces, std::int32_t half_width) {
  const ArcLimits limit = ArcResidualLimit(pieces);
  for (int base = NextPiece(pieces, -1); base >= 0; base = NextPiece(pieces, base)) {
    VrPiece* b = pieces[base];
    for (int next = NextPiece(pieces, base); next >= 0; next = NextPiece(pieces, next)) {
      Sum_regres(&b->regres, &pieces[next]->regres, scratch);
      Circle_fit_result circle{};
      const std::int16_t residual = Fit_regres_circle(scratch, VR_FIT_RESIDUAL, &circle);
      if (residual < 1 || residual > limit.For(scratch->count)) {
        // A short ragged piece can spoil a circle that the piece after it sets right: the
        // circle is tried once more through that one too.
        const int after = NextPiece(pieces, next);
        if (after < 0) break;
        V_Regres three{};
        Sum_regres(scratch, &pieces[after]->regres, &three);
        const std::int16_t r3 = Fit_regres_circle(&three, VR_FIT_RESIDUAL, &circle);
        if (r3 < 1 || r3 > limit.For(three.count)) break;
        *scratch = three;
        Absorb(segments, pieces, base, next);
        next = after;
      }
      b->kind = VR_PIECE_ARC;
      b->fit[0] = circle.x;
      b->fit[1] = circle.y;
      b->fit[2] = circle.r;
      b->regres = *scratch;
      Absorb(segments, pieces, base, next);
    }
    if (b->kind == VR_PIECE_ARC) {
      Line_fit_result line{};
      const std::int16_t residual = Fit_regres_line(&b->regres, VR_FIT_RESIDUAL, &line);
      if (residual >= 0 && residual <= 255) b->kind = VR_PIECE_LINE_ARC;
    }
  }
  vrMergePiecesLines(scratch, segments, pieces, half_width);
}

void vrMergePiecesLines(V_Regres* scratch, VrSegment* segments, VrPiece** pieces, std::int32_t half_width) {
  FitLines(pieces);
  MergeLines(scratch, segments, pieces, half_width);
}

void vrMergeEndHooks(VrSegment* segments, VrPiece** pieces, std::int32_t half_width, bool at_first, bool at_last) {
  if (half_width <= 0) return;
  int first = NextPiece(pieces, -1);
  if (first < 0 || NextPiece(pieces, first) < 0) return;
  int last = first;
  for (int i = first; i >= 0; i = NextPiece(pieces, i)) last = i;
  auto length = [&](int i) {
    return std::hypot(static_cast<double>(segments[i].ex) - segments[i].sx,
                      static_cast<double>(segments[i].ey) - segments[i].sy);
  };
  // hook: the end piece; line: the piece beside it; at_start: the hook is the first piece.
  auto merge = [&](int hook, int line, bool at_start) {
    if (pieces[hook]->kind == VR_PIECE_ARC || pieces[line]->kind == VR_PIECE_LINE_ARC) return false;
    const double hook_length = length(hook), line_length = length(line);
    if (hook_length == 0 || hook_length * 10 > 3.0 * half_width || line_length < 4 * hook_length) return false;
    const VrSegment& h = segments[hook];
    const double px = at_start ? h.sx : h.ex, py = at_start ? h.sy : h.ey;
    double ex, ey;  // where the end falls on the piece's line or circle
    if (pieces[line]->kind == VR_PIECE_ARC) {
      // An arc's end cap bends its end aside as a line's does: the end falls on its circle.
      Circle_fit_result fit{};
      if (Fit_regres_circle(&pieces[line]->regres, VR_FIT_EXTENDED, &fit) == VR_NO_FIT || fit.r <= 0) return false;
      const double cx = fit.x / 1024.0, cy = fit.y / 1024.0, r = fit.r / 1024.0;
      const double d = std::hypot(px - cx, py - cy);
      if (d == 0 || std::abs(d - r) * 10 > 2.0 * half_width) return false;
      ex = cx + (px - cx) * r / d;
      ey = cy + (py - cy) * r / d;
    } else {
      Line_fit_result fit{};
      if (Fit_regres_line(&pieces[line]->regres, VR_FIT_EXTENDED, &fit) == VR_NO_FIT) return false;
      const double ux = fit.dx / 32767.0, uy = fit.dy / 32767.0;
      const double cx = fit.x / 1024.0, cy = fit.y / 1024.0;
      if (std::abs((px - cx) * uy - (py - cy) * ux) * 10 > 2.0 * half_width) return false;
      const double t = (px - cx) * ux + (py - cy) * uy;
      ex = cx + t * ux;
      ey = cy + t * uy;
    }
    const auto x = static_cast<std::uint16_t>(std::clamp(std::lround(ex), 0L, 65534L));
    const auto y = static_cast<std::uint16_t>(std::clamp(std::lround(ey), 0L, 65534L));
    if (at_start) {
      segments[line].sx = x;
      segments[line].sy = y;
    } else {
      segments[line].ex = x;
      segments[line].ey = y;
    }
    V_Regres both{};
    Sum_regres(&pieces[line]->regres, &pieces[hook]->regres, &both);
    pieces[line]->regres = both;
    vrFree(pieces[hook]);
    pieces[hook] = nullptr;
    return true;
  };
  const int second = NextPiece(pieces, first);
  if (at_first && merge(first, second, true)) first = second;
  if (at_last && last != first) {
    int before = first;
    for (int i = first; i >= 0 && i != last; i = NextPiece(pieces, i)) before = i;
    merge(last, before, false);
  }
}
