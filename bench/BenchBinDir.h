#pragma once
// The folder of the running benchmark, where the programs it starts lie
// (the local service among them); children and the test support find them
// through QUORVANE_BIN_DIR.
#include <cstdlib>
#include <string>

#include <unistd.h>

// Sets QUORVANE_BIN_DIR to the benchmark's folder and returns that folder.
inline std::string BenchBinDir() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string bin(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  bin = bin.substr(0, bin.rfind('/'));
  setenv("QUORVANE_BIN_DIR", bin.c_str(), 1);
  return bin;
}

// The same, unless the caller's environment names another folder.
inline void UseBenchBinDir() {
  if (!std::getenv("QUORVANE_BIN_DIR")) BenchBinDir();
}
