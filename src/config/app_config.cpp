#include "config/app_config.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "config/app_config_fields.h"

namespace nibblet {

namespace {

using nlohmann::json;

// The variant's alternatives and the kinds are listed in the same order.
static_assert(
    std::is_same_v<std::variant_alternative_t<static_cast<size_t>(FieldKind::kU32), FieldMember>,
                   uint32_t AppConfig::*>);
static_assert(
    std::is_same_v<std::variant_alternative_t<static_cast<size_t>(FieldKind::kBool), FieldMember>,
                   bool AppConfig::*>);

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

const char* field_kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::kU32:
      return "u32";
    case FieldKind::kU64:
      return "u64";
    case FieldKind::kI32:
      return "i32";
    case FieldKind::kFloat:
      return "f64";
    case FieldKind::kText:
      return "a string";
    case FieldKind::kBool:
      return "a boolean";
  }
  return "";
}

json field_value(const ConfigField& field, const AppConfig& config) {
  return std::visit([&](auto member) { return json(config.*member); }, field.member);
}

int app_config_field_from_key(std::string_view key) {
  for (int field = 0; field < kAppConfigFieldCount; ++field) {
    if (kAppConfigFields[field].key == key) return field;
  }
  return kAppConfigFieldCount;
}

std::string app_config_expecting() {
  return "struct AppConfig";
}

std::string app_config_to_json_bytes(const AppConfig& config) {
  std::string text = "{";
  for (const ConfigField& field : kAppConfigFields) {
    if (text.size() > 1) text += ',';
    text += key_text(field.key);
    text += ':';
    text += value_text(field_value(field, config));
  }
  text += '}';
  return text;
}

nlohmann::json app_config_to_json_value(const AppConfig& config) {
  // nlohmann's object keeps its keys sorted by byte value, whatever the insertion order.
  json object = json::object();
  for (const ConfigField& field : kAppConfigFields) {
    object[std::string(field.key)] = field_value(field, config);
  }
  return object;
}

std::string app_config_to_file_text(const AppConfig& config) {
  std::string text = "{";
  for (const ConfigField& field : kAppConfigFields) {
    if (text.size() > 1) text += ',';
    text += "\n  ";
    text += key_text(field.key);
    text += ": ";
    text += value_text(field_value(field, config));
  }
  text += "\n}";
  return text;
}

}  // namespace nibblet
