// Mouse cursors. A window is asked for its cursor whenever the pointer enters it or
// moves over it (CWnd::OnSetCursor); a handler that answers sets the cursor with
// SetCursor, otherwise the window shows the standard arrow. A wait cursor shows over
// every window while a long operation runs.
#pragma once

class QCursor;

namespace qui {

class CWnd;

// A cursor the program keeps for its whole run; null for none.
using HCURSOR = const QCursor*;

// The standard cursors by their system ids.
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_WAIT = 32514;
inline constexpr int IDC_CROSS = 32515;
inline constexpr int IDC_SIZENWSE = 32642;
inline constexpr int IDC_SIZENESW = 32643;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
inline constexpr int IDC_SIZEALL = 32646;
// Null for an id that is not one of the above.
HCURSOR LoadStandardCursor(int id);

// The program's cursor of a resource id, drawn from its cursor table (Resources().Cursor)
// once and kept for the program's run; null when the table has no such cursor.
HCURSOR LoadCursorResource(unsigned id);

// Hit-test code of a cursor request over the client area.
inline constexpr unsigned HTCLIENT = 1;

// Shows the cursor over the window that took the last cursor request (nothing without
// one); answers the cursor shown there before, null for the standard one.
HCURSOR SetCursor(HCURSOR cursor);
// The cursor the last SetCursor showed over that window, null for the standard one.
HCURSOR GetCursor();

// The window that took the last cursor request (null once it is destroyed). CWnd sets it.
CWnd* CursorWindow();
void SetCursorWindow(CWnd* window);

// Shows the wait cursor over every window of the program from its construction to its
// destruction; nests.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace qui
