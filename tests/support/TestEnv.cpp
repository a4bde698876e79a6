/*
 * Gives tests their paths, time limits, polling and text conversions, and decides which global
 * environments take effect in a bundle of test programs. AddTestEnvironment wraps an environment
 * with the source that registered it and hands the wrapper to GoogleTest. When the tests start,
 * the wrapper looks up the running program by its executable's name and compares that program's
 * comma-separated sources with its own. The inner environment is set up and torn down only on a
 * match, or when no program is found.
 */
#include "testsupport/TestEnv.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Sanitizers.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace testsupport {

std::string TestHome() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

std::string BinDir() {
  const char* dir = std::getenv("QUORVANE_BIN_DIR");
  return dir ? dir : ".";
}

std::chrono::milliseconds WaitLimit() {
  // Instrumented code runs several times slower, and more so on a busy machine.
#ifdef QUORVANE_UNDER_SANITIZER
  constexpr int kFactor = 3;
#else
  constexpr int kFactor = 1;
#endif
  // 30 s normally, 90 s under a sanitizer.
  return std::chrono::seconds(30) * kFactor;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
             std::chrono::milliseconds step) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    // Checked after the condition, so a zero timeout still tests once; the last sleep may overrun
    // the deadline by up to a step.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that can't be opened gives an empty string, just as an empty file does.
  out << in.rdbuf();
  return out.str();
}

std::wstring DecodeUtf16Le(const std::string& bytes) {
  std::wstring out;
  // Skips a leading byte order mark; without one, decoding starts at byte 0.
  std::size_t i = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
  auto unit = [&](std::size_t at) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  // An odd last byte is dropped.
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone
      // surrogate fails the test above and is passed on unchanged.
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    }
    out += static_cast<wchar_t>(u);
  }
  return out;
}

std::string Hex(const std::string& bytes, bool spaced) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (spaced && !out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

int CountOf(const std::wstring& text, const std::wstring& what) {
  if (what.empty()) return 0;
  int n = 0;
  // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (std::size_t pos = text.find(what); pos != std::wstring::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

}  // namespace testsupport

namespace {

std::string Stripped(std::string path) {
  while (path.rfind("../", 0) == 0 || path.rfind("./", 0) == 0) path.erase(0, path.find('/') + 1);
  return path;
}

// The match must begin at a folder boundary: "x/a.cpp" ends with "a.cpp", "x/ba.cpp" does not.
bool EndsWithPath(const std::string& path, const std::string& tail) {
  return path == tail || (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
                          path[path.size() - tail.size() - 1] == '/');
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whether an environment registered in `source` belongs to a program with
// `listed` among its sources.  The compiler may have been handed the path
// relative to the build tree.  A fixture header registers for the programs
// whose sources sit beside it.
bool Owns(const std::string& listed, const std::string& source) {
  const std::string path = Stripped(source);
  const bool header = path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0;
  return header ? EndsWithPath(Folder(listed), Folder(path)) : EndsWithPath(listed, path);
}

// An environment of one source of the bundle: set up only when the running
// program owns that source (decided when the tests start, as the program is
// known only then).
class OwnedEnvironment : public ::testing::Environment {
 public:
  OwnedEnvironment(std::string source, ::testing::Environment* inner) : source_(std::move(source)), inner_(inner) {}

  void SetUp() override {
    // Kept for TearDown, so that only an environment that was set up is torn down.
    active_ = Active();
    if (active_) inner_->SetUp();
  }
  void TearDown() override {
    if (active_) inner_->TearDown();
  }

 private:
  bool Active() const {
    const testsupport::BundleProgram* program = testsupport::RunningBundleProgram();
    // Outside a known bundle program every environment applies.
    if (!program) return true;
    std::istringstream list(program->sources);
    for (std::string listed; std::getline(list, listed, ',');) {
      if (Owns(listed, source_)) return true;
    }
    return false;
  }

  std::string source_;
  std::unique_ptr<::testing::Environment> inner_;
  bool active_ = false;
};

}  // namespace

namespace testsupport {

::testing::Environment* AddTestEnvironment(const char* source, ::testing::Environment* environment) {
  return ::testing::AddGlobalTestEnvironment(new OwnedEnvironment(source, environment));
}

const BundleProgram* RunningBundleProgram() {
  if (!quorvane_bundle_programs) return nullptr;
  char exe[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return nullptr;
  const std::string path(exe, static_cast<std::size_t>(n));
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  // An entry with a null name ends the table.
  for (const BundleProgram* program = quorvane_bundle_programs; program->name; ++program) {
    if (name == program->name) return program;
  }
  return nullptr;
}

}  // namespace testsupport
