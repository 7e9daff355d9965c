/*
 * Gives a text entity its position, extent, drawing and defaults. The point m_pos and the font in
 * m_text are the source, while m_box, m_reg, m_width and m_height are results kept from the last
 * measuring. Text outside stroke fonts is measured by the device again when drawn, but stroke text
 * relies on the box left by the region calculation. The methods that move or turn the text change
 * the source alone, so the region has to be calculated again after them.
 */
#include "ombrel/atext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/geometry.h"
#include "ombrel/textgeom.h"
#include "ombrel/transform.h"
#include "common.h"

namespace ombrel {

namespace {

// A stored switch is 1 for off and 2 for on, as ckSaveDef writes it by adding 1 to the flag; 0
// also reads as off.
constexpr std::uint8_t FromSwitch(std::uint8_t s) { return s == 2; }

void SetStyleBits(_CMxFont& f, bool bold, bool italic, bool clip) {
  f.m_style = static_cast<std::uint8_t>((f.m_style & ~7) | (bold ? 1 : 0) | (italic ? 2 : 0) | (clip ? 4 : 0));
}

using detail::PrintScale;

}  // namespace

std::string CMxAText::Text() const {
  std::string t;
  m_text.ckGetStr(t);
  return t;
}

bool CMxAText::IsStroke(const CMxBase* db) const { return m_text.ckIsStrokeFont(db) != 0; }

void CMxAText::ckCalReg2D(CKDReg2D* region, CMxBase* db) { ckCalReg2DStr(region, db, Text()); }

int CMxAText::ckGetReg2D(CKDReg2D* region) {
  *region = m_reg;
  return 1;
}

int CMxAText::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) *out = m_pos;
  return 1;
}

tagDVT2D* CMxAText::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  return OnePointPaFeatureVts(m_pos, count, closed);
}

tagDVT2D* CMxAText::ckGetMovKnots(int* count) {
  if (count) *count = 1;
  return &m_pos;
}

int CMxAText::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) { return OnePointDrawExVts(m_pos, out, count); }

void CMxAText::ckScale(tagDVT2D centre, double factor, CMxBase*) { _kScaleVt2D(&m_pos, centre, factor); }

void CMxAText::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase*) {
  _kRotateVt2D(m_pos, &m_pos, centre, sine, cosine);
  m_text.ckRotateFont(sine, cosine);
}

void CMxAText::_ckMirror(double h) {
  // Reflects across the horizontal line y = h: with h = 4, a y of 10 becomes -2.
  m_pos.y = 2 * h - m_pos.y;
  m_text._ckMirror();
}

// pts must hold one point for mode 0, three for mode 1 (the pick, then two on the line) and two
// for modes 2 to 5. Other modes change nothing and return 0.
int CMxAText::ckSetTextPos(CMxBase* db, int mode, const tagDVT2D* pts) {
  if (mode == 0) {
    m_pos = pts[0];
    return 1;
  }
  if (mode == 1) return _ckSetTextPosOnLine(db, 1, &pts[0], &pts[1], &pts[2]);
  if (mode >= 2 && mode <= 5) return _ckSetTextPos2P(db, mode, &pts[0], &pts[1]);
  return 0;
}

int CMxAText::_ckSetTextPosOnLine(CMxBase*, int, const tagDVT2D* q, const tagDVT2D* a, const tagDVT2D* b) {
  _kGetPrjVt_Line(q, a, b, &m_pos);
  tagDVT2D d{b->x - a->x, b->y - a->y};
  // The pick point lies on the left of the text's base line.
  if (_kGet2dDirAroundVt(q, &m_pos, &d) == 1) d = {-d.x, -d.y};
  const double len = std::hypot(d.x, d.y);
  // m_dir serves as cosine and sine, so it is stored with length 1: (3, 4) becomes (0.6, 0.8). If
  // the two line points coincide, the old direction stays.
  if (len > 0.0) m_text.m_dir = {d.x / len, d.y / len};
  return 1;
}

// Fits the text between two points: mode 2 spreads the characters over the width, 3 places the
// text at the left, 4 at the right and 5 in the middle. It returns 0 when the points coincide or
// the text is larger than the space.
int CMxAText::_ckSetTextPos2P(CMxBase* db, int mode, const tagDVT2D* a, const tagDVT2D* b) {
  if (_kCheckEqual1Px1P(a, b, 1e-6)) return 0;
  m_text.m_dir = {1.0, 0.0};
  if (mode == 2) m_text.m_charGap = 0.0;
  m_text.m_lineGap = 0.0;

  _CMxFont f = m_text;
  if (db) db->_ckOnIncMxEntWithFont(&f);
  const double p = db ? db->ckScaleFont(&f) : 1.0;
  const std::string t = Text();
  const int len = static_cast<int>(t.size()) + 1;
  tyTEXTVOL vol;
  auto measure = [&](int decimal) {
    if (db) return db->_ckGetTextVolume(len, t.c_str(), &f, &vol, decimal, 1);
    return _kGetTextVolumeMF(len, t.c_str(), &f, 100 | 50 << 8, &vol, decimal, _kGetATextTanSlan(f.m_slant, nullptr));
  };
  const double n = measure(0);
  double h = vol.height, w = vol.width;
  // These sizes come from ckCalReg2DckDC, which must have measured the text beforehand.
  if (!f.ckIsStrokeFont(db)) w = m_width, h = m_height;
  const double W = std::fabs(b->x - a->x), H = std::fabs(b->y - a->y);
  if (W < w || H < h) return 0;

  const double fh = f.m_height;
  // h / fh stands for the number of lines, and the spare height is shared among one gap more: H =
  // 16, h = 10 and fh = 5 give 6 / 3 = 2.
  const double g = fh != 0.0 ? (H - h) / (h / fh + 1.0) : 0.0;
  double x = 0.0, y = (a->y + b->y) / 2, c = 0.0;
  switch (mode) {
    case 2:
      x = (a->x + b->x) / 2;
      // The spare width is shared among n + 2 gaps, n being the value measuring returned: W = 50,
      // w = 26 and n = 4 give 4.
      c = (W - w) / (n + 2);
      break;
    case 3: x = std::min(a->x, b->x) + w / 2; break;
    case 4: x = std::max(a->x, b->x) - w / 2; break;
    default: x = (a->x + b->x) / 2; break;
  }
  measure(1);
  h = vol.height, w = vol.width;
  double tangent = 0.0, s = 0.0;
  if (_kGetATextTanSlan(f.m_slant, &tangent)) s = _kGetTextShiftLen(fh, tangent, 1.0, f.m_placement, 5);
  // Placements run up a column first. x and y hold the centre of the text so far, so placement 1
  // moves the point by -w / 2 and -h / 2 to the lower start corner, 5 leaves it and 9 moves it to
  // the opposite corner.
  const int column = (f.m_placement - 1) / 3, row = (f.m_placement - 1) % 3;
  if (f.m_placement >= 1 && f.m_placement <= 9) {
    x += (column - 1) * w / 2;
    y += (row - 1) * h / 2;
  }
  m_pos = {x + s, y};
  m_text.m_charGap = (mode == 2 ? c : f.m_charGap) / p;
  m_text.m_lineGap = g / p;
  return 1;
}

void CMxAText::ckCalReg2DStr(CKDReg2D* out, CMxBase* db, const std::string& text) {
  if (db) {
    db->ckCalReg2D_AText(&m_pos, static_cast<int>(text.size()) + 1, text.c_str(), &m_text, &m_reg, m_box, 0, 1);
    const double g = PrintScale(db) * m_text.m_lineGap;
    // Points to the underside of the text: for direction (1, 0) it is (0, -g). The region thus
    // grows by one line gap below corners 0 and 1 and above corners 2 and 3, while m_box stays
    // tight.
    const tagDVT2D v{g * m_text.m_dir.y, -g * m_text.m_dir.x};
    const tagDVT2D gaps[4] = {{m_box[0].x + v.x, m_box[0].y + v.y},
                              {m_box[1].x + v.x, m_box[1].y + v.y},
                              {m_box[2].x - v.x, m_box[2].y - v.y},
                              {m_box[3].x - v.x, m_box[3].y - v.y}};
    m_reg.kExpand(4, gaps);
  } else {
    m_reg.kInit(&m_pos);
  }
  if (out) *out = m_reg;
}

// With a device, measures the text for it and keeps the region. The next call without a device
// takes that region and clears m_saved, so a further one calculates anew through db.
void CMxAText::ckCalReg2DckDC(CKDC* dc, CMxBase* db, const std::string& text) {
  if (!dc) {
    if (m_saved == 1) {
      m_reg = m_savedReg;
    } else {
      ckCalReg2DStr(nullptr, db, text);
      m_savedReg = m_reg;
    }
    m_saved = 0;
    return;
  }
  const int len = static_cast<int>(text.size()) + 1;
  tyTEXTVOL vol;
  if (IsStroke(db)) {
    ckCalReg2DStr(nullptr, db, text);
    if (db) {
      db->_ckGetTextVolume(len, text.c_str(), &m_text, &vol, 0, 1);
    } else {
      _kGetTextVolumeMF(len, text.c_str(), &m_text, 100 | 50 << 8, &vol, 0, 1);
    }
  } else {
    dc->kGetTextVolume(len, text.c_str(), &m_text, &vol, 0, 1, 0);
    _kGetTextBox(m_box, m_pos, m_text.m_dir, vol.width, vol.height, m_text.m_placement);
    m_reg.kPreReg();
    m_reg.kExpand(4, m_box);
  }
  m_width = vol.width, m_height = vol.height;
  m_savedReg = m_reg;
  m_saved = 1;
}

int CMxAText::ckVGetClipTextBox(CKDC* dc, tagDVT2D* out) {
  // FocusBox asks for this box for each segment tested, so the text is measured again each time.
  // During printing the m_box of the last calculation serves instead.
  if (!dc->ckIsPrinting()) ckCalReg2DckDC(dc, dc->m_pBase, Text());
  dc->_ckGetClipBox(m_box, out, m_text.m_dir, m_text.m_height);
  return 1;
}

int CMxAText::ckDraw(CKDC* dc) {
  const char* data = m_text.ckGetData();
  if (m_text.m_nSize == 0 || !data || data[0] == 0) return 1;
  const int len = static_cast<int>(std::strlen(data)) + 1;
  if (!IsStroke(dc->m_pBase)) {
    tyTEXTVOL vol;
    dc->kGetTextVolume(len, data, &m_text, &vol, 0, 1, 0);
    _kGetTextBox(m_box, m_pos, m_text.m_dir, vol.width, vol.height, m_text.m_placement);
    m_reg.kInit(&m_pos);
    m_reg.kExpand(4, m_box);
  }
  dc->kDrawText(&m_pos, m_box, len, data, &m_text, 0, 1, 0, nullptr);
  return 1;
}

// Cuts out one line and returns where the next begins. A break is byte 0x1C followed by 'n'; 0x1C
// alone stays in the line. For "ab", a break and "cd", the calls return 4 and then 8, which is
// past the length of 6 and marks the end. A text ending in a break yields one more, empty line.
int CMxAText::_ckGetTextLine(const std::string& text, int start, std::string& line) {
  line.clear();
  const int n = static_cast<int>(text.size());
  if (start > n) return start;
  for (int i = start; i < n; ++i) {
    if (text[i] == 0x1C && i + 1 < n && text[i + 1] == 'n') return i + 2;
    line.push_back(text[i]);
  }
  return n + 2;
}

void CMxAText::ckLoadDefAttr(CMxBase* db, std::uint16_t mode) {
  CMxEnt::ckLoadDefAttr(db, mode);
  m_attr.m_ltype = 0;
}

void CMxAText::ckLoadDef(CMxBase* db, int part) {
  // part selects what is loaded: 0 the attributes, 1 the text values and -1 both.
  if (part == -1 || part == 0) ckLoadDefAttr(db, 0xFFFF);
  if (part != -1 && part != 1) return;
  const MxDefText& d = db->m_def.m_text;
  m_text.m_placement = d.align;
  m_text.m_height = d.height, m_text.m_width = d.width, m_text.m_charGap = d.spacing, m_text.m_lineGap = d.lineGap;
  m_text.m_slant = d.slant;
  m_text.m_dir = {std::cos(d.angle), std::sin(d.angle)};
  m_text.m_fontId = d.font;
  SetStyleBits(m_text, FromSwitch(d.bold), FromSwitch(d.italic), FromSwitch(d.clip));
  m_text.m_hExtra = m_text.m_vExtra = 0.0;
}

void CMxAText::ckSaveDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckSaveDefAttr(db);
  if (part != -1 && part != 1) return;
  MxDefText& d = db->m_def.m_text;
  d.align = m_text.m_placement;
  d.height = m_text.m_height, d.width = m_text.m_width, d.spacing = m_text.m_charGap, d.lineGap = m_text.m_lineGap;
  d.slant = m_text.m_slant;
  // atan2 gives angles from -pi to pi, so a default of 3 * pi / 2 comes back as -pi / 2, the same
  // direction.
  d.angle = std::atan2(m_text.m_dir.y, m_text.m_dir.x);
  d.font = m_text.m_fontId;
  d.bold = static_cast<std::uint8_t>(1 + m_text.ckIsBoldText());
  d.italic = static_cast<std::uint8_t>(1 + m_text.ckIsItalicText());
  d.clip = static_cast<std::uint8_t>(1 + ckIsClipText());
}

void CMxSyText::ckLoadDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckLoadDefAttr(db, 0xFFFF);
  if (part != -1 && part != 1) return;
  const MxDefSymTx& d = db->m_def.m_symTx;
  m_text.m_placement = d.align;
  m_text.m_height = d.height, m_text.m_width = d.width, m_text.m_slant = d.slant;
  m_text.m_dir = {std::cos(d.angle), std::sin(d.angle)};
  m_text.m_fontId = d.font;
  // Gaps, bold and italic are not taken from these defaults and must be reset, or old values would
  // remain. clip is stored here as 0 or 1, unlike the 1 or 2 of CMxAText.
  m_text.m_charGap = m_text.m_lineGap = m_text.m_hExtra = m_text.m_vExtra = 0.0;
  SetStyleBits(m_text, false, false, d.clip != 0);
}

void CMxSyText::ckSaveDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckSaveDefAttr(db);
  if (part != -1 && part != 1) return;
  MxDefSymTx& d = db->m_def.m_symTx;
  d.height = m_text.m_height, d.width = m_text.m_width, d.slant = m_text.m_slant;
  d.angle = std::atan2(m_text.m_dir.y, m_text.m_dir.x);
  d.align = m_text.m_placement;
  d.font = m_text.m_fontId;
  d.clip = static_cast<std::uint8_t>(ckIsClipText() ? 1 : 0);
}

}  // namespace ombrel
