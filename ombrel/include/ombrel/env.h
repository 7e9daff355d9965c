// CMxEnv, the drawing's environment record: display switches, grid, units, print scale
// and sheet, pen widths for the screen and the plotter, snap rounding, and the dimension
// and text modes. Members in the order of the file record; the writers store them one by
// one (the record is not packed, so that its points and doubles stay aligned).
#pragma once

#include <cstdint>

#include "ombrel/types.h"

namespace ombrel {

class CKFile;

class CMxEnv {
 public:
  CMxEnv();

  CMxEnv* ckGetCMxEnv() { return this; }
  CMxEnv* ckGet_CMxEnv() { return this; }
  void ckOnNew() { _ckOnNewEnvSnap(); }
  // The head's environment blocks 4, 8, 9, 11 to 17 and 19, at the file's position. 1, 0
  // when a write fails.
  int ckWrite(CKFile* file);

  // Flags (setters set the bit for any non-zero value unless said otherwise).
  int kIsEnvPenOn() const { return Bit(0); }
  void kSetEnvPenOn(int on) { SetBit(0, on); }
  int kGetEnvDimMode_sstd() const;
  void kSetEnvDimMode_sstd(int mode);
  int kGetEnvDimMode_srun() const { return Bit(6); }
  void kSetEnvDimMode_srun(int v) { SetBit(6, v == 1); }  // set only by 1
  int kGetEnvDimMode_ordd() const { return Bit(7); }
  void kSetEnvDimMode_ordd(int v) { SetBit(7, v == 1); }
  int kIsGridOn() const { return Bit(8); }
  void kSetGrid(int on) { SetBit(8, on); }
  int kGetGridType() const { return Bit(9); }
  void kSetGridType(int v) { SetBit(9, v == 1); }
  // The length unit (0 mm, 1 m, 2 km, 3 inch); rewrites the unit factor.
  int kGetUnitLenth();
  // 0..3 set the unit and its factor; any other value clears the unit bits only.
  void kSetUnitLenth(int unit);
  int kGetUnitAngle() const { return Bit(13); }
  void kSetUnitAngle(int v) { SetBit(13, v == 1); }
  int kIsEnvArcDivide() const { return Bit(14); }
  // 1 when the bit changed.
  int kSetEnvArcDivide(int on);
  double kGetEnvArcDivideAng() const { return m_arcDivideAngle; }
  int kIsEnvPopinDisp() const { return Bit(15); }
  void kSetEnvPopinDisp(int on) { SetBit(15, on); }
  int kIsEnvExptDisp() const { return Bit(16); }
  void kSetEnvExptDisp(int on) { SetBit(16, on); }
  int kIsEnvSymbolDisp() const { return Bit(17); }
  void kSetEnvSymbolDisp(int on) { SetBit(17, on); }
  int kIsEnvTidrDisp() const { return Bit(18); }
  void kSetEnvTidrDisp(int on) { SetBit(18, on); }
  int kIsEnvDragDisp() const { return Bit(19); }
  void kSetEnvDragDisp(int on) { SetBit(19, on); }
  int kIsEnvRefDisp() const { return Bit(20); }
  void kSetEnvRefDisp(int on) { SetBit(20, on); }
  int kIsEnvDimnExptDisp() const { return Bit(21); }
  void kSetEnvDimnExptDisp(int on) { SetBit(21, on); }
  int kIsEnvParamDisp() const { return Bit(22); }
  void kSetEnvParamDisp(int on) { SetBit(22, on); }
  int kGetEnvDimMode_RefPoint() const { return Bit(23); }
  void kSetEnvDimMode_RefPoint(int on) { SetBit(23, on); }
  // 0: texts cut lines only when large enough on screen; 1: always; 2: never shrink the box.
  int kGetEnvTextMode() const;
  void kSetEnvTextMode(int mode);
  int kIsEnvPrmexeDisp() const { return Bit(27); }
  void kSetEnvPrmexeDisp(int on) { SetBit(27, on); }
  int kIsEnvPrnSheetDisp() const { return Bit(28); }
  void kSetEnvPrnSheetDisp(int on) { SetBit(28, on); }
  int kIsEnvSysPropDisp() const { return (m_flags2 >> 2) & 1; }
  void kSetEnvSysPropDisp(int on) { m_flags2 = on ? (m_flags2 | 4u) : (m_flags2 & ~4u); }
  int kGetEnvAntDosCv() const { return m_flags3 & 1; }
  void kSetEnvAntDosCv(int on) { m_flags3 = on ? (m_flags3 | 1u) : (m_flags3 & ~1u); }

  // The text ratios in their packed form (small characters in the lowest byte).
  std::uint32_t ckGetTextRatio() const {
    return static_cast<std::uint32_t>(m_textRatio[0] | (m_textRatio[1] << 8) | (m_textRatio[2] << 16));
  }
  // Print scale: the index 0..6 (6 the user's own), its value and text.
  int ckGetPScale(double* value, char* text) const;
  // The previous index; a negative index is looked up by the text. 0 (nothing changed)
  // for an index above 6; the user's text is cut to 11 characters.
  int ckSetPScale(int index, double value, const char* text);
  int ckSetPScaleEx(double scale);

  // Pen widths.
  int kIsEnvPlotPenSw() const { return m_plotPenSw != 0; }
  void kSetEnvPlotPenSw(int on) { m_plotPenSw = on ? 1 : 0; }
  // Width i (0..7) in millimetres on the plotter; 0 for an index outside the table.
  double kGetEnvPlotPenWd(int i) const { return i >= 0 && i < 8 ? m_plotPenWd[i] : 0.0; }
  int kIsEnvDispPenSw() const { return m_dispPenSw != 0; }
  // Width i (0..7) in device units on the screen; 0 for an index outside the table.
  std::uint16_t kGetEnvDispPenWd(int i) const { return i >= 0 && i < 8 ? m_dispPenWd[i] : 0; }
  int kIsEnvDPenFitPixel() const { return m_dpenFitPixel; }
  int ckIsPenWidthChxed(const CMxEnv& other) const;
  // Display widths from the plot widths at the screen's 96 dpi.
  void ckOnPenWidthChxed() { ckOnPenWidthChxed(96.0 / 25.4); }
  void ckOnPenWidthChxed(double pixPerMM);

  // Snap rounding to 10^digits while the snap switch is on.
  void _ckOnNewEnvSnap();
  double _ckSnapRound(double v) const;
  void _ckSnapRound(tagDVT2D p, tagDVT2D& out) const;
  int _ckIsSnapRoundEqu(double a, double b) const;
  int _ckIsSnapRoundEqu(tagDVT2D a, tagDVT2D b) const;

  static const char* const sm_pszPScales[6];
  static const double sm_dPScale[6];

  std::uint32_t m_flags = 0x016080C0;
  std::uint8_t m_penColors[8] = {2, 3, 4, 5, 6, 7, 1, 8};
  double m_pscaleValue = 1.0;
  char m_pscaleText[12] = "1/1";
  double m_dist1 = 10.0, m_dist2 = 10.0;
  std::uint16_t m_count1 = 5, m_count2 = 5;
  double m_angle1;
  double m_dist3 = 10.0;
  std::uint16_t m_count3 = 5;
  std::uint8_t m_byte1 = 25;
  std::uint8_t m_clineLType = 5;
  double m_arcDivideAngle;
  std::uint8_t m_textRatioCopy[3] = {};
  double m_value1 = 0.0;
  double m_angle2;
  std::uint16_t m_count4 = 10;
  std::uint8_t m_switch1 = 1;
  double m_value2 = 0.2, m_value3 = 1.5;
  std::uint8_t m_plotPenSw = 0;
  double m_plotPenWd[8];
  std::uint32_t m_flags2 = 0;
  std::uint8_t m_textOffsetSw = 0;
  double m_textOffset = 0.0;
  std::uint8_t m_dispPenSw = 0;
  std::uint16_t m_dispPenWd[8];
  std::uint32_t m_flags3 = 0;
  std::int32_t m_snapSw = 0;
  std::int32_t m_snapDigits = 2;
  tagDVT2D m_gridRef;
  std::uint32_t m_printFlags = 4;
  tagDVT2D m_printOrg;
  double m_sheetW = 297.0, m_sheetH = 210.0;
  double m_values4[4] = {};
  double m_snapUnit = 1000.0;
  double m_printScale = 1.0;
  std::uint8_t m_bytes16[16] = {};
  std::uint32_t m_word1 = 1, m_word2 = 1;
  double m_printAngle = 0.0;
  std::uint32_t m_printBaseType = 0;
  std::int32_t m_dpenFitPixel = 0;
  std::uint8_t m_textRatio[3] = {100, 50, 0};
  std::uint8_t m_doubleWidth = 0;
  std::uint8_t m_bytes7[7] = {};
  double m_unitFactor = 1.0;

 private:
  int Bit(int i) const { return (m_flags >> i) & 1; }
  void SetBit(int i, bool on) { m_flags = on ? (m_flags | (1u << i)) : (m_flags & ~(1u << i)); }
};

}  // namespace ombrel
