#include "convert/explode_mtext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/settings.h"
#include "base/textformat.h"
#include "convert/explode_support.h"
#include "db/model.h"
#include "dimension/dimension_ops.h"
#include "dimension/text_width.h"
#include "dxf/text.h"
#include "repair/access.h"

namespace tessaly {
namespace {

constexpr std::size_t kPieceLimit = 250;
constexpr std::size_t kCodeValueLimit = 511;  // a code's value as read, without its ";"
constexpr std::size_t kFontNameLimit = 259;
constexpr std::size_t kMaxBraceDepth = 63;
// The engine's once-flag of the note on fonts that are not SHX files (reset by allInit).
constexpr int kOnceNonShxFont = 9;

// (Every lead byte is 0x81 or above: an ASCII byte is settled without the call.)
bool sjisAt(const std::string& t, std::size_t p) {
  return p + 1 < t.size() && static_cast<unsigned char>(t[p]) >= 0x81 && isSjisPair(t.c_str() + p);
}

bool startsNoCase(const std::string& t, std::size_t p, const char* code) {
  for (std::size_t i = 0; code[i]; ++i)
    if (p + i >= t.size() || std::toupper(static_cast<unsigned char>(t[p + i])) != code[i]) return false;
  return true;
}

// The value of a code up to its ";" (at most kCodeValueLimit bytes kept, the
// whole code consumed); the position after the ";", or p when there is none.
std::size_t readCodeValue(std::string& value, const std::string& t, std::size_t p) {
  value.clear();
  std::size_t semi = t.find(';', p);
  if (semi == std::string::npos) return p;
  value = t.substr(p, std::min(semi - p, kCodeValueLimit));
  return semi + 1;
}

// A name with an extension stays; one without, only when it is at most 8 single bytes.
std::string keepShortFontName(std::string name) {
  std::size_t slash = name.find_last_of("\\/:");
  bool extension = name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
  if (!extension) {
    bool single = std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
    if (name.size() > 8 || !single) name.clear();
  }
  if (name.size() > kFontNameLimit) name.resize(kFontNameLimit);
  return name;
}

void setMtextFonts(MtextFormat& f, const std::string& value) {
  std::size_t comma = value.find(',');
  std::string font = keepShortFontName(value.substr(0, comma));
  std::string big = comma == std::string::npos ? "" : keepShortFontName(value.substr(comma + 1));
  if (!font.empty()) f.font = font;
  if (!big.empty()) f.bigFont = big;
}

// The number a code's value starts with, as sscanf's "%lf" reads it: a value
// of plain digits with one point at most (and a trailing "x") is read by
// strtod, which gives the same double, without the scanner's set-up.
bool readReal(const std::string& value, double& out) {
  std::size_t end = value.size();
  if (end > 0 && (value[end - 1] == 'x' || value[end - 1] == 'X')) --end;
  const auto head = value.begin() + static_cast<std::ptrdiff_t>(end);
  const auto digits = std::count_if(value.begin(), head, [](char c) { return c >= '0' && c <= '9'; });
  const auto points = std::count(value.begin(), head, '.');
  if (digits > 0 && points <= 1 && static_cast<std::size_t>(digits + points) == end) {
    out = std::strtod(value.c_str(), nullptr);
    return true;
  }
  return std::sscanf(value.c_str(), "%lf", &out) == 1;
}

std::string trimBlanks(const std::string& s) {
  std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

bool sameFormat(const MtextFormat& a, const MtextFormat& b) {
  return a.alignment == b.alignment && a.stacked == b.stacked && a.overline == b.overline &&
         a.underline == b.underline && a.height == b.height && a.widthFactor == b.widthFactor &&
         a.oblique == b.oblique && a.colour == b.colour && a.style == b.style && a.font == b.font &&
         a.bigFont == b.bigFont;
}

// The style a piece is written with: the MTEXT's, or a copy with the piece's
// font and the vertical flag the writing needs.
void resolvePieceStyle(int slot, MtextFormat& f, bool vertical) {
  if (f.stacked) vertical = false;
  if (!f.font.empty()) {
    std::size_t dot = f.font.rfind('.');
    if (dot != std::string::npos && acadStricmp(f.font.c_str() + dot, ".shx") != 0) {
      if (!db().onceFlags[kOnceNonShxFont]) {
        appendLog(LogText("： shx形式ではないフォントファイルがMTEXT要素で使われていますが、TEXT要素化では無視します。"
                          "（フォントファイル「%s」など）",
                          f.font.c_str())
                      .c_str());
        db().onceFlags[kOnceNonShxFont] = true;
      }
      f.font.clear();
    }
  }
  DbListEntry* styles = listEntry(slot, LK_STYLE);
  if (!styles || styles->count == 0) return;
  int r = dbSearchCtsIDByNameID(slot, LK_STYLE, f.style);
  if (r < 0) r = 0;
  Cts& rec = styles->records[r];
  if (rec.datCount < 1) return;
  const Dat& style = rec.dats[0];
  const bool styleVertical = (fieldIntOr(style, 70, 0) & 4) != 0;
  const char* fontField = componentField(style, 3);
  std::string styleFont = fontField && fieldPresent(fontField) ? strText(fieldInt(fontField)) : "";
  bool sameFont = true;
  if (!styleFont.empty()) {
    if (f.font.empty())
      f.font = styleFont;
    else
      sameFont = acadStricmp(f.font.c_str(), styleFont.c_str()) == 0;
  }
  f.style = rec.nameId;
  if (styleVertical == vertical && sameFont) return;
  std::string name = strText(rec.nameId);
  makeUniqueName(slot, LK_STYLE, name, strText(rec.nameId));
  Dat copy{};
  lgcCopyDATs(&copy, &style, 1);
  if (!f.font.empty())
    if (char* font = componentField(copy, 3)) lgcSetDXFVAL_STR(font, strRegister(f.font.c_str()), DXFVAL_PRESENT);
  if (char* flags = componentField(copy, 70))
    lgcSetDXFVAL_INT(flags, vertical ? (lgcGetIVal(flags, 0) | 4) : (lgcGetIVal(flags, 0) & ~4), DXFVAL_PRESENT);
  uint64_t handle = makeNewHandle(slot);
  copy.handleLow = static_cast<uint32_t>(handle);
  copy.handleHigh = static_cast<uint32_t>(handle >> 32);
  const int32_t nameId = strRegister(name.c_str());
  if (char* nameField = componentField(copy, 2)) lgcSetDXFVAL_STR(nameField, nameId, DXFVAL_PRESENT);
  Cts added{};
  setCtsContents(&added, nameId, 1, 1, &copy, nameId, 0, 0, 0);
  dbInsert(slot, 2, listEntry(slot, LK_STYLE), listEntry(slot, LK_STYLE)->count, &added, 1);
  lgcClearDATs(&copy, 1);
  f.style = nameId;
}

// A byte getTextLen takes as it stands and measures by its own record.
bool plainByte(char c) { return c >= 32 && c <= 126 && c != '%' && c != '\\'; }

const CharWidth& plainWidth(const PlainTextWidths& widths, char c) {
  return c == ' ' ? widths.blank : widths.records[c - 32];
}

const char* measureFont(const MtextFormat& format) {
  return format.font.empty() ? currentSettings().ACADFONT_DEF : format.font.c_str();
}

// A proportional length (in text heights) as a width in the format.
double formatWidth(double proportional, const MtextFormat& format, bool vertical) {
  const double base = vertical ? format.height * 1.3 : format.height * format.widthFactor;
  double width = proportional * base;
  if (!vertical) width += std::fabs(std::sin(format.oblique * kDegToRad)) * format.height;
  return width;
}

// Cuts the text into pieces in one walk.
class PieceCutter {
 public:
  PieceCutter(int slot, const std::string& text, const MtextFormat& initial, double width, bool vertical)
      : slot_(slot), t_(text), width_(width), vertical_(vertical), current_(initial), pieceFormat_(initial) {
    stack_.push_back(initial);
    sums_.reserve(std::min(text.size(), kPieceLimit) + 16);
    out_.reserve(8);
    colourOverride_ = entityColourOverride("MTEXT");
  }

  std::vector<MtextPiece> run() {
    std::size_t p = 0;
    const std::size_t guard = 64 * (t_.size() + 16);
    for (std::size_t steps = 0; steps < guard; ++steps) {
      if (piece_.empty()) {
        pieceFormat_ = current_;
        pieceStart_ = p;
      }
      if (current_.stacked) {
        p = stacked(p);
        continue;
      }
      if (p >= t_.size()) {
        // The end of the text is the last place a line may be full.
        Step end{p};
        end.breakAfter = true;
        if (width_ > 0 && !piece_.empty() && wrap(p, end, stack_, current_)) continue;
        break;
      }
      // Most bytes are plain characters that neither follow nor precede a
      // break: next() would only append them (the piece ends at its limit).
      if (const unsigned char c = static_cast<unsigned char>(t_[p]);
          c > ' ' && c < 0x7F && c != '{' && c != '}' && c != '\\' && c != '%' && !sjisAt(t_, p + 1)) {
        piece_ += static_cast<char>(c);
        ++p;
        if (piece_.size() >= pieceLimit()) endPiece(false);
        continue;
      }
      // Only a code changes the format, and a line break read again from a
      // code needs the format before it: the copy is kept for codes alone.
      // (Kept in members, so that a code reuses their room; a step that is no
      // code never reads them.)
      const bool code = t_[p] == '{' || t_[p] == '}' || t_[p] == '\\';
      if (code) {
        stackBefore_ = stack_;
        currentBefore_ = current_;
      }
      const std::size_t pieceBefore = piece_.size();
      Step step = next(p);
      if (step.endLine) {
        endPiece(true);
        p = step.next;
        continue;
      }
      if (width_ > 0 && (step.breakBefore || step.breakAfter || step.formatCode)) {
        if (wrap(p, step, stackBefore_, currentBefore_)) continue;
      }
      if (step.breakBefore && pieceBefore > 0) remember(pieceBefore, p);
      if (step.breakAfter) remember(piece_.size(), step.next);
      p = step.next;
      if (piece_.size() >= pieceLimit()) endPiece(false);
    }
    endPiece(false);
    return std::move(out_);
  }

 private:
  struct Step {
    std::size_t next;
    bool breakBefore = false, breakAfter = false, formatCode = false, endLine = false;
  };
  struct Break {
    std::size_t pieceLength, source;
  };

  std::size_t pieceLimit() const {
    std::size_t limit = kPieceLimit;
    if (pieceFormat_.overline) limit -= 3;
    if (pieceFormat_.underline) limit -= 3;
    return limit;
  }

  void setCurrent(const MtextFormat& f) {
    current_ = f;
    stack_.back() = f;
    if (!piece_.empty() && !sameFormat(current_, pieceFormat_)) endPiece(false);
  }

  // A stacked text up to ";": a piece of its own at the doubled height.
  std::size_t stacked(std::size_t p) {
    std::string value;
    std::size_t after = readCodeValue(value, t_, p);
    StackParts parts = splitStack(value);
    std::string text = parts.numerator + (parts.slash ? "/" : "^ ") + parts.denominator;
    if (text.size() > kPieceLimit) text.resize(kPieceLimit);
    pieceFormat_ = current_;
    piece_ = text;
    MtextFormat f = current_;
    f.height /= 2;
    f.widthFactor *= 2;
    f.stacked = 0;
    endPiece(false);
    current_ = f;
    stack_.back() = f;
    return after;
  }

  // Reads one code or character at p.
  Step next(std::size_t p) {
    const char c = t_[p];
    Step s{p + 1};
    auto codeValue = [&](std::size_t from, std::string& value) {
      s.next = readCodeValue(value, t_, from);
      s.formatCode = true;
      endPiece(false);
      return s.next != from;
    };
    std::string value;
    if (c == '{') {
      if (stack_.size() <= kMaxBraceDepth) stack_.push_back(current_);
      s.formatCode = true;
      return s;
    }
    if (c == '}') {
      if (stack_.size() > 1) {
        stack_.pop_back();
        MtextFormat f = stack_.back();
        setCurrent(f);
      }
      s.formatCode = true;
      return s;
    }
    if (c == '\\' && p + 1 < t_.size()) {
      const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(t_[p + 1])));
      const char raw = t_[p + 1];
      MtextFormat f = current_;
      switch (k) {
        case 'C':
          if (codeValue(p + 2, value)) {
            f.colour = colourOverride_ >= 0 ? colourOverride_ : std::atoi(value.c_str());
            setCurrent(f);
          }
          return s;
        case 'F':
          if (codeValue(p + 2, value) && value != "::") {
            setMtextFonts(f, value);
            setCurrent(f);
          }
          return s;
        case 'H':
          if (codeValue(p + 2, value)) {
            double h = 0;
            if (readReal(value, h)) {
              if (!value.empty() && (value.back() == 'x' || value.back() == 'X')) h *= pieceFormat_.height;
              if (h > 0) f.height = h;  // a height of 0 or below keeps the one before
              setCurrent(f);
            }
          }
          return s;
        case 'S':
          s.formatCode = true;
          endPiece(false);
          f.stacked = 1;
          f.height *= 2;
          f.widthFactor /= 2;
          current_ = f;
          stack_.back() = f;
          s.next = p + 2;
          return s;
        case 'A':
          if (codeValue(p + 2, value)) {
            f.alignment = std::atoi(value.c_str());
            setCurrent(f);
          }
          return s;
        case 'Q':
        case 'W':
        case 'T':
          if (codeValue(p + 2, value)) {
            double v = 0;
            if (readReal(value, v)) {
              if (k == 'Q') f.oblique = v;
              if (k == 'W') f.widthFactor = v;
              if (k == 'T' && !vertical_ && currentSettings().OEMSPEC == -2) f.widthFactor *= v;
              setCurrent(f);
            }
          }
          return s;
        case 'N':
          // A column break ends the line like a paragraph: copied as text it would show as "\N".
          if (raw != 'N') break;
          [[fallthrough]];
        case 'P':
          s.endLine = true;
          s.next = p + 2;
          return s;
        default: break;
      }
      if (raw == 'O' || raw == 'o' || raw == 'L' || raw == 'l') {
        endPiece(false);
        if (raw == 'O' || raw == 'o') f.overline = raw == 'O';
        if (raw == 'L' || raw == 'l') f.underline = raw == 'L';
        setCurrent(f);
        s.next = p + 2;
        s.formatCode = true;
        return s;
      }
      if (raw == '~' || raw == '\\' || raw == '{' || raw == '}') {
        append(raw == '~' ? std::string_view(" ") : std::string_view(&t_[p + 1], 1));
        s.next = p + 2;
        s.breakAfter = raw == '~';
        return s;
      }
      if (startsNoCase(t_, p, "\\U+") && p + 7 <= t_.size()) {
        append(std::string_view(t_).substr(p, 7));
        s.next = p + 7;
        return s;
      }
      if (startsNoCase(t_, p, "\\M+") && p + 8 <= t_.size()) {
        append(std::string_view(t_).substr(p, 8));
        s.next = p + 8;
        return s;
      }
    }
    if (c == '%' && p + 1 < t_.size() && t_[p + 1] == '%') {
      int n = percentCodeLength(t_.c_str() + p);
      append(n > 0 ? std::string_view(t_).substr(p, n) : std::string_view("%"));
      s.next = p + (n > 0 ? n : 1);
      return s;
    }
    if (static_cast<unsigned char>(c) == 0x81 && p + 2 < t_.size() && static_cast<unsigned char>(t_[p + 1]) == 0x8F &&
        (t_[p + 2] == 'P' || t_[p + 2] == 'p')) {
      append(std::string_view(t_).substr(p, 3));
      s.next = p + 3;
      s.endLine = true;
      return s;
    }
    if (sjisAt(t_, p)) {
      append(std::string_view(t_).substr(p, 2));
      s.next = p + 2;
      s.breakBefore = s.breakAfter = true;
      return s;
    }
    append(std::string_view(&t_[p], 1));
    s.breakAfter = c == ' ';
    // Where a single-byte character meets a double-byte one.
    if (sjisAt(t_, p + 1)) s.breakAfter = true;
    return s;
  }

  void append(std::string_view bytes) {
    if (piece_.empty()) pieceFormat_ = current_;
    piece_.append(bytes);
  }

  void remember(std::size_t pieceLength, std::size_t source) {
    breaks_.push_back({pieceLength, source});
    resume_ = source;
  }

  // The line is full when the piece (without trailing blanks) reaches the
  // reference width: it is cut at an earlier break, read again on a new line,
  // or kept whole on an empty line. true when parsing resumes elsewhere.
  bool wrap(std::size_t& p, const Step& step, const std::vector<MtextFormat>& stackBefore,
            const MtextFormat& currentBefore) {
    const std::size_t lastChar = piece_.find_last_not_of(' ');
    if (lastChar == std::string::npos || measureHead(lastChar + 1) + lineWidth_ < width_) return false;
    std::size_t resumeAt = step.next;
    bool moved = false;
    if (!breaks_.empty()) {
      piece_.resize(breaks_.back().pieceLength);
      resumeAt = breaks_.back().source;
      moved = true;
    } else if (lineWidth_ > 0) {
      piece_.clear();
      resumeAt = std::max(resume_, pieceStart_);
      moved = true;
    } else {
      piece_.erase(0,
                   piece_.find_first_not_of(' ') == std::string::npos ? piece_.size() : piece_.find_first_not_of(' '));
    }
    if (moved && step.formatCode) {
      stack_ = stackBefore;
      current_ = currentBefore;
    }
    MtextFormat f = pieceFormat_;
    endPiece(true);
    current_ = f;
    stack_.back() = f;
    while (resumeAt < t_.size() && t_[resumeAt] == ' ') ++resumeAt;
    p = resumeAt;
    return true;
  }

  // The width of the piece's first length bytes (lastByFeed 0), as measurePiece
  // gives it. The line is measured again at every blank while it grows: the
  // feeds of a plain piece are summed once, in order, as getTextLen sums them
  // (sums_[i] the first i), so each measure adds only the bytes appended since.
  double measureHead(std::size_t length) {
    if (pieceFormat_.stacked || length == 0 || !plainHead(length))
      return measurePiece(piece_.substr(0, length), pieceFormat_, vertical_, 0);
    // The piece keeps its fonts while it grows, and nothing else is measured
    // meanwhile: the widths chosen at its first measure are those getTextLen
    // would choose again.
    if (!widthsKnown_) {
      if (!plainTextWidths(measureFont(pieceFormat_), pieceFormat_.bigFont.c_str(), widths_))
        return measurePiece(piece_.substr(0, length), pieceFormat_, vertical_, 0);
      widthsKnown_ = true;
    }
    while (sums_.size() <= length) sums_.push_back(sums_.back() + plainWidth(widths_, piece_[sums_.size() - 1]).feed);
    const CharWidth& last = plainWidth(widths_, piece_[length - 1]);
    return formatWidth(sums_[length] + (last.width - last.feed), pieceFormat_, vertical_);
  }

  // Whether the piece's first length bytes are all plain.
  bool plainHead(std::size_t length) {
    for (; plainChecked_ < length; ++plainChecked_)
      if (!plainByte(piece_[plainChecked_])) return false;
    return true;
  }

  // resolvePieceStyle, whose outcome for the font, style and writing it reads
  // is remembered while it adds no style: until then the same input finds the
  // same style record again (the MTEXT's pieces mostly share all three).
  void resolveStyle(MtextFormat& f) {
    const bool vertical = vertical_ && !f.stacked;
    if (styleKnown_ && f.style == styleIn_ && vertical == verticalIn_ && f.font == fontIn_) {
      f.font = fontOut_;
      f.style = styleOut_;
      return;
    }
    const DbListEntry* styles = listEntry(slot_, LK_STYLE);
    const int before = styles ? styles->count : -1;
    styleIn_ = f.style;
    verticalIn_ = vertical;
    fontIn_ = f.font;
    resolvePieceStyle(slot_, f, vertical_);
    styles = listEntry(slot_, LK_STYLE);
    styleKnown_ = (styles ? styles->count : -1) == before;
    fontOut_ = f.font;
    styleOut_ = f.style;
  }

  // Stores the piece (an empty one only when it ends a line) and starts the next.
  void endPiece(bool endLine) {
    if (!piece_.empty() || endLine) {
      MtextPiece piece;
      piece.line = line_;
      piece.text = piece_;
      piece.format = pieceFormat_;
      piece.endsLine = piece_.empty();
      if (!piece_.empty()) {
        resolveStyle(piece.format);
        if (!endLine) lineWidth_ += measureHead(piece_.size());
      }
      out_.push_back(std::move(piece));
    }
    piece_.clear();
    sums_.assign(1, 0.0);
    plainChecked_ = 0;
    widthsKnown_ = false;
    breaks_.clear();
    pieceFormat_ = current_;
    if (endLine) {
      ++line_;
      lineWidth_ = 0;
    }
  }

  int slot_;
  const std::string& t_;
  double width_;
  bool vertical_;
  MtextFormat current_, pieceFormat_;
  std::vector<MtextFormat> stack_;
  std::vector<MtextFormat> stackBefore_;  // the format before the code being read
  MtextFormat currentBefore_;
  std::string piece_;
  std::vector<double> sums_{0.0};  // the piece's feeds summed, as measureHead keeps them
  PlainTextWidths widths_{};       // the widths they are summed with, once known
  bool widthsKnown_ = false;
  std::size_t plainChecked_ = 0;  // the piece's bytes known to be plain
  std::vector<Break> breaks_;
  std::size_t resume_ = 0, pieceStart_ = 0;
  int line_ = 0;
  double lineWidth_ = 0;
  int32_t colourOverride_ = -1;
  bool styleKnown_ = false, verticalIn_ = false;  // resolveStyle's last outcome
  int32_t styleIn_ = 0, styleOut_ = 0;
  std::string fontIn_, fontOut_;
  std::vector<MtextPiece> out_;
};

}  // namespace

StackParts splitStack(const std::string& text) {
  // The separator at nesting level 0: "/" or "^" (written "^ "); without one the
  // whole text is the numerator. A bare "^" separates too: tolerance stacks such as
  // "\S+0.01^-0.02;" are written that way by other programs.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (sjisAt(text, i)) {
      ++i;
      continue;
    }
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && depth > 0) --depth;
    if (depth == 0 && (text[i] == '/' || text[i] == '^')) {
      std::size_t after = i + 1;
      if (text[i] == '^' && after < text.size() && text[after] == ' ') ++after;
      return {trimBlanks(text.substr(0, i)), trimBlanks(text.substr(after)), text[i] == '/'};
    }
  }
  return {trimBlanks(text), "", false};
}

double measurePiece(const std::string& text, const MtextFormat& format, bool vertical, int lastByFeed) {
  if (format.stacked) {
    StackParts parts = splitStack(text);
    MtextFormat plain = format;
    plain.stacked = 0;
    return std::max(measurePiece(parts.numerator, plain, vertical, lastByFeed),
                    measurePiece(parts.denominator, plain, vertical, lastByFeed));
  }
  const char* font = measureFont(format);
  PlainTextWidths widths;
  if (std::all_of(text.begin(), text.end(), plainByte) && plainTextWidths(font, format.bigFont.c_str(), widths)) {
    // getTextLen's sum for plain text, without its copy of the text.
    double proportional = 0;
    for (char c : text) proportional += plainWidth(widths, c).feed;
    if (!text.empty()) {
      const CharWidth& last = plainWidth(widths, text.back());
      proportional += (lastByFeed ? last.feed : last.width) - last.feed;
    }
    return formatWidth(proportional, format, vertical);
  }
  const double zen[2] = {1.0, 1.0}, han[2] = {0.5, 0.5};
  TextLength len = getTextLen(text.c_str(), 1, font, format.bigFont.c_str(), zen, han, lastByFeed);
  return formatWidth(len.proportional, format, vertical);
}

std::vector<MtextPiece> cutMtextPieces(int slot, const std::string& text, const MtextFormat& initial,
                                       double referenceWidth, bool vertical) {
  std::string prepared = text;
  stripMtextFontCodes(prepared);
  return PieceCutter(slot, prepared, initial, referenceWidth, vertical).run();
}

}  // namespace tessaly
