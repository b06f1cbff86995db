#include "global_hook/key_table.h"

#include <array>

namespace nibblet {
namespace {

// clang-format off
constexpr std::array<NamedKeyEntry, kNamedKeyCount> kNamedKeys{{
    {NamedKey::Alt, "Alt", 164},
    {NamedKey::AltGr, "AltGr", 165},
    {NamedKey::Backspace, "Backspace", 8},
    {NamedKey::CapsLock, "CapsLock", 20},
    {NamedKey::ControlLeft, "ControlLeft", 162},
    {NamedKey::ControlRight, "ControlRight", 163},
    {NamedKey::Delete, "Delete", 46},
    {NamedKey::DownArrow, "DownArrow", 40},
    {NamedKey::End, "End", 35},
    {NamedKey::Escape, "Escape", 27},
    {NamedKey::F1, "F1", 112},
    {NamedKey::F10, "F10", 121},
    {NamedKey::F11, "F11", 122},
    {NamedKey::F12, "F12", 123},
    {NamedKey::F2, "F2", 113},
    {NamedKey::F3, "F3", 114},
    {NamedKey::F4, "F4", 115},
    {NamedKey::F5, "F5", 116},
    {NamedKey::F6, "F6", 117},
    {NamedKey::F7, "F7", 118},
    {NamedKey::F8, "F8", 119},
    {NamedKey::F9, "F9", 120},
    {NamedKey::Home, "Home", 36},
    {NamedKey::LeftArrow, "LeftArrow", 37},
    {NamedKey::MetaLeft, "MetaLeft", 91},
    {NamedKey::PageDown, "PageDown", 34},
    {NamedKey::PageUp, "PageUp", 33},
    {NamedKey::Return, "Return", 13},
    {NamedKey::RightArrow, "RightArrow", 39},
    {NamedKey::ShiftLeft, "ShiftLeft", 160},
    {NamedKey::ShiftRight, "ShiftRight", 161},
    {NamedKey::Space, "Space", 32},
    {NamedKey::Tab, "Tab", 9},
    {NamedKey::UpArrow, "UpArrow", 38},
    {NamedKey::PrintScreen, "PrintScreen", 44},
    {NamedKey::ScrollLock, "ScrollLock", 145},
    {NamedKey::Pause, "Pause", 19},
    {NamedKey::NumLock, "NumLock", 144},
    {NamedKey::BackQuote, "BackQuote", 192},
    {NamedKey::Num1, "Num1", 49},
    {NamedKey::Num2, "Num2", 50},
    {NamedKey::Num3, "Num3", 51},
    {NamedKey::Num4, "Num4", 52},
    {NamedKey::Num5, "Num5", 53},
    {NamedKey::Num6, "Num6", 54},
    {NamedKey::Num7, "Num7", 55},
    {NamedKey::Num8, "Num8", 56},
    {NamedKey::Num9, "Num9", 57},
    {NamedKey::Num0, "Num0", 48},
    {NamedKey::Minus, "Minus", 189},
    {NamedKey::Equal, "Equal", 187},
    {NamedKey::KeyQ, "KeyQ", 81},
    {NamedKey::KeyW, "KeyW", 87},
    {NamedKey::KeyE, "KeyE", 69},
    {NamedKey::KeyR, "KeyR", 82},
    {NamedKey::KeyT, "KeyT", 84},
    {NamedKey::KeyY, "KeyY", 89},
    {NamedKey::KeyU, "KeyU", 85},
    {NamedKey::KeyI, "KeyI", 73},
    {NamedKey::KeyO, "KeyO", 79},
    {NamedKey::KeyP, "KeyP", 80},
    {NamedKey::LeftBracket, "LeftBracket", 219},
    {NamedKey::RightBracket, "RightBracket", 221},
    {NamedKey::KeyA, "KeyA", 65},
    {NamedKey::KeyS, "KeyS", 83},
    {NamedKey::KeyD, "KeyD", 68},
    {NamedKey::KeyF, "KeyF", 70},
    {NamedKey::KeyG, "KeyG", 71},
    {NamedKey::KeyH, "KeyH", 72},
    {NamedKey::KeyJ, "KeyJ", 74},
    {NamedKey::KeyK, "KeyK", 75},
    {NamedKey::KeyL, "KeyL", 76},
    {NamedKey::SemiColon, "SemiColon", 186},
    {NamedKey::Quote, "Quote", 222},
    {NamedKey::BackSlash, "BackSlash", 220},
    {NamedKey::IntlBackslash, "IntlBackslash", 226},
    {NamedKey::KeyZ, "KeyZ", 90},
    {NamedKey::KeyX, "KeyX", 88},
    {NamedKey::KeyC, "KeyC", 67},
    {NamedKey::KeyV, "KeyV", 86},
    {NamedKey::KeyB, "KeyB", 66},
    {NamedKey::KeyN, "KeyN", 78},
    {NamedKey::KeyM, "KeyM", 77},
    {NamedKey::Comma, "Comma", 188},
    {NamedKey::Dot, "Dot", 190},
    {NamedKey::Slash, "Slash", 191},
    {NamedKey::Insert, "Insert", 45},
    {NamedKey::KpMinus, "KpMinus", 109},
    {NamedKey::KpPlus, "KpPlus", 107},
    {NamedKey::KpMultiply, "KpMultiply", 106},
    {NamedKey::KpDivide, "KpDivide", 111},
    {NamedKey::Kp0, "Kp0", 96},
    {NamedKey::Kp1, "Kp1", 97},
    {NamedKey::Kp2, "Kp2", 98},
    {NamedKey::Kp3, "Kp3", 99},
    {NamedKey::Kp4, "Kp4", 100},
    {NamedKey::Kp5, "Kp5", 101},
    {NamedKey::Kp6, "Kp6", 102},
    {NamedKey::Kp7, "Kp7", 103},
    {NamedKey::Kp8, "Kp8", 104},
    {NamedKey::Kp9, "Kp9", 105},
    {NamedKey::KpDelete, "KpDelete", 110},
}};
// clang-format on

constexpr bool table_follows_declaration_order() {
  for (int i = 0; i < kNamedKeyCount; ++i) {
    if (static_cast<int>(kNamedKeys[i].key) != i) return false;
  }
  return true;
}
static_assert(table_follows_declaration_order());

// Index into kNamedKeys per code; kNone where the code has no name. Built at compile time so the
// hook procedure does one array read per key press.
constexpr uint8_t kNone = 0xff;
constexpr std::array<uint8_t, 256> build_code_index() {
  std::array<uint8_t, 256> index{};
  index.fill(kNone);
  for (int i = 0; i < kNamedKeyCount; ++i)
    index[kNamedKeys[i].virtual_key] = static_cast<uint8_t>(i);
  return index;
}
constexpr std::array<uint8_t, 256> kCodeIndex = build_code_index();

constexpr bool codes_are_distinct() {
  int named = 0;
  for (uint8_t slot : kCodeIndex) named += slot != kNone;
  return named == kNamedKeyCount;
}
static_assert(codes_are_distinct());

}  // namespace

std::span<const NamedKeyEntry> named_key_table() {
  return kNamedKeys;
}

HookKey vk_to_key(uint16_t virtual_key) {
  if (virtual_key < kCodeIndex.size() && kCodeIndex[virtual_key] != kNone) {
    return kNamedKeys[kCodeIndex[virtual_key]].key;
  }
  return HookKey::Unknown(virtual_key);
}

std::string hook_key_name(HookKey key) {
  if (key.is_unknown()) return "Unknown(" + std::to_string(key.unknown_code()) + ")";
  return std::string(kNamedKeys[static_cast<size_t>(key.named())].name);
}

}  // namespace nibblet
