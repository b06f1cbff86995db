// Where the running program's executable lies.
#pragma once

#include <filesystem>

#include "app/result.h"

namespace nibblet::platform {

// The absolute path of the running executable, or the system's error.
Result<std::filesystem::path> executable_path();

}  // namespace nibblet::platform
