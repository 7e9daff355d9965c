// Commands whose steps open modal dialogs: the test queues the answers, each filling
// the next dialog that opens and pressing OK or Cancel, as a user would.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>

#include "command_fixture.h"
#include "qui/msgbox.h"

namespace quillarc::testing {

class DialogTest : public CommandTest {
 protected:
  using Fill = std::function<void(QWidget*)>;
  void TearDown() override {
    delete timer_;
    qui::SetMessageBoxAnswer(nullptr);
    EXPECT_TRUE(replies_.empty()) << "dialogs expected but not opened: " << replies_.size();
    CommandTest::TearDown();
  }
  // The next dialog to open gets fill, then OK (or Cancel). The fields it opened with are
  // kept in shown_ by control id (shown_[0]: the id of the checked radio button).
  void Answer(Fill fill, bool ok = true) { AnswerWith(std::move(fill), ok ? 1 : 2); }
  // The next dialog to open gets fill, then the button's click.
  void AnswerWith(Fill fill, unsigned button) {
    replies_.push_back({std::move(fill), button});
    if (!timer_) {
      timer_ = new QTimer;
      timer_->setInterval(0);
      QObject::connect(timer_, &QTimer::timeout, [this] { Reply(); });
    }
    timer_->start();
  }
  static QWidget* Control(QWidget* dialog, unsigned id) {
    for (QWidget* w : dialog->findChildren<QWidget*>())
      if (w->property("qui.ctrlId").toUInt() == id) return w;
    return nullptr;
  }
  static QPushButton* Button(QWidget* dialog, unsigned id) { return qobject_cast<QPushButton*>(Control(dialog, id)); }
  static void Set(QWidget* dialog, unsigned id, const char* text) {
    qobject_cast<QLineEdit*>(Control(dialog, id))->setText(QString::fromUtf8(text));
  }
  // A dialog of one field: the text typed into it.
  static Fill Value(unsigned id, const char* text) {
    return [=](QWidget* d) { Set(d, id, text); };
  }

  std::map<unsigned, std::string> shown_;

 private:
  void Reply() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->property("answered").toBool() || replies_.empty()) return;
    dialog->setProperty("answered", true);
    auto [fill, button] = replies_.front();
    replies_.pop_front();
    if (replies_.empty()) timer_->stop();
    shown_.clear();
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
      shown_[edit->property("qui.ctrlId").toUInt()] = edit->text().toStdString();
    for (QRadioButton* radio : dialog->findChildren<QRadioButton*>())
      if (radio->isChecked()) shown_[0] = std::to_string(radio->property("qui.ctrlId").toUInt());
    if (fill) fill(dialog);
    Button(dialog, button)->click();
  }
  std::deque<std::pair<Fill, unsigned>> replies_;
  QTimer* timer_ = nullptr;
};

}  // namespace quillarc::testing
