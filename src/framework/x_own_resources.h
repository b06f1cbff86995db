// The X resources of the program's own connection: every id that its Xlib handed out (windows,
// pixmaps, graphics contexts, pictures, whatever library asked for them and through whichever
// function: XCreatePixmap, XShmCreatePixmap, XCreateWindow under cairo, …). Another client can
// destroy any of them, and one asked for on a drawable that is gone is never made; an id the
// connection never handed out is a genuine fault. Ids come from one counter per connection, so
// the highest one handed out so far tells them apart.
#pragma once

// GDK's X11 header brings Xlib's types with it.
#include <gdk/gdkx.h>

namespace nibblet::framework {

// Starts noting the ids `display` hands out (those handed out before count too). Main thread; once.
void note_own_x_resources(Display* display);

// Whether `id` is one that `display` handed out since, or before, note_own_x_resources. Callable
// while Xlib holds the display's lock (from its error procedures).
bool is_own_x_resource(Display* display, XID id);

}  // namespace nibblet::framework
