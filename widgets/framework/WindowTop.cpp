// Brings a window to the front for the common utilities' SetWindowTop, which
// knows no widgets: the library installs the hook when it loads.
#include <QWidget>

#include "common/TimeUtils.h"

namespace {

void BringToFront(void* window) {
  auto* widget = static_cast<QWidget*>(window);
  if (widget->isMinimized()) widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
  widget->show();
  widget->raise();
  widget->activateWindow();
}

const struct InstallHook {
  InstallHook() { common::SetWindowTopHook(&BringToFront); }
} install_hook;

}  // namespace
