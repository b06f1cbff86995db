// The debug log in the temporary folder, and the time stamps of its lines. Every floor may log;
// the platform floor, which owns the files and the clock, writes it (platform/debug_log.cpp).
#pragma once

#include <string>
#include <string_view>

namespace nibblet {

// Whole seconds since 1970 in decimal; empty when the clock is earlier.
std::string unix_seconds_text();

// Appends "[<seconds>] <text>\n" to nibblet_debug.log; never reports a failure.
void append_debug_log(std::string_view text);

}  // namespace nibblet
