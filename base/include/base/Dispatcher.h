#pragma once

#include <map>
#include <memory>
#include <mutex>

#include <boost/function.hpp>

#include "base/Export.h"
#include "base/Message.h"

namespace base {

// Routes a message synchronously, on the sender's thread, to every callback
// registered for its type id; unhandled messages go to the default handler.
class FENDREL_EXPORT CDispatcherManager {
 public:
  CDispatcherManager();
  CDispatcherManager(const CDispatcherManager&) = delete;
  CDispatcherManager& operator=(const CDispatcherManager&) = delete;

  template <typename T>
  void Register(const boost::function<void(T*)>& handler, void* owner) {
    std::shared_ptr<Callback> callback = std::make_shared<CallbackT<T>>(handler);
    int type;
    {
      T probe;
      type = probe.GetType();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_[type].emplace(owner, callback);
  }

  void Unregister(int type, void* owner);
  // Receivers unregister with their owner; nothing outside Fendrel clears.
  FENDREL_NO_EXPORT void Clear();
  void onMessage(Message* message) const;

 private:
  typedef std::multimap<void*, std::shared_ptr<Callback>> Callbacks;
  bool StillRegistered(int type, void* owner, const std::shared_ptr<Callback>& callback) const;

  std::map<int, Callbacks> callbacks_;
  boost::function<void(Message*)> default_handler_;
  mutable std::mutex mutex_;
};

FENDREL_EXPORT CDispatcherManager& DispatcherInstance();

}  // namespace base
