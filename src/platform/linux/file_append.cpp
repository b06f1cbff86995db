#include "platform/file_append.h"

#include <fcntl.h>

#include "platform/linux/fd.h"
#include "platform/linux/own_file.h"

namespace nibblet::platform {

AppendOutcome append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  // The folder may be shared with other users: only a file of our own is appended to.
  OwnFile file = open_own_file(path, O_APPEND);
  AppendOutcome outcome;
  if (file.fd < 0) {
    outcome.refusal = std::move(file.refusal);
    return outcome;
  }
  Fd file_fd(file.fd);
  // One write in O_APPEND mode lands whole at the end.
  outcome.written = write_all(file_fd.get(), bytes) == 0;
  return outcome;
}

}  // namespace nibblet::platform
