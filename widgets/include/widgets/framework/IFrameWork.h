#pragma once

#include <QtGui/qwindowdefs.h>

namespace quorvane {
struct IPluginManager;
}

// The main frame as the pages see it (the shell's frame implements it): its plug-in manager and the native id
// of the main window.  The frame implements it as its second base and is
// owned by the main program, so the interface is never deleted through.
struct IFrameWork {
  virtual quorvane::IPluginManager* GetPluginManager() const = 0;
  virtual WId GetMainWindowID() const = 0;

 protected:
  ~IFrameWork() = default;
};
