// The setup hook as the program runs it, with the real start-up steps.
#include <cstdlib>
#include <thread>

#include "commands/app_state.h"
#include "commands/settings_window.h"
#include "commands/simulated_input.h"
#include "commands/window_placement.h"
#include "input/input_listener.h"
#include "main/setup_app.h"
#include "main/tray.h"
#include "state_machine/state_machine.h"

namespace nibblet {

SetupSteps default_setup_steps() {
  SetupSteps steps;
  // The waiter blocks on the event for the rest of the run, so it goes on a detached thread that
  // owns the handle and the event.
  steps.start_signal_listener = [](framework::AppHandlePtr app,
                                   std::shared_ptr<platform::OpenSettingsEvent> event) {
    std::thread(open_settings_signal_listener, std::move(app), std::move(event),
                [](framework::AppHandle& handle) { spawn_open_settings(handle); })
        .detach();
  };
  steps.start_state_machine = [](framework::AppHandlePtr app) {
    AppState& state = app->state<AppState>();
    // The hook reads a fresh configuration copy on each call, so the ticker sees the current idle
    // timeout rather than the one at start-up. It captures the state by reference.
    TickerHooks hooks{[&state] { return state.config_copy().idle_timeout_secs; },
                      save_window_position};
    start_state_ticker(state.state_machine, std::move(app), std::move(hooks));
  };
  steps.start_input_listener = [](framework::AppHandlePtr app) {
    // The state machine pointer is taken before `app` is moved into the call.
    std::shared_ptr<StateMachine> machine = app->state<AppState>().state_machine;
    start_input_listener(std::move(app), std::move(machine));
  };
  steps.restore_window_geometry = restore_window_geometry;
  steps.apply_click_through = apply_click_through;
  steps.build_tray = build_tray;
  steps.spawn_simulated_input = spawn_simulated_input;
  steps.start_auto_settings = [](framework::AppHandlePtr app) {
    // The four-second wait runs on a detached thread so that the hook returns at once.
    std::thread([app = std::move(app)] { auto_settings_thread(app, real_sleep); }).detach();
  };
  steps.read_env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // An unset variable gives nothing, while a set but empty one gives an empty string, which
    // env_switch_on treats as off.
    if (!value) return std::nullopt;
    return std::string(value);
  };
  return steps;
}

Status setup_app(framework::AppHandle& app, std::shared_ptr<platform::OpenSettingsEvent> event) {
  return setup_app(app, std::move(event), default_setup_steps());
}

}  // namespace nibblet
