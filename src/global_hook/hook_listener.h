// The hook thread's body. The back end is chosen at link time: x11/ on Linux, win32/ on Windows.
#pragma once

#include <functional>
#include <string>

#include "global_hook/hook_event.h"

namespace nibblet {

// Told, on the hook thread, the text of why the hooks could not be installed.
using HookErrorReporter = std::function<void(std::string message)>;

// Keeps `sink` for the rest of the process, installs the keyboard and mouse hooks and blocks in the
// one wait during which the sink is called. When a hook cannot be installed it hands the failure
// text to `report_error` and returns.
void run_hook_listener(HookEventSink sink, const HookErrorReporter& report_error);

}  // namespace nibblet
