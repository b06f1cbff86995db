#include "commands/command_args.h"

#include <string>

namespace nibblet {

namespace {

using framework::Json;

// A rejected value is quoted in the reason; long texts are cut so that a page cannot make the
// rejection as large as what it sent.
constexpr size_t kQuotedTextLimit = 64;

std::string utf8_prefix(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  // Step back over continuation bytes so the cut never splits a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string: {
      const Json cut = utf8_prefix(value.get_ref<const std::string&>(), kQuotedTextLimit);
      return "string " + cut.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Error invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return Error{std::move(text)};
}

Error invalid_type(std::string_view command, std::string_view key, const Json& value,
                   std::string_view expected) {
  std::string reason = "invalid type: " + describe_unexpected(value) + ", expected ";
  reason.append(expected);
  return invalid_args(command, key, reason);
}

// The member under `key`, or nothing when the arguments are no object or lack the key.
const Json* find_member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto found = args.find(std::string(key));
  return found == args.end() ? nullptr : &*found;
}

Error missing_key(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return invalid_args(command, key, reason);
}

}  // namespace

Result<std::string> read_text_arg(const Json& args, std::string_view command,
                                  std::string_view key) {
  const Json* value = find_member(args, key);
  if (!value) return missing_key(command, key);
  if (!value->is_string()) return invalid_type(command, key, *value, "a string");
  return value->get<std::string>();
}

std::optional<uint64_t> whole_non_negative(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    if (number >= 0) return static_cast<uint64_t>(number);
  }
  return std::nullopt;
}

Result<uint64_t> read_u64_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = find_member(args, key);
  if (!value) return missing_key(command, key);
  if (auto number = whole_non_negative(*value)) return *number;
  if (value->is_number_integer()) {
    return invalid_args(command, key,
                        "invalid value: integer `" + value->dump() + "`, expected u64");
  }
  return invalid_type(command, key, *value, "u64");
}

Result<Json> read_any_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = find_member(args, key);
  if (!value) return missing_key(command, key);
  return *value;
}

}  // namespace nibblet
