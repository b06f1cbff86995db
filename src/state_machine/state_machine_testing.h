// Seams for tests of the state machine: a fake monotonic clock, one tick on demand and a reset of
// the process-wide values. The program itself never calls these.
#pragma once

#include <chrono>

#include "framework/app_handle.h"

namespace nibblet::state_machine_testing {

using MonotonicNow = std::chrono::steady_clock::time_point (*)();

// Replaces the monotonic clock; nullptr restores the real one.
void set_monotonic_clock(MonotonicNow now);

// Forgets the state (back to "none"), the last-input time (set again on next use) and the tick
// count. The handle slot stays as it is: it is filled once per process.
void reset();

// Fills the handle slot without starting the ticker (first call wins, as in start_state_machine).
void fill_app_handle_cell(framework::AppHandlePtr app);

// The work of one tick after its sleep; `save_position` stands in for the position saver.
// Answers whether the tick was counted (the handle slot was filled).
bool tick(void (*save_position)(framework::AppHandle& app));

}  // namespace nibblet::state_machine_testing
