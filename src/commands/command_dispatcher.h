// The one handler of the pages' command calls: 15 names, their arguments read by key, the reply
// or the error sent through the call's responder.
#pragma once

#include "app/version.h"
#include "framework/app_handle.h"

namespace nibblet {

// True when the name is one of the program's commands (the call has been answered, or will be by
// a task); false for any other name, without touching the call.
bool command_dispatcher(framework::AppHandle& app, const framework::Invoke& call);

}  // namespace nibblet
