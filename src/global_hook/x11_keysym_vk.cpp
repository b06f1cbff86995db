#include "global_hook/x11_keysym_vk.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nibblet {
namespace {

// Keysym numbers (from the X protocol's keysym list).
constexpr uint32_t kKeypadFirst = 0xff80;  // KP_Space
constexpr uint32_t kKeypadLast = 0xffbd;   // KP_Equal
constexpr uint32_t kF1 = 0xffbe;
constexpr uint32_t kF24 = 0xffd5;
constexpr uint16_t kVkF1 = 0x70;

// Sorted by keysym for binary search.
constexpr std::pair<uint32_t, uint16_t> kKeysymVk[] = {
    {0x0020, 0x20},  // space
    {0x0027, 0xde},  // apostrophe -> VK_OEM_7
    {0x002c, 0xbc},  // comma -> VK_OEM_COMMA
    {0x002d, 0xbd},  // minus -> VK_OEM_MINUS
    {0x002e, 0xbe},  // period -> VK_OEM_PERIOD
    {0x002f, 0xbf},  // slash -> VK_OEM_2
    {0x003b, 0xba},  // semicolon -> VK_OEM_1
    {0x003d, 0xbb},  // equal -> VK_OEM_PLUS
    {0x005b, 0xdb},  // bracketleft -> VK_OEM_4
    {0x005c, 0xdc},  // backslash -> VK_OEM_5
    {0x005d, 0xdd},  // bracketright -> VK_OEM_6
    {0x0060, 0xc0},  // grave -> VK_OEM_3
    {0xfe03, 0xa5},  // ISO_Level3_Shift (AltGr) -> VK_RMENU
    {0xfe20, 0x09},  // ISO_Left_Tab (Shift+Tab) -> VK_TAB
    {0xff08, 0x08},  // BackSpace
    {0xff09, 0x09},  // Tab
    {0xff0b, 0x0c},  // Clear
    {0xff0d, 0x0d},  // Return
    {0xff13, 0x13},  // Pause
    {0xff14, 0x91},  // Scroll_Lock
    {0xff15, 0x2c},  // Sys_Req (Alt+Print) -> VK_SNAPSHOT
    {0xff1b, 0x1b},  // Escape
    {0xff21, 0x19},  // Kanji -> VK_KANJI
    {0xff22, 0x1d},  // Muhenkan -> VK_NONCONVERT
    {0xff23, 0x1c},  // Henkan -> VK_CONVERT
    {0xff31, 0x15},  // Hangul -> VK_HANGUL
    {0xff34, 0x19},  // Hangul_Hanja -> VK_HANJA
    {0xff50, 0x24},  // Home
    {0xff51, 0x25},  // Left
    {0xff52, 0x26},  // Up
    {0xff53, 0x27},  // Right
    {0xff54, 0x28},  // Down
    {0xff55, 0x21},  // Prior -> VK_PRIOR
    {0xff56, 0x22},  // Next -> VK_NEXT
    {0xff57, 0x23},  // End
    {0xff58, 0x0c},  // Begin -> VK_CLEAR
    {0xff60, 0x29},  // Select
    {0xff61, 0x2c},  // Print -> VK_SNAPSHOT
    {0xff62, 0x2b},  // Execute
    {0xff63, 0x2d},  // Insert
    {0xff67, 0x5d},  // Menu -> VK_APPS
    {0xff6a, 0x2f},  // Help
    {0xff6b, 0x03},  // Break (Ctrl+Pause) -> VK_CANCEL
    {0xff7e, 0xa5},  // Mode_switch (AltGr on some layouts) -> VK_RMENU
    {0xff7f, 0x90},  // Num_Lock
    {0xff80, 0x20},  // KP_Space
    {0xff89, 0x09},  // KP_Tab
    {0xff8d, 0x0d},  // KP_Enter -> VK_RETURN, like the main Enter key
    {0xff95, 0x24},  // KP_Home
    {0xff96, 0x25},  // KP_Left
    {0xff97, 0x26},  // KP_Up
    {0xff98, 0x27},  // KP_Right
    {0xff99, 0x28},  // KP_Down
    {0xff9a, 0x21},  // KP_Prior
    {0xff9b, 0x22},  // KP_Next
    {0xff9c, 0x23},  // KP_End
    {0xff9d, 0x0c},  // KP_Begin (keypad 5 without Num Lock) -> VK_CLEAR
    {0xff9e, 0x2d},  // KP_Insert
    {0xff9f, 0x2e},  // KP_Delete -> VK_DELETE
    {0xffaa, 0x6a},  // KP_Multiply
    {0xffab, 0x6b},  // KP_Add
    // The decimal key of keypads that print a comma: Windows still calls it VK_DECIMAL.
    {0xffac, 0x6e},      // KP_Separator
    {0xffad, 0x6d},      // KP_Subtract
    {0xffae, 0x6e},      // KP_Decimal
    {0xffaf, 0x6f},      // KP_Divide
    {0xffe1, 0xa0},      // Shift_L
    {0xffe2, 0xa1},      // Shift_R
    {0xffe3, 0xa2},      // Control_L
    {0xffe4, 0xa3},      // Control_R
    {0xffe5, 0x14},      // Caps_Lock
    {0xffe6, 0x14},      // Shift_Lock
    {0xffe7, 0xa4},      // Meta_L (Shift+Alt on pc layouts)
    {0xffe8, 0xa5},      // Meta_R
    {0xffe9, 0xa4},      // Alt_L -> VK_LMENU
    {0xffea, 0xa5},      // Alt_R -> VK_RMENU
    {0xffeb, 0x5b},      // Super_L -> VK_LWIN
    {0xffec, 0x5c},      // Super_R -> VK_RWIN
    {0xffff, 0x2e},      // Delete
    {0x1008ff11, 0xae},  // XF86AudioLowerVolume
    {0x1008ff12, 0xad},  // XF86AudioMute
    {0x1008ff13, 0xaf},  // XF86AudioRaiseVolume
    {0x1008ff14, 0xb3},  // XF86AudioPlay -> VK_MEDIA_PLAY_PAUSE
    {0x1008ff15, 0xb2},  // XF86AudioStop
    {0x1008ff16, 0xb1},  // XF86AudioPrev
    {0x1008ff17, 0xb0},  // XF86AudioNext
    {0x1008ff18, 0xac},  // XF86HomePage
    {0x1008ff19, 0xb4},  // XF86Mail
    {0x1008ff1b, 0xaa},  // XF86Search
    {0x1008ff1d, 0xb7},  // XF86Calculator -> VK_LAUNCH_APP2
    {0x1008ff26, 0xa6},  // XF86Back
    {0x1008ff27, 0xa7},  // XF86Forward
    {0x1008ff28, 0xa9},  // XF86Stop
    {0x1008ff2f, 0x5f},  // XF86Sleep
    {0x1008ff30, 0xab},  // XF86Favorites
    {0x1008ff32, 0xb5},  // XF86AudioMedia -> VK_LAUNCH_MEDIA_SELECT
    {0x1008ff33, 0xb6},  // XF86MyComputer -> VK_LAUNCH_APP1
    {0x1008ff73, 0xa8},  // XF86Reload -> VK_BROWSER_REFRESH
};

constexpr bool sorted_by_keysym() {
  for (size_t i = 1; i < std::size(kKeysymVk); ++i) {
    if (kKeysymVk[i - 1].first >= kKeysymVk[i].first) return false;
  }
  return true;
}
static_assert(sorted_by_keysym());

// The US layout by key position.
constexpr std::pair<std::string_view, uint16_t> kPositionVk[] = {
    {"TLDE", 0xc0}, {"AE01", '1'},  {"AE02", '2'},  {"AE03", '3'},  {"AE04", '4'},  {"AE05", '5'},
    {"AE06", '6'},  {"AE07", '7'},  {"AE08", '8'},  {"AE09", '9'},  {"AE10", '0'},  {"AE11", 0xbd},
    {"AE12", 0xbb}, {"BKSP", 0x08}, {"TAB", 0x09},  {"AD01", 'Q'},  {"AD02", 'W'},  {"AD03", 'E'},
    {"AD04", 'R'},  {"AD05", 'T'},  {"AD06", 'Y'},  {"AD07", 'U'},  {"AD08", 'I'},  {"AD09", 'O'},
    {"AD10", 'P'},  {"AD11", 0xdb}, {"AD12", 0xdd}, {"BKSL", 0xdc}, {"CAPS", 0x14}, {"AC01", 'A'},
    {"AC02", 'S'},  {"AC03", 'D'},  {"AC04", 'F'},  {"AC05", 'G'},  {"AC06", 'H'},  {"AC07", 'J'},
    {"AC08", 'K'},  {"AC09", 'L'},  {"AC10", 0xba}, {"AC11", 0xde}, {"RTRN", 0x0d}, {"LFSH", 0xa0},
    {"LSGT", 0xe2}, {"AB01", 'Z'},  {"AB02", 'X'},  {"AB03", 'C'},  {"AB04", 'V'},  {"AB05", 'B'},
    {"AB06", 'N'},  {"AB07", 'M'},  {"AB08", 0xbc}, {"AB09", 0xbe}, {"AB10", 0xbf}, {"RTSH", 0xa1},
    {"LCTL", 0xa2}, {"LWIN", 0x5b}, {"LALT", 0xa4}, {"SPCE", 0x20}, {"RALT", 0xa5}, {"RWIN", 0x5c},
    {"COMP", 0x5d}, {"MENU", 0x5d}, {"RCTL", 0xa3}, {"ESC", 0x1b},  {"PRSC", 0x2c}, {"SCLK", 0x91},
    {"PAUS", 0x13}, {"INS", 0x2d},  {"HOME", 0x24}, {"PGUP", 0x21}, {"DELE", 0x2e}, {"END", 0x23},
    {"PGDN", 0x22}, {"UP", 0x26},   {"LEFT", 0x25}, {"DOWN", 0x28}, {"RGHT", 0x27}, {"NMLK", 0x90},
    {"KPDV", 0x6f}, {"KPMU", 0x6a}, {"KPSU", 0x6d}, {"KPAD", 0x6b}, {"KPEN", 0x0d}, {"KPDL", 0x6e},
    {"KP0", 0x60},  {"KP1", 0x61},  {"KP2", 0x62},  {"KP3", 0x63},  {"KP4", 0x64},  {"KP5", 0x65},
    {"KP6", 0x66},  {"KP7", 0x67},  {"KP8", 0x68},  {"KP9", 0x69},
};

bool is_keypad_keysym(uint32_t keysym) {
  return keysym >= kKeypadFirst && keysym <= kKeypadLast;
}

// Levels 1 and 2 only: a key's third and later levels (AltGr symbols) say nothing about its name.
uint16_t first_named_level(std::span<const uint32_t> levels) {
  for (size_t level = 0; level < std::min<size_t>(levels.size(), 2); ++level) {
    if (uint16_t vk = keysym_to_vk(levels[level])) return vk;
  }
  return 0;
}

}  // namespace

uint16_t keysym_to_vk(uint32_t keysym) {
  if (keysym >= '0' && keysym <= '9') return static_cast<uint16_t>(keysym);
  if (keysym >= 'A' && keysym <= 'Z') return static_cast<uint16_t>(keysym);
  if (keysym >= 'a' && keysym <= 'z') return static_cast<uint16_t>(keysym - 'a' + 'A');
  if (keysym >= 0xffb0 && keysym <= 0xffb9) return static_cast<uint16_t>(0x60 + keysym - 0xffb0);
  if (keysym >= kF1 && keysym <= kF24) return static_cast<uint16_t>(kVkF1 + keysym - kF1);
  auto it = std::lower_bound(std::begin(kKeysymVk), std::end(kKeysymVk), keysym,
                             [](const auto& entry, uint32_t sym) { return entry.first < sym; });
  if (it != std::end(kKeysymVk) && it->first == keysym) return it->second;
  return 0;
}

uint16_t key_position_to_vk(std::string_view xkb_key_name) {
  for (const auto& [name, vk] : kPositionVk) {
    if (name == xkb_key_name) return vk;
  }
  return 0;
}

uint16_t virtual_key_for_press(const KeyPressSymbols& press) {
  if (is_keypad_keysym(press.keysym_in_state)) {
    if (uint16_t vk = keysym_to_vk(press.keysym_in_state)) return vk;
  }
  if (uint16_t vk = first_named_level(press.active_group_levels)) return vk;
  if (uint16_t vk = first_named_level(press.first_group_levels)) return vk;
  return key_position_to_vk(press.position);
}

}  // namespace nibblet
