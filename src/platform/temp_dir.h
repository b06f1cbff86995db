// The user's temporary folder, as the system reports it.
#pragma once

#include <filesystem>

namespace nibblet::platform {

// The temporary folder; may name a folder that does not exist.
std::filesystem::path temp_dir();

}  // namespace nibblet::platform
