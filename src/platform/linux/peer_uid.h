// Whose program is at the other end of a local socket connection.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <optional>

namespace nibblet::platform {

// The user of the peer's process (as the kernel recorded it at connect or listen), or nothing
// when the socket cannot say.
inline std::optional<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

}  // namespace nibblet::platform
