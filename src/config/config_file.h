// Where config.json lives, loading it once at start-up and saving the whole record.
#pragma once

#include <filesystem>
#include <optional>

#include "config/app_config.h"
#include "app/result.h"

namespace nibblet {

struct LoadedConfig {
  AppConfig config;
  std::filesystem::path path;
};

// The file's path: config.json beside the executable when it opens for reading; else
// <user config home>/Nibblet/config.json; else config.json in the working directory.
std::filesystem::path choose_config_path(const Result<std::filesystem::path>& executable,
                                         const std::optional<std::filesystem::path>& config_home);

// Chooses the path from the platform's answers and loads it. Never fails: a missing, unreadable
// or invalid file gives the defaults, which are written back.
LoadedConfig load_config();

// Loads the file at `path`; a file that exists but cannot be read as a configuration is kept as
// `<name>.bak` beside it before the defaults replace it.
AppConfig load_config_from(const std::filesystem::path& path);

// Writes the record's file form to `path`, creating missing folders. The new content replaces
// the old one whole (a temporary file renamed over it), and saves from different threads do not
// interleave. Yields the system's error text on failure; the old file is then left as it was.
Status save_config(const AppConfig& config, const std::filesystem::path& path);

}  // namespace nibblet
