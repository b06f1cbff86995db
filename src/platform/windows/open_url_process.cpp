// Links open through rundll32's URL protocol handler, started without a console window.
#include "platform/open_url_process.h"

#include <windows.h>

namespace nibblet::platform {

namespace {

// Two passes: the call with no buffer returns the UTF-8 byte count, then a string of exactly that
// size is filled. Empty input or a failed count gives an empty string.
std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// The system allocates the message buffer itself, which is why LocalFree releases it.
std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  // Trailing line breaks, spaces and periods are cut so the code can follow on the same line: a
  // message "X.\r\n" for code 5 becomes "X (os error 5)".
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  // With no text found, "error" is used, so the result still carries the code.
  std::string text = message.empty() ? "error" : utf8_from_wide(message);
  return text + " (os error " + std::to_string(code) + ")";
}

// MB_ERR_INVALID_CHARS makes the count fail on invalid UTF-8, so false means the text could not be
// converted. Empty input succeeds with an empty result.
bool wide_from_utf8(const std::string& text, std::wstring& out) {
  out.clear();
  if (text.empty()) return true;
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return false;
  out.assign(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), size);
  return true;
}

// rundll32 from the system folder, never one that happens to lie in the working or program folder.
bool system_program_path(const wchar_t* name, std::wstring& out) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // Zero means failure; a length of MAX_PATH or more is the size the folder would need, so it did
  // not fit.
  if (length == 0 || length >= MAX_PATH) return false;
  out.assign(folder, length);
  out += L'\\';
  out += name;
  return true;
}

}  // namespace

// Quotes one argument so that the Microsoft C runtime's command-line parsing gives it back
// unchanged. An argument with no space, tab, newline, vertical tab or quote is returned as is, and
// an empty one becomes "" so it still counts. Backslashes are only counted until the next
// character shows whether they precede a quote. Example: the four characters a, \, ", b become
// "a\\\"b".
std::wstring quote_command_line_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes before a quote are escaped, and so is the quote.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Backslashes before the closing quote are escaped so they do not escape it.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// The first entry is what the child sees as its program name; the rest follow, separated by single
// spaces.
std::wstring build_command_line(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) {
    if (!line.empty()) line += L' ';
    line += quote_command_line_argument(argument);
  }
  return line;
}

Status start_process_detached(const std::wstring& application,
                              const std::vector<std::wstring>& arguments) {
  // CreateProcessW may write into the command line, so it gets a mutable local copy through
  // data().
  std::wstring command_line = build_command_line(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return Error{system_text(GetLastError())};
  }
  // The child is never waited on, so both handles are closed at once rather than kept open.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

Status start_link_handler(const std::string& url) {
  std::wstring link;
  // An embedded NUL would cut the command line short, and invalid UTF-8 cannot be converted; both
  // report the invalid-parameter text.
  if (url.find('\0') != std::string::npos || !wide_from_utf8(url, link)) {
    return Error{system_text(ERROR_INVALID_PARAMETER)};
  }
  std::wstring rundll32;
  if (!system_program_path(L"rundll32.exe", rundll32)) return Error{system_text(GetLastError())};
  // rundll32 runs FileProtocolHandler from url.dll with the link, which opens it with the handler
  // registered for its scheme.
  return start_process_detached(rundll32, {L"rundll32.exe", L"url.dll,FileProtocolHandler", link});
}

}  // namespace nibblet::platform
