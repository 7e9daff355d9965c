// The text dialogs of the annotation commands: the dimension text (321: the text with
// the unit shown beside it and the fixed text size) and the numbered text of balloons and
// markers (323: a typed text, or continuous numbers or letters with their start, step,
// zero-padded digits and affixes). Both keep the shared text-size switch and size.
#pragma once

#include <QMetaObject>
#include <functional>
#include <string>
#include <vector>

#include "app/mainframe.h"
#include "qui/dialog.h"

class QFont;
class QListWidget;
class QWidget;
#include "shell/settings.h"

namespace quillarc {

inline constexpr unsigned kDimTextDialog = 321;
inline constexpr unsigned kSeqTextDialog = 323;
inline constexpr unsigned kDimValueDialog = 389;

// The font dialog of the text dialogs on font: scalable faces, no effects part, and no
// size choice while the text size is fixed; false on Cancel, else font is the choice.
bool RunFontDialog(QWidget* parent, QFont* font);

// The fixed-size check of a text dialog: it enables the size field (filled with size) and
// writes the shared switch the moment it is clicked.
void ConnectFixedSize(const qui::CWnd* dialog, int fixed, double size);

// Controls.
inline constexpr unsigned kCtrlText = 3078;
inline constexpr unsigned kCtrlFixedSize = 3229;
inline constexpr unsigned kCtrlSize = 3025;
inline constexpr unsigned kCtrlModeNormal = 3251;
inline constexpr unsigned kCtrlModeSequence = 3252;
inline constexpr unsigned kCtrlTypeNumber = 3359;
inline constexpr unsigned kCtrlTypeLetter = 3360;
inline constexpr unsigned kCtrlStartNumber = 3453;
inline constexpr unsigned kCtrlNumberStep = 3455;
inline constexpr unsigned kCtrlDigits = 3452;
inline constexpr unsigned kCtrlStartLetter = 3454;
inline constexpr unsigned kCtrlLetterStep = 3456;
inline constexpr unsigned kCtrlAffixes = 3445;
inline constexpr unsigned kCtrlPrefix = 3458;
inline constexpr unsigned kCtrlSuffix = 3457;
inline constexpr unsigned kCtrlFontButton = 3542;
inline constexpr unsigned kCtrlDimValue = 3540;

// The font of a text dialog edited in the font dialog (scalable screen fonts, no effects;
// while the text size is fixed its size choice is hidden): face, size, weight and style
// taken from it on OK. False, with the record as it was, on Cancel.
bool EditFontRecord(qui::CWnd* parent, FontRecord* font);

// Dialog 389's controls (the stack list and its clear button as in dialog 388).
inline constexpr unsigned kCtrlDimValueText = 3128;
inline constexpr unsigned kCtrlStackList = 3601;
inline constexpr unsigned kCtrlClearStack = 3541;
inline constexpr unsigned kCtrlToleranceInsert = 3562;
inline constexpr unsigned kCtrlToleranceBase = 3559;
inline constexpr unsigned kCtrlToleranceUpper = 3560;
inline constexpr unsigned kCtrlToleranceLower = 3561;

// The stack of earlier texts (kept in the profile) in a list: each text shown with its
// line breaks as blanks and kept as stored in the item's data; Enter or a double click
// takes the current item (take gets its row).
void FillTextStack(QListWidget* list, std::function<void(int row)> take);
// The text of a row as stored ("" for a bad row), and every row's.
std::string TextStackItem(const QListWidget* list, int row);
std::vector<std::string> TextStackItems(const QListWidget* list);

// Dialog 389: the text of a dimension, handed in and out. Symbol and attribute buttons
// insert their characters at the caret; the tolerance button inserts the numeral with its
// upper and lower deviations; the text stack (kept in the profile) offers earlier texts,
// taken by a double click or Enter, and OK adds the text to it when no item begins with it.
class CDlgDimValue : public qui::CDialog {
 public:
  CDlgDimValue() : qui::CDialog(kDimValueDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;

  std::string m_text;  // CP932

 private:
  // Puts text (CP932) at the caret, in place of the selected part.
  void InsertAtCaret(const std::string& text);
  void OnTolerance();
  void OnTakeStackItem(int row);
};

class CDlgDimText : public qui::CDialog {
 public:
  CDlgDimText();
  bool OnInitDialog() override;
  void OnOK() override;

  int m_showUnit = 1;  // the unit label shows the display unit's name (else it is blank)
  FontRecord m_font;
  std::string m_text;  // CP932
  int m_fixed;
  double m_fixedSize;
  std::string m_caption = "寸法文字入力";

 private:
  void OnFont();
  void OnEditValue();
};

class CDlgTextInputSeq : public qui::CDialog {
 public:
  CDlgTextInputSeq();
  ~CDlgTextInputSeq() override;
  bool OnInitDialog() override;
  void OnOK() override;

  std::string m_caption;
  FontRecord m_font;
  int m_mode = 0;  // 0 normal, 1 continuous
  std::string m_text;
  int m_fixed;
  double m_fixedSize;
  int m_type = 0;  // 0 numbers, 1 letters
  unsigned m_startNumber = 1;
  unsigned m_numberStep = 1;
  unsigned m_digits = 1;
  std::string m_startLetter = "a";
  unsigned m_letterStep = 1;
  int m_affixes = 0;
  std::string m_prefix, m_suffix;

 private:
  // Enables the controls of the mode, the type and the affix switch.
  void ApplyRules();
  // Reads every field into the members; false (with the range message) when one is bad.
  bool ReadFields();
  void OnFont();
  // A number or letter field left for another control than Cancel is checked at once.
  void CheckLeftField(QWidget* left, QWidget* now);
  bool m_checking = false;
  // The application's focus watch: it ends with this object, not with its window, which
  // goes only when the event loop next runs.
  QMetaObject::Connection m_focusWatch;
};

}  // namespace quillarc
