#include "hatch.h"

#include <algorithm>
#include <cmath>

namespace pravlet {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMostLines = 1000;
constexpr double kMostRepetitions = 1000;
// Past this many pieces of one hatch, further runs are drawn continuous.
constexpr std::size_t kMostPieces = 200'000;

double Dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// The dashes of one inside run [from, to] of the line through origin along d.
void AppendDashes(QPointF origin, QPointF d, double from, double to, const std::vector<double>& dashes,
                  std::vector<HatchSegment>* out) {
  double period = 0;
  for (double dash : dashes) period += std::abs(dash);
  // Dashes too small to move a position so far out along the line would never end it.
  const bool tooFine = std::max(std::abs(from), std::abs(to)) / period > 1e12;
  if (dashes.empty() || !(period > 0) || tooFine || (to - from) / period > kMostRepetitions ||
      out->size() > kMostPieces) {
    out->push_back({origin + d * from, origin + d * to});
    return;
  }
  for (double at = std::floor(from / period) * period; at < to;) {
    for (double dash : dashes) {
      const double end = at + std::abs(dash);
      if (dash >= 0) {
        const double a = std::max(at, from), b = std::min(end, to);
        if (a < b || (dash == 0 && at >= from && at <= to)) out->push_back({origin + d * a, origin + d * b});
      }
      at = end;
      if (at >= to) break;
    }
  }
}

}  // namespace

void AppendHatchSegments(const std::vector<std::vector<QPointF>>& chains, const HatchFamily& family,
                         std::vector<HatchSegment>* out) {
  const double angle = family.angle * kPi / 180;
  const QPointF d(std::cos(angle), std::sin(angle)), n(-d.y(), d.x());
  const double spacing = Dot(family.offset, n);
  if (!(std::abs(spacing) > 1e-12) || !std::isfinite(spacing)) return;
  // The boundary's reach across the lines, in line numbers.
  double low = 1e300, high = -1e300;
  for (const auto& chain : chains)
    for (QPointF p : chain) {
      const double k = Dot(p - family.base, n) / spacing;
      low = std::min(low, k), high = std::max(high, k);
    }
  if (!(low <= high) || high - low > 1e12) return;
  const double first = std::ceil(low), last = std::floor(high);
  const double stride = std::max(1.0, std::ceil((last - first + 1) / kMostLines));
  std::vector<double> crossings;
  for (double k = first; k <= last; k += stride) {
    const QPointF origin = family.base + family.offset * k;
    crossings.clear();
    for (const auto& chain : chains)
      for (std::size_t i = 1; i < chain.size(); ++i) {
        const double h1 = Dot(chain[i - 1] - origin, n), h2 = Dot(chain[i] - origin, n);
        if ((h1 > 0) == (h2 > 0)) continue;
        const QPointF at = chain[i - 1] + (chain[i] - chain[i - 1]) * (h1 / (h1 - h2));
        crossings.push_back(Dot(at - origin, d));
      }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
      AppendDashes(origin, d, crossings[i], crossings[i + 1], family.dashes, out);
  }
}

}  // namespace pravlet
