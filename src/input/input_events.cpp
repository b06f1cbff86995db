#include "input/input_events.h"

namespace nibblet {

// framework::Json keeps object keys sorted, which is the order the payloads promise.

framework::Json key_payload(std::string_view key_name) {
  return framework::Json{{"key", key_name}};
}

framework::Json click_payload() {
  return framework::Json{{"button", "left"}};
}

framework::Json mouse_payload_json(const MousePayload& payload) {
  return framework::Json{{"dx", payload.dx},
                         {"dy", payload.dy},
                         {"inside", payload.inside},
                         {"rx", payload.rx},
                         {"ry", payload.ry}};
}

framework::Json listener_error_payload(std::string_view message) {
  return framework::Json{{"message", message}};
}

}  // namespace nibblet
