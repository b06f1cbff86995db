/*
 * Checks decode_base64 against fixed tables and a round trip. Canonical padded strings must decode
 * to their bytes, and malformed ones must fail with the exact text the decoder produces. Random
 * byte strings of every length from 0 to 299 must come back unchanged after the fake encoder and
 * the decoder. The error table fixes the decoder's rules: only the standard alphabet, no white
 * space, '=' only at the end of a complete last quad, and no leftover bits in the last symbol.
 */
#include "commands/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fakes/base64_encode.h"

namespace nibblet {
namespace {

struct DecodeCase {
  std::string input;
  std::string expected;  // the bytes, or the error text
  bool ok;
};

TEST(Base64, DecodesCanonicalPaddedInput) {
  const DecodeCase cases[] = {
      {"", "", true},
      {"Zg==", "f", true},
      {"Zm8=", "fo", true},
      {"Zm9v", "foo", true},
      {"Zm9vYg==", "foob", true},
      {"Zm9vYmE=", "fooba", true},
      {"Zm9vYmFy", "foobar", true},
      {"+/+/", "\xfb\xff\xbf", true},
      {"AAAA", std::string(3, '\0'), true},
  };
  for (const DecodeCase& c : cases) {
    Result<std::string> decoded = decode_base64(c.input);
    ASSERT_TRUE(decoded.ok()) << c.input << ": " << decoded.error();
    EXPECT_EQ(decoded.value(), c.expected) << c.input;
  }
}

// Offsets are zero-based byte positions in the input: in "Zm9v\n" the newline, symbol 10, sits at
// index 4. A lone symbol in the last quad holds only 6 bits, too few for a byte, so it fails on
// length. Two or three symbols without enough '=' fail on padding. In "Zh==" the 'h' (104) sets 4
// bits that would be discarded, so it is refused.
TEST(Base64, RejectsWithTheDecodersTexts) {
  const DecodeCase cases[] = {
      // Symbols outside the alphabet, white space and misplaced padding.
      {"Zm9v\n", "Invalid symbol 10, offset 4.", false},
      {"Zm\n9v", "Invalid symbol 10, offset 2.", false},
      {"Zm9v\r\nZm9v", "Invalid symbol 13, offset 4.", false},
      {"Zm9v Zg==", "Invalid symbol 32, offset 4.", false},
      {"Zm-_", "Invalid symbol 45, offset 2.", false},
      {"Zm9\xff", "Invalid symbol 255, offset 3.", false},
      {"Z===", "Invalid symbol 61, offset 1.", false},
      {"====", "Invalid symbol 61, offset 0.", false},
      {"Zm=v", "Invalid symbol 61, offset 2.", false},
      {"Zg==Zg==", "Invalid symbol 61, offset 2.", false},
      {"Zg===", "Invalid symbol 61, offset 2.", false},
      {"Zm9vZ===", "Invalid symbol 61, offset 5.", false},
      {"Zm9v=", "Invalid symbol 61, offset 4.", false},
      // A lone symbol in the last quad.
      {"Z", "Invalid input length: 1", false},
      {"Zm9vY", "Invalid input length: 5", false},
      // Missing or short padding.
      {"Zg", "Invalid padding", false},
      {"Zg=", "Invalid padding", false},
      {"Zm9", "Invalid padding", false},
      {"Zm9vYmE", "Invalid padding", false},
      // Bits left over in the last symbol.
      {"Zh==", "Invalid last symbol 104, offset 1.", false},
      {"Zm9=", "Invalid last symbol 57, offset 2.", false},
      {"Zm9vYh==", "Invalid last symbol 104, offset 5.", false},
  };
  for (const DecodeCase& c : cases) {
    Result<std::string> decoded = decode_base64(c.input);
    ASSERT_FALSE(decoded.ok()) << c.input;
    EXPECT_EQ(decoded.error(), c.expected) << c.input;
  }
}

using nibblet::testing::base64_encode;

// The fixed seed 7 repeats the same bytes on every run, so a failing length can be reproduced.
// Lengths 0 to 299 cover every remainder modulo 3, and so every padding form.
TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::mt19937 random(7);
  for (size_t length = 0; length < 300; ++length) {
    std::string bytes(length, '\0');
    // The cast keeps the low 8 bits of each 32-bit draw, so any byte from 0 to 255 can appear, NUL
    // included.
    for (char& byte : bytes) byte = static_cast<char>(random());
    Result<std::string> decoded = decode_base64(base64_encode(bytes));
    ASSERT_TRUE(decoded.ok()) << length << ": " << decoded.error();
    ASSERT_EQ(decoded.value(), bytes) << length;
  }
}

}  // namespace
}  // namespace nibblet
