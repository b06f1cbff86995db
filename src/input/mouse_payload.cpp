#include "input/mouse_payload.h"

#include <algorithm>
#include <cmath>

namespace nibblet {
namespace {

// Offset of `pointer` from the centre of [start, start + extent] in half-extents. A window of no
// extent would give 0/0 for a pointer on its corner: that counts as the centre.
double centred_offset(double pointer, double start, double extent) {
  const double half = extent * 0.5;
  const double offset = (pointer - (start + half)) / half;
  if (std::isnan(offset)) return 0;
  return std::clamp(offset, -kPointerOffsetLimit, kPointerOffsetLimit);
}

}  // namespace

MousePayload make_mouse_payload(double x, double y, double dx, double dy,
                                framework::PhysicalPosition window_position,
                                framework::PhysicalSize window_size) {
  const double wx = window_position.x;
  const double wy = window_position.y;
  const double w = window_size.width;
  const double h = window_size.height;
  MousePayload payload;
  payload.dx = dx;
  payload.dy = dy;
  payload.rx = centred_offset(x, wx, w);
  payload.ry = centred_offset(y, wy, h);
  payload.inside = wx <= x && x <= wx + w && wy <= y && y <= wy + h;
  return payload;
}

}  // namespace nibblet
