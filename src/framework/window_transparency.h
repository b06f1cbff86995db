// See-through windows, with and without a compositing manager.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

namespace nibblet::framework {

enum class TransparencyMode {
  kSeeThrough,  // a compositing manager blends the window: the desktop shows where nothing is drawn
  kOpaque,      // no compositing manager: the window has an opaque background
};

// What the debug log says when a window takes the mode.
std::string_view transparency_mode_text(TransparencyMode mode);

// Makes `window` (whose only child is `view`) see-through where the page draws nothing, for as
// long as its screen has a compositing manager, and gives it an opaque background while there is
// none. Follows compositing managers that start or stop and screens the window moves to.
// `accelerated` (a real GPU) keeps WebKit's composited path in both modes; `paints_frames`: as
// set_window_paints_frames(). Call before the view's first load. `report` hears the first mode
// after the main loop has run on, then every change.
void keep_see_through(GtkWidget* window, WebKitWebView* view, bool accelerated, bool paints_frames,
                      std::function<void(TransparencyMode)> report);

// For a window that keep_see_through() serves: whether the window paints the page's frames itself
// (frame_layer.h), or means to as soon as the web process hands them over. While it does, the
// page never changes on the screen, so WebKit's plain path leaves no earlier frame behind and
// serves the see-through mode as well. WebKit's composited path, once a running page has it, stays
// until the page's web process ends.
void set_window_paints_frames(GtkWidget* window, bool paints_frames);

}  // namespace nibblet::framework
