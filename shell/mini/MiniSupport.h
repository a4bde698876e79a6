#pragma once
// What the mini window, its list and the toast share: the signed-in user's
// settings section and the primary screen's areas.
#include <QRect>

#include <functional>
#include <string>

namespace mini {

// The signed-in user's id as decimal text (0 before a sign-in).
std::wstring UserSection();

struct ScreenAreas {
  QRect geometry;   // the whole primary screen
  QRect available;  // its work area
};
ScreenAreas PrimaryScreen();
// Tests put a screen of their own in (null: the real primary screen).
void SetPrimaryScreenForTest(std::function<ScreenAreas()> screen);

}  // namespace mini
