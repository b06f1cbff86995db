// Reads a command's arguments by key from the page's argument object, with the rejection texts
// the pages see: "invalid args `<key>` for command `<command>`: <reason>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"
#include "framework/app_handle.h"

namespace nibblet {

// The value of a JSON number without fraction or exponent from 0 to 18446744073709551615.
std::optional<uint64_t> whole_non_negative(const framework::Json& value);

// A JSON string.
Result<std::string> read_text_arg(const framework::Json& args, std::string_view command,
                                  std::string_view key);

// A JSON number without fraction or exponent from 0 to 18446744073709551615.
Result<uint64_t> read_u64_arg(const framework::Json& args, std::string_view command,
                              std::string_view key);

// Whatever the key holds, null included; only a missing key is rejected.
Result<framework::Json> read_any_arg(const framework::Json& args, std::string_view command,
                                     std::string_view key);

}  // namespace nibblet
