#include "global_hook/hook_listen_error.h"

namespace nibblet {

std::string format_hook_listen_error(const HookListenError& error) {
  const char* name =
      error.kind == HookListenError::Kind::KeyHookError ? "KeyHookError" : "MouseHookError";
  return std::string(name) + "(" + std::to_string(error.code) + ")";
}

std::string hook_listener_failure_message(const HookListenError& error) {
  return "Windows 全局钩子异常: " + format_hook_listen_error(error);
}

}  // namespace nibblet
