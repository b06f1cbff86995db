/*
 * Reads the /proc/self/exe link to find the running executable, returning the system's message
 * when the link cannot be read.
 */
#include "platform/executable_path.h"

#include <system_error>

namespace nibblet::platform {

Result<std::filesystem::path> executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Error{error.message()};
  return path;
}

}  // namespace nibblet::platform
