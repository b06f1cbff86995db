// Size and place of the pet window, its click-through, and saving its position.
#pragma once

#include <cstdint>

#include "framework/app_handle.h"

namespace nibblet {

// The pet window is this many logical pixels times `scale` on each side.
inline constexpr double kPetWindowBaseSide = 340.0;
// Gap between the pet window and the right and bottom edges at its default spot.
inline constexpr double kDefaultSpotMargin = 24.0;

// Sizes the pet window from the configuration and puts it at the saved or the default spot.
void restore_window_geometry(framework::AppHandle& app);

// The default spot on `monitor` for a window of `scale`: its bottom-right corner less the margin,
// never left of or above the monitor's top-left corner.
framework::LogicalPosition default_spot(const framework::Monitor& monitor, double scale);

// Moves the window to the default spot of its current monitor; does nothing without one.
void place_window_default(framework::Window& window, double scale);

// Makes the pet window ignore the mouse, or receive it again, as the click-through flag says.
void apply_click_through(framework::AppHandle& app);

// A physical coordinate in logical pixels: rounded half away from zero, saturated to 32 bits,
// 0 when it is not a number.
int32_t to_logical_coordinate(int32_t physical, double scale_factor);

// Stores the pet window's position in the configuration and saves the file when it changed.
void save_window_position(framework::AppHandle& app);

// The `reset_position` command: default spot, then saved.
void reset_position(framework::AppHandle& app);

}  // namespace nibblet
