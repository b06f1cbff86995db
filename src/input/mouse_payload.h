// Where the pointer is relative to the pet window, as pet://mouse tells the pet page.
#pragma once

#include "framework/app_handle.h"

namespace nibblet {

struct MousePayload {
  // Movement since the previous accepted position, physical pixels.
  double dx = 0;
  double dy = 0;
  // The pointer is over the window, edges included.
  bool inside = false;
  // Distance from the window's centre in half-widths and half-heights, limited to [-1.5, 1.5].
  double rx = 0;
  double ry = 0;
};

inline constexpr double kPointerOffsetLimit = 1.5;

// (x, y): the pointer; (dx, dy): its movement; the window's outer geometry in physical pixels.
MousePayload make_mouse_payload(double x, double y, double dx, double dy,
                                framework::PhysicalPosition window_position,
                                framework::PhysicalSize window_size);

}  // namespace nibblet
