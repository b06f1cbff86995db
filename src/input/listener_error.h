// The report that the global hooks cannot be installed.
#pragma once

#include <string>

#include "state_machine/state_machine.h"

namespace nibblet {

// Clears the machine's listener flag and, once a handle is attached to it, sends
// pet://listener-error with the message to the pet window and then to the settings window. Runs on
// the hook thread.
void report_listener_error(StateMachine& machine, const std::string& message);

}  // namespace nibblet
