// The text that a page's bridge posts for every call, read and checked before anything runs:
// {"token": <the bridge's secret>, "kind": "invoke" | "op", "name": <text>, "args": <object|null>}.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/result.h"
#include "framework/app_handle.h"

namespace nibblet::framework {

inline constexpr size_t kMaxBridgeMessageBytes = 8 * 1024 * 1024;
inline constexpr int kMaxBridgeNesting = 128;
inline constexpr size_t kMaxCallNameBytes = 256;

struct BridgeCall {
  enum class Kind { kCommand, kOperation };
  Kind kind = Kind::kCommand;
  std::string name;
  Json args;  // always an object
};

// Checks size, nesting, form and token; null or missing args become an empty object.
Result<BridgeCall> parse_bridge_message(std::string_view text, std::string_view token);

// The texts the page's bridge receives back: {"ok":true,"value":...} / {"ok":false,"error":"..."}.
std::string bridge_reply_value(const Json& value);
std::string bridge_reply_raw(std::string_view json_text);
std::string bridge_reply_error(std::string_view message);

// Event names: 1 to 256 bytes of letters, digits and "-/:_".
bool is_valid_event_name(std::string_view name);

// A JSON text of any value, with bytes that are not UTF-8 replaced instead of failing.
std::string to_json_text(const Json& value);

}  // namespace nibblet::framework
