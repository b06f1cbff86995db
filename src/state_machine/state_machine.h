// The activity state (busy, daze, muyu), the time of the last input and the ticker that keeps
// the state and tells the pet window when it changes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "framework/app_handle.h"

namespace nibblet {

enum class PetState : uint8_t { kBusy = 0, kDaze = 1, kMuyu = 2 };

const char* pet_state_name(PetState state);

// Records now as the time of the last input.
void mark_input();

// Stores the state; sends pet://state to `main` only when it changed and the handle slot is filled.
void set_state(PetState state);

// "state={} ms_since_input={} listener_ok={}"
std::string status_line();

// The state for the time since the last input: muyu once its whole seconds reach the timeout,
// else daze from 400 ms, else busy.
PetState choose_state(std::chrono::nanoseconds since_input, uint32_t idle_timeout_secs);

// The ticker thread's body: a tick every 100 ms, forever.
[[noreturn]] void run_state_ticker();

// Fills the handle slot (first call wins) and starts the ticker thread.
void start_state_machine(framework::AppHandlePtr app);

// The handle slot: empty until start_state_machine; never changes once filled.
framework::AppHandlePtr app_handle_cell();

// True until the global hooks fail to install.
extern std::atomic<bool> listener_ok;

}  // namespace nibblet
