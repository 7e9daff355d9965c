// The option dialogs of the Options menu: colours, defaults, dimension shape, conversion
// mode, text conversion and point mode. Each edits a copy of the settings it shows;
// OK (and Save, which also writes the profile) hands the copy back, Cancel drops it.
// Lengths are millimetres; out-of-range values keep the dialog open with the range message.
#pragma once

#include "qui/dialog.h"
#include "shell/settings.h"

namespace quillarc {

inline constexpr int kOptionSave = 3019;

// A dialog with OK, Save (ends with 3019) and Cancel; both OK and Save validate first.
class COptionDialog : public qui::CDialog {
 public:
  using qui::CDialog::CDialog;
  bool OnInitDialog() override;
  void OnOK() override;

 protected:
  // Reads and checks every field into the copy; false (message shown) keeps the dialog open.
  virtual bool Exchange() { return true; }
  bool ReadLength(unsigned id, double* out) const;
  bool ReadNumber(unsigned id, double lo, double hi, double* out) const;
  bool ReadInteger(unsigned id, int lo, int hi, int* out) const;
  void ShowNumber(unsigned id, double v) const { qui::SetNumberField(this, id, v); }
  bool Checked(unsigned id) const;
  void SetChecked(unsigned id, bool on) const;
  void Enable(unsigned id, bool on) const;

 private:
  void End(int result);
};

class CDlgPointModeSettings : public COptionDialog {
 public:
  CDlgPointModeSettings();
  bool OnInitDialog() override;
  void OnOK() override;

  PointModeSettings m_copy;
  double m_lineDegree;

 private:
  bool Exchange() override;
};

class CDlgConvertMode : public COptionDialog {
 public:
  CDlgConvertMode();
  bool OnInitDialog() override;

  ConvertSettings m_copy;

 private:
  bool Exchange() override;
  void ShowMode();
};

class CDlgConvertText : public COptionDialog {
 public:
  CDlgConvertText();
  bool OnInitDialog() override;

  ConvertTextSettings m_copy;

 private:
  bool Exchange() override;
};

class CDlgDimensionShape : public COptionDialog {
 public:
  CDlgDimensionShape();
  bool OnInitDialog() override;

  DimensionStyle m_copy;
  FontRecord m_font;

 private:
  bool Exchange() override;
  void ChooseFont();
};

class CDlgColorSettings : public COptionDialog {
 public:
  CDlgColorSettings();
  bool OnInitDialog() override;

  ColorOptions m_copy;
  int m_selectionItem, m_guideItem, m_background;

 private:
  bool Exchange() override;
};

class CDlgDefaultSettings : public COptionDialog {
 public:
  CDlgDefaultSettings();
  bool OnInitDialog() override;

  GeneralSettings m_copy;
  double m_resolution;
  int m_unit;
  std::string m_workFolder;

 private:
  bool Exchange() override;
};

}  // namespace quillarc
