// The setup hook: run once on the main thread after the pet window exists. It starts everything
// that runs beside the event loop, places the pet window, builds the tray and honours the two
// diagnostic switches.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/result.h"
#include "app/sleeper.h"
#include "framework/app_handle.h"
#include "platform/single_instance.h"

namespace nibblet {

// The start-up steps the hook runs, in its order; tests replace the ones that start other parts.
struct SetupSteps {
  std::function<void(framework::AppHandlePtr, std::shared_ptr<platform::OpenSettingsEvent>)>
      start_signal_listener;
  std::function<void(framework::AppHandlePtr)> start_state_machine;
  std::function<void(framework::AppHandlePtr)> start_input_listener;
  std::function<void(framework::AppHandle&)> restore_window_geometry;
  std::function<void(framework::AppHandle&)> apply_click_through;
  std::function<Status(framework::AppHandle&)> build_tray;
  std::function<void(framework::AppHandlePtr)> spawn_simulated_input;
  std::function<void(framework::AppHandlePtr)> start_auto_settings;
  std::function<std::optional<std::string>(const char* name)> read_env;
};

// The program's own steps: detached threads for the waiter and the auto-settings opener.
SetupSteps default_setup_steps();

Status setup_app(framework::AppHandle& app, std::shared_ptr<platform::OpenSettingsEvent> event);
Status setup_app(framework::AppHandle& app, std::shared_ptr<platform::OpenSettingsEvent> event,
                 const SetupSteps& steps);

// A diagnostic switch is on only when its value is exactly "1".
bool env_switch_on(const std::optional<std::string>& value);

// "Ok(\"<version>\")" or "Err(<error>)".
std::string render_webview_version(const Result<std::string>& version);

// The waiter: each completed wait opens the settings window on a thread of its own; a failed wait
// ends the loop.
void open_settings_signal_listener(
    framework::AppHandlePtr app, std::shared_ptr<platform::OpenSettingsEvent> event,
    const std::function<void(framework::AppHandle&)>& open_settings_async);

// Opens the settings window once, 4 s after start; a failure is dropped.
void auto_settings_thread(framework::AppHandlePtr app, const Sleeper& sleep);

inline constexpr std::chrono::milliseconds kAutoSettingsDelay{4000};

}  // namespace nibblet
