/*
 * Polls the application's top-level windows on a 20 ms timer that belongs to the owner, until a
 * visible start-up dialog with a visible login button takes the account and password, and then
 * stops.
 */
#include "DialogSignIn.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

namespace quorvane_app {

namespace {

QString Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset and gives the fallback.
  return QString::fromUtf8(value && *value ? value : fallback);
}

// True once it clicked.  The widgets are found by their object names: the
// shell exports only what the programs call.
bool SignInThroughTheDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || !widget->inherits("StartupDialog")) continue;
    auto* account = widget->findChild<QComboBox*>("LoginWidget_AccountInput");
    auto* password = widget->findChild<QLineEdit*>("LoginWidget_PasswordInput");
    auto* login = widget->findChild<QPushButton*>("LoginWidget_LoginBtn");
    // A dialog still without one of its widgets, or with the button hidden, is left untouched; the
    // next tick looks again.
    if (!account || !password || !login || !login->isVisible()) return false;
    account->setCurrentText(Setting("QUORVANE_TEST_ACCOUNT", "user100001@example.org"));
    password->setText(Setting("QUORVANE_TEST_PASSWORD", "123456"));
    login->click();
    return true;
  }
  return false;
}

}  // namespace

void SignInWhenTheDialogShows(QObject* owner) {
  QTimer* timer = new QTimer(owner);
  QObject::connect(timer, &QTimer::timeout, owner, [timer] {
    if (SignInThroughTheDialog()) timer->stop();
  });
  timer->start(20);
}

}  // namespace quorvane_app
