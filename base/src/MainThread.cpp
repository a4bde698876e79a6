#include "base/MainThread.h"

#include <atomic>
#include <cstdlib>

#include <sys/syscall.h>
#include <unistd.h>

namespace base {

namespace {
std::atomic<unsigned long> g_main_thread_id{0};

void FreeRaw(void* p) { std::free(p); }
}  // namespace

unsigned long CurrentThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

void SetMainThreadId(unsigned long id) { g_main_thread_id.store(id); }

bool IsRunInMainThread() {
  const unsigned long id = g_main_thread_id.load();
  return id != 0 && id == CurrentThreadId();
}

// ---- closures ------------------------------------------------------------

void CMainThreadTaskManager::Init(const MainThreadMover& mover) {
  if (mover) mover_ = mover;
}

void CMainThreadTaskManager::Register(void* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Registering twice keeps the one registration (and its serial).
  owners_.emplace(owner, next_serial_++);
}

void CMainThreadTaskManager::Unregister(void* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  owners_.erase(owner);
}

uint64_t CMainThreadTaskManager::SerialOf(void* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = owners_.find(owner);
  return it == owners_.end() ? 0 : it->second;
}

void CMainThreadTaskManager::AsyncEmit(void* owner, Func func) {
  if (!mover_) return;
  const uint64_t serial = SerialOf(owner);
  mover_([this, owner, serial, func] { MyEmit(owner, serial, func); }, true);
}

void CMainThreadTaskManager::MyEmit(void* owner, uint64_t serial, const Func& func) {
  // Checked, then run outside the lock: the closure may register or post.
  if (Check(owner, serial) && func) func();
}

// Serial 0: the post was made while the address was unregistered.
bool CMainThreadTaskManager::Check(void* owner, uint64_t serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = owners_.find(owner);
  return it != owners_.end() && (serial == 0 || it->second == serial);
}

// ---- messages ------------------------------------------------------------

void CMainThreadMessageManager::Init(const MainThreadMover& mover) {
  if (mover) mover_ = mover;
}

void CMainThreadMessageManager::Register(int id, const MessageHandler& handler, void* owner) {
  handlers_[id].push_back(Entry{owner, handler});
}

void CMainThreadMessageManager::Unregister(int id, void* owner) {
  auto it = handlers_.find(id);
  if (it == handlers_.end()) return;
  for (auto entry = it->second.begin(); entry != it->second.end(); ++entry) {
    if (entry->owner == owner) {
      it->second.erase(entry);
      return;
    }
  }
}

void CMainThreadMessageManager::AsyncEmitA(int id, void* a, void* b, bool free_b) {
  AsyncEmitOwned(id, a, b, free_b ? Deleter(&FreeRaw) : Deleter());
}

void CMainThreadMessageManager::AsyncEmitOwned(int id, void* a, void* b, boost::function<void(void*)> deleter) {
  // Without a mover the post is dropped and the payload stays with the sender.
  if (!mover_) return;
  mover_([this, id, a, b, deleter] { MyEmit(id, a, b, deleter); }, true);
}

// Calls the handlers of the id, then releases b when the post owns it.
void CMainThreadMessageManager::MyEmit(int id, void* a, void* b, const Deleter& deleter) {
  auto it = handlers_.find(id);
  if (it != handlers_.end()) {
    // Copy: a handler may register or unregister while we walk the list.
    const std::list<Entry> entries = it->second;
    for (const Entry& entry : entries) {
      if (entry.handler) entry.handler(a, b);
    }
  }
  if (deleter && b) deleter(b);
}

CMainThreadTaskManager& MainThreadTaskManageInstance() {
  static CMainThreadTaskManager* instance = new CMainThreadTaskManager;
  return *instance;
}

CMainThreadMessageManager& MainThreadMessageManageInstance() {
  static CMainThreadMessageManager* instance = new CMainThreadMessageManager;
  return *instance;
}

}  // namespace base
