#include "mini/MiniSupport.h"

#include <QGuiApplication>
#include <QScreen>


namespace mini {
std::wstring UserSection(const shell::Services& services) { return std::to_wstring(services.uid()); }

ScreenAreas PrimaryScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)};
  return {screen->geometry(), screen->availableGeometry()};
}

}  // namespace mini
