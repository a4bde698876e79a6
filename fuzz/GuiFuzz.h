#pragma once

// The application object of the targets of pages and dialogs: offscreen, made
// once for the whole run, with what was posted to the GUI thread run on ask.
#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>

namespace fuzz {

inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs what has been posted to the GUI thread (deferred deletes too).
inline void RunPosted() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

inline void Expect(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace fuzz
