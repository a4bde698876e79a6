#include "mini/MiniSupport.h"

#include <QGuiApplication>
#include <QScreen>

#include "usercenter/UserCenter.h"

namespace mini {
namespace {
std::function<ScreenAreas()>& TestScreen() {
  static std::function<ScreenAreas()> screen;
  return screen;
}
}  // namespace

std::wstring UserSection() {
  IUserCenter* users = GetUserCenter();
  return std::to_wstring(users ? users->GetUid() : 0);
}

ScreenAreas PrimaryScreen() {
  if (TestScreen()) return TestScreen()();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)};
  return {screen->geometry(), screen->availableGeometry()};
}

void SetPrimaryScreenForTest(std::function<ScreenAreas()> screen) { TestScreen() = std::move(screen); }

}  // namespace mini
