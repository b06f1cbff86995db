#include "platform/linux/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nibblet::platform {
namespace {

// Worded as the configuration file's refusal: what is wrong, then the path.
std::string refusal(const char* why, const std::filesystem::path& path) {
  return std::string(why) + ": " + path.string();
}

std::optional<std::string> refusal_of_opened(int fd, const std::filesystem::path& path,
                                             struct stat& info) {
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return refusal("not a regular file", path);
  // Another user's file, made at the name before us, stays theirs: a sticky folder lets them keep
  // it there and read what we would write.
  if (info.st_uid != geteuid()) return refusal("not owned by this user", path);
  // A hard link planted at the name would have us rewrite the file it shares with another name.
  if (info.st_nlink != 1) return refusal("has other links", path);
  return std::nullopt;
}

}  // namespace

OwnFile open_own_file(const std::filesystem::path& path, int extra_flags) {
  // O_NONBLOCK keeps open() from waiting on a FIFO or a device; regular files ignore it.
  const int fd = ::open(
      path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extra_flags, 0600);
  const int open_error = errno;
  OwnFile file;
  if (fd < 0) {
    // O_NOFOLLOW answers a link at the name with ELOOP; a FIFO without a reader, or a device
    // that is not there, answers O_NONBLOCK with ENXIO.
    if (open_error == ELOOP || open_error == ENXIO) {
      file.refusal = refusal("not a regular file", path);
    } else {
      file.error = open_error;
    }
    return file;
  }
  struct stat info {};
  file.refusal = refusal_of_opened(fd, path, info);
  if (file.refusal) {
    ::close(fd);
    return file;
  }
  // An older version left its files readable by every local user; only a file found to be our
  // own is changed.
  if ((info.st_mode & 07777) != 0600) (void)fchmod(fd, 0600);
  file.fd = fd;
  return file;
}

}  // namespace nibblet::platform
