#include "framework/x_resources_made.h"

#include <dlfcn.h>

#include <array>
#include <mutex>

namespace nibblet::framework {
namespace {

struct Made {
  Display* display = nullptr;
  unsigned long serial = 0;
  XID resource = 0;
};

// A ring of the latest requests that made a resource: an error comes back within a few round
// trips, long before thousands of such requests follow.
struct MadeLog {
  std::mutex lock;
  std::array<Made, 4096> ring{};
  size_t next = 0;
};

// Never destroyed: drawing goes on while the process exits.
MadeLog& made_log() {
  static auto* const instance = new MadeLog;
  return *instance;
}

// Records what the request just queued on `display` makes.
void note_made(Display* display, XID resource) {
  MadeLog& log = made_log();
  std::lock_guard lock(log.lock);
  log.ring[log.next] = {display, XNextRequest(display) - 1, resource};
  log.next = (log.next + 1) % log.ring.size();
}

// The library's own function that the program's stands in front of.
template <typename Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

std::optional<XID> resource_made_by(Display* display, unsigned long serial) {
  MadeLog& log = made_log();
  std::lock_guard lock(log.lock);
  for (const Made& made : log.ring) {
    if (made.display == display && made.serial == serial && made.resource) return made.resource;
  }
  return std::nullopt;
}

}  // namespace nibblet::framework

using nibblet::framework::next_definition;
using nibblet::framework::note_made;

extern "C" Pixmap XCreatePixmap(Display* display, Drawable drawable, unsigned int width,
                                unsigned int height, unsigned int depth) {
  using Function = Pixmap (*)(Display*, Drawable, unsigned int, unsigned int, unsigned int);
  static const auto make = next_definition<Function>("XCreatePixmap");
  const Pixmap pixmap = make(display, drawable, width, height, depth);
  note_made(display, pixmap);
  return pixmap;
}

extern "C" GC XCreateGC(Display* display, Drawable drawable, unsigned long mask,
                        XGCValues* values) {
  using Function = GC (*)(Display*, Drawable, unsigned long, XGCValues*);
  static const auto make = next_definition<Function>("XCreateGC");
  GC context = make(display, drawable, mask, values);
  if (context) note_made(display, XGContextFromGC(context));
  return context;
}

// Xrender.h is not included: its types only pass through.
extern "C" XID XRenderCreatePicture(Display* display, Drawable drawable, const void* format,
                                    unsigned long mask, const void* attributes) {
  using Function = XID (*)(Display*, Drawable, const void*, unsigned long, const void*);
  static const auto make = next_definition<Function>("XRenderCreatePicture");
  const XID picture = make(display, drawable, format, mask, attributes);
  note_made(display, picture);
  return picture;
}
