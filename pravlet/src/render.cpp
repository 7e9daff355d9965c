#include "render.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "exchange/dxfdrawing.h"
#include "exchange/dxfengine.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/tempfiles.h"
#include "tessaly/tessaly.h"
#include "figures.h"
#include "quickread.h"
#include "support.h"

namespace pravlet {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::array<QRgb, 257> MakeColourTable() {
  std::array<QRgb, 257> t{};
  const QRgb first[10] = {qRgb(0, 0, 0),       qRgb(255, 0, 0),    qRgb(255, 255, 0), qRgb(0, 255, 0),
                          qRgb(0, 255, 255),   qRgb(0, 0, 255),    qRgb(255, 0, 255), qRgb(255, 255, 255),
                          qRgb(128, 128, 128), qRgb(192, 192, 192)};
  for (int i = 1; i < 10; ++i) t[i] = first[i];
  // 10 .. 249: 24 hues in steps of 15 degrees, five shades each, full and half saturated.
  const int values[5] = {255, 204, 153, 127, 76};
  for (int i = 10; i < 250; ++i) {
    const int hue = (i - 10) / 10 * 15, shade = (i % 10) / 2;
    const bool pale = i % 2 == 1;
    t[i] = QColor::fromHsv(hue, pale ? 127 : 255, values[shade]).rgb();
  }
  const int greys[6] = {51, 91, 132, 173, 214, 255};
  for (int i = 0; i < 6; ++i) t[250 + i] = qRgb(greys[i], greys[i], greys[i]);
  t[256] = qRgb(0, 0, 0);
  return t;
}

// The colours of the layers met so far in the drawing being read, by name.
std::map<std::string, int>& LayerColours() {
  static std::map<std::string, int> colours;
  return colours;
}

// The colour of a layer, negative when it is off; 7 for a layer without record.
int LayerColour(const std::string& layer) {
  auto& colours = LayerColours();
  auto it = colours.find(layer);
  if (it == colours.end()) {
    quillarc::DxfLayerRec rec;
    it = colours.insert({layer, quillarc::GetDxfLayer(layer, &rec) ? rec.colour : 7}).first;
  }
  return it->second;
}

// The colour an entity is drawn in: BYLAYER (256) takes its layer's, BYBLOCK (0) the
// colour of the reference whose block holds it (white at the top level); anything out
// of range is drawn in colour 7.
int ResolveColour(int colour, const std::string& layer, int byBlock) {
  if (colour == 256) colour = std::abs(LayerColour(layer));
  if (colour == 0) colour = byBlock;
  return colour;
}

// Points of the arc about c from angle a0 through a sweep (radians, anticlockwise when
// positive), at most step apart.
void AppendArc(std::vector<QPointF>* out, QPointF c, double r, double a0, double sweep, double step = kPi / 36) {
  const int n = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / step)));
  // Each point is the one before turned by the step: one sine and cosine for the arc.
  const double turnCos = std::cos(sweep / n), turnSin = std::sin(sweep / n);
  double dx = r * std::cos(a0), dy = r * std::sin(a0);
  out->reserve(out->size() + n + 1);
  for (int k = 0; k <= n; ++k) {
    out->push_back(c + QPointF(dx, dy));
    const double x = dx * turnCos - dy * turnSin;
    dy = dx * turnSin + dy * turnCos;
    dx = x;
  }
}

// The polyline's points with its bulge arcs, placed.
DisplayObject PolylineObject(const quillarc::DxfPolylineRec& p, const Affine& place, int colour) {
  DisplayObject o;
  o.colour = colour;
  o.closed = (p.flags & 1) != 0;
  const std::size_t n = p.vertices.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& v = p.vertices[i];
    const QPointF a(v.location.x, v.location.y);
    const bool last = i + 1 == n;
    if (v.bulge == 0 || (last && !o.closed)) {
      o.points.push_back(a);
      continue;
    }
    // The bulge arc to the next vertex: included angle 4 atan(b), anticlockwise for b > 0.
    const auto& w = p.vertices[last ? 0 : i + 1];
    const QPointF b(w.location.x, w.location.y);
    const double theta = 4 * std::atan(v.bulge);
    const double chord = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (chord == 0) {
      o.points.push_back(a);
      continue;
    }
    const double r = chord / (2 * std::sin(std::abs(theta) / 2));
    const QPointF mid = (a + b) / 2;
    const double d = std::sqrt(std::max(0.0, r * r - chord * chord / 4)) * (std::abs(theta) > kPi ? -1 : 1);
    const QPointF normal(-(b.y() - a.y()) / chord, (b.x() - a.x()) / chord);
    const QPointF c = mid + normal * (theta > 0 ? d : -d);
    const double a0 = std::atan2(a.y() - c.y(), a.x() - c.x());
    AppendArc(&o.points, c, r, a0, theta);
    if (!last) o.points.pop_back();
  }
  for (QPointF& q : o.points) q = place(q);
  return o;
}

// The family of a text style's font through the map (its big font's when its own is not
// mapped), by style name.
std::string StyleFamily(const FontMap& map, const std::string& style, std::map<std::string, std::string>* known) {
  auto it = known->find(style);
  if (it != known->end()) return it->second;
  quillarc::DxfStyleRec rec;
  std::string family;
  if (!map.empty() && quillarc::GetDxfStyle(style.empty() ? "STANDARD" : style, &rec)) {
    family = MappedFamily(map, rec.font);
    if (family.empty()) family = MappedFamily(map, rec.bigFont);
  }
  return known->emplace(style, family).first->second;
}

// Nested references end at this depth (the read's budget bounds the work before it).
constexpr int kDeepestBlock = 16;

// The entities of the drawing's ENTITIES list, or of a block drawn by a reference, as
// display objects: what a reference hands down to its block's items is the placement,
// the colour BYBLOCK stands for and the layer that items on layer "0" take.
class EntityReader {
 public:
  EntityReader(const FontMap& fonts, bool fillMode, ReadLimits limits, Drawing* out)
      : fonts_(fonts), fillMode_(fillMode), out_(out) {
    budget_.limits = limits;
  }

  struct Context {
    const std::string* block = nullptr;  // none: the ENTITIES list
    Affine place;
    int byBlock = 7;
    std::string layer;
    int depth = 0;
  };

  void Read(const Context& at) {
    using namespace quillarc;
    if (!budget_.Spend(out_)) return;
    const int n = at.block ? GetDxfBlockItemCount(*at.block) : GetDxfEntityCount();
    for (int i = 0; i < n && budget_.Spend(out_); ++i) {
      switch (at.block ? GetDxfBlockItemKind(i, *at.block) : GetDxfEntityKind(i)) {
        case kDxfLine: {
          DxfLineRec r;
          if (Get(i, at, &r, ReadDxfLine, ReadDxfBlockLine))
            out_->objects.push_back(
                Chain({at.place(r.start.x, r.start.y), at.place(r.end.x, r.end.y)}, false, Colour(r, at)));
          break;
        }
        case kDxfCircle: {
          DxfCircleRec r;
          if (Get(i, at, &r, ReadDxfCircle, ReadDxfBlockCircle) && r.radius > 0)
            AddPlacedArc(at.place, QPointF(r.centre.x, r.centre.y), r.radius, 0, 2 * kPi, true, Colour(r, at),
                         &out_->objects);
          break;
        }
        case kDxfArc: {
          DxfArcRec r;
          if (!Get(i, at, &r, ReadDxfArc, ReadDxfBlockArc) || !(r.radius > 0)) break;
          double sweep = std::fmod(r.endAngle - r.startAngle, 360.0);
          if (sweep <= 0) sweep += 360;
          AddPlacedArc(at.place, QPointF(r.centre.x, r.centre.y), r.radius, r.startAngle * kPi / 180, sweep * kPi / 180,
                       false, Colour(r, at), &out_->objects);
          break;
        }
        case kDxfPolyline: {
          DxfPolylineRec r;
          if (!Get(i, at, &r, ReadDxfPolyline, ReadDxfBlockPolyline)) break;
          if (r.flags & (16 | 64)) {
            std::vector<MeshVertex> vertices;
            vertices.reserve(r.vertices.size());
            for (const DxfVertexRec& v : r.vertices)
              vertices.push_back({QPointF(v.location.x, v.location.y), v.flags,
                                  {v.indexes[0], v.indexes[1], v.indexes[2], v.indexes[3]}});
            if (!AddMesh(r.flags, r.meshM, r.meshN, vertices, at.place, Colour(r, at), budget_.Room(*out_),
                         &out_->objects))
              out_->cut = true;
            break;
          }
          DisplayObject o = PolylineObject(r, at.place, Colour(r, at));
          if (o.points.size() >= 2) out_->objects.push_back(std::move(o));
          break;
        }
        case kDxfSolid:
        case kDxfTrace: {
          DxfSolidRec r;
          const bool solid = (at.block ? GetDxfBlockItemKind(i, *at.block) : GetDxfEntityKind(i)) == kDxfSolid;
          if (!(solid ? Get(i, at, &r, ReadDxfSolid, ReadDxfBlockSolid)
                      : Get(i, at, &r, ReadDxfTrace, ReadDxfBlockTrace)))
            break;
          // Corners 3 and 4 are crossed: the outline runs 1, 2, 4, 3.
          std::vector<QPointF> corners;
          for (int k : {0, 1, 3, 2}) corners.push_back(at.place(r.corners[k].x, r.corners[k].y));
          out_->objects.push_back(SolidObject(std::move(corners), fillMode_, Colour(r, at)));
          break;
        }
        case kDxf3dFace: {
          Dxf3dFaceRec r;
          if (!Get(i, at, &r, ReadDxf3dFace, ReadDxfBlock3dFace)) break;
          QPointF corners[4];
          for (int k = 0; k < 4; ++k) corners[k] = at.place(r.corners[k].x, r.corners[k].y);
          AddFace(corners, r.flags, Colour(r, at), &out_->objects);
          break;
        }
        case kDxfPoint: {
          DxfPointRec r;
          if (!Get(i, at, &r, ReadDxfPoint, ReadDxfBlockPoint)) break;
          const QPointF p = at.place(r.location.x, r.location.y);
          dots_.push_back(out_->objects.size());
          out_->objects.push_back(Chain({p, p}, false, Colour(r, at)));
          break;
        }
        case kDxfText: {
          DxfTextRec r;
          if (Get(i, at, &r, ReadDxfText, ReadDxfBlockText)) AddText(r, r.text, at);
          break;
        }
        case kDxfAttrib: {
          // An attribute shows its value unless it is invisible.
          DxfAttribRec r;
          if (Get(i, at, &r, ReadDxfAttrib, ReadDxfBlockAttrib) && !(r.flags & 1)) AddText(r, r.text, at);
          break;
        }
        case kDxfAttdef: {
          // An attribute definition shows its tag outside blocks only.
          DxfAttdefRec r;
          if (!at.block && Get(i, at, &r, ReadDxfAttdef, ReadDxfBlockAttdef) && !(r.flags & 1)) AddText(r, r.tag, at);
          break;
        }
        case kDxfInsert: {
          DxfInsertRec r;
          if (!Get(i, at, &r, ReadDxfInsert, ReadDxfBlockInsert, true) || at.depth >= kDeepestBlock) break;
          DxfBlockRec base;
          if (!ReadDxfBlockHead(r.block, &base)) break;
          Context inner = Inner(r, r.block, at);
          const int columns = std::clamp(r.columns, 1, 1000), rows = std::clamp(r.rows, 1, 1000);
          for (int row = 0; row < rows && !out_->cut; ++row)
            for (int column = 0; column < columns && !out_->cut; ++column) {
              inner.place = at.place * BlockPlacement(QPointF(r.insertion.x, r.insertion.y),
                                                      QPointF(base.base.x, base.base.y), r.xScale, r.yScale, r.rotation,
                                                      QPointF(column * r.columnSpacing, row * r.rowSpacing));
              Read(inner);
            }
          break;
        }
        case kDxfDimension: {
          // A dimension's block is drawn where it stands.
          DxfDimensionRec r;
          if (!Get(i, at, &r, ReadDxfDimension, ReadDxfBlockDimension, true) || at.depth >= kDeepestBlock) break;
          if (GetDxfBlockItemCount(r.block) > 0) Read(Inner(r, r.block, at));
          break;
        }
        default: break;
      }
    }
  }

  // The points' dots, by their indexes in the drawing's objects.
  const std::vector<std::size_t>& Dots() const { return dots_; }

 private:
  // Reads the entity; false when it cannot be read or its layer is off (a reference's
  // own layer does not hide the items of its block that lie on other layers).
  template <class Rec>
  static bool Get(int i, const Context& at, Rec* r, int (*top)(int, Rec*),
                  int (*inBlock)(int, const std::string&, Rec*), bool anyLayer = false) {
    if ((at.block ? inBlock(i, *at.block, r) : top(i, r)) == 0) return false;
    return anyLayer || LayerColour(Layer(*r, at)) >= 0;
  }

  // Items on layer "0" of a block take the reference's layer.
  static const std::string& Layer(const quillarc::DxfEntityHead& r, const Context& at) {
    return at.depth > 0 && r.layer == "0" ? at.layer : r.layer;
  }
  static int Colour(const quillarc::DxfEntityHead& r, const Context& at) {
    return ResolveColour(r.colour, Layer(r, at), at.byBlock);
  }

  // The context of the block's items under a reference (an insert or a dimension).
  static Context Inner(const quillarc::DxfEntityHead& r, const std::string& block, const Context& at) {
    return {&block, at.place, Colour(r, at), Layer(r, at), at.depth + 1};
  }

  void AddText(const quillarc::DxfTextRec& r, const std::string& text, const Context& at) {
    if (text.empty()) return;
    const QPointF alignment(r.alignment.x, r.alignment.y);
    out_->texts.push_back(SingleLineText(at.place, QPointF(r.insertion.x, r.insertion.y), &alignment, r.height,
                                         r.rotation, r.widthFactor, r.generation, r.hJustify, r.vJustify,
                                         quillarc::DxfTextShown(text, false),
                                         Colour(r, at)));
    out_->texts.back().family = StyleFamily(fonts_, r.style, &families_);
  }

  const FontMap& fonts_;
  const bool fillMode_;
  Drawing* out_;
  std::map<std::string, std::string> families_;
  std::vector<std::size_t> dots_;
  PreviewBudget budget_;
};

// A font family as texts are drawn in it, its measures per pixel of its size: the height
// of its capitals, of its small letters and the depth below the baseline of "p", taken
// at a large size without hinting, where they are exact.
struct FontMeasures {
  static constexpr int kPixels = 1000;
  explicit FontMeasures(const QString& family)
      : font(family.isEmpty() ? QFont() : QFont(family)), metrics(Sized(font)) {
    font.setHintingPreference(QFont::PreferNoHinting);
    if (metrics.capHeight() > 0) cap = metrics.capHeight() / kPixels;
    if (metrics.xHeight() > 0) xHeight = metrics.xHeight() / kPixels;
    if (const double p = metrics.tightBoundingRect(QStringLiteral("p")).bottom(); p > 0) descender = p / kPixels;
    widest = std::max(1.0, metrics.maxWidth() / kPixels);
  }
  // The text's length in ems, from its origin to the right end of its last character's
  // ink, as ezdxf measures it.
  double Ems(const QString& text) const {
    if (text.isEmpty()) return 0;
    return (metrics.horizontalAdvance(text) - metrics.rightBearing(text.back())) / kPixels;
  }

  QFont font;
  QFontMetricsF metrics;
  double cap = 0.7, xHeight = 0.5, descender = 0.2, widest = 1;

 private:
  static QFont Sized(QFont font) {
    font.setPixelSize(kPixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
  }
};

// The font measures of each family met, by family.
class FontsMet {
 public:
  const FontMeasures& Of(const std::string& family) {
    const QString name = QString::fromStdString(family);
    auto known = fonts_.find(name);
    if (known == fonts_.end()) known = fonts_.emplace(name, FontMeasures(name)).first;
    return known->second;
  }

 private:
  std::map<QString, FontMeasures> fonts_;
};

// Where a line of text stands in drawing units: the start of its baseline, its direction
// (degrees anticlockwise), the size of its em, its stretch along the baseline and its
// length, and the signs that mirror it along and across its baseline.
struct TextPlace {
  QPointF start;
  double angle = 0, em = 0, stretch = 1, length = 0;
  double along = 1, across = 1;
};

// The place of the text in the font, given its length in ems (FontMeasures::Ems; any
// value for a text at the start of its baseline, which needs none).
TextPlace PlaceText(const DisplayText& t, const FontMeasures& m, double ems) {
  TextPlace at{
      t.position, t.rotation, t.height / m.cap, t.widthFactor, 0, t.backward ? -1.0 : 1.0, t.upsideDown ? -1.0 : 1.0};
  int horizontal = t.horizontal;
  QPointF anchor = horizontal == 0 && t.vertical == 0 ? t.position : t.alignment;
  if (horizontal == 3 || horizontal == 5) {
    const QPointF run = t.alignment - t.position;
    const double length = std::hypot(run.x(), run.y());
    if (length > 0 && ems > 0) {
      at.angle = std::atan2(run.y(), run.x()) * 180 / kPi;
      anchor = (t.position + t.alignment) / 2;
      if (horizontal == 3) {
        at.em = length / ems;
        at.stretch = 1;
      } else {
        at.stretch = length / (ems * at.em);
      }
    } else {  // no run: at the start of its baseline
      horizontal = 0;
      anchor = t.position;
    }
  }
  at.length = ems * at.em * at.stretch;
  // From the anchor along the baseline and upwards to the baseline's start, mirrored
  // about the anchor.
  const double along = at.along * (horizontal == 0 ? 0 : horizontal == 2 ? -at.length : -at.length / 2);
  const double up = at.across * (horizontal == 4   ? -m.xHeight * at.em / 2
                                 : t.vertical == 1 ? m.descender * at.em
                                 : t.vertical == 2 ? -m.cap * at.em / 2
                                 : t.vertical == 3 ? -m.cap * at.em
                                                   : 0);
  const double r = at.angle * kPi / 180, c = std::cos(r), s = std::sin(r);
  at.start = anchor + QPointF(along * c - up * s, along * s + up * c);
  return at;
}

bool ValidExtents(const std::array<double, 3>& min, const std::array<double, 3>& max) {
  for (int k = 0; k < 2; ++k)
    if (!(min[k] <= max[k]) || std::abs(min[k]) >= 1e19 || std::abs(max[k]) >= 1e19) return false;
  return true;
}

// A filled area: its loops filled by the even-odd rule without outline; one that lies
// within a pixel sets that pixel.
template <class ToPixel, class SetPixel>
void PaintFill(const DisplayObject& o, const ToPixel& pixel, const SetPixel& setPixel, QPainter* painter, double scale,
               double left, double top) {
  const QPoint first = pixel(o.fill.front().empty() ? QPointF() : o.fill.front().front());
  bool one = true;
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (const auto& loop : o.fill) {
    if (loop.empty()) continue;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      one = one && pixel(loop[k]) == first;
      const QPointF at((loop[k].x() - left) * scale, (top - loop[k].y()) * scale);
      if (k == 0)
        path.moveTo(at);
      else
        path.lineTo(at);
    }
    path.closeSubpath();
  }
  if (one) {
    setPixel(first, o.colour);
    return;
  }
  painter->setCompositionMode(o.colour < 0 ? QPainter::RasterOp_SourceXorDestination
                                           : QPainter::CompositionMode_SourceOver);
  painter->fillPath(path, QColor(o.colour < 0 ? qRgb(255, 255, 255) : ColourFromIndex(o.colour)));
}

}  // namespace

const std::array<QRgb, 257>& ColourTable() {
  static const std::array<QRgb, 257> table = MakeColourTable();
  return table;
}

QRgb ColourFromIndex(int colour) { return ColourTable()[colour >= 1 && colour <= 256 ? colour : kFallbackColour]; }

bool IsDrawingFile(const std::string& path) {
  std::string ext = qbase::ExtensionOf(path);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (ext == ".dxf" || ext == ".dwg") && qbase::IsFile(path);
}

bool ReadDrawing(const std::string& path, Drawing* out, ReadLimits limits) {
  using namespace quillarc;
  *out = Drawing{};
  if (DxfDatabaseHeld()) FreeDxfDatabase();
  // The engine's import explodes block references up to limits made for an import; the
  // read's jobs may explode no more than the read may draw, so that references
  // multiplying past a preview's budget (which a damaged file may hide from the quick
  // read) end the read instead of filling memory for seconds.
  struct ReadExplodeLimits {
    explicit ReadExplodeLimits(ReadLimits limits) {
      setExplodeLimits(static_cast<long long>(limits.objects), static_cast<long long>(limits.visits));
    }
    ~ReadExplodeLimits() { setExplodeLimits(0, 0); }
  } explodeLimits(limits);
  if (!ConvertDxfThroughEngine(path, qbase::ProgramFolder(), qbase::TempFolder(), 0, 0)) {
    FreeDxfDatabase();
    return false;
  }
  DxfHeaderRec header;
  ReadDxfHeaderVariables(&header);
  LayerColours().clear();
  const FontMap fonts = LoadFontMap(qbase::FolderOf(path));
  EntityReader reader(fonts, header.Int("$FILLMODE") != 0, limits, out);
  reader.Read({});
  FreeDxfDatabase();
  // The header's extents (made relative to the insertion base by the reader) unless
  // they are missing, inverted or the engine's ±1e20; else those of the objects. The
  // engine's repair turns inverted extents round, which makes a box of two such
  // placeholders: whether they were inverted is told by the file's own header.
  auto min = header.Point("$EXTMIN"), max = header.Point("$EXTMAX");
  const auto base = header.Point("$INSBASE");
  for (int k = 0; k < 2; ++k) min[k] += base[k], max[k] += base[k];
  const bool defaults = min[0] == base[0] && min[1] == base[1] && max[0] == 100 + base[0] && max[1] == 100 + base[1];
  double written[2][2];
  const bool inverted = ReadHeaderExtents(path, written[0], written[1]) &&
                        (written[0][0] > written[1][0] || written[0][1] > written[1][1]);
  const bool given = !defaults && !inverted;
  FitToExtents(given ? min.data() : nullptr, given ? max.data() : nullptr, out);
  ShapePoints(header.Int("$PDMODE"), header.Real("$PDSIZE"), reader.Dots(), out);
  return true;
}

void FitToExtents(const double* min, const double* max, Drawing* out) {
  const bool header =
      min && max && ValidExtents({min[0], min[1], 0}, {max[0], max[1], 0}) && (max[0] > min[0] || max[1] > min[1]);
  // A drawing cut short has only part of its objects: its header's extents stand.
  if (header && out->cut) {
    out->hasExtents = true;
    out->extents = QRectF(QPointF(min[0], min[1]), QPointF(max[0], max[1]));
    return;
  }
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  auto take = [&](QPointF p) {
    x0 = std::min(x0, p.x()), y0 = std::min(y0, p.y()), x1 = std::max(x1, p.x()), y1 = std::max(y1, p.y());
  };
  for (const DisplayObject& o : out->objects) {
    for (QPointF p : o.points) take(p);
    for (const auto& loop : o.fill)
      for (QPointF p : loop) take(p);
    if (o.radius > 0) {  // the arc's points at every quarter turn it passes, and its ends
      std::vector<QPointF> arc;
      AppendArc(&arc, o.centre, o.radius, o.start, o.sweep, kPi / 2);
      for (QPointF p : arc) take(p);
    }
  }
  // The objects' own box: texts' boxes are estimates in families that may stand in for
  // theirs, so only the objects tell a header that leaves something out.
  const double ox0 = x0, oy0 = y0, ox1 = x1, oy1 = y1;
  // Texts by their boxes, from the bottom of their descenders to the top of their
  // capitals, in the default font where their families are not known yet. A text
  // whose box cannot reach beyond what is taken already is not measured.
  const bool fonts = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  FontsMet met;
  for (const DisplayText& t : out->texts) {
    const QPointF anchor = t.horizontal == 0 && t.vertical == 0 ? t.position : t.alignment;
    take(anchor);
    if (!fonts) continue;
    const FontMeasures& m = met.Of(t.family);
    if (t.horizontal != 3 && t.horizontal != 5) {
      const double widest = static_cast<double>(t.text.size()) * m.widest * std::max(1.0, t.widthFactor);
      const double reach = t.height / m.cap * (widest + 2);
      if (anchor.x() - reach >= x0 && anchor.x() + reach <= x1 && anchor.y() - reach >= y0 && anchor.y() + reach <= y1)
        continue;
    }
    const TextPlace at = PlaceText(t, m, m.Ems(QString::fromStdString(qbase::ToUtf8(t.text))));
    const double r = at.angle * kPi / 180;
    const QPointF along(std::cos(r), std::sin(r)), up(-along.y(), along.x());
    for (double a : {0.0, at.length * at.along})
      for (double u : {-m.descender * at.em * at.across, m.cap * at.em * at.across})
        take(at.start + along * a + up * u);
  }
  // The header's extents unless they are stale: leaving objects out, or much larger than
  // the drawing (written before it grew, moved or lost objects). Without fonts texts count
  // by their anchors only, too little to tell a header too large.
  if (header) {
    const double box[4] = {min[0], min[1], max[0], max[1]}, objects[4] = {ox0, oy0, ox1, oy1};
    const double all[4] = {x0, y0, x1, y1}, none[4] = {1, 1, 0, 0};
    if (quillarc::HeaderExtentsFit(box, objects, fonts || out->texts.empty() ? all : none)) {
      out->hasExtents = true;
      out->extents = QRectF(QPointF(min[0], min[1]), QPointF(max[0], max[1]));
      return;
    }
  }
  if (x0 <= x1) {
    out->hasExtents = true;
    out->extents = QRectF(QPointF(x0, y0), QPointF(x1, y1));
  }
}

namespace {

// A preview that leaves part of its drawing out says so in its lower left corner.
void NotePartial(QImage* image) {
  QPainter painter(image);
  QFont font;
  font.setPixelSize(std::clamp(image->height() / 8, 8, 16));
  painter.setFont(font);
  painter.setPen(QColor(ColourFromIndex(1)));
  painter.drawText(QRectF(2, 0, image->width() - 4, image->height() - 2), Qt::AlignLeft | Qt::AlignBottom,
                   QString::fromUtf16(u"一部のみ表示"));
}

QImage PaintFitted(const Drawing& drawing, int width, int height, bool tableBackground);

}  // namespace

QImage PaintDrawing(const Drawing& drawing, int width, int height, bool tableBackground) {
  if (width < 1 || height < 1) return {};
  QImage image = PaintFitted(drawing, width, height, tableBackground);
  if (drawing.cut || drawing.partial) NotePartial(&image);
  return image;
}

namespace {

QImage PaintFitted(const Drawing& drawing, int width, int height, bool tableBackground) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(tableBackground ? ColourFromIndex(256) : qRgb(255, 255, 255));
  if (!drawing.hasExtents) return image;
  // Fit: the view height is the extents' height when the bitmap is at least as wide in
  // proportion, else the height the extents' width needs; a zero extent takes the other
  // axis, and a single point is shown at one unit per pixel.
  const double w = drawing.extents.width(), h = drawing.extents.height();
  double viewHeight = (static_cast<double>(width) * h >= w * height) ? h : w * height / width;
  if (!(viewHeight > 0)) viewHeight = height;
  const double scale = height / viewHeight;
  // Pixel (i, j) covers the view from left + i / scale and top - j / scale on; the far
  // edge of the extents falls on the last pixel.
  const double left = drawing.extents.center().x() - width / (2 * scale);
  const double top = drawing.extents.center().y() + height / (2 * scale);
  auto pixel = [&](QPointF p) {
    int x = static_cast<int>(std::floor((p.x() - left) * scale + 1e-9));
    int y = static_cast<int>(std::floor((top - p.y()) * scale + 1e-9));
    if (x == width) x = width - 1;
    if (y == height) y = height - 1;
    return QPoint(x, y);
  };
  // An object that lies within one pixel is that pixel, set straight in the image: most
  // objects of a large drawing in a small picture are, and the painter's cost per call
  // would outweigh everything else.
  QRgb* const bits = reinterpret_cast<QRgb*>(image.bits());
  const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  const std::array<QRgb, 257>& table = ColourTable();
  auto setPixel = [&](QPoint p, int colour) {
    if (p.x() < 0 || p.y() < 0 || p.x() >= width || p.y() >= height) return;
    QRgb& at = bits[p.y() * stride + p.x()];
    at = colour < 0 ? (at ^ 0xFFFFFFu) | 0xFF000000u : table[colour >= 1 && colour <= 256 ? colour : kFallbackColour] | 0xFF000000u;
  };
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  int penColour = -2;  // none yet
  std::vector<QPoint> points;
  for (const DisplayObject& o : drawing.objects) {
    if (o.radius > 0) {
      const QPoint low = pixel(o.centre + QPointF(-o.radius, o.radius));
      if (low == pixel(o.centre + QPointF(o.radius, -o.radius))) {
        setPixel(low, o.colour);
        continue;
      }
    } else {
      // A filled area, then its outline when it has one.
      if (!o.fill.empty()) {
        PaintFill(o, pixel, setPixel, &painter, scale, left, top);
        penColour = -2;
      }
      if (o.points.empty()) continue;
    }
    points.clear();
    if (o.radius > 0) {
      // Chords of about two pixels, at least eight to a full turn.
      const double pixels = o.radius * scale * std::abs(o.sweep);
      const double step = std::max(std::abs(o.sweep) / std::max(2.0, pixels / 2), kPi / 180);
      std::vector<QPointF> arc;
      AppendArc(&arc, o.centre, o.radius, o.start, o.sweep, std::min(step, kPi / 4));
      for (QPointF p : arc) points.push_back(pixel(p));
    } else {
      points.reserve(o.points.size() + 1);
      for (QPointF p : o.points) points.push_back(pixel(p));
    }
    if (o.radius > 0 && o.closed) points.pop_back();  // the full turn ends where it began
    if (o.closed) points.push_back(points.front());
    // A chain whose points fall on one pixel or on touching ones is those pixels: what
    // the painter's line through them with its end pixel gives. In exclusive-or only a
    // single pixel is taken so, for a pixel set twice would clear itself.
    bool touching = true, one = true;
    for (std::size_t k = 1; k < points.size() && touching; ++k) {
      const QPoint step = points[k] - points[k - 1];
      touching = std::abs(step.x()) <= 1 && std::abs(step.y()) <= 1;
      one = one && points[k] == points[0];
    }
    if (one || (touching && o.colour >= 0)) {
      for (std::size_t k = 0; k < (one ? 1 : points.size()); ++k) setPixel(points[k], o.colour);
      continue;
    }
    if (o.colour != penColour) {
      QPen pen(QColor(o.colour < 0 ? qRgb(255, 255, 255) : ColourFromIndex(o.colour)));
      pen.setCosmetic(true);
      pen.setWidth(1);
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.setCompositionMode(o.colour < 0 ? QPainter::RasterOp_SourceXorDestination
                                              : QPainter::CompositionMode_SourceOver);
      penColour = o.colour;
    }
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    if (!o.closed) painter.drawPoint(points.back());  // the end pixel is set as well
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  FontsMet fonts;
  QFont font;
  const QFont* fontOf = nullptr;  // the family the painter's font is of
  for (const DisplayText& t : drawing.texts) {
    // Texts whose capitals are below two pixels would show as specks; an aligned text
    // takes its height from its length.
    if (!(t.height * scale >= 2) && t.horizontal != 3) continue;
    const FontMeasures& m = fonts.Of(t.family);
    const QString shown = QString::fromStdString(qbase::ToUtf8(t.text));
    const TextPlace at = PlaceText(t, m, t.horizontal == 0 && t.vertical == 0 ? 0 : m.Ems(shown));
    const double em = at.em * scale;
    if (!(em * m.cap >= 2)) continue;
    // The font is drawn at the nearest whole pixel size and scaled to the exact one.
    const int pixels = std::max(1, static_cast<int>(std::lround(em)));
    if (fontOf != &m.font || font.pixelSize() != pixels) {
      font = m.font;
      font.setPixelSize(pixels);
      fontOf = &m.font;
      painter.setFont(font);
    }
    painter.setPen(QColor(ColourFromIndex(t.colour)));
    painter.save();
    painter.translate((at.start.x() - left) * scale, (top - at.start.y()) * scale);
    painter.rotate(-at.angle);
    painter.scale(at.along * at.stretch * em / pixels, at.across * em / pixels);
    painter.drawText(QPointF(0, 0), shown);
    painter.restore();
  }
  return image;
}

}  // namespace

bool ReadDrawingForPreview(const std::string& path, Drawing* out) {
  std::string ext = qbase::ExtensionOf(path);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  QuickDrawing quick;
  if (ext != ".dxf" || !ReadDrawingQuickly(path, &quick)) return ReadDrawing(path, out);
  // References that multiply past the preview's budget would be expanded whole by the
  // engine's read: the quick read's part of the drawing is shown instead.
  if (qbase::FileSize(path).value_or(0) < kQuickPreviewBytes && !quick.drawing.cut) return ReadDrawing(path, out);
  const FontMap fonts = LoadFontMap(qbase::FolderOf(path));
  std::map<std::string, std::string> families;
  for (std::size_t i = 0; i < quick.drawing.texts.size() && !fonts.empty(); ++i) {
    std::string style = quick.styles[i];
    for (char& c : style) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = families.find(style);
    if (it == families.end()) {
      std::string family;
      if (auto f = quick.styleFonts.find(style); f != quick.styleFonts.end()) {
        family = MappedFamily(fonts, f->second.first);
        if (family.empty()) family = MappedFamily(fonts, f->second.second);
      }
      it = families.emplace(style, family).first;
    }
    quick.drawing.texts[i].family = it->second;
  }
  *out = std::move(quick.drawing);
  return true;
}

QImage RenderDrawingBitmap(const std::string& path, int width, int height, bool tableBackground, Purpose purpose,
                           ReadLimits outputLimits) {
  if (width < 1 || height < 1) return {};
  Drawing drawing;
  if (purpose == Purpose::kPreview) {
    if (!ReadDrawingForPreview(path, &drawing)) return {};
    return PaintDrawing(drawing, width, height, tableBackground);
  }
  // An output is no preview: a picture of part of the drawing would pass for the whole.
  if (!ReadDrawing(path, &drawing, outputLimits) || drawing.cut) return {};
  return PaintDrawing(drawing, width, height, tableBackground);
}

}  // namespace pravlet
