// The display the program runs on. The pet places its window, keeps it above the others and reads
// global input through X11; a Wayland session gives a native Wayland client none of that, so there
// GTK runs on XWayland, the X server that Wayland desktops provide for X11 programs.
#pragma once

#include <optional>
#include <string>

namespace nibblet::framework {

// What the user learns, on a Wayland session, about the input the program sees there.
inline constexpr const char* kXWaylandNotice =
    "Wayland 会话：程序运行在 XWayland 上，只能看到 X11 程序窗口里的按键和点击"
    "（鼠标移动也只在 X11 窗口上方），原生 Wayland 程序里的键鼠输入看不到。";

// A Wayland session: WAYLAND_DISPLAY is set and not empty, or XDG_SESSION_TYPE is "wayland".
// Either argument may be null (the variable is not set).
bool is_wayland_session(const char* wayland_display, const char* session_type);

// Before GTK starts: on a Wayland session, asks GTK for its X11 back end (GDK_BACKEND=x11, also
// over a value that names another back end first) and answers the notice for the user.
std::optional<std::string> prefer_x11_display();

}  // namespace nibblet::framework
