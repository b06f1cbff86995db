// The activity state (busy, daze, muyu), the time of the last input and the ticker that keeps
// the state and tells the pet window when it changes. One StateMachine per application, owned by
// its state; the clock and the ticker's sleeper are handed in so that tests step through time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/sleeper.h"
#include "framework/app_handle.h"

namespace nibblet {

enum class PetState : uint8_t { kBusy = 0, kDaze = 1, kMuyu = 2 };

const char* pet_state_name(PetState state);

// The state for the time since the last input: muyu once its whole seconds reach the timeout,
// else daze from 400 ms, else busy.
PetState choose_state(std::chrono::nanoseconds since_input, uint32_t idle_timeout_secs);

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// What a tick reads and calls besides the machine itself.
struct TickerHooks {
  // The idle timeout, read at every tick.
  std::function<uint32_t()> idle_timeout_secs;
  // Runs on every 100th counted tick.
  std::function<void(framework::AppHandle& app)> save_position;
};

class StateMachine {
 public:
  explicit StateMachine(MonotonicClock clock = std::chrono::steady_clock::now,
                        Sleeper sleep = real_sleep);

  // The handle that state changes are sent to, held without owning it: the app owns its state,
  // which owns this machine. The first call wins, later ones change nothing. Answers whether this
  // call attached it.
  bool attach(const framework::AppHandlePtr& app);
  // The attached handle while its owners keep it; empty before attach and once they let it go.
  framework::AppHandlePtr app_handle() const;

  // Records now as the time of the last input.
  void mark_input();

  // Stores the state; sends pet://state to `main` only when it changed and a handle is attached.
  void set_state(PetState state);

  // A page of the window `label` has just subscribed to `event` (the framework's listen hook): a
  // new pet://state listener of the pet window hears the stored state at once, instead of only
  // the changes after it. Nothing while no state is set or no handle is attached.
  void on_page_listen(std::string_view label, std::string_view event);

  // "state={} ms_since_input={} listener_ok={}"
  std::string status_line();

  // True until the global hooks fail to install.
  bool listener_ok() const { return listener_ok_.load(std::memory_order_relaxed); }
  void set_listener_ok(bool ok) { listener_ok_.store(ok, std::memory_order_relaxed); }

  // The work of one tick after its sleep. Answers whether the tick was counted (a handle is
  // attached).
  bool tick(const TickerHooks& hooks);

 private:
  // Time since the last input; an instant ahead of the clock counts as none.
  std::chrono::nanoseconds since_last_input();

  static constexpr uint8_t kStateUnset = 255;

  // Sends the state to `main`; the caller holds current_state_lock_, so that events leave in the
  // order the state changed.
  void send_state_locked(PetState state);

  friend void start_state_ticker(std::shared_ptr<StateMachine>, framework::AppHandlePtr,
                                 TickerHooks);

  const MonotonicClock clock_;
  const Sleeper sleep_;

  std::mutex last_input_lock_;
  std::optional<std::chrono::steady_clock::time_point> last_input_time_;  // set on first use

  std::mutex current_state_lock_;
  uint8_t current_state_ = kStateUnset;

  mutable std::mutex handle_lock_;
  bool attached_ = false;
  std::weak_ptr<framework::AppHandle> handle_;

  std::atomic<uint32_t> tick_counter_{0};
  std::atomic<bool> listener_ok_{true};
};

// Attaches `app` (first call wins) and starts the ticker thread: a tick after every 100 ms on the
// machine's sleeper, forever. The thread owns `app` and shares the machine, so both live as long as
// the process.
void start_state_ticker(std::shared_ptr<StateMachine> machine, framework::AppHandlePtr app,
                        TickerHooks hooks);

}  // namespace nibblet
