// The command-line bar's window: a dialog bar from template 308 with the command label
// 3513, the coordinate-mode prompt 3514 and the input box 3515. Typed input, prompts and
// option controls come with the command framework.
#pragma once

#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "qui/frame.h"

class QLineEdit;
class QWidget;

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
// Sent to the frame, queued, when an option control changed.
inline constexpr unsigned kOptionChangedCommandId = 33025;

class CCmdLineBar : public qui::CDialogBar {
 public:
  ~CCmdLineBar() override;
  bool Create(qui::CFrameWnd* frame);
  // The input box; its text is what GetText gives the typed-input parsers.
  QLineEdit* Edit() const;
  std::string ControlText(unsigned id) const;
  // Rebuilds the bar for the running command (null: none): the command label, the
  // coordinate-mode prompt and whether the edit box takes input; the typed text is
  // cleared, and with focus the edit box takes the keyboard focus.
  // options: the option controls the command asks for (101..108), shown right of the edit
  // box; none without. While a message shows, the bar only remembers them.
  void UpdateForCommand(int focus, const CmdLineCommand* command = nullptr, const std::vector<unsigned>& options = {});
  // The selection of the coordinate-mode combo 101: 0 absolute, 1 relative, 2 survey
  // (offered only in survey mode); 0 without the combo or a selection.
  int GetCoordMode() const;
  // The input-error popup under the edit box for a typed-input status 2..5 (others show
  // nothing), hidden after 4 seconds or a click; the bar is refreshed with the focus in
  // the emptied edit box. 1 when the popup exists.
  int ShowInputError(int status);
  // The popup's two lines while it shows; empty when hidden.
  std::string ErrorLine(int line) const;
  // The option control that changed last.
  unsigned GetLastOptionId() const { return m_nLastOptionId; }
  // The selection of an option combo (ids 101..106), -1 when it is not shown.
  int GetComboSel(unsigned id) const;
  // The option control of an id while it is shown, else null.
  QWidget* OptionControl(unsigned id) const;
  // With a text: freezes the bar (the edit box and the option controls disabled, the
  // command's refreshes ignored) and shows the text in the command label and, when not
  // empty, in the status bar; with null: the bar follows the running command again.
  void SetMessage(const char* text);

 private:
  // Rebuilds the option controls right of the edit box when the list changed.
  void SetOptionControls(const std::vector<unsigned>& ids);
  // An option button clicked (OnOptionClicked) or an option combo's selection changed
  // (OnOptionSelChange): remembered, and command 33025 posted to the frame.
  void OptionChanged(unsigned id);
  // The coordinate-mode prompt: "A>", "D>" or "S>".
  const char* CoordPrompt() const;
  unsigned m_nLastOptionId = 0;
  qui::CFrameWnd* frame_ = nullptr;
  std::vector<unsigned> m_aOptionIds;
  std::vector<QPointer<QWidget>> m_aOptionCtrls;
  QPointer<QWidget> m_pErrorPopup;
  bool m_showingMessage = false;
  // The status bar's text the message replaced, and the message shown there.
  std::string m_statusBeforeMessage, m_statusMessage;
  // The command the bar was last given, shown again when a message is cleared.
  std::optional<CmdLineCommand> m_lastCommand;
  std::vector<unsigned> m_lastOptions;
};

}  // namespace quillarc
