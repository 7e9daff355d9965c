// Menu items as a user finds them: the menu is opened (its update handlers run) and its
// submenus are searched in order.
#pragma once

#include <QAction>
#include <QMenu>

namespace qui::testing {

// The visible item of the command id in the menu or its submenus, enabled or not.
inline QAction* FindMenuItem(QMenu* menu, unsigned id) {
  if (!menu) return nullptr;
  emit menu->aboutToShow();
  for (QAction* action : menu->actions()) {
    if (QAction* inner = FindMenuItem(action->menu(), id)) return inner;
    if (!action->menu() && action->data().toUInt() == id && action->isVisible()) return action;
  }
  return nullptr;
}

}  // namespace qui::testing
