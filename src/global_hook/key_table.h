// Names of key presses: Windows virtual-key code -> HookKey -> the text the pages receive.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "global_hook/hook_key.h"

namespace nibblet {

struct NamedKeyEntry {
  NamedKey key;
  std::string_view name;
  uint16_t virtual_key;
};

// Every named key with its name and code, in declaration order.
std::span<const NamedKeyEntry> named_key_table();

// The named key of the code, else Unknown with the code.
HookKey vk_to_key(uint16_t virtual_key);

// "KeyA", "Space", ... or "Unknown(<code>)".
std::string hook_key_name(HookKey key);

}  // namespace nibblet
