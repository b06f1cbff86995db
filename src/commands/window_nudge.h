// The `nudge_window` command: the pet window shakes sideways for about a quarter of a second.
#pragma once

#include <atomic>
#include <memory>

#include "app/sleeper.h"
#include "framework/app_handle.h"

namespace nibblet {

inline constexpr int kNudgeMoves = 6;
inline constexpr int32_t kNudgeOffset = 5;  // physical pixels
inline constexpr std::chrono::milliseconds kNudgePause{45};

// One shake at a time. Owned by the application state; a running shake shares it.
class WindowNudge : public std::enable_shared_from_this<WindowNudge> {
 public:
  explicit WindowNudge(Sleeper sleep = real_sleep);

  // Starts one shake of the pet window on a thread of its own unless one is running; returns at
  // once.
  void start(framework::AppHandle& app);

  // True from the moment a shake is accepted until its thread has put the window back.
  bool in_progress() const { return in_progress_.load(); }

  // The shake's thread body: six moves around the starting position, then back to it.
  void shake(const framework::WindowPtr& window);

 private:
  std::atomic<bool> in_progress_{false};
  const Sleeper sleep_;
};

// The application's nudge (from its state) shakes the pet window.
void nudge_window(framework::AppHandle& app);

}  // namespace nibblet
