// How the short-lived threads of the shell wait. Tests hand in their own to step through time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace nibblet {

using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline void real_sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace nibblet
