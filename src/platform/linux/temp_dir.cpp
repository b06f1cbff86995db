#include "platform/temp_dir.h"

#include <cstdlib>

namespace nibblet::platform {

std::filesystem::path temp_dir() {
  // As GLib's g_get_tmp_dir: $TMPDIR when set and not empty, else /tmp.
  const char* value = std::getenv("TMPDIR");
  if (value != nullptr && *value != '\0') return value;
  return "/tmp";
}

}  // namespace nibblet::platform
