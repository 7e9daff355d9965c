/*
 * Keeps the settings that figures share (the services pointer, the pick tolerance and the
 * recognition scale) and the base part of a figure. Save and Load carry attributes, layer and
 * colour, while Write and Read carry the attributes alone, so the two pairs cannot be mixed on one
 * stream. HitTest builds on DistanceTo, and MirrorLine on Rotate and MirrorY.
 */
#include "figures/figure.h"

#include "figures/figservices.h"
#include "qbase/binio.h"

namespace quillarc {

namespace {
FigureServices* services = nullptr;
double pickTolerance = 2.0;
// Must stay the square of pickTolerance; SetPickTolerance updates both.
double pickTolerance2 = 4.0;
RecognitionScale recognitionScale;
}  // namespace

FigureServices* GetFigureServices() { return services; }
void SetFigureServices(FigureServices* s) { services = s; }

bool IsCurveType(int type) {
  switch (type) {
    case kFigLine:
    case kFigArc:
    case kFigCircle:
    case kFigPoly:
    case kFigOval:
    case kFigEArc:
    case kFigGuide: return true;
    default: return false;
  }
}

bool IsSavedType(int type) { return (type >= kFigLine && type <= kFigFill) || type == kFigGuide; }

void SetPickTolerance(double mm) {
  pickTolerance = mm;
  pickTolerance2 = mm * mm;
}
double GetPickTolerance() { return pickTolerance; }

void SetRecognitionScale(RecognitionScale scale) { recognitionScale = scale; }
RecognitionScale GetRecognitionScale() { return recognitionScale; }

// Kinds 0 and 1 mirror about the middle of the page, so a page 420 wide gives the axis 210; kinds
// 2 and 3 use the given x or y. An unknown kind leaves out untouched.
bool GetFlipMirror(int kind, int pageWidth, int pageHeight, double x, double y, FlipMirror* out) {
  switch (kind) {
    case 0: *out = {true, pageWidth / 2.0}; return true;
    case 1: *out = {false, pageHeight / 2.0}; return true;
    case 2: *out = {true, x}; return true;
    case 3: *out = {false, y}; return true;
    default: return false;
  }
}

int CFigure::Save(qbase::ByteWriter& out) {
  out.U32(m_attr);
  out.I32(m_layer);
  out.I32(m_colour);
  return 1;
}

int CFigure::Load(qbase::ByteReader& in) {
  m_attr = in.U32();
  m_layer = in.I32();
  m_colour = in.I32();
  return in.ok() ? 1 : 0;
}

int CFigure::Write(qbase::ByteWriter& out) const {
  out.U32(m_attr);
  return 1;
}

int CFigure::Read(qbase::ByteReader& in) {
  m_attr = in.U32();
  return in.ok() ? 1 : 0;
}

void CFigure::MirrorLine(const CDPoint* point, double a, double b) {
  // With a as the cosine and b as the sine of an angle, the turns are 180 degrees minus that angle
  // and then the angle itself, for example 150 and 30. They add up to a half turn and do not undo
  // each other, so neither sign nor order may change.
  Rotate(point, -a, b);
  MirrorY(point->y);
  Rotate(point, a, b);
}

int CFigure::HitTest(const CDPoint* p, int* index, double* dist2) {
  if (!DistanceTo(p, index, dist2)) return 0;
  // Both sides are squared, which saves a root; the limit itself still counts as a hit.
  return *dist2 <= pickTolerance2 ? 1 : 0;
}

void CFigure::CopyBase(const CFigure& other) {
  m_attr = other.m_attr;
  m_drawn = other.m_drawn;
  m_serial = other.m_serial;
  m_layer = other.m_layer;
  m_colour = other.m_colour;
}

bool CFigure::TakeCurrentLayer() {
  int layer = 0, colour = 0;
  // Layer and colour go into locals first, so a failure leaves the figure as it was.
  if (services == nullptr || !services->GetCurrentLayer(&layer, &colour)) return false;
  SetAttr(0);
  m_layer = layer;
  m_colour = colour;
  return true;
}

}  // namespace quillarc
