// X errors about one of the program's own windows that another X client destroyed (what a window
// manager's force-close does: XDestroyWindow on the toplevel). Requests that GTK, WebKit or cairo
// make on such a window before the destruction's notice arrives fail with BadWindow or BadDrawable,
// and freeing a picture that the server freed with the window fails with RENDER's BadPicture. A
// pixmap, graphics context or picture asked for on the gone window is never made, so the requests
// that use it fail as well. The same holds for every resource of the program's connection, whatever
// library made it (cairo's own unmapped window, its shared-memory pixmaps; x_own_resources.h): any
// client can destroy one. GDK's handler ends the program on any error it did not expect. These
// errors are dropped instead: GTK then gets the window's destroy notice and closes it as it closes
// a window the user closed. Every other X error keeps GDK's handling: an id outside the
// connection's id range (another client's window or picture, or none at all), whatever the request,
// and any other error code. The id is what every rule looks at first.
#pragma once

#include <functional>
#include <string_view>

namespace nibblet::framework {

using VanishedWindowLog = std::function<void(std::string_view line)>;

// Installs the filter in front of GDK's X error handler when the display is an X11 one (nothing
// otherwise), for good: also while one of GDK's error traps is pushed, when an error from a
// request made before the trap is the filter's to judge and one from the trap's own requests the
// trap's (x_error_front.h). Main thread, after GTK is up. Each ignored window error is logged once
// per window, as "x11: window 0x… vanished; ignoring its error BadDrawable (request 14)" (the
// window is gone; which client destroyed it, the program itself included, the error does not
// tell), the first ignored picture error once, and the first error about a resource that was never
// made once, as "x11: 0x… was never made (its window vanished); ignoring its error BadDrawable
// (request 139.4)".
void tolerate_vanished_window_errors(VanishedWindowLog log);

// What decides about one X error.
struct XErrorFacts {
  int error_code = 0;
  int request_code = 0;
  int minor_code = 0;
  bool about_own_window = false;    // the resource is one of GDK's windows, or a vanished one
  bool a_window_vanished = false;   // a window of the program is gone without GDK destroying it
  bool about_own_resource = false;  // the id is in the connection's id range (window, pixmap, …)
};

// The RENDER extension's major opcode and first error code on the display (0 without it).
struct RenderCodes {
  int major_opcode = 0;
  int first_error = 0;
};

enum class VanishedWindowError {
  kNone,     // not about a vanished window: GDK decides (and ends the program)
  kWindow,   // BadWindow or BadDrawable about one of the program's windows (GDK's, or another
             // window of its connection)
  kPicture,  // RENDER's FreePicture of a picture of the connection's that went with a vanished
             // window
  kUnmade,   // a missing drawable, pixmap, graphics context or picture of the program's own,
             // after one of its windows vanished: asked for on it, so never made
};

VanishedWindowError classify_x_error(const XErrorFacts& error, const RenderCodes& render);

}  // namespace nibblet::framework
