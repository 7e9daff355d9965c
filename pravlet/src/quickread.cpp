#include "quickread.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "exchange/dxfdrawing.h"
#include "figures.h"
#include "hatch.h"
#include "qbase/cp932.h"
#include "qbase/files.h"

namespace pravlet {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Block references nest at most this deep (the preview's budget bounds the work before it).
constexpr int kDeepestBlock = 16;

[[gnu::always_inline]] inline std::string_view Trimmed(std::string_view v) {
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
  // False at the end of the text or at a code line that holds no number. Inlined into
  // the reading loops, where it runs for every group of the file.
  [[gnu::always_inline]] bool Next(int* code, std::string_view* value) {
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

// kMtextEnd: an MTEXT whose own groups are all read.
enum Kind { kNone, kLine, kCircle, kArc, kPolyline, kVertex, kLwPolyline, kSolid, kTrace, kText, kAttrib, kInsert,
            kDimension, kSeqend, kMtext, kMtextEnd, kHatch, kAttdef, kEllipse, kSpline, kPoint, kFace, kLeader,
            kMline };

// Whether v is the word s; a comparison of known length, which the compiler makes a
// few integer comparisons.
template <std::size_t N>
bool Is(std::string_view v, const char (&s)[N]) {
  return v.size() == N - 1 && std::memcmp(v.data(), s, N - 1) == 0;
}

Kind KindOf(std::string_view name) {
  const std::string_view n = Trimmed(name);
  switch (n.size()) {
    case 3: return Is(n, "ARC") ? kArc : kNone;
    case 4: return Is(n, "LINE") ? kLine : Is(n, "TEXT") ? kText : kNone;
    case 5:
      return Is(n, "SOLID") ? kSolid : Is(n, "TRACE") ? kTrace : Is(n, "MTEXT") ? kMtext
           : Is(n, "HATCH") ? kHatch : Is(n, "POINT") ? kPoint : Is(n, "MLINE") ? kMline : kNone;
    case 6:
      return Is(n, "CIRCLE") ? kCircle : Is(n, "VERTEX") ? kVertex : Is(n, "SEQEND") ? kSeqend
           : Is(n, "INSERT") ? kInsert : Is(n, "ATTRIB") ? kAttrib : Is(n, "ATTDEF") ? kAttdef
           : Is(n, "SPLINE") ? kSpline : Is(n, "3DFACE") ? kFace : Is(n, "LEADER") ? kLeader : kNone;
    case 7: return Is(n, "ELLIPSE") ? kEllipse : kNone;
    case 8: return Is(n, "POLYLINE") ? kPolyline : kNone;
    case 9: return Is(n, "DIMENSION") ? kDimension : kNone;
    case 10: return Is(n, "LWPOLYLINE") ? kLwPolyline : kNone;
    default: return kNone;
  }
}

struct Vertex {
  double x = 0, y = 0, bulge = 0;
  int flags = 0;                   // of a polyline's VERTEX
  int indexes[4] = {0, 0, 0, 0};  // a polyface mesh's face corners
};

// Points of the arc about (cx, cy) from angle a0 through a sweep (radians, anticlockwise
// when positive) in steps of at most 5 degrees, the last point left out when `last` is
// false; each point is the one before turned by the step.
void AppendArcPoints(std::vector<QPointF>* out, double cx, double cy, double rx, double ry, double a0,
                     double sweep, bool last) {
  const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 36))));
  const double turnCos = std::cos(sweep / steps), turnSin = std::sin(sweep / steps);
  double c = std::cos(a0), s = std::sin(a0);
  for (int k = 0; k < steps + (last ? 1 : 0); ++k) {
    out->push_back({cx + rx * c, cy + ry * s});
    const double next = c * turnCos - s * turnSin;
    s = c * turnSin + s * turnCos;
    c = next;
  }
}

// A bulge run from a to b (included angle 4 atan(bulge), anticlockwise for a positive
// one) as points from a on, b left out.
void AppendBulge(std::vector<QPointF>* out, const Vertex& a, const Vertex& b) {
  const double theta = 4 * std::atan(a.bulge);
  const double chord = std::hypot(b.x - a.x, b.y - a.y);
  if (a.bulge == 0 || chord == 0) {
    out->push_back({a.x, a.y});
    return;
  }
  const double r = chord / (2 * std::sin(std::abs(theta) / 2));
  const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  const double dist = std::sqrt(std::max(0.0, r * r - chord * chord / 4)) * (std::abs(theta) > kPi ? -1 : 1);
  const double nx = -(b.y - a.y) / chord, ny = (b.x - a.x) / chord;
  const double cx = mx + nx * (theta > 0 ? dist : -dist), cy = my + ny * (theta > 0 ? dist : -dist);
  AppendArcPoints(out, cx, cy, r, r, std::atan2(a.y - cy, a.x - cx), theta, false);
}

// A spline's groups: its degree (71), knots (40), weights (41) and control points (10, 20).
struct Spline {
  int degree = 3;
  std::vector<double> knots, weights;
  std::vector<QPointF> control;

  void Take(int code, std::string_view v) {
    if (code == 71) degree = Int(v);
    if (code == 40) knots.push_back(Real(v));
    if (code == 41) weights.push_back(Real(v));
    if (code == 10) control.push_back({Real(v), 0});
    if (code == 20 && !control.empty()) control.back().setY(Real(v));
  }

  // The curve's points, each knot span cut into eight (de Boor's evaluation, rational
  // when every control point has its weight); none when the knots do not fit the
  // control points and the degree, as the engine then drops the spline.
  std::vector<QPointF> Points() const {
    const int n = static_cast<int>(control.size()), p = degree;
    std::vector<QPointF> out;
    if (p < 1 || p > 15 || n <= p || knots.size() != static_cast<std::size_t>(n + p + 1)) return out;
    const bool rational = weights.size() == control.size();
    double d[16][3];
    for (int span = p; span < n; ++span) {
      const double t0 = knots[span], t1 = knots[span + 1];
      if (!(t1 > t0)) continue;
      const int steps = 8;
      for (int k = out.empty() ? 0 : 1; k <= steps; ++k) {
        const double t = t0 + (t1 - t0) * k / steps;
        for (int j = 0; j <= p; ++j) {
          const int i = j + span - p;
          const double w = rational ? weights[i] : 1.0;
          d[j][0] = control[i].x() * w, d[j][1] = control[i].y() * w, d[j][2] = w;
        }
        for (int r = 1; r <= p; ++r)
          for (int j = p; j >= r; --j) {
            const double den = knots[j + 1 + span - r] - knots[j + span - p];
            const double alpha = den == 0 ? 0 : (t - knots[j + span - p]) / den;
            for (int c = 0; c < 3; ++c) d[j][c] = (1 - alpha) * d[j - 1][c] + alpha * d[j][c];
          }
        if (d[p][2] != 0) out.push_back({d[p][0] / d[p][2], d[p][1] / d[p][2]});
      }
    }
    return out;
  }
};

// A hatch as read: its boundary loops (each as chains of points in object coordinates:
// a polyline loop one closed chain, an edge loop a chain per edge), its pattern families
// and whether it is a solid fill; and the state of its reading, whose groups mean
// different things in the boundary, the pattern and the seed points.
struct Hatch {
  struct Loop {
    bool external = false;
    std::vector<std::vector<QPointF>> chains;
  };
  bool solid = false;
  int style = 0;  // 0 normal, 1 outermost, 2 ignoring islands
  std::vector<Loop> loops;
  std::vector<HatchFamily> families;

  enum Phase { kHead, kPaths, kPattern, kSeeds } phase = kHead;
  bool polylineLoop = false;
  std::vector<Vertex> vertices;  // of a polyline loop
  int edge = 0;                  // the type of the edge being read: 1 line, 2 arc, 3 ellipse, 4 spline
  double e[7] = {};              // its groups 10, 20, 11, 21, 40, 50, 51
  bool anticlockwise = true;     // its group 73
  Spline curve;                       // a spline edge
  std::vector<QPointF> fit;           // and its fit points

  void Take(int code, std::string_view v) {
    switch (phase) {
      case kHead:
        if (code == 70) solid = (Int(v) & 1) != 0;
        if (code == 91) phase = kPaths;
        return;
      case kPaths: TakePath(code, v); return;
      case kPattern:
        if (code == 53) families.push_back({Real(v), {}, {}, {}});
        if (code == 98) phase = kSeeds;
        if (families.empty()) return;
        if (code == 43) families.back().base.setX(Real(v));
        if (code == 44) families.back().base.setY(Real(v));
        if (code == 45) families.back().offset.setX(Real(v));
        if (code == 46) families.back().offset.setY(Real(v));
        if (code == 49) families.back().dashes.push_back(Real(v));
        return;
      case kSeeds: return;
    }
  }

  void TakePath(int code, std::string_view v) {
    if (code == 92 || code == 75 || code == 98) {
      EndLoop();
      if (code == 92) {
        const int flags = Int(v);
        loops.push_back({(flags & 1) != 0, {}});
        polylineLoop = (flags & 2) != 0;
      } else {
        style = code == 75 ? Int(v) : style;
        phase = code == 75 ? kPattern : kSeeds;
      }
      return;
    }
    if (loops.empty()) return;
    if (polylineLoop) {
      if (code == 10) vertices.push_back({Real(v), 0, 0});
      if (code == 20 && !vertices.empty()) vertices.back().y = Real(v);
      if (code == 42 && !vertices.empty()) vertices.back().bulge = Real(v);
      return;
    }
    if (code == 72) {
      EndEdge();
      edge = Int(v);
      std::fill(std::begin(e), std::end(e), 0.0);
      anticlockwise = true;
      curve = Spline{};
      fit.clear();
      return;
    }
    if (edge == 4) {
      // A spline edge: its degree (94), knots (40), control points (10, 20), weights (42)
      // and fit points (11, 21).
      if (code == 94) curve.degree = Int(v);
      if (code == 40 || code == 10 || code == 20) curve.Take(code, v);
      if (code == 42) curve.weights.push_back(Real(v));
      if (code == 11) fit.push_back({Real(v), 0});
      if (code == 21 && !fit.empty()) fit.back().setY(Real(v));
      return;
    }
    static constexpr int kCodes[7] = {10, 20, 11, 21, 40, 50, 51};
    for (int k = 0; k < 7; ++k)
      if (code == kCodes[k]) e[k] = Real(v);
    if (code == 73) anticlockwise = Int(v) != 0;
  }

  // The edge read so far as a chain of points.
  void EndEdge() {
    if (edge == 0 || loops.empty()) return;
    std::vector<QPointF> chain;
    const double cx = e[0], cy = e[1];
    // Clockwise arcs and elliptic arcs keep their angles mirrored.
    double start = e[5] * kPi / 180, sweep = std::fmod(e[6] - e[5], 360.0);
    if (sweep <= 0) sweep += 360;
    sweep *= kPi / 180;
    if (!anticlockwise) start = -start, sweep = -sweep;
    switch (edge) {
      case 1: chain = {{e[0], e[1]}, {e[2], e[3]}}; break;
      case 2:
        if (e[4] > 0) AppendArcPoints(&chain, cx, cy, e[4], e[4], start, sweep, true);
        break;
      case 3: {
        // The major axis (e[2], e[3]) from the centre, the minor one e[4] times it, turned
        // a quarter; the angles are the ellipse's own parameters.
        const double major = std::hypot(e[2], e[3]), turn = std::atan2(e[3], e[2]);
        std::vector<QPointF> local;
        AppendArcPoints(&local, 0, 0, major, major * e[4], start, sweep, true);
        const double c = std::cos(turn), s = std::sin(turn);
        for (QPointF p : local) chain.push_back({cx + p.x() * c - p.y() * s, cy + p.x() * s + p.y() * c});
        break;
      }
      case 4:  // a spline by its curve, else through its fit points
        chain = curve.Points();
        if (chain.size() < 2) chain = fit;
        break;
      default: break;
    }
    if (chain.size() >= 2) loops.back().chains.push_back(std::move(chain));
    edge = 0;
  }

  void EndLoop() {
    EndEdge();
    if (!polylineLoop || loops.empty()) return;
    std::vector<QPointF> chain;
    for (std::size_t i = 0; i < vertices.size(); ++i) AppendBulge(&chain, vertices[i], vertices[(i + 1) % vertices.size()]);
    if (chain.size() >= 2) {
      chain.push_back(chain.front());
      loops.back().chains.push_back(std::move(chain));
    }
    vertices.clear();
    polylineLoop = false;
  }
};

// A multi-line's vertices (11, 21), the miter direction at each (13, 23) and, for each
// vertex, each element's offset along the miter (the first of its group-41 values,
// after its group 74).
struct Mline {
  std::vector<QPointF> vertices, miters;
  std::vector<std::vector<double>> offsets;
  bool firstValue = false;

  void Take(int code, std::string_view v) {
    if (code == 11) vertices.push_back({Real(v), 0}), miters.emplace_back(), offsets.emplace_back();
    if (vertices.empty()) return;
    if (code == 21) vertices.back().setY(Real(v));
    if (code == 13) miters.back().setX(Real(v));
    if (code == 23) miters.back().setY(Real(v));
    if (code == 74) firstValue = true;
    if (code == 41 && firstValue) offsets.back().push_back(Real(v)), firstValue = false;
  }
};

// One entity as read: the values of the groups the preview uses.
struct Entity {
  Kind kind = kNone;
  std::string layer = "0";
  int colour = 256;
  double p[4][2] = {};        // groups 10/20 .. 13/23
  bool has11 = false, has13 = false;
  double r40 = 0, r41 = 1, r42 = 0, r44 = 0, r45 = 0, a50 = 0, a51 = 0, z230 = 1;
  bool has42 = false;
  int flags = 0, i71 = 1, i72 = 0, i73 = 0, i74 = 0;
  std::string text, style, block;
  std::vector<Vertex> vertices;  // of a polyline (its VERTEX entities) or a light polyline
  std::unique_ptr<Hatch> hatch;
  std::unique_ptr<Spline> spline;
  std::unique_ptr<Mline> mline;
};

void Take(Entity* e, int code, std::string_view v) {
  if (e->kind == kHatch && code != 8 && code != 62 && code != 230) {
    if (!e->hatch) e->hatch = std::make_unique<Hatch>();
    e->hatch->Take(code, v);
    return;
  }
  if (e->kind == kSpline && (code == 10 || code == 20 || code == 40 || code == 41 || code == 71)) {
    if (!e->spline) e->spline = std::make_unique<Spline>();
    e->spline->Take(code, v);
    return;
  }
  if (e->kind == kMline && code != 8 && code != 62 && code != 71) {
    if (!e->mline) e->mline = std::make_unique<Mline>();
    e->mline->Take(code, v);
    return;
  }
  if (e->kind == kMtext) {
    // An embedded object (after group 101) repeats groups of the text with other meanings.
    if (code == 101) e->kind = kMtextEnd;
    if (code == 1 || code == 3) {  // the text in pieces, group 1 the last
      e->text += v;
      return;
    }
  }
  if (e->kind == kMtextEnd) return;
  if (e->kind == kLeader && code == 3) {  // its dimension style
    e->style.assign(Trimmed(v));
    return;
  }
  switch (code) {
    case 8: e->layer.assign(Trimmed(v)); break;
    case 62: e->colour = Int(v); break;
    case 10: case 11: case 12: case 13:
      if ((e->kind == kLwPolyline || e->kind == kLeader) && code == 10) {
        e->vertices.push_back({Real(v), 0, 0});
        break;
      }
      e->p[code - 10][0] = Real(v);
      e->has11 |= code == 11;
      e->has13 |= code == 13;
      break;
    case 20: case 21: case 22: case 23:
      if ((e->kind == kLwPolyline || e->kind == kLeader) && code == 20) {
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
    case 72: e->i72 = Int(v); break;
    case 73: e->i73 = Int(v); break;
    case 74: e->i74 = Int(v); break;
    case 1: e->text.assign(v); break;
    case 7: e->style.assign(Trimmed(v)); break;
    case 2: e->block.assign(Trimmed(v)); break;
    default: break;
  }
}

// A piece of a line of a multi-line text in one format: its height and colour (0: the
// text's own).
struct MtextRun {
  std::string text;
  double height = 0;
  int colour = 0;
  // The parts of a tolerance stack: the upper one raised by rise, the lower one (under)
  // starting where the upper one starts.
  double rise = 0;
  bool under = false;
};
using MtextLine = std::vector<MtextRun>;

// The lines of a multi-line text of the given height, in code page 932, with its
// formatting codes taken out: "\P" ends a line, "\~" is a space, "\S" stacks its parts
// as "a/b" and a tolerance stack "a^b" as a over b, each part a number of its own,
// "\U+hhhh" and "\M+nhhhh" give their characters, "\H" sets the height (times
// the current one when its value ends in "x") and "\C" the colour up to the end of the
// formatting group (its braces), other codes with a value up to ";" go; the escaped
// "\\", "\{" and "\}" stay as characters. Code page 932 text is walked by characters,
// so that a trail byte 0x5C is no escape.
std::vector<MtextLine> MtextLines(std::string_view raw, bool utf8, double height) {
  std::vector<MtextLine> lines(1);
  MtextRun format{{}, height, 0};
  std::vector<MtextRun> outer;  // the formats outside the open groups
  auto add = [&](std::string_view bytes) {
    MtextLine& line = lines.back();
    if (line.empty() || line.back().height != format.height || line.back().colour != format.colour ||
        line.back().rise != 0 || line.back().under)
      line.push_back({{}, format.height, format.colour});
    line.back().text += bytes;
  };
  for (std::size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (!utf8 && qbase::IsLeadByte(c) && i + 1 < raw.size()) {
      add(raw.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '{') outer.push_back(format);
    if (c == '}' && !outer.empty()) {
      format = outer.back();
      outer.pop_back();
    }
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 == raw.size()) {
      add(raw.substr(i, 1));
      ++i;
      continue;
    }
    const char code = raw[i + 1];
    i += 2;
    const std::size_t semicolon = std::min(raw.find(';', i), raw.size());
    switch (code) {
      case 'P': case 'N': case 'X': lines.emplace_back(); break;
      case '~': add(" "); break;
      case '\\': case '{': case '}': add(raw.substr(i - 1, 1)); break;
      case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': break;
      case 'S': {
        std::string stacked(raw.substr(i, semicolon - i));
        i = semicolon + 1;
        const std::size_t caret = stacked.find('^');
        if (caret != std::string::npos && stacked.find_first_of("/#") == std::string::npos) {
          // A tolerance stack, as the engine lays it out: both parts at the stack's height,
          // the upper one raised by 1.334 of it, the lower one under it on the line.
          const auto trimmed = [](std::string_view part) {
            while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
            while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
            return std::string(part);
          };
          const std::string_view all(stacked);
          lines.back().push_back({trimmed(all.substr(0, caret)), format.height, format.colour, format.height * 1.334});
          lines.back().push_back({trimmed(all.substr(caret + 1)), format.height, format.colour, 0, true});
          break;
        }
        for (char& ch : stacked)
          if (ch == '^' || ch == '#') ch = '/';
        add(stacked);
        break;
      }
      case 'U':
      case 'M': {
        // \U+hhhh: a Unicode character; \M+nhhhh: a double-byte character of code page n.
        const std::size_t digits = code == 'U' ? 4 : 5;
        unsigned value = 0;
        const bool ok = i + 1 + digits <= raw.size() && raw[i] == '+' &&
                        std::from_chars(raw.data() + i + 1 + (code == 'M'), raw.data() + i + 1 + digits, value, 16)
                                .ptr == raw.data() + i + 1 + digits;
        if (!ok) {
          add(raw.substr(i - 1, 1));
          break;
        }
        i += 1 + digits;
        std::string character;
        if (code == 'M') {
          character = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
          if (utf8) character = qbase::ToUtf8(character);
        } else {
          const QString unicode(QChar(static_cast<char16_t>(value)));
          character = unicode.toStdString();
          if (!utf8) character = qbase::FromUtf8(character);
        }
        add(character);
        break;
      }
      case 'H': case 'C': {
        std::string_view value = raw.substr(i, semicolon - i);
        const bool times = !value.empty() && (value.back() == 'x' || value.back() == 'X');
        if (times) value.remove_suffix(1);
        const double v = Real(value);
        if (code == 'C') format.colour = v >= 1 && v <= 255 ? static_cast<int>(v) : 0;
        if (code == 'H' && v > 0) format.height = times ? format.height * v : v;
        i = semicolon + 1;
        break;
      }
      case 'A': case 'c': case 'F': case 'f': case 'Q': case 'T': case 'W': case 'p':
        i = semicolon + 1;
        break;
      default: add(raw.substr(i - 1, 1)); break;
    }
  }
  if (utf8)
    for (MtextLine& line : lines)
      for (MtextRun& run : line) run.text = qbase::FromUtf8(run.text);
  return lines;
}

// How far a code page 932 character moves the pen, in text heights, as the engine
// measures texts for its layout of multi-line texts (the plain text font's widths).
double Advance(std::string_view ch) {
  if (ch.size() == 2) return 1.2;
  const unsigned char c = static_cast<unsigned char>(ch[0]);
  if (c >= 0xA1 && c <= 0xDF) return 0.5;  // half-width kana
  switch (c) {
    case ' ': return 0.6;
    case '!': case ',': case '.': case ':': case ';': case 'i': case '|': return 0.333;
    case '\'': case '`': case 'l': return 0.5;
    case '"': case '(': case ')': case '1': case '<': case 'I': case '[': case ']': case '{': case '}': return 0.667;
    case '0': case '>': case '?': case 'j': case 'n': return 0.833;
    case 'V': case 'W': return 1.33;
    default: return 1.0;
  }
}

double RunWidth(const MtextRun& run) {
  double width = 0;
  for (std::size_t i = 0; i < run.text.size();) {
    const std::size_t n = qbase::IsLeadByte(static_cast<unsigned char>(run.text[i])) && i + 1 < run.text.size() ? 2 : 1;
    width += Advance(std::string_view(run.text).substr(i, n)) * run.height;
    i += n;
  }
  return width;
}

// Where each piece of a line starts along it: each after the one before, the lower part
// of a stack where its upper part starts, and the piece after a stack after its wider part.
std::vector<std::pair<const MtextRun*, double>> RunPlaces(const MtextLine& line) {
  std::vector<std::pair<const MtextRun*, double>> places;
  double x = 0, start = 0, end = 0;
  for (const MtextRun& run : line) {
    if (run.under) x = start;
    start = x;
    places.emplace_back(&run, x);
    x += RunWidth(run);
    if (run.under) x = std::max(x, end);
    end = x;
  }
  return places;
}

// The lines wrapped at the reference width (none at 0) as the engine wraps them: a line
// is full once its text (without trailing blanks) reaches the width; it is then cut at
// its last break (after a blank, before or after a double-byte character), or after the
// character that filled it when it has none, and the next line starts past its blanks.
std::vector<MtextLine> WrapMtext(const std::vector<MtextLine>& lines, double width) {
  if (!(width > 0)) return lines;
  std::vector<MtextLine> out;
  struct Char {
    std::string_view bytes;
    const MtextRun* run;
  };
  auto addLine = [&out](const std::vector<Char>& chars, std::size_t from, std::size_t to) {
    while (to > from && chars[to - 1].bytes == " ") --to;
    MtextLine line;
    for (std::size_t k = from; k < to; ++k) {
      if (line.empty() || k == from || chars[k].run != chars[k - 1].run) {
        line.push_back(*chars[k].run);
        line.back().text.clear();
      }
      line.back().text += chars[k].bytes;
    }
    out.push_back(std::move(line));
  };
  for (const MtextLine& line : lines) {
    std::vector<Char> chars;
    for (const MtextRun& run : line)
      for (std::size_t i = 0; i < run.text.size();) {
        const std::size_t n = qbase::IsLeadByte(static_cast<unsigned char>(run.text[i])) && i + 1 < run.text.size() ? 2 : 1;
        chars.push_back({std::string_view(run.text).substr(i, n), &run});
        i += n;
      }
    std::size_t start = 0, cut = 0;  // cut: the last break past start, 0 for none
    double used = 0;
    for (std::size_t k = 0; k < chars.size(); ++k) {
      const bool wide = chars[k].bytes.size() == 2;
      if (wide && k > start) cut = k;
      used += Advance(chars[k].bytes) * chars[k].run->height;
      if (chars[k].bytes != " " && used >= width && k > start) {
        const std::size_t end = cut > start ? cut : k + 1;
        addLine(chars, start, end);
        start = end;
        while (start < chars.size() && chars[start].bytes == " ") ++start;
        cut = 0;
        used = 0;
        k = start - 1;  // measured again from the new line's start
        continue;
      }
      if (chars[k].bytes == " " || wide) cut = k + 1;
    }
    addLine(chars, start, chars.size());
  }
  return out;
}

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
    double recordScale = 1, recordArrow = 0.18;  // a dimension style's groups 40 and 41
    std::string headerVar;
    bool inRecord = false;
    for (bool more = groups.Next(&code, &value); more; more = groups.Next(&code, &value)) {
      if (code == 0) {
        const std::string_view name = Trimmed(value);
        if (section == kEntities || section == kBlocks) Finish(&entity, section == kBlocks ? &blockName : nullptr);
        if (inRecord && table == "DIMSTYLE" && !recordName.empty())
          arrows_[Upper(recordName)] = recordArrow * (recordScale == 0 ? 1 : recordScale);
        if (inRecord) EndRecord(table, recordName, recordColour, recordFont, recordBigFont);
        inRecord = false;
        // An entity the preview draws is no name of the file's structure.
        const bool drawing = section == kEntities || section == kBlocks;
        const Kind kind = drawing ? KindOf(name) : kNone;
        if (kind != kNone) {
          if (section == kBlocks) inBlockHead_ = false;
          entity = Entity{};
          entity.kind = kind;
          if (kind == kEllipse) entity.r41 = 0, entity.r42 = 2 * kPi;  // a whole ellipse unless said
          if (kind == kMtext) entity.r41 = 0;                          // no reference width unless said
          continue;
        }
        if (Is(name, "SECTION")) {
          section = kNoSection;
          continue;
        }
        if (Is(name, "ENDSEC")) {
          if (section == kEntities) Flush(nullptr);
          section = kBetween;
          continue;
        }
        if (Is(name, "EOF")) {
          sawEof = true;
          break;
        }
        if (section == kTables) {
          if (Is(name, "TABLE") || Is(name, "ENDTAB")) {
            table.clear();
            continue;
          }
          inRecord = true;
          recordName.clear();
          recordColour = 7;
          recordFont.clear();
          recordBigFont.clear();
          recordScale = 1;
          recordArrow = 0.18;
          continue;
        }
        if (section == kBlocks) {
          if (Is(name, "BLOCK")) {
            blockName.clear();
            base[0] = base[1] = 0;
            inBlockHead_ = true;
            continue;
          }
          if (Is(name, "ENDBLK")) {
            Flush(&blockName);
            inBlockHead_ = false;
            blockName.clear();
            continue;
          }
          inBlockHead_ = false;
        }
        if (drawing) entity = Entity{};  // one the preview skips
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
        if (code == 40) recordScale = Real(value);
        if (code == 41) recordArrow = Real(value);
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

  // The points' dots by their indexes in the objects, and the drawing's point style.
  const std::vector<std::size_t>& Dots() const { return dots_; }
  int PointMode() const { return pointMode_; }
  double PointSize() const { return pointSize_; }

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
    // Releases 2007 and later write their texts in UTF-8.
    if (*variable == "$ACADVER" && code == 1) utf8_ = Trimmed(value) >= "AC1021";
    if (*variable == "$FILLMODE" && code == 70) fillMode_ = Int(value) != 0;
    if (*variable == "$PDMODE" && code == 70) pointMode_ = Int(value);
    if (*variable == "$PDSIZE" && code == 40) pointSize_ = Real(value);
    if (*variable == "$DIMASZ" && code == 40) arrowSize_ = Real(value);
    if (*variable == "$DIMSCALE" && code == 40) arrowScale_ = Real(value);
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
    if (e->hatch) e->hatch->EndLoop();
    if (e->kind == kVertex) {
      if (polyline_)
        polyline_->vertices.push_back({e->p[0][0], e->p[0][1], e->r42, e->flags, {e->i71, e->i72, e->i73, e->i74}});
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
    if (!budget_.Spend(&out_->drawing)) return;
    const std::string& layer = at.depth > 0 && e.layer == "0" ? at.layer : e.layer;
    const bool layerOff = LayerColour(layer) < 0;
    // Entities in object coordinates with the extrusion (0, 0, -1) are mirrored in x;
    // lines, ellipses, splines, points, faces, leaders and multi-lines are in world
    // coordinates.
    const bool world =
        e.kind == kLine || e.kind == kEllipse || e.kind == kSpline || e.kind == kPoint || e.kind == kFace ||
        e.kind == kLeader || e.kind == kMline;
    const Affine place = e.z230 < 0 && !world ? at.place * Affine::Scale(-1, 1) : at.place;
    const int colour = Colour(e, layer, at);
    Drawing& d = out_->drawing;
    switch (e.kind) {
      case kLine:
        if (layerOff) break;
        d.objects.push_back(Chain({place(e.p[0][0], e.p[0][1]), place(e.p[1][0], e.p[1][1])}, false, colour));
        break;
      case kCircle:
      case kArc: {
        // A negative radius counts by its size, as the engine's repair takes it.
        const double radius = std::abs(e.r40);
        if (layerOff || !(radius > 0)) break;
        double start = 0, sweep = 2 * kPi;
        if (e.kind == kArc) {
          double degrees = std::fmod(e.a51 - e.a50, 360.0);
          if (degrees <= 0) degrees += 360;
          start = e.a50 * kPi / 180;
          sweep = degrees * kPi / 180;
        }
        AddPlacedArc(place, QPointF(e.p[0][0], e.p[0][1]), radius, start, sweep, e.kind == kCircle, colour, &d.objects);
        break;
      }
      case kPolyline:
        if (layerOff) break;
        if (e.flags & (16 | 64)) {
          // A mesh is in world coordinates.
          std::vector<MeshVertex> vertices;
          vertices.reserve(e.vertices.size());
          for (const Vertex& v : e.vertices)
            vertices.push_back({QPointF(v.x, v.y), v.flags, {v.indexes[0], v.indexes[1], v.indexes[2], v.indexes[3]}});
          if (!AddMesh(e.flags, e.i71, e.i72, vertices, at.place, colour, budget_.Room(d), &d.objects)) d.cut = true;
          break;
        }
        AddPolyline(place, e.vertices, (e.flags & 1) != 0, colour);
        break;
      case kLwPolyline:
        if (layerOff) break;
        AddPolyline(place, e.vertices, (e.flags & 1) != 0, colour);
        break;
      case kSolid:
      case kTrace: {
        if (layerOff) break;
        const double* c3 = e.has13 ? e.p[3] : e.p[2];
        // Corners 3 and 4 are crossed: the outline runs 1, 2, 4, 3.
        d.objects.push_back(SolidObject({place(e.p[0][0], e.p[0][1]), place(e.p[1][0], e.p[1][1]), place(c3[0], c3[1]),
                                         place(e.p[2][0], e.p[2][1])},
                                        fillMode_, colour));
        break;
      }
      case kEllipse: {
        // The major axis (group 11) from the centre, the minor one the ratio (40) of it a
        // quarter turn on, clockwise under the extrusion (0, 0, -1); parameters 41 to 42.
        const double mx = e.p[1][0], my = e.p[1][1];
        if (layerOff || (mx == 0 && my == 0)) break;
        const double ratio = e.r40 * (e.z230 < 0 ? -1 : 1);
        double sweep = std::fmod(e.r42 - e.r41, 2 * kPi);
        if (sweep <= 1e-12) sweep += 2 * kPi;
        const bool full = std::abs(sweep - 2 * kPi) < 1e-9;
        const int n = std::max(8, static_cast<int>(std::ceil(sweep / (kPi / 36))));
        DisplayObject o;
        o.colour = colour;
        o.closed = full;
        for (int k = 0; k <= n - (full ? 1 : 0); ++k) {
          const double t = e.r41 + sweep * k / n, c = std::cos(t), sn = std::sin(t);
          o.points.push_back(place(e.p[0][0] + c * mx - sn * ratio * my, e.p[0][1] + c * my + sn * ratio * mx));
        }
        d.objects.push_back(std::move(o));
        break;
      }
      case kSpline: {
        if (layerOff || !e.spline) break;
        std::vector<QPointF> points = e.spline->Points();
        if (points.size() < 2) break;
        for (QPointF& p : points) p = place(p);
        d.objects.push_back(Chain(std::move(points), false, colour));
        break;
      }
      case kLeader: {
        // Its path, and the arrowhead (group 71) at its first vertex as a filled triangle
        // of the dimension style's arrow size and 20 degrees.
        if (layerOff || e.vertices.size() < 2) break;
        AddPolyline(place, e.vertices, false, colour);
        const QPointF tip(e.vertices[0].x, e.vertices[0].y), next(e.vertices[1].x, e.vertices[1].y);
        const double length = std::hypot(next.x() - tip.x(), next.y() - tip.y());
        if (e.i71 != 1 || length < 1e-6) break;
        const auto style = arrows_.find(Upper(e.style));
        const double size = style != arrows_.end() ? style->second : arrowSize_ * (arrowScale_ == 0 ? 1 : arrowScale_);
        const QPointF side = (next - tip) / length * (size / std::cos(kPi / 18));
        const Affine up = Affine::Turn(10), down = Affine::Turn(-10);
        d.objects.push_back(
            SolidObject({place(tip + up(side)), place(tip + down(side)), place(tip)}, fillMode_, colour));
        break;
      }
      case kMline: {
        // Each element a chain through the vertices moved along their miters, closed
        // with the multi-line (flag 2 of group 71), in the colour of its layer: the
        // elements of the standard style take their layer's.
        if (layerOff || !e.mline) break;
        const Mline& m = *e.mline;
        std::size_t elements = m.offsets.empty() ? 0 : m.offsets[0].size();
        for (const auto& at : m.offsets) elements = std::min(elements, at.size());
        for (std::size_t k = 0; k < elements && m.vertices.size() >= 2; ++k) {
          std::vector<QPointF> chain;
          for (std::size_t i = 0; i < m.vertices.size(); ++i)
            chain.push_back(place(m.vertices[i] + m.miters[i] * m.offsets[i][k]));
          d.objects.push_back(Chain(std::move(chain), (e.i71 & 2) != 0, std::abs(LayerColour(layer))));
        }
        break;
      }
      case kFace: {
        if (layerOff) break;
        const QPointF corners[4] = {place(e.p[0][0], e.p[0][1]), place(e.p[1][0], e.p[1][1]),
                                    place(e.p[2][0], e.p[2][1]), place(e.p[3][0], e.p[3][1])};
        AddFace(corners, e.flags, colour, &d.objects);
        break;
      }
      case kPoint: {
        if (layerOff) break;
        const QPointF p = place(e.p[0][0], e.p[0][1]);
        dots_.push_back(d.objects.size());
        d.objects.push_back(Chain({p, p}, false, colour));
        break;
      }
      case kText:
      case kAttrib:
      case kAttdef: {
        // An attribute definition shows its tag (group 2) outside blocks only.
        if (e.kind == kAttdef && at.depth > 0) break;
        const std::string& text = e.kind == kAttdef ? e.block : e.text;
        if (layerOff || text.empty() || (e.kind != kText && (e.flags & 1))) break;
        const QPointF alignment(e.p[1][0], e.p[1][1]);
        d.texts.push_back(SingleLineText(place, QPointF(e.p[0][0], e.p[0][1]), e.has11 ? &alignment : nullptr, e.r40,
                                         e.a50, e.r41, e.i71, e.i72, e.kind == kText ? e.i73 : e.i74,
                                         quillarc::DxfTextShown(utf8_ ? qbase::FromUtf8(text) : text, false),
                                         colour));
        out_->styles.push_back(e.style.empty() ? "STANDARD" : e.style);
        break;
      }
      case kMtext:
      case kMtextEnd:
        if (!layerOff && e.r40 > 0) AddMtext(e, place, colour);
        break;
      case kHatch:
        if (!layerOff && e.hatch) AddHatch(*e.hatch, place, colour);
        break;
      case kInsert:
      case kDimension: {
        // A dimension without a block to draw it from is drawn by the engine's read from its
        // own data; this read leaves it out and says so.
        const auto it = e.block.empty() ? blocks_.end() : blocks_.find(Upper(e.block));
        if (e.kind == kDimension && (it == blocks_.end() || it->second.items.empty()) && !layerOff)
          out_->drawing.partial = true;
        if (it == blocks_.end() || at.depth >= kDeepestBlock) break;
        const Block& b = it->second;
        Context inner{place, colour, layer, at.depth + 1};
        if (e.kind == kDimension) {  // a dimension's block is drawn where it stands
          DrawBlock(b, inner);
          break;
        }
        const int columns = std::clamp(e.flags, 1, 1000), rows = std::clamp(e.i71, 1, 1000);
        const double yScale = e.has42 ? e.r42 : 1;
        for (int row = 0; row < rows && !out_->drawing.cut; ++row)
          for (int column = 0; column < columns && !out_->drawing.cut; ++column) {
            inner.place = place * BlockPlacement(QPointF(e.p[0][0], e.p[0][1]), QPointF(b.base[0], b.base[1]), e.r41,
                                                 yScale, e.a50, QPointF(column * e.r44, row * e.r45));
            DrawBlock(b, inner);
          }
        break;
      }
      default: break;
    }
  }

  void DrawBlock(const Block& b, const Context& at) {
    if (!budget_.Spend(&out_->drawing)) return;
    for (const Entity& item : b.items) Draw(item, at);
  }

  // A multi-line text: its lines wrapped at the reference width (group 41), each line's
  // baseline its tallest piece's height below the line above it (the first one below
  // the top) and the next line 2/3 of that height further on, times the spacing factor;
  // placed by the attachment point (1 .. 9: top, middle or bottom, each left, centre or
  // right) at the insertion point, along the direction (group 11) or the rotation; the
  // pieces of a line follow each other by the engine's measure of their texts.
  void AddMtext(const Entity& e, const Affine& place, int colour) {
    const std::vector<MtextLine> lines = WrapMtext(MtextLines(e.text, utf8_, e.r40), e.r41);
    const double spacing = e.r44 > 0 ? e.r44 : 1;
    std::vector<double> baselines;  // below the top
    double top = 0;
    for (const MtextLine& line : lines) {
      double tallest = line.empty() ? e.r40 : 0;
      for (const MtextRun& run : line) tallest = std::max(tallest, run.height);
      const double gap = baselines.empty() ? 0 : 2.0 / 3 * spacing;
      baselines.push_back(top + tallest * (1 + gap));
      top = baselines.back();
    }
    const int attachment = e.i71 >= 1 && e.i71 <= 9 ? e.i71 : 1;
    const int row = (attachment - 1) / 3, column = (attachment - 1) % 3;
    const double block = baselines.empty() ? 0 : baselines.back();
    const double topDown = row == 0 ? 0 : row == 1 ? -block / 2 : -block;  // the top below the insertion point
    const double angle = e.has11 && (e.p[1][0] != 0 || e.p[1][1] != 0) ? std::atan2(e.p[1][1], e.p[1][0])
                                                                       : e.a50 * kPi / 180;
    const Affine local = place * Affine::Move(e.p[0][0], e.p[0][1]) * Affine::Turn(angle * 180 / kPi);
    const double scale = std::sqrt(std::abs(local.Det()));
    const double turn = std::atan2(local.d, local.a) * 180 / kPi;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const auto places = RunPlaces(lines[k]);
      double lineWidth = 0;
      for (const auto& [run, along] : places) lineWidth = std::max(lineWidth, along + RunWidth(*run));
      const double x = -lineWidth * column / 2;
      for (const auto& [run, along] : places) {
        DisplayText piece;
        piece.position = local(x + along, -topDown - baselines[k] + run->rise);
        piece.height = run->height * scale;
        piece.rotation = turn;
        piece.text = run->text;
        piece.colour = run->colour ? run->colour : colour;
        out_->drawing.texts.push_back(std::move(piece));
        out_->styles.push_back(e.style.empty() ? "STANDARD" : e.style);
      }
    }
  }

  // A hatch: a solid fill as a filled area (its outline when the drawing's fill mode is
  // off), a pattern as the pieces of its lines; ignoring islands, only the outer loops.
  void AddHatch(const Hatch& h, const Affine& place, int colour) {
    bool anyExternal = false;
    for (const Hatch::Loop& loop : h.loops) anyExternal |= loop.external;
    std::vector<std::vector<QPointF>> chains, loops;
    for (const Hatch::Loop& loop : h.loops) {
      if (h.style == 2 && anyExternal && !loop.external) continue;
      std::vector<QPointF> whole;
      for (const auto& chain : loop.chains) {
        chains.push_back(chain);
        whole.insert(whole.end(), chain.begin(), chain.end());
      }
      if (whole.size() >= 3) loops.push_back(std::move(whole));
    }
    auto placed = [&](const std::vector<QPointF>& points) {
      std::vector<QPointF> out;
      out.reserve(points.size());
      for (QPointF p : points) out.push_back(place(p.x(), p.y()));
      return out;
    };
    Drawing& d = out_->drawing;
    if (h.solid) {
      if (loops.empty()) return;
      if (!fillMode_) {
        for (const auto& loop : loops) d.objects.push_back(Chain(placed(loop), true, colour));
        return;
      }
      DisplayObject o;
      o.colour = colour;
      for (const auto& loop : loops) o.fill.push_back(placed(loop));
      d.objects.push_back(std::move(o));
      return;
    }
    std::vector<HatchSegment> pieces;
    for (const HatchFamily& family : h.families) AppendHatchSegments(chains, family, &pieces);
    for (const HatchSegment& piece : pieces) {
      if (d.objects.size() + d.texts.size() >= PreviewBudget::kMostObjects) {
        d.cut = true;
        return;
      }
      d.objects.push_back(Chain({place(piece.first.x(), piece.first.y()), place(piece.second.x(), piece.second.y())},
                                false, colour));
    }
  }

  // A polyline with its bulges: each bulge arc to the next vertex (included angle
  // 4 atan(b), anticlockwise for b > 0) cut into points.
  void AddPolyline(const Affine& place, const std::vector<Vertex>& v, bool closed, int colour) {
    DisplayObject o;
    o.colour = colour;
    o.closed = closed;
    scratch_.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i + 1 < v.size())
        AppendBulge(&scratch_, v[i], v[i + 1]);
      else if (closed)
        AppendBulge(&scratch_, v[i], v[0]);
      else
        scratch_.push_back({v[i].x, v[i].y});
    }
    o.points.reserve(scratch_.size());
    for (QPointF p : scratch_) o.points.push_back(place(p.x(), p.y()));
    if (o.points.size() >= 2) out_->drawing.objects.push_back(std::move(o));
  }

  QuickDrawing* out_;
  PreviewBudget budget_;
  std::unordered_map<std::string, int> layers_;
  std::string lastLayer_ = "\n";  // no layer's name
  int lastLayerColour_ = 7;
  std::unordered_map<std::string, Block> blocks_;
  std::unique_ptr<Entity> polyline_;
  std::vector<QPointF> scratch_;
  bool inBlockHead_ = false;
  double min_[2] = {0, 0}, max_[2] = {0, 0};
  bool extMin_ = false, extMax_ = false;
  bool utf8_ = false, fillMode_ = true;
  int pointMode_ = 0;
  // Leaders' arrow size: the header's, and each dimension style's by name; the scale 0
  // counts 1.
  double arrowSize_ = 0.18, arrowScale_ = 1;
  std::unordered_map<std::string, double> arrows_;
  double pointSize_ = 0;
  std::vector<std::size_t> dots_;
};

}  // namespace

bool ReadHeaderExtents(const std::string& path, double min[2], double max[2]) {
  const auto text = qbase::ReadWholeFile(path);
  if (!text || text->find('\0') != std::string::npos) return false;
  Groups groups(*text);
  int code = 0;
  std::string_view value;
  std::string variable;
  bool inHeader = false, gotMin = false, gotMax = false;
  while (groups.Next(&code, &value)) {
    const std::string_view v = Trimmed(value);
    if (code == 0 && (inHeader || Is(v, "EOF"))) break;  // the header ends with its section
    if (code == 2 && Is(v, "HEADER")) inHeader = true;
    if (!inHeader) continue;
    if (code == 9) variable.assign(v);
    double* target = variable == "$EXTMIN" ? min : variable == "$EXTMAX" ? max : nullptr;
    if (!target || (code != 10 && code != 20)) continue;
    target[code == 10 ? 0 : 1] = Real(v);
    (variable == "$EXTMIN" ? gotMin : gotMax) = true;
  }
  return gotMin && gotMax;
}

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
  ShapePoints(reader.PointMode(), reader.PointSize(), reader.Dots(), &out->drawing);
  return true;
}

}  // namespace pravlet
