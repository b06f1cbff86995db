// The settings window: opened on demand (or brought to the front), with a watchdog that reloads
// a page that never reports ready and finally destroys its window.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "app/result.h"
#include "app/sleeper.h"
#include "app/window_labels.h"
#include "framework/app_handle.h"

namespace nibblet {

inline constexpr std::chrono::milliseconds kSettingsWatchdogPeriod{8000};

// The settings window as it is built.
framework::WindowConfig settings_window_config();

// Opens the settings window, one opening at a time, and watches that its page reports ready.
// Owned by the application state; the watchdogs share it, so they may outlive every other owner.
class SettingsOpener : public std::enable_shared_from_this<SettingsOpener> {
 public:
  explicit SettingsOpener(Sleeper watchdog_sleep = real_sleep);

  // Shows, restores and focuses the settings window, or builds a new one and arms its watchdog.
  // Never called on the main thread: it waits for the event loop.
  Status open(framework::AppHandle& app);

  // The `settings_ready` command's effect.
  void mark_page_ready();
  // Cleared right before a new settings window is built; set by the page's `settings_ready`.
  bool page_ready() const;

  // Waits one period; reloads the page when it has not reported ready; waits once more; destroys
  // the window when it still has not.
  void watchdog(const framework::WindowPtr& window);

 private:
  std::atomic<bool> page_ready_{false};
  // Openings from the tray, a second copy, the command and the auto-settings thread can overlap
  // (one double click alone yields several); one at a time, the later ones find the window built
  // by the first and bring it to the front instead of failing on the taken label.
  std::mutex open_lock_;
  const Sleeper watchdog_sleep_;
};

// The application's opener (from its state) opens the settings window.
Status open_settings(framework::AppHandle& app);

// Runs open_settings_thread on a detached thread with a clone of the handle; returns at once.
void spawn_open_settings(framework::AppHandle& app);

// Opens the settings window and logs a failure.
void open_settings_thread(framework::AppHandlePtr app);

// The asynchronous `open_settings` command: runs on the task pool and answers through `responder`.
void open_settings_command(framework::AppHandle& app, framework::ResponderPtr responder);

// The settings window's page-load hook: logs every load.
void log_settings_page_load(framework::Window& window, const std::string& url,
                            framework::PageLoadEvent event);

}  // namespace nibblet
