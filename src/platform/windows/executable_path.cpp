/*
 * Finds the running program's path from the main module's file name, retrying with a larger
 * buffer.
 */
#include "platform/executable_path.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace nibblet::platform {

Result<std::filesystem::path> executable_path() {
  // Long paths can exceed MAX_PATH: grow the buffer until the name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return Error{std::system_category().message(static_cast<int>(GetLastError()))};
    }
    // A name that fills the buffer may be cut short; sizes double from 260 to 33280, where a
    // still-full buffer is an error.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return Error{"the executable's path is too long"};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace nibblet::platform
