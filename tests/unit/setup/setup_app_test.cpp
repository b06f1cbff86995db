/*
 * Each test drives setup_app with a FakeApp and a RecordingSteps table whose lambdas log each
 * step's name and whether it received the same app handle, so a test can check the step order,
 * which optional steps ran, and what the debug log held before the first step. ScriptedEvent feeds
 * the open-settings listener a queue of wait results. Environment switches come from a map through
 * read_env, and each test sets debug_dump in the app state before calling setup_app. The
 * WithGatedWatchdog tests swap in the real listener, tray and settings opener, and gate watchdog
 * sleeps so that windows built on other threads can be observed.
 */
#include "main/setup_app.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "commands/settings_window.h"
#include "fakes/debug_log_reader.h"
#include "fakes/fake_app.h"
#include "fakes/gated_sleeper.h"
#include "fakes/gated_watchdogs.h"

namespace nibblet {
namespace {

using testing::FakeApp;
using Lines = std::vector<std::string>;

// An open-settings event whose waits answer from a script: true (signalled) or false (failed).
class ScriptedEvent : public platform::OpenSettingsEvent {
 public:
  // Answers are used front to back, one per wait.
  explicit ScriptedEvent(std::deque<bool> answers) : answers_(std::move(answers)) {}
  // Each call counts, even after the script runs out, and an empty queue answers false so that a
  // listener looping on wait ends. For example, {true, true, false, true} gives two opens, and the
  // fourth answer is never read.
  bool wait() override {
    // The lock is needed because wait can run on a listener thread while the test reads waits().
    std::lock_guard lock(mutex_);
    ++waits_;
    if (answers_.empty()) return false;
    const bool answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  int waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  std::mutex mutex_;
  std::deque<bool> answers_;
  int waits_ = 0;
};

// Setup steps that only record what ran, in order, and with which handle.
class RecordingSteps {
 public:
  explicit RecordingSteps(framework::AppHandle& app) : app_(app) {}

  // The lambdas capture this, so the recorder must outlive every call made through the returned
  // steps.
  SetupSteps steps() {
    SetupSteps s;
    s.start_signal_listener = [this](framework::AppHandlePtr handle,
                                     std::shared_ptr<platform::OpenSettingsEvent> event) {
      record("signal_listener", handle.get());
      // The event is kept so that a test can compare it with the one passed to setup_app.
      listener_event = std::move(event);
    };
    s.start_state_machine = [this](framework::AppHandlePtr h) { record("state_machine", h.get()); };
    s.start_input_listener = [this](framework::AppHandlePtr h) {
      record("input_listener", h.get());
    };
    s.restore_window_geometry = [this](framework::AppHandle& h) { record("restore_geometry", &h); };
    s.apply_click_through = [this](framework::AppHandle& h) { record("click_through", &h); };
    // Setting tray_error makes this step fail with that message, which lets a test end setup at
    // the tray.
    s.build_tray = [this](framework::AppHandle& h) -> Status {
      record("tray", &h);
      if (!tray_error.empty()) return Error{tray_error};
      return {};
    };
    s.spawn_simulated_input = [this](framework::AppHandlePtr h) {
      record("simulated_input", h.get());
    };
    s.start_auto_settings = [this](framework::AppHandlePtr h) { record("auto_settings", h.get()); };
    // Names are looked up only in env, and missing names give nullopt, so the process environment
    // never reaches these steps.
    s.read_env = [this](const char* name) -> std::optional<std::string> {
      auto found = env.find(name);
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
    return s;
  }

  Lines order;
  Lines log_lines_before_first_step;
  // This stays true only while every recorded step was given the address of app_.
  bool every_handle_is_the_app = true;
  std::string tray_error;
  std::map<std::string, std::string> env;
  std::shared_ptr<platform::OpenSettingsEvent> listener_event;

 private:
  void record(const std::string& step, framework::AppHandle* handle) {
    // The debug log is copied at the first recorded step, which is how tests see what setup logged
    // before any step ran.
    if (order.empty()) log_lines_before_first_step = testing::debug_log_lines();
    order.push_back(step);
    if (handle != &app_) every_handle_is_the_app = false;
  }
  framework::AppHandle& app_;
};

class SetupApp : public ::testing::Test {
 protected:
  // The log is cleared and a new FakeApp is made for every test, so no state carries over between
  // tests.
  void SetUp() override {
    testing::clear_debug_log();
    app_ = std::make_shared<FakeApp>();
    use_debug_dump(false);
  }
  // This replaces the whole app state with a config in which only debug_dump is set.
  void use_debug_dump(bool on) {
    AppConfig config;
    config.debug_dump = on;
    app_->set_app_state(std::filesystem::temp_directory_path() / "unused-config.json", config);
  }

  std::shared_ptr<FakeApp> app_;
};

TEST_F(SetupApp, RunsItsStepsInOrderAfterLoggingTheRuntimeVersion) {
  RecordingSteps recorder(*app_);
  auto event = std::make_shared<ScriptedEvent>(std::deque<bool>{});
  ASSERT_TRUE(setup_app(*app_, event, recorder.steps()).ok());
  EXPECT_EQ(recorder.order, (Lines{"signal_listener", "state_machine", "input_listener",
                                   "restore_geometry", "click_through", "tray"}));
  // FakeApp reports version 2.50.0 unless a test sets another one, and this is the only line
  // logged before the first step.
  EXPECT_EQ(recorder.log_lines_before_first_step, (Lines{"startup: webview2=Ok(\"2.50.0\")"}));
  EXPECT_TRUE(recorder.every_handle_is_the_app);
  EXPECT_EQ(recorder.listener_event, event);
}

// The acceleration line is logged right after the version line, and both come before any step.
TEST_F(SetupApp, TheWebViewsAccelerationFollowsTheVersionInTheLog) {
  app_->set_webview_acceleration("never (GL renderer \"llvmpipe\": software)");
  RecordingSteps recorder(*app_);
  ASSERT_TRUE(setup_app(*app_, nullptr, recorder.steps()).ok());
  EXPECT_EQ(recorder.log_lines_before_first_step,
            (Lines{"startup: webview2=Ok(\"2.50.0\")",
                   "startup: web view hardware acceleration: never (GL renderer \"llvmpipe\": "
                   "software)"}));
}

TEST_F(SetupApp, AFailedVersionQueryIsLoggedAndStartUpGoesOn) {
  app_->set_webview_version(Error{"runtime not found"});
  RecordingSteps recorder(*app_);
  ASSERT_TRUE(setup_app(*app_, nullptr, recorder.steps()).ok());
  EXPECT_EQ(testing::debug_log_lines(), (Lines{"startup: webview2=Err(runtime not found)"}));
  // Five steps are the six of the first test without signal_listener, because no event was passed.
  EXPECT_EQ(recorder.order.size(), 5u);
}

TEST_F(SetupApp, ASessionNoticeIsLoggedOnceRightAfterTheRuntimeVersion) {
  app_->set_session_notice("runs on XWayland");
  RecordingSteps recorder(*app_);
  ASSERT_TRUE(setup_app(*app_, nullptr, recorder.steps()).ok());
  EXPECT_EQ(recorder.log_lines_before_first_step,
            (Lines{"startup: webview2=Ok(\"2.50.0\")", "display: runs on XWayland"}));
}

// A null event skips the listener step, so state_machine becomes the first step.
TEST_F(SetupApp, WithoutAnEventNoWaiterStarts) {
  RecordingSteps recorder(*app_);
  ASSERT_TRUE(setup_app(*app_, nullptr, recorder.steps()).ok());
  EXPECT_EQ(recorder.order.front(), "state_machine");
  EXPECT_EQ(std::count(recorder.order.begin(), recorder.order.end(), "signal_listener"), 0);
}

// Debug dump and both switches are on, so both optional steps would run, but the tray error makes
// tray the last step and its message becomes the returned status.
TEST_F(SetupApp, ATrayFailureEndsTheHookBeforeTheSwitches) {
  use_debug_dump(true);
  RecordingSteps recorder(*app_);
  recorder.tray_error = "no tray host";
  recorder.env = {{"NIBBLET_SIM_INPUT", "1"}, {"NIBBLET_AUTO_SETTINGS", "1"}};
  Status status = setup_app(*app_, nullptr, recorder.steps());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "no tray host");
  EXPECT_EQ(recorder.order.back(), "tray");
}

struct SwitchCase {
  std::optional<std::string> value;
  bool on;
};

// Only the exact one-character string "1" counts. The two-byte "1\0" is rejected, so the whole
// length is compared, not a C string.
TEST_F(SetupApp, SwitchesAreOnOnlyForExactlyOne) {
  const SwitchCase cases[] = {
      {"1", true},
      {std::nullopt, false},
      {"", false},
      {"true", false},
      {"01", false},
      {" 1", false},
      {"1 ", false},
      {"0", false},
      {"yes", false},
      {"11", false},
      {std::string("1\0", 2), false},
  };
  for (const SwitchCase& c : cases) {
    EXPECT_EQ(env_switch_on(c.value), c.on) << (c.value ? '"' + *c.value + '"' : "unset");
  }
}

// Simulated input starts only when the switch is exactly "1" and debug_dump is on, and then it is
// the last step.
TEST_F(SetupApp, SimulatedInputNeedsItsSwitchAndDebugDump) {
  const struct {
    const char* value;
    bool debug_dump;
    bool starts;
  } cases[] = {{"1", true, true},   {"1", false, false}, {"true", true, false},
               {" 1", true, false}, {"01", true, false}, {"", true, false}};
  for (const auto& c : cases) {
    use_debug_dump(c.debug_dump);
    RecordingSteps recorder(*app_);
    recorder.env = {{"NIBBLET_SIM_INPUT", c.value}};
    ASSERT_TRUE(setup_app(*app_, nullptr, recorder.steps()).ok());
    const bool started =
        std::count(recorder.order.begin(), recorder.order.end(), "simulated_input") == 1;
    EXPECT_EQ(started, c.starts) << '"' << c.value << "\" debug_dump=" << c.debug_dump;
    if (c.starts) {
      EXPECT_EQ(recorder.order.back(), "simulated_input");
    }
  }
}

TEST_F(SetupApp, AutoSettingsStartsLastAndOnlyForExactlyOne) {
  use_debug_dump(true);
  // Debug dump and NIBBLET_SIM_INPUT=1 stay on, so a started auto_settings must come right after
  // simulated_input.
  for (const char* value : {"1", "true", "01", " 1", ""}) {
    RecordingSteps recorder(*app_);
    recorder.env = {{"NIBBLET_AUTO_SETTINGS", value}, {"NIBBLET_SIM_INPUT", "1"}};
    ASSERT_TRUE(setup_app(*app_, nullptr, recorder.steps()).ok());
    const bool on = std::string(value) == "1";
    EXPECT_EQ(recorder.order.back() == "auto_settings", on) << '"' << value << '"';
    if (on) {
      EXPECT_EQ(recorder.order[recorder.order.size() - 2], "simulated_input");
    }
  }
}

// The variable is set and unset after the steps were built, so the default reader looks at the
// environment on each call.
TEST_F(SetupApp, TheDefaultEnvironmentReaderSeesTheProcessEnvironment) {
  const SetupSteps steps = default_setup_steps();
  setenv("NIBBLET_TEST_SWITCH", "1", 1);
  EXPECT_EQ(steps.read_env("NIBBLET_TEST_SWITCH"), std::optional<std::string>("1"));
  unsetenv("NIBBLET_TEST_SWITCH");
  EXPECT_EQ(steps.read_env("NIBBLET_TEST_SWITCH"), std::nullopt);
}

// The listener returns once a wait fails, so the counts can be checked right after the call on
// this thread.
TEST(OpenSettingsWaiter, OpensOncePerCompletedWaitAndEndsWhenAWaitFails) {
  auto app = std::make_shared<FakeApp>();
  auto event = std::make_shared<ScriptedEvent>(std::deque<bool>{true, true, false, true});
  int opened = 0;
  open_settings_signal_listener(app, event, [&](framework::AppHandle& handle) {
    EXPECT_EQ(&handle, app.get());
    ++opened;
  });
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(event->waits(), 3) << "no wait after the failed one";
}

// Settings-window watchdog sleeps go through watchdog_, so a window opened on another thread stops
// at its watchdog. TearDown releases the sleeps before the app goes away.
class WithGatedWatchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::clear_debug_log();
    testing::gate_settings_watchdogs(*app_, watchdog_);
  }
  void TearDown() override { testing::release_settings_watchdogs(*app_, watchdog_); }
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
  testing::GatedSleeper watchdog_;
};

// The default listener, geometry, click-through and tray steps run for real. The thread-starting
// and environment steps are replaced by recorder lambdas.
TEST_F(WithGatedWatchdog, TheRealWaiterThreadOpensTheSettingsWindowForASignal) {
  auto app = app_;
  app->set_app_state(std::filesystem::temp_directory_path() / "unused-config.json", AppConfig{});
  // With {true, false}, one settings open is requested and then the listener ends.
  auto event = std::make_shared<ScriptedEvent>(std::deque<bool>{true, false});

  SetupSteps steps = default_setup_steps();
  RecordingSteps recorder(*app);
  const SetupSteps recorded = recorder.steps();
  steps.start_state_machine = recorded.start_state_machine;
  steps.start_input_listener = recorded.start_input_listener;
  steps.spawn_simulated_input = recorded.spawn_simulated_input;
  steps.start_auto_settings = recorded.start_auto_settings;
  steps.read_env = recorded.read_env;
  ASSERT_TRUE(setup_app(*app, event, steps).ok());

  // The first watchdog sleep shows that a settings window was built on the listener's thread.
  ASSERT_TRUE(watchdog_.wait_for_sleeps(1)) << "a settings window was built and its watchdog armed";
  EXPECT_EQ(app->created_windows().size(), 1u);
  ASSERT_EQ(app->trays().size(), 1u) << "the real tray was built";
  EXPECT_EQ(app->trays()[0].id, "main");
}

// The gated delay holds the thread at its first sleep, so no window exists until step() lets it go
// on.
TEST_F(WithGatedWatchdog, AutoSettingsWaitsFourSecondsThenOpensOnItsOwnThread) {
  auto app = app_;
  testing::GatedSleeper delay;
  std::thread thread(auto_settings_thread, app, delay.sleeper());
  ASSERT_TRUE(delay.wait_for_sleeps(1));
  EXPECT_EQ(delay.requested()[0], std::chrono::milliseconds(4000));
  EXPECT_TRUE(app->created_windows().empty());
  ASSERT_TRUE(delay.step());
  thread.join();
  EXPECT_EQ(app->created_windows().size(), 1u);
}

// The sleeper returns at once. The log must hold only the opener's own two lines, with no extra
// failure line from auto settings.
TEST_F(WithGatedWatchdog, AFailedAutoOpenIsNotLoggedAgain) {
  auto app = app_;
  app->fail_create_window("no display");
  auto_settings_thread(app, [](std::chrono::milliseconds) {});
  EXPECT_EQ(testing::debug_log_lines(),
            (Lines{"open_settings: begin", "open_settings: create failed: no display"}));
}

}  // namespace
}  // namespace nibblet
