// The standard Base64 encoding with padding: the reference the decoder's tests compare with.
#pragma once

#include <cstdint>
#include <string>

namespace nibblet::testing {

// Packs up to three bytes, big-endian, into a 24-bit chunk and cuts it into four 6-bit indices.
// Missing trailing bytes count as zero and their output characters become '='. For example, "a"
// (0x61) gives chunk 0x610000, indices 24 and 16, so "YQ==".
inline std::string base64_encode(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t chunk = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) {
      chunk |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    }
    // No widening cast is needed here: the uint8_t is promoted before the OR, and it lands in the
    // low 8 bits.
    if (i + 2 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[chunk >> 18];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

}  // namespace nibblet::testing
