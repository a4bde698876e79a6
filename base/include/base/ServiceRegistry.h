#pragma once
// The service objects of one library, behind its factories.
//
// One slot per service (a keyed slot holds a family, e.g. one ranking per
// type), each with a lock of its own: a constructor may reach another
// factory while its own slot is being filled.  An object is made on first
// use; TearDown stops every object that has a quiesce step, then deletes them
// in slot order (keys ascending), each slot emptied before its object goes
// and its object deleted only once no call holds it (Hold).
// From the start of the teardown the registry is closed: nothing is made any
// more, so a late reply cannot bring a service back; an object not yet
// deleted is still found (a destructor reaching a later service).  After the
// teardown every factory answers null.  Only tests open it again
// (base/TestHooks.h).
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/Export.h"

namespace base {

// The closed state of one registry and its one log line.
class FENDREL_EXPORT ServiceRegistryGate {
 public:
  explicit ServiceRegistryGate(const wchar_t* name);
  // A library's registry lives to the end of the process; only Fendrel's
  // tests make and drop one.
  FENDREL_NO_EXPORT ~ServiceRegistryGate();
  ServiceRegistryGate(const ServiceRegistryGate&) = delete;
  ServiceRegistryGate& operator=(const ServiceRegistryGate&) = delete;

  bool IsClosed() const { return closed_.load(); }
  void Close() { closed_.store(true); }
  void Open();
  // Logs, once per closing, that a service was asked for after teardown.
  void Refused();
  // Logs that the teardown waits for calls that hold a service.
  void Waiting();

 private:
  const wchar_t* const name_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> logged_{false};
};

template <class Slot, int kSlots = static_cast<int>(Slot::Count)>
class ServiceRegistry {
  struct Cell;

 public:
  typedef void (*Action)(void* object);

  explicit ServiceRegistry(const wchar_t* name) : gate_(name) {}
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;

  // The object of `slot` under `key`, made by make() (an Impl*, may be null)
  // when there is none; quiesce(object) runs before the teardown deletes
  // anything.  Null once closed and the slot is empty.
  template <class Impl, class Make>
  Impl* Acquire(Slot slot, int key, Make&& make, Action quiesce = nullptr) {
    Cell& cell = cells_[Index(slot)];
    std::lock_guard<std::mutex> lock(cell.mutex);
    return FindOrMake<Impl>(cell, key, make, quiesce);
  }

  template <class Impl>
  Impl* Acquire(Slot slot) {
    return Acquire<Impl>(slot, 0, [] { return new Impl; });
  }

  // A slot's object held for the length of a call from another thread: the
  // teardown deletes it only once every Held of it has gone.  Hold it for a
  // call that returns soon, never across a download or a wait.
  template <class Impl>
  class Held {
   public:
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      if (cell_) cell_->Release();
    }
    explicit operator bool() const { return object_ != nullptr; }
    Impl* operator->() const { return object_; }
    Impl* get() const { return object_; }

   private:
    friend class ServiceRegistry;
    Held(Impl* object, Cell* cell) : object_(object), cell_(object ? cell : nullptr) {}
    Impl* const object_;
    Cell* const cell_;
  };

  // The object Acquire<Impl>(slot) answers, held; empty (false) when that is
  // null.
  template <class Impl>
  Held<Impl> Hold(Slot slot) {
    Cell& cell = cells_[Index(slot)];
    std::lock_guard<std::mutex> lock(cell.mutex);
    Impl* object = FindOrMake<Impl>(cell, 0, [] { return new Impl; }, nullptr);
    if (object) ++cell.holds;
    return Held<Impl>(object, &cell);
  }

  // fn(object) under the slot's lock when the slot holds one, so the object
  // cannot be deleted meanwhile; nothing is made.
  template <class Impl, class F>
  bool WithExisting(Slot slot, F&& fn, int key = 0) {
    Cell& cell = cells_[Index(slot)];
    std::lock_guard<std::mutex> lock(cell.mutex);
    auto it = cell.entries.find(key);
    if (it == cell.entries.end()) return false;
    fn(static_cast<Impl*>(it->second.object));
    return true;
  }

  bool Exists(Slot slot, int key = 0) {
    Cell& cell = cells_[Index(slot)];
    std::lock_guard<std::mutex> lock(cell.mutex);
    return cell.entries.count(key) != 0;
  }

  bool IsClosed() const { return gate_.IsClosed(); }

  // Closes the registry, quiesces every object, then deletes them in order,
  // each slot's once its holds are gone.  No lock is held while an object is
  // quiesced, waited for or deleted.
  void TearDown() {
    gate_.Close();
    for (Cell& cell : cells_) {
      std::vector<Entry> running;
      {
        std::lock_guard<std::mutex> lock(cell.mutex);
        for (const auto& entry : cell.entries)
          if (entry.second.quiesce) running.push_back(entry.second);
      }
      for (const Entry& entry : running) entry.quiesce(entry.object);
    }
    for (Cell& cell : cells_) {
      std::map<int, Entry> entries;
      {
        std::unique_lock<std::mutex> lock(cell.mutex);
        entries.swap(cell.entries);
        // Emptied and closed, the slot gives out no new hold.
        if (cell.holds != 0) gate_.Waiting();
        cell.released.wait(lock, [&cell] { return cell.holds == 0; });
      }
      for (auto& entry : entries) entry.second.destroy(entry.second.object);
    }
  }

  // For tests: the registry makes objects again (after a teardown).
  void Reopen() { gate_.Open(); }

 private:
  struct Entry {
    void* object = nullptr;
    Action destroy = nullptr;
    Action quiesce = nullptr;
  };
  struct Cell {
    std::mutex mutex;
    std::map<int, Entry> entries;
    int holds = 0;  // Held objects of this slot
    std::condition_variable released;
    void Release() {
      std::lock_guard<std::mutex> lock(mutex);
      if (--holds == 0) released.notify_all();
    }
  };

  static int Index(Slot slot) { return static_cast<int>(slot); }

  // The object under `key`, made when there is none and the registry is
  // open; the cell's lock is held.
  template <class Impl, class Make>
  Impl* FindOrMake(Cell& cell, int key, Make&& make, Action quiesce) {
    auto it = cell.entries.find(key);
    if (it != cell.entries.end()) return static_cast<Impl*>(it->second.object);
    if (gate_.IsClosed()) {
      gate_.Refused();
      return nullptr;
    }
    Impl* object = make();
    if (!object) return nullptr;
    Entry entry;
    entry.object = static_cast<void*>(object);
    entry.destroy = [](void* p) { delete static_cast<Impl*>(p); };
    entry.quiesce = quiesce;
    cell.entries.emplace(key, entry);
    return object;
  }

  Cell cells_[kSlots];
  ServiceRegistryGate gate_;
};

}  // namespace base
