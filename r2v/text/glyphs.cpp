// Glyphs: a character's pixels scaled into 20 x 20 cells and blurred with a Gaussian
// weight table, and the rotation tables of the configured text orientations.
#include <algorithm>
#include <cmath>
#include <new>

#include "text/character_recognition.h"

namespace {

std::vector<icrRotation> gRotations;

int Weight(int i, int j) { return static_cast<int>(std::trunc(255.0 / std::exp((i * i + j * j) / 5.0))); }

}  // namespace

int gIcrWeight[6][6];

namespace {
const bool kWeightsBuilt = [] {
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) gIcrWeight[i][j] = Weight(i, j);
  return true;
}();
}  // namespace

std::int32_t icrSumSquares(const icrSample& s) {
  std::int64_t sum = 0;
  for (const auto& column : s.grid)
    for (std::uint8_t v : column) sum += static_cast<std::int64_t>(v) * v;
  return static_cast<std::int32_t>(sum / (kGlyphSide * kGlyphSide));
}

void icrDirections(const int cell[kGlyphSide][kGlyphSide], float out[kDirFeatures]) {
  std::fill(out, out + kDirFeatures, 0.0f);
  auto at = [&](int i, int j) { return i < 0 || j < 0 || i >= kGlyphSide || j >= kGlyphSide ? 0 : cell[i][j]; };
  constexpr float kPi = 3.14159265f;
  constexpr int kZone = kGlyphSide / kDirZones;
  for (int i = 0; i < kGlyphSide; ++i)
    for (int j = 0; j < kGlyphSide; ++j) {
      const int gx = at(i + 1, j - 1) + 2 * at(i + 1, j) + at(i + 1, j + 1) - at(i - 1, j - 1) - 2 * at(i - 1, j) -
                     at(i - 1, j + 1);
      const int gy = at(i - 1, j + 1) + 2 * at(i, j + 1) + at(i + 1, j + 1) - at(i - 1, j - 1) - 2 * at(i, j - 1) -
                     at(i + 1, j - 1);
      if (gx == 0 && gy == 0) continue;
      const float strength = std::sqrt(static_cast<float>(gx * gx + gy * gy));
      // Orientation without sign (an edge and its opposite side are one direction), in bins
      // of 45 degrees.
      float a = std::atan2(static_cast<float>(gy), static_cast<float>(gx));
      if (a < 0) a += kPi;
      const float bin = a / (kPi / kDirBins);
      const int b0 = static_cast<int>(bin) % kDirBins, b1 = (b0 + 1) % kDirBins;
      const float share = bin - std::floor(bin);
      float* zone = out + ((i / kZone) * kDirZones + j / kZone) * kDirBins;
      zone[b0] += strength * (1 - share);
      zone[b1] += strength * share;
    }
  double mean = 0;
  for (int k = 0; k < kDirFeatures; ++k) mean += out[k];
  mean /= kDirFeatures;
  double norm = 0;
  for (int k = 0; k < kDirFeatures; ++k) norm += (out[k] - mean) * (out[k] - mean);
  norm = std::sqrt(norm);
  for (int k = 0; k < kDirFeatures; ++k) out[k] = norm > 0 ? static_cast<float>((out[k] - mean) / norm) : 0.0f;
}

void icrMeasure(icrSample* s) {
  s->sumsqrs = icrSumSquares(*s);
  std::int32_t sum = 0;
  int cell[kGlyphSide][kGlyphSide];
  for (int i = 0; i < kGlyphSide; ++i)
    for (int j = 0; j < kGlyphSide; ++j) {
      cell[i][j] = s->grid[i][j];
      sum += s->grid[i][j];
    }
  s->sum = sum;
  icrDirections(cell, s->dir);
}

int icrBlurSample(icrSample* s, int radius) {
  (void)kWeightsBuilt;
  radius = std::min(radius, 5);  // the weight table ends at 5
  std::uint8_t out[kGlyphSide][kGlyphSide];
  for (int i = 0; i < kGlyphSide; ++i)
    for (int j = 0; j < kGlyphSide; ++j) {
      if (s->grid[i][j]) {
        out[i][j] = 255;
        continue;
      }
      int sum = 0, n = 0;
      for (int di = -radius; di <= radius; ++di)
        for (int dj = -radius; dj <= radius; ++dj) {
          int a = i + di, b = j + dj;
          if (a < 0 || b < 0 || a >= kGlyphSide || b >= kGlyphSide || s->grid[a][b] != 255) continue;
          sum += gIcrWeight[std::abs(di)][std::abs(dj)];
          ++n;
        }
      out[i][j] = static_cast<std::uint8_t>(n ? sum / n : 0);
    }
  std::memcpy(s->grid, out, sizeof out);
  icrMeasure(s);
  return 1;
}

int icrMakeSample(const CharNode& node, icrSample** out, const char* label, int orient, int size, int blurRadius,
                  int minSize, int maxSize, int* centreX, int* centreY) {
  int minX = 1000000, maxX = 0, minY = 1000000, maxY = 0;
  for (const gPoint& p : node.pixels) {
    int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  const int cx = minX + (maxX - minX) / 2, cy = minY + (maxY - minY) / 2;
  if (centreX) *centreX = cx;
  if (centreY) *centreY = cy;
  int s = std::max(maxX - minX, maxY - minY);
  if (s < minSize || s > maxSize) return -1;
  if (s < 1) s = 1;
  auto* g = new (std::nothrow) icrSample;
  if (!g) return 0;
  g->gsize = static_cast<std::int16_t>(std::min(s, 32767));
  const int k = 15 / s, half = k / 2;
  // Cells are counted from the centre of the pixels' box (x + 0.5 being the centre of pixel
  // x), which falls between cells 9 and 10: a character turned by a quarter or half turn
  // then makes the same glyph turned about the grid's centre, and no cell takes the pixels
  // of both sides of the centre. A centre of whole pixels with cells truncated toward zero
  // put both into cell 10, and a small "1" lost its flag into its stem.
  const double midX = (minX + maxX + 1) / 2.0, midY = (minY + maxY + 1) / 2.0;
  for (const gPoint& p : node.pixels) {
    const int i = static_cast<int>(std::floor((p.x + 0.5 - midX) * 15.0 / s)) + 10;
    const int j = static_cast<int>(std::floor((p.y + 0.5 - midY) * 15.0 / s)) + 10;
    for (int a = 0; a <= k; ++a)
      for (int b = 0; b <= k; ++b) {
        int u = i + a - half, v = j + b - half;
        if (u >= 0 && v >= 0 && u < kGlyphSide && v < kGlyphSide) g->grid[u][v] = 255;
      }
  }
  icrMeasure(g);
  SetLabel(g->id, label);
  g->orient = static_cast<std::int16_t>(orient);
  g->size = static_cast<std::int16_t>(size);
  icrBlurSample(g, blurRadius);
  *out = g;
  return 1;
}

int icrBuildRotation(int angle, icrRotation* out) {
  out->angle = static_cast<std::int16_t>(angle);
  const float theta = static_cast<float>(angle / 180.0 * 3.141592654);
  const float c = std::cos(theta), s = std::sin(theta);
  for (int i = 0; i < kGlyphSide; ++i)
    for (int j = 0; j < kGlyphSide; ++j) {
      // Turned about the grid's centre (between cells 9 and 10, where glyphs have their
      // centre) and rounded, so that a quarter turn moves every cell onto a cell.
      int a = static_cast<int>(std::lround((i - 9.5f) * c + (j - 9.5f) * s + 9.5f));
      int b = static_cast<int>(std::lround((j - 9.5f) * c - (i - 9.5f) * s + 9.5f));
      bool valid = a >= 0 && a < kGlyphSide && b >= 0 && b < kGlyphSide;
      out->source[i][j][0] = static_cast<std::int8_t>(valid ? a : -1);
      out->source[i][j][1] = static_cast<std::int8_t>(valid ? b : -1);
    }
  return 1;
}

const std::vector<icrRotation>& icrRotations() { return gRotations; }

int rastIcrInit(const std::int16_t* orientations, std::int32_t count) {
  if (count > 0 && !orientations) return 0;
  try {
    std::vector<icrRotation> rotations(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t k = 0; k < count; ++k) icrBuildRotation(orientations[k], &rotations[static_cast<std::size_t>(k)]);
    gRotations.swap(rotations);
  } catch (const std::bad_alloc&) {
    gRotations.clear();
    return 0;
  }
  return 1;
}
