// The snap search: the point a drawing command should use for a mouse point, a key
// point, a polyline vertex, an intersection of two figures or the foot on the nearest
// figure, within a radius that the point-mode's search area sets.
#pragma once

#include <cstdint>

#include "figures/figgroup.h"

namespace quillarc {

// What FindSnapPoint answers; the request's flags use the same bits.
enum SnapKind : int {
  kSnapNone = 0,
  kSnapFree = 1,
  kSnapKeyPoint = 2,
  kSnapIntersection = 4,
  kSnapVertex = 8,
  kSnapNearest = 16,
};

struct SnapRequest {
  int flags = 0;
  CDPoint point;
  CDPoint* result = nullptr;                   // set to the point first, then the snapped point
  const std::uint8_t* layerVisible = nullptr;  // 64 flags, non-zero shown; none: nothing snaps
  int guideVisible = 0;                        // guide lines take part in intersections and feet
  CFigure* extra = nullptr;                    // a figure outside the list (the one being drawn)
};

// For its lifetime the pick tolerance is the snap radius: twice the tolerance for search
// area 0, half of it for 2, the tolerance itself otherwise. The scope puts back exactly
// the tolerance and radius it found, also when scopes nest or an exception passes.
class CSnapScope {
 public:
  CSnapScope();
  ~CSnapScope();
  CSnapScope(const CSnapScope&) = delete;
  CSnapScope& operator=(const CSnapScope&) = delete;

  double Radius() const { return m_radius; }

 private:
  double m_savedTolerance;
  double m_savedRadius;
  double m_radius;
  bool m_wasOpen;
};

// The radius of the open snap scope (the pick tolerance while none is open).
double GetSnapRadius();

// The snapped point of the request; the kind of point found.
int FindSnapPoint(CFigGroup& list, SnapRequest request);

}  // namespace quillarc
