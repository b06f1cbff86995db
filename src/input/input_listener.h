// Start of global input capture: the input thread, which starts the hook thread and then forwards
// what the hooks report.
#pragma once

#include <memory>

#include "framework/app_handle.h"
#include "global_hook/hook_event.h"
#include "global_hook/hook_listener.h"
#include "input/input_channel.h"
#include "state_machine/state_machine.h"

namespace nibblet {

// Starts input_thread, which owns `app` and shares `machine`, as a detached thread. Throws
// std::system_error when the thread cannot be started.
void start_input_listener(framework::AppHandlePtr app, std::shared_ptr<StateMachine> machine);

// Creates the channel, starts the hook thread, logs "input: listener thread spawned" and forwards
// events, which mark `machine`'s input and state, for the rest of the run. A failure to install the
// hooks is reported through the machine.
void input_thread(framework::AppHandlePtr app, std::shared_ptr<StateMachine> machine);

// The hook thread's body: the hook layer with on_hook_event as its callback.
void hook_listener_thread(InputSender sender, HookErrorReporter report_error);

// Turns one hook event into one channel message. Never waits; a failed send is ignored.
void on_hook_event(const InputSender& sender, const HookEvent& event);

}  // namespace nibblet
