/*
 * Delivers a message to the callbacks registered for its type, or to a default handler when the
 * type has none. Delivery copies the targets under the mutex and invokes them after releasing it,
 * so a callback may register or unregister. Each target is looked up again just before its call.
 */
#include "base/Dispatcher.h"

#include <vector>

namespace base {

namespace {
void CallOnUnhandled(Message* message) {
  if (message) message->OnUnhandled();
}
}  // namespace

CDispatcherManager::CDispatcherManager() : default_handler_(&CallOnUnhandled) {}

void CDispatcherManager::Unregister(int type, void* owner) {
  // Declared before the lock, so destroyed after it is released: a callback's destructor may call
  // back into this manager without deadlock.
  std::vector<std::shared_ptr<Callback>> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = callbacks_.find(type);
  if (it == callbacks_.end()) return;
  auto range = it->second.equal_range(owner);
  for (auto entry = range.first; entry != range.second; ++entry) dropped.push_back(entry->second);
  it->second.erase(range.first, range.second);
  if (it->second.empty()) callbacks_.erase(it);
}

void CDispatcherManager::Clear() {
  std::map<int, Callbacks> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(callbacks_);
}

bool CDispatcherManager::StillRegistered(int type, void* owner, const std::shared_ptr<Callback>& callback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = callbacks_.find(type);
  if (it == callbacks_.end()) return false;
  const auto range = it->second.equal_range(owner);
  for (auto entry = range.first; entry != range.second; ++entry) {
    // Compares identity, so a callback registered anew for the same owner does not pass for the
    // copied one.
    if (entry->second == callback) return true;
  }
  return false;
}

void CDispatcherManager::onMessage(Message* message) const {
  if (!message) return;
  const int type = message->GetType();
  std::vector<std::pair<void*, std::shared_ptr<Callback>>> targets;
  boost::function<void(Message*)> fallback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = callbacks_.find(type);
    if (it != callbacks_.end()) targets.assign(it->second.begin(), it->second.end());
    fallback = default_handler_;
  }
  // Decided once: targets removed during delivery do not bring in the fallback.
  if (targets.empty()) {
    if (fallback) fallback(message);
    return;
  }
  // A callback removed by an earlier one of this delivery is skipped.
  for (const auto& target : targets) {
    if (StillRegistered(type, target.first, target.second)) target.second->Invoke(message);
  }
}

CDispatcherManager& DispatcherInstance() {
  // Never deleted, so it stays usable during static destruction.
  static CDispatcherManager* instance = new CDispatcherManager;
  return *instance;
}

}  // namespace base
