// The diagnostic input generator: a pointer event and a burst of key presses to the pet window,
// then a pause, for as long as the process runs.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "app/sleeper.h"
#include "framework/app_handle.h"
#include "input/mouse_payload.h"
#include "state_machine/state_machine.h"

namespace nibblet {

inline constexpr std::array<std::string_view, 12> kSimulatedKeys = {
    "KeyA", "KeyS",  "KeyD", "KeyF",   "KeyJ",      "KeyK",
    "KeyL", "Space", "Num1", "Delete", "Backspace", "Return"};
inline constexpr MousePayload kSimulatedPointer{300.0, -160.0, false, 0.65, -0.3};
inline constexpr std::chrono::milliseconds kSimulatedFirstDelay{10'000};
inline constexpr int kSimulatedPressesPerBurst = 55;
inline constexpr std::chrono::milliseconds kSimulatedPressInterval{70};
inline constexpr std::chrono::milliseconds kSimulatedPause{24'000};

// The calls the simulation makes besides sending events; tests record them.
struct SimulatedInputEnvironment {
  Sleeper sleep = real_sleep;
  std::function<void()> mark_input;
  std::function<void(PetState)> set_state;

  // The real sleeper and `machine`'s calls.
  static SimulatedInputEnvironment of(std::shared_ptr<StateMachine> machine);
};

// Copies the handle and starts simulated_input_thread with it and the application's state
// machine, detached. Throws std::system_error when the thread cannot be started.
void spawn_simulated_input(framework::AppHandlePtr app);

// Never returns.
[[noreturn]] void simulated_input_thread(framework::AppHandlePtr app,
                                         SimulatedInputEnvironment environment);

// One cycle: the pointer event, the burst of key presses and the pause after it.
void run_simulated_input_cycle(framework::AppHandle& app,
                               const SimulatedInputEnvironment& environment);

}  // namespace nibblet
