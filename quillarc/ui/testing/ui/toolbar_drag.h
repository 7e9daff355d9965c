// Pointer input on toolbar buttons for tests: a button's point on the screen and a drag
// with the left button as the pointer makes it (press, moves and release all reach the
// pressed button, which holds the pointer while the button is down).
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "qui/app.h"
#include "ui/toolbar.h"

namespace quillarc::testing {

// A point of button index on the screen: its centre moved dx along x.
inline QPoint ButtonPoint(const CzvToolBar* bar, int index, int dx = 0) {
  const qui::CRect r = bar->GetButtonRect(index, false);
  return bar->GetWidget()->mapToGlobal(QPoint((r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2));
}

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers keys = {}) {
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, keys);
  QApplication::sendEvent(widget, &event);
}

// Drags button index of the bar to a screen point; false when the bar has no such button.
inline bool DragButton(const CzvToolBar* bar, int index, QPoint to, Qt::KeyboardModifiers keys = {}) {
  QWidget* button = bar->GetButtonWidget(index);
  if (!button) return false;
  const QPoint start = button->mapFromGlobal(ButtonPoint(bar, index)), end = button->mapFromGlobal(to);
  SendMouse(button, QEvent::MouseButtonPress, start, Qt::LeftButton, keys);
  SendMouse(button, QEvent::MouseMove, (start + end) / 2, Qt::LeftButton, keys);
  SendMouse(button, QEvent::MouseMove, end, Qt::LeftButton, keys);
  SendMouse(button, QEvent::MouseButtonRelease, end, Qt::NoButton, keys);
  qui::PumpMessages();
  return true;
}

}  // namespace quillarc::testing
