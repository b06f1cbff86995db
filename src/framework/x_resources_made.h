// The pixmaps, graphics contexts and RENDER pictures the program asks the X server to make on a
// drawable, remembered by the serial of the request that makes each (for the latest few thousand
// requests). When such a request fails because its drawable has gone (a window that another
// client destroyed), the resource never comes to be, and every later request that uses it fails
// too: knowing which resource the failed request was to make lets those errors be told apart.
// The program's XCreatePixmap, XCreateGC and XRenderCreatePicture stand in front of the libraries'
// (the executable exports them, see the framework's link options) and note what each made.
#pragma once

#include <optional>

// GDK's X11 header brings Xlib's types with it.
#include <gdk/gdkx.h>

namespace nibblet::framework {

// The resource that the request with this serial on this display was to make, while remembered.
std::optional<XID> resource_made_by(Display* display, unsigned long serial);

}  // namespace nibblet::framework
