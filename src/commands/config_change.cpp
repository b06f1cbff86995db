/*
 * Applies a change to a copy of the live record under the configuration lock and saves it. The
 * live record is replaced after a successful save, or after a failed one under kKeepInMemory.
 */
#include "commands/config_change.h"

#include <mutex>

#include "config/config_file.h"

namespace nibblet {

Result<AppConfig> change_config(AppState& state, const std::function<bool(AppConfig&)>& change,
                                OnFailedSave on_failed_save) {
  std::lock_guard lock(state.config_lock);
  AppConfig changed = state.config;
  if (!change(changed)) return changed;
  Status saved = save_config(changed, state.config_path);
  if (saved || on_failed_save == OnFailedSave::kKeepInMemory) state.config = changed;
  if (!saved) return Error{saved.error()};
  return changed;
}

}  // namespace nibblet
