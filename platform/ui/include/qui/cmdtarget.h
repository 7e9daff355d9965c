// Commands by number. A menu item, toolbar button or accelerator carries a command id;
// the id travels along a route of command targets (frame -> active view -> document ->
// frame itself -> application) until a target's table takes it. Before a menu opens
// and at idle time the same route is asked for each id's state through an update
// handler, which enables, checks or renames the item or button.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace qui {

// The state an update handler sets for one command id.
class CCmdUI {
 public:
  explicit CCmdUI(unsigned id) : m_nID(id) {}
  void Enable(bool on = true) {
    enabled_ = on;
    enableSet_ = true;
  }
  void SetCheck(int check = 1) { checked_ = check; }
  void SetRadio(bool on = true) { checked_ = on ? 1 : 0; }
  void SetText(std::string cp932) { text_ = std::move(cp932); }

  bool enabled() const { return enabled_; }
  // Whether an update handler set the enabled state.
  bool enableSet() const { return enableSet_; }
  int checked() const { return checked_; }
  const std::optional<std::string>& text() const { return text_; }

  const unsigned m_nID;

 private:
  bool enabled_ = false;  // a command no target handles stays disabled
  bool enableSet_ = false;
  int checked_ = 0;
  std::optional<std::string> text_;
};

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  // Offers command id to this target and the targets it routes to. With ui null the
  // command runs; with ui set the update handler fills it. True when a target took it.
  virtual bool OnCmdMsg(unsigned id, CCmdUI* ui) {
    (void)id;
    (void)ui;
    return false;
  }
};

// One line of a class's static command table: ids first..last inclusive; the handler
// runs the command (it receives the id, so one handler serves a range), the update
// handler sets its state. Either may be null. A command a target takes is enabled
// unless its update handler disables it (CMDIFrameWnd::QueryCommandUI applies the rule).
template <class T>
struct CommandEntry {
  unsigned first;
  unsigned last;
  void (T::*handler)(unsigned id);
  void (T::*update)(CCmdUI* ui);
};

template <class T>
bool DispatchCommand(T* self, std::span<const CommandEntry<T>> table, unsigned id, CCmdUI* ui) {
  for (const auto& entry : table) {
    if (id < entry.first || id > entry.last) continue;
    if (ui) {
      if (entry.update) {
        (self->*entry.update)(ui);
        return true;
      }
      if (entry.handler) return true;
    } else if (entry.handler) {
      (self->*entry.handler)(id);
      return true;
    }
  }
  return false;
}

}  // namespace qui
