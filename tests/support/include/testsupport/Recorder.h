#pragma once
// Pieces shared by the service tests: an observer that keeps what it is
// given, and the program log as text.  Header only; users link Fendrel and
// fendrel_testhooks (as every test program does).
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "base/Observer.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "testsupport/TestEnv.h"

namespace testsupport {

// Keeps a copy of every record it is given.
template <class T>
class Recorder : public IUpdate1<T> {
 public:
  void OnUpdate(const T& data) override {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(data);
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
  }
  T At(std::size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.at(i);
  }
  T Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.back();
  }
  bool WaitForCount(std::size_t n) {
    return WaitFor([&] { return Count() >= n; });
  }

 private:
  std::mutex mutex_;
  std::vector<T> records_;
};

// The current program log as text (UTF-16LE with a byte-order mark).
inline std::wstring LogText() {
  return DecodeUtf16Le(ReadFile(std::string(base::testing::ProgramLogPath())));
}

inline int CountInLog(const std::wstring& text) { return CountOf(LogText(), text); }

}  // namespace testsupport
