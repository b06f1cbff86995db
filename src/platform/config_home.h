// The per-user folder under which the program keeps its configuration folder when there is no
// configuration beside the executable.
#pragma once

#include <filesystem>
#include <optional>

namespace nibblet::platform {

// Windows: the value of APPDATA when it is set and valid Unicode (an empty value counts).
// Linux: APPDATA likewise; else $XDG_CONFIG_HOME when absolute; else $HOME/.config.
// Empty when none applies.
std::optional<std::filesystem::path> user_config_home();

}  // namespace nibblet::platform
