// The display filter: entity kinds, colours, pens and line types switched on and off, and
// construction lines shown or hidden. Indices outside the switch tables (colours from 17,
// pens from 9, line types from 17, as files may hold) count as on.
#pragma once

#include <cstdint>

namespace ombrel {

class CMxEnt;

#pragma pack(push, 1)
class _CMxFilterECPLLG {
 public:
  static constexpr int kKinds = 33;

  _CMxFilterECPLLG() { ckInit(0); }
  // 0: everything off (for selection); 1: everything on, but the display-all switch off.
  void ckInit(int forDisplay);
  void ckInitSel() { ckInit(0); }
  void ckInitDisp() { ckInit(1); }
  void ckDetectDispFilter();
  void ckDetectSelcFilter();
  int ckGetFilterDispStatus() const;
  int ckGetFilterSelStatus() const;
  void ckCheckDispAllOFF() { m_actKind = m_actColor = m_actPen = m_actLType = -1; }
  void ckCheckDispAllON() { ckInit(1); }
  int ckIsColorON(int i) const { return i < 0 || i >= 16 || m_colors[i]; }
  int ckIsPenON(int i) const { return i < 0 || i >= 8 || m_pens[i]; }
  int ckIsLtypeON(int i) const { return i < 0 || i >= 16 || m_ltypes[i]; }
  int ckIsSymbSubON() const { return m_symbSub; }
  int ckIsEntDispON(const CMxEnt* e) const;
  // Whether a colour and a pen (0 taken as 1) pass the colour and pen filters that are active.
  int ckIsColorPenON(int color, int pen) const;
  // The switch of a kind code; 0 for a code without one.
  int _ckIsEntDispON(int code) const;
  // The checks that apply to a kind: 0x02 colour, 0x04 pen, 0x08 line type, 0x01 second colour and pen.
  static int _ckIsEntChkType(int code);
  // The slot of a kind code among the kind switches, -1 for none.
  static int s_ckKindSlot(int code);

  std::int32_t m_actKind = 0, m_actColor = 0, m_actPen = 0, m_actLType = 0;
  std::uint8_t m_kinds[kKinds];
  std::uint8_t m_cline, m_dispAll, m_sel, m_symbSub, m_pen2829;
  std::uint8_t m_spare[256];
  std::uint16_t m_spareWord;
  std::uint8_t m_colors[16], m_pens[8], m_ltypes[16];
};
#pragma pack(pop)

}  // namespace ombrel
