/*
 * Copies figures of different classes into one flat curve record, so that the solvers can work by
 * type tag without touching the figure classes. Which fields mean something depends on the tag;
 * the rest keep their defaults. The builders make lines and arcs directly, and closed curves can
 * be recast as arcs whose start and end agree.
 */
#include "solvers/curve.h"

#include "figures/figguide.h"
#include "figures/linefigs.h"

namespace quillarc {

// The casts are unchecked and rely on GetType matching the real class. For a type not handled
// here, the record carries nothing but its tag.
CurveData ReadCurve(const CFigure& figure) {
  CurveData c;
  c.type = figure.GetType();
  switch (c.type) {
    case kFigLine: {
      const auto& f = static_cast<const CFigLine&>(figure);
      c.p0 = f.m_start;
      c.p1 = f.m_end;
      break;
    }
    case kFigGuide: {
      const auto& f = static_cast<const CFigGuide&>(figure);
      // Guides use the same two fields as lines, so straight curves can share their code.
      c.p0 = f.m_p1;
      c.p1 = f.m_p2;
      break;
    }
    case kFigArc: {
      const auto& f = static_cast<const CFigArc&>(figure);
      c.centre = f.m_centre;
      c.radius = f.m_radius;
      c.start = f.m_start;
      c.end = f.m_end;
      c.direction = f.m_direction;
      break;
    }
    case kFigCircle: {
      const auto& f = static_cast<const CFigCirc&>(figure);
      c.centre = f.m_centre;
      c.radius = f.m_radius;
      break;
    }
    case kFigOval: {
      const auto& f = static_cast<const CFigOval&>(figure);
      c.centre = f.m_centre;
      c.a = f.m_a;
      c.b = f.m_b;
      c.rotation = f.m_rotation;
      break;
    }
    case kFigEArc: {
      const auto& f = static_cast<const CFigEArc&>(figure);
      c.centre = f.m_centre;
      c.a = f.m_a;
      c.b = f.m_b;
      c.rotation = f.m_rotation;
      c.start = f.m_start;
      c.end = f.m_end;
      c.direction = f.m_direction;
      break;
    }
    default: break;
  }
  return c;
}

CurveData::CurveData(const CFigure& figure) : CurveData(ReadCurve(figure)) {}

CurveData MakeLine(CDPoint p0, CDPoint p1) {
  CurveData c;
  c.type = kFigLine;
  c.p0 = p0;
  c.p1 = p1;
  return c;
}

CurveData MakeArc(CDPoint centre, double radius, CDPoint start, CDPoint end, int direction) {
  CurveData c;
  c.type = kFigArc;
  c.centre = centre;
  c.radius = radius;
  c.start = start;
  c.end = end;
  c.direction = direction;
  return c;
}

// The seam is put at angle 0. Equal ends with direction 1 stand for a full turn, not an empty arc.
CurveData CircleToArc(CDPoint centre, double radius) {
  const CDPoint p(centre.x + radius, centre.y);
  return MakeArc(centre, radius, p, p, 1);
}

CurveData OvalToEllipticArc(CDPoint centre, double a, double b, double rotation) {
  CurveData c;
  c.type = kFigEArc;
  c.centre = centre;
  c.a = a;
  c.b = b;
  c.rotation = rotation;
  // The seam lies at the end of the a axis. With centre (1,1), a = 3 and a rotation of pi/2 it is
  // (1,4).
  c.start = c.end = centre + CDPoint(std::cos(rotation), std::sin(rotation)) * a;
  c.direction = 1;
  return c;
}

// Lets code written for arcs accept closed curves too; lines, guides and existing arcs pass
// through unchanged.
CurveData AsArc(const CurveData& c) {
  if (c.type == kFigCircle) return CircleToArc(c.centre, c.radius);
  if (c.type == kFigOval) return OvalToEllipticArc(c.centre, c.a, c.b, c.rotation);
  return c;
}

// Tests the fields that the type uses and ignores the others. An unhandled type counts as finite,
// since it has no coordinates to check.
bool IsFinite(const CurveData& c) {
  switch (c.type) {
    case kFigLine:
    case kFigGuide: return IsFinite(c.p0) && IsFinite(c.p1);
    case kFigCircle: return IsFinite(c.centre) && IsFinite(c.radius);
    case kFigArc: return IsFinite(c.centre) && IsFinite(c.radius) && IsFinite(c.start) && IsFinite(c.end);
    case kFigOval: return IsFinite(c.centre) && IsFinite(c.a) && IsFinite(c.b) && IsFinite(c.rotation);
    case kFigEArc:
      return IsFinite(c.centre) && IsFinite(c.a) && IsFinite(c.b) && IsFinite(c.rotation) && IsFinite(c.start) &&
             IsFinite(c.end);
    default: return true;
  }
}

}  // namespace quillarc
