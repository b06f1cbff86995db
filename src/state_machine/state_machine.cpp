/*
 * Keeps the pet's activity state from the time since the last input and sends each change to the
 * pet window. A detached thread sleeps 100 ms, then tick picks the state with choose_state and
 * stores it through set_state, which emits only on a change; every 100th counted tick saves the
 * position. Separate mutexes guard the last-input time, the stored state and the weak app handle,
 * and emits happen under the state lock, so they leave in the order of the changes.
 */
#include "state_machine/state_machine.h"

#include <thread>

#include "app/page_events.h"
#include "app/window_labels.h"

namespace nibblet {

namespace {

using namespace std::chrono_literals;

constexpr auto kTickPeriod = 100ms;
constexpr auto kDazeAfter = 400ms;
constexpr uint32_t kTicksPerPositionSave = 100;

}  // namespace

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
  // A negative span counts as zero.
  if (since_input < std::chrono::nanoseconds::zero()) since_input = {};
  const auto whole_seconds =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_input).count());
  // Whole seconds truncate: with a timeout of 3, 2999 ms gives 2 and stays daze, while 3000 ms
  // gives muyu. A timeout of 0 makes every instant muyu.
  if (whole_seconds >= idle_timeout_secs) return PetState::kMuyu;
  if (since_input >= kDazeAfter) return PetState::kDaze;
  return PetState::kBusy;
}

StateMachine::StateMachine(MonotonicClock clock, Sleeper sleep)
    : clock_(std::move(clock)), sleep_(std::move(sleep)) {}

bool StateMachine::attach(const framework::AppHandlePtr& app) {
  std::lock_guard lock(handle_lock_);
  if (attached_) return false;
  attached_ = true;
  handle_ = app;
  return true;
}

framework::AppHandlePtr StateMachine::app_handle() const {
  std::lock_guard lock(handle_lock_);
  return handle_.lock();
}

std::chrono::nanoseconds StateMachine::since_last_input() {
  const auto now = clock_();
  std::lock_guard lock(last_input_lock_);
  // The first reading starts the count, so the first tick sees zero and chooses busy.
  if (!last_input_time_) last_input_time_ = now;
  if (*last_input_time_ >= now) return std::chrono::nanoseconds::zero();
  return now - *last_input_time_;
}

void StateMachine::mark_input() {
  const auto now = clock_();
  std::lock_guard lock(last_input_lock_);
  last_input_time_ = now;
}

void StateMachine::set_state(PetState state) {
  std::lock_guard lock(current_state_lock_);
  // The unset value 255 matches no state, so the first call always stores and sends.
  if (current_state_ == static_cast<uint8_t>(state)) return;
  current_state_ = static_cast<uint8_t>(state);
  send_state_locked(state);
}

void StateMachine::on_page_listen(std::string_view label, std::string_view event) {
  if (label != kPetWindowLabel || event != kStateEvent) return;
  std::lock_guard lock(current_state_lock_);
  // Still 255 before any set_state, so nothing is sent.
  if (current_state_ > static_cast<uint8_t>(PetState::kMuyu)) return;
  // Under the lock: a change made meanwhile is sent after this, so the page ends on the state
  // stored last.
  send_state_locked(static_cast<PetState>(current_state_));
}

void StateMachine::send_state_locked(PetState state) {
  if (framework::AppHandlePtr app = app_handle()) {
    (void)app->emit_to(kPetWindowLabel, kStateEvent, {{"state", pet_state_name(state)}});
  }
}

std::string StateMachine::status_line() {
  const char* name;
  {
    std::lock_guard lock(current_state_lock_);
    name = current_state_ <= static_cast<uint8_t>(PetState::kMuyu)
               ? pet_state_name(static_cast<PetState>(current_state_))
               : "none";
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_last_input());
  std::string line = "state=";
  line += name;
  line += " ms_since_input=";
  line += std::to_string(static_cast<uint64_t>(millis.count()));
  line += " listener_ok=";
  line += listener_ok() ? "true" : "false";
  return line;
}

bool StateMachine::tick(const TickerHooks& hooks) {
  framework::AppHandlePtr app = app_handle();
  // Without a live handle the tick does nothing, not even advance the counter.
  if (!app) return false;

  set_state(choose_state(since_last_input(), hooks.idle_timeout_secs()));

  // fetch_add returns the old count, so the save runs on counts 99, 199 and so on.
  if (tick_counter_.fetch_add(1, std::memory_order_relaxed) % kTicksPerPositionSave ==
      kTicksPerPositionSave - 1) {
    hooks.save_position(*app);
  }
  return true;
}

void start_state_ticker(std::shared_ptr<StateMachine> machine, framework::AppHandlePtr app,
                        TickerHooks hooks) {
  machine->attach(app);
  // std::thread throws when it cannot start, which ends the process: that failure is fatal. The
  // thread keeps `app` alive for the machine, which does not own it.
  std::thread([machine = std::move(machine), app = std::move(app), hooks = std::move(hooks)] {
    for (;;) {
      // Sleeping first means the first state is chosen 100 ms after start; the tick's result is
      // ignored.
      machine->sleep_(kTickPeriod);
      machine->tick(hooks);
    }
  }).detach();
}

}  // namespace nibblet
