#pragma once
// What the mini window, its list and the toast share: the signed-in user's
// settings section and the primary screen's areas.
#include <QRect>

#include <string>

#include "widgets/framework/ShellServices.h"

namespace mini {

// The signed-in user's id as decimal text (0 before a sign-in).
std::wstring UserSection(const shell::Services& services);

using ScreenAreas = shell::ScreenAreas;
// The real primary screen's areas.
ScreenAreas PrimaryScreen();

}  // namespace mini
