#include "figures/projection.h"

#include <cmath>

#include "geometry/geometry.h"

namespace quillarc {

// Orthogonal projection: a + v (p - a).v / |v|^2.
int ProjectPointOnLine(CDPoint p, CDPoint a, CDPoint b, CDPoint* out) {
  CDPoint v = b - a;
  double len2 = DotProduct(v, v);
  if (std::sqrt(len2) < 1e-20) {
    *out = a;
    return 0;
  }
  *out = a + v * (DotProduct(p - a, v) / len2);
  return 1;
}

int NearestPointOnCircle(CDPoint p, CDPoint centre, double radius, CDPoint* out) {
  CDPoint d = p - centre;
  double len = std::hypot(d.x, d.y);
  if (len < 1e-20) {
    *out = centre + CDPoint(radius, 0.0);
    return 0;
  }
  *out = centre + d * (radius / len);
  return 1;
}

// Radial approximation: where the ray from the centre through p meets the ellipse (p
// scaled by 1 / sqrt(x^2/a^2 + y^2/b^2) in the ellipse's frame), not the foot of the normal.
int NearestPointOnEllipse(CDPoint p, CDPoint centre, double a, double b, double rotation, CDPoint* out) {
  CDPoint local = RotateVector(p - centre, -rotation);
  double g = std::hypot(local.x / a, local.y / b);
  if (!(g >= 1e-20)) return 0;
  *out = centre + RotateVector(local * (1.0 / g), rotation);
  return 1;
}

int NearestChainSegment(CDPoint p, int n, const CDPoint* points, bool closed, int* index, double* dist2) {
  int best = -1;
  double bestD = 0.0;
  int segments = closed ? n : n - 1;
  for (int i = 0; i < segments; ++i) {
    double d;
    if (!PointSegmentDist2(p, points[i], points[(i + 1) % n], &d)) continue;
    if (best < 0 || d < bestD) {
      best = i;
      bestD = d;
    }
  }
  if (best < 0) return 0;
  *index = best;
  *dist2 = bestD;
  return 1;
}

}  // namespace quillarc
