#include "config/app_config.h"

#include <utility>

#include "config/app_config_fields.h"

namespace nibblet {

namespace {

using nlohmann::json;

// The record's members as JSON values, in declaration order.
std::array<json, kAppConfigFieldCount> member_values(const AppConfig& config) {
  return {json(config.idle_timeout_secs), json(config.anim_speed),    json(config.scale),
          json(config.opacity),           json(config.click_through), json(config.sound_enabled),
          json(config.model_id),          json(config.usage_count),   json(config.rest_reminder),
          json(config.rest_interval),     json(config.pos_x),         json(config.pos_y),
          json(config.debug_dump)};
}

// One value as compact JSON text. Floats come out in their shortest round-trip form with a
// fraction or an exponent (1.0, 0.65); a text that is not UTF-8 has its bad bytes replaced
// rather than making the writer fail.
std::string value_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string key_text(std::string_view key) {
  std::string text;
  text.reserve(key.size() + 2);
  text += '"';
  text += key;
  text += '"';
  return text;
}

}  // namespace

AppConfig default_app_config() {
  return AppConfig{};
}

int app_config_field_from_key(std::string_view key) {
  for (int field = 0; field < kAppConfigFieldCount; ++field) {
    if (kAppConfigKeys[field] == key) return field;
  }
  return kAppConfigFieldCount;
}

std::string app_config_expecting() {
  return "struct AppConfig";
}

std::string app_config_to_json_bytes(const AppConfig& config) {
  const auto values = member_values(config);
  std::string text = "{";
  for (int field = 0; field < kAppConfigFieldCount; ++field) {
    if (field > 0) text += ',';
    text += key_text(kAppConfigKeys[field]);
    text += ':';
    text += value_text(values[field]);
  }
  text += '}';
  return text;
}

nlohmann::json app_config_to_json_value(const AppConfig& config) {
  // nlohmann's object keeps its keys sorted by byte value, whatever the insertion order.
  auto values = member_values(config);
  json object = json::object();
  for (int field = 0; field < kAppConfigFieldCount; ++field) {
    object[std::string(kAppConfigKeys[field])] = std::move(values[field]);
  }
  return object;
}

std::string app_config_to_file_text(const AppConfig& config) {
  const auto values = member_values(config);
  std::string text = "{";
  for (int field = 0; field < kAppConfigFieldCount; ++field) {
    if (field > 0) text += ',';
    text += "\n  ";
    text += key_text(kAppConfigKeys[field]);
    text += ": ";
    text += value_text(values[field]);
  }
  text += "\n}";
  return text;
}

}  // namespace nibblet
