// CMxEnv, the drawing's environment record: display switches, pen widths for the screen
// and the plotter, and the text mode that decides how texts cut the lines under them.
#pragma once

#include <cstdint>

namespace ombrel {

class CMxEnv {
 public:
  CMxEnv();

  int kIsEnvPlotPenSw() const { return m_plotPenSw != 0; }
  void kSetEnvPlotPenSw(int on) { m_plotPenSw = on ? 1 : 0; }
  // Width i (0..7) in millimetres on the plotter; 0 for an index outside the table.
  double kGetEnvPlotPenWd(int i) const { return i >= 0 && i < 8 ? m_plotPenWd[i] : 0.0; }
  int kIsEnvDispPenSw() const { return m_dispPenSw != 0; }
  // Width i (0..7) in device units on the screen; 0 for an index outside the table.
  std::uint16_t kGetEnvDispPenWd(int i) const { return i >= 0 && i < 8 ? m_dispPenWd[i] : 0; }
  // 0: texts cut lines only when large enough on screen; 1: always; 2: never shrink the box.
  int kGetEnvTextMode() const;
  void kSetEnvTextMode(int mode);

  std::uint32_t m_flags = 0x016080C0;
  double m_printScale = 1.0;
  std::uint8_t m_plotPenSw = 0;
  double m_plotPenWd[8];
  std::uint8_t m_dispPenSw = 0;
  std::uint16_t m_dispPenWd[8];
};

}  // namespace ombrel
