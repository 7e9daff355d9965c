// Test support: acting in the modal windows of the batch editor's dialogs as a user,
// through their controls by id, while the dialog's own loop runs.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

namespace plenmarch::testing {

inline QWidget* Control(QWidget* window, unsigned id) {
  for (QWidget* child : window->findChildren<QWidget*>())
    if (child->property("qui.ctrlId").toUInt() == id && child->isVisibleTo(window)) return child;
  return nullptr;
}
inline void Press(QWidget* window, unsigned id) {
  if (auto* button = qobject_cast<QAbstractButton*>(Control(window, id))) button->click();
}

// Acts in the modal windows that show, one act each, in order.
class ModalDriver {
 public:
  explicit ModalDriver(std::vector<std::function<void(QWidget*)>> acts) : acts_(acts.begin(), acts.end()) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  bool Done() const { return acts_.empty(); }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == last_ || acts_.empty()) return;
    last_ = modal;
    auto act = std::move(acts_.front());
    acts_.pop_front();
    QTimer::singleShot(0, modal, [act, modal] { act(modal); });
  }
  std::deque<std::function<void(QWidget*)>> acts_;
  QWidget* last_ = nullptr;
  QTimer timer_;
};

}  // namespace plenmarch::testing
