// Fuzz target for the Base64 decoder: it must never crash, must answer one of its four error
// kinds, and whatever it accepts must be the canonical encoding of what it decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/base64.h"
#include "fakes/base64_encode.h"

namespace {

using nibblet::testing::base64_encode;

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  nibblet::Result<std::string> decoded = nibblet::decode_base64(input);
  if (!decoded.ok()) {
    const std::string& error = decoded.error();
    if (!starts_with(error, "Invalid symbol ") && !starts_with(error, "Invalid input length: ") &&
        !starts_with(error, "Invalid last symbol ") && error != "Invalid padding") {
      std::abort();
    }
    return 0;
  }
  if (decoded.value().size() > (size + 3) / 4 * 3) std::abort();
  if (base64_encode(decoded.value()) != input) std::abort();
  return 0;
}
