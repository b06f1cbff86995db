/*
 * Queues tasks in a mutex-guarded deque; detached workers, started once by the first spawn, take
 * tasks from it one at a time.
 */
#include "framework/task_pool.h"

#include <cstdio>
#include <exception>
#include <thread>

namespace nibblet::framework {

void TaskPool::spawn(std::function<void()> task) {
  std::call_once(started_, [this] {
    for (unsigned i = 0; i < worker_count_; ++i) std::thread(work, shared_).detach();
  });
  {
    std::lock_guard lock(shared_->lock);
    shared_->tasks.push_back(std::move(task));
  }
  // Each task wakes one waiting worker.
  shared_->ready.notify_one();
}

void TaskPool::work(Shared* shared) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(shared->lock);
      // The predicate covers spurious wakeups and tasks queued before this worker began to wait.
      shared->ready.wait(lock, [shared] { return !shared->tasks.empty(); });
      task = std::move(shared->tasks.front());
      shared->tasks.pop_front();
    }
    // Exceptions are caught so a failing task never ends its worker.
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "task failed\n");
    }
  }
}

}  // namespace nibblet::framework
