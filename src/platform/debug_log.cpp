#include "app/debug_log.h"

#include <string>

#include "platform/file_append.h"
#include "platform/system_clock.h"
#include "platform/temp_dir.h"

namespace nibblet {

std::string unix_seconds_text() {
  std::optional<uint64_t> seconds = platform::unix_seconds_now();
  return seconds ? std::to_string(*seconds) : std::string();
}

void append_debug_log(std::string_view text) {
  std::filesystem::path folder = platform::temp_dir();
  if (folder.empty()) return;
  std::string line = "[";
  line += unix_seconds_text();
  line += "] ";
  line += text;
  line += '\n';
  (void)platform::append_to_file(folder / "nibblet_debug.log", line);
}

}  // namespace nibblet
