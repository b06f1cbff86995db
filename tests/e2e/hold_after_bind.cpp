// Preloaded into the program by the end-to-end tests (LD_PRELOAD): once the program has bound an
// abstract name of its single-instance guard, it stops right there, before listening, until the
// file named in NIBBLET_HOLD_AFTER_BIND is removed. It makes that file when it stops, once per
// process.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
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

}  // namespace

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
