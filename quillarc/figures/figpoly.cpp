/*
 * Keeps a chain of vertices, open or closed, and supports its storage, editing and geometric
 * queries. Vertices come from a stream, from a recognition record or one at a time, and the
 * transformations map them in place. The open flag decides whether a segment joins the last vertex
 * to the first, and segment lookup wraps round to serve that case.
 */
#include "figures/figpoly.h"

#include <cmath>

#include "figures/figservices.h"
#include "figures/projection.h"
#include "recordio.h"

namespace quillarc {

namespace {
constexpr std::size_t kVertexSize = 16;
}

// The order of fields is the record layout and has to match Read step by step; the count goes
// ahead of the vertices because Read needs it to size the array.
int CFigPoly::Write(qbase::ByteWriter& out) const {
  WriteStyle(out);
  out.I32(GetCount());
  out.I32(0);  // the file layout's slot for a buffer address; readers ignore it
  out.F64(m_recWidth);
  out.I32(m_open);
  out.F64(m_height);
  out.I32(m_heightFlag);
  for (const CDPoint& p : m_vertices) WritePoint(out, p);
  return 1;
}

int CFigPoly::Read(qbase::ByteReader& in) {
  if (!ReadStyle(in)) return 0;
  const std::int32_t count = in.I32();
  in.Skip(4);
  m_recWidth = in.F64();
  m_open = in.I32();
  m_height = in.F64();
  m_heightFlag = in.I32();
  // The count is checked against the bytes left before any memory is taken: with 40 bytes left
  // there is room for 2 vertices, so a count of 3 is refused.
  if (!in.ok() || count < 0 || static_cast<std::size_t>(count) > in.remaining() / kVertexSize) return 0;
  m_vertices.resize(static_cast<std::size_t>(count));
  for (CDPoint& p : m_vertices) {
    p = ReadPoint(in);
    if (!IsFinitePoint(p)) return 0;
  }
  return in.ok() ? 1 : 0;
}

int CFigPoly::GetExtent(CBBox* out) const {
  if (m_vertices.empty()) {
    out->SetEmpty();
  } else {
    GetPointsBounds(GetCount(), m_vertices.data(), out);
  }
  return 1;
}

template <typename Map>
void CFigPoly::MapVertices(const Map& map) {
  for (CDPoint& p : m_vertices) p = map(p);
}

void CFigPoly::Move(double dx, double dy) { MapVertices(PointShift{{dx, dy}}); }

void CFigPoly::Scale(const CDPoint* base, double f) { MapVertices(PointScaling{*base, f}); }

void CFigPoly::Rotate(const CDPoint* c, double cos, double sin) { MapVertices(PointRotation{*c, cos, sin}); }

// If no mirror can be made for the given kind, the vertices stay as they are.
void CFigPoly::Flip(int kind, int w, int h, double x, double y) {
  FlipMirror m;
  if (GetFlipMirror(kind, w, h, x, y, &m)) MapVertices(m);
}

// The record is a row of doubles: width, count, then x and y pairs from position 2, so 3 vertices
// occupy positions 2 to 7. If no current layer can be taken, the figure is left without its new
// vertices.
int CFigPoly::SetFromResult(int*, const void* record) {
  const auto* pairs = static_cast<const double*>(record);
  if (!TakeCurrentLayer()) return 0;
  const RecognitionScale s = GetRecognitionScale();
  const double count = pairs[1];
  // The count is limited while still a double, so NaN and negatives give 0 and a huge value is
  // capped before the cast.
  const int n = count >= 0 ? (count < kMaxRecognisedVertices ? static_cast<int>(count) : kMaxRecognisedVertices) : 0;
  m_lineType = 0;
  m_recWidth = pairs[0] / s.horizontal;
  FigureServices* services = GetFigureServices();
  m_widthIndex = services ? services->LineWidthIndexOf(m_recWidth) : 0;
  m_open = 1;
  m_vertices.clear();
  m_vertices.reserve(static_cast<std::size_t>(n));
  // y goes by the vertical factor, not the horizontal one, so that a scan with unequal
  // resolutions keeps its polylines in place.
  for (int i = 1; i <= n; ++i) {
    // The force argument keeps repeated points, so the number of vertices matches the count.
    AddVertex(s.X(pairs[2 * i] * 1024), s.Y(pairs[2 * i + 1] * 1024), 1);
  }
  return 1;
}

// The key points are the two ends of the chain; a single vertex is given twice, and an empty chain
// has none.
int CFigPoly::GetKeyPoints(CDPoint* out) const {
  if (m_vertices.empty()) return 0;
  if (out) {
    out[0] = m_vertices.front();
    out[1] = m_vertices.back();
  }
  return 2;
}

CDPoint* CFigPoly::GetVertices(int* count) {
  *count = GetCount();
  return m_vertices.data();
}

int CFigPoly::ProjectPoint(const CDPoint* p, CDPoint* out) const {
  int index;
  double d2;
  // A closed chain also offers its closing segment, whose index is that of the last vertex.
  if (!NearestChainSegment(*p, GetCount(), m_vertices.data(), m_open == 0, &index, &d2)) return 0;
  CDPoint a, b;
  GetSegment(index, &a, &b);
  return ProjectPointOnLine(*p, a, b, out);
}

int CFigPoly::AddVertex(double x, double y, int force) {
  // Only an exact repeat of the last vertex is dropped, and the unchanged count tells the caller
  // so.
  if (!force && !m_vertices.empty() && m_vertices.back().x == x && m_vertices.back().y == y) return GetCount();
  m_vertices.emplace_back(x, y);
  return GetCount();
}

int CFigPoly::SetVertex(int index, double x, double y) {
  m_vertices[static_cast<std::size_t>(index)].Set(x, y);
  return GetCount();
}

int CFigPoly::InsertVertex(int index, double x, double y) {
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > GetCount()) return GetCount();
  m_vertices.insert(m_vertices.begin() + index, CDPoint(x, y));
  return GetCount();
}

int CFigPoly::DeleteVertex(int index) {
  // A chain of two vertices refuses deletion, so at least one segment remains.
  if (index < 0 || index > GetCount() - 1 || GetCount() <= 2) return GetCount();
  m_vertices.erase(m_vertices.begin() + index);
  return GetCount();
}

// The segment from the last vertex ends at the first: with 4 vertices, index 3 gives vertices 3
// and 0.
void CFigPoly::GetSegment(int index, CDPoint* a, CDPoint* b) const {
  *a = m_vertices[static_cast<std::size_t>(index)];
  *b = index + 1 < GetCount() ? m_vertices[static_cast<std::size_t>(index) + 1] : m_vertices[0];
}

}  // namespace quillarc
