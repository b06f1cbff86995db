/*
 * Appends bytes to a file, creating it when absent, while others may still read, write or delete
 * it.
 */
#include "platform/file_append.h"

#include <windows.h>

namespace nibblet::platform {

AppendOutcome append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  // FILE_APPEND_DATA alone makes every write land at the end of the file.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // When the file cannot be opened, a default outcome comes back and nothing is written.
  if (file == INVALID_HANDLE_VALUE) return {};
  bool ok = true;
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD, so bytes go in pieces of at most 1 GiB.
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(written);
  }
  CloseHandle(file);
  AppendOutcome outcome;
  outcome.written = ok;
  return outcome;
}

}  // namespace nibblet::platform
