// The settings window: opened on demand (or brought to the front), with a watchdog that reloads
// a page that never reports ready and finally destroys its window.
#pragma once

#include <atomic>
#include <string>

#include "app/sleeper.h"
#include "framework/app_handle.h"
#include "app/result.h"
#include "app/window_labels.h"

namespace nibblet {

// Cleared right before a new settings window is built; set by the page's `settings_ready`.
extern std::atomic<bool> settings_page_ready;

inline constexpr std::chrono::milliseconds kSettingsWatchdogPeriod{8000};

// The settings window as it is built.
framework::WindowConfig settings_window_config();

// Shows, restores and focuses the settings window, or builds a new one and arms its watchdog.
// Never called on the main thread: it waits for the event loop.
Status open_settings(framework::AppHandle& app);

// Runs open_settings_thread on a detached thread with a clone of the handle; returns at once.
void spawn_open_settings(framework::AppHandle& app);

// Opens the settings window and logs a failure.
void open_settings_thread(framework::AppHandlePtr app);

// The asynchronous `open_settings` command: runs on the task pool and answers through `responder`.
void open_settings_command(framework::AppHandle& app, framework::ResponderPtr responder);

// The `settings_ready` command's effect.
void mark_settings_page_ready();

// Waits one period; reloads the page when it has not reported ready; waits once more; destroys
// the window when it still has not.
void settings_watchdog(framework::WindowPtr window, const Sleeper& sleep);

// The settings window's page-load hook: logs every load.
void log_settings_page_load(framework::Window& window, const std::string& url,
                            framework::PageLoadEvent event);

// How the watchdogs started from now on wait; tests step through time with their own.
void set_settings_watchdog_sleeper(Sleeper sleep);

}  // namespace nibblet
