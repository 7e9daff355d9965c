// The hatch fill figure: regions, each a boundary polygon with a hatch pattern.
#pragma once

#include <cstdint>
#include <vector>

#include "figures/linefigs.h"

namespace quillarc {

// A pattern number (1..14) and its parameter block.
class CHatchPattern {
 public:
  // Stores the number and makes the pattern's default parameter block (none outside
  // 1..14 and for the patterns without one).
  void Set(int kind);
  int GetKind() const { return m_kind; }
  // Doubles in the parameter block of a pattern number (0 when it has none).
  static int ParameterCount(int kind);

  std::int32_t m_kind = 0;
  std::vector<double> m_params;
};

// One region: closed only when its last point repeats the first.
class CFillLoop {
 public:
  int GetCount() const { return static_cast<int>(m_points.size()); }
  int AddPoint(CDPoint p);
  // Refused (count unchanged) for an index < 0 or >= count.
  int InsertPoint(int index, CDPoint p);
  int RemovePoint(int index);
  void GetBox(CBBox* out) const;
  // Horizontal ray test: crossings on both sides must be odd.
  bool Contains(CDPoint p) const;
  // Its own pattern over its box, clipped to the region; in a drag preview the outline.
  void Draw(CDrawContext* dc) const;
  // A pattern over box, clipped to this region.
  void DrawHatch(CDrawContext* dc, const CBBox& box, int kind, const std::vector<double>& params) const;

  CHatchPattern m_pattern;
  std::vector<CDPoint> m_points;
};

// The hatch geometry: the points where the line through a and b meets the lines of the
// box's edges (top, bottom, left, right; 0..4), whether a point lies on the box's
// border, the merge of points closer than 1e-6 (returns the new count), and the width
// and height of the box turned by an angle (given as -sin and cos; false and 0 when the
// lines do not meet).
int ClipLineToBox(CDPoint a, CDPoint b, const CBBox& box, CDPoint out[4]);
bool IsOnBoxEdge(CDPoint p, const CBBox& box);
int RemoveDuplicatePoints(int count, CDPoint* points);
bool GetRotatedBoxSize(const CBBox& box, double negSin, double cos, double* width, double* height);
// Paints hatch pattern kind (0..14) over box with the selected pen, region giving the
// points the growing-spacing patterns start from; nothing for spacings, gaps or cells
// that are not positive.
void PaintHatchPattern(const CDrawContext& dc, const CFillLoop& region, const CBBox& box, int kind,
                       const std::vector<double>& params);

class CFigFill : public CStyledFigure {
 public:
  int GetType() const override { return kFigFill; }
  int GetDataSize() const override;
  int Write(qbase::ByteWriter& out) const override;
  // Also refused: region and point counts beyond the data there.
  int Read(qbase::ByteReader& in) override;
  // The union of the regions' boxes (the empty box without regions).
  int GetExtent(CBBox* out) const override;
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  void Flip(int kind, int pageWidth, int pageHeight, double x, double y) override;
  void MirrorY(double y) override { Flip(3, 0, 0, 0.0, y); }
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigFill(*this)); }
  // The regions in the fill's width and colour: all of them clipped as one (nested ones
  // leave holes) when they share a pattern, else each with its own; outlines in a preview.
  int Draw(CDrawContext* dc) override;
  // All regions as one clip, painted with one pattern over their joint box.
  void DrawBoundary(CDrawContext* dc, int kind, const std::vector<double>& params) const;
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  int NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;
  int SetFromResult(int*, const void*) override { return 1; }
  int ContainsPoint(const CDPoint* p, double tol) const override;
  void FreeData() override { m_regions.clear(); }

  int GetRegionCount() const { return static_cast<int>(m_regions.size()); }
  int AddRegion(CFillLoop region);
  // Refused for an index < 0 or >= count.
  int InsertRegion(int index, CFillLoop region);
  int RemoveRegion(int index);

  std::int32_t m_reserved[2] = {0, 0};
  std::vector<CFillLoop> m_regions;

 private:
  template <typename Map>
  void MapRegionPoints(const Map& map);
};

}  // namespace quillarc
