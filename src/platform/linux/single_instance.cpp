// Linux guard: a listening unix socket named after the desktop session. Binding it marks the first
// copy; a later copy's connection is the open-settings signal.
//
// Every copy of a session contends for names in the abstract namespace (the user id and the
// session), which live in no folder and end with their process. Another user can bind those names
// first, so a copy looks at every name before it binds one: a copy of ours on any of them is
// signalled and this copy ends; else it takes the first name nobody holds, and when others hold
// every name it runs without a guard (a second pet is a lesser harm than none). A name that
// refuses connections (bound, not listening yet) or has a full queue is looked up in the kernel's
// socket table, which says whose it is.
//
// Copies of one user take the guard one at a time, under a lock file that no other user can
// create or open: in the private runtime folder, else in the user's cache folder. So no copy of
// ours is ever met between bind and listen, and two copies never pick their names from different
// views of which names are free. A copy waits for the lock a few seconds at most: one that holds
// it longer is stopped (a debugger, Ctrl-Z) or the lock is not a copy's, and every later start
// would wait with it. Without the lock the names still let one copy run: a stopped copy that goes
// on finds the copy that started meanwhile, on its socket file or on a name.
//
// Where the user has a private runtime folder (XDG_RUNTIME_DIR: a folder of the user's own, mode
// 0700, not a link) the guard is also a socket file there, which no other user can create, hold or
// remove. The copy that binds it still contends for the abstract names: whether the folder exists
// and is private can change while a copy runs (the desktop's libraries create a missing one), so
// copies of one session may see it differently, and the names are what all of them share. A
// socket file left by a run that ended refuses connections and is replaced under the lock.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/identity.h"
#include "platform/linux/abstract_socket_owners.h"
#include "platform/linux/accepting_event.h"
#include "platform/linux/fd.h"
#include "platform/linux/peer_uid.h"

namespace nibblet::platform {
namespace {

constexpr const char* kGuardName = NIBBLET_APP_ID ".startup-guard";
constexpr int kBacklog = 16;
// How long a copy of ours that is bound and not listening yet, or flooded, is given to answer.
constexpr auto kBusyCopyPatience = std::chrono::seconds(2);
// How long a copy waits for the start-up lock, which a copy holds for moments, and how often it
// looks. (flock has no time limit of its own.)
constexpr auto kLockPatience = std::chrono::seconds(3);
constexpr auto kLockRetryPause = std::chrono::milliseconds(10);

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

// What a connection to an address answers.
enum class Answer {
  kThisUser,     // a copy of ours, which the connection has just signalled
  kSomeoneElse,  // another user's listener, or one that cannot be reached
  kQueueFull,    // a listener whose queue is full: who it is cannot be learnt
  kRefused,      // nothing listens: nothing is bound, or it is bound and not listening (yet)
};

Answer connect_to(const SocketAddress& address) {
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.ok()) return Answer::kSomeoneElse;
  if (connect(fd.get(), address.get(), address.length) == 0) {
    return peer_uid(fd.get()) == getuid() ? Answer::kThisUser : Answer::kSomeoneElse;
  }
  if (errno == EAGAIN) return Answer::kQueueFull;
  if (errno == ECONNREFUSED) return Answer::kRefused;
  return Answer::kSomeoneElse;
}

GuardOutcome first_copy(std::vector<int> listening_fds) {
  GuardOutcome outcome;
  // Held until the process ends.
  outcome.event = std::make_unique<AcceptingEvent>(std::move(listening_fds));
  return outcome;
}

GuardOutcome second_copy() {
  GuardOutcome outcome;
  outcome.second_copy = true;
  return outcome;
}

// Who holds an abstract name.
enum class NameHolder { kThisUser, kSomeoneElse, kNobody };

// The start of every abstract name of this user's session; the attempt's number follows.
std::string socket_name_prefix() {
  return std::string(kGuardName) + "-" + std::to_string(getuid()) + "-" + session_key() + "-";
}

// The owners of the names as the kernel's socket table has them; nothing when it cannot be read.
using NameOwners = std::optional<std::map<std::string, uid_t>>;

std::optional<uid_t> owner_in(const NameOwners& owners, const std::string& name) {
  if (!owners) return std::nullopt;
  const auto found = owners->find(name);
  if (found == owners->end()) return std::nullopt;
  return found->second;
}

// Who holds name `attempt`; a copy of ours has been signalled when it could be. A name that does
// not answer is looked up in `owners`: a copy of ours there is flooded, or between bind and listen
// (one that saw a runtime folder, and so took another lock); it is tried again for a while, and
// holds the name whether or not it answers. Without the table a full queue counts as someone
// else's, and a refusing name as free (binding it tells).
NameHolder holder_of_name(int attempt, const NameOwners& owners) {
  const std::string name = single_instance_socket_name(attempt);
  const SocketAddress address = SocketAddress::abstract(name);
  const Answer answer = connect_to(address);
  if (answer == Answer::kThisUser) return NameHolder::kThisUser;
  if (answer == Answer::kSomeoneElse) return NameHolder::kSomeoneElse;
  const std::optional<uid_t> owner = owner_in(owners, name);
  if (!owner) return answer == Answer::kRefused ? NameHolder::kNobody : NameHolder::kSomeoneElse;
  if (*owner != getuid()) return NameHolder::kSomeoneElse;
  const auto give_up = std::chrono::steady_clock::now() + kBusyCopyPatience;
  while (std::chrono::steady_clock::now() < give_up && connect_to(address) != Answer::kThisUser) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return NameHolder::kThisUser;
}

// What contending for the abstract names came to.
struct NameClaim {
  enum Kind {
    kBound,          // `fd` listens on the first free name
    kThisUserHolds,  // a copy of ours holds a name, and has been signalled
    kOthersHoldAll,  // other users hold every name
    kNoSockets,      // sockets cannot be made at all
  } kind;
  int fd = -1;
};

// Looks at every name before it binds one, so that a copy of ours is found on whichever name it
// took (a name held by another user when it started may be free by now). A free name taken by
// the time it is bound is looked at again: another user's is skipped.
NameClaim claim_abstract_name() {
  const NameOwners owners = abstract_socket_owners(socket_name_prefix());
  std::vector<int> free_names;
  for (int attempt = 0; attempt < kSingleInstanceNameAttempts; ++attempt) {
    const NameHolder holder = holder_of_name(attempt, owners);
    if (holder == NameHolder::kThisUser) return {NameClaim::kThisUserHolds};
    if (holder == NameHolder::kNobody) free_names.push_back(attempt);
  }
  for (int attempt : free_names) {
    int error = 0;
    const int fd = listen_at(SocketAddress::abstract(single_instance_socket_name(attempt)), error);
    if (fd >= 0) return {NameClaim::kBound, fd};
    if (error != EADDRINUSE) return {NameClaim::kNoSockets};
    const NameOwners owners_now = abstract_socket_owners(socket_name_prefix());
    if (holder_of_name(attempt, owners_now) == NameHolder::kThisUser) {
      return {NameClaim::kThisUserHolds};
    }
  }
  return {NameClaim::kOthersHoldAll};
}

// A folder open for the lock file: no other user may write in it, so none can make or replace
// the file.
bool only_this_user_writes(int folder_fd) {
  struct stat info {};
  return fstat(folder_fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Takes the lock file `name` in the folder at `folder_path` (open as `folder_fd`) and holds it
// until the descriptor closes; -1 when it cannot be taken. One that another process held for all
// of kLockPatience is left to it, and `notices` says so.
int lock_file_in(int folder_fd, const std::string& folder_path, const std::string& name,
                 std::vector<std::string>& notices) {
  Fd lock(openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                 0600));
  if (!lock.ok()) return -1;
  struct stat info {};
  // Another user who could open it could also hold it.
  if (fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 077) != 0) {
    return -1;
  }
  const auto give_up = std::chrono::steady_clock::now() + kLockPatience;
  while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return -1;
    if (std::chrono::steady_clock::now() >= give_up) {
      notices.push_back("the start-up lock " + folder_path + "/" + name +
                        " was held by another process for " +
                        std::to_string(std::chrono::seconds(kLockPatience).count()) +
                        " s; taking the single-instance guard without it");
      return -1;
    }
    std::this_thread::sleep_for(kLockRetryPause);
  }
  return lock.release();
}

// The lock of copies that see no private runtime folder, in the user's cache folder
// ($XDG_CACHE_HOME when absolute, else ~/.cache, made as GLib makes it); -1 when there is none
// that only this user can write.
int lock_in_cache_folder(std::vector<std::string>& notices) {
  std::string path = env_or_empty("XDG_CACHE_HOME");
  if (path.empty() || path.front() != '/') {
    const std::string home = env_or_empty("HOME");
    if (home.empty() || home.front() != '/') return -1;
    path = home + "/.cache";
  }
  mkdir(path.c_str(), 0700);
  const Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.ok() || !only_this_user_writes(folder.get())) return -1;
  return lock_file_in(folder.get(), path, std::string(kGuardName) + ".lock", notices);
}

// A folder open, with the path it was opened at (for what the debug log says).
struct OpenFolder {
  int fd;
  std::string path;
};

// The user's private runtime folder, open; nothing when XDG_RUNTIME_DIR names none.
std::optional<OpenFolder> open_private_runtime_folder() {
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
  return OpenFolder{folder.release(), path};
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
std::optional<GuardOutcome> guard_in_runtime_folder(std::vector<std::string>& notices) {
  const std::optional<OpenFolder> opened = open_private_runtime_folder();
  if (!opened) return std::nullopt;
  const Fd folder(opened->fd);
  const std::string name = std::string(kGuardName) + "-" + session_key();

  // Held while the socket is checked, replaced and bound, so that of two copies starting
  // together only one finds a left socket and replaces it; the other then finds it listening.
  // A copy stopped with it may hold a socket file that does not listen yet: without the lock the
  // names decide, and that copy, when it goes on, finds this one there.
  const Fd lock(lock_file_in(folder.get(), opened->path, name + ".lock", notices));
  if (!lock.ok()) return std::nullopt;

  const SocketAddress address = SocketAddress::in_folder(folder.get(), name);
  for (bool replaced = false;; replaced = true) {
    int error = 0;
    if (const int fd = listen_at(address, error); fd >= 0) {
      return first_or_second_with_socket_file(Fd(fd), folder.get(), name);
    }
    if (error != EADDRINUSE) return std::nullopt;
    switch (connect_to(address)) {
      case Answer::kThisUser:
      case Answer::kQueueFull:  // only this user can listen in the folder
        return second_copy();
      case Answer::kRefused:  // a socket left by a run that ended
        if (replaced || unlinkat(folder.get(), name.c_str(), 0) != 0) return std::nullopt;
        continue;
      case Answer::kSomeoneElse:
        return std::nullopt;
    }
  }
}

GuardOutcome guard_by_abstract_names(std::vector<std::string>& notices) {
  // Without it copies still find each other, as long as no other user's name comes or goes.
  const Fd lock(lock_in_cache_folder(notices));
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
  notices.push_back(
      "the single-instance names are held by other users; starting without the guard");
  return {};
}

}  // namespace

std::string single_instance_socket_name(int attempt) {
  return socket_name_prefix() + std::to_string(attempt);
}

GuardOutcome take_single_instance_guard() {
  std::vector<std::string> notices;
  std::optional<GuardOutcome> outcome = guard_in_runtime_folder(notices);
  if (!outcome) outcome = guard_by_abstract_names(notices);
  outcome->notices = std::move(notices);
  return std::move(*outcome);
}

}  // namespace nibblet::platform
