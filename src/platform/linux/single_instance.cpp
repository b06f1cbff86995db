// Linux guard: an flock on a lock file marks the first copy; a FIFO beside it carries the
// open-settings signal. The first copy keeps the FIFO open for reading and writing, so a later copy
// always finds a reader while the first one lives, and a writer that finds none means "no event".
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/temp_dir.h"

namespace nibblet::platform {
namespace {

constexpr const char* kGuardName = "com.nibblet.app.startup-guard";
constexpr const char* kEventName = "com.nibblet.app.open-settings";

std::string runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return runtime;
  return temp_dir().string();
}

// A per-user name: in a shared temp folder another user's files must not block or signal us.
std::string object_path(const char* name) {
  return runtime_folder() + "/" + name + "-" + std::to_string(getuid());
}

class FifoEvent final : public OpenSettingsEvent {
 public:
  explicit FifoEvent(int fd) : fd_(fd) {}
  ~FifoEvent() override { close(fd_); }

  bool wait() override {
    char pending[256];
    for (;;) {
      // One read takes every signal written so far: they collapse into one wake-up.
      ssize_t n = read(fd_, pending, sizeof pending);
      if (n > 0) return true;
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  }

 private:
  int fd_;
};

std::unique_ptr<OpenSettingsEvent> create_event(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && !S_ISFIFO(info.st_mode)) unlink(path.c_str());
  if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return nullptr;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != getuid()) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FifoEvent>(fd);
}

void signal_event(const std::string& path) {
  // Non-blocking: with no reader the open fails (ENXIO), which is "the event cannot be opened".
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    const char signal = 1;
    [[maybe_unused]] ssize_t written = write(fd, &signal, 1);
  }
  close(fd);
}

}  // namespace

GuardOutcome take_single_instance_guard() {
  GuardOutcome outcome;
  const std::string event_path = object_path(kEventName);
  int lock_fd =
      open(object_path(kGuardName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd >= 0 && flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      signal_event(event_path);
      close(lock_fd);
      outcome.second_copy = true;
      return outcome;
    }
    // Locking is not possible here: go on as a first copy, as when the lock file cannot be made.
  }
  // The lock descriptor stays open (and locked) until the process ends.
  outcome.event = create_event(event_path);
  return outcome;
}

}  // namespace nibblet::platform
