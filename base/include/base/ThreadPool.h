#pragma once

#include <atomic>
#include <list>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "base/Export.h"
#include "base/Func.h"

namespace base {

// A fixed set of workers taking closures first in first out.  Nothing of
// the system uses a pool (all work goes through the task manager): the class
// stays inside Fendrel.
class CThreadPool {
 public:
  CThreadPool() = default;
  // Uninit: no worker outlives the pool.
  ~CThreadPool();
  CThreadPool(const CThreadPool&) = delete;
  CThreadPool& operator=(const CThreadPool&) = delete;

  // Starts `workers` threads on the first call only; always true.
  bool Init(int workers);
  void AddTask(const Func& func);
  void ClearTask();
  // Drops the waiting closures, stops the workers and waits for them.
  void Uninit();

 private:
  void Run();

  boost::mutex mutex_;
  boost::condition_variable wake_;
  std::list<Func> tasks_;
  boost::thread_group workers_;
  std::atomic<int> init_count_{0};
};

CThreadPool& TaskPoolInstance();

}  // namespace base
