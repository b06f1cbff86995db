// The events of global input and their payloads (JSON objects, keys in ascending order).
#pragma once

#include <string>
#include <string_view>

#include "framework/app_handle.h"
#include "input/mouse_payload.h"
#include "app/window_labels.h"

namespace nibblet {

inline constexpr std::string_view kKeyEvent = "pet://key";
inline constexpr std::string_view kClickEvent = "pet://click";
inline constexpr std::string_view kMouseEvent = "pet://mouse";
inline constexpr std::string_view kListenerErrorEvent = "pet://listener-error";

framework::Json key_payload(std::string_view key_name);
framework::Json click_payload();
framework::Json mouse_payload_json(const MousePayload& payload);
framework::Json listener_error_payload(std::string_view message);

}  // namespace nibblet
