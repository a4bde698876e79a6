#pragma once
// The folder of the running benchmark, where the programs it starts lie;
// also handed to children as QUORVANE_BIN_DIR.
inline std::string BenchBinDir() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string bin(self, n > 0 ? n : 0);
  bin = bin.substr(0, bin.rfind('/'));
  setenv("QUORVANE_BIN_DIR", bin.c_str(), 1);
  return bin;
}

// The environment a benchmark's child program runs in: a fresh home with its
// XDG folders, the offscreen platform and every service host at `base`.
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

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
