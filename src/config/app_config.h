// The program's one configuration record and its three JSON forms.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/result.h"

namespace nibblet {

struct AppConfig {
  uint32_t idle_timeout_secs = 4;
  std::string anim_speed = "normal";
  double scale = 0.65;
  double opacity = 1.0;
  bool click_through = false;
  bool sound_enabled = true;
  std::string model_id = "classic";
  uint64_t usage_count = 0;
  bool rest_reminder = true;
  uint64_t rest_interval = 1000;
  int32_t pos_x = -1;
  int32_t pos_y = -1;
  bool debug_dump = false;

  bool operator==(const AppConfig&) const = default;
};

inline constexpr int kAppConfigFieldCount = 13;

AppConfig default_app_config();

// Field number 0..12 for one of the 13 keys (byte for byte), else 13.
int app_config_field_from_key(std::string_view key);

// What the reader names as the expected type in its messages.
std::string app_config_expecting();

// The strict reader: an object or an array form, all or nothing.
Result<AppConfig> deserialize_app_config(std::string_view text);

// Reply form: compact, declaration order.
std::string app_config_to_json_bytes(const AppConfig& config);

// Event form: keys in ascending byte order.
nlohmann::json app_config_to_json_value(const AppConfig& config);

// File form: two-blank indentation, declaration order, no final line break.
std::string app_config_to_file_text(const AppConfig& config);

}  // namespace nibblet
