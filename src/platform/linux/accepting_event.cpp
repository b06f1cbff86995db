#include "platform/linux/accepting_event.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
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
// The pause before a connection that could not be accepted is tried again: descriptors or memory
// run short for a while (the file tables full, a flood of connections), and the queue keeps it.
constexpr int kPauseWhenShortMs = 250;

// Errors after which the socket will never accept again. The rest are passing shortages (EMFILE,
// ENFILE, ENOBUFS, ENOMEM) or concern one connection only.
bool socket_is_gone(int error) {
  return error == EBADF || error == ENOTSOCK || error == EINVAL || error == EOPNOTSUPP;
}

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
  // Signals already queued collapse into this one wake-up; one held back is the thread's.
  if (take_waiting().socket_gone) failed_ = true;
  pending_ = false;
  return true;
}

void AcceptingEvent::accept_until_stopped() {
  std::vector<pollfd> watched{{stop_read_, POLLIN, 0}};
  for (int fd : fds_) watched.push_back({fd, POLLIN, 0});
  for (;;) {
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // Short of memory, or of descriptors below a lowered limit: it passes.
      if (stopped_within(kPauseWhenShortMs)) return;
      continue;
    }
    if (watched[0].revents != 0) return;
    std::unique_lock lock(mutex_);
    const Look look = take_waiting();
    if (look.socket_gone) break;
    if (look.own) {
      pending_ = true;
      changed_.notify_all();
      if (!look.held_back) continue;
    }
    lock.unlock();
    if (stopped_within(look.held_back ? kPauseWhenShortMs : kPauseAfterStrangersMs)) return;
  }
  const std::lock_guard lock(mutex_);
  failed_ = true;
  changed_.notify_all();
}

bool AcceptingEvent::stopped_within(int milliseconds) {
  pollfd stop{stop_read_, POLLIN, 0};
  const int ready = poll(&stop, 1, milliseconds);
  // A poll that fails at once must not turn the pause into a busy loop.
  if (ready < 0 && errno != EINTR) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  return ready > 0;
}

AcceptingEvent::Look AcceptingEvent::take_waiting() {
  Look look;
  for (int fd : fds_) {
    for (int taken = 0; taken < kConnectionsPerLook;) {
      const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (socket_is_gone(errno)) {
          look.socket_gone = true;
          return look;
        }
        look.held_back = true;  // it stays queued
        break;
      }
      ++taken;
      look.own = peer_uid(connection) == getuid() || look.own;
      close(connection);
    }
  }
  return look;
}

}  // namespace nibblet::platform
