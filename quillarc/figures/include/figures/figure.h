// The figure base: type codes, the attribute word and the virtual interface every
// vector object of a drawing answers. Coordinates are mm, x right, y down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "geometry/points.h"

namespace qbase {
class ByteReader;
class ByteWriter;
}  // namespace qbase

namespace quillarc {

class CDrawContext;

// FigureType: the codes GetType answers and the drawing files store.
enum FigureType : int {
  kFigLine = 1,
  kFigArc = 2,
  kFigCircle = 3,
  kFigArrow = 4,
  kFigText = 5,
  kFigPoly = 6,
  kFigOval = 7,
  kFigEArc = 8,
  kFigFill = 9,
  kFigMeasure = 17,
  kFigGuide = 101,
  kFigGroup = 199604,
};

// Attribute word bits; every other bit is kept and saved unchanged.
inline constexpr std::uint32_t kAttrSelected = 0x10000;
inline constexpr std::uint32_t kAttrGroupHead = 0x8000;
inline constexpr std::uint32_t kAttrGroupMember = 0x4000;
inline constexpr std::uint32_t kAttrGroupBits = kAttrGroupHead | kAttrGroupMember;

// Ranges of the indices a figure stores. A figure read from a file keeps the values
// stored there even outside these ranges, so every user checks an index before it
// looks up a table (a colour outside 0..16 draws in the fallback colour).
inline constexpr int kFigLineTypeCount = 5;    // line-type table
inline constexpr int kFigLineWidthCount = 16;  // line-width table
inline constexpr int kFigColourCount = 17;     // display colours 0..16
inline constexpr int kFigLayerCount = 64;      // layers of a document

// Figures whose curve an intersection or snap search can use (1, 2, 3, 6, 7, 8, 101).
bool IsCurveType(int type);
// Types the newest drawing file stores (1..9 and 101).
bool IsSavedType(int type);

// The pick tolerance in mm (2.0 at start), global to the program.
void SetPickTolerance(double mm);
double GetPickTolerance();

// The recognition run's scale factors, recognition units per mm: x values and lengths
// divide by the horizontal one, y values by the vertical one. Positions are pixel indices
// in recognition units; pixel i covers [i, i + 1) on the page, so a position first moves by
// `pixelCentre` (half a pixel in recognition units) to the centre of its pixel. The
// recognition result callback sets them before its records arrive.
struct RecognitionScale {
  double horizontal = 1.0;
  double vertical = 1.0;
  double pixelCentre = 0.0;
  double X(double x) const { return (x + pixelCentre) / horizontal; }
  double Y(double y) const { return (y + pixelCentre) / vertical; }
};
void SetRecognitionScale(RecognitionScale scale);
RecognitionScale GetRecognitionScale();

// Result records of the vectoriser, in recognition units.
struct RecLineResult {
  std::int32_t x1, y1, x2, y2, width;
};
struct RecArcResult {
  std::int32_t centreX, centreY, radius, startX, startY, endX, endY, width;
};
struct RecCircleResult {
  std::int32_t centreX, centreY, radius, width;
};
struct RecArrowResult {
  std::int32_t p0x, p0y, p2x, p2y, p1x, p1y;
};
// A polyline result is an array of (x, y) double pairs: the first holds the recognised
// width and the vertex count, each further pair a vertex.

// Text recognition record: the font style (the tail of a LOGFONT), the string and the
// reference point.
struct RecTextResult {
  std::int32_t kind = 0;
  std::uint8_t logFontTail[48] = {};
  std::string text;
  double x = 0.0;
  double y = 0.0;
};

class CFigObject {
 public:
  virtual ~CFigObject() = default;
  virtual int GetType() const = 0;
  virtual int GetDataSize() const = 0;
};

class CFigure : public CFigObject {
 public:
  CFigure() = default;
  CFigure& operator=(const CFigure&) = delete;

  // Every figure comes from the figure heap (figures/figheap.h). The size a figure is
  // released with is its own class's, which the virtual destructor passes on.
  static void* operator new(std::size_t size);
  // Null when no memory is left. (No figure's default constructor throws, so this form
  // needs no deallocation of its own.)
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* figure, std::size_t size) noexcept;

  // 16 for the base words; each class adds its data.
  int GetDataSize() const override { return 16; }

  // Attribute word, layer and colour.
  virtual int Save(qbase::ByteWriter& out);
  virtual int Load(qbase::ByteReader& in);
  virtual int SaveBasic(qbase::ByteWriter& out) { return Save(out); }
  virtual int LoadBasic(qbase::ByteReader& in) { return Load(in); }
  // The figure record: attribute word, then the class's data. Read answers 0 when the
  // data runs short, a count does not fit the data, or a coordinate, length or angle is
  // not a finite number. Line type and width index are kept as stored, in range or not.
  virtual int Write(qbase::ByteWriter& out) const;
  virtual int Read(qbase::ByteReader& in);

  // The axis-aligned box of the figure; 1.
  virtual int GetExtent(CBBox* out) const = 0;
  virtual void Move(double /*dx*/, double /*dy*/) {}
  // Every defining point p goes to base + factor (p - base); lengths scale too.
  virtual void Scale(const CDPoint* /*base*/, double /*factor*/) {}
  // Visually anticlockwise on the page: offset (dx, dy) from the centre goes to
  // (dx cos + dy sin, -dx sin + dy cos).
  virtual void Rotate(const CDPoint* /*centre*/, double /*cos*/, double /*sin*/) {}
  // kind 0: about x = width / 2; 1: about y = height / 2; 2: about x; 3: about y.
  virtual void Flip(int /*kind*/, int /*pageWidth*/, int /*pageHeight*/, double /*x*/, double /*y*/) {}
  virtual void MirrorY(double /*y*/) {}
  // Mirrors about the line through point with direction (b, a).
  virtual void MirrorLine(const CDPoint* point, double a, double b);
  // Draws the figure through the context's device; 1. Classes whose drawing is not
  // there draw nothing and answer 0.
  virtual int Draw(CDrawContext* /*dc*/) { return 0; }
  // The pen colour (0x00BBGGRR) of the figure in a drawing: selected, one-bit target,
  // colour out of range, pale other layers, banded print, own colour, print dark.
  std::uint32_t GetDrawColour(const CDrawContext* dc) const;
  // A deep copy with all base words, or null for classes that cannot be copied.
  virtual std::unique_ptr<CFigure> Clone() const { return nullptr; }

  CFigure* SetAttr(std::uint32_t value) {
    m_attr = value;
    return this;
  }
  CFigure* OrAttr(std::uint32_t mask) {
    m_attr |= mask;
    return this;
  }
  CFigure* AndAttr(std::uint32_t mask) {
    m_attr &= mask;
    return this;
  }
  std::uint32_t GetAttr() const { return m_attr; }
  int IsSelected() const { return (m_attr & kAttrSelected) ? 1 : 0; }

  // Hit tests; the per-class answers of the curve figures come with the snap search. The
  // crossing selection's test (CrossesRect, the band between two points) is CrossesSegment.
  virtual int CrossesSegment(const CDPoint* /*a*/, const CDPoint* /*b*/) { return 0; }
  virtual int SetFromTextResult(RecTextResult /*record*/) { return 0; }
  virtual int SetFromValues(int* /*unused*/, double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/,
                            double /*width*/) {
    return 0;
  }
  virtual int SetFromResult(int* /*unused*/, const void* /*record*/) { return 0; }
  virtual int DistanceTo(const CDPoint* /*p*/, int* /*index*/, double* /*dist2*/) { return 0; }
  // DistanceTo within the pick tolerance.
  int HitTest(const CDPoint* p, int* index, double* dist2);
  virtual int NearestEndPoint(const CDPoint* /*p*/, CFigure** /*fig*/, CDPoint* /*out*/, double* /*dist2*/) {
    return 0;
  }
  virtual int GetLineStyle(int* /*lineType*/, int* /*widthIndex*/) const { return 0; }
  virtual int ContainsPoint(const CDPoint* /*p*/, double /*tol*/) const { return 0; }
  virtual int NearestPoint(const CDPoint* /*p*/, CFigure** /*fig*/, CDPoint* /*out*/, double* /*dist2*/) { return 0; }
  // which 1: line type only; 2: width only; otherwise both.
  virtual int SetLineStyle(int /*lineType*/, int /*widthIndex*/, int /*which*/) { return 0; }
  // Releases the class's buffers, leaving an empty figure.
  virtual void FreeData() {}
  virtual int FindNearest(const CDPoint* /*p*/, CFigure** /*fig*/, CDPoint* /*out*/, double* dist2, int /*filter*/) {
    *dist2 = 0.0;
    return 0;
  }
  // With a null array only the count.
  virtual int GetKeyPoints(CDPoint* /*out*/) const { return 0; }
  virtual CDPoint* GetVertices(int* /*count*/) { return nullptr; }
  virtual int ProjectPoint(const CDPoint* /*p*/, CDPoint* /*out*/) const { return 0; }
  virtual int IsGuideLine() const { return 0; }

  int IsGroupHead() const { return (m_attr & kAttrGroupHead) ? 1 : 0; }
  int IsGroupMember() const { return (m_attr & kAttrGroupMember) ? 1 : 0; }
  int IsGrouped() const { return (m_attr & kAttrGroupBits) ? 1 : 0; }
  void CopyBase(const CFigure& other);

  int GetLayer() const { return m_layer; }
  int GetColour() const { return m_colour; }
  void SetLayer(int layer) { m_layer = layer; }
  void SetColour(int colour) { m_colour = colour; }
  int GetSerial() const { return m_serial; }
  void SetSerial(int serial) { m_serial = serial; }
  int GetDrawn() const { return m_drawn; }
  void SetDrawn(int drawn) { m_drawn = drawn; }

 protected:
  // Clone copies all five base words with the data.
  CFigure(const CFigure&) = default;

  // Start of every set-from-result operation: attribute 0, layer and colour from the
  // active document's current layer. False when no document is active.
  bool TakeCurrentLayer();

  std::uint32_t m_attr = 0;
  int m_drawn = 0;
  int m_serial = 0;
  int m_layer = 0;
  int m_colour = 0;
};

// Flip of one coordinate about an axis: e + (e - c).
inline double FlipCoordinate(double c, double axis) { return axis + (axis - c); }

// Scale of a defining point: base + factor (p - base).
inline CDPoint InterpolatePoint(CDPoint p, CDPoint base, double factor) { return base + (p - base) * factor; }
// Rotation of a defining point, visually anticlockwise on the page.
inline CDPoint RotateAboutPoint(CDPoint p, CDPoint c, double cos, double sin) {
  double dx = p.x - c.x, dy = p.y - c.y;
  return {c.x + dx * cos + dy * sin, c.y - dx * sin + dy * cos};
}

// The mirror a flip kind asks for: x coordinates (kinds 0 and 2) or y (1 and 3) and
// the axis. False for any other kind, which changes nothing.
struct FlipMirror {
  bool mirrorsX = false;
  double axis = 0.0;
  CDPoint operator()(CDPoint p) const {
    return mirrorsX ? CDPoint(FlipCoordinate(p.x, axis), p.y) : CDPoint(p.x, FlipCoordinate(p.y, axis));
  }
};
bool GetFlipMirror(int kind, int pageWidth, int pageHeight, double x, double y, FlipMirror* out);

// The point maps of the transform slots, applied to a figure's defining points.
struct PointShift {
  CDPoint d;
  CDPoint operator()(CDPoint p) const { return p + d; }
};
struct PointScaling {
  CDPoint base;
  double factor;
  CDPoint operator()(CDPoint p) const { return InterpolatePoint(p, base, factor); }
};
struct PointRotation {
  CDPoint centre;
  double cos, sin;
  CDPoint operator()(CDPoint p) const { return RotateAboutPoint(p, centre, cos, sin); }
};
template <typename Map, typename... Points>
void MapPoints(const Map& map, Points&... points) {
  ((points = map(points)), ...);
}

// Clone of a figure whose class the caller knows (T is its dynamic class).
template <class T>
std::unique_ptr<T> CloneAs(const T& figure) {
  return std::unique_ptr<T>(static_cast<T*>(figure.Clone().release()));
}

}  // namespace quillarc
