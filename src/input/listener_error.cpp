#include "input/listener_error.h"

#include "input/input_events.h"

namespace nibblet {

void report_listener_error(StateMachine& machine, const std::string& message) {
  machine.set_listener_ok(false);
  framework::AppHandlePtr app = machine.app_handle();
  if (!app) return;
  (void)app->emit_to(kPetWindowLabel, kListenerErrorEvent, listener_error_payload(message));
  (void)app->emit_to(kSettingsWindowLabel, kListenerErrorEvent, listener_error_payload(message));
}

}  // namespace nibblet
