/*
 * Turns the precise system time, a FILETIME tick count, into whole seconds since the Unix epoch;
 * an instant before that epoch gives no value.
 */
#include "platform/system_clock.h"

#include <windows.h>

namespace nibblet::platform {

std::optional<uint64_t> unix_seconds_now() {
  // FILETIME counts 100 ns intervals since 1601-01-01 UTC.
  constexpr uint64_t kTicksPerSecond = 10'000'000;
  constexpr uint64_t kUnixEpochTicks = 116'444'736'000'000'000;
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  if (ticks < kUnixEpochTicks) return std::nullopt;
  // Integer division truncates: 15 000 000 ticks past the epoch give 1 second.
  return (ticks - kUnixEpochTicks) / kTicksPerSecond;
}

}  // namespace nibblet::platform
