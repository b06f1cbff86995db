// The report that the global hooks cannot be installed.
#pragma once

#include <string>

namespace nibblet {

// Clears listener_ok and, once the application handle is published, sends pet://listener-error
// with the message to the pet window and then to the settings window. Runs on the hook thread.
void report_listener_error(std::string message);

}  // namespace nibblet
