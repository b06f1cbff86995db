/*
 * Turns a tray configuration into a GtkStatusIcon with a popup menu, and turns the icon's pointer
 * events into TrayEvents for the program. build() checks and converts the icon first, then makes
 * the menu, the status icon and their signal handlers, all of which point at the TrayIcon object;
 * the destructor disconnects and releases them. Button presses and releases both go through
 * report(). The menu opens on a button release or on the keyboard's popup-menu signal.
 */
#include "framework/tray_icon.h"

namespace nibblet::framework {
namespace {

// Buttons other than these three, such as side buttons, produce no event.
std::optional<MouseButton> mouse_button(guint button) {
  switch (button) {
    case GDK_BUTTON_PRIMARY:
      return MouseButton::kLeft;
    case GDK_BUTTON_MIDDLE:
      return MouseButton::kMiddle;
    case GDK_BUTTON_SECONDARY:
      return MouseButton::kRight;
    default:
      return std::nullopt;
  }
}

}  // namespace

// GDK delivers each press of a double click and then a 2-button press, so the program gets a click
// event for every press as well as one double-click event; triple presses and other event types
// are dropped.
std::optional<TrayEvent> tray_event_for(GdkEventType type, guint button, const std::string& id) {
  const auto which = mouse_button(button);
  if (!which) return std::nullopt;
  TrayEvent event;
  event.button = *which;
  event.id = id;
  switch (type) {
    case GDK_BUTTON_PRESS:
      event.kind = TrayEvent::Kind::kClick;
      event.state = ButtonState::kDown;
      return event;
    case GDK_BUTTON_RELEASE:
      event.kind = TrayEvent::Kind::kClick;
      event.state = ButtonState::kUp;
      return event;
    case GDK_2BUTTON_PRESS:
      event.kind = TrayEvent::Kind::kDoubleClick;
      event.state = ButtonState::kDown;
      return event;
    default:
      return std::nullopt;
  }
}

Result<GdkPixbuf*> pixbuf_from_image(const Image& image) {
  // Both sides must be 1 to 4096 and the byte count exactly width × height × 4, so a 16×16 icon
  // needs 1024 bytes. The cap keeps every value within int range for the casts below.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    return Error{"the icon's pixels do not match its size"};
  }
  // g_bytes_new copies the pixels and the pixbuf keeps its own reference to them, so the image may
  // go away afterwards; the returned pixbuf is the caller's to unref.
  g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  if (!pixbuf) return Error{"the icon cannot be made"};
  return pixbuf;
}

// GtkStatusIcon is deprecated in GTK 3 but is what XEmbed trays understand.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

Result<std::unique_ptr<TrayIcon>> TrayIcon::build(TrayConfig config, AppHandlePtr app) {
  // The icon is converted before any widget exists, so a bad icon returns without building
  // anything.
  g_autoptr(GdkPixbuf) pixbuf = nullptr;
  if (config.icon) {
    auto made = pixbuf_from_image(*config.icon);
    if (!made) return Error{"tray icon: " + made.error()};
    pixbuf = made.value();
  }
  std::unique_ptr<TrayIcon> tray(new TrayIcon(std::move(config), std::move(app)));

  tray->menu_ = gtk_menu_new();
  // The tray owns the menu through this sunk reference, which the destructor releases.
  g_object_ref_sink(tray->menu_);
  for (const MenuItem& item : tray->config_.menu) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    // Each entry carries its item id, freed together with the entry, which the activate handler
    // reads back.
    g_object_set_data_full(G_OBJECT(entry), "nibblet-item-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer self) {
                       auto* tray = static_cast<TrayIcon*>(self);
                       const char* id = static_cast<const char*>(
                           g_object_get_data(G_OBJECT(entry), "nibblet-item-id"));
                       if (tray->config_.on_menu_event && id)
                         tray->config_.on_menu_event(*tray->app_, id);
                     }),
                     tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), entry);
  }
  gtk_widget_show_all(tray->menu_);

  tray->icon_ = pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new();
  // Returning here destroys the half-built tray, whose destructor frees the menu.
  if (!tray->icon_) return Error{"tray icon: cannot be created"};
  gtk_status_icon_set_name(tray->icon_, tray->config_.id.c_str());
  gtk_status_icon_set_title(tray->icon_, tray->config_.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(tray->icon_, tray->config_.tooltip.c_str());
  g_signal_connect(tray->icon_, "button-press-event", G_CALLBACK(on_button_press), tray.get());
  g_signal_connect(tray->icon_, "button-release-event", G_CALLBACK(on_button_release), tray.get());
  g_signal_connect(tray->icon_, "popup-menu", G_CALLBACK(on_popup_menu), tray.get());
  gtk_status_icon_set_visible(tray->icon_, TRUE);
  return tray;
}

TrayIcon::~TrayIcon() {
  if (icon_) {
    // The handlers are disconnected before the icon reference is dropped, because they hold this
    // object's raw pointer.
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_clear_object(&icon_);
  }
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_clear_object(&menu_);  // the reference sunk in build()
  }
}

void TrayIcon::report(const GdkEventButton* event) {
  const auto tray_event = tray_event_for(event->type, event->button, config_.id);
  if (tray_event && config_.on_tray_event) config_.on_tray_event(*app_, *tray_event);
}

gboolean TrayIcon::on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  static_cast<TrayIcon*>(self)->report(event);
  // TRUE stops any further handling of the press.
  return TRUE;
}

gboolean TrayIcon::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  tray->report(event);
  // The menu opens when the right button is let go (or the left one, when asked for).
  const bool opens_menu = event->button == GDK_BUTTON_SECONDARY ||
                          (event->button == GDK_BUTTON_PRIMARY && tray->config_.menu_on_left_click);
  // A tray with no menu items never opens a menu, whichever button is released.
  if (opens_menu && !tray->config_.menu.empty()) {
    gtk_menu_popup_at_pointer(GTK_MENU(tray->menu_), reinterpret_cast<GdkEvent*>(event));
  }
  return TRUE;
}

void TrayIcon::on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  // Pointer buttons are handled on release; this is the keyboard's way to the menu.
  if (button != 0 || tray->config_.menu.empty()) return;
  gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                 button, time);
}

#pragma GCC diagnostic pop

}  // namespace nibblet::framework
