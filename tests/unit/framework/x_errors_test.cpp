// The X error filter against a real X server and GDK's own error traps. Each case runs in a child
// process of its own (a fatal X error ends the process): it opens GDK, installs the filter, makes
// windows that another connection then destroys (a GDK window, and a plain one on GDK's connection
// as cairo makes), and sends requests about them with or without a GDK error trap around the round
// trip that reads their errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/main_thread.h"
#include "framework/own_resource_errors.h"

// After GoogleTest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xcb.h>

namespace nibblet::framework {
namespace {

struct Scene {
  GdkDisplay* gdk = nullptr;
  Display* display = nullptr;
  Window own = 0;         // a window of this program, destroyed by another client
  Window own_plain = 0;   // one made on GDK's connection without GDK, destroyed by another client
  Window foreign = 0;     // a window of another client, destroyed by that client
  XID below_own_ids = 0;  // an id just below the connection's range: another client's, or none
};

// GDK up, the filter installed (its log on stderr), the windows made and destroyed. Nothing is
// read from GDK's connection yet: the destruction's notice is still unread.
Scene set_up() {
  // No settings daemon or session bus started for the child: one that outlived it would hold the
  // death test's pipe open.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  if (!gtk_init_check(nullptr, nullptr)) std::exit(90);
  main_thread::bind_current();
  tolerate_own_resource_errors([](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  Scene scene;
  scene.gdk = gdk_display_get_default();
  scene.display = gdk_x11_display_get_xdisplay(scene.gdk);
  GdkWindowAttr attributes{};
  attributes.width = 40;
  attributes.height = 40;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.window_type = GDK_WINDOW_TOPLEVEL;
  GdkWindow* window = gdk_window_new(nullptr, &attributes, 0);
  scene.own = gdk_x11_window_get_xid(window);
  scene.own_plain =
      XCreateSimpleWindow(scene.display, DefaultRootWindow(scene.display), 0, 0, 1, 1, 0, 0, 0);
  XSync(scene.display, False);
  Display* other = XOpenDisplay(nullptr);
  if (!other) std::exit(91);
  scene.foreign = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(other, scene.own);
  XDestroyWindow(other, scene.own_plain);
  XDestroyWindow(other, scene.foreign);
  XSync(other, False);
  XCloseDisplay(other);
  scene.below_own_ids = xcb_get_setup(XGetXCBConnection(scene.display))->resource_id_base - 0x10;
  return scene;
}

// A round trip on GDK's connection: errors of the requests before it are read now.
void round_trip(const Scene& scene) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(scene.display, DefaultRootWindow(scene.display), XA_WM_NAME, 0, 1, False,
                     AnyPropertyType, &type, &format, &count, &after, &data);
  if (data) XFree(data);
}

// Round trip inside a GDK error trap, as GDK does when it reads a window's property; the trap's
// code on stderr.
void round_trip_in_trap(const Scene& scene) {
  gdk_x11_display_error_trap_push(scene.gdk);
  round_trip(scene);
  std::fprintf(stderr, "trap: %d\n", gdk_x11_display_error_trap_pop(scene.gdk));
}

void pixmap_on(const Scene& scene, Window window) {
  XCreatePixmap(scene.display, window, 8, 8, 24);
}

// A pixmap in shared memory on `window`, as cairo makes them (MIT-SHM's CreatePixmap).
Pixmap shared_memory_pixmap_on(const Scene& scene, Window window) {
  XShmSegmentInfo segment{};
  segment.shmid = shmget(IPC_PRIVATE, 8 * 8 * 4, IPC_CREAT | 0600);
  if (segment.shmid < 0) std::exit(92);
  segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  if (!XShmAttach(scene.display, &segment)) std::exit(93);
  return XShmCreatePixmap(scene.display, window, segment.shmaddr, &segment, 8, 8, 24);
}

// Another library sets its handler while a GDK trap is pushed and restores it after the pop.
int library_handler(Display*, XErrorEvent*) {
  return 0;
}
void interleave_handlers_with_a_trap(const Scene& scene) {
  gdk_x11_display_error_trap_push(scene.gdk);
  const XErrorHandler library_kept = XSetErrorHandler(library_handler);
  gdk_x11_display_error_trap_pop_ignored(scene.gdk);
  XSetErrorHandler(library_kept);
}

struct Case {
  const char* what;
  void (*run)(const Scene&);
  int exit_code;
  std::string stderr_pattern;
};

// The filter's log lines as patterns, up to the error's name: a window error's line comes once per
// id and ends after the request, the first other one's ends with kLaterUnlogged.
const std::string kGone =
    " of this program's X connection is gone or was never made; ignoring its error ";
const std::string kDropped = "x11: 0x[0-9a-f]+" + kGone;
const std::string kLaterUnlogged = "; later errors like it are ignored without a log line";

const Case kCases[] = {
    {"an error about the destroyed window, read inside a GDK trap, is dropped",
     [](const Scene& s) {
       pixmap_on(s, s.own);  // request 53, as in the field
       round_trip_in_trap(s);
     },
     0, kDropped + "BadDrawable \\(request 53\\)\n.*trap: 0"},
    {"an error about the destroyed window from a trap's own request is the trap's",
     [](const Scene& s) {
       gdk_x11_display_error_trap_push(s.gdk);
       pixmap_on(s, s.own);
       const int code = gdk_x11_display_error_trap_pop(s.gdk);
       std::fprintf(stderr, "trap: %d\n", code);
       if (code != BadDrawable) return;
       round_trip(s);  // after the trap: the filter is in front again
       pixmap_on(s, s.own);
       round_trip(s);
     },
     // The trap has the error before the filter logs one, after the trap.
     0, "trap: 9\n" + kDropped + "BadDrawable \\(request 53\\)\n"},
    {"an error about another client's window, read inside a GDK trap, stays fatal",
     [](const Scene& s) {
       pixmap_on(s, s.foreign);
       round_trip_in_trap(s);
     },
     1, "X Window System error.*BadDrawable"},
    {"an error about another client's window stays fatal",
     [](const Scene& s) {
       pixmap_on(s, s.foreign);
       round_trip(s);
     },
     1, "X Window System error.*BadDrawable"},
    {"another client's window in a GDK trap is the trap's",
     [](const Scene& s) {
       gdk_x11_display_error_trap_push(s.gdk);
       pixmap_on(s, s.foreign);
       std::fprintf(stderr, "trap: %d\n", gdk_x11_display_error_trap_pop(s.gdk));
     },
     0, "trap: 9"},
    {"what was asked for on the destroyed window was never made: its errors are dropped",
     [](const Scene& s) {
       const Pixmap pixmap = XCreatePixmap(s.display, s.own, 8, 8, 24);
       XRenderPictFormat* format = XRenderFindStandardFormat(s.display, PictStandardRGB24);
       const Picture picture = XRenderCreatePicture(s.display, pixmap, format, 0, nullptr);
       XRenderComposite(s.display, PictOpSrc, picture, None, picture, 0, 0, 0, 0, 0, 0, 8, 8);
       XRenderFreePicture(s.display, picture);
       GC context = XCreateGC(s.display, s.own, 0, nullptr);
       XCopyArea(s.display, pixmap, pixmap, context, 0, 0, 1, 1, 0, 0);
       XFreeGC(s.display, context);
       XFreePixmap(s.display, pixmap);
       round_trip_in_trap(s);
     },
     0,
     kDropped + "BadDrawable \\(request 53\\)\n" + kDropped + "BadDrawable \\(request 139.4\\)" +
         kLaterUnlogged + "\nx11: picture 0x[0-9a-f]+" + kGone +
         "RenderBadPicture \\(request 139.7\\)" + kLaterUnlogged + "\ntrap: 0"},
    {"a pixmap that was never asked for stays fatal",
     [](const Scene& s) {
       XFreePixmap(s.display, s.own + 1000);
       round_trip(s);
     },
     1, "X Window System error.*BadPixmap"},
    {"after a window went, a pixmap id outside the connection's range stays fatal",
     [](const Scene& s) {
       pixmap_on(s, s.own);
       round_trip(s);
       XFreePixmap(s.display, s.below_own_ids);
       round_trip(s);
     },
     1, kDropped + "BadDrawable \\(request 53\\)\n.*X Window System error.*BadPixmap"},
    {"after a window went, freeing a picture outside the connection's range stays fatal",
     [](const Scene& s) {
       pixmap_on(s, s.own);
       round_trip(s);
       XRenderFreePicture(s.display, s.below_own_ids);
       round_trip(s);
     },
     1, kDropped + "BadDrawable \\(request 53\\)\n.*X Window System error.*BadPicture"},
    {"a pixmap that xcb asked for on the destroyed window, with an id of its own, was never made",
     [](const Scene& s) {
       xcb_connection_t* connection = XGetXCBConnection(s.display);
       const xcb_pixmap_t pixmap = xcb_generate_id(connection);
       xcb_create_pixmap(connection, 24, pixmap, s.own, 8, 8);
       xcb_free_pixmap(connection, pixmap);
       xcb_flush(connection);
       round_trip(s);
     },
     0,
     kDropped + "BadDrawable \\(request 53\\)\n" + kDropped + "BadPixmap \\(request 54\\)" +
         kLaterUnlogged},
    {"a window that GDK destroyed itself, mapped afterwards: gone, whoever destroyed it",
     [](const Scene& s) {
       GdkWindowAttr attributes{};
       attributes.width = 10;
       attributes.height = 10;
       attributes.wclass = GDK_INPUT_OUTPUT;
       attributes.window_type = GDK_WINDOW_TOPLEVEL;
       GdkWindow* window = gdk_window_new(nullptr, &attributes, 0);
       const Window id = gdk_x11_window_get_xid(window);
       gdk_window_destroy(window);
       XMapWindow(s.display, id);
       round_trip(s);
     },
     0, kDropped + "BadWindow \\(request 8\\)\n"},
    {"a pixmap in shared memory on the destroyed window was never made",
     [](const Scene& s) {
       const Pixmap pixmap = shared_memory_pixmap_on(s, s.own);
       XFreePixmap(s.display, pixmap);
       round_trip(s);
     },
     0, kDropped + "BadPixmap \\(request 54\\)" + kLaterUnlogged},
    {"a pixmap in shared memory asked for inside a GDK trap, freed after it",
     [](const Scene& s) {
       gdk_x11_display_error_trap_push(s.gdk);
       const Pixmap pixmap = shared_memory_pixmap_on(s, s.own);
       std::fprintf(stderr, "trap: %d\n", gdk_x11_display_error_trap_pop(s.gdk));
       XFreePixmap(s.display, pixmap);
       round_trip(s);
     },
     0, "trap: 9\n" + kDropped + "BadPixmap \\(request 54\\)" + kLaterUnlogged},
    {"a window of GDK's connection that GDK did not make (cairo's), destroyed",
     [](const Scene& s) {
       const Pixmap pixmap = XCreatePixmap(s.display, s.own_plain, 8, 8, 24);
       XRenderPictFormat* format = XRenderFindStandardFormat(s.display, PictStandardRGB24);
       const Picture picture = XRenderCreatePicture(s.display, pixmap, format, 0, nullptr);
       XRenderFreePicture(s.display, picture);
       XFreePixmap(s.display, pixmap);
       XMapWindow(s.display, s.own_plain);
       round_trip(s);
     },
     0, kDropped + "BadDrawable \\(request 53\\)\n"},
    {"interleaved handlers around a GDK trap leave the filter in front",
     [](const Scene& s) {
       interleave_handlers_with_a_trap(s);
       pixmap_on(s, s.own);
       round_trip(s);
       // And the next trap still gets the errors of its own requests.
       gdk_x11_display_error_trap_push(s.gdk);
       pixmap_on(s, s.foreign);
       std::fprintf(stderr, "trap: %d\n", gdk_x11_display_error_trap_pop(s.gdk));
     },
     0, kDropped + "BadDrawable \\(request 53\\)\ntrap: 9"},
};

TEST(XErrorsUnderGdkTraps, OnlyErrorsAboutWhatIsGoneOrNeverMadeAreDropped) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the parent never opens the display
  for (const Case& c : kCases) {
    EXPECT_EXIT(
        {
          const Scene scene = set_up();
          c.run(scene);
          std::exit(0);
        },
        ::testing::ExitedWithCode(c.exit_code), c.stderr_pattern)
        << c.what;
  }
}

}  // namespace
}  // namespace nibblet::framework
