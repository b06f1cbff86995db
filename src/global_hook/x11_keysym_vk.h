// How an X key press becomes a Windows virtual-key code, so that the one key table names keys on
// both systems. Pure functions over keysym numbers: no X headers here, so they are testable
// anywhere.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nibblet {

// The virtual-key code that Windows gives for a key whose symbol is `keysym`; 0 when there is none.
// Only unshifted symbols of punctuation keys are mapped, as a key's unshifted symbol is what names
// it.
uint16_t keysym_to_vk(uint32_t keysym);

// The virtual-key code of the US-layout key at an XKB key position ("AC01", "LSGT"); 0 when none.
uint16_t key_position_to_vk(std::string_view xkb_key_name);

// What the layout says about one pressed key.
struct KeyPressSymbols {
  // The symbol with every modifier, lock and group of the press applied.
  uint32_t keysym_in_state = 0;
  // The key's symbols by shift level, in the group that was active and in the first group.
  std::span<const uint32_t> active_group_levels;
  std::span<const uint32_t> first_group_levels;
  // The key's XKB position name.
  std::string_view position;
};

// Windows names a key by its layout's unshifted symbol, except on the keypad where Num Lock and
// Shift choose between digits and navigation. Keys whose symbols Windows would not name (an
// accented letter on a digit key, a letter of another script) fall back to the key's second level,
// then to the first group, then to its position. 0 when nothing names it.
uint16_t virtual_key_for_press(const KeyPressSymbols& press);

}  // namespace nibblet
