#include "framework/display_backend.h"

#include <cstdlib>
#include <string_view>

namespace nibblet::framework {

bool is_wayland_session(const char* wayland_display, const char* session_type) {
  if (wayland_display && *wayland_display) return true;
  return session_type && std::string_view(session_type) == "wayland";
}

std::optional<std::string> prefer_x11_display() {
  if (!is_wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"))) {
    return std::nullopt;
  }
  // Also the web process, which inherits it, then draws for an X11 window.
  setenv("GDK_BACKEND", "x11", 1);
  return std::string(kXWaylandNotice);
}

}  // namespace nibblet::framework
