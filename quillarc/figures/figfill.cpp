/*
 * Keeps a filled figure as a list of regions, each a loop of points with its own hatch pattern.
 * The pattern number alone decides how many parameters a region has, both in memory after Set and
 * in the file, so Write and Read depend on the same table of defaults. Moving, scaling, rotating
 * and flipping all go through one helper that maps the points and leaves the pattern parameters
 * alone. A hit test asks the regions one by one, and the extent is the union of their boxes.
 */
#include "figures/figfill.h"

#include <cmath>

#include "geometry/geometry.h"
#include "recordio.h"

namespace quillarc {

namespace {

struct PatternDefaults {
  int kind;
  std::vector<double> values;
};

// Returns a row of a static table, which stays valid for the whole run, or null for a kind without
// parameters. The length of a row is also the length of the parameter block in the file, so adding
// or removing a value changes what Read expects.
const std::vector<double>* DefaultParameters(int kind) {
  static const PatternDefaults table[] = {
      {1, {45.0, 10.0}},
      {2, {45.0, 135.0, 10.0, 10.0}},
      {3, {45.0, 10.0, 3.0}},
      {8, {0.0, 16.0}},
      {10, {0.0, 1.6, 1.6}},
      {12, {0.0, 18.0, 28.0, 2.0, 2.0}},
      {13, {0.0, 18.0, 28.0, 2.0, 2.0}},
      {14, {45.0, 10.0, 3.0}},
  };
  for (const auto& row : table) {
    if (row.kind == kind) return &row.values;
  }
  return nullptr;
}

constexpr std::size_t kPointSize = 16;
// Four 32-bit words: pattern number, a skipped word, point count and another skipped word.
constexpr std::size_t kRegionHeaderSize = 16;

}  // namespace

// Discards the current parameters. A kind that is not in the table ends up with none.
void CHatchPattern::Set(int kind) {
  m_kind = kind;
  const std::vector<double>* defaults = DefaultParameters(kind);
  m_params = defaults ? *defaults : std::vector<double>();
}

int CHatchPattern::ParameterCount(int kind) {
  const std::vector<double>* defaults = DefaultParameters(kind);
  return defaults ? static_cast<int>(defaults->size()) : 0;
}

int CFillLoop::AddPoint(CDPoint p) {
  m_points.push_back(p);
  return GetCount();
}

// The index must name an existing point, so this cannot append; AddPoint does that. A bad index
// changes nothing and returns the old count. InsertRegion follows the same rule.
int CFillLoop::InsertPoint(int index, CDPoint p) {
  if (index < 0 || index >= GetCount()) return GetCount();
  m_points.insert(m_points.begin() + index, p);
  return GetCount();
}

int CFillLoop::RemovePoint(int index) {
  if (index < 0 || index >= GetCount()) return GetCount();
  m_points.erase(m_points.begin() + index);
  return GetCount();
}

void CFillLoop::GetBox(CBBox* out) const {
  if (m_points.empty()) {
    out->SetEmpty();
  } else {
    GetPointsBounds(GetCount(), m_points.data(), out);
  }
}

// Ray crossing (even-odd rule) along the horizontal through p from x = 0 on, counted on
// both sides of p: inside only when both counts are odd.
bool CFillLoop::Contains(CDPoint p) const {
  // Only segments between consecutive stored points are tested, so a loop is closed here when its
  // last point repeats the first. For a square from (10, 10) to (20, 20) and p = (15, 15), the
  // crossings at 10 and 20 give one on each side: inside. For p = (25, 15) both lie to the left:
  // outside.
  const CDPoint rayStart(1e-200, p.y), rayEnd(1e+200, p.y);
  int right = 0, left = 0;
  for (std::size_t i = 1; i < m_points.size(); ++i) {
    CDPoint x;
    if (!IntersectSegments(m_points[i - 1], m_points[i], rayStart, rayEnd, &x)) continue;
    if (x.x > p.x) {
      ++right;
    } else {
      ++left;
    }
  }
  return (right % 2 == 1) && (left % 2 == 1);
}

int CFigFill::GetDataSize() const {
  int size = 24;
  for (const CFillLoop& r : m_regions) size += 8 * CHatchPattern::ParameterCount(r.m_pattern.m_kind);
  return size;
}

int CFigFill::Write(qbase::ByteWriter& out) const {
  WriteStyle(out);
  out.I32(m_reserved[0]);
  out.I32(m_reserved[1]);
  out.I32(GetRegionCount());
  out.I32(0);  // the file layout's slot for a buffer address; readers ignore it
  for (const CFillLoop& r : m_regions) {
    out.I32(r.m_pattern.m_kind);
    out.I32(0);
    out.I32(r.GetCount());
    out.I32(0);
    for (const CDPoint& p : r.m_points) WritePoint(out, p);
    // The block a reader expects for the pattern number, whatever this region holds.
    const int params = CHatchPattern::ParameterCount(r.m_pattern.m_kind);
    // Missing values are written as 0.0 and surplus ones dropped: kind 3 with a single value
    // stored gives that value and two zeros.
    for (int i = 0; i < params; ++i) {
      out.F64(static_cast<std::size_t>(i) < r.m_pattern.m_params.size() ? r.m_pattern.m_params[i] : 0.0);
    }
  }
  return 1;
}

int CFigFill::Read(qbase::ByteReader& in) {
  if (!ReadStyle(in)) return 0;
  m_reserved[0] = in.I32();
  m_reserved[1] = in.I32();
  const std::int32_t regions = in.I32();
  in.Skip(4);
  // The count is checked against the bytes left before memory is reserved for it. With 100 bytes
  // left, at most 100 / 16 = 6 regions can follow, so a damaged count cannot demand a huge list.
  if (!in.ok() || regions < 0 || static_cast<std::size_t>(regions) > in.remaining() / kRegionHeaderSize) return 0;
  m_regions.clear();
  m_regions.reserve(static_cast<std::size_t>(regions));
  for (std::int32_t i = 0; i < regions; ++i) {
    // Built apart from the list and appended only when complete. If a later region fails, those
    // read before it remain in the figure and the result is 0.
    CFillLoop r;
    r.m_pattern.m_kind = in.I32();
    in.Skip(4);
    const std::int32_t points = in.I32();
    in.Skip(4);
    if (!in.ok() || points < 0 || static_cast<std::size_t>(points) > in.remaining() / kPointSize) return 0;
    r.m_points.resize(static_cast<std::size_t>(points));
    for (CDPoint& p : r.m_points) {
      p = ReadPoint(in);
      if (!IsFinitePoint(p)) return 0;
    }
    // Hatch angles and spacings.
    r.m_pattern.m_params.resize(static_cast<std::size_t>(CHatchPattern::ParameterCount(r.m_pattern.m_kind)));
    for (double& v : r.m_pattern.m_params) {
      v = in.F64();
      if (!std::isfinite(v)) return 0;
    }
    if (!in.ok()) return 0;
    m_regions.push_back(std::move(r));
  }
  return 1;
}

// Returns 1 even without regions and then leaves an empty box, so callers also have to test the
// box, as CFigGroup::ComputeBox does.
int CFigFill::GetExtent(CBBox* out) const {
  out->SetEmpty();
  for (const CFillLoop& r : m_regions) {
    CBBox box;
    r.GetBox(&box);
    out->Union(box);
  }
  return 1;
}

template <typename Map>
void CFigFill::MapRegionPoints(const Map& map) {
  for (CFillLoop& r : m_regions) {
    for (CDPoint& p : r.m_points) p = map(p);
  }
}

void CFigFill::Move(double dx, double dy) { MapRegionPoints(PointShift{{dx, dy}}); }

void CFigFill::Scale(const CDPoint* base, double f) { MapRegionPoints(PointScaling{*base, f}); }

void CFigFill::Rotate(const CDPoint* c, double cos, double sin) { MapRegionPoints(PointRotation{*c, cos, sin}); }

void CFigFill::Flip(int kind, int w, int h, double x, double y) {
  // A kind for which GetFlipMirror gives no mirror leaves the figure unchanged.
  FlipMirror m;
  if (GetFlipMirror(kind, w, h, x, y, &m)) MapRegionPoints(m);
}

// One region containing the point is enough, so an overlap of two regions counts as inside. The
// distance argument is not used.
int CFigFill::ContainsPoint(const CDPoint* p, double) const {
  for (const CFillLoop& r : m_regions) {
    if (r.Contains(*p)) return 1;
  }
  return 0;
}

int CFigFill::AddRegion(CFillLoop region) {
  m_regions.push_back(std::move(region));
  return GetRegionCount();
}

int CFigFill::InsertRegion(int index, CFillLoop region) {
  if (index < 0 || index >= GetRegionCount()) return GetRegionCount();
  m_regions.insert(m_regions.begin() + index, std::move(region));
  return GetRegionCount();
}

int CFigFill::RemoveRegion(int index) {
  if (index < 0 || index >= GetRegionCount()) return GetRegionCount();
  m_regions.erase(m_regions.begin() + index);
  return GetRegionCount();
}

}  // namespace quillarc
