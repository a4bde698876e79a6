#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/Export.h"
#include "base/Func.h"

namespace base {

// Runs every closure on a thread of its own; at most `limit` at once (-1: no
// limit), the rest wait and start oldest first as running tasks complete.
// A task whose thread cannot be made tries again after a pause.
// A delayed task waits in one timer queue (one timer thread per manager, made
// on first use), then starts like a task added at that moment.
class FENDREL_EXPORT TaskManager {
 public:
  struct TaskPara {
    unsigned long id;
    Func func;
    TaskManager* manager;
  };

  // Starts a detached thread running `run(para)`; throws std::system_error
  // when no thread can be made.
  using ThreadStarter = void (*)(int (*run)(void*), void* para);

  TaskManager();
  // Tests hand a starter that fails, to see a task wait out the failure.
  FENDREL_NO_EXPORT explicit TaskManager(ThreadStarter starter);
  // Refuses new tasks, drops the waiting ones and waits until every task
  // thread of this manager has let go of it.  The libraries above only
  // borrow TaskManagerInstance.
  FENDREL_NO_EXPORT ~TaskManager();
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  void Initialize(long limit);
  // The task's id, or 0xFFFFFFFF when the manager is revoked.
  unsigned long AddTask(Func func);
  // Starts `func` as a task once `delay` has passed (pass long constants
  // through base::ScaledMs).  The id, kept when the task starts, or kRefused.
  // RevokeTask and RevokeAllTasks drop a pending delayed task at once.
  unsigned long AddDelayedTask(std::chrono::milliseconds delay, Func func);
  // GetTask, RemoveTask and RevokeTask have no caller outside Fendrel.
  FENDREL_NO_EXPORT Func GetTask(unsigned long id);
  FENDREL_NO_EXPORT void RemoveTask(unsigned long id);
  // Drops a waiting task; waits for a running one to finish its closure.
  FENDREL_NO_EXPORT void RevokeTask(unsigned long id);
  // Drops every waiting task and waits for the running closures; with
  // `refuse` later AddTask calls are refused until Initialize.
  void RevokeAllTasks(bool refuse);

  static constexpr unsigned long kRefused = 0xFFFFFFFFul;

 private:
  // How long a task whose thread could not be made waits to try again.
  static constexpr long long kThreadRetryMs = 50;
  struct Running;
  void BeginTask(TaskPara* para);
  void CompleteLocked(unsigned long id);
  static int PerformTask(void* para);
  void WaitForRevoked(const std::map<unsigned long, std::shared_ptr<Running>>& revoked);
  void StartLocked(unsigned long id, Func func);
  // Puts `func` in the timer queue under `id`; false (func untouched) when
  // no timer thread can run it.
  bool DelayLocked(unsigned long id, std::chrono::milliseconds delay, Func& func);
  void RunTimer();

  const ThreadStarter starter_;
  std::mutex mutex_;
  // Waited on with mutex_ only: revokers and the destructor.
  std::condition_variable ended_;
  // Task threads that may still touch this manager.
  long threads_ = 0;
  std::map<unsigned long, Func> waiting_;
  std::map<unsigned long, std::shared_ptr<Running>> running_;
  // Delayed tasks by id, and their due times in order.
  struct Delayed {
    std::chrono::steady_clock::time_point due;
    Func func;
  };
  std::map<unsigned long, Delayed> delayed_;
  std::multimap<std::chrono::steady_clock::time_point, unsigned long> dueOrder_;
  std::condition_variable timerWake_;
  std::thread timer_;
  bool timerStop_ = false;
  unsigned long counter_ = 0;
  long limit_ = 25;
  bool revoked_ = false;
};

FENDREL_EXPORT TaskManager& TaskManagerInstance();

}  // namespace base
