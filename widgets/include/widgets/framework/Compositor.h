#pragma once

#include "widgets/Export.h"

namespace fennimor {

// Whether a compositing manager draws the desktop, so that the translucent
// margins of the frameless windows show the desktop through their shadow.
// On X that is the owner of the screen's _NET_WM_CM_S<n> selection; other
// platforms (and the offscreen one) compose windows themselves.  The
// environment variable QUORVANE_COMPOSITOR set to 0 or 1 decides instead.
FENNIMOR_EXPORT bool CompositorRunning();

// The shadow margin a frameless window draws around its body: `margin` with
// a compositor, none without one (there the margin would show black).
FENNIMOR_EXPORT int ShadowMargin(int margin);

}  // namespace fennimor
