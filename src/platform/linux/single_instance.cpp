// Linux guard: a listening unix socket in the abstract namespace, named after the user id and the
// desktop session. Binding the name marks the first copy; a later copy's connection is the
// open-settings signal. An abstract name lives in no folder and ends with its process, so nothing
// that an old run or another user leaves on disk (a stale or planted lock file, a symlink, a
// folder without write access) can open or hold the guard. Another user can bind a name first,
// though, so both sides check the peer's user id: a copy skips a name held by someone else, and
// the first copy ignores connections from other users.
#include "platform/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/identity.h"

namespace nibblet::platform {
namespace {

constexpr const char* kGuardName = NIBBLET_APP_ID ".startup-guard";
// Names tried in turn while other users hold them; beyond that the copy gives up and ends.
constexpr int kNameAttempts = 16;
constexpr int kBacklog = 16;

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One desktop session of the user: its display (without a screen number) and runtime folder.
uint64_t session_hash() {
  std::string display = env_or_empty("DISPLAY");
  if (size_t colon = display.rfind(':'); colon != std::string::npos) {
    if (size_t dot = display.find('.', colon); dot != std::string::npos) display.resize(dot);
  }
  const std::string session =
      display + '\n' + env_or_empty("WAYLAND_DISPLAY") + '\n' + env_or_empty("XDG_RUNTIME_DIR");
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : session) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string single_instance_socket_name(int attempt) {
  char name[96];
  std::snprintf(name, sizeof name, "%s-%u-%016llx-%d", kGuardName, static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(session_hash()), attempt);
  return name;
}

namespace {

sockaddr_un guard_address(int attempt, socklen_t& length) {
  const std::string name = single_instance_socket_name(attempt);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays NUL: the abstract namespace.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

std::optional<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

class SocketEvent final : public OpenSettingsEvent {
 public:
  explicit SocketEvent(int fd) : fd_(fd) {}
  ~SocketEvent() override { close(fd_); }

  bool wait() override {
    for (;;) {
      const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return false;
      }
      const bool own = take(connection);
      if (!own) continue;  // another user's connection is no signal
      // Every signal given so far collapses into this one wake-up.
      pollfd pending{fd_, POLLIN, 0};
      while (poll(&pending, 1, 0) > 0) {
        const int more = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (more < 0) break;
        take(more);
      }
      return true;
    }
  }

 private:
  static bool take(int connection) {
    const bool own = peer_uid(connection) == getuid();
    close(connection);
    return own;
  }

  int fd_;
};

enum class Holder { kThisUser, kSomeoneElse };

// Who holds the bound name: a copy of this user (which the connection has just signalled), or
// someone else. A full backlog means a copy of ours that has signals pending already.
Holder signal_holder(const sockaddr_un& address, socklen_t length) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Holder::kThisUser;
  Holder holder = Holder::kSomeoneElse;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    if (peer_uid(fd) == getuid()) holder = Holder::kThisUser;
  } else if (errno == EAGAIN) {
    holder = Holder::kThisUser;
  }
  close(fd);
  return holder;
}

}  // namespace

GuardOutcome take_single_instance_guard() {
  GuardOutcome outcome;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    socklen_t length = 0;
    const sockaddr_un address = guard_address(attempt, length);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return outcome;  // no sockets at all: run unguarded, as without a mutex
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        listen(fd, kBacklog) == 0) {
      // Held until the process ends.
      outcome.event = std::make_unique<SocketEvent>(fd);
      return outcome;
    }
    const int error = errno;
    close(fd);
    if (error != EADDRINUSE) return outcome;
    if (signal_holder(address, length) == Holder::kThisUser) {
      outcome.second_copy = true;
      return outcome;
    }
  }
  // Every name is held by other users: never run a second copy because of them.
  std::fprintf(stderr, "the single-instance names are held by other users\n");
  outcome.second_copy = true;
  return outcome;
}

}  // namespace nibblet::platform
