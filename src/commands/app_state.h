// The program's managed state: the configuration file's path, the live configuration and the
// click-through flag as applied to the pet window, each value behind its own lock; and the parts
// that keep state of their own while the program runs (the activity state machine, the settings
// window's opener, the nudge and the quit). Tests build one per fake application.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "app/sleeper.h"
#include "commands/quit.h"
#include "commands/settings_window.h"
#include "commands/window_nudge.h"
#include "config/app_config.h"
#include "state_machine/state_machine.h"

namespace nibblet {

// How the running parts tell and wait for time; tests hand in their own.
struct AppClocks {
  MonotonicClock clock = std::chrono::steady_clock::now;
  Sleeper sleep = real_sleep;
};

struct AppState {
  AppState(std::filesystem::path path, AppConfig initial, const AppClocks& clocks = {})
      : config_path(std::move(path)),
        config(initial),
        click_through_flag(initial.click_through),
        state_machine(std::make_shared<StateMachine>(clocks.clock, clocks.sleep)),
        settings(std::make_shared<SettingsOpener>(clocks.sleep)),
        nudge(std::make_shared<WindowNudge>(clocks.sleep)),
        quit(std::make_shared<QuitHandover>(clocks.sleep)) {}

  const std::filesystem::path config_path;

  std::mutex config_lock;
  AppConfig config;

  std::mutex click_through_lock;
  bool click_through_flag;

  const std::shared_ptr<StateMachine> state_machine;
  const std::shared_ptr<SettingsOpener> settings;
  const std::shared_ptr<WindowNudge> nudge;
  const std::shared_ptr<QuitHandover> quit;

  AppConfig config_copy() {
    std::lock_guard lock(config_lock);
    return config;
  }
  bool click_through() {
    std::lock_guard lock(click_through_lock);
    return click_through_flag;
  }
};

}  // namespace nibblet
