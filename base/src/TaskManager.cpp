#include "base/TaskManager.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "base/TimeScale.h"

namespace base {

namespace {

void StartDetached(int (*run)(void*), void* para) { std::thread(run, para).detach(); }

}  // namespace

// The handle of a running task.  Threads are detached; a revoked task tells
// its waiter through `ended` once its closure has returned and been released.
struct TaskManager::Running {
  bool revoked = false;
  bool ended = false;
};

TaskManager::TaskManager() : TaskManager(&StartDetached) {}

TaskManager::TaskManager(ThreadStarter starter) : starter_(starter ? starter : &StartDetached) {}

TaskManager::~TaskManager() {
  std::map<unsigned long, Func> waiting;
  std::map<unsigned long, Delayed> delayed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    revoked_ = true;
    timerStop_ = true;
    waiting.swap(waiting_);
    delayed.swap(delayed_);
    dueOrder_.clear();
  }
  timerWake_.notify_all();
  if (timer_.joinable()) timer_.join();
  // Outside the lock: a closure's destructor may add tasks (refused now).
  waiting.clear();
  delayed.clear();
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return threads_ == 0; });
}

void TaskManager::Initialize(long limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = limit;
  revoked_ = false;
}

unsigned long TaskManager::AddTask(Func func) {
  unsigned long result = kRefused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!revoked_) {
      result = ++counter_;
      StartLocked(result, func);
    }
  }
  // `func` (and a refused closure) is released here, outside the lock.
  return result;
}

void TaskManager::StartLocked(unsigned long id, Func func) {
  if (limit_ == -1 || limit_ > static_cast<long>(running_.size())) {
    BeginTask(new TaskPara{id, std::move(func), this});
  } else {
    waiting_.emplace(id, std::move(func));
  }
}

unsigned long TaskManager::AddDelayedTask(std::chrono::milliseconds delay, Func func) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (revoked_) return kRefused;
  const unsigned long id = counter_ + 1;
  if (!DelayLocked(id, std::max(delay, std::chrono::milliseconds(0)), func)) return kRefused;
  counter_ = id;
  return id;
}

bool TaskManager::DelayLocked(unsigned long id, std::chrono::milliseconds delay, Func& func) {
  if (timerStop_) return false;
  if (!timer_.joinable()) {
    try {
      timer_ = std::thread(&TaskManager::RunTimer, this);
    } catch (const std::system_error&) {
      return false;
    }
  }
  const auto due = std::chrono::steady_clock::now() + delay;
  delayed_.emplace(id, Delayed{due, std::move(func)});
  dueOrder_.emplace(due, id);
  timerWake_.notify_all();
  return true;
}

// The timer thread: starts each delayed task when it falls due.  It never
// runs a closure itself, so revoking never waits for it.
void TaskManager::RunTimer() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!timerStop_) {
    if (dueOrder_.empty()) {
      timerWake_.wait(lock);
      continue;
    }
    const auto first = dueOrder_.begin();
    const auto due = first->first;  // a copy: the entry may go while we wait
    if (std::chrono::steady_clock::now() < due) {
      timerWake_.wait_until(lock, due);
      continue;
    }
    const unsigned long id = first->second;
    dueOrder_.erase(first);
    auto it = delayed_.find(id);
    if (it == delayed_.end()) continue;  // revoked meanwhile
    Func func = std::move(it->second.func);
    delayed_.erase(it);
    StartLocked(id, std::move(func));
  }
}

void TaskManager::BeginTask(TaskPara* para) {
  const unsigned long id = para->id;
  running_[id] = std::make_shared<Running>();
  try {
    starter_(&TaskManager::PerformTask, static_cast<void*>(para));
    ++threads_;
  } catch (const std::system_error&) {
    // No thread: the task must not hold a slot, and no completion may come to
    // start it, so it tries again after a pause (waiting only where no timer
    // can run either).
    running_.erase(id);
    if (!DelayLocked(id, ScaledMs(kThreadRetryMs), para->func)) waiting_.emplace(id, std::move(para->func));
    delete para;
  }
}

int TaskManager::PerformTask(void* raw) {
  auto* para = static_cast<TaskPara*>(raw);
  if (!para) return 1;
  para->func();

  TaskManager* manager = para->manager;
  std::shared_ptr<Running> running;
  {
    std::lock_guard<std::mutex> lock(manager->mutex_);
    auto it = manager->running_.find(para->id);
    if (it != manager->running_.end()) running = it->second;
    // A revoked task ends without the completion step; its revoker cleans up.
    if (!running || !running->revoked) manager->CompleteLocked(para->id);
  }
  // The closure and what it holds go only after the next task has started.
  delete para;
  // The last touch of the manager: notified under the lock, so a destructor
  // woken by it cannot free the manager before this thread lets go.
  std::lock_guard<std::mutex> lock(manager->mutex_);
  if (running && running->revoked) running->ended = true;
  --manager->threads_;
  manager->ended_.notify_all();
  return 1;
}

// Forgets the running task and starts the oldest waiting one, whatever the
// limit is now: each completion frees one slot.
void TaskManager::CompleteLocked(unsigned long id) {
  running_.erase(id);
  if (waiting_.empty()) return;
  auto first = waiting_.begin();
  TaskPara* next = new TaskPara{first->first, std::move(first->second), this};
  waiting_.erase(first);
  BeginTask(next);
}

Func TaskManager::GetTask(unsigned long id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = waiting_.find(id);
  return it == waiting_.end() ? Func() : it->second;
}

void TaskManager::RemoveTask(unsigned long id) {
  Func dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = waiting_.find(id);
  if (it != waiting_.end()) {
    dropped.swap(it->second);
    waiting_.erase(it);
  }
}

void TaskManager::WaitForRevoked(const std::map<unsigned long, std::shared_ptr<Running>>& revoked) {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [&] {
    for (const auto& entry : revoked) {
      if (!entry.second->ended) return false;
    }
    return true;
  });
  for (const auto& entry : revoked) {
    auto it = running_.find(entry.first);
    if (it != running_.end() && it->second == entry.second) running_.erase(it);
  }
}

void TaskManager::RevokeTask(unsigned long id) {
  Func dropped;
  Func droppedDelayed;
  std::map<unsigned long, std::shared_ptr<Running>> revoked;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto waiting = waiting_.find(id);
    if (waiting != waiting_.end()) {
      dropped.swap(waiting->second);
      waiting_.erase(waiting);
    }
    auto delayed = delayed_.find(id);
    if (delayed != delayed_.end()) {
      droppedDelayed.swap(delayed->second.func);
      delayed_.erase(delayed);  // its entry in dueOrder_ is skipped when due
    }
    auto running = running_.find(id);
    if (running != running_.end()) {
      running->second->revoked = true;
      revoked.insert(*running);
    }
  }
  dropped.clear();
  droppedDelayed.clear();
  if (!revoked.empty()) WaitForRevoked(revoked);
}

void TaskManager::RevokeAllTasks(bool refuse) {
  std::map<unsigned long, Func> dropped;
  std::map<unsigned long, Delayed> droppedDelayed;
  std::map<unsigned long, std::shared_ptr<Running>> revoked;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(waiting_);
    droppedDelayed.swap(delayed_);
    dueOrder_.clear();
    revoked_ = refuse;
    for (auto& entry : running_) {
      entry.second->revoked = true;
      revoked.insert(entry);
    }
  }
  // Released outside the lock: a closure's destructor may add tasks.
  dropped.clear();
  droppedDelayed.clear();
  if (!revoked.empty()) WaitForRevoked(revoked);
}

TaskManager& TaskManagerInstance() {
  // Never destroyed: detached task threads may still finish while the
  // process exits, and must not find the manager gone.
  static TaskManager* instance = new TaskManager;
  return *instance;
}

}  // namespace base
