// Appending to a file in one write, as the debug log needs.
#pragma once

#include <filesystem>
#include <string_view>

namespace nibblet::platform {

// Opens the file for appending (creating it; other openers may read, write and delete it),
// writes the bytes with one append and closes it. False on any failure.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace nibblet::platform
