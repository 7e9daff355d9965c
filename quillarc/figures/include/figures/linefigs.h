// The fixed-size figures: line, circular arc, circle, arrow mark, oval and elliptic
// arc. Each keeps its geometry in one data block that the drawing files store field
// by field.
//
// Direction of arcs. The page's y axis points down, so "anticlockwise as the page is
// seen" is the sense of decreasing geometry angle. Arc figures measure the angle of a
// point q about the centre c anticlockwise on the page:
//
//        (c.x, c.y - r)  angle pi/2
//               |
//   angle pi ---c--- (c.x + r, c.y)  angle 0
//               |
//        (c.x, c.y + r)  angle 3pi/2          y grows downward
//
//   AngleOnPage(c, q) = atan2(-(q.y - c.y), q.x - c.x), in [0, 2pi).
//
// Direction flag 0: the arc runs anticlockwise on the page (increasing AngleOnPage)
// from its start point to its end point. Flag 1: the same points describe the
// complementary arc. Rotations keep the sense; mirrors reverse it, so every mirror
// exchanges start and end to keep describing the same, mirrored curve with the same
// flag. Drawing files store no flag: a record always means flag 0.
#pragma once

#include "figures/figure.h"

namespace quillarc {

// The anticlockwise page angle of q about c, in [0, 2pi).
double AngleOnPage(CDPoint c, CDPoint q);

// Figures with a line type (0..4) and a line-width index (0..15).
class CStyledFigure : public CFigure {
 public:
  int GetLineStyle(int* lineType, int* widthIndex) const override;
  int SetLineStyle(int lineType, int widthIndex, int which) override;

  std::int32_t m_lineType = 0;
  std::int32_t m_widthIndex = 0;

 protected:
  CStyledFigure() = default;
  CStyledFigure(const CStyledFigure&) = default;
  void WriteStyle(qbase::ByteWriter& out) const;
  // False when an index lies outside its table.
  bool ReadStyle(qbase::ByteReader& in);
};

class CFigLine : public CStyledFigure {
 public:
  int GetType() const override { return kFigLine; }
  int GetDataSize() const override { return 64; }
  int Write(qbase::ByteWriter& out) const override;
  int Read(qbase::ByteReader& in) override;
  int GetExtent(CBBox* out) const override;
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  void Flip(int kind, int pageWidth, int pageHeight, double x, double y) override;
  void MirrorY(double y) override;
  int Draw(CDrawContext* dc) override;
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigLine(*this)); }
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  int NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;
  int SetFromResult(int* unused, const void* record) override;
  int SetFromValues(int* unused, double x1, double y1, double x2, double y2, double width) override;
  int GetKeyPoints(CDPoint* out) const override;
  int ProjectPoint(const CDPoint* p, CDPoint* out) const override;

  CDPoint m_start;
  CDPoint m_end;
  double m_recWidth = 0.0;  // mm, measured by the recogniser; kept, not drawn
};

class CFigArc : public CStyledFigure {
 public:
  int GetType() const override { return kFigArc; }
  int GetDataSize() const override { return 88; }
  // A flag-1 arc is stored with start and end exchanged, so the record means the same curve.
  int Write(qbase::ByteWriter& out) const override;
  int Read(qbase::ByteReader& in) override;
  int GetExtent(CBBox* out) const override;
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  void Flip(int kind, int pageWidth, int pageHeight, double x, double y) override;
  void MirrorY(double y) override;
  int Draw(CDrawContext* dc) override;
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigArc(*this)); }
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  int NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;
  int SetFromResult(int* unused, const void* record) override;
  int ContainsPoint(const CDPoint* p, double tol) const override;
  int GetKeyPoints(CDPoint* out) const override;
  int ProjectPoint(const CDPoint* p, CDPoint* out) const override;

  CDPoint m_centre;
  double m_radius = 0.0;
  CDPoint m_start;
  CDPoint m_end;
  double m_recWidth = 0.0;
  std::int32_t m_direction = 0;  // see the diagram above; not saved
};

class CFigCirc : public CStyledFigure {
 public:
  int GetType() const override { return kFigCircle; }
  int GetDataSize() const override { return 56; }
  int Write(qbase::ByteWriter& out) const override;
  int Read(qbase::ByteReader& in) override;
  int GetExtent(CBBox* out) const override;
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  void Flip(int kind, int pageWidth, int pageHeight, double x, double y) override;
  void MirrorY(double y) override;
  int Draw(CDrawContext* dc) override;
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigCirc(*this)); }
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  int NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;
  int SetFromResult(int* unused, const void* record) override;
  int ContainsPoint(const CDPoint* p, double tol) const override;
  int GetKeyPoints(CDPoint* out) const override;
  int ProjectPoint(const CDPoint* p, CDPoint* out) const override;

  CDPoint m_centre;
  double m_radius = 0.0;
  double m_recWidth = 0.0;
};

// The open stroke p0-p1-p2: an arrowhead with its tip at p1.
class CFigArrow : public CStyledFigure {
 public:
  int GetType() const override { return kFigArrow; }
  int GetDataSize() const override { return 72; }
  int Write(qbase::ByteWriter& out) const override;
  int Read(qbase::ByteReader& in) override;
  int GetExtent(CBBox* out) const override;
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  void Flip(int kind, int pageWidth, int pageHeight, double x, double y) override;
  void MirrorY(double y) override { Flip(3, 0, 0, 0.0, y); }
  int Draw(CDrawContext* dc) override;
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigArrow(*this)); }
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;
  int SetFromResult(int* unused, const void* record) override;

  CDPoint m_p[3];
};

// Ellipse geometry shared by the oval and the elliptic arc. The a axis points along
// (cos rotation, sin rotation) on the page, so the rotation grows clockwise as seen.
class CEllipticFigure : public CStyledFigure {
 public:
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  int SetFromResult(int*, const void*) override { return 1; }
  int ProjectPoint(const CDPoint* p, CDPoint* out) const override;

  // The point of parameter t: centre + a cos t (cos r, sin r) + b sin t (-sin r, cos r).
  CDPoint PointAt(double t) const;
  // The eccentric angle of a point.
  double ParameterOf(CDPoint q) const;
  // Inside the ellipse with both semi-axes grown by tol.
  bool InsideGrown(CDPoint p, double tol) const;

  CDPoint m_centre;
  double m_recWidth = 0.0;
  double m_a = 0.0;
  double m_b = 0.0;
  double m_rotation = 0.0;

 protected:
  CEllipticFigure() = default;
  CEllipticFigure(const CEllipticFigure&) = default;
  void WriteEllipse(qbase::ByteWriter& out) const;
  void ReadEllipse(qbase::ByteReader& in);
};

class CFigOval : public CEllipticFigure {
 public:
  int GetType() const override { return kFigOval; }
  int GetDataSize() const override { return 72; }
  int Write(qbase::ByteWriter& out) const override;
  int Read(qbase::ByteReader& in) override;
  int GetExtent(CBBox* out) const override;
  void Flip(int kind, int pageWidth, int pageHeight, double x, double y) override;
  void MirrorY(double y) override;
  int Draw(CDrawContext* dc) override;
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigOval(*this)); }
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  int NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;
  int ContainsPoint(const CDPoint* p, double tol) const override;
  int GetKeyPoints(CDPoint* out) const override;
};

// Direction flag 0: the arc covers the parameters from ParameterOf(end) up to
// ParameterOf(start), which runs anticlockwise on the page from start to end.
class CFigEArc : public CEllipticFigure {
 public:
  int GetType() const override { return kFigEArc; }
  int GetDataSize() const override { return 104; }
  int Write(qbase::ByteWriter& out) const override;
  int Read(qbase::ByteReader& in) override;
  int GetExtent(CBBox* out) const override;
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  void Flip(int kind, int pageWidth, int pageHeight, double x, double y) override;
  void MirrorY(double y) override;
  int Draw(CDrawContext* dc) override;
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigEArc(*this)); }
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  int NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;
  int ContainsPoint(const CDPoint* p, double tol) const override;
  int GetKeyPoints(CDPoint* out) const override;

  CDPoint m_start;
  CDPoint m_end;
  std::int32_t m_direction = 0;  // not saved

 private:
  // The parameter range [t1, t2] the arc covers, t1 in [0, 2pi), t2 >= t1.
  void ParameterRange(double* t1, double* t2) const;
};

}  // namespace quillarc
