// Message boxes with the system's button sets and icons. A test (or a headless run)
// answers them through an answer handler instead of a window.
#pragma once

#include <functional>
#include <string>

namespace qui {

enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONSTOP = MB_ICONHAND,
  MB_ICONERROR = MB_ICONHAND,
  MB_ICONWARNING = MB_ICONEXCLAMATION,
  MB_ICONINFORMATION = MB_ICONASTERISK,
  MB_DEFBUTTON2 = 0x100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };

// Shows text (CP932) with the caption (CP932, the application's title when empty) and
// returns the button pressed.
int MessageBox(const std::string& text, const std::string& caption, unsigned type);
// The same with the string-table entry id as text.
int MessageBoxId(unsigned stringId, unsigned type);

// Answers every message box without showing one while set (text, caption, type) -> id.
// Returns the handler it replaces (empty when none was set).
using MessageBoxAnswer = std::function<int(const std::string&, const std::string&, unsigned)>;
MessageBoxAnswer SetMessageBoxAnswer(MessageBoxAnswer answer);
// The handler set, empty when none.
MessageBoxAnswer GetMessageBoxAnswer();
// The sound of a message box's type (MB_OK: the default sound). While a hook is set it
// hears the beep instead of the speaker; returns the hook it replaces.
void MessageBeep(unsigned type);
using BeepHook = std::function<void(unsigned)>;
BeepHook SetBeepHook(BeepHook hook);

// The answer nobody gave: Cancel where the box has it, else No, else OK. A run without a
// user (printing from the command line) takes it, so that it never consents to anything.
int UnansweredMessageBoxResult(unsigned type);

}  // namespace qui
