// The program's managed state: the configuration file's path, the live configuration and the
// click-through flag as applied to the pet window, each value behind its own lock.
#pragma once

#include <filesystem>
#include <mutex>

#include "config/app_config.h"

namespace nibblet {

struct AppState {
  AppState(std::filesystem::path path, AppConfig initial)
      : config_path(std::move(path)), config(initial), click_through_flag(initial.click_through) {}

  const std::filesystem::path config_path;

  std::mutex config_lock;
  AppConfig config;

  std::mutex click_through_lock;
  bool click_through_flag;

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
