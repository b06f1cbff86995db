// The precise system time, for time stamps in the debug files.
#pragma once

#include <cstdint>
#include <optional>

namespace nibblet::platform {

// Whole seconds since 1970-01-01 00:00:00 UTC; empty when the clock is earlier than that.
std::optional<uint64_t> unix_seconds_now();

}  // namespace nibblet::platform
