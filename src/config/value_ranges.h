// The ranges that a change through the pages may set, shared by the patch rules and the reader of
// the file, so that a hand-edited value can never put the pet where a page could not.
#pragma once

#include <algorithm>
#include <cstdint>

#include "config/app_config.h"

namespace nibblet {

inline double clamp_scale(double scale) {
  return std::clamp(scale, 0.3, 2.0);
}
inline double clamp_opacity(double opacity) {
  return std::clamp(opacity, 0.2, 1.0);
}
inline uint64_t clamp_rest_interval(uint64_t interval) {
  return std::clamp<uint64_t>(interval, 1000, 5000);
}

// The record with every ranged value brought into its range.
inline AppConfig clamp_to_settable_ranges(AppConfig config) {
  config.scale = clamp_scale(config.scale);
  config.opacity = clamp_opacity(config.opacity);
  config.rest_interval = clamp_rest_interval(config.rest_interval);
  return config;
}

}  // namespace nibblet
