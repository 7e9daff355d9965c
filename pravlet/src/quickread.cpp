#include "quickread.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "qbase/files.h"

namespace pravlet {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Block references nest at most this deep, and a drawing gives at most this many
// objects: a file whose blocks refer to each other many times over cannot make the
// preview run without end.
constexpr int kDeepestBlock = 16;
constexpr std::size_t kMostObjects = 4'000'000;

std::string_view Trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

// Plain decimals of at most 15 digits, as DXF writers mostly write them, are read
// directly: the digits as a whole number are exact, and so is one division by a power
// of ten up to 10^22, which gives the same correctly rounded value as from_chars.
bool PlainDecimal(std::string_view v, double* out) {
  static constexpr double kTens[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !v.empty() && v[0] == '-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  int count = 0, fraction = -1;
  for (; i < v.size(); ++i) {
    const char c = v[i];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<unsigned>(c - '0');
      ++count;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (count == 0 || count > 15) return false;
  const double d = static_cast<double>(digits) / kTens[std::max(fraction, 0)];
  *out = negative ? -d : d;
  return true;
}

double Real(std::string_view v) {
  v = Trimmed(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  double d = 0;
  if (PlainDecimal(v, &d)) return d;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
  return r.ec == std::errc() && std::isfinite(d) ? d : 0.0;
}

int Int(std::string_view v) {
  const double d = Real(v);
  return d > -2e9 && d < 2e9 ? static_cast<int>(d) : 0;
}

std::string Upper(std::string_view v) {
  std::string s(v);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The group pairs of DXF text: a code line and a value line each.
class Groups {
 public:
  explicit Groups(std::string_view text) : text_(text) {}
  // False at the end of the text or at a code line that holds no number.
  bool Next(int* code, std::string_view* value) {
    if (at_ >= text_.size()) return false;
    int c = 0;
    if (!ShortCode(&c)) {
      std::string_view line;
      Line(&line);
      if (!Code(Trimmed(line), &c)) {
        bad_ = true;
        return false;
      }
    }
    if (!Line(value)) return false;
    if (!value->empty() && value->back() == '\r') value->remove_suffix(1);
    *code = c;
    return true;
  }
  bool Bad() const { return bad_; }

 private:
  // The common code line, a few digits between blanks, read in place up to its line
  // end; false (nothing taken) for any other.
  bool ShortCode(int* code) {
    const char* p = text_.data() + at_;
    const char* const end = text_.data() + text_.size();
    while (p < end && *p == ' ') ++p;
    int c = 0, digits = 0;
    for (; p < end && *p >= '0' && *p <= '9' && digits < 6; ++p, ++digits) c = c * 10 + (*p - '0');
    if (digits == 0) return false;
    while (p < end && (*p == ' ' || *p == '\r')) ++p;
    if (p == end || *p != '\n') return false;
    *code = c;
    at_ = static_cast<std::size_t>(p - text_.data()) + 1;
    return true;
  }
  // Any other code line: a whole number and nothing else.
  static bool Code(std::string_view line, int* code) {
    const auto r = std::from_chars(line.data(), line.data() + line.size(), *code);
    return r.ec == std::errc() && r.ptr == line.data() + line.size();
  }
  bool Line(std::string_view* out) {
    if (at_ >= text_.size()) return false;
    const void* nl = std::memchr(text_.data() + at_, '\n', text_.size() - at_);
    const std::size_t end = nl ? static_cast<const char*>(nl) - text_.data() : text_.size();
    *out = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }
  std::string_view text_;
  std::size_t at_ = 0;
  bool bad_ = false;
};

enum Kind { kNone, kLine, kCircle, kArc, kPolyline, kVertex, kLwPolyline, kSolid, kTrace, kText, kAttrib, kInsert,
            kDimension, kSeqend };

Kind KindOf(std::string_view name) {
  static const std::unordered_map<std::string_view, Kind> kinds = {
      {"LINE", kLine},         {"CIRCLE", kCircle}, {"ARC", kArc},     {"POLYLINE", kPolyline},
      {"VERTEX", kVertex},     {"LWPOLYLINE", kLwPolyline},            {"SOLID", kSolid},
      {"TRACE", kTrace},       {"TEXT", kText},     {"ATTRIB", kAttrib}, {"INSERT", kInsert},
      {"DIMENSION", kDimension}, {"SEQEND", kSeqend}};
  const auto it = kinds.find(Trimmed(name));
  return it == kinds.end() ? kNone : it->second;
}

struct Vertex {
  double x = 0, y = 0, bulge = 0;
};

// One entity as read: the values of the groups the preview uses.
struct Entity {
  Kind kind = kNone;
  std::string layer = "0";
  int colour = 256;
  double p[4][2] = {};        // groups 10/20 .. 13/23
  bool has13 = false;
  double r40 = 0, r41 = 1, r42 = 0, r44 = 0, r45 = 0, a50 = 0, a51 = 0, z230 = 1;
  bool has42 = false;
  int flags = 0, i71 = 1;
  std::string text, style, block;
  std::vector<Vertex> vertices;  // of a polyline (its VERTEX entities) or a light polyline
};

void Take(Entity* e, int code, std::string_view v) {
  switch (code) {
    case 8: e->layer = std::string(Trimmed(v)); break;
    case 62: e->colour = Int(v); break;
    case 10: case 11: case 12: case 13:
      if (e->kind == kLwPolyline && code == 10) {
        e->vertices.push_back({Real(v), 0, 0});
        break;
      }
      e->p[code - 10][0] = Real(v);
      e->has13 |= code == 13;
      break;
    case 20: case 21: case 22: case 23:
      if (e->kind == kLwPolyline && code == 20) {
        if (!e->vertices.empty()) e->vertices.back().y = Real(v);
        break;
      }
      e->p[code - 20][1] = Real(v);
      break;
    case 40: e->r40 = Real(v); break;
    case 41: e->r41 = Real(v); break;
    case 42:
      if (e->kind == kLwPolyline) {
        if (!e->vertices.empty()) e->vertices.back().bulge = Real(v);
      } else {
        e->r42 = Real(v);
        e->has42 = true;
      }
      break;
    case 44: e->r44 = Real(v); break;
    case 45: e->r45 = Real(v); break;
    case 50: e->a50 = Real(v); break;
    case 51: e->a51 = Real(v); break;
    case 230: e->z230 = Real(v); break;
    case 70: e->flags = Int(v); break;
    case 71: e->i71 = Int(v); break;
    case 1: e->text = std::string(v); break;
    case 7: e->style = std::string(Trimmed(v)); break;
    case 2: e->block = std::string(Trimmed(v)); break;
    default: break;
  }
}

// x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  QPointF operator()(double x, double y) const { return {a * x + b * y + c, d * x + e * y + f}; }
  Affine operator*(const Affine& o) const {
    return {a * o.a + b * o.d, a * o.b + b * o.e, a * o.c + b * o.f + c,
            d * o.a + e * o.d, d * o.b + e * o.e, d * o.c + e * o.f + f};
  }
  static Affine Move(double x, double y) { return {1, 0, x, 0, 1, y}; }
  static Affine Turn(double degrees) {
    const double r = degrees * kPi / 180, cs = std::cos(r), sn = std::sin(r);
    return {cs, -sn, 0, sn, cs, 0};
  }
  static Affine Scale(double x, double y) { return {x, 0, 0, 0, y, 0}; }
  double Det() const { return a * e - b * d; }
  // Whether circles stay circles (a turn and one scale, mirrored or not).
  bool Similar() const {
    const double s1 = a * a + d * d, s2 = b * b + e * e;
    return std::abs(s1 - s2) <= 1e-9 * std::max(s1, s2) && std::abs(a * b + d * e) <= 1e-9 * std::max(s1, s2);
  }
};

enum Section { kNoSection, kBetween, kHeader, kTables, kBlocks, kEntities, kOtherSection };

Section SectionOf(std::string_view name) {
  return name == "HEADER" ? kHeader : name == "TABLES" ? kTables : name == "BLOCKS" ? kBlocks
         : name == "ENTITIES" ? kEntities : kOtherSection;
}

class Reader {
 public:
  explicit Reader(QuickDrawing* out) : out_(out) {}

  bool Read(std::string_view text) {
    Groups groups(text);
    int code = 0;
    std::string_view value;
    // The section being read: none until a section names itself.
    Section section = kNoSection;
    bool sawEof = false, sawEntities = false;
    Entity entity;
    std::string table, blockName;
    double base[2] = {0, 0};
    std::string recordName;
    int recordColour = 7;
    std::string recordFont, recordBigFont;
    std::string headerVar;
    bool inRecord = false;
    for (bool more = groups.Next(&code, &value); more; more = groups.Next(&code, &value)) {
      if (code == 0) {
        const std::string_view name = Trimmed(value);
        if (section == kEntities || section == kBlocks) Finish(&entity, section == kBlocks ? &blockName : nullptr);
        if (inRecord) EndRecord(table, recordName, recordColour, recordFont, recordBigFont);
        inRecord = false;
        if (name == "SECTION") {
          section = kNoSection;
          continue;
        }
        if (name == "ENDSEC") {
          if (section == kEntities) Flush(nullptr);
          section = kBetween;
          continue;
        }
        if (name == "EOF") {
          sawEof = true;
          break;
        }
        if (section == kTables) {
          if (name == "TABLE" || name == "ENDTAB") {
            table.clear();
            continue;
          }
          inRecord = true;
          recordName.clear();
          recordColour = 7;
          recordFont.clear();
          recordBigFont.clear();
          continue;
        }
        if (section == kBlocks) {
          if (name == "BLOCK") {
            blockName.clear();
            base[0] = base[1] = 0;
            inBlockHead_ = true;
            continue;
          }
          if (name == "ENDBLK") {
            Flush(&blockName);
            inBlockHead_ = false;
            blockName.clear();
            continue;
          }
          inBlockHead_ = false;
        }
        if (section == kEntities || section == kBlocks) {
          entity = Entity{};
          entity.kind = KindOf(name);
        }
        continue;
      }
      if (section == kNoSection && code == 2) {
        section = SectionOf(Trimmed(value));
        sawEntities |= section == kEntities;
        continue;
      }
      if (section == kHeader) {
        TakeHeader(code, value, &headerVar);
      } else if (section == kTables) {
        if (!inRecord && code == 2) table = std::string(Trimmed(value));
        if (!inRecord) continue;
        if (code == 2) recordName = std::string(Trimmed(value));
        if (code == 62) recordColour = Int(value);
        if (code == 3) recordFont = std::string(Trimmed(value));
        if (code == 4) recordBigFont = std::string(Trimmed(value));
      } else if (section == kBlocks && inBlockHead_) {
        if (code == 2) {
          blockName = Upper(Trimmed(value));
          blocks_[blockName].base[0] = base[0];
          blocks_[blockName].base[1] = base[1];
        }
        if (code == 10 || code == 20) {
          base[code == 10 ? 0 : 1] = Real(value);
          if (!blockName.empty()) blocks_[blockName].base[code == 10 ? 0 : 1] = Real(value);
        }
      } else if ((section == kEntities || section == kBlocks) && entity.kind != kNone) {
        Take(&entity, code, value);
      }
    }
    if (groups.Bad() || (!sawEof && !sawEntities)) return false;
    if (section == kEntities) {
      Finish(&entity, nullptr);
      Flush(nullptr);
    }
    return true;
  }

  bool HeaderExtents(double min[2], double max[2]) const {
    if (!extMin_ || !extMax_) return false;
    for (int k = 0; k < 2; ++k) min[k] = min_[k], max[k] = max_[k];
    return true;
  }

 private:
  struct Block {
    double base[2] = {0, 0};
    std::vector<Entity> items;
  };
  // What a block reference hands down: the placement, the colour BYBLOCK stands for and
  // the layer its items on layer "0" take.
  struct Context {
    Affine place;
    int byBlock = 7;
    std::string layer;
    int depth = 0;
  };

  void TakeHeader(int code, std::string_view value, std::string* variable) {
    if (code == 9) {
      *variable = std::string(Trimmed(value));
      return;
    }
    double* target = *variable == "$EXTMIN" ? min_ : *variable == "$EXTMAX" ? max_ : nullptr;
    if (!target || (code != 10 && code != 20)) return;
    target[code == 10 ? 0 : 1] = Real(value);
    (*variable == "$EXTMIN" ? extMin_ : extMax_) = true;
  }

  void EndRecord(const std::string& table, const std::string& name, int colour, const std::string& font,
                 const std::string& bigFont) {
    if (name.empty()) return;
    if (table == "LAYER") {
      layers_.emplace(Upper(name), colour);
      lastLayer_ = "\n";
    }
    if (table == "STYLE") out_->styleFonts.emplace(Upper(name), std::make_pair(font, bigFont));
  }

  // An entity whose groups are all read: a polyline gathers its vertices until SEQEND;
  // in a block it is kept for the references, else it is drawn.
  void Finish(Entity* e, const std::string* block) {
    if (e->kind == kNone) return;
    if (e->kind == kVertex) {
      if (polyline_) polyline_->vertices.push_back({e->p[0][0], e->p[0][1], e->r42});
      e->kind = kNone;
      return;
    }
    if (e->kind == kSeqend) {
      if (polyline_) Place(std::move(*polyline_), block);
      polyline_.reset();
      e->kind = kNone;
      return;
    }
    Flush(block);  // a polyline without SEQEND ends at the next entity
    if (e->kind == kPolyline) {
      polyline_ = std::make_unique<Entity>(std::move(*e));
    } else {
      Place(std::move(*e), block);
    }
    e->kind = kNone;
  }

  void Flush(const std::string* block) {
    if (!polyline_) return;
    Place(std::move(*polyline_), block);
    polyline_.reset();
  }

  void Place(Entity&& e, const std::string* block) {
    if (block) {
      if (!block->empty()) blocks_[*block].items.push_back(std::move(e));
      return;
    }
    Draw(e, Context{});
  }

  // Entities come in runs on one layer: the last layer asked for is remembered.
  int LayerColour(const std::string& layer) {
    if (layer == lastLayer_) return lastLayerColour_;
    const auto it = layers_.find(Upper(layer));
    lastLayer_ = layer;
    lastLayerColour_ = it == layers_.end() ? 7 : it->second;
    return lastLayerColour_;
  }

  int Colour(const Entity& e, const std::string& layer, const Context& at) {
    int colour = e.colour;
    if (colour == 256) colour = std::abs(LayerColour(layer));
    if (colour == 0) colour = at.byBlock;
    return std::abs(colour);
  }

  void Draw(const Entity& e, const Context& at) {
    if (out_->drawing.objects.size() + out_->drawing.texts.size() >= kMostObjects) return;
    const std::string& layer = at.depth > 0 && e.layer == "0" ? at.layer : e.layer;
    const bool layerOff = LayerColour(layer) < 0;
    // Entities in object coordinates with the extrusion (0, 0, -1) are mirrored in x.
    const Affine place = e.z230 < 0 && e.kind != kLine ? at.place * Affine::Scale(-1, 1) : at.place;
    const int colour = Colour(e, layer, at);
    Drawing& d = out_->drawing;
    switch (e.kind) {
      case kLine:
        if (layerOff) break;
        d.objects.push_back(Chain({place(e.p[0][0], e.p[0][1]), place(e.p[1][0], e.p[1][1])}, false, colour));
        break;
      case kCircle:
      case kArc: {
        if (layerOff || !(e.r40 > 0)) break;
        double start = 0, sweep = 2 * kPi;
        if (e.kind == kArc) {
          double degrees = std::fmod(e.a51 - e.a50, 360.0);
          if (degrees <= 0) degrees += 360;
          start = e.a50 * kPi / 180;
          sweep = degrees * kPi / 180;
        }
        AddArc(place, e.p[0][0], e.p[0][1], e.r40, start, sweep, e.kind == kCircle, colour);
        break;
      }
      case kPolyline:
        if (layerOff || (e.flags & (16 | 64))) break;
        AddPolyline(place, e.vertices, (e.flags & 1) != 0, colour);
        break;
      case kLwPolyline:
        if (layerOff) break;
        AddPolyline(place, e.vertices, (e.flags & 1) != 0, colour);
        break;
      case kSolid:
      case kTrace: {
        const double* c3 = e.has13 ? e.p[3] : e.p[2];
        // Corners 3 and 4 are crossed: the outline runs 1, 2, 4, 3.
        d.objects.push_back(Chain({place(e.p[0][0], e.p[0][1]), place(e.p[1][0], e.p[1][1]), place(c3[0], c3[1]),
                                   place(e.p[2][0], e.p[2][1])},
                                  true, colour));
        break;
      }
      case kText:
      case kAttrib: {
        if (layerOff || e.text.empty() || (e.kind == kAttrib && (e.flags & 1))) break;
        const double scale = std::sqrt(std::abs(place.Det()));
        const double turn = std::atan2(place.d, place.a) * 180 / kPi;
        d.texts.push_back({place(e.p[0][0], e.p[0][1]), e.r40 * scale, e.a50 + turn, e.r41 > 0 ? e.r41 : 1.0, e.text,
                           colour, {}});
        out_->styles.push_back(e.style.empty() ? "STANDARD" : e.style);
        break;
      }
      case kInsert:
      case kDimension: {
        if (e.block.empty() || at.depth >= kDeepestBlock) break;
        const auto it = blocks_.find(Upper(e.block));
        if (it == blocks_.end()) break;
        const Block& b = it->second;
        Context inner{place, colour, layer, at.depth + 1};
        if (e.kind == kDimension) {  // a dimension's block is drawn where it stands
          DrawBlock(b, inner);
          break;
        }
        const int columns = std::clamp(e.flags, 1, 1000), rows = std::clamp(e.i71, 1, 1000);
        const Affine turned = place * Affine::Move(e.p[0][0], e.p[0][1]) * Affine::Turn(e.a50);
        const double yScale = e.has42 && e.r42 != 0 ? e.r42 : 1;
        const Affine scaled = Affine::Scale(e.r41 == 0 ? 1 : e.r41, yScale) *
                              Affine::Move(-b.base[0], -b.base[1]);
        for (int row = 0; row < rows; ++row)
          for (int column = 0; column < columns; ++column) {
            inner.place = turned * Affine::Move(column * e.r44, row * e.r45) * scaled;
            DrawBlock(b, inner);
          }
        break;
      }
      default: break;
    }
  }

  void DrawBlock(const Block& b, const Context& at) {
    for (const Entity& item : b.items) Draw(item, at);
  }

  // A circle or an arc (radians, anticlockwise) of the block or the drawing: kept as an
  // arc where the placement keeps circles round, else as a chain of points.
  void AddArc(const Affine& place, double cx, double cy, double r, double start, double sweep, bool full,
              int colour) {
    Drawing& d = out_->drawing;
    if (place.Similar()) {
      const double scale = std::sqrt(std::abs(place.Det())), turn = std::atan2(place.d, place.a);
      const bool mirrored = place.Det() < 0;
      d.objects.push_back({{}, full, colour, place(cx, cy), r * scale, mirrored ? turn - start : turn + start,
                           mirrored ? -sweep : sweep});
      return;
    }
    DisplayObject o;
    o.colour = colour;
    o.closed = full;
    const int n = std::max(8, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 36))));
    for (int k = 0; k <= n - (full ? 1 : 0); ++k) {
      const double a = start + sweep * k / n;
      o.points.push_back(place(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    d.objects.push_back(std::move(o));
  }

  // A polyline with its bulges: each bulge arc to the next vertex (included angle
  // 4 atan(b), anticlockwise for b > 0) cut into points.
  void AddPolyline(const Affine& place, const std::vector<Vertex>& v, bool closed, int colour) {
    DisplayObject o;
    o.colour = colour;
    o.closed = closed;
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) {
      const bool last = i + 1 == n;
      if (v[i].bulge == 0 || (last && !closed)) {
        o.points.push_back(place(v[i].x, v[i].y));
        continue;
      }
      const Vertex& w = v[last ? 0 : i + 1];
      const double theta = 4 * std::atan(v[i].bulge);
      const double chord = std::hypot(w.x - v[i].x, w.y - v[i].y);
      if (chord == 0) {
        o.points.push_back(place(v[i].x, v[i].y));
        continue;
      }
      const double r = chord / (2 * std::sin(std::abs(theta) / 2));
      const double mx = (v[i].x + w.x) / 2, my = (v[i].y + w.y) / 2;
      const double dist = std::sqrt(std::max(0.0, r * r - chord * chord / 4)) * (std::abs(theta) > kPi ? -1 : 1);
      const double nx = -(w.y - v[i].y) / chord, ny = (w.x - v[i].x) / chord;
      const double cx = mx + nx * (theta > 0 ? dist : -dist), cy = my + ny * (theta > 0 ? dist : -dist);
      const double a0 = std::atan2(v[i].y - cy, v[i].x - cx);
      const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(theta) / (kPi / 36))));
      // Each point is the one before turned by the step.
      const double turnCos = std::cos(theta / steps), turnSin = std::sin(theta / steps);
      double dx = r * std::cos(a0), dy = r * std::sin(a0);
      for (int k = 0; k < steps; ++k) {
        o.points.push_back(place(cx + dx, cy + dy));
        const double x = dx * turnCos - dy * turnSin;
        dy = dx * turnSin + dy * turnCos;
        dx = x;
      }
    }
    if (o.points.size() >= 2) out_->drawing.objects.push_back(std::move(o));
  }

  QuickDrawing* out_;
  std::unordered_map<std::string, int> layers_;
  std::string lastLayer_ = "\n";  // no layer's name
  int lastLayerColour_ = 7;
  std::unordered_map<std::string, Block> blocks_;
  std::unique_ptr<Entity> polyline_;
  bool inBlockHead_ = false;
  double min_[2] = {0, 0}, max_[2] = {0, 0};
  bool extMin_ = false, extMax_ = false;
};

}  // namespace

bool ReadDrawingQuickly(const std::string& path, QuickDrawing* out) {
  *out = QuickDrawing{};
  const auto text = qbase::ReadWholeFile(path);
  if (!text || text->find('\0') != std::string::npos) return false;
  Reader reader(out);
  if (!reader.Read(*text)) {
    *out = QuickDrawing{};
    return false;
  }
  double min[2], max[2];
  const bool given = reader.HeaderExtents(min, max);
  FitToExtents(given ? min : nullptr, given ? max : nullptr, &out->drawing);
  return true;
}

}  // namespace pravlet
