#include "state_machine/state_machine.h"

#include <mutex>
#include <optional>
#include <thread>

#include "commands/window_placement.h"
#include "commands/app_state.h"
#include "app/window_labels.h"
#include "state_machine/state_machine_testing.h"

namespace nibblet {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint8_t kStateUnset = 255;
constexpr auto kTickPeriod = 100ms;
constexpr auto kDazeAfter = 400ms;
constexpr uint32_t kTicksPerPositionSave = 100;

std::atomic<state_machine_testing::MonotonicNow> monotonic_override{nullptr};

Clock::time_point monotonic_now() {
  if (auto now = monotonic_override.load(std::memory_order_acquire)) return now();
  return Clock::now();
}

std::mutex last_input_lock;
std::optional<Clock::time_point> last_input_time;  // set on first use

std::mutex current_state_lock;
uint8_t current_state = kStateUnset;

std::mutex handle_cell_lock;
framework::AppHandlePtr handle_cell;

std::atomic<uint32_t> tick_counter{0};

// Time since the last input; an instant ahead of the clock counts as none.
std::chrono::nanoseconds since_last_input() {
  Clock::time_point now = monotonic_now();
  std::lock_guard lock(last_input_lock);
  if (!last_input_time) last_input_time = now;
  if (*last_input_time >= now) return std::chrono::nanoseconds::zero();
  return now - *last_input_time;
}

bool fill_cell(framework::AppHandlePtr app) {
  std::lock_guard lock(handle_cell_lock);
  if (handle_cell) return false;
  handle_cell = std::move(app);
  return true;
}

bool run_tick(void (*save_position)(framework::AppHandle& app)) {
  framework::AppHandlePtr app = app_handle_cell();
  if (!app) return false;

  uint32_t idle_timeout_secs;
  {
    AppState& state = app->state<AppState>();
    std::lock_guard lock(state.config_lock);
    idle_timeout_secs = state.config.idle_timeout_secs;
  }
  set_state(choose_state(since_last_input(), idle_timeout_secs));

  if (tick_counter.fetch_add(1, std::memory_order_relaxed) % kTicksPerPositionSave ==
      kTicksPerPositionSave - 1) {
    save_position(*app);
  }
  return true;
}

}  // namespace

std::atomic<bool> listener_ok{true};

const char* pet_state_name(PetState state) {
  switch (state) {
    case PetState::kBusy:
      return "busy";
    case PetState::kDaze:
      return "daze";
    case PetState::kMuyu:
      return "muyu";
  }
  return "none";
}

PetState choose_state(std::chrono::nanoseconds since_input, uint32_t idle_timeout_secs) {
  if (since_input < std::chrono::nanoseconds::zero()) since_input = {};
  const auto whole_seconds =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_input).count());
  if (whole_seconds >= idle_timeout_secs) return PetState::kMuyu;
  if (since_input >= kDazeAfter) return PetState::kDaze;
  return PetState::kBusy;
}

void mark_input() {
  Clock::time_point now = monotonic_now();
  std::lock_guard lock(last_input_lock);
  last_input_time = now;
}

void set_state(PetState state) {
  std::lock_guard lock(current_state_lock);
  if (current_state == static_cast<uint8_t>(state)) return;
  current_state = static_cast<uint8_t>(state);
  // Sent under the lock so that events leave in the order the state changed.
  if (framework::AppHandlePtr app = app_handle_cell()) {
    (void)app->emit_to(kPetWindowLabel, "pet://state", {{"state", pet_state_name(state)}});
  }
}

std::string status_line() {
  const char* name;
  {
    std::lock_guard lock(current_state_lock);
    name = current_state <= static_cast<uint8_t>(PetState::kMuyu)
               ? pet_state_name(static_cast<PetState>(current_state))
               : "none";
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_last_input());
  std::string line = "state=";
  line += name;
  line += " ms_since_input=";
  line += std::to_string(static_cast<uint64_t>(millis.count()));
  line += " listener_ok=";
  line += listener_ok.load(std::memory_order_relaxed) ? "true" : "false";
  return line;
}

void run_state_ticker() {
  for (;;) {
    std::this_thread::sleep_for(kTickPeriod);
    run_tick(&save_window_position);
  }
}

void start_state_machine(framework::AppHandlePtr app) {
  fill_cell(std::move(app));
  // std::thread throws when it cannot start, which ends the process: that failure is fatal.
  std::thread(run_state_ticker).detach();
}

framework::AppHandlePtr app_handle_cell() {
  std::lock_guard lock(handle_cell_lock);
  return handle_cell;
}

namespace state_machine_testing {

void set_monotonic_clock(MonotonicNow now) {
  monotonic_override.store(now, std::memory_order_release);
}

void reset() {
  {
    std::lock_guard lock(current_state_lock);
    current_state = kStateUnset;
  }
  {
    std::lock_guard lock(last_input_lock);
    last_input_time.reset();
  }
  tick_counter.store(0);
}

void fill_app_handle_cell(framework::AppHandlePtr app) {
  fill_cell(std::move(app));
}

bool tick(void (*save_position)(framework::AppHandle& app)) {
  return run_tick(save_position);
}

}  // namespace state_machine_testing

}  // namespace nibblet
