#include "qui/cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "qui/wnd.h"

namespace qui {
namespace {

constexpr const char* kSetHere = "quiCursorSet";

struct CursorState {
  QPointer<QWidget> window;  // the widget of the window that took the last request
  HCURSOR shown = nullptr;
};

CursorState& State() {
  static CursorState state;
  return state;
}

}  // namespace

HCURSOR LoadStandardCursor(int id) {
  static const QCursor arrow(Qt::ArrowCursor), ibeam(Qt::IBeamCursor), wait(Qt::WaitCursor), cross(Qt::CrossCursor),
      sizeAll(Qt::SizeAllCursor);
  switch (id) {
    case IDC_ARROW: return &arrow;
    case IDC_IBEAM: return &ibeam;
    case IDC_WAIT: return &wait;
    case IDC_CROSS: return &cross;
    case IDC_SIZEALL: return &sizeAll;
    default: return nullptr;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  CursorState& state = State();
  const HCURSOR previous = state.shown;
  state.shown = cursor;
  // The standard cursor undoes only what SetCursor did: a widget's own cursor (the text
  // cursor of an edit box) stays.
  if (QWidget* widget = state.window.data()) {
    if (cursor) {
      widget->setCursor(*cursor);
      widget->setProperty(kSetHere, true);
    } else if (widget->property(kSetHere).toBool()) {
      widget->unsetCursor();
      widget->setProperty(kSetHere, false);
    }
  }
  return previous;
}

HCURSOR GetCursor() { return State().shown; }

CWnd* CursorWindow() { return CWnd::FromWidget(State().window.data()); }

void SetCursorWindow(CWnd* window) {
  CursorState& state = State();
  QWidget* widget = window ? window->GetWidget() : nullptr;
  if (state.window.data() != widget) state.shown = nullptr;
  state.window = widget;
}

CWaitCursor::CWaitCursor() {
  if (qGuiApp) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

CWaitCursor::~CWaitCursor() {
  if (qGuiApp) QGuiApplication::restoreOverrideCursor();
}

}  // namespace qui
