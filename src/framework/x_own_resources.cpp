#include "framework/x_own_resources.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

namespace nibblet::framework {

XIdRange x_id_range(Display* display) {
  const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(display));
  if (!setup) return {};
  return {setup->resource_id_base, setup->resource_id_mask};
}

}  // namespace nibblet::framework
