// The `open_url` command: an http or https link goes to the system's link handler.
#pragma once

#include <string_view>

#include "app/result.h"

namespace nibblet {

// http:// or https:// at the very start, in any letter case.
bool is_openable_link(std::string_view url);

// Starts the link handler with the link as given; does not wait for it.
Status open_url(std::string_view url);

}  // namespace nibblet
