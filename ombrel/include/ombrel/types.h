// The drawing model's plane types: points and regions in millimetres (doubles), the
// library-wide settings and constants, and the integer point and rectangle of device
// units (y grows downwards).
#pragma once

#include <cstdint>

namespace ombrel {

// A point or vector in millimetres; directions are unit vectors of the same type.
struct tagDVT2D {
  double x = 0.0;
  double y = 0.0;
};

// A rectangle: minimum x, minimum y, maximum x, maximum y.
struct tagDREG2D {
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = 0.0;
  double ymax = 0.0;
};

// The straight line a*x + b*y + c = 0.
struct tyLINE_COFF {
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
};

// Integer device point and rectangle (left, top, right, bottom).
struct CPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const CRect&, const CRect&) = default;
};

// The library's global settings and constants. The sine table and the 10 and 45 degree
// constants are 0 until kMixLoadEnv fills them.
class _CKMVar {
 public:
  static int sm_iPmode;
  static int sm_bShiftLockManualTrace;
  static unsigned sm_uAutoOpt;
  static int sm_bPmodeRegSw;
  static int sm_iPmodeRegSize;
  static double sm_dMAX;
  static double sm_dMIN;
  static double sm_dRad90;
  static int sm_nMAX;
  static double sm_dLenTolr;
  static int sm_bNavi;
  static int sm_bSnapAng;
  static double sm_dSnapAngPitch;
  static int sm_bSnapCrsEx, sm_bSnapEqXY, sm_bSnapHV;
  static int sm_bDispNavEnt, sm_bDispNavAux;
  static int smx_bLoadEnv, smx_bLoadDef, smx_bLoadLayer;
  static int sm_bHoldGrp;
  static int sm_bShiftLock, sm_bAutoOptFree, sm_bDragDraw, smx_bOnActiveX, smx_bOpenSetDlg;
  static tagDVT2D sm_zeroDVT2D;
  static tagDREG2D sm_zeroDREG2D;
  // sin(k * 0.5 degree) for k = 0..179, entry 180 exactly 1.0; entry 180 - k is cos(k * 0.5 degree).
  static double sm_sinT[181];
  static double sm_sin10, sm_cos10, sm_sin45;

  static int kIsDragDraw() { return sm_bDragDraw; }
  // Fills the sine table and the 10 and 45 degree constants.
  static void kInitSinTable();
};

}  // namespace ombrel
