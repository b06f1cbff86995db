// Fuzz target for the Base64 decoder: it must never crash, must answer one of its four error
// kinds, and whatever it accepts must be the canonical encoding of what it decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/base64.h"

namespace {

std::string encode(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t chunk = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      chunk |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[chunk >> 18];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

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
  if (encode(decoded.value()) != input) std::abort();
  return 0;
}
