/*
 * Lays out, measures and draws text blocks whose bytes mix characters with two-byte markup codes.
 * SplitTextSegments cuts a block into segments that each carry a flags word in front, and
 * measuring and drawing both walk those segments, moving a current position along the text
 * direction. Fonts whose face name starts with '@' take a separate path that places one character
 * at a time in columns. CFigText converts its world position, height and width to device units and
 * hands them to DrawTextBlock, or draws its outline while the shared drag preview is active.
 * Device settings changed for a block are put back afterwards.
 */
#include "figures/textlayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "figures/figtext.h"
#include "figures/fonttable.h"
#include "geometry/geometry.h"
#include "qbase/cp932.h"
#include "shell/device.h"
#include "shell/drawcontext.h"
#include "shell/pens.h"

namespace quillarc {

namespace {

constexpr unsigned char kMarkupLead = 0xF0;
constexpr std::uint16_t kStartFlags = 0x0101;
// Any one of these bits selects the half-height font when drawing; which bit it is decides how far
// the segment is raised.
constexpr std::uint16_t kHalfHeight = kSegSmall | kSegSuper | kSegSub;

// The flags word after a markup code; false for a byte that is no code.
bool ApplyMarkup(unsigned char code, std::uint16_t* flags, int* lines) {
  // Super- and subscript exclude each other, as do over- and underline, so setting one clears its
  // partner. 0xC7 ends the script and stack bits but leaves small and the lines alone.
  switch (code) {
    case 0xC5:
      *flags |= kSegNewLine;
      ++*lines;
      return true;
    case 0xC3: *flags = (*flags & ~kSegSub) | kSegSuper; return true;
    case 0xC4: *flags = (*flags & ~kSegSuper) | kSegSub; return true;
    case 0xC6: *flags |= kSegStack; return true;
    case 0xC7: *flags &= ~(kSegStack | kSegSuper | kSegSub); return true;
    case 0xCA: *flags = (*flags & ~kSegUnderline) | kSegOverline; return true;
    case 0xCB: *flags = (*flags & ~kSegOverline) | kSegUnderline; return true;
    case 0xCD: *flags &= ~(kSegOverline | kSegUnderline); return true;
    case 0xC8: *flags |= kSegSmall; return true;
    case 0xC9: *flags &= ~kSegSmall; return true;
    // Lasts for one segment, since SplitTextSegments clears it together with kSegNewLine once
    // characters have been written out.
    case 0xCC: *flags |= 0x0080; return true;
    default: return false;
  }
}

// Runs the switch on throwaway values, so the list of codes lives in one place. A 0xF0 pair with
// another trail byte counts as an ordinary character.
bool IsMarkup(unsigned char code) {
  std::uint16_t flags = 0;
  int lines = 0;
  return ApplyMarkup(code, &flags, &lines);
}

std::string Characters(const std::string& segment) { return segment.size() > 2 ? segment.substr(2) : std::string(); }

// The block's font and its half-height twin, made when first asked for; the previous
// font goes back at the end.
class BlockFonts {
 public:
  // charWidth 0 keeps the face's own widths.
  BlockFonts(CDC* dc, int fontIndex, int h, CDPoint direction, int charWidth = 0) : dc_(dc) {
    // Expects a block height as a positive number; the table returns it negated, and halving
    // truncates toward zero, so -15 becomes -7. The full font is the one selected from here on.
    TextFontTable().MakeLogFont(fontIndex, h, direction.x, direction.y, &full_);
    full_.lfWidth = charWidth;
    half_ = full_;
    half_.lfHeight = full_.lfHeight / 2;
    half_.lfWidth = full_.lfWidth / 2;
    previous_ = dc_->SelectFont(full_);
  }
  ~BlockFonts() { dc_->SelectFont(previous_); }
  // A copy would put the previous font back a second time, at a moment nobody expects.
  BlockFonts(const BlockFonts&) = delete;
  BlockFonts& operator=(const BlockFonts&) = delete;
  void Full() { dc_->SelectFont(full_); }
  void Half() { dc_->SelectFont(half_); }

 private:
  CDC* dc_;
  LogFont full_, half_, previous_;
};

}  // namespace

std::uint16_t SegmentFlags(const std::string& segment) {
  if (segment.size() < 2) return 0;
  // Low byte first: bytes 0x01 0x03 give 0x0301. The casts keep a byte of 0x80 or more from being
  // sign-extended into the high half.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(segment[0]) |
                                    (static_cast<unsigned char>(segment[1]) << 8));
}

// Returns one more than the number of breaks, or 0 when no characters remain, as with text made of
// markup alone. Segments come out in text order and none is empty.
int SplitTextSegments(const std::string& text, std::vector<std::string>* segments) {
  segments->clear();
  if (text.empty()) return 0;
  std::uint16_t flags = kStartFlags;
  int lines = 0;
  std::string current;
  auto finish = [&](bool lineFeed) {
    // The one-shot bits are cleared only when a segment is written, so a break followed by further
    // codes still marks the next characters as starting a line.
    if (!current.empty()) {
      std::string segment;
      segment += static_cast<char>(flags & 0xFF);
      segment += static_cast<char>(flags >> 8);
      segments->push_back(segment + current);
      current.clear();
      flags &= ~(kSegNewLine | 0x0080);
    }
    // The mask drops 0x3620, which includes superscript 0x0200, subscript 0x0400 and stacking
    // 0x0020: 0x0301 becomes 0x0109. The 0xC5 code has no such effect and lets a superscript run
    // on.
    if (lineFeed) flags = (flags & 0xC9DF) | kSegNewLine;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Pairs are consumed whole because a trail byte can itself be 0xF0, as in the character 0x82
    // 0xF0, and must not be taken for a markup lead. A lead byte at the very end is kept as a
    // single character.
    if (qbase::IsLeadByte(c) && i + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      if (c == kMarkupLead && IsMarkup(trail)) {
        if (!current.empty()) {
          // The index stays put, but current is now empty, so the second pass applies the code and
          // moves on.
          finish(false);  // the code is read again as the next segment's start
          continue;
        }
        ApplyMarkup(trail, &flags, &lines);
      } else {
        current.append(text, i, 2);
      }
      i += 2;
      continue;
    }
    if (c == '\n') {
      ++lines;
      finish(true);
    } else if (c != '\r') {
      current += static_cast<char>(c);
    }
    ++i;
  }
  finish(false);
  return segments->empty() ? 0 : lines + 1;
}

std::string EncodeLineBreaks(std::string text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // Skips the trail byte so that the scan stays on character boundaries. A line feed without a
    // carriage return is left as it is.
    if (qbase::IsLeadByte(static_cast<unsigned char>(text[i]))) {
      ++i;
    } else if (text[i] == '\r' && text[i + 1] == '\n') {
      text[i] = static_cast<char>(kLineBreakLead);
      text[++i] = static_cast<char>(kLineBreakTrail);
    }
  }
  return text;
}

std::string DecodeLineBreaks(std::string text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Has to come before the lead byte test: the break's own first byte is a lead byte, and the
    // other branch would step over it.
    if (c == kLineBreakLead && static_cast<unsigned char>(text[i + 1]) == kLineBreakTrail) {
      text[i] = '\r';
      text[++i] = '\n';
    } else if (qbase::IsLeadByte(c)) {
      ++i;
    }
  }
  return text;
}

bool IsVerticalFont(int fontIndex) {
  const CTextFontTable& table = TextFontTable();
  // The index is checked first, so a block without a valid font is laid out horizontally.
  return table.IsValidIndex(fontIndex) && table.GetAt(fontIndex).faceName[0] == '@';
}

std::vector<VerticalCell> LayOutVerticalText(const std::string& text, double h, double length) {
  std::vector<std::string> segments;
  SplitTextSegments(text, &segments);
  std::vector<std::vector<std::string>> columns(1);
  for (const std::string& segment : segments) {
    // Starts a column only if the last one holds something, so a leading break leaves no empty
    // column in front.
    if ((SegmentFlags(segment) & kSegNewLine) && !columns.back().empty()) columns.emplace_back();
    const std::string chars = Characters(segment);
    for (std::size_t i = 0; i < chars.size();) {
      const std::size_t n = qbase::IsLeadByte(static_cast<unsigned char>(chars[i])) && i + 1 < chars.size() ? 2 : 1;
      columns.back().push_back(chars.substr(i, n));
      i += n;
    }
  }
  std::vector<VerticalCell> cells;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::size_t count = columns[c].size();
    // With a length, the characters spread so that the last one ends on it: length 100, h 20 and
    // five characters give (100 - 20) / 4 = 20. Without one the pitch is h. A single character is
    // centred instead, here 40 from the start.
    const double pitch = length > 0 && count > 1 ? std::max(0.0, length - h) / (count - 1.0) : length > 0 ? 0.0 : h;
    const double lead = length > 0 && count == 1 ? std::max(0.0, (length - h) / 2.0) : 0.0;
    for (std::size_t k = 0; k < count; ++k)
      cells.push_back({columns[c][k], static_cast<int>(c), lead + pitch * static_cast<double>(k)});
  }
  return cells;
}

// The distance is in device units only if direction has length 1, so callers normalise it first.
DevicePoint OffsetPoint(int x, int y, CDPoint direction, double distance) {
  return DevicePoint{static_cast<int>(x + direction.x * distance + 0.5),
                     static_cast<int>(y + direction.y * distance + 0.5)};
}

namespace {

int MeasureSegments(CDC* dc, const std::vector<std::string>& segments, int fontIndex, int h, int charWidth, int* width,
                    int* height) {
  *width = *height = 0;
  if (segments.empty()) return 0;
  BlockFonts fonts(dc, fontIndex, h, CDPoint(1.0, 0.0), charWidth);
  // Line height is taken once from the full-size font, so a line made only of half-height text
  // still counts as a full line.
  const DeviceSize sample = dc->GetTextExtent("WW");
  int x = 0, savedX = 0, lines = 0;
  for (const std::string& segment : segments) {
    const std::uint16_t f = SegmentFlags(segment);
    if (f & kSegNewLine) {
      x = savedX = 0;
      *height += sample.cy;
      ++lines;
    }
    if (f & kSegStack) x = savedX;
    DeviceSize extent;
    if (f & (kSegSuper | kSegSub)) {
      fonts.Half();
      extent = dc->GetTextExtent(Characters(segment));
      fonts.Full();
    } else {
      extent = dc->GetTextExtent(Characters(segment));
    }
    // Keeps where this segment began, because a stacked segment after it goes back there. The
    // width is the furthest x reached, not the sum of both.
    savedX = x;
    x += extent.cx;
    *width = std::max(*width, x);
  }
  *height += sample.cy;
  return lines + 1;
}

// The average character width that stretches the block to width: widths grow with it, so
// one probe in a known width gives the rate. 0 when the face's own widths already fit.
int StretchedCharWidth(CDC* dc, const std::vector<std::string>& segments, int fontIndex, int h, int width) {
  int natural = 0, unused = 0;
  MeasureSegments(dc, segments, fontIndex, h, 0, &natural, &unused);
  // A difference of one unit is within rounding, and drawing at natural widths avoids placing
  // characters singly.
  if (natural <= 0 || std::abs(natural - width) <= 1) return 0;
  const int probe = std::max(h, 16);
  int probed = 0;
  MeasureSegments(dc, segments, fontIndex, h, probe, &probed, &unused);
  if (probed <= 0) return 0;
  // If a probe of 20 measures 100 and 150 is wanted, the result is 30. It stays at 1 or more
  // because 0 would mean the face's own widths.
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(probe) * width / probed)));
}

// Text in a stretched font: a whole average width is too coarse for a long line, so each
// character is placed at its advance in that font times fit, which makes the line exact.
void StretchedTextOut(CDC* dc, DevicePoint p, CDPoint u, const std::string& chars, double fit) {
  if (fit == 1.0) {
    dc->TextOut(p.x, p.y, chars);
    return;
  }
  for (std::size_t i = 0; i < chars.size();) {
    const std::size_t n = qbase::IsLeadByte(static_cast<unsigned char>(chars[i])) && i + 1 < chars.size() ? 2 : 1;
    // Measures the whole run before the character instead of adding up single advances, so
    // rounding does not build up along the line. The caller must have selected the segment's font
    // already.
    const double before = i == 0 ? 0.0 : dc->GetTextExtent(chars.substr(0, i)).cx * fit;
    const DevicePoint at = OffsetPoint(p.x, p.y, u, before);
    dc->TextOut(at.x, at.y, chars.substr(i, n));
    i += n;
  }
}

// Vertical text: each column h wide beside its base side, the columns of later lines
// following one another across it; each character upright and centred across its column.
void DrawVerticalBlock(CDC* dc, const std::string& text, int lines, int x, int y, CDPoint direction, int fontIndex,
                       int h, int width) {
  const CDPoint u = NormalizeVector(direction);
  // For text running down the page, u is (0, 1) and this is (1, 0). The font is built on it, which
  // keeps the characters upright.
  const CDPoint up(u.y, -u.x);
  BlockFonts fonts(dc, fontIndex, h, up);
  const int align = dc->SetTextAlign(TA_TOP);
  const int mode = dc->SetBkMode(TRANSPARENT);
  // Moves the first column so that the last one lands on the anchor: two lines at h 20 and x 100
  // start at 120 and then 100.
  const DevicePoint start = OffsetPoint(x, y, up, (lines - 1) * static_cast<double>(h));
  for (const VerticalCell& cell : LayOutVerticalText(text, h, width)) {
    const DevicePoint base = OffsetPoint(start.x, start.y, up, -static_cast<double>(h) * cell.column);
    // A half-width character stands in the middle of its column.
    const double across = (h - dc->GetTextExtent(cell.chars).cx) / 2.0;
    const DevicePoint along = OffsetPoint(base.x, base.y, u, cell.along);
    const DevicePoint at = OffsetPoint(along.x, along.y, up, across);
    dc->TextOut(at.x, at.y, cell.chars);
  }
  dc->SetBkMode(mode);
  dc->SetTextAlign(align);
}

}  // namespace

void DrawTextBlock(CDC* dc, const std::string& text, int x, int y, CDPoint direction, int fontIndex, int h, int width) {
  std::vector<std::string> segments;
  const int n = SplitTextSegments(text, &segments);
  if (segments.empty()) return;
  if (IsVerticalFont(fontIndex)) {
    DrawVerticalBlock(dc, text, n, x, y, direction, fontIndex, h, width);
    return;
  }
  const int charWidth = width > 0 ? StretchedCharWidth(dc, segments, fontIndex, h, width) : 0;
  double fit = 1.0;
  if (charWidth > 0) {
    int stretched = 0, unused = 0;
    MeasureSegments(dc, segments, fontIndex, h, charWidth, &stretched, &unused);
    // Corrects what the whole-number width leaves over: a wanted 150 against a measured 147 gives
    // a fit of about 1.02.
    if (stretched > 0) fit = static_cast<double>(width) / stretched;
  }
  BlockFonts fonts(dc, fontIndex, h, direction, charWidth);
  const CDPoint u = NormalizeVector(direction);
  // The text direction turned a quarter towards the next line: (1, 0) gives (0, 1), as device y
  // grows downward.
  const CDPoint down(-u.y, u.x);
  const int align = dc->SetTextAlign(TA_BOTTOM);
  const int mode = dc->SetBkMode(TRANSPARENT);
  const DevicePoint start = OffsetPoint(x, y, down, -(n - 1) * static_cast<double>(h));
  DevicePoint current = start, saved = start;
  int line = 0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const std::string& segment = segments[k];
    const std::uint16_t f = SegmentFlags(segment);
    // The extent places the next segment and the over- or underline. Measuring shapes the
    // text, which costs more than drawing it, so a last segment without a line skips it.
    const bool measure = k + 1 < segments.size() || (f & (kSegOverline | kSegUnderline));
    const std::string chars = Characters(segment);
    if (f & kSegNewLine) {
      ++line;
      // Worked out from the block's start and not from the previous line, so rounding does not add
      // up over many lines.
      current = saved = OffsetPoint(start.x, start.y, down, static_cast<double>(h) * line);
    }
    if (f & kSegStack) current = saved;
    DevicePoint p = current;
    DeviceSize extent;
    if (f & kHalfHeight) {
      fonts.Half();
      if (measure) extent = dc->GetTextExtent(chars);
      // Positions mark the bottom of the text. At h 20 a superscript rises by 10 and plain small
      // text by 5, while a subscript stays on the line.
      if (f & kSegSuper)
        p = OffsetPoint(p.x, p.y, down, -h / 2);
      else if (!(f & kSegSub))
        p = OffsetPoint(p.x, p.y, down, -h / 4);
      StretchedTextOut(dc, p, u, chars, fit);
      fonts.Full();
    } else {
      if (measure) extent = dc->GetTextExtent(chars);
      StretchedTextOut(dc, p, u, chars, fit);
    }
    // Scaled like the character positions, so that the next segment and any line drawn here meet
    // the end of the text.
    extent.cx = static_cast<int>(std::lround(extent.cx * fit));
    if (f & (kSegOverline | kSegUnderline)) {
      DevicePoint a = p, b = OffsetPoint(p.x, p.y, u, extent.cx);
      if (f & kSegOverline) {
        a = OffsetPoint(a.x, a.y, down, -extent.cy);
        b = OffsetPoint(b.x, b.y, down, -extent.cy);
      }
      const Pen previous = dc->SelectPen(Pen{PS_SOLID, 0, dc->GetTextColor()});
      dc->MoveTo(a.x, a.y);
      dc->LineTo(b.x, b.y);
      dc->SelectPen(previous);
    }
    // Uses current and not p, so the raise of a superscript does not carry over to what follows.
    saved = current;
    current = OffsetPoint(current.x, current.y, u, extent.cx);
  }
  dc->SetBkMode(mode);
  dc->SetTextAlign(align);
}

int MeasureTextBlock(CDC* dc, const std::string& text, int fontIndex, int h, int* width, int* height) {
  std::vector<std::string> segments;
  const int lines = SplitTextSegments(text, &segments);
  if (IsVerticalFont(fontIndex) && lines > 0) {
    // Columns of one height a character, side by side.
    *width = 0;
    // The last character's offset plus its own height is the column length: three characters at h
    // 20 give 40 + 20 = 60.
    for (const VerticalCell& cell : LayOutVerticalText(text, h, 0))
      *width = std::max(*width, static_cast<int>(std::lround(cell.along)) + h);
    *height = lines * h;
    return lines;
  }
  return MeasureSegments(dc, segments, fontIndex, h, 0, width, height);
}

int CFigText::Draw(CDrawContext* dc) {
  if (dc->m_banding && !dc->m_rasterDone) return 1;
  // With m_fixedColour set, the colour already on the device is kept, both here and after the text
  // is drawn.
  if (!dc->m_fixedColour) SetDrawColor(dc->m_dc, GetDrawColour(dc));
  const DragPreviewState& preview = DragPreview();
  if (preview.active) {
    CDPoint corners[4];
    CBBox box;
    GetExtent(&box);
    box.GetCorners(corners);
    DevicePoint outline[5];
    for (int i = 0; i < 5; ++i) {
      // i % 4 returns to the first corner for the fifth point, which closes the outline.
      dc->WorldToDevice(preview.Transform(corners[i % 4]).x, preview.Transform(corners[i % 4]).y, &outline[i]);
    }
    const int rop = dc->m_dc->SetROP2(preview.rop);
    dc->m_dc->Polyline(outline, 5);
    dc->m_dc->SetROP2(rop);
    return 1;
  }
  DevicePoint at;
  dc->WorldToDevice(m_position.x, m_position.y, &at);
  int h = 0;
  dc->WorldToDeviceLength(m_height, &h);
  // Drawn at the length it is stored with, whatever widths the face drawn has.
  int w = 0;
  if (m_width > 0) dc->WorldToDeviceLength(m_width, &w);
  // A height below 2 is raised to 2, so text at a tiny scale still leaves a mark. A w of 0 means
  // the face's own widths.
  DrawTextBlock(dc->m_dc, m_text, at.x, at.y, m_direction, m_fontIndex, std::max(h, 2), w);
  if (!IsSelected() && !dc->m_fixedColour) {
    const CDisplayColors& colors = DisplayColors();
    SetDrawColor(dc->m_dc, colors.colors[colors.fallbackIndex]);
  }
  return 1;
}

void CFigText::RefitWidth(CDrawContext* dc) {
  // A vertical text that has a length keeps it, because its characters are spread over that
  // length; with no length yet, it gets the measured one.
  if (IsVerticalFont(m_fontIndex) && m_width > 0) return;
  int width = 0, height = 0;
  GetViewExtent(dc, &width, &height);
  dc->DeviceToWorldLength(width, &m_width);
}

void CFigText::GetViewExtent(CDrawContext* dc, int* width, int* height) const {
  int h = 0;
  dc->WorldToDeviceLength(m_height, &h);
  // Measures at natural widths without looking at m_width, which is why RefitWidth can replace the
  // stored width with the result.
  MeasureTextBlock(dc->m_dc, m_text, m_fontIndex, h, width, height);
}

}  // namespace quillarc
