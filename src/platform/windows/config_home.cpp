#include "platform/config_home.h"

#include <windows.h>

#include <string>

namespace nibblet::platform {

namespace {

// Valid UTF-16: every surrogate is part of a pair.
bool is_valid_utf16(const std::wstring& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> user_config_home() {
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero without an error is a variable that is set to the empty text.
      if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
      return std::filesystem::path();
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // the size needed, with the final null
  }
  if (!is_valid_utf16(value)) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace nibblet::platform
