// Fuzz target for the set_config patch: whatever patch a page sends, the patched record must stay
// one the configuration reader accepts, members the patch does not name must keep their values,
// and applying the same patch twice must change nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/config_commands.h"
#include "config/app_config.h"

namespace {

using nibblet::framework::Json;

// A record that differs from the defaults in every member, so a member that the patch
// wrongly resets shows.
nibblet::AppConfig starting_record() {
  nibblet::AppConfig config = nibblet::default_app_config();
  const auto read = nibblet::deserialize_app_config(
      R"({"idle_timeout_secs":8,"anim_speed":"slow","scale":1.5,"opacity":0.5,"click_through":true,
          "sound_enabled":false,"model_id":"shiba","usage_count":77,"rest_reminder":false,
          "rest_interval":2000,"pos_x":10,"pos_y":20,"debug_dump":true})");
  if (!read.ok()) std::abort();
  return read.value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Json patch = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (patch.is_discarded()) return 0;
  for (const nibblet::AppConfig& before : {nibblet::default_app_config(), starting_record()}) {
    const nibblet::AppConfig after = nibblet::apply_config_patch(before, patch);
    const auto reread = nibblet::deserialize_app_config(nibblet::app_config_to_file_text(after));
    if (!reread.ok() || !(reread.value() == after)) std::abort();
    if (!(nibblet::apply_config_patch(after, patch) == after)) std::abort();
    const Json old_members = nibblet::app_config_to_json_value(before);
    const Json new_members = nibblet::app_config_to_json_value(after);
    for (const auto& [key, value] : old_members.items()) {
      const bool named = patch.is_object() && patch.contains(key);
      if (!named && new_members[key] != value) std::abort();
    }
  }
  return 0;
}
