#pragma once
// How work is handed from a worker to the GUI thread (the one way; see
// qtservices/README.md): posted against a QObject context whose guard is
// taken when the request is made.  The call runs on the GUI thread only if
// the context still lives then; an object made later at the same address
// never receives it.

#include <QObject>
#include <QPointer>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "qtservices/Export.h"

namespace lumisk {

// A weak reference to a GUI-thread object.  Take it on the GUI thread, when
// the request is made; copy it freely to any thread.
typedef QPointer<QObject> GuiGuard;

// Queues `fn` to the GUI thread (from any thread, the GUI thread included:
// then it runs on a later turn of the event loop).  It runs only if `guard`
// still points at a live object when the GUI thread reaches it; without an
// application object it is dropped.
LUMISK_EXPORT void PostToGui(const GuiGuard& guard, std::function<void()> fn);

// Wraps `fn` into a callable for a worker thread: calling it (with any
// arguments, copied) posts `fn(args...)` to the GUI thread against `context`.
// Call OnGui on the GUI thread, where the request is made.
template <class F>
auto OnGui(QObject* context, F fn) {
  GuiGuard guard(context);
  return [guard, fn = std::move(fn)](auto&&... args) {
    PostToGui(guard, [fn, tuple = std::make_tuple(std::decay_t<decltype(args)>(
                              std::forward<decltype(args)>(args))...)]() mutable {
      std::apply(fn, std::move(tuple));
    });
  };
}

}  // namespace lumisk
