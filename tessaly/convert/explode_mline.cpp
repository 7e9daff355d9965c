/*
 * Turns one MLINE into LINE, ARC and SOLID entities. explodeMline reads the vertices, directions,
 * miters and per-element distances from the component, pairs each element with its style entry and
 * sorts the elements by offset. computeElementPoints then fixes where each element passes each
 * vertex, and the add functions draw from those points through one Emitter, which fills the shared
 * work array db().workDats. The finished entries either go into a new block or take the MLINE's
 * place. Reading, pairing, sorting and computing must come before any drawing, since joints, caps
 * and fill take the first and last elements as the outer ones.
 */
#include "convert/explode_mline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/textformat.h"
#include "convert/builders.h"
#include "convert/downgrade.h"
#include "convert/explode_support.h"
#include "convert/plane_geometry.h"
#include "db/model.h"
#include "explode/steps.h"
#include "repair/access.h"

namespace tessaly {
namespace {

// Points closer than this count as one point. A stored distance below it, used as the end of a
// dash, means "as far as the next vertex".
constexpr double kZeroLength = 1e-6;
constexpr double kZeroVector = 1e-200;

// The distances of one element at one vertex. "first" runs along the miter from the vertex to the
// element's point; "further" runs along the direction from that point and alternates dash start
// and dash end. With {0, 3, 4, 0} a line goes from 0 to 3, and another from 4 to the next vertex.
struct VertexParams {
  double first = 0;
  std::vector<double> further;
};

// One element along the MLINE: its style element and per vertex its points.
struct ElementPath {
  MlineStyleElement style;
  std::vector<VertexParams> params;                         // per vertex
  std::vector<Point3D> points, segmentStarts, segmentEnds;  // per vertex
};

Point3D unitOrSame(Point3D v) {
  double length = vecLength3D(v);
  return length < kZeroVector ? v : vecScale3D(1.0 / length, v);
}

// p moved d along dir (dir divided by its length; a zero dir leaves p).
Point3D along(Point3D p, Point3D dir, double d) {
  double length = vecLength3D(dir);
  return length < kZeroVector ? p : vecAdd3D(p, vecScale3D(d / length, dir));
}

// The emitters append to the work array from index n and return the next index.
struct Emitter {
  CommonAttr attr;
  Point3D extrusion;
  bool hasExtrusion;
  // The next free index in the work array, and so also the number of entities emitted so far;
  // explodeMline hands it on as the count.
  int n = 0;

  const Point3D* extr() const { return hasExtrusion ? &extrusion : nullptr; }
  // Changes a copy, so the linetype and colour of one entity do not carry over to the next one.
  CommonAttr with(int32_t linetype, int32_t colour) const {
    CommonAttr a = attr;
    lgcSetDXFVAL_STR(&a.linetype, linetype, DXFVAL_PRESENT);
    lgcSetDXFVAL_INT(&a.color, colour, DXFVAL_PRESENT);
    return a;
  }
  void line(Point3D p1, Point3D p2, int32_t linetype, int32_t colour) {
    CommonAttr a = with(linetype, colour);
    n = addLine(n, p1, p2, nullptr, extr(), &a, 0, 0, nullptr);
  }
  // addMlineLine: nothing for points closer than 1e-6.
  void shortCheckedLine(Point3D p1, Point3D p2, int32_t linetype, int32_t colour) {
    if (vecDistance3D(p1, p2) >= kZeroLength) line(p1, p2, linetype, colour);
  }
  void arc(Point3D centre, double radius, double startDeg, double endDeg, int32_t linetype, int32_t colour) {
    CommonAttr a = with(linetype, colour);
    n = addArc(n, centre, radius, startDeg, endDeg, nullptr, extr(), &a, 0, 0, nullptr);
  }
  // addMlineSolid: an optional fill, nothing when degenerate.
  void solid(Point3D p1, Point3D p2, Point3D p3, Point3D p4, int32_t colour) {
    auto same = [](Point3D a, Point3D b) { return vecDistance3D(a, b) < kZeroLength; };
    // Each of the three ways to pair the corners is tried, because two coinciding pairs leave only
    // a line or a point. A triangle passes: the cap fill gives p3 equal to p4, but p1 differs from
    // p2.
    if ((same(p1, p2) && same(p3, p4)) || (same(p1, p3) && same(p2, p4)) || (same(p1, p4) && same(p2, p3))) return;
    CommonAttr a = with(fieldInt(&attr.linetype), colour);
    // with() marks the linetype as present; putting the MLINE's own field back keeps an absent
    // linetype absent.
    a.linetype = attr.linetype;
    const Point3D corners[4] = {p1, p2, p3, p4};
    n = addSolid(n, corners, 0, nullptr, extr(), &a, 0, 0, nullptr);
  }
};

struct Mline {
  MlineStyleInfo style;
  std::vector<ElementPath> elements;  // sorted like style.elements
  std::vector<Point3D> vertices, directions, miters;
  bool closed = false, suppressStart = false, suppressEnd = false;
  double scale = 1;
  int32_t linetype = SID_BYLAYER;

  int last() const { return static_cast<int>(vertices.size()) - 1; }
};

// Reads the vertex and element groups of the component in file order. Counts
// are bounded by the groups there are, so a damaged count cannot size an array
// beyond the data.
void readVertexGroups(const Dat& dat, int vertexCount, int elementCount, Mline& m,
                      std::vector<std::vector<VertexParams>>& params) {
  const void* c = dat.component;
  int n = c ? componentCount(c, MLINE_GROUP_COUNT) : 0;
  const char* items = c ? componentPointer<const char>(c, MLINE_GROUPS) : nullptr;
  if (!items) n = 0;
  // The arrays get their full size even when there are no groups, so later code can index every
  // vertex and element; what the data leaves out stays zero.
  m.vertices.assign(vertexCount, {0, 0, 0});
  m.directions.assign(vertexCount, {0, 0, 0});
  m.miters.assign(vertexCount, {0, 0, 0});
  params.assign(elementCount, std::vector<VertexParams>(vertexCount));
  int v = -1, e = -1;
  VertexParams* current = nullptr;
  int room = 0, filled = 0;  // further parameters room and filled; filled < 0 before the first
  for (int i = 0; i < n; ++i) {
    Grp g;
    // Copied out because a char pointer promises no alignment for a Grp.
    std::memcpy(&g, items + static_cast<std::size_t>(i) * sizeof(Grp), sizeof g);
    const double d = g.valueType == GVT_REAL ? g.value.d : static_cast<double>(g.value.i);
    if (g.code == 11) {
      // Group 11 opens a vertex and restarts the element count. Vertices beyond the declared count
      // overwrite the last one; with a count of 0, v stays at -1 and the check below skips every
      // group.
      v = std::min(v + 1, vertexCount - 1);
      e = -1;
      current = nullptr;
    }
    if (v < 0) continue;
    switch (g.code) {
      case 11: m.vertices[v].x = d; break;
      case 21: m.vertices[v].y = d; break;
      case 31: m.vertices[v].z = d; break;
      case 12: m.directions[v].x = d; break;
      case 22: m.directions[v].y = d; break;
      case 32: m.directions[v].z = d; break;
      case 13: m.miters[v].x = d; break;
      case 23: m.miters[v].y = d; break;
      case 33: m.miters[v].z = d; break;
      case 74: {
        // Group 74 opens the next element of this vertex, held to the last one like the vertices.
        // The pointer stays valid because params is not resized in this loop.
        e = std::min(e + 1, elementCount - 1);
        current = e >= 0 ? &params[e][v] : nullptr;
        if (!current) break;
        // The count includes the miter distance, so 3 means one "first" and two "further" values.
        // A count stored as a real is taken as 0.
        long want = g.valueType == GVT_REAL ? 0 : g.value.i;
        // A count below 1 gives no parameters; room beyond the groups left is never filled.
        room = want < 1 ? -1 : static_cast<int>(std::min<long>(want - 1, n - i));
        current->further.assign(room > 0 ? room : 0, 0.0);
        filled = -1;
        break;
      }
      case 41:
        // The first 41 after a 74 finds filled at -1 and becomes the miter distance; the later
        // ones fill "further" from index 0. Values beyond the announced count are counted but not
        // stored.
        if (!current || room < 0) break;
        if (filled < 0)
          current->first = d;
        else if (filled < room)
          current->further[filled] = d;
        ++filled;
        break;
      default: break;
    }
  }
}

// Needs at least two vertices, as the last one takes over the segment end before it. explodeMline
// sees to this: it removes shorter open MLINEs and repeats the first vertex of closed ones.
void computeElementPoints(Mline& m) {
  const int count = static_cast<int>(m.vertices.size());
  for (ElementPath& e : m.elements) {
    e.points.resize(count);
    e.segmentStarts.resize(count);
    e.segmentEnds.resize(count);
    // All points come first, in a loop of their own, because a segment end below may be the point
    // of the following vertex.
    for (int v = 0; v < count; ++v) e.points[v] = along(m.vertices[v], m.miters[v], e.params[v].first);
    for (int v = 0; v < count; ++v) {
      const std::vector<double>& x = e.params[v].further;
      const Point3D p = e.points[v];
      if (!x.empty())
        e.segmentStarts[v] = along(p, m.directions[v], x.front());
      else
        e.segmentStarts[v] = v == 0 ? p : e.segmentEnds[v - 1];
      // An even number of distances closes the last dash, so a last distance that is not zero ends
      // the segment there. With {0, 3} it ends at 3; with {0} or {0, 3, 4, 0} it runs on to the
      // next vertex.
      if (!x.empty() && x.size() % 2 == 0 && std::fabs(x.back()) >= kZeroLength)
        e.segmentEnds[v] = along(p, m.directions[v], x.back());
      else
        e.segmentEnds[v] = v < count - 1 ? e.points[v + 1] : e.segmentEnds[v - 1];
    }
  }
}

void addElementLines(Emitter& out, const Mline& m, const ElementPath& e) {
  const int last = m.last();
  for (int v = 0; v <= last; ++v) {
    const std::vector<double>& x = e.params[v].further;
    const Point3D p = e.points[v];
    const bool hasNext = v < last;
    Point3D start{};
    bool open = false;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (!open) {
        start = along(p, m.directions[v], x[k]);
        open = true;
        continue;
      }
      open = false;
      if (std::fabs(x[k]) >= kZeroLength)
        out.line(start, along(p, m.directions[v], x[k]), e.style.linetype, e.style.colour);
      else if (hasNext)
        out.line(start, e.points[v + 1], e.style.linetype, e.style.colour);
    }
    // An odd number of distances leaves the last dash open, and it runs to the next vertex. The
    // usual {0} thus draws the whole segment as one line.
    if (open && hasNext) out.line(start, e.points[v + 1], e.style.linetype, e.style.colour);
  }
}

// The two half lines from the first element to the last at a vertex.
void addJoint(Emitter& out, const Mline& m, int v) {
  const ElementPath& first = m.elements.front();
  const ElementPath& lastElement = m.elements.back();
  Point3D a = first.points[v], b = lastElement.points[v], mid = midPoint3D(a, b);
  out.shortCheckedLine(a, mid, m.linetype, first.style.colour);
  out.shortCheckedLine(mid, b, m.linetype, lastElement.style.colour);
}

// A round cap between elements i and j: outline arcs (fill false) or fill SOLIDs.
void addArcCap(Emitter& out, const Mline& m, bool end, bool fill, int i, int j) {
  const int v = end ? m.last() : 0;
  Point3D pi = m.elements[i].points[v], pj = m.elements[j].points[v];
  Point3D c = midPoint3D(pi, pj);
  double r = vecDistance3D(pi, pj) / 2;
  // The angle from the centre to element i; a2 is the opposite one, towards element j. Arcs run
  // counter-clockwise, so the order of the two decides on which side the cap bulges.
  double a1 = std::atan2(pi.y - pj.y, pi.x - pj.x) * kRadToDeg;
  double a2 = normalizeDeg(a1 + 180);
  int32_t ci = m.elements[i].style.colour, cj = m.elements[j].style.colour;
  // For an MLINE running to the right with element i on top, a1 is 90 and a2 is 270, which bulges
  // left and suits the start. The end needs 270 to 90, hence the swap; a negative scale turns both
  // cases round. The colours swap too, so each half keeps the colour of the element it touches.
  if ((!end && m.scale < 0) || (end && m.scale >= 0)) {
    std::swap(a1, a2);
    std::swap(ci, cj);
  }
  if (!fill) {
    double am = normalizeDeg(a1 + 90);
    out.arc(c, r, a1, am, m.linetype, ci);
    out.arc(c, r, am, a2, m.linetype, cj);
    return;
  }
  double sweep = normalizeDeg(a2 - a1);
  // The added 1 keeps k above zero and each step below 15 degrees: a sweep of 180 gives 13 steps
  // of about 13.8.
  int k = 1 + static_cast<int>(sweep / 15);
  double step = sweep / k;
  auto on = [&](double deg) {
    return Point3D{c.x + r * std::cos(deg * kDegToRad), c.y + r * std::sin(deg * kDegToRad), 0};
  };
  Point3D previous = on(a1);
  for (int t = 1; t <= k; ++t) {
    Point3D next = on(a1 + t * step);
    // Giving the centre twice makes the four-cornered SOLID a triangle, one slice of the half
    // disc.
    out.solid(previous, next, c, c, m.style.fillColour);
    previous = next;
  }
}

void addCaps(Emitter& out, const Mline& m) {
  const int n = static_cast<int>(m.elements.size());
  for (bool end : {false, true}) {
    if (end ? m.suppressEnd : m.suppressStart) continue;
    bool lineCap = end ? m.style.endLineCap : m.style.startLineCap;
    bool roundCap = end ? m.style.endRoundCap : m.style.startRoundCap;
    bool innerArcs = end ? m.style.endInnerArcs : m.style.startInnerArcs;
    if (lineCap) addJoint(out, m, end ? m.last() : 0);
    if (roundCap) addArcCap(out, m, end, false, 0, n - 1);
    // Inner arcs need four elements or more. Six give the pairs 1-4 and 2-3; five give only 1-3,
    // and the middle element gets no arc.
    if (innerArcs && n - 2 > 1)
      for (int i = 1, j = n - 2; i < j; ++i, --j) addArcCap(out, m, end, false, i, j);
  }
}

void addFill(Emitter& out, const Mline& m) {
  const int n = static_cast<int>(m.elements.size());
  for (int v = 0; v <= m.last(); ++v)
    for (int e = 0; e + 1 < n; ++e) {
      const ElementPath &a = m.elements[e], &b = m.elements[e + 1];
      // A SOLID takes its third and fourth corners crosswise, so both elements are given from
      // start to end; going round the outline would produce a bow tie.
      out.solid(a.segmentStarts[v], a.segmentEnds[v], b.segmentStarts[v], b.segmentEnds[v], m.style.fillColour);
    }
  if (m.closed) return;
  // The round cap is filled where it is drawn; otherwise only the inner arcs' area.
  for (bool end : {false, true}) {
    bool suppressed = end ? m.suppressEnd : m.suppressStart;
    bool roundCap = end ? m.style.endRoundCap : m.style.startRoundCap;
    bool innerArcs = end ? m.style.endInnerArcs : m.style.startInnerArcs;
    if (!suppressed && roundCap)
      addArcCap(out, m, end, true, 0, n - 1);
    else if (innerArcs && n - 2 > 1)
      addArcCap(out, m, end, true, 1, n - 2);
  }
}

// The elements of an MLINESTYLE component in stored order, with the MLINE
// colour of CNV_ENTI_COL when COL_CNV asks for it.
std::vector<MlineStyleElement> storedElements(void* c) {
  std::vector<MlineStyleElement> out;
  int count = c ? componentCount(c, MLINESTYLE_ELEMENT_COUNT) : 0;
  const char* elements = c ? componentPointer<const char>(c, MLINESTYLE_ELEMENTS) : nullptr;
  // A negative result means that no override applies and the stored colour is used.
  int32_t override = entityColourOverride("MLINE");
  for (int i = 0; elements && i < count; ++i) {
    const char* e = elements + static_cast<std::size_t>(i) * MLINESTYLE_ELEMENT_SIZE;
    out.push_back(
        {lgcGetStrID(e + 16, SID_BYLAYER), override >= 0 ? override : lgcGetIVal(e + 10, 256), lgcGetDVal(e, 0.0)});
  }
  return out;
}

}  // namespace

MlineStyleInfo readMlineStyle(int slot, const char* name) {
  MlineStyleInfo info;
  // The name is set before the lookup, so a style that is not found still returns its name, with
  // no elements and all flags off.
  info.name = name && *name ? name : "STANDARD";
  void* c = lgcGetTableCompoByName(slot, LK_MLINESTYLE, info.name.c_str());
  if (!c) return info;
  // Each flag is one bit: 273 = 1 + 16 + 256 means a fill and a line cap at both ends.
  int flags = lgcGetIVal(componentField(c, DT_MLINESTYLE, 70), 0);
  info.fill = flags & 1;
  info.joints = flags & 2;
  info.startLineCap = flags & 16;
  info.startInnerArcs = flags & 32;
  info.startRoundCap = flags & 64;
  info.endLineCap = flags & 256;
  info.endInnerArcs = flags & 512;
  info.endRoundCap = flags & 1024;
  info.fillColour = lgcGetIVal(componentField(c, DT_MLINESTYLE, 62), 256);
  info.elements = storedElements(c);
  std::stable_sort(info.elements.begin(), info.elements.end(),
                   [](const MlineStyleElement& a, const MlineStyleElement& b) { return a.offset > b.offset; });
  return info;
}

void explodeMline(int slot, int listKind, int record, int index, int mode) {
  Dat* dat = explodeDatAt(slot, listKind, record, index);
  if (!dat || dat->type != DT_MLINE) return;
  Mline m;
  const int flags = fieldIntOr(*dat, 71, 0);
  m.closed = flags & 2;
  m.suppressStart = flags & 4;
  m.suppressEnd = flags & 8;
  m.scale = fieldRealOr(*dat, 40, 1.0);
  // Joints and caps use the MLINE's own linetype, while the element lines use that of their style
  // element.
  m.linetype = fieldPresent(&dat->attr.linetype) ? fieldInt(&dat->attr.linetype) : SID_BYLAYER;
  const int groups = dat->component ? componentCount(dat->component, MLINE_GROUP_COUNT) : 0;
  const int stored = std::clamp(fieldIntOr(*dat, 72, 0), 0, groups);
  const int elementCount = std::clamp(fieldIntOr(*dat, 73, 0), 0, groups);
  // An open MLINE of fewer than two vertices has no segment to draw and no
  // end to cap from; it is removed with a log line rather than exploded.
  if (!m.closed && stored < 2) {
    appendLog(
        LogText("＊ 頂点が2つ未満の開いたMLINE要素（%d行目）は分解できませんので、削除しました。", dat->line).c_str());
    // A count of 0 puts nothing in the MLINE's place.
    replaceByWork(slot, listKind, record, index, 0);
    return;
  }
  std::vector<std::vector<VertexParams>> params;
  readVertexGroups(*dat, stored, elementCount, m, params);
  // Repeating the first vertex turns the closing segment into an ordinary one. The parameters are
  // repeated as well, so that each element still has one entry per vertex.
  if (m.closed && stored > 0) {
    m.vertices.push_back(m.vertices.front());
    m.directions.push_back(m.directions.front());
    m.miters.push_back(m.miters.front());
    for (auto& p : params) p.push_back(p.front());
  }
  for (Point3D& d : m.directions) d = unitOrSame(d);
  for (Point3D& d : m.miters) d = unitOrSame(d);

  // Each element keeps its own parameters and style element; together they are
  // ordered by the style's offsets, highest first.
  const char* styleField = componentField(*dat, 2);
  m.style = readMlineStyle(slot, styleField && fieldPresent(styleField) ? strText(fieldInt(styleField)) : "");
  // Read again in stored order, because m.style.elements is already sorted while params follows
  // the stored order. With stored offsets -0.5 and 0.5, params[0] belongs to -0.5, which moves to
  // second place only in the sort below.
  const std::vector<MlineStyleElement> styleElements =
      storedElements(lgcGetTableCompoByName(slot, LK_MLINESTYLE, m.style.name.c_str()));
  for (int e = 0; e < elementCount && !m.vertices.empty(); ++e) {
    ElementPath path;
    // An element without a style entry is still drawn, with default values and offset 0.
    path.style =
        e < static_cast<int>(styleElements.size()) ? styleElements[e] : MlineStyleElement{SID_BYLAYER, 256, 0.0};
    path.params = params[e];
    m.elements.push_back(std::move(path));
  }
  std::stable_sort(m.elements.begin(), m.elements.end(),
                   [](const ElementPath& a, const ElementPath& b) { return a.style.offset > b.style.offset; });
  computeElementPoints(m);

  Emitter out{dat->attr, fieldPoint(*dat, 210, {0, 0, 1}), fieldPointPresent(*dat, 210)};
  // addJoint and addArcCap take elements and points without checking, so nothing may be drawn when
  // either list is empty.
  if (!m.elements.empty() && !m.vertices.empty()) {
    if (m.style.fill) addFill(out, m);
    if (m.style.joints) {
      // Open ends are left to the caps. Four stored vertices give joints at 1 and 2 when open, and
      // at 0 to 3 when closed, where vertex 4 repeats vertex 0.
      int from = m.closed ? 0 : 1, to = m.last() - 1;
      for (int v = from; v <= to; ++v) addJoint(out, m, v);
    }
    if (!m.closed) addCaps(out, m);
    for (const ElementPath& e : m.elements) addElementLines(out, m, e);
  }
  if (mode == 1) {
    std::string name = nextBlockName(slot, "MLINE_", blockNameCounters().mline++);
    const Dat& mline = explodeRecordAt(slot, listKind, record)->dats[index];
    CommonAttr attr = mline.attr;
    growWorkDats(out.n);
    // The entities are built in the MLINE's own coordinates, so the block goes in at the zero
    // point with unit scales.
    addBlockWithInsert(slot, db().workDats, out.n, name.c_str(), mline.handleLow, mline.handleHigh, listKind, record,
                       index, {0, 0, 0}, {1, 1, 1}, {1, 0}, out.extr(), &attr, 1);
    lgcClearDATs(db().workDats, out.n);
  } else {
    replaceByWork(slot, listKind, record, index, out.n);
  }
}

void installMlineExplosion() { explodeSteps().explodeMline = explodeMline; }

}  // namespace tessaly
