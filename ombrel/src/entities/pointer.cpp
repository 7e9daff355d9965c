/*
 * Loads defaults for, measures, draws and transforms three entities: a circle with text, a circle
 * joined by a line to a marked tip, and a named group of geometry with a label. For the first two,
 * ckDraw measures through ckCalReg2DckDC and then draws figure and text in turn. The same
 * measuring runs without a device through ckCalReg2D, and ckGetReg2D later returns the stored
 * m_reg. The symbol instead reports a region built from its origin and label, and keeps the loop
 * sizes of its geometry once ckCheckChain has found them.
 */
#include "ombrel/pointer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ombrel/base.h"
#include "ombrel/device.h"
#include "ombrel/geometry.h"
#include "ombrel/textgeom.h"
#include "ombrel/transform.h"
#include "common.h"

namespace ombrel {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Adds full turns until the angle is no longer negative, so -1.571 becomes 4.712. An angle of 0 or
// more comes back unchanged.
double PositiveAngle(double a) {
  while (a < 0.0) a += kTwoPi;
  return a;
}

using detail::PrintScale;

}  // namespace

// Pointer entities.

int CMxTxPtrEnt::ckIsDrawFig(CKDC* dc) {
  // A centre line returns before m_figSwitch is touched, so the switch keeps its former value in
  // that case.
  if (ckIsCLine()) return 1;
  return m_figSwitch = static_cast<std::uint8_t>(detail::PartShown(*this, dc, false));
}

// Same test as for the figure, but for the text part; the answer is not stored, which lets the
// method be const.
int CMxTxPtrEnt::ckIsDrawStr(CKDC* dc) const { return detail::PartShown(*this, dc, true); }

// Length without the closing NUL, and 0 for a zero size, null data or a leading NUL. The null test
// must come before strlen. Callers add 1 where the device or base expects the NUL to be counted.
int CMxTxPtrEnt::TextLength() const {
  const char* data = m_text.ckGetData();
  return m_text.m_nSize == 0 || !data || data[0] == 0 ? 0 : static_cast<int>(std::strlen(data));
}

// Copies the pointer defaults into m_text with a horizontal direction. Bold and italic are
// switched on for the value 2 and explicitly off otherwise, so loading again also clears a style
// set earlier.
void CMxTxPtrEnt::LoadPointerFont(const CMxBase* db, std::uint8_t placement) {
  const MxDefPointer& d = db->m_def.m_pointer;
  m_text.m_dir = {1.0, 0.0};
  m_text.m_hExtra = m_text.m_vExtra = 0.0;
  m_text.m_placement = placement;
  m_text.m_height = d.height, m_text.m_width = d.width, m_text.m_lineGap = d.lineGap, m_text.m_charGap = d.spacing;
  m_text.m_slant = d.slant;
  m_text.m_fontId = d.font;
  d.bold == 2 ? m_text._ckSetBoldTextOn() : m_text._ckSetBoldTextOff();
  d.italic == 2 ? m_text._ckSetItalicTextOn() : m_text._ckSetItalicTextOff();
}

// Marker.

void CMxMarker::ckLoadDef(CMxBase* db, int part) {
  // Part 0 loads the attributes, part 1 the font and size, and -1 both.
  if (part == -1 || part == 0) ckLoadDefAttr(db, 0xFFFF);
  if (part != -1 && part != 1) return;
  LoadPointerFont(db, 5);
  m_diameter = db->m_def.m_pointer.balloonSize;
}

// Sets m_reg to the box of the circle, grown by the corners of the text box, and leaves that box
// in m_box for ckDrawStr. The device measures the text if there is one; otherwise the base does,
// or a plain function when db is null too.
void CMxMarker::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  // The scaling goes into a copy, so m_text keeps its own sizes and repeated calls do not scale it
  // again.
  _CMxFont scaled = m_text;
  const double s = db ? db->ckScaleFont(&scaled) : 1.0;
  const double r = s * m_diameter / 2;
  m_reg = CKDReg2D(m_centre.x - r, m_centre.y - r, m_centre.x + r, m_centre.y + r);
  const char* data = m_text.ckGetData();
  const int len = TextLength() + 1;
  tyTEXTVOL vol;
  if (dc) {
    dc->kGetTextVolume(len, data, &m_text, &vol, 0, 1, 0);
    _kGetTextBox(m_box, m_centre, m_text.m_dir, vol.width, vol.height, m_text.m_placement);
  } else {
    double tangent = 0.0;
    const int italic = _kGetATextTanSlan(scaled.m_slant, &tangent);
    if (db) {
      db->_ckGetTextVolume(len, data, &scaled, &vol, 0, italic);
    } else {
      // The shift binds before the or, so the fourth argument is 12800 | 100 = 12900.
      _kGetTextVolumeMF(len, data, &scaled, 100 | 50 << 8, &vol, 0, italic);
    }
    _kGetATextBox(m_box, m_centre, scaled.m_height, scaled.m_dir, vol.width, vol.height, scaled.m_placement, tangent,
                  italic);
  }
  // Text may reach beyond the circle, so its four corners have to widen the region.
  m_reg.kExpand(4, m_box);
}

// A null region is allowed and just refreshes m_reg.
void CMxMarker::ckCalReg2D(CKDReg2D* region, CMxBase* db) {
  ckCalReg2DckDC(nullptr, db);
  if (region) *region = m_reg;
}

int CMxMarker::ckGetReg2D(CKDReg2D* region) {
  *region = m_reg;
  return 1;
}

// Measuring has to come first, because it fills the m_box that ckDrawStr hands to the device.
int CMxMarker::ckDraw(CKDC* dc) {
  ckCalReg2DckDC(dc, dc->m_pBase);
  ckDrawFig(dc);
  if (ckDrawAttrA(dc, dc->m_pBase, 2)) ckDrawStr(dc);
  return 1;
}

int CMxMarker::ckDrawFig(CKDC* dc) {
  if (ckIsDrawFig(dc)) dc->ckDrawCircle(m_centre, PrintScale(dc->m_pBase) * m_diameter / 2);
  return 1;
}

// Returns 1 even when the text is empty or switched off, so the result does not tell whether
// anything was drawn.
int CMxMarker::ckDrawStr(CKDC* dc) {
  const int n = TextLength();
  if (ckIsDrawStr(dc) && n > 0) dc->kDrawText(&m_centre, m_box, n + 1, m_text.ckGetData(), &m_text, 0, 1, 0, nullptr);
  return 1;
}

int CMxMarker::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) *out = m_centre;
  return 1;
}

int CMxMarker::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  return OnePointDrawExVts(m_centre, out, count);
}

tagDVT2D* CMxMarker::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  return OnePointPaFeatureVts(m_centre, count, closed);
}

// Moves the centre and leaves the diameter and the text height as they are.
void CMxMarker::ckScale(tagDVT2D centre, double factor, CMxBase*) { _kScaleVt2D(&m_centre, centre, factor); }

void CMxMarker::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase*) {
  _kRotateVt2D(m_centre, &m_centre, centre, sine, cosine);
}

// Balloon.

void CMxBaln::ckLoadDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckLoadDefAttr(db, 0xFFFF);
  if (part != -1 && part != 1) return;
  LoadPointerFont(db, 5);
  const MxDefPointer& d = db->m_def.m_pointer;
  m_termSize = d.termSize, m_termKind = d.termKind, m_size = d.balloonSize;
}

// m_pts[1] is the centre of the circle and m_pts[0] the tip. TermMark gets a region and no device
// here, so it adds the extent of the mark; ckDrawFig calls it the other way round to draw.
void CMxBaln::_ckCalReg2D_Line(CKDReg2D* out, const CMxBase* db) const {
  const double p = PrintScale(db), r = p * m_size / 2;
  const tagDVT2D& c = m_pts[1];
  *out = CKDReg2D(c.x - r, c.y - r, c.x + r, c.y + r);
  out->kExpand(m_pts[0]);
  detail::TermMark(m_termKind, m_pts[0], m_pts[1], p * m_termSize, nullptr, out);
}

void CMxBaln::ckCalReg2DckDC(CKDC* dc, CMxBase* db) {
  // This assigns m_reg afresh, so it must run before the text widens it. With neither device nor
  // base, the region covers the figure alone.
  _ckCalReg2D_Line(&m_reg, db);
  const char* data = m_text.ckGetData();
  const int len = TextLength() + 1;
  if (dc) {
    _CMxFont style = m_text;
    tyTEXTVOL vol;
    dc->kGetTextVolume(len, data, &style, &vol, 0, 1, 0);
    tagDVT2D box[4];
    _kGetTextBox(box, m_pts[1], style.m_dir, vol.width, vol.height, style.m_placement);
    m_reg.kExpand(4, box);
  } else if (db) {
    CKDReg2D text;
    db->ckCalReg2D_AText(&m_pts[1], len, data ? data : "", &m_text, &text, m_box, 0, 1);
    const double p = PrintScale(db);
    // The text gets a margin of one print unit on each side: at scale 1, a text from 2 to 8 counts
    // as 1 to 9.
    m_reg.kExpand(CKDReg2D(text.xmin - p, text.ymin - p, text.xmax + p, text.ymax + p));
  }
}

void CMxBaln::ckCalReg2D(CKDReg2D* region, CMxBase* db) {
  ckCalReg2DckDC(nullptr, db);
  if (region) *region = m_reg;
}

int CMxBaln::ckGetReg2D(CKDReg2D* region) {
  *region = m_reg;
  return 1;
}

int CMxBaln::ckDraw(CKDC* dc) {
  ckCalReg2DckDC(dc, dc->m_pBase);
  ckDrawFig(dc);
  if (ckDrawAttrA(dc, dc->m_pBase, 2)) ckDrawStr(dc);
  return 1;
}

int CMxBaln::ckDrawFig(CKDC* dc) {
  if (!ckIsDrawFig(dc)) return 1;
  const double p = PrintScale(dc->m_pBase), r = p * m_size / 2;
  const tagDVT2D d{m_pts[1].x - m_pts[0].x, m_pts[1].y - m_pts[0].y};
  const double len = std::hypot(d.x, d.y);
  // A tip inside the circle or on it gets no line and no mark. With a radius of 0 or more, the
  // test also keeps a zero length out of the division below.
  if (len > r) {
    // The line stops at the rim instead of the centre. With the tip at (0,0), the centre at (10,0)
    // and r = 4, q is (10 - 4/10 * 10, 0) = (6,0).
    const tagDVT2D q{m_pts[1].x - r / len * d.x, m_pts[1].y - r / len * d.y};
    dc->ckDrawLine(&m_pts[0], &q, 0);
    detail::TermMark(m_termKind, m_pts[0], q, p * m_termSize, dc, nullptr);
  }
  dc->ckDrawCircle(m_pts[1], r);
  return 1;
}

int CMxBaln::ckDrawStr(CKDC* dc) {
  const int n = TextLength();
  if (ckIsDrawStr(dc) && n > 0) dc->kDrawText(&m_pts[1], m_box, n + 1, m_text.ckGetData(), &m_text, 0, 1, 0, nullptr);
  return 1;
}

// Returns the number of points even for a null out, so a caller can ask for the size first. The
// tip comes before the centre.
int CMxBaln::ckGetFeatureVts(tagDVT2D* out) const {
  if (out) out[0] = m_pts[0], out[1] = m_pts[1];
  return 2;
}

int CMxBaln::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  if (out) out[0] = m_pts[0], out[1] = m_pts[1];
  if (count) *count = 2;
  return 1;
}

tagDVT2D* CMxBaln::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  if (count) *count = 2;
  if (closed) *closed = 0;
  // This is the balloon's own array, not a copy, so writing through it moves the balloon.
  return m_pts;
}

void CMxBaln::ckMove(double dx, double dy) {
  for (tagDVT2D& p : m_pts) p.x += dx, p.y += dy;
}

void CMxBaln::ckScale(tagDVT2D centre, double factor, CMxBase*) { _kScaleVt2Ds(2, m_pts, centre, factor); }

void CMxBaln::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase*) {
  for (tagDVT2D& p : m_pts) _kRotateVt2D(p, &p, centre, sine, cosine);
}

// Mirrors about the horizontal line y = h: with h = 5, a point at y = 3 goes to 7.
void CMxBaln::_ckMirror(double h) {
  for (tagDVT2D& p : m_pts) p.y = 2 * h - p.y;
}

// Symbol.

CMxSymb::CMxSymb(const CMxSymb& other) : CMxEnt(other) { *this = other; }

CMxSymb& CMxSymb::operator=(const CMxSymb& other) {
  // Without this test, assigning a symbol to itself would drop m_chain before it could be copied.
  if (this == &other) return *this;
  CMxEnt::operator=(other);
  m_origin = other.m_origin, m_angle = other.m_angle, m_size = other.m_size, m_reg = other.m_reg;
  m_name = other.m_name;
  if (other.m_geometry.m_nCount) {
    other.m_geometry._ckDup(&m_geometry);
  } else {
    m_geometry.ckEmpty();
  }
  m_chainCount = other.m_chainCount;
  m_chain.reset();
  // The two symbols must not share the loop sizes, so the array is copied. A zero or negative
  // count has no array and is carried over as a number.
  if (other.m_chain && other.m_chainCount > 0) {
    m_chain = std::make_unique<int[]>(static_cast<std::size_t>(other.m_chainCount));
    std::memcpy(m_chain.get(), other.m_chain.get(), sizeof(int) * static_cast<std::size_t>(other.m_chainCount));
  }
  return *this;
}

void CMxSymb::ckLoadDefAttr(CMxBase* db, std::uint16_t) {
  m_attr = _CMxEntAttr();
  // Clears the bytes the constructor has just set, so colour and layer below are the fields given
  // a value here. The mask argument is ignored.
  std::memset(static_cast<void*>(&m_attr), 0, sizeof m_attr);
  m_attr.m_colorC = db->m_def.m_cline.color;
  m_attr.m_layer = db->m_picInfo.ckGetDefLayer();
}

// The extent of the geometry goes to m_reg, while the caller receives the origin and label from
// ckGetReg2D. An empty group leaves m_reg as it was.
void CMxSymb::ckCalReg2D(CKDReg2D* region, CMxBase* db) {
  if (m_geometry.m_nCount) m_geometry.ckCalReg2D(&m_reg, db);
  if (region) ckGetReg2D(region);
}

int CMxSymb::ckGetReg2D(CKDReg2D* region) {
  // The region starts as the origin point, so it is valid even when there is no label to add.
  region->kInit(&m_origin);
  CKDReg2D label;
  if (_ckGetReg2DLable(&label)) region->kExpand(label);
  return 1;
}

// Measures the label on the shared region device. Returns 0 without setting a region if the name
// is empty, there is no such device or the label string is empty.
int CMxSymb::_ckGetReg2DLable(CKDReg2D* region) const {
  CKDC* dc = CKDC::s_ckGetRegKDC();
  if (m_name.ckIsEmpty() || !dc) return 0;
  std::string label;
  if (_ckGetLabelStr(label, 0) == 0) return 0;
  const _CMxFont font;
  return dc->kGetLabelReg2D(region, &m_origin, static_cast<int>(label.size()) + 1, label.c_str(), &font);
}

int CMxSymb::ckDraw(CKDC* dc) {
  // Unnamed symbols are not drawn, and printing leaves symbols out; both count as success.
  if (m_name.ckIsEmpty() || dc->ckIsPrinting()) return 1;
  if (!dc->m_pBase || !dc->m_pBase->m_env.kIsEnvSymbolDisp()) return 1;
  dc->_ckSelectDrawPen(25, 0, 0);
  m_geometry.ckDraw(dc);
  std::string label;
  if (_ckGetLabelStr(label, 0) > 0) {
    // The default font matches the one _ckGetReg2DLable measures with, so the drawn label and its
    // region agree.
    const _CMxFont font;
    dc->kDrawLabel(&m_origin, static_cast<int>(label.size()) + 1, label.c_str(), &font);
  }
  return 1;
}

void CMxSymb::ckMove(double dx, double dy) {
  m_origin.x += dx, m_origin.y += dy;
  m_geometry.ckMove(dx, dy);
}

// The symbol's own size grows with the factor, unlike the balloon and marker sizes.
void CMxSymb::ckScale(tagDVT2D centre, double factor, CMxBase* db) {
  m_size *= factor;
  _kScaleVt2D(&m_origin, centre, factor);
  m_geometry.ckScale(centre, factor, db);
}

void CMxSymb::ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) {
  _kRotateVt2D(m_origin, &m_origin, centre, sine, cosine);
  m_geometry.ckRotate(centre, sine, cosine, db);
  // atan2 recovers the turn from its sine and cosine in the range -pi to pi, so the sum can be
  // negative. A symbol at 0 turned by sine -1, cosine 0 ends at 4.712.
  m_angle = PositiveAngle(m_angle + std::atan2(sine, cosine));
}

void CMxSymb::_ckMirror(double h) {
  m_origin.y = 2 * h - m_origin.y;
  m_angle += 3.141592653589793;
  if (m_angle > kTwoPi) m_angle -= kTwoPi;
  m_geometry._ckMirror(h);
}

// Finds the loops once and keeps the result: a stored array answers 1 and a negative count answers
// 0 without a new search. Two loops of 4 and 1 pieces give m_chainCount 2 and m_chain {4, 1}.
int CMxSymb::ckCheckChain() {
  if (m_chain) return 1;
  if (m_chainCount < 0) return 0;
  int* sizes = nullptr;
  m_chainCount = m_geometry.ckCheckChain(&sizes);
  if (m_chainCount > 0 && sizes) {
    m_chain = std::make_unique<int[]>(static_cast<std::size_t>(m_chainCount));
    std::memcpy(m_chain.get(), sizes, sizeof(int) * static_cast<std::size_t>(m_chainCount));
  }
  // The group hands out memory from malloc, while m_chain is made with new, hence the copy above
  // and free here.
  std::free(sizes);
  return m_chainCount > 0;
}

// The index is ignored because ckGetKnotVt offers one knot. A point within 0.000001 of the origin
// counts as no change and returns 0.
int CMxSymb::ckChxKnotVt(int, const tagDVT2D* p, CMxBase* db) {
  if (_kCheckEqual1Px1P(p, &m_origin, 0.000001)) return 0;
  m_origin = *p;
  ckCalReg2D(nullptr, db);
  return 1;
}

tagDVT2D* CMxSymb::ckGetKnotVt(int* count) {
  if (count) *count = 1;
  return &m_origin;
}

int CMxSymb::ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) {
  return OnePointDrawExVts(m_origin, out, count);
}

tagDVT2D* CMxSymb::ckGetPaFeatureVts(int* count, const unsigned char**, int* closed) {
  return OnePointPaFeatureVts(m_origin, count, closed);
}

}  // namespace ombrel
