#include "base/ThreadPool.h"

namespace base {

// The workers capture `this`: they are stopped and joined before the
// members they use go away.
CThreadPool::~CThreadPool() { Uninit(); }

bool CThreadPool::Init(int workers) {
  // Counted per pool, so each pool gets its workers on its own first Init.
  if (init_count_.fetch_add(1) + 1 != 1) return true;
  for (int i = 0; i < workers; ++i) workers_.create_thread([this] { Run(); });
  return true;
}

void CThreadPool::AddTask(const Func& func) {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    tasks_.push_back(func);
  }
  wake_.notify_all();
}

void CThreadPool::ClearTask() {
  std::list<Func> dropped;
  boost::lock_guard<boost::mutex> lock(mutex_);
  dropped.swap(tasks_);
}

void CThreadPool::Uninit() {
  ClearTask();
  workers_.interrupt_all();
  workers_.join_all();
}

void CThreadPool::Run() {
  for (;;) {
    boost::this_thread::interruption_point();
    Func task;
    {
      boost::unique_lock<boost::mutex> lock(mutex_);
      while (tasks_.empty()) wake_.wait(lock);
      task.swap(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

CThreadPool& TaskPoolInstance() {
  static CThreadPool* instance = new CThreadPool;
  return *instance;
}

}  // namespace base
