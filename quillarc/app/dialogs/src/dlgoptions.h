// The option dialogs of the Options menu: colours, defaults, dimension shape, conversion
// mode, text conversion and point mode. Each edits a copy of the settings it shows;
// OK (and Save, which also writes the profile) hands the copy back, Cancel drops it.
// Lengths are millimetres; out-of-range values keep the dialog open with the range message.
#pragma once

#include <string>

#include "qui/dialog.h"
#include "shell/linetables.h"
#include "shell/settings.h"

namespace quillarc {

inline constexpr int kOptionSave = 3019;

// The program's font dialog: a scalable screen font without effects. choice comes in
// with the face (CP932), height in pixels, weight and slant shown and goes out with the
// user's choice; false (choice unchanged) when cancelled.
// disable: 1 the face list, 2 the style list, 4 the size list are disabled; hideSize
// hides the size (a caller that sets the size itself).
struct FontChoice {
  std::string face;
  int height = 10;
  int weight = 400;
  bool italic = false;
  unsigned disable = 0;
  bool hideSize = false;
};
bool ChooseFont(QWidget* parent, FontChoice* choice);

// The work-folder chooser: a folder only, starting in the work folder. The chosen folder
// (CP932, ending with "/") or false when cancelled.
bool ChooseWorkFolder(QWidget* parent, std::string* folder);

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
  // OK (1) and Save (3019): the exchange, then the end with that result.
  virtual void End(int result);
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

// The size filter's width and height (mm).
class CDlgFilterSize : public COptionDialog {
 public:
  CDlgFilterSize();
  bool OnInitDialog() override;

  double m_width, m_height;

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

// The six dash and gap lengths of a line type (mm on paper) with a sample drawn before
// and after the change.
class CDlgPitch : public qui::CDialog {
 public:
  CDlgPitch() : qui::CDialog(380) {}
  // Values outside 0 .. the length maximum become 1.0.
  void SetPitches(int lineType, const double pitches[6]);
  void GetPitches(double out[6]) const;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) override;

 private:
  void OnEdited(int i);
  double m_new[6] = {1, 1, 1, 1, 1, 1};
  double m_old[6] = {1, 1, 1, 1, 1, 1};
  int m_type = 0;
};

// The line-width classes (width and upper bound of each), the dash rows and the current
// line type and width.
class CDlgLineTypeSettings : public COptionDialog {
 public:
  CDlgLineTypeSettings();
  bool OnInitDialog() override;

  CLineWidthTable m_table;
  CDashPatterns m_dash;
  int m_lineType, m_widthIndex;

 private:
  bool Exchange() override;
  // OK and Save apply the copy and end with OK, or end as cancelled when nothing differs
  // from the settings.
  void End(int result) override;
  // Validates the shown width and bounds (message 50002 when the maximum is not above
  // the minimum); false puts the list back.
  bool CheckClass();
  void ShowClass(int i);
  void OnBoundLeft();
  int m_class = 0;
  double m_shownMax = 0;
};

}  // namespace quillarc

namespace quillarc {

// The line type and width given to the selected figures, with the width's class bounds
// (millimetres) and the line type's number shown beside them.
class CDlgLineTypeChange : public qui::CDialog {
 public:
  CDlgLineTypeChange() : qui::CDialog(310) {}
  bool OnInitDialog() override;
  void OnOK() override;

  int m_widthIndex = 0;
  int m_lineType = 0;

 private:
  void ShowWidth(bool chosen);
};

}  // namespace quillarc
