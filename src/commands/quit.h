// Quitting, from the tray's quit item or the quit_app command. The pet page counts inputs in
// batches; before the program ends it hands over the batch it has not sent yet: it hears
// pet://quit, sends the batch with add_usage and then calls quit_app, which ends the program at
// once. A page that does not answer within a short bound does not keep the program alive.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "app/sleeper.h"
#include "framework/app_handle.h"

namespace nibblet {

inline constexpr std::chrono::milliseconds kUsageHandoverBound{1500};

// The one quit of a running program, owned by the application state; its sleeper times the bound.
class QuitHandover : public std::enable_shared_from_this<QuitHandover> {
 public:
  explicit QuitHandover(Sleeper sleep) : sleep_(std::move(sleep)) {}

  // Saves the pet window's position and asks the pet page for its batch; the program ends with
  // code 0 when the page confirms with quit_app, or after kUsageHandoverBound. A quit that is
  // already waiting for the page ends the program now. Without a pet page it ends at once.
  void request(framework::AppHandle& app);

 private:
  void end_program(framework::AppHandle& app);

  Sleeper sleep_;
  std::atomic<bool> waiting_{false};
  std::atomic<bool> ending_{false};
};

// The application state's quit, requested.
void quit_app(framework::AppHandle& app);

}  // namespace nibblet
