#include "commands/window_nudge.h"

#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_app.h"
#include "fakes/gated_sleeper.h"

namespace nibblet {
namespace {

using testing::FakeApp;
using testing::FakeWindow;
using testing::GatedSleeper;

bool wait_until_idle(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (nudge_in_progress.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<std::pair<int32_t, int32_t>> physical_moves(const FakeWindow& window) {
  std::vector<std::pair<int32_t, int32_t>> moves;
  for (const auto& call : window.calls_named("set_position_physical")) {
    moves.emplace_back(call.args["x"].get<int32_t>(), call.args["y"].get<int32_t>());
  }
  return moves;
}

class Nudge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wait_until_idle());
    app_ = std::make_shared<FakeApp>();
    pet_ = app_->add_window("main");
    pet_->set_outer_position({100, 200});
  }
  void TearDown() override {
    sleeper_.open();
    EXPECT_TRUE(wait_until_idle());
  }

  std::shared_ptr<FakeApp> app_;
  std::shared_ptr<FakeWindow> pet_;
  GatedSleeper sleeper_;
};

TEST_F(Nudge, SixMovesWithAPauseAfterEachThenBack) {
  nudge_thread(pet_, [&](std::chrono::milliseconds pause) {
    EXPECT_EQ(pause, std::chrono::milliseconds(45));
    pet_->set_outer_position({999, 999});  // dragged meanwhile: the shake still ends where it began
  });
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {105, 200}, {95, 200}, {105, 200}, {95, 200}, {105, 200}, {95, 200}, {100, 200}};
  EXPECT_EQ(physical_moves(*pet_), expected);
  EXPECT_EQ(pet_->current_outer_position().x, 100);
}

TEST_F(Nudge, OneShakeAtATime) {
  nudge_window(*app_, sleeper_.sleeper());
  ASSERT_TRUE(sleeper_.wait_for_sleeps(1));
  EXPECT_TRUE(nudge_in_progress.load());

  nudge_window(*app_, sleeper_.sleeper());  // dropped: a shake is running
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(sleeper_.step());
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(physical_moves(*pet_).size(), 7u);
  EXPECT_EQ(sleeper_.requested().size(), 6u);

  // Once the window is back, a new request shakes again.
  pet_->clear_calls();
  sleeper_.open();
  nudge_window(*app_, sleeper_.sleeper());
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(physical_moves(*pet_).size(), 7u);
}

TEST_F(Nudge, ConcurrentRequestsStartExactlyOneShake) {
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] { nudge_window(*app_, sleeper_.sleeper()); });
  }
  for (auto& caller : callers) caller.join();
  ASSERT_TRUE(sleeper_.wait_for_sleeps(1));
  sleeper_.open();
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(physical_moves(*pet_).size(), 7u);
  EXPECT_EQ(sleeper_.requested().size(), 6u);
}

TEST_F(Nudge, WithoutAWindowOrItsPositionNothingMovesAndTheFlagClears) {
  auto empty = std::make_shared<FakeApp>();
  nudge_window(*empty, sleeper_.sleeper());
  EXPECT_FALSE(nudge_in_progress.load());

  pet_->fail("outer_position", "gone");
  nudge_window(*app_, sleeper_.sleeper());
  ASSERT_TRUE(wait_until_idle());
  EXPECT_TRUE(physical_moves(*pet_).empty());
  EXPECT_TRUE(sleeper_.requested().empty());
}

TEST_F(Nudge, FailedMovesDoNotStopTheShake) {
  pet_->fail("set_position_physical", "refused");
  int pauses = 0;
  nudge_thread(pet_, [&](std::chrono::milliseconds) { ++pauses; });
  EXPECT_EQ(pauses, 6);
  EXPECT_EQ(physical_moves(*pet_).size(), 7u);
}

TEST_F(Nudge, AtTheEdgeOfTheCoordinateRangeTheOffsetStops) {
  pet_->set_outer_position({std::numeric_limits<int32_t>::max(), 0});
  nudge_thread(pet_, [](std::chrono::milliseconds) {});
  auto moves = physical_moves(*pet_);
  ASSERT_EQ(moves.size(), 7u);
  EXPECT_EQ(moves[0].first, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(moves[1].first, std::numeric_limits<int32_t>::max() - 5);
}

}  // namespace
}  // namespace nibblet
