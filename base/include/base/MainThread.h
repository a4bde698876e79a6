#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>

#include <boost/function.hpp>

#include "base/Export.h"
#include "base/Func.h"

namespace base {

// Given by the host program: runs a closure on the GUI thread, queued (true)
// or blocking until it has run (false).
typedef boost::function<void(Func, bool)> MainThreadMover;
typedef boost::function<void(void*, void*)> MessageHandler;

// Carries closures to the GUI thread; a closure runs only if its owner is
// still registered when the GUI thread reaches it.  Each registration has its
// own serial, taken by AsyncEmit: a post made while one registration lived is
// never delivered to a later registration at the same address (a post made
// while the address was unregistered goes to the registration found at
// delivery).  Register, Unregister and AsyncEmit may be called from any
// thread.  Only the service drivers post here; the rest of the client posts
// with lumisk::PostToGui.
class FENDREL_EXPORT CMainThreadTaskManager {
 public:
  void Init(const MainThreadMover& mover);
  void Register(void* owner);
  void Unregister(void* owner);
  void AsyncEmit(void* owner, Func func);

 private:
  void MyEmit(void* owner, uint64_t serial, const Func& func);
  bool Check(void* owner, uint64_t serial);
  uint64_t SerialOf(void* owner);

  std::mutex mutex_;
  std::map<void*, uint64_t> owners_;  // owner -> serial of its registration
  uint64_t next_serial_ = 1;
  MainThreadMover mover_;
};

// A message payload handed over with AsyncEmitA's free flag; released with
// the deleter it was made with, after every handler has run.
class FENDREL_EXPORT CMainThreadMessageManager {
 public:
  void Init(const MainThreadMover& mover);
  void Register(int id, const MessageHandler& handler, void* owner);
  void Unregister(int id, void* owner);
  // With `free_b` set the manager owns b and releases it with free() after
  // delivery; prefer AsyncEmitOwned for payloads that have a destructor.
  void AsyncEmitA(int id, void* a, void* b, bool free_b);
  // Like AsyncEmitA with the free flag, but b is released by `deleter`.
  void AsyncEmitOwned(int id, void* a, void* b, boost::function<void(void*)> deleter);
  template <typename T>
  void AsyncEmitObject(int id, void* a, T* b) {
    AsyncEmitOwned(id, a, b, [](void* p) { delete static_cast<T*>(p); });
  }

 private:
  struct Entry {
    void* owner;
    MessageHandler handler;
  };
  typedef boost::function<void(void*)> Deleter;

  void MyEmit(int id, void* a, void* b, const Deleter& deleter);

  std::map<int, std::list<Entry>> handlers_;
  MainThreadMover mover_;
};

FENDREL_EXPORT CMainThreadTaskManager& MainThreadTaskManageInstance();
FENDREL_EXPORT CMainThreadMessageManager& MainThreadMessageManageInstance();
FENDREL_EXPORT void SetMainThreadId(unsigned long id);
// Nothing outside Fendrel asks.
FENDREL_NO_EXPORT bool IsRunInMainThread();
// The kernel id of the calling thread, as the log and SetMainThreadId use it.
FENDREL_EXPORT unsigned long CurrentThreadId();

}  // namespace base
