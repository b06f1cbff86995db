// Preloaded into the program by the end-to-end tests (LD_PRELOAD): once the program has bound an
// abstract name of its single-instance guard, it stops right there, before listening, until the
// file named in NIBBLET_HOLD_AFTER_BIND is removed; once it has taken the guard's start-up lock,
// it stops right there, holding it, until the file named in NIBBLET_HOLD_AFTER_LOCK is removed.
// It makes the file when it stops, once per process for each.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kGuardPrefix[] = "com.nibblet.app.startup-guard";

bool is_guard_name(const sockaddr* address, socklen_t length) {
  const auto* unix_address = reinterpret_cast<const sockaddr_un*>(address);
  const size_t path_length = length - offsetof(sockaddr_un, sun_path);
  return address->sa_family == AF_UNIX && length > offsetof(sockaddr_un, sun_path) &&
         unix_address->sun_path[0] == '\0' && path_length > sizeof kGuardPrefix &&
         std::memcmp(unix_address->sun_path + 1, kGuardPrefix, sizeof kGuardPrefix - 1) == 0;
}

void hold_until_released(const char* file) {
  const int marker = open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (marker >= 0) close(marker);
  while (access(file, F_OK) == 0) usleep(10000);
}

// Whether the descriptor is open at a lock file of the guard.
bool is_guard_lock(int fd) {
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const char* name = std::strrchr(target, '/');
  return name != nullptr && std::strncmp(name + 1, kGuardPrefix, sizeof kGuardPrefix - 1) == 0 &&
         std::strstr(name, ".lock") != nullptr;
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  using Flock = int (*)(int, int);
  static const auto real_flock = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
  static bool held = false;
  const int result = real_flock(fd, operation);
  const char* file = std::getenv("NIBBLET_HOLD_AFTER_LOCK");
  if (result == 0 && (operation & LOCK_EX) != 0 && file != nullptr && !held && is_guard_lock(fd)) {
    held = true;
    hold_until_released(file);
  }
  return result;
}

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
  using Bind = int (*)(int, const sockaddr*, socklen_t);
  static const auto real_bind = reinterpret_cast<Bind>(dlsym(RTLD_NEXT, "bind"));
  static bool held = false;
  const int result = real_bind(fd, address, length);
  const char* file = std::getenv("NIBBLET_HOLD_AFTER_BIND");
  if (result == 0 && file != nullptr && !held && is_guard_name(address, length)) {
    held = true;
    hold_until_released(file);
  }
  return result;
}
