/*
 * Describes the running Linux system in a short and a long text, built from uname and the
 * os-release file, and copies them into buffers the caller supplies. The version queries modelled
 * on Windows do not look at the system and give fixed answers.
 */
#include "common/SystemInfo.h"

#include <cstring>
#include <fstream>
#include <sys/utsname.h>

#include "common/Strings.h"

namespace common {
namespace {

std::string Architecture() {
  struct utsname u;
  if (uname(&u) != 0) return "unknown";
  const std::string m = u.machine;
  // The pointer size decides, because a 32-bit process can run on a 64-bit kernel; the answer is
  // then "x86".
  if (m == "x86_64") return sizeof(void*) == 8 ? "x64" : "x86";
  if (m == "i386" || m == "i486" || m == "i586" || m == "i686") return "x86";
  if (m == "aarch64") return "arm64";
  return m;
}

std::string Kernel() {
  struct utsname u;
  return uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string PrettyName() {
  // The first file with a PRETTY_NAME line wins; one that cannot be opened yields no lines, and
  // the next is tried.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
      std::string value = line.substr(12);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return "Linux";
}

// Returns 1 after copying and 0 when the buffer is refused. Longer text is cut to leave room for
// the zero: 30 characters into a size of 20 give 19. `minimum` must be at least 1, or a size of 0
// would wrap in `size - 1`.
int CopyInfoOut(const std::string& text, char* buffer, unsigned long size, unsigned long minimum) {
  if (!buffer || size < minimum) return 0;
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 1;
}

// Here `size` counts wide characters, not bytes.
int CopyInfoOut(const std::wstring& text, wchar_t* buffer, unsigned long size, unsigned long minimum) {
  if (!buffer || size < minimum) return 0;
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  text.copy(buffer, n);
  buffer[n] = L'\0';
  return 1;
}

std::string Mini() { return "linux_" + Architecture(); }

std::string Description() {
  return PrettyName() + ", " + std::to_string(sizeof(void*) * 8) + "-bit (Linux " + Kernel() + ")";
}

}  // namespace

int Oz_GetOSVersion(unsigned long*, unsigned long*) { return 0; }
bool IsWin7OrLater() { return false; }
bool IsX64System() { return false; }

int Oz_GetVersionExW(OSVERSIONINFOW* record) {
  // wcsncpy fills the rest of the 128 characters with zeros, so the text is terminated.
  if (record) std::wcsncpy(record->szCSDVersion, L"3_0", 128);
  return 0;
}

int Oz_GetMiniOSVersionDescW(wchar_t* buffer, unsigned long size) { return CopyInfoOut(s2ws(Mini()), buffer, size, 20); }
int Oz_GetOSVersionDescA(char* buffer, unsigned long size) { return CopyInfoOut(Description(), buffer, size, 256); }

}  // namespace common
