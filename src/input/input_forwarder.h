// The input thread's loop: turns channel messages into pet://key, pet://click and pet://mouse,
// records every input and marks the state busy on keys and clicks.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "framework/app_handle.h"
#include "input/input_channel.h"
#include "input/input_message.h"
#include "state_machine/state_machine.h"

namespace nibblet {

// Pointer moves closer together than this (on the forwarder's own clock) are dropped.
inline constexpr std::chrono::nanoseconds kMoveInterval = std::chrono::milliseconds(33);

// The forwarder's clock and its calls into the state machine; tests step through time with their
// own.
struct ForwarderEnvironment {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void()> mark_input;
  std::function<void(PetState)> set_state;

  // The real clock and `machine`'s calls.
  static ForwarderEnvironment of(std::shared_ptr<StateMachine> machine);
};

class InputForwarder {
 public:
  InputForwarder(framework::AppHandlePtr app, ForwarderEnvironment environment);

  void handle(const InputMessage& message);

 private:
  void handle_move(double x, double y);

  framework::AppHandlePtr app_;
  ForwarderEnvironment environment_;
  std::chrono::steady_clock::time_point last_accepted_move_;
  struct Point {
    double x;
    double y;
  };
  std::optional<Point> previous_position_;
};

// Runs until the channel's sending end is gone, which does not happen while the process runs.
void forward_input_events(framework::AppHandlePtr app, InputReceiver receiver,
                          ForwarderEnvironment environment);

}  // namespace nibblet
