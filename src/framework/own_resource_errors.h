// X errors about a resource of the program's own X connection that is gone or was never made.
// Another X client can destroy any window of the connection (a window manager's force-close does
// XDestroyWindow on the toplevel), whichever library made it (cairo's own unmapped window too;
// x_own_resources.h), and a pixmap, graphics context or picture asked for on a gone window is
// never made. The requests that GTK, WebKit or cairo still make about such a resource fail: with
// BadWindow or BadDrawable about the window, RENDER's BadPicture when a picture freed with the
// window is freed again, and BadDrawable, BadPixmap, BadGC or BadPicture about what was never
// made. GDK's handler ends the program on any error it did not expect. These errors are dropped
// instead: GTK then gets the window's destroy notice and closes it as it closes a window the user
// closed.
//
// Dropped are BadWindow and BadDrawable about any id in the connection's id range, also while no
// window is known to be gone, and, once one is, BadPixmap, BadGC and BadPicture about such an id
// too. An id of the range that was never handed out looks the same as one that was: telling them
// apart would mean watching Xlib's id allocator, which hides the display from EGL. Every other X
// error keeps GDK's handling: one about an id outside the range (another client's window or
// picture, or none at all), whatever the request, and any other error code. The id is what every
// rule looks at first.
#pragma once

#include <functional>
#include <string_view>

namespace nibblet::framework {

using OwnResourceErrorLog = std::function<void(std::string_view line)>;

// Installs the filter in front of GDK's X error handler when the display is an X11 one (nothing
// otherwise), for good: also while one of GDK's error traps is pushed, when an error from a
// request made before the trap is the filter's to judge and one from the trap's own requests the
// trap's (x_error_front.h). Main thread, after GTK is up. A dropped kWindow error is logged once
// per id, as "x11: 0x… of this program's X connection is gone or was never made; ignoring its
// error BadDrawable (request 14)" (which client destroyed it, the program itself included, the
// error does not tell); the first kFreePicture and the first kOtherResource error are logged once
// each, the same way ("x11: picture 0x… of …" for the former) with "; later errors like it are
// ignored without a log line" after the request.
void tolerate_own_resource_errors(OwnResourceErrorLog log);

// What decides about one X error.
struct XErrorFacts {
  int error_code = 0;
  int request_code = 0;
  int minor_code = 0;
  bool about_known_window = false;  // the id is a window in GDK's table, or one found gone before
  bool own_window_gone = false;     // a window of the connection is known to be gone
  bool about_own_resource = false;  // the id is in the connection's id range (window, pixmap, …)
};

// The RENDER extension's major opcode and first error code on the display (0 without it).
struct RenderCodes {
  int major_opcode = 0;
  int first_error = 0;
};

enum class OwnResourceError {
  kNone,           // not dropped: GDK decides (and ends the program)
  kWindow,         // BadWindow or BadDrawable about an id of the connection, taken for a window:
                   // one in GDK's table or found gone before, any other with BadWindow, and any
                   // other with BadDrawable while no window of the connection is gone
  kFreePicture,    // RENDER's FreePicture about a picture of the connection, once a window of it
                   // is gone (the picture went with it)
  kOtherResource,  // BadDrawable, BadPixmap, BadGC or BadPicture about any other id of the
                   // connection, once a window of it is gone (most likely asked for on that one)
};

OwnResourceError classify_x_error(const XErrorFacts& error, const RenderCodes& render);

}  // namespace nibblet::framework
