#include "ui/cmdlinebar.h"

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

}  // namespace quillarc
