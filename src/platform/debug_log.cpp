#include "app/debug_log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/file_append.h"
#include "platform/system_clock.h"
#include "platform/temp_dir.h"

namespace nibblet {
namespace {

// A refused log cannot name its own refusal: the standard error stream does, once for each new
// reason rather than once a line.
void tell_log_refused(const std::string& refusal) {
  static std::mutex mutex;
  static std::string last_told;
  std::lock_guard lock(mutex);
  if (refusal == last_told) return;
  last_told = refusal;
  std::fprintf(stderr, "debug log refused: %s\n", refusal.c_str());
}

}  // namespace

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
  platform::AppendOutcome appended = platform::append_to_file(folder / "nibblet_debug.log", line);
  if (appended.refusal) tell_log_refused(*appended.refusal);
}

}  // namespace nibblet
