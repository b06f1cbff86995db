// Quitting, from the tray's quit item or the quit_app command. The pet page counts inputs in
// batches; before the program ends it hands over the batch it has not sent yet: it hears
// pet://quit, sends the batch with add_usage and then calls quit_app, which ends the program at
// once. A page that does not answer within a short bound does not keep the program alive.
#pragma once

#include <chrono>

#include "app/sleeper.h"
#include "framework/app_handle.h"

namespace nibblet {

inline constexpr std::chrono::milliseconds kUsageHandoverBound{1500};

// Saves the pet window's position and asks the pet page for its batch; the program ends with code
// 0 when the page confirms with quit_app, or after kUsageHandoverBound. A quit that is already
// waiting for the page ends the program now. Without a pet page it ends at once.
void quit_app(framework::AppHandle& app, const Sleeper& sleep = real_sleep);

// For tests: forgets a quit that is waiting.
void reset_quit_for_testing();

}  // namespace nibblet
