/*
 * Decides whether an entity is shown, from byte switches for kinds, colours, pens and line types.
 * The detect functions condense each switch array into an m_act flag, and ckIsEntDispON consults
 * an array only while its flag is set. A change to the switches therefore takes effect only after
 * the matching detect function has run again.
 */
#include "ombrel/filter.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "ombrel/object.h"

namespace ombrel {

namespace {

// The position of a code is its slot in m_kinds, so the order here must follow the order of the
// switches: code 54 uses slot 9.
constexpr int kKindCodes[_CMxFilterECPLLG::kKinds] = {1,  2,  3,  4,  5,  6,  7,  9,  10, 54, 12, 13, 14, 15, 16, 17, 18,
                                                     19, 20, 21, 22, 23, 24, 26, 49, 27, 29, 28, 44, 45, 46, 48, 55};

template <std::size_t N>
bool AnyOff(const std::uint8_t (&s)[N]) {
  return std::find(s, s + N, 0) != s + N;
}

template <std::size_t N>
bool Mixed(const std::uint8_t (&s)[N]) {
  return std::adjacent_find(s, s + N, std::not_equal_to<>()) != s + N;
}

// Colour, pen and line-type indices: value v uses switch v - 1, 0 uses switch 0.
int SwitchIndex(int v) { return v > 0 ? v - 1 : 0; }

}  // namespace

void _CMxFilterECPLLG::ckInit(int forDisplay) {
  // Sets every byte, so a byte switch becomes 1 while a wider field becomes nonzero but not 1;
  // fields that need an exact value are assigned afterwards.
  std::memset(static_cast<void*>(this), forDisplay ? 1 : 0, sizeof(*this));
  if (!forDisplay) {
    m_symbSub = 1;
    m_spareWord = 1;
    return;
  }
  m_dispAll = m_sel = m_symbSub = m_pen2829 = 0;
  m_spareWord = 0;
  m_actColor = m_actPen = m_actLType = 0;
}

void _CMxFilterECPLLG::ckDetectDispFilter() {
  m_actKind = AnyOff(m_kinds), m_actColor = AnyOff(m_colors);
  m_actPen = AnyOff(m_pens), m_actLType = AnyOff(m_ltypes);
}

// For selection, switches that are uniformly on or uniformly off count as no filter; only a
// mixture such as 1, 1, 0 sets the flag.
void _CMxFilterECPLLG::ckDetectSelcFilter() {
  m_actKind = Mixed(m_kinds), m_actColor = Mixed(m_colors);
  m_actPen = Mixed(m_pens), m_actLType = Mixed(m_ltypes);
}

int _CMxFilterECPLLG::ckGetFilterDispStatus() const {
  return m_actKind || m_actColor || m_actPen || m_actLType || !m_dispAll;
}

int _CMxFilterECPLLG::ckGetFilterSelStatus() const {
  return m_actKind || m_actColor || m_actPen || m_actLType || m_dispAll || m_sel || !m_symbSub;
}

int _CMxFilterECPLLG::s_ckKindSlot(int code) {
  const int* at = std::find(std::begin(kKindCodes), std::end(kKindCodes), code);
  return at == std::end(kKindCodes) ? -1 : static_cast<int>(at - kKindCodes);
}

int _CMxFilterECPLLG::_ckIsEntDispON(int code) const {
  const int slot = s_ckKindSlot(code);
  return slot >= 0 && m_kinds[slot];
}

// Bit mask of the attributes to test: 2 colour, 4 pen, 8 line type, 1 a second colour and pen. So
// 14 tests colour, pen and line type, and 0 tests none.
int _CMxFilterECPLLG::_ckIsEntChkType(int code) {
  switch (code) {
    case 1: case 3: case 4: case 5: case 6: case 9: case 30: case 46: case 54: return 14;
    case 2: case 28: case 29: case 44: case 45: case 55: return 2;
    case 7: case 22: case 23: case 24: return 7;
    case 10: case 21: case 26: case 49: return 6;
    default: return code >= 12 && code <= 20 ? 7 : 0;
  }
}

int _CMxFilterECPLLG::ckIsColorPenON(int color, int pen) const {
  if (m_actColor && !ckIsColorON(SwitchIndex(color))) return 0;
  return m_actPen && !ckIsPenON(SwitchIndex(pen)) ? 0 : 1;
}

int _CMxFilterECPLLG::ckIsEntDispON(const CMxEnt* e) const {
  const bool cline = e->ckIsCLine();
  if (cline && !m_cline) return 0;
  const int kind = e->ckType(), bits = _ckIsEntChkType(kind);
  if (!cline) {
    const _CMxEntAttr& a = e->m_attr;
    // With a second colour present, one switched-on colour of the two is enough to keep the
    // entity.
    if (m_actColor && (bits & 2) && !ckIsColorON(SwitchIndex(a.m_color)) &&
        (!(bits & 1) || !ckIsColorON(SwitchIndex(a.m_color2))))
      return 0;
    const bool penApplies = !((kind == 28 || kind == 29) && !m_pen2829);
    if (penApplies && m_actPen && (bits & 4) && !ckIsPenON(SwitchIndex(a.m_pen)) &&
        (!(bits & 1) || !ckIsPenON(SwitchIndex(a.m_pen2))))
      return 0;
    if (m_actLType && (bits & 8) && !ckIsLtypeON(SwitchIndex(a.m_ltype))) return 0;
  }
  return m_actKind ? _ckIsEntDispON(kind) : 1;
}

}  // namespace ombrel
