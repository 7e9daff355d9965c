#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/engine_state.h"
#include "base/settings.h"
#include "convert/builders.h"
#include "convert/downgrade.h"
#include "convert/explode_mtext.h"
#include "convert/explode_support.h"
#include "db/model.h"
#include "dimension/text_width.h"
#include "dxf/entity_writer.h"
#include "explode/steps.h"
#include "repair/access.h"
#include "repair/entities.h"

namespace tessaly {
namespace {

// p turned about centre by degrees (x and y only).
Point3D rotatePointAbout(Point3D p, Point3D centre, double degrees) {
  Point2D v = vecRotate2DExact(degrees * kDegToRad, {p.x - centre.x, p.y - centre.y});
  return {centre.x + v.x, centre.y + v.y, p.z};
}

// Consecutive pieces of one line: [first, last).
struct LineRange {
  std::size_t first, last;
};
std::vector<LineRange> linesOf(const std::vector<MtextPiece>& pieces) {
  std::vector<LineRange> lines;
  if (!pieces.empty() && pieces.back().line >= pieces.front().line)
    lines.reserve(static_cast<std::size_t>(pieces.back().line - pieces.front().line) + 1);
  for (std::size_t i = 0; i < pieces.size();) {
    std::size_t j = i;
    while (j < pieces.size() && pieces[j].line == pieces[i].line) ++j;
    lines.push_back({i, j});
    i = j;
  }
  return lines;
}

void layoutHorizontal(std::vector<MtextPiece>& pieces, int attachment, Point3D insertion) {
  const int column = attachment >= 1 ? (attachment - 1) % 3 : 0;  // 0 left, 1 centre, 2 right
  const int row = attachment >= 1 ? (attachment - 1) / 3 : 0;     // 0 top, 1 middle, 2 bottom
  for (MtextPiece& p : pieces) {
    p.format.justification = p.format.stacked ? 0 : column;
    p.format.widthTimesHeight = p.format.widthFactor * p.format.height;
  }
  std::vector<LineRange> lines = linesOf(pieces);
  std::vector<double> height(lines.size(), 0), pitch(lines.size(), 0), baseline(lines.size(), 0);
  std::vector<double> w;  // the widths of one line's pieces
  double total = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (std::size_t i = lines[l].first; i < lines[l].last; ++i)
      height[l] = std::max(height[l], pieces[i].format.height);
    pitch[l] = height[l] * 1.65;
    total += l == 0 ? height[l] : pitch[l];
  }
  if (lines.empty()) return;
  if (row == 2) {
    baseline.back() = insertion.y;
    for (std::size_t l = lines.size() - 1; l-- > 0;) baseline[l] = baseline[l + 1] + pitch[l + 1];
  } else {
    baseline[0] = row == 0 ? insertion.y - height[0] : insertion.y + total * 0.5 - height[0];
    for (std::size_t l = 1; l < lines.size(); ++l) baseline[l] = baseline[l - 1] - pitch[l];
  }
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const LineRange r = lines[l];
    w.assign(r.last - r.first, 0.0);
    double sum = 0;
    for (std::size_t i = r.first; i < r.last; ++i) {
      MtextPiece& p = pieces[i];
      p.format.lineHeight = height[l];
      p.format.linePitch = pitch[l];
      double h = p.format.stacked ? p.format.height * 0.5 : p.format.height;
      double y = baseline[l];
      if (p.format.alignment == 1) y += height[l] * 0.5 - h * 0.5;
      if (p.format.alignment == 2) y += height[l] - h;
      p.first.y = p.second.y = y;
      p.first.z = p.second.z = insertion.z;
      w[i - r.first] = measurePiece(p.text, p.format, false, 1);
      sum += w[i - r.first];
    }
    if (column == 2) {
      double x = insertion.x;
      for (std::size_t i = r.last; i-- > r.first;) {
        pieces[i].second.x = x;
        x -= w[i - r.first];
        pieces[i].first.x = x;
      }
    } else {
      double x = column == 1 ? insertion.x - sum * 0.5 : insertion.x;
      for (std::size_t i = r.first; i < r.last; ++i) {
        MtextPiece& p = pieces[i];
        p.first.x = x;
        p.second.x = column == 1 && !p.format.stacked ? x + w[i - r.first] * 0.5 : x;
        x += w[i - r.first];
      }
    }
  }
  for (MtextPiece& p : pieces) {
    double d = std::sin(p.format.oblique * kDegToRad) * p.format.height;
    if ((column == 0 && d < 0) || (column == 2 && d > 0)) {
      p.first.x -= d;
      p.second.x -= d;
    }
  }
}

void layoutVertical(std::vector<MtextPiece>& pieces, int attachment, Point3D insertion) {
  const int column = attachment >= 1 ? (attachment - 1) % 3 : 0;
  const int row = attachment >= 1 ? (attachment - 1) / 3 : 0;
  const int code = row == 1 ? 4 : row == 2 ? 2 : 0;
  std::vector<LineRange> columns = linesOf(pieces);
  std::vector<double> width(columns.size(), 0), pitch(columns.size(), 0), x(columns.size(), 0);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    for (std::size_t i = columns[c].first; i < columns[c].last; ++i) {
      MtextPiece& p = pieces[i];
      p.format.justification = code;
      p.format.widthTimesHeight = p.format.widthFactor * p.format.height;
      double w = p.format.stacked ? measurePiece(p.text, p.format, false, 1) : p.format.widthTimesHeight;
      width[c] = std::max(width[c], w);
    }
    pitch[c] = width[c] * 1.65;
  }
  if (columns.empty()) return;
  if (column == 1) {
    double span = width[0];
    for (std::size_t c = 1; c < columns.size(); ++c) span += pitch[c];
    x[0] = insertion.x - span * 0.5;
    for (std::size_t c = 1; c < columns.size(); ++c) x[c] = x[c - 1] + pitch[c - 1];
  } else if (column == 2) {
    x.back() = insertion.x - width.back();
    for (std::size_t c = columns.size() - 1; c-- > 0;) x[c] = x[c + 1] - pitch[c + 1];
  } else {
    x[0] = insertion.x;
    for (std::size_t c = 1; c < columns.size(); ++c) x[c] = x[c - 1] + pitch[c - 1];
  }
  std::vector<double> advance;  // the advances of one column's pieces
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const LineRange r = columns[c];
    advance.clear();
    double sum = 0;
    for (std::size_t i = r.first; i < r.last; ++i) {
      const MtextPiece& p = pieces[i];
      advance.push_back(p.format.stacked ? p.format.height * 1.3 : measurePiece(p.text, p.format, true, 1));
      sum += advance.back();
    }
    const std::size_t n = r.last - r.first;
    for (std::size_t k = 0; k < n; ++k) {
      MtextPiece& p = pieces[r.first + k];
      p.first.x = p.second.x = x[c] + (p.format.stacked ? 0 : p.format.widthTimesHeight * 0.5);
      p.first.z = p.second.z = insertion.z;
    }
    if (row == 1) {
      double y = insertion.y + sum * 0.5, second = y - advance[0] * 0.5;
      for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) {
          y -= advance[k - 1];
          second -= (advance[k - 1] + advance[k]) * 0.5;
        }
        pieces[r.first + k].first.y = y;
        pieces[r.first + k].second.y = second;
      }
    } else if (row == 2) {
      double y = insertion.y;
      for (std::size_t k = n; k-- > 0;) {
        pieces[r.first + k].second.y = y;
        y += advance[k];
        pieces[r.first + k].first.y = y;
      }
    } else {
      double y = insertion.y;
      for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) y -= advance[k - 1];
        pieces[r.first + k].first.y = pieces[r.first + k].second.y = y;
      }
    }
  }
}

// Where and how an MTEXT's pieces are placed, from its groups.
struct MtextPlacement {
  Point3D insertion;
  double width;
  int attachment;
  bool vertical;
  double rotation;
  Point3D extrusion;
  bool hasExtrusion;
};

MtextPlacement readPlacement(const Dat& dat) {
  MtextPlacement at{};
  at.insertion = fieldPoint(dat, 10);
  at.width = fieldRealOr(dat, 41, 0.0);
  at.attachment = fieldIntOr(dat, 71, 0);
  const int direction = fieldIntOr(dat, 72, 1);
  at.vertical = direction == 3 || direction == 4;
  at.rotation = fieldRealOr(dat, 50, 0.0);
  if (fieldPointPresent(dat, 11)) {
    Point3D axis = fieldPoint(dat, 11);
    if (std::fabs(axis.x) < 1e-6 && std::fabs(axis.y) < 1e-6) axis.x = 1;
    at.rotation = normalizeDeg(std::atan2(axis.y, axis.x) * kRadToDeg);
  }
  at.extrusion = fieldPoint(dat, 210, {0, 0, 1});
  at.hasExtrusion = fieldPointPresent(dat, 210);
  if (std::fabs(at.extrusion.x) < 1e-6 && std::fabs(at.extrusion.y) < 1e-6 && std::fabs(at.extrusion.z + 1) < 1e-6)
    at.extrusion = {0, 0, 1};
  return at;
}

// The data sets of one MTEXT, built at the work array's end.
struct Emission {
  CommonAttr attr;
  Point3D extrusion;
  bool hasExtrusion;
  double rotation;
  bool vertical;
  int oemspec;  // OEMSPEC as the conversion had it
  int n = 0;
  std::vector<const MtextPiece*> buffer;  // merged output: the pieces of one line

  const Point3D* extr() const { return hasExtrusion ? &extrusion : nullptr; }
  CommonAttr coloured(int32_t colour) const {
    CommonAttr a = attr;
    lgcSetDXFVAL_INT(&a.color, colour, DXFVAL_PRESENT);
    return a;
  }

  void text(const MtextFormat& f, const std::string& body, Point3D first, Point3D second, int horizontal,
            int verticalCode) {
    std::string t = body;
    if (!vertical) {
      if (f.underline) t = "%%u" + t;
      if (f.overline) t = "%%o" + t;
    }
    TextSpec spec{first,         second,   f.height,  strRegister(t.c_str()),
                  f.widthFactor, rotation, f.oblique, horizontal,
                  verticalCode,  f.style,  0};
    CommonAttr a = coloured(f.colour);
    n = addText(n, spec, nullptr, extr(), &a, 0, 0, nullptr);
  }

  void flush() {
    for (std::size_t i = 0; i < buffer.size();) {
      const MtextFormat& head = buffer[i]->format;
      std::size_t end = i;
      double width = 0, bytes = 0;
      while (end < buffer.size() && buffer[end]->format.alignment == head.alignment &&
             buffer[end]->format.stacked == head.stacked && buffer[end]->format.justification == head.justification) {
        width += measurePiece(buffer[end]->text, buffer[end]->format, false, 0);
        bytes += static_cast<double>(buffer[end]->text.size());
        ++end;
      }
      const double advance = bytes > 0 && head.height > 0 ? width / bytes / head.height : 0;
      for (std::size_t j = i; j < end;) {
        const MtextFormat& f = buffer[j]->format;
        std::string joined;
        std::size_t k = j;
        while (k < end && buffer[k]->format.overline == f.overline && buffer[k]->format.underline == f.underline &&
               buffer[k]->format.colour == f.colour && buffer[k]->format.style == f.style &&
               std::fabs(buffer[k]->format.oblique - f.oblique) < 1e-6)
          joined += buffer[k++]->text;
        Point3D first = buffer[j]->first;
        Point3D second{first.x + static_cast<double>(joined.size()) * advance * f.height, first.y, first.z};
        second = rotatePointAbout(second, first, rotation);
        text(f, joined, first, second, 5, 0);
        j = k;
      }
      i = end;
    }
    buffer.clear();
  }

  void queue(const MtextPiece* piece, bool direct) {
    if (!buffer.empty() && (direct || !piece || piece->line != buffer.back()->line)) flush();
    if (!piece || piece->text.empty()) return;
    if (direct) {
      const int code = piece->format.justification;
      int horizontal = oemspec == -2 ? 5 : code % 10;
      text(piece->format, piece->text, piece->first, piece->second, horizontal, code / 10);
      return;
    }
    buffer.push_back(piece);
  }

  void stacked(const MtextPiece& piece, Point3D insertion) {
    const MtextFormat& f = piece.format;
    const double h = f.height;
    StackParts parts = splitStack(piece.text);
    MtextFormat part = f;
    part.stacked = 0;
    part.height = h * 0.5;
    part.widthFactor = f.widthFactor * 2;
    Point3D nFirst = rotatePointAbout(piece.first, insertion, -rotation);
    Point3D nSecond = rotatePointAbout(piece.second, insertion, -rotation);
    Point3D dFirst = nFirst, dSecond = nSecond;
    double up = 0, down = 0;
    const int key = vertical ? f.justification % 10 : f.alignment;
    if (vertical ? key == 4 : key == 1) {
      up = 0.333 * h;
      down = 0.333 * h;
    } else if (vertical ? key != 0 : key == 2) {
      if (vertical)
        up = 0.667 * h;
      else
        down = 0.667 * h;
    } else {
      if (vertical)
        down = 0.667 * h;
      else
        up = 0.667 * h;
    }
    nFirst.y += up, nSecond.y += up, dFirst.y -= down, dSecond.y -= down;
    int horizontal = f.justification % 10, verticalCode = f.justification / 10;
    if (parts.slash) {
      const double wn = measurePiece(parts.numerator, part, false, 1);
      const double wd = measurePiece(parts.denominator, part, false, 1);
      const double start = wn > wd ? nFirst.x : dFirst.x, length = std::max(wn, wd);
      const double y = (nSecond.y + dSecond.y + part.height) * 0.5;
      nSecond.x = dSecond.x = start + length * 0.5;
      Point3D a = rotatePointAbout({start, y, insertion.z}, insertion, rotation);
      Point3D b = rotatePointAbout({start + length, y, insertion.z}, insertion, rotation);
      CommonAttr lineAttr = coloured(f.colour);
      setFieldFlags(&lineAttr.linetype, 0);
      n = addLine(n, a, b, nullptr, extr(), &lineAttr, 0, 0, nullptr);
      horizontal = 1;
    }
    text(part, parts.numerator, rotatePointAbout(nFirst, insertion, rotation),
         rotatePointAbout(nSecond, insertion, rotation), horizontal, verticalCode);
    if (!parts.denominator.empty())
      text(part, parts.denominator, rotatePointAbout(dFirst, insertion, rotation),
           rotatePointAbout(dSecond, insertion, rotation), horizontal, verticalCode);
  }
};

// The format an MTEXT starts with: its height and colour, its style's fonts,
// width factor and oblique angle.
MtextFormat initialFormat(int slot, const Dat& mtext) {
  MtextFormat f;
  const char* styleField = componentField(mtext, 7);
  const bool ownStyle = styleField && fieldPresent(styleField);
  const char* styleName = ownStyle ? strText(fieldInt(styleField)) : "STANDARD";
  double styleHeight = 0, styleWidth = -9999, styleOblique = -9999;
  if (void* c = lgcGetTableCompoByName(slot, LK_STYLE, styleName)) {
    if (const char* font = componentField(c, DT_STYLE, 3); font && fieldPresent(font)) f.font = strText(fieldInt(font));
    if (const char* big = componentField(c, DT_STYLE, 4); big && fieldPresent(big)) f.bigFont = strText(fieldInt(big));
    styleHeight = lgcGetDVal(componentField(c, DT_STYLE, 40), 0.0);
    styleWidth = lgcGetDVal(componentField(c, DT_STYLE, 41), -9999);
    styleOblique = lgcGetDVal(componentField(c, DT_STYLE, 50), -9999);
  }
  double height = fieldRealOr(mtext, 40, 0.0);
  f.height = height != 0 ? height : styleHeight != 0 ? styleHeight : 0.2;
  f.widthFactor = styleWidth != -9999 ? styleWidth : 1.0;
  f.oblique = styleOblique != -9999 ? styleOblique : 0.0;
  f.colour = fieldPresent(&mtext.attr.color) ? fieldInt(&mtext.attr.color) : 256;
  f.style = ownStyle ? fieldInt(styleField) : strRegister("STANDARD");
  f.font.clear();  // taken from the style per piece
  return f;
}

}  // namespace

void layoutMtextPieces(std::vector<MtextPiece>& pieces, bool vertical, int attachment, Point3D insertion,
                       double rotation) {
  if (vertical)
    layoutVertical(pieces, attachment, insertion);
  else
    layoutHorizontal(pieces, attachment, insertion);
  for (MtextPiece& p : pieces) {
    p.first = rotatePointAbout(p.first, insertion, rotation);
    p.second = rotatePointAbout(p.second, insertion, rotation);
  }
}

namespace {

// The MTEXT's texts (and stacks' bars) at work [0, n); n.
int emitPieces(const CommonAttr& attr, const MtextPlacement& at, const std::vector<MtextPiece>& pieces, int oemspec) {
  Emission out{attr, at.extrusion, at.hasExtrusion, at.rotation, at.vertical, oemspec, 0, {}};
  const bool direct = oemspec != 2 || at.vertical;
  for (const MtextPiece& piece : pieces) {
    if (piece.format.stacked)
      out.stacked(piece, at.insertion);
    else
      out.queue(&piece, direct);
  }
  out.queue(nullptr, direct);
  return out.n;
}

// The font pairs of the pieces left for the writer (few for a whole drawing).
std::vector<std::pair<std::string, std::string>>& leftFonts() {
  static std::vector<std::pair<std::string, std::string>> fonts;
  return fonts;
}

// The index of a font pair in leftFonts, added when new.
uint32_t leftFontIndex(const MtextFormat& f) {
  auto& fonts = leftFonts();
  for (std::size_t i = fonts.size(); i-- > 0;)
    if (fonts[i].first == f.font && fonts[i].second == f.bigFont) return static_cast<uint32_t>(i);
  fonts.emplace_back(f.font, f.bigFont);
  return static_cast<uint32_t>(fonts.size() - 1);
}

// What the layout and the texts read of a piece's format, for pieces left for
// the writer; the pieces of a drawing share few of them.
struct LeftFormat {
  double height, widthFactor, oblique;
  int32_t alignment, colour, style;
  uint32_t fonts;  // the index in leftFonts
  bool stacked, overline, underline;

  // The numbers compared by their bits (a format is kept as it was, -0.0 too).
  bool operator==(const LeftFormat& o) const {
    return words() == o.words() && stacked == o.stacked && overline == o.overline && underline == o.underline;
  }
  std::array<uint64_t, 5> words() const {
    auto pair = [](int32_t a, int32_t b) {
      return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b);
    };
    return {std::bit_cast<uint64_t>(height), std::bit_cast<uint64_t>(widthFactor), std::bit_cast<uint64_t>(oblique),
            pair(alignment, colour), pair(style, static_cast<int32_t>(fonts))};
  }
};
struct LeftFormatHash {
  std::size_t operator()(const LeftFormat& f) const {
    uint64_t h = static_cast<uint64_t>(f.stacked) | static_cast<uint64_t>(f.overline) << 1 |
                 static_cast<uint64_t>(f.underline) << 2;
    for (uint64_t w : f.words()) h = (h ^ w) * 0x100000001B3ull + (h >> 29);
    return static_cast<std::size_t>(h);
  }
};

// The formats of the pieces left for the writer, and their indices.
struct LeftFormats {
  std::vector<LeftFormat> list;
  std::unordered_map<LeftFormat, uint32_t, LeftFormatHash> index;

  uint32_t of(const MtextFormat& f) {
    const LeftFormat key{f.height, f.widthFactor,    f.oblique,      f.alignment,     f.colour,
                         f.style,  leftFontIndex(f), f.stacked != 0, f.overline != 0, f.underline != 0};
    const auto [at, added] = index.try_emplace(key, static_cast<uint32_t>(list.size()));
    if (added) list.push_back(key);
    return at->second;
  }
};
LeftFormats& leftFormats() {
  static LeftFormats formats;
  return formats;
}

// A piece of an MTEXT left for the writer: its line, its format's index and
// its text in the MTEXT's string of piece texts.
struct LeftPiece {
  int32_t line;
  uint32_t format, textAt, textLength;
};

// An MTEXT left for the writer: its placement, and its pieces, cut (laid out
// while they are written).
struct LeftMtext {
  MtextPlacement at;
  std::vector<LeftPiece> pieces;
  std::string texts;  // the pieces' texts one after another
};

// The MTEXTs left for the writer by their component (which stays with the
// marked MTEXT wherever its block moves).
std::unordered_map<const void*, LeftMtext>& leftPieces() {
  static std::unordered_map<const void*, LeftMtext> left;
  return left;
}

void keepForWriter(LeftMtext& left, const MtextPlacement& at, const std::vector<MtextPiece>& pieces) {
  left.at = at;
  left.pieces.clear();
  left.pieces.reserve(pieces.size());
  std::size_t length = 0;
  for (const MtextPiece& p : pieces) length += p.text.size();
  left.texts.clear();
  left.texts.reserve(length);
  for (const MtextPiece& p : pieces) {
    left.pieces.push_back({p.line, leftFormats().of(p.format), static_cast<uint32_t>(left.texts.size()),
                           static_cast<uint32_t>(p.text.size())});
    left.texts += p.text;
  }
}

std::vector<MtextPiece> piecesLeft(const LeftMtext& left) {
  std::vector<MtextPiece> pieces(left.pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const LeftPiece& l = left.pieces[i];
    const LeftFormat& f = leftFormats().list[l.format];
    MtextPiece& p = pieces[i];
    p.line = l.line;
    p.text.assign(left.texts, l.textAt, l.textLength);
    p.format.alignment = f.alignment;
    p.format.stacked = f.stacked;
    p.format.overline = f.overline;
    p.format.underline = f.underline;
    p.format.height = f.height;
    p.format.widthFactor = f.widthFactor;
    p.format.oblique = f.oblique;
    p.format.colour = f.colour;
    p.format.style = f.style;
    p.format.font = leftFonts()[f.fonts].first;
    p.format.bigFont = leftFonts()[f.fonts].second;
  }
  return pieces;
}

// Whether the second pass and the steps before it keep every text the pieces
// make (laid out with emitPieces in direct placing) as it is made, and none is
// empty or long enough to be cut; false when they make none.
bool textsKeptAsMade(const Dat& mtext, const MtextPlacement& at, const std::vector<MtextPiece>& pieces) {
  const int version = currentSettings().CNV_VER;
  auto kept = [&](const MtextFormat& f, std::size_t length, double height, double widthFactor) {
    if (!at.vertical) length += (f.underline ? 3 : 0) + (f.overline ? 3 : 0);  // "%%u", "%%o"
    return length > 0 && length <= static_cast<std::size_t>(kLongTextLimit) && f.style != 0 &&
           builtTextHeldFor(version, mtext.attr, {height, widthFactor, at.rotation, f.oblique});
  };
  bool any = false;
  for (const MtextPiece& p : pieces) {
    const MtextFormat& f = p.format;
    if (f.stacked) {
      const StackParts parts = splitStack(p.text);
      const double height = f.height * 0.5, widthFactor = f.widthFactor * 2;
      if (!kept(f, parts.numerator.size(), height, widthFactor) ||
          (!parts.denominator.empty() && !kept(f, parts.denominator.size(), height, widthFactor)))
        return false;
    } else if (p.text.empty()) {
      continue;
    } else if (!kept(f, p.text.size(), f.height, f.widthFactor)) {
      return false;
    }
    any = true;
  }
  return any;
}

// Leaves the MTEXT at the position for the writer when nothing between now and
// the writing would change or read its texts: it moves, marked, into its block
// "MTEXT_<n>" (the INSERT in its place takes its handle), and its pieces are
// kept for the writer to lay out (the width files it measures by are loaded
// again only by a job that settles or replaces slot 1 first). Its texts must hold every rule of the second
// pass, which must keep the MTEXT itself (its text not empty); text styles are
// neither derived nor, for an MTEXT without one, ensured on it; and measuring
// must log nothing.
bool leaveForWriter(int slot, int listKind, int record, int index, const MtextPlacement& at,
                    std::vector<MtextPiece>& pieces) {
  const Dat& mtext = explodeRecordAt(slot, listKind, record)->dats[index];
  const CnvSettings& s = currentSettings();
  const char* text = componentField(mtext, 1);
  const char* style = componentField(mtext, 7);
  if (slot != DB_CNV || !explosionsMayWaitForWriter() || rthDebugEnabled() || s.STYLE_CREATE != 0 ||
      (s.STYLE_NECESSARY != 0 && !(style && fieldPresent(style))) || !text || !*strText(fieldInt(text)) ||
      !textsKeptAsMade(mtext, at, pieces))
    return false;
  // The layout waits for the writer: the fonts it measures by are settled now,
  // and looked up in the order it would look them up (a font the width files
  // lack is reported at its first look-up): in columns, the stacks first.
  for (MtextPiece& p : pieces)
    if (p.format.font.empty()) p.format.font = s.ACADFONT_DEF;
  const MtextFormat* looked = nullptr;
  for (int stacks : {1, 0}) {
    for (const MtextPiece& p : pieces) {
      if (at.vertical && (p.format.stacked != 0) != (stacks == 1)) continue;
      if (!at.vertical && stacks == 0) break;  // one walk in order
      if (looked && p.format.font == looked->font && p.format.bigFont == looked->bigFont) continue;
      PlainTextWidths widths;
      plainTextWidths(p.format.font.c_str(), p.format.bigFont.c_str(), widths);
      looked = &p.format;
    }
  }
  const void* component = mtext.component;
  std::string name = nextBlockName(slot, "MTEXT_", blockNameCounters().mtext++);
  if (!leaveInNewBlock(slot, listKind, record, index, name.c_str(), at.hasExtrusion ? &at.extrusion : nullptr))
    return true;  // nothing was made
  keepForWriter(leftPieces()[component], at, pieces);
  return true;
}

// Builds the texts of an MTEXT left for the writer at work [0, n); n.
int buildLeftTexts(const Dat& mtext) {
  const auto it = leftPieces().find(mtext.component);
  if (it == leftPieces().end()) return 0;
  const MtextPlacement& at = it->second.at;
  std::vector<MtextPiece> pieces = piecesLeft(it->second);
  layoutMtextPieces(pieces, at.vertical, at.attachment, at.insertion, at.rotation);
  return emitPieces(mtext.attr, at, pieces, 0);
}

// Replaces every MTEXT left for the writer in slot 1 by its texts.
void settleLeftMtexts() {
  if (leftPieces().empty()) return;
  settleMarkedOfType(DT_MTEXT, buildLeftTexts);
  leftPieces().clear();
  leftFonts().clear();
  leftFormats() = LeftFormats{};
}

void writeLeftTexts(const Dat& mtext, const std::function<void(Dat&)>& write) {
  writeWorkDats(buildLeftTexts(mtext), write);
}

}  // namespace

void explodeMtext(int slot, int listKind, int record, int index, int mode) {
  Dat* dat = explodeDatAt(slot, listKind, record, index);
  // An MTEXT left for the writer is met again by the second pass's downgrade.
  if (!dat || dat->type != DT_MTEXT || explodesWhenWritten(*dat)) return;
  const MtextPlacement at = readPlacement(*dat);
  const char* textField = componentField(*dat, 1);
  const std::string text = textField && fieldPresent(textField) ? strText(fieldInt(textField)) : "";

  std::vector<MtextPiece> pieces = cutMtextPieces(slot, text, initialFormat(slot, *dat), at.width, at.vertical);
  const Cts* rec = explodeRecordAt(slot, listKind, record);
  const bool inDimensionBlock = listKind == LK_BLOCK && rec->dimBlockMark != 0;
  if (mode == 1 && !inDimensionBlock && leaveForWriter(slot, listKind, record, index, at, pieces)) return;
  layoutMtextPieces(pieces, at.vertical, at.attachment, at.insertion, at.rotation);

  dat = explodeDatAt(slot, listKind, record, index);  // the STYLE list may have grown
  const int n = emitPieces(dat->attr, at, pieces, currentSettings().OEMSPEC);
  const uint32_t low = dat->handleLow, high = dat->handleHigh;
  if (mode == 0 || inDimensionBlock) {
    if (n > 0) {
      workDat(0).handleLow = low;
      workDat(0).handleHigh = high;
    }
    replaceByWork(slot, listKind, record, index, n);
    return;
  }
  if (n == 0) {
    TextSpec empty{{0, 0, 0}, {0, 0, 0}, 1.0, SID_EMPTY, 1.0, 0, 0, 0, 0, 0, 0};
    CommonAttr attr = dat->attr;
    addText(0, empty, nullptr, nullptr, &attr, low, high, nullptr);
    replaceByWork(slot, listKind, record, index, 1);
    return;
  }
  std::string name = nextBlockName(slot, "MTEXT_", blockNameCounters().mtext++);
  CommonAttr insertAttr = dat->attr;
  growWorkDats(n);
  // The block takes the texts over: only when it could not be made are they left to clear.
  if (addBlockWithInsert(slot, db().workDats, n, name.c_str(), low, high, listKind, record, index, {0, 0, 0}, {1, 1, 1},
                         {1, 0}, at.hasExtrusion ? &at.extrusion : nullptr, &insertAttr, 1) < 0)
    lgcClearDATs(db().workDats, n);
}

void installMtextExplosion() {
  explodeSteps().explodeMtext = explodeMtext;
  leaveForWriterByType(DT_MTEXT, {writeLeftTexts, settleLeftMtexts});
}

}  // namespace tessaly
