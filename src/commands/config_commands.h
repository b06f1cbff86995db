// The configuration commands: read the live record, change it through a validated patch, flip
// the sound switch, and add the pet page's counted inputs.
#pragma once

#include <cstdint>

#include "app/result.h"
#include "config/app_config.h"
#include "framework/app_handle.h"

namespace nibblet {

// The patch's accepted members applied to `config`; a member of the wrong type or outside its
// rule leaves its field as it was. Anything but an object changes nothing.
AppConfig apply_config_patch(AppConfig config, const framework::Json& patch);

AppConfig get_config(framework::AppHandle& app);

// Saves the patched record, stores it, resizes the pet window, applies click-through and sends
// pet://config to `main` and `settings`. A failed save changes nothing and yields its text.
Result<AppConfig> set_config(framework::AppHandle& app, const framework::Json& patch);

Result<AppConfig> toggle_sound(framework::AppHandle& app);

// Adds `delta` (saturating) and saves. A failed save leaves the counter as it was, since the page
// sends the rejected batch again.
Result<uint64_t> add_usage(framework::AppHandle& app, uint64_t delta);

}  // namespace nibblet
