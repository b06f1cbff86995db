/*
 * Linux forms of the guarded file helpers. Every open uses O_NONBLOCK so that a FIFO or device
 * cannot stall it, and the file's type is checked with fstat on the opened descriptor, not on the
 * name. Reading caps the size before and during the read. Replacing writes a fresh temporary and
 * renames it. The in-place writers keep the file's inode, and write_private_file relies on
 * open_own_file to refuse a foreign file before truncating.
 */
#include "platform/guarded_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/linux/fd.h"
#include "platform/linux/own_file.h"

namespace nibblet::platform {
namespace {

// Turns an errno value into an Error that carries the system's message for it.
Error system_error(int code) {
  return Error{std::generic_category().message(code)};
}

bool is_regular(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// O_NONBLOCK keeps open() from waiting on a FIFO or a device; regular files ignore it.
constexpr int kNeverBlock = O_NONBLOCK | O_CLOEXEC;

}  // namespace

ReadOutcome read_regular_file(const std::filesystem::path& path, size_t max_bytes,
                              std::string& text) {
  Fd file(::open(path.c_str(), O_RDONLY | kNeverBlock));
  // Only a missing file counts as missing; any other failure to open, such as no permission, is
  // unreadable.
  if (!file.ok()) return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kUnreadable;
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return ReadOutcome::kUnreadable;
  // The size test before reading rejects a large file without reading any of it.
  if (static_cast<unsigned long long>(info.st_size) > max_bytes) return ReadOutcome::kUnreadable;

  // The size may change while reading: never take more than the limit.
  text.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::kUnreadable;
    }
    if (got == 0) break;
    // This catches a file that grew after fstat. With a limit of 100 and a file grown to 150
    // bytes, the first read returns 150, and 0 + 150 > 100 refuses it before anything is appended.
    if (text.size() + static_cast<size_t>(got) > max_bytes) return ReadOutcome::kUnreadable;
    text.append(buffer, static_cast<size_t>(got));
  }
  return ReadOutcome::kRead;
}

bool opens_for_reading(const std::filesystem::path& path) {
  return Fd(::open(path.c_str(), O_RDONLY | kNeverBlock)).ok();
}

EntryKind entry_kind(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return EntryKind::kMissing;
  if (S_ISREG(info.st_mode)) return EntryKind::kRegular;
  if (S_ISLNK(info.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

Status replace_file_synced(const std::filesystem::path& target,
                           const std::filesystem::path& temporary, std::string_view bytes,
                           bool& temporary_not_created) {
  temporary_not_created = false;
  // With no regular target, the new file gets 0644. An existing target's permission bits,
  // including the setuid, setgid and sticky bits, carry over.
  mode_t mode = 0644;
  if (struct stat info{}; stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    mode = info.st_mode & 07777;
  }

  constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kNeverBlock;
  int fd = ::open(temporary.c_str(), kNewFile, 0600);
  // A temporary that is a regular file or a link is removed and the exclusive open is tried once
  // more. Any other kind of entry there makes the save fail.
  if (fd < 0 && errno == EEXIST && entry_kind(temporary) != EntryKind::kOther) {
    // Left by a save that was interrupted, or planted: it is removed, never written through.
    ::unlink(temporary.c_str());
    fd = ::open(temporary.c_str(), kNewFile, 0600);
  }
  if (fd < 0) {
    temporary_not_created = true;
    return system_error(errno);
  }
  Fd file(fd);
  auto fail = [&](int code) {
    ::unlink(temporary.c_str());
    return system_error(code);
  };
  // fchmod sets the final mode on the descriptor, because the 0600 given to open is also reduced
  // by the umask.
  if (fchmod(file.get(), mode) != 0) return fail(errno);
  if (int error = write_all(file.get(), bytes)) return fail(error);
  // On disk before the rename, so a crash leaves the old record or the new one, never a hole.
  if (fsync(file.get()) != 0) return fail(errno);
  if (file.close() != 0) return fail(errno);
  if (std::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  return {};
}

Status rewrite_file_in_place(const std::filesystem::path& target, std::string_view bytes) {
  Fd file(::open(target.c_str(), O_WRONLY | kNeverBlock));
  if (!file.ok()) return system_error(errno);
  if (!is_regular(file.get())) return system_error(EINVAL);
  if (int error = write_all(file.get(), bytes)) return system_error(error);
  // Truncating after the write drops any tail of older, longer content while keeping the same
  // inode.
  if (ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) return system_error(errno);
  if (fsync(file.get()) != 0) return system_error(errno);
  if (file.close() != 0) return system_error(errno);
  return {};
}

Status write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  OwnFile opened = open_own_file(path, 0);
  if (opened.refusal) return Error{*opened.refusal};
  if (opened.fd < 0) return system_error(opened.error);
  // Truncated only once it is known to be our own regular file: nothing refused is touched.
  Fd file(opened.fd);
  if (ftruncate(file.get(), 0) != 0) return system_error(errno);
  if (int error = write_all(file.get(), bytes)) return system_error(error);
  if (file.close() != 0) return system_error(errno);
  return {};
}

}  // namespace nibblet::platform
