/*
 * Downloads a URL to a file on a background task and lets requests for the same URL share one
 * transfer. The first request for a URL starts the task; those that come while it runs only join
 * its list of waiters. When the transfer ends, the list is taken out under the mutex and each
 * waiter is called back, after a copy to its own path if that differs.
 */
#include "qtservices/FileDownloader.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "base/TaskManager.h"
#include "common/Strings.h"
#include "network/Http.h"

namespace {

constexpr unsigned int kAttempts = 3;
constexpr unsigned int kTimeLimit = 30;

// Keeps the temporary names of copies running at the same time apart, even for one target.
std::atomic<unsigned int> g_copy_counter{0};

// Puts a copy of `from` at `to` without ever leaving a half-written file there.
bool CopyInto(const std::wstring& from, const std::wstring& to) {
  namespace fs = std::filesystem;
  const std::string source = common::ws2s(from, common::kCodePageAnsi);
  const std::string target = common::ws2s(to, common::kCodePageAnsi);
  const std::string temp = target + ".copy" + std::to_string(g_copy_counter.fetch_add(1)) + ".tmp";
  std::error_code ec;
  if (!fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(temp, ec);
    return false;
  }
  // The temporary file lies beside the target, so the rename stays within one file system and
  // replaces the target in one step.
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

CDownloader::CDownloader() = default;
CDownloader::~CDownloader() = default;

void CDownloader::Execute(const std::wstring& url, const std::wstring& path, const Callback& callback) {
  if (url.empty() || path.empty() || !callback) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = running_.find(url);
    if (it != running_.end()) {
      it->second.push_back(Waiter{path, callback});
      return;
    }
    running_[url].push_back(Waiter{path, callback});
  }
  if (base::TaskManagerInstance().AddTask([this, url, path] { Download(url, path); }) != base::TaskManager::kRefused) {
    return;
  }
  // The task manager is shut down: nobody will download, so nobody waits.
  for (const auto& waiter : TakeWaiters(url)) waiter.callback(false);
}

std::list<CDownloader::Waiter> CDownloader::TakeWaiters(const std::wstring& url) {
  std::list<Waiter> waiters;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = running_.find(url);
  if (it != running_.end()) {
    waiters.swap(it->second);
    running_.erase(it);
  }
  return waiters;
}

void CDownloader::Download(const std::wstring& url, const std::wstring& path) {
  const bool ok = DownloadFileSyncWithRetry(url, path, std::map<std::string, std::string>(), kAttempts, kTimeLimit);
  // Callbacks run here on the task's thread with the mutex free, so one may call Execute again,
  // even for this URL.
  for (const auto& waiter : TakeWaiters(url)) {
    bool result = ok;
    if (ok && waiter.path != path) result = CopyInto(path, waiter.path);
    waiter.callback(result);
  }
}
