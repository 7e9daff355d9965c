// Pravlet's drawing layer: a drawing read through the exchange engine (the same read,
// repair and conversion as the program's import, so the picture shows what the import
// gives; a large DXF file straight from its text, quickread.h), its entities as display
// objects in drawing units with their colours resolved, and their painting into a
// bitmap with the drawing's extents fitted.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pravlet {

// The drawing colours 1 .. 256 (the AutoCAD Color Index; 256 black, the background).
const std::array<QRgb, 257>& ColourTable();
// The RGB value of colour 1 .. 256; any other number gives that of colour 7, the
// foreground (palette entry 6 holds colour 7).
inline constexpr int kFallbackColour = 7;
QRgb ColourFromIndex(int colour);

// One display object in a colour number of the table (-1 drawn in exclusive-or): a chain
// of points in drawing units, closed or open, or a circular arc (radius above 0) that is
// cut into points at painting, as fine as its size in pixels asks, or a filled area
// (the inside of its loops by the even-odd rule), drawn with its points as outline
// when it has any.
struct DisplayObject {
  std::vector<QPointF> points;
  bool closed = false;
  int colour = 7;
  QPointF centre;
  double radius = 0, start = 0, sweep = 0;  // radians, anticlockwise
  std::vector<std::vector<QPointF>> fill;
};
// A chain of points in a colour.
inline DisplayObject Chain(std::vector<QPointF> points, bool closed, int colour) {
  DisplayObject o;
  o.points = std::move(points);
  o.closed = closed;
  o.colour = colour;
  return o;
}
// A circular arc (a full turn when closed) in a colour.
inline DisplayObject Arc(QPointF centre, double radius, double start, double sweep, bool closed, int colour) {
  DisplayObject o;
  o.centre = centre;
  o.radius = radius;
  o.start = start;
  o.sweep = sweep;
  o.closed = closed;
  o.colour = colour;
  return o;
}
// A line of text: its height is the height of its capitals. Unjustified, it starts at
// its position on its baseline. A justified one stands at its alignment point: left,
// centred or right (horizontal 0, 1, 2) at its baseline, the bottom of its descenders,
// the middle or the top of its capitals (vertical 0 .. 3), or centred on the middle of
// its small letters (horizontal 4). An aligned (3) or fitted (5) text runs from its
// position to its alignment point, the aligned one scaled to that length, the fitted
// one stretched to it at its height. A backward text runs the other way from where it
// stands, mirrored, and one upside down is mirrored below its baseline.
struct DisplayText {
  QPointF position;
  double height = 0, rotation = 0, widthFactor = 1;
  std::string text;  // code page 932
  int colour = 7;
  std::string family;  // the font family of the text's style through the font map; empty: the default
  int horizontal = 0, vertical = 0;
  QPointF alignment;
  bool backward = false, upsideDown = false;
};
struct Drawing {
  std::vector<DisplayObject> objects;
  std::vector<DisplayText> texts;
  // The extents to fit: the header's when they have a size, hold the objects and are not
  // much larger than the drawing, else those of the objects.
  bool hasExtents = false;
  QRectF extents;    // minimum x, minimum y, width, height (y up)
  bool cut = false;  // the preview's budget ran out: part of the drawing is left out
  // Something the reader cannot draw is left out (a dimension without a block to draw it
  // from in the quick read); the preview says so as it does for a cut drawing.
  bool partial = false;
};

// The work a read may take on: items visited (an entity, or a block's item each time a
// reference draws it, and each reference's block) and objects given. Nested or arrayed
// references multiply a small file's items many times over; past either limit the rest is
// left out and the drawing is marked cut.
struct ReadLimits {
  std::size_t visits = 0, objects = 0;
};
// A preview's: it stays within about a second and 100 MB whatever the file.
struct PreviewBudget {
  static constexpr std::size_t kMostVisits = 1'000'000;
  static constexpr std::size_t kMostObjects = 250'000;
  ReadLimits limits{kMostVisits, kMostObjects};
  std::size_t visits = 0;
  // Counts one visit; false, with the drawing marked cut, once the budget is spent.
  bool Spend(Drawing* d) {
    if (++visits > limits.visits || d->objects.size() + d->texts.size() >= limits.objects) d->cut = true;
    return !d->cut;
  }
  // The objects that may still be given.
  std::size_t Room(const Drawing& d) const {
    const std::size_t given = d.objects.size() + d.texts.size();
    return given < limits.objects ? limits.objects - given : 0;
  }
};
inline constexpr ReadLimits kPreviewLimits{PreviewBudget::kMostVisits, PreviewBudget::kMostObjects};
// A bitmap output's: the whole drawing, within the limits the engine's import explodes
// references by (its data sets and placements).
inline constexpr ReadLimits kOutputLimits{20'000'000, 2'000'000};

// Reads the drawing at path (a system path) through the exchange engine, within the
// limits (the engine's explosion of references as well), and frees the engine's database
// again; false when it cannot be read. Texts take their families from the font map found
// beside the drawing or in the data folder.
bool ReadDrawing(const std::string& path, Drawing* out, ReadLimits limits = kPreviewLimits);

// The extents to fit: min and max (x, y) when both are given and valid (not inverted,
// not ±1e20), else those of the drawing's objects; none for a drawing without objects.
void FitToExtents(const double* min, const double* max, Drawing* out);

// The drawing as the preview shows it: read through the engine (ReadDrawing); a DXF file
// of kQuickPreviewBytes or more, or one whose references multiply past the preview's
// budget, is read straight from its text (ReadDrawingQuickly), which the engine's read
// alone would take longer than a preview may.
inline constexpr std::uint64_t kQuickPreviewBytes = 2'000'000;
bool ReadDrawingForPreview(const std::string& path, Drawing* out);

// What a picture is for. A preview reads as ReadDrawingForPreview does and says in the
// picture when it shows part of the drawing only; a bitmap output reads the whole drawing
// through the engine (ReadDrawing within kOutputLimits) and gives no picture of a drawing
// it cannot read whole.
enum class Purpose { kPreview, kOutput };

// The drawing painted into width x height pixels (RGB32), its extents centred and shown
// whole, touching the bitmap on the tighter side; the table's black background (else
// white). A null image for a size below 1 or a drawing that cannot be read (for an
// output: read whole within outputLimits); a drawing without extents gives the
// background alone.
QImage RenderDrawingBitmap(const std::string& path, int width, int height, bool tableBackground,
                           Purpose purpose = Purpose::kPreview, ReadLimits outputLimits = kOutputLimits);
QImage PaintDrawing(const Drawing& drawing, int width, int height, bool tableBackground);

// Whether the path names an existing file (not a folder) whose extension is ".dxf" or
// ".dwg" in any case.
bool IsDrawingFile(const std::string& path);

}  // namespace pravlet
