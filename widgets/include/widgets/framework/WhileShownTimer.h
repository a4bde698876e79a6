#pragma once
// A periodic check that only a widget on screen needs: the timer runs while
// the widget is shown and stops when it is hidden (with its window, a parent
// page or a minimise), so a hidden page costs no wake-ups; on each show the
// check runs at once, so what shows is current before the first period.
#include <QTimer>

#include <chrono>
#include <functional>

#include "widgets/Export.h"

class QWidget;

class FENNIMOR_EXPORT WhileShownTimer : public QTimer {
  Q_OBJECT

 public:
  // Belongs to `widget`; `check` runs every `interval` while it is shown.
  WhileShownTimer(QWidget* widget, std::chrono::milliseconds interval, std::function<void()> check);

 protected:
  FENNIMOR_NO_EXPORT bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> m_check;
};
