// Another local user who takes the single-instance guard's abstract socket names before the
// program: the calling process (root) becomes that user and listens on every name. Every second
// socket's queue is kept full, so a connection there cannot even learn who listens.
#pragma once

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/single_instance.h"

namespace nibblet::testing {

// The names the guard would try for the current user and session; call before changing users.
inline std::vector<std::string> guard_abstract_names() {
  std::vector<std::string> names;
  for (int attempt = 0; attempt < platform::kSingleInstanceNameAttempts; ++attempt) {
    names.push_back(platform::single_instance_socket_name(attempt));
  }
  return names;
}

// Becomes the user `uid`/`gid` and binds every name; false when any step failed. The sockets stay
// open for the life of the process.
inline bool squat_names_as(const std::vector<std::string>& names, uid_t uid, gid_t gid) {
  if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return false;
  for (size_t i = 0; i < names.size(); ++i) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, names[i].data(), names[i].size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + names[i].size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool full_queue = i % 2 == 1;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd, full_queue ? 0 : 4) != 0) {
      return false;
    }
    // A queue of length 0 holds one connection: this one fills it, and is never accepted.
    if (full_queue) {
      const int filler = socket(AF_UNIX, SOCK_STREAM, 0);
      if (filler < 0 || connect(filler, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace nibblet::testing
