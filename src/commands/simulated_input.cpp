/*
 * Drives a diagnostic input loop. A detached thread waits kSimulatedFirstDelay, then repeats
 * cycles: one pointer event, then a burst of key events to the pet window. Each press marks input
 * and sets the busy state through an injectable environment, and each cycle ends with a pause.
 */
#include "commands/simulated_input.h"

#include <thread>
#include <utility>

#include "commands/app_state.h"
#include "input/input_events.h"

namespace nibblet {

// The lambdas capture the shared state machine, so it stays alive as long as any copy of the
// environment.
SimulatedInputEnvironment SimulatedInputEnvironment::of(std::shared_ptr<StateMachine> machine) {
  return {real_sleep, [machine] { machine->mark_input(); },
          [machine](PetState state) { machine->set_state(state); }};
}

void spawn_simulated_input(framework::AppHandlePtr app) {
  framework::AppHandlePtr own_handle = app->clone();
  auto environment = SimulatedInputEnvironment::of(app->state<AppState>().state_machine);
  std::thread([own_handle = std::move(own_handle), environment = std::move(environment)] {
    simulated_input_thread(own_handle, environment);
  }).detach();
}

void simulated_input_thread(framework::AppHandlePtr app, SimulatedInputEnvironment environment) {
  environment.sleep(kSimulatedFirstDelay);
  for (;;) run_simulated_input_cycle(*app, environment);
}

void run_simulated_input_cycle(framework::AppHandle& app,
                               const SimulatedInputEnvironment& environment) {
  // The pointer event records no input: pauses must still let the state fall to daze and muyu.
  (void)app.emit_to(kPetWindowLabel, kMouseEvent, mouse_payload_json(kSimulatedPointer));
  // Keys cycle through kSimulatedKeys by index modulo its size: 55 presses over 12 keys make four
  // full rounds and end on the seventh key.
  for (int i = 0; i < kSimulatedPressesPerBurst; ++i) {
    environment.mark_input();
    environment.set_state(PetState::kBusy);
    (void)app.emit_to(kPetWindowLabel, kKeyEvent,
                      key_payload(kSimulatedKeys[i % kSimulatedKeys.size()]));
    environment.sleep(kSimulatedPressInterval);
  }
  environment.sleep(kSimulatedPause);
}

}  // namespace nibblet
