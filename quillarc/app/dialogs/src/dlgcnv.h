// The vector output dialogs. Each shows the output settings in use (CurrentCnvParams) and
// writes them back when the user confirms; lengths are kept in pixels at the conversion
// resolution and shown in millimetres (or inches).
//
// CDlgCnvLayer: the line-width table of the layers by width (16 classes: upper width and
// colour). CDlgCnvSingle: the save dialog of the single-file output with its options
// panel. CDlgCnvMulti: the continuous output, which converts a list of files into an
// output folder through the application's per-file conversion.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dlgoptions.h"
#include "exchange/cnvparams.h"
#include "qui/filedialog.h"

namespace quillarc {

// The resolution (dpi) the output dialogs convert lengths at: the active drawing's for the
// single-file output, the default resolution for the continuous output.
double& ConversionResolution();

// The single-file output's filter (kind t = 1..6: R14 DXF, R14 DWG, R12J DXF, R12J DWG,
// the CAD format, text).
extern const char* const kSingleOutputFilter;

class CDlgCnvLayer : public COptionDialog {
 public:
  CDlgCnvLayer();
  bool OnInitDialog() override;

  int m_colours[16] = {};
  double m_widths[16] = {};  // mm (inches while CNVUNIT is 1)
  int m_sepArc = 0, m_sepArrow = 0;

 private:
  bool Exchange() override;
  double r_;
};

// Runs the layer settings with CNVUNIT held at 0 (millimetres) during the run.
void RunLayerSettings(qui::CWnd* parent);

class CDlgCnvSingle : public qui::CFileDialog {
 public:
  explicit CDlgCnvSingle(const std::string& proposedName);
  ~CDlgCnvSingle() override;

  // The shown options.
  int m_cnvType = 0, m_vectOnly = 0, m_unit = 0, m_enableLayer = 0;
  int m_polyCut = 0, m_polyCutNum = 2, m_outRastImage = 0, m_outBlock = 0;

 protected:
  void OnInitDialog() override;
  bool OnFileNameOK() override;
  void OnTypeChange() override;
  void OnSelChange(const std::string& path) override;

 private:
  class Panel;
  // Reads the panel into the fields; false (message shown) when the vertex count is not
  // an integer from 2 up.
  bool ValidatePanel();
  void ShowFields();
  void UpdateControls(bool layerModeChanged);
  void TakeFromParams();
  void PutIntoParams(CnvParams* params, int type) const;
  void OnCountLeft();
  void OnSaveParams();
  void OnLoadParams();

  std::unique_ptr<Panel> panel_;
  int lastValidCount_ = 2;
  bool failed_ = false;
};

class CDlgCnvMulti : public COptionDialog {
 public:
  CDlgCnvMulti();
  bool OnInitDialog() override;

  int m_useFilter = 0;
  double m_filterWidth = 0, m_filterHeight = 0, m_maxLineWidth = 0;  // in the unit shown
  int m_cnvMode = 0, m_smooth = 0, m_cnvType = 0, m_outType = 0, m_enableLayer = 0;
  int m_polyCut = 0, m_polyCutNum = 2, m_outBlock = 0;
  int m_unit = 0;  // 0 mm, 3 inch
  std::string m_folder;
  std::vector<std::string> m_inputs, m_outputs;

 private:
  bool Exchange() override;
  void OnCancel() override;
  // The length input range in the unit shown.
  void LengthRangeShown(double* lo, double* hi) const;
  void TakeFromParams();
  void PutIntoParams(CnvParams* params) const;
  void Refresh();
  void ShowLengths();
  void ShowLists();
  void OnUnitChange();
  void OnRegister();
  void OnRemove();
  void OnBrowse();
  void OnConvert();
  double r_;
  int lastValidCount_ = 2;
};

// The target of one input of the continuous output: its file name with the part from
// its last dot replaced by the extension (appended without a dot), in folder.
std::string ContinuousTarget(const std::string& folder, const std::string& input, const std::string& extension);

}  // namespace quillarc
