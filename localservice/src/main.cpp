// quorvane-localservice: stands in for the service's servers on 127.0.0.1.
// Usage: quorvane-localservice [PORT] [--port=N] [--seed=N] [--exit-with-stdin]
//                              [--files=DIR] [--now=EPOCH] [--<module option>=VALUE ...]
// PORT 0 (the default) picks a free port; the first line on stdout is "port N".
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "Service.h"

int main(int argc, char** argv) {
  int port = 0;
  uint64_t seed = 20240101;
  bool exit_with_stdin = false;
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      std::string name = arg.substr(2), value = "1";
      size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      } else if (name != "exit-with-stdin" && i + 1 < argc && argv[i + 1][0] != '-') {
        value = argv[++i];
      }
      if (name == "port") port = std::atoi(value.c_str());
      else if (name == "seed") seed = std::strtoull(value.c_str(), nullptr, 10);
      else if (name == "exit-with-stdin") exit_with_stdin = true;
      else options[name] = value;
    } else {
      port = std::atoi(arg.c_str());
    }
  }
  // The suite's own services take the shift from the environment, so one
  // variable runs every test at another market hour.
  if (const char* shift = std::getenv("QUORVANE_SERVICE_CLOCK_SHIFT"); shift && !options.count("clock-shift"))
    options["clock-shift"] = shift;

  // Termination stop_signals are taken by one thread that stops the server.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // Never destroyed: the detached stop threads may still be inside Stop()
  // when Run returns.  A static pointer keeps it reachable for leak checkers.
  static localservice::Service* service = new localservice::Service(seed, options);
  localservice::RegisterModules(*service);

  std::thread([stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    service->Stop();
  }).detach();
  if (exit_with_stdin) {
    // The test launcher holds the other end: when it goes away, so do we.
    std::thread([] {
      char buffer[256];
      while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
      }
      service->Stop();
    }).detach();
  }
  return service->Run(port);
}
