// Appending to a file in one write, as the debug log needs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nibblet::platform {

struct AppendOutcome {
  bool written = false;
  // Set when the file at the name is not one to write into (a link, a FIFO, another user's
  // file, a file with other links): the text says why and names the path; nothing was written.
  std::optional<std::string> refusal;
};

// Opens the file for appending (creating it; other openers may read, write and delete it),
// writes the bytes with one append and closes it.
AppendOutcome append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace nibblet::platform
