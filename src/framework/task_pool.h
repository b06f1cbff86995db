// A fixed pool of worker threads for the asynchronous work of commands. The workers start with
// the first task and live until the process ends.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace nibblet::framework {

class TaskPool {
 public:
  explicit TaskPool(unsigned workers = 4) : worker_count_(workers) {}
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task);

 private:
  struct Shared {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
  };
  static void work(Shared* shared);

  const unsigned worker_count_;
  std::once_flag started_;
  // Never freed: detached workers may still use it while the process ends.
  Shared* shared_ = new Shared;
};

}  // namespace nibblet::framework
