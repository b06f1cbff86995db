#include "main/tray.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "commands/quit.h"
#include "commands/settings_window.h"
#include "fakes/exit_observing_app.h"
#include "fakes/fake_app.h"
#include "fakes/gated_sleeper.h"
#include "fakes/gated_watchdogs.h"

namespace nibblet {
namespace {

using framework::ButtonState;
using framework::MouseButton;
using framework::TrayEvent;
using testing::ExitObservingApp;
using testing::FakeApp;

class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test binaries that run at the same time from sharing a
    // config file.
    dir_ = std::filesystem::temp_directory_path() / ("tray-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    app_ = std::make_shared<ExitObservingApp>();
    app_->set_app_state(dir_ / "config.json", AppConfig{});
    testing::gate_settings_watchdogs(*app_, sleeper_);
  }
  void TearDown() override {
    testing::release_settings_watchdogs(*app_, sleeper_);
    // This also removes the config.json that the quit tests write.
    std::filesystem::remove_all(dir_);
  }

  // It returns the last recorded tray, or an empty config if none was built, so a failed build
  // shows up as EXPECT failures instead of an out-of-range read.
  framework::TrayConfig built_tray() {
    EXPECT_TRUE(build_tray(*app_).ok());
    auto trays = app_->trays();
    EXPECT_EQ(trays.size(), 1u);
    return trays.empty() ? framework::TrayConfig{} : trays.back();
  }

  // Whether a settings window gets built within the time-out (openers run on threads of their own).
  bool settings_opened(std::chrono::milliseconds timeout) {
    // Polling runs every 2 ms. The last check after the deadline catches a window built during the
    // final sleep.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!app_->created_windows().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !app_->created_windows().empty();
  }

  std::filesystem::path dir_;
  std::shared_ptr<ExitObservingApp> app_;
  testing::GatedSleeper sleeper_;
};

TEST_F(Tray, IsBuiltWithItsTooltipMenuAndIcon) {
  // A 4×4 RGBA image needs 4 * 4 * 4 = 64 bytes.
  framework::Image icon{std::vector<uint8_t>(4 * 4 * 4, 0x7f), 4, 4};
  app_->set_default_icon(icon);
  const framework::TrayConfig tray = built_tray();
  EXPECT_EQ(tray.id, "main");
  EXPECT_EQ(tray.tooltip, "认真的团子");
  ASSERT_EQ(tray.menu.size(), 2u);
  EXPECT_EQ(tray.menu[0].id, "open_settings");
  EXPECT_EQ(tray.menu[0].text, "设置面板");
  EXPECT_TRUE(tray.menu[0].enabled);
  EXPECT_EQ(tray.menu[1].id, "quit");
  EXPECT_EQ(tray.menu[1].text, "退出程序");
  EXPECT_TRUE(tray.menu[1].enabled);
  EXPECT_FALSE(tray.menu_on_left_click);
  EXPECT_TRUE(tray.on_menu_event);
  EXPECT_TRUE(tray.on_tray_event);
  ASSERT_TRUE(tray.icon.has_value());
  EXPECT_EQ(tray.icon->rgba, icon.rgba);
  EXPECT_EQ(tray.icon->width, 4u);
}

TEST_F(Tray, IsBuiltWithoutAnImageWhenThereIsNoDefaultIcon) {
  const framework::TrayConfig tray = built_tray();
  EXPECT_FALSE(tray.icon.has_value());
  EXPECT_EQ(tray.menu.size(), 2u);
}

TEST_F(Tray, ABuildFailureIsReturned) {
  app_->fail_build_tray("no tray host");
  Status status = build_tray(*app_);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "no tray host");
}

// Quitting should store the window's position 640,480 and write config.json once quit_app runs.
TEST_F(Tray, QuitSavesThePositionAsksThePageForItsBatchThenExitsWithZero) {
  auto pet = app_->add_window("main");
  pet->set_outer_position({640, 480});
  built_tray().on_menu_event(*app_, "quit");
  EXPECT_EQ(app_->events_named("pet://quit").size(), 1u);
  EXPECT_TRUE(app_->exit_codes().empty());
  quit_app(*app_);  // the page has handed over its batch
  EXPECT_EQ(app_->exit_codes(), std::vector<int>{0});
  EXPECT_EQ(app_->position_at_exit, (std::pair<int32_t, int32_t>{640, 480}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "config.json"));
}

// The config already holds 640,480, so quitting finds no change and config.json is never created.
TEST_F(Tray, QuitWithAnUnchangedPositionWritesNothing) {
  AppConfig config;
  config.pos_x = 640;
  config.pos_y = 480;
  app_->set_app_state(dir_ / "config.json", config);
  app_->add_window("main")->set_outer_position({640, 480});
  on_tray_menu_event(*app_, "quit");
  quit_app(*app_);
  EXPECT_EQ(app_->exit_codes(), std::vector<int>{0});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config.json"));
}

TEST_F(Tray, TheSettingsItemOpensTheSettingsWindow) {
  built_tray().on_menu_event(*app_, "open_settings");
  EXPECT_TRUE(settings_opened(std::chrono::seconds(5)));
  EXPECT_TRUE(app_->exit_codes().empty());
}

TEST_F(Tray, OtherMenuIdsDoNothing) {
  // Ids must match exactly. Different case, extra whitespace, a newline or another word all do
  // nothing.
  for (const char* id : {"", "Quit", "quit ", "open_settings\n", "settings"}) {
    on_tray_menu_event(*app_, id);
  }
  // A negative check can only wait so long: 150 ms without a window is taken as no open.
  EXPECT_FALSE(settings_opened(std::chrono::milliseconds(150)));
  EXPECT_TRUE(app_->exit_codes().empty());
}

struct IconCase {
  const char* name;
  TrayEvent event;
  bool opens;
};

// Every event carries the id "main", the tray's own id.
TrayEvent tray_event(TrayEvent::Kind kind, MouseButton button, ButtonState state) {
  TrayEvent event;
  event.kind = kind;
  event.button = button;
  event.state = state;
  event.id = "main";
  return event;
}

// The Tray fixture is reused, so each parameter gets a fresh app, temp directory and gated
// watchdogs.
class TrayIconEvent : public Tray, public ::testing::WithParamInterface<IconCase> {};

TEST_P(TrayIconEvent, OnlyALeftReleaseOrALeftDoubleClickOpensTheSettings) {
  built_tray().on_tray_event(*app_, GetParam().event);
  if (GetParam().opens) {
    EXPECT_TRUE(settings_opened(std::chrono::seconds(5)));
  } else {
    EXPECT_FALSE(settings_opened(std::chrono::milliseconds(150)));
  }
}

using Kind = TrayEvent::Kind;
// The name of each case becomes the test's suffix. Enter, Move and Leave carry a left-up button
// state yet do not open, so the kind is checked as well as the button.
INSTANTIATE_TEST_SUITE_P(
    Events, TrayIconEvent,
    ::testing::Values(
        IconCase{"LeftUp", tray_event(Kind::kClick, MouseButton::kLeft, ButtonState::kUp), true},
        IconCase{"LeftDown", tray_event(Kind::kClick, MouseButton::kLeft, ButtonState::kDown),
                 false},
        IconCase{"RightUp", tray_event(Kind::kClick, MouseButton::kRight, ButtonState::kUp), false},
        IconCase{"MiddleUp", tray_event(Kind::kClick, MouseButton::kMiddle, ButtonState::kUp),
                 false},
        IconCase{"LeftDouble", tray_event(Kind::kDoubleClick, MouseButton::kLeft, ButtonState::kUp),
                 true},
        IconCase{"RightDouble",
                 tray_event(Kind::kDoubleClick, MouseButton::kRight, ButtonState::kUp), false},
        IconCase{"Enter", tray_event(Kind::kEnter, MouseButton::kLeft, ButtonState::kUp), false},
        IconCase{"Move", tray_event(Kind::kMove, MouseButton::kLeft, ButtonState::kUp), false},
        IconCase{"Leave", tray_event(Kind::kLeave, MouseButton::kLeft, ButtonState::kUp), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tray, ADoubleClicksSeveralEventsBuildOneWindow) {
  // A double click arrives as press, release, press, release and the double click itself.
  const auto handler = built_tray().on_tray_event;
  // Two left releases and the double click would each open the settings, so three opens are asked
  // for here.
  handler(*app_, tray_event(Kind::kClick, MouseButton::kLeft, ButtonState::kDown));
  handler(*app_, tray_event(Kind::kClick, MouseButton::kLeft, ButtonState::kUp));
  handler(*app_, tray_event(Kind::kClick, MouseButton::kLeft, ButtonState::kDown));
  handler(*app_, tray_event(Kind::kClick, MouseButton::kLeft, ButtonState::kUp));
  handler(*app_, tray_event(Kind::kDoubleClick, MouseButton::kLeft, ButtonState::kUp));
  ASSERT_TRUE(settings_opened(std::chrono::seconds(5)));
  // The extra 150 ms gives a late opener time to build a second window before the count is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(app_->created_windows().size(), 1u);
}

}  // namespace
}  // namespace nibblet
