#include "ombrel/dim.h"

#include <cmath>
#include <cstring>

#include "ombrel/base.h"
#include "ombrel/geometry.h"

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

int CMxDima::ckGetReg2D(CKDReg2D* region, int withCentre) {
  *region = m_reg;
  if (withCentre) region->kExpand(m_vts[0]);
  return 1;
}

}  // namespace ombrel
