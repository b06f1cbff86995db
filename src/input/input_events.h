// The events of global input and their payloads (JSON objects, keys in ascending order).
#pragma once

#include <string>
#include <string_view>

#include "app/page_events.h"
#include "app/window_labels.h"
#include "framework/app_handle.h"
#include "input/mouse_payload.h"

namespace nibblet {

framework::Json key_payload(std::string_view key_name);
framework::Json click_payload();
framework::Json mouse_payload_json(const MousePayload& payload);
framework::Json listener_error_payload(std::string_view message);

}  // namespace nibblet
