// Temporary folders for the command tests, and a private TMPDIR for the debug log.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace nibblet::testing {

inline std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nibblet-cmd-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

}  // namespace nibblet::testing
