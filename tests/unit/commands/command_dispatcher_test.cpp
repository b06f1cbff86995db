/*
 * Drives command_dispatcher through a FakeApp and a FakeResponder, checking for each command name
 * whether it is handled, how it is answered (resolved, resolved with raw bytes, or rejected) and
 * with which exact text. The Dispatcher fixture gives each test a fresh temporary folder whose
 * config.json path backs the app state and clears the debug log first. It removes the folder
 * afterwards. call() sends one request and keeps the dispatcher's verdict in handled_. Argument
 * errors must leave the record, the file, the debug log and the event list untouched. Some
 * commands are followed to their effects: saving, exiting, creating windows and emitting events.
 */
#include "commands/command_dispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/quit.h"
#include "commands/settings_window.h"
#include "commands/window_nudge.h"
#include "config/config_file.h"
#include "fakes/debug_log_reader.h"
#include "fakes/exit_observing_app.h"
#include "fakes/fake_app.h"
#include "fakes/fake_responder.h"
#include "fakes/gated_sleeper.h"
#include "fakes/gated_watchdogs.h"
#include "state_machine/state_machine.h"
#include "test_dirs.h"

namespace nibblet {
namespace {

using framework::Json;
using testing::ExitObservingApp;
using testing::FakeApp;
using testing::FakeResponder;
using Kind = FakeResponder::Kind;

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::make_temp_dir();
    app_ = std::make_shared<FakeApp>();
    // config.json is only a path here and is not created, so the rejection tests can check that
    // nothing was saved by its absence.
    app_->set_app_state(dir_ / "config.json", AppConfig{});
    // Tests compare debug_log_lines() with exact lists, so lines left by an earlier test would
    // break them.
    testing::clear_debug_log();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A new responder per request keeps answers to different calls apart. handled_ is overwritten on
  // every call, so read it before the next one.
  std::shared_ptr<FakeResponder> call(const std::string& command, Json args = Json::object()) {
    auto responder = std::make_shared<FakeResponder>();
    handled_ = command_dispatcher(*app_, {command, std::move(args), responder});
    return responder;
  }

  std::filesystem::path dir_;
  std::shared_ptr<FakeApp> app_;
  bool handled_ = false;
};

// Names are matched byte for byte, so a different case, leading or trailing white space, a prefix,
// a trailing newline and the empty name all come back with handled_ false and no answer sent.
TEST_F(Dispatcher, OnlyTheExactNamesAreHandled) {
  for (const char* name : {"Get_config", "GET_CONFIG", " get_config", "get_config ", "get_confi",
                           "get_config\n", "", "unknown", "app_versions", "plugin:event|listen"}) {
    auto responder = call(name);
    EXPECT_FALSE(handled_) << '"' << name << '"';
    EXPECT_EQ(responder->answers(), 0) << name;
  }
  // The explicit length of 13 keeps the NUL and the trailing 'x' in the name, 11 + 2 bytes. It
  // therefore differs from app_version although its C-string prefix matches.
  auto responder = call(std::string("app_version\0x", 13));
  EXPECT_FALSE(handled_) << "an embedded NUL is part of the name";
}

TEST_F(Dispatcher, EveryCommandIsHandledAndAnsweredOnce) {
  app_->add_window("main");
  app_->add_window("settings");  // open_settings then only brings it to the front
  const std::vector<std::pair<std::string, Json>> calls = {
      {"get_config", Json::object()},
      {"set_config", Json{{"patch", Json::object()}}},
      {"toggle_sound", Json::object()},
      {"add_usage", Json{{"delta", 1}}},
      {"nudge_window", Json::object()},
      {"reset_position", Json::object()},
      {"open_url", Json{{"url", "ftp://x"}}},
      {"quit_app", Json::object()},
      {"debug_log", Json{{"msg", "hello"}}},
      {"debug_dump", Json{{"dataUrl", "bad"}}},
      {"open_settings", Json::object()},
      {"app_version", Json::object()},
      {"settings_ready", Json::object()},
      {"mac_permission_status", Json::object()},
      {"open_mac_accessibility", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    auto responder = call(name, args);
    EXPECT_TRUE(handled_) << name;
    // Each answer count is read after wait(), so a command answered later from a task, such as
    // open_settings, is counted too.
    EXPECT_TRUE(responder->wait()) << name;
    EXPECT_EQ(responder->answers(), 1) << name;
  }
  // nudge_window is still running after its answer. Polling every 5 ms until it ends keeps it from
  // outliving the fixture's app and folder.
  while (app_->app_state().nudge->in_progress()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// One rejected call: the command, its arguments and the full rejection text the dispatcher must
// give.
struct ArgCase {
  const char* command;
  Json args;
  const char* expected;
};

// Lets gtest print a failing parameter as the command followed by its arguments as JSON.
void PrintTo(const ArgCase& c, std::ostream* out) {
  *out << c.command << ' ' << c.args.dump();
}

class ArgumentRejection : public Dispatcher, public ::testing::WithParamInterface<ArgCase> {};

// A bad argument must stop the command before any effect. The record stays equal, config.json is
// still absent, no debug line is written and no event is emitted.
TEST_P(ArgumentRejection, RejectsWithTheExactTextAndRunsNothing) {
  const ArgCase& c = GetParam();
  const AppConfig before = app_->app_state().config_copy();
  auto responder = call(c.command, c.args);
  EXPECT_TRUE(handled_);
  ASSERT_EQ(responder->kind(), Kind::kRejected) << c.args.dump();
  EXPECT_EQ(responder->error(), c.expected);
  EXPECT_EQ(app_->app_state().config_copy(), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config.json"));
  EXPECT_TRUE(testing::debug_log_lines().empty());
  EXPECT_TRUE(app_->events().empty());
}

// Each text names the key and the command, then gives the reason. A missing key is also reported
// when the arguments are not an object or the key differs in case. A mismatch names the JSON kind,
// plus the value for scalars. 18446744073709551616 is 2^64, one past the u64 range, so it arrives
// as floating point. 1e3 counts as floating point too, although its value is whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, ArgumentRejection,
    ::testing::Values(
        ArgCase{"add_usage", Json::object(),
                "invalid args `delta` for command `add_usage`: command add_usage missing required "
                "key delta"},
        ArgCase{"add_usage", Json::parse(R"({"delta":3.0})"),
                "invalid args `delta` for command `add_usage`: invalid type: floating point "
                "`3.0`, expected u64"},
        ArgCase{"add_usage", Json::parse(R"({"delta":-1})"),
                "invalid args `delta` for command `add_usage`: invalid value: integer `-1`, "
                "expected u64"},
        ArgCase{"add_usage", Json::parse(R"({"delta":"5"})"),
                "invalid args `delta` for command `add_usage`: invalid type: string \"5\", "
                "expected u64"},
        ArgCase{"add_usage", Json::parse(R"({"delta":1e3})"),
                "invalid args `delta` for command `add_usage`: invalid type: floating point "
                "`1000.0`, expected u64"},
        ArgCase{"add_usage", Json::parse(R"({"delta":18446744073709551616})"),
                "invalid args `delta` for command `add_usage`: invalid type: floating point "
                "`1.8446744073709552e+19`, expected u64"},
        ArgCase{"add_usage", Json::parse(R"({"delta":null})"),
                "invalid args `delta` for command `add_usage`: invalid type: null, expected u64"},
        ArgCase{"add_usage", Json::parse(R"({"delta":true})"),
                "invalid args `delta` for command `add_usage`: invalid type: boolean `true`, "
                "expected u64"},
        ArgCase{"add_usage", Json::parse(R"({"delta":[1]})"),
                "invalid args `delta` for command `add_usage`: invalid type: sequence, expected "
                "u64"},
        ArgCase{"add_usage", Json::parse(R"({"delta":{"n":1}})"),
                "invalid args `delta` for command `add_usage`: invalid type: map, expected u64"},
        ArgCase{"add_usage", Json::parse("[5]"),
                "invalid args `delta` for command `add_usage`: command add_usage missing required "
                "key delta"},
        ArgCase{"add_usage", Json(nullptr),
                "invalid args `delta` for command `add_usage`: command add_usage missing required "
                "key delta"},
        ArgCase{"add_usage", Json("delta"),
                "invalid args `delta` for command `add_usage`: command add_usage missing required "
                "key delta"},
        ArgCase{"add_usage", Json::parse(R"({"Delta":5})"),
                "invalid args `delta` for command `add_usage`: command add_usage missing required "
                "key delta"},
        ArgCase{"set_config", Json::object(),
                "invalid args `patch` for command `set_config`: command set_config missing "
                "required key patch"},
        ArgCase{"set_config", Json::array(),
                "invalid args `patch` for command `set_config`: command set_config missing "
                "required key patch"},
        ArgCase{"debug_log", Json::parse(R"({"msg":5})"),
                "invalid args `msg` for command `debug_log`: invalid type: integer `5`, expected "
                "a string"},
        ArgCase{"debug_log", Json::object(),
                "invalid args `msg` for command `debug_log`: command debug_log missing required "
                "key msg"},
        ArgCase{"open_url", Json::parse(R"({"url":null})"),
                "invalid args `url` for command `open_url`: invalid type: null, expected a "
                "string"},
        ArgCase{"debug_dump", Json::parse(R"({"dataurl":"data:image/png;base64,"})"),
                "invalid args `dataUrl` for command `debug_dump`: command debug_dump missing "
                "required key dataUrl"},
        ArgCase{"debug_dump", Json::parse(R"({"dataUrl":2.5})"),
                "invalid args `dataUrl` for command `debug_dump`: invalid type: floating point "
                "`2.5`, expected a string"}));

// A 4 MiB string (4 << 20 bytes) of the wrong type: the reason quotes only its beginning, so the
// text stays under 300 bytes yet still starts with the usual prefix and an opening quote.
TEST_F(Dispatcher, AHugeStringOfTheWrongTypeIsRejectedWithAShortReason) {
  const std::string huge(4 << 20, 'x');
  auto responder = call("add_usage", Json{{"delta", huge}});
  ASSERT_EQ(responder->kind(), Kind::kRejected);
  EXPECT_LT(responder->error().size(), 300u);
  EXPECT_EQ(responder->error().rfind(
                "invalid args `delta` for command `add_usage`: invalid type: string \"xxx", 0),
            0u);
}

// 100 three-byte characters make 300 bytes of text, which has to be cut in the reason. The cut
// must fall between characters, or the check below would throw.
TEST_F(Dispatcher, ACutQuotedStringNeverSplitsACharacter) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "团";  // three bytes each
  auto responder = call("add_usage", Json{{"delta", text}});
  ASSERT_EQ(responder->kind(), Kind::kRejected);
  // Serialising the text throws if it is not valid UTF-8.
  EXPECT_NO_THROW((void)Json(responder->error()).dump());
}

// 18446744073709551615 is 2^64 - 1, the largest u64. It is accepted onto the default count and
// returned. Adding 0 then returns the same value, which shows that the extra key is ignored and
// that nothing wraps.
TEST_F(Dispatcher, AddUsageAcceptsTheWholeRangeAndRepliesTheCount) {
  auto responder = call("add_usage", Json::parse(R"({"delta":18446744073709551615})"));
  ASSERT_EQ(responder->kind(), Kind::kResolved) << responder->error();
  EXPECT_EQ(responder->value(), Json::parse("18446744073709551615"));
  responder = call("add_usage", Json::parse(R"({"delta":0,"extra":"ignored"})"));
  EXPECT_EQ(responder->value(), Json::parse("18446744073709551615"));
}

// get_config, set_config and toggle_sound answer with the record's serialised bytes
// (kResolvedRaw), which must equal app_config_to_json_bytes of the expected record. get_config
// ignores null arguments, and a null patch changes nothing.
TEST_F(Dispatcher, ConfigRepliesAreTheRecordsReplyForm) {
  auto responder = call("get_config", Json(nullptr));
  ASSERT_EQ(responder->kind(), Kind::kResolvedRaw);
  EXPECT_EQ(responder->raw(), app_config_to_json_bytes(AppConfig{}));

  responder = call("set_config", Json{{"patch", nullptr}});
  ASSERT_EQ(responder->kind(), Kind::kResolvedRaw) << responder->error();
  EXPECT_EQ(responder->raw(), app_config_to_json_bytes(AppConfig{}));

  // Changes accumulate: the anim_speed set here is still in the record when toggle_sound flips
  // sound_enabled from its default true to false.
  responder = call("set_config", Json{{"patch", {{"anim_speed", "slow"}}}});
  AppConfig expected;
  expected.anim_speed = "slow";
  EXPECT_EQ(responder->raw(), app_config_to_json_bytes(expected));

  responder = call("toggle_sound", Json::array());
  expected.sound_enabled = false;
  EXPECT_EQ(responder->raw(), app_config_to_json_bytes(expected));
}

// Arguments are never checked: an object, null, an array and an unrelated key all get
// NIBBLET_PROJECT_VERSION.
TEST_F(Dispatcher, AppVersionAnswersTheConstantWhateverTheArguments) {
  for (Json args : {Json::object(), Json(nullptr), Json::array({1, 2}), Json{{"v", 2}}}) {
    auto responder = call("app_version", args);
    EXPECT_EQ(responder->kind(), Kind::kResolved);
    EXPECT_EQ(responder->value(), Json(NIBBLET_PROJECT_VERSION));
  }
}

// The answer mirrors the state machine's listener flag, which is true in a fresh app state.
TEST_F(Dispatcher, MacPermissionStatusFollowsTheListenerFlag) {
  StateMachine& machine = *app_->app_state().state_machine;
  EXPECT_EQ(call("mac_permission_status")->value(), Json(true));
  machine.set_listener_ok(false);
  EXPECT_EQ(call("mac_permission_status")->value(), Json(false));
}

TEST_F(Dispatcher, SettingsReadySetsTheReadinessFlag) {
  ASSERT_FALSE(app_->app_state().settings->page_ready());
  auto responder = call("settings_ready", Json(nullptr));
  EXPECT_EQ(responder->value(), Json(nullptr));
  EXPECT_TRUE(app_->app_state().settings->page_ready());
}

TEST_F(Dispatcher, SettingsReadyHandsTheSessionNoticeToTheSettingsPage) {
  call("settings_ready", Json(nullptr));
  EXPECT_TRUE(app_->events().empty());

  app_->set_session_notice("runs on XWayland");
  auto responder = call("settings_ready", Json(nullptr));
  EXPECT_EQ(responder->value(), Json(nullptr));
  const auto events = app_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].label, "settings");
  EXPECT_EQ(events[0].event, "pet://listener-error");
  EXPECT_EQ(events[0].payload, (Json{{"message", "runs on XWayland"}}));
}

// No event and no exit code follow, so the command only answers null.
TEST_F(Dispatcher, OpenMacAccessibilityDoesNothing) {
  auto responder = call("open_mac_accessibility");
  EXPECT_EQ(responder->kind(), Kind::kResolved);
  EXPECT_EQ(responder->value(), Json(nullptr));
  EXPECT_TRUE(app_->events().empty());
  EXPECT_TRUE(app_->exit_codes().empty());
}

// The message is written as it is: its embedded newline yields two log lines rather than an
// escape.
TEST_F(Dispatcher, DebugLogWritesTheMessageUnchanged) {
  auto responder = call("debug_log", Json{{"msg", "settings ready\nsecond line"}});
  EXPECT_EQ(responder->value(), Json(nullptr));
  EXPECT_EQ(testing::debug_log_lines(),
            (std::vector<std::string>{"settings ready", "second line"}));
}

// A JPEG data URL is rejected with the dump's own text. A PNG one is decoded and written as
// nibblet_canvas.png. Eight base64 symbols ending in "==" give 3 + 1 = 4 bytes, hence the file
// size.
TEST_F(Dispatcher, DebugDumpAnswersThePathOrTheDumpsError) {
  auto responder = call("debug_dump", Json{{"dataUrl", "data:image/jpeg;base64,AAAA"}});
  ASSERT_EQ(responder->kind(), Kind::kRejected);
  EXPECT_EQ(responder->error(), "bad data url");

  responder = call("debug_dump", Json{{"dataUrl", "data:image/png;base64,iVBORw=="}});
  ASSERT_EQ(responder->kind(), Kind::kResolved) << responder->error();
  ASSERT_TRUE(responder->value().is_string());
  const std::filesystem::path png = responder->value().get<std::string>();
  EXPECT_EQ(png.filename(), "nibblet_canvas.png");
  EXPECT_EQ(std::filesystem::file_size(png), 4u);
}

TEST_F(Dispatcher, OpenUrlRejectsOtherSchemesWithItsText) {
  auto responder = call("open_url", Json{{"url", "javascript:alert(1)"}});
  ASSERT_EQ(responder->kind(), Kind::kRejected);
  EXPECT_EQ(responder->error(), "只支持 http/https 链接");
}

TEST_F(Dispatcher, QuitAppSavesThePositionAndExitsWithZeroOnceThePageConfirms) {
  auto app = std::make_shared<ExitObservingApp>();
  app->set_app_state(dir_ / "config.json", AppConfig{});
  auto pet = app->add_window("main");
  // With scale 2.0 the physical position is saved in logical units: 300 / 2 = 150, and 101 / 2 =
  // 50.5, which ends up as 51.
  pet->set_scale(2.0);
  pet->set_outer_position({300, 101});

  auto responder = std::make_shared<FakeResponder>();
  ASSERT_TRUE(command_dispatcher(*app, {"quit_app", Json::object(), responder}));
  EXPECT_EQ(app->events_named("pet://quit").size(), 1u);
  EXPECT_TRUE(app->exit_codes().empty());
  // The pet page hands over its batch and confirms with quit_app.
  ASSERT_TRUE(command_dispatcher(*app, {"add_usage", Json{{"delta", 3}}, responder}));
  EXPECT_TRUE(app->exit_codes().empty());
  ASSERT_TRUE(command_dispatcher(*app, {"quit_app", Json::object(), responder}));
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
  EXPECT_EQ(app->app_state().config_copy().usage_count, 3u);
  EXPECT_EQ(app->position_at_exit, (std::pair<int32_t, int32_t>{150, 51}));
  EXPECT_EQ(responder->value(), Json(nullptr));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "config.json"));
}

// In thread mode open_settings runs as one app task. Its watchdogs wait on the gated sleeper and
// are released only at the end, after all tasks have been waited for.
TEST_F(Dispatcher, OpenSettingsRunsAsATaskAndAnswersNull) {
  testing::GatedSleeper sleeper;
  testing::gate_settings_watchdogs(*app_, sleeper);
  app_->set_task_mode(FakeApp::TaskMode::kThread);

  auto responder = call("open_settings");
  EXPECT_TRUE(handled_);
  ASSERT_TRUE(responder->wait());
  EXPECT_EQ(app_->task_count(), 1u);
  EXPECT_EQ(responder->kind(), Kind::kResolved);
  EXPECT_EQ(responder->value(), Json(nullptr));
  EXPECT_NE(app_->window("settings"), nullptr);

  // Answered null again when the window exists.
  responder = call("open_settings");
  ASSERT_TRUE(responder->wait());
  EXPECT_EQ(responder->value(), Json(nullptr));
  app_->wait_for_tasks();
  testing::release_settings_watchdogs(*app_, sleeper);
}

// A failed window creation is rejected with a fixed prefix followed by the failure reason. The log
// holds the begin line, the failure, then that same text.
TEST_F(Dispatcher, AFailedOpenSettingsIsLoggedAndRejectedWithItsText) {
  app_->fail_create_window("no display");
  auto responder = call("open_settings");
  ASSERT_TRUE(responder->wait());
  ASSERT_EQ(responder->kind(), Kind::kRejected);
  EXPECT_EQ(responder->error(), "打开设置面板失败: no display");
  EXPECT_EQ(
      testing::debug_log_lines(),
      (std::vector<std::string>{"open_settings: begin", "open_settings: create failed: no display",
                                "打开设置面板失败: no display"}));
}

}  // namespace
}  // namespace nibblet
