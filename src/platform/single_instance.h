// The single-instance guard: the first copy holds it for its whole life; a later copy signals the
// first one to open its settings window and ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace nibblet::platform {

// The open-settings signal as the first copy sees it. Signals given while one is pending collapse.
class OpenSettingsEvent {
 public:
  virtual ~OpenSettingsEvent() = default;
  // Blocks until signalled; false when the wait failed (the waiter then gives up).
  virtual bool wait() = 0;
};

struct GuardOutcome {
  // Another copy holds the guard; it has been signalled (when it could be) and this copy must end.
  bool second_copy = false;
  // The first copy's event; empty when it could not be created.
  std::unique_ptr<OpenSettingsEvent> event;
  // What start-up says once on the standard error stream and in the debug log: that this copy
  // runs without a guard, as other users hold every name it could take, or that another process
  // held a start-up lock too long and the guard was taken without it.
  std::vector<std::string> notices;
};

// Takes the guard, or signals the copy that holds it. Reads no configuration.
GuardOutcome take_single_instance_guard();

#ifdef __linux__
// How many abstract names the guard tries.
inline constexpr int kSingleInstanceNameAttempts = 16;

// The abstract socket name (without its leading NUL) that the guard tries at `attempt`: the
// user's and the desktop session's own.
std::string single_instance_socket_name(int attempt);
#endif

}  // namespace nibblet::platform
