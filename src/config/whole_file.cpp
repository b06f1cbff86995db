#include "config/whole_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace nibblet {

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  // The streams keep no error code of their own; errno holds the system's reason, if any.
  auto failure = [] { return Error{std::generic_category().message(errno != 0 ? errno : EIO)}; };
  errno = 0;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return failure();
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.flush();
  if (!file) return failure();
  file.close();
  if (file.fail()) return failure();
  return {};
}

}  // namespace nibblet
