// A sleeper for the shell's short-lived threads that waits for the test instead of the clock: each
// sleep is recorded and blocks until the test lets it pass (one at a time with step(), or all
// from then on with open()).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace nibblet::testing {

class GatedSleeper {
 public:
  GatedSleeper() : shared_(std::make_shared<Shared>()) {}

  // The function to hand to the code under test; it may outlive this object.
  std::function<void(std::chrono::milliseconds)> sleeper() const {
    return [shared = shared_](std::chrono::milliseconds duration) {
      std::unique_lock lock(shared->mutex);
      shared->requested.push_back(duration);
      ++shared->active;
      shared->changed.notify_all();
      shared->changed.wait(lock, [&] { return shared->open || shared->permits > 0; });
      if (!shared->open) --shared->permits;
      --shared->active;
      ++shared->finished;
      shared->changed.notify_all();
    };
  }

  // Waits until `count` sleeps have begun in all; false on time-out.
  bool wait_for_sleeps(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout,
                                     [&] { return shared_->requested.size() >= count; });
  }

  // Lets one sleep end and waits until it has.
  bool step(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(shared_->mutex);
    const size_t target = shared_->finished + 1;
    ++shared_->permits;
    shared_->changed.notify_all();
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->finished >= target; });
  }

  // Every sleep, now and later, ends at once.
  void open() {
    std::lock_guard lock(shared_->mutex);
    shared_->open = true;
    shared_->changed.notify_all();
  }

  // Waits until no sleep is in progress; false on time-out.
  bool wait_until_idle(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->active == 0; });
  }

  std::vector<std::chrono::milliseconds> requested() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->requested;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::chrono::milliseconds> requested;
    size_t active = 0;
    size_t finished = 0;
    size_t permits = 0;
    bool open = false;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace nibblet::testing
