// Figures from recognition results.
#include <cmath>
#include <numbers>

#include "figures/factory.h"
#include "figures/linefigs.h"
#include "recognition/conversion.h"

namespace quillarc {

namespace {

constexpr std::int32_t kShapeKind = 4;
constexpr std::int32_t kPolylineKind = 5;
constexpr int kPolylineType = 6;

void Discard(CFigure* fig) {
  fig->FreeData();
  delete fig;
}

}  // namespace

int SnapLineToAxis(const CDPoint& p1, const CDPoint& p2, CDPoint* mid) {
  const ConversionSettings& s = GetConversionSettings();
  if (std::hypot(p2.x - p1.x, p2.y - p1.y) <= s.snapMinLength) return 0;
  constexpr double pi = std::numbers::pi;
  double a = std::atan2(p2.y - p1.y, p2.x - p1.x);
  if (a < 0) a += 2 * pi;
  const double tol = s.snapAngleTolerance * pi / 180;
  int answer = 0;
  if ((0 < a && a < tol) || (2 * pi - tol < a && a < 2 * pi) || (pi - tol < a && a < pi + tol)) {
    answer = 1;
  } else if ((pi / 2 - tol < a && a < pi / 2 + tol) || (3 * pi / 2 - tol < a && a < 3 * pi / 2 + tol)) {
    answer = 2;
  }
  if (answer != 0) *mid = CDPoint((p1.x + p2.x) / 2, (p1.y + p2.y) / 2);
  return answer;
}

int OnR2vResult(std::int32_t kind, void* values) {
  ConversionContext& c = GetConversionContext();
  c.noResultYet = 0;
  if (kind == kShapeKind) return 1;
  const int type = kind == kPolylineKind ? kPolylineType : kind;
  CFigure* fig = CreateFigure(type);
  if (fig == nullptr) {
    // A kind the figure model has no figure for is refused; a figure of a kind it has that
    // cannot be made is memory running out.
    c.resultLost =
        type == kFigLine || type == kFigArc || type == kFigCircle || type == kFigText || type == kPolylineType;
    return 0;
  }
  // Engine units are pixels x 1024: half a pixel is 512. Every position (arcs and circles
  // too) moves to its pixel's centre, not line ends alone by a fixed 0.175 mm, so that the
  // lines keep meeting the arcs and circles recognised with them at any resolution.
  SetRecognitionScale({c.unitsPerMmX, c.unitsPerMmY, 512.0});
  if (fig->SetAttr(0)->SetFromResult(nullptr, values) == 0) {
    Discard(fig);
    return 0;
  }
  const ConversionSettings& s = GetConversionSettings();
  if (kind == kFigLine && s.mode == R2vMode::kCad && s.snapHorizontalVertical != 0) {
    auto* line = static_cast<CFigLine*>(fig);
    CDPoint mid;
    switch (SnapLineToAxis(line->m_start, line->m_end, &mid)) {
      case 1: line->m_start.y = line->m_end.y = mid.y; break;
      case 2: line->m_start.x = line->m_end.x = mid.x; break;
      default: break;
    }
  }
  if (c.targetList == nullptr || c.targetList->AddFigure(fig) <= 0) {
    c.resultLost = c.targetList != nullptr;
    Discard(fig);
    return 0;
  }
  return 1;
}

}  // namespace quillarc
