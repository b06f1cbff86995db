#include "commands/window_nudge.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "app/window_labels.h"

namespace nibblet {

namespace {

// A window at the very edge of the coordinate range stops there instead of wrapping around.
int32_t shifted(int32_t x, int32_t offset) {
  const int64_t moved = static_cast<int64_t>(x) + offset;
  return static_cast<int32_t>(std::clamp<int64_t>(moved, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::atomic<bool> nudge_in_progress{false};

void nudge_window(framework::AppHandle& app, Sleeper sleep) {
  if (nudge_in_progress.exchange(true)) return;
  framework::WindowPtr pet = app.get_window(kPetWindowLabel);
  if (!pet) {
    nudge_in_progress.exchange(false);
    return;
  }
  std::thread(nudge_thread, std::move(pet), std::move(sleep)).detach();
}

void nudge_thread(framework::WindowPtr window, const Sleeper& sleep) {
  if (auto start = window->outer_position(); start.ok()) {
    const auto [x, y] = start.value();
    for (int move = 0; move < kNudgeMoves; ++move) {
      const int32_t offset = move % 2 == 0 ? kNudgeOffset : -kNudgeOffset;
      (void)window->set_position(framework::PhysicalPosition{shifted(x, offset), y});
      sleep(kNudgePause);
    }
    (void)window->set_position(framework::PhysicalPosition{x, y});
  }
  nudge_in_progress.exchange(false);
}

}  // namespace nibblet
