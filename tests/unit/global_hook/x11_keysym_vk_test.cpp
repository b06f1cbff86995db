// X key symbols become the virtual-key codes that Windows would give for the same key.
#include "global_hook/x11_keysym_vk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "global_hook/key_table.h"

namespace nibblet {
namespace {

std::string name_of_vk(uint16_t vk) {
  return hook_key_name(vk_to_key(vk));
}

TEST(KeysymToVk, MapsSymbolsToTheKeysWindowsNames) {
  struct Case {
    uint32_t keysym;
    const char* name;
  };
  const Case cases[] = {
      // letters in either case, digits
      {'a', "KeyA"},
      {'z', "KeyZ"},
      {'Q', "KeyQ"},
      {'0', "Num0"},
      {'9', "Num9"},
      // unshifted punctuation of the main block
      {' ', "Space"},
      {'\'', "Quote"},
      {',', "Comma"},
      {'-', "Minus"},
      {'.', "Dot"},
      {'/', "Slash"},
      {';', "SemiColon"},
      {'=', "Equal"},
      {'[', "LeftBracket"},
      {'\\', "BackSlash"},
      {']', "RightBracket"},
      {'`', "BackQuote"},
      // editing and navigation
      {0xff08, "Backspace"},
      {0xff09, "Tab"},
      {0xfe20, "Tab"},
      {0xff0d, "Return"},
      {0xff1b, "Escape"},
      {0xffff, "Delete"},
      {0xff63, "Insert"},
      {0xff50, "Home"},
      {0xff57, "End"},
      {0xff55, "PageUp"},
      {0xff56, "PageDown"},
      {0xff51, "LeftArrow"},
      {0xff52, "UpArrow"},
      {0xff53, "RightArrow"},
      {0xff54, "DownArrow"},
      {0xff61, "PrintScreen"},
      {0xff15, "PrintScreen"},
      {0xff14, "ScrollLock"},
      {0xff13, "Pause"},
      {0xff7f, "NumLock"},
      {0xffe5, "CapsLock"},
      // modifiers, each side its own
      {0xffe1, "ShiftLeft"},
      {0xffe2, "ShiftRight"},
      {0xffe3, "ControlLeft"},
      {0xffe4, "ControlRight"},
      {0xffe9, "Alt"},
      {0xffe7, "Alt"},
      {0xffea, "AltGr"},
      {0xfe03, "AltGr"},
      {0xffeb, "MetaLeft"},
      {0xffec, "Unknown(92)"},
      {0xff67, "Unknown(93)"},
      // keypad with Num Lock on
      {0xffb0, "Kp0"},
      {0xffb5, "Kp5"},
      {0xffb9, "Kp9"},
      {0xffae, "KpDelete"},
      {0xffac, "KpDelete"},
      {0xffab, "KpPlus"},
      {0xffad, "KpMinus"},
      {0xffaa, "KpMultiply"},
      {0xffaf, "KpDivide"},
      {0xff8d, "Return"},
      // keypad with Num Lock off
      {0xff9e, "Insert"},
      {0xff9c, "End"},
      {0xff99, "DownArrow"},
      {0xff9b, "PageDown"},
      {0xff96, "LeftArrow"},
      {0xff9d, "Unknown(12)"},
      {0xff98, "RightArrow"},
      {0xff95, "Home"},
      {0xff97, "UpArrow"},
      {0xff9a, "PageUp"},
      {0xff9f, "Delete"},
      // function keys
      {0xffbe, "F1"},
      {0xffc7, "F10"},
      {0xffc9, "F12"},
      {0xffca, "Unknown(124)"},
      {0xffd5, "Unknown(135)"},
      // media keys
      {0x1008ff12, "Unknown(173)"},
      {0x1008ff14, "Unknown(179)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_of_vk(keysym_to_vk(c.keysym)), c.name) << std::hex << "keysym 0x" << c.keysym;
  }
}

TEST(KeysymToVk, SymbolsThatDoNotNameAKeyGiveZero) {
  // Shifted punctuation, accented and non-Latin letters, NoSymbol and the edges of the ranges.
  for (uint32_t keysym :
       {0u, uint32_t{'!'}, uint32_t{'<'}, uint32_t{':'}, uint32_t{'_'}, 0xe9u /* eacute */,
        0xf6u /* odiaeresis */, 0x6c6u /* Cyrillic_ef */, 0xffd6u /* F25 */, 0xffbdu /* KP_Equal */,
        uint32_t{'@'}, uint32_t{'{'}}) {
    EXPECT_EQ(keysym_to_vk(keysym), 0) << std::hex << keysym;
  }
}

TEST(KeyPositionToVk, UsLayoutByPosition) {
  EXPECT_EQ(name_of_vk(key_position_to_vk("AC01")), "KeyA");
  EXPECT_EQ(name_of_vk(key_position_to_vk("AD01")), "KeyQ");
  EXPECT_EQ(name_of_vk(key_position_to_vk("AE10")), "Num0");
  EXPECT_EQ(name_of_vk(key_position_to_vk("LSGT")), "IntlBackslash");
  EXPECT_EQ(name_of_vk(key_position_to_vk("KP5")), "Kp5");
  EXPECT_EQ(key_position_to_vk("I999"), 0);
  EXPECT_EQ(key_position_to_vk(""), 0);
}

TEST(VirtualKeyForPress, FollowsTheLayoutThenFallsBack) {
  struct Case {
    const char* what;
    uint32_t in_state;
    std::vector<uint32_t> active;
    std::vector<uint32_t> first;
    const char* position;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"shift does not rename", '!', {'1', '!'}, {'1', '!'}, "AE01", "Num1"},
      {"caps lock does not rename", 'A', {'a', 'A'}, {'a', 'A'}, "AC01", "KeyA"},
      {"German y key", 'y', {'y', 'Y'}, {'y', 'Y'}, "AB01", "KeyY"},
      {"Dvorak", '\'', {'\'', '"'}, {'\'', '"'}, "AD01", "Quote"},
      {"AZERTY digit row", 0xe9, {0xe9, '2', '~'}, {0xe9, '2'}, "AE02", "Num2"},
      {"AltGr level is ignored", 0xdf, {0xdf, '?', '\\'}, {0xdf, '?'}, "AE11", "Minus"},
      {"third-level symbols never name", 0xf6, {0xf6, 0xd6, '['}, {}, "AC10", "SemiColon"},
      {"less/greater key", '<', {'<', '>', '|'}, {'<', '>'}, "LSGT", "IntlBackslash"},
      {"Cyrillic group over us", 0x6c6, {0x6c6, 0x6e6}, {'a', 'A'}, "AC01", "KeyA"},
      {"Cyrillic alone", 0x6ca, {0x6ca, 0x6ea}, {0x6ca, 0x6ea}, "AD01", "KeyQ"},
      {"keypad, Num Lock on", 0xffb1, {0xff9c, 0xffb1}, {0xff9c, 0xffb1}, "KP1", "Kp1"},
      {"keypad, Num Lock off", 0xff9c, {0xff9c, 0xffb1}, {0xff9c, 0xffb1}, "KP1", "End"},
      {"keypad 5, Num Lock off", 0xff9d, {0xff9d, 0xffb5}, {}, "KP5", "Unknown(12)"},
      {"keypad comma", 0xffac, {0xff9f, 0xffac}, {}, "KPDL", "KpDelete"},
      {"shift+alt gives Meta", 0xffe7, {0xffe9, 0xffe7}, {0xffe9, 0xffe7}, "LALT", "Alt"},
      {"AltGr", 0xfe03, {0xfe03}, {0xfe03}, "RALT", "AltGr"},
      {"nothing at all", 0, {}, {}, "", "Unknown(0)"},
  };
  for (const Case& c : cases) {
    const KeyPressSymbols press{c.in_state, c.active, c.first, c.position};
    EXPECT_EQ(name_of_vk(virtual_key_for_press(press)), c.name) << c.what;
  }
}

}  // namespace
}  // namespace nibblet
