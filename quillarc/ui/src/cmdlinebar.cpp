#include "ui/cmdlinebar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

#include "qui/text.h"

namespace quillarc {

bool CCmdLineBar::Create(qui::CFrameWnd* frame) {
  if (!qui::CDialogBar::Create(frame, kCmdLineBarId, qui::CBRS_ALIGN_ANY, kCmdLineBarId)) return false;
  SetWindowText("ｺﾏﾝﾄﾞﾗｲﾝ");
  return true;
}

QLineEdit* CCmdLineBar::Edit() const { return qobject_cast<QLineEdit*>(GetDlgItem(kCmdEditId)); }

std::string CCmdLineBar::ControlText(unsigned id) const {
  QWidget* control = GetDlgItem(id);
  if (auto* label = qobject_cast<QLabel*>(control)) return qui::FromQt(label->text());
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return qui::FromQt(edit->text());
  return {};
}

void CCmdLineBar::UpdateForCommand(int focus, const CmdLineCommand* command) {
  QLineEdit* edit = Edit();
  if (!edit) return;
  auto setLabel = [this](unsigned id, const std::string& text) {
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(id))) label->setText(qui::ToQt(text));
  };
  const bool named = command && !command->name.empty();
  const bool typed = named && !command->shortPrompt.empty();
  edit->setEnabled(typed);
  if (QWidget* combo = GetDlgItem(kCoordModeComboId)) combo->setEnabled(typed);
  if (named) {
    static const char* const kPrompts[] = {"A>", "D>", "S>"};
    setLabel(kCoordPromptId, kPrompts[GetCoordMode()]);
    setLabel(kCmdLabelId, typed ? command->name + " : " + command->shortPrompt : command->name + " :");
  } else {
    setLabel(kCmdLabelId, "ｺﾏﾝﾄﾞﾗｲﾝ");
    setLabel(kCoordPromptId, "D>");
  }
  edit->clear();
  if (focus) edit->setFocus();
}

int CCmdLineBar::GetCoordMode() const {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kCoordModeComboId));
  const int mode = combo ? combo->currentIndex() : 0;
  return mode >= 0 && mode <= 2 ? mode : 0;
}

}  // namespace quillarc
