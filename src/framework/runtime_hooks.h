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
// A page of the window `label` has just subscribed to `event`; runs on the main thread.
using ListenHook =
    std::function<void(AppHandle& app, std::string_view label, std::string_view event)>;

struct RuntimeHooks {
  ManagedState managed_state;
  CommandHandler command_handler;
  SetupHook setup;
  LogHook log;
  ListenHook on_listen;
};

}  // namespace nibblet::framework
