// The Xlib headers of the X11 hook back end, included only through this file. Xlib defines
// `Status` as a macro for int, which would rename the program's own Status wherever it is used
// after Xlib, and `None` and `Bool`, which break GoogleTest's names the same way. The macros go
// here, so the order of includes does not matter. Xlib's own functions keep their declarations;
// their status results are plain ints (XStatus).
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XKBstr.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#undef Status
#undef None
#undef Bool

namespace nibblet::x11 {

using XStatus = int;

}  // namespace nibblet::x11
