// The Windows low-level keyboard and mouse hooks that report the desktop's input to the callback.
#pragma once

#include <windows.h>

#include <optional>

#include "global_hook/hook_event.h"
#include "global_hook/hook_listen_error.h"

namespace nibblet::win32 {

// The procedure of both hooks: reports key-downs, left-button presses and moves to the callback
// and passes every message on unchanged.
LRESULT CALLBACK low_level_input_proc(int code, WPARAM message, LPARAM record);

// The event of one hook call, if it makes one.
std::optional<HookEvent> hook_event_for(int code, WPARAM message, LPARAM record);

// Each installs its hook for the whole desktop and keeps its handle; the error carries
// GetLastError's code.
std::optional<HookListenError> install_keyboard_hook(HOOKPROC procedure);
std::optional<HookListenError> install_mouse_hook(HOOKPROC procedure);

// The callback slot, filled by run_hook_listener.
HookEventSink& event_sink();

}  // namespace nibblet::win32
