// Wheel notches as the pages expect them: one notch of a wheel reaches a page as 100 pixels of
// wheel movement (deltaMode 0), as in the Windows web view, rather than WebKitGTK's smaller step.
#pragma once

#include <gtk/gtk.h>

namespace nibblet::framework {

// Rewrites each discrete scroll step that reaches the web view into a smooth scroll of one notch.
void normalize_wheel_notches(GtkWidget* web_view);

}  // namespace nibblet::framework
