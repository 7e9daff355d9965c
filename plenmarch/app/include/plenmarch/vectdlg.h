// The vector conversion settings dialog (template 130) and the layer settings dialog
// (template 132). Each edits its own copy of the batch settings record: the caller copies
// its record in, runs the dialog and copies the record back only after OK, so Cancel
// leaves the caller's record untouched. Lengths are shown in the record's unit (CNVUNIT),
// the layer widths always in millimetres.
#pragma once

#include <cstdint>
#include <string>

#include "plenmarch/batchsettings.h"
#include "qui/dialog.h"

namespace plenmarch {

inline constexpr unsigned kVectSettingsTemplate = 130;
inline constexpr unsigned kLayerSettingsTemplate = 132;

enum VectSettingsControl : unsigned {
  kCnvPathEdit = 1007,
  kLoadCnvButton = 3,
  kSaveCnvButton = 4,
  kOutTypeList = 1017,
  kUnitList = 1018,
  kLayerSplitList = 1019,
  kLayerButton = 1020,
  kOutRasterCheck = 1021,
  kCadModeRadio = 1022,
  kGapCheck = 1023,
  kAngleEdit = 1024,
  kLengthEdit = 1025,
  kMapModeRadio = 1026,
  kPrecisionEdit = 1027,
  kMaxWidthEdit = 1028,
  kEnableLayerCheck = 1029,
  kOutBlockCheck = 1030,
  kHoriVertCheck = 1009,
  kPrecisionSpin = 1222,
  kLengthUnitLabel = 1228,
  kMaxWidthUnitLabel = 1229,
  kPolyCutCheck = 7442,
  kPolyCutNumEdit = 7443,
};
// Layer dialog: width edit, unit label and colour list of class i (0 .. 15).
inline constexpr unsigned kLayerWidthEdit0 = 1164;
inline constexpr unsigned kLayerUnitLabel0 = 1180;
inline constexpr unsigned kLayerColourList0 = 1196;

// The 26 colours of the layer colour lists and their 1-pixel solid pens, one table for the
// process.
class CColourPenTable {
 public:
  static constexpr int kCount = 26;
  static const CColourPenTable& Instance();
  // 0 for an index outside 0 .. 25.
  std::uint32_t Colour(int index) const;
  qui::CPen Pen(int index) const;

 private:
  CColourPenTable();
  std::uint32_t colours_[kCount];
};

class CVectSettingsDlg : public qui::CDialog {
 public:
  explicit CVectSettingsDlg(const CBatchSettings& record) : qui::CDialog(kVectSettingsTemplate), m_settings(record) {}

  bool OnInitDialog() override;
  void OnOK() override;
  // Controls to members with the range checks (false after the message, focus on the
  // field) or members to controls.
  bool UpdateData(bool saveAndValidate);
  void RecordToFields();
  void FieldsToRecord();

  void OnLayerSettings();    // 1020
  void OnLoad();             // 3
  void OnSave();             // 4
  void OnUnitChange();       // 1018
  void OnVertexCountLeft();  // 7443 loses the focus
  void UpdateEnabling();     // 1020, 1029 and 7443

  const CBatchSettings& Settings() const { return m_settings; }

  // The members, in their fields' units.
  std::int32_t m_gap = 0, m_cadHoriVert = 0, m_outRaster = 0;
  std::int32_t m_layerSplit = 0, m_outType = 0, m_unit = 0;
  double m_angle = 0, m_length = 0;
  std::int32_t m_precision = 5;
  double m_maxWidth = 0;
  std::string m_path;
  std::int32_t m_mode = 0, m_enableLayer = 0, m_polyCut = 0, m_vertexCount = 2, m_outBlock = 0;

 private:
  bool DpiUsable();
  CBatchSettings m_settings;
  bool checking_ = false;
};

class CLayerSettingsDlg : public qui::CDialog {
 public:
  explicit CLayerSettingsDlg(const CBatchSettings& record);

  bool OnInitDialog() override;
  void OnOK() override;
  bool UpdateData(bool saveAndValidate);
  const CBatchSettings& Settings() const { return m_settings; }

  double m_resolution = 200;
  std::int32_t m_colour[kWidthClassCount];
  double m_width[kWidthClassCount];  // millimetres

 private:
  CBatchSettings m_settings;
};

}  // namespace plenmarch
