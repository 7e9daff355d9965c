#include "ombrel/dim.h"

#include <cmath>
#include <cstring>

#include "ombrel/base.h"
#include "ombrel/geometry.h"
#include "common.h"

namespace ombrel {

unsigned CMxDimAttr::ckGetEnableInsDimStatus() const {
  switch (m_kind) {
    case 2: return 3;
    case 0: case 1: case 3: case 4: case 7: return 1;
    case 5: return 2;
    default: return 0;
  }
}

void CMxDimExAttr::ckLoadDef(std::uint8_t kind, const CMxBase* db) {
  const tagNvDefDIM& d = db->m_def.m_dim;
  const std::uint16_t flags = db->m_def.m_flags;
  m_d1 = d.d1, m_tierOffset = d.tierOffset, m_d3 = 0, m_d4 = d.d4, m_angle = d.angle, m_d6 = d.d6, m_d7 = 0;
  m_termSize = d.termSize, m_d9 = d.d9, m_breakLength = 0, m_outsideArrow = d.outsideArrow, m_valueScale = d.valueScale;
  std::memcpy(m_scaleText, d.scaleText, sizeof m_scaleText);
  m_scaleText[sizeof m_scaleText - 1] = 0;
  m_break = m_textFlag = m_sequence = 0;
  m_levels = 1;
  m_term1 = m_term2 = d.termKind;
  m_one = 1;
  m_leaderMode = 0;
  m_termLeader = d.leaderTermKind;
  m_atype = (flags >> 6) & 1, m_side = (flags >> 2) & 1, m_zomit = (flags >> 3) & 1;
  m_sw1 = m_sw2 = 1;
  m_decimals = d.decimals;
  m_separator = (flags & 0x20) ? 2 : (flags & 0x10) ? 1 : 0;
  m_byte51 = d.b28;
  m_kind = kind;
  ckDefOnOpeInc(1, 0);
}

void CMxDimExAttr::ckDefOnOpeInc(int levels, int continuing) {
  switch (m_kind) {
    case 1:
    case 6:
      m_sequence = continuing ? 1 : 2, m_sw1 = continuing ? 0 : 1;
      break;
    case 2:
      m_levels = static_cast<std::uint8_t>(levels);
      m_sequence = continuing ? 1 : levels == 1 ? 2 : 3;
      m_sw1 = continuing ? 0 : 1;
      break;
    case 3:
    case 4:
      m_side = 1;
      m_kind = continuing ? 4 : 3;
      m_term1 = continuing ? 0 : 3;
      m_sequence = continuing ? 1 : 2, m_sw1 = continuing ? 0 : 1;
      break;
    default: break;
  }
}

CMxDim::CMxDim(const CMxDim& other) : CMxEnt(other) { *this = other; }

CMxDim& CMxDim::operator=(const CMxDim& other) {
  if (this == &other) return *this;
  CMxEnt::operator=(other);
  m_dimAttr = other.m_dimAttr;
  m_text = other.m_text;
  m_reg = other.m_reg;
  std::memcpy(m_box, other.m_box, sizeof m_box);
  m_fig.reset();
  m_valueScale = other.m_valueScale;
  return *this;
}

int CMxDim::ckIsDrawFig(CKDC* dc) {
  if (ckIsCLine()) return 1;
  return m_figSwitch = static_cast<std::uint8_t>(detail::PartShown(*this, dc, false));
}

int CMxDim::ckIsDrawStr(CKDC* dc) const { return detail::PartShown(*this, dc, true); }

double CMxDim::s_ckGetDimnAutoValue(std::uint8_t kind, const tagDVT2D* p) {
  switch (kind) {
    case 0: case 1: case 2: case 6: case 7: return kDistance2D(&p[3], &p[2]);
    case 3: case 4: return kDistance2D(&p[11], &p[3]);
    case 5: return 2 * kDistance2D(&p[3], &p[2]);
    case 8: case 9: return _kGet2dAngleOf3P(&p[0], &p[1], &p[2]) * 57.29577951308232;
    case 10: case 11: case 12: return kDistance2D(&p[1], &p[0]);
    case 13: case 16: return 2 * kDistance2D(&p[1], &p[0]);
    case 14: return kDistance2D(&p[1], &p[0]) * std::sin(M_PI / 4);
    case 15: return _kGet2dAngleOf3P(&p[0], &p[1], &p[2]) * kDistance2D(&p[1], &p[0]);
    default: return 0.0;
  }
}

void CMxDim::s_ckGetDimVtIts(std::uint8_t kind, const tagDVT2D* p, tagDVT2D* a, tagDVT2D* b) {
  switch (kind) {
    case 0: case 1: case 2: case 5: case 6: case 7: *a = p[2], *b = p[3]; break;
    case 3: case 4: *a = p[11], *b = p[3]; break;
    case 10: case 11: case 12: case 13: case 16: *a = p[0], *b = p[1]; break;
    default: break;
  }
}

double CMxDim::ckGetDimnAutoValue() {
  return s_ckGetDimnAutoValue(m_dimAttr.m_kind, ckGetPaFeatureVts(nullptr, nullptr, nullptr));
}

void CMxDim::ckGetDimVtIts(tagDVT2D* a, tagDVT2D* b) {
  s_ckGetDimVtIts(m_dimAttr.m_kind, ckGetPaFeatureVts(nullptr, nullptr, nullptr), a, b);
}

int CMxDim::ckParamChxEntPnt(CMxBase* db, tagDVT2D p) {
  if (!ckChxEntPnt(db, p, 0, nullptr)) return 0;
  ckCalReg2D(nullptr, db);
  return 1;
}

CMxDiml::CMxDiml(const CMxDiml& other) : CMxDimBreakable(other) {
  if (other.m_savedOffset) m_savedOffset = std::make_unique<double>(*other.m_savedOffset);
}

CMxDiml& CMxDiml::operator=(const CMxDiml& other) {
  if (this == &other) return *this;
  CMxDimBreakable::operator=(other);
  m_savedOffset = other.m_savedOffset ? std::make_unique<double>(*other.m_savedOffset) : nullptr;
  return *this;
}

tagDVT2D* CMxDiml::ckGetVtVal() {
  const int mode = m_dimAttr.m_leaderMode;
  return &m_vts[mode == 5 ? 4 : mode == 4 ? 5 : 10];
}

void CMxDiml::ckDecDimLay(int count, double step) {
  m_dimAttr.m_levels = static_cast<std::uint8_t>(m_dimAttr.m_levels - count);
  m_savedOffset = std::make_unique<double>(m_ds[1]);
  m_ds[1] -= count * step;
}

void CMxDims::ckDecDimLay(int count, double step) {
  m_dimAttr.m_levels = static_cast<std::uint8_t>(m_dimAttr.m_levels - count);
  m_ds[1] -= count * step;
}

void CMxDim::ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const {
  const tagNvDefDIM& d = db->m_def.m_dim;
  x->m_d1 = d.d1, x->m_tierOffset = d.tierOffset, x->m_d3 = 0, x->m_d4 = d.d4, x->m_angle = d.angle, x->m_d6 = d.d6;
  x->m_d7 = 0, x->m_termSize = d.termSize, x->m_d9 = d.d9, x->m_breakLength = 0, x->m_outsideArrow = d.outsideArrow;
  x->m_valueScale = 1.0;
  std::memset(x->m_scaleText, 0, sizeof x->m_scaleText);
  std::strcpy(x->m_scaleText, "1/1");
  x->m_byte51 = d.b28;
  const CMxDimAttr& a = m_dimAttr;
  x->m_kind = a.m_kind, x->m_decimals = a.m_decimals;
  x->m_zomit = static_cast<std::uint8_t>(a.kmDimA_zomit());
  x->m_sw1 = static_cast<std::uint8_t>(a.kmDimA_sw1()), x->m_sw2 = static_cast<std::uint8_t>(a.kmDimA_sw2());
  x->m_side = static_cast<std::uint8_t>(a.kmDimA_dir()), x->m_atype = static_cast<std::uint8_t>(a.kmDimA_atype());
  x->m_break = static_cast<std::uint8_t>(a.kmDimA_bflag());
  x->m_textFlag = static_cast<std::uint8_t>(a.kmDimA_textFlag());
  x->m_leaderMode = a.m_leaderMode;
  x->m_term1 = a.m_term1, x->m_term2 = a.m_term2, x->m_termLeader = a.m_termLeader;
  x->m_separator = a.m_separator, x->m_levels = a.m_levels, x->m_sequence = a.m_sequence;
}

void CMxDim::ckPutCMxDimExAttr(const CMxDimExAttr* x) {
  CMxDimAttr& a = m_dimAttr;
  a.m_kind = x->m_kind, a.m_decimals = x->m_decimals;
  a.ckSetDimA_zomit(x->m_zomit);
  a.ckSetDimA_sw1(x->m_sw1), a.ckSetDimA_sw2(x->m_sw2);
  a.ckSetDimA_SideDir(x->m_side), a.ckSetDimA_atype(x->m_atype);
  a.m_leaderMode = 0;
  a.m_term1 = x->m_term1, a.m_term2 = x->m_term2, a.m_termLeader = x->m_termLeader;
  a.m_separator = x->m_separator;
  a.m_levels = 1, a.m_sequence = 0;
}

void CMxDim::PutKindBytes(const CMxDimExAttr* x) {
  CMxDimAttr& a = m_dimAttr;
  a.ckSetDimA_atype(x->m_atype);
  a.ckSetDimA_bflag(x->m_break);
  a.ckSetDimA_textFlag(x->m_textFlag);
  a.m_kind = x->m_kind, a.m_decimals = x->m_decimals;
  a.m_levels = 1, a.m_leaderMode = x->m_leaderMode, a.m_sequence = 0;
}

void CMxDim::ckLoadDefAttr(CMxBase* db, std::uint16_t) {
  const CMxDef& d = db->m_def;
  m_attr.m_attr = (d.m_flags & 3) == 2 ? 1 : 0;
  m_attr.m_id = 0;
  m_attr.m_color = d.m_dim.figColor, m_attr.m_color2 = d.m_dimTx.color;
  m_attr.m_colorC = d.ckGetDefColorC();
  m_attr.m_ltype = 0;
  m_attr.m_pen = d.m_dim.figPen, m_attr.m_pen2 = d.m_dimTx.pen;
  m_attr.m_group = 0;
  m_attr.m_layer = db->m_picInfo.ckGetDefLayer();
}

void CMxDim::ckSaveDefAttr(CMxBase* db) {
  CMxDef& d = db->m_def;
  d.m_dim.figColor = m_attr.m_color, d.m_dimTx.color = m_attr.m_color2;
  d.m_dim.figPen = m_attr.m_pen, d.m_dimTx.pen = m_attr.m_pen2;
  db->m_picInfo.ckSetDefLayer(m_attr.m_layer);
}

void CMxDim::ckLoadDefText(const CMxBase* db) {
  const MxDefDimTx& t = db->m_def.m_dimTx;
  m_text.m_dir = {1.0, 0.0};
  m_text.m_height = t.height, m_text.m_width = t.width, m_text.m_charGap = t.spacing, m_text.m_lineGap = t.lineGap;
  m_text.m_slant = t.slant;
  m_text.m_vExtra = m_text.m_hExtra = 0.0;
  m_text.m_placement = 4;
  m_text.m_fontId = t.font;
  t.bold == 2 ? m_text._ckSetBoldTextOn() : m_text._ckSetBoldTextOff();
  t.italic == 2 ? m_text._ckSetItalicTextOn() : m_text._ckSetItalicTextOff();
  t.clip == 2 ? m_text._ckSetClipTextOn() : m_text._ckSetClipTextOff();
}

void CMxDim::ckSaveDefText(CMxBase* db) const {
  MxDefDimTx& t = db->m_def.m_dimTx;
  t.height = m_text.m_height, t.width = m_text.m_width, t.spacing = m_text.m_charGap, t.lineGap = m_text.m_lineGap;
  t.slant = m_text.m_slant;
  t.font = m_text.m_fontId;
  t.bold = static_cast<std::uint8_t>(1 + m_text.ckIsBoldText());
  t.italic = static_cast<std::uint8_t>(1 + m_text.ckIsItalicText());
  t.clip = static_cast<std::uint8_t>(1 + ckIsClipText());
}

void CMxDimc::ckGetCMxDimExAttr(const CMxBase* db, CMxDimExAttr* x) const {
  CMxDim::ckGetCMxDimExAttr(db, x);
  x->m_termSize = m_ds[0];
}

void CMxDimc::ckPutCMxDimExAttr(const CMxDimExAttr* x) {
  CMxDim::ckPutCMxDimExAttr(x);
  PutKindBytes(x);
  m_ds[0] = x->m_termSize;
}

}  // namespace ombrel
