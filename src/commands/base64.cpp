#include "commands/base64.h"

#include <array>
#include <cstdint>

namespace nibblet {

namespace {

constexpr uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = make_decode_table();

Error invalid_symbol(size_t offset, uint8_t byte) {
  return Error{"Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
               "."};
}

}  // namespace

Result<std::string> decode_base64(std::string_view input) {
  const size_t remainder = input.size() % 4;

  // A stray final byte (a line feed, say) is reported as a bad symbol rather than a bad length.
  if (remainder == 1) {
    const auto last = static_cast<uint8_t>(input.back());
    if (last != kPad && kDecodeTable[last] == kInvalid)
      return invalid_symbol(input.size() - 1, last);
  }

  // Every quad but the last (which may hold padding) is decoded whole.
  size_t body = input.size() - remainder;
  if (remainder == 0) body = body >= 4 ? body - 4 : 0;

  std::string output;
  output.reserve((input.size() + 3) / 4 * 3);
  for (size_t i = 0; i < body; i += 4) {
    uint32_t quad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const auto byte = static_cast<uint8_t>(input[i + k]);
      const uint8_t morsel = kDecodeTable[byte];
      if (morsel == kInvalid) return invalid_symbol(i + k, byte);
      quad = (quad << 6) | morsel;
    }
    output += static_cast<char>(quad >> 16);
    output += static_cast<char>((quad >> 8) & 0xFF);
    output += static_cast<char>(quad & 0xFF);
  }

  // The last one to four symbols.
  std::array<uint8_t, 4> morsels{};
  size_t morsel_count = 0;
  size_t padding_count = 0;
  size_t first_padding = 0;
  uint8_t last_symbol = 0;
  for (size_t i = body; i < input.size(); ++i) {
    const auto byte = static_cast<uint8_t>(input[i]);
    const size_t index_in_quad = i - body;
    if (byte == kPad) {
      // Padding may only follow two or three symbols.
      if (index_in_quad < 2) return invalid_symbol(i, byte);
      if (padding_count == 0) first_padding = i;
      ++padding_count;
      continue;
    }
    // A symbol after padding: the first "=" is the culprit.
    if (padding_count > 0) return invalid_symbol(first_padding, kPad);
    const uint8_t morsel = kDecodeTable[byte];
    if (morsel == kInvalid) return invalid_symbol(i, byte);
    last_symbol = byte;
    morsels[morsel_count++] = morsel;
  }

  if (!input.empty() && morsel_count < 2) {
    return Error{"Invalid input length: " + std::to_string(body + morsel_count)};
  }
  if ((padding_count + morsel_count) % 4 != 0) return Error{"Invalid padding"};

  const size_t tail_bytes = morsel_count * 6 / 8;
  const uint32_t tail = (uint32_t{morsels[0]} << 26) | (uint32_t{morsels[1]} << 20) |
                        (uint32_t{morsels[2]} << 14) | (uint32_t{morsels[3]} << 8);
  // Bits below the last whole byte must be clear, or the encoding is not the canonical one.
  const uint32_t unused_bits = tail_bytes == 0 ? ~uint32_t{0} : ~uint32_t{0} >> (tail_bytes * 8);
  if ((tail & unused_bits) != 0) {
    std::string message = "Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                          std::to_string(body + morsel_count - 1) + ".";
    return Error{std::move(message)};
  }
  for (size_t k = 0; k < tail_bytes; ++k) {
    output += static_cast<char>((tail >> (24 - 8 * k)) & 0xFF);
  }
  return output;
}

}  // namespace nibblet
