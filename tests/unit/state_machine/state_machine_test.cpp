#include "state_machine/state_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fakes/fake_app_handle.h"
#include "fakes/gated_sleeper.h"

namespace nibblet {
namespace {

using namespace std::chrono_literals;
using testing::FakeAppHandle;

// A monotonic clock that moves only when a test says so.
class FakeClock {
 public:
  MonotonicClock clock() {
    return [this] { return std::chrono::steady_clock::time_point(now_.load()); };
  }
  void advance(std::chrono::nanoseconds by) { now_ = now_.load() + by; }

 private:
  std::atomic<std::chrono::nanoseconds> now_{1s};
};

class StateMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { machine().attach(app_); }

  FakeAppHandle& app() { return *app_; }
  StateMachine& machine() { return *machine_; }
  void advance(std::chrono::nanoseconds by) { clock_.advance(by); }

  void set_idle_timeout(uint32_t seconds) { idle_timeout_secs_ = seconds; }

  // What the program's ticker reads and calls: the live timeout, a counted position save.
  TickerHooks hooks() {
    return {[this] { return idle_timeout_secs_.load(); },
            [this](framework::AppHandle& handle) {
              EXPECT_EQ(&handle, static_cast<framework::AppHandle*>(app_.get()));
              ++position_saves;
            }};
  }

  // Advances the clock by one period and runs one tick.
  void tick() {
    advance(100ms);
    ASSERT_TRUE(machine().tick(hooks()));
  }
  void ticks(int count) {
    for (int i = 0; i < count; ++i) tick();
  }

  void mark_input() { machine().mark_input(); }
  void set_state(PetState state) { machine().set_state(state); }
  std::string status_line() { return machine().status_line(); }

  // The states sent so far, in order; every one went to `main` as {"state": name}.
  std::vector<std::string> sent_states() {
    std::vector<std::string> states;
    for (const auto& event : app().events_named("pet://state")) {
      EXPECT_EQ(event.label, "main");
      EXPECT_EQ(event.payload.size(), 1u);
      states.push_back(event.payload.at("state").get<std::string>());
    }
    return states;
  }

  FakeClock clock_;
  std::shared_ptr<FakeAppHandle> app_ = std::make_shared<FakeAppHandle>();
  std::shared_ptr<StateMachine> machine_ = std::make_shared<StateMachine>(clock_.clock());
  std::atomic<uint32_t> idle_timeout_secs_{4};
  int position_saves = 0;
};

struct ChooseCase {
  std::chrono::nanoseconds since_input;
  uint32_t idle_timeout_secs;
  PetState expected;
};

TEST(ChooseState, FollowsTheTimeSinceTheLastInput) {
  const ChooseCase cases[] = {
      {0ns, 4, PetState::kBusy},
      {399'999'999ns, 4, PetState::kBusy},
      {400ms, 4, PetState::kDaze},
      {3'999'999'999ns, 4, PetState::kDaze},
      {4s, 4, PetState::kMuyu},
      {1h, 4, PetState::kMuyu},
      {0ns, 0, PetState::kMuyu},  // a timeout of 0 is muyu at every tick
      {999ms, 1, PetState::kDaze},
      {1s, 1, PetState::kMuyu},
      {-5s, 4, PetState::kBusy},  // an instant ahead of the clock counts as no time
      {std::chrono::hours(24 * 365 * 100), UINT32_MAX, PetState::kDaze},
  };
  for (const ChooseCase& c : cases) {
    EXPECT_EQ(choose_state(c.since_input, c.idle_timeout_secs), c.expected)
        << c.since_input.count() << " ns, timeout " << c.idle_timeout_secs;
  }
}

TEST(PetStateNames, AreWhatThePagesReceive) {
  EXPECT_STREQ(pet_state_name(PetState::kBusy), "busy");
  EXPECT_STREQ(pet_state_name(PetState::kDaze), "daze");
  EXPECT_STREQ(pet_state_name(PetState::kMuyu), "muyu");
}

TEST_F(StateMachineTest, WithoutInputEachStateIsSentOnceInTurn) {
  tick();  // the first tick is the first use of the last-input time
  EXPECT_EQ(sent_states(), std::vector<std::string>{"busy"});
  ticks(3);  // 300 ms after the first tick
  EXPECT_EQ(sent_states(), std::vector<std::string>{"busy"});
  tick();  // 400 ms
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"busy", "daze"}));
  ticks(35);  // 3.9 s
  EXPECT_EQ(sent_states().size(), 2u);
  tick();  // 4.0 s
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"busy", "daze", "muyu"}));
  ticks(100);
  EXPECT_EQ(sent_states().size(), 3u);
}

TEST_F(StateMachineTest, KeyPressesInMuyuSendBusyOnceThenIdleAgain) {
  ticks(41);
  ASSERT_EQ(sent_states().back(), "muyu");
  app().clear_events();

  // A burst of presses 300 ms apart, each as the forwarder handles it.
  for (int press = 0; press < 5; ++press) {
    mark_input();
    set_state(PetState::kBusy);
    ticks(3);
  }
  EXPECT_EQ(sent_states(), std::vector<std::string>{"busy"});
  tick();  // 400 ms after the last press
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"busy", "daze"}));
  ticks(36);  // 4 s after the last press
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"busy", "daze", "muyu"}));
}

TEST_F(StateMachineTest, MouseMovementAloneTurnsBusyAtTheNextTick) {
  ticks(5);
  ASSERT_EQ(sent_states().back(), "daze");
  app().clear_events();
  mark_input();
  EXPECT_TRUE(sent_states().empty());
  tick();
  EXPECT_EQ(sent_states(), std::vector<std::string>{"busy"});
}

TEST_F(StateMachineTest, TheTimeoutIsReadAtEveryTick) {
  set_idle_timeout(0);
  tick();
  EXPECT_EQ(sent_states(), std::vector<std::string>{"muyu"});
  set_state(PetState::kBusy);  // a key press
  tick();
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"muyu", "busy", "muyu"}));

  set_idle_timeout(1);
  mark_input();
  tick();
  tick();
  tick();
  tick();  // 400 ms
  tick();
  tick();
  tick();
  tick();
  tick();
  EXPECT_EQ(sent_states().back(), "daze");
  tick();  // 1 s
  EXPECT_EQ(sent_states().back(), "muyu");
}

TEST_F(StateMachineTest, ThePositionIsSavedOnEveryHundredthCountedTick) {
  ticks(99);
  EXPECT_EQ(position_saves, 0);
  tick();
  EXPECT_EQ(position_saves, 1);
  ticks(99);
  EXPECT_EQ(position_saves, 1);
  tick();
  EXPECT_EQ(position_saves, 2);
}

TEST_F(StateMachineTest, SetStateSendsOnlyChanges) {
  set_state(PetState::kDaze);
  set_state(PetState::kDaze);
  set_state(PetState::kBusy);
  set_state(PetState::kBusy);
  set_state(PetState::kDaze);
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"daze", "busy", "daze"}));
}

TEST_F(StateMachineTest, AFailedSendKeepsTheNewState) {
  app().fail_emit("window gone");
  set_state(PetState::kMuyu);
  app().fail_emit("");
  set_state(PetState::kMuyu);
  EXPECT_EQ(app().events_named("pet://state").size(), 1u);  // the failed one only
  EXPECT_EQ(status_line().rfind("state=muyu ", 0), 0u);
}

// Events leave in the order in which the state changed: no two in a row carry the same state.
TEST_F(StateMachineTest, ChangesFromManyThreadsAreSentInOrder) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 2000; ++i) set_state(static_cast<PetState>((i + t) % 3));
    });
  }
  for (auto& thread : threads) thread.join();
  const std::vector<std::string> states = sent_states();
  ASSERT_FALSE(states.empty());
  for (size_t i = 1; i < states.size(); ++i) ASSERT_NE(states[i - 1], states[i]) << i;
}

// A page that subscribes after the state was sent hears the stored state at once; only the pet
// window's pet://state listeners do, and only once a state is set.
TEST_F(StateMachineTest, ANewStateListenerOfThePetWindowHearsTheStoredState) {
  struct Case {
    const char* label;
    const char* event;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"main", "pet://state", {"daze"}},
      {"settings", "pet://state", {}},
      {"main", "pet://key", {}},
      {"main", "pet://statex", {}},
  };
  machine().set_state(PetState::kDaze);
  for (const Case& c : cases) {
    app().clear_events();
    machine().on_page_listen(c.label, c.event);
    EXPECT_EQ(sent_states(), c.expected) << c.label << " " << c.event;
  }
  // The answer changes nothing: the next change is sent, a repeat is not.
  app().clear_events();
  machine().set_state(PetState::kDaze);
  machine().set_state(PetState::kMuyu);
  EXPECT_EQ(sent_states(), std::vector<std::string>{"muyu"});
}

TEST_F(StateMachineTest, AListenerBeforeAnyStateHearsNothingAndTheFirstStateStillCounts) {
  machine().on_page_listen("main", "pet://state");
  EXPECT_TRUE(sent_states().empty());
  tick();
  machine().on_page_listen("main", "pet://state");
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"busy", "busy"}));
}

TEST(StateMachine, AListenerBeforeAHandleIsAttachedHearsNothing) {
  auto app = std::make_shared<FakeAppHandle>();
  StateMachine machine;
  machine.set_state(PetState::kMuyu);
  machine.on_page_listen("main", "pet://state");
  machine.attach(app);
  EXPECT_TRUE(app->events().empty());
  machine.on_page_listen("main", "pet://state");
  ASSERT_EQ(app->events_named("pet://state").size(), 1u);
  EXPECT_EQ(app->events_named("pet://state")[0].payload, (framework::Json{{"state", "muyu"}}));
}

// The answer to a subscription and the changes made meanwhile leave in order: whatever the
// interleaving, the last state sent is the one stored.
TEST_F(StateMachineTest, AnAnswerToAListenerNeverOvertakesAChange) {
  for (int round = 0; round < 50; ++round) {
    app().clear_events();
    std::atomic<bool> changing{true};
    std::thread listener([&] {
      while (changing) machine().on_page_listen("main", "pet://state");
    });
    std::thread changer([&] {
      for (int i = 0; i < 300; ++i) set_state(static_cast<PetState>((i + round) % 3));
      changing = false;
    });
    changer.join();
    listener.join();
    const std::vector<std::string> states = sent_states();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(status_line().rfind("state=" + states.back() + " ", 0), 0u) << round;
  }
}

TEST_F(StateMachineTest, StatusLineBeforeAnyTick) {
  EXPECT_EQ(status_line(), "state=none ms_since_input=0 listener_ok=true");
}

TEST_F(StateMachineTest, StatusLineCountsWholeMillisecondsSinceTheLastInput) {
  mark_input();
  tick();
  advance(1'234'999'999ns - 100ms);
  EXPECT_EQ(status_line(), "state=busy ms_since_input=1234 listener_ok=true");
  mark_input();
  advance(-1s);  // a clock behind the last input counts as no time
  EXPECT_EQ(status_line(), "state=busy ms_since_input=0 listener_ok=true");
}

TEST_F(StateMachineTest, StatusLineShowsAFailedListener) {
  machine().set_listener_ok(false);
  const std::string line = status_line();
  EXPECT_EQ(line, "state=none ms_since_input=0 listener_ok=false");
}

TEST_F(StateMachineTest, TheFirstAttachedHandleStays) {
  auto other = std::make_shared<FakeAppHandle>();
  EXPECT_FALSE(machine().attach(other));
  EXPECT_EQ(machine().app_handle().get(), static_cast<framework::AppHandle*>(&app()));
}

// The app owns its state, which owns the machine: the machine must not keep the app alive.
TEST(StateMachine, DoesNotOwnItsApp) {
  StateMachine machine;
  auto app = std::make_shared<FakeAppHandle>();
  const std::weak_ptr<FakeAppHandle> watch = app;
  ASSERT_TRUE(machine.attach(app));
  app.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(machine.app_handle(), nullptr);
  // With its app gone a tick is not counted and a change goes nowhere.
  EXPECT_FALSE(machine.tick({[] { return 4u; }, [](framework::AppHandle&) { ADD_FAILURE(); }}));
  machine.set_state(PetState::kDaze);
  EXPECT_EQ(machine.status_line(), "state=daze ms_since_input=0 listener_ok=true");
}

TEST(StateMachine, BeforeAHandleIsAttachedATickIsNotCountedAndNothingIsSent) {
  StateMachine machine;
  int saves = 0;
  const TickerHooks hooks{[] { return 0u; }, [&](framework::AppHandle&) { ++saves; }};
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(machine.tick(hooks));
  EXPECT_EQ(saves, 0);
  machine.set_state(PetState::kDaze);
  EXPECT_EQ(machine.status_line(), "state=daze ms_since_input=0 listener_ok=true");
}

TEST(StateMachine, EachMachineKeepsItsOwnState) {
  auto first_app = std::make_shared<FakeAppHandle>();
  auto second_app = std::make_shared<FakeAppHandle>();
  StateMachine first;
  StateMachine second;
  first.attach(first_app);
  second.attach(second_app);
  first.set_state(PetState::kMuyu);
  first.set_listener_ok(false);
  EXPECT_EQ(first_app->events_named("pet://state").size(), 1u);
  EXPECT_TRUE(second_app->events().empty());
  EXPECT_EQ(second.status_line(), "state=none ms_since_input=0 listener_ok=true");
}

// The ticker thread on a gated sleeper: a tick after each sleep of 100 ms, none before the first.
TEST_F(StateMachineTest, TheTickerTicksAfterEachSleepOnTheMachinesSleeper) {
  testing::GatedSleeper gate;
  machine_ = std::make_shared<StateMachine>(clock_.clock(), gate.sleeper());
  start_state_ticker(machine_, app_, hooks());
  ASSERT_TRUE(gate.wait_for_sleeps(1));
  EXPECT_TRUE(sent_states().empty());
  ASSERT_TRUE(gate.step());
  ASSERT_TRUE(gate.wait_for_sleeps(2));
  EXPECT_EQ(sent_states(), std::vector<std::string>{"busy"});
  advance(400ms);
  ASSERT_TRUE(gate.step());
  ASSERT_TRUE(gate.wait_for_sleeps(3));
  EXPECT_EQ(sent_states(), (std::vector<std::string>{"busy", "daze"}));
  EXPECT_EQ(gate.requested(), std::vector<std::chrono::milliseconds>(3, 100ms));
  // The thread stays asleep on the gate for the rest of the process and ticks no more.
}

// The real ticker and its thread, in a child process of their own: the ticker lives as long as
// the process. Exits 0 when "busy" and then "daze" arrive.
[[noreturn]] void run_real_ticker_and_exit() {
  auto app = std::make_shared<FakeAppHandle>();
  start_state_ticker(std::make_shared<StateMachine>(), app,
                     {[] { return 4u; }, [](framework::AppHandle&) {}});
  const bool busy = app->wait_for_events("pet://state", 1, 2s);
  const bool daze = app->wait_for_events("pet://state", 2, 2s);
  const auto events = app->events_named("pet://state");
  const bool right = busy && daze && events.size() == 2 &&
                     events[0].payload == framework::Json{{"state", "busy"}} &&
                     events[1].payload == framework::Json{{"state", "daze"}};
  std::_Exit(right ? 0 : 1);
}

TEST(StateTickerDeathTest, TheRealTickerSendsBusyThenDaze) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_real_ticker_and_exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace nibblet
