// The one way to change the live configuration: the change and the save of the resulting record
// happen under the configuration lock, so the file always ends with the newest record and no
// change made by another thread in between is lost.
#pragma once

#include <functional>

#include "app/result.h"
#include "commands/app_state.h"
#include "config/app_config.h"

namespace nibblet {

enum class OnFailedSave {
  kKeepInMemory,  // the live record keeps the change; a later save writes it
  kDiscard,       // the live record stays as it was
};

// Runs `change` on the live record; when it answers true the changed record is saved to the
// configuration file and stored. Yields the resulting record, or the save's error text.
Result<AppConfig> change_config(AppState& state, const std::function<bool(AppConfig&)>& change,
                                OnFailedSave on_failed_save);

}  // namespace nibblet
