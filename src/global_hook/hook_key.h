// The keys that the hook layer names, and the key of one key press: a named key or an unnamed
// virtual-key code.
#pragma once

#include <cstdint>

namespace nibblet {

// clang-format off
// Declaration order is part of the table: do not reorder.
enum class NamedKey : uint8_t {
  Alt, AltGr, Backspace, CapsLock, ControlLeft, ControlRight, Delete, DownArrow, End, Escape,
  F1, F10, F11, F12, F2, F3, F4, F5, F6, F7, F8, F9,
  Home, LeftArrow, MetaLeft, PageDown, PageUp, Return, RightArrow, ShiftLeft, ShiftRight, Space,
  Tab, UpArrow, PrintScreen, ScrollLock, Pause, NumLock, BackQuote,
  Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9, Num0, Minus, Equal,
  KeyQ, KeyW, KeyE, KeyR, KeyT, KeyY, KeyU, KeyI, KeyO, KeyP, LeftBracket, RightBracket,
  KeyA, KeyS, KeyD, KeyF, KeyG, KeyH, KeyJ, KeyK, KeyL, SemiColon, Quote, BackSlash,
  IntlBackslash, KeyZ, KeyX, KeyC, KeyV, KeyB, KeyN, KeyM, Comma, Dot, Slash,
  Insert, KpMinus, KpPlus, KpMultiply, KpDivide,
  Kp0, Kp1, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9, KpDelete,
};

// clang-format on

inline constexpr int kNamedKeyCount = static_cast<int>(NamedKey::KpDelete) + 1;

// A named key, or `Unknown` carrying the virtual-key code that has no name.
class HookKey {
 public:
  constexpr HookKey(NamedKey key) : named_(key), unknown_(false), code_(0) {}
  static constexpr HookKey Unknown(uint32_t code) { return HookKey(code); }

  constexpr bool is_unknown() const { return unknown_; }
  // Only meaningful when !is_unknown().
  constexpr NamedKey named() const { return named_; }
  // Only meaningful when is_unknown().
  constexpr uint32_t unknown_code() const { return code_; }

  friend constexpr bool operator==(const HookKey&, const HookKey&) = default;

 private:
  explicit constexpr HookKey(uint32_t code) : named_(NamedKey::Alt), unknown_(true), code_(code) {}

  NamedKey named_;
  bool unknown_;
  uint32_t code_;
};

}  // namespace nibblet
