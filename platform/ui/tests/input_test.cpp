// The stop-input question: what it reports and that it leaves the input to be
// delivered afterwards, in order.
#include "qui/input.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>
#include <string>
#include <thread>

#include "qui/test_app.h"

namespace qui {
namespace {

// Logs the input that really reaches the widget, one word per event in arrival order. An empty log
// after a look shows that nothing was delivered by it.
class Recorder : public QWidget {
 public:
  std::string log;

 protected:
  void keyPressEvent(QKeyEvent* e) override { log += e->key() == Qt::Key_Escape ? "esc " : "key "; }
  void mousePressEvent(QMouseEvent* e) override {
    log += e->button() == Qt::LeftButton ? "left " : (e->button() == Qt::RightButton ? "right " : "other ");
  }
};

void PostKey(QWidget* w, int key) {
  // The event queue takes ownership of the heap event; it stays queued until Deliver runs the
  // event loop.
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
}

void PostPress(QWidget* w, Qt::MouseButton button) {
  const QPointF at(5, 5);
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, at, button, button, Qt::NoModifier));
}

// A fresh look: the last one is more than the look interval ago.
bool Look() {
  QThread::msleep(25);
  return IsStopInputWaiting();
}

void Deliver() {
  // Repeated so that events posted by the handlers of one pass are delivered by a later one.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(StopInput, ReportsEscapeAndButtonPressesAndConsumesNothing) {
  testing::TestApplication();
  Recorder w;
  // Empties the queue first, so that the look below starts from no waiting input.
  Deliver();
  EXPECT_FALSE(Look());

  // The Escape waits behind the A, so the answer is false, yet both must arrive later as "key esc
  // ".
  PostKey(&w, Qt::Key_A);
  PostKey(&w, Qt::Key_Escape);
  EXPECT_FALSE(Look());  // only the first waiting key press counts
  EXPECT_EQ(w.log, "");
  Deliver();
  EXPECT_EQ(w.log, "key esc ");

  w.log.clear();
  PostKey(&w, Qt::Key_Escape);
  EXPECT_TRUE(Look());
  PostPress(&w, Qt::MiddleButton);
  EXPECT_TRUE(Look());  // the Escape still waits
  EXPECT_EQ(w.log, "");
  Deliver();
  EXPECT_EQ(w.log, "esc other ");

  // A middle press does not stop, but like the others it must still reach the widget.
  const struct {
    Qt::MouseButton button;
    bool stops;
  } presses[] = {{Qt::LeftButton, true}, {Qt::RightButton, true}, {Qt::MiddleButton, false}};
  for (const auto& press : presses) {
    w.log.clear();
    PostPress(&w, press.button);
    EXPECT_EQ(Look(), press.stops) << press.button;
    Deliver();
    EXPECT_FALSE(w.log.empty());
  }
}

TEST(StopInput, LooksAtMostEveryTwentyMilliseconds) {
  testing::TestApplication();
  Recorder w;
  Deliver();
  // This look sets the false answer that the early call below should repeat.
  ASSERT_FALSE(Look());
  QElapsedTimer since;
  since.start();
  PostKey(&w, Qt::Key_Escape);
  const bool early = IsStopInputWaiting();
  // On a slow run the early call may come after the interval and rightly see the Escape, so its
  // answer is only checked when little time has passed.
  if (since.elapsed() < 20) {
    EXPECT_FALSE(early);  // the last answer stands
  }
  EXPECT_TRUE(Look());
  Deliver();
  EXPECT_EQ(w.log, "esc ");
}

TEST(StopInput, FalseOffTheInterfaceThread) {
  testing::TestApplication();
  // Starts as true, so the test passes only if the thread stores false.
  bool answer = true;
  std::thread other([&] { answer = IsStopInputWaiting(); });
  other.join();
  EXPECT_FALSE(answer);
}

}  // namespace
}  // namespace qui
