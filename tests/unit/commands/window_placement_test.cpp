/*
 * Tests where the pet window is placed and how its position is kept. default_spot computes a
 * lower-right spot on a monitor for a pet scale, and to_logical_coordinate turns physical pixels
 * into logical ones. restore_window_geometry, save_window_position, reset_position and
 * apply_click_through move values between the window and the saved AppConfig. The Placement
 * fixture gives the app a main window on a 1920x1080 monitor at factor 1 and a config file in a
 * fresh folder. use_config sets the saved position, scale and click-through for each case.
 */
#include "commands/window_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "commands/command_dispatcher.h"
#include "fakes/fake_app.h"
#include "fakes/fake_responder.h"
#include "test_dirs.h"

namespace nibblet {
namespace {

using framework::Json;
using framework::Monitor;
using testing::FakeApp;
using testing::FakeWindow;

// Builds a monitor of the given physical size, scale factor and physical position, at the origin
// by default.
Monitor monitor(uint32_t width, uint32_t height, double factor, int32_t x = 0, int32_t y = 0) {
  Monitor m;
  m.size = {width, height};
  m.position = {x, y};
  m.scale_factor = factor;
  return m;
}

struct SpotCase {
  Monitor monitor;
  double scale;
  double x;
  double y;
};

// The spot is the monitor's logical right and bottom edge, minus the window side, minus a 24
// margin. The side is 340 × scale, so 221 at 0.65. A negative result becomes 0, for example 600 -
// 680 - 24 on the 800x600 monitor at scale 2. The monitor's position is divided by its factor as
// well, as in 3840 / 2 = 1920.
TEST(DefaultSpot, WorkedExamples) {
  const SpotCase cases[] = {
      {monitor(1920, 1080, 1.0), 0.65, 1675.0, 835.0},
      {monitor(2560, 1440, 1.5), 0.65, 2560 / 1.5 - 221 - 24, 715.0},
      {monitor(800, 600, 1.0), 2.0, 96.0, 0.0},
      {monitor(200, 100, 1.0), 1.0, 0.0, 0.0},
      // A monitor right of the primary one keeps the pet on itself.
      {monitor(1920, 1080, 2.0, 3840, 0), 0.65, 1920 + 960 - 221 - 24.0, 540 - 221 - 24.0},
  };
  for (const SpotCase& c : cases) {
    auto spot = default_spot(c.monitor, c.scale);
    EXPECT_NEAR(spot.x, c.x, 1e-9) << c.monitor.size.width << "x" << c.monitor.size.height;
    EXPECT_NEAR(spot.y, c.y, 1e-9) << c.monitor.size.width << "x" << c.monitor.size.height;
  }
  EXPECT_NEAR(default_spot(monitor(2560, 1440, 1.5), 0.65).x, 1461.67, 0.01);
}

TEST(LogicalCoordinate, RoundsHalvesAwayFromZeroAndSaturates) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    int32_t physical;
    double factor;
    int32_t logical;
  } cases[] = {
      {5, 2.0, 3},
      {-5, 2.0, -3},
      {1001, 1.5, 667},
      {-1, 1.5, -1},
      {4, 2.0, 2},
      {7, 2.0, 4},
      {-7, 2.0, -4},
      {0, 1.25, 0},
      {kMax, 0.5, kMax},
      {kMin, 0.5, kMin},
      {kMax, 1.0, kMax},
      {kMin, 1.0, kMin},
      {100, std::numeric_limits<double>::quiet_NaN(), 0},
      {100, 0.0, kMax},
      {-100, 0.0, kMin},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_logical_coordinate(c.physical, c.factor), c.logical)
        << c.physical << " / " << c.factor;
  }
}

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::make_temp_dir();
    app_ = std::make_shared<FakeApp>();
    pet_ = app_->add_window("main");
    pet_->set_monitor(monitor(1920, 1080, 1.0));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Installs a config with the given position, scale and click-through, tied to config_file. A
  // negative coordinate makes restore use the default spot.
  void use_config(int32_t pos_x, int32_t pos_y, double scale = 0.65, bool click_through = false) {
    AppConfig config;
    config.pos_x = pos_x;
    config.pos_y = pos_y;
    config.scale = scale;
    config.click_through = click_through;
    app_->set_app_state(config_file(), config);
  }
  std::filesystem::path config_file() const { return dir_ / "config.json"; }

  std::filesystem::path dir_;
  std::shared_ptr<FakeApp> app_;
  std::shared_ptr<FakeWindow> pet_;
};

// Either coordinate being negative is enough to send restore to the default spot. The size is 340
// × 0.65 = 221 logical pixels each way.
TEST_F(Placement, RestoreSizesAndGoesToTheDefaultSpotWhenEitherCoordinateIsNegative) {
  for (auto [x, y] : {std::pair{-1, -1}, std::pair{-1, 500}, std::pair{500, -1}}) {
    pet_->clear_calls();
    use_config(x, y);
    restore_window_geometry(*app_);
    auto size = pet_->calls_named("set_size");
    ASSERT_EQ(size.size(), 1u);
    EXPECT_DOUBLE_EQ(size[0].args["width"].get<double>(), 221.0);
    EXPECT_DOUBLE_EQ(size[0].args["height"].get<double>(), 221.0);
    auto moves = pet_->calls_named("set_position_logical");
    ASSERT_EQ(moves.size(), 1u) << x << "," << y;
    EXPECT_DOUBLE_EQ(moves[0].args["x"].get<double>(), 1675.0);
    EXPECT_DOUBLE_EQ(moves[0].args["y"].get<double>(), 835.0);
  }
}

// A saved position is applied as is, even far off any monitor, and the monitor is never queried.
TEST_F(Placement, RestoreAppliesASavedPositionUnchangedEvenOffScreen) {
  for (auto [x, y] : {std::pair{0, 0}, std::pair{40000, 30000}}) {
    pet_->clear_calls();
    use_config(x, y);
    restore_window_geometry(*app_);
    auto moves = pet_->calls_named("set_position_logical");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].args["x"].get<double>(), x);
    EXPECT_EQ(moves[0].args["y"].get<double>(), y);
    EXPECT_TRUE(pet_->calls_named("current_monitor").empty());
  }
}

// A refused resize does not stop the move.
TEST_F(Placement, RestoreGoesOnAfterAFailedResize) {
  use_config(10, 20);
  pet_->fail("set_size", "refused");
  restore_window_geometry(*app_);
  EXPECT_EQ(pet_->calls_named("set_position_logical").size(), 1u);
}

// With no monitor, or with current_monitor failing, no default move is made.
TEST_F(Placement, DefaultSpotNeedsAMonitor) {
  use_config(-1, -1);
  pet_->set_monitor(std::nullopt);
  restore_window_geometry(*app_);
  EXPECT_TRUE(pet_->calls_named("set_position_logical").empty());

  pet_->set_monitor(monitor(1920, 1080, 1.0));
  pet_->fail("current_monitor", "gone");
  place_window_default(*pet_, 0.65);
  EXPECT_TRUE(pet_->calls_named("set_position_logical").empty());
}

// Without the main window each call does nothing and no config file is written. The dispatcher
// still answers reset_position with null.
TEST_F(Placement, EverythingIsANoOpWithoutThePetWindow) {
  auto app = std::make_shared<FakeApp>();
  app->set_app_state(config_file(), AppConfig{});
  restore_window_geometry(*app);
  apply_click_through(*app);
  save_window_position(*app);
  reset_position(*app);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
  auto responder = std::make_shared<testing::FakeResponder>();
  ASSERT_TRUE(command_dispatcher(*app, {"reset_position", nullptr, responder}));
  EXPECT_EQ(responder->value(), nullptr);
}

// apply_click_through follows click_through_flag, read under click_through_lock, so changing the
// flag alone changes the result.
TEST_F(Placement, ClickThroughFollowsTheFlagNotTheRecord) {
  use_config(0, 0, 0.65, true);
  apply_click_through(*app_);
  EXPECT_TRUE(pet_->ignores_cursor());
  {
    std::lock_guard lock(app_->app_state().click_through_lock);
    app_->app_state().click_through_flag = false;
  }
  apply_click_through(*app_);
  EXPECT_FALSE(pet_->ignores_cursor());
}

// At factor 1.5, physical 1001 becomes logical 667 and -1 stays -1, and the changed position is
// written. The second save finds the same position and writes nothing, so the removed file stays
// gone.
TEST_F(Placement, SaveStoresAndWritesOnlyAChangedPosition) {
  use_config(-1, -1);
  pet_->set_scale(1.5);
  pet_->set_outer_position({1001, -1});
  save_window_position(*app_);
  AppConfig saved = app_->app_state().config_copy();
  EXPECT_EQ(saved.pos_x, 667);
  EXPECT_EQ(saved.pos_y, -1);
  ASSERT_TRUE(std::filesystem::exists(config_file()));

  std::filesystem::remove(config_file());
  save_window_position(*app_);
  EXPECT_FALSE(std::filesystem::exists(config_file())) << "an unchanged position is not written";
}

// When either outer_position or scale_factor fails, save leaves pos_x at -1 and writes no file.
TEST_F(Placement, SaveStopsWhenAQueryFails) {
  use_config(-1, -1);
  pet_->set_outer_position({10, 10});
  for (const char* op : {"outer_position", "scale_factor"}) {
    pet_->fail(op, "no answer");
    save_window_position(*app_);
    EXPECT_EQ(app_->app_state().config_copy().pos_x, -1) << op;
    pet_->fail(op, "");
  }
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(Placement, AFailedWriteKeepsTheNewPositionInMemory) {
  // A folder at the config path makes the write fail, but the new position must still be kept in
  // memory.
  std::filesystem::create_directory(dir_ / "file");
  AppConfig config;
  app_->set_app_state(dir_ / "file", config);  // a folder where the file should be
  pet_->set_outer_position({40, 50});
  save_window_position(*app_);
  EXPECT_EQ(app_->app_state().config_copy().pos_x, 40);
  EXPECT_EQ(app_->app_state().config_copy().pos_y, 50);
}

// Reset moves the window to the default spot of its monitor at the saved scale 0.5 and saves that
// spot without resizing. The command answers null.
TEST_F(Placement, ResetPositionMovesToTheDefaultSpotAndSavesIt) {
  use_config(10, 10, 0.5);
  pet_->set_monitor(monitor(2560, 1440, 2.0));
  pet_->set_scale(2.0);
  auto responder = std::make_shared<testing::FakeResponder>();
  ASSERT_TRUE(command_dispatcher(*app_, {"reset_position", Json::object(), responder}));
  EXPECT_EQ(responder->value(), nullptr);

  // 1280 - 170 - 24 = 1086, 720 - 170 - 24 = 526 logical; the fake keeps it in physical pixels.
  EXPECT_EQ(pet_->current_outer_position().x, 2172);
  EXPECT_EQ(pet_->current_outer_position().y, 1052);
  AppConfig saved = app_->app_state().config_copy();
  EXPECT_EQ(saved.pos_x, 1086);
  EXPECT_EQ(saved.pos_y, 526);
  EXPECT_TRUE(std::filesystem::exists(config_file()));
  EXPECT_TRUE(pet_->calls_named("set_size").empty()) << "the size stays";
}

}  // namespace
}  // namespace nibblet
