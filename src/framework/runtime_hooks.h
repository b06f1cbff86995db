// What the program hands the framework when it builds the application: the callbacks and the
// managed state. Free of GTK and WebKit, so that the program's own code never sees them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/result.h"
#include "framework/app_handle.h"

namespace nibblet::framework {

using SingleInstanceCallback =
    std::function<void(AppHandle& app, std::vector<std::string> args, std::string cwd)>;
using SetupHook = std::function<Status(AppHandle& app)>;

struct RuntimeHooks {
  SingleInstanceCallback on_second_instance;
  std::shared_ptr<void> managed_state;
  CommandHandler command_handler;
  SetupHook setup;
};

}  // namespace nibblet::framework
