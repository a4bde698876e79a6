// The peer of client_idle_bench: a bare Qt window in a program that loads
// the same libraries as the client (linked without --as-needed) and sets the
// same application font, idle in its event loop.  Prints "ready" once shown.
#include <QApplication>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "shell/FrameWork.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(14);
  QApplication::setFont(font);
  // Touch the shell library so nothing of it is dropped.
  volatile auto keep = &frame::HasTrayHost;
  (void)keep;
  QWidget window;
  window.resize(1000, 600);
  window.show();
  QTimer::singleShot(0, [] {
    std::printf("ready\n");
    std::fflush(stdout);
  });
  return app.exec();
}
