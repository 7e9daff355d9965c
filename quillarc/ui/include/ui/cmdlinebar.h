// The command-line bar's window: a dialog bar from template 308 with the command label
// 3513, the coordinate-mode prompt 3514 and the input box 3515. Typed input, prompts and
// option controls come with the command framework.
#pragma once

#include <string>

#include "qui/frame.h"

class QLineEdit;

namespace quillarc {

inline constexpr unsigned kCmdLineBarId = 308;
inline constexpr unsigned kCmdLabelId = 3513;
inline constexpr unsigned kCoordPromptId = 3514;
inline constexpr unsigned kCmdEditId = 3515;
inline constexpr unsigned kCoordModeComboId = 101;

// What the bar shows of the running command.
struct CmdLineCommand {
  std::string name;         // empty: the bar shows no command
  std::string shortPrompt;  // empty: the command takes no typed input
};

class CCmdLineBar : public qui::CDialogBar {
 public:
  bool Create(qui::CFrameWnd* frame);
  QLineEdit* Edit() const;
  std::string ControlText(unsigned id) const;
  // Rebuilds the bar for the running command (null: none): the command label, the
  // coordinate-mode prompt and whether the edit box takes input; the typed text is
  // cleared, and with focus the edit box takes the keyboard focus.
  void UpdateForCommand(int focus, const CmdLineCommand* command = nullptr);
  // The selection of the coordinate-mode combo: 0 absolute, 1 relative, 2 survey; 0
  // without the combo.
  int GetCoordMode() const;
};

}  // namespace quillarc
