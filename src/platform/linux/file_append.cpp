#include "platform/file_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
  bool ok = true;
  // One write in O_APPEND mode lands whole at the end; the loop only finishes a short write.
  while (!bytes.empty()) {
    ssize_t written = ::write(file.fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  ::close(file.fd);
  outcome.written = ok;
  return outcome;
}

}  // namespace nibblet::platform
