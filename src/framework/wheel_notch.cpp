#include "framework/wheel_notch.h"

namespace nibblet::framework {
namespace {

// WebKitGTK (2.50, measured) turns a smooth scroll delta of 1.0 into this many CSS pixels of
// wheel movement, as it does one discrete notch.
constexpr double kPixelsPerSmoothUnit = 36.0;
constexpr double kPixelsPerNotch = 100.0;

gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
  double dx = 0, dy = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      dy = -1;
      break;
    case GDK_SCROLL_DOWN:
      dy = 1;
      break;
    case GDK_SCROLL_LEFT:
      dx = -1;
      break;
    case GDK_SCROLL_RIGHT:
      dx = 1;
      break;
    default:
      return FALSE;  // smooth scrolling (touchpads) passes unchanged
  }
  g_autoptr(GdkEvent) smooth = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  smooth->scroll.direction = GDK_SCROLL_SMOOTH;
  smooth->scroll.delta_x = dx * kPixelsPerNotch / kPixelsPerSmoothUnit;
  smooth->scroll.delta_y = dy * kPixelsPerNotch / kPixelsPerSmoothUnit;
  gtk_widget_event(widget, smooth);
  return TRUE;
}

}  // namespace

void normalize_wheel_notches(GtkWidget* web_view) {
  g_signal_connect(web_view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
}

}  // namespace nibblet::framework
