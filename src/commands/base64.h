// A strict Base64 decoder: standard alphabet, "=" padding to whole quads, canonical last symbol,
// no white space.
#pragma once

#include <string>
#include <string_view>

#include "app/result.h"

namespace nibblet {

// The decoded bytes, or one of "Invalid symbol {}, offset {}.", "Invalid input length: {}",
// "Invalid last symbol {}, offset {}." and "Invalid padding".
Result<std::string> decode_base64(std::string_view input);

}  // namespace nibblet
