// The guide line: a construction line through two points. It has no line style, is
// never mirrored, and is counted and shown apart from the other figures.
#pragma once

#include "figures/figure.h"

namespace quillarc {

class CFigGuide : public CFigure {
 public:
  CFigGuide() = default;
  CFigGuide(CDPoint p1, CDPoint p2) : m_p1(p1), m_p2(p2) {}

  int GetType() const override { return kFigGuide; }
  int GetDataSize() const override { return 48; }
  int Write(qbase::ByteWriter& out) const override;
  int Read(qbase::ByteReader& in) override;
  int GetExtent(CBBox* out) const override;
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  // Guide lines keep their place when figures are mirrored.
  void MirrorLine(const CDPoint*, double, double) override {}
  // A dash-dot one-pixel line in the guide-line colour (the selected colour when selected).
  int Draw(CDrawContext* dc) override;
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigGuide(*this)); }
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;
  // The squared distance times 1.1, so that any other figure at the same distance wins.
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  // The nearer of the two points, the first on a tie.
  int NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  // 1 without writing anything.
  int GetLineStyle(int*, int*) const override { return 1; }
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int SetLineStyle(int, int, int) override { return 1; }
  int GetKeyPoints(CDPoint* out) const override;
  int ProjectPoint(const CDPoint* p, CDPoint* out) const override;
  int IsGuideLine() const override { return 1; }

  CDPoint m_p1;
  CDPoint m_p2;
};

}  // namespace quillarc
