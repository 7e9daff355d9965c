/*
 * Gives Qt widgets a window class in the Windows style. AttachWidget ties a widget to a CWnd and
 * enters it in a process-wide map, DispatchEvent turns the widget's Qt events into calls of the
 * On... handlers, and DestroyWindow undoes the tie. A window may also keep a pixel buffer: OnPaint
 * then draws into the buffer, and paint events only copy it to the screen. Timers and posted
 * messages pass through Qt's event queue and come back through DispatchEvent.
 */
#include "qui/wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QTimerEvent>
#include <unordered_map>

#include "qui/cursor.h"
#include "qui/text.h"

namespace qui {
namespace {

// A queued numbered message.
class MessageEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    // Registered once, at first use, so that every message event carries the same type and
    // DispatchEvent can recognise it.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  MessageEvent(unsigned m, WPARAM w, LPARAM l) : QEvent(Kind()), message(m), wParam(w), lParam(l) {}
  unsigned message;
  WPARAM wParam;
  LPARAM lParam;
};

std::unordered_map<const QWidget*, CWnd*>& WidgetMap() {
  static std::unordered_map<const QWidget*, CWnd*> map;
  return map;
}

unsigned KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Holds one object for DeleteLater; a child of the application object, so that it
// goes at the latest with it.
class DeferredDelete : public QObject {
 public:
  DeferredDelete(void* object, void (*deleter)(void*))
      : QObject(QCoreApplication::instance()), object_(object), deleter_(deleter) {}
  // The deleter runs here, whether the event loop or the end of the application object brings the
  // destruction about.
  ~DeferredDelete() override { deleter_(object_); }

 private:
  void* object_;
  void (*deleter_)(void*);
};

}  // namespace

void DeleteLaterImpl(void* object, void (*deleter)(void*)) {
  // Without an application object there is no event loop to wait for, so the object goes at once.
  if (!QCoreApplication::instance()) {
    deleter(object);
    return;
  }
  (new DeferredDelete(object, deleter))->deleteLater();
}

unsigned RegisterWindowMessage(const char* name) {
  static std::unordered_map<std::string, unsigned> ids;
  // The next id is worked out from the size before the insertion: the first name gets 0xC000, the
  // second 0xC001. A name already known keeps its id, and a null name counts as an empty one.
  auto [it, added] = ids.emplace(name ? name : "", 0xC000u + static_cast<unsigned>(ids.size()));
  return it->second;
}

CWnd::CWnd() = default;

CWnd::~CWnd() { DeleteWidgetNow(); }

// Deletes the widget at once and without OnDestroy, unlike DestroyWindow. The map entry and
// widget_ are cleared first, so events sent during the deletion no longer match this window.
void CWnd::DeleteWidgetNow() {
  if (!widget_) return;
  QWidget* widget = widget_.data();
  WidgetMap().erase(widget);
  widget_ = nullptr;
  delete widget;
}

CWnd* CWnd::FromWidget(const QWidget* widget) {
  auto it = WidgetMap().find(widget);
  return it == WidgetMap().end() ? nullptr : it->second;
}

// Takes over the widget even on failure: if OnCreate returns -1 the widget is deleted, and the
// caller must not touch it again. The tie is made before OnCreate, so that handler can already use
// the window.
bool CWnd::AttachWidget(QWidget* widget) {
  widget_ = widget;
  WidgetMap()[widget] = this;
  // A widget deleted with its parent takes its entry along, so that a later widget at the
  // same address is never taken for this window.
  QObject::connect(widget, &QObject::destroyed, [widget] { WidgetMap().erase(widget); });
  if (OnCreate() == -1) {
    WidgetMap().erase(widget);
    widget_ = nullptr;
    delete widget;
    return false;
  }
  return true;
}

void CWnd::DestroyWindow() {
  // The flag keeps OnDestroy from running twice when that handler calls DestroyWindow itself.
  if (!widget_ || destroying_) return;
  destroying_ = true;
  OnDestroy();
  for (const auto& timer : qtTimers_) widget_->killTimer(timer.first);
  qtTimers_.clear();
  QWidget* widget = widget_.data();
  WidgetMap().erase(widget);
  // Cleared before hide, so the resulting hide event fails the test at the top of DispatchEvent
  // and no handler runs for a window already taken down. OnDestroy, by contrast, still had the
  // widget.
  widget_ = nullptr;
  widget->hide();
  // The widget may be inside its own event handler: it goes once that returns.
  widget->setParent(nullptr);
  widget->deleteLater();
  destroying_ = false;
}

void CWnd::ShowWindow(int showCommand) {
  if (!widget_) return;
  switch (showCommand) {
    case SW_HIDE: widget_->hide(); break;
    case SW_SHOWMINIMIZED: widget_->showMinimized(); break;
    case SW_SHOWMAXIMIZED: widget_->showMaximized(); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: widget_->showNormal(); break;
    default: widget_->show(); break;
  }
}

bool CWnd::IsWindowVisible() const { return widget_ && widget_->isVisible(); }
bool CWnd::IsIconic() const { return widget_ && widget_->isMinimized(); }
bool CWnd::IsZoomed() const { return widget_ && widget_->isMaximized(); }

void CWnd::SetWindowText(const std::string& cp932) {
  if (widget_) widget_->setWindowTitle(ToQt(cp932));
}

std::string CWnd::GetWindowText() const { return widget_ ? FromQt(widget_->windowTitle()) : std::string(); }

CRect CWnd::GetClientRect() const { return widget_ ? CRect(0, 0, widget_->width(), widget_->height()) : CRect(); }

CRect CWnd::GetWindowRect() const {
  if (!widget_) return {};
  // A top-level window is measured with its frame. A child has none, and its geometry is relative
  // to the parent, so its corner is mapped to the screen.
  QRect frame = widget_->isWindow() ? widget_->frameGeometry() : widget_->geometry();
  QPoint topLeft = widget_->isWindow() ? frame.topLeft() : widget_->mapToGlobal(QPoint(0, 0));
  return CRect(QRect(topLeft, frame.size()));
}

void CWnd::MoveWindow(const CRect& rect) {
  if (widget_) widget_->setGeometry(rect.ToQt());
}

CPoint CWnd::ClientToScreen(CPoint p) const { return widget_ ? CPoint(widget_->mapToGlobal(p.ToQt())) : p; }
CPoint CWnd::ScreenToClient(CPoint p) const { return widget_ ? CPoint(widget_->mapFromGlobal(p.ToQt())) : p; }

// Searches all descendants, not just direct children, and returns the first one whose "qui.ctrlId"
// property matches.
QWidget* CWnd::GetDlgItem(unsigned id) const {
  if (!widget_) return nullptr;
  for (QWidget* child : widget_->findChildren<QWidget*>()) {
    QVariant value = child->property("qui.ctrlId");
    if (value.isValid() && value.toUInt() == id) return child;
  }
  return nullptr;
}

// Runs the handler directly and returns its result, whereas PostMessage only queues the message
// and needs a widget to receive it.
LRESULT CWnd::SendMessage(unsigned message, WPARAM wParam, LPARAM lParam) { return OnMessage(message, wParam, lParam); }

bool CWnd::PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!widget_) return false;
  QCoreApplication::postEvent(widget_.data(), new MessageEvent(message, wParam, lParam));
  return true;
}

LRESULT CWnd::OnMessage(unsigned, WPARAM, LPARAM) { return 0; }

// Setting an id again replaces its timer. qtTimers_ maps Qt's own timer id to the caller's, so
// that a timer event can be reported under the number the window chose. Returns 0 on failure.
unsigned CWnd::SetTimer(unsigned id, unsigned elapseMs) {
  if (!widget_) return 0;
  KillTimer(id);
  int qtId = widget_->startTimer(static_cast<int>(elapseMs));
  if (qtId == 0) return 0;
  qtTimers_[qtId] = id;
  return id;
}

bool CWnd::KillTimer(unsigned id) {
  for (auto it = qtTimers_.begin(); it != qtTimers_.end(); ++it) {
    if (it->second != id) continue;
    if (widget_) widget_->killTimer(it->first);
    qtTimers_.erase(it);
    // Leaves the loop at once, since the erase has made the iterator unusable.
    return true;
  }
  return false;
}

void CWnd::EnablePixelBuffer() {
  if (buffer_.isNull()) ResizeBuffer();
}

void CWnd::ResizeBuffer() {
  // At least one pixel each way, because an image of size zero is null and a null buffer means
  // that the window paints without one.
  QSize size = widget_ ? widget_->size().expandedTo(QSize(1, 1)) : QSize(1, 1);
  if (buffer_.size() == size) return;
  buffer_ = QImage(size, QImage::Format_RGB32);
  buffer_.fill(Qt::white);
}

// With a buffer OnPaint runs right here, before the call returns, and only the copy to the screen
// waits for the paint event. Without one Qt is just asked to repaint later.
void CWnd::Invalidate() {
  if (buffer_.isNull()) {
    if (widget_) widget_->update();
    return;
  }
  OnPaint();
  ShowBuffer();
}

void CWnd::InvalidateRect(const CRect& rect) {
  // The rectangle is there for OnPaint to read and is cleared afterwards; in the unbuffered case
  // the whole widget is updated regardless.
  updateRect_ = rect;
  Invalidate();
  updateRect_ = CRect();
}

void CWnd::ShowBuffer() {
  if (widget_) widget_->update();
}

void CWnd::RequestCursor() {
  // The window is named first, so that a cursor set within OnSetCursor applies to it. If the
  // handler declines, the cursor is reset.
  SetCursorWindow(this);
  if (!OnSetCursor(this, HTCLIENT)) SetCursor(nullptr);
}

// Returns true when the event is dealt with and false when the widget should go on with its own
// handling. Events of a widget that is no longer attached are passed over.
bool CWnd::DispatchEvent(QWidget* widget, QEvent* event) {
  if (widget != widget_.data()) return false;
  auto mouse = [&](void (CWnd::*handler)(unsigned, CPoint)) {
    auto* m = static_cast<QMouseEvent*>(event);
    unsigned flags = KeyFlags(m->buttons(), m->modifiers());
    (this->*handler)(flags, CPoint(m->position().toPoint()));
    // The handlers return nothing, so the window decides as a whole whether input stops here.
    return ConsumesInput();
  };
  switch (event->type()) {
    case QEvent::Close:
      // Qt must not close the widget by itself; whether the window goes is up to OnClose.
      event->ignore();
      OnClose();
      return true;
    case QEvent::Resize: {
      auto* r = static_cast<QResizeEvent*>(event);
      unsigned type = widget->isMaximized() ? SIZE_MAXIMIZED : widget->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED;
      if (!buffer_.isNull()) {
        // A buffer of a new size starts out white, so its content has to be drawn again at once.
        ResizeBuffer();
        OnPaint();
      }
      OnSize(type, r->size().width(), r->size().height());
      return false;
    }
    case QEvent::Show: OnShowWindow(true); return false;
    case QEvent::Hide: OnShowWindow(false); return false;
    case QEvent::Paint: {
      if (buffer_.isNull()) return false;
      QPainter painter(widget);
      painter.drawImage(0, 0, buffer_);
      return true;
    }
    case QEvent::Timer: {
      auto it = qtTimers_.find(static_cast<QTimerEvent*>(event)->timerId());
      // A timer not started through SetTimer belongs to the widget itself and is left to it.
      if (it == qtTimers_.end()) return false;
      OnTimer(it->second);
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto button = static_cast<QMouseEvent*>(event)->button();
      if (button == Qt::LeftButton) return mouse(&CWnd::OnLButtonDown);
      if (button == Qt::RightButton) return mouse(&CWnd::OnRButtonDown);
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto button = static_cast<QMouseEvent*>(event)->button();
      if (button == Qt::LeftButton) return mouse(&CWnd::OnLButtonUp);
      if (button == Qt::RightButton) return mouse(&CWnd::OnRButtonUp);
      return false;
    }
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) return mouse(&CWnd::OnLButtonDblClk);
      return false;
    case QEvent::Wheel: {
      auto* w = static_cast<QWheelEvent*>(event);
      const unsigned flags = KeyFlags(w->buttons(), w->modifiers());
      return OnMouseWheel(flags, w->angleDelta().x(), w->angleDelta().y(), CPoint(w->position().toPoint()));
    }
    case QEvent::Enter: RequestCursor(); return false;
    case QEvent::MouseMove: RequestCursor(); return mouse(&CWnd::OnMouseMove);
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(event);
      unsigned repeat = static_cast<unsigned>(k->count());
      if (event->type() == QEvent::KeyRelease) {
        OnKeyUp(static_cast<unsigned>(k->key()), repeat, 0);
      } else {
        // The flag 0x4000 marks a key repeated by being held down. Key codes are Qt's own.
        OnKeyDown(static_cast<unsigned>(k->key()), repeat, k->isAutoRepeat() ? 0x4000u : 0u);
        for (QChar ch : k->text())
          if (ch.isPrint()) OnChar(ch.unicode(), repeat, 0);
      }
      return ConsumesInput();
    }
    default:
      // The type is registered at run time and so cannot be a case label.
      if (event->type() == MessageEvent::Kind()) {
        auto* m = static_cast<MessageEvent*>(event);
        OnMessage(m->message, m->wParam, m->lParam);
        return true;
      }
      return false;
  }
}

// Qt may not give activation and focus back to where they were, so both are noted before the
// dialog and restored after it. The guarded pointers turn null if the dialog's work deletes a
// widget, and the focus returns only if its widget still sits in the same window.
int ExecModal(QDialog* dialog) {
  const QPointer<QWidget> window = QApplication::activeWindow();
  const QPointer<QWidget> focus = QApplication::focusWidget();
  const int result = dialog->exec();
  if (window && window->isVisible()) {
    window->activateWindow();
    if (focus && focus->window() == window) focus->setFocus(Qt::ActiveWindowFocusReason);
  }
  return result;
}

}  // namespace qui
