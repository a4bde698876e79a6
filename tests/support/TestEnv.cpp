#include "testsupport/TestEnv.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kFactor = 3;
#else
  constexpr int kFactor = 1;
#endif
  return std::chrono::seconds(30) * kFactor;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
             std::chrono::milliseconds step) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::wstring DecodeUtf16Le(const std::string& bytes) {
  std::wstring out;
  std::size_t i = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
  auto unit = [&](std::size_t at) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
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
  for (std::size_t pos = text.find(what); pos != std::wstring::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

}  // namespace testsupport
