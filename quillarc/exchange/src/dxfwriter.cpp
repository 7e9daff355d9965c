/*
 * Turns a figure list into DXF text on a stdio stream, in release 14 or release 12 form. The
 * writer object holds the stream and the settings; a write builds a short-lived Run, which first
 * works out the scale, the layer names and the group base points and then puts out the sections in
 * file order. The section methods collect each record in one shared piece buffer and flush it
 * through Emit, and the first failed flush ends the write. A stream has to be opened or attached
 * before a write, and closing it gives the final word on success.
 */
#include "exchange/dxfwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dxfformat.h"
#include "dxfpatterns.h"
#include "exchange/dxftextcodes.h"
#include "figures/figfill.h"
#include "figures/figgroup.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "figures/textlayout.h"
#include "geometry/geometry.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "solvers/ellipse.h"
#include "textlines.h"

namespace quillarc {
namespace {

using dxf::F10;
using dxf::F6;
using dxf::Hex;
using dxf::Padded;

// One hook for all writers. While it is null, a failed Open shows itself by its return value
// alone.
DxfWriterMessageFn g_messageHook = nullptr;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;
// Inches in a millimetre, 1 / 25.4: a length of 25.4 mm becomes 1.0.
constexpr double kInch = 0.03937007874015748;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Ovals and elliptic arcs with a shorter major semi-axis are left out; the axis ratio
// is kept within [kMinRatio, 1].
constexpr double kMinSemiAxis = 1e-9;
constexpr double kMinRatio = 1e-6;

// Handles of release 14. Objects and table heads have fixed handles, every other entity
// none: a reader gives those handles from $HANDSEED on, above all fixed ones.
constexpr unsigned kHandleLtype = 0x1, kHandleLayer = 0x2, kHandleStyle = 0x3, kHandleView = 0x4;
constexpr unsigned kHandleImage = 0x5;
constexpr unsigned kHandleRoot = 0x100, kHandleGroups = 0x101, kHandleImageDict = 0x103;
constexpr unsigned kHandleImageDef = 0x200, kHandleImageReactor = 0x300, kHandleRasterVariables = 0x400;
constexpr unsigned kHandleMlineStyles = 0x500, kHandleMlineStandard = 0x600;
constexpr unsigned kHandleSeed = 0x1000;

// Indexed by a figure's line style number. Tables writes the same 16 names as the LTYPE table, so
// a name used by an entity is defined there.
constexpr const char* kLineTypeNames[16] = {"CONTINUOUS", "HIDDEN",   "DOT",      "DASHDOT",  "DIVIDE", "DASHED",
                                            "CENTER",     "PHANTOM",  "BORDER2",  "HIDDENX2", "DOTX2",  "DASHDOTX2",
                                            "DIVIDEX2",   "DASHEDX2", "CENTERX2", "PHANTOMX2"};

struct LineTypeShape {
  const char* description;
  const char* pattern;
};
// In a pattern, group 73 counts the elements, group 40 is their total length and each 49 is a dash
// (positive) or a gap (negative). The three must agree when a shape is changed: DASHDOT has 4
// elements, and 6.0 + 1.0 + 0.5 + 1.0 gives 8.5.
constexpr LineTypeShape kLineTypeShapes[8] = {
    {"Solid line", " 72\n    65\n 73\n     0\n 40\n0.0\n"},
    {"_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _", " 72\n    65\n 73\n     2\n 40\n1.5\n 49\n1.0\n 49\n-0.5\n"},
    {"...............................................", " 72\n    65\n 73\n     2\n 40\n1.5\n 49\n0.5\n 49\n-1.0\n"},
    {"__ . __ . __ . __ . __ . __ . __ . __ . __ . __",
     " 72\n    65\n 73\n     4\n 40\n8.5\n 49\n6.0\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n"},
    {"__ . . __ . . __ . . __ . . __ . . __ . . __",
     " 72\n    65\n 73\n     6\n 40\n10.0\n 49\n6.0\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n"},
    {"__ __ __ __ __ __ __ __ __ __ __ __ __ __ __", " 72\n    65\n 73\n     2\n 40\n3.0\n 49\n2.0\n 49\n-1.0\n"},
    {"____ _ ____ _ ____ _ ____ _ ____ _ ____ _ ____",
     " 72\n    65\n 73\n     4\n 40\n24.0\n 49\n20.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n"},
    {"_____ _ _ _____ _ _ _____ _ _ _____ _ _ ____",
     " 72\n    65\n 73\n     6\n 40\n27.0\n 49\n20.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n"},
};

// Layer names of the figure types in layer mode 2, and their numbers without names.
const char* TypeLayerName(int type) {
  switch (type) {
    case kFigLine: return "LINE";
    case kFigArc: return "ARC";
    case kFigCircle: return "CIRCLE";
    case kFigArrow: return "ARROW";
    case kFigText: return "TEXT";
    case kFigPoly: return "POLYLINE";
    case kFigOval:
    case kFigEArc: return "ELLIPSE";
    default: return "HATCH";
  }
}
int TypeLayerNumber(int type) {
  switch (type) {
    case kFigLine: return 0;
    case kFigArc: return 1;
    case kFigCircle: return 2;
    case kFigText: return 3;
    case kFigArrow: return 4;
    case kFigPoly: return 5;
    case kFigOval:
    case kFigEArc: return 6;
    default: return 7;
  }
}

// Figure colour numbers to DXF colours.
int MapColour(long colour) {
  // Colour 3 becomes 5, for example. A number outside the table gives 7, the same as colour 0.
  static constexpr int kMap[8] = {7, 1, 3, 5, 2, 6, 4, 8};
  return (colour >= 0 && colour < 8) ? kMap[colour] : 7;
}

// A range test, so it depends on the order of the figure type constants. A type added between
// these two would be let through here and reach the default case of Figure, which casts to
// CFigFill.
bool IsWritten(int type) { return type >= kFigLine && type <= kFigFill; }

// Layer names compare without regard to ASCII case in DXF readers.
std::string LayerKey(std::string_view name) {
  std::string key(name);
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    // The trail byte of a CP932 character can lie in the range of a to z. Folding it would change
    // the character: the bytes 83 61 would become 83 41.
    if (qbase::IsLeadByte(c)) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      key[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return key;
}

// The file name of a path without folder and extension.
std::string BareName(const std::string& path) {
  std::string name = qbase::FileNameOf(path);
  const std::size_t ext = qbase::ExtensionOf(name).size();
  name.resize(name.size() - ext);
  return name;
}

std::string UpperAscii(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (qbase::IsLeadByte(c))
      ++i;
    else if (c >= 'a' && c <= 'z')
      text[i] = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

// The lines are views into the text and must not outlive it. One closing CR LF is dropped first,
// and the flag tells whether another one stands before it. "A", CR LF, "B", CR LF gives the lines
// A and B with the flag false; "A" with two CR LF gives A and an empty line with the flag true. A
// CR alone does not break a line.
std::vector<std::string_view> SplitTextLines(std::string_view text, bool* endsWithCrLf) {
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.remove_suffix(2);
  *endsWithCrLf = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
  std::vector<std::string_view> lines;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t breakLength = 0;
    if (c == kLineBreakLead && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == kLineBreakTrail)
      breakLength = 2;
    else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      breakLength = 2;
    else if (c == '\n')
      breakLength = 1;
    if (breakLength) {
      lines.push_back(text.substr(start, i - start));
      i += breakLength;
      start = i;
    } else {
      // Steps over both bytes of a double-byte character, so that its trail byte is not tested as
      // the start of a break.
      i += (qbase::IsLeadByte(c) && i + 1 < text.size()) ? 2 : 1;
    }
  }
  // What follows the last break is added even when it is empty, so the result has at least one
  // line, and Text may call back() on it.
  lines.push_back(text.substr(start));
  return lines;
}

void SetDxfWriterMessageHook(DxfWriterMessageFn hook) { g_messageHook = hook; }

double DxfJulianDate(std::time_t t) {
  // Days of the Japan-time date since 1 January 1970, whose Julian day number is 2440588.
  constexpr long long kDay = 86400, kJapan = 9 * 3600;
  long long seconds = static_cast<long long>(t) + kJapan;
  // Integer division rounds towards zero, so a negative remainder takes one more day off. With t =
  // -40000 the Japan time is -7600 seconds, the quotient is 0 and the day has to be -1.
  long long days = seconds / kDay - ((seconds % kDay < 0) ? 1 : 0);
  // The time of day is dropped: all moments of one Japan date give the same number. For t = 0 it
  // is 2440588.000000005.
  return static_cast<double>(days - (2444606 - 2440588)) + 2444606.000000005;
}

// One run of WriteDxfFile: the settings, the conversion and the piece buffer.
class CDxfTextWriter::Run {
 public:
  // The Run keeps references to the writer, the figures and the target path, and a view of the
  // layers. All of them must live until Execute has returned.
  Run(const CDxfTextWriter& w, std::span<const OutputLayer> layers, CFigGroup& figures, double pageWidth,
      double pageHeight, const DxfRasterImage* raster, const std::string& target)
      : w_(w),
        p_(w.m_params),
        layers_(layers),
        figures_(figures),
        W_(pageWidth),
        H_(pageHeight),
        raster_(raster),
        target_(target) {
    // Figures are measured in millimetres; u_ turns them into the unit of the file.
    u_ = p_.CNVUNIT == 1 ? kInch : 1.0;
    // Undoes the drawing scale so that the file holds real sizes: at 1:100 the factor is 1 / 0.01
    // = 100, and 50 mm on the page are written as 5000. A numerator or denominator of zero or less
    // leaves the factor at 1.
    if (w.m_scaleFlag && w.m_scaleNumerator > 0 && w.m_scaleDenominator > 0)
      s_ = 1.0 / (static_cast<double>(w.m_scaleNumerator) / w.m_scaleDenominator);
    // OUTTYPE 0 and 1 give release 14, from 2 on it is release 12.
    r14_ = p_.OUTTYPE < 2;
    // Release 12 has no CLASSES or OBJECTS sections and no IMAGE: an R12J file leaves the
    // raster out whatever OUTRASTIMAGE says, so that readers take it as R12.
    objects_ = r14_ && p_.OUTRASTIMAGE == 1;
    // Image and Objects divide by the pixel sizes, so a raster whose sizes are zero, negative or
    // not finite is left out here, before a layer, an entity or an object for it is written.
    image_ = objects_ && raster_ && raster_->mmPerPixelX > 0 && raster_->mmPerPixelY > 0 &&
             std::isfinite(raster_->mmPerPixelX) && std::isfinite(raster_->mmPerPixelY);
    piece_.Reserve(4096);
  }

  // Returns 1 when every section reached the stream, else 0. After a failure the text written so
  // far stays in the stream.
  int Execute() {
    figures_.UpdateBBox();
    // An empty list has no extent (its box holds the huge start values): the page stands
    // for it, so that $EXTMIN, $EXTMAX and $INSBASE stay finite numbers readers accept.
    if (!figures_.GetExtent(&box_)) box_ = CBBox(0.0, 0.0, W_, H_);
    // Has to run before the sections: the header leads to a LAYER table whose count and names must
    // be complete, and Blocks and Entities read the group base points it collects.
    PrepareLayersAndGroups();
    const bool ok = Header() && (!objects_ || Classes()) && Tables() && Blocks() && Entities() &&
                    (!objects_ || Objects()) && Put("  0\nEOF\n");
    piece_.Release();
    return ok ? 1 : 0;
  }

 private:
  // ---- pieces ----
  dxf::Piece& P() { return piece_; }
  // Writes the collected record with one fwrite. The buffer is emptied on failure too, so the next
  // record does not start with old text. A missing stream counts as a failed write.
  bool Emit() {
    const std::string& t = piece_.Text();
    const bool ok = w_.m_stream && std::fwrite(t.data(), 1, t.size(), w_.m_stream) == t.size();
    piece_.Clear();
    return ok;
  }
  bool Put(std::string_view text) {
    piece_ << text;
    return Emit();
  }

  double X(double x) const { return x * u_ * s_; }
  // The page counts y downwards and DXF upwards, hence the mirroring at the page height: with H_ =
  // 297, y = 10 becomes 287 before the unit and the scale are applied. Lengths and relative
  // vectors go through L instead, which does not mirror.
  double Y(double y) const { return (H_ - y) * u_ * s_; }
  double L(double v) const { return v * u_ * s_; }
  // The number is not followed by a line end. That is why the y codes passed in begin with one and
  // callers go on with one.
  dxf::Piece& Point(const char* xCode, const char* yCode, CDPoint q) {
    return P() << xCode << F10{X(q.x)} << yCode << F10{Y(q.y)};
  }

  // ---- layers ----
  // The name of a drawing layer, or its number in the layer table (index + 2) when it
  // has no name.
  std::string DocLayerName(int index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < layers_.size() && !layers_[index].name.empty())
      return layers_[index].name;
    return std::to_string(index + 2);
  }
  std::string CurrentLayerName() const { return DocLayerName(w_.m_currentLayer); }

  // Works on the current figure, so SetCurrent has to come first. CNVTYPE 0 puts everything on one
  // layer, 1 goes by drawing layer, 2 by figure type, and other values by line width with texts on
  // "2". PrepareLayersAndGroups calls this same method for the layer table, which keeps the table
  // and the entities in step.
  std::string FigureLayer() const {
    switch (p_.CNVTYPE) {
      case 0: return p_.ENABLELAYER == 1 ? (CurrentLayerNameOrTwo()) : "2";
      case 1: return p_.ENABLELAYER == 1 ? DocLayerName(layer_) : std::to_string(layer_);
      case 2: return p_.ENABLELAYER == 1 ? TypeLayerName(type_) : std::to_string(TypeLayerNumber(type_));
      default: return type_ == kFigText ? "2" : std::to_string(width_);
    }
  }
  // $CLAYER: "1" (the always-present empty layer) in the modes with several layers; in
  // single-layer mode the layer every entity is on, so that a reader's new entities
  // join them rather than the empty "1".
  std::string CurrentLayerVariable() const {
    if (p_.CNVTYPE != 0) return "1";
    return p_.ENABLELAYER == 1 ? CurrentLayerNameOrTwo() : "2";
  }
  // Differs from CurrentLayerName in what stands for a missing name: with the current layer at
  // index 4 and unnamed, that one gives "6" and this one "2".
  std::string CurrentLayerNameOrTwo() const {
    const int i = w_.m_currentLayer;
    if (i >= 0 && static_cast<std::size_t>(i) < layers_.size() && !layers_[i].name.empty()) return layers_[i].name;
    return "2";
  }
  // Type layers show fills in 8 and the rest in 7. Width layers take the colour set for the width
  // class; a width outside the classes gives 7 and does not index LAYERCOL.
  int FigureColour() const {
    switch (p_.CNVTYPE) {
      case 2: return type_ == kFigFill ? 8 : 7;
      case 3:
        if (type_ == kFigText) return 7;
        return (width_ >= 0 && width_ < kWidthClassCount) ? MapColour(p_.LAYERCOL[width_]) : 7;
      default: return MapColour(colour_);
    }
  }
  const char* FigureLineType() const {
    // Texts are written as continuous, and so is a style number outside the table, which would
    // otherwise read past its end.
    if (type_ == kFigText || lineType_ < 0 || lineType_ >= 16) return "CONTINUOUS";
    return kLineTypeNames[lineType_];
  }

  void SetCurrent(const CFigure* fig) {
    // Two neighbouring colour values share one colour number: 6 and 7 both give 3, which MapColour
    // turns into 5.
    colour_ = fig->GetColour() / 2;
    layer_ = fig->GetLayer();
    type_ = fig->GetType();
    lineType_ = 0;
    width_ = 0;
    // Types that are not written are not asked for a line style and keep 0 for both values.
    if (IsWritten(type_)) fig->GetLineStyle(&lineType_, &width_);
  }

  // The layer table's entries: the fixed entries of the layer mode, then every other
  // layer an entity names, each once (names compared as readers compare them). The
  // mode's fixed entries alone would miss layers entities are on (the width layers of
  // mode 3, ELLIPSE and HATCH of mode 2, the image's layer) and could list a name twice
  // (a drawing layer named "0").
  void AddLayer(const std::string& name) {
    // The first spelling wins: after "Wall", a later "WALL" adds nothing. Entities may still write
    // either spelling, since readers match them without regard to case.
    if (layerKeys_.insert(LayerKey(name)).second) layerNames_.push_back(name);
  }
  void PrepareLayersAndGroups() {
    AddLayer("0");
    AddLayer("1");
    const bool named = p_.ENABLELAYER == 1;
    switch (p_.CNVTYPE) {
      case 0: AddLayer(named ? CurrentLayerNameOrTwo() : "2"); break;
      case 1:
        if (named)
          for (int i = 0; i < w_.m_layerCount; ++i) AddLayer(DocLayerName(i));
        else
          for (int i = 2; i < w_.m_layerCount; ++i) AddLayer(std::to_string(i));
        break;
      case 2:
        for (int type : {kFigLine, kFigArc, kFigCircle, kFigText, kFigArrow, kFigPoly})
          AddLayer(named ? TypeLayerName(type) : std::to_string(TypeLayerNumber(type)));
        break;
      default:
        if (!named) AddLayer("2");
        break;
    }
    // Must be the same choice as in Image, or the raster would lie on a layer the table does not
    // list.
    if (image_) AddLayer(p_.CNVTYPE == 0 ? std::string("LAYER1") : DocLayerName(0));
    bool groups = false;
    for (int i = 0; i < figures_.GetCount(); ++i) {
      const CFigure* fig = figures_.GetAt(i);
      if (!fig) continue;
      SetCurrent(fig);
      // Figures that this release cannot hold add no layer.
      if (Produces()) AddLayer(FigureLayer());
      if (p_.OUTBLOCK == 1 && fig->IsGroupHead()) {
        groups = true;
        // One base point for each group head, in list order. Blocks and Entities count the heads
        // in the same order and use the count as the index, so the three loops have to agree on
        // what a head is.
        groupBases_.push_back(GroupBase(i));
      }
    }
    // BLOCK and INSERT records lie on the current layer, which may hold no figure of its own.
    if (groups) AddLayer(CurrentLayerName());
  }
  // Whether the current figure gives an entity in this release.
  bool Produces() const {
    if (!IsWritten(type_)) return false;
    // Release 12 has no ELLIPSE and no HATCH, so ovals, elliptic arcs and fills are dropped there.
    return r14_ || (type_ != kFigOval && type_ != kFigEArc && type_ != kFigFill);
  }
  // (minimum x, H - maximum y) of the group that starts at index, in mm.
  CDPoint GroupBase(int head) const {
    CBBox box;
    for (int i = head; i < figures_.GetCount(); ++i) {
      const CFigure* fig = figures_.GetAt(i);
      // A group is the unbroken run of members behind its head. The next figure that is no member,
      // or an empty slot, ends it.
      if (!fig || (i > head && !fig->IsGroupMember())) break;
      CBBox b;
      if (fig->GetExtent(&b) && b.minx <= b.maxx && b.miny <= b.maxy) box.Union(b);
    }
    // The box is still inverted when no figure of the group has an extent. This replacement makes
    // the base point (0, 0), as H_ - H_ is 0.
    if (box.minx > box.maxx) box = CBBox(0.0, 0.0, 0.0, H_);
    return {box.minx, H_ - box.maxy};
  }

  // ---- sections ----
  bool Header();
  bool Classes();
  bool Tables();
  bool Blocks();
  bool Entities();
  bool Objects();
  bool TableHead(const char* name, unsigned handle, std::string_view count);

  // ---- entities ----
  bool Figure(const CFigure* fig);
  // Starts an entity with the groups they have in common: type, layer, line type and colour.
  // ELLIPSE and HATCH also need their subclass markers around these, and group 66 of a POLYLINE
  // announces the vertices that follow. Nothing is written yet; the caller adds its own groups and
  // then calls Emit.
  dxf::Piece& Open(const char* entity) {
    P() << "  0\n" << entity << "\n";
    if (std::strcmp(entity, "ELLIPSE") == 0 || std::strcmp(entity, "HATCH") == 0) P() << "100\nAcDbEntity\n";
    P() << "  8\n" << FigureLayer() << "\n  6\n" << FigureLineType() << "\n 62\n" << FigureColour() << "\n";
    if (std::strcmp(entity, "POLYLINE") == 0) P() << " 66\n  1\n";
    if (std::strcmp(entity, "HATCH") == 0) P() << "100\nAcDbHatch\n";
    return P();
  }
  bool Line(CDPoint a, CDPoint b) {
    Open("LINE");
    Point(" 10\n", "\n 20\n", a) << "\n 30\n0.0\n";
    Point(" 11\n", "\n 21\n", b) << "\n 31\n0.0\n";
    return Emit();
  }
  bool Arc(const CFigArc& arc);
  bool Text(const CFigText& text);
  bool VerticalText(const CFigText& text, const std::vector<VerticalCell>& cells);
  bool Polyline(const CFigPoly& poly);
  bool Ellipse(const CEllipticFigure& e, const CFigEArc* arc);
  bool Hatch(const CFigFill& fill);
  bool Image();

  const CDxfTextWriter& w_;
  const CnvParams& p_;
  std::span<const OutputLayer> layers_;
  CFigGroup& figures_;
  // Page size in millimetres.
  double W_, H_;
  const DxfRasterImage* raster_;
  const std::string& target_;
  // Unit factor and scale factor; a written length is the page length times both.
  double u_ = 1.0, s_ = 1.0;
  bool r14_ = true, objects_ = false, image_ = false;
  CBBox box_;
  dxf::Piece piece_;
  // Order of the LAYER table. layerKeys_ holds the same names folded to upper case, to find
  // repeats.
  std::vector<std::string> layerNames_;
  std::unordered_set<std::string> layerKeys_;
  std::vector<CDPoint> groupBases_;
  // The current figure.
  int colour_ = 0, layer_ = 0, type_ = 0, lineType_ = 0, width_ = 0;
};

bool CDxfTextWriter::Run::Header() {
  // Mirroring swaps the roles of the y limits: the largest page y gives the smallest DXF y. With
  // H_ = 297 and a box from 20 to 100, topY comes from 197 and goes to $EXTMIN, bottomY comes from
  // 277 and goes to $EXTMAX.
  const double minX = X(box_.minx), topY = Y(box_.maxy), maxX = X(box_.maxx), bottomY = Y(box_.miny);
  P() << "  0\nSECTION\n  2\nHEADER\n  9\n"
      << (r14_ ? "$ACADVER\n  1\nAC1014\n  9\n$HANDSEED\n  5\n" : "$ACADVER\n  1\nAC1009\n  9\n");
  if (r14_) P() << Hex{kHandleSeed} << "\n  9\n";
  P() << "$INSBASE\n 10\n"
      << F10{minX} << "\n 20\n"
      << F10{topY} << "\n  9\n$DWGCODEPAGE\n  3\ndos932\n  9\n$EXTMIN\n 10\n"
      << F10{minX} << "\n 20\n"
      << F10{topY} << "\n  9\n$EXTMAX\n 10\n"
      << F10{maxX} << "\n 20\n"
      << F10{bottomY} << "\n  9\n$LIMMIN\n 10\n0.0\n 20\n0.0\n  9\n$LIMMAX\n 10\n"
      << F10{L(W_)} << "\n 20\n"
      << F10{L(H_)} << "\n  9\n$VIEWCTR\n 10\n"
      << F10{0.0} << "\n 20\n"
      << F10{0.0} << "\n  9\n$VIEWSIZE\n 40\n"
      << F10{0.0} << "\n  9\n$SNAPMODE\n 70\n     0\n  9\n$SNAPUNIT\n 10\n20.0\n 20\n20.0\n  9\n$SNAPBASE\n 10\n"
      << F6{0.0} << "\n 20\n"
      << F6{0.0}
      << "\n  9\n$SNAPANG\n 50\n0.0\n  9\n$SNAPSTYLE\n 70\n     0\n  9\n$SNAPISOPAIR\n 70\n     0\n  9\n"
         "$GRIDMODE\n 70\n     0\n  9\n$GRIDUNIT\n 10\n"
      << F6{10.0 * u_} << "\n 20\n"
      << F6{10.0 * u_}
      << "\n  9\n$ORTHOMODE\n 70\n     0\n  9\n$REGENMODE\n 70\n     0\n  9\n$FILLMODE\n 70\n     1\n  9\n"
         "$QTEXTMODE\n 70\n     0\n  9\n$DRAGMODE\n 70\n     2\n  9\n$LTSCALE\n 40\n"
      << F10{1.0 / s_} << "\n  9\n$OSMODE\n 70\n     0\n  9\n$ATTMODE\n 70\n     1\n  9\n$TEXTSIZE\n 40\n"
      << F6{5.0 * u_} << "\n  9\n$TRACEWID\n 40\n0.05\n  9\n$TEXTSTYLE\n  7\nSTANDARD\n  9\n$CLAYER\n  8\n"
      << CurrentLayerVariable() << "\n  9\n$CELTYPE\n  6\nBYLAYER\n  9\n$CECOLOR\n  62\n7\n  9\n$DIMSCALE\n 40\n"
      << F10{1.0 / s_} << "\n  9\n$DIMASZ\n 40\n"
      << F10{5.0 * u_} << "\n  9\n$DIMEXO\n 40\n"
      << F10{1.0 * u_} << "\n  9\n$DIMDLI\n 40\n"
      << F6{10.0 * u_} << "\n  9\n$DIMRND\n 40\n0.0\n  9\n$DIMDLE\n 40\n0.0\n  9\n$DIMEXE\n 40\n"
      << F10{1.0 * u_} << "\n  9\n$DIMTP\n 40\n0.0\n  9\n$DIMTM\n 40\n0.0\n  9\n$DIMTXT\n 40\n"
      << F6{5.0 * u_}
      << "\n  9\n$DIMCEN\n 40\n0.09\n  9\n$DIMTSZ\n 40\n0.0\n  9\n"
         "$DIMTOL\n 70\n     0\n  9\n$DIMLIM\n 70\n     0\n  9\n$DIMTIH\n 70\n     0\n  9\n$DIMTOH\n 70\n     0\n  9\n"
         "$DIMSE1\n 70\n     0\n  9\n$DIMSE2\n 70\n     0\n  9\n$DIMTAD\n 70\n     1\n  9\n$DIMZIN\n 70\n     0\n  9\n"
         "$DIMBLK\n  1\n\n  9\n$DIMASO\n 70\n     1\n  9\n$DIMSHO\n 70\n     0\n  9\n$DIMPOST\n  1\n\n  9\n"
         "$DIMAPOST\n  1\n\n  9\n$DIMALT\n 70\n     0\n  9\n$DIMALTD\n 70\n"
      << Padded{3, 6} << "\n  9\n$DIMCLRD\n 70\n"
      << Padded{1, 6} << "\n  9\n$DIMCLRE\n 70\n"
      << Padded{1, 6} << "\n  9\n$DIMCLRT\n 70\n"
      << Padded{1, 6}
      << "\n  9\n$DIMALTF\n 40\n25.4\n  9\n$DIMLFAC\n 40\n1.0\n  9\n$DIMTOFL\n 70\n     0\n  9\n"
         "$DIMTVP\n 40\n0.0\n  9\n$DIMTIX\n 70\n     0\n  9\n$DIMSOXD\n 70\n     0\n  9\n$DIMSAH\n 70\n     0\n  9\n"
         "$LUNITS\n 70\n     2\n  9\n$LUPREC\n 70\n     4\n  9\n$AXISMODE\n 70\n     0\n  9\n"
         "$AXISUNIT\n 10\n0.0\n 20\n0.0\n  9\n$SKETCHINC\n 40\n0.1\n  9\n$FILLETRAD\n 40\n0.0\n  9\n"
         "$AUNITS\n 70\n     0\n  9\n$AUPREC\n 70\n     0\n  9\n$MENU\n  1\nACAD\n  9\n$ELEVATION\n 40\n0.0\n  9\n"
         "$THICKNESS\n 40\n0.0\n  9\n$VIEWDIR\n 10\n0.0\n 20\n0.0\n 30\n1.0\n  9\n$LIMCHECK\n 70\n     0\n  9\n"
         "$BLIPMODE\n 70\n     1\n  9\n$CHAMFERA\n 40\n0.0\n  9\n$CHAMFERB\n 40\n0.0\n  9\n"
         "$FASTZOOM\n 70\n     1\n  9\n$SKPOLY\n 70\n     0\n  9\n";
  // A clock set in the writer replaces the system time, which makes the output repeatable. The
  // same date serves as creation and update date.
  const std::time_t now = w_.m_clock ? w_.m_clock() : std::time(nullptr);
  const double date = DxfJulianDate(now);
  P() << "$TDCREATE\n 40\n"
      << F10{date} << "\n  9\n$TDUPDATE\n 40\n"
      << F10{date}
      << "\n  9\n$TDINDWG\n 40\n0.0000000000\n  9\n$TDUSRTIMER\n 40\n0.0000000000\n  9\n$USRTIMER\n 70\n     1\n  9\n"
         "$ANGBASE\n 50\n0.0\n  9\n$ANGDIR\n 70\n     0\n  9\n$PDMODE\n 70\n     65\n  9\n$PDSIZE\n 40\n0.2\n  9\n"
         "$PLINEWID\n 40\n0.0\n  9\n$COORDS\n 70\n     2\n  9\n$USERI1\n 70\n     0\n  9\n$USERI2\n 70\n     0\n  9\n"
         "$USERI3\n 70\n     0\n  9\n$USERI4\n 70\n     0\n  9\n$USERI5\n 70\n     0\n  9\n$USERR1\n 40\n0.0\n  9\n"
         "$USERR2\n 40\n0.0\n  9\n$USERR3\n 40\n0.0\n  9\n$USERR4\n 40\n0.0\n  9\n$USERR5\n 40\n0.0\n";
  // R14 files say whether their coordinates are inches ($MEASUREMENT 0) or millimetres
  // (1). $INSUNITS belongs to AutoCAD 2000 files and neither to R12: readers (Tessaly
  // among them) take a file that holds it, or an R12 file that holds $MEASUREMENT, for
  // the later version.
  if (r14_) P() << "  9\n$MEASUREMENT\n 70\n" << Padded{p_.CNVUNIT == 1 ? 0 : 1, 6} << "\n";
  P() << "  0\nENDSEC\n";
  return Emit();
}

bool CDxfTextWriter::Run::Classes() {
  struct ClassRecord {
    const char* record;
    const char* name;
    int flags;
    int entity;
  };
  // The last number becomes group 281, which is 1 for a class whose objects are entities. IMAGE
  // stands in ENTITIES; the other three stand in OBJECTS.
  static constexpr ClassRecord kClasses[] = {{"RASTERVARIABLES", "AcDbRasterVariables", 0, 0},
                                             {"IMAGEDEF", "AcDbRasterImageDef", 0, 0},
                                             {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, 0},
                                             {"IMAGE", "AcDbRasterImage", 127, 1}};
  P() << "  0\nSECTION\n  2\nCLASSES\n";
  for (const ClassRecord& c : kClasses)
    P() << "  0\nCLASS\n  1\n"
        << c.record << "\n  2\n"
        << c.name << "\n  3\nISM\n 90\n"
        << Padded{c.flags, 9} << "\n280\n     0\n281\n"
        << Padded{c.entity, 6} << "\n";
  return Put("  0\nENDSEC\n");
}

// Release 14 table heads carry handles below those of the objects.
bool CDxfTextWriter::Run::TableHead(const char* name, unsigned handle, std::string_view count) {
  P() << "  0\nTABLE\n  2\n" << name << "\n";
  if (r14_) P() << "  5\n" << Hex{handle} << "\n";
  P() << " 70\n" << count << "\n";
  return Emit();
}

bool CDxfTextWriter::Run::Tables() {
  // The count is passed as finished text and has to match the 16 records of the loop below.
  if (!Put("  0\nSECTION\n  2\nTABLES\n") || !TableHead("LTYPE", kHandleLtype, "    16")) return false;
  for (int k = 0; k < 16; ++k) {
    // Names 8 to 15 take the shapes of 0 to 7 again: HIDDENX2 at index 9 uses shape 1.
    const LineTypeShape& shape = kLineTypeShapes[k % 8];
    P() << "  0\nLTYPE\n  2\n"
        << kLineTypeNames[k] << "\n 70\n    64\n  3\n"
        << shape.description << "\n"
        << shape.pattern;
    if (!Emit()) return false;
  }
  if (!Put("  0\nENDTAB\n") || !TableHead("LAYER", kHandleLayer, "  " + std::to_string(layerNames_.size())))
    return false;
  for (const std::string& name : layerNames_) {
    // Every layer gets colour 7 and a continuous line. This does not show in the figures, because
    // Open writes a colour and a line type into each entity.
    P() << "  0\nLAYER\n  2\n" << name << "\n 70\n    64\n 62\n     7\n  6\nCONTINUOUS\n";
    if (!Emit()) return false;
  }
  if (!Put("  0\nENDTAB\n") || !TableHead("STYLE", kHandleStyle, "     1")) return false;
  P() << "  0\nSTYLE\n  2\nSTANDARD\n 70\n    64\n 40\n0.0\n 41\n1.0\n 71\n     0\n 42\n"
      << F6{5.0} << "\n  3\nTXT\n  4\nBIGFONT\n 50\n0.0\n  0\nENDTAB\n";
  return Emit() && TableHead("VIEW", kHandleView, "     0") && Put("  0\nENDTAB\n  0\nENDSEC\n");
}

// Writes one fixed block and then, with OUTBLOCK 1, a block for each group, named Group0, Group1
// and so on. Entities refers to the groups by these names, so both must number them alike.
bool CDxfTextWriter::Run::Blocks() {
  P() << "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nCI\n 70\n   0\n 10\n0.0\n 20\n0.0\n"
      << "  0\nCIRCLE\n  8\n0\n  62\n0\n 10\n0.0\n 20\n0.0\n 40\n"
      << F10{0.1666666666 * u_} << "\n"
      << "  0\nENDBLK\n  8\n0\n";
  // Colour 0 in the circle above means BYBLOCK in DXF: it takes the colour of the insert.
  if (!Emit()) return false;
  if (p_.OUTBLOCK == 1) {
    const std::string layer = CurrentLayerName();
    int block = 0;
    for (int i = 0; i < figures_.GetCount(); ++i) {
      const CFigure* fig = figures_.GetAt(i);
      if (!fig || !fig->IsGrouped()) continue;
      if (fig->IsGroupHead()) {
        // A block has no end mark in the figure list. It is closed when the next head turns up,
        // and the last one is closed after the loop.
        if (block > 0 && !Put("  0\nENDBLK\n  8\n" + layer + "\n")) return false;
        // The INSERT in Entities carries the same point. Base and insertion point cancel out, so
        // the members, written with their full drawing coordinates, appear in place.
        const CDPoint base = groupBases_[static_cast<std::size_t>(block)];
        P() << "  0\nBLOCK\n  8\n"
            << layer << "\n  2\nGroup" << block << "\n  3\nGroup" << block << "\n 10\n"
            << F10{base.x} << "\n 20\n"
            << F10{base.y} << "\n";
        if (!Emit()) return false;
        ++block;
      }
      // Members that come before the first head belong to no block. Entities writes them as plain
      // figures, with the matching test insert > 0.
      if (block > 0 && !Figure(fig)) return false;
    }
    if (block > 0 && !Put("  0\nENDBLK\n  8\n" + layer + "\n")) return false;
  }
  return Put("  0\nENDSEC\n");
}

bool CDxfTextWriter::Run::Entities() {
  if (!Put("  0\nSECTION\n  2\nENTITIES\n")) return false;
  // The raster comes first, so a reader that draws in file order puts the figures over it.
  if (image_ && !Image()) return false;
  const std::string layer = p_.OUTBLOCK == 1 ? CurrentLayerName() : std::string();
  int insert = 0;
  for (int i = 0; i < figures_.GetCount(); ++i) {
    const CFigure* fig = figures_.GetAt(i);
    if (!fig) continue;
    // The head stands for its whole group: it becomes the INSERT, and the members after it are
    // skipped, since Blocks has written them.
    if (p_.OUTBLOCK == 1 && fig->IsGroupHead()) {
      const CDPoint base = groupBases_[static_cast<std::size_t>(insert)];
      P() << "  0\nINSERT\n  8\n"
          << layer << "\n  2\nGroup" << insert << "\n 10\n"
          << F10{base.x} << "\n 20\n"
          << F10{base.y} << "\n";
      if (!Emit()) return false;
      ++insert;
    } else if (p_.OUTBLOCK == 1 && fig->IsGroupMember() && insert > 0) {
      continue;
    } else if (!Figure(fig)) {
      return false;
    }
  }
  return Put("  0\nENDSEC\n");
}

// True also stands for a figure that was passed over, so that it does not end the write. The casts
// trust GetType to match the class of the object.
bool CDxfTextWriter::Run::Figure(const CFigure* fig) {
  SetCurrent(fig);
  if (!Produces()) return true;
  switch (type_) {
    case kFigLine: {
      const auto& l = static_cast<const CFigLine&>(*fig);
      return Line(l.m_start, l.m_end);
    }
    case kFigArc: return Arc(static_cast<const CFigArc&>(*fig));
    case kFigCircle: {
      const auto& c = static_cast<const CFigCirc&>(*fig);
      Open("CIRCLE");
      Point(" 10\n", "\n 20\n", c.m_centre) << "\n 30\n0.0\n 40\n" << F10{L(c.m_radius)} << "\n";
      return Emit();
    }
    case kFigArrow: {
      const auto& a = static_cast<const CFigArrow&>(*fig);
      // An arrow figure is three points joined by two separate LINE entities.
      return Line(a.m_p[0], a.m_p[1]) && Line(a.m_p[1], a.m_p[2]);
    }
    case kFigText: return Text(static_cast<const CFigText&>(*fig));
    case kFigPoly: return Polyline(static_cast<const CFigPoly&>(*fig));
    case kFigOval: return Ellipse(static_cast<const CEllipticFigure&>(*fig), nullptr);
    case kFigEArc: {
      const auto& e = static_cast<const CFigEArc&>(*fig);
      // The same object is passed twice: as the ellipse it lies on, and for its end points and
      // direction.
      return Ellipse(e, &e);
    }
    // Only fills get here, because Produces has turned away the types without a case above.
    default: return Hatch(static_cast<const CFigFill&>(*fig));
  }
}

bool CDxfTextWriter::Run::Arc(const CFigArc& arc) {
  // Direction 1 describes the complementary arc with the same points.
  CDPoint start = arc.m_start, end = arc.m_end;
  // A DXF ARC runs counter-clockwise from the angle in group 50 to the one in group 51, so the
  // opposite direction is written by exchanging the ends.
  if (arc.m_direction == 1) std::swap(start, end);
  // The angles are taken between mirrored points. With H_ = 297, a centre at y = 100 and a start
  // at y = 90 become 197 and 207, so the start lies above the centre in DXF as it does on the
  // page. Unit and scale do not alter angles and are left out.
  const CDPoint c(arc.m_centre.x, H_ - arc.m_centre.y);
  const double a1 = LineAngle(c, CDPoint(start.x, H_ - start.y)) * kDegreesPerRadian;
  const double a2 = LineAngle(c, CDPoint(end.x, H_ - end.y)) * kDegreesPerRadian;
  Open("ARC");
  Point(" 10\n", "\n 20\n", arc.m_centre) << "\n 30\n0.0\n 40\n"
                                          << F10{L(arc.m_radius)} << "\n 50\n"
                                          << F10{a1} << "\n 51\n"
                                          << F10{a2} << "\n";
  return Emit();
}

namespace {

// The characters of a text as a DXF TEXT value, read back as typed: in a run of two or more
// "%" each is written "%%%", since "%%" starts a code ("%%c" is a diameter sign); a "^"
// is written "^ ", since "^" starts a control character; the backslash of a typed escape
// ("\U+0041" of a character the code page holds) is written as its own escape. A lone "%"
// stays as it is, and so does an escape of a character the code page lacks (kept from a
// drawing read), which readers turn into its character.
std::string DxfTextValue(std::string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size();) {
    const auto c = static_cast<unsigned char>(chars[i]);
    // A CP932 trail byte can be the code of a backslash or "^", so a double-byte character is
    // copied whole and not examined.
    if (qbase::IsLeadByte(c) && i + 1 < chars.size()) {
      out.append(chars.substr(i, 2));
      i += 2;
    } else if (c == '%') {
      std::size_t end = i;
      while (end < chars.size() && chars[end] == '%') ++end;
      // A run of two gives "%%%%%%", which reads back as "%%".
      for (std::size_t k = i; k < end; ++k) out += end - i == 1 ? "%" : "%%%";
      i = end;
    } else if (c == '\\' && DxfTextEscapeAt(chars, i).length > 0) {
      // Only the backslash is replaced; the rest follows as plain characters. "\U+0041" becomes
      // "\U+005CU+0041", which a reader shows as typed.
      out += "\\U+005C";
      ++i;
    } else {
      out += chars[i++];
      if (c == '^') out += ' ';
    }
  }
  return out;
}

// A piece of a text line as the window draws it: its characters, its size (1 full high,
// 0.5 half), where it starts along the line (in character widths of the full size) and
// how far it stands above the line (in the text's heights).
struct TextPiece {
  std::string chars;
  double size = 1.0, along = 0.0, rise = 0.0;
};

// The pieces of a line by its markup (superscript, subscript, stacking, small text, over-
// and underline); a line without markup is one piece. The window's markup bytes have no
// meaning in DXF, so each piece is written as a text of its own, as the window lays it
// out: a stacked piece starts where the piece before it started. *width: the line's
// length in full character widths.
std::vector<TextPiece> LinePieces(std::string_view line, double* width) {
  std::vector<std::string> segments;
  SplitTextSegments(std::string(line), &segments);
  std::vector<TextPiece> pieces;
  double x = 0.0, saved = 0.0;
  *width = 0.0;
  for (const std::string& segment : segments) {
    const std::uint16_t f = SegmentFlags(segment);
    TextPiece piece;
    // The first two bytes of a segment are not characters to show. Segments must have at least
    // these two, as substr throws on a shorter string.
    piece.chars = segment.substr(2);
    if (f & (kSegSuper | kSegSub | kSegSmall)) piece.size = 0.5;
    // A small piece that is neither raised nor lowered stands 0.25 up, which centres its half
    // height on the line. A subscript stays on the base line.
    piece.rise = (f & kSegSuper) ? 0.5 : (f & kSegSmall) && !(f & kSegSub) ? 0.25 : 0.0;
    // For "ab", a superscript "12" and a stacked "34", the starts are 0, 2 and 2. Both small
    // pieces end at 3, which is the width of the line.
    if (f & kSegStack) x = saved;
    piece.along = saved = x;
    // Counts bytes, so a double-byte character is two widths. This has to be done before the
    // escaping below, which makes the string longer without making the text wider.
    x += piece.size * static_cast<double>(piece.chars.size());
    *width = std::max(*width, x);
    piece.chars = DxfTextValue(piece.chars);
    // Over- and underlines as DXF texts switch them.
    if (f & kSegOverline) piece.chars = "%%o" + piece.chars;
    // The switches are put in front after the escaping, which would otherwise turn their "%%" into
    // visible percent signs.
    if (f & kSegUnderline) piece.chars = "%%u" + piece.chars;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace

// A vertical text as the window draws it: one TEXT a character, upright and centred on its
// place in the column. A text turned along the column would lie on its side, and a
// vertical text style is drawn horizontally by most readers for TrueType faces.
bool CDxfTextWriter::Run::VerticalText(const CFigText& text, const std::vector<VerticalCell>& cells) {
  std::vector<std::string> segments;
  const int lines = SplitTextSegments(text.m_text, &segments);
  const double h = text.m_height;
  // u runs along the column and up stands across it. For a column going down the page u is (0, 1)
  // and up is (1, 0), so theta comes from a level vector and the characters stand upright.
  const CDPoint u = NormalizeVector(text.m_direction), up(u.y, -u.x);
  const double theta = LineAngle(CDPoint(0.0, 0.0), CDPoint(up.x, -up.y));
  for (const VerticalCell& cell : cells) {
    // The first column lies farthest along up. With three columns and h = 5, column 0 has its
    // centre at 12.5 and column 2 at 2.5. Adding h / 2 moves from the edge of a cell to its
    // centre.
    const double across = h * (lines - 1 - cell.column) + h / 2, along = cell.along + h / 2;
    const CDPoint centre(text.m_position.x + up.x * across + u.x * along,
                         text.m_position.y + up.y * across + u.y * along);
    Open("TEXT");
    Point(" 10\n", "\n 20\n", centre) << "\n 30\n0.0\n 40\n"
                                      << F6{L(h)} << "\n  1\n"
                                      << DxfTextValue(cell.chars) << "\n 41\n"
                                      << F6{1.0} << "\n 50\n"
                                      << F6{theta * kDegreesPerRadian} << "\n 51\n"
                                      << F6{0.0} << "\n 72\n     1\n";
    // With groups 72 = 1 and 73 = 2 the text is centred both ways, and readers then place it by
    // the point in 11 and 21 and not by the one in 10 and 20.
    Point(" 11\n", "\n 21\n", centre) << "\n 31\n0.0\n 73\n     2\n";
    if (!Emit()) return false;
  }
  return true;
}

bool CDxfTextWriter::Run::Text(const CFigText& text) {
  if (IsVerticalFont(text.m_fontIndex)) {
    const std::vector<VerticalCell> cells = LayOutVerticalText(text.m_text, text.m_height, text.m_width);
    // Without cells the text goes on to the horizontal path below, which also writes a text that
    // has no characters.
    if (!cells.empty()) return VerticalText(text, cells);
  }
  bool endsWithCrLf = false;
  const std::vector<std::string_view> lines = SplitTextLines(text.m_text, &endsWithCrLf);
  // A last line that is empty only because the text ends with a break does not count, so it does
  // not push the others up. It still counts when the text ended with two CR LF.
  const std::size_t n = lines.size() - ((lines.back().empty() && !endsWithCrLf) ? 1 : 0);
  std::vector<std::vector<TextPiece>> pieces;
  double longest = 0.0;
  for (std::string_view l : lines) {
    double width = 0.0;
    pieces.push_back(LinePieces(l, &width));
    longest = std::max(longest, width);
  }
  // Writes a text without characters as one TEXT without characters at its position,
  // because DXF carries it and a figure left out here would be lost without a word.
  const bool blank = longest == 0.0;
  // One line with one empty piece, so that the loop below runs exactly once.
  if (blank) pieces.assign(1, std::vector<TextPiece>(1));
  const double h = text.m_height;
  // The longest line fills the width of the text: width 40 and 8 characters give 5 for each. With
  // a height of 10 the factor is 0.5.
  const double cw = blank ? 0.0 : text.m_width / longest;
  double factor = blank ? 1.0 : cw / h;
  // A text without height has no width factor to speak of: 1 keeps the number finite.
  if (h == 0.0 || !std::isfinite(factor)) factor = 1.0;
  // The y part is negated because the angle is meant for axes with y upwards.
  const double theta = LineAngle(CDPoint(0.0, 0.0), CDPoint(text.m_direction.x, -text.m_direction.y));
  const double sine = std::sin(theta), cosine = std::cos(theta);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The position belongs to the last counted line. With three lines the first stands two heights
    // above it, the second one height, the third at it.
    const double k = blank ? 0.0 : static_cast<double>(n) - 1.0 - static_cast<double>(i);
    for (const TextPiece& piece : pieces[i]) {
      // Empty pieces give no entity, except the one that stands for a blank text.
      if (piece.chars.empty() && !blank) continue;
      const double along = piece.along * cw, up = (piece.rise + k) * h;
      const double x = text.m_position.x + along * cosine - up * sine;
      // The position is mirrored first and the offsets are turned in DXF axes. The result
      // therefore goes through L; Point would mirror it a second time.
      const double y = (H_ - text.m_position.y) + along * sine + up * cosine;
      Open("TEXT") << " 10\n"
                   << F6{L(x)} << "\n 20\n"
                   << F6{L(y)} << "\n 30\n0.0\n 40\n"
                   << F6{L(h * piece.size)} << "\n  1\n"
                   << piece.chars << "\n 41\n"
                   << F6{factor} << "\n 50\n"
                   << F6{theta * kDegreesPerRadian} << "\n 51\n"
                   << F6{0.0} << "\n";
      if (!Emit()) return false;
    }
  }
  return true;
}

bool CDxfTextWriter::Run::Polyline(const CFigPoly& poly) {
  const double z = poly.m_height * u_;
  Open("POLYLINE") << " 10\n0.0\n 20\n0.0\n 30\n" << F10{z} << "\n";
  // Bit 1 of group 70 closes the polyline, so the first vertex is not repeated at the end.
  if (!poly.IsOpen()) P() << " 70\n   1\n";
  if (!Emit()) return false;
  for (const CDPoint& v : poly.m_vertices) {
    P() << "  0\nVERTEX\n  8\n0\n";
    Point(" 10\n", "\n 20\n", v) << "\n 30\n" << F10{z} << "\n";
    if (!Emit()) return false;
  }
  // Ends the vertex list that group 66 announced; readers take VERTEX records up to this mark.
  return Put(" 0\nSEQEND\n");
}

bool CDxfTextWriter::Run::Ellipse(const CEllipticFigure& e, const CFigEArc* arc) {
  double a = std::fabs(e.m_a), b = std::fabs(e.m_b), theta = e.m_rotation;
  if (theta > kTwoPi) theta -= kTwoPi;
  // DXF describes an ellipse by its major axis and a ratio of at most 1. Half axes 2 and 5 at
  // angle 0 become 5 and 2 at a quarter turn.
  if (b > a) {
    std::swap(a, b);
    theta += kPi / 2;
  }
  // Written as a negation so that a NaN is caught too. The figure is skipped and the write goes
  // on.
  if (!(a >= kMinSemiAxis)) return true;
  const double r = std::clamp(b / a, kMinRatio, 1.0);
  const double sine = std::sin(theta), cosine = std::cos(theta);
  Open("ELLIPSE") << "100\nAcDbEllipse\n";
  // Groups 11 and 21 hold the end of the major axis relative to the centre, so they are scaled but
  // not shifted by the page height; only the sign of y is turned.
  Point(" 10\n", "\n 20\n", e.m_centre) << "\n 11\n" << F10{L(a * cosine)} << "\n 21\n" << F10{L(-a * sine)} << "\n";
  double t1 = 0.0, t2 = kTwoPi;
  if (arc) {
    CDPoint start = arc->m_start, end = arc->m_end;
    if (arc->m_direction == 1) std::swap(start, end);
    auto parameter = [&](CDPoint q) {
      // Group 41 and 42 want the ellipse parameter, not the angle seen from the centre. Dividing
      // the local y by the ratio stretches the ellipse into a circle, where the two are equal.
      // With half axes 10 and 5, the point 7.07 along and 3.54 up becomes (7.07, 7.07), which is
      // 45 degrees.
      const CDPoint l = ToLocalFrame(q, e.m_centre, sine, cosine);
      const double t = LineAngle(CDPoint(0.0, 0.0), CDPoint(l.x, -l.y / r));
      // An angle of about 0 counts as a full turn, so an arc that ends on the major axis does not
      // end before it starts.
      return std::fabs(t) < 1e-6 ? kTwoPi : t;
    };
    t1 = parameter(start);
    t2 = parameter(end);
    // The end must not be smaller than the start. From 270 to 90 degrees becomes -90 to 90; a
    // start on the axis, taken as 360 above, goes back to 0 when the end is 180.
    if (t2 < t1) t1 -= kTwoPi;
  }
  P() << " 40\n" << F10{r} << "\n 41\n" << F10{t1} << "\n 42\n" << F10{t2} << "\n";
  return Emit();
}

bool CDxfTextWriter::Run::Hatch(const CFigFill& fill) {
  Open("HATCH") << " 10\n0.0\n 20\n0.0\n 30\n0.0\n 210\n0.0\n 220\n0.0\n 230\n1.0\n";
  // A fill needs at least one region: the pattern is read from the first one, and a fill without
  // any makes the whole write fail.
  if (!Emit() || fill.m_regions.empty()) return false;
  // One HATCH has one pattern, so that of the first region holds for all loops.
  const int pattern = fill.m_regions.front().m_pattern.GetKind();
  const std::string& name = dxf::HatchPatternName(pattern);
  if (name == "SOLID")
    P() << " 2\nSOLID\n 70\n1\n 71\n0\n";
  else
    P() << " 2\n" << name << "\n 70\n0\n 71\n0\n";
  P() << " 91\n" << fill.GetRegionCount() << "\n";
  if (!Emit()) return false;
  for (const CFillLoop& loop : fill.m_regions) {
    const std::size_t m = loop.m_points.size();
    // The loop is written as straight edges. Group 93 counts them, and there are as many edges as
    // points.
    P() << " 92\n1\n 93\n" << static_cast<long>(m) << "\n";
    for (std::size_t j = 0; j < m; ++j) {
      P() << " 72\n1\n";
      Point(" 10\n", "\n 20\n", loop.m_points[j]) << "\n";
      // The remainder leads the last edge back to the first point: with 4 points, edge 3 runs from
      // point 3 to point 0.
      Point(" 11\n", "\n 21\n", loop.m_points[(j + 1) % m]) << "\n";
    }
    P() << " 97\n0\n";
    if (!Emit()) return false;
  }
  // Must follow the last loop, as it holds the groups a HATCH has after its boundaries.
  return Put(dxf::HatchPatternData(pattern));
}

bool CDxfTextWriter::Run::Image() {
  const double px = raster_->mmPerPixelX, py = raster_->mmPerPixelY;
  // Size in pixels: 210 mm at 0.1 mm a pixel are 2100. The clip rectangle below runs from -0.5 to
  // size - 0.5, since whole numbers are the centres of pixels.
  const double w = raster_->widthMm / px, h = raster_->heightMm / py;
  // The raster carries a fixed handle, unlike the other entities, because its reactor object in
  // OBJECTS points back to it.
  P() << "  0\nIMAGE\n  5\n"
      << Hex{kHandleImage} << "\n100\nAcDbEntity\n  8\n"
      << (p_.CNVTYPE == 0 ? std::string("LAYER1") : DocLayerName(0)) << "\n 92\n        140\n310\n"
      << "8C0000000100000084000000060000000500000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000"
      << "\n310\n00000000000000000000000000\n100\nAcDbRasterImage\n 90\n        0\n"
      << " 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n"
      << F6{px} << "\n 21\n0.0\n 31\n0.0\n 12\n0.0\n 22\n"
      << F6{py} << "\n 32\n0.0\n 13\n"
      << F6{w} << "\n 23\n"
      << F6{h} << "\n340\n"
      << Hex{kHandleImageDef} << "\n360\n"
      << Hex{kHandleImageReactor}
      << "\n 70\n    15\n280\n     0\n281\n    50\n282\n    50\n283\n     0\n 71\n     1\n 91\n        2\n 14\n"
      << F6{-0.5} << "\n 24\n"
      << F6{-0.5} << "\n 14\n"
      << F6{w - 0.5} << "\n 24\n"
      << F6{h - 0.5} << "\n";
  return Emit();
}

// The root dictionary names the group dictionary (empty), the multiline styles with
// STANDARD, the raster variables and, with an image, the image dictionary. Every
// object names its owner.
bool CDxfTextWriter::Run::Objects() {
  // Names the owner twice, as reactor and as owner. It belongs right behind the handle of an
  // object and before its first subclass marker.
  auto reactors = [this](unsigned owner) {
    P() << "102\n{ACAD_REACTORS\n330\n" << Hex{owner} << "\n102\n}\n330\n" << Hex{owner} << "\n";
  };
  P() << "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\n"
      << Hex{kHandleRoot} << "\n330\n0\n100\nAcDbDictionary\n"
      << "  3\nACAD_GROUP\n350\n"
      << Hex{kHandleGroups} << "\n  3\nACAD_MLINESTYLE\n350\n"
      << Hex{kHandleMlineStyles} << "\n  3\nACAD_IMAGE_VARS\n350\n"
      << Hex{kHandleRasterVariables} << "\n";
  // Under the same condition as the dictionary itself further down, so that the root does not name
  // a handle that is not defined.
  if (image_) P() << "  3\nACAD_IMAGE_DICT\n350\n" << Hex{kHandleImageDict} << "\n";
  P() << "  0\nDICTIONARY\n  5\n" << Hex{kHandleGroups} << "\n";
  reactors(kHandleRoot);
  P() << "100\nAcDbDictionary\n  0\nDICTIONARY\n  5\n" << Hex{kHandleMlineStyles} << "\n";
  reactors(kHandleRoot);
  P() << "100\nAcDbDictionary\n  3\nSTANDARD\n350\n"
      << Hex{kHandleMlineStandard} << "\n  0\nMLINESTYLE\n  5\n"
      << Hex{kHandleMlineStandard} << "\n";
  reactors(kHandleMlineStyles);
  // A style of two lines, half a unit to either side of the middle.
  P() << "100\nAcDbMlineStyle\n  2\nSTANDARD\n 70\n     0\n  3\n\n 62\n   256\n 51\n90.0\n 52\n90.0\n 71\n     2\n"
         " 49\n0.5\n 62\n   256\n  6\nBYLAYER\n 49\n-0.5\n 62\n   256\n  6\nBYLAYER\n"
      << "  0\nRASTERVARIABLES\n  5\n"
      << Hex{kHandleRasterVariables} << "\n";
  reactors(kHandleRoot);
  P() << "100\nAcDbRasterVariables\n 90\n          0\n 70\n     1\n 71\n     1\n 72\n     0\n";
  // The three image records hold each other by handle: IMAGE names the definition and the reactor,
  // the definition names the reactor, and the reactor names the IMAGE. A changed handle has to
  // change in all of them.
  if (image_) {
    // The DXF holds no pixels, only a file name beside it. The bare name "plan" gives the key PLAN
    // and the file .\plan.tif, so the raster has to be stored under that name.
    const std::string name = BareName(target_);
    const double px = raster_->mmPerPixelX, py = raster_->mmPerPixelY;
    P() << "  0\nDICTIONARY\n  5\n" << Hex{kHandleImageDict} << "\n";
    reactors(kHandleRoot);
    P() << "100\nAcDbDictionary\n  3\n"
        << UpperAscii(name) << "\n350\n"
        << Hex{kHandleImageDef} << "\n"
        << "  0\nIMAGEDEF\n  5\n"
        << Hex{kHandleImageDef} << "\n102\n{ACAD_REACTORS\n330\n"
        << Hex{kHandleImageDict} << "\n330\n"
        << Hex{kHandleImageReactor} << "\n102\n}\n330\n"
        << Hex{kHandleImageDict} << "\n100\nAcDbRasterImageDef\n 90\n        0\n  1\n.\\" << name << ".tif\n 10\n"
        << F6{raster_->widthMm / px} << "\n 20\n"
        << F6{raster_->heightMm / py} << "\n 11\n"
        << F6{px} << "\n 21\n"
        << F6{py} << "\n280\n     1\n281\n     5\n"
        << "  0\nIMAGEDEF_REACTOR\n  5\n"
        << Hex{kHandleImageReactor} << "\n330\n"
        << Hex{kHandleImage} << "\n100\nAcDbRasterImageDefReactor\n 90\n        2\n330\n"
        << Hex{kHandleImage} << "\n";
  }
  P() << "  0\nENDSEC\n";
  return Emit();
}

CDxfTextWriter::CDxfTextWriter(const CnvParams& params) : m_params(params) {}

// Closes an attached stream as well, but the result is lost here; call Close to learn of a
// failure.
CDxfTextWriter::~CDxfTextWriter() {
  if (m_stream) std::fclose(m_stream);
}

// Returns 0 while a stream is held, without touching it. Otherwise an existing file is emptied at
// once, before anything is written. The stream is in text mode, so the platform decides how line
// ends are stored.
int CDxfTextWriter::Open(const char* path) {
  if (m_stream) return 0;
  std::FILE* f = std::fopen(qbase::NativePath(path).c_str(), "w");
  if (!f) {
    if (g_messageHook) g_messageHook(kDxfMessageCannotSave, "ファイルを保存することができません");
    return 0;
  }
  return Attach(f);
}

// On success the writer owns the stream and will close it. On 0 it stays with the caller.
int CDxfTextWriter::Attach(std::FILE* stream) {
  if (m_stream || !stream) return 0;
  m_stream = stream;
  return 1;
}

int CDxfTextWriter::Close() {
  if (!m_stream) return 0;
  // fclose flushes what stdio still holds, so a full disk may show up only here, after a write
  // that returned 1. The pointer is cleared either way, because a stream must not be closed twice.
  const int result = std::fclose(m_stream) == 0 ? 1 : 0;
  m_stream = nullptr;
  return result;
}

// Stored unchecked; Run uses the values only when m_scaleFlag is set and both are above zero.
void CDxfTextWriter::SetDrawingScale(int numerator, int denominator) {
  m_scaleNumerator = numerator;
  m_scaleDenominator = denominator;
}

int CDxfTextWriter::Write(const DxfWriteRecord& record) {
  if (!m_stream || !record.figures) return 0;
  Run run(*this, record.layers, *record.figures, record.pageWidth, record.pageHeight, record.raster, record.targetPath);
  return run.Execute();
}

int CDxfTextWriter::WriteDxfFile(std::span<const OutputLayer> layers, CFigGroup& figures, double pageWidth,
                                 double pageHeight) {
  if (!m_stream) return 0;
  // Run keeps a reference to the path, so it needs a named string that outlives it. A temporary
  // would be gone before Execute runs.
  const std::string noTarget;
  Run run(*this, layers, figures, pageWidth, pageHeight, nullptr, noTarget);
  return run.Execute();
}

}  // namespace quillarc
