/*
 * Cuts blobs of touching characters apart by matching them against a chain of reference patterns.
 * crsegReadRefs and textSplitTouching both crop ink into a SegRaster, and crsegMakeProfile turns
 * either into the same column features, so crsegSegment can align one with the other. The cuts it
 * returns tell textSplitTouching which pixels go to which piece. References, weights and the
 * active flag are shared file-level state that rastTextTouchInit sets before any splitting; with
 * no references loaded, items pass through whole.
 */
#include "text/character_segmentation.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <new>

#include "r2v/rasticr.h"

namespace {

std::vector<SegProfile> gRefs;
bool gActive = false;
// The first is added whenever a new pattern begins, so raising it favours fewer cuts. The second
// multiplies the distance in crsegSegment's inner loop when one side stands still.
double gSwitchCost = 0.4, gStretchWeight = 1.4;

long RoundHalfAway(double v) { return std::lround(v); }

double Distance(const SegColumn& a, const SegColumn& b) {
  auto sq = [](double x) { return x * x; };
  return sq(a.min - b.min) + sq(a.max - b.max) + sq(a.rho - b.rho) + sq(a.ls - b.ls) + sq(a.us - b.us) +
         sq(a.md - b.md);
}

// Slope class of an edge from its neighbours.
double Slope(const std::vector<int>& r, std::size_t j, int height) {
  // Level is 0.5 and each neighbour shifts it by a quarter; rows count downwards, so values above
  // 0.5 mean an edge that sinks to the right. Blank columns take part as row -1.
  double v = 0.5;
  if (j > 0) v += r[j] > r[j - 1] ? 0.25 : r[j] < r[j - 1] ? -0.25 : 0;
  if (j + 1 < r.size()) v += r[j + 1] > r[j] ? 0.25 : r[j + 1] < r[j] ? -0.25 : 0;
  if (j > 0 && j + 1 < r.size()) {
    // A jump of more than a quarter of the height overrides the quarters: at height 20, rows 3, 9,
    // 9 give 0.75 at first, then 1.0 because 6 > 5.
    if (r[j + 1] - r[j - 1] > height / 4.0) v = 1.0;
    else if (r[j - 1] - r[j + 1] > height / 4.0) v = 0.0;
  }
  return v;
}

}  // namespace

SegProfile crsegMakeProfile(const SegRaster& raster) {
  SegProfile p;
  const int W = std::max(raster.cols, 1), H = std::max(raster.rows, 1);
  // Sixteen samples per raster height plus two, at most 100, makes the count follow the shape and
  // not the size: 30 x 20 gives 26 samples, 30/26 columns apart.
  long count = RoundHalfAway(static_cast<double>(W) / H * 16 + 2);
  if (count > 99) count = 100;
  p.stepsize = static_cast<double>(W) / static_cast<double>(count);
  std::vector<int> lowest(static_cast<std::size_t>(count), -1), highest(static_cast<std::size_t>(count), -1),
      black(static_cast<std::size_t>(count), 0), column(static_cast<std::size_t>(count), 0);
  int B = 0;
  for (long j = 0; j < count; ++j) {
    // Rounding can reach W: a 1 x 1 raster has 18 samples, and the last, 17/18, rounds to 1, hence
    // the clamp.
    const int v = static_cast<int>(std::min<long>(RoundHalfAway(static_cast<double>(j) * p.stepsize), W - 1));
    column[static_cast<std::size_t>(j)] = v;
    for (int k = 0; k < H; ++k) {
      if (!raster.at(v, k)) continue;
      if (highest[static_cast<std::size_t>(j)] < 0) highest[static_cast<std::size_t>(j)] = k;
      lowest[static_cast<std::size_t>(j)] = k;
      ++black[static_cast<std::size_t>(j)];
      B = std::max(B, k);
    }
  }
  // Heights are scaled to the lowest black row, so blank rows beneath the ink have no influence.
  const double M = B + 1;
  p.columns.resize(static_cast<std::size_t>(count));
  for (std::size_t j = 0; j < p.columns.size(); ++j) {
    SegColumn& c = p.columns[j];
    c.ls = Slope(lowest, j, H);
    c.us = Slope(highest, j, H);
    const int lo = lowest[j], hi = highest[j];
    const long O = RoundHalfAway((lo + hi) / 2.0);
    // Distance from the middle of the ink span to the nearest black cell. Black at rows 2 and 10
    // only gives middle 6, distance 4 and md 2 * 4 / 8 = 1; ink at the middle gives 0.
    long I = 32000;
    for (int k = 0; k < H; ++k)
      if (raster.at(column[j], k)) I = std::min(I, std::labs(k - O));
    const double J = std::abs(hi - lo);
    c.md = J > 0.5 ? 2.0 * static_cast<double>(I) / J : 0.5;
    c.max = 1 - hi / M;
    c.min = 1 - (lo + 1) / M;
    // A blank column has both rows at -1, which would give heights outside the scale. It gets min
    // above max instead, which no inked column can have.
    if (black[j] == 0 || c.max - c.min < 0.0001) {
      c.min = 1.0;
      c.max = 0;
      c.rho = 0;
      c.md = 0.5;
    } else {
      c.rho = black[j] / ((c.max - c.min) * M);
    }
  }
  return p;
}

// Each cell holds the least cost of explaining the unknown up to column t while ending at column k
// of reference i, and the marker is the last unknown column before that pattern began, -1 for the
// start.
std::vector<int> crsegSegment(const SegRaster& raster) {
  const SegProfile u = crsegMakeProfile(raster);
  const std::size_t T = u.columns.size(), R = gRefs.size();
  std::vector<int> cuts{0};
  if (T == 0 || R == 0) return cuts;
  struct Cell {
    float cost;
    int marker;
  };
  std::vector<std::vector<Cell>> P(R), Q(R);
  std::vector<int> markerAt(T, -1);
  // Only a reference's last cell counts, since a pattern may end only when complete. On a tie the
  // earlier reference stays.
  auto recordBest = [&](const std::vector<std::vector<Cell>>& table, std::size_t t) {
    float best = 0;
    bool have = false;
    for (std::size_t i = 0; i < R; ++i) {
      const Cell& last = table[i].back();
      if (!have || last.cost < best) {
        best = last.cost;
        markerAt[t] = last.marker;
        have = true;
      }
    }
    return best;
  };
  for (std::size_t i = 0; i < R; ++i) {
    const auto& ref = gRefs[i].columns;
    P[i].resize(ref.size());
    Q[i].resize(ref.size());
    float sum = 0;
    for (std::size_t k = 0; k < ref.size(); ++k) {
      sum += static_cast<float>(Distance(u.columns[0], ref[k]));
      P[i][k] = {sum, -1};
    }
  }
  float leastEnd = recordBest(P, 0);
  const float A = static_cast<float>(gSwitchCost), S = static_cast<float>(gStretchWeight);
  for (std::size_t t = 1; t < T; ++t) {
    const float F = leastEnd + A;
    for (std::size_t i = 0; i < R; ++i) {
      const auto& ref = gRefs[i].columns;
      const float d0 = static_cast<float>(Distance(u.columns[t], ref[0]));
      // Either the pattern goes on or a new one starts after the cheapest chain ending at t - 1.
      // With leastEnd 2.0 and switch cost 0.4, a running cost of 3.0 loses to 2.4 and the marker
      // becomes t - 1.
      Q[i][0] = P[i][0].cost <= F ? Cell{d0 + P[i][0].cost, P[i][0].marker} : Cell{d0 + F, static_cast<int>(t) - 1};
      for (std::size_t k = 1; k < ref.size(); ++k) {
        const float d = static_cast<float>(Distance(u.columns[t], ref[k]));
        // Both sides advance here at plain weight; the next two lines let only the unknown or only
        // the reference advance. Q[i][k - 1] belongs to the current column, so k must run upwards.
        Cell best{P[i][k - 1].cost + d, P[i][k - 1].marker};
        if (P[i][k].cost + S * d < best.cost) best = {P[i][k].cost + S * d, P[i][k].marker};
        if (Q[i][k - 1].cost + S * d < best.cost) best = {Q[i][k - 1].cost + S * d, Q[i][k - 1].marker};
        Q[i][k] = best;
      }
    }
    leastEnd = recordBest(Q, t);
    std::swap(P, Q);
  }
  std::vector<int> ends;
  // Markers lead back to -1, each smaller than its column. With 26 samples over 30 columns, ends
  // at 25 and 12 give 29 and 14, so the result is 0, 14, 29.
  for (long t = static_cast<long>(T) - 1; t >= 0 && t < static_cast<long>(T) && ends.size() < 97;
       t = markerAt[static_cast<std::size_t>(t)])
    ends.push_back(static_cast<int>(RoundHalfAway(static_cast<double>(t) * u.stepsize + u.stepsize / 2)));
  cuts.insert(cuts.end(), ends.rbegin(), ends.rend());
  return cuts;
}

int crsegReadConfig(const std::string& path) {
  std::ifstream in(path);
  double a = 0, b = 0;
  if (!(in >> a >> b)) return 1;
  // Both numbers must parse before either weight changes.
  gSwitchCost = a;
  gStretchWeight = b;
  return 0;
}

int crsegReadRefs(const std::string& path) {
  std::ifstream in(path);
  if (!in) return 1;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  try {
    // Built aside, so a refused file leaves the loaded references as they were.
    std::vector<SegProfile> refs;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      if (lines[n].empty() || lines[n][0] != '-') continue;
      if (refs.size() == kMaxRefs) return 1;
      SegRaster raster;
      std::string id;
      if (n + 1 < lines.size()) {
        const std::string& name = lines[n + 1];
        const std::size_t a = name.find('\''), b = a == std::string::npos ? a : name.find('\'', a + 1);
        if (b != std::string::npos) id = name.substr(a + 1, b - a - 1);
      }
      std::size_t k = n + 3;
      while (k < lines.size() && (lines[k].empty() || lines[k][0] != '|') && lines[k][0] != '-') ++k;
      int row = 0, firstCol = kSegColumns, lastCol = -1, firstRow = kSegRows, lastRow = -1;
      std::vector<std::pair<int, int>> black;
      for (; k < lines.size() && !lines[k].empty() && lines[k][0] == '|'; ++k, ++row) {
        for (std::size_t p = 1; p < lines[k].size() && p < kSegColumns; ++p)
          if (lines[k][p] == '*') {
            if (row >= kSegRows) return 1;  // beyond the work raster
            black.push_back({static_cast<int>(p), row});
          }
      }
      // Cropping to the ink needs all cells first; the unknown is cropped the same way, which
      // keeps the features comparable.
      for (auto [c, r] : black) {
        firstCol = std::min(firstCol, c);
        lastCol = std::max(lastCol, c);
        firstRow = std::min(firstRow, r);
        lastRow = std::max(lastRow, r);
      }
      for (auto [c, r] : black) raster.at(c - firstCol, r - firstRow) = 1;
      raster.cols = black.empty() ? 0 : lastCol - firstCol + 1;
      raster.rows = black.empty() ? 0 : lastRow - firstRow + 1;
      SegProfile profile = crsegMakeProfile(raster);
      profile.cls = id;
      refs.push_back(std::move(profile));
    }
    // A file without a single pattern (not a pattern file, or a folder) is refused rather
    // than answered as loaded with nothing to match against.
    if (refs.empty()) return 1;
    gRefs.swap(refs);
  } catch (const std::bad_alloc&) {
    gRefs.clear();
    return 2;
  }
  return 0;
}

// Both tests matter: after a refused file the older references may still be in the list while the
// flag is off.
bool crsegActive() { return gActive && !gRefs.empty(); }
std::size_t crsegRefCount() { return gRefs.size(); }

bool textSplitTouching(std::vector<CharItem>& chars, int maxCharSize, int minCharSize) {
  try {
    std::vector<CharItem> out;
    for (CharItem& ch : chars) {
      // An item without pixels keeps these bounds, gets a negative size and is handed on unsplit.
      int minX = 1000000, maxX = 0, minY = 1000000, maxY = 0;
      for (const gPoint& p : ch.node.pixels) {
        minX = std::min(minX, static_cast<int>(p.x));
        maxX = std::max(maxX, static_cast<int>(p.x));
        minY = std::min(minY, static_cast<int>(p.y));
        maxY = std::max(maxY, static_cast<int>(p.y));
      }
      const int w = maxX - minX, h = maxY - minY, c = std::max(w, h);
      std::vector<int> cuts;
      if (c >= minCharSize && c <= maxCharSize && w < kSegColumns && h < kSegRows && c > 4) {
        SegRaster raster;
        for (const gPoint& p : ch.node.pixels) raster.at(static_cast<int>(p.x) - minX, static_cast<int>(p.y) - minY) = 1;
        raster.cols = w + 1;  // counts, so that the last column and row take part
        raster.rows = h + 1;
        cuts = crsegSegment(raster);
      }
      // Two cuts mean that one pattern covered the whole item.
      if (cuts.size() <= 2) {
        out.push_back(std::move(ch));
        continue;
      }
      for (std::size_t k = 1; k < cuts.size(); ++k) {
        // The last piece runs to the component's right edge, so no ink beyond the last cut
        // is lost.
        const bool last = k + 1 == cuts.size();
        CharItem part;
        part.node.scale = ch.node.scale;
        for (const gPoint& p : ch.node.pixels) {
          const double dx = p.x - minX;
          // A pixel on a cut belongs to the left piece: with cuts 0, 14, 29, offset 14 goes to the
          // first and 15 to the second. Only the first piece includes its own left bound.
          const bool after = k == 1 ? dx >= 0 : dx > cuts[k - 1];
          if (after && (last || dx <= cuts[k])) part.node.pixels.push_back(p);
        }
        if (part.node.pixels.empty()) continue;
        out.push_back(std::move(part));
      }
    }
    chars.swap(out);
  } catch (const std::bad_alloc&) {
    rastSetLastError(KitErrorMessage(19, "ERROR: Can't allocate new character node"));
    return false;
  }
  return true;
}

int rastTextTouchInit(const char* cfgFileName, const char* refFileName) {
  if (!refFileName || !*refFileName) {
    gRefs.clear();
    gActive = false;
    return 0;  // switching off is no failure; only a pattern file that cannot be read is
  }
  // The result is ignored: without a readable configuration the current weights stay in force.
  if (cfgFileName && *cfgFileName) crsegReadConfig(cfgFileName);
  const int read = crsegReadRefs(refFileName);
  gActive = read == 0;
  return read;
}
