#include "commands/settings_window.h"

#include <mutex>
#include <thread>

#include "app/debug_log.h"

namespace nibblet {

std::atomic<bool> settings_page_ready{false};

namespace {

std::mutex watchdog_sleeper_lock;
Sleeper watchdog_sleeper = real_sleep;

Sleeper current_watchdog_sleeper() {
  std::lock_guard lock(watchdog_sleeper_lock);
  return watchdog_sleeper;
}

// Openings from the tray, a second copy, the command and the auto-settings thread can overlap
// (one double click alone yields several); one at a time, the later ones find the window built
// by the first and bring it to the front instead of failing on the taken label.
std::mutex open_settings_lock;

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
  config.title = "认真的团子 · 设置";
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

Status open_settings(framework::AppHandle& app) {
  std::lock_guard serial(open_settings_lock);
  append_debug_log("open_settings: begin");

  if (framework::WindowPtr existing = app.get_window(kSettingsWindowLabel)) {
    if (Status status = bring_to_front(*existing); !status) return status;
    append_debug_log("open_settings: reused existing window");
    return {};
  }

  settings_page_ready.exchange(false);
  auto built = app.create_window(settings_window_config());
  if (!built.ok()) {
    append_debug_log("open_settings: create failed: " + built.error());
    return Error{built.error()};
  }
  append_debug_log("open_settings: window created");
  std::thread(settings_watchdog, std::move(built.value()), current_watchdog_sleeper()).detach();
  return {};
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

void mark_settings_page_ready() {
  settings_page_ready.exchange(true);
}

void settings_watchdog(framework::WindowPtr window, const Sleeper& sleep) {
  sleep(kSettingsWatchdogPeriod);
  if (settings_page_ready.load()) return;
  append_debug_log("settings watchdog: page not ready after 8s, reloading");
  (void)window->eval("location.reload()");

  sleep(kSettingsWatchdogPeriod);
  if (settings_page_ready.load()) return;
  append_debug_log("settings watchdog: still not ready, destroying window");
  (void)window->destroy();
}

void log_settings_page_load(framework::Window&, const std::string& url, framework::PageLoadEvent) {
  append_debug_log("settings: page load event, url=" + url);
}

void set_settings_watchdog_sleeper(Sleeper sleep) {
  std::lock_guard lock(watchdog_sleeper_lock);
  watchdog_sleeper = std::move(sleep);
}

}  // namespace nibblet
