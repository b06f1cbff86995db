// A window's position in physical pixels, kept exact where GTK counts in logical ones: at a scale
// factor of 2 a GTK move lands only on even physical pixels, so a move by 5 physical pixels would
// become one by 4 or 6. The window's own X11 move places it exactly, and the exact position it
// was given is what the window reports while GTK's logical position still agrees with it.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "framework/app_handle.h"

namespace nibblet::framework {

struct LogicalPixels {
  int x = 0;
  int y = 0;
};

// The logical position GTK is told for a physical one: the largest that does not pass it.
LogicalPixels logical_at_or_before(PhysicalPosition position, int scale);

// The physical position of a window whose top-left corner GTK reports at `logical`: the exact
// position it was last moved to while that still lies on the same logical pixel, else the
// logical position times the scale.
PhysicalPosition physical_for(LogicalPixels logical, int scale,
                              const std::optional<PhysicalPosition>& exact);

// Moves the toplevel so that its top-left corner is at `position` physical pixels (X11 places
// it exactly; other displays as close as their logical pixels allow).
void move_to_physical(GtkWindow* window, PhysicalPosition position);

}  // namespace nibblet::framework
