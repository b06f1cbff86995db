// A fresh temporary folder for each test of the debug files (the log, the frame dump and its status
// file): TMPDIR points at it while the test runs. With the helpers those tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace nibblet::testing {

// Points TMPDIR at a fresh folder for each test.
class DebugFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    std::random_device random;
    dir_ =
        std::filesystem::temp_directory_path() / ("nibblet-debug-test-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool no_files() const { return std::filesystem::is_empty(dir_); }

  std::filesystem::path dir_;
  std::optional<std::string> old_tmpdir_;
};

// The precise system time: time() may read a coarser clock that lags it by a few milliseconds.
inline uint64_t now_seconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// The permission bits of the file at `path`, in octal ("600").
inline std::string mode_of(const std::filesystem::path& path) {
  std::ostringstream text;
  text << std::oct << static_cast<int>(std::filesystem::status(path).permissions());
  return text.str();
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace nibblet::testing
