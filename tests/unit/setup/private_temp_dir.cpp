// The debug log goes to a temporary folder of this test binary's own, removed when it ends.
#include <filesystem>
#include <system_error>

#include "fakes/debug_log_reader.h"

namespace {

struct PrivateTempDir {
  std::filesystem::path path = nibblet::testing::use_private_temp_dir();
  ~PrivateTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const PrivateTempDir kPrivateTempDir;

}  // namespace
