// Windows. A CWnd is the system's window object; its toolkit widget only shows it.
// Window messages arrive as virtual handlers, one per message with its own arguments; numbered
// messages (private WM_USER ones and registered ones) arrive through OnMessage, sent at
// once with SendMessage or queued with PostMessage. A window that draws owns a pixel
// buffer: every device context on the window draws into it at any time, and the
// widget shows the buffer.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>

#include "qui/cmdtarget.h"
#include "qui/geometry.h"

namespace qui {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr unsigned WM_USER = 0x0400;
// Key flags of mouse messages.
inline constexpr unsigned MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;
// Size types of OnSize.
inline constexpr unsigned SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// Show commands.
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5,
                     SW_RESTORE = 9;

// A message id for a name, the same for the same name within the process, from 0xC000.
unsigned RegisterWindowMessage(const char* name);

// Runs a modal dialog and gives the keyboard back to the window (and the widget in it)
// that had it before, so the frame's keys work at once after the dialog closes.
int ExecModal(class QDialog* dialog);

class CDC;

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  QWidget* GetWidget() const { return widget_; }
  bool IsWindow() const { return !widget_.isNull(); }
  // The CWnd that shows a widget, or null.
  static CWnd* FromWidget(const QWidget* widget);

  // Takes a widget made for this window (by the Create function of a class) and sends
  // OnCreate; -1 from there destroys the widget and fails.
  bool AttachWidget(QWidget* widget);
  // Destroys the widget; OnDestroy runs first. Safe inside the widget's own handlers.
  void DestroyWindow();
  // True while DestroyWindow runs (OnDestroy included).
  bool IsDestroying() const { return destroying_; }

  void ShowWindow(int showCommand);
  bool IsWindowVisible() const;
  bool IsIconic() const;
  bool IsZoomed() const;
  void SetWindowText(const std::string& cp932);
  std::string GetWindowText() const;
  CRect GetClientRect() const;
  CRect GetWindowRect() const;  // screen coordinates
  void MoveWindow(const CRect& rect);
  CPoint ClientToScreen(CPoint p) const;
  CPoint ScreenToClient(CPoint p) const;
  unsigned GetDlgCtrlID() const { return ctrlId_; }
  void SetDlgCtrlID(unsigned id) { ctrlId_ = id; }
  // The child widget with the control id (controls made from templates or by code).
  QWidget* GetDlgItem(unsigned id) const;

  LRESULT SendMessage(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Queues the message; false when the window does not exist.
  bool PostMessage(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Timers: OnTimer(id) every elapse milliseconds until KillTimer. Setting an id again
  // restarts it.
  unsigned SetTimer(unsigned id, unsigned elapseMs);
  bool KillTimer(unsigned id);

  // The pixel buffer: enabled by windows that draw. Invalidate runs OnPaint into the
  // buffer and shows it; the buffer follows the window's client size.
  void EnablePixelBuffer();
  QImage* PixelBuffer() { return buffer_.isNull() ? nullptr : &buffer_; }
  void Invalidate();
  // Paints only the rectangle (client pixels): OnPaint finds it in GetUpdateRect.
  void InvalidateRect(const CRect& rect);
  // The rectangle being repainted; empty for the whole window.
  const CRect& GetUpdateRect() const { return updateRect_; }
  void UpdateWindow() { Invalidate(); }
  // Shows the buffer again without painting (after drawing through a client DC).
  void ShowBuffer();

  // Message handlers, each called with its message's arguments.
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}
  virtual void OnClose() { DestroyWindow(); }
  virtual void OnSize(unsigned type, int cx, int cy) {
    (void)type;
    (void)cx;
    (void)cy;
  }
  virtual void OnShowWindow(bool show) { (void)show; }
  virtual void OnPaint() {}
  virtual void OnTimer(unsigned id) { (void)id; }
  virtual void OnLButtonDown(unsigned flags, CPoint point) {
    (void)flags;
    (void)point;
  }
  virtual void OnLButtonUp(unsigned flags, CPoint point) {
    (void)flags;
    (void)point;
  }
  virtual void OnLButtonDblClk(unsigned flags, CPoint point) {
    (void)flags;
    (void)point;
  }
  virtual void OnRButtonDown(unsigned flags, CPoint point) {
    (void)flags;
    (void)point;
  }
  virtual void OnRButtonUp(unsigned flags, CPoint point) {
    (void)flags;
    (void)point;
  }
  virtual void OnMouseMove(unsigned flags, CPoint point) {
    (void)flags;
    (void)point;
  }
  // The mouse wheel: delta in eighths of a degree (120 a notch; positive away from the
  // user), dx across, dy along. True when the window took it.
  virtual bool OnMouseWheel(unsigned flags, int dx, int dy, CPoint point) {
    (void)flags;
    (void)dx;
    (void)dy;
    (void)point;
    return false;
  }
  // The cursor request, sent when the pointer enters the window and before each move
  // over it: true when the handler set the cursor (qui::SetCursor), false for the
  // standard arrow. wnd is the window under the pointer.
  virtual bool OnSetCursor(CWnd* wnd, unsigned hitTest) {
    (void)wnd;
    (void)hitTest;
    return false;
  }
  virtual void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    (void)key;
    (void)repeat;
    (void)flags;
  }
  virtual void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) {
    (void)key;
    (void)repeat;
    (void)flags;
  }
  virtual void OnChar(unsigned ch, unsigned repeat, unsigned flags) {
    (void)ch;
    (void)repeat;
    (void)flags;
  }
  // Numbered messages (WM_USER and up, registered messages). The default returns 0.
  virtual LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam);
  // Whether mouse and key input stops at this window's handlers (true for windows that
  // draw) or also reaches the toolkit's own handling.
  virtual bool ConsumesInput() const { return !buffer_.isNull(); }

  // The toolkit border: events of the widget become handler calls. True when handled.
  bool DispatchEvent(QWidget* widget, class QEvent* event);

 protected:
  // Deletes the widget at once (a class whose widget's signals call back into it
  // deletes the widget in its own destructor, while it is still whole).
  void DeleteWidgetNow();

 private:
  void ResizeBuffer();
  // Asks the window for its cursor (the standard one when it does not answer).
  void RequestCursor();

  QPointer<QWidget> widget_;
  QImage buffer_;
  CRect updateRect_;
  std::map<int, unsigned> qtTimers_;  // toolkit timer id -> window timer id
  unsigned ctrlId_ = 0;
  bool destroying_ = false;
};

// Holds a widget for a CWnd and hands its events to the window.
template <class Base>
class WndWidget : public Base {
 public:
  template <class... Args>
  explicit WndWidget(CWnd* wnd, Args&&... args) : Base(std::forward<Args>(args)...), wnd_(wnd) {}
  void Detach() { wnd_ = nullptr; }
  CWnd* Wnd() const { return wnd_; }

 protected:
  bool event(QEvent* e) override {
    // A destroyed window no longer hears its widget (the widget may outlive it).
    if (wnd_ && CWnd::FromWidget(this) == wnd_ && wnd_->DispatchEvent(this, e)) return true;
    return Base::event(e);
  }

 private:
  CWnd* wnd_;
};

// Deletes an object once control is back in the event loop (a window that closes
// itself from its own handler); deleted at the latest with the application.
template <class T>
void DeleteLater(T* object);
void DeleteLaterImpl(void* object, void (*deleter)(void*));
template <class T>
void DeleteLater(T* object) {
  DeleteLaterImpl(object, [](void* p) { delete static_cast<T*>(p); });
}

}  // namespace qui
