// Settings watchdogs that wait on a test's gate instead of the clock, and their release at the end
// of a test.
#pragma once

#include <gtest/gtest.h>

#include "commands/app_state.h"
#include "fakes/fake_app.h"
#include "fakes/gated_sleeper.h"

namespace nibblet::testing {

// The watchdogs (and shakes) of `app` started from now on sleep on `gate`.
inline void gate_settings_watchdogs(FakeApp& app, const GatedSleeper& gate) {
  app.set_clocks(AppClocks{.sleep = gate.sleeper()});
}

// Lets every watchdog still asleep end without touching anything.
inline void release_settings_watchdogs(FakeApp& app, GatedSleeper& gate) {
  app.app_state().settings->mark_page_ready();
  gate.open();
  EXPECT_TRUE(gate.wait_until_idle());
}

}  // namespace nibblet::testing
