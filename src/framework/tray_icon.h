// The notification-area icon with its tooltip and menu (a GtkStatusIcon: XEmbed trays on X11).
// Where no tray runs the icon is still built; it is simply not shown.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "framework/app_handle.h"

namespace nibblet::framework {

class TrayIcon {
 public:
  // Main thread only.
  static Result<std::unique_ptr<TrayIcon>> build(TrayConfig config, AppHandlePtr app);
  ~TrayIcon();

  const std::string& id() const { return config_.id; }

 private:
  TrayIcon(TrayConfig config, AppHandlePtr app)
      : config_(std::move(config)), app_(std::move(app)) {}

  static gboolean on_button_press(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer self);
  void report(const GdkEventButton* event);

  TrayConfig config_;
  AppHandlePtr app_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

// What a pointer button event on the icon means: left/right/middle press and release are clicks
// (down, up), a double press is a double click; anything else means nothing.
std::optional<TrayEvent> tray_event_for(GdkEventType type, guint button, const std::string& id);

// A GdkPixbuf (new reference) holding a copy of the image.
Result<GdkPixbuf*> pixbuf_from_image(const Image& image);

}  // namespace nibblet::framework
