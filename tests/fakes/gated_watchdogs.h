// Settings watchdogs that wait on a test's gate instead of the clock, and their release at the end
// of a test so that none acts on a later one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/settings_window.h"
#include "fakes/gated_sleeper.h"

namespace nibblet::testing {

// Watchdogs started from now on sleep on `gate`.
inline void gate_settings_watchdogs(const GatedSleeper& gate) {
  set_settings_watchdog_sleeper(gate.sleeper());
}

// Lets every watchdog still asleep end without touching anything and restores the real clock.
inline void release_settings_watchdogs(GatedSleeper& gate) {
  settings_page_ready.store(true);
  gate.open();
  set_settings_watchdog_sleeper(real_sleep);
  EXPECT_TRUE(gate.wait_until_idle());
  // A woken watchdog still reads the flag once before it ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace nibblet::testing
