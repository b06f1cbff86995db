#include "platform/linux/accepting_event.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/peer_uid.h"

namespace nibblet::platform {
namespace {

// How many connections one look takes from a socket before the others get their turn, so that a
// flood at one name neither starves the rest nor keeps wait() out for long.
constexpr int kConnectionsPerLook = 64;
// The pause after a look that found only other users' connections: a flood of them then costs
// little CPU. A later copy of ours that meets the full queue meanwhile still learns whose it is.
constexpr int kPauseAfterStrangersMs = 50;

}  // namespace

AcceptingEvent::AcceptingEvent(std::vector<int> listening_fds) : fds_(std::move(listening_fds)) {
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0) {
    failed_ = true;  // no thread: wait() answers that the wait failed
    return;
  }
  stop_read_ = stop[0];
  stop_write_ = stop[1];
  acceptor_ = std::thread([this] { accept_until_stopped(); });
}

AcceptingEvent::~AcceptingEvent() {
  if (acceptor_.joinable()) {
    const char stop = 1;
    while (write(stop_write_, &stop, 1) < 0 && errno == EINTR) {
    }
    acceptor_.join();
  }
  for (int fd : {stop_read_, stop_write_}) {
    if (fd >= 0) close(fd);
  }
  for (int fd : fds_) close(fd);
}

bool AcceptingEvent::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_ || failed_; });
  if (!pending_) return false;
  // Signals already queued collapse into this one wake-up.
  if (!take_waiting()) failed_ = true;
  pending_ = false;
  return true;
}

void AcceptingEvent::accept_until_stopped() {
  std::vector<pollfd> watched{{stop_read_, POLLIN, 0}};
  for (int fd : fds_) watched.push_back({fd, POLLIN, 0});
  for (;;) {
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[0].revents != 0) return;
    std::unique_lock lock(mutex_);
    const std::optional<bool> own = take_waiting();
    if (!own) break;
    if (*own) {
      pending_ = true;
      changed_.notify_all();
    } else {
      lock.unlock();
      if (poll(watched.data(), 1, kPauseAfterStrangersMs) > 0) return;  // stopped
    }
  }
  const std::lock_guard lock(mutex_);
  failed_ = true;
  changed_.notify_all();
}

std::optional<bool> AcceptingEvent::take_waiting() {
  bool own = false;
  for (int fd : fds_) {
    for (int taken = 0; taken < kConnectionsPerLook;) {
      const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return std::nullopt;
      }
      ++taken;
      own = peer_uid(connection) == getuid() || own;
      close(connection);
    }
  }
  return own;
}

}  // namespace nibblet::platform
