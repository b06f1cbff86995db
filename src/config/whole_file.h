// Writing a file's whole content in one go.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/result.h"

namespace nibblet {

// Creates the file or replaces its content with `bytes`; yields the system's error text on failure.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace nibblet
