// Keys of dialog controls.
#pragma once

#include <functional>

class QWidget;

namespace qui {

// Enter (either key) in control runs action and goes no further, so it neither ends the
// dialog nor presses a button.
void OnEnterKey(QWidget* control, std::function<void()> action);

}  // namespace qui
