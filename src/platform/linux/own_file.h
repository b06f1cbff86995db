// Opening a file for writing in a folder that other users may share (the temporary folder): the
// file is kept only when it is this user's own regular file with no other name, so that nothing
// another user made or linked there is ever appended to or rewritten.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nibblet::platform {

struct OwnFile {
  int fd = -1;  // open for writing when set; the caller closes it
  // Why the file at the name may not be written ("not owned by this user: <path>"); nothing was.
  std::optional<std::string> refusal;
  int error = 0;  // the errno of a failed open, when neither of the above is set
};

// Opens `path` write-only with `extra_flags` (e.g. O_APPEND), creating it with owner-only access
// and making a file of ours found there owner-only. Never follows a link at the name, never waits
// on a FIFO or a device, never changes what it refuses.
OwnFile open_own_file(const std::filesystem::path& path, int extra_flags);

}  // namespace nibblet::platform
