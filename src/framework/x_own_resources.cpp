#include "framework/x_own_resources.h"

#include <atomic>

namespace nibblet::framework {
namespace {

using AllocateId = XID (*)(Display*);

// Xlib.h's public view of the display names the id base and mask private3 and private4
// (resource_base and resource_mask in Xlibint.h); its allocator keeps its name.
auto* fields(Display* display) {
  return reinterpret_cast<_XPrivDisplay>(display);
}
XID id_mask(Display* display) {
  return fields(display)->private4;
}
XID id_base(Display* display) {
  return fields(display)->private3;
}

struct OwnIds {
  std::atomic<Display*> display{nullptr};
  AllocateId xlib_allocate = nullptr;
  std::atomic<XID> highest{0};  // within the resource mask
};

// Never destroyed: ids are still handed out while the process exits.
OwnIds& own_ids() {
  static auto* const instance = new OwnIds;
  return *instance;
}

// Xlib calls this for every new id (the XAllocID macro), with the display locked.
XID allocate_and_note(Display* display) {
  OwnIds& own = own_ids();
  const XID id = own.xlib_allocate(display);
  const XID counter = id & id_mask(display);
  XID highest = own.highest.load();
  while (counter > highest && !own.highest.compare_exchange_weak(highest, counter)) {
  }
  return id;
}

}  // namespace

void note_own_x_resources(Display* display) {
  OwnIds& own = own_ids();
  if (own.display.load()) return;
  XLockDisplay(display);
  own.xlib_allocate = fields(display)->resource_alloc;
  fields(display)->resource_alloc = allocate_and_note;
  XUnlockDisplay(display);
  own.display = display;
  // A pixmap asked for now has an id above every id handed out before.
  const Window root = DefaultRootWindow(display);
  XFreePixmap(display,
              XCreatePixmap(display, root, 1, 1, DefaultDepth(display, DefaultScreen(display))));
}

bool is_own_x_resource(Display* display, XID id) {
  OwnIds& own = own_ids();
  if (display != own.display.load()) return false;
  const XID counter = id & id_mask(display);
  return (id & ~id_mask(display)) == id_base(display) && counter != 0 &&
         counter <= own.highest.load();
}

}  // namespace nibblet::framework
