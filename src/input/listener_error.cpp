#include "input/listener_error.h"

#include "input/input_events.h"
#include "state_machine/state_machine.h"

namespace nibblet {

void report_listener_error(std::string message) {
  listener_ok.store(false);
  framework::AppHandlePtr app = app_handle_cell();
  if (!app) return;
  (void)app->emit_to(kPetWindowLabel, kListenerErrorEvent, listener_error_payload(message));
  (void)app->emit_to(kSettingsWindowLabel, kListenerErrorEvent, listener_error_payload(message));
}

}  // namespace nibblet
