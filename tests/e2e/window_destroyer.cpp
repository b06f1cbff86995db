// Another X client that destroys the program's windows the moment they are mapped, for the
// end-to-end tests (what a window manager's force-close does, at the worst time):
//   window_destroyer titled TITLE   each top-level window titled TITLE (_NET_WM_NAME)
//   window_destroyer tray           owns the system tray; each icon that docks is embedded, mapped
//                                   and destroyed once it is mapped
//   window_destroyer all-but WINDOW every other top-level window of WINDOW's client: those there
//   now
//                                   and each that is mapped later
//   window_destroyer unnamed WINDOW the top-level windows of WINDOW's client that GTK did not make
//                                   (it names each of its own, WM_CLASS), such as cairo's unmapped
//                                   one, and ends ("done")
// It prints "ready" once it listens and "destroyed 0x…" for each window, and runs until ended.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// After the standard headers: Xlibint.h (for the resource id mask) defines min and max as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>

namespace {

// Its own requests about a window that went meanwhile fail: that is expected here.
int ignore_errors(Display*, XErrorEvent*) {
  return 0;
}

void say(const char* what, Window window = 0) {
  if (window) {
    std::printf("%s 0x%lx\n", what, window);
  } else {
    std::printf("%s\n", what);
  }
  std::fflush(stdout);
}

void destroy(Display* display, Window window) {
  XDestroyWindow(display, window);
  XFlush(display);
  say("destroyed", window);
}

// Sends a 32-bit client message of `type` to `window`.
void send_client_message(Display* display, Window window, Atom type, long mask,
                         const std::array<long, 5>& data) {
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = type;
  message.xclient.format = 32;
  for (size_t i = 0; i < data.size(); ++i) message.xclient.data.l[i] = data[i];
  XSendEvent(display, window, False, mask, &message);
}

std::string title_of(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  std::string title;
  if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

[[noreturn]] void destroy_titled(Display* display, const std::string& title) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  say("ready");
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && title_of(display, event.xmap.window) == title) {
      destroy(display, event.xmap.window);
    }
  }
}

// A system tray as the XEmbed tray protocol has it: owner of _NET_SYSTEM_TRAY_S<screen>, it
// takes each icon that asks to dock into a window of its own.
[[noreturn]] void destroy_tray_icons(Display* display) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const std::string selection_name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  const Atom selection = XInternAtom(display, selection_name.c_str(), False);
  const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom orientation = XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False);
  const Atom manager = XInternAtom(display, "MANAGER", False);
  const Atom xembed = XInternAtom(display, "_XEMBED", False);
  constexpr long kRequestDock = 0;
  constexpr long kEmbeddedNotify = 0;
  constexpr long kXembedVersion = 0;

  const Window tray = XCreateSimpleWindow(display, root, 0, 0, 200, 32, 0, 0, 0);
  const long horizontal = 0;
  XChangeProperty(display, tray, orientation, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&horizontal), 1);
  XSelectInput(display, tray, SubstructureNotifyMask);
  XMapWindow(display, tray);
  XSetSelectionOwner(display, selection, tray, CurrentTime);
  send_client_message(display, root, manager, StructureNotifyMask,
                      {CurrentTime, static_cast<long>(selection), static_cast<long>(tray), 0, 0});
  XSync(display, False);
  say("ready");

  std::set<Window> docked;
  int slot = 0;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.message_type == opcode &&
        event.xclient.data.l[1] == kRequestDock) {
      const auto icon = static_cast<Window>(event.xclient.data.l[2]);
      docked.insert(icon);
      XReparentWindow(display, icon, tray, 32 * (slot++ % 6), 0);
      send_client_message(
          display, icon, xembed, NoEventMask,
          {CurrentTime, kEmbeddedNotify, 0, static_cast<long>(tray), kXembedVersion});
      XMapWindow(display, icon);
      XFlush(display);
    } else if (event.type == MapNotify && docked.erase(event.xmap.window)) {
      destroy(display, event.xmap.window);
    }
  }
}

// Resource ids carry their client in the bits above the resource mask.
bool same_client(Display* display, Window window, Window other) {
  const XID mask = display->resource_mask;
  return (window & ~mask) == (other & ~mask);
}

// The top-level windows there now.
std::vector<Window> top_level_windows(Display* display) {
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> windows;
  if (XQueryTree(display, DefaultRootWindow(display), &root_back, &parent, &children, &count)) {
    windows.assign(children, children + count);
    if (children) XFree(children);
  }
  return windows;
}

[[noreturn]] void destroy_all_but(Display* display, Window kept) {
  const auto destroyed_here = [&](Window window) {
    return window != kept && same_client(display, window, kept);
  };
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  for (const Window window : top_level_windows(display)) {
    if (destroyed_here(window)) destroy(display, window);
  }
  say("ready");
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && destroyed_here(event.xmap.window)) {
      destroy(display, event.xmap.window);
    }
  }
}

void destroy_unnamed(Display* display, Window client) {
  const auto named = [&](Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
  };
  say("ready");
  for (const Window window : top_level_windows(display)) {
    if (same_client(display, window, client) && !named(window)) destroy(display, window);
  }
  XSync(display, False);
  say("done");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool usable = (mode == "titled" && argc == 3) || (mode == "tray" && argc == 2) ||
                      ((mode == "all-but" || mode == "unnamed") && argc == 3);
  if (!usable) {
    std::fprintf(stderr,
                 "usage: window_destroyer titled TITLE | tray | all-but WINDOW | unnamed WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_destroyer: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  if (mode == "titled") destroy_titled(display, argv[2]);
  if (mode == "tray") destroy_tray_icons(display);
  const Window window = std::strtoul(argv[2], nullptr, 0);
  if (mode == "unnamed") {
    destroy_unnamed(display, window);
    return 0;
  }
  destroy_all_but(display, window);
}
