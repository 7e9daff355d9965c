/*
 * Stores a guide as two points and answers geometric queries on the segment between them. The
 * edits push both points through one mapping, so they stay in step, and each query reads the
 * points afresh because nothing derived is cached. Nearest queries return squared distances, which
 * callers compare with one another.
 */
#include "figures/figguide.h"

#include "figures/projection.h"
#include "geometry/geometry.h"
#include "recordio.h"

namespace quillarc {

int CFigGuide::Write(qbase::ByteWriter& out) const {
  CFigure::Write(out);
  WritePoint(out, m_p1);
  WritePoint(out, m_p2);
  return 1;
}

// Both points are read before the stream state is checked; a short stream or a point that is not
// finite gives 0, with the members already overwritten.
int CFigGuide::Read(qbase::ByteReader& in) {
  CFigure::Read(in);
  m_p1 = ReadPoint(in);
  m_p2 = ReadPoint(in);
  return in.ok() && IsFinitePoint(m_p1) && IsFinitePoint(m_p2) ? 1 : 0;
}

int CFigGuide::GetExtent(CBBox* out) const {
  CBBox::FromTwoPoints(m_p1, m_p2, out);
  return 1;
}

void CFigGuide::Move(double dx, double dy) { MapPoints(PointShift{{dx, dy}}, m_p1, m_p2); }

void CFigGuide::Scale(const CDPoint* base, double f) { MapPoints(PointScaling{*base, f}, m_p1, m_p2); }

void CFigGuide::Rotate(const CDPoint* c, double cos, double sin) { MapPoints(PointRotation{*c, cos, sin}, m_p1, m_p2); }

int CFigGuide::CrossesSegment(const CDPoint* a, const CDPoint* b) {
  CDPoint x;
  return IntersectSegments(m_p1, m_p2, *a, *b, &x);
}

int CFigGuide::DistanceTo(const CDPoint* p, int*, double* dist2) {
  CBBox box;
  GetExtent(&box);
  // The box grown by the pick tolerance turns distant points away before the segment distance is
  // worked out.
  if (!box.ContainsTol(*p, GetPickTolerance())) return 0;
  double d2;
  // The answer is raised by a tenth: a squared distance of 4 is reported as 4.4, so a figure
  // reporting 4.2 ranks ahead.
  if (!PointSegmentDist2(*p, m_p1, m_p2, &d2)) return 0;
  *dist2 = d2 * 1.1;
  return 1;
}

int CFigGuide::NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  const double d1 = PointDistance2(*p, m_p1), d2 = PointDistance2(*p, m_p2);
  *fig = this;
  *out = d2 < d1 ? m_p2 : m_p1;
  *dist2 = d2 < d1 ? d2 : d1;
  return 1;
}

int CFigGuide::NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) {
  const double d = DistPointSegment(m_p1, m_p2, *p, out);
  *fig = this;
  *dist2 = d * d;
  return 1;
}

// A null buffer asks only for the count; otherwise it needs room for two points.
int CFigGuide::GetKeyPoints(CDPoint* out) const {
  if (out) {
    out[0] = m_p1;
    out[1] = m_p2;
  }
  return 2;
}

int CFigGuide::ProjectPoint(const CDPoint* p, CDPoint* out) const { return ProjectPointOnLine(*p, m_p1, m_p2, out); }

}  // namespace quillarc
