#include "qtservices/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace lumisk {

void PostToGui(const GuiGuard& guard, std::function<void()> fn) {
  if (!fn) return;
  // The application object lives on the GUI thread for the whole run; the
  // guard is checked there, where the context can no longer die under us.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [guard, fn = std::move(fn)] {
        if (guard) fn();
      },
      Qt::QueuedConnection);
}

}  // namespace lumisk
