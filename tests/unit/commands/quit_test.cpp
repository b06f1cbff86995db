// Quitting hands the pet page a bounded chance to save the inputs it counted but has not sent.
#include "commands/quit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "commands/command_dispatcher.h"
#include "fakes/fake_app.h"
#include "fakes/fake_responder.h"
#include "fakes/gated_sleeper.h"
#include "test_dirs.h"

namespace nibblet {
namespace {

using framework::Json;
using testing::FakeApp;

// Each test gets a fresh folder for config.json and a FakeApp whose sleeps go through a
// GatedSleeper. The quit bound therefore passes only when a test steps it.
class Quit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::make_temp_dir();
    app_ = std::make_shared<FakeApp>();
    app_->set_app_state(dir_ / "config.json", AppConfig{});
    app_->set_clocks(AppClocks{.sleep = sleeper_.sleeper()});
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Sends a command through the real dispatcher, with an empty JSON object as the default
  // arguments. The assertion checks that the dispatcher accepted the name.
  void command(const std::string& name, Json args = Json::object()) {
    ASSERT_TRUE(command_dispatcher(
        *app_, {name, std::move(args), std::make_shared<testing::FakeResponder>()}));
  }

  // The bound's thread ends the program just after its sleep returns.
  bool exited_within_seconds(int seconds) {
    // Polls every 5 ms until an exit code appears or the deadline passes, because the exit comes
    // from another thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (app_->exit_codes().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !app_->exit_codes().empty();
  }

  std::filesystem::path dir_;
  std::shared_ptr<FakeApp> app_;
  testing::GatedSleeper sleeper_;
};

TEST_F(Quit, WaitsForTheBatchThenEndsWhenThePageConfirms) {
  app_->add_window("main");
  quit_app(*app_);
  ASSERT_EQ(app_->events_named("pet://quit").size(), 1u);
  EXPECT_EQ(app_->events_named("pet://quit")[0].label, "main");
  EXPECT_TRUE(app_->exit_codes().empty());

  command("add_usage", Json{{"delta", 117}});
  EXPECT_TRUE(app_->exit_codes().empty());
  command("quit_app");
  EXPECT_EQ(app_->exit_codes(), std::vector<int>{0});
  EXPECT_EQ(app_->app_state().config_copy().usage_count, 117u);

  // The bound passing later ends nothing a second time.
  ASSERT_TRUE(sleeper_.wait_for_sleeps(1));
  ASSERT_TRUE(sleeper_.step());
  EXPECT_EQ(app_->exit_codes(), std::vector<int>{0});
}

TEST_F(Quit, APageThatNeverAnswersEndsItAfterTheBound) {
  app_->add_window("main");
  quit_app(*app_);
  ASSERT_TRUE(sleeper_.wait_for_sleeps(1));
  // The one sleep requested is exactly kUsageHandoverBound, and nothing has ended yet.
  EXPECT_EQ(sleeper_.requested(), std::vector<std::chrono::milliseconds>{kUsageHandoverBound});
  EXPECT_TRUE(app_->exit_codes().empty());
  ASSERT_TRUE(sleeper_.step());
  ASSERT_TRUE(exited_within_seconds(5));
  EXPECT_EQ(app_->exit_codes(), std::vector<int>{0});
}

// Parameter for the cases in which quitting ends at once. It holds the test-name suffix and a
// setup applied to the app before quit_app.
struct NoPage {
  const char* name;
  std::function<void(FakeApp&)> arrange;
};

class QuitWithoutAPage : public Quit, public ::testing::WithParamInterface<NoPage> {};

TEST_P(QuitWithoutAPage, EndsAtOnce) {
  GetParam().arrange(*app_);
  quit_app(*app_);
  EXPECT_EQ(app_->exit_codes(), std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitWithoutAPage,
                         ::testing::Values(NoPage{"NoPetWindow", [](FakeApp&) {}},
                                           NoPage{"EventCannotBeSent",
                                                  [](FakeApp& app) {
                                                    app.add_window("main");
                                                    app.fail_emit("gone");
                                                  }}),
                         [](const ::testing::TestParamInfo<NoPage>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace nibblet
