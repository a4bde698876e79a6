#pragma once

#include <functional>

class FrameWork;

// The main program's steps, shared by the program and the probe of its tests.
namespace quorvane_app {

// What a test probe adds; the program passes none.
struct Hooks {
  std::function<void(FrameWork*)> frameCreated;  // after the frame is registered
  std::function<void()> uninitBegins;            // first thing of UninitializeServices
};

int QuorvaneMain(int argc, char** argv, const Hooks& hooks = Hooks());

}  // namespace quorvane_app

void InitializeServices();
void UninitializeServices();
