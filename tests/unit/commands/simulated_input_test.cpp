/*
 * Tests the simulated input thread. It waits 10 s, sends a pointer event, then sends a burst of 55
 * key presses 70 ms apart, and after a 24 s pause starts again with the pointer. Script gives it
 * an environment whose sleep, mark_input and set_state callbacks all write to one log. Before each
 * entry the FakeApp's new events are merged in, so the log keeps the true order. A sleep throws
 * StopSimulation to end the endless loop.
 */
#include "commands/simulated_input.h"

#include <gtest/gtest.h>

#include "fakes/fake_app.h"

namespace nibblet {
namespace {

using namespace std::chrono_literals;

struct StopSimulation {};

// Records sleeps and state calls in one sequence with the events, and ends the endless thread
// by throwing from a sleep once it has seen enough.
struct Script {
  std::shared_ptr<testing::FakeApp> app = std::make_shared<testing::FakeApp>();
  std::vector<std::string> log;
  // Number of sleeps allowed to return; the sleep after that throws.
  size_t sleeps_left = 0;

  // Appends only the events emitted since the previous call, using logged_events as the cursor.
  void note_events() {
    const auto events = app->events();
    for (size_t i = logged_events; i < events.size(); ++i) {
      const auto& e = events[i];
      log.push_back(e.label + " " + e.event + " " + e.payload.dump());
    }
    logged_events = events.size();
  }

  SimulatedInputEnvironment environment() {
    SimulatedInputEnvironment env;
    env.sleep = [this](std::chrono::milliseconds duration) {
      note_events();
      log.push_back("sleep " + std::to_string(duration.count()));
      // Post-decrement means that with sleeps_left at 3, three sleeps return and the fourth
      // throws, after its own line is logged.
      if (sleeps_left-- == 0) throw StopSimulation{};
    };
    env.mark_input = [this] {
      note_events();
      log.push_back("mark_input");
    };
    env.set_state = [this](PetState state) {
      note_events();
      log.push_back(std::string("set_state ") + pet_state_name(state));
    };
    return env;
  }

 private:
  size_t logged_events = 0;
};

TEST(SimulatedInput, WaitsThenSendsThePointerAndABurstOf55KeysThenPauses) {
  Script script;
  // Ends at the sleep after the second press of the next burst.
  script.sleeps_left = 1 + 55 + 1 + 1;
  EXPECT_THROW(simulated_input_thread(script.app, script.environment()), StopSimulation);

  const std::string mouse =
      R"(main pet://mouse {"dx":300.0,"dy":-160.0,"inside":false,"rx":0.65,"ry":-0.3})";
  const char* keys[] = {"KeyA", "KeyS",  "KeyD", "KeyF",   "KeyJ",      "KeyK",
                        "KeyL", "Space", "Num1", "Delete", "Backspace", "Return"};
  std::vector<std::string> expected = {"sleep 10000", mouse};
  // Each press logs mark_input, the busy state, the key event and a 70 ms sleep, and the keys
  // cycle through the twelve names.
  auto press = [&](int i) {
    expected.push_back("mark_input");
    expected.push_back("set_state busy");
    expected.push_back(std::string(R"(main pet://key {"key":")") + keys[i % 12] + "\"}");
    expected.push_back("sleep 70");
  };
  for (int i = 0; i < 55; ++i) press(i);
  expected.push_back("sleep 24000");
  expected.push_back(mouse);
  press(0);
  press(1);
  EXPECT_EQ(script.log, expected);
  // Press i starts at log index 2 + 4i and its key event is 2 further on. So this is the 55th
  // press, and 54 % 12 = 6 selects KeyL.
  EXPECT_EQ(script.log[2 + 54 * 4 + 2], R"(main pet://key {"key":"KeyL"})");
}

// Even with every emit failing, one cycle tries 1 pointer send and 55 key sends and returns before
// a sleep throws.
TEST(SimulatedInput, FailedSendsDoNotStopTheCycle) {
  Script script;
  script.app->fail_emit("no main window");
  script.sleeps_left = 60;
  run_simulated_input_cycle(*script.app, script.environment());
  EXPECT_EQ(script.app->events().size(), 1u + 55u);
}

}  // namespace
}  // namespace nibblet
