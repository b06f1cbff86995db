// The X resources of the program's own connection. The server hands each connection a range of
// ids at setup (a base and a mask), and every id that any library asks for on the connection comes
// from it: Xlib's (windows, pixmaps, graphics contexts, pictures, through XCreatePixmap,
// XShmCreatePixmap, XCreateWindow under cairo, …) and those that xcb hands out on the same
// connection alike. Another client can destroy any of them, and one asked for on a drawable that is
// gone is never made. An id outside the range belongs to another client (or to none): an error
// about it is a genuine fault. The range is read from the connection's setup, so nothing has to
// watch the ids as they are handed out.
#pragma once

// GDK's X11 header brings Xlib's types with it.
#include <gdk/gdkx.h>

namespace nibblet::framework {

// The ids a connection may hand out: those whose bits outside `mask` equal `base`.
struct XIdRange {
  XID base = 0;
  XID mask = 0;

  bool contains(XID id) const { return mask != 0 && (id & ~mask) == base; }
};

// The id range of `display`'s connection, as its setup gives it.
XIdRange x_id_range(Display* display);

}  // namespace nibblet::framework
