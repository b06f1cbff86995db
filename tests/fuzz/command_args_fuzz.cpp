// Fuzz target for the readers of command arguments: any JSON a page can send must give either the
// value or a rejection in the one form the pages see, and never crash or throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/command_args.h"

namespace {

using nibblet::framework::Json;

bool is_rejection(const std::string& text, std::string_view key) {
  const std::string head = "invalid args `" + std::string(key) + "` for command `fuzz`: ";
  return text.starts_with(head) && text.size() > head.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Json args = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;
  // The keys the commands read, and one that the input may hold under any name.
  for (const char* key : {"msg", "delta", "patch", "dataUrl", "url", ""}) {
    const bool present = args.is_object() && args.contains(key);
    const auto text_arg = nibblet::read_text_arg(args, "fuzz", key);
    if (text_arg.ok() != (present && args[key].is_string())) std::abort();
    if (text_arg.ok() ? text_arg.value() != args[key].get<std::string>()
                      : !is_rejection(text_arg.error(), key)) {
      std::abort();
    }
    const auto number = nibblet::read_u64_arg(args, "fuzz", key);
    if (number.ok()) {
      const Json& value = args[key];
      if (!value.is_number_integer() || value.get<uint64_t>() != number.value()) std::abort();
      if (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() < 0) {
        std::abort();
      }
    } else if (!is_rejection(number.error(), key)) {
      std::abort();
    }
    const auto any = nibblet::read_any_arg(args, "fuzz", key);
    if (any.ok() != present || (present && any.value() != args[key])) std::abort();
    // A rejection quotes at most a short piece of what was sent.
    if (!text_arg.ok() && text_arg.error().size() > 200 + std::string_view(key).size())
      std::abort();
  }
  return 0;
}
