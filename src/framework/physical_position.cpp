#include "framework/physical_position.h"

#include <cstdlib>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace nibblet::framework {
namespace {

int floor_div(int value, int divisor) {
  const int quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

LogicalPixels logical_at_or_before(PhysicalPosition position, int scale) {
  if (scale < 1) scale = 1;
  return {floor_div(position.x, scale), floor_div(position.y, scale)};
}

PhysicalPosition physical_for(LogicalPixels logical, int scale,
                              const std::optional<PhysicalPosition>& exact) {
  if (scale < 1) scale = 1;
  const PhysicalPosition scaled{logical.x * scale, logical.y * scale};
  // GDK divides the server's position by the scale, rounding either way: within one logical
  // pixel the exact position is still the window's.
  if (exact && std::abs(exact->x - scaled.x) < scale && std::abs(exact->y - scaled.y) < scale) {
    return *exact;
  }
  return scaled;
}

void move_to_physical(GtkWindow* window, PhysicalPosition position) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_X11
  // What GTK's own move of a shown window does, in physical pixels: one request to the server,
  // whose answer GDK reads as for any other move.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (scale > 1 && gdk_window && GDK_IS_X11_WINDOW(gdk_window) &&
      gtk_widget_get_mapped(GTK_WIDGET(window))) {
    XMoveWindow(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), position.x,
                position.y);
    return;
  }
#endif
  const LogicalPixels logical = logical_at_or_before(position, scale);
  gtk_window_move(window, logical.x, logical.y);
}

}  // namespace nibblet::framework
