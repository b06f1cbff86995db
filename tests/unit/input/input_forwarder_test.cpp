// The forwarder: what each message makes of the state machine and the pet window, and the
// 33 ms limit on pointer events measured on the forwarder's own clock.
#include "input/input_forwarder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/fake_app.h"

namespace nibblet {
namespace {

using namespace std::chrono_literals;
using testing::EmittedEvent;
using testing::FakeApp;
using Clock = std::chrono::steady_clock;

InputMessage key(std::string name) {
  return {InputMessage::Key{std::move(name)}};
}
InputMessage click() {
  return {InputMessage::Click{}};
}
InputMessage move(double x, double y) {
  return {InputMessage::Move{x, y}};
}

class ForwarderTest : public ::testing::Test {
 protected:
  ForwarderTest() : app_(std::make_shared<FakeApp>()) {
    pet_ = app_->add_window("main");
    pet_->set_outer_position({100, 50});
    pet_->set_outer_size({200, 100});
  }

  // A forwarder on the fake clock that logs what it asks of the state machine, each call with
  // the number of events sent before it.
  InputForwarder make_forwarder() {
    ForwarderEnvironment environment{
        [this] { return now_; },
        [this] { calls_.push_back("mark_input after " + std::to_string(app_->events().size())); },
        [this](PetState state) {
          calls_.push_back(std::string("set_state ") + pet_state_name(state) + " after " +
                           std::to_string(app_->events().size()));
        }};
    return InputForwarder(app_, environment);
  }

  std::vector<framework::Json> mouse_payloads() const {
    std::vector<framework::Json> payloads;
    for (const EmittedEvent& event : app_->events_named("pet://mouse")) {
      EXPECT_EQ(event.label, "main");
      payloads.push_back(event.payload);
    }
    return payloads;
  }

  std::shared_ptr<FakeApp> app_;
  std::shared_ptr<testing::FakeWindow> pet_;
  Clock::time_point now_ = Clock::time_point(1h);
  std::vector<std::string> calls_;
};

TEST_F(ForwarderTest, KeysAndClicksRecordInputSetBusyThenReachThePetWindow) {
  InputForwarder forwarder = make_forwarder();
  forwarder.handle(key("KeyA"));
  forwarder.handle(click());
  forwarder.handle(key("Unknown(92)"));
  EXPECT_EQ(calls_, (std::vector<std::string>{"mark_input after 0", "set_state busy after 0",  //
                                              "mark_input after 1", "set_state busy after 1",  //
                                              "mark_input after 2", "set_state busy after 2"}));
  const auto events = app_->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].label, "main");
  EXPECT_EQ(events[0].event, "pet://key");
  EXPECT_EQ(events[0].payload, (framework::Json{{"key", "KeyA"}}));
  EXPECT_EQ(events[1].event, "pet://click");
  EXPECT_EQ(events[1].payload, (framework::Json{{"button", "left"}}));
  EXPECT_EQ(events[2].payload, (framework::Json{{"key", "Unknown(92)"}}));
}

TEST_F(ForwarderTest, MovesAreThrottledTo33MsAndMeasuredFromTheLastAcceptedMove) {
  InputForwarder forwarder = make_forwarder();
  forwarder.handle(move(200, 100));  // first move: accepted at once, no movement yet
  now_ += 20ms;
  forwarder.handle(move(250, 120));  // dropped
  now_ += 20ms;
  forwarder.handle(move(210, 90));  // 40 ms after the first: accepted, measured from the first
  now_ += 33ms;
  forwarder.handle(move(230, 95));  // exactly 33 ms: enough
  now_ += 32ms;
  forwarder.handle(move(0, 0));  // 32 ms: dropped
  now_ += 1ms;
  forwarder.handle(move(300, 150));  // 33 ms after the last accepted one

  const auto payloads = mouse_payloads();
  ASSERT_EQ(payloads.size(), 4u);
  const double expected[][2] = {{0, 0}, {10, -10}, {20, 5}, {70, 55}};
  for (size_t i = 0; i < payloads.size(); ++i) {
    EXPECT_DOUBLE_EQ(payloads[i]["dx"].get<double>(), expected[i][0]) << i;
    EXPECT_DOUBLE_EQ(payloads[i]["dy"].get<double>(), expected[i][1]) << i;
  }
  EXPECT_EQ(payloads[0]["rx"], 0.0);
  EXPECT_EQ(payloads[0]["inside"], true);
  EXPECT_EQ(payloads[3]["rx"], 1.0);
  EXPECT_EQ(payloads[3]["ry"], 1.0);
  EXPECT_EQ(payloads[3]["inside"], true);

  // Every move records an input, dropped ones too; no move touches the state.
  EXPECT_EQ(calls_.size(), 6u);
  for (const std::string& call : calls_) EXPECT_EQ(call.rfind("mark_input", 0), 0u) << call;
}

TEST_F(ForwarderTest, WithoutWindowGeometryAMoveIsStillAcceptedButSendsNothing) {
  struct Case {
    const char* what;
    std::function<void()> break_geometry;
  };
  const Case cases[] = {
      {"no pet window", [&] { app_->window("main")->destroy().ok(); }},
      {"position fails", [&] { pet_->fail("outer_position", "gone"); }},
      {"size fails", [&] { pet_->fail("outer_size", "gone"); }},
  };
  for (const Case& c : cases) {
    app_ = std::make_shared<FakeApp>();
    pet_ = app_->add_window("main");
    pet_->set_outer_size({200, 100});
    InputForwarder forwarder = make_forwarder();
    c.break_geometry();
    forwarder.handle(move(10, 10));  // accepted: no event
    now_ += 10ms;
    forwarder.handle(move(20, 20));  // dropped: the unsent move counted for the throttle
    EXPECT_TRUE(app_->events_named("pet://mouse").empty()) << c.what;

    if (app_->window("main") == nullptr) pet_ = app_->add_window("main");
    pet_->fail("outer_position", "");
    pet_->fail("outer_size", "");
    now_ += 30ms;
    forwarder.handle(move(15, 40));  // measured from the unsent move, not the dropped one
    const auto payloads = mouse_payloads();
    ASSERT_EQ(payloads.size(), 1u) << c.what;
    EXPECT_EQ(payloads[0]["dx"], 5.0) << c.what;
    EXPECT_EQ(payloads[0]["dy"], 30.0) << c.what;
  }
}

TEST_F(ForwarderTest, FailedSendsAreIgnored) {
  app_->fail_emit("no such window");
  InputForwarder forwarder = make_forwarder();
  forwarder.handle(key("KeyA"));
  forwarder.handle(move(1, 1));
  forwarder.handle(click());
  EXPECT_EQ(app_->events().size(), 3u);
  EXPECT_EQ(calls_.size(), 5u);
}

TEST_F(ForwarderTest, AFloodOfMovesLeavesOneEventPer33Ms) {
  int marks = 0;
  InputForwarder forwarder(app_, {[this] { return now_; }, [&] { ++marks; }, [](PetState) {}});
  // 10,000 moves over one second, 0.1 ms apart; move i goes to x = i.
  for (int i = 0; i < 10'000; ++i) {
    forwarder.handle(move(i, 0));
    now_ += 100us;
  }
  // Accepted at 0, 33, 66, ... 990 ms: 31 events, each 330 moves (33 ms) after the one before.
  const auto payloads = mouse_payloads();
  ASSERT_EQ(payloads.size(), 31u);
  EXPECT_EQ(payloads[0]["dx"], 0.0);
  for (size_t i = 1; i < payloads.size(); ++i) EXPECT_EQ(payloads[i]["dx"], 330.0) << i;
  EXPECT_EQ(marks, 10'000);
}

TEST(ForwardInputEvents, ABacklogOnTheRealClockYieldsAtMostOneEventPer33Ms) {
  auto app = std::make_shared<FakeApp>();
  app->add_window("main")->set_outer_size({200, 200});
  auto [sender, receiver] = make_input_channel();
  std::atomic<int> marks = 0;
  ForwarderEnvironment environment{[] { return Clock::now(); }, [&] { ++marks; }, [](PetState) {}};
  const auto start = Clock::now();
  std::thread forwarder([&, receiver = std::move(receiver)]() mutable {
    forward_input_events(app, std::move(receiver), environment);
  });
  {
    InputSender hook = std::move(sender);
    for (int i = 0; i < 10'000; ++i) {
      hook.send(move(i % 1000, i / 1000));
      if (i % 100 == 99) std::this_thread::sleep_for(10ms);
    }
  }  // the sending end is gone: the forwarder drains the backlog and returns
  forwarder.join();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_EQ(marks.load(), 10'000);
  const auto sent = app->events_named("pet://mouse").size();
  EXPECT_GE(sent, 1u);
  EXPECT_LE(sent, static_cast<size_t>(elapsed / 33ms) + 1) << "in " << elapsed.count() << " ms";
}

}  // namespace
}  // namespace nibblet
