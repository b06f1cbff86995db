// Included once by a test binary: points TMPDIR at a folder of that binary's own before any test
// runs (so the debug log it reads holds only its own lines), and removes the folder at the end.
#pragma once

#include <filesystem>
#include <system_error>

#include "fakes/debug_log_reader.h"

namespace nibblet::testing {

struct PrivateTempDir {
  std::filesystem::path path = use_private_temp_dir();
  ~PrivateTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

inline const PrivateTempDir kPrivateTempDir;

}  // namespace nibblet::testing
