/*
 * Shows modal message boxes on QMessageBox while keeping Windows-style type bits and result ids.
 * An installed answer hook takes over completely: MessageBox then returns the hook's result and
 * creates no window. MessageBeep works the same way with its own hook. Both hooks live in
 * function-local statics, so they are shared by the whole process and exist from their first use.
 */
#include "qui/msgbox.h"

#include <utility>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "qui/app.h"
#include "qui/resources.h"
#include "qui/text.h"

namespace qui {
namespace {

MessageBoxAnswer& Answer() {
  static MessageBoxAnswer answer;
  return answer;
}

}  // namespace

// The previous hook is handed back, so a caller can install its own for a while and then restore
// the old one.
MessageBoxAnswer SetMessageBoxAnswer(MessageBoxAnswer answer) { return std::exchange(Answer(), std::move(answer)); }
MessageBoxAnswer GetMessageBoxAnswer() { return Answer(); }

namespace {
BeepHook& Beeper() {
  static BeepHook hook;
  return hook;
}
}  // namespace

// With neither a hook nor an application object the call does nothing, since QApplication::beep
// needs the application.
void MessageBeep(unsigned type) {
  if (Beeper())
    Beeper()(type);
  else if (qApp)
    QApplication::beep();
}

BeepHook SetBeepHook(BeepHook hook) { return std::exchange(Beeper(), std::move(hook)); }

// Picks the refusing button where the box has one: cancel first, then no. A type with a single OK
// can only yield IDOK.
int UnansweredMessageBoxResult(unsigned type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

int MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  if (Answer()) return Answer()(text, caption, type);
  QMessageBox box;
  box.setText(ToQt(text));
  CWinApp* app = AfxGetApp();
  // An empty caption falls back to the application name, provided an application object exists.
  box.setWindowTitle(ToQt(caption.empty() && app ? app->AppName() : caption));
  switch (type & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Button {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Button> buttons;
  switch (type & 0xF) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  for (const auto& b : buttons) box.addButton(b.button);
  // The second button becomes the default only when the box has one; a lone OK stays the default
  // whatever the bits say.
  size_t defaultIndex = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[defaultIndex].button);
  auto pressed = static_cast<QMessageBox::StandardButton>(ExecModal(&box));
  for (const auto& b : buttons)
    if (b.button == pressed) return b.id;
  // A result that matches none of the buttons counts as OK when there was only one choice, and as
  // cancel otherwise.
  return buttons.size() == 1 ? IDOK : IDCANCEL;
}

int MessageBoxId(unsigned stringId, unsigned type) { return MessageBox(LoadString(stringId), std::string(), type); }

}  // namespace qui
