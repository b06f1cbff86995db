// Gives a test binary a temporary folder of its own, so the debug log it reads holds only its own
// lines, and reads that log back without the time stamps.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nibblet::testing {

// Points TMPDIR at a new folder. Call it once, before any thread starts (a namespace-scope
// initializer of the test binary does).
inline std::filesystem::path use_private_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nibblet-test-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  if (!made) std::abort();
  setenv("TMPDIR", made, 1);
  return made;
}

inline std::filesystem::path debug_log_path() {
  const char* folder = std::getenv("TMPDIR");
  return std::filesystem::path(folder ? folder : "/tmp") / "nibblet_debug.log";
}

inline void clear_debug_log() {
  std::error_code ignored;
  std::filesystem::remove(debug_log_path(), ignored);
}

// The log's lines with the "[<seconds>] " prefix taken off (lines without it are kept whole).
inline std::vector<std::string> debug_log_lines() {
  std::ifstream file(debug_log_path(), std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.front() == '[') {
      if (auto close = line.find("] "); close != std::string::npos) line.erase(0, close + 2);
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace nibblet::testing
