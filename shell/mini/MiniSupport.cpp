#include "mini/MiniSupport.h"

#include <QGuiApplication>
#include <QScreen>

#include "usercenter/UserCenter.h"

namespace mini {
std::wstring UserSection() {
  IUserCenter* users = GetUserCenter();
  return std::to_wstring(users ? users->GetUid() : 0);
}

ScreenAreas PrimaryScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)};
  return {screen->geometry(), screen->availableGeometry()};
}

}  // namespace mini
