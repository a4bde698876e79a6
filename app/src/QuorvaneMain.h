#pragma once

#include <functional>

class FrameWork;
class SingleApplication;

// The main program's steps, shared by the program, the drivers program and
// the probe of its tests.
namespace quorvane_app {

// What a test probe adds; the program passes none.
struct Hooks {
  std::function<void(FrameWork*)> frameCreated;  // after the frame is registered
  std::function<void()> uninitBegins;            // first thing of UninitializeServices
};

// What a program runs between the client's start-up and its shut-down.
class Stage {
 public:
  virtual ~Stage() = default;
  // On the GUI thread once the services are up ("Init end"), before the loop.
  virtual void Begin(SingleApplication& app) = 0;
  // The session's end (SIGTERM, SIGHUP) or Ctrl+C: end the loop the way the
  // program's own quit does.
  virtual void Quit() = 0;
  // Right after the event loop returned, before the services go down.
  virtual void End() = 0;
};

// Start-up (log, single instance, font, exception tracking, services), the
// stage, the event loop and the shut-down under the watchdog.
int RunProgram(int argc, char** argv, Stage& stage, const Hooks& hooks = Hooks());

// The client: the frame, its style sheet and the start-up dialog.
int QuorvaneMain(int argc, char** argv, const Hooks& hooks = Hooks());

}  // namespace quorvane_app

void InitializeServices();
void UninitializeServices();
