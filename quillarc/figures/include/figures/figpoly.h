// The polyline figure: an open or closed chain of vertices.
#pragma once

#include <vector>

#include "figures/linefigs.h"

namespace quillarc {

// Vertices the recogniser's polyline results give at most.
inline constexpr int kMaxRecognisedVertices = 32000;

class CFigPoly : public CStyledFigure {
 public:
  int GetType() const override { return kFigPoly; }
  int GetDataSize() const override { return 56 + 16 * GetCount(); }
  int Write(qbase::ByteWriter& out) const override;
  // Also refused: a vertex count beyond the data there.
  int Read(qbase::ByteReader& in) override;
  int GetExtent(CBBox* out) const override;
  void Move(double dx, double dy) override;
  void Scale(const CDPoint* base, double factor) override;
  void Rotate(const CDPoint* centre, double cos, double sin) override;
  void Flip(int kind, int pageWidth, int pageHeight, double x, double y) override;
  void MirrorY(double y) override { Flip(3, 0, 0, 0.0, y); }
  int Draw(CDrawContext* dc) override;
  std::unique_ptr<CFigure> Clone() const override { return std::unique_ptr<CFigure>(new CFigPoly(*this)); }
  int DistanceTo(const CDPoint* p, int* index, double* dist2) override;
  int NearestEndPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int NearestPoint(const CDPoint* p, CFigure** fig, CDPoint* out, double* dist2) override;
  int CrossesSegment(const CDPoint* a, const CDPoint* b) override;
  // record: doubles (width in recognition units, count) then count (x, y) vertex pairs in
  // pixels, that is recognition units / 1024.
  int SetFromResult(int* unused, const void* record) override;
  void FreeData() override { m_vertices.clear(); }
  // First and last vertex; 0 without vertices.
  int GetKeyPoints(CDPoint* out) const override;
  CDPoint* GetVertices(int* count) override;
  // Foot on the infinite line of the segment nearest p.
  int ProjectPoint(const CDPoint* p, CDPoint* out) const override;

  // Each returns the vertex count afterwards; refused edits change nothing.
  // Appends unless the point equals the last vertex exactly and force is 0.
  int AddVertex(double x, double y, int force);
  int SetVertex(int index, double x, double y);
  // Before index; index == count appends.
  int InsertVertex(int index, double x, double y);
  // Refused for a bad index or a polyline of 2 vertices or fewer.
  int DeleteVertex(int index);
  // Segment index: vertex index to the next, or back to vertex 0 from the last.
  void GetSegment(int index, CDPoint* a, CDPoint* b) const;
  int IsOpen() const { return m_open; }
  CFigPoly* SetOpen(int open) {
    m_open = open;
    return this;
  }
  int GetCount() const { return static_cast<int>(m_vertices.size()); }

  std::vector<CDPoint> m_vertices;
  double m_recWidth = 0.0;
  std::int32_t m_open = 1;  // 0: closed, the last vertex joins the first
  double m_height = 0.0;    // a height (z) value with its flag, the record's last 12 bytes
  std::int32_t m_heightFlag = 0;

 private:
  template <typename Map>
  void MapVertices(const Map& map);
};

}  // namespace quillarc
