// Where config.json lives, loading it once at start-up and saving the whole record.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/result.h"
#include "config/app_config.h"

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

// Larger files are not read: a real configuration is a few hundred bytes.
inline constexpr size_t kMaxConfigBytes = 1024 * 1024;

// Loads the file at `path`, read only when it is a regular file of at most kMaxConfigBytes,
// with ranged values brought into range. What lies there but cannot be read as a configuration
// (a folder, FIFO or device too) is kept as `<name>.bak` beside it before the defaults replace
// it. A temporary file left by an interrupted save is removed first.
AppConfig load_config_from(const std::filesystem::path& path);

// Writes the record's file form to `path`, creating missing folders. The new content replaces
// the old one whole (a temporary file, synced to disk, renamed over it; where the folder refuses
// new files, the file is rewritten in place), and saves from different threads do not
// interleave. Refuses a path that names anything but a regular file or nothing. Yields the
// system's error text on failure; the old file is then left as it was.
Status save_config(const AppConfig& config, const std::filesystem::path& path);

// Runs `step` while no save is under way and none can start: the program's exit runs here, so
// that it never cuts a save short.
void run_between_saves(const std::function<void()>& step);

}  // namespace nibblet
