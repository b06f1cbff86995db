#include "platform/temp_dir.h"

#include <windows.h>

#include <string>

namespace nibblet::platform {

namespace {

using GetTempPath2WFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W exists from Windows 11 and recent Windows 10 builds: look it up once.
GetTempPath2WFunction get_temp_path2() {
  static const GetTempPath2WFunction function = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return GetTempPath2WFunction{nullptr};
    return reinterpret_cast<GetTempPath2WFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")));
  }();
  return function;
}

}  // namespace

std::filesystem::path temp_dir() {
  GetTempPath2WFunction path2 = get_temp_path2();
  // Both functions answer at most MAX_PATH + 1 characters with the final backslash.
  std::wstring buffer(MAX_PATH + 2, L'\0');
  DWORD length = path2 != nullptr ? path2(static_cast<DWORD>(buffer.size()), buffer.data())
                                  : GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length > buffer.size()) return {};
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

}  // namespace nibblet::platform
