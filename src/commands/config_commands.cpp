/*
 * Implements the configuration commands over the shared live record. apply_config_patch walks the
 * field table, and an overload of patched for each field type decides whether a patch member is
 * accepted. set_config and add_usage commit their changes through change_config under the
 * configuration lock, and toggle_sound is a one-member patch through set_config. After a
 * successful save, set_config brings the click-through flag, the pet window's size and both pages
 * in line with the saved record.
 */
#include "commands/config_commands.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "app/page_events.h"
#include "app/window_labels.h"
#include "commands/app_state.h"
#include "commands/command_args.h"
#include "commands/config_change.h"
#include "commands/window_placement.h"
#include "config/app_config_fields.h"
#include "config/config_file.h"

namespace nibblet {

namespace {

using framework::Json;

// Accepts 1 to 32 ASCII letters, digits, hyphens or underscores; for example "abc-1_X" passes,
// while "", "a.b" or a 33-character id fails.
bool is_model_id(std::string_view id) {
  if (id.empty() || id.size() > 32) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// An empty choice never matches, so an empty entry in the rule's list cannot admit an empty
// string.
bool is_choice(const PatchRule& rule, std::string_view text) {
  return std::any_of(rule.choices.begin(), rule.choices.end(),
                     [&](std::string_view choice) { return !choice.empty() && choice == text; });
}

// The value the patch gives a field of this kind, when the type fits and the rule accepts it.
std::optional<bool> patched(bool, const Json& value, const PatchRule&) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

std::optional<std::string> patched(const std::string&, const Json& value, const PatchRule& rule) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (rule.check == PatchRule::Check::kOneOf && !is_choice(rule, text)) return std::nullopt;
  if (rule.check == PatchRule::Check::kModelId && !is_model_id(text)) return std::nullopt;
  return text;
}

// Any JSON number is taken, fractions included, and clamped by the rule rather than refused.
std::optional<double> patched(double, const Json& value, const PatchRule& rule) {
  if (!value.is_number()) return std::nullopt;
  return rule.clamped(value.get<double>());
}

// The integer kinds take whole numbers >= 0.
template <class Whole>
std::optional<Whole> patched(Whole, const Json& value, const PatchRule& rule) {
  // For example 3 passes on to the rule, while 3.5, -1 and "3" are refused and leave the field as
  // it was.
  std::optional<uint64_t> number = whole_non_negative(value);
  if (!number) return std::nullopt;
  // Choices are compared as decimal text, so the number 7 matches the choice "7".
  if (rule.check == PatchRule::Check::kOneOf && !is_choice(rule, std::to_string(*number))) {
    return std::nullopt;
  }
  // Clamped first and refused only if it still exceeds the field's type: 300 for a field whose
  // type holds at most 255 is refused unless the rule clamps it lower.
  number = rule.clamped(*number);
  if (*number > static_cast<uint64_t>(std::numeric_limits<Whole>::max())) return std::nullopt;
  return static_cast<Whole>(*number);
}

}  // namespace

AppConfig apply_config_patch(AppConfig config, const Json& patch) {
  if (!patch.is_object()) return config;
  for (const ConfigField& field : kAppConfigFields) {
    // Fields marked kNotPatched keep their value even when the patch carries their key.
    if (field.patch.check == PatchRule::Check::kNotPatched) continue;
    auto found = patch.find(field.key);
    if (found == patch.end()) continue;
    // field.member is a variant of pointers to members; the visit picks the patched overload for
    // that member's type, and nullopt leaves the field unchanged.
    std::visit(
        [&](auto member) {
          if (auto value = patched(config.*member, *found, field.patch)) config.*member = *value;
        },
        field.member);
  }
  return config;
}

AppConfig get_config(framework::AppHandle& app) {
  return app.state<AppState>().config_copy();
}

Result<AppConfig> set_config(framework::AppHandle& app, const Json& patch) {
  AppState& state = app.state<AppState>();
  // The patch applies to the live record at the moment of the save, so a position the ticker
  // has just stored is kept. When the file cannot be written, memory, window and pages stay.
  Result<AppConfig> changed = change_config(
      state,
      [&](AppConfig& config) {
        config = apply_config_patch(config, patch);
        return true;
      },
      OnFailedSave::kDiscard);
  if (!changed) return Error{changed.error()};
  const AppConfig& working = changed.value();
  {
    // The click-through flag is copied from the saved record under its own lock, before
    // apply_click_through runs.
    std::lock_guard lock(state.click_through_lock);
    state.click_through_flag = working.click_through;
  }
  if (framework::WindowPtr pet = app.get_window(kPetWindowLabel)) {
    // Both sides scale with the record: scale 1.5 gives a square 1.5 times kPetWindowBaseSide
    // wide. A resize failure is ignored.
    const double side = kPetWindowBaseSide * working.scale;
    (void)pet->set_size({side, side});
  }
  apply_click_through(app);

  // The same JSON value goes to both windows. Emit failures are ignored, so a missing window does
  // not fail the command after the save.
  const Json event = app_config_to_json_value(working);
  (void)app.emit_to(kPetWindowLabel, kConfigEvent, event);
  (void)app.emit_to(kSettingsWindowLabel, kConfigEvent, event);
  return working;
}

Result<AppConfig> toggle_sound(framework::AppHandle& app) {
  // The flag comes from a copy, and its inverse goes through set_config, so a toggle also saves,
  // resizes and emits like any patch.
  const bool sound_enabled = app.state<AppState>().config_copy().sound_enabled;
  return set_config(app, Json{{"sound_enabled", !sound_enabled}});
}

Result<uint64_t> add_usage(framework::AppHandle& app, uint64_t delta) {
  Result<AppConfig> changed = change_config(
      app.state<AppState>(),
      [delta](AppConfig& config) {
        // Saturates at the 64-bit maximum: with usage_count at max minus 5 and delta 10, only 5 is
        // added and the counter ends at max.
        const uint64_t room = std::numeric_limits<uint64_t>::max() - config.usage_count;
        config.usage_count += std::min(delta, room);
        return true;
      },
      OnFailedSave::kDiscard);
  if (!changed) return Error{changed.error()};
  return changed.value().usage_count;
}

}  // namespace nibblet
