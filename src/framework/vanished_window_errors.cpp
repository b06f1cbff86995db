#include "framework/vanished_window_errors.h"

// GDK's X11 header brings Xlib's error handler, events and error codes with it.
#include <gdk/gdkx.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "framework/main_thread.h"

namespace nibblet::framework {
namespace {

constexpr int kRenderBadPicture = 1;   // BadPicture, counted from RENDER's first error
constexpr int kRenderFreePicture = 7;  // X_RenderFreePicture

struct Filter {
  std::mutex lock;
  XErrorHandler next = nullptr;  // GDK's handler
  Display* display = nullptr;    // GDK's connection
  GdkDisplay* gdk_display = nullptr;
  RenderCodes render;
  std::set<XID> vanished;  // windows that another client destroyed
  std::set<XID> logged;    // windows whose ignored error is in the log
  bool picture_logged = false;
  VanishedWindowLog log;
};

// Never destroyed: an error can still come in while the process exits.
Filter& filter() {
  static auto* const instance = new Filter;
  return *instance;
}

std::string hex(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

// GDK's table of windows belongs to the main thread.
bool is_own_window(Filter& f, XID id) {
  return main_thread::is_current() && gdk_x11_window_lookup_for_display(f.gdk_display, id);
}

int on_x_error(Display* display, XErrorEvent* error) {
  Filter& f = filter();
  {
    std::lock_guard lock(f.lock);
    if (display == f.display) {
      XErrorFacts facts;
      facts.error_code = error->error_code;
      facts.request_code = error->request_code;
      facts.minor_code = error->minor_code;
      facts.about_own_window =
          f.vanished.count(error->resourceid) > 0 || is_own_window(f, error->resourceid);
      facts.a_window_vanished = !f.vanished.empty();
      const std::string request = std::to_string(error->request_code);
      switch (classify_x_error(facts, f.render)) {
        case VanishedWindowError::kWindow:
          f.vanished.insert(error->resourceid);
          if (f.logged.insert(error->resourceid).second && f.log) {
            f.log("x11: window " + hex(error->resourceid) +
                  " vanished (destroyed by another X client); ignoring its error " +
                  (error->error_code == BadWindow ? "BadWindow" : "BadDrawable") + " (request " +
                  request + ")");
          }
          return 0;
        case VanishedWindowError::kPicture:
          if (!f.picture_logged && f.log) {
            f.log("x11: picture " + hex(error->resourceid) +
                  " went with a vanished window; ignoring its error RenderBadPicture (request " +
                  request + "." + std::to_string(error->minor_code) + ")");
          }
          f.picture_logged = true;
          return 0;
        case VanishedWindowError::kNone:
          break;
      }
    }
  }
  return f.next ? f.next(display, error) : 0;
}

// Notes a window of the program that another client destroyed: GDK has not destroyed it itself.
// Its pictures are freed with it, which the freeing of them later runs into.
GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != DestroyNotify) return GDK_FILTER_CONTINUE;
  Filter& f = filter();
  const XID id = event->xdestroywindow.window;
  GdkWindow* window = gdk_x11_window_lookup_for_display(f.gdk_display, id);
  if (window && !gdk_window_is_destroyed(window)) {
    std::lock_guard lock(f.lock);
    f.vanished.insert(id);
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

VanishedWindowError classify_x_error(const XErrorFacts& error, const RenderCodes& render) {
  if (error.about_own_window &&
      (error.error_code == BadWindow || error.error_code == BadDrawable)) {
    return VanishedWindowError::kWindow;
  }
  const bool frees_missing_picture = render.major_opcode != 0 &&
                                     error.request_code == render.major_opcode &&
                                     error.minor_code == kRenderFreePicture &&
                                     error.error_code == render.first_error + kRenderBadPicture;
  if (frees_missing_picture && error.a_window_vanished) return VanishedWindowError::kPicture;
  return VanishedWindowError::kNone;
}

void tolerate_vanished_window_errors(VanishedWindowLog log) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  Filter& f = filter();
  std::lock_guard lock(f.lock);
  f.log = std::move(log);
  if (f.display) return;
  f.gdk_display = display;
  f.display = gdk_x11_display_get_xdisplay(display);
  int first_event = 0;
  if (!XQueryExtension(f.display, "RENDER", &f.render.major_opcode, &first_event,
                       &f.render.first_error)) {
    f.render = {};
  }
  gdk_window_add_filter(nullptr, on_x_event, nullptr);
  // GDK's error traps put GDK's handler in while they are pushed and this one back after.
  f.next = XSetErrorHandler(on_x_error);
}

}  // namespace nibblet::framework
