// The `nudge_window` command: the pet window shakes sideways for about a quarter of a second.
#pragma once

#include <atomic>

#include "app/sleeper.h"
#include "framework/app_handle.h"

namespace nibblet {

// True from the moment a shake is accepted until its thread has put the window back.
extern std::atomic<bool> nudge_in_progress;

inline constexpr int kNudgeMoves = 6;
inline constexpr int32_t kNudgeOffset = 5;  // physical pixels
inline constexpr std::chrono::milliseconds kNudgePause{45};

// Starts one shake on a thread of its own unless one is running; returns at once.
void nudge_window(framework::AppHandle& app, Sleeper sleep = real_sleep);

// The shake's thread body: six moves around the starting position, then back to it.
void nudge_thread(framework::WindowPtr window, const Sleeper& sleep);

}  // namespace nibblet
