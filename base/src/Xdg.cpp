/*
 * Works out the user's data, config and cache directories. Each takes its own variable if that
 * holds an absolute path, and otherwise joins a default onto Home(). An unknown home gives an
 * empty string.
 */
#include "base/Xdg.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace base {
namespace xdg {
namespace {

// The size test keeps the root: "/data//" becomes "/data", but "/" stays "/".
std::string StripTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An XDG base variable counts only when it holds an absolute path.
std::string BaseDir(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return StripTrailingSlash(value);
  const std::string home = Home();
  // Without this check an unknown home would yield a path at the root, such as "/.config".
  if (home.empty()) return std::string();
  return home + "/" + fallback_below_home;
}

}  // namespace

std::string Home() {
  const char* home = std::getenv("HOME");
  if (home && *home) return StripTrailingSlash(home);
  struct passwd pwd;
  struct passwd* result = nullptr;
  char buffer[4096];
  // A user without an entry also returns 0, but leaves result null.
  if (getpwuid_r(getuid(), &pwd, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir) {
    return StripTrailingSlash(result->pw_dir);
  }
  return std::string();
}

std::string DataHome() { return BaseDir("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return BaseDir("XDG_CONFIG_HOME", ".config"); }
std::string CacheHome() { return BaseDir("XDG_CACHE_HOME", ".cache"); }

}  // namespace xdg
}  // namespace base
