/*
 * Tests WindowNudge, which shakes the pet window 5 physical pixels right and left six times,
 * pausing after each move, and then puts it back at its start. shake moves the given window and
 * pauses with the function passed to the constructor. start finds the main window and runs a shake
 * away from the caller, and in_progress keeps a second shake from starting while one runs. The
 * fixture's nudge_ pauses on a GatedSleeper so tests control each pause, and TearDown opens the
 * gate and waits for any shake to end.
 */
#include "commands/window_nudge.h"

#include <gtest/gtest.h>

#include <thread>

#include "commands/app_state.h"
#include "fakes/fake_app.h"
#include "fakes/gated_sleeper.h"

namespace nibblet {
namespace {

using testing::FakeApp;
using testing::FakeWindow;
using testing::GatedSleeper;

// Polls in_progress every 1 ms, for 5 s by default. false means the shake did not end in time.
bool wait_until_idle(const WindowNudge& nudge,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (nudge.in_progress()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Collects the x and y of every set_position_physical call in order, including calls the fake made
// fail.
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
    app_ = std::make_shared<FakeApp>();
    pet_ = app_->add_window("main");
    pet_->set_outer_position({100, 200});
  }
  void TearDown() override {
    // Lets any held pause return so a running shake finishes before the window and app are
    // released.
    sleeper_.open();
    EXPECT_TRUE(wait_until_idle());
  }

  bool wait_until_idle() { return nibblet::wait_until_idle(*nudge_); }

  GatedSleeper sleeper_;
  std::shared_ptr<WindowNudge> nudge_ = std::make_shared<WindowNudge>(sleeper_.sleeper());
  std::shared_ptr<FakeApp> app_;
  std::shared_ptr<FakeWindow> pet_;
};

// The pause moves the window to 999,999 each time, yet the last move still goes back to 100,200,
// because the start is read once before the moves.
TEST_F(Nudge, SixMovesWithAPauseAfterEachThenBack) {
  WindowNudge nudge([&](std::chrono::milliseconds pause) {
    EXPECT_EQ(pause, std::chrono::milliseconds(45));
    pet_->set_outer_position({999, 999});  // dragged meanwhile: the shake still ends where it began
  });
  nudge.shake(pet_);
  // Six moves alternating +5 and -5 from the start, then the start itself.
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {105, 200}, {95, 200}, {105, 200}, {95, 200}, {105, 200}, {95, 200}, {100, 200}};
  EXPECT_EQ(physical_moves(*pet_), expected);
  EXPECT_EQ(pet_->current_outer_position().x, 100);
}

// On a monitor with scale factor 2 (and any other) the moves are 5 physical pixels, from a start
// on an odd physical pixel too: asked for in physical pixels, never through a logical position.
TEST_F(Nudge, AtAnyScaleTheMovesAreFivePhysicalPixels) {
  // The same physical positions are expected at every scale, so the scale never enters the
  // offsets.
  for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
    pet_->clear_calls();
    pet_->set_scale(scale);
    pet_->set_outer_position({2071, 1111});
    WindowNudge nudge([](std::chrono::milliseconds) {});
    nudge.shake(pet_);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {2076, 1111}, {2066, 1111}, {2076, 1111}, {2066, 1111},
        {2076, 1111}, {2066, 1111}, {2071, 1111}};
    EXPECT_EQ(physical_moves(*pet_), expected) << scale;
    EXPECT_TRUE(pet_->calls_named("set_position_logical").empty()) << scale;
    EXPECT_EQ(pet_->current_outer_position().x, 2071) << scale;
  }
}

// Only one shake runs. A second start while the first shake is held in its first pause is dropped,
// so six steps release six pauses and exactly seven moves happen.
TEST_F(Nudge, OneShakeAtATime) {
  nudge_->start(*app_);
  ASSERT_TRUE(sleeper_.wait_for_sleeps(1));
  EXPECT_TRUE(nudge_->in_progress());

  nudge_->start(*app_);  // dropped: a shake is running
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(sleeper_.step());
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(physical_moves(*pet_).size(), 7u);
  EXPECT_EQ(sleeper_.requested().size(), 6u);

  // Once the window is back, a new request shakes again.
  pet_->clear_calls();
  // With the gate open, the next shake runs straight through without steps.
  sleeper_.open();
  nudge_->start(*app_);
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(physical_moves(*pet_).size(), 7u);
}

// Eight threads call start at once, and only one shake of seven moves and six sleeps results.
TEST_F(Nudge, ConcurrentRequestsStartExactlyOneShake) {
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] { nudge_->start(*app_); });
  }
  for (auto& caller : callers) caller.join();
  ASSERT_TRUE(sleeper_.wait_for_sleeps(1));
  sleeper_.open();
  ASSERT_TRUE(wait_until_idle());
  EXPECT_EQ(physical_moves(*pet_).size(), 7u);
  EXPECT_EQ(sleeper_.requested().size(), 6u);
}

// Without a main window, start returns with the flag already clear. When outer_position fails, the
// shake ends without moving or pausing and the flag clears.
TEST_F(Nudge, WithoutAWindowOrItsPositionNothingMovesAndTheFlagClears) {
  auto empty = std::make_shared<FakeApp>();
  nudge_->start(*empty);
  EXPECT_FALSE(nudge_->in_progress());

  pet_->fail("outer_position", "gone");
  nudge_->start(*app_);
  ASSERT_TRUE(wait_until_idle());
  EXPECT_TRUE(physical_moves(*pet_).empty());
  EXPECT_TRUE(sleeper_.requested().empty());
}

// Every move fails, yet all seven are tried and all six pauses are taken.
TEST_F(Nudge, FailedMovesDoNotStopTheShake) {
  pet_->fail("set_position_physical", "refused");
  int pauses = 0;
  WindowNudge([&](std::chrono::milliseconds) { ++pauses; }).shake(pet_);
  EXPECT_EQ(pauses, 6);
  EXPECT_EQ(physical_moves(*pet_).size(), 7u);
}

// At x = INT32_MAX the +5 move cannot go further, so the first move stays at the maximum and the
// -5 move lands on max - 5.
TEST_F(Nudge, AtTheEdgeOfTheCoordinateRangeTheOffsetStops) {
  pet_->set_outer_position({std::numeric_limits<int32_t>::max(), 0});
  WindowNudge([](std::chrono::milliseconds) {}).shake(pet_);
  auto moves = physical_moves(*pet_);
  ASSERT_EQ(moves.size(), 7u);
  EXPECT_EQ(moves[0].first, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(moves[1].first, std::numeric_limits<int32_t>::max() - 5);
}

// The `nudge_window` command reaches the application's own nudge, with the sleeper it was built
// with.
TEST_F(Nudge, TheCommandShakesWithTheApplicationsNudge) {
  // The app's own nudge is built with this sleeper, so its pauses wait on the same gate.
  app_->set_clocks(AppClocks{.sleep = sleeper_.sleeper()});
  nudge_window(*app_);
  ASSERT_TRUE(sleeper_.wait_for_sleeps(1));
  EXPECT_TRUE(app_->app_state().nudge->in_progress());
  // The fixture's nudge_ is a separate object and stays idle.
  EXPECT_FALSE(nudge_->in_progress());
  sleeper_.open();
  EXPECT_TRUE(nibblet::wait_until_idle(*app_->app_state().nudge));
  EXPECT_EQ(physical_moves(*pet_).size(), 7u);
}

}  // namespace
}  // namespace nibblet
