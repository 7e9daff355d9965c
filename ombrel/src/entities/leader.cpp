/*
 * Works out the geometry, bounds and drawing of two annotation shapes: a polyline with a
 * terminator mark at its first point, and a two-point leader that carries underlined text. Text is
 * measured on the device when there is one, else through the drawing, and one underline builder
 * feeds the screen, the bounds and the print figure. For the text leader, the bounds pass also
 * stores the text box and stretches the underline vector to the text width, and drawing the text
 * reads that box back. Turning or mirroring rederives the font direction and placement from the
 * same vector.
 */
#include "ombrel/leader.h"

#include <cmath>
#include <cstring>
#include <string>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/transform.h"
#include "common.h"

namespace ombrel {

namespace {

using detail::PrintScale;
using detail::TermMark;

// Turns p about pivot by the angle whose cosine and sine are dir.x and dir.y. dir must have unit
// length, or the offset is scaled as well. With pivot (0,0) and dir (0,1), the point (2,0) lands
// on (0,2).
tagDVT2D TurnAbout(tagDVT2D p, tagDVT2D pivot, tagDVT2D dir) {
  const double x = p.x - pivot.x, y = p.y - pivot.y;
  return {pivot.x + dir.x * x - dir.y * y, pivot.y + dir.y * x + dir.x * y};
}

// Measures a text in drawing millimetres at the print scale: on the device when there is
// one, else with the drawing's ratios.
tyTEXTVOL Measure(CKDC* dc, const CMxBase* db, const _CMxFont* font, const std::string& text) {
  tyTEXTVOL vol;
  const int len = static_cast<int>(text.size()) + 1;
  if (dc) {
    dc->kGetTextVolume(len, text.c_str(), font, &vol, 0, 1, 1);
  } else if (db) {
    // Scaling works on a copy, so the caller's font keeps its unscaled sizes.
    _CMxFont scaled = *font;
    db->ckScaleFont(&scaled);
    db->_ckGetTextVolume(len, text.c_str(), &scaled, &vol, 0, 1);
  } else {
    _kGetTextVolumeMF(len, text.c_str(), font, 100 | 50 << 8, &vol, 0, 1);
  }
  return vol;
}

// Splits at the byte pair 0x1C 'n' and drops the pair. A 0x1C followed by something else stays in
// the text. The result has at least one entry, even for empty text, which is why callers may take
// front() unchecked.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 0x1C && i + 1 < text.size() && text[i + 1] == 'n') {
      lines.emplace_back();
      ++i;
    } else {
      lines.back().push_back(text[i]);
    }
  }
  return lines;
}

// The underlines of the lines of a text standing at start: with own heights each line's
// pitch uses its own measured height, otherwise that of a full-width character.
std::vector<std::pair<tagDVT2D, tagDVT2D>> UnderlinesOf(CKDC* dc, const CMxBase* db, tagDVT2D start, tagDVT2D pivot,
                                                        const _CMxFont* font, const std::string& text,
                                                        bool ownHeights) {
  std::vector<std::pair<tagDVT2D, tagDVT2D>> out;
  if (text.empty()) return out;
  const double s = PrintScale(db ? db : dc ? dc->m_pBase : nullptr);
  double x0 = start.x;
  // With placement 7 the text runs back from the start point, so the left edge lies one width of
  // the whole text before it. This happens along the unturned x axis; the turn comes last.
  if (font->m_placement == 7) x0 -= Measure(dc, db, font, text).width;
  const double cell = Measure(dc, db, font, "\x8D\x91").height;
  // A 0x1C 'e' pair anywhere in the text limits underlining to the first line. The literal is in
  // two pieces because 'e' is a hex digit and would otherwise be read as part of the \x1C escape.
  const bool firstOnly = text.find(
                             "\x1C"
                             "e") != std::string::npos;
  const std::vector<std::string> lines = Lines(text);
  double y = start.y;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const tyTEXTVOL vol = Measure(dc, db, font, lines[i]);
    // Lines go downwards. With s 1, a gap of 2 and a character height of 5, the underlines lie at
    // y, y - 7 and y - 14.
    if (i > 0) y -= s * font->m_lineGap + (ownHeights ? vol.height : cell);
    // An empty line gets no underline, but y has already moved, so the lines after it keep their
    // place.
    if (!lines[i].empty() && vol.width > 0.0)
      out.push_back({TurnAbout({x0, y}, pivot, font->m_dir), TurnAbout({x0 + vol.width, y}, pivot, font->m_dir)});
    if (firstOnly) break;
  }
  return out;
}

}  // namespace

void _kDrawTextUnderLines(CKDC* dc, tagDVT2D start, tagDVT2D pivot, const _CMxFont* font, const char* text, int len) {
  if (!text || len <= 0) return;
  // strnlen stops at the terminator or at len, whichever comes first, so callers may count the
  // terminator in len.
  const std::string t(text, strnlen(text, static_cast<std::size_t>(len)));
  for (const auto& [a, b] : UnderlinesOf(dc, dc->m_pBase, start, pivot, font, t, false)) dc->ckDrawLine(&a, &b, 0);
}

// Leader line.

void CMxLlin::ckLoadDef(CMxBase* db, int part) {
  // Part -1 loads everything, 0 only the attributes, 1 only the terminator.
  if (part == -1 || part == 0) ckLoadDefAttr(db, 0xFFFF);
  if (part == -1 || part == 1) m_termSize = db->m_def.m_pointer.termSize, m_termKind = db->m_def.m_pointer.termKind;
}

void CMxLlin::ckCalReg2D(CKDReg2D* region, CMxBase* db) {
  if (!m_pts.empty()) CKDReg2D::kGetPolyReg2D(static_cast<int>(m_pts.size()), m_pts.data(), &m_reg);
  // The mark sits on the first point and takes its direction from the second, so it needs two
  // points. The call passes a region and no device; ckDraw makes the same call the other way
  // round, which keeps bounds and picture in step.
  if (m_pts.size() >= 2) TermMark(m_termKind, m_pts[0], m_pts[1], PrintScale(db) * m_termSize, nullptr, &m_reg);
  if (region) *region = m_reg;
}

// Hands out the region stored by the last ckCalReg2D. The transforms below change only the points,
// so recalculate after them.
int CMxLlin::ckGetReg2D(CKDReg2D* region) {
  *region = m_reg;
  return 1;
}

int CMxLlin::ckDraw(CKDC* dc) {
  dc->ckDrawPolyline(static_cast<int>(m_pts.size()), m_pts.data());
  if (m_pts.size() >= 2) TermMark(m_termKind, m_pts[0], m_pts[1], PrintScale(dc->m_pBase) * m_termSize, dc, nullptr);
  return 1;
}

// A null out asks for the count alone; otherwise out needs room for that many points.
int CMxLlin::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) std::copy(m_pts.begin(), m_pts.end(), out);
  return static_cast<int>(m_pts.size());
}

int CMxLlin::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  if (count) *count = ckGetFeatureVts(out);
  return 1;
}

tagDVT2D* CMxLlin::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = static_cast<int>(m_pts.size());
  if (closed) *closed = 0;
  // These are the live points, not a copy: writing through the pointer edits the line, and
  // resizing m_pts invalidates it.
  return m_pts.data();
}

void CMxLlin::ckMove(double dx, double dy) {
  for (tagDVT2D& p : m_pts) p.x += dx, p.y += dy;
}
void CMxLlin::ckScale(tagDVT2D c, double f, CMxBase*) {
  _kScaleVt2Ds(static_cast<int>(m_pts.size()), m_pts.data(), c, f);
}
void CMxLlin::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) {
  _kRotateVt2Ds(static_cast<int>(m_pts.size()), m_pts.data(), c, s, cs);
}
void CMxLlin::_ckMirror(double h) {
  // Reflects in the horizontal line y = h: with h 5, a point at 3 goes to 7.
  for (tagDVT2D& p : m_pts) p.y = 2 * h - p.y;
}

// Leader text.

CMxLtext::CMxLtext(const CMxLtext& other) : CMxTxPtrEnt(other) { *this = other; }

CMxLtext& CMxLtext::operator=(const CMxLtext& other) {
  if (this == &other) return *this;
  CMxTxPtrEnt::operator=(other);
  m_tip = other.m_tip, m_base = other.m_base, m_ulEnd = other.m_ulEnd;
  m_termSize = other.m_termSize, m_termKind = other.m_termKind;
  m_reg = other.m_reg;
  std::copy(other.m_box, other.m_box + 4, m_box);
  // The print figure has a single owner and is not copied; the target has none until
  // ckCalcPrintFig runs on it.
  m_printFig.reset();
  m_printPos = other.m_printPos;
  return *this;
}

void CMxLtext::ckLoadDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckLoadDefAttr(db, 0xFFFF);
  if (part != -1 && part != 1) return;
  LoadPointerFont(db, 1);
  m_termSize = db->m_def.m_pointer.termSize, m_termKind = db->m_def.m_pointer.termKind;
}

int CMxLtext::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) out[0] = m_tip, out[1] = m_base, out[2] = m_ulEnd;
  return 3;
}

int CMxLtext::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  ckGetFeatureVts(out);
  if (count) *count = 3;
  return 1;
}

tagDVT2D* CMxLtext::ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) {
  static const unsigned char kKinds[3] = {0, 0, 0xFC};
  if (count) *count = 3;
  if (closed) *closed = 0;
  if (kinds) *kinds = kKinds;
  return m_knots;
}

// Gives the position for unturned text, so callers turn the result about m_base themselves. Empty
// text yields the base point and a default volume.
void CMxLtext::ckGetTextVt(CMxBase* db, tagDVT2D* pos, tyTEXTVOL* vol) const {
  *pos = m_base;
  *vol = tyTEXTVOL();
  const int n = TextLength();
  if (n == 0) return;
  _CMxFont f = m_text;
  const double s = db ? db->ckScaleFont(&f) : 1.0;
  const std::string text(m_text.ckGetData(), static_cast<std::size_t>(n));
  // Placement 7 measures the whole text, since it is set back by its full width; otherwise the
  // first line is enough.
  const std::string measured = f.m_placement == 7 ? text : Lines(text).front();
  if (db) {
    db->_ckGetTextVolume(static_cast<int>(measured.size()) + 1, measured.c_str(), &f, vol, 0, 1);
  } else {
    _kGetTextVolumeMF(static_cast<int>(measured.size()) + 1, measured.c_str(), &f, 100 | 50 << 8, vol, 0, 1);
  }
  const double T = db ? db->m_env.m_textOffset : 0.0;
  const int breaks = _CMxStr::ckGetTextLineCn(text.c_str());
  // f has already been through ckScaleFont, so only the offset T is multiplied by s. With s 1, T
  // 1, two breaks, height 3 and gap 2, the position drops by 9.
  pos->y += s * T - breaks * (f.m_height + f.m_lineGap);
}

// Rebuilds m_reg from the leader, the text, the underlines and the terminator, and on the way
// updates m_box and m_ulEnd. Text measured on a device can differ in width from text measured
// through the drawing, so the results depend on dc.
void CMxLtext::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  const double s = PrintScale(db);
  CKDReg2D::kGetReg2D(&m_tip, &m_base, &m_reg);
  const int n = TextLength();
  if (n > 0) {
    const std::string text(m_text.ckGetData(), static_cast<std::size_t>(n));
    tagDVT2D pos;
    tyTEXTVOL vol;
    ckGetTextVt(db, &pos, &vol);
    if (dc) vol = Measure(dc, db, &m_text, text);
    pos = TurnAbout(pos, m_base, m_text.m_dir);
    if (dc || !db) {
      _kGetTextBox(m_box, pos, m_text.m_dir, vol.width, vol.height, m_text.m_placement);
      m_reg.kExpand(4, m_box);
    } else {
      CKDReg2D textReg;
      db->ckCalReg2D_AText(&pos, n + 1, text.c_str(), &m_text, &textReg, m_box, 0, 1);
      textReg.kExpand(s);
      m_reg.kExpand(textReg);
    }
    tagDVT2D u{m_ulEnd.x - m_base.x, m_ulEnd.y - m_base.y};
    const double len = std::hypot(u.x, u.y);
    u = len > 0.0 ? tagDVT2D{u.x / len, u.y / len} : m_text.m_dir;
    // Keeps the direction of the underline vector and sets its length to the text width: base
    // (0,0), end (0,4) and width 10 give (0,10). A vector of no length takes the font direction.
    m_ulEnd = {m_base.x + vol.width * u.x, m_base.y + vol.width * u.y};
    for (const auto& [a, b] : Underlines(dc, db, true)) m_reg.kExpand(a), m_reg.kExpand(b);
  }
  TermMark(m_termKind, m_tip, m_base, s * m_termSize, nullptr, &m_reg);
}

std::vector<std::pair<tagDVT2D, tagDVT2D>> CMxLtext::Underlines(CKDC* dc, CMxBase* db, bool ownHeights) const {
  const int n = TextLength();
  if (n == 0) return {};
  return UnderlinesOf(dc, db, m_base, m_base, &m_text, std::string(m_text.ckGetData(), static_cast<std::size_t>(n)),
                      ownHeights);
}

void CMxLtext::ckCalReg2D(CKDReg2D* region, CMxBase* db) {
  ckCalReg2DckDC(nullptr, db);
  if (region) *region = m_reg;
}

int CMxLtext::ckGetReg2D(CKDReg2D* region) {
  *region = m_reg;
  return 1;
}

int CMxLtext::ckDraw(CKDC* dc) {
  // Figure and text are tested separately, so either can be drawn without the other.
  if (ckDrawAttrA(dc, dc->m_pBase, 1)) ckDrawFig(dc);
  if (ckDrawAttrA(dc, dc->m_pBase, 2)) ckDrawStr(dc);
  return 1;
}

// Cuts the underline vector to length 1 and keeps its direction; the next bounds pass with text
// stretches it again.
void CMxLtext::ResetUnderlineEnd() {
  tagDVT2D u{m_ulEnd.x - m_base.x, m_ulEnd.y - m_base.y};
  const double len = std::hypot(u.x, u.y);
  u = len > 0.0 ? tagDVT2D{u.x / len, u.y / len} : m_text.m_dir;
  m_ulEnd = {m_base.x + u.x, m_base.y + u.y};
}

int CMxLtext::ckDrawFig(CKDC* dc) {
  if (!ckIsDrawFig(dc)) return 1;
  CMxBase* db = dc->m_pBase;
  TermMark(m_termKind, m_tip, m_base, PrintScale(db) * m_termSize, dc, nullptr);
  ResetUnderlineEnd();
  const tagDVT2D leader[2] = {m_tip, m_base};
  dc->ckDrawPolyline(2, leader);
  if (TextLength() > 0) {
    const _CMxFont copy = m_text;
    _kDrawTextUnderLines(dc, m_base, m_base, &copy, m_text.ckGetData(), TextLength() + 1);
    // Restores the underline length after the reset above and refreshes m_box, which ckDrawStr
    // hands to the device.
    ckCalReg2DckDC(dc, db);
  }
  return 1;
}

int CMxLtext::ckDrawStr(CKDC* dc) {
  CMxBase* db = dc->m_pBase;
  // With the figure switched off, the box has to be worked out here before kDrawText uses it.
  if (!m_figSwitch) ckCalReg2DckDC(dc, db);
  const int n = TextLength();
  if (!ckIsDrawStr(dc) || n == 0) return 1;
  tagDVT2D pos;
  tyTEXTVOL vol;
  ckGetTextVt(db, &pos, &vol);
  pos = TurnAbout(pos, m_base, m_text.m_dir);
  const int a = db && db->m_env.m_doubleWidth == 1 ? 1 : 0;
  dc->kDrawText(&pos, m_box, n + 1, m_text.ckGetData(), &m_text, a, 1, 0, nullptr);
  return 1;
}

void CMxLtext::ckCalcPrintFig(tagDVT2D centre, double sine, double cosine, CMxBase* db, CKDC* dc) {
  m_printFig.reset();
  const double s = PrintScale(db);
  const int n = TextLength();
  const std::string text = n ? std::string(m_text.ckGetData(), static_cast<std::size_t>(n)) : std::string();
  const std::vector<std::string> lines = Lines(text);
  // The group holds one leader line, at most one underline per text line and one terminator, so
  // three lines need 5 places. The count is 16 bits wide, hence the cap.
  const int room = static_cast<int>(std::max(lines.front().size() + 3, lines.size() + 2));
  auto fig = std::make_unique<CMxSubGrp>(static_cast<std::uint16_t>(std::min(room, 65535)));
  std::uint16_t count = 0;
  ResetUnderlineEnd();
  fig->ckStackLine(count++, m_tip, m_base);
  for (const auto& [a, b] : Underlines(dc, db, true))
    if (count < 65535) fig->ckStackLine(count++, a, b);
  if (m_termKind && count < 65535 && fig->ckStackTermMark(count, m_termKind, m_tip, m_base, s * m_termSize)) ++count;
  fig->ckSetSizeEx(count);
  // Turned only once everything is stacked, so all parts turn together and the region is that of
  // the turned figure.
  fig->ckRotate(centre, sine, cosine, db);
  CKDReg2D reg;
  fig->ckCalReg2D(&reg, db);
  m_printFig = std::move(fig);

  tagDVT2D pos;
  tyTEXTVOL vol;
  ckGetTextVt(db, &pos, &vol);
  pos = TurnAbout(pos, m_base, m_text.m_dir);
  _kRotateVt2D(pos, &m_printPos, centre, sine, cosine);
  // This changes the entity's own font, so it must follow the underlines and the text position,
  // which need the unturned direction. The box below needs the turned one.
  m_text.ckRotateFont(sine, cosine);
  if (n) {
    _CMxFont f = m_text;
    if (db) db->ckScaleFont(&f);
    double tangent = 0.0;
    const int italic = _kGetATextTanSlan(f.m_slant, &tangent);
    tagDVT2D box[4];
    _kGetATextBox(box, m_printPos, f.m_height, f.m_dir, vol.width, vol.height, f.m_placement, tangent, italic);
    reg.kExpand(4, box);
  }
  m_reg = reg;
}

void CMxLtext::RefreshDirection() {
  tagDVT2D u{m_ulEnd.x - m_base.x, m_ulEnd.y - m_base.y};
  const double len = std::hypot(u.x, u.y);
  if (len > 0.0) m_text.ckSetFontDirOnLn({u.x / len, u.y / len});
  // The x difference decides unless it is below 0.000001, when y does. From base (0,0), an end at
  // (-4,1) gives placement 7 and an end at (0,3) gives 1.
  const bool right = std::fabs(m_ulEnd.x - m_base.x) >= 0.000001 ? m_ulEnd.x >= m_base.x : m_ulEnd.y >= m_base.y;
  m_text.m_placement = right ? 1 : 7;
}

void CMxLtext::ckMove(double dx, double dy) {
  for (tagDVT2D* p : {&m_tip, &m_base, &m_ulEnd}) p->x += dx, p->y += dy;
}

void CMxLtext::ckScale(tagDVT2D c, double f, CMxBase*) {
  for (tagDVT2D* p : {&m_tip, &m_base, &m_ulEnd}) _kScaleVt2D(p, c, f);
}

void CMxLtext::ckRotate(tagDVT2D c, double s, double cs, CMxBase*) {
  for (tagDVT2D* p : {&m_tip, &m_base, &m_ulEnd}) _kRotateVt2D(*p, p, c, s, cs);
  RefreshDirection();
}

void CMxLtext::_ckMirror(double h) {
  for (tagDVT2D* p : {&m_tip, &m_base, &m_ulEnd}) p->y = 2 * h - p->y;
  RefreshDirection();
}

// Turns the axis level, reflects in y = c.y and turns back. With c at the origin and a vertical
// axis (s 1, cs 0), (2,0) becomes (-2,0). The font direction is refreshed once, from the final
// points.
void CMxLtext::ckMirror(tagDVT2D c, double s, double cs, CMxBase*) {
  for (tagDVT2D* p : {&m_tip, &m_base, &m_ulEnd}) {
    _kRotateVt2D(*p, p, c, -s, cs);
    p->y = 2 * c.y - p->y;
    _kRotateVt2D(*p, p, c, s, cs);
  }
  RefreshDirection();
}

}  // namespace ombrel
