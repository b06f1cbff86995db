// The key table is an interface with the pages: every name and code must be exactly right.
#include "global_hook/key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace nibblet {
namespace {

// The named keys by code, written out independently of the program's table.
std::map<int, std::string> expected_names() {
  // Letters are keyed by their ASCII codes: 'A' is 65, so names[65] is "KeyA", and 'Z' is 90.
  std::map<int, std::string> names;
  for (char letter = 'A'; letter <= 'Z'; ++letter) names[letter] = std::string("Key") + letter;
  for (int digit = 0; digit <= 9; ++digit) {
    // Digit-row codes 48 to 57 match ASCII '0' to '9', and keypad digits run from 96 to 105. For
    // example, digit 3 gives names[51] = "Num3" and names[99] = "Kp3".
    names[48 + digit] = "Num" + std::to_string(digit);
    names[96 + digit] = "Kp" + std::to_string(digit);
  }
  // F1 is 112 and F12 is 123.
  for (int f = 1; f <= 12; ++f) names[111 + f] = "F" + std::to_string(f);
  // None of these codes repeats a letter, digit, keypad-digit or function-key code. The keypad
  // operators 106 to 111 fall between Kp9 (105) and F1 (112).
  const std::map<int, std::string> others = {
      {164, "Alt"},         {165, "AltGr"},        {8, "Backspace"},       {20, "CapsLock"},
      {162, "ControlLeft"}, {163, "ControlRight"}, {46, "Delete"},         {40, "DownArrow"},
      {35, "End"},          {27, "Escape"},        {36, "Home"},           {37, "LeftArrow"},
      {91, "MetaLeft"},     {34, "PageDown"},      {33, "PageUp"},         {13, "Return"},
      {39, "RightArrow"},   {160, "ShiftLeft"},    {161, "ShiftRight"},    {32, "Space"},
      {9, "Tab"},           {38, "UpArrow"},       {44, "PrintScreen"},    {145, "ScrollLock"},
      {19, "Pause"},        {144, "NumLock"},      {192, "BackQuote"},     {189, "Minus"},
      {187, "Equal"},       {219, "LeftBracket"},  {221, "RightBracket"},  {186, "SemiColon"},
      {222, "Quote"},       {220, "BackSlash"},    {226, "IntlBackslash"}, {188, "Comma"},
      {190, "Dot"},         {191, "Slash"},        {45, "Insert"},         {109, "KpMinus"},
      {107, "KpPlus"},      {106, "KpMultiply"},   {111, "KpDivide"},      {110, "KpDelete"},
  };
  // insert keeps the existing entry when a code is already present, so an overlap would shrink the
  // map, and the size check below would then fail.
  names.insert(others.begin(), others.end());
  return names;
}

TEST(KeyTable, EveryCodeGetsItsNameOrUnknownWithTheCode) {
  const auto names = expected_names();
  // 26 letters + 10 digits + 10 keypad digits + 12 function keys + 44 others = 102.
  ASSERT_EQ(names.size(), 102u);
  // All 65536 values of a 16-bit code are checked. Codes in the map must give their exact name.
  // Every other code must stay unknown, keep its own value, and be named "Unknown(n)". For
  // example, 92 is named "Unknown(92)".
  for (int code = 0; code <= 0xffff; ++code) {
    const HookKey key = vk_to_key(static_cast<uint16_t>(code));
    auto named = names.find(code);
    if (named != names.end()) {
      EXPECT_FALSE(key.is_unknown()) << code;
      EXPECT_EQ(hook_key_name(key), named->second) << code;
    } else {
      // ASSERT ends the test at the first code that has wrongly gained a name, which keeps one
      // table slip from reporting thousands of failures.
      ASSERT_TRUE(key.is_unknown()) << code << " is named " << hook_key_name(key);
      EXPECT_EQ(key.unknown_code(), static_cast<uint32_t>(code));
      EXPECT_EQ(hook_key_name(key), "Unknown(" + std::to_string(code) + ")");
    }
  }
}

// This checks the enumeration's order, not the order of the codes. Index 10 is "F1" and index 11
// is "F10", and letters follow keyboard rows starting at KeyQ.
TEST(KeyTable, KeysAreDeclaredInTheTablesOrder) {
  const char* const declared[] = {"Alt",         "AltGr",        "Backspace",    "CapsLock",
                                  "ControlLeft", "ControlRight", "Delete",       "DownArrow",
                                  "End",         "Escape",       "F1",           "F10",
                                  "F11",         "F12",          "F2",           "F3",
                                  "F4",          "F5",           "F6",           "F7",
                                  "F8",          "F9",           "Home",         "LeftArrow",
                                  "MetaLeft",    "PageDown",     "PageUp",       "Return",
                                  "RightArrow",  "ShiftLeft",    "ShiftRight",   "Space",
                                  "Tab",         "UpArrow",      "PrintScreen",  "ScrollLock",
                                  "Pause",       "NumLock",      "BackQuote",    "Num1",
                                  "Num2",        "Num3",         "Num4",         "Num5",
                                  "Num6",        "Num7",         "Num8",         "Num9",
                                  "Num0",        "Minus",        "Equal",        "KeyQ",
                                  "KeyW",        "KeyE",         "KeyR",         "KeyT",
                                  "KeyY",        "KeyU",         "KeyI",         "KeyO",
                                  "KeyP",        "LeftBracket",  "RightBracket", "KeyA",
                                  "KeyS",        "KeyD",         "KeyF",         "KeyG",
                                  "KeyH",        "KeyJ",         "KeyK",         "KeyL",
                                  "SemiColon",   "Quote",        "BackSlash",    "IntlBackslash",
                                  "KeyZ",        "KeyX",         "KeyC",         "KeyV",
                                  "KeyB",        "KeyN",         "KeyM",         "Comma",
                                  "Dot",         "Slash",        "Insert",       "KpMinus",
                                  "KpPlus",      "KpMultiply",   "KpDivide",     "Kp0",
                                  "Kp1",         "Kp2",          "Kp3",          "Kp4",
                                  "Kp5",         "Kp6",          "Kp7",          "Kp8",
                                  "Kp9",         "KpDelete"};
  // Ties the 102 names listed here to kNamedKeyCount, so a key added to the enumeration but not to
  // this list fails here.
  ASSERT_EQ(std::size(declared), static_cast<size_t>(kNamedKeyCount));
  for (int i = 0; i < kNamedKeyCount; ++i) {
    // Each index from 0 to kNamedKeyCount-1 is cast straight to NamedKey, which relies on the
    // enumerators running without gaps from zero.
    EXPECT_EQ(hook_key_name(static_cast<NamedKey>(i)), declared[i]) << i;
  }
}

TEST(KeyTable, NamedAndUnknownKeysCompareByWhatTheyAre) {
  // 65 is the code for 'A' in the table, so it equals the named key. 92 has no name, so it becomes
  // Unknown(92).
  EXPECT_EQ(vk_to_key(65), HookKey(NamedKey::KeyA));
  EXPECT_EQ(vk_to_key(92), HookKey::Unknown(92));
  // Unknown keys are equal only when their codes are equal.
  EXPECT_NE(vk_to_key(92), HookKey::Unknown(93));
  // An unknown code never equals a named key, whatever the enumeration value underneath.
  EXPECT_NE(HookKey::Unknown(0), HookKey(NamedKey::Alt));
}

}  // namespace
}  // namespace nibblet
