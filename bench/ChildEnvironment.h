#pragma once
// The environment a benchmark's child program runs in: a fresh home with its
// XDG folders, the offscreen platform and every service host at `base`.
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchBinDir.h"

inline std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& base) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    env.push_back(entry);
  }
  for (const char* dir : {"data", "config", "runtime"}) std::system(("mkdir -p -m 700 " + home + "/" + dir).c_str());
  env.push_back("HOME=" + home);
  env.push_back("XDG_DATA_HOME=" + home + "/data");
  env.push_back("XDG_CONFIG_HOME=" + home + "/config");
  env.push_back("XDG_RUNTIME_DIR=" + home + "/runtime");
  env.push_back("QT_QPA_PLATFORM=offscreen");
  for (const char* name :
       {"QUORVANE_API_HOST", "QUORVANE_TEST_API_HOST", "QUORVANE_STATIC_HOST", "QUORVANE_QUERY_HOST", "QUORVANE_HOME_HOST"}) {
    env.push_back(std::string(name) + "=" + base);
  }
  return env;
}
