// What the program hands the framework when it builds the application: the callbacks and the
// managed state. Free of GTK and WebKit, so that the program's own code never sees them.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "app/result.h"
#include "framework/app_handle.h"

namespace nibblet::framework {

using SetupHook = std::function<Status(AppHandle& app)>;
using LogHook = std::function<void(std::string_view line)>;

struct RuntimeHooks {
  ManagedState managed_state;
  CommandHandler command_handler;
  SetupHook setup;
  LogHook log;
};

}  // namespace nibblet::framework
