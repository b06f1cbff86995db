// Runs work on the thread of the GTK main loop. Work posted from other threads runs in the order in
// which it was posted; on the main thread itself it runs at once.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace nibblet::framework::main_thread {

// Marks the calling thread as the main thread (the one that initialised GTK and runs the loop).
void bind_current();
bool is_current();

// Queues the task for the main loop (also when called on the main thread).
void post(std::function<void()> task);

// On the main thread: runs the task now. Elsewhere: queues it and returns.
void run_or_post(std::function<void()> task);

// On the main thread: runs the function now. Elsewhere: queues it and waits for its result.
template <class F>
auto call(F&& function) -> std::invoke_result_t<F> {
  using T = std::invoke_result_t<F>;
  if (is_current()) return function();
  std::promise<T> promise;
  std::future<T> result = promise.get_future();
  post([&promise, &function] {
    if constexpr (std::is_void_v<T>) {
      function();
      promise.set_value();
    } else {
      promise.set_value(function());
    }
  });
  return result.get();
}

}  // namespace nibblet::framework::main_thread
