// Why the global hooks could not be installed, and the texts that report it.
#pragma once

#include <cstdint>
#include <string>

namespace nibblet {

struct HookListenError {
  enum class Kind { KeyHookError, MouseHookError };
  Kind kind = Kind::KeyHookError;
  // The system's error code of the failed installation.
  uint32_t code = 0;
};

// "KeyHookError(5)", "MouseHookError(1427)".
std::string format_hook_listen_error(const HookListenError& error);

// The message that report_listener_error sends to the windows.
std::string hook_listener_failure_message(const HookListenError& error);

}  // namespace nibblet
