/*
 * Sizes, places and records the pet window. Restoring reads the scale and saved position from the
 * configuration and falls back to a default spot near the bottom-right of the window's current
 * monitor. Saving reads the position in physical pixels, converts it to logical ones and stores it
 * through change_config. reset_position chains the default placement with that save. Each function
 * returns quietly when the pet window is missing.
 */
#include "commands/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/window_labels.h"
#include "commands/app_state.h"
#include "commands/config_change.h"

namespace nibblet {

void restore_window_geometry(framework::AppHandle& app) {
  const AppConfig config = app.state<AppState>().config_copy();
  framework::WindowPtr pet = app.get_window(kPetWindowLabel);
  if (!pet) return;

  // With the default scale of 0.65 the side is 340 × 0.65 = 221 logical pixels.
  const double side = kPetWindowBaseSide * config.scale;
  (void)pet->set_size({side, side});
  // The defaults of -1 mean "never saved"; one negative coordinate alone also falls back to the
  // default spot.
  if (config.pos_x < 0 || config.pos_y < 0) {
    place_window_default(*pet, config.scale);
  } else {
    (void)pet->set_position(framework::LogicalPosition{static_cast<double>(config.pos_x),
                                                       static_cast<double>(config.pos_y)});
  }
}

framework::LogicalPosition default_spot(const framework::Monitor& monitor, double scale) {
  const double factor = monitor.scale_factor;
  // Monitor size and origin are in physical pixels; dividing by the factor gives logical ones,
  // e.g. 3840 at factor 2 is 1920.
  const double width = monitor.size.width / factor;
  const double height = monitor.size.height / factor;
  const double side = kPetWindowBaseSide * scale;
  // Offsets from the monitor's own corner, so a pet on a second monitor stays on it.
  const double origin_x = monitor.position.x / factor;
  const double origin_y = monitor.position.y / factor;
  // Width 1920, side 221 and margin 24 put x at origin + 1675; a window wider than the monitor
  // gets offset 0.
  return {origin_x + std::max(width - side - kDefaultSpotMargin, 0.0),
          origin_y + std::max(height - side - kDefaultSpotMargin, 0.0)};
}

void place_window_default(framework::Window& window, double scale) {
  auto monitor = window.current_monitor();
  if (!monitor.ok() || !monitor.value().has_value()) return;
  // `!(x > 0)` also rejects NaN, so default_spot never divides by zero or NaN.
  if (!(monitor.value()->scale_factor > 0)) return;
  (void)window.set_position(default_spot(*monitor.value(), scale));
}

void apply_click_through(framework::AppHandle& app) {
  const bool click_through = app.state<AppState>().click_through();
  framework::WindowPtr pet = app.get_window(kPetWindowLabel);
  if (!pet) return;
  (void)pet->set_ignore_cursor_events(click_through);
}

int32_t to_logical_coordinate(int32_t physical, double scale_factor) {
  // 301 physical at factor 2 is 150.5, which rounds to 151; -301 gives -151.
  const double logical = std::round(physical / scale_factor);  // halves away from zero
  // A zero factor makes 0/0 NaN here, while a nonzero coordinate over zero becomes infinity and
  // saturates below.
  if (std::isnan(logical)) return 0;
  if (logical <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  if (logical >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(logical);
}

void save_window_position(framework::AppHandle& app) {
  framework::WindowPtr pet = app.get_window(kPetWindowLabel);
  if (!pet) return;
  auto position = pet->outer_position();
  auto factor = pet->scale_factor();
  if (!position.ok() || !factor.ok()) return;

  const int32_t x = to_logical_coordinate(position.value().x, factor.value());
  const int32_t y = to_logical_coordinate(position.value().y, factor.value());

  // Compared, stored and saved under the configuration lock, like every change: an older record
  // can never be saved over a newer one. A failed save keeps the position in the live record.
  (void)change_config(
      app.state<AppState>(),
      [x, y](AppConfig& config) {
        // An unchanged position reports no change, so the file is not rewritten.
        if (config.pos_x == x && config.pos_y == y) return false;
        config.pos_x = x;
        config.pos_y = y;
        return true;
      },
      OnFailedSave::kKeepInMemory);
}

void reset_position(framework::AppHandle& app) {
  framework::WindowPtr pet = app.get_window(kPetWindowLabel);
  if (!pet) return;
  const double scale = app.state<AppState>().config_copy().scale;
  // The save reads the position back after the move. Without a monitor the window stays put, so
  // the stored position is unchanged.
  place_window_default(*pet, scale);
  save_window_position(app);
}

}  // namespace nibblet
