#include "framework/own_resource_errors.h"

// GDK's X11 header brings Xlib's error handler, events and error codes with it.
#include <gdk/gdkx.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "framework/main_thread.h"
#include "framework/x_error_front.h"
#include "framework/x_own_resources.h"

namespace nibblet::framework {
namespace {

constexpr int kRenderBadPicture = 1;   // BadPicture, counted from RENDER's first error
constexpr int kRenderFreePicture = 7;  // X_RenderFreePicture

// Every log line says both: the error does not tell a resource that is gone from one never made.
constexpr char kIgnoring[] =
    " of this program's X connection is gone or was never made; ignoring its error ";
// The end of a line logged only for the first error of its kind.
constexpr char kLaterUnlogged[] = "; later errors like it are ignored without a log line";

struct Filter {
  std::mutex lock;
  Display* display = nullptr;  // GDK's connection
  GdkDisplay* gdk_display = nullptr;
  XIdRange own_ids;  // the ids the connection hands out
  RenderCodes render;
  std::set<XID> gone_windows;  // windows of the connection known to be gone
  std::set<XID> logged;        // ids whose ignored window error is in the log
  bool picture_logged = false;
  bool other_logged = false;
  OwnResourceErrorLog log;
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
GdkWindow* gdk_window_of(Filter& f, XID id) {
  return main_thread::is_current() ? gdk_x11_window_lookup_for_display(f.gdk_display, id) : nullptr;
}

bool is_own_window(Filter& f, XID id) {
  return gdk_window_of(f, id) != nullptr;
}

std::string error_name(const Filter& f, int code) {
  if (code == BadWindow) return "BadWindow";
  if (code == BadDrawable) return "BadDrawable";
  if (code == BadPixmap) return "BadPixmap";
  if (code == BadGC) return "BadGC";
  if (f.render.major_opcode != 0 && code == f.render.first_error + kRenderBadPicture) {
    return "RenderBadPicture";
  }
  return std::to_string(code);
}

std::string request_name(const XErrorEvent& error) {
  std::string name = std::to_string(error.request_code);
  if (error.request_code >= 128) name += "." + std::to_string(error.minor_code);
  return name;
}

// Whether the filter drops the error (logging it as the header says). An error that a GDK trap or
// another library's handler opened a span for (`spanned`) is theirs, yet it still tells that a
// window of the connection is gone.
bool drop(Filter& f, const XErrorEvent& error, bool spanned) {
  XErrorFacts facts;
  facts.error_code = error.error_code;
  facts.request_code = error.request_code;
  facts.minor_code = error.minor_code;
  facts.about_known_window =
      f.gone_windows.count(error.resourceid) > 0 || is_own_window(f, error.resourceid);
  facts.own_window_gone = !f.gone_windows.empty();
  facts.about_own_resource = f.own_ids.contains(error.resourceid);
  const OwnResourceError verdict = classify_x_error(facts, f.render);
  if (spanned) {
    // GDK traps its own requests about windows it destroyed itself: no sign of one destroyed
    // behind its back.
    GdkWindow* window = gdk_window_of(f, error.resourceid);
    if (verdict == OwnResourceError::kWindow && !(window && gdk_window_is_destroyed(window))) {
      f.gone_windows.insert(error.resourceid);
    }
    return false;
  }
  if (verdict == OwnResourceError::kWindow) f.gone_windows.insert(error.resourceid);
  switch (verdict) {
    case OwnResourceError::kWindow:
      if (f.logged.insert(error.resourceid).second && f.log) {
        f.log("x11: " + hex(error.resourceid) + kIgnoring + error_name(f, error.error_code) +
              " (request " + std::to_string(error.request_code) + ")");
      }
      return true;
    case OwnResourceError::kOtherResource:
      if (!f.other_logged && f.log) {
        f.log("x11: " + hex(error.resourceid) + kIgnoring + error_name(f, error.error_code) +
              " (request " + request_name(error) + ")" + kLaterUnlogged);
      }
      f.other_logged = true;
      return true;
    case OwnResourceError::kFreePicture:
      if (!f.picture_logged && f.log) {
        f.log("x11: picture " + hex(error.resourceid) + kIgnoring + "RenderBadPicture (request " +
              request_name(error) + ")" + kLaterUnlogged);
      }
      f.picture_logged = true;
      return true;
    case OwnResourceError::kNone:
      return false;
  }
  return false;
}

int on_x_error(Display* display, XErrorEvent* error) {
  Filter& f = filter();
  const XErrorHandoff next = x_error_handoff(display, *error);
  // An error from a request that a GDK trap was pushed for is the trap's, whatever the window.
  if (display == f.display) {
    std::lock_guard lock(f.lock);
    if (drop(f, *error, next.spanned)) return 0;
  }
  return next.handler ? next.handler(display, error) : 0;
}

// The window and the native windows inside it, which the server destroyed with it: GDK forgets
// them all when it handles the window's destroy notice, and may not get one for each. GDK also
// keeps windows of other clients in its table (the root window, a tray's): those are not the
// program's to lose.
void note_gone(Filter& f, GdkWindow* window) {
  // Only a native window has an id: asked for that of another, GDK would make it native.
  if (gdk_window_has_native(window)) {
    const XID id = gdk_x11_window_get_xid(window);
    if (f.own_ids.contains(id)) f.gone_windows.insert(id);
  }
  for (GList* child = gdk_window_peek_children(window); child; child = child->next) {
    note_gone(f, GDK_WINDOW(child->data));
  }
}

// Notes a window of the program that is gone while GDK has not destroyed it (another client did).
// Its pictures are freed with it, which the freeing of them later runs into.
GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != DestroyNotify) return GDK_FILTER_CONTINUE;
  Filter& f = filter();
  GdkWindow* window =
      gdk_x11_window_lookup_for_display(f.gdk_display, event->xdestroywindow.window);
  if (window && !gdk_window_is_destroyed(window)) {
    std::lock_guard lock(f.lock);
    note_gone(f, window);
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

OwnResourceError classify_x_error(const XErrorFacts& error, const RenderCodes& render) {
  // Whatever the error, one about an id the connection cannot have handed out is a fault.
  if (!error.about_own_resource) return OwnResourceError::kNone;
  const bool window_gone = error.error_code == BadWindow || error.error_code == BadDrawable;
  if (error.about_known_window && window_gone) return OwnResourceError::kWindow;
  const bool bad_picture =
      render.major_opcode != 0 && error.error_code == render.first_error + kRenderBadPicture;
  const bool frees_missing_picture = bad_picture && error.request_code == render.major_opcode &&
                                     error.minor_code == kRenderFreePicture;
  if (frees_missing_picture && error.own_window_gone) return OwnResourceError::kFreePicture;
  const bool resource_gone =
      window_gone || error.error_code == BadPixmap || error.error_code == BadGC || bad_picture;
  // Once a window is gone, what was asked for on it (or on what was asked for on it) is missing.
  if (resource_gone && error.own_window_gone && error.error_code != BadWindow) {
    return OwnResourceError::kOtherResource;
  }
  // A window of the connection that GDK does not know, such as cairo's own.
  if (window_gone) return OwnResourceError::kWindow;
  return OwnResourceError::kNone;
}

void tolerate_own_resource_errors(OwnResourceErrorLog log) {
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
  f.own_ids = x_id_range(f.display);
  gdk_window_add_filter(nullptr, on_x_event, nullptr);
  // In front of GDK's handler, and of the one its error traps put in while they are pushed.
  keep_in_front_of_x_error_handlers(f.display, on_x_error);
}

}  // namespace nibblet::framework
