/*
 * Tests opening the settings window. open_settings either builds a window from
 * settings_window_config or brings an existing one forward, and open_settings_thread and
 * spawn_open_settings run it from other threads and log failures. SettingsOpener's watchdog then
 * waits for the page to report ready. The fixture clears the debug log and gates the settings
 * watchdogs through a GatedSleeper, so each test decides when the 8-second sleeps end. The
 * page-ready flag is shared: open_settings clears it for each new window, and mark_page_ready sets
 * it.
 */
#include "commands/settings_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fakes/debug_log_reader.h"
#include "fakes/fake_app.h"
#include "fakes/gated_sleeper.h"
#include "fakes/gated_watchdogs.h"

namespace nibblet {
namespace {

using testing::FakeApp;
using testing::FakeWindow;
using testing::GatedSleeper;
using Lines = std::vector<std::string>;

class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_shared<FakeApp>();
    testing::clear_debug_log();
    // Routes the watchdogs' sleeps through sleeper_ so that none ends on its own.
    testing::gate_settings_watchdogs(*app_, sleeper_);
  }
  void TearDown() override { testing::release_settings_watchdogs(*app_, sleeper_); }

  std::shared_ptr<FakeApp> app_;
  GatedSleeper sleeper_;
};

// Checks every fixed field of a new window's config and that building it clears a ready flag set
// beforehand. It also checks the two log lines and that one watchdog sleep of 8000 ms is
// requested.
TEST_F(SettingsWindow, IsBuiltWithItsFixedSettings) {
  // Set first so the test can see open_settings clear it for the new window.
  app_->app_state().settings->mark_page_ready();
  ASSERT_TRUE(open_settings(*app_).ok());
  ASSERT_EQ(app_->created_windows().size(), 1u);
  const framework::WindowConfig config = app_->created_windows()[0];
  EXPECT_EQ(config.label, "settings");
  EXPECT_EQ(config.url, "settings.html");
  EXPECT_EQ(config.title, "认真的团子 · 设置");
  EXPECT_EQ(config.inner_size.width, 620);
  EXPECT_EQ(config.inner_size.height, 460);
  ASSERT_TRUE(config.min_inner_size.has_value());
  EXPECT_EQ(config.min_inner_size->width, 620);
  EXPECT_EQ(config.min_inner_size->height, 460);
  EXPECT_FALSE(config.resizable);
  EXPECT_TRUE(config.centered);
  EXPECT_TRUE(config.skip_taskbar);
  EXPECT_TRUE(config.focused);
  EXPECT_FALSE(config.transparent);
  EXPECT_TRUE(config.decorations);
  EXPECT_FALSE(config.always_on_top);
  EXPECT_EQ(config.additional_browser_args,
            "--autoplay-policy=no-user-gesture-required "
            "--disable-features=CalculateNativeWinOcclusion");
  // The hook must be present; what it logs is checked in the next test.
  ASSERT_TRUE(config.on_page_load);

  EXPECT_FALSE(app_->app_state().settings->page_ready())
      << "cleared for the new window's handshake";
  EXPECT_EQ(testing::debug_log_lines(),
            (Lines{"open_settings: begin", "open_settings: window created"}));
  EXPECT_TRUE(sleeper_.wait_for_sleeps(1)) << "a watchdog is armed";
  EXPECT_EQ(sleeper_.requested()[0], std::chrono::milliseconds(8000));
}

// A started load and a finished load both log the same line with the URL, so the hook logs every
// load whatever its event type.
TEST_F(SettingsWindow, ThePageLoadHookLogsEveryLoad) {
  auto config = settings_window_config();
  FakeWindow window("settings");
  config.on_page_load(window, "nibblet://localhost/settings.html",
                      framework::PageLoadEvent::kStarted);
  config.on_page_load(window, "nibblet://localhost/settings.html",
                      framework::PageLoadEvent::kFinished);
  EXPECT_EQ(testing::debug_log_lines(),
            (Lines{"settings: page load event, url=nibblet://localhost/settings.html",
                   "settings: page load event, url=nibblet://localhost/settings.html"}));
}

// With a window already labelled settings, opening calls show, unminimize and set_focus in that
// order. It creates no window, leaves the ready flag set and arms no watchdog.
TEST_F(SettingsWindow, AnExistingWindowIsShownRestoredAndFocusedAndNothingElseChanges) {
  auto existing = app_->add_window("settings");
  app_->app_state().settings->mark_page_ready();
  ASSERT_TRUE(open_settings(*app_).ok());

  std::vector<std::string> ops;
  for (const auto& call : existing->calls()) ops.push_back(call.op);
  EXPECT_EQ(ops, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(app_->created_windows().empty());
  EXPECT_TRUE(app_->app_state().settings->page_ready());
  EXPECT_TRUE(sleeper_.requested().empty()) << "no new watchdog";
  EXPECT_EQ(testing::debug_log_lines(),
            (Lines{"open_settings: begin", "open_settings: reused existing window"}));
}

// The failing unminimize stops the sequence before set_focus, and its error text is returned
// unchanged. open_settings itself logs only its begin line.
TEST_F(SettingsWindow, TheFirstFailingReuseRequestEndsTheOpening) {
  auto existing = app_->add_window("settings");
  existing->fail("unminimize", "window is gone");
  auto status = open_settings(*app_);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "window is gone");
  EXPECT_TRUE(existing->calls_named("set_focus").empty());
  EXPECT_EQ(testing::debug_log_lines(), (Lines{"open_settings: begin"}));

  // Started from the tray or a second copy, the thread adds its own line.
  testing::clear_debug_log();
  // The thread form logs the returned error after open_settings' own lines.
  open_settings_thread(app_);
  EXPECT_EQ(testing::debug_log_lines(),
            (Lines{"open_settings: begin", "open_settings: failed: window is gone"}));
}

// A failed create is logged once by open_settings and again by the thread, and no watchdog sleep
// is requested.
TEST_F(SettingsWindow, AFailedBuildIsLoggedTwiceFromTheThread) {
  app_->fail_create_window("label taken");
  open_settings_thread(app_);
  EXPECT_EQ(testing::debug_log_lines(),
            (Lines{"open_settings: begin", "open_settings: create failed: label taken",
                   "open_settings: failed: label taken"}));
  EXPECT_TRUE(sleeper_.requested().empty());
}

// After the first window is destroyed, the next open builds a second window, clears the ready flag
// set in between and arms a second watchdog.
TEST_F(SettingsWindow, ClosedByTheUserThenOpenedAgainBuildsANewWindowAndWatchdog) {
  ASSERT_TRUE(open_settings(*app_).ok());
  app_->app_state().settings->mark_page_ready();
  ASSERT_TRUE(app_->window("settings")->destroy().ok());
  ASSERT_TRUE(open_settings(*app_).ok());
  EXPECT_EQ(app_->created_windows().size(), 2u);
  EXPECT_FALSE(app_->app_state().settings->page_ready());
  EXPECT_TRUE(sleeper_.wait_for_sleeps(2));
}

// Six threads open at the same time. Exactly one builds the window and the other five reuse it, so
// the lookup and the build must act as one step.
TEST_F(SettingsWindow, OverlappingOpeningsBuildOneWindow) {
  std::vector<std::thread> openers;
  for (int i = 0; i < 6; ++i) openers.emplace_back([&] { open_settings_thread(app_); });
  for (auto& opener : openers) opener.join();
  EXPECT_EQ(app_->created_windows().size(), 1u);
  const Lines lines = testing::debug_log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "open_settings: window created"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "open_settings: reused existing window"), 5);
}

// spawn_open_settings returns at once, and the later sleep shows the build and its watchdog ran on
// another thread.
TEST_F(SettingsWindow, SpawnOpensOnAThreadOfItsOwn) {
  spawn_open_settings(*app_);
  ASSERT_TRUE(sleeper_.wait_for_sleeps(1)) << "the window was built and its watchdog armed";
  EXPECT_EQ(app_->created_windows().size(), 1u);
}

// The watchdog, stepped through its two sleeps.
class Watchdog : public SettingsWindow {
 protected:
  // Runs the watchdog directly on its own FakeWindow with a fresh SettingsOpener. It waits until
  // the watchdog is in its first sleep so that each later step lines up with it.
  void start() {
    window_ = std::make_shared<FakeWindow>("settings");
    opener_ = std::make_shared<SettingsOpener>(sleeper_.sleeper());
    thread_ = std::thread([this] { opener_->watchdog(window_); });
    ASSERT_TRUE(sleeper_.wait_for_sleeps(1));
  }
  // Opening the gate lets every remaining sleep return, so the watchdog thread ends and can be
  // joined.
  void finish() {
    sleeper_.open();
    thread_.join();
  }
  std::shared_ptr<SettingsOpener> opener_;
  std::shared_ptr<FakeWindow> window_;
  std::thread thread_;
};

// When the page is ready before the first sleep ends, there is no second sleep, no call on the
// window and no log line.
TEST_F(Watchdog, AReadyPageWithinEightSecondsEndsItQuietly) {
  start();
  opener_->mark_page_ready();
  ASSERT_TRUE(sleeper_.step());
  finish();
  EXPECT_EQ(sleeper_.requested().size(), 1u);
  EXPECT_TRUE(window_->calls().empty());
  EXPECT_TRUE(testing::debug_log_lines().empty());
}

// If the page is not ready after the first 8000 ms, the watchdog reloads it by script and sleeps
// another 8000 ms. If it is still not ready after that, the window is destroyed. Each step logs
// one line.
TEST_F(Watchdog, ANeverReadyPageIsReloadedAtEightAndDestroyedAtSixteenSeconds) {
  start();
  ASSERT_TRUE(sleeper_.step());
  ASSERT_TRUE(sleeper_.wait_for_sleeps(2));
  EXPECT_EQ(window_->scripts(), std::vector<std::string>{"location.reload()"});
  EXPECT_FALSE(window_->destroyed());
  EXPECT_EQ(testing::debug_log_lines(),
            (Lines{"settings watchdog: page not ready after 8s, reloading"}));

  ASSERT_TRUE(sleeper_.step());
  finish();
  EXPECT_TRUE(window_->destroyed());
  EXPECT_EQ(testing::debug_log_lines(),
            (Lines{"settings watchdog: page not ready after 8s, reloading",
                   "settings watchdog: still not ready, destroying window"}));
  EXPECT_EQ(sleeper_.requested(),
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(8000),
                                                    std::chrono::milliseconds(8000)}));
}

// A ready report during the second sleep keeps the window: one reload happens and no destroy.
TEST_F(Watchdog, AReportBetweenEightAndSixteenSecondsKeepsTheWindow) {
  start();
  ASSERT_TRUE(sleeper_.step());
  ASSERT_TRUE(sleeper_.wait_for_sleeps(2));
  opener_->mark_page_ready();
  finish();
  EXPECT_FALSE(window_->destroyed());
  EXPECT_EQ(window_->scripts().size(), 1u);
  EXPECT_EQ(testing::debug_log_lines(),
            (Lines{"settings watchdog: page not ready after 8s, reloading"}));
}

// With both eval and destroy failing, the watchdog still tries each once and logs both lines.
TEST_F(Watchdog, FailedReloadAndDestroyAreIgnored) {
  start();
  window_->fail("eval", "closed");
  window_->fail("destroy", "closed");
  finish();
  EXPECT_EQ(window_->calls_named("eval").size(), 1u);
  EXPECT_EQ(window_->calls_named("destroy").size(), 1u);
  EXPECT_EQ(testing::debug_log_lines().size(), 2u);
}

// A newer window with the same label is never touched, because the watchdog acts only on the
// window object it was given.
TEST_F(Watchdog, ActsOnlyOnItsOwnWindow) {
  start();
  auto newer = app_->add_window("settings");
  finish();
  EXPECT_TRUE(window_->destroyed());
  EXPECT_TRUE(newer->calls().empty());
}

}  // namespace
}  // namespace nibblet
