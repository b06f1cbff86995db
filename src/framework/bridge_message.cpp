/*
 * Checks the text that a page's bridge posts before any command runs, and builds the texts sent
 * back. parse_bridge_message checks size, nesting, JSON form, token, kind, name and args in that
 * order, so the cheap limits run before the JSON parser ever sees the text. The reply helpers wrap
 * a value, a ready JSON text or an error message in the {"ok":...} envelope that the bridge script
 * reads.
 */
#include "framework/bridge_message.h"

#include <algorithm>

namespace nibblet::framework {
namespace {

// Deepest nesting of arrays and objects, counted outside strings; stops early past the limit so
// that a hostile text is never handed to the recursive parts of the JSON library.
int nesting_depth(std::string_view text, int limit) {
  // Depth may go negative on stray closers; only the maximum matters here, and the parser refuses
  // such unbalanced text afterwards.
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      // Inside a string a backslash escapes the next character, so \" does not end the string and
      // brackets in text never count: {"a":"[[["} has depth 1.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Returns at the first bracket past the limit without scanning the rest: with a limit of
      // 128, the 129th nested opener returns 129.
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<BridgeCall> parse_bridge_message(std::string_view text, std::string_view token) {
  if (text.size() > kMaxBridgeMessageBytes) {
    return Error{"call refused: the arguments are too large (" + std::to_string(text.size()) +
                 " bytes; at most " + std::to_string(kMaxBridgeMessageBytes) + ")"};
  }
  // Runs before Json::parse, so a deeply nested text never reaches the library's recursive parser.
  if (nesting_depth(text, kMaxBridgeNesting) > kMaxBridgeNesting) {
    return Error{"call refused: the arguments are nested too deeply"};
  }
  // Parsing without exceptions: invalid text yields a discarded value, which is turned into the
  // malformed-call error.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return Error{"call refused: malformed call"};

  const auto sent_token = message.find("token");
  // An empty expected token refuses every call, so no page can match a bridge that has no secret.
  if (token.empty() || sent_token == message.end() || !sent_token->is_string() ||
      sent_token->get_ref<const std::string&>() != token) {
    return Error{"call refused: the page was not served by this application"};
  }

  BridgeCall call;
  const auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return Error{"call refused: malformed call"};
  if (*kind == "invoke") {
    call.kind = BridgeCall::Kind::kCommand;
  } else if (*kind == "op") {
    call.kind = BridgeCall::Kind::kOperation;
  } else {
    return Error{"call refused: malformed call"};
  }

  const auto name = message.find("name");
  if (name == message.end() || !name->is_string()) {
    return Error{"call refused: the command name must be a text"};
  }
  call.name = name->get<std::string>();
  if (call.name.empty() || call.name.size() > kMaxCallNameBytes) {
    return Error{"call refused: the command name must be 1 to " +
                 std::to_string(kMaxCallNameBytes) + " bytes long"};
  }

  const auto args = message.find("args");
  // A missing and a null args both become {}, so handlers always receive an object.
  if (args == message.end() || args->is_null()) {
    call.args = Json::object();
  } else if (args->is_object()) {
    call.args = std::move(*args);
  } else {
    return Error{"invalid args for command `" + call.name + "`: expected an object, got " +
                 std::string(args->type_name())};
  }
  return call;
}

std::string to_json_text(const Json& value) {
  // Compact output; bytes that are not valid UTF-8 are replaced instead of making the dump throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string bridge_reply_value(const Json& value) {
  return "{\"ok\":true,\"value\":" + to_json_text(value) + "}";
}

std::string bridge_reply_raw(std::string_view json_text) {
  // The command's text is checked but not re-serialised, so its member order stays as written; an
  // invalid text becomes an error reply instead.
  if (!Json::accept(json_text)) return bridge_reply_error("the command's reply is not valid JSON");
  std::string reply = "{\"ok\":true,\"value\":";
  reply.append(json_text);
  reply.push_back('}');
  return reply;
}

std::string bridge_reply_error(std::string_view message) {
  // The message passes through JSON encoding, so quotes or control characters in it cannot break
  // the envelope.
  return "{\"ok\":false,\"error\":" + to_json_text(Json(std::string(message))) + "}";
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

}  // namespace nibblet::framework
