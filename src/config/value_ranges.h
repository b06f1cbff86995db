// The ranges that a change through the pages may set, applied also by the reader of the file, so
// that a hand-edited value can never put the pet where a page could not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "config/app_config.h"
#include "config/app_config_fields.h"

namespace nibblet {

// A clamped field: numbers move into [low, high]; the other kinds are never clamped.
template <class Value>
void clamp_field(AppConfig& config, Value AppConfig::*member, const PatchRule& rule) {
  if constexpr (std::is_same_v<Value, double>) {
    config.*member = std::clamp(config.*member, rule.low, rule.high);
  } else if constexpr (std::is_integral_v<Value> && !std::is_same_v<Value, bool>) {
    config.*member = std::clamp<Value>(config.*member, static_cast<Value>(rule.low),
                                       static_cast<Value>(rule.high));
  }
}

// The record with every field that the patch rules clamp brought into its range.
inline AppConfig clamp_to_settable_ranges(AppConfig config) {
  for (const ConfigField& field : kAppConfigFields) {
    if (field.patch.check != PatchRule::Check::kClamped) continue;
    std::visit([&](auto member) { clamp_field(config, member, field.patch); }, field.member);
  }
  return config;
}

}  // namespace nibblet
