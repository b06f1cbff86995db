// Links open through xdg-open, started directly (never through a shell) with the link as its only
// argument.
#include "platform/open_url_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace nibblet::platform {

namespace {

std::string system_text(int error) {
  return std::generic_category().message(error);
}

// Collects the opener's exit status so no zombie stays behind; the caller does not wait.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the opener stays a zombie until the program ends.
  }
}

}  // namespace

Status start_link_handler(const std::string& url) {
  // A C argument ends at the first NUL: the handler would get a different link.
  if (url.find('\0') != std::string::npos) return Error{system_text(EINVAL)};

  posix_spawnattr_t attributes;
  if (int error = posix_spawnattr_init(&attributes); error != 0) return Error{system_text(error)};
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string program = "xdg-open";
  std::string link = url;
  char* argv[] = {program.data(), link.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return Error{system_text(error)};

  reap_in_background(pid);
  return {};
}

}  // namespace nibblet::platform
