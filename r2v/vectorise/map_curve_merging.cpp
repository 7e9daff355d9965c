// The MAP vectoriser's merging of a stroke's pieces along a curve (vrMergePiecesCurve); the
// vectorisers themselves are in vectoriser.cpp.
#include <algorithm>

#include "database/block_pool.h"
#include "vectorise/vectoriser.h"

namespace {

bool LineWithin(const V_Regres* acc, std::int16_t limit, Line_fit_result* line) {
  const std::int16_t residual = Fit_regres_line(acc, VR_FIT_RESIDUAL, line);
  return residual >= 0 && residual <= limit;
}

void SetLine(VrPiece* piece, const Line_fit_result& line, const V_Regres& acc) {
  piece->kind = VR_PIECE_LINE;
  piece->fit[0] = line.x;
  piece->fit[1] = line.y;
  piece->fit[2] = static_cast<std::int32_t>(static_cast<std::uint16_t>(line.dx) |
                                            (static_cast<std::uint32_t>(static_cast<std::uint16_t>(line.dy)) << 16));
  piece->regres = acc;
}

void Absorb(VrSegment* segments, VrPiece** pieces, int into, int from) {
  segments[into].ex = segments[from].ex;
  segments[into].ey = segments[from].ey;
  vrFree(pieces[from]);
  pieces[from] = nullptr;
}

}  // namespace

void vrMergePiecesCurve(V_Regres* scratch, VrSegment* segments, VrPiece** pieces, std::int32_t half_width) {
  // Half the stroke plus half a pixel for the vertices' own rounding to whole pixels.
  const double reach = half_width > 0 ? (std::max(half_width, 10) / 10.0 + 0.5) * 1024 : 0;
  auto near = [&](const V_Regres* acc, int first, int last) {
    return reach == 0 || VerticesNearFit(acc, segments, first, last, reach);
  };
  int n = 0;
  while (pieces[n] != VR_PIECES_END) ++n;
  if (n == 0) return;
  for (int i = 0; i < n; ++i) {
    Line_fit_result line{};
    Fit_regres_line(&pieces[i]->regres, 0, &line);
    SetLine(pieces[i], line, pieces[i]->regres);
  }
  // All pieces within one pixel of one line: they become that line.
  *scratch = pieces[0]->regres;
  for (int i = 1; i < n; ++i) Sum_regres(scratch, &pieces[i]->regres, scratch);
  Line_fit_result line{};
  if (n > 1 && LineWithin(scratch, 255, &line)) {
    SetLine(pieces[0], line, *scratch);
    for (int i = 1; i < n; ++i) Absorb(segments, pieces, 0, i);
  } else {
    // Straight ends within half a pixel join the first and the last piece.
    int first_end = 1;
    for (; first_end < n; ++first_end) {
      Sum_regres(&pieces[0]->regres, &pieces[first_end]->regres, scratch);
      if (!LineWithin(scratch, 127, &line) || !near(scratch, 0, first_end)) break;
      SetLine(pieces[0], line, *scratch);
      Absorb(segments, pieces, 0, first_end);
    }
    if (n - first_end + 1 > 2) {
      for (int last = n - 1; last - 1 > first_end - 1 && last - 1 > 0; --last) {
        Sum_regres(&pieces[last - 1]->regres, &pieces[last]->regres, scratch);
        if (!LineWithin(scratch, 127, &line) || !near(scratch, last - 1, last)) break;
        SetLine(pieces[last - 1], line, *scratch);
        Absorb(segments, pieces, last - 1, last);
      }
    }
  }
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (pieces[i] == nullptr) continue;
    pieces[kept] = pieces[i];
    segments[kept] = segments[i];
    ++kept;
  }
  pieces[kept] = VR_PIECES_END;
  segments[kept] = VrSegment{VR_SEGMENT_END, 0, 0, 0};
  if (kept > 1) pieces[0]->curve = true;
}
