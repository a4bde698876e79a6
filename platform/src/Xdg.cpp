/*
 * Works out the per-user folders and provides the directory and file helpers that the stores build
 * on. The base folders come from base::xdg, and the product, autostart and application folders
 * append fixed suffixes to them. An empty string means that a folder could not be determined, and
 * it is passed on rather than turned into a path from the root. Desktop, templates and documents
 * folders are looked up in user-dirs.dirs, with a fallback under the home folder.
 */
#include "platform/Xdg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Xdg.h"

namespace platform {
namespace xdg {
namespace {

std::string XdgEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// A lone "/" is kept, since stripping it would leave an empty path.
std::string StripTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// One entry of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop".
std::string UserDir(const char* key, const char* fallback) {
  const std::string home = Home();
  if (home.empty()) return std::string();
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = std::string(key) + "=";
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(start + prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // With home "/home/u", the value "$HOME/Desktop" loses its first five characters and becomes
    // "/home/u/Desktop".
    if (value.compare(0, 5, "$HOME") == 0) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      // A relative or empty value is passed over and the search goes on, so a later line for the
      // same key can still supply the folder.
      continue;
    }
    value = StripTrailingSlash(value);
    if (value == home) continue;  // "disabled" per xdg-user-dirs
    return value;
  }
  return home + "/" + fallback;
}

}  // namespace

// The base folders are resolved once, in the base runtime.
std::string Home() { return base::xdg::Home(); }
std::string DataHome() { return base::xdg::DataHome(); }
std::string ConfigHome() { return base::xdg::ConfigHome(); }
std::string CacheHome() { return base::xdg::CacheHome(); }

std::string RuntimeDir() {
  std::string value = XdgEnv("XDG_RUNTIME_DIR");
  // Only an absolute path is accepted; an unset, empty or relative variable leads to the private
  // folder under /tmp.
  if (!value.empty() && value[0] == '/') return StripTrailingSlash(value);
  return PrivateTempDir();
}

std::string PrivateTempDir() {
  const std::string dir = "/tmp/quorvane-runtime-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  // lstat examines the entry itself, so a symbolic link fails the directory test even if it points
  // to a folder of this user.
  struct stat st;
  // Refuse a folder someone else planted or opened up.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0) {
    return std::string();
  }
  return dir;
}

std::string DesktopDir() { return UserDir("XDG_DESKTOP_DIR", "Desktop"); }
std::string TemplatesDir() { return UserDir("XDG_TEMPLATES_DIR", "Templates"); }
std::string DocumentsDir() { return UserDir("XDG_DOCUMENTS_DIR", "Documents"); }

std::string ApplicationsDir() {
  const std::string data = DataHome();
  return data.empty() ? data : data + "/applications";
}

std::string AutostartDir() {
  const std::string config = ConfigHome();
  return config.empty() ? config : config + "/autostart";
}

std::string InstallRoot() {
  const std::string home = Home();
  return home.empty() ? home : home + "/.local/opt";
}

std::string ProductDataDir() {
  const std::string data = DataHome();
  return data.empty() ? data : data + "/Hollorin/Quorvane";
}

std::string ProductConfigDir() {
  const std::string config = ConfigHome();
  return config.empty() ? config : config + "/Hollorin/Quorvane";
}

// The mode applies only to folders created here; a path that already exists as a folder is
// accepted with the permissions it has.
bool MakeDirs(const std::string& path, unsigned int mode) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t pos = 0;
  // Each pass creates a longer prefix: "/a/b" gives "/a", then the whole path once no further
  // slash is found.
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (part.empty()) continue;
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // EEXIST above may also stand for a plain file, so the result is checked once more.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned int mode) {
  // The temporary file lies in the target's own folder, because rename cannot cross file systems.
  // That folder must already exist.
  std::string tmp = path + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  // Sets the exact mode, which the umask does not affect.
  bool ok = fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // close() comes first in the expression so that it runs after a failed write too, and its own
  // error prevents the rename.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace xdg
}  // namespace platform
