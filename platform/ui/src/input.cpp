#include "qui/input.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <deque>
#include <memory>
#include <utility>

namespace qui {
namespace {

constexpr qint64 kLookInterval = 20;  // ms

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: return true;
    default: return false;
  }
}

// The input events held back while the queue is looked at. They stay in arrival order
// across looks and go to their receivers, in that order, when the event loop next runs
// on its own (one posted redelivery event).
class HeldInput : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!IsInput(event->type()) || !(watched->isWindowType() || watched->isWidgetType())) return false;
    queue_.emplace_back(QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone()));
    return true;
  }

  bool event(QEvent* event) override {
    if (event->type() != RedeliverType()) return QObject::event(event);
    posted_ = false;
    if (looking_) return true;  // the look posts a new one when it ends
    std::deque<Held> events;
    events.swap(queue_);
    for (auto& [target, held] : events) {
      if (target) QCoreApplication::sendEvent(target, held.get());
    }
    return true;
  }

  bool Look(QCoreApplication* app) {
    looking_ = true;
    app->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    app->removeEventFilter(this);
    looking_ = false;
    if (!queue_.empty() && !posted_) {
      posted_ = true;
      QCoreApplication::postEvent(this, new QEvent(RedeliverType()));
    }
    bool keySeen = false;
    for (const auto& [target, held] : queue_) {
      if (held->type() == QEvent::KeyPress && !keySeen) {
        keySeen = true;
        if (static_cast<const QKeyEvent*>(held.get())->key() == Qt::Key_Escape) return true;
      } else if (held->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<const QMouseEvent*>(held.get())->button();
        if (button == Qt::LeftButton || button == Qt::RightButton) return true;
      }
    }
    return false;
  }

 private:
  using Held = std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>;
  static QEvent::Type RedeliverType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  std::deque<Held> queue_;
  bool looking_ = false;
  bool posted_ = false;
};

}  // namespace

bool IsStopInputWaiting() {
  static QElapsedTimer lastLook;
  static bool lastAnswer = false;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return false;
  if (lastLook.isValid() && lastLook.elapsed() < kLookInterval) return lastAnswer;
  // Lives as long as the program: held events may wait in it between looks.
  static HeldInput* held = new HeldInput;
  lastAnswer = held->Look(app);
  lastLook.start();
  return lastAnswer;
}

}  // namespace qui
