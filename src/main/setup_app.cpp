/*
 * Runs the start-up hook as a fixed sequence of injected steps. It logs the web view's version,
 * the display notice and the acceleration setting, starts the background parts, places the window
 * and builds the tray, then reads two environment switches. The waiter and the auto-settings
 * opener are the thread bodies that the default steps run on detached threads.
 */
#include "main/setup_app.h"

#include "app/debug_log.h"
#include "commands/app_state.h"
#include "commands/settings_window.h"

namespace nibblet {

bool env_switch_on(const std::optional<std::string>& value) {
  // Any other value, such as "true" or "01", and an unset variable leave the switch off.
  return value && *value == "1";
}

std::string render_webview_version(const Result<std::string>& version) {
  if (version.ok()) return "Ok(\"" + version.value() + "\")";
  return "Err(" + version.error() + ")";
}

Status setup_app(framework::AppHandle& app, std::shared_ptr<platform::OpenSettingsEvent> event,
                 const SetupSteps& steps) {
  append_debug_log("startup: webview2=" + render_webview_version(app.webview_version()));
  if (auto notice = app.session_notice()) append_debug_log("display: " + *notice);
  if (const std::string acceleration = app.webview_acceleration(); !acceleration.empty()) {
    append_debug_log("startup: web view hardware acceleration: " + acceleration);
  }

  // With no event there is nothing to wait on, so no waiter starts. Each background step gets its
  // own clone of the handle.
  if (event) steps.start_signal_listener(app.clone(), std::move(event));
  steps.start_state_machine(app.clone());
  steps.start_input_listener(app.clone());
  steps.restore_window_geometry(app);
  steps.apply_click_through(app);
  // A tray failure ends the hook before either diagnostic switch is read.
  if (Status tray = steps.build_tray(app); !tray) return tray;

  const bool simulate_input = env_switch_on(steps.read_env("NIBBLET_SIM_INPUT"));
  const bool debug_dump = app.state<AppState>().config_copy().debug_dump;
  // Simulated input needs both the environment switch and the configuration's debug_dump flag.
  if (simulate_input && debug_dump) steps.spawn_simulated_input(app.clone());

  if (env_switch_on(steps.read_env("NIBBLET_AUTO_SETTINGS"))) {
    steps.start_auto_settings(app.clone());
  }
  return {};
}

void open_settings_signal_listener(
    framework::AppHandlePtr app, std::shared_ptr<platform::OpenSettingsEvent> event,
    const std::function<void(framework::AppHandle&)>& open_settings_async) {
  while (event->wait()) open_settings_async(*app);
}

void auto_settings_thread(framework::AppHandlePtr app, const Sleeper& sleep) {
  sleep(kAutoSettingsDelay);
  (void)open_settings(*app);
}

}  // namespace nibblet
