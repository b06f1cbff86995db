/*
 * Reads the real-time clock as whole Unix seconds, refusing failures and times before 1970.
 */
#include "platform/system_clock.h"

#include <ctime>

namespace nibblet::platform {

std::optional<uint64_t> unix_seconds_now() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return std::nullopt;
  return static_cast<uint64_t>(now.tv_sec);
}

}  // namespace nibblet::platform
