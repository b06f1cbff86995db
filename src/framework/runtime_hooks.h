// What the program hands the framework when it builds the application: the callbacks and the
// managed state. Free of GTK and WebKit, so that the program's own code never sees them.
#pragma once

#include <functional>
#include <memory>

#include "app/result.h"
#include "framework/app_handle.h"

namespace nibblet::framework {

using SetupHook = std::function<Status(AppHandle& app)>;

struct RuntimeHooks {
  std::shared_ptr<void> managed_state;
  CommandHandler command_handler;
  SetupHook setup;
};

}  // namespace nibblet::framework
