#include "widgets/framework/Compositor.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace fennimor {

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

// Asks the X server on a connection of its own: Qt's is not reachable
// through its public interface, and the question is asked only when a
// window is built.
bool X11CompositorRunning() {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  if (!connection) return false;
  bool running = false;
  if (xcb_connection_has_error(connection) == 0) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(xcb_intern_atom_reply(connection, atomCookie, nullptr));
    if (atom && atom->atom != XCB_ATOM_NONE) {
      const xcb_get_selection_owner_cookie_t ownerCookie = xcb_get_selection_owner(connection, atom->atom);
      std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
          xcb_get_selection_owner_reply(connection, ownerCookie, nullptr));
      running = owner && owner->owner != XCB_WINDOW_NONE;
    }
  }
  xcb_disconnect(connection);
  return running;
}

}  // namespace

bool CompositorRunning() {
  const QByteArray forced = qgetenv("QUORVANE_COMPOSITOR");
  if (forced == "0") return false;
  if (forced == "1") return true;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return X11CompositorRunning();
  return true;
}

int ShadowMargin(int margin) { return CompositorRunning() ? margin : 0; }

}  // namespace fennimor
