// A file descriptor that is closed on every way out, unless it is handed on.
#pragma once

#include <unistd.h>

#include <utility>

namespace nibblet::platform {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now and reports a failed close, which on some file systems is a failed write.
  int close() { return ::close(std::exchange(fd_, -1)); }
  // Hands the descriptor on; it is no longer closed here.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace nibblet::platform
