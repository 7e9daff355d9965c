// Test support: acts in Tiffhold's page window while a LoadTiff or SaveTiff call blocks,
// as a user would, through the window's named controls (ImgEdit1, VScroll1, lblPage,
// cmdOpen, cmdSave0 .. cmdSave2, cmdCan). Message boxes met on the way are noted and
// answered OK.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <vector>

namespace tiffhold::testing {

using Act = std::function<void(QDialog* window)>;

// Runs act on the first modal window named name ("frmPageSelectLoad" or
// "frmPageSelectSave") that shows while it lives.
class WindowDriver {
 public:
  WindowDriver(const char* name, Act act, std::vector<QString>* messages = nullptr)
      : name_(name), act_(std::move(act)), messages_(messages) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  bool Acted() const { return acted_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (messages_) messages_->push_back(box->text());
      box->button(QMessageBox::Ok)->click();
      return;
    }
    if (acted_ || modal->objectName() != name_) return;
    acted_ = true;
    // Acted on from a call of its own: a message box the act raises blocks there, and this
    // timer (which does not fire while its own slot runs) stays free to answer it.
    QTimer::singleShot(0, modal, [this, modal] { act_(qobject_cast<QDialog*>(modal)); });
  }

  QString name_;
  Act act_;
  std::vector<QString>* messages_;
  QTimer timer_;
  bool acted_ = false;
};

// The window's controls by name (null when missing).
template <typename T = QWidget>
T* Control(QDialog* window, const char* name) {
  return window->findChild<T*>(name);
}
inline void Click(QDialog* window, const char* name) {
  if (auto* button = Control<QAbstractButton>(window, name)) button->click();
}
// Shows page `page` through the scroll bar, as the user drags it.
inline void ShowPage(QDialog* window, int page) {
  if (auto* scroll = Control<QScrollBar>(window, "VScroll1")) scroll->setValue(page);
}
inline QString PageLabel(QDialog* window) {
  auto* label = Control<QLabel>(window, "lblPage");
  return label ? label->text() : QString();
}

}  // namespace tiffhold::testing
