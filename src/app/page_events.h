// The events the program sends to its pages, by name: the page side of the contract lives in
// ui/main.js (the pet window) and ui/settings.js (the settings window). The README lists each
// with its payload.
#pragma once

#include <string_view>

namespace nibblet {

// The activity state changed: {"state": "busy" | "daze" | "muyu"}, to the pet window.
inline constexpr std::string_view kStateEvent = "pet://state";
// The stored configuration changed: the whole record, to both windows.
inline constexpr std::string_view kConfigEvent = "pet://config";
// The program is about to end: {}, to the pet window, which hands over its uncounted inputs.
inline constexpr std::string_view kQuitEvent = "pet://quit";
// A key press anywhere on the desktop: {"key": name}, to the pet window.
inline constexpr std::string_view kKeyEvent = "pet://key";
// A mouse click anywhere on the desktop: {"button": "left"}, to the pet window.
inline constexpr std::string_view kClickEvent = "pet://click";
// The pointer relative to the pet window: {"dx", "dy", "inside", "rx", "ry"}, to the pet window.
inline constexpr std::string_view kMouseEvent = "pet://mouse";
// The input listener failed, or the session limits what it sees: {"message": text}.
inline constexpr std::string_view kListenerErrorEvent = "pet://listener-error";

}  // namespace nibblet
