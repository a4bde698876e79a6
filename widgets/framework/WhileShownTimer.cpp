/*
 * Repeats a check at a fixed interval while a widget is shown: the timer filters the widget's
 * events, starting on Show and stopping on Hide.
 */
#include "widgets/framework/WhileShownTimer.h"

#include <QEvent>
#include <QWidget>

WhileShownTimer::WhileShownTimer(QWidget* widget, std::chrono::milliseconds interval, std::function<void()> check)
    : QTimer(widget), m_check(std::move(check)) {
  setInterval(static_cast<int>(interval.count()));
  connect(this, &QTimer::timeout, this, [this] { m_check(); });
  widget->installEventFilter(this);
  if (widget->isVisible()) start();
}

bool WhileShownTimer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent()) {
    if (event->type() == QEvent::Show) {
      start();
      // Without this call the first check after a show would wait a full interval.
      m_check();
    } else if (event->type() == QEvent::Hide) {
      stop();
    }
  }
  return QTimer::eventFilter(watched, event);
}
