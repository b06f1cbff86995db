/*
 * Builds and opens the settings window and watches its page. open is serialized by a mutex: it
 * either brings an existing window forward, or creates one, clears the ready flag and starts a
 * detached watchdog holding a shared pointer to the opener. The page's settings_ready sets the
 * flag through mark_page_ready, and the watchdog checks it after each period. The free functions
 * reach the opener through the application state, either on a detached thread or on the task pool
 * with a responder.
 */
#include "commands/settings_window.h"

#include <thread>

#include "app/debug_log.h"
#include "app/identity.h"
#include "commands/app_state.h"

namespace nibblet {

namespace {

// Stops at the first failing step and returns its status, so a window that is shown but cannot be
// restored is never focused.
Status bring_to_front(framework::Window& window) {
  if (Status shown = window.show(); !shown) return shown;
  if (Status restored = window.unminimize(); !restored) return restored;
  return window.set_focus();
}

}  // namespace

framework::WindowConfig settings_window_config() {
  framework::WindowConfig config;
  config.label = kSettingsWindowLabel;
  config.url = "settings.html";
  config.title = NIBBLET_DISPLAY_NAME " · 设置";
  config.inner_size = {620, 460};
  config.min_inner_size = framework::LogicalSize{620, 460};
  config.resizable = false;
  config.centered = true;
  config.skip_taskbar = true;
  config.focused = true;
  config.additional_browser_args =
      "--autoplay-policy=no-user-gesture-required "
      "--disable-features=CalculateNativeWinOcclusion";
  config.on_page_load = log_settings_page_load;
  return config;
}

SettingsOpener::SettingsOpener(Sleeper watchdog_sleep)
    : watchdog_sleep_(std::move(watchdog_sleep)) {}

Status SettingsOpener::open(framework::AppHandle& app) {
  std::lock_guard serial(open_lock_);
  append_debug_log("open_settings: begin");

  if (framework::WindowPtr existing = app.get_window(kSettingsWindowLabel)) {
    if (Status status = bring_to_front(*existing); !status) return status;
    append_debug_log("open_settings: reused existing window");
    return {};
  }

  // Cleared before the window is built, so a ready report left from an earlier window cannot
  // satisfy the new watchdog.
  page_ready_.exchange(false);
  auto built = app.create_window(settings_window_config());
  if (!built.ok()) {
    append_debug_log("open_settings: create failed: " + built.error());
    return Error{built.error()};
  }
  append_debug_log("open_settings: window created");
  // The thread holds a shared pointer to the opener and the window pointer, so both stay alive
  // through both watchdog periods.
  std::thread([self = shared_from_this(), window = std::move(built.value())] {
    self->watchdog(window);
  }).detach();
  return {};
}

void SettingsOpener::mark_page_ready() {
  page_ready_.exchange(true);
}

bool SettingsOpener::page_ready() const {
  return page_ready_.load();
}

// Two checks, one kSettingsWatchdogPeriod apart: a page not ready after the first is reloaded, and
// one not ready after the second has its window destroyed. eval and destroy failures are ignored.
void SettingsOpener::watchdog(const framework::WindowPtr& window) {
  watchdog_sleep_(kSettingsWatchdogPeriod);
  if (page_ready()) return;
  append_debug_log("settings watchdog: page not ready after 8s, reloading");
  (void)window->eval("location.reload()");

  watchdog_sleep_(kSettingsWatchdogPeriod);
  if (page_ready()) return;
  append_debug_log("settings watchdog: still not ready, destroying window");
  (void)window->destroy();
}

Status open_settings(framework::AppHandle& app) {
  return app.state<AppState>().settings->open(app);
}

void spawn_open_settings(framework::AppHandle& app) {
  std::thread(open_settings_thread, app.clone()).detach();
}

void open_settings_thread(framework::AppHandlePtr app) {
  if (Status status = open_settings(*app); !status) {
    append_debug_log("open_settings: failed: " + status.error());
  }
}

void open_settings_command(framework::AppHandle& app, framework::ResponderPtr responder) {
  // The cloned handle and the moved responder live in the task; the responder is answered once,
  // rejected on failure or resolved with null.
  app.spawn_task([app = app.clone(), responder = std::move(responder)] {
    if (Status status = open_settings(*app); !status) {
      std::string message = "打开设置面板失败: " + status.error();
      append_debug_log(message);
      responder->reject(std::move(message));
      return;
    }
    responder->resolve(nullptr);
  });
}

void log_settings_page_load(framework::Window&, const std::string& url, framework::PageLoadEvent) {
  append_debug_log("settings: page load event, url=" + url);
}

}  // namespace nibblet
