/*
 * Measures text that carries 0x1C format codes and places its bounding box. Measure walks the
 * bytes once, moving a pen along the line and a baseline up and down, and leaves width, height and
 * the rise above the first line in a tyTEXTVOL; the same walk fills the cell list when one is
 * given. The box functions share no state with it: they take a width and height, shift by the
 * alignment and turn into the text direction.
 */
#include "ombrel/textgeom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ombrel/text.h"

namespace ombrel {

// Alignment counts rows within columns: 5 is column 1 and row 1, so a 10 x 4 box is moved by (-5,
// -2). Outside 1 to 9 out is left untouched, which is why the callers here preset it.
void _kGetNvTextOffset(int alignment, double width, double height, tagDVT2D* out) {
  if (alignment < 1 || alignment > 9) return;
  const int column = (alignment - 1) / 3, row = (alignment - 1) % 3;
  *out = {-width * column / 2.0, -height * row / 2.0};
}

namespace {

// dir acts as cosine and sine, so a vector not of length 1 also scales the box. Corner 1 lies
// along the width and corner 3 along the height, as _kGetBoxVolume expects.
void PlaceBox(tagDVT2D out[4], tagDVT2D at, tagDVT2D dir, double ox, double oy, double width, double height) {
  const tagDVT2D local[4] = {{ox, oy}, {ox + width, oy}, {ox + width, oy + height}, {ox, oy + height}};
  for (int i = 0; i < 4; ++i)
    out[i] = {at.x + dir.x * local[i].x - dir.y * local[i].y, at.y + dir.y * local[i].x + dir.x * local[i].y};
}

}  // namespace

void _kGetTextBox(tagDVT2D out[4], tagDVT2D at, tagDVT2D dir, double width, double height, int alignment) {
  tagDVT2D o{0, 0};
  _kGetNvTextOffset(alignment, width, height, &o);
  PlaceBox(out, at, dir, o.x, o.y, width, height);
}

void _kGetATextBox(tagDVT2D out[4], tagDVT2D at, double charHeight, tagDVT2D dir, double width, double height,
                   int alignment, double slantTan, int slanted) {
  tagDVT2D o{0, 0};
  _kGetNvTextOffset(alignment, width, height, &o);
  if (slanted) o.x += _kGetTextShiftLen(charHeight, slantTan, 1.0, alignment, 0);
  PlaceBox(out, at, dir, o.x, o.y, width, height);
}

// Accepts slants from 44.9 to 135.1 degrees that are more than one degree off upright; tangent is
// written only then.
int _kGetATextTanSlan(double slant, double* tangent) {
  if (slant < 0.783652834145453947 || slant > 2.357939819444339) return 0;
  if (std::fabs(slant - 1.5707963267948966) <= 0.017453292519943295) return 0;
  if (tangent) *tangent = std::tan(slant);
  return 1;
}

// t is the tangent of the slant and must not be 0; height / t is the sideways lean. With height
// 10, t = 2, f = 1 and kind 0, alignments 1, 5 and 9 give 0, 2.5 and 5; with t = -2 they give -5,
// -2.5 and 0.
double _kGetTextShiftLen(double height, double t, double f, int alignment, int kind) {
  const double q = height / t;
  if (kind == 6) return q / 2 * f;
  if (alignment < 1 || alignment > 9) return 0.0;
  const double lean = height / std::fabs(t);
  if (alignment <= 3) {
    if (kind == 2) return -lean * f;
    if (kind == 5) return t < 1e-6 ? std::fabs(q) * f : 0.0;
    if (t <= 1e-6) return kind == 0 || kind == 3 ? q * f : 0.0;
    return kind == 3 ? q * f : 0.0;
  }
  if (alignment <= 6) {
    if (kind == 2 || kind == 5) return 0.0;
    if (t <= 1e-6) return kind == 1 || kind == 4 ? std::fabs(q / 2) * f : q / 2 * f;
    return kind == 3 ? 1.5 * q * f : q / 2 * f;
  }
  if (kind == 2) return lean * f;
  if (kind == 5) return t > 1e-6 ? -q * f : 0.0;
  if (t >= 1e-6) return kind == 3 ? 2 * lean * f : lean * f;
  return kind == 1 || kind == 4 ? lean * f : 0.0;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The measuring walk over one text.
class Measure {
 public:
  // ratio packs two percentages: 0x4632 gives rs 0.5 from the low byte and ru 0.7 from the next.
  // H, W, G and S keep the font's sizes, while h, w and s change with the part being read.
  Measure(const _CMxFont* f, MxEnvTextRatio ratio, int decimal, std::vector<tyTEXTCELL>* cells = nullptr)
      : cells_(cells),
        H(f->m_height), W(f->m_width), G(f->m_lineGap), S(f->m_charGap), rs((ratio & 0xFF) / 100.0),
        ru(((ratio >> 8) & 0xFF) / 100.0), decimal_(decimal != 0), h(H), w(W), s(S), b(W) {}

  double Run(const char* t, int n, tyTEXTVOL* out, int slant, double slantAngle) {
    int i = 0;
    while (i < n) {
      const unsigned char byte = static_cast<unsigned char>(t[i]);
      const bool pair = i + 1 < n;  // a lead byte or code needs its second byte before the end
      if (byte == 0x0A) {
        LineFeed();
        ++i;
      } else if (byte == 0x1C && pair) {
        Code(t[i + 1]);
        i += 2;
      } else if (kIsLeadByte(byte) && pair) {
        at_ = i, bytes_ = 2;
        const bool repeats = i + 3 < n && static_cast<unsigned char>(t[i + 2]) == 0x85 &&
                             static_cast<unsigned char>(t[i + 3]) == 0x63;
        DoubleByte(byte, static_cast<unsigned char>(t[i + 1]), repeats || i + 2 >= n);
        i += 2;
      } else {
        at_ = i, bytes_ = 1;
        SingleByte(t[i]);
        ++i;
      }
    }
    TrailOff();
    // Cells were placed from the first line's bottom; the box starts at the last line's.
    if (cells_)
      for (tyTEXTCELL& cell : *cells_) cell.y -= L;
    out->width = std::max(std::max(x, X), 0.0);
    // L has dropped by G + H for each break code: with H 10, G 2, no rise and two lines it is -12,
    // and the height is 22.
    out->height = upper - L + H;
    out->upper = upper;
    // Three plain characters on one line give 2, the gaps between them.
    N = std::max(N, n_ - c);
    const double tanA = std::tan(slantAngle);
    if (slant && std::fabs(std::cos(slantAngle)) > 1e-6 && std::fabs(tanA) > 1e-6) out->width += H / std::fabs(tanA);
    return N;
  }

 private:
  // The character just read occupies [x0, x0 + width) of the line, from its baseline R up by h.
  void Cell(double x0, double width) {
    if (cells_) cells_->push_back({x0, R, width, h, at_, bytes_});
  }
  void TrailOff() {
    if (last_ == Last::Code8563 || (decimal_ && last_ == Last::Dot)) return;
    x -= s;
  }
  // Uses b, not W, so that the half width set by ToHalf outlasts a change of size.
  void Normal() { h = H, w = b, s = S; }
  void ToHalf() {
    if (!half_) w /= 2, b /= 2, half_ = true;
  }
  void ToFull() {
    if (half_) w *= 2, b *= 2, half_ = false;
  }

  void LineFeed() {
    TrailOff();
    X = std::max(X, x);
    mode = 0, x = 0, hasUpperEnd = false;
    R += G + h;
    n_ -= c;
    N = std::max(N, n_);
    last_ = Last::Other;
  }

  // In decimal mode outside a format part, the dot and the digits after it shrink by rs: in 12.34
  // with rs 0.5 the .34 is half as high. The first other character restores the size before its
  // cell is placed.
  void SingleByte(char ch) {
    if (!decimal_ || (ch != '.' && !decState)) {
      ToHalf();
      Cell(x, w);
      x += s + w;
    } else if (ch == '.') {
      if (mode == 0) {
        h = H * rs, w = b * rs, s = S * rs;
        Cell(x, b / 2);
        x += b / 2;
      } else {
        Cell(x, w);
        x += w;
        h = H * ru;
      }
      decState = true;
    } else {
      if (mode == 0) {
        if (!IsDigit(ch)) decState = false, Normal();
      } else {
        decState = false;
      }
      Cell(x, w);
      x += s + w;
    }
    n_ += c;
    last_ = ch == '.' ? Last::Dot : Last::Other;
  }

  void DoubleByte(unsigned char lead, unsigned char trail, bool noSpacingAfter) {
    if (decimal_ && decState) {
      decState = false;
      if (mode == 0) Normal();
    }
    ToFull();
    if (lead == 0x85 && trail == 0x63) {
      Cell(x, w);
      x += w;
      if (!noSpacingAfter) x += s;
    } else if (lead == 0x81 && trail == 0xA0) {
      Cell(x, h);
      x += s + h;
    } else if (decimal_ && trail == 0x44) {
      const double advance = mode == 0 ? w : mode == 3 ? b / 2 - S * rs : b / 2;
      Cell(x, advance);
      x += advance;
    } else {
      Cell(x, w);
      x += s + w;
    }
    n_ += c;
    last_ = lead == 0x85 && trail == 0x63 ? Last::Code8563 : Last::Other;
  }

  void EndPart() {
    // The text goes on after the longer of two stacked pieces. If the upper one ended at 20 and
    // the lower at 12, the pen goes to 20 + S; a longer lower one only swaps its reduced spacing
    // for the full S.
    if (x <= X) {
      if (hasUpperEnd) x = upperEnd, hasUpperEnd = false;
      if (x != 0) x += S;
    } else {
      X = x;
      x += S - s;
    }
    n_ -= c;
    if (decState) x += S - s;
    h = H, w = b, s = S;
    n_ += 1, c = 1, mode = 0, R = L;
  }

  void Code(char letter) {
    switch (letter) {
      case 'u':
        // Only a raised part on the first line can add to the top. With H 10, G 2 and ru 0.7 the
        // rise is 22 * 0.7 - 10 = 5.4.
        if (R == 0 && upper == 0) upper = std::max(0.0, (2 * H + G) * ru - H);
        remCells = n_, remX = x;
        if (mode == 1) break;
        if (mode != 2) h = H * ru, w = b * ru, s = S * ru, c = ru;
        mode = 1;
        R += h;
        break;
      case 'd':
        if (mode == 1) R = L;
        h = H * ru, w = b * ru, s = S * ru, c = ru;
        mode = 2;
        remX = x;
        break;
      case 'l': {
        // The pen returns to where the upper piece began, so the lower one sits below it; X and N
        // keep the larger extent of the two.
        double end = x;
        if (!(last_ == Last::Code8563 || (decimal_ && last_ == Last::Dot))) end -= s;
        upperEnd = end, hasUpperEnd = true;
        X = std::max(X, end);
        x = remX;
        if (mode == 1) mode = 2;
        N = std::max(N, n_);
        n_ = remCells;
        R = L;
        break;
      }
      case 's':
        if (mode == 0) h = H * rs, w = b * rs, s = S * rs, c = rs, mode = 3;
        break;
      case 't':
        if (mode == 3) EndPart();
        break;
      case 'c':
        if (mode >= 1 && mode <= 3) EndPart();
        break;
      case 'n':
        TrailOff();
        Normal();
        X = std::max(X, x);
        mode = 0;
        L -= G + H;
        N = std::max(N, n_ - c);
        x = 0, n_ = 0, hasUpperEnd = false;
        R = L;
        break;
      default: break;
    }
    last_ = Last::Other;
  }

  enum class Last { Other, Code8563, Dot };
  std::vector<tyTEXTCELL>* cells_;
  int at_ = 0, bytes_ = 1;
  const double H, W, G, S, rs, ru;
  const bool decimal_;
  double h, w, s, b;
  bool half_ = false;
  double c = 1, n_ = 0, N = 0;
  // 0 is plain, 1 raised, 2 lowered and 3 small; 'u', 'd' and 's' enter 1, 2 and 3, and 'l' goes
  // from 1 to 2.
  int mode = 0;
  bool decState = false;
  // x is the pen and X the furthest line end so far; L is the baseline of the line and R the one
  // in use, raised within an upper part.
  double x = 0, X = 0, L = 0, R = 0, upper = 0;
  double remX = 0, remCells = 0, upperEnd = 0;
  bool hasUpperEnd = false;
  Last last_ = Last::Other;
};

}  // namespace

double _kGetTextVolumeMF(int length, const char* text, const _CMxFont* font, MxEnvTextRatio ratio, tyTEXTVOL* out,
                         int decimalMode, int slant) {
  *out = tyTEXTVOL();
  if (length <= 0 || !text || text[0] == 0 || !font) return 0.0;
  // The bytes before the terminating one, but never past a NUL within them.
  int n = 0;
  while (n < length - 1 && text[n]) ++n;
  Measure m(font, ratio, decimalMode);
  return m.Run(text, n, out, slant, font->m_slant);
}

double _kGetTextCellsMF(int length, const char* text, const _CMxFont* font, MxEnvTextRatio ratio, tyTEXTVOL* out,
                        int decimalMode, int slant, std::vector<tyTEXTCELL>* cells) {
  cells->clear();
  *out = tyTEXTVOL();
  if (length <= 0 || !text || text[0] == 0 || !font) return 0.0;
  int n = 0;
  while (n < length - 1 && text[n]) ++n;
  Measure m(font, ratio, decimalMode, cells);
  return m.Run(text, n, out, slant, font->m_slant);
}

// Finds the rise without a full walk: the first 'u' code before a break decides, by the same
// formula as in Measure.
double _kGetTextUpperMF(const char* text, const _CMxFont* font, MxEnvTextRatio ratio) {
  if (!text || !font) return 0.0;
  const double ru = ((ratio >> 8) & 0xFF) / 100.0;
  for (const char* p = text; *p && *p != 0x0A;) {
    if (*p == 0x1C) {
      if (p[1] == 0 || p[1] == 'n') return 0.0;
      if (p[1] == 'u') return std::max(0.0, (2 * font->m_height + font->m_lineGap) * ru - font->m_height);
      p += 2;
    } else {
      p += kIsLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
    }
  }
  return 0.0;
}

void _kGetBoxVolume(const tagDVT2D box[4], double* length, double* height) {
  *length = std::hypot(box[1].x - box[0].x, box[1].y - box[0].y);
  *height = std::hypot(box[3].x - box[0].x, box[3].y - box[0].y);
}

}  // namespace ombrel
