/*
 * Shakes the pet window sideways on a detached thread. start claims an in-progress flag, so a
 * nudge requested while one runs is dropped. shake moves the window alternately right and left of
 * its starting position, then puts it back and releases the flag.
 */
#include "commands/window_nudge.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "app/window_labels.h"
#include "commands/app_state.h"

namespace nibblet {

namespace {

// A window at the very edge of the coordinate range stops there instead of wrapping around.
int32_t shifted(int32_t x, int32_t offset) {
  // Summed in 64 bits, then clamped: x = 2147483640 with offset 20 gives 2147483647 instead of
  // wrapping negative.
  const int64_t moved = static_cast<int64_t>(x) + offset;
  return static_cast<int32_t>(std::clamp<int64_t>(moved, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

WindowNudge::WindowNudge(Sleeper sleep) : sleep_(std::move(sleep)) {}

void WindowNudge::start(framework::AppHandle& app) {
  if (in_progress_.exchange(true)) return;
  framework::WindowPtr pet = app.get_window(kPetWindowLabel);
  if (!pet) {
    // Released here, because no shake thread will run to release it.
    in_progress_.exchange(false);
    return;
  }
  std::thread([self = shared_from_this(), pet = std::move(pet)] { self->shake(pet); }).detach();
}

void WindowNudge::shake(const framework::WindowPtr& window) {
  // When the position cannot be read, no move is made, but the flag is still released below.
  if (auto start = window->outer_position(); start.ok()) {
    const auto [x, y] = start.value();
    for (int move = 0; move < kNudgeMoves; ++move) {
      const int32_t offset = move % 2 == 0 ? kNudgeOffset : -kNudgeOffset;
      (void)window->set_position(framework::PhysicalPosition{shifted(x, offset), y});
      sleep_(kNudgePause);
    }
    (void)window->set_position(framework::PhysicalPosition{x, y});
  }
  in_progress_.exchange(false);
}

void nudge_window(framework::AppHandle& app) {
  app.state<AppState>().nudge->start(app);
}

}  // namespace nibblet
