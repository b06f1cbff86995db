#include "commands/config_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

#include "commands/command_dispatcher.h"
#include "commands/window_placement.h"
#include "config/config_file.h"
#include "fakes/fake_app.h"
#include "fakes/fake_responder.h"
#include "test_dirs.h"

namespace nibblet {
namespace {

using framework::Json;
using testing::FakeApp;
using testing::FakeWindow;

// One table row: a gtest name, the patch as JSON text, and a function applying the expected change
// to the defaults.
struct PatchCase {
  const char* name;
  const char* patch;
  std::function<void(AppConfig&)> expect;  // the change from the defaults
};

// Prints only the patch text for a failing row.
void PrintTo(const PatchCase& c, std::ostream* out) {
  *out << c.patch;
}

class ApplyConfigPatch : public ::testing::TestWithParam<PatchCase> {};

// Each patch is applied to fresh defaults and compared with the defaults changed by expect, so
// each field's rule is checked on its own. idleHuge is 4294967299 = 2^32 + 3: cut to 32 bits it
// would read as 3, and the table expects it ignored.
TEST_P(ApplyConfigPatch, TakesOnlyValuesThatPassTheirRule) {
  const PatchCase& c = GetParam();
  AppConfig expected = default_app_config();
  c.expect(expected);
  EXPECT_EQ(apply_config_patch(default_app_config(), Json::parse(c.patch)), expected) << c.patch;
}

// Expected change for a patch that must be ignored entirely.
auto unchanged = [](AppConfig&) {};

// idle_timeout_secs takes only the integers 3, 5 and 8. anim_speed takes only "slow" or "fast" in
// that case. scale is clamped to 0.3..2.0 and opacity to 0.2..1.0, and both accept integers.
// Switches need JSON booleans. model_id takes 1 to 32 ASCII letters, digits, '-' or '_'.
// usage_count takes any u64. rest_interval is clamped to 1000..5000 and must be a plain
// non-negative integer, so 2e3 and 2000.5 are ignored. Position keys, unknown keys and any patch
// that is not an object are ignored.
INSTANTIATE_TEST_SUITE_P(
    Rules, ApplyConfigPatch,
    ::testing::Values(
        PatchCase{"idle3", R"({"idle_timeout_secs":3})",
                  [](AppConfig& c) { c.idle_timeout_secs = 3; }},
        PatchCase{"idle5", R"({"idle_timeout_secs":5})",
                  [](AppConfig& c) { c.idle_timeout_secs = 5; }},
        PatchCase{"idle8", R"({"idle_timeout_secs":8})",
                  [](AppConfig& c) { c.idle_timeout_secs = 8; }},
        PatchCase{"idle0", R"({"idle_timeout_secs":0})", unchanged},
        PatchCase{"idle1", R"({"idle_timeout_secs":1})", unchanged},
        PatchCase{"idle2", R"({"idle_timeout_secs":2})", unchanged},
        PatchCase{"idle6", R"({"idle_timeout_secs":6})", unchanged},
        PatchCase{"idle7", R"({"idle_timeout_secs":7})", unchanged},
        PatchCase{"idle9", R"({"idle_timeout_secs":9})", unchanged},
        PatchCase{"idleFloat", R"({"idle_timeout_secs":3.0})", unchanged},
        PatchCase{"idleNegative", R"({"idle_timeout_secs":-3})", unchanged},
        PatchCase{"idleString", R"({"idle_timeout_secs":"3"})", unchanged},
        PatchCase{"idleHuge", R"({"idle_timeout_secs":4294967299})", unchanged},
        PatchCase{"speedSlow", R"({"anim_speed":"slow"})",
                  [](AppConfig& c) { c.anim_speed = "slow"; }},
        PatchCase{"speedFast", R"({"anim_speed":"fast"})",
                  [](AppConfig& c) { c.anim_speed = "fast"; }},
        PatchCase{"speedCase", R"({"anim_speed":"Fast"})", unchanged},
        PatchCase{"speedOther", R"({"anim_speed":"turbo"})", unchanged},
        PatchCase{"speedNumber", R"({"anim_speed":1})", unchanged},
        PatchCase{"scaleHigh", R"({"scale":5})", [](AppConfig& c) { c.scale = 2.0; }},
        PatchCase{"scaleLow", R"({"scale":-1})", [](AppConfig& c) { c.scale = 0.3; }},
        PatchCase{"scaleInteger", R"({"scale":1})", [](AppConfig& c) { c.scale = 1.0; }},
        PatchCase{"scaleInside", R"({"scale":1.25})", [](AppConfig& c) { c.scale = 1.25; }},
        PatchCase{"scaleString", R"({"scale":"1.0"})", unchanged},
        PatchCase{"opacityLow", R"({"opacity":0})", [](AppConfig& c) { c.opacity = 0.2; }},
        PatchCase{"opacityHigh", R"({"opacity":3})", [](AppConfig& c) { c.opacity = 1.0; }},
        PatchCase{"opacityInside", R"({"opacity":0.5})", [](AppConfig& c) { c.opacity = 0.5; }},
        PatchCase{"clickThrough", R"({"click_through":true})",
                  [](AppConfig& c) { c.click_through = true; }},
        PatchCase{"clickThroughNumber", R"({"click_through":1})", unchanged},
        PatchCase{"soundOff", R"({"sound_enabled":false})",
                  [](AppConfig& c) { c.sound_enabled = false; }},
        PatchCase{"soundNull", R"({"sound_enabled":null})", unchanged},
        PatchCase{"model32", R"({"model_id":"abcdefghijklmnopqrstuvwxyz-_0189"})",
                  [](AppConfig& c) { c.model_id = "abcdefghijklmnopqrstuvwxyz-_0189"; }},
        PatchCase{"modelUnknownButValid", R"({"model_id":"No_Such-model9"})",
                  [](AppConfig& c) { c.model_id = "No_Such-model9"; }},
        PatchCase{"model33", R"({"model_id":"abcdefghijklmnopqrstuvwxyz-_01890"})", unchanged},
        PatchCase{"modelEmpty", R"({"model_id":""})", unchanged},
        PatchCase{"modelBlank", R"({"model_id":"a b"})", unchanged},
        PatchCase{"modelDot", R"({"model_id":"a.b"})", unchanged},
        PatchCase{"modelNonAscii", R"({"model_id":"caté"})", unchanged},
        PatchCase{"usageZero", R"({"usage_count":0})", [](AppConfig& c) { c.usage_count = 0; }},
        PatchCase{"usageMax", R"({"usage_count":18446744073709551615})",
                  [](AppConfig& c) { c.usage_count = std::numeric_limits<uint64_t>::max(); }},
        PatchCase{"usageNegative", R"({"usage_count":-1})", unchanged},
        PatchCase{"usageFloat", R"({"usage_count":5.0})", unchanged},
        PatchCase{"restReminderOff", R"({"rest_reminder":false})",
                  [](AppConfig& c) { c.rest_reminder = false; }},
        PatchCase{"restIntervalZero", R"({"rest_interval":0})",
                  [](AppConfig& c) { c.rest_interval = 1000; }},
        PatchCase{"restInterval1001", R"({"rest_interval":1001})",
                  [](AppConfig& c) { c.rest_interval = 1001; }},
        PatchCase{"restIntervalHigh", R"({"rest_interval":99999})",
                  [](AppConfig& c) { c.rest_interval = 5000; }},
        PatchCase{"restIntervalNegative", R"({"rest_interval":-5})", unchanged},
        PatchCase{"restIntervalFraction", R"({"rest_interval":2000.5})", unchanged},
        PatchCase{"restIntervalExponent", R"({"rest_interval":2e3})", unchanged},
        PatchCase{"neverFromPatch", R"({"pos_x":5,"pos_y":6,"debug_dump":true,"other":1})",
                  unchanged},
        PatchCase{"null", "null", unchanged}, PatchCase{"array", R"([3,"slow",1.0])", unchanged},
        PatchCase{"string", R"("scale")", unchanged}, PatchCase{"number", "1", unchanged},
        PatchCase{"mixed", R"({"scale":9,"opacity":"x","model_id":"shiba","idle_timeout_secs":6})",
                  [](AppConfig& c) {
                    // In the mixed patch each key is judged alone: scale 9 is clamped to 2.0 and
                    // model_id is taken, while the string opacity and the idle value 6 are dropped
                    // without affecting the others.
                    c.scale = 2.0;
                    c.model_id = "shiba";
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the file as raw bytes. A missing file gives an empty string, because nothing is copied
// from a stream that failed to open.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ConfigCommands : public ::testing::Test {
 protected:
  // Usage starts at 7, so add_usage results show addition onto a stored value: adding 5 gives 12.
  void SetUp() override {
    dir_ = testing::make_temp_dir();
    app_ = std::make_shared<FakeApp>();
    AppConfig start;
    start.usage_count = 7;
    app_->set_app_state(dir_ / "config.json", start);
    pet_ = app_->add_window("main");
    app_->add_window("settings");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  AppState& state() { return app_->app_state(); }
  std::filesystem::path config_file() const { return dir_ / "config.json"; }

  std::filesystem::path dir_;
  std::shared_ptr<FakeApp> app_;
  std::shared_ptr<FakeWindow> pet_;
};

// The state ticker saves the position on its own thread while the pages change the record: no
// change is lost in memory, and the file always ends with the live record.
TEST_F(ConfigCommands, ConcurrentChangesLoseNothingAndTheFileEndsWithTheLiveRecord) {
  constexpr int kRounds = 200;
  // The ticker moves the pet to (i, i) and saves the position on each of its 200 rounds, so the
  // last position is (200, 200).
  std::thread ticker([&] {
    for (int i = 1; i <= kRounds; ++i) {
      pet_->set_outer_position({i, i});
      save_window_position(*app_);
    }
  });
  // Meanwhile this thread sets rest_interval to 1000 through 1199 and adds 1 each round. The
  // interval ends at 1199 and the count at 7 + 200 = 207.
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(set_config(*app_, Json{{"rest_interval", 1000 + i}}).ok());
    ASSERT_TRUE(add_usage(*app_, 1).ok());
  }
  ticker.join();
  const AppConfig live = state().config_copy();
  EXPECT_EQ(live.pos_x, kRounds);
  EXPECT_EQ(live.pos_y, kRounds);
  EXPECT_EQ(live.rest_interval, 1000u + kRounds - 1);
  EXPECT_EQ(live.usage_count, 7u + kRounds);
  // The file text must equal the final record, so whichever thread saved last must have written
  // every change from both threads.
  EXPECT_EQ(read_file(config_file()), app_config_to_file_text(live));
}

TEST_F(ConfigCommands, SetConfigSavesStoresResizesAppliesAndAnnouncesInThatOrder) {
  const Json patch = Json::parse(R"({"scale":1.0,"click_through":true})");
  const AppConfig changed = apply_config_patch(state().config_copy(), patch);
  // What the file and the stored record hold at each request to a window and each event.
  app_->journal().set_witness([&] {
    const bool saved = read_file(config_file()) == app_config_to_file_text(changed);
    const bool stored = state().config_copy() == changed;
    return std::string(saved ? "saved" : "not saved") + (stored ? ", stored" : ", not stored");
  });
  auto result = set_config(*app_, patch);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(
      app_->journal().entries(),
      (std::vector<std::string>{
          "main set_size [saved, stored]", "main set_ignore_cursor_events [saved, stored]",
          "emit main pet://config [saved, stored]", "emit settings pet://config [saved, stored]"}));

  AppConfig expected = state().config_copy();
  EXPECT_EQ(expected, changed);
  EXPECT_EQ(result.value(), expected);
  EXPECT_EQ(expected.scale, 1.0);
  EXPECT_TRUE(state().click_through());
  EXPECT_EQ(read_file(config_file()), app_config_to_file_text(expected));

  // At scale 1.0 the pet's inner size is 340 by 340.
  auto size = pet_->inner_size();
  ASSERT_TRUE(size.has_value());
  EXPECT_DOUBLE_EQ(size->width, 340.0);
  EXPECT_DOUBLE_EQ(size->height, 340.0);
  EXPECT_TRUE(pet_->ignores_cursor());
  EXPECT_TRUE(pet_->calls_named("set_position_logical").empty()) << "the corner stays";

  // Both pages get the same payload, the JSON form of the stored record, and main gets it first.
  auto events = app_->events_named("pet://config");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].label, "main");
  EXPECT_EQ(events[1].label, "settings");
  EXPECT_EQ(events[0].payload, app_config_to_json_value(expected));
  EXPECT_EQ(events[1].payload, events[0].payload);
}

// A patch that changes nothing, including one that is not an object, still rewrites the removed
// file, resizes once, sets cursor events once and emits to both pages.
TEST_F(ConfigCommands, APatchThatChangesNothingStillSavesResizesAndAnnounces) {
  for (const char* patch : {"{}", "null", "[]"}) {
    std::filesystem::remove(config_file());
    app_->clear_events();
    pet_->clear_calls();
    const AppConfig before = state().config_copy();

    auto result = set_config(*app_, Json::parse(patch));
    ASSERT_TRUE(result.ok()) << patch;
    EXPECT_EQ(result.value(), before) << patch;
    EXPECT_TRUE(std::filesystem::exists(config_file())) << patch;
    EXPECT_EQ(pet_->calls_named("set_size").size(), 1u) << patch;
    EXPECT_EQ(pet_->calls_named("set_ignore_cursor_events").size(), 1u) << patch;
    EXPECT_EQ(app_->events_named("pet://config").size(), 2u) << patch;
  }
}

// A fresh app with no windows: set_config still stores the change and emits two events, so a
// missing pet window is not an error.
TEST_F(ConfigCommands, SetConfigWithoutAPetWindowStillStoresAndAnnounces) {
  auto app = std::make_shared<FakeApp>();
  app->set_app_state(dir_ / "other.json", AppConfig{});
  auto result = set_config(*app, Json{{"opacity", 0.5}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(app->app_state().config_copy().opacity, 0.5);
  EXPECT_EQ(app->events_named("pet://config").size(), 2u);
}

// Each toggle is a full config change and emits to both pages. Two toggles give four events and
// bring sound_enabled back to true.
TEST_F(ConfigCommands, ToggleSoundTwiceReturnsToTheFirstValueAndAnnouncesTwice) {
  auto first = toggle_sound(*app_);
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first.value().sound_enabled);
  auto second = toggle_sound(*app_);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second.value().sound_enabled);
  EXPECT_EQ(app_->events_named("pet://config").size(), 4u);
}

// add_usage returns the new count (7 + 5 = 12) and saves it, but emits no event of any kind.
TEST_F(ConfigCommands, AddUsageAddsSavesAndSendsNoEvent) {
  auto count = add_usage(*app_, 5);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count.value(), 12u);
  EXPECT_EQ(state().config_copy().usage_count, 12u);
  EXPECT_EQ(read_file(config_file()), app_config_to_file_text(state().config_copy()));
  EXPECT_TRUE(app_->events().empty());

  std::filesystem::remove(config_file());
  ASSERT_TRUE(add_usage(*app_, 0).ok());
  EXPECT_TRUE(std::filesystem::exists(config_file())) << "a zero delta saves as well";
}

// Adding the maximum to 7 would wrap. The count stops at the u64 maximum instead and stays there
// when 3 more are added.
TEST_F(ConfigCommands, AddUsageSaturatesInsteadOfWrapping) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  auto count = add_usage(*app_, kMax);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count.value(), kMax);
  count = add_usage(*app_, 3);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count.value(), kMax);
  EXPECT_EQ(state().config_copy().usage_count, kMax);
}

// A configuration file that cannot be written, in the two ways a test can make one: a read-only
// file in a folder without write permission (not for root, who may write anyway; a writable file
// there is rewritten in place) and a "folder" that is a file.
enum class Unwritable { kReadOnlyFolder, kParentIsAFile };

// Points the app state at a path that save_config cannot write. save_config's own failure is kept
// as the text every command must reject with.
class UnwritableConfig : public ConfigCommands, public ::testing::WithParamInterface<Unwritable> {
 protected:
  void SetUp() override {
    ConfigCommands::SetUp();
    if (GetParam() == Unwritable::kReadOnlyFolder) {
      if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
      locked_ = dir_ / "locked";
      std::filesystem::create_directory(locked_);
      path_ = locked_ / "config.json";
      // The file is written first, then made read-only with a 0555 folder around it. Neither a
      // rewrite in place nor a new file beside it is possible.
      ASSERT_TRUE(save_config(AppConfig{}, path_).ok());
      chmod(path_.c_str(), 0444);
      chmod(locked_.c_str(), 0555);
    } else {
      // Because plain-file is a regular file, no path below it can be created.
      std::ofstream(dir_ / "plain-file") << "x";
      path_ = dir_ / "plain-file" / "config.json";
    }
    AppConfig start;
    start.usage_count = 7;
    app_->set_app_state(path_, start);
    // Saving directly gives the reference error, which fails for the same reason the commands
    // will.
    expected_error_ = save_config(start, path_);
    ASSERT_FALSE(expected_error_.ok()) << "the location must refuse writes";
  }
  void TearDown() override {
    // Write permission comes back before removal, or remove_all could not delete the locked
    // folder's contents.
    if (!locked_.empty()) chmod(locked_.c_str(), 0755);
    ConfigCommands::TearDown();
  }

  std::filesystem::path locked_;
  std::filesystem::path path_;
  Status expected_error_;
};

// A failed save changes nothing: not the record, the click-through flag or the file's bytes, and
// there are no window calls or events. So the save comes before every other effect.
TEST_P(UnwritableConfig, SetConfigRejectsWithTheSystemTextAndChangesNothing) {
  const AppConfig before = state().config_copy();
  const std::string file_before = std::filesystem::is_regular_file(path_) ? read_file(path_) : "";

  auto result = set_config(*app_, Json::parse(R"({"scale":1.5,"click_through":true})"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), expected_error_.error());
  EXPECT_FALSE(result.error().empty());

  EXPECT_EQ(state().config_copy(), before);
  EXPECT_FALSE(state().click_through());
  EXPECT_TRUE(pet_->calls().empty());
  EXPECT_TRUE(app_->events().empty());
  if (std::filesystem::is_regular_file(path_)) {
    EXPECT_EQ(read_file(path_), file_before);
  }

  // toggle_sound fails the same way, and sound_enabled keeps its default true.
  EXPECT_FALSE(toggle_sound(*app_).ok());
  EXPECT_TRUE(state().config_copy().sound_enabled);
}

TEST_P(UnwritableConfig, AddUsageRejectsWithTheSystemTextAndKeepsTheCounter) {
  auto count = add_usage(*app_, 5);
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error(), expected_error_.error());
  EXPECT_EQ(state().config_copy().usage_count, 7u) << "the page sends the batch again";
}

// Through the dispatcher, all three commands are rejected with the save error's text unchanged,
// without the argument-error prefix.
TEST_P(UnwritableConfig, TheDispatcherRejectsTheCallsWithTheSameText) {
  for (auto [command, args] :
       {std::pair{"set_config", Json{{"patch", Json::object()}}},
        std::pair{"add_usage", Json{{"delta", 1}}}, std::pair{"toggle_sound", Json::object()}}) {
    auto responder = std::make_shared<testing::FakeResponder>();
    ASSERT_TRUE(command_dispatcher(*app_, {command, args, responder}));
    EXPECT_EQ(responder->kind(), testing::FakeResponder::Kind::kRejected) << command;
    EXPECT_EQ(responder->error(), expected_error_.error()) << command;
  }
}

// Names the two cases in the test output.
INSTANTIATE_TEST_SUITE_P(Locations, UnwritableConfig,
                         ::testing::Values(Unwritable::kReadOnlyFolder, Unwritable::kParentIsAFile),
                         [](const auto& info) {
                           return info.param == Unwritable::kReadOnlyFolder ? "ReadOnlyFolder"
                                                                            : "ParentIsAFile";
                         });

}  // namespace
}  // namespace nibblet
