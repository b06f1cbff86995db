// The one description of the configuration record's fields: each field's key, member (whose type
// is its kind) and patch rule, in declaration order. The reader, the three written forms and the
// patch of `set_config` all walk this table.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "config/app_config.h"

namespace nibblet {

// In the order of FieldMember's alternatives.
enum class FieldKind { kU32, kU64, kI32, kFloat, kText, kBool };

// The member a field is stored in; its type is the field's kind.
using FieldMember = std::variant<uint32_t AppConfig::*, uint64_t AppConfig::*, int32_t AppConfig::*,
                                 double AppConfig::*, std::string AppConfig::*, bool AppConfig::*>;

// What a `set_config` patch may do to a field. A value of the wrong type, or one the rule refuses,
// leaves the field as it was.
struct PatchRule {
  enum class Check {
    kNotPatched,  // the patch cannot change it
    kAnyValue,    // any value of the field's type (a whole number >= 0 for the integer kinds)
    kClamped,     // a number, moved into [low, high]
    kOneOf,       // one of `choices` (whole numbers by their decimal text)
    kModelId,     // 1 to 32 of a-z, A-Z, 0-9, '-' and '_'
  };
  Check check = Check::kNotPatched;
  double low = 0;
  double high = 0;
  std::array<std::string_view, 4> choices{};

  // A number moved into [low, high] when the rule clamps; unchanged otherwise.
  template <class Number>
  Number clamped(Number value) const {
    if (check != Check::kClamped) return value;
    return std::clamp(value, static_cast<Number>(low), static_cast<Number>(high));
  }
};

struct ConfigField {
  std::string_view key;
  FieldMember member;
  PatchRule patch;

  constexpr FieldKind kind() const { return static_cast<FieldKind>(member.index()); }
};

inline constexpr PatchRule kNotPatched{};
inline constexpr PatchRule kAnyValue{PatchRule::Check::kAnyValue};
constexpr PatchRule clamped(double low, double high) {
  return {PatchRule::Check::kClamped, low, high};
}
constexpr PatchRule one_of(std::array<std::string_view, 4> choices) {
  return {PatchRule::Check::kOneOf, 0, 0, choices};
}

inline constexpr std::array<ConfigField, kAppConfigFieldCount> kAppConfigFields{{
    {"idle_timeout_secs", &AppConfig::idle_timeout_secs, one_of({"3", "4", "5", "8"})},
    {"anim_speed", &AppConfig::anim_speed, one_of({"normal", "slow", "fast"})},
    {"scale", &AppConfig::scale, clamped(0.3, 2.0)},
    {"opacity", &AppConfig::opacity, clamped(0.2, 1.0)},
    {"click_through", &AppConfig::click_through, kAnyValue},
    {"sound_enabled", &AppConfig::sound_enabled, kAnyValue},
    {"model_id", &AppConfig::model_id, {PatchRule::Check::kModelId}},
    {"usage_count", &AppConfig::usage_count, kAnyValue},
    {"rest_reminder", &AppConfig::rest_reminder, kAnyValue},
    {"rest_interval", &AppConfig::rest_interval, clamped(1000, 5000)},
    {"pos_x", &AppConfig::pos_x, kNotPatched},
    {"pos_y", &AppConfig::pos_y, kNotPatched},
    {"debug_dump", &AppConfig::debug_dump, kNotPatched},
}};

// The field's kind as the reader names it in its messages ("u32", "a string", ...).
const char* field_kind_name(FieldKind kind);

// The field's value in `config` as a JSON value of its kind.
nlohmann::json field_value(const ConfigField& field, const AppConfig& config);

}  // namespace nibblet
