#pragma once
// What the client gives its charts while the object lives: its skin and its
// type (微软雅黑 at 14 px, set in the program's main).  Both go back however
// the test ends.  The sizes are those of the client's default 1000 x 600
// window, measured on screen.
#include <QSize>

#include "ScopedSkin.h"

namespace charvellatest {

// The K-line page (top bar, chart and indicator row) on the detail page.
constexpr QSize kKLinePageInDefaultWindow(403, 286);
// The same page in the window maximised on a 1600 x 1000 screen.
constexpr QSize kKLinePageMaximised(1014, 693);
// And maximised on a 1920 x 1080 screen.
constexpr QSize kKLinePageMaximisedFullHd(1334, 773);

// The skin helper sets the client's type as well.
using ScopedClientLook = ScopedSkin;

}  // namespace charvellatest
