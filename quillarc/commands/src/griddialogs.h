// The dialogs of the survey grid: coordinate management (346: the drawing scale, the
// display unit, the grid origin in metres and the buttons that pick the scale and the
// grid's placement on the drawing), the grid spacing (324, whole metres) and the grid
// correction's point list (384: the crossings in use, with the picked ones' positions).
#pragma once

#include "qui/dialog.h"

namespace quillarc {

class CImgPDoc;

inline constexpr unsigned kCoordManageDialog = 346;
inline constexpr unsigned kGridPitchDialog = 324;
inline constexpr unsigned kGridCorrectDialog = 384;

// Dialog 346's controls.
inline constexpr unsigned kCtrlCoordNumerator = 3245;
inline constexpr unsigned kCtrlCoordDenominator = 3246;
inline constexpr unsigned kCtrlCoordOriginX = 3247;
inline constexpr unsigned kCtrlCoordOriginY = 3248;
inline constexpr unsigned kCtrlCoordUnit = 3268;
inline constexpr unsigned kCtrlCoordSave = 3019;
inline constexpr unsigned kCtrlCoordMeasure = 3261;
inline constexpr unsigned kCtrlCoordPick = 3266;
inline constexpr unsigned kCtrlCoordThreePoints = 3267;
// Dialog 324's and 384's.
inline constexpr unsigned kCtrlGridPitchX = 3519;
inline constexpr unsigned kCtrlGridPitchY = 3520;
inline constexpr unsigned kCtrlPointList = 3275;
inline constexpr unsigned kCtrlPointDelete = 3273;

// What dialog 346 hands to the picking commands and takes back from them.
struct CoordRecord {
  int denominator = 1;
  int numerator = 1;
  int unit = 2;  // UnitKind
  int originX = 0, originY = 0;
  double placeX = 0, placeY = 0;  // mm on the drawing
  double angle = 0;               // radians
  int flipY = 0;
};

// Dialog 346. Its result: 0 OK (the values applied to the document), 2 Cancel, 3 "測定",
// 4 "ピック", 5 "３点指示" (the fields checked, nothing applied).
class CDlgCoordManage : public qui::CDialog {
 public:
  static constexpr int kApplied = 0, kCancelled = 2, kMeasure = 3, kPick = 4, kThreePoints = 5;
  // Scale, origin and placement of the document; the unit metres.
  explicit CDlgCoordManage(CImgPDoc* doc);
  void SetValues(const CoordRecord& record) { m_record = record; }
  const CoordRecord& GetValues() const { return m_record; }
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  int m_result = kCancelled;

 private:
  // The fields into the record: numerator and denominator 1 to 32000, the origin any
  // whole number; false (with the range message) otherwise.
  bool ReadFields();
  // Scale, origin, placement and display unit set from the record; the views redrawn.
  void Apply();
  void Pick(int result);

  CImgPDoc* m_doc;
  CoordRecord m_record;
};

// Dialog 324: the grid spacing in whole metres (1 to 1000000); OK stores it in the document.
class CDlgGridPitch : public qui::CDialog {
 public:
  explicit CDlgGridPitch(CImgPDoc* doc);
  bool OnInitDialog() override;
  void OnOK() override;

  int m_pitchX, m_pitchY;

 private:
  CImgPDoc* m_doc;
};

// Dialog 384 over the document's grid point table: one row per crossing in use (number,
// picked point and crossing in grid metres); "削除" takes the selected row's crossing out
// of use while more than one row is left.
class CDlgGridCorrect : public qui::CDialog {
 public:
  explicit CDlgGridCorrect(CImgPDoc* doc) : qui::CDialog(kGridCorrectDialog), m_doc(doc) {}
  bool OnInitDialog() override;

 private:
  void FillList();
  void UpdateButtons();
  void OnDelete();

  CImgPDoc* m_doc;
};

}  // namespace quillarc
