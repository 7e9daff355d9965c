// The dialogs of typed texts: the text of the text input command (356: the text with the
// fixed size, input or replace), the edit of the selected texts (354: font, size and the
// string of a single text) and the multi-line edit with character attribute codes and the
// remembered texts (388), which the other two open for longer texts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dimdialogs.h"
#include "shapedialogs.h"
#include "shell/device.h"

namespace quillarc {

inline constexpr unsigned kTextInputDialog = 356;
inline constexpr unsigned kTextEditDialog = 354;
inline constexpr unsigned kTextEditExDialog = 388;

inline constexpr unsigned kCtrlTextField = 3032;
inline constexpr unsigned kCtrlEditText = 3540;
inline constexpr unsigned kCtrlFont = 3542;
inline constexpr int kTextReplace = 3607;
inline constexpr int kTextInput = 3608;
inline constexpr unsigned kCtrlMultiEdit = 3128;

// The font of the text input command (its height and escapement follow the box).
LogFont& TextInputFont();

class CDlgTextInputReplace : public CDlgRestorePos {
 public:
  CDlgTextInputReplace();
  bool OnInitDialog() override;
  // Enter replaces.
  void OnOK() override { End(kTextReplace); }

  std::string m_text;  // CP932, line breaks as CR LF
  int m_fixed;
  double m_fixedSize;
  // Told whenever the text, the size or the fixed switch changed (the preview follows).
  std::function<void()> m_onChange;

 private:
  // Stores the fields; false (with the range message) on a bad size.
  bool Store();
  void End(int result);
  void Changed();
};

class CDlgTextEdit : public CDlgRestorePos {
 public:
  CDlgTextEdit();
  bool OnInitDialog() override;
  void OnOK() override;

  LogFont m_font;
  std::string m_text;  // empty: several texts, the string is not edited
  int m_fixed;
  double m_fixedSize;
  int m_changed = 0;
};

class CDlgTextEditEx : public qui::CDialog {
 public:
  CDlgTextEditEx() : qui::CDialog(kTextEditExDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;
  // The code at the caret (replacing the selection); the caret after it.
  void Insert(const std::string& code);
  // The stack item replaces the whole text (line breaks decoded); the focus to the edit.
  void TakeStackItem(int row);

  std::string m_text;  // in and out, CR LF line breaks
};

// Installs 354 as the view's text edit dialog and 388 as the property sheet's.
void InstallTextEditDialog();

}  // namespace quillarc
