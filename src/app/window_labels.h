// The labels of the program's two windows.
#pragma once

#include <string_view>

namespace nibblet {

inline constexpr std::string_view kPetWindowLabel = "main";
inline constexpr std::string_view kSettingsWindowLabel = "settings";

}  // namespace nibblet
