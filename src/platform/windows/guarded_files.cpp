/*
 * Reads, checks and writes files through Win32 handles that Handle closes on every return. Reads
 * take only disk files within a byte limit. replace_file_synced fills and flushes a new temporary
 * file, then moves it over the target; rewrite_file_in_place and write_private_file overwrite the
 * file at the name and cut it to length.
 */
#include "platform/guarded_files.h"

#include <windows.h>

#include <system_error>

namespace nibblet::platform {
namespace {

Error system_error(DWORD code) {
  return Error{std::system_category().message(static_cast<int>(code))};
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (ok()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  void close() {
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A disk file, not a device, pipe or console.
bool is_disk_file(HANDLE file) {
  return GetFileType(file) == FILE_TYPE_DISK;
}

// Returns zero when every byte is written, else the error code; a zero-byte write becomes
// ERROR_WRITE_FAULT instead of looping forever.
DWORD write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

}  // namespace

ReadOutcome read_regular_file(const std::filesystem::path& path, size_t max_bytes,
                              std::string& text) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) {
    const DWORD error = GetLastError();
    // Only a path or file not found is kMissing; other open failures are kUnreadable.
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return missing ? ReadOutcome::kMissing : ReadOutcome::kUnreadable;
  }
  LARGE_INTEGER size{};
  // The size is checked here and again in the loop, since others may write meanwhile: with
  // max_bytes 10, an 8-byte file grown to 12 fails there. text is cleared only past this check.
  if (!is_disk_file(file.get()) || !GetFileSizeEx(file.get(), &size) ||
      static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
    return ReadOutcome::kUnreadable;
  }
  text.clear();
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
      return ReadOutcome::kUnreadable;
    if (got == 0) break;
    if (text.size() + got > max_bytes) return ReadOutcome::kUnreadable;
    text.append(buffer, got);
  }
  return ReadOutcome::kRead;
}

bool opens_for_reading(const std::filesystem::path& path) {
  return Handle(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr))
      .ok();
}

EntryKind entry_kind(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::kMissing;
  // Reparse points are tested before the folder bit, so a junction to a folder is kLink, not
  // kOther.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kOther;
  return EntryKind::kRegular;
}

Status replace_file_synced(const std::filesystem::path& target,
                           const std::filesystem::path& temporary, std::string_view bytes,
                           bool& temporary_not_created) {
  temporary_not_created = false;
  auto create = [&] {
    // CREATE_NEW fails on anything already at the name, so a file written here is one this call
    // made.
    return CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  };
  HANDLE handle = create();
  // A leftover at the temporary name that is not a folder is deleted and creation tried once more;
  // temporary_not_created is set only when no temporary was made.
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
      entry_kind(temporary) != EntryKind::kOther) {
    DeleteFileW(temporary.c_str());
    handle = create();
  }
  if (handle == INVALID_HANDLE_VALUE) {
    temporary_not_created = true;
    return system_error(GetLastError());
  }
  Handle file(handle);
  auto fail = [&](DWORD code) {
    // Closes first: opened with no sharing, the file cannot be deleted while this handle is open.
    file.close();
    DeleteFileW(temporary.c_str());
    return system_error(code);
  };
  if (DWORD error = write_all(file.get(), bytes)) return fail(error);
  if (!FlushFileBuffers(file.get())) return fail(GetLastError());
  file.close();
  // The data is flushed before the move, and MOVEFILE_WRITE_THROUGH waits for the move itself to
  // reach the disk.
  if (!MoveFileExW(temporary.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    return system_error(error);
  }
  return {};
}

Status rewrite_file_in_place(const std::filesystem::path& target, std::string_view bytes) {
  Handle file(CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return system_error(GetLastError());
  if (!is_disk_file(file.get())) return system_error(ERROR_INVALID_PARAMETER);
  if (DWORD error = write_all(file.get(), bytes)) return system_error(error);
  // SetEndOfFile cuts the file after the new bytes: writing 5 bytes over a 9-byte file leaves 5.
  if (!SetEndOfFile(file.get()) || !FlushFileBuffers(file.get())) {
    return system_error(GetLastError());
  }
  return {};
}

Status write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  // A link is refused before opening; while writing, others may only read, and a missing file is
  // created.
  if (entry_kind(path) == EntryKind::kLink) return system_error(ERROR_CANT_ACCESS_FILE);
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok()) return system_error(GetLastError());
  if (!is_disk_file(file.get())) return system_error(ERROR_INVALID_PARAMETER);
  if (DWORD error = write_all(file.get(), bytes)) return system_error(error);
  if (!SetEndOfFile(file.get())) return system_error(GetLastError());
  return {};
}

}  // namespace nibblet::platform
