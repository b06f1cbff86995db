#include "commands/config_commands.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "commands/command_args.h"
#include "commands/window_placement.h"
#include "config/config_file.h"
#include "commands/app_state.h"
#include "app/window_labels.h"

namespace nibblet {

namespace {

using framework::Json;

std::optional<double> any_number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

bool is_model_id(std::string_view id) {
  if (id.empty() || id.size() > 32) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

const Json* member(const Json& patch, const char* key) {
  auto found = patch.find(key);
  return found == patch.end() ? nullptr : &*found;
}

}  // namespace

AppConfig apply_config_patch(AppConfig config, const Json& patch) {
  if (!patch.is_object()) return config;

  if (const Json* v = member(patch, "idle_timeout_secs")) {
    if (auto secs = whole_non_negative(*v);
        secs && (*secs == 3 || *secs == 4 || *secs == 5 || *secs == 8)) {
      config.idle_timeout_secs = static_cast<uint32_t>(*secs);
    }
  }
  if (const Json* v = member(patch, "anim_speed"); v && v->is_string()) {
    const auto& speed = v->get_ref<const std::string&>();
    if (speed == "normal" || speed == "slow" || speed == "fast") config.anim_speed = speed;
  }
  if (const Json* v = member(patch, "scale")) {
    if (auto scale = any_number(*v)) config.scale = std::clamp(*scale, 0.3, 2.0);
  }
  if (const Json* v = member(patch, "opacity")) {
    if (auto opacity = any_number(*v)) config.opacity = std::clamp(*opacity, 0.2, 1.0);
  }
  if (const Json* v = member(patch, "click_through"); v && v->is_boolean()) {
    config.click_through = v->get<bool>();
  }
  if (const Json* v = member(patch, "sound_enabled"); v && v->is_boolean()) {
    config.sound_enabled = v->get<bool>();
  }
  if (const Json* v = member(patch, "model_id"); v && v->is_string()) {
    const auto& id = v->get_ref<const std::string&>();
    if (is_model_id(id)) config.model_id = id;
  }
  if (const Json* v = member(patch, "usage_count")) {
    if (auto count = whole_non_negative(*v)) config.usage_count = *count;
  }
  if (const Json* v = member(patch, "rest_reminder"); v && v->is_boolean()) {
    config.rest_reminder = v->get<bool>();
  }
  if (const Json* v = member(patch, "rest_interval")) {
    if (auto interval = whole_non_negative(*v)) {
      config.rest_interval = std::clamp<uint64_t>(*interval, 1000, 5000);
    }
  }
  return config;
}

AppConfig get_config(framework::AppHandle& app) {
  return app.state<AppState>().config_copy();
}

Result<AppConfig> set_config(framework::AppHandle& app, const Json& patch) {
  AppState& state = app.state<AppState>();
  const AppConfig working = apply_config_patch(state.config_copy(), patch);

  // The file first: when it cannot be written, memory, window and pages stay as they were.
  if (Status saved = save_config(working, state.config_path); !saved) {
    return Error{saved.error()};
  }
  {
    std::lock_guard lock(state.config_lock);
    state.config = working;
  }
  {
    std::lock_guard lock(state.click_through_lock);
    state.click_through_flag = working.click_through;
  }
  if (framework::WindowPtr pet = app.get_window(kPetWindowLabel)) {
    const double side = kPetWindowBaseSide * working.scale;
    (void)pet->set_size({side, side});
  }
  apply_click_through(app);

  const Json event = app_config_to_json_value(working);
  (void)app.emit_to(kPetWindowLabel, "pet://config", event);
  (void)app.emit_to(kSettingsWindowLabel, "pet://config", event);
  return working;
}

Result<AppConfig> toggle_sound(framework::AppHandle& app) {
  const bool sound_enabled = app.state<AppState>().config_copy().sound_enabled;
  return set_config(app, Json{{"sound_enabled", !sound_enabled}});
}

Result<uint64_t> add_usage(framework::AppHandle& app, uint64_t delta) {
  AppState& state = app.state<AppState>();
  const std::filesystem::path path = state.config_path;

  std::lock_guard lock(state.config_lock);
  AppConfig updated = state.config;
  const uint64_t room = std::numeric_limits<uint64_t>::max() - updated.usage_count;
  updated.usage_count += std::min(delta, room);
  if (Status saved = save_config(updated, path); !saved) return Error{saved.error()};
  state.config.usage_count = updated.usage_count;
  return updated.usage_count;
}

}  // namespace nibblet
