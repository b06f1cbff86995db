// Linux guard: a listening unix socket named after the desktop session. Binding it marks the first
// copy; a later copy's connection is the open-settings signal.
//
// Every copy of a session contends for names in the abstract namespace (the user id and the
// session), which live in no folder and end with their process. Another user can bind those names
// first, so both sides check the peer's user id: a copy skips a name held by someone else, and
// when others hold every name it runs without a guard (a second pet is a lesser harm than none).
//
// Where the user has a private runtime folder (XDG_RUNTIME_DIR: a folder of the user's own, mode
// 0700, not a link) the guard is also a socket file there, which no other user can create, hold or
// remove. The copy that binds it still contends for the abstract names: whether the folder exists
// and is private can change while a copy runs (the desktop's libraries create a missing one), so
// copies of one session may see it differently, and the names are what all of them share. A
// socket file left by a run that ended refuses connections and is replaced; a lock file beside it
// keeps two copies that start together from both taking it for stale.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include <utility>
#include <vector>

#include "app/identity.h"
#include "platform/linux/fd.h"

namespace nibblet::platform {
namespace {

constexpr const char* kGuardName = NIBBLET_APP_ID ".startup-guard";
constexpr int kBacklog = 16;

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One desktop session of the user: its display (without a screen number) and runtime folder.
std::string session_key() {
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
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

struct SocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }

  static SocketAddress abstract(const std::string& name) {
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    // sun_path[0] stays NUL: the abstract namespace.
    std::memcpy(result.address.sun_path + 1, name.data(), name.size());
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return result;
  }

  // A file in the folder open as `folder_fd`, reached through the descriptor: the folder that was
  // checked, however long its path.
  static SocketAddress in_folder(int folder_fd, const std::string& name) {
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    std::snprintf(result.address.sun_path, sizeof result.address.sun_path, "/proc/self/fd/%d/%s",
                  folder_fd, name.c_str());
    result.length = sizeof result.address;
    return result;
  }
};

std::optional<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

// The first copy's listening sockets (non-blocking): the socket file, an abstract name, or both.
class SocketEvent final : public OpenSettingsEvent {
 public:
  explicit SocketEvent(std::vector<int> fds) : fds_(std::move(fds)) {}
  ~SocketEvent() override {
    for (int fd : fds_) close(fd);
  }

  bool wait() override {
    std::vector<pollfd> listening;
    for (int fd : fds_) listening.push_back({fd, POLLIN, 0});
    for (;;) {
      if (poll(listening.data(), listening.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Every signal given so far collapses into this one wake-up.
      bool signalled = false;
      for (int fd : fds_) {
        const std::optional<bool> own = take_waiting(fd);
        if (!own) return false;
        signalled = signalled || *own;
      }
      if (signalled) return true;  // another user's connection is no signal
    }
  }

 private:
  // Accepts and closes every connection waiting at `fd`: whether one came from this user, or
  // nothing when accepting failed.
  static std::optional<bool> take_waiting(int fd) {
    bool own = false;
    for (;;) {
      const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return own;
        return std::nullopt;
      }
      own = peer_uid(connection) == getuid() || own;
      close(connection);
    }
  }

  std::vector<int> fds_;
};

// A listening socket bound at the address, or -1 with the errno of the failure in `error`.
int listen_at(const SocketAddress& address, int& error) {
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.ok() && bind(fd.get(), address.get(), address.length) == 0 &&
      listen(fd.get(), kBacklog) == 0) {
    return fd.release();
  }
  error = errno;
  return -1;
}

// Who answers at a bound address.
enum class Holder {
  kThisUser,     // a copy of ours, which the connection has just signalled
  kSomeoneElse,  // another user's socket, or one that cannot be reached
  kQueueFull,    // a listener whose queue is full: who it is cannot be learnt
  kNobody,       // nothing listens: a socket left by a run that ended
};

Holder holder_at(const SocketAddress& address) {
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.ok()) return Holder::kSomeoneElse;
  if (connect(fd.get(), address.get(), address.length) == 0) {
    return peer_uid(fd.get()) == getuid() ? Holder::kThisUser : Holder::kSomeoneElse;
  }
  if (errno == EAGAIN) return Holder::kQueueFull;
  if (errno == ECONNREFUSED) return Holder::kNobody;
  return Holder::kSomeoneElse;
}

GuardOutcome first_copy(std::vector<int> listening_fds) {
  GuardOutcome outcome;
  // Held until the process ends.
  outcome.event = std::make_unique<SocketEvent>(std::move(listening_fds));
  return outcome;
}

GuardOutcome second_copy() {
  GuardOutcome outcome;
  outcome.second_copy = true;
  return outcome;
}

// What contending for the abstract names came to.
struct NameClaim {
  enum Kind {
    kBound,          // `fd` listens on the first free name
    kThisUserHolds,  // a copy of ours holds a name, and the connection has just signalled it
    kOthersHoldAll,  // other users hold every name
    kNoSockets,      // sockets cannot be made at all
  } kind;
  int fd = -1;
};

// Walks the names in one order, the same for every copy, so that of copies starting together
// exactly one binds the first name not held by another user and the others find it.
NameClaim claim_abstract_name() {
  for (int attempt = 0; attempt < kSingleInstanceNameAttempts; ++attempt) {
    const SocketAddress address = SocketAddress::abstract(single_instance_socket_name(attempt));
    int error = 0;
    if (const int fd = listen_at(address, error); fd >= 0) return {NameClaim::kBound, fd};
    if (error != EADDRINUSE) return {NameClaim::kNoSockets};
    // A full queue proves nothing here: another user can keep one full.
    if (holder_at(address) == Holder::kThisUser) return {NameClaim::kThisUserHolds};
  }
  return {NameClaim::kOthersHoldAll};
}

// The user's private runtime folder, open; nothing when XDG_RUNTIME_DIR names none.
std::optional<int> open_private_runtime_folder() {
  std::string path = env_or_empty("XDG_RUNTIME_DIR");
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // else a link there is followed
  if (path.empty() || path.front() != '/') return std::nullopt;
  Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.ok()) return std::nullopt;
  struct stat info {};
  if (fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 07777) != 0700) {
    return std::nullopt;
  }
  return folder.release();
}

// The socket file is bound (the lock still held): the copy is first unless a copy of ours already
// holds an abstract name (one that saw no private folder when it started). Then that copy has
// been signalled, and the file goes again.
GuardOutcome first_or_second_with_socket_file(Fd socket_file, int folder_fd,
                                              const std::string& name) {
  const NameClaim claim = claim_abstract_name();
  if (claim.kind == NameClaim::kThisUserHolds) {
    unlinkat(folder_fd, name.c_str(), 0);
    return second_copy();
  }
  std::vector<int> listening{socket_file.release()};
  // Without a name (others hold them all) the file alone guards: every copy that sees the folder
  // finds it.
  if (claim.kind == NameClaim::kBound) listening.push_back(claim.fd);
  return first_copy(std::move(listening));
}

// The guard as a socket file in the private runtime folder; nothing when there is no such folder
// or the socket there cannot be used, and the abstract names serve instead.
std::optional<GuardOutcome> guard_in_runtime_folder() {
  const std::optional<int> opened = open_private_runtime_folder();
  if (!opened) return std::nullopt;
  const Fd folder(*opened);
  const std::string name = std::string(kGuardName) + "-" + session_key();

  // Held while the socket is checked, replaced and bound, so that of two copies starting
  // together only one finds a left socket and replaces it; the other then finds it listening.
  const Fd lock(openat(folder.get(), (name + ".lock").c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!lock.ok()) return std::nullopt;
  while (flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::nullopt;
  }

  const SocketAddress address = SocketAddress::in_folder(folder.get(), name);
  for (bool replaced = false;; replaced = true) {
    int error = 0;
    if (const int fd = listen_at(address, error); fd >= 0) {
      return first_or_second_with_socket_file(Fd(fd), folder.get(), name);
    }
    if (error != EADDRINUSE) return std::nullopt;
    switch (holder_at(address)) {
      case Holder::kThisUser:
      case Holder::kQueueFull:  // only this user can listen in the folder
        return second_copy();
      case Holder::kNobody:
        if (replaced || unlinkat(folder.get(), name.c_str(), 0) != 0) return std::nullopt;
        continue;
      case Holder::kSomeoneElse:
        return std::nullopt;
    }
  }
}

GuardOutcome guard_by_abstract_names() {
  const NameClaim claim = claim_abstract_name();
  switch (claim.kind) {
    case NameClaim::kBound:
      return first_copy({claim.fd});
    case NameClaim::kThisUserHolds:
      return second_copy();
    case NameClaim::kNoSockets:
      return {};  // run unguarded, as without a mutex
    case NameClaim::kOthersHoldAll:
      break;
  }
  GuardOutcome outcome;
  outcome.unguarded_notice =
      "the single-instance names are held by other users; starting without the guard";
  return outcome;
}

}  // namespace

std::string single_instance_socket_name(int attempt) {
  char name[96];
  std::snprintf(name, sizeof name, "%s-%u-%s-%d", kGuardName, static_cast<unsigned>(getuid()),
                session_key().c_str(), attempt);
  return name;
}

GuardOutcome take_single_instance_guard() {
  if (std::optional<GuardOutcome> outcome = guard_in_runtime_folder()) return std::move(*outcome);
  return guard_by_abstract_names();
}

}  // namespace nibblet::platform
