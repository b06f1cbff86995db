// The ranges that a change through the pages may set, applied also by the reader of the file, so
// that a hand-edited value can never put the pet where a page could not.
#pragma once

#include <type_traits>
#include <variant>

#include "config/app_config.h"
#include "config/app_config_fields.h"

namespace nibblet {

// A clamped field of a numeric kind moves into its range; text and flags are never clamped.
template <class Value>
void clamp_field(AppConfig& config, Value AppConfig::*member, const PatchRule& rule) {
  if constexpr (std::is_arithmetic_v<Value> && !std::is_same_v<Value, bool>) {
    config.*member = rule.clamped(config.*member);
  }
}

// The record with every field that the patch rules clamp brought into its range.
inline AppConfig clamp_to_settable_ranges(AppConfig config) {
  for (const ConfigField& field : kAppConfigFields) {
    std::visit([&](auto member) { clamp_field(config, member, field.patch); }, field.member);
  }
  return config;
}

}  // namespace nibblet
