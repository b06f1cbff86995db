// UTF-8 checks and repairs for text that comes from outside.
#pragma once

#include <string>
#include <string_view>

namespace nibblet {

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text with every ill-formed byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// UTF-16 to UTF-8, with every unpaired surrogate replaced by U+FFFD.
std::string lossy_utf8_from_utf16(std::u16string_view text);

}  // namespace nibblet
