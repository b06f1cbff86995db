// The record's keys by field number, shared by the writers and the reader.
#pragma once

#include <array>
#include <string_view>

#include "config/app_config.h"

namespace nibblet {

inline constexpr std::array<std::string_view, kAppConfigFieldCount> kAppConfigKeys = {
    "idle_timeout_secs", "anim_speed",    "scale",    "opacity",
    "click_through",     "sound_enabled", "model_id", "usage_count",
    "rest_reminder",     "rest_interval", "pos_x",    "pos_y",
    "debug_dump",
};

}  // namespace nibblet
