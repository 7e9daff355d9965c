// Display settings (colours, pens and brushes shared by every device), line types, and
// the library start. Pens and brushes are values here, so copies of CKUi own their own.
// Indices that come from entities and files are checked: a colour outside 0..27, a
// width outside 0..8 or a line type outside 0..16 falls back to 0.
#pragma once

#include <string>

#include "ombrel/dc.h"
#include "ombrel/types.h"

namespace ombrel {

constexpr int kColorCount = 28;
constexpr int kWidthCount = 9;
constexpr int kLineTypeCount = 17;

class CKUi {
 public:
  // Sets the foreground colour (colour 0) and the background for a black or white
  // background, rebuilds the dot pens and the pens and brushes, and sets up the line types.
  void kInit(int blackBackground);
  void kInitDotPens();
  void kOnUsrColorTableChx() { kInitDotPens(); }
  void kLoadPlotPen() {}
  void kLoadUsrColorTable() {}
  void kOnWidthChx() {}
  // The solid pen of a colour index and width index.
  const CPen& kGetDotPen(int color, int width) const;

  CPen m_penSel, m_penSelDot, m_penSecondDot, m_penBkg;
  CBrush m_brushBkg;
  CPen m_penWhite;
  CBrush m_brushWhite;
  CPen m_dotPens[kColorCount][kWidthCount];

  static int sm_iPaper, sm_iOrientation;
  static tagDVT2D sm_vtPapers[12];
  static int sm_bDlgDecimal, sm_cnDlgDecimal, sm_iRatioDlgDecimal;
  static COLORREF sm_rgbsFix[8];
  static COLORREF sm_rgbs[kColorCount];
  static COLORREF sm_rgbSel, sm_rgbSecond;
  static COLORREF sm_rgbXor, sm_rgbBkg;
  static int sm_irgbPrn, sm_irgbSel, sm_irgbBkg, sm_irgbFrg;
  static int sm_bFixPenColor, sm_iBlackWhite;
};

// One line type: element count, pattern length and up to 20 elements (a positive element
// is a dash, a negative one a gap).
struct tagMxLTypeData {
  int count = 0;
  double length = 0.0;
  double elements[20] = {};
};

class CKLType {
 public:
  void kInit();
  void kLoad() {}
  static void _kInit(const tagMxLTypeData* src, tagMxLTypeData* dst);
  void kSetDCLType(double scale);
  // The device pattern length and the normalised elements of the type; answers the count.
  int kGetDCLType(int type, double* length, const double** elements) const;

  double m_scale = -1.0;
  int m_initialised = 0;

  static const tagMxLTypeData sm_LTtables[kLineTypeCount];
  static tagMxLTypeData sm_LTRtables[kLineTypeCount];
};

// Starts the library: records its folder, fills the sine table and sets up the display
// for a black or white background. Answers 1.
int kMixLoadEnv(const char* unused, int blackBackground);
// The library keeps no settings of its own to save: answers 1.
int kMixSaveEnv();
// The library's folder, ending in "/".
const char* kMixGetModulPath();
// The folder whose "Style" subfolder holds the style files: the installed data folder
// when it has one, else the library's folder.
const char* kMixGetStylePath();
// 1 when the dialog value changed (then stored), 0 when not.
int _kInvDlgDouble(double value, double& stored);

namespace detail {
// The folder of a library file name: cut after the last "/" (the name itself without one).
std::string FolderOf(const std::string& file);
}  // namespace detail

}  // namespace ombrel
